#include "sim/I2CChassis.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/crc32.h"

namespace sim {

I2CChassis::I2CChassis() {
    for (int u = 0; u < 3; ++u) {
        uint8_t step = static_cast<uint8_t>(2 * u);
        psuPort[u].reset(new I2CPortChip(static_cast<uint8_t>(0x40 + step)));
        psuSensor[u].reset(new I2CTempSensorChip(static_cast<uint8_t>(0x80 + step), 13));
        psuAdc[u].reset(new I2CAdcChip(static_cast<uint8_t>(0x90 + step)));
        psuEeprom[u].reset(new I2CEepromChip(static_cast<uint8_t>(0xA0 + step), 8, psuStorage[u]));
        lines.attach(kPowerSupplies, psuPort[u].get());
        lines.attach(kPowerSupplies, psuSensor[u].get());
        lines.attach(kPowerSupplies, psuAdc[u].get());
        lines.attach(kPowerSupplies, psuEeprom[u].get());
    }
    identityEeprom[0].reset(new I2CEepromChip(0xA0, 16, identityStorage[0]));
    identityEeprom[1].reset(new I2CEepromChip(0xA4, 16, identityStorage[1]));
    fanController[0].reset(new I2CFanControllerChip(0x90));
    fanController[1].reset(new I2CFanControllerChip(0x96));
    controllerSensor[0].reset(new I2CTempSensorChip(0x98, 9));
    controllerSensor[1].reset(new I2CTempSensorChip(0x9A, 9));
    controllerEeprom.reset(new I2CEepromChip(0xA0, 8, controllerStorage));
    for (auto& e : identityEeprom) lines.attach(kIdentity, e.get());
    for (auto& f : fanController) lines.attach(kFanBoard, f.get());
    for (auto& s : controllerSensor) lines.attach(kController, s.get());
    lines.attach(kController, controllerEeprom.get());
}

bool I2CChassis::attachFiles(const std::string& folder) {
    std::error_code ec;
    const bool fresh = !folder.empty() && (!std::filesystem::exists(folder, ec) || std::filesystem::is_empty(folder, ec));
    for (auto& e : psuStorage) e.attach(folder);
    for (auto& e : identityStorage) e.attach(folder);
    controllerStorage.attach(folder);
    return fresh;
}

namespace {

// The records' layout as the frame reads them: 256 bytes, little-endian
// words; the size word at 0, the type word at 2, the checksum word at 254
// (the low half of the CRC-32 of bytes 0 to 253).
constexpr size_t kRecordSize = 256;

void putWord(std::vector<uint8_t>& b, size_t at, uint16_t w) {
    b[at] = static_cast<uint8_t>(w);
    b[at + 1] = static_cast<uint8_t>(w >> 8);
}

void putBytes(std::vector<uint8_t>& b, size_t at, const void* data, size_t n) {
    std::memcpy(b.data() + at, data, n);
}

void seal(std::vector<uint8_t>& b, uint16_t type) {
    putWord(b, 0, kRecordSize);
    putWord(b, 2, type);
    putWord(b, 254, static_cast<uint16_t>(platform::crc32(b.data(), 254)));
}

void program(Eeprom& part, const std::vector<uint8_t>& record) {
    std::vector<uint8_t> whole(part.size(), 0xFF);
    std::copy(record.begin(), record.end(), whole.begin());
    part.write(0, whole.data(), whole.size());
}

}  // namespace

void I2CChassis::programAsShipped(const ShippedIdentity& id) {
    // Options: video mode and format words erased (none stored); the
    // password, system name, asset tag and location texts empty.
    std::vector<uint8_t> options(kRecordSize, 0xFF);
    std::fill(options.begin() + 170, options.begin() + 186, 0);
    std::fill(options.begin() + 194, options.begin() + 254, 0);
    seal(options, 0x00C0);
    // Identity: three address sets of IP, mask (bytes reversed), gateway.
    std::vector<uint8_t> identity(kRecordSize, 0x00);
    uint8_t mask[4];
    std::memcpy(mask, &id.mask, 4);
    std::reverse(mask, mask + 4);
    for (size_t at : {size_t(160), size_t(176), size_t(212)}) {
        putBytes(identity, at, &id.ip, 4);
        putBytes(identity, at + 4, mask, 4);
        putBytes(identity, at + 8, &id.gateway, 4);
    }
    seal(identity, 0x0010);
    // Controller: its marker word and the MAC addresses of sets 1 and 2.
    std::vector<uint8_t> controller(kRecordSize, 0x00);
    putWord(controller, 224, 0x8001);
    putBytes(controller, 230, id.mac[0], 6);
    putBytes(controller, 236, id.mac[1], 6);
    seal(controller, 0x0003);
    program(identityStorage[1], options);
    program(identityStorage[0], identity);
    program(controllerStorage, controller);
}

}  // namespace sim
