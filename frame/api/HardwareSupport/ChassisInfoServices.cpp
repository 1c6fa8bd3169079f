/*
 * Turns board registers, the fan and supply objects, the controller's figures and the NV storage
 * into the plain records and values that callers ask for. Slot questions run from the slot status
 * word and the chassis's board facts through fillSlotInfo into a CSlotInfo, and the
 * configured-board questions are answered from such records. Identity texts share one setText and
 * one getText, driven by a row per field. The switch latch, banner flags and probed memory are
 * file-level state, so separately built service objects share them. The switch is latched and the
 * memory probed at first use.
 */
#include "frame/api/HardwareSupport/ChassisInfoServices.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/ControllerFigures.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "hal/MeBoardIndex.h"
#include "platform/hwio.h"

namespace {

// Written at start-up and by status callbacks and console pages on several
// threads: relaxed atomics, a race repeats or skips one report at worst.
std::atomic<uint8_t> gLatchedSwitch{0};
std::atomic<bool> gLatched{false};
std::atomic<int> gLastUnknownSelector{-1};
// True means that the next entry into the level prints its banner; getChassisTemperature disarms a
// flag when it prints and arms it again when the level is left.
std::atomic<bool> gTooHotArmed{true};
std::atomic<bool> gHotArmed{true};

struct SlotRow {
    const char* name;
    char letter;
};
// The row number is the slot index used throughout this file, with the controller as 0; the
// chassis itself counts the same slots from 1.
constexpr SlotRow kSlots[CChassisInfoServices::kNumSlots] = {
    {"Controller", ' '}, {"ProgramPreset", 'A'}, {"ME 1", 'B'}, {"ME 2", 'C'}, {"ME 3", 'D'}, {"Option", 'O'},
};
// One past the last slot, which is also the place of the extra name that getSlotName keeps behind
// the real ones.
constexpr int kIllegalSlot = CChassisInfoServices::kNumSlots;
// The index of the Option row in kSlots; the two have to move together.
constexpr int kOptionSlot = 5;
constexpr uint8_t kFirstInputExpanderVersion = 0x50;

// Indexed by CSlotInfo::mState, so the order has to stay 0, 1, 2 as fillSlotInfo sets it.
const char* const kStateTexts[] = {"Not Present", "Configured", "Unconfigured"};
// Indexed by the result of getTemperatureLevel, 0 to 4.
const char* const kLevelNames[] = {"Cool", "Normal", "Warm", "Hot", "Too Hot"};

// M/E 0 to 4 by slot; -1 no slot.
// The slot records count from the controller's slot 1 as 0.
int meSlot(int16_t meId) {
    const int slot = meIndexToSlot(meId);
    // Slot 2 becomes index 1, the row with letter A. Anything below 1 becomes -1, which the
    // slotConfigured overloads answer with false.
    return slot < 1 ? -1 : slot - 1;
}

// Which byte a selector reads and what it tests: the mask is all off
// (kNoneOf), one switch on (kAnyOf) or the byte exactly (kExactly).
enum Test { kNoneOf, kAnyOf, kExactly };
struct Selector {
    // True tests the byte as the switches stand now, false the latched one.
    bool current;
    Test test;
    uint8_t mask;
};
// Switch n, 1 to 8, as its bit: S(6) is 1 << 5, or 0x20.
constexpr uint8_t S(int n) { return static_cast<uint8_t>(1u << (n - 1)); }
// The row number is the selector. 0xA9 is S8, S6, S4 and S1 together, so row 0 still holds with
// S2, S3, S5 or S7 on. Rows 7 to 13 repeat the tests of 0 to 6 on the current byte, and 16 and 17
// repeat 14 and 15.
constexpr Selector kSelectors[] = {
    {false, kNoneOf, 0xA9},  // 0: normal start of the frame program
    {false, kAnyOf, S(6)},   // 1: wait-host mode
    {false, kAnyOf, S(1)},   // 2: software-update program
    {false, kAnyOf, S(8)},   // 3: board test program
    {false, kAnyOf, S(4)},   // 4: diagnostics mode
    {false, kAnyOf, S(2)},   // 5: factory-default network settings
    {false, kExactly, 0x10}, // 6: S5 alone, operator-forced crash dump
    {true, kNoneOf, 0xA9},   {true, kAnyOf, S(6)}, {true, kAnyOf, S(1)}, {true, kAnyOf, S(8)},
    {true, kAnyOf, S(4)},    {true, kAnyOf, S(2)}, {true, kExactly, 0x10},
    {false, kAnyOf, S(3)},   // 14
    {false, kAnyOf, S(7)},   // 15: verbose boot messages
    {true, kAnyOf, S(3)},    // 16
    {true, kAnyOf, S(7)},    // 17
};
constexpr int kNumSelectors = sizeof kSelectors / sizeof kSelectors[0];

// The same register also carries the supply and fan board bits that getPowerSupplyStatus and
// getFanStatus test, so the switches are cut out as the low byte.
uint8_t switchByte() { return static_cast<uint8_t>(hw::read16(cpuboard::kBootSwitches) & 0xFF); }

// Flushed at once, so a message shows even when stdout is buffered and the line has not been
// written out yet.
void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Callers in this file test the result for null before they use it.
CNVConfigurationStorage* storage() { return CCorvantaNVConfigurationStorage::getInstance(); }

// One identity text field of the storage.
struct TextField {
    // Member pointers, called through the storage object, let setText and getText serve the four
    // fields without asking which one they have.
    uint32_t (CNVConfigurationStorage::*size)();
    bool (CNVConfigurationStorage::*get)(uint8_t*, size_t);
    bool (CNVConfigurationStorage::*set)(const uint8_t*, size_t);
    const char* sizeWarning;
    const char* notSet;
    const char* notRetrieved;
    // Used as a format with the first two stored bytes, so a text here needs exactly two unsigned
    // conversions.
    const char* erased;  // null: nothing of the field is printed
    // Handed out both when the read fails and when the field is erased.
    const char* fallback;
};
// The message for an erased name spells out SystemA, so it and the fallback have to change
// together.
const TextField kSystemNameField = {
    &CNVConfigurationStorage::getSystemNameSize,
    &CNVConfigurationStorage::getSystemName,
    &CNVConfigurationStorage::setSystemName,
    "System name may not fit in space set aside for it in EEPROM\n",
    "CChassisInfoServices::setSystemName(): Sytem name not set\n",
    "CChassisInfoServices::getSystemName: System name not retreived\n",
    // An erased name gives the default, which the status pages, the
    // network configuration tool and the configuration's frame name show:
    // the line says so.
    "CChassisInfoServices::getSystemName: found 0x%02X%02X, returning \"SystemA\"\n",
    "SystemA"};
const TextField kAssetTagField = {
    &CNVConfigurationStorage::getAssetTagSize,
    &CNVConfigurationStorage::getAssetTag,
    &CNVConfigurationStorage::setAssetTag,
    "Asset tag may not fit in space set aside for it in EEPROM\n",
    "CChassisInfoServices::setAssetTag(): Asset tag not set\n",
    "CChassisInfoServices::getAssetTag: Asset tag not retreived\n",
    "CChassisInfoServices::getAssetTag: found 0x%02X%02X, returning \"\"\n",
    ""};
const TextField kLocationField = {
    &CNVConfigurationStorage::getLocationSize,
    &CNVConfigurationStorage::getLocation,
    &CNVConfigurationStorage::setLocation,
    "Location may not fit in space set aside for it in EEPROM\n",
    "CChassisInfoServices::setLocation(): Location not set\n",
    "CChassisInfoServices::getLocation: Location not retreived\n",
    "CChassisInfoServices::getLocation: found 0x%02X%02X, returning \"\"\n",
    ""};
// The line for an erased field prints two stored bytes, and only one of them has to be 0xFF. The
// null keeps the other, possibly a password character, off the console.
const TextField kPasswordField = {
    &CNVConfigurationStorage::getEICPasswordSize,
    &CNVConfigurationStorage::getEICPassword,
    &CNVConfigurationStorage::setEICPassword,
    "Password may not fit in space set aside for it in EEPROM\n",
    "CChassisInfoServices::setEICPassword(): EIC password not set\n",
    "CChassisInfoServices::getEICPassword: password not retreived\n",
    nullptr,
    ""};

constexpr size_t kTextSize = CCorvantaNVConfigurationStorage::kTextSize;

void copyOut(const char* from, char* text, size_t size) {
    // A null buffer or a size of 0 is left alone. Otherwise the text is cut to size - 1 characters
    // and terminated: "SystemA" into 4 bytes gives "Sys".
    if (!text || size == 0) return;
    std::snprintf(text, size, "%s", from);
}

// A null or empty text stores 16 zero bytes. getText reads those back as an empty text and not as
// the fallback, since only 0xFF marks a field as erased.
bool setText(const TextField& f, const char* text) {
    CNVConfigurationStorage* s = storage();
    // Only a warning: the write is still tried, and its own result decides what is returned.
    if (s && (s->*f.size)() < kTextSize) say(f.sizeWarning);
    // A bounded copy: at most 16 characters, the rest zero, no terminator
    // for a text of 16 or more.
    uint8_t field[kTextSize] = {};
    if (text) {
        // The length is tested before the character, so a text of 16 or more is never read beyond
        // its 16th character.
        size_t n = 0;
        while (n < kTextSize && text[n] != '\0') ++n;
        std::memcpy(field, text, n);
    }
    // A missing storage object and a refused write end in the same message and false.
    if (!s || !(s->*f.set)(field, sizeof field)) {
        say(f.notSet);
        return false;
    }
    return true;
}

// False means that the read failed; an erased field gives the fallback with true. In both cases
// the caller's buffer holds a usable text, provided it has room.
bool getText(const TextField& f, char* text, size_t size, bool quiet = false) {
    // One byte more than is read, and zeroed, so a field that fills all 16 characters still ends
    // in a terminator.
    char buffer[kTextSize + 1] = {};
    CNVConfigurationStorage* s = storage();
    if (!s || !(s->*f.get)(reinterpret_cast<uint8_t*>(buffer), kTextSize)) {
        if (!quiet) say(f.notRetrieved);
        copyOut(f.fallback, text, size);
        return false;
    }
    // Unsigned before the comparison: where char is signed, a stored 0xFF would be -1 and never
    // equal 0xFF.
    const uint8_t first = static_cast<uint8_t>(buffer[0]), second = static_cast<uint8_t>(buffer[1]);
    // One 0xFF in the first two bytes is enough. A one-character text from setText has 0 as its
    // second byte and so is not taken for an erased one.
    if (first == 0xFF || second == 0xFF) {
        if (f.erased && !quiet) {
            std::printf(f.erased, first, second);
            std::fflush(stdout);
        }
        copyOut(f.fallback, text, size);
        return true;
    }
    copyOut(buffer, text, size);
    return true;
}

}  // namespace

