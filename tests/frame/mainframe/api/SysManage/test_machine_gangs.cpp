// Machines run together: the panel gang a surface works through its
// primary, gang commands travelling from a primary channel to its members
// through the barrier of the suite's queue, multi-gang groups moved between
// managers, and the channel's own gang bookkeeping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Log = std::vector<std::string>;

constexpr uint64_t bit(uint16_t n) { return uint64_t(1) << (n - 1); }

class FakeSources : public CMachineSourceStatus {
public:
    void setGangSelectStatus(uint16_t source, uint16_t status) override { mGang[source] = status; }
    void setDeviceStatus(uint16_t, const char*) override {}
    uint16_t getGangSelectStatus(uint16_t source) override { return mGang[source]; }
    uint16_t findSourceOfMachine(uint16_t machine) override { return machine < 40 ? mSourceOf[machine].load() : 0; }
    std::atomic<uint16_t> mGang[200] = {};
    std::atomic<uint16_t> mSourceOf[40] = {};
};

struct OwnRegistry {
    ObjMap mMap;
};

// A channel that records the transport commands it is given.
class RecordingChannel : private OwnRegistry, public CLogicalChannelControl {
public:
    RecordingChannel(uint16_t machine, CLogicalSrcMachine* owner, Log* log)
        : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID(), nullptr, &mMap, machine, owner),
          mLog(log) {}
    void stop() override { mLog->push_back("stop " + std::to_string(getMachineNumber())); }
    void loadSelected() override { mLog->push_back("load " + std::to_string(getMachineNumber())); }
    void setU16(uint16_t pid, uint16_t value) { dynamic_cast<CParamUInt16*>(findParam(pid))->set(value); }
    uint16_t getU16(uint16_t pid) { return dynamic_cast<CParamUInt16*>(findParam(pid))->get(); }
    Log* mLog;
};

class RecordingLogicalMachine : public CLogicalSrcMachine {
public:
    RecordingLogicalMachine(uint16_t n, Log* log) : CLogicalSrcMachine(CDeviceID(kDIDMachine, 2, n, 0), CFrameID()) {
        mChannel.reset(new RecordingChannel(n, this, log));
        mDevice.open();
        replacePhysical(&mDevice, false);
        mActiveChannel.store(mChannel.get());
        setSourceIDField(n);
    }
    RecordingChannel& channel() { return *static_cast<RecordingChannel*>(mChannel.get()); }
    void machineLevelOperation(uint16_t operation, uint32_t value) override {
        channel().mLog->push_back("level" + std::to_string(operation) + " " + std::to_string(getMachineNumber()) +
                                  " " + std::to_string(value));
    }
    CRecordingMachine mDevice;
};

std::string clipName(CMachineControlPanelManager& m) {
    return dynamic_cast<CParamString*>(m.getObjMap().getAppParamObject(kPIDClipNameDisplay, m.getDID().getIDValue(), 0))
        ->get();
}

template <class P>
P& managerParam(CMachineControlPanelManager& m, uint16_t pid) {
    return *dynamic_cast<P*>(m.getObjMap().getAppParamObject(pid, m.getDID().getIDValue(), 0));
}

CpiEventData wordEvent(uint16_t id, const CDeviceID& did, uint16_t value) {
    CpiEventData e(id, did);
    const uint8_t data[2] = {uint8_t(value), uint8_t(value >> 8)};
    e.setData(data, 2);
    return e;
}

class PanelGang : public ::testing::Test {
protected:
    PanelGang() : mManager(CDeviceID(kDIDMachineControl, 0, 0), CFrameID(), nullptr) {
        mManager.setSourceStatus(&mSources);
        for (uint16_t n : {4, 5, 6, 9}) {
            mMachines[n].reset(new RecordingLogicalMachine(n, &mLog));
            mManager.setLogicalSrcAcquired(n, mMachines[n].get());
        }
    }
    uint16_t role(uint16_t n) { return mMachines[n]->channel().getCueData()->getPrimaryGangDevice(); }
    Log mLog;
    FakeSources mSources;
    CMachineControlPanelManager mManager;
    std::unique_ptr<RecordingLogicalMachine> mMachines[40];
};

