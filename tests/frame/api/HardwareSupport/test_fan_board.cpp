// The fan board over the simulated fan-board bus: start-up wait,
// detection and spin-up with the running light, the tachometer watch with
// its LEDs and the speed, removal, the error limiter and the console
// items. The board is the program's one, so each test is its own frame;
// the performance counter is moved on to cross the board's timers.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/FanBoardSteps.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::occurrences;

using Board = CCorvantaFanBoard;

// The board pointer stays null until start() runs, because each test first has to choose its frame
// size.
struct FanBoard : ::testing::Test {
    sim::FrameHardware hw;
    Board* board = nullptr;
    // The frame size is set before the board is fetched. The tests then expect 6 fans on a large
    // frame and 3 on a small one, so calling getInstance() first could give a board made for the
    // wrong frame.
    void start(bool large) {
        hw.install();
        hw.cpuStatus.setLargeFrame(large);
        board = &Board::getInstance();
    }
    // Runs one pass of the board's state machine and returns just what that pass printed. The text
    // is copied into the return value before the capture is destroyed, so each step's output
    // stands alone.
    std::string step() {
        testsupport::StdoutCapture out;
        board->process();
        return out.text();
    }
    sim::I2CFanControllerChip& top() { return *hw.i2c.fanController[0]; }
    sim::I2CFanControllerChip& bottom() { return *hw.i2c.fanController[1]; }
    // The low six bits hold three LEDs of two bits each, LED 0 lowest. A field of 2 is lit. Off
    // reads as 0 for LEDs 0 and 1 but as 3 for LED 2, so 0x2A is all lit and 0x30 is all off.
    static int pins(sim::I2CFanControllerChip& c) { return c.pinFunctions() & 0x3F; }
    // The controllers' address bytes since logging began.
    std::vector<int> addressBytes() {
        // In the log an 'S' marks a bus start and the eight binary digits after it are the address
        // byte. Bit 0 is the read/write direction, so it is masked off: 10010001 is 0x91 and is
        // returned as 0x90. The length check in the loop skips a start without eight digits behind
        // it.
        std::string log = hw.i2c.lines.log(sim::I2CChassis::kFanBoard);
        std::vector<int> out;
        for (size_t i = log.find('S'); i != std::string::npos && i + 8 < log.size(); i = log.find('S', i + 1))
            out.push_back(std::stoi(log.substr(i + 1, 8), nullptr, 2) & 0xFE);
        return out;
    }
};