// ---- boot switch ----

void CChassisInfoServices::latchBootSwitch() {
    if (gLatched.load(std::memory_order_relaxed)) return;
    gLatchedSwitch.store(switchByte(), std::memory_order_relaxed);
    gLatched.store(true, std::memory_order_relaxed);
}

void CChassisInfoServices::forgetLatchedBootSwitch() { gLatched.store(false, std::memory_order_relaxed); }

// Latches first, so the value is defined even when nobody called latchBootSwitch; the byte is then
// the one read at this moment.
uint8_t CChassisInfoServices::getBootSwitch() {
    latchBootSwitch();
    return gLatchedSwitch.load(std::memory_order_relaxed);
}

// Gives the live byte and, as a side effect, fixes the latched one if this is the first use. A
// switch moved later shows here but not in getBootSwitch.
uint8_t CChassisInfoServices::readBootSwitch() {
    const uint8_t now = switchByte();
    latchBootSwitch();
    return now;
}

bool CChassisInfoServices::bootSwitchFcnSelected(int selector) {
    // Both bytes are fetched before the selector is checked, so even an unknown selector latches
    // the switch.
    const uint8_t latched = getBootSwitch();
    const uint8_t current = readBootSwitch();
    if (selector < 0 || selector >= kNumSelectors) {
        // The exchange remembers just the last unknown value: asking for 18, 18, 19, 18 prints
        // three times.
        if (gLastUnknownSelector.exchange(selector, std::memory_order_relaxed) != selector) {
            std::printf(
                "CChassisInfoServices::bootSwitchFcnSelected(): Unknown boot switch selector requested (%d)\n",
                selector);
            std::fflush(stdout);
        }
        return false;
    }
    const Selector& s = kSelectors[selector];
    const uint8_t b = s.current ? current : latched;
    // With 0x12, S5 and S2 on, selector 0 is true because no bit of 0xA9 is set, and selector 5 is
    // true for S2. Selector 6 is false, because the whole byte has to equal 0x10.
    switch (s.test) {
        case kNoneOf: return (b & s.mask) == 0;
        case kAnyOf: return (b & s.mask) != 0;
        case kExactly: return b == s.mask;
    }
    return false;
}

