// The serial channel driver's configuration and its UART port table.
#pragma once

#include <cstdint>

class CInterruptCtrl;

struct CSerialChannelConfig {
    CInterruptCtrl* mInterruptService = nullptr;
    uint32_t mBaseAddress = 0;
    uint32_t mControlAddress = 0;
    uint32_t mFlags = 0;
    bool mConfigured = false;
};

// Stores the settings and marks the driver configured.
void configureSerialChannels(CInterruptCtrl* isr, uint32_t baseAddress, uint32_t controlAddress,
                             uint32_t flags);
const CSerialChannelConfig& serialChannelConfig();

class CUart {
public:
    // Error counters, in this order: overruns, parity errors, framing
    // errors, breaks.
    uint32_t mErrorCounters[4] = {0, 0, 0, 0};
};

constexpr int kNumUartPorts = 8;
extern CUart* gUartPorts[kNumUartPorts];
