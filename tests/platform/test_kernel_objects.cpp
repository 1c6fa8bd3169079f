#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "platform/win32.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(KernelObjects, NamedObjectsAreSharedAndTypeChecked) {
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "test-shared-event");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, "test-shared-event");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(b);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    // The first creation's reset mode holds: still signalled (manual reset).
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "test-shared-event"), nullptr);
    CloseHandle(a);
    CloseHandle(b);
    // Once every handle is closed the name is free again.
    HANDLE c = CreateEventA(nullptr, TRUE, FALSE, "test-shared-event");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
    CloseHandle(c);
}

TEST(KernelObjects, MutexIsRecursiveAndOwned) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> other{0};
    auto probe = [&] {
        std::thread t([&] { other = WaitForSingleObject(m, 0); });
        t.join();
        return other.load();
    };
    EXPECT_EQ(probe(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(probe(), WAIT_TIMEOUT);  // held twice, released once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    // The probing thread took it and ended without releasing it.
    EXPECT_EQ(probe(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(KernelObjects, SemaphoreCountsAndRefusesOverflow) {
    HANDLE s = CreateSemaphoreA(nullptr, 1, 2, nullptr);
    LONG prev = -1;
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
    EXPECT_EQ(prev, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &prev));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
    CloseHandle(s);
}

TEST(KernelObjects, PulseReleasesOnlyPresentWaiters) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::atomic<bool> ended{false};
    std::thread t([&] {
        if (WaitForSingleObject(e, 30000) == WAIT_OBJECT_0) ++woken;
        ended = true;
    });
    // Pulsed until the waiter has been there for one of them.
    while (!ended) {
        PulseEvent(e);
        Sleep(1);
    }
    t.join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // a pulse leaves it reset
    CloseHandle(e);
}

TEST(KernelObjects, WaitOnClosedHandleFails) {
    HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(e));
}

std::atomic<bool> gUnwound{false};
std::atomic<int> gProbeThread{0};

struct UnwindProbe {
    ~UnwindProbe() { gUnwound = true; }
};

unsigned waitForever(void* arg) {
    UnwindProbe probe;
    gProbeThread = testsupport::currentThreadId();
    WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE);
    return 7;
}

unsigned sleepForever(void*) {
    UnwindProbe probe;
    gProbeThread = testsupport::currentThreadId();
    Sleep(INFINITE - 1);
    return 7;
}

TEST(KernelObjects, TerminateStopsAThreadAtItsWaitAndUnwinds) {
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (auto body : {waitForever, sleepForever}) {
        gUnwound = false;
        gProbeThread = 0;
        unsigned id = 0;
        HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, never, 0, &id));
        ASSERT_NE(t, nullptr);
        EXPECT_GT(id, 0u);
        EXPECT_LE(id, 999u);
        // Terminated in its wait, once its probe is there to unwind.
        EXPECT_TRUE(testsupport::waitUntil([] { return gProbeThread.load() != 0; }));
        EXPECT_TRUE(testsupport::waitUntilBlocked(gProbeThread));
        EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(TerminateThread(t, 42));
        EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 42u);
        EXPECT_TRUE(gUnwound);
        CloseHandle(t);
    }
    CloseHandle(never);
}

// The name goes with the object's last handle even while a thread still
// waits on the object: a creation under that name makes a new object, and
// the waiter is not woken through it.
TEST(KernelObjects, TheNameGoesWithTheLastHandleWhileAWaiterHoldsTheObject) {
    HANDLE waited = CreateEventA(nullptr, TRUE, FALSE, "test-waited-event");
    ASSERT_NE(waited, nullptr);
    gUnwound = false;
    gProbeThread = 0;
    unsigned id = 0;
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, waitForever, waited, 0, &id));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return gProbeThread.load() != 0; }));
    ASSERT_TRUE(testsupport::waitUntilBlocked(gProbeThread));
    EXPECT_TRUE(CloseHandle(waited));
    HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "test-waited-event");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    SetEvent(again);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT) << "woken through another object";
    EXPECT_TRUE(TerminateThread(t, 42));
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(again);
}

std::atomic<bool> gSpinRelease{false};
std::atomic<bool> gSpinning{false};
unsigned spinUntilReleased(void*) {
    gSpinning = true;
    while (!gSpinRelease.load()) {
    }
    return 3;
}