// ---- frame and slots ----

void CChassisInfoServices::resetFrame() { hw::write16(cpuboard::kReset, cpuboard::kResetCode); }

uint16_t CChassisInfoServices::getNumFans() const { return CCorvantaFanBoard::instance().getNumFans(); }

// The controller's own letter is a blank too, so a blank does not tell slot 0 from an illegal
// slot.
char CChassisInfoServices::getSlotLetter(uint16_t slot) const { return slot < kNumSlots ? kSlots[slot].letter : ' '; }

// The array is never freed, so the reference stays valid for the program, and so does the
// character pointer that fillSlotInfo stores in mSlotName.
const std::string& CChassisInfoServices::getSlotName(uint16_t slot) const {
    // Built on the first call and kept for the program.
    static const std::string* const names = [] {
        auto* n = new std::string[kNumSlots + 1];
        for (int i = 0; i < kNumSlots; ++i) n[i] = kSlots[i].name;
        n[kIllegalSlot] = "Illegal Slot";
        return n;
    }();
    return names[slot < kNumSlots ? slot : kIllegalSlot];
}

namespace {

// Slot 0 (the controller) is always present and powered; the others from
// the slot status word. The board from its facts when described.
void fillSlotInfo(const CChassisInfoServices& chassis, uint16_t slot, uint16_t status, bool described,
                  const CSlotBoardFacts& board, CSlotInfo& info) {
    info = CSlotInfo();
    if (slot == 0) {
        info.mPresent = true;
        info.mPowerOK = true;
    } else {
        const uint16_t k = static_cast<uint16_t>(slot - 1);
        // Slots 1 to 5 use bits 0 to 4, where a set bit means absent, and bits 8 to 12, where a
        // set bit means power is good. With 0x0102, slot 1 is present and powered, slot 2 is
        // absent, and slot 3 is present without power.
        info.mPresent = (status & (1u << k)) == 0;
        info.mPowerOK = info.mPresent && (status & (1u << (8 + k))) != 0;
    }
    info.mSlotName = chassis.getSlotName(slot).c_str();
    info.mSlot = slot;
    // Without an assigned board mState stays 0. Presence comes from the status word and the state
    // from the chassis, so a slot can have mPresent true and the state text "Not Present".
    if (described && board.mAssigned) {
        info.mBoardID = board.mId;
        info.mRevision = board.mVersion;
        info.mState = board.mOK ? 1 : 2;
    }
    info.mStateText = kStateTexts[info.mState];
}

// Needs both sources to agree, the presence bit and state 1. The version then decides: 0x50
// answers yes for an expander, 0x4F for an M/E board.
bool slotConfigured(const CSlotInfo& info, bool expander) {
    if (!info.mPresent || info.mState != 1) return false;
    return expander == (info.mRevision >= kFirstInputExpanderVersion);
}

// Reads the status word and the board facts afresh, so two questions in a row may see two
// different moments. The overload below answers from one set taken beforehand.
bool slotConfigured(const CChassisInfoServices& chassis, int slot, bool expander) {
    CSlotInfo info;
    if (slot < 0 || !chassis.getSlotInfo(static_cast<uint16_t>(slot), info)) return false;
    return slotConfigured(info, expander);
}

bool slotConfigured(const CSlotInfo (&infos)[CChassisInfoServices::kNumSlots], int slot, bool expander) {
    // The array is indexed directly here, so the upper bound is tested as well as the -1 from
    // meSlot.
    return slot >= 0 && slot < CChassisInfoServices::kNumSlots && slotConfigured(infos[slot], expander);
}

}  // namespace

