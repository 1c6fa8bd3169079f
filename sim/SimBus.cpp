#include "sim/SimBus.h"

namespace sim {

void SimBus::map(uint32_t base, uint32_t size, Device* device) {
    std::lock_guard<std::mutex> g(mLock);
    mRanges.push_back({base, size, device});
}

Device* SimBus::find(uint32_t address, uint32_t* offset) {
    for (auto it = mRanges.rbegin(); it != mRanges.rend(); ++it) {
        if (address >= it->base && address - it->base < it->size) {
            *offset = address - it->base;
            return it->device;
        }
    }
    *offset = address;
    return mFallback;
}

void SimBus::setFallback(Device* device) {
    std::lock_guard<std::mutex> g(mLock);
    mFallback = device;
}

uint32_t SimBus::read(uint32_t address, int width) {
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    uint32_t value;
    Device* dev = nullptr;
    uint32_t offset = 0;
    {
        std::lock_guard<std::mutex> g(mLock);
        auto s = mScripted.find(address);
        if (s != mScripted.end() && !s->second.empty()) {
            value = s->second.front() & mask;
            s->second.pop_front();
            if (mLogging) mLog.push_back({address, width, value, false});
            return value;
        }
        dev = find(address, &offset);
    }
    // Devices are called without the bus lock: a device may act on the
    // platform (a reset) or be slow.
    value = (dev ? dev->read(offset, width) : 0xFFFFFFFFu) & mask;
    std::lock_guard<std::mutex> g(mLock);
    if (mLogging) mLog.push_back({address, width, value, false});
    return value;
}

void SimBus::write(uint32_t address, int width, uint32_t value) {
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    value &= mask;
    Device* dev;
    uint32_t offset = 0;
    {
        std::lock_guard<std::mutex> g(mLock);
        if (mLogging) mLog.push_back({address, width, value, true});
        dev = find(address, &offset);
    }
    if (dev) dev->write(offset, width, value);
}

void SimBus::scriptRead(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    mScripted[address].push_back(value);
}

void SimBus::setLogging(bool on) {
    std::lock_guard<std::mutex> g(mLock);
    mLogging = on;
}

std::vector<Access> SimBus::log() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLog;
}

std::vector<Access> SimBus::log(uint32_t address) const {
    std::lock_guard<std::mutex> g(mLock);
    std::vector<Access> out;
    for (const Access& a : mLog)
        if (a.address == address) out.push_back(a);
    return out;
}

void SimBus::clearLog() {
    std::lock_guard<std::mutex> g(mLock);
    mLog.clear();
}

}  // namespace sim
