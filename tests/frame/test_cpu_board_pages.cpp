// The CPU board's "I2C", power-supply and "XptMap" pages on the simulated
// chassis, driven through scripted sessions that show each prompt.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/CpuBoardMenu.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// Plays a list of typed answers to the CPU board's console pages and checks both the text shown
// and the simulated hardware behind it. Script supplies the print and read callbacks of a
// CConsoleIO and gathers output, prompts and answers in one string, in the order a user would see
// them. The fixture installs the hardware and run() plays one session from a page's entry to its
// return. Selections made in a page outlive the session, so tests that loop over cases reset them
// where a case depends on the starting choice.
struct Script {
    std::deque<std::string> lines;
    std::string out;
    // The callbacks are plain functions with an integer context, so the object's address travels
    // through it and of() turns it back. The Script must outlive the CConsoleIO that holds this
    // value.
    uintptr_t ctx() { return reinterpret_cast<uintptr_t>(this); }
    static Script& of(uintptr_t c) { return *reinterpret_cast<Script*>(c); }
    static bool print(const char* text, uintptr_t c) {
        of(c).out += text;
        return true;
    }
    // The prompt is recorded before the check for an empty script, so a question nobody answered
    // still shows in the output. Returning false then stands for the end of input. The "> " added
    // here is what the prompt counts look for.
    static bool read(const char* prompt, char* buffer, size_t size, uintptr_t c) {
        Script& s = of(c);
        s.out += std::string(prompt) + "> ";
        if (s.lines.empty()) return false;
        snprintf(buffer, size, "%s", s.lines.front().c_str());
        s.out += s.lines.front() + "\n";
        s.lines.pop_front();
        return true;
    }
};

struct CpuBoardPages : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    void SetUp() override {
        hw.install();
        cpuboardpages::resetSelections();
    }
    // The page's output; ended is whether it left by its exit key with
    // every line read.
    std::string run(bool (*pageFn)(CConsoleIO*), const std::vector<std::string>& lines, bool* ended = nullptr) {
        Script s;
        s.lines.assign(lines.begin(), lines.end());
        // The same reader serves both input callbacks, so all answers come from one queue in
        // order.
        CConsoleIO io(Script::print, Script::read, Script::read, s.ctx(), 0, &CMenuTree::instance());
        const bool left = pageFn(&io);
        // Both parts are needed: a page that stops because the script ran dry has not left by its
        // key, and one that leaves early has lines remaining.
        if (ended) *ended = left && s.lines.empty();
        return s.out;
    }
};

TEST_F(CpuBoardPages, WithoutAFanBoardTheFanKeysLeaveTheBusAlone) {
    hw.cpuStatus.setFanBoardFitted(false);
    hw.i2c.lines.setLogging(true);
    // Emptied just before the session, so whatever the log holds afterwards was caused by the
    // page.
    hw.i2c.lines.clearLog(sim::I2CChassis::kFanBoard);
    bool ended = false;
    const std::string out = run(cpuboardpages::i2c, {"6", "7 5 1f", "7", "x"}, &ended);
    EXPECT_TRUE(ended) << out;
    // One message for each of the three fan keys, with or without arguments; none goes on to ask
    // for a register.
    EXPECT_EQ(testsupport::occurrences(out, "Fan Board not present\n"), 3u) << out;
    EXPECT_EQ(hw.i2c.lines.log(sim::I2CChassis::kFanBoard), "");
    hw.i2c.lines.setLogging(false);
}

