/*
 * Folds a status-sense reply into the caller's status word and timecode mode and reports what
 * changed; a short reply leaves the bits it doesn't reach as they were.
 */
#include "machinecontrol/amp/AMPStatusSense.h"

namespace {

void setBit(uint32_t* word, uint32_t bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// Byte 13: Time of Day, VITC, Tape Time or LTC, the first bit set winning.
uint32_t timecodeModeOf(uint8_t b) {
    // The order of the tests sets the priority: 0x28 has both 0x08 and 0x20 set and gives 2.
    if (b & 0x01) return 8;
    if (b & 0x08) return 2;
    if (b & 0x10) return 4;
    if (b & 0x20) return 1;
    return 0;
}

}  // namespace

AMPStatusChange ampDecodeStatusSense(const uint8_t* b, int n, uint32_t* statusWord, uint32_t* reportedMode) {
    AMPStatusChange change;
    if (n < 1) return change;
    const bool wasLocal = (*statusWord & kAMPStatusLocal) != 0;
    const bool local = (b[0] & 0x01) != 0;
    // Both edges compare with the old local bit, so it must be read before setBit overwrites it.
    change.wentOffline = local && !wasLocal;
    change.wentOnline = !local && wasLocal;
    setBit(statusWord, kAMPStatusLocal, local);
    if (n > 2) setBit(statusWord, 1u << 0, b[2] & 0x01);
    if (n > 3) setBit(statusWord, 1u << 12, !(b[3] & 0x01));
    if (n > 4) setBit(statusWord, 1u << 19, b[4] & 0x20);
    if (n > 13) {
        const uint32_t mode = timecodeModeOf(b[13]);
        change.modeChanged = mode != *reportedMode;
        *reportedMode = mode;
    }
    return change;
}