TEST_F(FanBoard, SpinUpRunningLightRunningAndRemoval) {
    start(true);
    EXPECT_EQ(board->getNumFans(), 6);
    hw.i2c.lines.setLogging(true);
    hw.i2c.lines.clearLog(sim::I2CChassis::kFanBoard);
    EXPECT_EQ(step(), "");
    EXPECT_EQ(board->getState(), Board::kStateStartup);
    EXPECT_TRUE(hw.i2c.lines.log(sim::I2CChassis::kFanBoard).empty());  // the first 10 s touch nothing

    // The readings are in place before spin-up ends, as the first running step already judges the
    // fans. Index 2 of the bottom controller is fan 5 of the board.
    for (int f = 0; f < 3; ++f) {
        top().setTach(f, 100);
        bottom().setTach(f, f == 2 ? 0 : 100);  // fan 5 stands still
    }
    // Without moving the counter on, the board would stay in its start-up state.
    testsupport::passFanBoardTimer();
    EXPECT_EQ(step(), "");
    EXPECT_EQ(board->getState(), Board::kStateNotInitialized);
    // Leaving start-up and detecting the board take separate steps: the one before changed the
    // state silently, this one starts the fans.
    EXPECT_EQ(step(), "Fan Board detected, initializing and spinning-up fans\n");
    for (auto* c : {&top(), &bottom()}) {
        EXPECT_EQ(c->reg(0x02), 0x00);  // off, then on
        EXPECT_EQ(pins(*c), 0x2A);      // every LED on
    }
    // The running light: LED n of the top group with LED 5 - n of the bottom.
    const int light[][2] = {{0x32, 0x20}, {0x38, 0x38}, {0x20, 0x32}, {0x32, 0x20}};
    // Top 0x32 is 11 00 10, LED 0 lit; 0x38 lights LED 1 and 0x20 LED 2. The bottom runs the other
    // way, so top LED 0 goes with bottom LED 2, which is LED 5 of the board. The fourth row equals
    // the first: the light wraps after three steps.
    for (const auto& l : light) {
        EXPECT_EQ(step(), "");
        EXPECT_EQ(pins(top()), l[0]);
        EXPECT_EQ(pins(bottom()), l[1]);
    }
    // Steps alone do not end the spin-up, however many there are; the timer has to run out.
    EXPECT_EQ(board->getState(), Board::kStateNotInitialized);

    testsupport::passFanBoardTimer();
    EXPECT_EQ(step(), "Fan Board initialized, running\n");
    EXPECT_EQ(board->getState(), Board::kStateRunning);
    for (auto* c : {&top(), &bottom()}) {
        EXPECT_EQ(c->reg(0x02), 0x2A);
        EXPECT_EQ(c->reg(0x00), 0x00);  // maximum speed
    }
    EXPECT_EQ(pins(top()), 0x30);     // all off
    // Field 2 is 2 here, which is lit, while the top controller has 3 in the same place for off.
    EXPECT_EQ(pins(bottom()), 0x20);  // the stopped fan's LED
    EXPECT_EQ(board->getFanState(0), Board::kFanRunningOK);
    EXPECT_EQ(board->getFanState(5), Board::kFanStopped);
    // The speed is half the reading times 60: 100 / 2 * 60 = 3000.
    EXPECT_EQ(board->getFanSpeed(0), 3000);
    std::vector<std::string> lines = board->statusLines();
    // Each fan row pairs a top fan with the bottom fan three places on, so the last row shows fans
    // 3 and 6, counted from 1. Its 0x64 is the reading of 100 set above.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Fan Board state: 6 fans, board present\n");
    EXPECT_EQ(lines[1], "State: present and running (3), desired fan speed: maximum (4)\n");
    EXPECT_EQ(lines[2], "Last applied speed control value: 0x00\n");
    EXPECT_EQ(lines[7], " 3  0x64  good running ok  running ok    6  0x00  good stopped     stopped    \n");

    // Removal is noticed on the next step and printed once; the step after it is silent.
    hw.cpuStatus.setFanBoardFitted(false);
    EXPECT_EQ(step(), "Fan Board removed\n");
    EXPECT_EQ(board->getState(), Board::kStateNotPresent);
    EXPECT_EQ(step(), "");
    // A board put back skips the 10 s start-up wait: no timer is passed before detection, but the
    // spin-up still needs its own.
    hw.cpuStatus.setFanBoardFitted(true);
    EXPECT_EQ(step(), "");
    EXPECT_EQ(step(), "Fan Board detected, initializing and spinning-up fans\n");
    testsupport::passFanBoardTimer();
    EXPECT_EQ(step(), "Fan Board initialized, running\n");
}

