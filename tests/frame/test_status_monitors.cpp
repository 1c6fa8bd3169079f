// The frame's status and video reference monitors, pass by pass, over the
// simulated genlock, CPU board and the chassis's I2C chips.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "frame/CorvantaFrame.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/ReferenceStatus.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/FanBoardSteps.h"
#include "tests/support/TestSupport.h"

namespace {

// A frame whose application exists but was never started.
struct TestFrame : CCorvantaFrame {
    explicit TestFrame(CStartupObject* s) { mStartupObject = s; }
    ~TestFrame() override { mStartupObject = nullptr; }
};

const char* const kUnchanged = "-";

struct StatusMonitors : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<CStartupObject> app;
    std::unique_ptr<TestFrame> frame;

    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
        gReferenceRate = 60;
        hw.genlock.setReference(true, true, 10);
        app.reset(CStartupObject::create(0, nullptr));
        frame.reset(new TestFrame(app.get()));
    }
    void TearDown() override {
        frame.reset();
        app.reset();
        CCorvantaNVConfigurationStorage::forgetForRestart();
        gReferenceRate = 60;
    }
    CSysResourceMgr& rm() { return *app->getResourceMgr(); }
    // One status pass: the last status line it posted (kUnchanged when it
    // posted nothing) and what it printed.
    std::string pass(std::string* printed = nullptr) {
        std::string sentinel(kUnchanged);
        rm().setStatusMessage(2, sentinel, 1, 0);
        testsupport::StdoutCapture out;
        frame->statusMonitor();
        if (printed) *printed = out.text();
        EXPECT_EQ(rm().getSuiteState(0)->getStatusMessage(), rm().getSuiteState(1)->getStatusMessage());
        return rm().getSuiteState(0)->getStatusMessage();
    }
    uint16_t indicator() { return hw.cpuControl.peek(sim::CpuBoardControl::kStatusIndicator); }
};

TEST_F(StatusMonitors, NothingBeforeTheApplication) {
    TestFrame bare(nullptr);
    hw.bus.setLogging(true);
    bare.statusMonitor();
    bare.videoReferenceMonitor();
    EXPECT_TRUE(hw.bus.log(0xA08E0408).empty());
    EXPECT_TRUE(hw.bus.log(0xA08A1040).empty());
}

TEST_F(StatusMonitors, ReferenceChangesPostAndSetTheRate) {
    struct Step {
        bool present;
        uint8_t code;
        const char* posted;
        uint32_t rate;
        uint16_t storedIndex;  // 0xFFFF: nothing stored yet
    } steps[] = {
        {true, 10, kUnchanged, 60, 0xFFFF},  // index 10 is the remembered one at start
        {true, 3, "Ref locked to 50Hz.", 50, 3},
        {true, 3, kUnchanged, 50, 3},
        {false, 3, "Loss of video ref.", 50, 3},
        {false, 3, "Loss of video ref.", 50, 3},
        {true, 3, "Ref locked to 50Hz.", 50, 3},  // the same reference back counts as a change
        {true, 5, " ", 50, 5},                    // 30 Hz: the blank only, rate kept
        {true, 2, "Ref locked to 60Hz.", 60, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.code) + (s.present ? " present" : " absent"));
        hw.genlock.setReference(s.present, s.present, s.code);
        EXPECT_EQ(pass(), s.posted);
        EXPECT_EQ(gReferenceRate.load(), s.rate);
        EXPECT_EQ(fieldsPerSecond(), s.rate);  // without a HAL too
        uint16_t stored = 0xFFFF;
        CChassisInfoServices().getStoredVideoFormat(stored);
        EXPECT_EQ(stored, s.storedIndex);
    }
    EXPECT_EQ(rm().getSysState()->getReferenceStatus().mStandardIndex, 2);
    EXPECT_EQ(rm().getSysState()->getReferenceStatus().mFrameRate, 60u);
    uint16_t hd = 0;
    EXPECT_TRUE(CChassisInfoServices().getVideoModeWord(hd));
    // The flag follows the index stored before this change (5: 1080p).
    EXPECT_EQ(hd, 1);
}

// One field rate: the HAL's follows the posted one, also through a
// reference of a rate the post keeps (30 Hz).
TEST_F(StatusMonitors, TheHalRateFollowsThePostedRate) {
    ASSERT_TRUE(CMainHal::createInstance(3));
    CMainHal* hal = CMainHal::getInstance();
    struct Step {
        uint8_t code;
        uint32_t rate;
    } steps[] = {{3, 50}, {5, 50}, {2, 60}};
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.code));
        hw.genlock.setReference(true, true, s.code);
        pass();
        EXPECT_EQ(fieldsPerSecond(), s.rate);
        EXPECT_EQ(hal->getFrameRate(), s.rate);
    }
    CMainHal::resetInstance();
}

