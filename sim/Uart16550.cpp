#include "sim/Uart16550.h"

#include <algorithm>

#include "sim/CpuBoard.h"

namespace sim {

namespace {
constexpr int kFifoSize = 16;
constexpr int kTriggers[4] = {1, 4, 8, 14};
constexpr int64_t kClockHz = 7372800;
constexpr int64_t kNever = INT64_MAX;
// Past every event a switch of pacing has to finish first.
constexpr int64_t kFarFuture = INT64_MAX / 4;
}  // namespace

void Uart16550::FarEnd::write(const uint8_t* data, size_t size) {
    std::unique_lock<std::mutex> lk(mUart.mLock);
    const int64_t t = mUart.now();
    mUart.advance(t);
    const bool idle = mUart.mLine.empty();
    for (size_t i = 0; i < size; ++i) mUart.mLine.push_back({data[i], 0});
    if (idle && size > 0 && mUart.paced()) {
        mUart.mRxEnd = std::max(t, mUart.mRxEnd) + mUart.frameLocked();
        mUart.mRxHeld = false;
        mUart.mKick = true;
    }
    mUart.refill(t);
    mUart.update(lk);
}

void Uart16550::FarEnd::sendBreak() { injectError(kBreak, 0); }

void Uart16550::FarEnd::injectError(LineError error, uint8_t byte) {
    std::unique_lock<std::mutex> lk(mUart.mLock);
    const int64_t t = mUart.now();
    mUart.advance(t);
    if (error == kOverrun) {
        mUart.mOverrun = true;
    } else {
        if (mUart.mLine.empty() && mUart.paced()) {
            mUart.mRxEnd = std::max(t, mUart.mRxEnd) + mUart.frameLocked();
            mUart.mRxHeld = false;
            mUart.mKick = true;
        }
        mUart.mLine.push_back({error == kBreak ? uint8_t{0} : byte, static_cast<uint8_t>(error)});
    }
    mUart.refill(t);
    mUart.update(lk);
}

std::vector<uint8_t> Uart16550::FarEnd::read(size_t max) {
    std::lock_guard<std::mutex> g(mUart.mLock);
    std::vector<uint8_t> out;
    while (!mUart.mToFarEnd.empty() && out.size() < max) {
        out.push_back(mUart.mToFarEnd.front());
        mUart.mToFarEnd.pop_front();
    }
    return out;
}

std::vector<uint8_t> Uart16550::FarEnd::waitForBytes(size_t count, std::chrono::milliseconds deadline) {
    {
        std::unique_lock<std::mutex> lk(mUart.mLock);
        mUart.mSent.wait_for(lk, deadline, [&] { return mUart.mToFarEnd.size() >= count; });
    }
    return read(count);
}

uint16_t Uart16550::FarEnd::divisor() const {
    std::lock_guard<std::mutex> g(mUart.mLock);
    return static_cast<uint16_t>(mUart.mDll | (mUart.mDlm << 8));
}

uint8_t Uart16550::FarEnd::lcr() const {
    std::lock_guard<std::mutex> g(mUart.mLock);
    return mUart.mLcr;
}

uint8_t Uart16550::FarEnd::mcr() const {
    std::lock_guard<std::mutex> g(mUart.mLock);
    return mUart.mMcr;
}

int64_t Uart16550::frameNanoseconds() const {
    std::lock_guard<std::mutex> g(mLock);
    return frameLocked();
}

bool Uart16550::paced() const { return mBlock != nullptr && mBlock->pacing() != Uart16550Block::kUnpaced; }

int64_t Uart16550::now() const { return paced() ? mBlock->nowNanoseconds() : 0; }

int64_t Uart16550::frameLocked() const {
    // In half bits: start, data, parity, stop (1.5 with five data bits).
    const int data = 5 + (mLcr & 0x03);
    const int64_t halfBits = 2 * (1 + data) + ((mLcr & 0x08) ? 2 : 0) + ((mLcr & 0x04) ? (data == 5 ? 3 : 4) : 2);
    const int64_t divisor = (mDll | (mDlm << 8)) == 0 ? 65536 : (mDll | (mDlm << 8));
    const int64_t scaled = halfBits * 8 * divisor * 1000000000LL;
    return (scaled + kClockHz - 1) / kClockHz;
}

void Uart16550::deliver(uint8_t byte, int64_t at) {
    if (mMcr & 0x10) {
        if (mLine.empty()) {
            mRxEnd = at;  // it took its frame on the way out
            mRxHeld = false;
        }
        mLine.push_back({byte, 0});
    } else {
        mToFarEnd.push_back(byte);
        mSent.notify_all();
    }
}

void Uart16550::advance(int64_t t) {
    if (!paced()) return;
    while (mShifting && mShiftEnd <= t) {
        const uint8_t sent = mShiftByte;
        const int64_t at = mShiftEnd;
        if (!mTxFifo.empty()) {
            mShiftByte = mTxFifo.front();
            mTxFifo.pop_front();
            mShiftEnd += frameLocked();
            if (mTxFifo.empty()) mThrEmptyPending = true;
        } else {
            mShifting = false;
        }
        deliver(sent, at);
    }
    refill(t);
}

int64_t Uart16550::tick(int64_t t) {
    std::unique_lock<std::mutex> lk(mLock);
    advance(t);
    int64_t next = mShifting ? mShiftEnd : kNever;
    if (!mLine.empty() && !mRxHeld) next = std::min(next, mRxEnd);
    mKick = false;
    update(lk);
    return next;
}

void Uart16550::refill(int64_t t) {
    const size_t room = (mFcr & 0x01) ? kFifoSize : 1;
    if (!paced()) {
        while (!mLine.empty() && mRxFifo.size() < room) {
            mRxFifo.push_back(mLine.front());
            mLine.pop_front();
        }
        return;
    }
    while (!mLine.empty() && mRxEnd <= t) {
        if (mRxFifo.size() >= room) {
            mRxHeld = true;  // the far end waits for room
            return;
        }
        mRxFifo.push_back(mLine.front());
        mLine.pop_front();
        if (!mLine.empty()) {
            // The next character starts when this one is in, or when room
            // appeared for a held one.
            mRxEnd = (mRxHeld ? t : mRxEnd) + frameLocked();
            mKick = true;
        }
        mRxHeld = false;
    }
}

uint8_t Uart16550::lsr() const {
    uint8_t v = 0;
    if (mTxFifo.empty()) v |= 0x20;
    if (mTxFifo.empty() && !mShifting) v |= 0x40;
    if (!mRxFifo.empty()) {
        v |= 0x01;
        if (!mTopReported) v |= mRxFifo.front().errors;
        for (const Char& c : mRxFifo)
            if (c.errors) v |= 0x80;
    }
    if (mOverrun) v |= kOverrun;
    return v;
}

uint8_t Uart16550::iir() const {
    const uint8_t fifo = (mFcr & 0x01) ? 0xC0 : 0x00;
    const bool lineError = mOverrun || (!mRxFifo.empty() && !mTopReported && mRxFifo.front().errors);
    if ((mIer & 0x04) && lineError) return fifo | 0x06;
    if ((mIer & 0x01) && !mRxFifo.empty()) {
        const size_t trigger = (mFcr & 0x01) ? kTriggers[mFcr >> 6] : 1;
        if (mRxFifo.size() >= trigger) return fifo | 0x04;
        if (mLine.empty()) return fifo | 0x0C;  // character time-out
    }
    if ((mIer & 0x02) && mThrEmptyPending) return fifo | 0x02;
    return fifo | 0x01;
}

void Uart16550::update(std::unique_lock<std::mutex>& lk) {
    const bool ask = asks();
    const bool kick = mKick;
    mKick = false;
    lk.unlock();
    if (ask && mBoard) mBoard->raiseInterrupt(mBit);
    if (kick && mBlock != nullptr) mBlock->kick();
}

// The baud generator runs from the divisor latch: a character on its way
// out sends the rest of its bits at the new rate (the reset divisor is the
// slowest, and a port's set-up changes it under the byte that its
// construction wrote).
void Uart16550::setDivisorByte(uint8_t& latch, uint8_t value, int64_t t) {
    if (latch == value) return;
    const int64_t before = frameLocked();
    latch = value;
    if (!paced() || !mShifting || mShiftEnd <= t) return;
    mShiftEnd = t + (mShiftEnd - t) * frameLocked() / before;
    mKick = true;
}

void Uart16550::reassert() {
    std::unique_lock<std::mutex> lk(mLock);
    update(lk);
}

void Uart16550::transmit(uint8_t byte, std::unique_lock<std::mutex>&) {
    if (!paced()) {
        deliver(byte, 0);
        refill(0);
        mThrEmptyPending = true;
        return;
    }
    if (!mShifting) {
        // Straight into the shift register: THR is empty again.
        mShifting = true;
        mShiftByte = byte;
        mShiftEnd = now() + frameLocked();
        mThrEmptyPending = true;
        mKick = true;
    } else if (mTxFifo.size() < ((mFcr & 0x01) ? size_t(kFifoSize) : 1u)) {
        mTxFifo.push_back(byte);
        mThrEmptyPending = false;
    }
    // A byte written to a full FIFO is lost, as on the chip.
}

uint8_t Uart16550::readRegister(int index) {
    std::unique_lock<std::mutex> lk(mLock);
    const int64_t t = now();
    advance(t);
    uint8_t v = 0;
    switch (index) {
        case 0:
            if (mLcr & 0x80) {
                v = mDll;
            } else if (!mRxFifo.empty()) {
                v = mRxFifo.front().byte;
                mRxFifo.pop_front();
                mTopReported = false;
                refill(t);
            }
            break;
        case 1: v = (mLcr & 0x80) ? mDlm : mIer; break;
        case 2:
            v = iir();
            if ((v & 0x0F) == 0x02) mThrEmptyPending = false;
            break;
        case 3: v = mLcr; break;
        case 4: v = mMcr; break;
        case 5:
            v = lsr();
            mOverrun = false;
            if (!mRxFifo.empty()) mTopReported = true;
            break;
        case 6: v = mMsr; break;
        default: v = mScr; break;
    }
    update(lk);
    return v;
}

void Uart16550::writeRegister(int index, uint8_t value) {
    std::unique_lock<std::mutex> lk(mLock);
    const int64_t t = now();
    advance(t);
    switch (index) {
        case 0:
            if (mLcr & 0x80)
                setDivisorByte(mDll, value, t);
            else
                transmit(value, lk);
            break;
        case 1:
            if (mLcr & 0x80) {
                setDivisorByte(mDlm, value, t);
            } else {
                // Enabling the transmitter interrupt with THR empty asks at once.
                if ((value & 0x02) && !(mIer & 0x02) && mTxFifo.empty()) mThrEmptyPending = true;
                mIer = value & 0x0F;
            }
            break;
        case 2:
            if (value & 0x02) {
                mRxFifo.clear();
                mTopReported = false;
            }
            if (value & 0x04) mTxFifo.clear();
            mFcr = value & 0xC1;
            refill(t);
            break;
        case 3: mLcr = value; break;
        case 4: mMcr = value & 0x1F; break;
        case 5: break;  // LSR is read-only
        case 6: mMsr = value; break;
        default: mScr = value; break;
    }
    update(lk);
}

Uart16550Block::Uart16550Block(CpuBoardControl& board) {
    for (int n = 0; n < kUarts; ++n) {
        mUarts[n].connect(&board, static_cast<uint16_t>(1u << (n + 1)));
        mUarts[n].mBlock = this;
    }
}

Uart16550Block::~Uart16550Block() { setPacing(kUnpaced); }

int64_t Uart16550Block::nowNanoseconds() const {
    if (mPacing.load() == kManual) return mManualNs.load();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - mEpoch).count();
}

