/*
 * Answers queries about the power supplies by reading a board register and I2C devices on demand,
 * keeping only the identity texts in memory. Callers go through the one CPowerSupplySet, which
 * finds the unit, checks that it is present and forwards the call; the unit then builds a record
 * and returns it by value. Until detectUnits has made the units, lookups give null and a unit
 * counts as absent. Three locks have separate jobs: gInUseLock guards the claimed indexes,
 * gSetLock the making and removal of the set, and mIdentityLock a unit's cached texts.
 */
#include "frame/api/HardwareSupport/PowerSupplySet.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "platform/hwio.h"

namespace {

// Indexed by alarm category, in the order of the cases in alarmActive; the two must change
// together.
const char* const kAlarmNames[CPowerSupplyUnit::kNumAlarms] = {"General", "Temperature", "Fan", "Voltage", "Current"};
// The first four names follow the order of kSignals in getStatusItem.
const char* const kItemNames[CPowerSupplyUnit::kNumStatusItems] = {
    "Output Power Good", "Fan 1 (left)   Speed Good", "Fan 2 (center) Speed Good", "Fan 3 (right)  Speed Good",
    "Temp"};
const char* const kIdentityNames[CPowerSupplyUnit::kNumIdentityTexts] = {
    "Model Number", "Mfg Part Number", "Serial number", "Mod level", "Manufacturer", "Country Of Manufacture"};
constexpr float kNominal = 48.5f;
// The EEPROM holds the texts back to back without terminators, 6 * 16 = 96 bytes; the cache adds a
// terminator to each, 6 * 17 = 102 bytes.
constexpr size_t kIdentityBytes = CPowerSupplyUnit::kNumIdentityTexts * CPowerSupplyUnit::kTextSize;
constexpr size_t kCacheBytes = CPowerSupplyUnit::kNumIdentityTexts * (CPowerSupplyUnit::kTextSize + 1);

bool largeFrame() { return (hw::read16(cpuboard::kBootSwitches) & cpuboard::kLargeFrame) != 0; }

// The indexes that have a unit object.
std::mutex gInUseLock;
// A unit's constructor claims its index here and its destructor gives it back, so two live unit
// objects cannot share an index.
bool gInUse[CPowerSupplySet::kMaxUnits] = {};

// The status port read once; a failed read is every signal's false answer.
struct PortSignals {
    bool read;
    uint8_t port;
    explicit PortSignals(CI2CPortExpander* p) : port(0) { read = p->readPort(port); }
    PortSignals(bool r, uint8_t p) : read(r), port(p) {}
    // After a failed read the test is not run at all. A "good" signal then answers not good, while
    // the general alarm signal answers no alarm.
    bool operator()(bool (*test)(uint8_t)) const { return read && test(port); }
};

}  // namespace

// ---- CPowerSupplyUnit ----

CPowerSupplyUnit::CPowerSupplyUnit(int index) {
    // A refused index leaves mIndex at -1 and mFitted false, so the unit is never present and its
    // destructor releases no claim that belongs to another object.
    if (index < 0 || index >= static_cast<int>(CPowerSupplySet::kMaxUnits)) {
        std::printf("Power Supply Unit %d is not possible\n", index);
        return;
    }
    {
        std::lock_guard<std::mutex> g(gInUseLock);
        if (gInUse[index]) {
            std::printf("Power Supply Unit %d already instantiated\n", index);
            return;
        }
        gInUse[index] = true;
    }
    // Set before the allocation, so that the destructor releases the claimed index even when the
    // cache could not be allocated.
    mIndex = index;
    mCache = new (std::nothrow) char[kCacheBytes];
    if (!mCache) {
        std::printf("Could not allocate EEProm cache for power supply unit %d\n", index);
        return;
    }
    std::memset(mCache, 0, kCacheBytes);
    mPort = &psuPortExpander(index);
    mSensor = &psuTempSensor(index);
    mAdc = &psuAdc(index);
    mEeprom = &eepromDevice(index);
    // Set last: isPresent depends on it, so a unit can be present only once its cache and device
    // pointers are filled in.
    mFitted = index < 2 || largeFrame();
}

CPowerSupplyUnit::~CPowerSupplyUnit() {
    delete[] mCache;
    if (mIndex >= 0) {
        std::lock_guard<std::mutex> g(gInUseLock);
        gInUse[mIndex] = false;
    }
}

