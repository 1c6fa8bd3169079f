// The frame's tally relays: bits in the host-interface images of the five
// M/E board positions (service 17, keys 0 to 4), which the image transfer
// takes to the boards with their other registers. Relay n (1-based) lies in
// instance (n - 1) / 24 at position (n - 1) mod 24: positions 0 to 15 are
// word 4 of the window, 16 to 23 the low byte of word 5 (whose high byte
// holds the GPI outputs of that instance).
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/FPGAIOServices.h"

class CTallyRelayServices {
public:
    static constexpr int kNumInstances = 5;
    static constexpr uint16_t kService = 17;
    // Four relay boards of 24: relays 1 to 96.
    static constexpr int kNumRelays = 96;

    // Opens the five windows; an instance without an image stays closed,
    // silently, and its relays change nothing.
    CTallyRelayServices();
    ~CTallyRelayServices();
    CTallyRelayServices(const CTallyRelayServices&) = delete;
    CTallyRelayServices& operator=(const CTallyRelayServices&) = delete;

    // The program-wide service, made on first use.
    static CTallyRelayServices& instance();

    int getRelayCount() const { return kNumRelays; }
    // Relays outside 1 to 96 change nothing.
    void setRelay(int n);
    void clearRelay(int n);
    bool isRelaySet(int n) const;
    // Word k counted from 1: word 4 of instance (k - 1) / 2 for odd k, word 5
    // for even k; the whole word is replaced.
    void writeRelayWord(int k, uint16_t value);
    bool isInstanceOpen(int i) const { return i >= 0 && i < kNumInstances && mWindows[i]; }

private:
    uint8_t* wordOf(int n, uint16_t& mask) const;

    CFPGA_IOServices mHandles[kNumInstances];
    uint8_t* mWindows[kNumInstances] = {};
};