TEST_F(PanelGang, PrimariesDisplaysModesAndGangSelect) {
    CParamBool& active = managerParam<CParamBool>(mManager, kPIDGangActive);
    struct Step {
        const char* what;
        bool add;
        uint16_t id;
        uint16_t primary;
        uint64_t members;
        bool active;
    } const steps[] = {
        {"first member", true, 5, 5, bit(5), true},
        {"second member", true, 9, 5, bit(5) | bit(9), true},
        {"not a member", false, 4, 5, bit(5) | bit(9), true},
        {"primary leaves", false, 5, 9, bit(9), true},
        {"last leaves", false, 9, 0, 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.add)
            mManager.addToPanelGang(s.id);
        else
            mManager.removeFromPanelGang(s.id);
        EXPECT_EQ(mManager.getPanelGangPrimary(), s.primary);
        EXPECT_EQ(mManager.getPanelGangMembers(), s.members);
        EXPECT_EQ(active.get(), s.active);
        EXPECT_EQ(mMachines[s.id]->getGangSelect(), s.add);
    }
    EXPECT_TRUE(mManager.isPanelGangEmpty());

    // Members 4 (mode 1) and 6 (mode 8): the manager shows their OR, and
    // mapper 6 works the gang.
    mMachines[4]->channel().setU16(kPIDDeviceTransportMode, 1);
    mMachines[6]->channel().setU16(kPIDDeviceTransportMode, 8);
    mManager.addToPanelGang(4);
    mManager.addToPanelGang(6);
    EXPECT_EQ(managerParam<CParamUInt16>(mManager, kPIDDeviceTransportMode).get(), 9);
    EXPECT_EQ(clipName(mManager), "GANG CONTROL");
    EXPECT_TRUE(mManager.isMapperInPanelGang(6));
    EXPECT_FALSE(mManager.isMapperInPanelGang(7));
    mManager.removePanelGangMembers(~uint64_t(0));
    EXPECT_TRUE(mManager.isPanelGangEmpty());
    EXPECT_FALSE(active.get());

    // Event 104 toggles the lowest source configured for the machine (7,
    // not the 5 it was last given) between 1 and 2, the channel's status
    // and the gang with it; a source at 0 stays.
    mSources.mSourceOf[5] = 7;
    mSources.mGang[7] = 1;
    mSources.mGang[5] = 1;
    CpiEventData toggle = wordEvent(104, mManager.getDID(), 5);
    mManager.enjoyEvent(&toggle);
    EXPECT_EQ(mSources.mGang[7], 2);
    EXPECT_EQ(mSources.mGang[5], 1);
    EXPECT_EQ(mMachines[5]->channel().getU16(kPIDGangSelectStatus), 2);
    EXPECT_EQ(mManager.getPanelGangMembers(), bit(5));
    mManager.enjoyEvent(&toggle);
    EXPECT_EQ(mSources.mGang[7], 1);
    EXPECT_EQ(mMachines[5]->channel().getU16(kPIDGangSelectStatus), 1);
    EXPECT_TRUE(mManager.isPanelGangEmpty());
    mSources.mSourceOf[9] = 9;
    mSources.mGang[9] = 0;
    CpiEventData other = wordEvent(104, mManager.getDID(), 9);
    mManager.enjoyEvent(&other);
    EXPECT_TRUE(mManager.isPanelGangEmpty());
}

TEST_F(PanelGang, CommandTargetsAndTheGangLoad) {
    mManager.addToPanelGang(6);
    mManager.addToPanelGang(4);
    mManager.selectDevice(4, 3);
    mManager.selectDevice(4, 7);
    ASSERT_EQ(mManager.getMapper(3)->getCurrentDevice(), 4);
    // Mapper 3 works the gang: its stop goes to the primary, after the
    // member was linked to it; mapper 7 always commands its own machine.
    mLog.clear();
    mManager.stopCmd(4, 3);
    EXPECT_EQ(mLog, Log({"stop 6"}));
    EXPECT_EQ(role(4), 6);
    EXPECT_EQ(role(9), 0);
    mLog.clear();
    mManager.stopCmd(4, 7);
    EXPECT_EQ(mLog, Log({"stop 4"}));
    // The gang's load reaches every member; mapper 7's only its machine.
    mLog.clear();
    mManager.loadSelectedCmd(4, 3);
    EXPECT_EQ(mLog, Log({"load 4", "load 6"}));
    mLog.clear();
    mManager.loadSelectedCmd(4, 7);
    EXPECT_EQ(mLog, Log({"load 4"}));
}

