// Machine control from the queue to the device: the per-field pass over
// both suites' queues, the pool of logical machines, the logical channel's
// messages, the physical machine base, and the whole road through the
// application object: a control point acquires a machine, the still store
// gives it a machine, a queued command reaches it when the field comes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Log = std::vector<std::string>;

MachineEvent event(uint32_t kind, uint16_t machine, uint16_t value3 = 0) {
    MachineEvent e(kind, machine);
    e.value3 = value3;
    return e;
}

// The still store's attach of a channel machine (pool action 1).
CFrameMsg attachMessage(uint16_t machine, CSourceMachineBase* physical, uint32_t typeCode = 11) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    msg.mArg[0] = 5;
    msg.mArg[3] = uint32_t(machine) - 32;
    msg.mCustomData = physical;
    msg.mCustomDataType = typeCode;
    return msg;
}

// Counts what the pool sends and refuses from the n-th message on.
class CountingRouter : public CMsgDeliveryIface {
public:
    explicit CountingRouter(uint32_t failFrom = 0) : mFailFrom(failFrom) {}
    uint32_t deliver(CFrameMsg& msg) override {
        ++mCount;
        mActions.push_back(msg.mCustomAction);
        mInstances.push_back(msg.mArg[1]);
        return mFailFrom != 0 && mCount >= mFailFrom ? kIOCFail : kIOCSuccess;
    }
    uint32_t mFailFrom;
    uint32_t mCount = 0;
    std::vector<int16_t> mActions;
    std::vector<uint32_t> mInstances;
};

// A pool on its own with recording machines on 33 to 38, and the two
// queues and the event task over it (not started: the test runs passes).
class MachinePass : public ::testing::Test, public CMachineCtrlQueues {
protected:
    MachinePass() : mPool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID()), mTask(this, &mPool, "MachCtrlEvents", 1) {
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        for (uint16_t m = 33; m <= 38; ++m) {
            mMachines.emplace_back(new CRecordingMachine(&mLog));
            CFrameMsg msg = attachMessage(m, mMachines.back().get());
            EXPECT_EQ(mPool.processMsg(msg), kIOCSuccess);
        }
    }
    CMachineCtrlEventQueue* getMachineCtrlEventQueue(int suite) override { return &mQueues[suite]; }

    CMachineCtrlEventQueue mQueues[2];
    CFrFeatureSrcMachinePool mPool;
    CMachineCtrlEventTask mTask;
    Log mLog;
    std::vector<std::unique_ptr<CRecordingMachine>> mMachines;
};

