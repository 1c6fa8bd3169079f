// The thread time accounting on the threads' own CPU clocks.
#include <atomic>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "platform/threadtime.h"
#include "platform/win32.h"

namespace {

// The test thread steers one worker through these three atomics: gSpin switches its busy phase on
// and off, gRounds reports progress back, and gQuit ends it. The time booked to that worker is
// then compared before, inside and after counting windows.
std::atomic<bool> gSpin{false};
std::atomic<bool> gQuit{false};
std::atomic<int> gRounds{0};

unsigned spinner(void*) {
    EtsSetDebugName("Spinner");
    while (!gQuit.load()) {
        if (!gSpin.load()) {
            Sleep(1);
            continue;
        }
        // The volatile counter keeps the compiler from dropping the empty loop, which is there
        // only to use CPU time.
        for (volatile int i = 0; i < 10000; ++i) {
        }
        ++gRounds;
    }
    return 0;
}

std::map<std::string, ULONGLONG> counts() {
    std::map<std::string, ULONGLONG> byName;
    // The lambda captures nothing, so the map travels through the context pointer. Threads that
    // share a name are summed into one entry.
    EtsEnumerateThreadTimeCounts(
        [](DWORD, LPCSTR name, ULONGLONG us, void* context) {
            (*static_cast<std::map<std::string, ULONGLONG>*>(context))[name] += us;
        },
        &byName);
    return byName;
}

// Lets the spinner run the given number of busy rounds.
void spin(int rounds) {
    // gRounds is never reset, so the target is relative: with 120 rounds done, spin(300) waits for
    // 420.
    const int until = gRounds.load() + rounds;
    gSpin = true;
    while (gRounds.load() < until) Sleep(1);
    gSpin = false;
}

TEST(ThreadTime, CountsWhatEachThreadRanWhileCountingWasOn) {
    unsigned id = 0;
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, spinner, nullptr, 0, &id));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EtsEnumerateThreadTimeCounts(nullptr, nullptr), -1);
    EXPECT_FALSE(EtsDisableThreadTimeCounting());
    ASSERT_TRUE(EtsResetThreadTimeCounts());
    // Outside a window nothing is counted.
    spin(300);
    EXPECT_EQ(counts()["Spinner"], 0u);

    ASSERT_TRUE(EtsEnableThreadTimeCounting());
    EXPECT_FALSE(EtsEnableThreadTimeCounting());
    spin(300);
    ASSERT_TRUE(EtsDisableThreadTimeCounting());
    const ULONGLONG first = counts()["Spinner"];
    EXPECT_GT(first, 0u);
    // Spinning while off adds nothing; a second window adds to the count.
    spin(300);
    EXPECT_EQ(counts()["Spinner"], first);
    ASSERT_TRUE(EtsEnableThreadTimeCounting());
    spin(300);
    ASSERT_TRUE(EtsDisableThreadTimeCounting());
    EXPECT_GT(counts()["Spinner"], first);
    ASSERT_TRUE(EtsResetThreadTimeCounts());
    EXPECT_EQ(counts()["Spinner"], 0u);

    // The worker reads gQuit between rounds, so it leaves after the current round or sleep.
    gQuit = true;
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_TRUE(EtsSelectFileSystem(ETS_FILESYS_DISK));
}

}  // namespace
