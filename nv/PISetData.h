// The parameter-set data of a panel message: which parameter, what to do
// with it and the value.
//
// The value slot holds one value of any kind; the getters read it as the
// kind they name whatever the value type says, so a parameter always reads
// the slot as its own storage kind.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"

// Set command tokens in use.
enum eSetCommand : uint32_t {
    kSetCmdAbs = 0,
    kSetCmdRel = 1,
    kSetCmdDetent = 2,
    kSetCmdFactoryDefault = 4,
    kSetCmdToggle = 8,
    kSetCmdFactoryDefaultAlt = 10,
};

class CPISetData {
public:
    CPISetData() = default;

    // True when the slot's first (lowest) byte is not 0.
    bool getBool() const { return (mValue & 0xFFu) != 0; }
    uint16_t getUInt16() const { return static_cast<uint16_t>(mValue); }
    uint32_t getUInt32() const { return static_cast<uint32_t>(mValue); }
    int64_t getInt64() const { return static_cast<int64_t>(mValue); }
    // The low 32 bits as a float. A pending negation is applied to the
    // stored value first and then cleared, so it happens once.
    float getFloat();
    std::string getStringCopy() const { return mText; }
    // The text itself, for readers that copy it into storage they own.
    const std::string& getString() const { return mText; }

    void setBool(bool value);
    void setInt16(int16_t value);
    void setUInt16(uint16_t value);
    void setInt32(int32_t value);
    void setUInt32(uint32_t value);
    void setInt64(int64_t value);
    void setFloat(float value);
    void setString(const std::string& text);
    void setString(const char* text, size_t length);

    // Asks getFloat to negate the value it reads.
    void setNegate(bool negate) { mNegate = negate; }
    bool isNegate() const { return mNegate; }

    uint16_t mPID = 0;
    CDeviceID mDeviceID;
    uint16_t mControlPoint = 0;
    // One of eSetCommand; any other value is refused by the dispatcher.
    uint32_t mSetCommand = 0;
    // The value, little end first: a 16-bit value is the low 16 bits.
    uint64_t mValue = 0;
    std::string mText;
    uint32_t mValueType = 0;
    uint32_t mValueLength = 0;

private:
    bool mNegate = false;
};
