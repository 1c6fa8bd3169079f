// The chassis over the simulated slots: the control-processor start and its
// quick start, the per-slot monitoring as boards are plugged, powered,
// failed and pulled, the slot assignments and the update switch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/NonFunctionalBoard.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/FanBoardSteps.h"
#include "tests/support/TestSupport.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The lines of the text that begin with one of the starts.
std::string linesStartingWith(const std::string& text, std::initializer_list<const char*> starts) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        for (const char* s : starts)
            if (line.rfind(s, 0) == 0) {
                kept += line;
                break;
            }
        at = end;
    }
    return kept;
}

// Shows each group that the quick start configures in the output, and can
// put a slot into any state.
struct TestChassis : CCorvantaChassis {
    CBoardSetFPGAConfig* createBoardSet(CVirtualBoard* reference, uint16_t id, uint8_t version) override {
        std::printf("[set of 0x%02x:%u from slot %u]\n", id, version, reference->getSlot());
        return CCorvantaChassis::createBoardSet(reference, id, version);
    }
    void setState(uint16_t slot, uint32_t state) { record(slot).mState = state; }
};

struct Chassis : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<TestChassis> chassis;
    void SetUp() override {
        hw.install();
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        testsupport::StdoutCapture quiet;
        // A chassis memory whose stored video format is 10.
        testsupport::freshChassisMemory(hw);
        CChassisInfoServices().setStoredVideoFormat(10);
        chassis.reset(new TestChassis());
    }
    void TearDown() override {
        // The controller's image store loader ends before what it uses.
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        CVirtualBoard::sFailAllocation = false;
        testsupport::StdoutCapture quiet;
        chassis.reset();
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    // The start's output without the lines of the controller's image store
    // loader, which its own thread prints among the start's.
    std::string startControlProcessor(bool* result = nullptr) {
        testsupport::StdoutCapture out;
        bool ok = chassis->startControlProcessor();
        if (result) *result = ok;
        CControlProcessorBoard::stopImageStoreLoader(10000);
        std::string text = out.text(), kept;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(at, end - at);
            if (line.compare(0, 11, "ImageStore ") != 0 && line.compare(0, 15, "CFiRAMStoreIO::") != 0) kept += line;
            at = end;
        }
        return kept;
    }
    std::string scan() {
        testsupport::StdoutCapture out;
        chassis->monitorBoards();
        return out.text();
    }
    uint32_t state(uint16_t slot) const { return chassis->getSlotMonitor(slot).mState; }
};

// Each monitoring pass after the start steps the fan board: it waits out
// its first 10 s, then finds the board and spins the fans up.
TEST_F(Chassis, MonitoringStepsTheFanBoard) {
    bool ok = false;
    startControlProcessor(&ok);
    ASSERT_TRUE(ok);
    CCorvantaFanBoard& board = CCorvantaFanBoard::getInstance();
    for (int f = 0; f < 3; ++f) hw.i2c.fanController[0]->setTach(f, 120);
    EXPECT_EQ(scan().find("Fan Board"), std::string::npos);
    EXPECT_EQ(board.getState(), CCorvantaFanBoard::kStateStartup);
    std::string out;
    for (int i = 0; i < 4 && board.getState() != CCorvantaFanBoard::kStateRunning; ++i) {
        testsupport::passFanBoardTimer();
        out += scan();
    }
    const size_t detected = out.find("Fan Board detected, initializing and spinning-up fans\n");
    ASSERT_NE(detected, std::string::npos) << out;
    EXPECT_GT(out.find("Fan Board initialized, running\n"), detected) << out;
    EXPECT_NE(out.find("Fan Board initialized, running\n"), std::string::npos) << out;
    EXPECT_EQ(board.getFanState(2), CCorvantaFanBoard::kFanRunningOK);
    EXPECT_EQ(hw.i2c.fanController[0]->reg(0x02), 0x2A);
}