TEST_F(CpuBoardPages, FanControllerPeekAndPokeTakeTheirArguments) {
    struct Case {
        std::vector<std::string> lines;
        uint8_t reg5;
        std::vector<std::string> shown;
        size_t prompts;  // "I2C> " and the page's own questions
    };
    // Arguments left out are asked for: "7 5 1f" needs two prompts, both the page's own, while "7
    // 5" adds one for the value. For "7", "5", "x" the x cancels at the value question and the
    // register keeps 0. Values are hexadecimal. After "c" the poke goes to the bottom controller,
    // so the top one still reads 0.
    const Case cases[] = {
        {{"7 5 1f", "x"}, 0x1F, {"Fan Board Controller(top)    register 5 set to 0x1f\n"}, 2},
        {{"7 5", "2a", "x"}, 0x2A, {"New value for Fan Board Controller(top)    register 5> 2a\n"}, 3},
        {{"7", "5", "x", "x"}, 0x00, {"Number of Fan Board Controller(top)    register to poke> 5\n"}, 4},
        {{"7 5 zz", "7 300 1", "6 five", "x"}, 0x00,
         {"Not a byte value: zz\n", "Not a Fan Board Controller register number: 300\n",
          "Not a Fan Board Controller register number: five\n"}, 4},
        {{"7 5 3c", "6 5", "x"}, 0x3C, {"Fan Board Controller(top)    register 5 = 0x3c\n"}, 3},
        {{"c", "7 5 44", "x"}, 0x00, {"WARNING: Small frame has only top fans\n",
                                      "Fan Board Controller(bottom) register 5 set to 0x44\n"}, 3},
    };
    for (const Case& c : cases) {
        // Back to the top controller, so that the clearing poke below reaches the register that is
        // checked.
        cpuboardpages::resetSelections();
        bool ended = false;
        // Register 5 of the top controller starts cleared.
        run(cpuboardpages::i2c, {"7 5 0", "x"});
        const std::string out = run(cpuboardpages::i2c, c.lines, &ended);
        EXPECT_TRUE(ended) << out;
        EXPECT_EQ(hw.i2c.fanController[0]->reg(5), c.reg5) << c.lines[0];
        for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        EXPECT_EQ(testsupport::occurrences(out, "> "), c.prompts) << out;
    }
    // Written by the last case; the clearing pokes went to the top controller.
    EXPECT_EQ(hw.i2c.fanController[1]->reg(5), 0x44);
}

TEST_F(CpuBoardPages, EepromReadsAtMostSixteenBytesAndTheDumpAsksBeforeEachQuarterK) {
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    hw.i2c.controllerStorage.write(0, bytes.data(), bytes.size());
    // Starts at offset 2 and asks for 40 hex bytes, yet the single row ends after 16: a2 up to b1.
    const std::string read = run(cpuboardpages::i2c, {"5", "2", "40", "x"});
    EXPECT_NE(read.find("002:  a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af b0 b1\n"), std::string::npos) << read;

    // The frame identity EEPROM holds 512 bytes.
    struct Case {
        const char* atQuarter;
        const char* last;
    };
    // The dump stops to ask at 0x100. An x there leaves 0f0 as the last row, a space carries on to
    // 1f0. The question appears once in both cases, so none follows the final byte at 0x1ff.
    for (const Case c : {Case{"x", "\n0f0:"}, Case{" ", "\n1f0:"}}) {
        cpuboardpages::resetSelections();
        bool ended = false;
        const std::string dump = run(cpuboardpages::i2c, {"e", "3", c.atQuarter, "x"}, &ended);
        EXPECT_TRUE(ended) << dump;
        EXPECT_NE(dump.find("Contents of Frame Id EEPROM :\n000:"), std::string::npos) << dump;
        EXPECT_NE(dump.find(c.last), std::string::npos) << dump;
        EXPECT_EQ(testsupport::occurrences(dump, "\n[X] exit> "), 1u) << dump;
        // The row after the expected last one must be missing: 100 after a stop, 200 after a full
        // dump.
        EXPECT_EQ(dump.find(std::string(c.last) == "\n0f0:" ? "\n100:" : "\n200:"), std::string::npos) << dump;
    }
}

TEST_F(CpuBoardPages, SupplySelectionCyclesThroughTheFramesSupplies) {
    struct Case {
        bool large;
        std::vector<std::string> shown;
    };
    // A small frame has two supplies and a large one three; the last entry repeats the first to
    // show that the selection wraps round.
    const Case cases[] = {
        {false, {">Left< Right       ", "Left >Right<       ", ">Left< Right       "}},
        {true, {">Left< Center Right", "Left >Center< Right", "Left Center >Right<", ">Left< Center Right"}},
    };
    for (const Case& c : cases) {
        hw.cpuStatus.setLargeFrame(c.large);
        cpuboardpages::resetSelections();
        std::vector<std::string> lines{"p", "+"};
        for (size_t i = 1; i < c.shown.size(); ++i) lines.push_back("p");
        lines.insert(lines.end(), {"x", "x"});
        bool ended = false;
        const std::string out = run(cpuboardpages::i2c, lines, &ended);
        EXPECT_TRUE(ended) << out;
        size_t at = 0;
        for (const std::string& s : c.shown) {
            // Searching on from the previous match keeps the order, so the repeated first entry
            // has to come from a later menu.
            at = out.find("[P] " + s + "  [S] Status\n", at);
            ASSERT_NE(at, std::string::npos) << s << "\n" << out;
            ++at;
        }
    }
}

