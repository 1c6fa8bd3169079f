// The physical machine with a recording client: its start, the send task's
// order and polling, the request queue, the client's callbacks, and the
// event task's pulse driving the send task.
#include "machinecontrol/physical/SourceMachine.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "tests/machinecontrol/peers/RecordingProtocol.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Log = std::vector<std::string>;

using testsupport::waitUntil;

const Log kAfterOpen = {"localDisable", "setTimecodeMode", "requestCurrentFolder", "requestCurrentClip",
                        "requestFirstFolder", "requestFirstClip"};

// Logical machine 5 with its configuration on serial port 3 and a
// recording client for the BVW type.
class PhysicalMachine : public ::testing::Test {
protected:
    static constexpr uint16_t kMachine = 5;
    PhysicalMachine()
        : mInstall(2, mShared),
          mOwner(CDeviceID(kDIDMachine, 2, kMachine, 0), CFrameID()),
          mConfig(CDeviceID((64u << 24) | (kMachine << 4) | 8u), CFrameID(), nullptr),
          mMachine(&mOwner, kMachine, "", 2) {
        if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
        mConfig.getSerialPortNumParam().set(3);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = CSrcMachineConfig::kActionDefined;
        msg.mCustomData = &mConfig;
        msg.mCustomDataType = CSrcMachineConfig::kCustomDataConfig;
        mOwner.processMsg(msg);
        channel().attachDevice(unownedDevice(&mMachine));
    }
    ~PhysicalMachine() override { mMachine.close(); }

    CLogicalChannelControl& channel() { return *mOwner.getChannel(); }
    uint32_t currentFrames() { return dynamic_cast<CParamUInt32*>(channel().findParam(kPIDCurrTimeCode))->get(); }
    // The open's requests carried out, not only taken: the last of them is
    // the clip list's first request.
    bool openServed(size_t times = 1) {
        return waitUntil([&] { return mShared.count("requestFirstClip") == times; });
    }
    Log callsAfterOpen() {
        Log calls = mShared.snapshot();
        if (!calls.empty() && calls.front().rfind("open", 0) == 0) calls.erase(calls.begin());
        return calls;
    }

    RecordingProtocol::Shared mShared;
    RecordingProtocol::Install mInstall;
    CLogicalExternalSrcMachine mOwner;
    CSrcMachineConfig mConfig;
    CSourceMachine mMachine;
};

TEST_F(PhysicalMachine, OpenRunsTheSixRequestsInOrderThenPolls) {
    ASSERT_EQ(mMachine.open(), 1);
    EXPECT_TRUE(mMachine.isOpen());
    EXPECT_TRUE(mMachine.isTaskRunning());
    EXPECT_EQ(mShared.snapshot().front(), "open 3 " + std::to_string(mConfig.getTimecodeMode()));
    ASSERT_TRUE(waitUntil([&] { return mShared.count("requestTimecode") >= 2; }));
    const Log calls = callsAfterOpen();
    EXPECT_EQ(Log(calls.begin(), calls.begin() + 6), kAfterOpen);
    EXPECT_EQ(calls[6], "requestTimecode") << "countdown 25 is odd";

    // The stop handshake: the task has ended when close returns, the client
    // was closed and is gone.
    mMachine.close();
    EXPECT_FALSE(mMachine.isTaskRunning());
    EXPECT_EQ(mShared.snapshot().back(), "close");
    EXPECT_EQ(mShared.alive.load(), 0);
    EXPECT_FALSE(mMachine.isOpen());
}

// The send task confirms its stop from inside its loop and ends a moment
// later. Here the task is of idle policy on the closing thread's CPU: the
// confirmation hands that CPU to the closing thread at once, before the
// task has ended, so close must wait for the end itself.
TEST_F(PhysicalMachine, CloseReturnsOnlyOnceTheTaskHasEnded) {
    ASSERT_EQ(mMachine.open(), 1);
    ASSERT_TRUE(waitUntil([&] { return mShared.count("requestTimecode") >= 1; }));
    const int task = mShared.pollingThread.load();
    // This thread's CPUs come back when the test ends, however it ends.
    struct Pinned {
        cpu_set_t before;
        bool taken = sched_getaffinity(0, sizeof before, &before) == 0;
        ~Pinned() {
            if (taken) sched_setaffinity(0, sizeof before, &before);
        }
    } pinned;
    ASSERT_TRUE(pinned.taken);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ASSERT_EQ(sched_setaffinity(task, sizeof one, &one), 0);
    const sched_param idle{};
    ASSERT_EQ(sched_setscheduler(task, SCHED_IDLE, &idle), 0);

    mMachine.close();
    EXPECT_FALSE(mMachine.isTaskRunning());
    EXPECT_EQ(mShared.alive.load(), 0);
}

