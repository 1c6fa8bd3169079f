// Any bytes as a source machine's device name under each protocol: the
// configuration hands it to its logical machine, which makes (or refuses)
// the physical machine by the name's server and channel parts and lets it
// go again.
#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "fuzz/QuietReports.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/PISetData.h"

namespace {

constexpr uint32_t kConfigDID = (64u << 24) | (5u << 4) | 8u;
constexpr uint32_t kProtocolEthernet = 6;

// The video-server client is made from the name's parts and dropped again
// unconnected: a connect to a server the registry does not know waits out
// the whole time-out, seconds an input.
void makeServerClientsUnconnected() {
    auto real = std::make_shared<CMachineProtocolFactory::Maker>();
    *real = CMachineProtocolFactory::install(
        kProtocolEthernet,
        [real](CSourceMachine& owner, const std::atomic<uint32_t>& traceFlags, const ProtocolClientArgs& args) {
            (void)(*real)(owner, traceFlags, args);
            return std::unique_ptr<CMachineProtocol>();
        });
}

void set(CSrcMachineConfig& config, uint16_t pid, int16_t value) {
    CPISetData data(pid, kConfigDID, kSetCmdAbs, true);
    data.setInt16(value);
    config.setAbs(&data);
}

struct Rig {
    CSrcMachineConfig config{CDeviceID(kConfigDID), CFrameID(), nullptr};
    CLogicalExternalSrcMachine machine{CDeviceID(kDIDMachine, 2, 5, 0), CFrameID()};
    Rig() {
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        installSysMachineMaker();
        makeServerClientsUnconnected();
        quietReports();
        quietConsoleLines();
    }
};

void send(Rig& rig, int16_t action) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mCustomData = &rig.config;
    msg.mCustomDataType = CLogicalSrcMachine::kTypeObjectPointer;
    msg.mArg[1] = 1;
    rig.machine.processMsg(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    const std::string name(reinterpret_cast<const char*>(data), size);
    {
        CPISetData text(kPIDDeviceName, kConfigDID, kSetCmdAbs, true);
        text.setString(name);
        rig->config.setAbs(&text);
    }
    for (int16_t protocol = 0; protocol <= 8; ++protocol) {
        set(rig->config, kPIDVtrIfProtocol, protocol);
        send(*rig, 1);
        (void)rig->machine.getChannelNumber();
        send(*rig, 0);
    }
    return 0;
}