TEST(KernelObjects, TerminateAnswersFalseForAThreadThatReachesNoWaitPoint) {
    gSpinRelease = false;
    gSpinning = false;
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, spinUntilReleased, nullptr, 0, nullptr));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return gSpinning.load(); }));
    EXPECT_FALSE(TerminateThread(t, 42));
    EXPECT_EQ(GetLastError(), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    gSpinRelease = true;
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(KernelObjects, DebugNamesLabelObjectsWithoutSharingThem) {
    HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(EtsSetObjectDebugName(a, "Probe Event"));
    EXPECT_TRUE(EtsSetObjectDebugName(b, "Probe Event"));
    char name[8];
    EXPECT_TRUE(EtsGetObjectDebugName(a, name, sizeof name));
    EXPECT_STREQ(name, "Probe E");  // cut to the buffer
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_FALSE(EtsSetObjectDebugName(a, "gone"));
    EXPECT_FALSE(EtsGetObjectDebugName(a, name, sizeof name));
}

TEST(KernelObjects, ThreadsNotStartedByTheLayerCannotBeTerminated) {
    EXPECT_FALSE(TerminateThread(GetCurrentThread(), 0));
}

unsigned returnsFive(void*) { return 5; }

TEST(KernelObjects, SuspendedThreadRunsAfterResume) {
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, returnsFive, nullptr, CREATE_SUSPENDED, nullptr));
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
}

// The host's name of the thread (what ps and the debugger show).
unsigned hostNameOfThread(void* name) {
    pthread_getname_np(pthread_self(), static_cast<char*>(name), 16);
    return 0;
}

// A name given to a thread created suspended, before it has run, as a task
// names its thread, is its name in the host's thread list.
TEST(KernelObjects, ThreadNamedBeforeItRunsHasThatHostName) {
    char names[8][16] = {};
    HANDLE threads[8];
    for (int i = 0; i < 8; ++i) {
        threads[i] = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, hostNameOfThread, names[i], CREATE_SUSPENDED, nullptr));
        ASSERT_NE(threads[i], nullptr);
        EXPECT_TRUE(EtsSetThreadDebugName(threads[i], ("Named" + std::to_string(i)).c_str()));
    }
    for (int i = 0; i < 8; ++i) {
        ResumeThread(threads[i]);
        EXPECT_EQ(WaitForSingleObject(threads[i], 30000), WAIT_OBJECT_0);
        CloseHandle(threads[i]);
        EXPECT_STREQ(names[i], ("Named" + std::to_string(i)).c_str());
    }
}

TEST(KernelObjects, ThreadNamesAndEnumeration) {
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, waitForever, never, 0, nullptr));
    EXPECT_TRUE(EtsSetThreadDebugName(t, "EnumProbe"));
    SetThreadPriority(t, -14);
    EXPECT_EQ(GetThreadPriority(t), -14);
    struct Seen {
        bool found = false;
        DWORD id = 0;
    } seen;
    int n = EtsEnumerateThreads(
        [](DWORD id, LPCSTR name, void* ctx) {
            auto* s = static_cast<Seen*>(ctx);
            if (std::string(name) == "EnumProbe") {
                s->found = true;
                s->id = id;
            }
        },
        &seen);
    EXPECT_GE(n, 2);
    ASSERT_TRUE(seen.found);
    ETS_THREAD_INFO info;
    EXPECT_EQ(EtsReadThreadInternalInfoId(seen.id, &info), 1);
    EXPECT_EQ(info.isCurrent, 0u);
    EXPECT_EQ(info.priority, -14);
    EXPECT_EQ(EtsReadThreadInternalInfoId(GetCurrentThreadId(), &info), 1);
    EXPECT_EQ(info.isCurrent, 1u);
    EXPECT_GT(info.blockLength, 0u);
    EXPECT_EQ(EtsReadThreadInternalInfoId(5000, &info), 0);
    TerminateThread(t, 0);
    CloseHandle(t);
    CloseHandle(never);
}

TEST(KernelObjects, CriticalSectionIsRecursive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::atomic<int> otherGot{-1};
    auto probe = [&] {
        std::thread t([&] {
            otherGot = TryEnterCriticalSection(&cs);
            if (otherGot) LeaveCriticalSection(&cs);
        });
        t.join();
        return otherGot.load();
    };
    LeaveCriticalSection(&cs);
    EXPECT_EQ(probe(), 0);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(probe(), 1);
    DeleteCriticalSection(&cs);
}

