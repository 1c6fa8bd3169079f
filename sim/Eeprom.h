// The frame's I2C EEPROMs as byte arrays: erased (0xFF) at start, kept in
// memory only. Tests may make a part fail every access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class Eeprom {
public:
    explicit Eeprom(size_t size);
    size_t size() const { return mBytes.size(); }
    // False (and nothing copied) when the range leaves the part or the part
    // fails.
    bool read(size_t offset, uint8_t* out, size_t count) const;
    bool write(size_t offset, const uint8_t* data, size_t count);
    // Every byte back to 0xFF; the part works again.
    void erase();
    void setFailing(bool failing);

private:
    mutable std::mutex mLock;
    std::vector<uint8_t> mBytes;
    bool mFailing = false;
};

// The chassis NV configuration EEPROM (network settings).
Eeprom& nvConfigurationEeprom();
// The frame identity EEPROM (system name, asset tag, location).
Eeprom& frameIdentityEeprom();

}  // namespace sim
