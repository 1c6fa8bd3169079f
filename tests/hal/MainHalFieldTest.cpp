// The HAL's per-field calls: status LEDs, GPI output pulses, the status word
// and its watcher, the field parity; the crash-dump monitor's life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal/CrashDumpTask.h"
#include "hal/HalStatusWatcher.h"
#include "hal/MainHal.h"
#include "tests/support/TestSupport.h"

namespace {

// A HAL whose GPI inputs the test sets.
struct TestHal : CMainHal {
    explicit TestHal(int standard = 3) : CMainHal(standard) {}
    uint32_t readStatus() override { return inputs; }
    uint32_t inputs = 0;
};

TEST(MainHalField, GpiPulsesRunForTheirFields) {
    TestHal hal;
    hal.setGpiOutputPulse(3, 2);
    std::vector<bool> output4;
    for (int i = 0; i < 4; ++i) {
        output4.push_back(hal.getGpiOutputState(3));
        hal.driveGpiOutputs();
    }
    // Driven from the state of the call before: off, on, on, off.
    EXPECT_EQ(output4, (std::vector<bool>{false, true, true, false}));
    hal.setGpiOutputPulse(32, 1);
    hal.driveGpiOutputs();
    for (int i = 0; i < CMainHal::kNumGpiOutputs; ++i) EXPECT_TRUE(hal.getGpiOutputState(i)) << i;
    hal.setGpiOutputPulse(33, 5);
    hal.driveGpiOutputs();
    EXPECT_FALSE(hal.getGpiOutputState(0));
}

TEST(MainHalField, StatusWordAndItsRisingBits) {
    CMainHal::resetInstance();
    ASSERT_TRUE(CMainHal::createInstance(3));
    CMainHal* hal = CMainHal::getInstance();
    CHalStatusWatcher::destroy();
    ASSERT_TRUE(CHalStatusWatcher::create());
    CHalStatusWatcher* watcher = CHalStatusWatcher::instance();
    // The frame HAL has no GPI inputs yet: the word stays 0.
    hal->latchStatus();
    hal->updateStatusAndTransfer();
    EXPECT_EQ(hal->getStatusWord(), 0u);
    EXPECT_EQ(hal->getLatchCount(), 1u);
    EXPECT_EQ(hal->getTransferCount(), 1u);
    EXPECT_EQ(watcher->checkForNewBits(), 0u);
    CHalStatusWatcher::destroy();
    CMainHal::resetInstance();

    TestHal inputs;
    inputs.inputs = 0x5;
    inputs.latchStatus();
    inputs.inputs = 0x2;
    inputs.updateStatusAndTransfer();
    EXPECT_EQ(inputs.getStatusWord(), 0x7u);
}

// The installed image transfer runs each field for the phase after
// vertical blanking, and only once the HAL is initialised.
std::vector<uint32_t> gTransferPhases;
void recordTransfer(uint32_t phase) { gTransferPhases.push_back(phase); }

TEST(MainHalField, ImageTransferRunsEachFieldOnceInitialised) {
    CMainHal::setImageTransfer(&recordTransfer);
    TestHal hal;
    hal.updateStatusAndTransfer();
    EXPECT_TRUE(gTransferPhases.empty());
    ASSERT_NE(hal.halInit(), 0);
    hal.updateStatusAndTransfer();
    hal.updateStatusAndTransfer();
    EXPECT_EQ(gTransferPhases, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(hal.getTransferCount(), 3u);
    CMainHal::setImageTransfer(nullptr);
    hal.updateStatusAndTransfer();
    EXPECT_EQ(gTransferPhases.size(), 2u);
}

TEST(MainHalField, InitSetsTheRateOfTheStandard) {
    struct Case {
        int standard;
        uint32_t rate;
    } cases[] = {{1, 50}, {3, 60}, {0, 60}};
    for (const Case& c : cases) {
        TestHal hal(c.standard);
        testsupport::StdoutCapture out;
        ASSERT_NE(hal.halInit(), 0);
        EXPECT_EQ(hal.getFrameRate(), c.rate) << c.standard;
    }
}

// Without the video-standard table every format is taken as progressive:
// every caller of a field gets one answer, which flips with the next field.
TEST(MainHalField, FieldOneAlternatesByFieldWithoutTheBoards) {
    const bool first = CMainHal::isField1();
    EXPECT_EQ(CMainHal::isField1(), first);
    CMainHal::nextField();
    EXPECT_NE(CMainHal::isField1(), first);
    EXPECT_NE(CMainHal::isField1(), first);
    CMainHal::nextField();
    EXPECT_EQ(CMainHal::isField1(), first);
}

TEST(CrashDumpMonitor, OneAtATimeStartsAndStops) {
    ASSERT_TRUE(CCrashDumpTask::create());
    EXPECT_FALSE(CCrashDumpTask::create());
    CCrashDumpTask* monitor = CCrashDumpTask::getInstance();
    ASSERT_NE(monitor, nullptr);
    EXPECT_STREQ(monitor->getName(), "CrashDump");
    EXPECT_EQ(monitor->getPriority(), 15);
    EXPECT_TRUE(monitor->startAndWait());
    CCrashDumpTask::destroy();
    EXPECT_EQ(CCrashDumpTask::getInstance(), nullptr);
    CCrashDumpTask::sFailCreate = true;
    EXPECT_FALSE(CCrashDumpTask::create());
    CCrashDumpTask::sFailCreate = false;
}

// The boot switch the crash-dump monitor polls, set by the test.
struct SwitchLinks : IHalBoardLinks {
    uint32_t interruptRegisterBlock() override { return 0; }
    bool dmaCompletion(void (*&)(), int&) override { return false; }
    bool setTransferCallback(void (*)(void*), void*) override { return true; }
    bool isFieldOne() override { return true; }
    bool bootSwitchFcnSelected(int selector) override { return selector == 13 && crashSelected; }
    bool crashSelected = false;
};
int gCrashes = 0;
void countCrash() { ++gCrashes; }

TEST(CrashDumpMonitor, CountsDownAvertsAndCrashesOnTheSixthPoll) {
    SwitchLinks links;
    CMainHal::setBoardLinks(&links);
    CCrashDumpTask::sCrash = countCrash;
    ASSERT_TRUE(CCrashDumpTask::create());
    CCrashDumpTask& monitor = *CCrashDumpTask::getInstance();
    const std::string pending = "Operator-initiated system crash pending, in ";
    struct Step {
        bool held;
        std::string printed;
    } steps[] = {
        {false, ""},  // idle: nothing
        {true, pending + "5 seconds\n"},
        {true, pending + "4 seconds\n"},
        {true, pending + "3 seconds\n"},
        {false, "Operator-initiated system crash averted\n"},
        {false, ""},
        {true, pending + "5 seconds\n"},
        {true, pending + "4 seconds\n"},
        {true, pending + "3 seconds\n"},
        {true, pending + "2 seconds\n"},
        {true, pending + "1 seconds\n"},
        {true, "Operator-initiated system crash!!!!\n"},
    };
    for (const Step& s : steps) {
        links.crashSelected = s.held;
        testsupport::StdoutCapture out;
        monitor.poll();
        EXPECT_EQ(out.text(), s.printed);
    }
    EXPECT_EQ(gCrashes, 1);
    CCrashDumpTask::destroy();
    CCrashDumpTask::sCrash = nullptr;
    CMainHal::setBoardLinks(nullptr);
}

}  // namespace