TEST_F(StatusMonitors, FanAlarmRhythm) {
    CCorvantaFanBoard& board = CCorvantaFanBoard::getInstance();  // a small frame: 3 fans
    auto step = [&board] {
        testsupport::StdoutCapture quiet;
        board.process();
    };
    // A board whose status is not known yet never alarms.
    ASSERT_EQ(board.getState(), CCorvantaFanBoard::kStateStartup);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pass(), kUnchanged);
    EXPECT_TRUE(frame->allFansWorking());

    hw.i2c.fanController[0]->setTach(0, 0);  // fans 0 and 2 stand still
    hw.i2c.fanController[0]->setTach(1, 200);
    hw.i2c.fanController[0]->setTach(2, 0);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(testsupport::runFanBoardUp());
    }
    std::string printed;
    EXPECT_EQ(pass(&printed), "* CHASSIS: 2 FANS FAILED");
    EXPECT_EQ(printed, "* CHASSIS: 2 FANS FAILED\n");
    EXPECT_FALSE(frame->allFansWorking());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pass(), kUnchanged) << i;
    EXPECT_EQ(pass(), "! CHASSIS: 2 FANS FAILED");

    hw.i2c.fanController[0]->setTach(2, 200);  // one failed now
    step();
    for (int i = 0; i < 10; ++i) pass();
    EXPECT_EQ(pass(), "! CHASSIS: 1 FAN FAILED");

    // Nor does a board that is spinning up.
    hw.cpuStatus.setFanBoardFitted(false);
    step();
    hw.cpuStatus.setFanBoardFitted(true);
    step();
    ASSERT_EQ(board.getState(), CCorvantaFanBoard::kStateNotInitialized);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pass(), kUnchanged);
    EXPECT_TRUE(frame->allFansWorking());
    // A missing board: at once (first of its kind again), then every 7th pass.
    hw.cpuStatus.setFanBoardFitted(false);
    step();
    EXPECT_EQ(pass(), kUnchanged);  // the counter was cleared by the last alarm
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(pass(), "* CHASSIS FAN BOARD NOT PRESENT");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pass(), kUnchanged);
    EXPECT_EQ(pass(), "! CHASSIS FAN BOARD NOT PRESENT");
}

TEST_F(StatusMonitors, TemperatureLevels) {
    // The chassis's own banner, once per entry into a hot level.
#define HOT_BANNER "**\nChassis temperature hot\nVerify cooling fan operation and unobstructed airflow\n**\n"
#define TOO_HOT_BANNER "**\nCHASSIS TEMPERATURE TOO HOT\nVerify cooling fan operation and unobstructed airflow\n**\n"
    // The crosspoint block's temperature code: 3 Normal, 5 Warm, 6 Hot,
    // 7 Too Hot.
    struct Step {
        uint8_t code;
        const char* posted;
        const char* printed;
        uint16_t indicator;
        bool normal;
    } steps[] = {
        {3, kUnchanged, "", 0, true},
        {6, "* CHASSIS TEMPERATURE HOT", HOT_BANNER "* CHASSIS TEMPERATURE HOT\n", 1, false},
        {6, kUnchanged, "", 1, false},
        {6, kUnchanged, "", 1, false},
        {6, kUnchanged, "", 1, false},
        {6, kUnchanged, "", 1, false},
        {6, "! CHASSIS TEMPERATURE HOT", "! CHASSIS TEMPERATURE HOT\n", 1, false},
        {5, "! CHASSIS TEMPERATURE NORMAL", "status message sent: ! CHASSIS TEMPERATURE NORMAL\n", 0, false},
        {5, kUnchanged, "", 0, false},
        {7, "* CHASSIS TEMPERATURE VERY HOT -- CONSIDER SHUTDOWN",
         TOO_HOT_BANNER "* CHASSIS TEMPERATURE VERY HOT -- CONSIDER SHUTDOWN\n", 1, false},
        {7, kUnchanged, "", 1, false},
        {7, kUnchanged, "", 1, false},
        {7, "! CHASSIS TEMPERATURE VERY HOT -- CONSIDER SHUTDOWN",
         "! CHASSIS TEMPERATURE VERY HOT -- CONSIDER SHUTDOWN\n", 1, false},
        {3, kUnchanged, "", 0, true},  // no hot alarm was posted since the last normal
    };
#undef HOT_BANNER
#undef TOO_HOT_BANNER
    {
        testsupport::StdoutCapture quiet;
        CXptMapImage::instance().initialise();  // as the controller's start does
    }
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        hw.xpt.setTemperatureCode(s.code);
        std::string printed;
        EXPECT_EQ(pass(&printed), s.posted);
        EXPECT_EQ(printed, s.printed);
        EXPECT_EQ(indicator(), s.indicator);
        EXPECT_EQ(frame->isTemperatureNormal(), s.normal);
    }
}

