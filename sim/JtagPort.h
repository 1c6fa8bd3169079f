// The CPU board's boundary-scan port (0xA08A0200): a data register whose
// every write clocks eight TCK cycles into the TAP behind it (bit n is TDI
// and bit 8 + n TMS of cycle n), and a control/status register (0xA08A0202)
// that stores bits 0 and 3 and shows bit 1 while the port still shifts.
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/JtagTap.h"
#include "sim/SimBus.h"

namespace sim {

class JtagPort : public Device {
public:
    static constexpr uint32_t kBase = 0xA08A0200;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kData = 0;
    static constexpr uint32_t kControl = 2;
    static constexpr uint16_t kBusy = 1u << 1;
    static constexpr uint16_t kStoredBits = 0x0009;

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    // From now and after each data write, the busy bit reads set for the
    // next n reads of the control register (0, the default: never busy).
    void setBusyReads(int n);
    uint16_t controlBits() const { return mControl.load(std::memory_order_relaxed); }
    uint64_t dataWrites() const { return mWrites.load(std::memory_order_relaxed); }
    uint64_t controlReads() const { return mReads.load(std::memory_order_relaxed); }

    JtagTap tap;

private:
    std::atomic<uint16_t> mControl{0};
    std::atomic<int> mBusyReads{0};
    std::atomic<int> mBusyLeft{0};
    std::atomic<uint64_t> mWrites{0};
    std::atomic<uint64_t> mReads{0};
};

}  // namespace sim