void Uart16550Block::setPacing(Pacing pacing) {
    if (pacing == mPacing.load()) return;
    if (mClock.joinable()) {
        {
            std::lock_guard<std::mutex> g(mClockLock);
            mClockStop = true;
        }
        mClockWake.notify_all();
        mClock.join();
    }
    // What is on the lines arrives before the clock changes.
    for (Uart16550& u : mUarts) u.tick(kFarFuture);
    for (Uart16550& u : mUarts) {
        std::lock_guard<std::mutex> g(u.mLock);
        u.mShiftEnd = u.mRxEnd = 0;
    }
    mManualNs = 0;
    mPacing = pacing;
    if (pacing == kRealTime) {
        mClockStop = false;
        mClock = std::thread([this] { runClock(); });
    }
}

void Uart16550Block::advanceClock(std::chrono::nanoseconds step) {
    const int64_t t = mManualNs += step.count();
    for (Uart16550& u : mUarts) u.tick(t);
}

void Uart16550Block::kick() {
    if (mPacing.load() != kRealTime) return;
    {
        std::lock_guard<std::mutex> g(mClockLock);
        mClockKick = true;
    }
    mClockWake.notify_all();
}

void Uart16550Block::runClock() {
    std::unique_lock<std::mutex> lk(mClockLock);
    while (!mClockStop) {
        mClockKick = false;
        lk.unlock();
        const int64_t t = nowNanoseconds();
        int64_t next = kNever;
        for (Uart16550& u : mUarts) next = std::min(next, u.tick(t));
        lk.lock();
        auto woken = [this] { return mClockStop || mClockKick; };
        if (next == kNever)
            mClockWake.wait(lk, woken);
        else
            mClockWake.wait_until(lk, mEpoch + std::chrono::nanoseconds(next), woken);
    }
}