TEST(PollSchedule, Of250StepsTimecode130Status20Nothing100) {
    int32_t countdown = CSourceMachine::kPollSteps;
    int counts[3] = {0, 0, 0};
    for (int step = 0; step < 250; ++step) ++counts[CSourceMachine::pollStep(countdown)];
    EXPECT_EQ(counts[CSourceMachine::kPollTimecode], 130);
    EXPECT_EQ(counts[CSourceMachine::kPollStatus], 20);
    EXPECT_EQ(counts[CSourceMachine::kPollNothing], 100);
    EXPECT_EQ(countdown, CSourceMachine::kPollSteps);
}

TEST_F(PhysicalMachine, AClientNotStartedDropsRequestsWithOneOffLineLine) {
    mShared.startOnOpen = false;
    StdoutCapture out;
    ASSERT_EQ(mMachine.open(), 1) << "the client was made and opened";
    EXPECT_FALSE(mMachine.isOpen());
    // The six requests are taken and dropped, then a further one.
    ASSERT_TRUE(waitUntil([&] { return mMachine.queuedRequests() == 0; }));
    mMachine.refreshClipList();
    ASSERT_TRUE(waitUntil([&] { return mMachine.queuedRequests() == 0; }));
    mMachine.close();
    const std::string text = out.text();
    const std::string line = "Source Machine 5: Is off line.\n";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "once per spell";
    EXPECT_EQ(callsAfterOpen(), Log{"close"});
}

TEST_F(PhysicalMachine, SerialPortMinusOneAnswersFalseQueuesNothingAndCloseDeletesTheClient) {
    mConfig.getSerialPortNumParam().set(-1);
    EXPECT_EQ(mMachine.open(), 0);
    EXPECT_EQ(mMachine.queuedRequests(), 0u);
    EXPECT_FALSE(mMachine.isTaskRunning());
    EXPECT_EQ(mShared.alive.load(), 1) << "held until close";
    mMachine.close();
    EXPECT_EQ(mShared.alive.load(), 0);
    EXPECT_TRUE(mShared.snapshot() == Log{"close"});
}

// A machine destroyed while open closes the client it still holds, after
// its send task has ended, before the client goes.
TEST_F(PhysicalMachine, DestroyedOpenItClosesTheClientItHolds) {
    {
        CSourceMachine machine(&mOwner, kMachine, "", 2);
        channel().attachDevice(unownedDevice(&machine));
        ASSERT_EQ(machine.open(), 1);
        ASSERT_TRUE(openServed());
        ASSERT_EQ(mShared.alive.load(), 1);
        channel().detachDevice();
    }
    EXPECT_EQ(mShared.snapshot().back(), "close");
    EXPECT_EQ(mShared.count("close"), 1u);
    EXPECT_EQ(mShared.alive.load(), 0);
}

TEST(SourceMachineFactory, WithoutAMakerOpenAnswersFalseAndQueuesNothing) {
    // The type's maker taken away for the test.
    const CMachineProtocolFactory::Maker maker = CMachineProtocolFactory::install(6, {});
    CLogicalExternalSrcMachine owner(CDeviceID(kDIDMachine, 2, 7, 0), CFrameID());
    CSourceMachine machine(&owner, 7, "server", "Vtr1", std::string(100, 'c'), 0, 4, 6);
    EXPECT_EQ(std::string(machine.getSecondChannelName()), std::string(79, 'c'));
    EXPECT_EQ(machine.open(), 0);
    EXPECT_EQ(machine.queuedRequests(), 0u);
    CSourceMachine orphan(nullptr, 8, "", 2);
    EXPECT_EQ(orphan.open(), 0);
    CMachineProtocolFactory::install(6, maker);
}

