#include "sim/Uart16550.h"

#include "sim/CpuBoard.h"

namespace sim {

namespace {
constexpr int kFifoSize = 16;
constexpr int kTriggers[4] = {1, 4, 8, 14};
}  // namespace

void Uart16550::FarEnd::write(const uint8_t* data, size_t size) {
    std::unique_lock<std::mutex> lk(mUart.mLock);
    for (size_t i = 0; i < size; ++i) mUart.mLine.push_back({data[i], 0});
    mUart.refill();
    mUart.update(lk);
}

void Uart16550::FarEnd::sendBreak() { injectError(kBreak, 0); }

void Uart16550::FarEnd::injectError(LineError error, uint8_t byte) {
    std::unique_lock<std::mutex> lk(mUart.mLock);
    if (error == kOverrun)
        mUart.mOverrun = true;
    else
        mUart.mLine.push_back({error == kBreak ? uint8_t{0} : byte, static_cast<uint8_t>(error)});
    mUart.refill();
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

void Uart16550::refill() {
    const size_t room = (mFcr & 0x01) ? kFifoSize : 1;
    while (!mLine.empty() && mRxFifo.size() < room) {
        mRxFifo.push_back(mLine.front());
        mLine.pop_front();
    }
}

uint8_t Uart16550::lsr() const {
    uint8_t v = 0x60;  // unpaced: the transmitter is always empty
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
    lk.unlock();
    if (ask && mBoard) mBoard->raiseInterrupt(mBit);
}

void Uart16550::reassert() {
    std::unique_lock<std::mutex> lk(mLock);
    update(lk);
}

void Uart16550::transmit(uint8_t byte, std::unique_lock<std::mutex>&) {
    if (mMcr & 0x10) {
        mLine.push_back({byte, 0});
        refill();
    } else {
        mToFarEnd.push_back(byte);
        mSent.notify_all();
    }
    mThrEmptyPending = true;
}

uint8_t Uart16550::readRegister(int index) {
    std::unique_lock<std::mutex> lk(mLock);
    uint8_t v = 0;
    switch (index) {
        case 0:
            if (mLcr & 0x80) {
                v = mDll;
            } else if (!mRxFifo.empty()) {
                v = mRxFifo.front().byte;
                mRxFifo.pop_front();
                mTopReported = false;
                refill();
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
    switch (index) {
        case 0:
            if (mLcr & 0x80)
                mDll = value;
            else
                transmit(value, lk);
            break;
        case 1:
            if (mLcr & 0x80) {
                mDlm = value;
            } else {
                // Enabling the transmitter interrupt with THR empty asks at once.
                if ((value & 0x02) && !(mIer & 0x02)) mThrEmptyPending = true;
                mIer = value & 0x0F;
            }
            break;
        case 2:
            if (value & 0x02) {
                mRxFifo.clear();
                mTopReported = false;
            }
            mFcr = value & 0xC1;
            refill();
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
    for (int n = 0; n < kUarts; ++n) mUarts[n].connect(&board, static_cast<uint16_t>(1u << (n + 1)));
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
