#include "frame/api/HardwareSupport/ChassisInfoServices.h"

#include <cstdio>
#include <cstring>

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/hwio.h"
#include "sim/Eeprom.h"

namespace {

// Fields of the frame identity EEPROM: NUL-terminated unless they fill the
// field; an erased field starts with 0xFF.
struct IdentityField {
    size_t offset;
    size_t size;
};
constexpr IdentityField kSystemName = {0x00, 32};
constexpr IdentityField kAssetTag = {0x20, 16};
constexpr IdentityField kLocation = {0x30, 64};

constexpr size_t kMaxField = 64;

// "" when the field cannot be read (false) or is erased.
bool readField(const IdentityField& f, char* out, size_t size) {
    if (!out || size == 0) return true;
    out[0] = '\0';
    uint8_t b[kMaxField];
    if (!sim::frameIdentityEeprom().read(f.offset, b, f.size)) return false;
    size_t n = 0;
    while (n < f.size && n + 1 < size && b[n] != 0 && b[n] != 0xFF) ++n;
    std::memcpy(out, b, n);
    out[n] = '\0';
    return true;
}

void writeField(const IdentityField& f, const char* text) {
    uint8_t b[kMaxField] = {};
    size_t n = text ? std::strlen(text) : 0;
    if (n > f.size) n = f.size;
    if (n) std::memcpy(b, text, n);
    sim::frameIdentityEeprom().write(f.offset, b, f.size);
}

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

}  // namespace

uint16_t CChassisInfoServices::getNumSlots() const { return kNumSlots; }

bool CChassisInfoServices::bootSwitchFcnSelected(int selector) const {
    uint16_t switches = hw::read16(cpuboard::kBootSwitches);
    switch (selector) {
        case 5: return (switches & 0x0002) != 0;
        default: return false;
    }
}

void CChassisInfoServices::resetFrame() { hw::write16(cpuboard::kReset, cpuboard::kResetCode); }

void CChassisInfoServices::getFrameIPAddress(uint32_t& value) const {
    if (!CCorvantaNVConfigurationStorage::instance().readIPAddress(0, &value))
        say("Unable to retreive frame ip address\n");
}

void CChassisInfoServices::getFrameSubnetMask(uint32_t& value) const {
    if (!CCorvantaNVConfigurationStorage::instance().readSubnetMask(0, &value))
        say("Unable to retreive frame subnet mask\n");
}

void CChassisInfoServices::getFrameGateway(uint32_t& value) const {
    if (!CCorvantaNVConfigurationStorage::instance().readGateway(0, &value))
        say("Unable to retreive frame gateway address\n");
}

bool CChassisInfoServices::getMACAddress(uint8_t mac[6]) const {
    if (CCorvantaNVConfigurationStorage::instance().readMACAddress(1, mac)) return true;
    say("Unable to retreive frame gigabit mac address\n");
    return false;
}

void CChassisInfoServices::getSystemName(char* out, size_t size) const {
    if (!readField(kSystemName, out, size)) say("Unable to retreive frame system name\n");
}
void CChassisInfoServices::getAssetTag(char* out, size_t size) const { readField(kAssetTag, out, size); }
void CChassisInfoServices::getLocation(char* out, size_t size) const { readField(kLocation, out, size); }

std::string CChassisInfoServices::getSystemName() const {
    char text[kMaxField + 1];
    getSystemName(text, sizeof text);
    return text;
}

std::string CChassisInfoServices::getAssetTag() const {
    char text[kMaxField + 1];
    getAssetTag(text, sizeof text);
    return text;
}

std::string CChassisInfoServices::getLocation() const {
    char text[kMaxField + 1];
    getLocation(text, sizeof text);
    return text;
}

void CChassisInfoServices::setAssetTag(const char* text) { writeField(kAssetTag, text); }
void CChassisInfoServices::setLocation(const char* text) { writeField(kLocation, text); }
