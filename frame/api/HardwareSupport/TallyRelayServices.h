// The frame's tally relays: bits of words 4 and 5 of the host-interface
// images of the five M/E board positions (see HostIfWords.h). Relay n
// (1-based) lies in position (n - 1) / 24 at bit (n - 1) mod 24: bits 0 to
// 15 are word 4, 16 to 23 the low byte of word 5.
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/HostIfWords.h"

class CTallyRelayServices {
public:
    static constexpr int kNumInstances = CHostIfWords::kNumPositions;
    static constexpr uint16_t kService = CHostIfWords::kService;
    // Four relay boards of 24: relays 1 to 96.
    static constexpr int kNumRelays = 96;
    // The windows hold relays 1 to 120; numbers outside change nothing.
    static constexpr int kLastRelay = 24 * kNumInstances;

    CTallyRelayServices() = default;
    CTallyRelayServices(const CTallyRelayServices&) = delete;
    CTallyRelayServices& operator=(const CTallyRelayServices&) = delete;

    // The program-wide service, made on first use (once the chassis has
    // made the images).
    static CTallyRelayServices& instance();

    int getRelayCount() const { return kNumRelays; }
    void setRelay(int n);
    void clearRelay(int n);
    bool isRelaySet(int n) const;
    // Word k counted from 1: word 4 of instance (k - 1) / 2 for odd k, word 5
    // for even k; the whole word is replaced (for an even k with the GPI
    // outputs of that instance).
    void writeRelayWord(int k, uint16_t value);
    bool isInstanceOpen(int i) const { return mWords.isOpen(i); }

private:
    // False for a number outside the windows.
    static bool locate(int n, int& position, int& offset, uint16_t& mask);

    CHostIfWords mWords;
};
