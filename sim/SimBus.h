// The simulated frame bus: device models mapped on address ranges, an
// access log and scripted reads, so that tests see every register access.
#pragma once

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
    // Maps a device on [base, base + size). Later maps win on overlap.
    void map(uint32_t base, uint32_t size, Device* device);
    // Addresses that no mapped device claims go here (offset = address);
    // without one they read all ones and writes are dropped.
    void setFallback(Device* device);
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
    };
    Device* find(uint32_t address, uint32_t* offset);
    mutable std::mutex mLock;
    std::vector<Range> mRanges;
    Device* mFallback = nullptr;
    std::map<uint32_t, std::deque<uint32_t>> mScripted;
    bool mLogging = false;
    std::vector<Access> mLog;
};

}  // namespace sim