bool CChassisInfoServices::getSlotInfo(uint16_t slot, CSlotInfo& info) const {
    info = CSlotInfo();
    if (slot >= kNumSlots) return false;
    // Nothing of slot 0 comes from the status word, so the register is not read for it.
    const uint16_t status = slot == 0 ? 0 : hw::read16(cpuboard::kSlotStatus);
    CSlotBoardFacts board;
    // The chassis numbers its slots from 1: index 1, letter A, is its slot 2.
    const bool described = CVirtualChassis::describeSlotBoard(static_cast<uint16_t>(slot + 1), board);
    fillSlotInfo(*this, slot, status, described, board, info);
    return true;
}

void CChassisInfoServices::getAllSlotInfo(CSlotInfo (&infos)[kNumSlots]) const {
    static_assert(kNumSlots == CVirtualChassis::kSlotCount, "a slot's information for each of the chassis's slots");
    const uint16_t status = hw::read16(cpuboard::kSlotStatus);
    CSlotBoardFacts boards[kNumSlots];
    // One answer for the whole set: when it is false, each slot keeps state 0 while presence and
    // power still come from the status word.
    const bool described = CVirtualChassis::describeSlotBoards(boards);
    for (uint16_t s = 0; s < kNumSlots; ++s) fillSlotInfo(*this, s, status, described, boards[s], infos[s]);
}