TEST_F(FanBoard, FansAgainstTheDesiredSpeedOnASmallFrame) {
    start(false);
    EXPECT_EQ(board->getNumFans(), 3);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(testsupport::runFanBoardUp());
    }
    // Logging starts after the run-up, so the address check at the end covers the steps of this
    // test alone.
    hw.i2c.lines.setLogging(true);
    hw.i2c.lines.clearLog(sim::I2CChassis::kFanBoard);
    struct Case {
        uint16_t speed;
        uint8_t tach;
        uint16_t state;
        uint8_t value;  // the speed register
    } cases[] = {
        {4, 66, Board::kFanRunningOK, 0x00}, {4, 65, Board::kFanStopped, 0x00}, {1, 26, Board::kFanRunningOK, 0x60},
        {1, 25, Board::kFanStopped, 0x60},   {2, 46, Board::kFanRunningOK, 0x40}, {3, 66, Board::kFanRunningOK, 0x20},
        {0, 0, Board::kFanRunningOK, 0xFF},
    };
    // The cases sit on both sides of the stop limit, which depends on the desired speed: at speed
    // 4 a reading of 66 runs and 65 is stopped, at speed 1 the limit lies between 26 and 25. At
    // speed 0 a fan standing still is in order. A lower register value means a faster fan, from
    // 0x00 for speed 4 to 0xFF for speed 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.tach));
        board->setDesiredSpeed(c.speed);
        top().setTach(0, c.tach);
        step();
        EXPECT_EQ(board->getFanState(0), c.state);
        const bool lit = c.state != Board::kFanRunningOK;
        EXPECT_EQ(top().pinFunctions() & 0x03, lit ? 0x02 : 0x00);
        // The halving is an integer division, so an odd count loses its last unit: 65 gives 32 *
        // 60 = 1920.
        EXPECT_EQ(board->getFanSpeed(0), (c.tach / 2) * 60);
        EXPECT_EQ(top().reg(0x00), c.value);
        EXPECT_EQ(board->getLastSpeedValue(), c.value);
    }
    // A tachometer that cannot be read is a stopped fan.
    board->setDesiredSpeed(4);
    // A reading of 200 would pass as running, so the stopped state below can come only from the
    // failed read.
    top().setTach(0, 200);
    top().setAbsent(true);
    step();
    top().setAbsent(false);
    EXPECT_EQ(board->getFanState(0), Board::kFanStopped);
    EXPECT_EQ(board->getFanSpeed(0), 0);
    // Index 3 is past this frame's three fans and yields 0 for both state and speed.
    EXPECT_EQ(board->getFanState(3), 0);
    EXPECT_EQ(board->getFanSpeed(3), 0);
    for (int a : addressBytes()) EXPECT_EQ(a, 0x90);  // never the bottom controller
    EXPECT_EQ(bottom().reg(0x02), 0x00);
}

TEST_F(FanBoard, ElevenReportsThenQuietFor180Seconds) {
    start(false);
    top().setAbsent(true);
    bottom().setAbsent(true);
    // Each error report carries the class name as its prefix, so counting the prefix counts the
    // reports.
    auto reports = [](const std::string& out) { return occurrences(out, "CCorvantaFanBoard::"); };
    std::string out;
    {
        testsupport::StdoutCapture capture;
        ASSERT_TRUE(testsupport::runFanBoardUp());
        out = capture.text();
    }
    // The run-up meets more failures than the limiter lets through; the count ends at eleven.
    EXPECT_EQ(reports(out), 11u) << out;
    EXPECT_EQ(occurrences(out, "CCorvantaFanBoard::fanBoardFansAllOffSet() configRegSet() (top) failed\n"), 1u);
    EXPECT_EQ(occurrences(out, "CCorvantaFanBoard::fanBoardAllLEDsOnPhysicalSet() not all LEDs (top) set on: 0 0 0\n"),
              1u);
    EXPECT_EQ(board->getFanState(0), Board::kFanStopped);
    EXPECT_EQ(reports(step()), 0u);
    // At 170 s the quiet period still holds. The further 11 s below make 181 s, just past its end.
    testsupport::passFanBoardTimer(170);
    EXPECT_EQ(reports(step()), 0u);
    // More than 180 s after the eleventh: a new count of eleven. A running
    // step has eight failures (three tachometers, the configuration, three
    // LEDs, the speed).
    testsupport::passFanBoardTimer(11);
    out = step();
    EXPECT_EQ(reports(out), 8u) << out;
    EXPECT_EQ(occurrences(out, "CCorvantaFanBoard::tachRegForFanGet() tach register for fan 1 not got\n"), 1u);
    EXPECT_EQ(occurrences(out, "CCorvantaFanBoard::runningStateProcess() speed (0x00) set for top failed\n"), 1u);
    // The new count spans steps: eight reports came from the step before, so three are left here
    // and none after that.
    EXPECT_EQ(reports(step()), 3u);
    EXPECT_EQ(reports(step()), 0u);
}