TEST_F(MachinePass, PassOverBothSuites) {
    struct Push {
        int suite;
        MachineEvent e;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Push>> passes;  // pushed before each pass
        Log log;
        int left1, left2;
    } const cases[] = {
        {"plain", {{{1, event(3, 33)}, {2, event(9, 34)}}}, {"33 play", "34 fastForward"}, 0, 0},
        {"barrier held", {{{1, event(1, 0, 3)}, {1, event(3, 33)}, {1, event(3, 34)}}}, {}, 3, 0},
        {"barrier released",
         {{{1, event(1, 0, 3)}, {1, event(3, 33)}, {1, event(3, 34)}}, {{1, event(3, 35)}}},
         {"33 play", "34 play", "35 play"},
         0,
         0},
        {"barrier of value3 0", {{{1, event(1, 0, 0)}, {1, event(3, 33)}}}, {"33 play"}, 0, 0},
        {"ids 0 and 39", {{{1, event(3, 0)}, {1, event(3, 39)}, {1, event(3, 33)}}}, {"33 play"}, 0, 0},
        // A machine no panel manager holds keeps no transport state: each stop goes out.
        {"stop on an unheld machine", {{{1, event(7, 36)}}, {{1, event(7, 36)}}}, {"36 stop", "36 stop"}, 0, 0},
        {"suite 2 not held by suite 1",
         {{{1, event(1, 0, 2)}, {1, event(3, 33)}, {2, event(3, 34)}}},
         {"34 play"},
         2,
         0},
        {"empty pass", {{}}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        for (CMachineCtrlEventQueue& q : mQueues)
            while (!q.isEmpty()) q.popFront();
        const uint32_t passes = mTask.getPassCount();
        for (const auto& pushes : c.passes) {
            for (const Push& p : pushes) ASSERT_TRUE(mQueues[p.suite - 1].push(p.e));
            mTask.processQueues();
        }
        EXPECT_EQ(mLog, c.log);
        EXPECT_EQ(mQueues[0].size(), c.left1);
        EXPECT_EQ(mQueues[1].size(), c.left2);
        // One pulse a pass, and the pulse leaves the event clear.
        EXPECT_EQ(mTask.getPassCount() - passes, c.passes.size());
        EXPECT_FALSE(mTask.getMachineSignalEvent().wait(0));
    }
    // Every machine heard that its commands were carried out.
    EXPECT_EQ(mPool.getMachine(36)->getChannel()->getLastCommandDone(), 7u);
}

TEST_F(MachinePass, AFullQueueRefusesWithAReport) {
    CMachineCtrlEventQueue& queue = mQueues[0];
    for (int i = 0; i < CMachineCtrlEventQueue::kCapacity; ++i) ASSERT_TRUE(queue.push(event(3, 33)));
    StdoutCapture out;
    EXPECT_FALSE(queue.push(event(19, 34)));
    EXPECT_EQ(testsupport::occurrences(out.text(), "queue full: event 19 for machine 34 refused"), 1u) << out.text();
    EXPECT_EQ(queue.size(), CMachineCtrlEventQueue::kCapacity);
    // The default event on an empty queue.
    CMachineCtrlEventQueue empty;
    const MachineEvent none = empty.front();
    EXPECT_EQ(none.kind, 0u);
    EXPECT_EQ(none.machine, 0);
    EXPECT_STREQ(none.text, " ");
}

// Two trees in one program (a frame made again while the last one's tree
// goes): each event task's field signal, and so its stop, reaches that task
// alone, and the task stopped ends while the other runs on.
TEST_F(MachinePass, EachTaskHasItsOwnFieldSignal) {
    CMachineCtrlEventTask other(this, &mPool, "MachCtrlEvents", 1);
    other.signalField();
    EXPECT_FALSE(mTask.getSyncEvent().wait(0));
    EXPECT_TRUE(other.getSyncEvent().wait(0));
    ASSERT_TRUE(other.startAndWait());
    ASSERT_TRUE(mTask.startAndWait());
    EXPECT_TRUE(mTask.stopAndWait());
    EXPECT_TRUE(mTask.waitUntilEnded(mTask.getStopTimeout()));
    EXPECT_TRUE(other.isRunning());
}

// A machine that holds the event task in its play until the test lets it go.
class HeldMachine : public CRecordingMachine {
public:
    HeldMachine() { mGate.create(true); }
    int32_t play() override {
        mHeld = true;
        mGate.wait(INFINITE);
        return 0;
    }
    CEvent mGate;
    std::atomic<bool> mHeld{false};
};

// The task's end is bounded: held past the stop's time it is reported by
// name and ended at its wait, and the task goes.
TEST_F(MachinePass, ATaskHeldInAMachineEndsWithinItsBound) {
    HeldMachine held;
    CFrameMsg attach = attachMessage(33, &held);
    ASSERT_EQ(mPool.processMsg(attach), kIOCSuccess);
    auto* task = new CMachineCtrlEventTask(this, &mPool, "MachCtrlEvents", 1);
    ASSERT_TRUE(task->startAndWait());
    ASSERT_TRUE(mQueues[0].push(event(3, 33)));
    task->signalField();
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.mHeld.load(); }));
    const int bound = int(2 * task->getStopTimeout()) + 20000;  // both of the stop's waits, with room
    StdoutCapture out;
    std::atomic<bool> gone{false};
    std::thread deleter([&] {
        delete task;
        gone = true;
    });
    const bool ended = testsupport::waitUntil([&] { return gone.load(); }, bound);
    held.mGate.set();  // lets a task that did not end go, so the test ends either way
    deleter.join();
    CFrameMsg back = attachMessage(33, mMachines[0].get());  // the pool outlives the held machine
    EXPECT_EQ(mPool.processMsg(back), kIOCSuccess);
    EXPECT_TRUE(ended);
    EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: task MachCtrlEvents did not stop; left running.\n"), 1u)
        << out.text();
}

// ---- pool ----

