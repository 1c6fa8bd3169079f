#include "sim/I2CChassis.h"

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

void I2CChassis::attachFiles(const std::string& folder) {
    for (auto& e : psuStorage) e.attach(folder);
    for (auto& e : identityStorage) e.attach(folder);
    controllerStorage.attach(folder);
}

}  // namespace sim
