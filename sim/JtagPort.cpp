#include "sim/JtagPort.h"

namespace sim {

void JtagPort::setBusyReads(int n) {
    mBusyReads.store(n, std::memory_order_relaxed);
    mBusyLeft.store(n, std::memory_order_relaxed);
}

uint32_t JtagPort::read(uint32_t offset, int width) {
    if (offset != kControl || width != 16) return 0;
    mReads.fetch_add(1, std::memory_order_relaxed);
    uint16_t v = mControl.load(std::memory_order_relaxed);
    if (mBusyLeft.load(std::memory_order_relaxed) > 0) {
        mBusyLeft.fetch_sub(1, std::memory_order_relaxed);
        v |= kBusy;
    }
    return v;
}

void JtagPort::write(uint32_t offset, int width, uint32_t value) {
    if (width != 16) return;
    if (offset == kControl) {
        mControl.store(static_cast<uint16_t>(value & kStoredBits), std::memory_order_relaxed);
        return;
    }
    if (offset != kData) return;
    for (int n = 0; n < 8; ++n) tap.clock((value >> (8 + n)) & 1u, (value >> n) & 1u);
    mWrites.fetch_add(1, std::memory_order_relaxed);
    mBusyLeft.store(mBusyReads.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace sim
