// The console capture routine over fd 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/support/TestSupport.h"

namespace {

// Hands the routine a buffer (or none) and answers what it gave back.
struct Taken {
    char* address;
    DWORD length;
    DWORD lost;
};
Taken exchange(char* buffer, DWORD capacity) {
    Taken t{buffer, capacity, 0};
    EXPECT_EQ(scWriteConsoleOperation(kScreenExchange, reinterpret_cast<uintptr_t>(&t.address),
                                      reinterpret_cast<uintptr_t>(&t.length), reinterpret_cast<uintptr_t>(&t.lost)),
              0u);
    return t;
}

void say(const char* text) {
    // Both ways a program writes its console: the C stream and fd 1.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

TEST(ConsoleCapture, ExchangeSuspendAndLostCharacters) {
    ASSERT_TRUE(platform::console::install());
    char small[8], big[256];
    Taken none = exchange(nullptr, 0);  // start with nothing held
    EXPECT_EQ(none.address, nullptr);

    exchange(small, sizeof small);
    ssize_t n = ::write(1, "abcdefghij\n", 11);
    ASSERT_EQ(n, 11);
    Taken t = exchange(big, sizeof big);
    EXPECT_EQ(t.address, small);
    EXPECT_EQ(std::string(t.address, t.length), "abcdefgh");
    EXPECT_EQ(t.lost, 3u);

    EXPECT_EQ(scWriteConsoleOperation(kScreenSuspend, 0, 0, 0), 0u);
    EXPECT_EQ(scWriteConsoleOperation(kScreenQuery, 0, 0, 0), 0u);
    say("not copied while suspended\n");
    EXPECT_EQ(scWriteConsoleOperation(kScreenResume, 0, 0, 0), 0u);
    EXPECT_EQ(scWriteConsoleOperation(kScreenQuery, 0, 0, 0), 1u);
    say("copied\n");
    t = exchange(nullptr, 0);
    EXPECT_EQ(t.address, big);
    EXPECT_EQ(std::string(t.address, t.length), "copied\n");
    EXPECT_EQ(t.lost, 0u);

    // Nothing held: nothing copied, nothing counted.
    say("dropped\n");
    t = exchange(nullptr, 0);
    EXPECT_EQ(t.address, nullptr);
    EXPECT_EQ(t.length, 0u);
    EXPECT_EQ(scWriteConsoleOperation(4, 0, 0, 0), 1u);
    EXPECT_EQ(scWriteConsoleOperation(kScreenExchange, 0, 0, 0), 1u);
}

// The program's environment names the routine unless the setting turns it
// off.
TEST(ConsoleCapture, TheEnvironmentNamesTheRoutine) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&scWriteConsoleOperation)));
    {
        testsupport::SettingsGuard off{{"console_capture", "0"}};
        EXPECT_FALSE(platform::console::publishScreenDriver());
        EXPECT_EQ(std::getenv("scWriteConsoleOperation"), nullptr);
    }
    EXPECT_TRUE(platform::console::publishScreenDriver());
    const char* named = std::getenv("scWriteConsoleOperation");
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named, expected);
    unsetenv("scWriteConsoleOperation");
}

}  // namespace