TEST_F(Chassis, QuickStartGroupsBoardsOfOneType) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(3, 0x61, 0);
    hw.boards.plug(4, 0x31, 0);
    hw.boards.plug(5, 0x77, 1);         // unknown: left to the monitoring
    hw.boards.plug(6, 0x31, 0, false);  // no power good
    bool ok = false;
    std::string out = startControlProcessor(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(linesStartingWith(out, {"---", "["}),
              "---Board detected in slot A\n---Board detected in slot C\n[set of 0x31:0 from slot 2]\n"
              "---Board detected in slot B\n[set of 0x61:0 from slot 3]\n"
              "---Mix Effects in slot A quickstarted successfully\n"
              "---Mix Effects in slot B quickstarted successfully\n"
              "---Mix Effects in slot C quickstarted successfully\n")
        << out;
    EXPECT_EQ(count(out, "---Board detected"), 3u);
    // A small frame: two positions, both fitted.
    EXPECT_NE(out.find("2 (out of 2 possible) power supply units present\n"), std::string::npos) << out;
    EXPECT_TRUE(chassis->quickStartDone());
    for (uint16_t slot : {2, 3, 4}) EXPECT_EQ(state(slot), CCorvantaChassis::kOperational) << slot;
    EXPECT_EQ(state(5), CCorvantaChassis::kEmpty);
    EXPECT_EQ(state(6), CCorvantaChassis::kEmpty);
    ASSERT_NE(chassis->getSlotAssignment(1), nullptr);
    EXPECT_STREQ(chassis->getSlotAssignment(1)->getBoardName(), "Controller");
    EXPECT_EQ(chassis->getBoardCount(), 4u);
    EXPECT_EQ(chassis->getSlotAssignment(3)->getVideoStandard().mStandardIndex, 10);

    // The first scan builds the unknown board as a placeholder and starts
    // waiting for the unpowered one.
    out = scan();
    EXPECT_NE(out.find("--Board in slot 5 has id 0x0077 and ver 0x1\n\nUnrecognized board type and version: 0x0077, 1 "
                       "in slot D\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("--Unknown type in slot D already operational\n"), std::string::npos) << out;
    EXPECT_NE(chassis->getSlotAssignment(5)->statusLine().find(" D   ok     0077 01  error Unknown type"),
              std::string::npos);
    EXPECT_EQ(state(6), CCorvantaChassis::kDetected);
}

TEST_F(Chassis, ControllerIdentityDecidesTheStart) {
    struct Case {
        uint16_t identity;
        bool result;
        const char* text;
    } cases[] = {
        {0x3101, false, "\nCorvanta control processor board id, 0x0031, unsupported\nNo object created\n"},
        {0x3003, false, "\nCould not create control processor object\n"},  // no row for version 3
        {0x6000, true, "Memory Size: 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::StdoutCapture quiet;
        chassis.reset(new TestChassis());
        quiet.text();
        hw.cpuControl.poke(sim::CpuBoardControl::kControllerIdentity, c.identity);
        bool ok = !c.result;
        std::string out = startControlProcessor(&ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(chassis->getSlotAssignment(1) != nullptr, c.result);
    }
}

// A board that can never be built ends the quick start: its slot is not
// taken again. The start runs under a deadline, as a loop would never end.
TEST_F(Chassis, QuickStartEndsWhenBoardsCannotBeBuilt) {
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(3, 0x31, 0);
    hw.boards.plug(4, 0x61, 0);
    CVirtualBoard::sFailAllocation = true;
    const uint16_t slots[] = {2, 3, 4, 5, 6};
    std::atomic<bool> done{false};
    testsupport::StdoutCapture out;
    std::thread start([&] {
        chassis->quickStart(slots, 5);
        done = true;
    });
    if (!testsupport::waitUntil([&] { return done.load(); })) {
        std::fprintf(stderr, "the quick start never ended\n");
        std::_Exit(1);
    }
    start.join();
    std::string text = out.text();
    for (char letter : {'A', 'B', 'C'})
        EXPECT_EQ(
            count(text, std::string("QuickStart: board object for slot ") + letter + " not created, skipping it\n"), 1u)
            << text;
    EXPECT_NE(text.find("CVirtualBoard::create: Unable to create a Mix Effects\n"), std::string::npos);
    for (uint16_t slot : {2, 3, 4}) EXPECT_EQ(state(slot), CCorvantaChassis::kEmpty);
    EXPECT_EQ(chassis->getBoardCount(), 0u);
    // The monitoring tries again, and says so.
    chassis->monitorBoards();  // the flag: this runs the quick start
    std::string again = scan();
    EXPECT_NE(again.find("--(1)Could not allocate board object for slot A, resetting monitoring state\n"),
              std::string::npos)
        << again;
    CVirtualBoard::sFailAllocation = false;
    again = scan();
    EXPECT_NE(again.find("--Mix Effects in slot A already operational\n"), std::string::npos) << again;
}

// One slot followed scan by scan: each step acts on the simulated board,
// then one scan runs.
TEST_F(Chassis, SlotStateFollowsTheBoard) {
    using Act = std::function<void(TestChassis&, sim::SlotBoards&)>;
    const Act nothing = [](TestChassis&, sim::SlotBoards&) {};
    const Act plugPowered = [](TestChassis&, sim::SlotBoards& b) { b.plug(2, 0x31, 0); };
    const Act plugUnpowered = [](TestChassis&, sim::SlotBoards& b) { b.plug(2, 0x31, 0, false); };
    const Act powerUp = [](TestChassis&, sim::SlotBoards& b) { b.powerUp(2); };
    const Act powerLoss = [](TestChassis&, sim::SlotBoards& b) { b.powerLoss(2); };
    const Act unplug = [](TestChassis&, sim::SlotBoards& b) { b.unplug(2); };
    struct Step {
        Act act;
        uint32_t state;
        const char* text;  // the scan's monitoring lines for the slot
        const char* name;  // of the slot's board, "" none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"power at once",
         {{plugPowered, 2,
           "--Board detected in slot A\n--Board in slot 2 has id 0x0031 and ver 0x0\n"
           "--Mix Effects in slot A already operational\n",
           "Mix Effects"}}},
        {"power on the third scan",
         {{plugUnpowered, 1, "--Board detected in slot A\n", ""},
          {nothing, 1, "", ""},
          {powerUp, 2, "--Board in slot 2 has id 0x0031 and ver 0x0\n--Mix Effects in slot A now operational\n",
           "Mix Effects"}}},
        {"never powered",
         {{plugUnpowered, 1, "--Board detected in slot A\n", ""},
          {nothing, 1, "", ""},
          {nothing, 1, "", ""},
          {nothing, 1, "", ""},
          {nothing, 1, "", ""},
          {nothing, 3, "--PowerOk timeout for slot A, Power fail\n", "Power fail"},
          {nothing, 3, "", "Power fail"},
          {unplug, 0, "--Power fail removed from slot A\n", ""}}},
        {"power lost and restored",
         {{plugPowered, 2, nullptr, "Mix Effects"},
          {powerLoss, 3, "--Power failure for slot A, Mix Effects\n", "Mix Effects"},
          {powerUp, 2, "--Board in slot 2 has id 0x0031 and ver 0x0\n--Mix Effects in slot A now operational\n",
           "Mix Effects"}}},
        {"pulled while operational",
         {{plugPowered, 2, nullptr, "Mix Effects"}, {unplug, 0, "--Mix Effects removed from slot A\n", ""}}},
        {"pulled while waiting", {{plugUnpowered, 1, nullptr, ""}, {unplug, 0, "--Board removed from slot A\n", ""}}},
        {"unknown state with a board",
         {{plugPowered, 2, nullptr, "Mix Effects"},
          {[](TestChassis& c, sim::SlotBoards&) { c.setState(2, 7); }, 0,
           "--Unknown state, 7 for Mix Effects in slot A, resetting monitoring state\n", ""}}},
        {"unknown state without one",
         {{[](TestChassis& c, sim::SlotBoards&) { c.setState(2, 9); }, 0,
           "--Unknown state, 9 for slot A, resetting monitoring state\n", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            testsupport::StdoutCapture quiet;
            chassis.reset(new TestChassis());
            hw.boards.unplug(2);
            chassis->monitorBoards();  // the quick start, over empty slots
        }
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++n);
            CVirtualBoard* before = chassis->getSlotAssignment(2);
            s.act(*chassis, hw.boards);
            std::string out = scan();
            EXPECT_EQ(state(2), s.state);
            if (s.text) {
                EXPECT_EQ(linesStartingWith(out, {"--"}), s.text) << out;
            }
            CVirtualBoard* board = chassis->getSlotAssignment(2);
            EXPECT_EQ(chassis->getSlotMonitor(2).mBoard, board);
            EXPECT_EQ(board ? board->getBoardName() : "", std::string(s.name));
            // In states 2 and 3 the monitored list holds the slot's board
            // and the controller-less chassis nothing else.
            EXPECT_EQ(chassis->getBoardCount(), board ? 1u : 0u);
            if (s.state == 3) {
                auto* placeholder = dynamic_cast<CPowerFailBoard*>(board);
                ASSERT_NE(placeholder, nullptr);
                EXPECT_EQ(placeholder->getBoardId(), std::string(s.name) == "Power fail" ? 0xFFFF : 0x31);
            }
            if (s.state == 2 && before && before != board) {
                EXPECT_EQ(dynamic_cast<CPowerFailBoard*>(board), nullptr);  // a new board, not the placeholder
            }
        }
    }
}

TEST_F(Chassis, SlotAssignmentsRefuseUnknownSlots) {
    std::unique_ptr<CVirtualBoard> board(CVirtualBoard::create(0x31, 0, {0xA0800000, 2}));
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { chassis->assignToSlot(0, board.get()); },
         "CCorvantaChassis::assignToSlot() unknown slot number, 0, for Mix Effects board\n"},
        {[&] { chassis->assignToSlot(7, board.get()); },
         "CCorvantaChassis::assignToSlot() unknown slot number, 7, for Mix Effects board\n"},
        {[&] { chassis->assignToSlot(3, nullptr); },
         "CCorvantaChassis::assignToSlot() attempt to assign NULL pBoard to slot 3\n"},
        {[&] { chassis->getSlotAssignment(0); }, "CCorvantaChassis::getSlotAssignment() unknown slot number, 0\n"},
        {[&] { chassis->removeSlotAssignment(9); },
         "CCorvantaChassis::removeSlotAssignment() unknown slot number, 9\n"},
        {[&] { chassis->stopBoardMonitoring(board.get()); },
         "CVirtualChassis::stopBoardMonitoring() Mix Effects not found in list"},
    };
    for (const Case& c : cases) {
        testsupport::StdoutCapture out;
        c.call();
        EXPECT_EQ(out.text(), c.text);
    }
    for (uint16_t slot = 1; slot <= 6; ++slot) EXPECT_EQ(chassis->getSlotAssignment(slot), nullptr);
    std::string path;
    EXPECT_TRUE(chassis->getFPGAFilePath(path, "qxsynca.rbf"));
    EXPECT_EQ(path, "c:\\FPGA\\qxsynca.rbf");
    chassis->getFPGAFilePath(path, "");
    EXPECT_EQ(path, "c:\\FPGA\\");
}

// Which of the two root items the tree holds now.
std::string updatesItem() {
    static CMenuCallback probe;
    testsupport::StdoutCapture quiet;
    for (const char* name : {"DisableAllUpdates", "EnableAllUpdates"})
        if (CMenuTree::instance().changeMenuNodeState(0, name, CMenuItem("D", name, &probe))) return name;
    return "";
}

TEST_F(Chassis, UpdateSwitchChangesTheRootItemOnce) {
    EXPECT_EQ(CVirtualChassis::registeredCount(), 1u);
    EXPECT_EQ(updatesItem(), "DisableAllUpdates");
    chassis->disableAllUpdates();
    {
        testsupport::StdoutCapture out;
        chassis->disableAllUpdates();
        EXPECT_EQ(out.text(), "");  // no item to change a second time
    }
    EXPECT_EQ(updatesItem(), "EnableAllUpdates");
    chassis->enableAllUpdates();
    chassis->enableAllUpdates();
    EXPECT_EQ(updatesItem(), "DisableAllUpdates");
}

// A console session switches every board's updates while the monitor loop
// pulls and plugs a board again and again: the walk and the removal meet
// under the monitoring lock.
struct ChassisThreads : Chassis {};

TEST_F(ChassisThreads, UpdatesSwitchedWhileASlotIsPulled) {
    hw.boards.plug(3, 0x31, 0);
    testsupport::StdoutCapture quiet;
    chassis->monitorBoards();  // quick start of slot 3
    std::atomic<bool> stop{false};
    std::thread console([&] {
        while (!stop) {
            chassis->disableAllUpdates();
            chassis->enableAllUpdates();
            chassis->getSlotAssignment(2);
            // The monitoring lock is not fair: without a pause between rounds
            // this thread takes it back at once and the pulls starve.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0)
            hw.boards.plug(2, 0x31, 0);
        else
            hw.boards.unplug(2);
        chassis->monitorBoards();
    }
    stop = true;
    console.join();
    EXPECT_EQ(state(2), CCorvantaChassis::kEmpty);
    EXPECT_EQ(state(3), CCorvantaChassis::kOperational);
    EXPECT_EQ(chassis->getBoardCount(), 1u);
}

}  // namespace
