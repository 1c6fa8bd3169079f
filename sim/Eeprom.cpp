#include "sim/Eeprom.h"

#include <algorithm>
#include <cstring>

namespace sim {

Eeprom::Eeprom(size_t size) : mBytes(size, 0xFF) {}

bool Eeprom::read(size_t offset, uint8_t* out, size_t count) const {
    std::lock_guard<std::mutex> g(mLock);
    if (mFailing || !out || offset > mBytes.size() || count > mBytes.size() - offset) return false;
    if (count) std::memcpy(out, mBytes.data() + offset, count);
    return true;
}

bool Eeprom::write(size_t offset, const uint8_t* data, size_t count) {
    std::lock_guard<std::mutex> g(mLock);
    if (mFailing || !data || offset > mBytes.size() || count > mBytes.size() - offset) return false;
    if (count) std::memcpy(mBytes.data() + offset, data, count);
    return true;
}

void Eeprom::erase() {
    std::lock_guard<std::mutex> g(mLock);
    std::fill(mBytes.begin(), mBytes.end(), 0xFF);
    mFailing = false;
}

void Eeprom::setFailing(bool failing) {
    std::lock_guard<std::mutex> g(mLock);
    mFailing = failing;
}

Eeprom& nvConfigurationEeprom() {
    static Eeprom* part = new Eeprom(256);  // lives for the program
    return *part;
}

Eeprom& frameIdentityEeprom() {
    static Eeprom* part = new Eeprom(256);
    return *part;
}

}  // namespace sim