TEST_F(PanelGang, MachineLevelOperationsReachTheAcquiredMachinesOfTheMask) {
    const uint64_t mask = bit(9) | bit(4) | bit(7) | (uint64_t(1) << 45);
    mManager.applyMachineLevel(mask, 2, 77);
    EXPECT_EQ(mLog, Log({"level2 4 77", "level2 9 77"})) << "7 is not acquired, bit 46 is no machine";
    mLog.clear();
    for (uint16_t operation : {0, 4}) mManager.applyMachineLevel(mask, operation, 1);
    EXPECT_EQ(mLog, Log());
}

// ---- gang commands through the application ----

// Passes every message on to the application, keeping those for a cue.
class CueRecorder : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mTargetDID.getKind() == kDIDCue)
            mSeen.push_back(std::to_string(msg.mCustomAction) + " to " +
                            std::to_string(msg.mTargetDID.getIDValue() & 0xFFFFFFu) + ": " +
                            std::to_string(msg.mArg[0]));
        return ResourceMgr::instance()->deliver(msg);
    }
    Log mSeen;
};

class GangCommands : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mRoot->addAllAcquisitionItems();
        for (uint16_t n = 33; n <= 35; ++n) {
            const CDeviceID did(kDIDMachine, 2, n, 0);
            mRoot->releaseResource(2, did.getIDValue());
            ASSERT_TRUE(mRoot->acquireResource(2, did, CDeviceID(kDIDNoneValue)));
            attach(n, mPhysical[n - 33]);
        }
    }
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    void attach(uint16_t n, CRecordingMachine& physical) {
        CFrameMsg msg = stillStoreAttachMessage(n, physical);
        ASSERT_EQ(mRoot->deliver(msg), kIOCSuccess);
    }
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }
    CLogicalChannelControl& channel(uint16_t n) { return *mRoot->getSrcMachinePool()->getMachine(n)->getChannel(); }
    CMachineCtrlEventQueue& queue() { return *mRoot->getMachineCtrlEventQueue(0); }
    // One field's pass of the event task; what the machines were asked.
    Log field() {
        size_t before[3];
        for (int i = 0; i < 3; ++i) before[i] = mPhysical[i].log().size();
        mRoot->getMachineCtrlEventTask()->processQueues();
        Log all;
        for (int i = 0; i < 3; ++i) {
            const Log now = mPhysical[i].log();
            all.insert(all.end(), now.begin() + long(before[i]), now.end());
        }
        return all;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CRecordingMachine mPhysical[3];
};

