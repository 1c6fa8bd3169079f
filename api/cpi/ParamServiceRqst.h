// The record through which a suite's issue manager keeps a panel informed
// about one subscribed parameter, and the encoding of the parameter's value
// into the big-endian issue record:
//
//   u16 PID, 2 zero bytes, u32 device identifier, u16 value length n,
//   u16 value type code, n value bytes
//
// The encoders run once per subscribed parameter per issue pass: they
// allocate nothing and take no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CParam;

class CParamServiceRqst {
public:
    // Bytes of an issue record before the value.
    static constexpr size_t kHeaderSize = 12;
    // The longest text a record can carry: its length and the record's
    // length must both fit 16 bits.
    static constexpr size_t kMaxTextLength = 0xFFFF - kHeaderSize;

    // Every field 0.
    CParamServiceRqst() = default;
    // Copies PID, device, value, buffer (with its room), parameter object
    // and force flag; the data type is rewritten before every encoding and
    // is not copied.
    CParamServiceRqst(const CParamServiceRqst& other);
    CParamServiceRqst& operator=(const CParamServiceRqst& other);

    // Where the next record is written and how many bytes may be written
    // there. The encoders do not advance it; the caller adds the returned
    // length itself.
    void setBuffer(uint8_t* buffer, size_t room);

    // Each writes one record at mBuffer and returns its length, 12 + n.
    // A record that does not fit the room is not written: the result is 0
    // and the force flag is set, so the next pass issues the value again.
    uint16_t encodeU16(uint16_t value);
    uint16_t encodeU32(uint32_t value);
    uint16_t encodeBool(bool value);
    uint16_t encodeU64(uint64_t value);
    uint16_t encodeFloat(float value);
    // n is the text's length; a zero byte follows the text, written but not
    // counted, so the room must hold 12 + n + 1 bytes. A text longer than
    // kMaxTextLength cannot be carried and is not written.
    uint16_t encodeString(const char* text, size_t length);
    uint16_t encodeString(const std::string& text);

    bool isPID(uint16_t pid) const { return mPID == pid; }
    bool isDevice(uint32_t device) const { return mDevice == device; }
    bool matches(uint16_t pid, uint32_t device) const { return isPID(pid) && isDevice(device); }

    // Writes the record to the console.
    void dump() const;

    uint16_t mPID = 0;
    // The value of the parameter owner's device identifier.
    uint32_t mDevice = 0;
    // The value last issued, or the parameter's change counter, as the
    // parameter family decides.
    uint32_t mValue = 0;
    uint8_t* mBuffer = nullptr;
    // The value type code; the records carry its low 16 bits.
    uint32_t mDataType = 0;
    // The subscribed parameter; not owned.
    CParam* mParamObj = nullptr;
    // When not 0 the next pass issues the value even if it did not change.
    int32_t mForceIssue = 0;
    // Bytes that may be written at mBuffer.
    size_t mRoom = 0;

private:
    // Checks the room for a value of n bytes (plus trailing bytes that are
    // written but not counted) and writes the record's header; null when the
    // record does not fit.
    uint8_t* beginRecord(size_t n, size_t trailing = 0);
};
