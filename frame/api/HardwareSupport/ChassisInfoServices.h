// The chassis information accessor: slots, boot switch functions, reset,
// the frame's stored network settings and its identity texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CSlotInfo {
    std::string mBoardName;
    uint16_t mBoardID = 0;
    uint16_t mRevision = 0;
    bool mPresent = false;
    bool mPowerOK = false;
    uint16_t mSlot = 0;
    std::string mStateText;
    uint16_t mState = 0;  // 0 no board, 1 configured, 2 unconfigured
};

struct CFanStatus {
    bool mPresent = false;
    bool mOK = false;
    uint16_t mSpeed = 0;  // RPM
};

struct CPowerSupplyStatus {
    bool mPresent = false;
    uint8_t mOK = 0;  // 1: the supply reports no fault
};

struct CTemperatureStatus {
    int mLevel = 0;  // 0 Cool, 1 Normal, 2 Warm, 3 Hot, 4 Too Hot
    const char* mText = "Cool";
};

class CChassisInfoServices {
public:
    uint16_t getNumSlots() const;
    // False past the last slot; otherwise the record is filled.
    bool getSlotInfo(uint16_t slot, CSlotInfo& info) const;
    std::string getSlotName(uint16_t slot) const;
    // " ABCDO" by index; a blank past the slot count.
    char getSlotLetter(uint16_t slot) const;

    uint16_t getNumFans() const;
    // 0 past the fan count; all zero while no fan board is fitted.
    int getFanStatus(uint16_t fan, CFanStatus& status) const;
    uint16_t getNumPowerSupplies() const;
    // 0 past the last position.
    int getPowerSupplyStatus(uint16_t index, CPowerSupplyStatus& status) const;
    // The level and its text (0 when no temperature is available); the
    // level is handed to the fan board.
    void getTemperatureStatus(CTemperatureStatus& status) const;

    // The stored video format of the chassis NV configuration; the getters
    // answer false (value unchanged) when it cannot be read.
    bool getStoredHDFlag(uint16_t& value) const;
    void setStoredHDFlag(uint16_t value);
    bool getStoredStandardIndex(uint16_t& value) const;
    void setStoredStandardIndex(uint16_t value);

    // Selector 5: boot switch S2 asks for the factory-default IP settings.
    bool bootSwitchFcnSelected(int selector) const;
    // Keeps the boot switches as they are now for the rest of the program
    // (the controller board does so at its start); no selector reads the
    // latched value yet.
    void latchBootSwitch();
    // The latched switches S1 to S8; 0 before the latch.
    static uint8_t latchedBootSwitch();
    // Writes the reset code to the CPU board; the frame restarts.
    void resetFrame();
    // Whether the slot of an M/E (0 to 4) holds a present, configured input
    // expander (board version 0x50 or more); false for an M/E without a slot.
    bool isInputExpanderConfigured(int16_t meId) const;
    // The memory probe: actual and installed memory in bytes.
    bool getMemoryInfo(uint32_t& actual, uint32_t& installed) const;

    // The main controller's stored settings (network byte order); a failed
    // read prints its message and leaves the value unchanged.
    void getFrameIPAddress(uint32_t& value) const;
    void getFrameSubnetMask(uint32_t& value) const;
    void getFrameGateway(uint32_t& value) const;
    // The frame's gigabit Ethernet MAC address; false after the message.
    bool getMACAddress(uint8_t mac[6]) const;

    // Identity texts; an erased or unreadable field gives "". The buffer
    // forms cut the text to fit and always terminate it.
    std::string getSystemName() const;
    std::string getAssetTag() const;
    std::string getLocation() const;
    void getSystemName(char* out, size_t size) const;
    void getAssetTag(char* out, size_t size) const;
    void getLocation(char* out, size_t size) const;
    // The EIC password field (16 bytes); an erased field gives "" and true,
    // a failed read "" and false. The text is never printed.
    bool getEICPassword(std::string& text) const;
    // Stored cut to their fields (the asset tag and the EIC password are 16
    // bytes).
    void setEICPassword(const char* text);
    void setAssetTag(const char* text);
    void setLocation(const char* text);

    static constexpr uint16_t kNumSlots = 6;
};
