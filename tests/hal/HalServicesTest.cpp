// The HAL interface's base versions, and the services the frame's HAL makes
// when it is constructed: their order, what a missing one does, and the
// per-field calls that go through them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hal/Hal.h"
#include "hal/MainHal.h"
#include "tests/support/TestSupport.h"

namespace {

// A HAL of the interface alone: its enables are a word the test reads.
struct BaseHal : cHal {
    explicit BaseHal(int standard = 3) : cHal(standard) {}
    uint16_t readInterruptEnables() override { return enables; }
    void writeInterruptEnables(uint16_t value) override {
        enables = value;
        // Counted so that a case can tell a write of an unchanged word from no write at all.
        ++writes;
    }
    uint16_t enables = 0;
    int writes = 0;
};

// Source n uses bit n + 9: source 3 turns 0x0001 into 0x1001, and clearing source 6 turns 0xFFFF
// into 0x7FFF.
TEST(HalInterface, SourcesThreeToSixAreBitsTwelveToFifteenOfTheEnables) {
    struct Case {
        bool enable;
        int source;
        uint16_t before, after;
        // 0 for sources 2, 7 and -1: outside 3 to 6 the register must not even be rewritten with
        // its own value.
        int writes;
    } cases[] = {
        {true, 3, 0x0001, 0x1001, 1},  {true, 4, 0x0000, 0x2000, 1},  {true, 5, 0x0000, 0x4000, 1},
        {true, 6, 0x00FF, 0x80FF, 1},  {false, 3, 0xFFFF, 0xEFFF, 1}, {false, 6, 0xFFFF, 0x7FFF, 1},
        {true, 2, 0x0000, 0x0000, 0},  {true, 7, 0x0000, 0x0000, 0},  {false, -1, 0xFFFF, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        // A new HAL for each case, so that the write count starts from 0.
        BaseHal hal;
        hal.enables = c.before;
        if (c.enable)
            hal.enableInterruptSource(c.source);
        else
            hal.disableInterruptSource(c.source);
        EXPECT_EQ(hal.enables, c.after) << c.enable << " " << c.source;
        EXPECT_EQ(hal.writes, c.writes) << c.enable << " " << c.source;
    }
}

TEST(HalInterface, InitCallsForTheAddressesAndSetsTheRateOfTheStandard) {
    for (int standard : {1, 3}) {
        BaseHal hal(standard);
        testsupport::StdoutCapture out;
        EXPECT_TRUE(hal.init());
        // BaseHal does not override the address step, so init() reaches the interface's own
        // version, which prints this line; init() still succeeds.
        EXPECT_EQ(out.text(), "*** cHal::setConfigurableAddresses called unexpectedly\n");
        EXPECT_EQ(hal.getFrameRate(), standard == 1 ? 50u : 60u);
        EXPECT_TRUE(hal.isInitialised());
        EXPECT_EQ(hal.readStatus(), 0u);
    }
}

// The boards the test's services stand for, and what was asked of them.
struct Board {
    std::vector<std::string> made;
    // Compared with the name in make(), so it must be set before the HAL is constructed.
    std::string refuse;  // the service not created
    // Starts all ones, so that reading 0 after construction proves that the outputs were cleared.
    uint32_t outputs = 0xFFFFFFFF;
    uint32_t inputs = 0;
    uint16_t switches = 0;
    std::vector<std::string> leds;
    std::vector<bool> indicator;
};
// The factory methods take no argument, so the services find their board through this pointer.
// They don't check it for null: it must be set for as long as a HAL holds them.
Board* gBoard = nullptr;

struct GpiOut : IHalGpiOutServices {
    // Outputs count from 1: output 4 is bit 3, mask 0x8. n must be 1 to 32, or the shift is
    // undefined.
    void setOutput(int n) override { gBoard->outputs |= 1u << (n - 1); }
    void clearOutput(int n) override { gBoard->outputs &= ~(1u << (n - 1)); }
    void clearAllOutputs() override { gBoard->outputs = 0; }
};
struct GpiIn : IHalGpiInServices {
    uint32_t readInputs() override { return gBoard->inputs; }
};
struct Leds : IHalLedServices {
    uint16_t getLedCount() const override { return 8; }
    void setLed(uint8_t n) override { gBoard->leds.push_back("on " + std::to_string(n)); }
    void clearLed(uint8_t n) override { gBoard->leds.push_back("off " + std::to_string(n)); }
    void setStatusIndicator(bool on) override { gBoard->indicator.push_back(on); }
};
struct Switches : IHalSwitchServices {
    uint16_t readSwitches() override { return gBoard->switches; }
};

struct Factory : IHalServiceFactory {
    template <class T, class I>
    std::unique_ptr<I> make(const char* name) {
        // Recorded before the refusal is decided, so a refused service still appears in the list.
        gBoard->made.push_back(name);
        return gBoard->refuse == name ? nullptr : std::unique_ptr<I>(new T());
    }
    std::unique_ptr<IHalGpiOutServices> createGpiOutServices() override {
        return make<GpiOut, IHalGpiOutServices>("GPI Out");
    }
    std::unique_ptr<IHalGpiInServices> createGpiInServices() override { return make<GpiIn, IHalGpiInServices>("GPI In"); }
    std::unique_ptr<IHalLedServices> createLedServices() override { return make<Leds, IHalLedServices>("LED"); }
    std::unique_ptr<IHalSwitchServices> createSwitchServices() override {
        return make<Switches, IHalSwitchServices>("switch");
    }
};

struct HalServices : ::testing::Test {
    Board board;
    Factory factory;
    void SetUp() override {
        gBoard = &board;
        // Drops an instance left from before, so that the next createInstance() constructs one
        // with this test's factory.
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(&factory);
    }
    void TearDown() override {
        // The instance goes first, while the factory and the board its services use are still in
        // place.
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(nullptr);
        gBoard = nullptr;
    }
    CMainHal* make() {
        // An EXPECT, because ASSERT cannot be used in a function that returns a value; callers
        // check the pointer themselves.
        EXPECT_TRUE(CMainHal::createInstance(3));
        return CMainHal::getInstance();
    }
};

TEST_F(HalServices, MadeInOrderAndTheFieldCallsGoThroughThem) {
    CMainHal* hal = make();
    ASSERT_NE(hal, nullptr);
    EXPECT_EQ(board.made, (std::vector<std::string>{"GPI Out", "GPI In", "LED", "switch"}));
    EXPECT_EQ(board.outputs, 0u);  // every output cleared once made
    {
        testsupport::StdoutCapture out;
        // A result other than 0 is success here.
        ASSERT_NE(hal->halInit(), 0);
    }
    EXPECT_EQ(board.indicator, (std::vector<bool>{true, false}));

    board.switches = 0xA5;
    EXPECT_EQ(hal->readInterruptEnables(), 0xA5);
    // The status word joins both reads: 0x5 at the latch and 0x2 at the update give 0x7.
    board.inputs = 0x5;
    hal->latchStatus();
    board.inputs = 0x2;
    hal->updateStatusAndTransfer();
    EXPECT_EQ(hal->getStatusWord(), 0x7u);

    // Output 4 pulsed for two fields: off, on, on, off after the drives.
    hal->setGpiOutputPulse(3, 2);
    // The pulse index counts from 0, so index 3 is output 4. The first drive after the request
    // still leaves it off.
    std::vector<bool> output4;
    for (int i = 0; i < 4; ++i) {
        hal->driveGpiOutputs();
        output4.push_back((board.outputs & 0x8u) != 0);
    }
    EXPECT_EQ(output4, (std::vector<bool>{false, true, true, false}));
    // Index 32, one past the last output, pulses all 32 together; they show at the second drive.
    hal->setGpiOutputPulse(32, 1);
    hal->driveGpiOutputs();
    hal->driveGpiOutputs();
    EXPECT_EQ(board.outputs, 0xFFFFFFFFu);
}

TEST_F(HalServices, EachMaskedLedIsSwitched) {
    CMainHal* hal = make();
    ASSERT_NE(hal, nullptr);
    struct Step {
        uint16_t value, mask;
        std::vector<std::string> leds;
    } steps[] = {
        {0x80, 0x80, {"on 7"}},
        {0x40, 0x40, {"on 6"}},
        {0x80, 0x80, {"on 7"}},
        {0x00, 0x81, {"off 0", "off 7"}},
        {0xFFFF, 0x0100, {}},  // beyond the eight LEDs
    };
    for (const Step& s : steps) {
        // Only the record is cleared. The HAL keeps its LED word from step to step, and a LED
        // already in the wanted state is switched again.
        board.leds.clear();
        hal->setStatusLeds(s.value, s.mask);
        EXPECT_EQ(board.leds, s.leds) << s.value << "/" << s.mask;
    }
    // The word goes 0x80, 0xC0, 0xC0, 0x40, and the mask beyond the eight LEDs leaves it at 0x40.
    EXPECT_EQ(hal->getStatusLeds(), 0x40);
}

TEST_F(HalServices, WithoutLedServicesTheHalGoesOnWithoutLeds) {
    board.refuse = "LED";
    // Opened before make(), since the message is printed during construction.
    testsupport::StdoutCapture out;
    CMainHal* hal = make();
    ASSERT_NE(hal, nullptr);
    EXPECT_EQ(out.text(), "CMainHal::CMainHal: The LED services were not created\n");
    // The switch services are still asked for after the LED ones were refused.
    EXPECT_EQ(board.made, (std::vector<std::string>{"GPI Out", "GPI In", "LED", "switch"}));
    ASSERT_NE(hal->halInit(), 0);
    hal->setStatusLeds(0xFF, 0xFF);
    EXPECT_TRUE(board.indicator.empty());
    EXPECT_TRUE(board.leds.empty());
    board.switches = 0x10;
    EXPECT_EQ(hal->readInterruptEnables(), 0x10);
}

// The others end the program with status 1 after their text (the child's
// standard output goes where the death test reads).
TEST_F(HalServices, WithoutGpiOrSwitchServicesTheProgramEnds) {
    // This style runs the test binary again for the child, which repeats SetUp and the loop up to
    // its own death test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* service : {"GPI Out", "GPI In", "switch"}) {
        board.refuse = service;
        // Matched as a regular expression against the child's standard error. Should
        // createInstance() return, the child exits with 0 and the expected status 1 fails.
        const std::string text = std::string("CMainHal::CMainHal: The ") + service + " services were not created";
        EXPECT_EXIT(
            {
                std::fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                CMainHal::createInstance(3);
                std::printf("went on\n");
                std::fflush(stdout);
                _exit(0);
            },
            ::testing::ExitedWithCode(1), text);
    }
}

}  // namespace