uint32_t Uart16550Block::read(uint32_t offset, int width) {
    if (offset < 0x80) return mUarts[offset / 16].readRegister(static_cast<int>((offset % 16) / 2));
    std::lock_guard<std::mutex> g(mDriverLock);
    uint32_t v = mDrivers[(offset - 0x80) / 2 & 1];
    return width == 8 ? (v >> ((offset & 1) * 8)) & 0xFF : v;
}

void Uart16550Block::write(uint32_t offset, int width, uint32_t value) {
    if (offset < 0x80) {
        mUarts[offset / 16].writeRegister(static_cast<int>((offset % 16) / 2), static_cast<uint8_t>(value));
        return;
    }
    if (width != 16) return;  // the line-driver words are written whole
    std::lock_guard<std::mutex> g(mDriverLock);
    const int word = ((offset - 0x80) / 2) & 1;
    const uint16_t old = mDrivers[word];
    mDrivers[word] = static_cast<uint16_t>(value);
    for (int f = 0; f < 4; ++f) {
        const uint8_t before = (old >> (4 * f)) & 0xF, after = (value >> (4 * f)) & 0xF;
        if (before != after) mHistory[word * 4 + f].push_back(after);
    }
}

std::vector<uint8_t> Uart16550Block::lineDriverHistory(int port) const {
    std::lock_guard<std::mutex> g(mDriverLock);
    return mHistory[port];
}

uint8_t Uart16550Block::lineDriverField(int port) const {
    std::lock_guard<std::mutex> g(mDriverLock);
    return (mDrivers[port / 4] >> (4 * (port % 4))) & 0xF;
}

void Uart16550Block::acknowledged(uint16_t bits) {
    for (int n = 0; n < kUarts; ++n)
        if (bits & (1u << (n + 1))) mUarts[n].reassert();
}

}  // namespace sim
