/*
 * Holds one driver configuration for the whole program. It is handed out by reference, so a later
 * configure call shows through references taken earlier.
 */
#include "devices/SerialChannels.h"

namespace {
CSerialChannelConfig gConfig;
}

CUart* gUartPorts[kNumUartPorts] = {};

void configureSerialChannels(CInterruptCtrl* isr, uint32_t baseAddress, uint32_t controlAddress,
                             uint32_t flags) {
    gConfig.mInterruptService = isr;
    gConfig.mBaseAddress = baseAddress;
    gConfig.mControlAddress = controlAddress;
    gConfig.mFlags = flags;
    gConfig.mConfigured = true;
}

const CSerialChannelConfig& serialChannelConfig() { return gConfig; }
