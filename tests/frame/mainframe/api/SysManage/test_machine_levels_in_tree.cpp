// The external machines' E-MEM levels in the started tree: machines 3 and 7
// started on recording machines and held by suite 1's first panel manager.
// A panel's set of machine 3's gang device gangs the two levels; machine
// 3's level and the cue's machine sublevel, placed on an E-MEM level, learn
// the gang and a cue register into a register, save and load it through
// the E-MEM file and recall it, which links the channels' gang.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "emem/EMemLevel.h"
#include "emem/EMemXml.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/Cue.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint64_t bit(uint16_t n) { return uint64_t(1) << (n - 1); }

class MachineLevelsOnTheTree : public EMemOnTheTree {
protected:
    void SetUp() override {
        EMemOnTheTree::SetUp();
        CLogicalSrcMachine::setMachineMaker(&mMaker);
        for (uint16_t n : {3, 7}) {
            auto* config =
                dynamic_cast<CSrcMachineConfig*>(mRoot->getSystemConfig()->getPeripheralSetup().getSrcMachine(n));
            ASSERT_NE(config, nullptr);
            {
                testsupport::StdoutCapture quiet;
                startBySerialProtocol(machine(n), *config);
            }
            ASSERT_TRUE(machine(n).isStarted());
            // Held once started: the start makes the machine assignable anew.
            const CDeviceID did(kDIDMachine, 2, n, 0);
            mRoot->releaseResource(2, did.getIDValue());
            ASSERT_TRUE(mRoot->acquireResource(2, did, CDeviceID(kDIDNoneValue)));
            ASSERT_TRUE(manager().isMachineAcquired(n));
        }
    }
    void TearDown() override {
        CLogicalSrcMachine::setMachineMaker(nullptr);
        installSysMachineMaker();
        EMemOnTheTree::TearDown();
    }
    CLogicalExternalSrcMachine& machine(uint16_t n) {
        return *dynamic_cast<CLogicalExternalSrcMachine*>(mRoot->getSrcMachinePool()->getMachine(n));
    }
    COstrelaControlEMemLevel& level(uint16_t n) { return *machine(n).getEMemLevel(); }
    CMachineControlPanelManager& manager() { return *mHub->getPanelManager(0); }
    uint16_t role(uint16_t n) { return machine(n).getChannel()->getCueData()->getPrimaryGangDevice(); }

    CRecordingMachineMaker mMaker;
};

