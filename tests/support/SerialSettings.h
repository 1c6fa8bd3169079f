// Line settings of a serial port's holder whose every value a test (or a
// bench or fuzz target) sets directly; it remembers the client attached.
#pragma once

#include <cstdint>

#include "devices/serial/SerialPortSettings.h"

namespace testsupport {

class SerialSettings : public CSerialPortSettings {
public:
    bool flow = false, loopback = false;
    int32_t duplex = 1, txrx = 0;
    // Long enough for an interrupt thread held back on a busy host.
    uint32_t recvTimeout = 30000, sendTimeout = 30000;
    uint16_t baud = 4, parity = 2, data = 3, stop = 0;
    CSerialPortNotify* notify = nullptr;

    bool getSwFlowControl() const override { return flow; }
    int32_t getDuplexMode() const override { return duplex; }
    int32_t getTxRxCtrlMode() const override { return txrx; }
    bool getLoopback() const override { return loopback; }
    uint32_t getRecvTimeout() const override { return recvTimeout; }
    uint32_t getSendTimeout() const override { return sendTimeout; }
    uint16_t getDirection() const override { return 0; }
    uint16_t getBaudrate() const override { return baud; }
    uint16_t getParity() const override { return parity; }
    uint16_t getDatabits() const override { return data; }
    uint16_t getStopbits() const override { return stop; }
    int16_t getQuery16() const override { return -1; }
    void detachClient() override { notify = nullptr; }
    void attachClient(CSerialPortNotify* n) override { notify = n; }
};

}  // namespace testsupport
