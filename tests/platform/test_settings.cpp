/*
 * Checks the platform settings store from outside. A value comes from code if set there, else from
 * a FRAME_ environment variable, else from the file that FRAME_SETTINGS names, else from a
 * built-in default. The tests write such files, change the environment, call reload() when the
 * file or its path changes, and compare what the getters return. Settings and environment belong
 * to the whole process, so a value left in a higher layer would hide what a later test puts into a
 * lower one.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "tests/support/TestSupport.h"

namespace s = platform::settings;

TEST(Settings, DefaultsFileEnvironmentAndCodeInThatOrder) {
    std::string path = "/tmp/frame-settings-test.txt";
    {
        // The inner block closes the stream, so the text is on disk before reload() reads it.
        std::ofstream f(path);
        f << "# comment\nport_offset = 5000\nftp_user=op # trailing\nno_such_key = 1\nboot_switches = S2, S7\n"
             "reference = sideways\n";
    }
    setenv("FRAME_SETTINGS", path.c_str(), 1);
    unsetenv("FRAME_PORT_OFFSET");
    s::reload();
    EXPECT_EQ(s::getInt("port_offset"), 5000);
    EXPECT_EQ(s::get("ftp_user"), "op");
    // Each switch sets the bit one below its number: S2 is 0x02 and S7 is 0x40, together 0x42.
    EXPECT_EQ(s::getSwitches("boot_switches"), 0x42);
    EXPECT_EQ(s::get("reference"), "locked 4");  // bad value: default
    EXPECT_EQ(s::get("no_such_key"), "");

    // A bad environment value falls back to the file's value, and says so.
    setenv("FRAME_PORT_OFFSET", "ten", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s::getInt("port_offset"), 5000);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'ten', using the file's value '5000'"), std::string::npos);
    setenv("FRAME_PORT_OFFSET", "7000", 1);
    EXPECT_EQ(s::getInt("port_offset"), 7000);
    {
        // The guard holds the value in code, above the environment's 7000, until the block ends.
        testsupport::SettingsGuard g{{"port_offset", "9000"}};
        EXPECT_EQ(s::getInt("port_offset"), 9000);
        EXPECT_FALSE(s::set("port_offset", "ten"));
        EXPECT_FALSE(s::set("unknown_key", "1"));
    }
    // With the guard gone the environment's value shows again; neither refused set() left anything
    // behind.
    EXPECT_EQ(s::getInt("port_offset"), 7000);
    unsetenv("FRAME_PORT_OFFSET");
    unsetenv("FRAME_SETTINGS");
    s::reload();
    EXPECT_EQ(s::getInt("port_offset"), 0);
    std::remove(path.c_str());
}

// Checks the validator alone, without storing anything. The pairs sit on the limits: switches end
// at S8, a reference code at 31, and "present" needs a code while "absent" takes none.
TEST(Settings, ValuesCheckedByKind) {
    struct Case {
        s::Kind kind;
        const char* value;
        bool ok;
    } cases[] = {
        {s::Kind::Int, "0x10", true},       {s::Kind::Int, "12a", false},
        {s::Kind::IPv4, "10.1.2.3", true},  {s::Kind::IPv4, "10.1.2", false},
        {s::Kind::Mac, "00:10:b0:00:00:01", true}, {s::Kind::Mac, "00:10:b0", false},
        {s::Kind::Switches, "S1,S8", true}, {s::Kind::Switches, "S9", false},
        {s::Kind::Switches, "0x81", true},  {s::Kind::Bool, "maybe", false},
        {s::Kind::Reference, "absent", true}, {s::Kind::Reference, "locked 31", true},
        {s::Kind::Reference, "locked 32", false}, {s::Kind::Reference, "present", false},
    };
    for (const Case& c : cases) EXPECT_EQ(s::valid(c.kind, c.value), c.ok) << c.value;
}

TEST(Settings, SecretsAreNeverPrinted) {
    testing::internal::CaptureStderr();
    // The explicit length 7 keeps the NUL and the "def" after it; built from a plain C string the
    // value would end at "abc".
    s::set("ftp_password", std::string("abc\0def", 7));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("abc"), std::string::npos);
    EXPECT_NE(err.find("ftp_password"), std::string::npos);
    // A reload also drops values set in code, so nothing of this one stays for later tests.
    s::reload();
}

// The reference is read at every genlock register read and kept between
// changes: each change in code, in the environment or of the file (at a
// reload) is seen by the next read.
TEST(Settings, ReferenceFollowsEveryChange) {
    // The process id keeps test runs going on at the same time from sharing one file.
    const std::string path = "/tmp/frame-settings-reference-" + std::to_string(getpid()) + ".txt";
    unsetenv("FRAME_REFERENCE");
    unsetenv("FRAME_SETTINGS");
    s::reload();
    // The steps build on each other: each starts from the layers the one before left, so their
    // order matters.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool present, locked;
        uint8_t code;
    } steps[] = {
        {"the default", [] {}, true, true, 4},
        {"set in code", [] { s::set("reference", "present 7"); }, true, false, 7},
        {"the environment under code", [] { setenv("FRAME_REFERENCE", "locked 9", 1); }, true, false, 7},
        {"code unset", [] { s::unset("reference"); }, true, true, 9},
        {"the environment changed", [] { setenv("FRAME_REFERENCE", "absent", 1); }, false, false, 0},
        {"a bad environment value", [] { setenv("FRAME_REFERENCE", "sideways", 1); }, true, true, 4},
        {"the environment gone, a file read",
         [&] {
             unsetenv("FRAME_REFERENCE");
             // The temporary stream closes at the end of this statement, before the reload below.
             std::ofstream(path) << "reference = present 12\n";
             setenv("FRAME_SETTINGS", path.c_str(), 1);
             s::reload();
         },
         true, false, 12},
        {"set again in code", [] { s::set("reference", "locked 3"); }, true, true, 3},
        {"the file gone", [] {
             unsetenv("FRAME_SETTINGS");
             // The reload also discards the "locked 3" set in code, so the default 4 comes back.
             s::reload();
         },
         true, true, 4},
    };
    testing::internal::CaptureStderr();  // the bad value's report
    for (const Step& step : steps) {
        step.change();
        // The second read, with no change in between, must agree with the first.
        for (int read = 0; read < 2; ++read) {
            const s::Reference r = s::getReference();
            EXPECT_EQ(r.present, step.present) << step.what;
            EXPECT_EQ(r.locked, step.locked) << step.what;
            EXPECT_EQ(r.code, step.code) << step.what;
        }
    }
    testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
}
