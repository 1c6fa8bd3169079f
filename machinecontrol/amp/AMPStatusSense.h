// The status-sense reply of an AMP channel as status word bits (bit 0 cue-up
// complete, bit 12 the inverse of byte 3 bit 0, bit 19 loop mode, bit 20
// local) and the timecode mode that byte 13 reports.
#pragma once

#include <cstdint>

constexpr uint32_t kAMPStatusLocal = 1u << 20;

struct AMPStatusChange {
    bool wentOffline = false;   // bit 20 rose
    bool wentOnline = false;    // bit 20 fell
    bool modeChanged = false;   // reportedMode took a new value
};

// Reads only the count bytes given (byte 13 from a count of 14 on); nothing
// changes for a count below 1.
AMPStatusChange ampDecodeStatusSense(const uint8_t* bytes, int count, uint32_t* statusWord, uint32_t* reportedMode);