TEST(MachinePool, Identifiers) {
    CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID(CFrameID(), 63));
    EXPECT_EQ(pool.getMachine(0), nullptr);
    EXPECT_EQ(pool.getMachine(39), nullptr);
    for (uint16_t n : {1, 32, 33, 38}) {
        SCOPED_TRACE(n);
        CLogicalSrcMachine* m = pool.getMachine(n);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getMachineNumber(), n);
        EXPECT_EQ(m->getDID().getIDValue(), 0x3E000002u | (uint32_t(n) << 4));
        EXPECT_EQ(dynamic_cast<CLogicalExternalSrcMachine*>(m) != nullptr, n <= 32);
        EXPECT_EQ(dynamic_cast<CLogicalInternalSrcMachine*>(m) != nullptr, n >= 33);
        EXPECT_EQ(m->getFrameID().mTier[2], n);
        ASSERT_NE(m->getChannel(), nullptr);
        EXPECT_EQ(m->getChannel()->getFrameID().mTier[3], 1);
        EXPECT_EQ(m->newExternalMachine(), nullptr);
    }
}

TEST(MachinePool, SourcesAttachAndBadInput) {
    CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID());
    CountingRouter router(1);
    pool.setRouter(&router);
    auto source = [&](uint32_t machine, uint32_t src) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 0;
        msg.mArg[0] = machine;
        msg.mArg[1] = src;
        msg.mArgType = 1;
        return pool.processMsg(msg);
    };
    EXPECT_EQ(source(3, 20), kIOCSuccess);
    EXPECT_EQ(source(5, 20), kIOCSuccess);
    EXPECT_EQ(pool.getMachineSource(3), 0);
    EXPECT_EQ(pool.getMachineSource(5), 20);
    EXPECT_EQ(router.mCount, 0u) << "neither machine fed a source before";
    {
        StdoutCapture out;
        EXPECT_EQ(source(5, 0), kIOCSuccess);
        EXPECT_EQ(out.text(),
                  "Error:CFrFeatureSrcMachinePool::setSourceID() failed to deliver msg, eIOCReturnType = 0\n");
    }
    EXPECT_EQ(pool.getMachineSource(5), 0) << "stored all the same";
    EXPECT_EQ(router.mCount, 1u);
    EXPECT_EQ(source(5, 0), kIOCSuccess);
    EXPECT_EQ(source(40, 7), kIOCSuccess);
    EXPECT_EQ(router.mCount, 1u) << "no source to give up, no machine 40";

    // The attach wants the internal kind, machines 33 to 38 and a pointer
    // of the object type.
    CRecordingMachine physical;
    const uint32_t checks = getMachineControlTypeCheckFailures();
    for (uint16_t third : {0, 7}) {
        CFrameMsg msg = attachMessage(33, &physical);
        msg.mArg[3] = third;
        EXPECT_EQ(pool.processMsg(msg), kIOCFail) << third;
    }
    CFrameMsg wrongType = attachMessage(34, &physical, 3);
    EXPECT_EQ(pool.processMsg(wrongType), kIOCFail);
    EXPECT_EQ(getMachineControlTypeCheckFailures(), checks + 1);
    EXPECT_EQ(pool.getMachine(34)->getPhysicalMachine(), nullptr);
    CFrameMsg good = attachMessage(34, &physical);
    EXPECT_EQ(pool.processMsg(good), kIOCSuccess);
    EXPECT_EQ(pool.getMachine(34)->getPhysicalMachine(), &physical);
    EXPECT_TRUE(physical.isOpen());
    EXPECT_EQ(physical.getOwner(), pool.getMachine(34));
    // Action 2 refreshes the attached still-store machines.
    CFrameMsg refresh;
    refresh.mOpType = kIOCOpTypeOpActionCustom;
    refresh.mCustomAction = 2;
    EXPECT_EQ(pool.processMsg(refresh), kIOCFail);
    EXPECT_EQ(physical.log(), Log({"34 refresh"}));

    CFrameMsg five;
    five.mOpType = kIOCOpTypeGetParamObject;
    StdoutCapture out;
    EXPECT_EQ(pool.processMsg(five), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureSrcMachinePool::processMsg() called with un-supported optype.\n");
}

