// The master E-MEM's recall task: its walks against the requests and the
// command mutex, and a master whose task event cannot be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "hal/FieldInterrupt.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<CFrFeatureMasterEMem> makeMaster(uint32_t suite)
{
    testsupport::StdoutCapture quiet;
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(suite), CFrameID());
}

// No request: no walk. A request whose walk waits for the command mutex
// (held here, as a panel command would) and two more posted meanwhile:
// exactly one further walk, and no request left.
TEST(MasterEMemRecallTask, WalksFollowTheRequests)
{
    auto master = makeMaster(0);
    ASSERT_TRUE(master->isRecallTaskRunning());
    EXPECT_FALSE(master->isRecallRequestPending());
    EXPECT_EQ(master->getRecallWalkCount(), 0u);
    {
        CSyncGuard held(master->getCmdMutex(), INFINITE);
        master->wakeRecallTask();
        // The task has taken the request and waits in its walk.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !master->isRecallRequestPending(); }));
        master->wakeRecallTask();
        master->wakeRecallTask();
        EXPECT_TRUE(master->isRecallRequestPending());
        EXPECT_EQ(master->getRecallWalkCount(), 0u);
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return master->getRecallWalkCount() == 2 && !master->isRecallRequestPending(); }));
    // A walk still under way would hold the mutex: once it is ours, the
    // count is final.
    CSyncGuard held(master->getCmdMutex(), INFINITE);
    EXPECT_EQ(master->getRecallWalkCount(), 2u);
}

// Without its event the task is reported and never started (its wait
// would fail at once and its walks would take the command mutex without
// end); a sequence then ends after the settle time with its first
// register.
TEST(MasterEMemRecallTask, WithoutItsEventNoTaskRuns)
{
    ASSERT_TRUE(CFieldInterrupt::create());
    // Goes after the master, also when the test gives up early.
    const std::unique_ptr<CFieldInterrupt> interrupt(CFieldInterrupt::getInstance());
    interrupt->serviceRoutine();
    CFrFeatureMasterEMem::sFailRecallEvent = true;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    {
        testsupport::StdoutCapture out;
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        EXPECT_NE(out.text().find("Master E-MEM: cannot create recall event, sequences stop at their first link!\n"),
                  std::string::npos);
    }
    CFrFeatureMasterEMem::sFailRecallEvent = false;
    EXPECT_FALSE(master->isRecallTaskRunning());

    CEMemLevel& level = *master->levelAt(3);
    const CEMemReg a(5, 0), b(6, 0);
    level.setRegisterEmpty(5, false);
    level.setRegisterEmpty(6, false);
    level.addSequenceLink(a, b, 0.0f);
    level.CEMemLevel::recall(a, true, false, false, 0);
    const auto field = [&] {
        CFieldInterrupt::getInstance()->serviceRoutine();
        master->DoEMem();
    };
    int fields = 0;
    while (level.getSeqMachine().getState() != eSeqState::kRecallReg && fields < 10) {
        field();
        ++fields;
    }
    ASSERT_EQ(level.getSeqMachine().getState(), eSeqState::kRecallReg);
    EXPECT_EQ(level.getSequenceNextRegister(), 6u);
    int waiting = 0;
    while (level.getSeqMachine().getState() == eSeqState::kRecallReg && waiting < 100) {
        field();
        ++waiting;
    }
    EXPECT_EQ(waiting, 6);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_EQ(level.getCurrentRegister().mRegister, 5u);
    EXPECT_EQ(master->getRecallWalkCount(), 0u);
    master.reset();
}

}  // namespace

namespace {

// Two masters of one suite in one process share the suite's named recall
// event: the other master's task may take and reset a stop's wake-up, yet
// the second master's task still ends on its own, not by being killed.
TEST(MasterEMemRecallTask, ASecondMasterOfTheSuiteStillEndsItsTask)
{
    auto first = makeMaster(1);
    auto second = makeMaster(1);
    ASSERT_TRUE(first->isRecallTaskRunning());
    ASSERT_TRUE(second->isRecallTaskRunning());
    for (int round = 0; round < 3; ++round) {
        testsupport::StdoutCapture out;
        second.reset();
        EXPECT_EQ(out.text().find("did not stop"), std::string::npos) << out.text();
        second = makeMaster(1);
    }
    EXPECT_TRUE(first->isRecallTaskRunning());
}

}  // namespace
