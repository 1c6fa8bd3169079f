#include <atomic>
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
    std::thread t([&] {
        if (WaitForSingleObject(e, 5000) == WAIT_OBJECT_0) ++woken;
    });
    while (woken == 0) {
        PulseEvent(e);
        Sleep(1);
        if (woken) break;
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
        EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 42u);
        EXPECT_TRUE(gUnwound);
        CloseHandle(t);
    }
    CloseHandle(never);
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
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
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
