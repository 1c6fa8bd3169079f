// The simulated field source's free-running thread at the program's end.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "sim/FrameHardware.h"

namespace {

sim::FrameHardware* gModel = nullptr;

// Registered before the fields start, so it runs after anything the start
// registered: by then the field thread must have ended, since the static
// objects it reads are destroyed next.
void checkStoppedAtExit() {
    if (gModel && gModel->fields.isFreeRunning()) _exit(3);
}

// A model that lives for the program (never destroyed, as the program's and
// the benchmarks' are) and a program that returns rather than ending at once.
TEST(FieldGenerator, AProgramsModelStopsItsFieldsBeforeTheStaticObjectsGo) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atexit(checkStoppedAtExit);
        gModel = new sim::FrameHardware();
        gModel->install();
        if (!gModel->fields.isFreeRunning()) _exit(2);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
