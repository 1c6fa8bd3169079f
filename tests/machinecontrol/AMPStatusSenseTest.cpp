/*
 * Checks how a status reply's bytes become a status word, a mode and change flags. The decoder
 * updates the caller's word and mode in place and derives the changes from their previous values,
 * so the second test carries both from step to step.
 */
#include "machinecontrol/amp/AMPStatusSense.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AmpStatusSense, ReadsOnlyTheBytesGivenAndReportsChanges) {
    // Every byte's bits set where they matter; the count decides which are
    // read. Byte 13 reports Time of Day.
    std::vector<uint8_t> all(16, 0);
    all[0] = 0x01;
    all[2] = 0x01;
    all[3] = 0x00;
    all[4] = 0x20;
    all[13] = 0x01;
    for (int count = 0; count <= 15; ++count) {
        std::vector<uint8_t> bytes(all.begin(), all.begin() + count);  // nothing past the count exists
        uint32_t word = 0, mode = 4;
        const AMPStatusChange change = ampDecodeStatusSense(bytes.data(), count, &word, &mode);
        uint32_t expected = 0;
        if (count >= 1) expected |= kAMPStatusLocal;
        if (count > 2) expected |= 1u << 0;
        // Byte 3 is zero and still raises bit 12, so a missing byte must not be read as zero: with
        // a count of 3 the bit stays clear.
        if (count > 3) expected |= 1u << 12;
        if (count > 4) expected |= 1u << 19;
        EXPECT_EQ(word, expected) << count;
        EXPECT_EQ(change.wentOffline, count >= 1) << count;
        EXPECT_EQ(mode, count > 13 ? 8u : 4u) << count;
        EXPECT_EQ(change.modeChanged, count > 13) << count;
    }
}

TEST(AmpStatusSense, GoesOfflineAndOnlineOnTheChangesOnly) {
    const struct {
        uint8_t b0;
        bool offline, online;
    } steps[] = {{0x01, true, false}, {0x01, false, false}, {0x00, false, true}, {0x00, false, false}};
    uint32_t word = 0, mode = 0;
    for (const auto& s : steps) {
        const AMPStatusChange change = ampDecodeStatusSense(&s.b0, 1, &word, &mode);
        EXPECT_EQ(change.wentOffline, s.offline);
        EXPECT_EQ(change.wentOnline, s.online);
    }
    const struct {
        uint8_t b13;
        uint32_t mode;
    } modes[] = {{0x01, 8}, {0x08, 2}, {0x18, 2}, {0x10, 4}, {0x20, 1}, {0x02, 0}};
    // When several mode bits are set, 0x08 wins over 0x10: 0x18 gives 2, not 4. A byte with no
    // known mode bit, such as 0x02, gives 0.
    for (const auto& m : modes) {
        std::vector<uint8_t> bytes(14, 0);
        bytes[13] = m.b13;
        ampDecodeStatusSense(bytes.data(), 14, &word, &mode);
        EXPECT_EQ(mode, m.mode) << int(m.b13);
    }
}

}  // namespace
