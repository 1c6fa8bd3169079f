// The chassis' power supply units (0 left, 1 center, 2 right), each with
// its status port, temperature sensor, A/D converter and identity EEPROM on
// the power-supply I2C bus. A unit index of 3 or more is a unit that is
// never present. Bus failures raise no errors: they read as 0.0, as a
// missing temperature or as a signal that answers false.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <mutex>

class CI2CAdc;
class CI2CEeprom256;
class CI2CPortExpander;
class CI2CTempSensor13;

struct CPowerSupplyReading {
    uint32_t mUnit = 0;
    uint32_t mChannel = 0;
    bool mValid = false;
    bool mMeasured = false;
    float mNominal = 0.0f;
    float mValue = 0.0f;
};

struct CPowerSupplyAlarm {
    uint32_t mUnit = 0;
    uint32_t mIndex = 0;
    bool mValid = false;
    bool mActive = false;
    const char* mName = "";
};

// Items 0 to 3 are signals (mGood, mValue 1 or 0), item 4 the temperature
// in degrees Celsius, with mHasValue only when the sensor answered.
struct CPowerSupplyStatusItem {
    uint32_t mUnit = 0;
    uint32_t mIndex = 0;
    bool mValid = false;
    const char* mName = "";
    bool mHasValue = false;
    bool mGood = false;
    float mValue = 0.0f;
};

// The text is a copy, so that a reload by another reader cannot change it
// under the caller.
struct CPowerSupplyIdentity {
    uint32_t mIndex = 0;
    bool mValid = false;
    const char* mName = "";
    char mText[17] = {};
    // The text as the pages show it: a byte a console or page cannot show
    // (the EEPROM's own) is a dot.
    std::string printableText() const;
};

class CPowerSupplyUnit {
public:
    static constexpr uint32_t kNumAlarms = 5;
    static constexpr uint32_t kNumStatusItems = 5;
    static constexpr uint32_t kNumIdentityTexts = 6;
    static constexpr uint32_t kTextSize = 16;

    // An index of 3 or more, or one that another unit object holds, leaves
    // the unit inert (never present).
    explicit CPowerSupplyUnit(int index);
    ~CPowerSupplyUnit();
    CPowerSupplyUnit(const CPowerSupplyUnit&) = delete;
    CPowerSupplyUnit& operator=(const CPowerSupplyUnit&) = delete;

    // Fitted and not reported absent by the CPU board; an absent answer
    // makes the identity be read again when the unit comes back.
    bool isPresent();
    bool loadIdentity();
    void setName(const char* name) {
        if (name) mName = name;
    }
    const char* getName() const { return mName; }
    bool isGood();
    bool hasAlarm();
    uint32_t getChannelCount() { return isPresent() ? 1 : 0; }
    CPowerSupplyReading getVoltageReading(uint32_t channel);
    CPowerSupplyReading getCurrentReading(uint32_t channel);
    bool getVoltageFlag(uint32_t channel) const { return channel == 0 && mVoltageFlag.load(); }
    void setVoltageFlag(uint32_t channel, bool value) {
        if (channel == 0) mVoltageFlag = value;
    }
    bool getCurrentFlag(uint32_t channel) const { return channel == 0 && mCurrentFlag.load(); }
    void setCurrentFlag(uint32_t channel, bool value) {
        if (channel == 0) mCurrentFlag = value;
    }
    uint32_t getAlarmCount() { return isPresent() ? kNumAlarms : 0; }
    CPowerSupplyAlarm getAlarm(uint32_t category);
    bool getAlarmEnable(uint32_t category) const { return category < kNumAlarms && mAlarmEnable[category].load(); }
    void setAlarmEnable(uint32_t category, bool value) {
        if (category < kNumAlarms) mAlarmEnable[category] = value;
    }
    uint32_t getStatusItemCount() { return isPresent() ? kNumStatusItems : 0; }
    CPowerSupplyStatusItem getStatusItem(uint32_t item);
    uint32_t getIdentityCount() { return isPresent() ? kNumIdentityTexts : 0; }
    CPowerSupplyIdentity getIdentity(uint32_t index);

private:
    // From the status port's byte, read once by the caller.
    bool alarmActive(uint32_t category, bool portRead, uint8_t port);
    uint32_t measuredReadings();
    CPowerSupplyReading reading(uint32_t channel, int values, float (*convert)(uint8_t));