TEST_F(PhysicalMachine, AFullQueueIsReportedOnceAndEmptiedWhileTheTaskReceives) {
    ASSERT_EQ(mMachine.open(), 1);
    StdoutCapture out;
    const std::string text = "Source Machine:: refreshClipList - Data not ready and cannot be pushed to Q";
    bool emptied = false;
    for (int i = 0; i < 1000 && out.sofar().find(text) == std::string::npos; ++i) {
        mMachine.refreshClipList();
        if (out.sofar().find(text) != std::string::npos) emptied = mMachine.queuedRequests() == 0;
    }
    EXPECT_TRUE(emptied);
    // Threads filling it at once while the task takes from it: each that
    // finds it full empties it while the others go on sending.
    auto filler = [&] {
        for (int i = 0; i < 2000; ++i) mMachine.RequestCurrentClipName();
    };
    std::vector<std::thread> fillers;
    for (int t = 0; t < 4; ++t) fillers.emplace_back(filler);
    for (std::thread& t : fillers) t.join();
    const std::string captured = out.text();
    EXPECT_EQ(captured.find(text), captured.rfind(text)) << "one text per request that failed";
    EXPECT_NE(captured.find("Source Machine:: RequestCurrentClipName - Data not ready"), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return mMachine.queuedRequests() == 0; }, 60000)) << "the task still takes requests";
}

// A full queue is emptied in place: the same ring, nothing allocated, as
// many requests fit again as did before.
TEST_F(PhysicalMachine, AFullQueueIsDrainedInPlace) {
    StdoutCapture out;
    const std::string text = "Source Machine:: RequestCurrentClipName - Data not ready and cannot be pushed to Q";
    const auto fillUntilReported = [&] {
        const std::string start = out.sofar();
        const size_t reportsBefore = size_t(std::count(start.begin(), start.end(), '\n'));
        size_t taken = 0;
        for (; taken < 1000; ++taken) {
            const uint64_t before = testsupport::allocations();
            mMachine.RequestCurrentClipName();
            const uint64_t after = testsupport::allocations();
            const std::string sofar = out.sofar();
            if (size_t(std::count(sofar.begin(), sofar.end(), '\n')) > reportsBefore) {
                EXPECT_EQ(after, before) << "the drain made no new ring";
                break;
            }
        }
        return taken;
    };
    const size_t first = fillUntilReported();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(mMachine.queuedRequests(), 0u);
    EXPECT_EQ(fillUntilReported(), first);
    EXPECT_NE(out.text().find(text), std::string::npos);
}

TEST_F(PhysicalMachine, StatusBitsReachTheChannel) {
    ASSERT_EQ(mMachine.open(), 1);
    auto* status = dynamic_cast<CParamUInt16*>(channel().findParam(kPIDDeviceStatus));
    ASSERT_NE(status, nullptr);
    struct Case {
        uint32_t word;
        uint16_t connection;
        bool loop;
        uint8_t cueComplete;
    } const cases[] = {{0, 3, false, 0}, {1u << 20, 1, false, 0}, {1u << 19, 3, true, 0}, {1u, 3, false, 1}};
    for (const Case& c : cases) {
        mMachine.updateStatus(c.word);
        EXPECT_EQ(status->get(), c.connection) << c.word;
        EXPECT_EQ(channel().getLoopFlag(), c.loop) << c.word;
        EXPECT_EQ(channel().getLocalFlag(), c.cueComplete) << c.word;
    }
}

TEST_F(PhysicalMachine, ClipAndFolderListsComeInPiecesAndGoOnWhole) {
    ASSERT_EQ(mMachine.open(), 1);
    ASSERT_TRUE(openServed());
    mMachine.notify("A");
    mMachine.notify("B");
    mMachine.notify("");
    EXPECT_EQ(mMachine.getClipList(), (Log{"A", "B"}));
    ASSERT_TRUE(waitUntil([&] { return mShared.count("requestNextClip") == 2; }));

    mMachine.addToFolderList({"b", "a"}, false);
    mMachine.addToFolderList({"ignored"}, true);
    EXPECT_EQ(channel().getFolderNames(), (Log{"a", "b"}));
    ASSERT_TRUE(waitUntil([&] { return mShared.count("requestNextFolder") == 1; }));

    mMachine.setClipLimits(100, 250);
    EXPECT_EQ(dynamic_cast<CParamUInt32*>(channel().findParam(kPIDInPoint))->get(), 100u);
    EXPECT_EQ(dynamic_cast<CParamUInt32*>(channel().findParam(kPIDOutPoint))->get(), 250u);
}

TEST_F(PhysicalMachine, LeavingRecordRefreshesEverythingOtherChangesDoNot) {
    ASSERT_EQ(mMachine.open(), 1);
    ASSERT_TRUE(openServed());
    const size_t before = mShared.count("localDisable");
    mMachine.setTransportState(1);
    mMachine.setTransportState(2);
    EXPECT_EQ(mMachine.queuedRequests(), 0u);
    mMachine.setTransportState(32);
    mMachine.setTransportState(2);
    EXPECT_EQ(mMachine.getTransportStateCode(), 2u);
    ASSERT_TRUE(openServed(2)) << "the open's and the record's end";
    EXPECT_EQ(mShared.count("localDisable"), before + 1);
}