TEST_F(GangCommands, APrimaryAndItsMembersPlayInOneField) {
    ASSERT_TRUE(manager().isMachineAcquired(35));
    manager().linkGang(33, bit(34) | bit(35), 2);
    EXPECT_EQ(channel(33).getCueData()->getPrimaryGangDevice(), 0xFFFF);
    EXPECT_EQ(channel(34).getCueData()->getPrimaryGangDevice(), 33);
    EXPECT_EQ(channel(33).getGangMemberCount(), 2);
    EXPECT_TRUE(channel(33).getGangEnable());

    // The primary's play: barrier 3 first, then the three plays.
    channel(33).play(false);
    ASSERT_EQ(queue().size(), 4);
    EXPECT_EQ(queue().front().kind, uint32_t(MachineEvent::kBarrier));
    EXPECT_EQ(queue().front().value3, 3);
    EXPECT_EQ(field(), Log({"33 play", "34 play", "35 play"}));

    // A member's play goes to the primary (action 7) and the whole gang.
    channel(34).stop();
    EXPECT_EQ(field(), Log({"33 stop", "34 stop", "35 stop"}));
    EXPECT_TRUE(queue().isEmpty());

    // A member without a device still lets the barrier go.
    channel(35).detachDevice();
    channel(33).play(false);
    EXPECT_EQ(field(), Log({"33 play", "34 play"}));
    EXPECT_TRUE(queue().isEmpty());

    // A member told a kind it does not handle says so and queues nothing.
    StdoutCapture out;
    channel(34).executeGangCommand(MachineEvent::kLoadClip, MachineEvent());
    EXPECT_EQ(out.text(), "Machine Control gang event 6 not processed for device 34\n");
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(GangCommands, AServerGangKeepsItsPlayButGangsItsCue) {
    manager().linkGang(33, bit(34), 2);
    channel(33).setServerGangMode(true);
    ASSERT_TRUE(channel(33).isServerGang());
    channel(33).play(false);
    EXPECT_EQ(field(), Log({"33 play"}));
    channel(33).cue(0);
    EXPECT_EQ(field(), Log({"33 cue", "34 cue"}));
}

// A join makes a server gang when the member and the primary gang on the
// same server and both have a server channel index; any other join is
// acknowledged to the cue of the manager's suite.
TEST_F(GangCommands, AJoinMakesAServerGangOrTellsTheCue) {
    CueRecorder cue;
    manager().setRouter(&cue);
    CFrFeatureSrcMachinePool& pool = *mRoot->getSrcMachinePool();
    pool.getMachine(33)->setServerChannelIndex(1);
    pool.getMachine(34)->setServerChannelIndex(2);
    for (CRecordingMachine& m : mPhysical) m.mServerGanging = 7;

    manager().linkGang(33, bit(34), 2);
    EXPECT_TRUE(channel(33).isServerGang());
    EXPECT_EQ(channel(33).getServerChannelMask(), 3);
    EXPECT_EQ(field(), Log({"33 setGangId 3"})) << "the gang id is the server channel mask";
    EXPECT_EQ(channel(33).getCueData()->getServerGangId(), 3);
    EXPECT_EQ(cue.mSeen, Log());

    // Leaving gives the id back.
    manager().unlinkGangOf(33);
    EXPECT_EQ(field(), Log({"33 setGangId 0"}));
    EXPECT_FALSE(channel(33).isServerGang());

    // Machine 35 has no server channel index: a plain gang, and the cue hears it.
    manager().linkGang(35, bit(34), 2);
    EXPECT_FALSE(channel(35).isServerGang());
    EXPECT_EQ(channel(35).getServerChannelMask(), 2);
    EXPECT_EQ(cue.mSeen, Log({"38 to 0: 35"}));
    EXPECT_EQ(field(), Log());

    // The machine E-MEM's link request goes through while a device is there.
    manager().unlinkGangOf(35);
    channel(33).gangLink(33, bit(35), 2);
    EXPECT_EQ(channel(35).getCueData()->getPrimaryGangDevice(), 33);
    manager().setRouter(nullptr);
}

// A member leaving by its cue data is no longer counted by its primary; one
// moving to another primary leaves the first one too, also when no panel
// manager holds both (here primary 33 is held by none).
TEST_F(GangCommands, AMemberLeavingOrMovingIsHeardByItsPrimary) {
    mRoot->releaseResource(2, CDeviceID(kDIDMachine, 2, 33, 0).getIDValue());
    ASSERT_FALSE(manager().isMachineAcquired(33));
    const auto primaryOf = [&](uint16_t n, uint16_t primary) {
        CPISetData set(kPIDExtDevicePrimaryGangDevice, channel(n).getCueData()->getDID().getIDValue(), kSetCmdAbs,
                       true);
        set.setUInt16(primary);
        channel(n).getCueData()->setPrimaryGangDevice(set);
    };
    primaryOf(34, 33);
    ASSERT_EQ(channel(34).getCueData()->getPrimaryGangDevice(), 33);
    ASSERT_NE(channel(33).getGangMachines() & bit(34), 0u);

    primaryOf(34, 0);
    EXPECT_EQ(channel(33).getGangMachines() & bit(34), 0u);
    EXPECT_EQ(channel(33).getGangMemberCount(), 0);

    // Joined to 33, then moved to 35: 33 lists it no more, 35 does.
    primaryOf(34, 33);
    ASSERT_EQ(channel(33).getGangMemberCount(), 1);
    primaryOf(34, 35);
    EXPECT_EQ(channel(34).getCueData()->getPrimaryGangDevice(), 35);
    EXPECT_EQ(channel(33).getGangMemberCount(), 0);
    EXPECT_EQ(channel(33).getGangMachines() & bit(34), 0u);
    EXPECT_NE(channel(35).getGangMachines() & bit(34), 0u);
}

TEST_F(GangCommands, ABarrierShortOfItsEventsGoesAfterSixtyFields) {
    MachineEvent barrier(MachineEvent::kBarrier, 0);
    barrier.value3 = 2;
    StdoutCapture out;
    ResourceMgr::instance()->queueMachineCtrlEvent(barrier, manager().getDID());
    channel(33).play(false);
    for (int pass = 1; pass < CMachineCtrlEventQueue::kMaxHeldPasses; ++pass) ASSERT_EQ(field(), Log()) << pass;
    EXPECT_EQ(field(), Log({"33 play"}));
    EXPECT_TRUE(queue().isEmpty());
}

// ---- multi-gang groups ----

// Hands a manager's message to the manager it names.
class ManagerRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t index = (msg.mTargetDID.getIDValue() >> 8) & 0xFFu;
        return index < 2 && mManagers[index] ? mManagers[index]->processMsg(msg) : uint32_t(kIOCTargetNotResolved);
    }
    CMachineControlPanelManager* mManagers[2] = {nullptr, nullptr};
};

