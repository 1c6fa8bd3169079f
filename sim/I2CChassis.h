// The chips on the chassis' four I2C buses, on their lines: per power
// supply a status port, a 13-bit sensor, an A/D converter and an EEPROM; the
// identity EEPROMs; the fan board's two controllers; the controller's two
// 9-bit sensors and its EEPROM. Tests set what the chips report while the
// program reaches them only through the bus. The EEPROMs keep their bytes
// in files of eeprom_dir
// ("i2c-<bus>-<address>.eeprom").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/Eeprom.h"
#include "sim/I2CAdcChip.h"
#include "sim/I2CEepromChip.h"
#include "sim/I2CFanControllerChip.h"
#include "sim/I2CLines.h"
#include "sim/I2CPortChip.h"
#include "sim/I2CTempSensorChip.h"

namespace sim {

// What the factory programs into a frame's chassis memory: the address set
// (IPv4 in network byte order) of every interface and the MAC address of the
// frame's two interfaces.
struct ShippedIdentity {
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint8_t mac[2][6] = {};
};

struct I2CChassis {
    enum Bus { kPowerSupplies = 0, kIdentity = 1, kFanBoard = 2, kController = 3 };

    I2CChassis();
    // Backs every EEPROM with its file in the folder ("" in memory only).
    // True when the folder held no file yet: a new chip set.
    bool attachFiles(const std::string& folder);
    // Writes the three chassis-memory records as a frame leaves the factory:
    // valid headers and checksums, empty texts, no stored video mode or
    // format, the identity's addresses.
    void programAsShipped(const ShippedIdentity& identity);

    I2CLines lines;
    Eeprom psuStorage[3]{{256, "i2c-psu-A0"}, {256, "i2c-psu-A2"}, {256, "i2c-psu-A4"}};
    Eeprom identityStorage[2]{{512, "i2c-identity-A0"}, {512, "i2c-identity-A4"}};
    Eeprom controllerStorage{256, "i2c-controller-A0"};
    std::unique_ptr<I2CPortChip> psuPort[3];
    std::unique_ptr<I2CTempSensorChip> psuSensor[3];
    std::unique_ptr<I2CAdcChip> psuAdc[3];
    std::unique_ptr<I2CEepromChip> psuEeprom[3];
    std::unique_ptr<I2CEepromChip> identityEeprom[2];
    std::unique_ptr<I2CFanControllerChip> fanController[2];
    std::unique_ptr<I2CTempSensorChip> controllerSensor[2];
    std::unique_ptr<I2CEepromChip> controllerEeprom;
};

}  // namespace sim
