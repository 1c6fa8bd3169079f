#include "sim/Genlock.h"

#include "platform/settings.h"

namespace sim {

void Genlock::setReference(bool present, bool locked, uint8_t code) {
    mReference.store(uint16_t(kOverride | (present ? kPresent : 0) | (locked ? kLocked : 0) | (code & 0x1F) << 8));
}

void Genlock::setMeasurement(uint16_t h, int16_t v) {
    poke(kMeasureH, h);
    poke(kMeasureV, static_cast<uint16_t>(v));
}

void Genlock::setFieldIdentity(uint16_t value) { mFieldIdentity.store(value, std::memory_order_relaxed); }

void Genlock::nextField(bool interlaced) {
    mFieldIdentity.store(interlaced && mFieldIdentity.load(std::memory_order_relaxed) == 0 ? 1 : 0,
                         std::memory_order_relaxed);
}

std::vector<Genlock::Write> Genlock::writesA() const {
    std::lock_guard<std::mutex> lock(mLogLock);
    return mWrites;
}

void Genlock::clearWrites() {
    std::lock_guard<std::mutex> lock(mLogLock);
    mWrites.clear();
}

void Genlock::writeWord(uint32_t offset, uint16_t value) {
    if (offset < kStatusB) {
        std::lock_guard<std::mutex> lock(mLogLock);
        mWrites.emplace_back(offset, value);
    }
    RegisterFile::writeWord(offset, value);
}

uint16_t Genlock::readWord(uint32_t offset) {
    // Only the status and code registers follow the reference.
    if (offset != kStatusA && offset != kStatusB && offset != kReferenceCode) {
        if (offset == kFieldId) return mFieldIdentity.load(std::memory_order_relaxed);
        return RegisterFile::readWord(offset);
    }
    const uint16_t reference = mReference.load();
    bool present = (reference & kPresent) != 0, locked = (reference & kLocked) != 0;
    uint8_t code = uint8_t(reference >> 8);
    if (!(reference & kOverride)) {
        auto r = platform::settings::getReference();
        present = r.present;
        locked = r.locked;
        code = r.code;
    }
    if (offset == kReferenceCode) return code;
    return static_cast<uint16_t>((present ? 1 : 0) | (locked ? 2 : 0));
}

}  // namespace sim