class MultiGang : public ::testing::Test {
protected:
    MultiGang()
        : mFirst(CDeviceID(kDIDMachineControl, 0, 0), CFrameID(), nullptr),
          mSecond(CDeviceID(kDIDMachineControl, 0, 1), CFrameID(), nullptr) {
        mRouter.mManagers[0] = &mFirst;
        mRouter.mManagers[1] = &mSecond;
        for (CMachineControlPanelManager* m : {&mFirst, &mSecond}) {
            m->setRouter(&mRouter);
            m->setSourceStatus(&mSources);
        }
        for (uint16_t n = 1; n <= 4; ++n) {
            mMachines[n].reset(new RecordingLogicalMachine(n, &mLog));
            mFirst.setLogicalSrcAcquired(n, mMachines[n].get());
            mSecond.setLogicalSrcAcquired(n, mMachines[n].get());
        }
    }
    uint16_t group(uint16_t n) {
        return dynamic_cast<CParamUInt16*>(mMachines[n]->channel().findParam(kPIDMultiGangGroup))->get();
    }
    void toggle(CMachineControlPanelManager& m, uint16_t n) {
        CpiEventData e = wordEvent(149, m.getDID(), n);
        m.enjoyEvent(&e);
    }
    Log mLog;
    FakeSources mSources;
    ManagerRouter mRouter;
    CMachineControlPanelManager mFirst;
    CMachineControlPanelManager mSecond;
    std::unique_ptr<RecordingLogicalMachine> mMachines[5];
};

TEST_F(MultiGang, AMachineMovesBetweenGroupsOnItsEvent) {
    toggle(mSecond, 3);
    EXPECT_EQ(group(3), 2);
    EXPECT_EQ(mSecond.getMultiGangMembers(), bit(3));
    // Toggled on the first manager, it leaves group 2 and joins group 1.
    toggle(mFirst, 3);
    EXPECT_EQ(group(3), 1);
    EXPECT_EQ(mFirst.getMultiGangMembers(), bit(3));
    EXPECT_EQ(mSecond.getMultiGangMembers(), 0u);
    EXPECT_EQ(mSecond.getMultiGangState(), 0u);
    EXPECT_EQ(mFirst.getMultiGangPrimary(), 3);
}

// Two managers moving machines into each other's groups at once: each
// tells the other only after releasing its own mutex.
TEST_F(MultiGang, CrossMovesOnTwoThreadsFinish) {
    toggle(mFirst, 1);
    toggle(mSecond, 2);
    // Each step takes a machine out of the other manager's group.
    const auto mover = [this](CMachineControlPanelManager& there, CMachineControlPanelManager& home, uint16_t n) {
        return std::async(std::launch::async, [this, &there, &home, n] {
            for (int i = 0; i < 300; ++i) {
                toggle(there, n);
                toggle(home, n);
            }
        });
    };
    auto a = mover(mSecond, mFirst, 1);
    auto b = mover(mFirst, mSecond, 2);
    const auto deadline = std::chrono::seconds(20);
    if (a.wait_for(deadline) != std::future_status::ready || b.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the two managers wait on each other";
        std::_Exit(1);
    }
    EXPECT_EQ(group(1), 1);
    EXPECT_EQ(group(2), 2);
    EXPECT_EQ(mFirst.getMultiGangMembers(), bit(1));
    EXPECT_EQ(mSecond.getMultiGangMembers(), bit(2));
}

