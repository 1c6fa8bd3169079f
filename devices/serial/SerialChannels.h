// The serial channels: their configuration, the table of port objects
// (channels 0 and 1 an ESCC2's, not fitted here; 2 to 9 the UART ports 0
// to 7) and the procedural entry points on a channel number.
#pragma once

#include <cstdint>

#include "devices/serial/Uart.h"

class CInterruptCtrl;
class CSerialPort;

struct CSerialChannelConfig {
    CInterruptCtrl* mInterruptService = nullptr;
    uint32_t mBaseAddress = 0;
    uint32_t mControlAddress = 0;
    uint32_t mFlags = 0;  // the ESCC2 base; 0: none fitted
    bool mConfigured = false;
};

// Stores the settings and marks the driver configured.
void configureSerialChannels(CInterruptCtrl* isr, uint32_t baseAddress, uint32_t controlAddress,
                             uint32_t flags);
const CSerialChannelConfig& serialChannelConfig();

// Makes sure the channel's port exists: the channel, -2 when the layer is
// not configured or the channel has no controller, -1 outside 0 to 9.
int32_t SerialInit(int32_t channel);
// The channel's port, made on first use and kept for the program; null
// when the channel has none.
CSerialPort* getSerialPort(int32_t channel);

int32_t SerialOpen(int32_t channel);
int32_t SerialRead(int32_t channel, uint8_t* buffer, int32_t capacity);
int32_t SerialWrite(int32_t channel, const uint8_t* data, int32_t length);
int32_t SerialClose(int32_t channel);
int32_t SerialIoctl(int32_t channel, int32_t code, int32_t value);
bool IsReadReady(int32_t channel);
bool IsWriteReady(int32_t channel);
bool IsTxEmpty(int32_t channel);
uint32_t SetRecvTimeout(int32_t channel, uint32_t ms);
uint32_t SetSendTimeout(int32_t channel, uint32_t ms);