// A critical section deleted while another thread holds it: the holder's
// later leave does nothing, its end lets go of the section's lock without
// touching freed memory, and a section made again in the same place works.
TEST(KernelObjects, CriticalSectionDeletedWhileAnotherThreadHoldsIt) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    HANDLE entered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE deleted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread holder([&] {
        EnterCriticalSection(&cs);
        SetEvent(entered);
        WaitForSingleObject(deleted, INFINITE);
        LeaveCriticalSection(&cs);
    });
    EXPECT_EQ(WaitForSingleObject(entered, INFINITE), WAIT_OBJECT_0);
    DeleteCriticalSection(&cs);
    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // reclaims what it can
    SetEvent(deleted);
    holder.join();
    CloseHandle(other);
    CloseHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr));  // and again, the holder gone
    InitializeCriticalSection(&cs);
    std::atomic<int> otherGot{-1};
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(otherGot.load(), 1);
    DeleteCriticalSection(&cs);
    CloseHandle(entered);
    CloseHandle(deleted);
}

// Threads add to a plain counter under each lock kind: the total is exact
// (and the sanitizers see the accesses ordered) only when the lock excludes.
TEST(KernelObjects, ContendedLocksExclude) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    struct Lock {
        const char* name;
        std::function<void()> take, give;
    };
    const Lock locks[] = {
        {"mutex", [&] { WaitForSingleObject(mutex, INFINITE); }, [&] { ReleaseMutex(mutex); }},
        {"semaphore", [&] { WaitForSingleObject(sem, INFINITE); }, [&] { ReleaseSemaphore(sem, 1, nullptr); }},
        {"critical section", [&] { EnterCriticalSection(&cs); }, [&] { LeaveCriticalSection(&cs); }},
    };
    for (const Lock& l : locks) {
        long counter = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                for (int r = 0; r < kRounds; ++r) {
                    l.take();
                    ++counter;
                    l.give();
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(counter, long{kThreads} * kRounds) << l.name;
    }
    DeleteCriticalSection(&cs);
    CloseHandle(mutex);
    CloseHandle(sem);
}

// One thread releases a mutex as another goes to sleep on it, the release
// coming at another point of the taker's way to sleep each round. A wake-up
// lost between the two leaves the taker asleep after the release: it has
// not taken the mutex seconds later. Each round is one more chance; on a
// loaded machine, where every round waits for the taker to be run, the
// rounds stop after 3 s.
TEST(KernelObjects, MutexReleaseMeetingATakerLosesNoWakeUp) {
    constexpr int kRounds = 20000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    std::atomic<int> asked{0}, taken{0};
    std::atomic<bool> stop{false};
    std::thread taker([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (asked.load() < round)
                if (stop.load()) return;
            if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return;
            ReleaseMutex(mutex);
            taken.store(round);
        }
    });
    int failed = 0;  // the round that did not end with the taker's take
    for (int round = 1; failed == 0 && round <= kRounds && (round <= 100 || std::chrono::steady_clock::now() < until);
         ++round) {
        if (WaitForSingleObject(mutex, 30000) != WAIT_OBJECT_0) {
            failed = round;
            break;
        }
        asked.store(round);
        for (volatile int k = 0; k < (round * 7) % 20000; ++k) {
        }
        ReleaseMutex(mutex);
        // Checked without sleeping: a round lasts microseconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (taken.load() != round && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (taken.load() != round) failed = round;
    }
    stop.store(true);
    EXPECT_EQ(failed, 0) << "round " << failed << " did not end with the taker's take";
    // A taker left asleep is woken by the next release, which sees it waiting.
    if (WaitForSingleObject(mutex, 30000) == WAIT_OBJECT_0) ReleaseMutex(mutex);
    taker.join();
    CloseHandle(mutex);
}

