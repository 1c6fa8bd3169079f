/*
 * Simulates the boot FIFO and reset of a DSP's host port on top of a plain register file. Data
 * writes raise the level and level reads drain it, while mLock guards this state against the
 * tests' setters and getters.
 */
#include "sim/DspHostPort.h"

#include <algorithm>

namespace sim {

void DspHostPort::setLevel(uint16_t level) {
    std::lock_guard<std::mutex> g(mLock);
    mLevel = level;
}

void DspHostPort::setDrainPerRead(uint16_t perRead) {
    std::lock_guard<std::mutex> g(mLock);
    mPerRead = perRead;
}

void DspHostPort::setStalled(bool stalled) {
    std::lock_guard<std::mutex> g(mLock);
    mStalled = stalled;
}

std::vector<uint16_t> DspHostPort::bootWords() const {
    std::lock_guard<std::mutex> g(mLock);
    return mWords;
}

uint16_t DspHostPort::highestLevelAtWrite() const {
    std::lock_guard<std::mutex> g(mLock);
    return mHighestAtWrite;
}

uint32_t DspHostPort::resets() const {
    std::lock_guard<std::mutex> g(mLock);
    return mResets;
}

uint16_t DspHostPort::readWord(uint32_t offset) {
    if (offset != kFifoLevel) return RegisterFile::readWord(offset);
    std::lock_guard<std::mutex> g(mLock);
    const uint16_t level = mLevel;
    // The caller gets the level from before the drain: level 10 with 4 per read gives 10, 6, 2, 0.
    if (!mStalled) mLevel = mPerRead == 0 ? 0 : static_cast<uint16_t>(mLevel - std::min(mLevel, mPerRead));
    return level;
}

void DspHostPort::writeWord(uint32_t offset, uint16_t value) {
    if (offset == kFifoData) {
        std::lock_guard<std::mutex> g(mLock);
        // Taken before this word is counted. A word written with boot data disabled still raises
        // the level but is not kept.
        mHighestAtWrite = std::max(mHighestAtWrite, mLevel);
        if (peek(kBootDataEnable) & 1) mWords.push_back(value);
        if (mLevel < 0xFFFF) ++mLevel;
        if (!mStalled && mPerRead == 0) mLevel = 0;
        return;
    }
    // The pulse ends when bit 0 falls from 1 to 0, so the old value must be examined before the
    // register file stores the new one.
    if (offset == kReset && (stored(kReset) & 1) && !(value & 1)) {
        std::lock_guard<std::mutex> g(mLock);
        mWords.clear();
        mHighestAtWrite = 0;
        ++mResets;
    }
    if (offset == kFifoLevel) return;  // read only
    RegisterFile::writeWord(offset, value);
}

}  // namespace sim
