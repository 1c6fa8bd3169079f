// An EEPROM of RAM for the fuzz targets: the bytes the input gave (erased
// elsewhere), its writes counted; an access outside the part aborts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/api/HardwareSupport/I2CBus.h"
#include "frame/api/HardwareSupport/I2CDevices.h"

class RamEeprom : public CI2CEeprom {
public:
    explicit RamEeprom(size_t size) : CI2CEeprom(identityI2CBus(), 0xA0, size, 0, 8), mBytes(size, 0xFF) {}
    bool read(size_t offset, uint8_t* buffer, size_t length) override {
        if (offset > mBytes.size() || length > mBytes.size() - offset) std::abort();
        std::memcpy(buffer, mBytes.data() + offset, length);
        return true;
    }
    bool readByteAt(size_t offset, uint8_t& value) override { return read(offset, &value, 1); }
    bool writeBytes(size_t offset, const uint8_t* buffer, size_t length) override {
        if (offset > mBytes.size() || length > mBytes.size() - offset) std::abort();
        std::memcpy(mBytes.data() + offset, buffer, length);
        ++writes;
        return true;
    }
    std::vector<uint8_t> mBytes;
    int writes = 0;
};
