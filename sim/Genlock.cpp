/*
 * Answers reads of the reference registers from one packed word: present in bit 0, locked in bit
 * 1, the code in bits 8 to 12. A word stored by setReference wins; without one the word comes from
 * the settings, through a cache that nextField empties. Other offsets go to the register file,
 * except the field identity, which has an atomic of its own.
 */
#include "sim/Genlock.h"

#include "platform/settings.h"

namespace sim {

void Genlock::setReference(bool present, bool locked, uint8_t code) {
    // The override bit tells an absent, unlocked reference from the initial 0, which means follow
    // the setting. Present, locked and code 5 give 0x0507.
    mReference.store(uint16_t(kOverride | (present ? kPresent : 0) | (locked ? kLocked : 0) | (code & 0x1F) << 8));
}

void Genlock::setMeasurement(uint16_t h, int16_t v) {
    poke(kMeasureH, h);
    poke(kMeasureV, static_cast<uint16_t>(v));
}

void Genlock::setFieldIdentity(uint16_t value) { mFieldIdentity.store(value, std::memory_order_relaxed); }

void Genlock::nextField(bool interlaced) {
    mSetting.store(0, std::memory_order_relaxed);
    // Without interlace the identity settles at 0, and a nonzero value set by hand also goes to 0
    // first.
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
    uint16_t reference = mReference.load();
    if (!(reference & kOverride)) reference = settingReference();
    if (offset == kReferenceCode) return uint16_t(reference >> 8 & 0x1F);
    return uint16_t(reference & (kPresent | kLocked));
}

uint16_t Genlock::settingReference() {
    // Taken before the reference is fetched: a generation that moves on in between no longer
    // matches the stored one, so the next read fetches again.
    const uint64_t generation = platform::settings::generation();
    const uint64_t setting = mSetting.load(std::memory_order_relaxed);
    // The cache word holds the reference in bits 0 to 15, the read mark in bit 16 and the low 47
    // bits of the generation above. Generation 3 with reference 0x0103 is 0x70103.
    if ((setting & kSettingRead) && setting >> 17 == (generation & ((uint64_t(1) << 47) - 1)))
        return uint16_t(setting);
    const platform::settings::Reference r = platform::settings::getReference();
    const uint16_t reference = uint16_t((r.present ? kPresent : 0) | (r.locked ? kLocked : 0) | (r.code & 0x1F) << 8);
    mSetting.store(generation << 17 | kSettingRead | reference, std::memory_order_relaxed);
    return reference;
}

}  // namespace sim
