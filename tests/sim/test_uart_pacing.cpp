// The simulated UARTs at their line rate, on a clock that only the test
// moves: each character takes its frame, THRE and TEMT follow the
// transmitter, and the far end's bytes arrive a frame apart.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sim/CpuBoard.h"
#include "sim/Uart16550.h"

namespace {

enum { kData = 0, kIer = 1, kFcr = 2, kIir = 2, kLcr = 3, kLsr = 5 };

struct PacedUart {
    sim::CpuBoardControl board;
    sim::Uart16550Block block{board};
    sim::Uart16550& u = block.uart(3);
    explicit PacedUart(uint16_t divisor, uint8_t lcr) {
        block.setPacing(sim::Uart16550Block::kManual);
        u.writeRegister(kLcr, 0x80);
        u.writeRegister(kData, uint8_t(divisor));
        u.writeRegister(kIer, uint8_t(divisor >> 8));
        u.writeRegister(kLcr, lcr);
        u.writeRegister(kFcr, 0x07);
    }
    void step(int64_t ns) { block.advanceClock(std::chrono::nanoseconds(ns)); }
};

TEST(UartPacing, ACharacterTakesItsFrameBothWays) {
    const struct {
        uint16_t divisor;
        uint8_t lcr;
        int64_t frameNs;  // 7.3728 MHz / (16 x divisor), start + data + parity + stop bits
    } cases[] = {
        {12, 0x03, 260417},    // 38,400 baud, 8N1: 10 bits
        {48, 0x1E, 1145834},   // 9,600 baud, 7E2: 11 bits
        {4, 0x04, 65105},      // 115,200 baud, five data bits and 1.5 stop bits
        {0x0180, 0x03, 8333334},  // DLM counts: 1,200 baud
    };
    for (const auto& c : cases) {
        PacedUart p(c.divisor, c.lcr);
        EXPECT_EQ(p.u.frameNanoseconds(), c.frameNs) << c.divisor;
        p.u.writeRegister(kData, 0x5A);
        EXPECT_EQ(p.u.readRegister(kLsr) & 0x60, 0x20) << c.divisor;  // in the shift register
        p.step(c.frameNs - 1);
        EXPECT_TRUE(p.u.farEnd().read().empty()) << c.divisor;
        EXPECT_EQ(p.u.readRegister(kLsr) & 0x60, 0x20);
        p.step(1);
        EXPECT_EQ(p.u.farEnd().read(), std::vector<uint8_t>{0x5A}) << c.divisor;
        EXPECT_EQ(p.u.readRegister(kLsr) & 0x60, 0x60);

        p.u.farEnd().write({0xA5, 0x3C});
        p.step(c.frameNs - 1);
        EXPECT_EQ(p.u.readRegister(kLsr) & 0x01, 0) << c.divisor;
        p.step(1);
        ASSERT_EQ(p.u.readRegister(kLsr) & 0x01, 0x01) << c.divisor;
        EXPECT_EQ(p.u.readRegister(kData), 0xA5);
        EXPECT_EQ(p.u.readRegister(kLsr) & 0x01, 0);
        p.step(c.frameNs);
        EXPECT_EQ(p.u.readRegister(kData), 0x3C);
    }
}

TEST(UartPacing, ABurstLeavesAFrameApartAndThreEmptiesBeforeTemt) {
    // Eleven bytes at 38,400 baud: one goes straight to the shift register,
    // ten wait in the FIFO; the line is busy 11 frames (about 2.9 ms).
    PacedUart p(12, 0x03);
    const int64_t frame = p.u.frameNanoseconds();
    p.u.writeRegister(kIer, 0x02);
    EXPECT_EQ(p.u.readRegister(kIir) & 0x0F, 0x02);  // THR empty: asks at once
    for (uint8_t b = 1; b <= 11; ++b) p.u.writeRegister(kData, b);
    EXPECT_EQ(p.u.readRegister(kIir) & 0x0F, 0x01);
    std::vector<uint8_t> got;
    for (int k = 1; k <= 11; ++k) {
        p.step(frame);
        for (uint8_t b : p.u.farEnd().read()) got.push_back(b);
        ASSERT_EQ(got.size(), size_t(k));
        const uint8_t lsr = p.u.readRegister(kLsr) & 0x60;
        // THR empties as the last byte enters the shift register.
        EXPECT_EQ(lsr, k < 10 ? 0x00 : k == 10 ? 0x20 : 0x60) << k;
        if (k == 10) {
            EXPECT_EQ(p.u.readRegister(kIir) & 0x0F, 0x02);
        }
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(11 * frame, 2864587);

    // Past the shift register and the 16-byte FIFO a written byte is lost.
    for (int b = 0; b < 18; ++b) p.u.writeRegister(kData, uint8_t(b));
    p.step(20 * frame);
    EXPECT_EQ(p.u.farEnd().read().size(), 17u);
}

TEST(UartPacing, AFullReceiveFifoHoldsTheFarEndBack) {
    PacedUart p(4, 0x03);
    const int64_t frame = p.u.frameNanoseconds();
    std::vector<uint8_t> sent(20);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i + 1);
    p.u.farEnd().write(sent);
    p.step(40 * frame);  // room for 16 only
    std::vector<uint8_t> got;
    while (p.u.readRegister(kLsr) & 0x01) got.push_back(p.u.readRegister(kData));
    EXPECT_EQ(got.size(), 17u);  // the held one entered as the first left
    EXPECT_EQ(p.u.readRegister(kLsr) & 0x02, 0);  // no overrun
    p.step(3 * frame - 1);
    while (p.u.readRegister(kLsr) & 0x01) got.push_back(p.u.readRegister(kData));
    EXPECT_EQ(got.size(), 19u);
    p.step(1);
    while (p.u.readRegister(kLsr) & 0x01) got.push_back(p.u.readRegister(kData));
    EXPECT_EQ(got, sent);
}

}  // namespace

namespace {

// A port's set-up writes THR while the divisor is still the reset one (the
// slowest rate, about a second a character) and then sets its baud rate:
// the character on its way out finishes at the new rate, so the stream
// behind it is not held up for a second.
TEST(UartPacing, ADivisorSetUnderAShiftingCharacterTakesEffectAtOnce) {
    PacedUart p(0, 0x03);
    const int64_t slow = p.u.frameNanoseconds();
    p.u.writeRegister(kData, 0x11);  // into the shift register at the reset rate
    p.step(slow / 2);                 // half its bits have gone
    EXPECT_TRUE(p.u.farEnd().read().empty());
    p.u.writeRegister(kLcr, 0x83);
    p.u.writeRegister(kData, 48);     // 9,600 baud
    p.u.writeRegister(kIer, 0);
    p.u.writeRegister(kLcr, 0x03);
    const int64_t frame = p.u.frameNanoseconds();
    ASSERT_LT(frame * 100, slow);
    p.u.writeRegister(kData, 0x22);
    p.step(frame / 2 + 1);  // the rest of the first character, at 9,600 baud
    EXPECT_EQ(p.u.farEnd().read(), std::vector<uint8_t>{0x11});
    p.step(frame);
    EXPECT_EQ(p.u.farEnd().read(), std::vector<uint8_t>{0x22});
}

}  // namespace
