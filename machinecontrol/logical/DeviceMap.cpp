/*
 * Edits and queries a machine set that is stored as two 32-bit words but worked on as one 64-bit
 * value. Adding and removing join the words, change one bit and split the result again. The
 * extended map's stored first machine is not touched by adding or removing, so firstDevice has to
 * be called again after a change.
 */
#include "machinecontrol/logical/DeviceMap.h"

namespace {

bool isDevice(uint16_t n) { return n >= CDeviceMap::kFirstDevice && n <= CDeviceMap::kLastDevice; }

}  // namespace

void CDeviceMap::clear() {
    mValue = 0;
    mLow = 0;
    mHigh = 0;
}

void CDeviceMap::assign(const CDeviceMap& other) {
    mValue = other.mValue;
    mLow = other.mLow;
    mHigh = other.mHigh;
}

void CDeviceMap::set(uint32_t low, uint32_t high, uint32_t value) {
    mLow = low;
    mHigh = high;
    mValue = value;
}

int32_t CDeviceMap::addDevice(uint16_t n, uint32_t value) {
    if (!isDevice(n) || contains(n)) return 0;
    mValue = value;
    // The one is widened before the shift: machine 33 needs bit 32, which a 32-bit value does not
    // have, and it lands as bit 0 of the high word.
    const uint64_t s = getSet() | (uint64_t(1) << (n - 1));
    mLow = uint32_t(s);
    mHigh = uint32_t(s >> 32);
    return 0;
}

int32_t CDeviceMap::removeDevice(uint16_t n) {
    if (!isDevice(n)) return 0;
    const uint64_t s = getSet() & ~(uint64_t(1) << (n - 1));
    mLow = uint32_t(s);
    mHigh = uint32_t(s >> 32);
    if (s == 0) mValue = 0;
    return 0;
}

bool CDeviceMap::contains(uint16_t n) const { return n >= 1 && n <= 64 && ((getSet() >> (n - 1)) & 1u) != 0; }

uint16_t CDeviceMap::count() const {
    uint16_t c = 0;
    for (uint16_t n = kFirstDevice; n <= kLastDevice; ++n) c += contains(n) ? 1 : 0;
    return c;
}

void CDeviceMapEx::clear() {
    CDeviceMap::clear();
    mValid = 0;
    mFirst = 0;
}

void CDeviceMapEx::assign(const CDeviceMapEx& other) {
    CDeviceMap::assign(other);
    mValid = other.mValid;
    mFirst = other.mFirst;
}

uint16_t CDeviceMapEx::firstDevice() {
    for (uint16_t n = kFirstDevice; n <= kLastDevice; ++n)
        if (contains(n)) return mFirst = n;
    return 0;
}
