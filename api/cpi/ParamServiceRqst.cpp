/*
 * Encodes parameter values as issue records. Each encoder has beginRecord check the room and write
 * the 12-byte header, then puts its value at the returned cursor and answers the record length,
 * which the caller uses to move the buffer on. The caller must set the PID, device and data type
 * first, because the header is built from those fields.
 */
#include "api/cpi/ParamServiceRqst.h"

#include <cstring>
#include <iostream>

#include "api/cpi/Param.h"
#include "nv/BufferWriters.h"

CParamServiceRqst::CParamServiceRqst(const CParamServiceRqst& other)
{
    *this = other;
}

CParamServiceRqst& CParamServiceRqst::operator=(const CParamServiceRqst& other)
{
    mPID = other.mPID;
    mDevice = other.mDevice;
    mValue = other.mValue;
    mBuffer = other.mBuffer;
    mRoom = other.mRoom;
    mParamObj = other.mParamObj;
    mForceIssue = other.mForceIssue;
    return *this;
}

void CParamServiceRqst::setBuffer(uint8_t* buffer, size_t room)
{
    // A null buffer always gets room 0, whatever the caller passed.
    mBuffer = buffer;
    mRoom = buffer != nullptr ? room : 0;
}

uint8_t* CParamServiceRqst::beginRecord(size_t n, size_t trailing)
{
    // The sizes are unsigned, so each subtraction is made only after the test before it has shown
    // that it cannot wrap. With room 13 and n 2, 13 - 12 = 1 is less than 2 and the record is
    // refused.
    if (mBuffer == nullptr || mRoom < kHeaderSize || mRoom - kHeaderSize < n ||
        mRoom - kHeaderSize - n < trailing) {
        mForceIssue = 1;
        return nullptr;
    }
    uint8_t* cursor = mBuffer;
    putU16(cursor, mPID);
    putZeroBytes(cursor, 2);
    putU32(cursor, mDevice);
    // The cast loses nothing: the number encoders pass at most 8 and encodeString at most 65,523.
    putU16(cursor, static_cast<uint16_t>(n));
    putU16(cursor, static_cast<uint16_t>(mDataType));
    return cursor;
}

uint16_t CParamServiceRqst::encodeU16(uint16_t value)
{
    uint8_t* cursor = beginRecord(2);
    if (cursor == nullptr) {
        return 0;
    }
    putU16(cursor, value);
    return kHeaderSize + 2;
}

uint16_t CParamServiceRqst::encodeU32(uint32_t value)
{
    uint8_t* cursor = beginRecord(4);
    if (cursor == nullptr) {
        return 0;
    }
    putU32(cursor, value);
    return kHeaderSize + 4;
}

uint16_t CParamServiceRqst::encodeBool(bool value)
{
    uint8_t* cursor = beginRecord(1);
    if (cursor == nullptr) {
        return 0;
    }
    putU8(cursor, value ? 1 : 0);
    return kHeaderSize + 1;
}

uint16_t CParamServiceRqst::encodeU64(uint64_t value)
{
    uint8_t* cursor = beginRecord(8);
    if (cursor == nullptr) {
        return 0;
    }
    putU64(cursor, value);
    return kHeaderSize + 8;
}

uint16_t CParamServiceRqst::encodeFloat(float value)
{
    uint8_t* cursor = beginRecord(4);
    if (cursor == nullptr) {
        return 0;
    }
    putFloat(cursor, value);
    return kHeaderSize + 4;
}

uint16_t CParamServiceRqst::encodeString(const char* text, size_t length)
{
    if (text == nullptr) {
        length = 0;
    }
    // Tested before beginRecord, so the force flag is not set and a text that can never fit is not
    // retried on every pass.
    if (length > kMaxTextLength) {
        // No record can carry it; a later, shorter text is a change again.
        return 0;
    }
    uint8_t* cursor = beginRecord(length, 1);
    if (cursor == nullptr) {
        return 0;
    }
    // A null text arrives here with length 0, and memcpy must not be given a null pointer even for
    // no bytes.
    if (length > 0) {
        std::memcpy(cursor, text, length);
    }
    cursor[length] = 0;
    // "abc" needs 16 bytes of room but answers 15, so the next record starts on the zero byte and
    // overwrites it. The longest text gives 12 + 65,523 = 65,535, which still fits the result.
    return static_cast<uint16_t>(kHeaderSize + length);
}

uint16_t CParamServiceRqst::encodeString(const std::string& text)
{
    return encodeString(text.data(), text.size());
}

void CParamServiceRqst::dump() const
{
    std::ostream& out = std::cout;
    // The flags are put back at the end because std::cout is shared and the hex and dec switches
    // would otherwise last.
    std::ios_base::fmtflags flags = out.flags();
    out << "CParamServiceRqst dump:\n";
    out << "  Device: " << std::hex << mDevice << std::dec << " PID: " << mPID << '\n';
    out << "  value(in hex): " << std::hex << mValue << std::dec << "  DataType: " << mDataType
        << " ForceIssue: " << mForceIssue << '\n';
    if (mParamObj == nullptr) {
        out << "  mParamObj: NULL\n";
    } else {
        out << "  mParamObj: " << std::hex << reinterpret_cast<uintptr_t>(mParamObj) << std::dec << '\n';
        // Calls into the parameter, which this record does not own, so the parameter must still
        // exist when the record is dumped.
        out << "  CParam PID: " << mParamObj->getPID() << '\n';
    }
    out.flush();
    out.flags(flags);
}
