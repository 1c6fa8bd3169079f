// The UART ports of serial channels 2 to 9: one CUart per UART of the CPU
// board, with memory queues fed and drained by the shared interrupt.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"

class CInterruptCtrl;

// A byte queue of 1,024 slots holding at most 1,023 bytes: one producer and
// one consumer, each writing only its own index.
class CSerialRing {
public:
    static constexpr uint32_t kSize = 1024;
    int32_t count() const;
    bool full() const { return count() >= static_cast<int32_t>(kSize - 1); }
    bool empty() const { return count() == 0; }
    // -1 when full.
    int32_t put(uint8_t byte);
    // Both bytes or neither, seen by the consumer together: an escape pair
    // read half-written would end a read with a false condition.
    int32_t put2(uint8_t first, uint8_t second);
    // 0 to 255, or -1 when empty.
    int32_t get();

private:
    uint8_t mData[kSize] = {};
    std::atomic<uint32_t> mWrite{0};
    std::atomic<uint32_t> mRead{0};
};

class CUart : public CSerialPort {
public:
    // Registers of one UART, by index (2 bytes apart).
    enum Reg { kRbrThr = 0, kIer = 1, kIirFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };

    explicit CUart(int32_t index = 0);
    ~CUart() override;

    int32_t open() override;
    int32_t read(uint8_t* buffer, int32_t capacity) override;
    int32_t write(const uint8_t* data, int32_t length) override;
    int32_t close() override;
    int32_t reset() override;
    bool isReadReady() override { return !mRx.empty(); }
    bool isWriteReady(int32_t) override { return mTx.empty(); }
    bool isTxEmpty() override;
    int32_t ioctl(int32_t code, int32_t value) override;
    int32_t getRxCount() override { return mRx.count(); }
    void releaseRead() override;

    void CommsSendChar();
    void serviceInterrupt();
    void setTxRxCtrlMode(bool on);
    void setTxDriveEnable(bool on);
    int32_t index() const { return mIndex; }

    // Line errors, in this order: overruns, parity errors, framing errors,
    // breaks. Counted by the interrupt and cleared by the Debug menu.
    std::atomic<uint32_t> mErrorCounters[4] = {};

private:
    uint8_t reg(Reg r) const;
    void setReg(Reg r, uint8_t value);
    void setDriverField(uint8_t value);
    void setDivisor(uint8_t divisor);
    void setLcrBits(uint8_t mask, uint8_t bits);
    void storeReceived(uint8_t byte);
    // LSR's error and break bits clear on any read of it: every read keeps
    // them, and the receive and line passes take the kept bits they report
    // (`reported`) with their own read (or the pass's, `passRead`), so that
    // each line error reaches the reader with its character, whichever
    // thread read LSR first.
    uint8_t lineStatus();
    uint8_t takeLineStatus(uint8_t reported, const uint8_t* passRead);
    void serviceLocked();
    // A read whose time-out ran out while the interrupt was held back takes
    // what the UART already holds, as the routine would have.
    bool pollReceiver();

    std::atomic<int32_t> mBytesSent{0};
    CEvent* mWriteEvent = nullptr;
    CMutex* mReadLock = nullptr;
    CEvent* mReadEvent = nullptr;
    CMutex* mWriteLock = nullptr;
    std::atomic<bool> mSwFlowControl{false};
    std::atomic<bool> mTxSuspended{false};
    std::atomic<bool> mXoffSent{false};
    bool mDivisorSet = false, mParitySet = false, mDataBitsSet = false, mStopBitsSet = false;
    uint32_t mRegs = 0;
    int32_t mIndex = 0;
    bool mTxRxCtrlMode = false;
    CSerialRing mTx;
    // The ring has one consumer at a time: the writer's first batch and the
    // interrupt's refills would otherwise both take, losing or doubling
    // bytes and sending an empty ring's -1.
    std::mutex mTxTake;
    CSerialRing mRx;
    std::atomic<bool> mFullDuplex{true};
    std::atomic<bool> mReadReleased{false};
    int32_t mPendingError = 0;
    bool mTxServedLast = false;
    std::mutex mLsrLock;
    uint8_t mKeptLineErrors = 0;  // under mLsrLock
    // One service pass at a time: the interrupt's, or a timed-out read's.
    std::mutex mService;
};

constexpr int kNumUartPorts = 8;
// The port of each UART index (null until its channel is first used).
extern CUart* gUartPorts[kNumUartPorts];

// Once for all UARTs; later calls do nothing.
void UartHwInit(uint32_t uartBase, uint32_t statusRegister, CInterruptCtrl* controller);
// The interrupt routine of source 0.
void UartIsr();