    bool mFitted = false;
    int mIndex = -1;
    std::atomic<bool> mVoltageFlag{false};
    std::atomic<bool> mCurrentFlag{false};
    std::atomic<bool> mAlarmEnable[kNumAlarms] = {};
    const char* mName = "";
    CI2CPortExpander* mPort = nullptr;
    CI2CTempSensor13* mSensor = nullptr;
    CI2CAdc* mAdc = nullptr;
    CI2CEeprom256* mEeprom = nullptr;
    // The identity state and cache: two readers may load at once.
    std::mutex mIdentityLock;
    std::atomic<bool> mIdentityStale{true};
    bool mIdentityLoaded = false;
    char* mCache = nullptr;  // six texts of 16 characters, each with a terminator
};

class CPowerSupplySet {
public:
    static constexpr uint32_t kMaxUnits = 3;

    // The program's set, made on first use; the number of positions is the
    // frame's at that moment.
    static CPowerSupplySet& instance();
    // Test hook, as at a restart: the set and its units go; the next use
    // makes a new set for the frame of that moment.
    static void forgetForRestart();

    // Makes the units (once), names them by the frame's positions and
    // counts those present; start-up calls it.
    void detectUnits();
    uint32_t getNumPresent() const { return mNumPresent; }
    uint32_t getNumPossible() const { return mNumPossible; }
    void refreshIdentity();
    uint32_t countPresent();
    const char* getUnitName(uint32_t unit) const;
    bool isUnitPresent(uint32_t unit);
    bool isUnitGood(uint32_t unit);
    bool hasUnitAlarm(uint32_t unit);
    uint32_t getVoltageChannelCount(uint32_t unit);
    uint32_t getCurrentChannelCount(uint32_t unit);
    CPowerSupplyReading getVoltageReading(uint32_t unit, uint32_t channel);
    CPowerSupplyReading getCurrentReading(uint32_t unit, uint32_t channel);
    bool getVoltageFlag(uint32_t unit, uint32_t channel) const;
    void setVoltageFlag(uint32_t unit, uint32_t channel, bool value);
    bool getCurrentFlag(uint32_t unit, uint32_t channel) const;
    void setCurrentFlag(uint32_t unit, uint32_t channel, bool value);
    bool getAlarmEnable(uint32_t unit, uint32_t category) const;
    void setAlarmEnable(uint32_t unit, uint32_t category, bool value);
    uint32_t getAlarmCount(uint32_t unit);
    CPowerSupplyAlarm getAlarm(uint32_t unit, uint32_t category);
    uint32_t getStatusItemCount(uint32_t unit);
    CPowerSupplyStatusItem getStatusItem(uint32_t unit, uint32_t item);
    uint32_t getIdentityCount(uint32_t unit);
    CPowerSupplyIdentity getIdentity(uint32_t unit, uint32_t index);
    bool isIdentityLoaded(uint32_t unit) const { return unit < kMaxUnits && mIdentityLoaded[unit].load(); }

private:
    CPowerSupplySet();
    ~CPowerSupplySet();
    CPowerSupplyUnit* unit(uint32_t index) const;
    template <class Record>
    Record fromUnit(uint32_t u, Record (CPowerSupplyUnit::*get)(uint32_t), uint32_t index);

    std::atomic<uint32_t> mNumPresent{0};
    uint32_t mNumPossible;
    std::once_flag mMade;
    std::atomic<bool> mIdentityLoaded[kMaxUnits] = {};
    std::atomic<CPowerSupplyUnit*> mUnits[kMaxUnits] = {};
};
