// The parameter-set data of a panel message (panel data type 6): which
// parameter, what to do with it and the value.
//
// Payload: u16 PID, u8 value type + 1 (0: none given), u8 set command,
// u32 device identifier, then the value in the width of its type. The older
// form has a u16 set command in place of the two bytes.
//
// The value slot holds one value of any kind; the getters read it as the
// kind they name whatever the value type says, so a parameter always reads
// the slot as its own storage kind. Numeric values allocate nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "nv/PIData.h"

// Set command tokens in use.
enum eSetCommand : uint32_t {
    kSetCmdAbs = 0,
    kSetCmdRel = 1,
    kSetCmdDetent = 2,
    kSetCmdFactoryDefault = 4,
    kSetCmdToggle = 8,
    kSetCmdFactoryDefaultAlt = 10,
};

class CPISetData : public CpiData {
public:
    CPISetData() : CpiData(kCpiTypeSet) {}
    CPISetData(uint16_t pid, uint32_t did, uint32_t command, bool valueTypeEncoded);
    // Copies everything but the payload position; the copy has its own byte
    // array and no pending negation.
    CPISetData(const CPISetData& other);
    CPISetData& operator=(const CPISetData& other);
    ~CPISetData() override;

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
    // The byte array, null when there is none; its size is mValueLength.
    const uint8_t* getByteArray() const { return mByteArray.empty() ? nullptr : mByteArray.data(); }

    void setBool(bool value);
    void setInt16(int16_t value);
    void setUInt16(uint16_t value);
    void setInt32(int32_t value);
    void setUInt32(uint32_t value);
    void setInt64(int64_t value);
    void setFloat(float value);
    void setDouble(double value);
    void setString(const std::string& text);
    void setString(const char* text, size_t length);
    void setString(const char* text);
    // Keeps a copy of count bytes (none for 0), releasing any earlier one.
    void setByteArray(const uint8_t* bytes, uint32_t count);

    void setPID(uint16_t pid) { mPID = pid; }
    void setDID(uint32_t did) { mDeviceID.setIDValue(did); }
    uint16_t getPID() const { return mPID; }
    const CDeviceID& getDeviceID() const { return mDeviceID; }
    void setCommand(uint32_t command) { mSetCommand = command; }

    // Asks getFloat to negate the value it reads.
    void setNegate(bool negate) { mNegate = negate; }
    bool isNegate() const { return mNegate; }

    // Never refuses: reads what the bytes hold and answers payloadLength. A
    // value is read only when all its bytes are there.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    // 0 when room is below the payload size.
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return mValueLength + 8; }
    // False for PID 0 or no handler; otherwise hands itself to the handler's
    // set operation.
    bool applyTo(ObjMapBase* handler) override;

    uint16_t mPID = 0;
    CDeviceID mDeviceID;
    // One of eSetCommand; any other value is refused by the dispatcher.
    uint32_t mSetCommand = 0;
    uint32_t mReserved = 0;
    // A parameter value type code; 19 (Undefined) until a value is set.
    uint32_t mValueType = 19;
    // False: the older payload form without the value type.
    bool mValueTypeEncoded = true;
    uint32_t mValueLength = 0;
    // The value, little end first: a 16-bit value is the low 16 bits.
    uint64_t mValue = 0;
    std::string mText;

private:
    void copyValue(const CPISetData& other);

    std::vector<uint8_t> mByteArray;
    bool mNegate = false;
};
