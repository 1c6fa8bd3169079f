// Serial channels 0 and 1 as HDLC frame channels on a two-channel ESCC2
// controller: the controller and what its two channels share, and each
// channel's transport, whose unit of transfer is one frame. Only a board
// that names an ESCC2 base has them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PLFifo.h"

class CInterruptCtrl;

// A request record: argument or frame bytes and what to do with them.
struct HdlcRequest {
    enum Code : int16_t { kInit = 0, kHwSetup = 1, kLoopback = 2, kDivisor = 3, kEncoding = 4, kSend = 5 };
    HdlcRequest* next = nullptr;
    uint8_t poolKind = 0;  // 1: a pool record
    int16_t channel = 0;
    int16_t code = 0;
    uint16_t length = 0;
    const void* data = nullptr;
    uint8_t area[8] = {};
};

// Ten records on a free list that never hands out its last one; a record
// given back goes to the tail.
class CHdlcRequestPool {
public:
    static constexpr int kRecords = 10;
    void init();
    HdlcRequest* take();
    void give(HdlcRequest* record);
    int freeCount() const;

private:
    mutable std::mutex mLock;
    HdlcRequest mRecords[kRecords];
    HdlcRequest* mHead = nullptr;
    HdlcRequest* mTail = nullptr;
    int mFree = 0;
};

// What the controller keeps of one of its channels.
struct CEscc2Channel {
    int16_t number = 0;
    uint32_t regs = 0;
    std::atomic<int16_t> txState{0};
    int16_t rxState = 0;
    bool hdlcMode = false;
    std::atomic<HdlcRequest*> sendFirst{nullptr};
    HdlcRequest* sendLast = nullptr;
    const uint8_t* txSource = nullptr;
    uint16_t txRemaining = 0;
    uint8_t* rxWrite = nullptr;
    uint16_t rxLength = 0;
    uint8_t shortBuffer[32] = {};
    // Its own allocation: nothing written past it lands in a neighbour unseen.
    std::vector<uint8_t> longBuffer = std::vector<uint8_t>(1028);
    void clearBookkeeping();
};

class CHdlcTransport : public CSerialPort {
public:
    static constexpr uint16_t kMaxFrame = 1028;
    static constexpr uint32_t kFifoSize = 4096;
    // Event masks of the interrupt routine.
    static constexpr uint16_t kRxPoolFull = 0x0001, kRxMessageEnd = 0x0080, kTxPoolReady = 0x0100,
                              kOther = 0xFFFF;

    CHdlcTransport();
    ~CHdlcTransport() override;

    void bind(int16_t channel, CHdlcRequestPool* pool, CEscc2Channel* record, CInterruptCtrl* controller,
              uint32_t lineControl);
    void runRequest(HdlcRequest& request);
    void dispatchEvent(uint16_t mask);

    int32_t open() override;
    int32_t read(uint8_t* buffer, int32_t capacity) override;
    int32_t write(const uint8_t* data, int32_t length) override;
    int32_t close() override;
    int32_t reset() override;
    bool isReadReady() override { return mOpen.load() && mFifo.hasData(); }
    bool isWriteReady(int32_t) override { return true; }
    uint32_t setRecvTimeout(uint32_t ms) override;
    uint32_t setSendTimeout(uint32_t ms) override;
    bool isTxEmpty() override { return true; }
    int32_t ioctl(int32_t code, int32_t value) override;

    void setTxRxCtrlMode(bool on);
    void setTxDriveEnable(bool on);
    int16_t channel() const { return mChannel; }
    int16_t txState() const { return mRecord ? mRecord->txState.load() : 0; }
    int16_t rxState() const { return mRecord ? mRecord->rxState : 0; }

    // The two channels' transports.
    static CHdlcTransport& transport(int channel);

private:
    using Handler = void (*)(CHdlcTransport&);
    template <void (CHdlcTransport::*F)()>
    static void call(CHdlcTransport& t) {
        (t.*F)();
    }
    void noop() {}
    void initRequest(const HdlcRequest& request);
    void hwSetup(const HdlcRequest& request);
    void loopback(uint8_t value);
    void divisor(uint16_t value);
    void encoding(uint8_t value);
    void send(HdlcRequest& request);
    void poolRequest(int16_t code, const void* value, uint16_t length);

    void rxStartLongFrame();
    void rxContinueLongFrame();
    void rxEndLongFrame();
    void rxShortFrame();
    void rxOverflow();
    void txReady();
    void txStartShort();
    void txStartLong();
    void txContinue();
    void txFrameDone();
    void txUnderrun();

    // Controller registers of this transport's channel.
    uint8_t reg(uint32_t offset) const;
    void setReg(uint32_t offset, uint8_t value);
    void command(uint8_t value);
    void waitNotBusy() const;
    void setMask(uint16_t mask);
    void maskTxPoolReady();
    void unmaskTxPoolReady();
    void acknowledge(bool receive);
    void copyIn(uint8_t* to, uint16_t n);
    void copyOut(const uint8_t* from, uint16_t n);
    void badFrame();
    void goodFrame(const uint8_t* bytes, uint16_t n);

    int16_t mChannel = 0;
    std::atomic<bool> mOpen{false};
    bool mTxRxCtrlMode = false;
    CISRFifo mFifo{kFifoSize};
    CMutex* mReadLock = nullptr;
    CMutex* mWriteLock = nullptr;
    CEvent* mTxDone = nullptr;
    uint8_t mStage8[8] = {};
    uint8_t mStage32[32] = {};
    uint8_t mStage1028[kMaxFrame] = {};
    CHdlcRequestPool* mPool = nullptr;
    CEscc2Channel* mRecord = nullptr;
    HdlcRequest* mInitRecord = nullptr;
    Handler mRx[2][2] = {};
    Handler mTx[4][3] = {};
};

class CEscc2Device {
public:
    // Channel A's registers at the base, B's at base + 0x40.
    CEscc2Device(uint32_t base, CInterruptCtrl* controller, uint32_t lineControl);
    // The hardware, then both transports' init requests.
    void init();
    CHdlcRequestPool& pool() { return mPool; }
    uint32_t base() const { return mBase; }

    // The last interrupt mask written to either channel.
    static std::atomic<uint16_t> sKeptMask;
    // The device the interrupt routine serves.
    static CEscc2Device* instance();

private:
    void hardwareInit();

    uint32_t mBase;
    CEscc2Channel mA, mB;
    CHdlcRequestPool mPool;
};

// Interrupt source 1's routine: one controller event per call.
void escc2Isr();
