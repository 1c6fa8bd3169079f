// The chassis information services: boot switch selectors, identity texts
// and their failures, temperature banners, slots and their boards.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the chassis information services against a simulated frame, so switches, memory chips,
// temperature codes and plugged boards are set by the tests and the answers compared with fixed
// tables. SetUp() installs the hardware before it freshens the chassis memory on it. The latched
// boot switch and the configuration storage are dropped through static calls because they outlive
// the fixture and would carry one test's values into the next. Tests that need board or
// temperature answers create a chassis themselves, since several checks depend on none existing
// yet. Boards are lent to the chassis by raw pointer and taken out again before they are
// destroyed.
struct ChassisInfo : ::testing::Test {
    sim::FrameHardware hw;
    CChassisInfoServices info;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
        CChassisInfoServices::forgetLatchedBootSwitch();
    }
    void TearDown() override {
        CCorvantaNVConfigurationStorage::forgetForRestart();
        CChassisInfoServices::forgetLatchedBootSwitch();
    }
};

// A board whose state a test sets.
struct TestBoard : CFrameBoard {
    using CFrameBoard::CFrameBoard;
    // Writes the state directly, so a test can have a board that counts as configured or not
    // without going through a real configuration.
    void markOK(bool ok) { mOK = ok; }
};

// Two bytes are in play: getBootSwitch() gives the one latched at start, readBootSwitch() the one
// the switches show now. The test changes the switches after latching, so a selector whose answer
// changes must be reading the current byte.
TEST_F(ChassisInfo, BootSwitchSelectorsReadTheLatchedOrTheCurrentByte) {
    const char* const kAtStart = "S5";
    const char* const kNow = "S1, S2, S3, S4, S6, S7, S8";
    // Answers at start (S5 alone) and after the switches changed to every
    // other one.
    struct Case {
        // Selectors 7 and 13 turn from true to false and 8 to 12, 16 and 17 from false to true,
        // which the latched byte alone could not cause, as it stays 0x10 throughout.
        int selector;
        bool atStart, later;
    } cases[] = {
        {0, true, true},    {1, false, false}, {2, false, false}, {3, false, false}, {4, false, false},
        {5, false, false},  {6, true, true},   {7, true, false},  {8, false, true},  {9, false, true},
        {10, false, true},  {11, false, true}, {12, false, true}, {13, true, false}, {14, false, false},
        {15, false, false}, {16, false, true}, {17, false, true},
    };
    testsupport::SettingsGuard g{{"boot_switches", kAtStart}};
    info.latchBootSwitch();
    // Switch Sn is bit n-1, so S5 alone is 1 << 4 = 0x10.
    EXPECT_EQ(info.getBootSwitch(), 0x10);
    for (const Case& c : cases) EXPECT_EQ(info.bootSwitchFcnSelected(c.selector), c.atStart) << c.selector;
    g.set("boot_switches", kNow);
    info.latchBootSwitch();  // changes nothing
    EXPECT_EQ(info.getBootSwitch(), 0x10);
    // All switches but S5 give 0xFF - 0x10 = 0xEF, while the latched byte on the line before is
    // still 0x10.
    EXPECT_EQ(info.readBootSwitch(), 0xEF);
    for (const Case& c : cases) EXPECT_EQ(info.bootSwitchFcnSelected(c.selector), c.later) << c.selector;
}

// Only the last unknown selector is remembered, not every one seen. Asking 18, 18 prints one line,
// but 18, 19, 18 prints three because 19 replaced 18 in between.
TEST_F(ChassisInfo, AnUnknownSelectorIsReportedOncePerNewValue) {
    const std::string text18 =
        "CChassisInfoServices::bootSwitchFcnSelected(): Unknown boot switch selector requested (18)\n";
    const std::string text19 =
        "CChassisInfoServices::bootSwitchFcnSelected(): Unknown boot switch selector requested (19)\n";
    struct Case {
        std::vector<int> asked;
        std::string printed;
    } cases[] = {{{18, 18}, text18}, {{18, 19, 18}, text18 + text19 + text18}};
    for (const Case& c : cases) {
        info.bootSwitchFcnSelected(5);  // a known one forgets nothing
        // Makes 100 the last unknown value, so the first 18 of the row counts as new. Without it
        // the second row would start with 18 still remembered from the first and lose its first
        // line. It is asked before the capture starts, which keeps its own message out of the
        // comparison.
        info.bootSwitchFcnSelected(100);
        testsupport::StdoutCapture out;
        for (int s : c.asked) EXPECT_FALSE(info.bootSwitchFcnSelected(s));
        EXPECT_EQ(out.text(), c.printed);
    }
}