TEST(MachinePool, AssignAndRelease) {
    CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID());
    struct Case {
        bool assign;
        uint16_t instance;
        uint32_t failFrom;
        uint32_t sent;
        const char* text;
    } const cases[] = {
        {true, 0xFFFF, 0, 38, ""},
        {true, 0xFFFF, 9, 9, "ERROR CFrFeatureSrcMachinePool::assign() failed to deliver, instanceID=9 CPID=4\n"},
        {true, 12, 0, 1, ""},
        {false, 12, 0, 1, ""},
        {false, 12, 1, 1, "ERROR CFrFeatureSrcMachinePool::release() failed to deliver, instanceID=12 CPID=4\n"},
        // No machine has these numbers: nothing is sent.
        {true, 40, 0, 0, "ERROR CFrFeatureSrcMachinePool::assign() failed to deliver, instanceID=40 CPID=4\n"},
        {true, 0, 0, 0, "ERROR CFrFeatureSrcMachinePool::assign() failed to deliver, instanceID=0 CPID=4\n"},
        {false, 39, 0, 0, "ERROR CFrFeatureSrcMachinePool::release() failed to deliver, instanceID=39 CPID=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.instance) + (c.assign ? " assign" : " release"));
        CountingRouter router(c.failFrom);
        pool.setRouter(&router);
        StdoutCapture out;
        if (c.assign)
            pool.assign(c.instance, 4);
        else
            pool.release(c.instance, 4);
        EXPECT_EQ(router.mCount, c.sent);
        EXPECT_EQ(out.text(), c.text);
        for (uint32_t i = 0; i < router.mCount; ++i) {
            EXPECT_EQ(router.mActions[i], c.assign ? 3 : 4);
            EXPECT_EQ(router.mInstances[i], c.instance == 0xFFFF ? i + 1 : c.instance);
        }
    }
    pool.setRouter(nullptr);
}

// ---- channel and machine base ----

class ChannelAndBase : public MachinePass {
protected:
    CLogicalSrcMachine& machine() { return *mPool.getMachine(33); }
    CLogicalChannelControl& channel() { return *machine().getChannel(); }
    CRecordingMachine& physical() { return *mMachines[0]; }
};

