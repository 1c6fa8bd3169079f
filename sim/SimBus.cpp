/*
 * Routes bus accesses by address: a scripted answer first for reads, then the mapped range, then
 * the fallback device. Ranges are accepted only until the map is fixed, and read and write look
 * them up without taking mLock, which guards the scripts and the log. RAM ranges are also
 * published as direct windows, withdrawn while logging or scripting is on because those must see
 * the accesses.
 */
#include "sim/SimBus.h"

namespace sim {

bool SimBus::map(uint32_t base, uint32_t size, Device* device) {
    if (mFixed.load(std::memory_order_acquire) || mNumRanges == kMaxRanges) return false;
    mRanges[mNumRanges++] = {base, size, device, nullptr, false};
    return true;
}

bool SimBus::mapRam(uint32_t base, uint32_t size, Device* device, std::atomic<uint16_t>* words, bool writable) {
    // The window count is tested before map is called, so a refused request leaves no range
    // behind.
    if (mDirect.count == hw::DirectWindows::kMax || !map(base, size, device)) return false;
    mRanges[mNumRanges - 1].words = words;
    mRanges[mNumRanges - 1].writable = writable;
    mDirect.windows[mDirect.count++] = {base, size, words, writable};
    return true;
}

void SimBus::install() {
    fix();
    hw::installBus(this);
    // The bus has to be installed by now, since publishDirectRam does nothing for a bus that is
    // not the installed one.
    std::lock_guard<std::mutex> g(mLock);
    publishDirectRam();
}

void SimBus::publishDirectRam() {
    if (hw::installedBus() != this) return;
    bool direct = mDirect.count > 0 && !mLogging.load(std::memory_order_relaxed) &&
                  !mScripting.load(std::memory_order_relaxed);
    hw::setDirectWindows(direct ? &mDirect : nullptr);
}

void SimBus::setFallback(Device* device) {
    if (!mFixed.load(std::memory_order_acquire)) mFallback = device;
}

bool SimBus::scripted(uint32_t address, uint32_t mask, uint32_t* value) {
    std::lock_guard<std::mutex> g(mLock);
    auto s = mScripted.find(address);
    // A used-up queue stays in the table, and its address then reads from the device again.
    if (s == mScripted.end() || s->second.empty()) return false;
    *value = s->second.front() & mask;
    s->second.pop_front();
    return true;
}

void SimBus::record(const Access& access) {
    std::lock_guard<std::mutex> g(mLock);
    // Tested again under the lock, as logging may have been switched off since the caller looked.
    if (mLogging.load(std::memory_order_relaxed)) mLog.push_back(access);
}

uint32_t SimBus::read(uint32_t address, int width) {
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    uint32_t value;
    if (mScripting.load(std::memory_order_relaxed) && scripted(address, mask, &value)) {
        if (mLogging.load(std::memory_order_relaxed)) record({address, width, value, false});
        return value;
    }
    const Range* r = find(address);
    // Only aligned 16-bit accesses use the words directly; other widths go through the device,
    // which splits or merges them.
    if (r && r->words && width == 16 && (address & 1) == 0) {
        value = r->words[(address - r->base) / 2].load(std::memory_order_relaxed);
    } else if (r) {
        value = r->device->read(address - r->base, width) & mask;
    } else {
        value = (mFallback ? mFallback->read(address, width) : 0xFFFFFFFFu) & mask;
    }
    if (mLogging.load(std::memory_order_relaxed)) record({address, width, value, false});
    return value;
}

void SimBus::write(uint32_t address, int width, uint32_t value) {
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    value &= mask;
    // Recorded before delivery, so accesses that the device makes in response appear later in the
    // log.
    if (mLogging.load(std::memory_order_relaxed)) record({address, width, value, true});
    const Range* r = find(address);
    if (r && r->words && r->writable && width == 16 && (address & 1) == 0) {
        r->words[(address - r->base) / 2].store(static_cast<uint16_t>(value), std::memory_order_relaxed);
    } else if (r) {
        r->device->write(address - r->base, width, value);
    } else if (mFallback) {
        mFallback->write(address, width, value);
    }
}

void SimBus::scriptRead(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> g(mLock);
    mScripted[address].push_back(value);
    // The flag must be set before publishing, which reads it to withdraw the direct windows;
    // otherwise reads could bypass the script.
    mScripting.store(true, std::memory_order_relaxed);
    publishDirectRam();
}

void SimBus::setLogging(bool on) {
    std::lock_guard<std::mutex> g(mLock);
    mLogging.store(on, std::memory_order_relaxed);
    publishDirectRam();
}

std::vector<Access> SimBus::log() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLog;
}

// Matches the starting address only: a 32-bit access at 0x100 is not listed under 0x102.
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
