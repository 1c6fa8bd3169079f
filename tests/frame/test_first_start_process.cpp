// What a new user meets: main on an empty drive C and a new chassis-memory
// chip set starts quietly, with a healthy simulated frame, and finds the
// chassis memory as the factory programmed it, again at the next start.
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;

std::string page(const std::string& name) {
    const int port = 80 + testsupport::uniquePortOffset();
    return testsupport::curlPage("http://127.0.0.1:" + std::to_string(port) + "/" + name);
}

// The lines of a start that a new user should not see.
std::vector<std::string> noise(const std::string& out) {
    static const char* const kNoise[] = {"ERROR", "un-supported optype", "Xmt Queue", "FANS FAILED", "THR not empty",
                                         "not in map", "contents invalid"};
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        for (const char* text : kNoise)
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
                break;
            }
    }
    return found;
}

std::string chassisMemory(const MainChild& child) {
    std::string bytes;
    for (const char* chip : {"i2c-identity-A0", "i2c-identity-A4", "i2c-controller-A0"})
        bytes += child.drive.read(std::string("eeprom/") + chip + ".eeprom");
    return bytes;
}

// Every fan of the status page's fan board table running at speed.
bool fansSpin(const std::string& status) {
    return status.find("Fan Board present") != std::string::npos && status.find("Failed") == std::string::npos &&
           testsupport::occurrences(status, " RPM") == 6 && status.find(">0 RPM") == std::string::npos;
}

TEST(FirstStartProcess, IsQuietHealthyAndFindsItsChassisMemoryAsShipped) {
    MainChild child;
    child.firstStart = true;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL\n", 90000)) << child.out;
    std::string status;
    EXPECT_TRUE(testsupport::waitUntil([&] { return fansSpin(status = page("frstatus.htm")); }, 60000))
        << status << child.printed();
    // The image store is linked at the settings' address, not at an erased
    // record's 255.255.255.255.
    const std::string links = page("links.htm");
    EXPECT_NE(links.find("http://127.0.0.1?frame=http://127.0.0.1"), std::string::npos) << links;
    kill(child.pid, SIGTERM);
    ASSERT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(noise(child.out), std::vector<std::string>()) << child.out;
    EXPECT_EQ(child.out.find("EEPROM cache"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("The MAC Address is         : 02-10-b0-00-00-01\n"), std::string::npos) << child.out;
    EXPECT_FALSE(child.drive.exists("Options(A4).inv"));
    const std::string shipped = chassisMemory(child);
    ASSERT_FALSE(shipped.empty());

    // The next start finds the same records and leaves them as they are.
    close(child.outFd);
    child.outFd = -1;
    child.out.clear();
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL\n", 90000)) << child.out;
    kill(child.pid, SIGTERM);
    ASSERT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(child.out.find("EEPROM cache"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("The MAC Address is         : 02-10-b0-00-00-01\n"), std::string::npos) << child.out;
    EXPECT_EQ(chassisMemory(child), shipped);
}

}  // namespace