bool CPowerSupplyUnit::isPresent() {
    // A set bit in the switch register means absent. mFitted is tested first, which also keeps the
    // -1 of a refused unit out of the shift.
    const bool present =
        mFitted && (hw::read16(cpuboard::kBootSwitches) & (1u << (cpuboard::kSupplyAbsentShift + mIndex))) == 0;
    // The mark is atomic because it is set here without mIdentityLock. An exchange of units is
    // noticed only if some call looks while the position is empty.
    if (!present) mIdentityStale = true;
    return present;
}

// Returns true when the cache holds the present unit's texts, and reads the EEPROM only when it
// does not. A failed read leaves mIdentityLoaded false, so the next call tries again.
bool CPowerSupplyUnit::loadIdentity() {
    const bool present = isPresent();
    std::lock_guard<std::mutex> g(mIdentityLock);
    if (!present) {
        mIdentityLoaded = false;
        return false;
    }
    // The exchange takes and clears the mark in one step, so an absence that another thread sees
    // after this point marks the cache again and causes a later reload.
    if (mIdentityStale.exchange(false)) mIdentityLoaded = false;
    if (mIdentityLoaded) return true;
    uint8_t bytes[kIdentityBytes];
    if (!mEeprom->read(0, bytes, sizeof bytes)) return false;
    for (uint32_t t = 0; t < kNumIdentityTexts; ++t) {
        // Source and cache have different strides: text 2 is copied from byte 32 to cache offset
        // 34.
        char* text = mCache + t * (kTextSize + 1);
        std::memcpy(text, bytes + t * kTextSize, kTextSize);
        text[kTextSize] = '\0';
    }
    mIdentityLoaded = true;
    return true;
}

// A present unit's channel 0 is always valid and measured, whatever its
// converter answers, so the checks of the marks need no bus transaction.
uint32_t CPowerSupplyUnit::measuredReadings() { return isPresent() ? 1 : 0; }

bool CPowerSupplyUnit::isGood() { return measuredReadings() == getChannelCount(); }

// One port read serves all categories. If it fails on a present unit, category 0 answers false but
// category 1 finds no good temperature signal, so the unit reports an alarm.
bool CPowerSupplyUnit::hasAlarm() {
    if (!isPresent()) return false;
    const PortSignals port(mPort);
    for (uint32_t a = 0; a < kNumAlarms; ++a)
        if (alarmActive(a, port.read, port.port)) return true;
    return false;
}

// Channel 0 of a present unit: `values` read from A/D channel 0, the last
// one converted; 0.0 when the read fails.
CPowerSupplyReading CPowerSupplyUnit::reading(uint32_t channel, int values, float (*convert)(uint8_t)) {
    CPowerSupplyReading r;
    r.mChannel = channel;
    if (channel != 0 || !isPresent()) return r;
    r.mValid = true;
    r.mMeasured = true;
    r.mNominal = kNominal;
    uint8_t raw[2] = {};
    if (mAdc->readChannels(raw, 0, values)) r.mValue = convert(raw[values - 1]);
    return r;
}

CPowerSupplyReading CPowerSupplyUnit::getVoltageReading(uint32_t channel) {
    return reading(channel, 1, &CI2CAdc::toVolts);
}

CPowerSupplyReading CPowerSupplyUnit::getCurrentReading(uint32_t channel) {
    return reading(channel, 2, &CI2CAdc::toAmps);
}

bool CPowerSupplyUnit::alarmActive(uint32_t category, bool portRead, uint8_t byte) {
    const PortSignals port(portRead, byte);
    switch (category) {
        case 0: return port(&CI2CPortExpander::isGeneralAlarm);
        case 1: return !port(&CI2CPortExpander::isTemperatureGood);
        case 2:
            return !port(&CI2CPortExpander::isLeftFanGood) || !port(&CI2CPortExpander::isCentreFanGood) ||
                   !port(&CI2CPortExpander::isRightFanGood);
        default: return measuredReadings() != getChannelCount();  // voltage and current
    }
}

CPowerSupplyAlarm CPowerSupplyUnit::getAlarm(uint32_t category) {
    CPowerSupplyAlarm a;
    a.mIndex = category;
    if (category >= kNumAlarms || !isPresent()) return a;
    a.mValid = true;
    a.mName = kAlarmNames[category];
    const PortSignals port(mPort);
    a.mActive = alarmActive(category, port.read, port.port);
    return a;
}