TEST_F(StatusMonitors, PowerSuppliesComingAndGoing) {
    hw.cpuStatus.setLargeFrame(true);
    {
        testsupport::StdoutCapture quiet;
        CPowerSupplySet::instance().detectUnits();  // as the control processor's start does
    }
    std::string printed;
    EXPECT_EQ(pass(&printed), kUnchanged);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(rm().getSysState()->getPowerSupplyStatus(), 0x7);

    hw.cpuStatus.setPowerSupplyAbsent(0, true);
    EXPECT_EQ(pass(&printed), "! CHASSIS POWER SUPPLY FAILURE, 2 REMAIN ACTIVE");
    EXPECT_EQ(printed, "Number of power supply units decreased to 2\n");
    EXPECT_EQ(rm().getSysState()->getPowerSupplyStatus(), 0x6);

    // Unit 2 sits past the count of present units: it is examined all the
    // same. Its port shows the general alarm, a hot unit and its output bad.
    hw.i2c.psuPort[2]->setPort(0x3E);
    hw.i2c.psuSensor[2]->setCelsius(71.5f);
    EXPECT_EQ(pass(&printed), "! CHASSIS: right (2) POWER SUPPLY TEMP ALARM ( 71.5C)");
    EXPECT_EQ(printed,
              "\"General\" alarm active for power supply unit 2 (right)\n"
              "Temperature alarm ( 71.5C) for power supply unit 2 (right)\n");
    EXPECT_EQ(rm().getSysState()->getPowerSupplyStatus(), 0x6 | 0x20);
    // The general alarm repeats every pass, printed once; the temperature
    // alarm once.
    EXPECT_EQ(pass(&printed), "! CHASSIS: right (2) POWER SUPPLY General ALARM");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(pass(&printed), "! CHASSIS: right (2) POWER SUPPLY General ALARM");

    hw.i2c.psuPort[2]->setPort(sim::I2CPortChip::kHealthy);
    hw.cpuStatus.setPowerSupplyAbsent(0, false);
    EXPECT_EQ(pass(&printed), kUnchanged);
    EXPECT_EQ(printed, "Number of power supply units increased to 3\n");
    EXPECT_EQ(rm().getSysState()->getPowerSupplyStatus(), 0x7);
}

TEST_F(StatusMonitors, ReferenceTimingOffsets) {
    hw.genlock.setReference(true, true, 2);  // 720p 60: 1650 samples, 750 lines
    const float p = CVideoStandardTable::entry(2).mSamplePeriod2;
    struct Case {
        bool locked;
        uint16_t h;
        int16_t v;
        float horizontal;
        int16_t vertical;
    } cases[] = {
        {true, 100, 10, -(p * 100), -10},
        {true, 100, 374, -(p * 100), -374},  // half the lines-per-frame value is still the first half
        {true, 100, 400, (1650 - 100) * p, 349},
        {true, 100, -3, (1650 - 100) * p, 752},
        {false, 100, 10, -0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
        hw.genlock.setReference(true, c.locked, 2);
        hw.genlock.setMeasurement(c.h, c.v);
        frame->videoReferenceMonitor();
        EXPECT_FLOAT_EQ(frame->getHorizontalOffset(), c.horizontal);
        EXPECT_EQ(std::signbit(frame->getHorizontalOffset()), std::signbit(c.horizontal));
        EXPECT_EQ(frame->getVerticalOffset(), c.vertical);
    }
}

TEST(VideoStandardTable, FollowsTheReferenceAndProgramsTheGenlock) {
    sim::FrameHardware hw;
    hw.install();
    hw.genlock.setReference(true, true, 4);
    hw.bus.setLogging(true);
    CVideoStandardTable table;
    EXPECT_EQ(hw.bus.log(0xA08A1006).at(0).value, 0x0Eu);
    std::vector<uint32_t> lines;
    for (uint32_t a = 0xA08A1014; a <= 0xA08A101A; a += 2) lines.push_back(hw.bus.log(a).at(0).value);
    EXPECT_EQ(lines, (std::vector<uint32_t>{6, 568, 7, 569}));
    EXPECT_EQ(table.getStandard(), 3u);
    hw.genlock.setReference(false, false, 15);  // nothing valid: the last standard stays
    EXPECT_EQ(table.getStandard(), 3u);
    EXPECT_EQ(table.getStandardIndex(), 10);
    hw.genlock.setReference(true, true, 6);
    EXPECT_EQ(table.getSamplesPerLine(), 2639);
    EXPECT_EQ(table.getFrameRate(), 50u);
    hw.genlock.setReference(true, true, 15);
    CVideoStandardTable fresh;
    EXPECT_EQ(fresh.getStandard(), 2u);
    EXPECT_EQ(fresh.getFrameRate(), 60u);
}

}  // namespace
