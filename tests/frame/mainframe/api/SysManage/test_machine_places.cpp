// A machine place worked by a panel over its link to the running program:
// the panel subscribes to mapper 1 of the first suite's first panel
// manager, selects a machine on it, sees "NO MEDIA" and then the machine's
// own display, and plays the machine with event 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/Cue.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/cue/CueData.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/frame/mainframe/api/SysManage/StartedTreeOverLinks.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;

constexpr uint32_t kMapper1 = 0x94001000u;
constexpr uint16_t kMachine = 33;

// The values of the mapper's records in the frame's issue messages: u16 PID,
// two zero bytes, the device, u16 length, u16 type, the value.
struct Shown {
    std::map<uint16_t, std::string> latest;
    std::vector<std::string> clipNames;

    void read(const Bytes& message) {
        for (uint16_t pid : {uint16_t(kPIDMachineControlPanelCurrentDevice), uint16_t(kPIDClipNameDisplay),
                             uint16_t(kPIDMarkInPoint), uint16_t(kPIDMarkOutPoint)}) {
            const Bytes key = cat(cat(be16(pid), {0, 0}), issuetest::be32(kMapper1));
            auto at = std::search(message.begin(), message.end(), key.begin(), key.end());
            if (at == message.end() || message.end() - at < 12) continue;
            const size_t start = size_t(at - message.begin()) + 8;
            const uint16_t length = uint16_t(message[start] << 8 | message[start + 1]);
            if (start + 4 + length > message.size()) continue;
            std::string value(message.begin() + long(start + 4), message.begin() + long(start + 4 + length));
            if (pid == kPIDMachineControlPanelCurrentDevice)
                value = std::to_string(uint8_t(value[0]) << 8 | uint8_t(value[1]));
            else if (pid == kPIDMarkInPoint || pid == kPIDMarkOutPoint)
                value = length == 4 ? std::to_string(uint32_t(uint8_t(value[0])) << 24 | uint8_t(value[1]) << 16 |
                                                     uint8_t(value[2]) << 8 | uint8_t(value[3]))
                                    : "?";
            else
                clipNames.push_back(value);
            latest[pid] = value;
        }
    }
};

class MachinePlaceOverALink : public StartedTreeOverLinks {
protected:
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }
    // Issue messages read until the condition holds; false after the
    // deadline.
    bool readUntil(RawPanel& panel, Shown& shown, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(rdptest::kAnswerMs);
        while (!done() && std::chrono::steady_clock::now() < end) shown.read(panel.takeFromLink(1000));
        return done();
    }

    // The suite's control point takes the machine and the still store
    // attaches its physical machine, which answers: its channel reports no
    // status text of its own.
    void takeMachine() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return manager().getDeviceSelectionTask().isRunning(); }));
        const CDeviceID machineDID(kDIDMachine, 2, kMachine, 0);
        mRoot->releaseResource(2, machineDID.getIDValue());
        ASSERT_TRUE(mRoot->acquireResource(2, machineDID, CDeviceID(kDIDNoneValue)));
        ASSERT_TRUE(manager().isMachineAcquired(kMachine));
        CFrameMsg attach = stillStoreAttachMessage(kMachine, mPhysical);
        ASSERT_EQ(mRoot->deliver(attach), kIOCSuccess);
        mPhysical.reportConnectionState(3);
    }

    // Outlives the tree, which the fixture's tear-down takes down first: a
    // queued command may still reach it.
    CRecordingMachine mPhysical;
};

