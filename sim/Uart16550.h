// The CPU board's eight 16550-compatible UARTs (16 bytes apart, registers
// 2 bytes apart, byte wide) and the two line-driver control words behind
// them, with an in-process far end per UART that tests drive. UART n asks
// for service on bit n + 1 of the CPU board's interrupt status.
//
// Unpaced (the default, for tests that flood the lines) a byte written to
// THR reaches the far end at once and the far end's bytes enter the receive
// FIFO as soon as it has room. Paced, each character takes its frame on the
// line at 7.3728 MHz / (16 x divisor): start bit, the LCR's data bits,
// parity and stop bits; THRE and TEMT follow the transmitter, and the far
// end's bytes arrive one frame apart (held back, never lost, while the FIFO
// is full).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimBus.h"

namespace sim {

class CpuBoardControl;
class Uart16550Block;

class Uart16550 {
public:
    enum LineError : uint8_t { kOverrun = 0x02, kParity = 0x04, kFraming = 0x08, kBreak = 0x10 };

    // The far end of the line, as a test or a bridge sees it.
    class FarEnd {
    public:
        explicit FarEnd(Uart16550& uart) : mUart(uart) {}
        // Bytes towards the UART's receiver, in order.
        void write(const uint8_t* data, size_t size);
        void write(const std::vector<uint8_t>& data) { write(data.data(), data.size()); }
        // A break: RBR 0 with the break bit.
        void sendBreak();
        // One character that arrives with a parity or framing error, or an
        // overrun that loses the FIFO's next character.
        void injectError(LineError error, uint8_t byte = 0);
        // Takes what the UART sent so far, at most max bytes.
        std::vector<uint8_t> read(size_t max = SIZE_MAX);
        // Waits until count bytes have arrived (or the deadline) and takes
        // them; fewer at the deadline.
        std::vector<uint8_t> waitForBytes(size_t count, std::chrono::milliseconds deadline);
        uint16_t divisor() const;
        uint8_t lcr() const;
        uint8_t mcr() const;

    private:
        Uart16550& mUart;
    };

    Uart16550() : mFarEnd(*this) {}
    FarEnd& farEnd() { return mFarEnd; }

    // Line time of one character with the current divisor and LCR, in ns.
    int64_t frameNanoseconds() const;

    uint8_t readRegister(int index);
    void writeRegister(int index, uint8_t value);

    // Set by the block: raises or withdraws this UART's service request.
    void connect(CpuBoardControl* board, uint16_t bit) {
        mBoard = board;
        mBit = bit;
    }
    // Re-raises the request when the UART still asks after an
    // acknowledgement.
    void reassert();

private:
    friend class Uart16550Block;
    struct Char {
        uint8_t byte;
        uint8_t errors;
    };
    // Under mLock.
    bool paced() const;
    int64_t now() const;
    int64_t frameLocked() const;
    // Moves the line on to the time: characters that finished their frame.
    void advance(int64_t now);
    // The block's clock: advances, asks for service and answers the time of
    // the next change on the line (INT64_MAX: none).
    int64_t tick(int64_t now);
    void deliver(uint8_t byte, int64_t at);
    void refill(int64_t now);
    uint8_t iir() const;
    uint8_t lsr() const;
    bool asks() const { return (iir() & 0x01) == 0; }
    void update(std::unique_lock<std::mutex>& lk);
    void transmit(uint8_t byte, std::unique_lock<std::mutex>& lk);
    void setDivisorByte(uint8_t& latch, uint8_t value, int64_t t);

    FarEnd mFarEnd;
    CpuBoardControl* mBoard = nullptr;
    Uart16550Block* mBlock = nullptr;
    uint16_t mBit = 0;
    mutable std::mutex mLock;
    std::condition_variable mSent;
    std::deque<Char> mLine;   // from the far end, not yet in the FIFO
    std::deque<Char> mRxFifo;
    std::deque<uint8_t> mToFarEnd;
    bool mOverrun = false;
    bool mTopReported = false;  // LSR already showed the top character's errors
    bool mThrEmptyPending = false;
    // Paced line: the transmit FIFO, the character in the shift register
    // and when it has left; when the receive line's front character is in.
    std::deque<uint8_t> mTxFifo;
    bool mShifting = false;
    uint8_t mShiftByte = 0;
    int64_t mShiftEnd = 0;
    int64_t mRxEnd = 0;
    bool mRxHeld = false;  // the front character waited for FIFO room
    bool mKick = false;    // a new line event for the block's clock
    uint8_t mIer = 0, mFcr = 0, mLcr = 0, mMcr = 0, mScr = 0, mMsr = 0;
    uint8_t mDll = 0, mDlm = 0;
};

// The register block: UART n at offset 16 n, the line-driver words at 0x80
// (ports 0 to 3) and 0x82 (ports 4 to 7), port p's field at bit 4 (p mod 4).
class Uart16550Block : public Device {
public:
    static constexpr uint32_t kBase = 0xA08F0080;
    static constexpr uint32_t kSize = 0x84;
    static constexpr int kUarts = 8;

    explicit Uart16550Block(CpuBoardControl& board);
    ~Uart16550Block() override;

    // Unpaced; paced by a clock thread in real time; or paced by a clock
    // that only advanceClock moves (tests).
    enum Pacing { kUnpaced, kRealTime, kManual };
    void setPacing(Pacing pacing);
    Pacing pacing() const { return mPacing.load(); }
    void advanceClock(std::chrono::nanoseconds step);
    int64_t nowNanoseconds() const;
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    Uart16550& uart(int n) { return mUarts[n]; }
    // Every value port p's line-driver field took, in order.
    std::vector<uint8_t> lineDriverHistory(int port) const;
    uint8_t lineDriverField(int port) const;
    // The board acknowledged serial bits: UARTs that still ask raise again.
    void acknowledged(uint16_t bits);

private:
    friend class Uart16550;
    void kick();
    void runClock();

    Uart16550 mUarts[kUarts];
    std::atomic<Pacing> mPacing{kUnpaced};
    std::atomic<int64_t> mManualNs{0};
    const std::chrono::steady_clock::time_point mEpoch = std::chrono::steady_clock::now();
    std::mutex mClockLock;
    std::condition_variable mClockWake;
    bool mClockKick = false;
    bool mClockStop = false;
    std::thread mClock;
    mutable std::mutex mDriverLock;
    uint16_t mDrivers[2] = {0, 0};
    std::vector<uint8_t> mHistory[kUarts];
};

}  // namespace sim