bool CChassisInfoServices::isInputExpanderConfigured(const CSlotInfo (&infos)[kNumSlots], int16_t meId) {
    return slotConfigured(infos, meSlot(meId), true);
}

bool CChassisInfoServices::isMEBoardConfigured(const CSlotInfo (&infos)[kNumSlots], int16_t meId) {
    return slotConfigured(infos, meSlot(meId), false);
}

bool CChassisInfoServices::isOptionSlotMEBoardConfigured(const CSlotInfo (&infos)[kNumSlots]) {
    return slotConfigured(infos, kOptionSlot, false);
}

bool CChassisInfoServices::isInputExpanderConfigured(int16_t meId) const {
    return slotConfigured(*this, meSlot(meId), true);
}

bool CChassisInfoServices::isMEBoardConfigured(int16_t meId) const { return slotConfigured(*this, meSlot(meId), false); }

bool CChassisInfoServices::isOptionSlotMEBoardConfigured() const { return slotConfigured(*this, kOptionSlot, false); }

int CChassisInfoServices::getFrameSize() const {
    int boards = 0;
    // Each M/E is asked separately. Configured M/E boards for M/Es 0 and 1 and an expander for M/E
    // 2 give 2.
    for (int16_t me = 0; me <= 3; ++me)
        if (isMEBoardConfigured(me)) ++boards;
    return boards;
}

namespace {
// Guards the flag and both figures, so a second caller waits for a running probe instead of
// starting another or reading half a result.
std::mutex gProbeLock;
bool gProbed = false;
uint32_t gActualMemory = 0, gNominalMemory = 0;
}  // namespace

bool CChassisInfoServices::getMemorySize(uint32_t& actual, uint32_t& nominal) const {
    std::lock_guard<std::mutex> g(gProbeLock);
    if (!gProbed) {
        // The figures are kept whatever the probe gave; forgetProbedMemory is what makes the next
        // call probe again.
        controllerfigures::probeMemorySize(gActualMemory, gNominalMemory);
        gProbed = true;
    }
    actual = gActualMemory;
    nominal = gNominalMemory;
    return true;
}

void CChassisInfoServices::forgetTemperatureBanners() {
    gTooHotArmed.store(true, std::memory_order_relaxed);
    gHotArmed.store(true, std::memory_order_relaxed);
}