TEST_F(PhysicalMachine, EveryFifthTimecodeReachesTheChannel) {
    ASSERT_EQ(mMachine.open(), 1);
    std::vector<uint32_t> reached;
    for (int32_t update = 1; update <= 12; ++update) {
        const uint32_t was = currentFrames();
        mMachine.updateTimecode(CTimecode(2 * (1000 + update), 30, 0));
        if (currentFrames() != was) reached.push_back(uint32_t(update));
    }
    EXPECT_EQ(reached, (std::vector<uint32_t>{1, 6, 11}));
    EXPECT_EQ(mMachine.getCurrentTimecode(), 1011u);
}

TEST_F(PhysicalMachine, OperationsReachTheClientsOperations) {
    ASSERT_EQ(mMachine.open(), 1);
    ASSERT_TRUE(openServed());
    mMachine.close();
    mShared.calls.clear();
    // With no client every operation is quiet.
    mMachine.play();
    mMachine.varPlay(-2.0f);
    EXPECT_TRUE(mShared.snapshot().empty());
    ASSERT_EQ(mMachine.open(), 1);
    mMachine.close();  // the send task's requests stay out of the log
    {
        std::lock_guard<std::mutex> g(mShared.lock);
        mShared.calls.clear();
    }
    mShared.startOnOpen = true;
    ASSERT_EQ(mMachine.open(), 1);
    auto held = mMachine.client();
    ASSERT_TRUE(held);
    mMachine.close();
    // A held reference keeps the client after close; the machine has none.
    EXPECT_EQ(mShared.alive.load(), 1);
    held.reset();
    EXPECT_EQ(mShared.alive.load(), 0);

    ASSERT_EQ(mMachine.open(), 1);
    ASSERT_TRUE(openServed());
    {
        std::lock_guard<std::mutex> g(mShared.lock);
        mShared.calls.clear();
    }
    mMachine.varPlay(-2.0f);
    mMachine.varPlay(0.0f);
    mMachine.shuttle(-3.0f);
    mMachine.jogReverse();
    mMachine.jogForward();
    mMachine.loadClip("clip");
    mMachine.cue(42);
    mMachine.setOutPoint(7);
    Log calls;
    for (const std::string& c : mShared.snapshot())
        if (c != "requestTimecode" && c != "requestStatus") calls.push_back(c);
    EXPECT_EQ(calls, (Log{"variablePlayReverse 2.000000", "variablePlayForward 0.000000", "shuttleReverse 3.000000",
                          "stepReverse", "stepForward", "loadClipToBeginning clip", "cueToTimecode 42",
                          "setOutPreset 7"}));
    EXPECT_EQ(mMachine.isExternal(), 1);
    EXPECT_EQ(mMachine.findServices() + mMachine.takeControl() + mMachine.releaseControl() + mMachine.startPolling(), 0);
}

TEST_F(PhysicalMachine, CloseRacingPlayNeverFreesTheClientUnderACall) {
    std::atomic<bool> done{false};
    std::thread panel([&] {
        while (!done.load()) {
            mMachine.play();
            mMachine.varPlay(1.5f);
        }
    });
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(mMachine.open(), 1);
        mMachine.close();
    }
    done.store(true);
    panel.join();
    EXPECT_EQ(mShared.alive.load(), 0);
    EXPECT_EQ(mShared.made.load(), 5);
}

// The event task's pass pulses the named event that the send task waits
// on: each pass lets a started machine take its next request.
TEST(SourceMachinePool, TheEventTaskPulseDrivesTheSendTask) {
    RecordingProtocol::Shared shared;
    RecordingProtocol::Install install(6, shared);
    CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID());
    CMachineCtrlEventTask events(nullptr, &pool, "MachCtrlEvents", 1);
    CLogicalSrcMachine* owner = pool.getMachine(9);
    ASSERT_NE(owner, nullptr);
    CSourceMachine machine(owner, 9, "server", "Vtr2", "", 0, 4, 6);
    owner->getChannel()->attachDevice(unownedDevice(&machine));
    ASSERT_EQ(machine.open(), 1);
    EXPECT_EQ(shared.snapshot().front(), "connect");
    bool served = waitUntil([&] {
        events.processQueues();
        return shared.count("requestFirstClip") == 1 && shared.count("requestTimecode") >= 1;
    });
    EXPECT_TRUE(served);
    EXPECT_GT(events.getPassCount(), 0u);
    machine.close();
}

}  // namespace