TEST_F(MachinePlaceOverALink, SelectShowAndPlayAMachine) {
    // The second start phase started the selection task.
    takeMachine();
    ASSERT_FALSE(HasFatalFailure());
    const CDeviceID machineDID(kDIDMachine, 2, kMachine, 0);
    CRecordingMachine& physical = mPhysical;

    RawPanel panel(uint16_t(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    ASSERT_NE(panel.connectWhenOpen(C1, "P1"), 0);
    ASSERT_EQ(panel.loginAsEIC().size(), 16u);
    const Bytes entries =
        cat(cat(cat(be16(kPIDMachineControlPanelCurrentDevice), {0, 0}), issuetest::be32(kMapper1)),
            cat(cat(be16(kPIDClipNameDisplay), {0, 0}), issuetest::be32(kMapper1)));
    CpiSubscriptionData subscribe = subscription(7, 3, entries);
    Shown shown;
    shown.read(panel.call(subscribe));
    EXPECT_EQ(shown.latest[kPIDMachineControlPanelCurrentDevice], "0");
    EXPECT_EQ(shown.latest[kPIDClipNameDisplay], "");

    // The machine has a clip loaded before any surface takes it.
    physical.reportCurrentClipName("clip one");

    // The set answers at once; the task takes the machine and shows it:
    // "NO MEDIA", and at once the machine's own display as its channel
    // reports it again.
    CPISetData select(kPIDMachineControlPanelCurrentDevice, kMapper1, kSetCmdAbs, true);
    select.setUInt16(kMachine);
    Bytes wire(64);
    wire.resize(select.streamOut(wire.data(), uint32_t(wire.size())));
    panel.sendOnLink(wire);
    EXPECT_TRUE(readUntil(panel, shown, [&] {
        return shown.latest[kPIDMachineControlPanelCurrentDevice] == std::to_string(kMachine) &&
               shown.latest[kPIDClipNameDisplay] == "clip one";
    })) << shown.latest[kPIDMachineControlPanelCurrentDevice] << " [" << shown.latest[kPIDClipNameDisplay] << "]";
    // An issue pass may see only the last of the two texts.
    const auto noMedia = std::find(shown.clipNames.begin(), shown.clipNames.end(), "NO MEDIA");
    const auto clip = std::find(shown.clipNames.begin(), shown.clipNames.end(), "clip one");
    EXPECT_TRUE(noMedia == shown.clipNames.end() || noMedia < clip);

    // The machine's status texts reach the place.
    CFrameMsg report;
    report.mOpType = kIOCOpTypeOpActionCustom;
    report.mCustomAction = 19;
    report.mTargetDID = machineDID;
    report.mResolveTarget = 1;
    report.mRouteLocal = 1;
    mRoot->deliver(report);
    EXPECT_TRUE(readUntil(panel, shown, [&] { return shown.latest[kPIDClipNameDisplay] == "* OFF LINE *"; }));

    // The suite's cue attached its machine E-MEM sublevel to mapper 7 when
    // the system came up; the machine that mapper takes becomes the
    // sublevel's current source machine.
    CCurrentMachineEMemSubLevel& sublevel = mRoot->getSuiteComm(0)->getCue()->sublevel();
    CMachineControlMapper& seven = *manager().getMapper(7);
    ASSERT_EQ(seven.getSublevel(), static_cast<CMapperSublevel*>(&sublevel));
    EXPECT_EQ(sublevel.getMapper(), &seven);
    auto& source = *dynamic_cast<CParamUInt16*>(mRoot->getSuiteComm(0)->getCue()->getObjMap().getAppParamObject(
        kPIDCurrentSourceMachine, mRoot->getSuiteComm(0)->getCue()->getDID().getIDValue(), 0));
    seven.queueSelectDevice(kMachine);
    EXPECT_TRUE(testsupport::waitUntil([&] { return source.get() == kMachine; }));

    // Event 2 on the place plays the machine.
    CpiEventData play(2, kMapper1);
    Bytes event(64);
    event.resize(play.streamOut(event.data(), uint32_t(event.size())));
    panel.sendOnLink(event);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The play waits for the field that the field task signals.
        mRoot->signalMachineControl();
        const auto log = physical.log();
        return std::find(log.begin(), log.end(), "33 play") != log.end();
    })) << physical.log().size() << " operations";
}

// The cue data's mark points reach the place that shows their machine and
// the panel that watches it.
TEST_F(MachinePlaceOverALink, MarkPointsSetOnTheMachineReachTheWatchingPanel) {
    takeMachine();
    ASSERT_FALSE(HasFatalFailure());

    RawPanel panel(uint16_t(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    ASSERT_NE(panel.connectWhenOpen(C1, "P1"), 0);
    ASSERT_EQ(panel.loginAsEIC().size(), 16u);
    Bytes entries;
    for (uint16_t pid : {uint16_t(kPIDMachineControlPanelCurrentDevice), uint16_t(kPIDMarkInPoint),
                         uint16_t(kPIDMarkOutPoint)})
        entries = cat(entries, cat(cat(be16(pid), {0, 0}), issuetest::be32(kMapper1)));
    CpiSubscriptionData subscribe = subscription(7, 3, entries);
    Shown shown;
    shown.read(panel.call(subscribe));
    EXPECT_EQ(shown.latest[kPIDMarkInPoint], "0");

    manager().getMapper(1)->queueSelectDevice(kMachine);
    ASSERT_TRUE(readUntil(panel, shown, [&] {
        return shown.latest[kPIDMachineControlPanelCurrentDevice] == std::to_string(kMachine);
    }));

    CCueData* cue = mRoot->getSrcMachinePool()->getMachine(kMachine)->getChannel()->getCueData();
    ASSERT_NE(cue, nullptr);
    CPISetData in(kPIDMarkInPoint, cue->getDID().getIDValue(), kSetCmdAbs, true);
    in.setUInt32(90061);
    cue->setAbs(&in);
    CPISetData out(kPIDMarkOutPoint, cue->getDID().getIDValue(), kSetCmdAbs, true);
    out.setUInt32(90161);
    cue->setAbs(&out);
    EXPECT_TRUE(readUntil(panel, shown, [&] {
        return shown.latest[kPIDMarkInPoint] == "90061" && shown.latest[kPIDMarkOutPoint] == "90161";
    })) << shown.latest[kPIDMarkInPoint] << " " << shown.latest[kPIDMarkOutPoint];
}

}  // namespace