void CChassisInfoServices::forgetProbedMemory() {
    std::lock_guard<std::mutex> g(gProbeLock);
    gProbed = false;
}

// ---- power supplies and fans ----

bool CChassisInfoServices::getPowerSupplyStatus(uint16_t unit, CPowerSupplyStatus& status) const {
    status = CPowerSupplyStatus();
    if (unit >= mNumPowerSupplies) return false;
    // A set bit means that the supply is absent. The result is still true, with a cleared record:
    // false is kept for a unit number that does not exist, so callers have to look at mPresent.
    if (hw::read16(cpuboard::kBootSwitches) & (1u << (cpuboard::kSupplyAbsentShift + unit))) return true;
    CPowerSupplySet& set = CPowerSupplySet::instance();
    status.mPresent = true;
    // A unit counts as good only when it reports good and has no alarm.
    status.mGood = set.isUnitGood(unit) && !set.hasUnitAlarm(unit);
    return true;
}

bool CChassisInfoServices::getFanStatus(uint16_t fan, CFanStatus& status) const {
    status = CFanStatus();
    if (fan >= getNumFans()) return false;
    // As for the supplies, a missing fan board gives true and a record with mPresent false.
    if (hw::read16(cpuboard::kBootSwitches) & cpuboard::kNoFanBoard) return true;
    CCorvantaFanBoard& board = CCorvantaFanBoard::instance();
    const uint16_t state = board.getFanState(fan);
    status.mPresent = state != CCorvantaFanBoard::kFanNotPresent;
    // A fan in the unknown state counts as running, and a fast one is both running and fast.
    status.mRunning = state == CCorvantaFanBoard::kFanRunningOK || state == CCorvantaFanBoard::kFanFast ||
                      state == CCorvantaFanBoard::kFanUnknown;
    status.mFast = state == CCorvantaFanBoard::kFanFast;
    status.mSpeed = board.getFanSpeed(fan);
    return true;
}

// ---- temperature ----

uint16_t CChassisInfoServices::getTemperatureLevel() const {
    // Codes 0 to 2 give level 0, 3 and 4 give 1, 5 gives 2, 6 gives 3, and 7 or more gives 4.
    const uint16_t code = controllerfigures::temperatureCode();
    if (code >= 7) return 4;
    if (code == 6) return 3;
    if (code == 5) return 2;
    if (code >= 3) return 1;
    return 0;
}

// More than a query: each call made once a board is registered also sets the fans' speed and may
// print a banner.
bool CChassisInfoServices::getChassisTemperature(CTemperatureStatus& status) const {
    status = CTemperatureStatus();
    // Returns before the fan speed and the banner flags are touched.
    if (CVirtualChassis::registeredCount() == 0) {
        status.mLevel = 0;
        status.mText = kLevelNames[0];
        return false;
    }
    const uint16_t level = getTemperatureLevel();
    uint16_t speed = CCorvantaFanBoard::kSpeedSlow;
    if (level == 4) {
        // The exchange tests and disarms in one step, so two threads that arrive together print
        // the banner once.
        if (gTooHotArmed.exchange(false, std::memory_order_relaxed))
            say("**\nCHASSIS TEMPERATURE TOO HOT\nVerify cooling fan operation and unobstructed airflow\n**\n");
        // Arming the other level's banner makes a move between the two hot levels print again:
        // levels 3, 3, 4, 3 print hot, too hot, hot.
        gHotArmed.store(true, std::memory_order_relaxed);
        speed = CCorvantaFanBoard::kSpeedMaximum;
    } else if (level == 3) {
        if (gHotArmed.exchange(false, std::memory_order_relaxed))
            say("**\nChassis temperature hot\nVerify cooling fan operation and unobstructed airflow\n**\n");
        gTooHotArmed.store(true, std::memory_order_relaxed);
        speed = CCorvantaFanBoard::kSpeedMaximum;
    } else {
        gTooHotArmed.store(true, std::memory_order_relaxed);
        gHotArmed.store(true, std::memory_order_relaxed);
        speed = level == 2 ? CCorvantaFanBoard::kSpeedHigh
                : level == 1 ? CCorvantaFanBoard::kSpeedMedium
                             : CCorvantaFanBoard::kSpeedSlow;
    }
    // Sent on every call and not only on a change of level.
    CCorvantaFanBoard::instance().setDesiredSpeed(speed);
    status.mLevel = level;
    status.mText = kLevelNames[level];
    return true;
}

