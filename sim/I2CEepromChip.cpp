/*
 * Turns the bytes of a bus transfer into reads and writes of the stored part. Written bytes wait
 * in mPending until the stop commits them together and makes the chip busy; being addressed again
 * before the stop discards them.
 */
#include "sim/I2CEepromChip.h"

namespace sim {

I2CEepromChip::I2CEepromChip(uint8_t address, size_t pageSize, Eeprom& storage)
    : I2CChip(address, storage.size() > 256 ? 0xFC : 0xFE), mStorage(storage), mPageSize(pageSize) {}

bool I2CEepromChip::ready() {
    if (mBusyPolls > 0) {
        --mBusyPolls;
        return false;
    }
    return std::chrono::steady_clock::now() >= mBusyUntil;
}

void I2CEepromChip::begin(uint8_t addressByte) {
    mPending.clear();
    mHavePointer = false;
    if (mStorage.size() > 256) {
        size_t high = (addressByte & 0x02) ? 0x100 : 0;
        // A write address only holds offset bit 8 for the pointer byte to come, while a read
        // address puts it into the pointer at once.
        if (!(addressByte & 1)) mHigh = high;
        else mPointer = (mPointer & 0xFF) | high;
    }
}

bool I2CEepromChip::receive(uint8_t b) {
    if (!mHavePointer) {
        mPointer = (mHigh | b) % mStorage.size();
        mHavePointer = true;
        return true;
    }
    size_t page = mPointer & ~(mPageSize - 1);
    mPending.emplace_back(mPointer, b);
    // With 8-byte pages, 0x17 is followed by 0x10, not 0x18. The masks need a page size that is a
    // power of two.
    mPointer = page | ((mPointer + 1) & (mPageSize - 1));
    return true;
}

uint8_t I2CEepromChip::give() {
    uint8_t b = 0xFF;
    mStorage.read(mPointer, &b, 1);
    mPointer = (mPointer + 1) % mStorage.size();
    return b;
}

void I2CEepromChip::stopped() {
    if (mPending.empty()) return;
    std::vector<uint8_t> page(mStorage.size());
    mStorage.read(0, page.data(), page.size());
    for (auto& p : mPending) page[p.first] = p.second;
    mPending.clear();
    mStorage.write(0, page.data(), page.size());
    mWriteCycles.fetch_add(1);
    // A poll count takes the place of the time: ready counts it down, one for each matching
    // address byte.
    mBusyPolls = mCyclePolls.load();
    if (mBusyPolls == 0)
        mBusyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(mCycleMs.load());
}

}  // namespace sim
