// The port interface of every serial channel and the interface through
// which a port tells its client that its settings are being re-applied.
#pragma once

#include <atomic>
#include <cstdint>

#include "devices/serial/SerialPortSettings.h"

// Results of CSerialPort::read below 1.
constexpr int32_t kReadDevError = -1;
constexpr int32_t kReadInsufficientReadBuf = -2;
constexpr int32_t kReadDevNotConnected = -3;

class CSerialPortClient {
public:
    virtual ~CSerialPortClient() = default;
    // The client stops its use of the port; clearing the flag keeps the
    // port closed after the change.
    virtual void portIsShuttingDownForParamUpdate(bool* reopen) = 0;
    virtual void portRestartedAfterParamUpdate() = 0;
};

class CSerialPort : public CSerialPortNotify {
public:
    ~CSerialPort() override = default;
    virtual int32_t open() = 0;
    virtual int32_t read(uint8_t* buffer, int32_t capacity) = 0;
    virtual int32_t write(const uint8_t* data, int32_t length) = 0;
    virtual int32_t close() = 0;
    virtual int32_t reset() = 0;
    virtual bool isReadReady() = 0;
    virtual bool isWriteReady(int32_t ignored) = 0;
    virtual uint32_t setRecvTimeout(uint32_t ms) { return mRecvTimeout = ms; }
    virtual uint32_t setSendTimeout(uint32_t ms) { return mSendTimeout = ms; }
    virtual bool isTxEmpty() = 0;
    virtual int32_t ioctl(int32_t code, int32_t value) = 0;
    virtual int32_t getRxCount() { return 0; }
    virtual int32_t getLastError() { return mLastError; }
    // Ends a read that waits for the line at once, with nothing read; a
    // read that starts after it, before the port is next opened, does the
    // same. For a client that stops its reading thread.
    virtual void releaseRead() {}
    // Stores client and settings, applies them, opens and hands the
    // settings this port's notice; the result of the open.
    virtual int32_t attach(CSerialPortClient* client, CSerialPortSettings* settings);
    virtual void detach();
    // Closes and applies every setting; the port stays closed.
    virtual void applySettings();
    void settingsChanged() override;

protected:
    uint32_t mRecvTimeout = 0xFFFFFFFFu;
    uint32_t mSendTimeout = 0xFFFFFFFFu;
    // Set by the reader and cleared by a UART's interrupt.
    std::atomic<int32_t> mLastError{0};
    CSerialPortSettings* mSettings = nullptr;
    CSerialPortClient* mClient = nullptr;
};
