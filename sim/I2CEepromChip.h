// An I2C EEPROM on the simulated lines: its bytes are a sim::Eeprom (and so
// its file). A write sets the address pointer from its first byte and
// collects the rest, wrapping inside the page; the stop commits them and
// starts a write cycle in which the chip acknowledges no address (for a
// time, or for a number of address bytes, which a test can count on however
// slowly it runs). Reads
// continue from the pointer, wrapping at the end of the part. A 512-byte
// part takes offset bit 8 from address bit 1.
#pragma once

#include <chrono>
#include <vector>

#include "sim/Eeprom.h"
#include "sim/I2CLines.h"

namespace sim {

class I2CEepromChip : public I2CChip {
public:
    I2CEepromChip(uint8_t address, size_t pageSize, Eeprom& storage);
    // The write cycle after each stop that wrote (default 1 ms; 0: none).
    void setWriteCycleMs(int ms) { mCycleMs = ms; }
    // The write cycle lasts until the chip has ignored n address bytes, not
    // for a time (0: back to the time).
    void setWriteCyclePolls(int n) { mCyclePolls = n; }
    Eeprom& storage() { return mStorage; }
    // Write cycles the chip has run (one per stop after written bytes).
    int writeCycles() const { return mWriteCycles.load(); }

    uint8_t give() override;
    void stopped() override;

protected:
    bool ready() override;
    void begin(uint8_t addressByte) override;
    bool receive(uint8_t b) override;

private:
    Eeprom& mStorage;
    size_t mPageSize;
    std::atomic<int> mCycleMs{1};
    std::atomic<int> mCyclePolls{0};
    int mBusyPolls = 0;
    std::atomic<int> mWriteCycles{0};
    size_t mPointer = 0;
    size_t mHigh = 0;
    bool mHavePointer = false;
    std::vector<std::pair<size_t, uint8_t>> mPending;
    std::chrono::steady_clock::time_point mBusyUntil{};
};

}  // namespace sim
