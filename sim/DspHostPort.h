// The host port of one transform-engine DSP (board window + 0xC000 or
// + 0xE000): boot enable, reset, boot data enable and control mode bits, the
// boot FIFO (each data write raises its level; the DSP drains it at a
// settable rate, at once unless a test says otherwise, or never while
// stalled) and the words its program writes: version, status, counter and
// heartbeat. The words of a boot are kept, for the tests to read.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/RegisterFile.h"

namespace sim {

class DspHostPort : public RegisterFile {
public:
    static constexpr uint32_t kSize = 0x900;
    static constexpr uint32_t kBootEnable = 0x002, kReset = 0x004, kBootDataEnable = 0x006, kControlMode = 0x008;
    static constexpr uint32_t kFifoLevel = 0x010, kFifoData = 0x408;
    static constexpr uint32_t kVersion = 0x808, kStatus = 0x80C, kCounter = 0x810, kHeartbeat = 0x8FC;

    DspHostPort() : RegisterFile(kSize) {}

    // Words waiting when a reading of the level begins; each reading then
    // drains up to perRead of them (0: all at once, the default).
    void setLevel(uint16_t level);
    void setDrainPerRead(uint16_t perRead);
    // A stalled DSP drains nothing.
    void setStalled(bool stalled);
    void setVersion(uint32_t word) { setWord32(kVersion, word); }
    void setStatus(uint32_t word) { setWord32(kStatus, word); }
    void setCounter(uint32_t word) { setWord32(kCounter, word); }
    void setHeartbeat(uint32_t word) { setWord32(kHeartbeat, word); }

    // The data words received with boot data enabled since the last reset
    // pulse, and the highest level a data write found.
    std::vector<uint16_t> bootWords() const;
    uint16_t highestLevelAtWrite() const;
    uint32_t resets() const;
    bool hostControl() const { return (peek(kControlMode) & 1) != 0; }

protected:
    uint16_t readWord(uint32_t offset) override;
    void writeWord(uint32_t offset, uint16_t value) override;

private:
    void setWord32(uint32_t offset, uint32_t word) {
        poke(offset, static_cast<uint16_t>(word));
        poke(offset + 2, static_cast<uint16_t>(word >> 16));
    }

    mutable std::mutex mLock;
    std::vector<uint16_t> mWords;
    uint16_t mLevel = 0;
    uint16_t mPerRead = 0;
    bool mStalled = false;
    uint16_t mHighestAtWrite = 0;
    uint32_t mResets = 0;
};

}  // namespace sim