TEST_F(ChannelAndBase, MessageTable) {
    CPISetData unknown(9999, machine().getDID().getIDValue(), kSetCmdAbs, true);
    CPISetData record(kPIDRecordEnable, machine().getDID().getIDValue(), kSetCmdAbs, true);
    record.setBool(true);
    CPISetData timed(kPIDTimedRecordEnable, machine().getDID().getIDValue(), kSetCmdAbs, true);
    timed.setBool(true);
    struct Case {
        const char* name;
        uint32_t op;
        int16_t action;
        CPISetData* data;
        uint32_t result;
        const char* text;
    } const cases[] = {
        {"set without data", 3, 0, nullptr, kIOCFail, "ERROR: Unexpected null data ptr in Channel::setParamValue\n"},
        {"set of an unknown PID", 3, 0, &unknown, kIOCParamPIDNotInFeature, ""},
        {"record enable while not stopped", 3, 0, &record, kIOCSuccess, ""},
        {"timed record without record enable", 3, 0, &timed, kIOCSuccess, ""},
        {"play", 9, 50, nullptr, kIOCSuccess, ""},
        {"gang enable of a channel that is no primary", 9, 31, nullptr, kIOCSuccess, ""},
        {"IOC ready", 20, 0, nullptr, kIOCSuccess, ""},
        {"get parameter value", 2, 0, nullptr, kIOCOpTypeNotSupported,
         "ERROR: Channel::processMsg() called with un-supported optype.\n"},
        {"file operation", 12, 0, nullptr, kIOCOpTypeNotSupported,
         "ERROR: Channel::processMsg() called with un-supported optype.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameMsg msg;
        msg.mOpType = c.op;
        msg.mCustomAction = c.action;
        msg.mTargetDID = machine().getDID();
        if (c.data) {
            msg.mSetData = c.data;
            msg.mDataType = kMsgDataSetData;
        }
        StdoutCapture out;
        EXPECT_EQ(channel().processMsg(msg), c.result);
        EXPECT_EQ(out.text(), c.text);
    }
    EXPECT_FALSE(dynamic_cast<CParamBool*>(channel().findParam(kPIDRecordEnable))->get());
    EXPECT_FALSE(dynamic_cast<CParamBool*>(channel().findParam(kPIDTimedRecordEnable))->get());

    // The gang status the configuration's gang check asks for is the
    // machine's, found through the machine.
    CFrameMsg lookup;
    lookup.mOpType = kIOCOpTypeGetParamObject;
    lookup.mPID = kPIDGangSelectStatus;
    lookup.mTargetDID = machine().getDID();
    EXPECT_EQ(machine().processMsg(lookup), kIOCSuccess);
    EXPECT_EQ(lookup.mResultParam, channel().findParam(kPIDGangSelectStatus));
    machine().setGangSelect(true);
    EXPECT_EQ(dynamic_cast<CParamUInt16*>(lookup.mResultParam)->get(), 2);
    machine().setGangSelect(false);
    EXPECT_EQ(dynamic_cast<CParamUInt16*>(lookup.mResultParam)->get(), 1);

    // Tier 1 below the channel is its cue data; tier 2 is no child.
    struct Route {
        uint32_t op;
        uint16_t tier;
        uint32_t result;
        bool printed;
    } const routes[] = {{1, 1, kIOCSuccess, false}, {3, 2, kIOCTargetTIDOutOfBounds, true},
                        {1, 2, kIOCTargetTIDOutOfBounds, false}};
    for (const Route& r : routes) {
        CFrameMsg msg;
        msg.mOpType = r.op;
        msg.mTargetFID = channel().getFrameID();
        msg.mTargetFID.mTier[channel().getTierDepth()] = r.tier;
        StdoutCapture out;
        EXPECT_EQ(channel().deliver(msg), r.result) << r.op << " " << r.tier;
        EXPECT_EQ(out.text().find("TID out of bounds") != std::string::npos, r.printed) << out.text();
    }
}

TEST_F(ChannelAndBase, TheMachineBase) {
    EXPECT_STREQ(CSourceMachineBase::getDebugFlagName(7), "Machine Protocol Info");
    EXPECT_STREQ(CSourceMachineBase::getDebugFlagName(8), "bad flag");
    CRecordingMachine loose;
    EXPECT_EQ(loose.getDebugFlags(), 64u);
    EXPECT_EQ(loose.getGangId(), 0);
    EXPECT_EQ(physical().getGangId(), 33);
    loose.refreshAll("ignored");
    EXPECT_EQ(loose.log(), Log({"0 refresh"}));

    // Time code types by rate and drop frame.
    auto* type = dynamic_cast<CParamInt16*>(channel().findParam(kPIDTimeCodeType));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->get(), 30);
    struct Tc {
        uint32_t rate;
        uint8_t drop;
        int16_t type;
    } const rates[] = {{25, 1, 25}, {30, 1, 286}, {24, 0, 30}, {30, 0, 30}};
    for (const Tc& t : rates) {
        CTimecode tc;
        tc.mFieldCount = 1234;
        tc.mRate = t.rate;
        tc.mDropFrame = t.drop;
        physical().reportTimecode(tc);
        EXPECT_EQ(type->get(), t.type) << t.rate;
    }
    EXPECT_EQ(dynamic_cast<CParamUInt32*>(channel().findParam(kPIDCurrTimeCode))->get(), 617u) << "frames";

    physical().reportFolderList({"b", "B", "a", "ab"});
    EXPECT_EQ(channel().getFolderNames(), Log({"B", "a", "ab", "b"}));

    // A state change reaches the machine once a panel manager holds it; a
    // closed connection clears it also while the channel is not active.
    CMachineControlPanelManager manager(CDeviceID(kDIDMachineControl, 0, 0), CFrameID(), nullptr);
    machine().setPanelManager(&manager);
    physical().setMachineState(kMachineStatePlaying);
    EXPECT_EQ(machine().getTransportState(), kMachineStatePlaying);
    EXPECT_EQ(dynamic_cast<CParamUInt16*>(channel().findParam(kPIDDeviceTransportMode))->get(), 1);
    channel().detachDevice();
    physical().reportConnectionState(kMachineReady);
    EXPECT_EQ(dynamic_cast<CParamUInt16*>(channel().findParam(kPIDDeviceStatus))->get(), 0) << "not active";
    physical().reportConnectionState(kMachineClosed);
    EXPECT_EQ(machine().getTransportState(), kMachineStateNone);
    machine().setPanelManager(nullptr);
}

// ---- through the application object ----

class MachineRoad : public ::testing::Test {
protected:
    void SetUp() override {
        {
            StdoutCapture build;
            mRoot.reset(new CSysResourceMgr());
            mRoot->getSysDirectory()->setMultiSuites(true);
        }
        mCPID = localpanel::connectAsEIC(*mRoot);
        mRoot->addAllAcquisitionItems();
    }
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    CFrFeatureSrcMachinePool& pool() { return *mRoot->getSrcMachinePool(); }

    // A drive of its own: files another test left on the shared one would
    // load into the tree.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mCPID = -1;
};