// Walks the texts through three states: erased memory, texts as long as or longer than their
// field, and an emptied field.
TEST_F(ChassisInfo, IdentityTextsFitTheirFields) {
    char text[CChassisInfoServices::kTextBufferSize];
    {
        testsupport::StdoutCapture out;
        // Erased memory is not a failure: the getters return true and supply a default. The name
        // and location getters also print that they did so, whereas the password getter stays
        // silent, which is why the expected output has two lines for three calls.
        EXPECT_TRUE(info.getSystemName(text, sizeof text));  // erased
        EXPECT_STREQ(text, "SystemA");
        EXPECT_TRUE(info.getLocation(text, sizeof text));
        EXPECT_STREQ(text, "");
        EXPECT_TRUE(info.getEICPassword(text, sizeof text));
        EXPECT_STREQ(text, "");
        EXPECT_EQ(out.text(),
                  "CChassisInfoServices::getSystemName: found 0xFFFF, returning \"SystemA\"\n"
                  "CChassisInfoServices::getLocation: found 0xFFFF, returning \"\"\n");
    }
    // The text has 20 letters and the field 16, so the setter succeeds and reading back ends at P,
    // the 16th letter.
    ASSERT_TRUE(info.setLocation("ABCDEFGHIJKLMNOPQRST"));
    ASSERT_TRUE(info.setSystemName("Studio B"));
    // Exactly 16 characters, the longest text that is kept whole. It must still come back as a
    // terminated string.
    ASSERT_TRUE(info.setEICPassword("0123456789abcdef"));
    EXPECT_TRUE(info.getLocation(text, sizeof text));
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNOP");
    EXPECT_TRUE(info.getSystemName(text, sizeof text));
    EXPECT_STREQ(text, "Studio B");
    EXPECT_TRUE(info.getEICPassword(text, sizeof text));
    EXPECT_STREQ(text, "0123456789abcdef");
    // Five bytes hold four characters and the terminator, so "Studio B" is cut to "Stud" and the
    // call still returns true.
    char small[5];
    EXPECT_TRUE(info.getSystemName(small, sizeof small));
    EXPECT_STREQ(small, "Stud");
    // An empty text is a valid value and must replace the 16 characters stored before, leaving
    // none of them behind.
    ASSERT_TRUE(info.setLocation(""));
    EXPECT_TRUE(info.getLocation(text, sizeof text));
    EXPECT_STREQ(text, "");
}

TEST_F(ChassisInfo, FailedWritesAreReportedAndThePasswordNeverPrinted) {
    // Both the identity chips and the controller's EEPROM are made absent, so that each of the
    // four setters below fails.
    for (auto& chip : hw.i2c.identityEeprom) chip->setAbsent(true);
    hw.i2c.controllerEeprom->setAbsent(true);
    testsupport::StdoutCapture out;
    EXPECT_FALSE(info.setSystemName("x"));
    EXPECT_FALSE(info.setAssetTag("x"));
    EXPECT_FALSE(info.setLocation("x"));
    EXPECT_FALSE(info.setEICPassword("hush"));
    char text[CChassisInfoServices::kTextBufferSize];
    // The result is ignored on purpose: the point is that reading the password from absent chips
    // adds nothing to the captured output. The exact comparison below also proves that "hush" is
    // not printed.
    info.getEICPassword(text, sizeof text);
    EXPECT_EQ(out.text(),
              "CChassisInfoServices::setSystemName(): Sytem name not set\n"
              "CChassisInfoServices::setAssetTag(): Asset tag not set\n"
              "CChassisInfoServices::setLocation(): Location not set\n"
              "CChassisInfoServices::setEICPassword(): EIC password not set\n");
}