// ---- identity texts ----

bool CChassisInfoServices::setSystemName(const char* text) { return setText(kSystemNameField, text); }
bool CChassisInfoServices::setAssetTag(const char* text) { return setText(kAssetTagField, text); }
bool CChassisInfoServices::setLocation(const char* text) { return setText(kLocationField, text); }
bool CChassisInfoServices::setEICPassword(const char* text) { return setText(kPasswordField, text); }
bool CChassisInfoServices::getSystemName(char* text, size_t size) const { return getText(kSystemNameField, text, size); }
bool CChassisInfoServices::peekSystemName(char* text, size_t size) const {
    return getText(kSystemNameField, text, size, true);
}
bool CChassisInfoServices::hasIdentityStore() const {
    if (!storage()) return false;
    // A storage object alone is not enough: the cached options block must have been read from its
    // chip.
    const CEepromCacheSet* set = CCorvantaNVConfigurationStorage::cacheSet();
    return set && set->wasRead(CEepromCacheSet::kOptions);
}
bool CChassisInfoServices::getAssetTag(char* text, size_t size) const { return getText(kAssetTagField, text, size); }
bool CChassisInfoServices::getLocation(char* text, size_t size) const { return getText(kLocationField, text, size); }
bool CChassisInfoServices::getEICPassword(char* text, size_t size) const { return getText(kPasswordField, text, size); }

// ---- network identity ----

bool CChassisInfoServices::getFrameMacAddress(uint8_t mac[6]) const {
    CNVConfigurationStorage* s = storage();
    if (s && s->getMacAddress(1, mac)) return true;
    say("Unable to retreive frame gigabit mac address\n");
    return false;
}

bool CChassisInfoServices::getFrameIpAddress(uint32_t& address) const {
    CNVConfigurationStorage* s = storage();
    if (s && s->getIpAddress(0, &address)) return true;
    say("Unable to retreive frame ip address\n");
    return false;
}

bool CChassisInfoServices::getFrameSubnetMask(uint32_t& mask) const {
    CNVConfigurationStorage* s = storage();
    if (s && s->getSubnetMask(0, &mask)) return true;
    say("Unable to retreive frame subnet mask\n");
    return false;
}

bool CChassisInfoServices::getFrameGateway(uint32_t& address) const {
    CNVConfigurationStorage* s = storage();
    if (s && s->getGateway(0, &address)) return true;
    say("Unable to retreive frame gateway address\n");
    return false;
}

// ---- stored video words ----

namespace {

bool getStoredWord(bool (CNVConfigurationStorage::*get)(uint32_t*), uint16_t& value) {
    CNVConfigurationStorage* s = storage();
    // Starts from the caller's value and is copied back only after a successful read. The stored
    // word has 32 bits and the upper half is dropped: 0x00012345 gives 0x2345.
    uint32_t word = value;
    if (!s || !(s->*get)(&word)) return false;
    value = static_cast<uint16_t>(word);
    return true;
}

}  // namespace

bool CChassisInfoServices::getVideoModeWord(uint16_t& value) const {
    return getStoredWord(&CNVConfigurationStorage::getVideoMode, value);
}
bool CChassisInfoServices::setVideoModeWord(uint16_t value) {
    CNVConfigurationStorage* s = storage();
    return s && s->setVideoMode(value);
}
bool CChassisInfoServices::getStoredVideoFormat(uint16_t& value) const {
    return getStoredWord(&CNVConfigurationStorage::getVideoFormat, value);
}
bool CChassisInfoServices::setStoredVideoFormat(uint16_t value) {
    CNVConfigurationStorage* s = storage();
    return s && s->setVideoFormat(value);
}
