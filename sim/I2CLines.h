// The CPU board's two I2C line registers (clock at 0xA08E0200, data at
// 0xA08E0202) as open-drain lines: bit 2 + n is bus n (0 power supplies,
// 1 identity, 2 fan board, 3 controller). A written 1 releases a line, a 0
// pulls it low; a read of the data register gives each SDA line as the
// master and the chips together leave it. One decoder per bus follows the
// edges: start and stop are SDA edges while SCL is high, bits are sampled
// on the rising SCL edge, a chip drives its acknowledge and its data bits
// from the falling edge after the eighth bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimBus.h"

namespace sim {

// A chip on a bus. Its callbacks run under the lines' lock.
class I2CChip {
public:
    // Answers the address bytes whose bits under mask equal address's.
    explicit I2CChip(uint8_t address, uint8_t mask = 0xFE) : mAddress(address), mMask(mask) {}
    virtual ~I2CChip() = default;
    uint8_t address() const { return mAddress; }

    // Faults: not there at all; no acknowledge after n data bytes written
    // in one transaction (-1: none); SDA held low for good.
    void setAbsent(bool on) { mAbsent = on; }
    void setNackAfter(int bytes) { mNackAfter = bytes; }
    void setStuckLow(bool on) { mStuckLow = on; }
    bool stuckLow() const { return mStuckLow; }

    // Whether it acknowledges this address byte now.
    bool answers(uint8_t addressByte);
    // The decoder's side: addressed (read or write), a byte written to it
    // (answers its acknowledge), a byte for the master, a stop.
    void select(uint8_t addressByte);
    bool take(uint8_t b);
    virtual uint8_t give() = 0;
    virtual void stopped() {}

protected:
    virtual bool ready() { return true; }
    virtual void begin(uint8_t addressByte) { (void)addressByte; }
    virtual bool receive(uint8_t b) = 0;

private:
    uint8_t mAddress;
    uint8_t mMask;
    std::atomic<bool> mAbsent{false};
    std::atomic<int> mNackAfter{-1};
    std::atomic<bool> mStuckLow{false};
    int mWritten = 0;
};

class I2CLines : public Device {
public:
    static constexpr uint32_t kBase = 0xA08E0200;
    static constexpr uint32_t kSize = 4;
    static constexpr int kBuses = 4;

    I2CLines();
    // Chips live as long as the lines.
    void attach(int bus, I2CChip* chip);

    // While logging, one character per event on the bus since the last clear: 'S' start,
    // 'P' stop, '0' or '1' the SDA level at a rising clock edge.
    std::string log(int bus);
    void clearLog(int bus);
    void setLogging(bool on);
    // The levels of a bus's lines now.
    bool scl(int bus);
    bool sda(int bus);

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

private:
    enum class Phase { Idle, Address, Write, ChipAck, Read, MasterAck, Ignore };
    struct Decoder {
        std::vector<I2CChip*> chips;
        I2CChip* selected = nullptr;
        Phase phase = Phase::Idle;
        bool reading = false;
        bool acked = false;
        int bits = 0;
        uint8_t shift = 0;
        uint8_t out = 0;
        bool chipLow = false;  // the chip pulls SDA low
        bool scl = true;
        bool sda = true;
        std::string log;
    };
    bool sdaLevel(int bus) const;
    void follow(int bus);
    void byteDone(Decoder& d);

    std::mutex mLock;
    bool mLogging = false;
    uint16_t mClock = 0xFFFF;
    uint16_t mData = 0xFFFF;
    Decoder mBus[kBuses];
};

}  // namespace sim
