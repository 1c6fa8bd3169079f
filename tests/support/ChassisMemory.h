// The chassis memory of a test: the simulated frame's identity and
// controller EEPROMs as a new frame has them (valid, empty records; the
// fields erased) and the NV configuration storage made to load them again,
// as at a restart. Header only: for tests of libraries that hold the
// storage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "sim/FrameHardware.h"

namespace testsupport {

// A record of the cache's layout: size 256, its type word (and the
// controller's marker), every other byte `fill`, and its checksum.
inline std::vector<uint8_t> chassisRecord(uint32_t cache, size_t deviceSize, uint8_t fill = 0xFF) {
    static const uint16_t kTypes[3] = {0x00C0, 0x0010, 0x0003};
    std::vector<uint8_t> b(std::max<size_t>(deviceSize, 256), 0xFF);
    std::fill(b.begin(), b.begin() + 256, fill);
    b[0] = 0x00;
    b[1] = 0x01;
    b[2] = static_cast<uint8_t>(kTypes[cache]);
    b[3] = static_cast<uint8_t>(kTypes[cache] >> 8);
    if (cache == 2) {
        b[224] = 0x01;
        b[225] = 0x80;
    }
    const uint16_t sum = CEepromCacheSet::recordChecksum(b.data());
    b[254] = static_cast<uint8_t>(sum);
    b[255] = static_cast<uint8_t>(sum >> 8);
    return b;
}

// The simulated parts behind the caches, in cache order.
inline sim::Eeprom* chassisParts(sim::I2CChassis& chips, uint32_t cache) {
    sim::Eeprom* parts[3] = {&chips.identityStorage[1], &chips.identityStorage[0], &chips.controllerStorage};
    return parts[cache];
}
inline sim::Eeprom* chassisParts(sim::FrameHardware& hw, uint32_t cache) { return chassisParts(hw.i2c, cache); }

// The chassis memory files of a frame that has started before (valid, empty
// records), for process tests whose subject is not the first start: the
// first start writes the three records byte by byte, and takes seconds.
inline void writeStartedChassisMemoryFiles(const std::string& folder) {
    sim::I2CChassis chips;
    for (uint32_t c = 0; c < 3; ++c) {
        sim::Eeprom* part = chassisParts(chips, c);
        part->attach(folder);
        std::vector<uint8_t> record = chassisRecord(c, part->size());
        part->write(0, record.data(), record.size());
    }
}

inline void freshChassisMemory(sim::FrameHardware& hw) {
    for (uint32_t c = 0; c < 3; ++c) {
        sim::Eeprom* part = chassisParts(hw, c);
        part->erase();
        std::vector<uint8_t> record = chassisRecord(c, part->size());
        part->write(0, record.data(), record.size());
    }
    for (auto& chip : hw.i2c.identityEeprom) chip->setWriteCycleMs(0);
    hw.i2c.controllerEeprom->setWriteCycleMs(0);
    CCorvantaNVConfigurationStorage::forgetForRestart();
}

}  // namespace testsupport
