// The chassis as a whole: identity texts and network addresses from the NV
// configuration storage, the boot switch, the temperature level and its
// alarms, the slots, power supplies and fans, and the frame reset. Holds no
// data of its own beyond two counts: build one wherever it is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CSlotInfo {
    const char* mSlotName = nullptr;
    uint16_t mBoardID = 0;
    uint8_t mRevision = 0;  // the board's version
    bool mPresent = false;
    bool mPowerOK = false;
    uint16_t mSlot = 0;  // slot index 0 to 5
    const char* mStateText = "";
    uint16_t mState = 0;  // 0 not present, 1 configured, 2 unconfigured
};

struct CFanStatus {
    bool mPresent = false;
    bool mRunning = false;
    bool mFast = false;
    uint16_t mSpeed = 0;  // RPM
};

struct CPowerSupplyStatus {
    bool mPresent = false;
    bool mGood = false;
};

struct CTemperatureStatus {
    const char* mText = nullptr;
    uint16_t mLevel = 0;  // 0 Cool, 1 Normal, 2 Warm, 3 Hot, 4 Too Hot
};

class CChassisInfoBase {
public:
    virtual bool bootSwitchFcnSelected(int selector) = 0;
    virtual void latchBootSwitch() = 0;
    virtual ~CChassisInfoBase() = default;
    virtual uint8_t getBootSwitch() = 0;
    virtual uint8_t readBootSwitch() = 0;
};

class CChassisInfoServices : public CChassisInfoBase {
public:
    // Selectors 0 to 17 on the latched or the current switch byte (bit n-1
    // is Sn); above 17 false, reported once per new value.
    bool bootSwitchFcnSelected(int selector) override;
    // The switch byte at the first call; later calls change nothing.
    void latchBootSwitch() override;
    uint8_t getBootSwitch() override;
    uint8_t readBootSwitch() override;
    // Test hook: the next use latches again, as at a restart.
    static void forgetLatchedBootSwitch();

    // Writes the reset code to the CPU board; the frame restarts.
    void resetFrame();
    uint16_t getNumSlots() const { return mNumSlots; }
    uint16_t getNumPowerSupplies() const { return mNumPowerSupplies; }
    uint16_t getNumFans() const;
    // " ABCDO" by slot index; a blank past the last slot.
    char getSlotLetter(uint16_t slot) const;
    // "Illegal Slot" past the last slot.
    const std::string& getSlotName(uint16_t slot) const;
    // Clears the record; false past the last slot.
    bool getSlotInfo(uint16_t slot, CSlotInfo& info) const;
    // The M/E's slot holds a present, configured board of version 0x50 or
    // more (an input expander) / below 0x50 (an M/E board).
    bool isInputExpanderConfigured(int16_t meId) const;
    bool isMEBoardConfigured(int16_t meId) const;
    bool isOptionSlotMEBoardConfigured() const;
    // The frame's size: the M/E boards configured for M/Es 0 to 3 (slots A
    // to D), 1 to 4; 0 when there are none. Input expanders and the option
    // slot's board carry no M/E of the size.
    int getFrameSize() const;
    // The controller's memory, probed on the first call and kept.
    bool getMemorySize(uint32_t& actual, uint32_t& nominal) const;
    // Test hook: the next getMemorySize probes again.
    static void forgetProbedMemory();
    // Test hook: the temperature banners are armed again, as at a restart.
    static void forgetTemperatureBanners();

    // Clear the record; false past the last unit or fan.
    bool getPowerSupplyStatus(uint16_t unit, CPowerSupplyStatus& status) const;
    bool getFanStatus(uint16_t fan, CFanStatus& status) const;

    // The level of the controller's temperature code.
    uint16_t getTemperatureLevel() const;
    // The level and its name, the alarm banner once per entry into a hot
    // level, the fans' speed for the level; false (level 0) before the
    // chassis exists.
    bool getChassisTemperature(CTemperatureStatus& status) const;

    // Identity texts: 16 bytes each in the EEPROM. The setters store at most
    // 16 characters; the getters write at most size - 1 characters and a
    // terminator (size 17 holds any field) and give the default on failure
    // or for an erased field ("SystemA" for the system name, "" for the
    // others). The password is never printed.
    bool setSystemName(const char* text);
    bool setAssetTag(const char* text);
    bool setLocation(const char* text);
    bool setEICPassword(const char* text);
    bool getSystemName(char* text, size_t size) const;
    // As getSystemName, printing nothing.
    bool peekSystemName(char* text, size_t size) const;
    // Whether the identity texts' EEPROM answered when it was loaded; a
    // frame simulated without its chips has none.
    bool hasIdentityStore() const;
    bool getAssetTag(char* text, size_t size) const;
    bool getLocation(char* text, size_t size) const;
    bool getEICPassword(char* text, size_t size) const;

    // Address set 0 (network byte order) and the MAC of set 1; false after
    // the message, the value unchanged.
    bool getFrameMacAddress(uint8_t mac[6]) const;
    bool getFrameIpAddress(uint32_t& address) const;
    bool getFrameSubnetMask(uint32_t& mask) const;
    bool getFrameGateway(uint32_t& address) const;

    // The two words the video-standard code keeps; a get leaves the value
    // untouched on failure.
    bool getVideoModeWord(uint16_t& value) const;
    bool setVideoModeWord(uint16_t value);
    bool getStoredVideoFormat(uint16_t& value) const;
    bool setStoredVideoFormat(uint16_t value);

    static constexpr uint16_t kNumSlots = 6;
    // Every slot's information at one moment: the slot status read once and
    // the boards described under one hold of the chassis's lock.
    void getAllSlotInfo(CSlotInfo (&infos)[kNumSlots]) const;
    // The board questions above, answered from such a set.
    static bool isInputExpanderConfigured(const CSlotInfo (&infos)[kNumSlots], int16_t meId);
    static bool isMEBoardConfigured(const CSlotInfo (&infos)[kNumSlots], int16_t meId);
    static bool isOptionSlotMEBoardConfigured(const CSlotInfo (&infos)[kNumSlots]);
    // Holds any identity text and its terminator.
    static constexpr size_t kTextBufferSize = 17;

private:
    uint16_t mNumSlots = kNumSlots;
    uint16_t mNumPowerSupplies = 3;
};