CPowerSupplyStatusItem CPowerSupplyUnit::getStatusItem(uint32_t item) {
    static bool (*const kSignals[4])(uint8_t) = {&CI2CPortExpander::isOutputGood, &CI2CPortExpander::isLeftFanGood,
                                                 &CI2CPortExpander::isCentreFanGood, &CI2CPortExpander::isRightFanGood};
    CPowerSupplyStatusItem s;
    s.mIndex = item;
    if (item >= kNumStatusItems || !isPresent()) return s;
    s.mValid = true;
    s.mName = kItemNames[item];
    // A signal has a value even when the port read failed: it is then 0 and not good. A silent
    // temperature sensor clears mHasValue instead.
    if (item < 4) {
        s.mHasValue = true;
        s.mGood = PortSignals(mPort)(kSignals[item]);
        s.mValue = s.mGood ? 1.0f : 0.0f;
    } else {
        float celsius = 0.0f;
        s.mHasValue = mSensor->readTemperature(celsius);
        if (s.mHasValue) s.mValue = celsius;
    }
    return s;
}

CPowerSupplyIdentity CPowerSupplyUnit::getIdentity(uint32_t index) {
    CPowerSupplyIdentity id;
    id.mIndex = index;
    if (index >= kNumIdentityTexts || !isPresent()) return id;
    id.mValid = true;
    id.mName = kIdentityNames[index];
    // When the EEPROM cannot be read, the record stays valid and named, with an empty text.
    if (!loadIdentity()) return id;
    // loadIdentity has released the lock by now; taking it again keeps another reader's reload
    // from changing the cache during the copy.
    std::lock_guard<std::mutex> g(mIdentityLock);
    std::memcpy(id.mText, mCache + index * (kTextSize + 1), kTextSize + 1);
    return id;
}

// ---- CPowerSupplySet ----

namespace {
// The set lives for the program; the status monitors ask for it without a
// lock, only its making takes one.
std::mutex gSetLock;
std::atomic<CPowerSupplySet*> gSet{nullptr};
}  // namespace

CPowerSupplySet& CPowerSupplySet::instance() {
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the finished object.
    if (CPowerSupplySet* set = gSet.load(std::memory_order_acquire)) return *set;
    std::lock_guard<std::mutex> g(gSetLock);
    // Looked at again because another thread may have made the set while this one waited; the
    // mutex already gives the ordering, so relaxed is enough.
    CPowerSupplySet* set = gSet.load(std::memory_order_relaxed);
    if (!set) {
        set = new CPowerSupplySet();
        gSet.store(set, std::memory_order_release);
    }
    return *set;
}

// References and unit pointers taken earlier dangle after this call. Deleting the units also
// releases their indexes in gInUse, without which the next set's units would be refused.
void CPowerSupplySet::forgetForRestart() {
    std::lock_guard<std::mutex> g(gSetLock);
    delete gSet.exchange(nullptr);
}

CPowerSupplySet::CPowerSupplySet() : mNumPossible(largeFrame() ? 3 : 2) {}

CPowerSupplySet::~CPowerSupplySet() {
    for (auto& u : mUnits) delete u.exchange(nullptr);
}

// Null for an index out of range and for a position whose unit is not made yet. The set keeps
// ownership.
CPowerSupplyUnit* CPowerSupplySet::unit(uint32_t index) const {
    return index < kMaxUnits ? mUnits[index].load() : nullptr;
}

void CPowerSupplySet::detectUnits() {
    // A restarted application keeps the units it made.
    std::call_once(mMade, [this] {
        static const char* const kLarge[kMaxUnits] = {"left", "center", "right"};
        static const char* const kSmall[kMaxUnits] = {"left", "right", "not present"};
        // Each position gets an object in either frame; in the small one index 2 is inert. Index 1
        // is "center" in the large frame but "right" in the small one.
        for (uint32_t u = 0; u < kMaxUnits; ++u) {
            auto* made = new CPowerSupplyUnit(static_cast<int>(u));
            made->setName(mNumPossible == 3 ? kLarge[u] : kSmall[u]);
            // Stored after naming, so a reader without a lock finds the unit already named.
            mUnits[u] = made;
        }
    });
    mNumPresent = countPresent();
    refreshIdentity();
}

// This does not force a new read: a unit whose texts are cached and not stale answers from its
// cache.
void CPowerSupplySet::refreshIdentity() {
    for (uint32_t u = 0; u < kMaxUnits; ++u)
        if (CPowerSupplyUnit* p = unit(u)) mIdentityLoaded[u] = p->loadIdentity();
}

// Asks the board again and leaves mNumPresent alone; that count is a snapshot taken by
// detectUnits.
uint32_t CPowerSupplySet::countPresent() {
    uint32_t n = 0;
    for (uint32_t u = 0; u < kMaxUnits; ++u) n += isUnitPresent(u) ? 1 : 0;
    return n;
}

const char* CPowerSupplySet::getUnitName(uint32_t u) const {
    CPowerSupplyUnit* p = unit(u);
    return p ? p->getName() : "";
}