// The "Fan Board" submenu that the chassis makes, as an operator uses it.
TEST_F(FanBoard, ConsoleItemsOfTheChassisSubmenu) {
    start(false);
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    // Fan 1 gets a good reading, so its row can later show a difference between its present state
    // and the one last displayed.
    top().setTach(1, 200);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(testsupport::runFanBoardUp());
    }
    CMenuTree& tree = CMenuTree::instance();
    // Every call uses a fresh script and starts at the root menu, so the lines have to begin with
    // the submenu's number.
    auto run = [&tree](std::vector<std::string> lines) {
        testsupport::ConsoleScript s;
        s.lines = std::move(lines);
        tree.runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                          testsupport::ConsoleScript::read, s.context());
        return s.out;
    };
    std::smatch m;
    const std::string root = run({});
    // The number is read from the printed root menu, not assumed. The text is kept in a named
    // string because the match refers into it.
    ASSERT_TRUE(std::regex_search(root, m, std::regex("\\[(\\d+)\\] Fan Board"))) << root;
    const std::string menu = m[1];
    board->setDesiredSpeed(2);
    struct Case {
        std::vector<std::string> lines;
        const char* printed;
        uint8_t value;
    } cases[] = {
        {{menu, "4 10"}, "Fan speed control now 0x10\n", 0x10},
        {{menu, "4 zz"}, "Fan speed control now 0x00\n", 0x00},
        {{menu, "4", "1ff"}, "Fan speed control now 0xff\n", 0xFF},
        {{menu, "4 au"}, "Fan speed control now automatic\n", 0x40},
    };
    // A value can follow the item on the same line or answer its question. Text that is no number
    // counts as 0, 1ff ends as 0xFF, and "au" is enough for automatic, which returns to 0x40, the
    // value for desired speed 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        std::string out = run(c.lines);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        for (int i = 0; i < 2; ++i) {
            // Written on every step, whatever the register holds meanwhile.
            ASSERT_TRUE(fanController(0).writeSpeed(0x55));
            step();
            EXPECT_EQ(top().reg(0x00), c.value);
        }
    }
    // No answer to the question: nothing changes.
    run({menu, "4"});
    // The script ran out at the question, so the automatic 0x40 from the last case still holds.
    step();
    EXPECT_EQ(top().reg(0x00), 0x40);

    std::string out = run({menu, "A"});
    EXPECT_NE(out.find("Fan Board activity display enabled\n"), std::string::npos);
    EXPECT_NE(run({menu}).find("[A] Activity Display Off"), std::string::npos);
    run({menu, "4 33"});
    // The typed value replaces what is written but not the desired speed, which is why the line
    // still says medium.
    EXPECT_EQ(step(), "Fan Board speed control value now 0x33 (for medium), was 0x40\n");
    run({menu, "A"});
    EXPECT_NE(run({menu}).find("[A] Activity Display On"), std::string::npos);

    out = run({menu, "D"});
    EXPECT_NE(out.find("Fan Board hardware update disabled\n"), std::string::npos);
    EXPECT_NE(run({menu}).find("[D] Enable HW Updates"), std::string::npos);
    // 0x55 differs from the 0x33 in force, so a write by the next step would show.
    ASSERT_TRUE(fanController(0).writeSpeed(0x55));
    step();
    EXPECT_EQ(top().reg(0x00), 0x55);  // nothing written
    EXPECT_EQ(board->getFanState(1), Board::kFanStopped);  // no tachometer read
    out = run({menu, "S"});
    EXPECT_NE(out.find("Fan Board state: 3 fans, board present\n"
                       "State: present and running (3), desired fan speed: medium (2)\n"
                       "Last applied speed control value: 0x33\n"),
              std::string::npos)
        << out;
    // What it last showed, as nothing was shown since.
    EXPECT_NE(out.find(" 2  0x00  bad  stopped     running ok \n"), std::string::npos) << out;
    out = run({menu, "D"});
    EXPECT_NE(out.find("Fan Board hardware update enabled\n"), std::string::npos);
    step();
    // The typed 0x33 outlasts the time without updates and is written again by the first step
    // after it.
    EXPECT_EQ(top().reg(0x00), 0x33);
    chassis.reset();
}

// State 4, speed 5 and fan state 6 have no entry and give "nameless"; "unknown" is a real entry
// for fan state 5.
TEST(FanBoardNames, EveryTableAndOutOfRange) {
    EXPECT_STREQ(Board::stateName(2), "present but not initialized");
    EXPECT_STREQ(Board::stateName(4), "nameless");
    EXPECT_STREQ(Board::speedName(4), "maximum");
    EXPECT_STREQ(Board::speedName(5), "nameless");
    EXPECT_STREQ(Board::fanStateName(5), "unknown");
    EXPECT_STREQ(Board::fanStateName(6), "nameless");
}

}  // namespace