// Two threads hand a turn back and forth many times; a wake-up lost between
// a set (release) and a waiter going to sleep shows as a timeout.
TEST(KernelObjects, HandshakesLoseNoWakeUp) {
    constexpr int kRounds = 5000;
    struct Pair {
        const char* name;
        HANDLE ping, pong;
        std::function<void(HANDLE)> signal;
    };
    const Pair pairs[] = {
        {"event", CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr),
         [](HANDLE h) { SetEvent(h); }},
        {"semaphore", CreateSemaphoreA(nullptr, 0, 1, nullptr), CreateSemaphoreA(nullptr, 0, 1, nullptr),
         [](HANDLE h) { ReleaseSemaphore(h, 1, nullptr); }},
    };
    for (const Pair& p : pairs) {
        std::atomic<int> answered{0};
        std::thread other([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (WaitForSingleObject(p.ping, 30000) != WAIT_OBJECT_0) return;
                p.signal(p.pong);
                ++answered;
            }
        });
        int done = 0;
        for (; done < kRounds; ++done) {
            p.signal(p.ping);
            if (WaitForSingleObject(p.pong, 30000) != WAIT_OBJECT_0) break;
        }
        other.join();
        EXPECT_EQ(done, kRounds) << p.name;
        EXPECT_EQ(answered.load(), kRounds) << p.name;
        CloseHandle(p.ping);
        CloseHandle(p.pong);
    }
}

// Handles closed while other threads call through them: the calls fail
// cleanly, and a mutex whose last handle went while a thread held it is
// released at that thread's end (the sanitizers report any touch of a freed
// object).
TEST(KernelObjects, CloseRacesWithCallsThroughTheHandle) {
    for (int round = 0; round < 100; ++round) {
        HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
        HANDLE s = CreateSemaphoreA(nullptr, 0, 10, nullptr);
        std::atomic<int> calls{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&] {
                for (int k = 0; k < 200; ++k, ++calls) {
                    SetEvent(e);
                    WaitForSingleObject(e, 0);
                    if (WaitForSingleObject(m, 0) == WAIT_OBJECT_0 && k % 2 == 0) ReleaseMutex(m);
                    ReleaseSemaphore(s, 1, nullptr);
                    WaitForSingleObject(s, 0);
                }
            });
        while (calls.load() < 20) std::this_thread::yield();
        EXPECT_TRUE(CloseHandle(e));
        EXPECT_TRUE(CloseHandle(m));
        EXPECT_TRUE(CloseHandle(s));
        for (auto& t : threads) t.join();
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(e));
    }
    // The holder outlives the handle and ends without releasing.
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE taken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread holder([&] {
        WaitForSingleObject(m, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(closed, 30000);
    });
    EXPECT_EQ(WaitForSingleObject(taken, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(m));
    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // reclaims what it can
    SetEvent(closed);
    holder.join();
    CloseHandle(other);
    CloseHandle(taken);
    CloseHandle(closed);
}

// Slots of closed handles are reused, but a closed handle never reaches the
// object that took its slot.
TEST(KernelObjects, ClosedHandlesStayInvalidWhenSlotsAreReused) {
    std::vector<HANDLE> closed;
    for (int i = 0; i < 1000; ++i) {
        HANDLE h = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        closed.push_back(h);
        CloseHandle(h);
    }
    std::vector<HANDLE> open;
    for (int i = 0; i < 1000; ++i) open.push_back(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    int reached = 0;
    for (HANDLE h : closed) reached += WaitForSingleObject(h, 0) != WAIT_FAILED;
    EXPECT_EQ(reached, 0);
    for (HANDLE h : open) EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    for (HANDLE h : open) CloseHandle(h);
}

TEST(LocalTime, SetKeepsAnOffsetAndRefusesBadDates) {
    SYSTEMTIME t{2031, 2, 0, 28, 13, 14, 15, 0};
    ASSERT_TRUE(SetLocalTime(&t));
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2031);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 28);
    EXPECT_EQ(now.wHour, 13);
    SYSTEMTIME bad[] = {{2031, 2, 0, 29, 0, 0, 0, 0}, {2031, 13, 0, 1, 0, 0, 0, 0}, {2031, 1, 0, 1, 24, 0, 0, 0}};
    for (const SYSTEMTIME& b : bad) EXPECT_FALSE(SetLocalTime(&b));
}

TEST(Environment, LengthsAsTheRuntimeAnswersThem) {
    SetEnvironmentVariableA("FRAME_TEST_VAR", "abcdef");
    char buf[8];
    EXPECT_EQ(GetEnvironmentVariableA("FRAME_TEST_VAR", buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "abcdef");
    char small[4];
    EXPECT_EQ(GetEnvironmentVariableA("FRAME_TEST_VAR", small, sizeof small), 7u);
    SetEnvironmentVariableA("FRAME_TEST_VAR", nullptr);
    EXPECT_EQ(GetEnvironmentVariableA("FRAME_TEST_VAR", buf, sizeof buf), 0u);
}

}  // namespace
