// The simulated frame bus: device models mapped on address ranges, an
// access log and scripted reads, so that tests see every register access.
// The decode table is fixed before the bus is installed; an access then
// takes no lock: the log and the scripted reads are consulted only while a
// test has switched them on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/hwio.h"

namespace sim {

// A device model: registers at offsets from its base.
class Device {
public:
    virtual ~Device() = default;
    virtual uint32_t read(uint32_t offset, int width) = 0;
    virtual void write(uint32_t offset, int width, uint32_t value) = 0;
};

struct Access {
    uint32_t address;
    int width;
    uint32_t value;
    bool isWrite;
    bool operator==(const Access& o) const {
        return address == o.address && width == o.width && value == o.value && isWrite == o.isWrite;
    }
};

class SimBus : public hw::Bus {
public:
    // The frame maps 16; tests map a few of their own on top.
    static constexpr int kMaxRanges = 24;

    // Maps a device on [base, base + size); later maps win on overlap.
    // Only before the table is fixed (false after, or when it is full).
    bool map(uint32_t base, uint32_t size, Device* device);
    // Maps words that aligned 16-bit reads (and, when writable, writes)
    // reach straight (one relaxed atomic each); other accesses go to the
    // device. At most hw::DirectWindows::kMax such ranges.
    bool mapRam(uint32_t base, uint32_t size, Device* device, std::atomic<uint16_t>* words, bool writable = true);
    // Addresses that no mapped device claims go here (offset = address);
    // without one they read all ones and writes are dropped. Only before
    // the table is fixed.
    void setFallback(Device* device);
    // Fixes the decode table: from now on any thread may access the bus.
    void fix() { mFixed.store(true, std::memory_order_release); }
    // Installs this bus for every access, with its word ranges as the
    // accessors' direct windows while nothing is logged or scripted.
    void install();

    uint32_t read(uint32_t address, int width) override;
    void write(uint32_t address, int width, uint32_t value) override;

    // The next reads of an address answer these values, in order, before
    // the device is asked again.
    void scriptRead(uint32_t address, uint32_t value);
    void setLogging(bool on);
    std::vector<Access> log() const;
    // Accesses to one address, in order.
    std::vector<Access> log(uint32_t address) const;
    void clearLog();

private:
    struct Range {
        uint32_t base;
        uint32_t size;
        Device* device;
        std::atomic<uint16_t>* words;
        bool writable;
    };
    const Range* find(uint32_t address) const {
        for (int i = mNumRanges - 1; i >= 0; --i) {
            const Range& r = mRanges[i];
            if (address - r.base < r.size) return &r;
        }
        return nullptr;
    }
    bool scripted(uint32_t address, uint32_t mask, uint32_t* value);
    // Under mLock.
    void publishDirectRam();
    void record(const Access& access);

    Range mRanges[kMaxRanges] = {};
    int mNumRanges = 0;
    Device* mFallback = nullptr;
    std::atomic<bool> mFixed{false};
    // Set while a test has switched them on.
    std::atomic<bool> mLogging{false};
    std::atomic<bool> mScripting{false};
    hw::DirectWindows mDirect{0, {}};
    mutable std::mutex mLock;  // the log and the scripts
    std::map<uint32_t, std::deque<uint32_t>> mScripted;
    std::vector<Access> mLog;
};

}  // namespace sim
