#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "frame/runtime/Thread.h"
#include "platform/rtos.h"

namespace {

class CountingThread : public CThread {
public:
    CountingThread() : CThread("CountingThread", 3, 0, 8000) {}
    void run() override {
        ++runs;
        live.fetch_add(1);
        struct Leave {
            ~Leave() { live.fetch_sub(1); }  // runs when killed too: the stack unwinds
        } leave;
        go.wait(INFINITE);
    }
    CEvent go{};
    std::atomic<int> runs{0};
    static std::atomic<int> live;
};
std::atomic<int> CountingThread::live{0};

class QuickThread : public CThread {
public:
    QuickThread() : CThread("Quick", 0, 0, 100000) {}
    void run() override { ran = true; }
    std::atomic<bool> ran{false};
};

class LoopTask : public CTask {
public:
    LoopTask() : CTask("LoopTask", -3, 0, 100000, 1000, 5000, 5000) {}
};

int countThreadsNamed(const char* name) {
    struct Ctx {
        const char* name;
        int n;
    } ctx{name, 0};
    EtsEnumerateThreads(
        [](DWORD, LPCSTR n, void* c) {
            auto* x = static_cast<Ctx*>(c);
            if (std::string(n) == x->name) ++x->n;
        },
        &ctx);
    return ctx.n;
}

TEST(Threads, SecondStartReplacesTheFirstThread) {
    CountingThread t;
    t.go.create(true);
    t.start();
    while (t.runs < 1) Sleep(1);
    t.start();
    while (t.runs < 2) Sleep(1);
    EXPECT_EQ(CountingThread::live, 1);
    EXPECT_EQ(countThreadsNamed("CountingThread"), 1);
    EXPECT_TRUE(t.isRunning());
    EXPECT_EQ(t.getPriority(), 3);
    EXPECT_EQ(t.getStackSize(), 8000u);  // kept as given; the thread gets the full stack
    ETS_THREAD_INFO info;
    ASSERT_EQ(EtsReadThreadInternalInfoId(t.getThreadId(), &info), 1);
    EXPECT_GE(info.stackSize, kThreadStackSize);
    EXPECT_EQ(info.priority, 3);
    t.go.set();
}

// A thread whose end waits in a thread-local object's destructor: by then
// it has ended, and the thread list no longer shows it.
std::atomic<bool> gLingering{false};
std::atomic<bool> gLetGo{false};
struct Lingers {
    ~Lingers() {
        gLingering = true;
        while (!gLetGo) Sleep(1);
    }
};

class LingeringThread : public CThread {
public:
    LingeringThread() : CThread("Lingering", 0, 0, 100000) {}
    void run() override {
        thread_local Lingers lingers;
        (void)&lingers;
    }
};

TEST(Threads, AThreadThatHasEndedIsNotListed) {
    gLingering = false;  // a repeated run starts afresh
    gLetGo = false;
    LingeringThread t;
    t.start();
    testsupport::waitUntil([&] { return gLingering.load(); });
    ASSERT_TRUE(gLingering);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(countThreadsNamed("Lingering"), 0);
    gLetGo = true;
}

TEST(Threads, FinishedThreadShowsNoThreadAndKillDoesNothing) {
    QuickThread t;
    t.start();
    testsupport::waitUntil([&] { return !t.isRunning(); });
    EXPECT_TRUE(t.ran);
    EXPECT_FALSE(t.isRunning());
    t.kill();
    EXPECT_FALSE(t.isRunning());
}

// Spins without a wait point, so the platform cannot stop it, and goes on
// using its object for a while after it is let go.
class Spinner : public CThread {
public:
    Spinner() : CThread("Spinner", 0, 0, 100000) {}
    void run() override {
        spinning = true;
        while (!release.load()) {
        }
        for (int i = 0; i < 200000; ++i) work.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<bool> spinning{false};
    std::atomic<bool> release{false};
    std::atomic<long> work{0};
};

TEST(Threads, AThreadThatIgnoresItsStopIsNotReportedStoppedNorFreedUnder) {
    auto* t = new Spinner();
    t->start();
    testsupport::waitUntil([&] { return t->spinning.load(); });
    ASSERT_TRUE(t->spinning);
    EXPECT_FALSE(t->kill());
    EXPECT_TRUE(t->isRunning());
    // No second thread on the same object while the first one runs.
    t->start();
    EXPECT_EQ(countThreadsNamed("Spinner"), 1);
    t->release = true;
    delete t;  // waits for the thread's end: ASan reports a use after free otherwise
    testsupport::waitUntil([&] { return countThreadsNamed("Spinner") == 0; });
    EXPECT_EQ(countThreadsNamed("Spinner"), 0);
}

// Restarts itself from its first run, then waits.
class SelfRestarter : public CThread {
public:
    SelfRestarter() : CThread("SelfRestarter", 0, 0, 100000) { go.create(true); }
    void run() override {
        if (runs.fetch_add(1) == 0) {
            start();
            return;
        }
        go.wait(INFINITE);
    }
    CEvent go{};
    std::atomic<int> runs{0};
};

TEST(Threads, TheEndOfARestartedThreadLeavesTheNewHandleAlone) {
    SelfRestarter t;
    t.start();
    // Until the first thread has ended and only the second one is left.
    testsupport::waitUntil([&] { return t.runs >= 2 && countThreadsNamed("SelfRestarter") == 1; });
    ASSERT_EQ(t.runs, 2);
    ASSERT_EQ(countThreadsNamed("SelfRestarter"), 1);
    EXPECT_TRUE(t.isRunning());
    EXPECT_TRUE(t.kill());
    EXPECT_FALSE(t.isRunning());
    testsupport::waitUntil([&] { return countThreadsNamed("SelfRestarter") == 0; });
    EXPECT_EQ(countThreadsNamed("SelfRestarter"), 0);
}

TEST(Tasks, StartAndStopHandshakes) {
    LoopTask task;
    CTaskHandshake start(60);
    task.startWithHandshake(&start);
    EXPECT_EQ(start.mTimeout, 5000u);  // the task's time-out, not the 60 it was built with
    ASSERT_TRUE(start.mEvent.wait(30000));
    EXPECT_TRUE(start.mDone);
    EXPECT_TRUE(task.isRunning());

    CTaskHandshake stop(60);
    task.stopWithHandshake(&stop);
    EXPECT_EQ(stop.mTimeout, 5000u);
    ASSERT_TRUE(stop.mEvent.wait(30000));
    EXPECT_TRUE(stop.mDone);
    testsupport::waitUntil([&] { return !task.isRunning(); });
    EXPECT_FALSE(task.isRunning());
}

TEST(Tasks, WakeWithoutPendingStopStillEndsTheDefaultBody) {
    LoopTask task;
    task.start();  // no start handshake to confirm
    task.wake();
    testsupport::waitUntil([&] { return !task.isRunning(); });
    EXPECT_FALSE(task.isRunning());
}

class SlowStartTask : public CTask {
public:
    SlowStartTask() : CTask("SlowStart", 0, 0, 100000, 1000, 50, 50) {}
    void run() override {
        proceed.wait(INFINITE);
        confirmStart();  // after the starter gave up
        confirmed = true;
        mWakeEvent.wait(INFINITE);
    }
    CEvent proceed;
    std::atomic<bool> confirmed{false};
};

TEST(Tasks, LateConfirmationOfAWithdrawnHandshakeIsHarmless) {
    SlowStartTask task;
    task.proceed.create(true);
    EXPECT_FALSE(task.startAndWait());
    task.proceed.set();
    testsupport::waitUntil([&] { return task.confirmed.load(); });
    EXPECT_TRUE(task.confirmed);
    task.kill();
}

TEST(TaskTables, NamesAndPriorities) {
    EXPECT_STREQ(kTaskNames[kTaskFieldRate], "FieldRate");
    EXPECT_STREQ(kTaskNames[kTaskReportLog], "ReportLog");
    EXPECT_STREQ(kTaskNames[kTaskRavelnet], "Ravelnet");
    EXPECT_STREQ(kTaskNames[13], "Dve Control");
    EXPECT_EQ(kTaskPriorities[0], 15);
    EXPECT_EQ(kTaskPriorities[6], 8);
    EXPECT_EQ(kTaskPriorities[38], -10);
    EXPECT_EQ(kTaskPriorities[43], -14);
    EXPECT_EQ(kTaskPriorities[44], -15);
}

}  // namespace