bool CPowerSupplySet::isUnitPresent(uint32_t u) {
    CPowerSupplyUnit* p = unit(u);
    return p && p->isPresent();
}

// An absent unit counts as good, so an empty position does not fail a check over all units.
bool CPowerSupplySet::isUnitGood(uint32_t u) { return !isUnitPresent(u) || unit(u)->isGood(); }

bool CPowerSupplySet::hasUnitAlarm(uint32_t u) { return isUnitPresent(u) && unit(u)->hasAlarm(); }

uint32_t CPowerSupplySet::getVoltageChannelCount(uint32_t u) { return isUnitPresent(u) ? unit(u)->getChannelCount() : 0; }

uint32_t CPowerSupplySet::getCurrentChannelCount(uint32_t u) { return isUnitPresent(u) ? unit(u)->getChannelCount() : 0; }

// A present unit's record with the unit index in front; zeros otherwise.
template <class Record>
Record CPowerSupplySet::fromUnit(uint32_t u, Record (CPowerSupplyUnit::*get)(uint32_t), uint32_t index) {
    Record r;
    if (isUnitPresent(u)) r = (unit(u)->*get)(index);
    r.mUnit = u;
    return r;
}

CPowerSupplyReading CPowerSupplySet::getVoltageReading(uint32_t u, uint32_t channel) {
    return fromUnit(u, &CPowerSupplyUnit::getVoltageReading, channel);
}

CPowerSupplyReading CPowerSupplySet::getCurrentReading(uint32_t u, uint32_t channel) {
    return fromUnit(u, &CPowerSupplyUnit::getCurrentReading, channel);
}

// The flag and enable accessors go by unit() and not by presence, so an absent unit keeps its
// settings and accepts new ones.
bool CPowerSupplySet::getVoltageFlag(uint32_t u, uint32_t channel) const {
    CPowerSupplyUnit* p = unit(u);
    return p && p->getVoltageFlag(channel);
}

void CPowerSupplySet::setVoltageFlag(uint32_t u, uint32_t channel, bool value) {
    if (CPowerSupplyUnit* p = unit(u)) p->setVoltageFlag(channel, value);
}

bool CPowerSupplySet::getCurrentFlag(uint32_t u, uint32_t channel) const {
    CPowerSupplyUnit* p = unit(u);
    return p && p->getCurrentFlag(channel);
}

void CPowerSupplySet::setCurrentFlag(uint32_t u, uint32_t channel, bool value) {
    if (CPowerSupplyUnit* p = unit(u)) p->setCurrentFlag(channel, value);
}

// The enables are only stored: hasAlarm and getAlarm answer without them.
bool CPowerSupplySet::getAlarmEnable(uint32_t u, uint32_t category) const {
    CPowerSupplyUnit* p = unit(u);
    return p && p->getAlarmEnable(category);
}

void CPowerSupplySet::setAlarmEnable(uint32_t u, uint32_t category, bool value) {
    if (CPowerSupplyUnit* p = unit(u)) p->setAlarmEnable(category, value);
}

uint32_t CPowerSupplySet::getAlarmCount(uint32_t u) { return isUnitPresent(u) ? unit(u)->getAlarmCount() : 0; }

CPowerSupplyAlarm CPowerSupplySet::getAlarm(uint32_t u, uint32_t category) {
    return fromUnit(u, &CPowerSupplyUnit::getAlarm, category);
}

uint32_t CPowerSupplySet::getStatusItemCount(uint32_t u) { return isUnitPresent(u) ? unit(u)->getStatusItemCount() : 0; }

CPowerSupplyStatusItem CPowerSupplySet::getStatusItem(uint32_t u, uint32_t item) {
    return fromUnit(u, &CPowerSupplyUnit::getStatusItem, item);
}

uint32_t CPowerSupplySet::getIdentityCount(uint32_t u) { return isUnitPresent(u) ? unit(u)->getIdentityCount() : 0; }

// Does not use fromUnit, because this record has no mUnit to fill in.
CPowerSupplyIdentity CPowerSupplySet::getIdentity(uint32_t u, uint32_t index) {
    CPowerSupplyIdentity id;
    if (isUnitPresent(u)) id = unit(u)->getIdentity(index);
    return id;
}

// The bytes 'A', 0x07, 0xFF, 'B' give "A..B". The unsigned conversion keeps bytes from 0x80 up
// from comparing as negative where char is signed.
std::string CPowerSupplyIdentity::printableText() const {
    std::string text;
    for (size_t i = 0; i < sizeof mText && mText[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(mText[i]);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    return text;
}