// The banners depend on the previous call's level, so the order of the calls matters as much as
// the codes themselves.
TEST_F(ChassisInfo, TemperatureBannersOncePerEntryAndTheFanSpeed) {
    const std::string tooHot =
        "**\nCHASSIS TEMPERATURE TOO HOT\nVerify cooling fan operation and unobstructed airflow\n**\n";
    const std::string hot = "**\nChassis temperature hot\nVerify cooling fan operation and unobstructed airflow\n**\n";
    CTemperatureStatus status;
    // A too hot code is set before there is a chassis, so the level 0 and "Cool" that follow show
    // that the code was not used.
    hw.xpt.setTemperatureCode(7);
    // A chassis left registered by another test would make the next check meaningless, so this
    // stops the test at once.
    ASSERT_EQ(CVirtualChassis::registeredCount(), 0u);
    EXPECT_FALSE(info.getChassisTemperature(status));  // no chassis yet
    EXPECT_EQ(status.mLevel, 0);
    EXPECT_STREQ(status.mText, "Cool");
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    EXPECT_TRUE(info.getChassisTemperature(status));
    EXPECT_EQ(status.mLevel, 0);  // the map is not initialised: no code yet
    {
        testsupport::StdoutCapture quiet;
        CXptMapImage::instance().initialise();  // as the controller's start does
    }
    // The codes of the controller's crosspoint block, read through its map.
    struct Case {
        // A banner is printed on entering a level, not on staying in it. In 7, 5, 7 the step down
        // to 5 arms the banner again, so it appears twice. In 15, 6 the fall from too hot to hot
        // is an entry too and prints the second banner. Codes 5, 4 and 2 print none and only lower
        // the fan speed, to 3, 2 and 1.
        std::vector<uint8_t> codes;
        std::string printed;
        uint16_t lastSpeed;
        const char* lastName;
    } cases[] = {
        {{7, 7}, tooHot, 4, "Too Hot"},
        {{7, 5, 7}, tooHot + tooHot, 4, "Too Hot"},
        {{15, 6}, tooHot + hot, 4, "Hot"},
        {{6, 6, 4}, hot, 2, "Normal"},
        {{5}, "", 3, "Warm"},
        {{2}, "", 1, "Cool"},
    };
    for (const Case& c : cases) {
        // The row before may have ended in a hot level: the first ends at 7 and the second begins
        // at 7, so without this step the second would print one banner instead of two. It is done
        // before the capture starts.
        hw.xpt.setTemperatureCode(0);
        info.getChassisTemperature(status);  // leaves the hot levels: both banners armed
        testsupport::StdoutCapture out;
        for (uint8_t code : c.codes) {
            hw.xpt.setTemperatureCode(code);
            EXPECT_TRUE(info.getChassisTemperature(status));
        }
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_STREQ(status.mText, c.lastName);
        // The temperature query itself sets the desired speed on the shared fan board, so the
        // value seen here belongs to the last code of the row.
        EXPECT_EQ(CCorvantaFanBoard::instance().getDesiredSpeed(), c.lastSpeed);
    }
    chassis.reset();
}

