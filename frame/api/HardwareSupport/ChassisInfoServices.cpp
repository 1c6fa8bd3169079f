#include "frame/api/HardwareSupport/ChassisInfoServices.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "hal/MeBoardIndex.h"
#include "platform/hwio.h"
#include "platform/settings.h"
#include "sim/ChassisEnvironment.h"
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
constexpr IdentityField kEICPassword = {0xAA, 16};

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

// Words of the NV configuration EEPROM beside the network items; erased
// (0xFFFF) reads as not stored.
constexpr size_t kStoredHDFlag = 0x70;
constexpr size_t kStoredStandardIndex = 0x72;

bool readStoredWord(size_t offset, uint16_t& value) {
    uint8_t b[2];
    if (!sim::nvConfigurationEeprom().read(offset, b, 2)) return false;
    uint16_t v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    if (v == 0xFFFF) return false;
    value = v;
    return true;
}

void saveStoredWord(size_t offset, uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    sim::nvConfigurationEeprom().write(offset, b, 2);
}

const char* const kTemperatureTexts[] = {"Cool", "Normal", "Warm", "Hot", "Too Hot"};

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

}  // namespace

uint16_t CChassisInfoServices::getNumSlots() const { return kNumSlots; }

// Slot 0 holds the control processor; the others report a board through
// their active-low bit of the slot status register.
bool CChassisInfoServices::getSlotInfo(uint16_t slot, CSlotInfo& info) const {
    if (slot >= getNumSlots() || slot >= 6) return false;
    info = CSlotInfo();
    info.mSlot = slot;
    if (slot == 0) {
        info.mBoardName = "Controller";
        info.mBoardID = hw::read16(cpuboard::kControl + 0x0C);
        info.mPresent = true;
    } else {
        info.mPresent = (hw::read16(cpuboard::kSlotStatus) & (1u << (slot - 1))) == 0;
        if (info.mPresent) info.mBoardName = "Unknown";
    }
    info.mPowerOK = info.mPresent;
    info.mState = info.mPresent ? (slot == 0 ? 1 : 2) : 0;
    info.mStateText = info.mState == 1 ? "Configured" : info.mState == 2 ? "Unconfigured" : "Empty";
    return true;
}

std::string CChassisInfoServices::getSlotName(uint16_t) const { return ""; }

char CChassisInfoServices::getSlotLetter(uint16_t slot) const {
    static const char kLetters[] = " ABCDO";
    return slot < getNumSlots() && slot < 6 ? kLetters[slot] : ' ';
}

uint16_t CChassisInfoServices::getNumFans() const { return CCorvantaFanBoard::instance().getFanCount(); }

int CChassisInfoServices::getFanStatus(uint16_t fan, CFanStatus& status) const {
    if (fan >= getNumFans()) return 0;
    status = CFanStatus();
    if (hw::read16(cpuboard::kBootSwitches) & cpuboard::kNoFanBoard) return 1;
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    const sim::FanModel& f = sim::chassisEnvironment().fans[fan];
    status.mPresent = f.present;
    status.mOK = f.present && f.ok;
    status.mSpeed = f.rpm;
    return 1;
}

uint16_t CChassisInfoServices::getNumPowerSupplies() const { return CPowerSupplySet::kNumUnits; }

int CChassisInfoServices::getPowerSupplyStatus(uint16_t index, CPowerSupplyStatus& status) const {
    if (index >= getNumPowerSupplies()) return 0;
    CPowerSupplySet set;
    status.mPresent = set.isUnitPresent(index);
    status.mOK = status.mPresent && !set.isUnitFailed(index) ? 1 : 0;
    return 1;
}

void CChassisInfoServices::getTemperatureStatus(CTemperatureStatus& status) const {
    int level;
    {
        std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
        level = sim::chassisEnvironment().temperatureLevel;
    }
    if (level < 0 || level > 4) level = 0;
    status.mLevel = level;
    status.mText = kTemperatureTexts[level];
    CCorvantaFanBoard::instance().setTemperatureLevel(level);
}

bool CChassisInfoServices::getStoredHDFlag(uint16_t& value) const { return readStoredWord(kStoredHDFlag, value); }
void CChassisInfoServices::setStoredHDFlag(uint16_t value) { saveStoredWord(kStoredHDFlag, value); }
bool CChassisInfoServices::getStoredStandardIndex(uint16_t& value) const {
    return readStoredWord(kStoredStandardIndex, value);
}
void CChassisInfoServices::setStoredStandardIndex(uint16_t value) { saveStoredWord(kStoredStandardIndex, value); }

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

bool CChassisInfoServices::getEICPassword(std::string& text) const {
    text.clear();
    uint8_t b[kEICPassword.size];
    if (!sim::frameIdentityEeprom().read(kEICPassword.offset, b, sizeof b)) {
        say("CChassisInfoServices::getEICPassword: password not retreived\n");
        return false;
    }
    if (b[0] == 0xFF || b[1] == 0xFF) return true;  // erased
    size_t n = 0;
    while (n < sizeof b && b[n] != 0) ++n;
    text.assign(reinterpret_cast<const char*>(b), n);
    return true;
}

namespace {

constexpr uint16_t kFirstInputExpanderVersion = 0x50;

}  // namespace

bool CChassisInfoServices::isInputExpanderConfigured(int16_t meId) const {
    // The slot records count from the controller's slot 1 as 0.
    const int slot = meIndexToSlot(meId);
    CSlotInfo info;
    if (slot < 1 || !getSlotInfo(static_cast<uint16_t>(slot - 1), info)) return false;
    return info.mPresent && info.mState == 1 && info.mRevision >= kFirstInputExpanderVersion;
}

namespace {
std::atomic<uint8_t> gLatchedBootSwitch{0};
}  // namespace

void CChassisInfoServices::latchBootSwitch() {
    gLatchedBootSwitch.store(static_cast<uint8_t>(hw::read16(cpuboard::kBootSwitches) & 0xFF));
}

uint8_t CChassisInfoServices::latchedBootSwitch() { return gLatchedBootSwitch.load(); }

// The controller's memory probe.
bool CChassisInfoServices::getMemoryInfo(uint32_t& actual, uint32_t& installed) const {
    actual = probeMemorySize(installed);
    return true;
}

void CChassisInfoServices::setEICPassword(const char* text) { writeField(kEICPassword, text); }
void CChassisInfoServices::setAssetTag(const char* text) { writeField(kAssetTag, text); }
void CChassisInfoServices::setLocation(const char* text) { writeField(kLocation, text); }
