// Logical machine n with its configuration on a serial channel of the shared
// serial lines, and a physical machine of a protocol type attached to its
// channel (the AMP types for a server channel name).
#pragma once

#include <cstdint>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "tests/machinecontrol/peers/SerialLines.h"
#include "tests/support/TestSupport.h"

class SerialMachineLine {
public:
    SerialMachineLine(uint16_t n, int16_t channel, uint32_t type, const char* serverChannel = "")
        : mOwner(CDeviceID(kDIDMachine, 2, n, 0), CFrameID()),
          mConfig(CDeviceID((64u << 24) | (uint32_t(n) << 4) | 8u), CFrameID(), nullptr),
          mMachine(&mOwner, n, "", serverChannel, "", 0, 4, type) {
        serialtest::serialLines();
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        testsupport::StdoutCapture quiet;
        mConfig.getSerialPortNumParam().set(channel);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = CSrcMachineConfig::kActionDefined;
        msg.mCustomData = &mConfig;
        msg.mCustomDataType = CSrcMachineConfig::kCustomDataConfig;
        mOwner.processMsg(msg);
        channel_().attachDevice(unownedDevice(&mMachine));
    }
    ~SerialMachineLine() {
        testsupport::StdoutCapture quiet;
        mMachine.close();
    }
    CLogicalChannelControl& channel_() { return *mOwner.getChannel(); }
    template <class P>
    P& param(uint16_t pid) {
        return *dynamic_cast<P*>(channel_().findParam(pid));
    }
    template <class Client>
    Client* clientAs() {
        return dynamic_cast<Client*>(mMachine.client().get());
    }

    CLogicalExternalSrcMachine mOwner;
    CSrcMachineConfig mConfig;
    CSourceMachine mMachine;
};
