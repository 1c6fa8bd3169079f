// The suite profiles in the running program: a first start on an empty
// drive C takes everything the start-up sends them without an error line.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SuiteProfileProcess, AFreshStartGivesTheProfilesNothingToRefuse) {
    mainchild::MainChild child;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL", 90000)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(testsupport::occurrences(child.out, "ERROR: CSuiteProfile::"), 0u) << child.out;
    EXPECT_EQ(testsupport::occurrences(child.out, "ERROR: CEMemSublevelToLevelMap::"), 0u) << child.out;
    // The start-up reached the profiles: the IOC-ready notices went out.
    EXPECT_NE(child.out.find("****IOC READY NOTIFICATIONS DONE****"), std::string::npos);
}

}  // namespace