TEST_F(MachineRoad, AnAcquiredMachinePlaysInTheNextField) {
    const CDeviceID m33(kDIDMachine, 2, 33, 0);
    const uint32_t did = m33.getIDValue();
    CLogicalSrcMachine& machine = *pool().getMachine(33);
    // Surface 1A's control point gives machine 33 up and acquires it again
    // through the suite resources.
    {
        StdoutCapture out;
        EXPECT_TRUE(mRoot->releaseResource(2, did));
        EXPECT_EQ(machine.getPanelManager(), nullptr);
        EXPECT_TRUE(mRoot->acquireResource(2, m33, CDeviceID(kDIDNoneValue)));
        EXPECT_EQ(out.text().find("failed to deliver"), std::string::npos) << out.text();
    }
    CMachineControlPanelManager* manager = mRoot->getSuiteComm(0)->getPanelManager(0);
    ASSERT_EQ(machine.getPanelManager(), manager);
    EXPECT_TRUE(manager->isMachineAcquired(33));

    // The still store gives it a machine through the tree.
    CRecordingMachine physical;
    CFrameMsg attach = attachMessage(33, &physical);
    attach.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    attach.mResolveTarget = 1;
    attach.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(attach), kIOCSuccess);
    ASSERT_EQ(machine.getPhysicalMachine(), &physical);
    // The configuration answers the still store's settings in the tree: the
    // machine opens through it, with a refresh.
    EXPECT_EQ(physical.log(), std::vector<std::string>({"33 refreshStatus", "33 refresh"}));
    physical.clearLog();

    // The machine's own commands queue on its holder's suite and run when
    // the field signal comes.
    CMachineCtrlEventTask& task = *mRoot->getMachineCtrlEventTask();
    ASSERT_TRUE(task.startAndWait());
    ResourceMgr& rm = *ResourceMgr::instance();
    EXPECT_TRUE(rm.isMachineEnabled(33)) << "the configuration's external-device enable";
    MachineEvent load(MachineEvent::kLoadClip, 33);
    load.setText(std::string(300, 'n').c_str());
    EXPECT_TRUE(rm.queueMachineCtrlEvent(load, m33));
    EXPECT_TRUE(rm.queueMachineCtrlEvent(MachineEvent(MachineEvent::kPlay, 33), m33));
    EXPECT_TRUE(physical.log().empty()) << "nothing before the field";
    mRoot->signalMachineControl();
    EXPECT_TRUE(testsupport::waitUntil([&] { return physical.log().size() == 2; }));
    EXPECT_EQ(physical.log(), Log({"33 loadClip " + std::string(257, 'n'), "33 play"}));

    // A channel notice reaches the machine through the tree as the frame's
    // own message.
    CPISetData autoStart(kPIDAutoStartStatus, did, kSetCmdAbs, true);
    autoStart.setBool(true);
    machine.getChannel()->setAbs(&autoStart);
    EXPECT_EQ(machine.getLastNotice(), CLogicalChannelControl::kNotifyAutoStart);

    // The source it fed gives it up through the tree when the machine is
    // set to feed none.
    CFrameMsg source;
    source.mOpType = kIOCOpTypeOpActionCustom;
    source.mCustomAction = 0;
    source.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    source.mResolveTarget = 1;
    source.mRouteLocal = 1;
    source.mArg[0] = 33;
    source.mArg[1] = 20;
    CMachineControlType& control =
        mRoot->getSystemConfig()->getSource(20)->getSourceInputType().getMachineControlType();
    control.getMachineControlParam().set(1);
    control.getMachineIDParam().set(33);
    source.mArgType = 1;
    EXPECT_EQ(mRoot->deliver(source), kIOCSuccess);
    EXPECT_EQ(pool().getMachineSource(33), 20);
    EXPECT_EQ(control.getMachineNumber(), 33);
    source.mArg[1] = 0;
    {
        StdoutCapture out;
        EXPECT_EQ(mRoot->deliver(source), kIOCSuccess);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(pool().getMachineSource(33), 0);
    EXPECT_EQ(control.getMachineNumber(), 0) << "the source's machine is cleared";

    // Released, the manager gives it up.
    {
        StdoutCapture out;
        EXPECT_TRUE(mRoot->releaseResource(2, did));
    }
    EXPECT_EQ(machine.getPanelManager(), nullptr);
    EXPECT_FALSE(manager->isMachineAcquired(33));
}

// With no field coming any more, a stop still ends the task in time.
TEST_F(MachineRoad, ATaskWithoutFieldsStopsInTime) {
    CMachineCtrlEventTask& task = *mRoot->getMachineCtrlEventTask();
    ASSERT_TRUE(task.startAndWait());
    const uint32_t passes = task.getPassCount();
    EXPECT_TRUE(task.stopAndWait());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !task.isRunning(); }));
    EXPECT_EQ(task.getPassCount(), passes + 1) << "the stop's own pass";
}

}  // namespace