TEST_F(MachineLevelsOnTheTree, APanelsGangSetAndARecallLinkTheMachines) {
    // Machine 3 joins 7 by a panel's set: both levels hold the gang.
    panelSet(kPIDExtDevEMemGangDevice, CDeviceID(kDIDMachine, 2, 3, 0), 7);
    EXPECT_EQ(level(3).gangDevice().get(), 7);
    EXPECT_EQ(level(7).gangDevice().get(), 7);
    EXPECT_EQ(level(7).getGangSet(), bit(3) | bit(7));
    EXPECT_EQ(level(3).getGangSet(), bit(3) | bit(7)) << "the master gave its set to the member";
    panelSet(kPIDExtDevEMemGangEnable, CDeviceID(kDIDMachine, 2, 3, 0), 1);
    EXPECT_TRUE(level(7).gangEnable().get()) << "the flag handed to the set";

    // Machine 3's level learns register 6 on level 21.
    CEMemSublevel& sublevel = *level(3).getSublevel();
    CEMemLevel& eMemLevel = *mMaster->levelAt(21);
    panelSet(kPIDEMemLevel, sublevel.getDID(), 21);
    ASSERT_EQ(sublevel.getLevel(), &eMemLevel);
    EXPECT_EQ(level(3).assignedLevel().get(), 21);
    // The cue's machine sublevel on the same level: register 6 recalls
    // cue register 12 with it.
    CCurrentMachineEMemSubLevel& cueSublevel = mHub->getCue()->sublevel();
    panelSet(kPIDEMemLevel, cueSublevel.getSublevel()->getDID(), 21);
    ASSERT_EQ(cueSublevel.getSublevel()->getLevel(), &eMemLevel);
    panelSet(kPIDCurrentEMemCueRegNum, mHub->getCue()->getDID(), 12);
    panelSet(kPIDCueRegEMemEnable, mHub->getCue()->getDID(), 1);
    EXPECT_EQ(levelEvent(eMemLevel, 64, {6, 0x80}), 0);
    ASSERT_EQ(level(3).gangDevice().registerValue(CEMemReg(6, 0)), 7);
    ASSERT_EQ(cueSublevel.getCueRegNum().registerValue(CEMemReg(6, 0)), 12);

    // Its register through the E-MEM file, loaded into register 8.
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(6, 0, 0);
    CNVFile file(2);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(mMaster->saveEMemFile(file.getRoot()));
    }
    std::ostringstream bytes;
    file.getRoot().node().print(bytes, "", pugi::format_raw);
    const std::string text = bytes.str();
    const size_t element = text.find("<RegParam name=\"ExtDevEMemGangDevice\" datatype=\"UInt16\">7</RegParam>"
                                     "<RegParam name=\"ExtDevEMemGangEnable\" datatype=\"Bool\">true</RegParam>"
                                     "<RegParam name=\"GangedDevLMap\" datatype=\"UInt32\">68</RegParam>");
    EXPECT_NE(element, std::string::npos) << text;
    EXPECT_EQ(text.find("GangedDevHMap"), std::string::npos);
    EXPECT_NE(text.find("<RegParam name=\"CurrentEMemCueRegNum\" datatype=\"Int16\">12</RegParam>"
                        "<RegParam name=\"CueRegEMemEnable\" datatype=\"Bool\">true</RegParam>"),
              std::string::npos);
    gRegisterTarget.set(8, 0, 0);
    gNVLoadMode = 1;
    {
        testsupport::StdoutCapture quiet;
        EXPECT_TRUE(mMaster->loadEMemFile(file.getRoot()));
    }
    gNVLoadMode = 0;
    gRegisterTarget = CRegisterTarget();
    EXPECT_EQ(level(3).gangDevice().registerValue(CEMemReg(8, 0)), 7);
    EXPECT_TRUE(level(3).gangEnable().registerValue(CEMemReg(8, 0)));
    EXPECT_EQ(cueSublevel.getCueRegNum().registerValue(CEMemReg(8, 0)), 12);
    EXPECT_TRUE(cueSublevel.getCueRegEnable().registerValue(CEMemReg(8, 0)));

    // The recall of register 8 links machine 3's channel to 7's gang.
    ASSERT_EQ(role(3), 0);
    EXPECT_EQ(levelEvent(eMemLevel, 65, {0, 0, 0, 1, 8, 0}), 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            field();
            return role(3) == 7;
        }));
    EXPECT_EQ(role(7), 0xFFFF);
    EXPECT_EQ(cueSublevel.getCurrentRegister(), 12) << "the cue register recalled with it";

    // Machine 3 leaves: 7, alone, dissolves its gang.
    panelSet(kPIDExtDevEMemGangDevice, CDeviceID(kDIDMachine, 2, 3, 0), 0);
    EXPECT_EQ(level(7).gangDevice().get(), 0);
    EXPECT_EQ(level(7).getGangSet(), 0u);
    EXPECT_FALSE(level(7).gangEnable().get());
}

// A machine's reset event, addressed to the machine, reaches its level
// through the channel.
TEST_F(MachineLevelsOnTheTree, AMachinesResetEventReachesItsLevel) {
    level(3).stopped().apply(true);
    CpiEventData reset(105, CDeviceID(kDIDMachine, 2, 3, 0));
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, 3, 0);
    msg.mEventData = &reset;
    msg.mDataType = kMsgDataEventData;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(msg), kIOCEventSuccess);
    EXPECT_FALSE(level(3).stopped().get());
}

}  // namespace