TEST_F(ChassisInfo, SlotsAndTheBoardsInThem) {
    // Slot numbers here count from 0: 0 is the controller, 5 the option slot, and 6 the first one
    // out of range. Out of range is answered with a blank or a fixed name rather than an error.
    EXPECT_EQ(info.getSlotLetter(5), 'O');
    EXPECT_EQ(info.getSlotLetter(6), ' ');
    EXPECT_EQ(info.getSlotName(1), "ProgramPreset");
    EXPECT_EQ(info.getSlotName(6), "Illegal Slot");
    // The addresses are compared, not the texts: illegal slots 6 and 7 yield a reference to one
    // shared string.
    EXPECT_EQ(&info.getSlotName(7), &info.getSlotName(6));
    CSlotInfo slot;
    EXPECT_FALSE(info.getSlotInfo(6, slot));
    EXPECT_TRUE(info.getSlotInfo(0, slot));
    // Presence and power are reported even without a chassis, while the state text below depends
    // on an assigned board.
    EXPECT_TRUE(slot.mPresent && slot.mPowerOK);
    EXPECT_STREQ(slot.mSlotName, "Controller");
    EXPECT_STREQ(slot.mStateText, "Not Present");  // no chassis: no board assigned

    // The flag is static and is set before createInstance() so that it is in force while the
    // chassis is made. It is cleared again at the end because it would otherwise reach later
    // tests.
    CCorvantaChassis::sNoBoardImages = true;
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    // M/E 0 sits in slot 2 (chassis slot 3); the board's version decides
    // between an M/E board and an input expander.
    struct Case {
        // The rows sit on both sides of the boundary: 0x50 is the expander and 0x4F still an M/E
        // board. The third row shows that a board that is not OK counts as neither, whatever its
        // version.
        uint8_t version;
        bool ok;
        bool expander, meBoard;
        const char* state;
    } cases[] = {
        {0x50, true, true, false, "Configured"},
        {0x4F, true, false, true, "Configured"},
        {0x50, false, false, false, "Unconfigured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        hw.boards.plug(3, 0x31, c.version);
        // Declared before the board, which is given its address, so that it is destroyed after it.
        const CBoardTypeInfo row = {0x31, c.version, 0, "Board", nullptr, nullptr};
        TestBoard board({0, 3});
        board.setBoardTypeInfo(&row, nullptr);
        board.markOK(c.ok);
        chassis->assignToSlot(3, &board);
        EXPECT_EQ(info.isInputExpanderConfigured(0), c.expander);
        EXPECT_EQ(info.isMEBoardConfigured(0), c.meBoard);
        EXPECT_FALSE(info.isInputExpanderConfigured(7));  // no slot
        // The information services count slots one lower than the chassis, so index 2 here is the
        // board assigned to chassis slot 3.
        ASSERT_TRUE(info.getSlotInfo(2, slot));
        EXPECT_STREQ(slot.mStateText, c.state);
        EXPECT_EQ(slot.mRevision, c.version);
        EXPECT_EQ(slot.mBoardID, 0x31);
        // The board lives on the stack of this iteration, so the chassis must let go of its
        // address before the iteration ends.
        chassis->removeSlotAssignment(3);
    }
    EXPECT_FALSE(info.isOptionSlotMEBoardConfigured());
    chassis.reset();
    CCorvantaChassis::sNoBoardImages = false;
}

// The frame size is the number of configured M/E boards in slots A to D:
// an input expander, an unconfigured board and the option slot's board add
// nothing.
TEST_F(ChassisInfo, TheFrameSizeCountsTheConfiguredMEBoards) {
    EXPECT_EQ(info.getFrameSize(), 0);  // no chassis: no board assigned
    CCorvantaChassis::sNoBoardImages = true;
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    // Per slot A, B, C, D, O (chassis slots 2 to 6): "M" an M/E board, "X"
    // an input expander, "U" an M/E board that did not configure, "-" none.
    struct Case {
        // In "UMXM-" only the boards in B and D count, giving 2. "MMMMM" stays at 4 because the
        // last place is the option slot, which also makes "----M" 0.
        const char* slots;
        int size;
    } cases[] = {
        {"-----", 0}, {"M----", 1}, {"M-M--", 2}, {"-MMM-", 3}, {"MMMM-", 4},
        {"MMMMM", 4}, {"----M", 0}, {"UMXM-", 2}, {"XXXXM", 0},
    };
    // Both rows share the identifier 0x31 and differ only in version, 0x00 against 0x50. They
    // stand outside the loop so that they outlive the boards pointing at them.
    const CBoardTypeInfo kMe = {0x31, 0x00, 0, "Board", nullptr, nullptr};
    const CBoardTypeInfo kExpander = {0x31, 0x50, 0, "Board", nullptr, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        std::vector<std::unique_ptr<TestBoard>> boards;
        for (uint16_t slot = 2; slot <= 6; ++slot) {
            const char kind = c.slots[slot - 2];
            if (kind == '-') {
                // Removes from the simulated hardware what an earlier row may have plugged into
                // this slot, so hardware and assignments agree.
                hw.boards.unplug(slot);
                continue;
            }
            const CBoardTypeInfo& row = kind == 'X' ? kExpander : kMe;
            hw.boards.plug(slot, uint8_t(row.mId), row.mVersion);
            // Each board is a separate heap object because the chassis keeps working with its
            // address: growing the vector moves the pointers, not the boards.
            boards.emplace_back(new TestBoard(CBoardLocation{0, slot}));
            boards.back()->setBoardTypeInfo(&row, nullptr);
            boards.back()->markOK(kind != 'U');
            chassis->assignToSlot(slot, boards.back().get());
        }
        EXPECT_EQ(info.getFrameSize(), c.size);
        // Has to happen before the vector goes out of scope and deletes the boards. All five slots
        // are cleared, including those this row left empty.
        for (uint16_t slot = 2; slot <= 6; ++slot) chassis->removeSlotAssignment(slot);
    }
    chassis.reset();
    CCorvantaChassis::sNoBoardImages = false;
}

}  // namespace
