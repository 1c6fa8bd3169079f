// The simulated field source's free-running thread at the program's end.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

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

// A field left pending with its interrupt disabled stops the clock until
// it is acknowledged or enabled; the clock then counts the fields that
// passed (the field identity too) and keeps its timing.
TEST(FieldGenerator, FieldsNobodyTakesSleepUntilOneIsTaken) {
    using Clock = std::chrono::steady_clock;
    constexpr uint16_t kVbi = sim::CpuBoardControl::kVbi;
    const auto period = std::chrono::nanoseconds(sim::FieldGenerator::kPeriod50Ns);
    sim::FrameHardware hw;
    sim::CpuBoardControl& cpu = hw.cpuControl;
    hw.genlock.setReference(true, true, 1);  // 50 Hz interlaced
    auto pending = [&] { return (cpu.pendingInterrupts() & kVbi) != 0; };
    auto identityFollowsCount = [&] {
        return hw.genlock.read(sim::Genlock::kFieldId, 16) == (hw.fields.fieldsRaised() & 1);
    };
    hw.fields.startFreeRunning();

    ASSERT_TRUE(testsupport::waitUntil([&] { return hw.fields.isIdle(); }));
    const auto idleSeen = Clock::now();  // the clock started two fields before, at least
    EXPECT_TRUE(pending());
    EXPECT_EQ(hw.fields.fieldsRaised(), 1u);
    EXPECT_TRUE(identityFollowsCount());

    // Acknowledged with the interrupt still disabled, as the dispatcher
    // does before it enables it again: the next field is raised and left.
    ASSERT_TRUE(testsupport::waitUntil([&] { return Clock::now() - idleSeen >= 10 * period; }));
    const auto acknowledged = Clock::now();
    cpu.write(sim::CpuBoardControl::kInterruptStatus, 16, kVbi);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending() && hw.fields.isIdle(); }));
    EXPECT_GE(hw.fields.fieldsRaised(), static_cast<uint32_t>((acknowledged - idleSeen) / period + 2));
    EXPECT_TRUE(identityFollowsCount());

    // Enabled, fields come as long as they are acknowledged.
    cpu.write(sim::CpuBoardControl::kInterruptEnable, 16, kVbi);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(testsupport::waitUntil(pending));
        const uint32_t raised = hw.fields.fieldsRaised();
        cpu.write(sim::CpuBoardControl::kInterruptStatus, 16, kVbi);
        ASSERT_TRUE(testsupport::waitUntil([&] { return hw.fields.fieldsRaised() > raised; }));
    }
    EXPECT_FALSE(hw.fields.isIdle());

    cpu.write(sim::CpuBoardControl::kInterruptEnable, 16, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return hw.fields.isIdle(); }));
    hw.fields.stopFreeRunning();
    EXPECT_FALSE(hw.fields.isIdle());
}

}  // namespace
