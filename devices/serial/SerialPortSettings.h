// The line settings a serial port reads from the device that holds its
// channel, and the notice through which the settings tell the port that
// one of them changed.
#pragma once

#include <cstdint>

// The port's side: told to re-apply the settings.
class CSerialPortNotify {
public:
    virtual ~CSerialPortNotify() = default;
    virtual void settingsChanged() = 0;
};

// The settings source of a port. The port reads every value whenever it
// opens the channel or is told of a change; it never reads the direction
// nor the 16-bit query.
class CSerialPortSettings {
public:
    virtual ~CSerialPortSettings() = default;
    virtual bool getSwFlowControl() const = 0;
    virtual int32_t getDuplexMode() const = 0;
    virtual int32_t getTxRxCtrlMode() const = 0;
    virtual bool getLoopback() const = 0;
    // Milliseconds; all ones waits without limit.
    virtual uint32_t getRecvTimeout() const = 0;
    virtual uint32_t getSendTimeout() const = 0;
    virtual uint16_t getDirection() const = 0;
    // Baud index 0 to 7 (2 to 7 pick a divisor, 0 and 1 leave the rate).
    virtual uint16_t getBaudrate() const = 0;
    // 0 odd, 1 even, 2 none.
    virtual uint16_t getParity() const = 0;
    // 0 to 3: five to eight data bits.
    virtual uint16_t getDatabits() const = 0;
    // 0 one stop bit, 1 and 2 the long setting.
    virtual uint16_t getStopbits() const = 0;
    virtual int16_t getQuery16() const = 0;
    virtual void detachClient() = 0;
    virtual void attachClient(CSerialPortNotify* client) = 0;
};