TEST_F(MultiGang, TransportStatusAndAutoCancel) {
    CParamUInt16& status = managerParam<CParamUInt16>(mFirst, kPIDMultiGangTransStatus);
    EXPECT_EQ(status.get(), 0);
    toggle(mFirst, 1);
    toggle(mFirst, 2);
    EXPECT_EQ(status.get(), 2) << "members, none playing";
    mMachines[2]->channel().setU16(kPIDDeviceTransportMode, 1);
    mFirst.updateMultiGangTransStatus();
    EXPECT_EQ(status.get(), 1);
    // Event 150 ends the group.
    CpiEventData end(150, mFirst.getDID());
    mFirst.enjoyEvent(&end);
    EXPECT_EQ(status.get(), 0);
    EXPECT_EQ(group(1), 0);

    // With auto cancel, a member's playing state dissolves the group.
    managerParam<CParamBool>(mFirst, kPIDMultiGangAutoCancel).set(true);
    mMachines[2]->channel().setU16(kPIDDeviceTransportMode, 0);
    toggle(mFirst, 1);
    toggle(mFirst, 2);
    ASSERT_EQ(status.get(), 2);
    mMachines[2]->channel().setU16(kPIDDeviceTransportMode, 1);
    mFirst.machineStateChanged(2, kMachineStatePlaying);
    EXPECT_EQ(mFirst.getMultiGangMembers(), 0u);
    EXPECT_EQ(status.get(), 0);
}

// ---- the channel's bookkeeping ----

TEST(ChannelGangBookkeeping, JoinsLeavesMasksAndServerMode) {
    Log log;
    RecordingLogicalMachine machine(7, &log);
    CLogicalChannelControl& c = machine.channel();
    struct Step {
        const char* what;
        bool join;
        uint16_t index;
        uint16_t count;
        uint16_t mask;
        uint16_t role;
    } const steps[] = {
        {"first join", true, 3, 1, 1u << 2, 0xFFFF},
        {"index 17 has no bit", true, 17, 2, 1u << 2, 0xFFFF},
        {"a leave", false, 3, 1, 0, 0xFFFF},
        {"the last leave", false, 17, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.join) {
            c.addGangMember(s.index);
            if (s.count == 2) {
                c.setServerGangMode(true);
                EXPECT_FALSE(c.isServerGang()) << "refused with two members";
            }
        } else {
            c.removeGangMember(s.index);
        }
        EXPECT_EQ(c.getGangMemberCount(), s.count);
        EXPECT_EQ(c.getServerChannelMask(), s.mask);
        EXPECT_EQ(c.getCueData()->getPrimaryGangDevice(), s.role);
    }
    EXPECT_EQ(c.getGangMachines(), 0u);
    EXPECT_EQ(c.getGangSetKind(), 0u);

    // A server gang with its id: the last leave gives the id back.
    c.addGangMember(0);
    EXPECT_EQ(c.getGangMachines(), bit(7));
    EXPECT_EQ(c.getGangSetKind(), 5u);
    c.setServerGangMode(true);
    ASSERT_TRUE(c.isServerGang());
    c.getCueData()->setServerGangId(4);
    c.setGangEnable(true);
    c.removeGangMember(0);
    EXPECT_EQ(c.getCueData()->getServerGangId(), 0);
    EXPECT_EQ(c.getCueData()->getPrimaryGangDevice(), 0);
    EXPECT_FALSE(c.getGangEnable());
    EXPECT_FALSE(c.isServerGang());

    // Not a primary, the enable stays off.
    c.applyGangEnable(true);
    EXPECT_FALSE(c.getGangEnable());
}

}  // namespace