TEST_F(CpuBoardPages, SupplyStatusAndItsChipsFailures) {
    CPowerSupplySet::instance().detectUnits();
    const uint8_t text[] = "LEFT SUPPLY\x01";
    // Twelve bytes without the terminating null. The dump's text column shows the 11 letters and a
    // dot for the unprintable \x01.
    hw.i2c.psuStorage[0].write(0, text, sizeof text - 1);
    struct Case {
        bool portAbsent, supplyAbsent;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {false, false, {"Status for Left PSU:\nDigital Register: 0x", "Temperature: ", "Voltage: ", "Current: ",
                        "LEFT SUPPLY.....\n", "IO Reg: 0x", "Left fan "}},
        {true, false, {"Could not read 8574 digital register\nTemperature: ", "Failed to get IO register contents\n"}},
        {false, true, {"Status for Left PSU:\n  not present\n"}},
    };
    for (const Case& c : cases) {
        // Both switches are set in each case, so the absent port of one does not remain for the
        // next.
        hw.i2c.psuPort[0]->setAbsent(c.portAbsent);
        hw.cpuStatus.setPowerSupplyAbsent(0, c.supplyAbsent);
        bool ended = false;
        const std::string out = run(cpuboardpages::i2c, {"p", "s", "4", "x", "x"}, &ended);
        EXPECT_TRUE(ended) << out;
        for (const std::string& shown : c.shown) EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    }
    hw.i2c.psuPort[0]->setAbsent(false);
    hw.cpuStatus.setPowerSupplyAbsent(0, false);
}

// Steps through the image lines and decides on the first that holds the name after a space. An
// image that is not listed gives false, the same answer as a disabled one.
bool imageEnabled(const std::string& name) {
    char line[200];
    for (bool more = CFPGA_IOServices::firstImageLine(line, sizeof line); more;
         more = CFPGA_IOServices::nextImageLine(line, sizeof line)) {
        const std::string text(line);
        if (text.find(" " + name) != std::string::npos) return text.find(" true ") != std::string::npos;
    }
    return false;
}

TEST_F(CpuBoardPages, XptMapSwitchesTheMapTransfer) {
    CXptMapImage::createXptImage();
    CXptMapImage::instance().initialise();
    // Shows that the image is listed and enabled, so the later false means switched off and not
    // missing.
    ASSERT_TRUE(imageEnabled("XptImage"));
    const std::string off = run(cpuboardpages::xptMap, {"d", "x"});
    EXPECT_FALSE(imageEnabled("XptImage"));
    EXPECT_NE(off.find("[D] Disable XptMap Updates            [x] Exit\nXptMap> d\n"
                       "[1] Peek             [2] Poke         [3] Block Peek\n"
                       "[D] Enable  XptMap Updates            [x] Exit\n"),
              std::string::npos)
        << off;
    // The same key switches back on, and the capital letter is accepted like the small one.
    run(cpuboardpages::xptMap, {"D", "x"});
    EXPECT_TRUE(imageEnabled("XptImage"));
    // Offset 4 is added to the map's base, 0xA08A2000, giving the address expected below. The
    // first x leaves the peek, q is an unknown key for the page, and the last x exits.
    const std::string peek = run(cpuboardpages::xptMap, {"1", "4", "x", "q", "x"});
    EXPECT_NE(peek.find("Address 0xA08A2004 contains value: 0x0084\n"), std::string::npos) << peek;
    EXPECT_NE(peek.find("Undefined Menu Selection\n"), std::string::npos) << peek;
}

}  // namespace
