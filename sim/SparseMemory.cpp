#include "sim/SparseMemory.h"

#include <cstring>

namespace sim {

uint8_t* SparseMemory::page(uint32_t address, bool make) {
    auto it = mPages.find(address / kPageSize);
    if (it != mPages.end()) return it->second.get();
    if (!make) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kPageSize]);
    std::memset(bytes.get(), 0, kPageSize);
    return (mPages[address / kPageSize] = std::move(bytes)).get();
}

uint32_t SparseMemory::read(uint32_t offset, int width) {
    std::lock_guard<std::mutex> g(mLock);
    uint32_t v = 0;
    for (int i = 0; i < width / 8; ++i) {
        const uint32_t a = offset + i;
        uint32_t byte = 0xFF;
        if (a < mInstalled.load()) {
            const uint8_t* p = page(a, false);
            byte = p ? p[a % kPageSize] : 0;
        }
        v |= byte << (8 * i);
    }
    return v;
}

void SparseMemory::write(uint32_t offset, int width, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    for (int i = 0; i < width / 8; ++i) {
        const uint32_t a = offset + i;
        if (a >= mInstalled.load()) continue;
        page(a, true)[a % kPageSize] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace sim
