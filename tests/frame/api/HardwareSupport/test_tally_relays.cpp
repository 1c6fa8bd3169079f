// The tally relays in the host-interface images of the M/E boards.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "tests/support/TestSupport.h"

namespace {

// Images for keys 0 to 3 only: the fifth board position has none, unless a
// chassis of the process made the boards' images, which live for the
// program.
uint8_t* windows[4];

// The keys are bound to this test's images for its run, and back to the
// chassis's host-interface images after it: the chassis binds them once for
// the program (one not made yet binds them itself).
struct TestImages {
    TestImages() {
        static const char* const names[] = {"RelayA_HostIf", "RelayB_HostIf", "RelayC_HostIf", "RelayD_HostIf"};
        static const bool made = [] {
            for (const char* name : names) CFPGA_IOServices::createTransferImage(name, 12, 0, kAfterVerticalBlanking);
            return true;
        }();
        (void)made;
        for (uint16_t i = 0; i < 4; ++i) {
            CFPGA_IOServices::bindTransferImageToService(names[i], 17, i, 12, 0, 0);
            CFPGA_IOServices handle;
            uint16_t size = 0;
            handle.openImagePtr(17, i, windows[i], size);
        }
    }
    ~TestImages() {
        testsupport::StdoutCapture quiet;
        for (uint16_t i = 0; i < 4; ++i)
            CFPGA_IOServices::bindTransferImageToService(meImageName(i + 2, "HostIf", ""), 17, i, 12, 0, 0);
    }
};

uint16_t word(int instance, int w) {
    uint16_t value = 0;
    std::memcpy(&value, windows[instance] + 2 * w, sizeof value);
    return value;
}

TEST(TallyRelays, RelaysMapOntoWordsFourAndFive) {
    TestImages images;
    testsupport::StdoutCapture out;
    CTallyRelayServices relays;
    EXPECT_EQ(out.text(), "") << "a board position without an image is no fault";
    EXPECT_EQ(relays.getRelayCount(), 96);
    EXPECT_EQ(relays.isInstanceOpen(4), CFPGA_IOServices::hasInstance(17, 4));
    struct Case {
        int relay, instance, word;
        uint16_t bit;
    } const cases[] = {
        {1, 0, 4, 0x0001}, {16, 0, 4, 0x8000}, {17, 0, 5, 0x0001}, {25, 1, 4, 0x0001},
        {88, 3, 4, 0x8000}, {89, 3, 5, 0x0001}, {96, 3, 5, 0x0080},
    };
    for (const Case& c : cases) {
        for (uint8_t* w : windows) std::memset(w, 0, 12);
        relays.setRelay(c.relay);
        EXPECT_EQ(word(c.instance, c.word), c.bit) << c.relay;
        EXPECT_TRUE(relays.isRelaySet(c.relay));
        relays.clearRelay(c.relay);
        EXPECT_EQ(word(c.instance, c.word), 0) << c.relay;
    }
    for (uint8_t* w : windows) std::memset(w, 0, 12);
    for (int n : {0, 97, -1}) relays.setRelay(n);
    for (int i = 0; i < 4; ++i)
        for (int w = 0; w < 6; ++w) EXPECT_EQ(word(i, w), 0) << "outside 1 to 96 nothing changes";

    // A relay keeps the GPI outputs of its word; a whole-word write does not.
    windows[0][11] = 0x5A;
    relays.setRelay(18);
    EXPECT_EQ(word(0, 5), 0x5A02);
    relays.clearRelay(18);
    EXPECT_EQ(word(0, 5), 0x5A00);
    relays.writeRelayWord(2, 0);
    EXPECT_EQ(word(0, 5), 0);
    relays.writeRelayWord(7, 0x1234);
    EXPECT_EQ(word(3, 4), 0x1234);
}

}  // namespace
