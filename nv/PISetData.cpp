/*
 * Holds one parameter value of any kind and turns it into payload bytes and back. Numbers share
 * one 64-bit slot, while text and byte arrays have storage of their own; each setter also records
 * the value type and the wire length, which together steer writing. Reading decodes the fixed
 * part, then goes through the same setters for numbers and text, so a received value ends up in
 * the same state as one set locally. The negation flag stands apart from this: it waits in the
 * object until getFloat uses it.
 */
#include "nv/PISetData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

namespace {

// Value type codes (the parameter layer's codes).
constexpr uint32_t kTypeInt16 = 0;
constexpr uint32_t kTypeInt32 = 1;
constexpr uint32_t kTypeUInt16 = 2;
constexpr uint32_t kTypeUInt32 = 3;
constexpr uint32_t kTypeBool = 4;
constexpr uint32_t kTypeFloat = 5;
constexpr uint32_t kTypeInt64 = 6;
constexpr uint32_t kTypeString = 7;
constexpr uint32_t kTypeDouble = 8;
constexpr uint32_t kTypeUndefined = 19;
constexpr uint32_t kTypeByteArray = 20;

// Wire width of the fixed-size value types 0 to 8 (String is not fixed).
constexpr uint8_t kWidth[] = {2, 4, 2, 4, 1, 4, 8, 0, 8};

// Copies the bit pattern without converting the number: 1.0f gives 0x3F800000.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

CPISetData::CPISetData(uint16_t pid, uint32_t did, uint32_t command, bool valueTypeEncoded)
    : CpiData(kCpiTypeSet), mPID(pid), mDeviceID(did), mSetCommand(command), mValueTypeEncoded(valueTypeEncoded)
{
}

CPISetData::CPISetData(const CPISetData& other) : CpiData(other) { copyValue(other); }

CPISetData& CPISetData::operator=(const CPISetData& other)
{
    // Without this test, assigning an object to itself would clear its pending negation.
    if (this != &other) {
        CpiData::operator=(other);
        copyValue(other);
    }
    return *this;
}

CPISetData::~CPISetData() = default;

// Both the copy constructor and the assignment rely on this list, so a new field of this class has
// to be added here or copies lose it.
void CPISetData::copyValue(const CPISetData& other)
{
    mPID = other.mPID;
    mDeviceID = other.mDeviceID;
    mSetCommand = other.mSetCommand;
    mReserved = other.mReserved;
    mValueType = other.mValueType;
    mValueTypeEncoded = other.mValueTypeEncoded;
    mValueLength = other.mValueLength;
    mValue = other.mValue;
    mText = other.mText;
    mByteArray = other.mByteArray;
    mNegate = false;
}

float CPISetData::getFloat()
{
    uint32_t bits = static_cast<uint32_t>(mValue);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // With 1.5 in the slot and a negation pending, the first call stores and answers -1.5; a
    // second call answers -1.5 again instead of flipping back.
    if (mNegate) {
        value = -value;
        mValue = floatBits(value);
        mNegate = false;
    }
    return value;
}

void CPISetData::setBool(bool value)
{
    mValue = value ? 1 : 0;
    mValueType = kTypeBool;
    mValueLength = 1;
}

void CPISetData::setInt16(int16_t value)
{
    // Sign-extended to the whole slot: -2 reads as -2 through getInt64 and as 0xFFFE through
    // getUInt16.
    mValue = static_cast<uint64_t>(static_cast<int64_t>(value));
    mValueType = kTypeInt16;
    mValueLength = 2;
}

void CPISetData::setUInt16(uint16_t value)
{
    // Zero-extended, unlike the signed setters: 0xFFFE reads as 65534 through getInt64.
    mValue = value;
    mValueType = kTypeUInt16;
    mValueLength = 2;
}

void CPISetData::setInt32(int32_t value)
{
    mValue = static_cast<uint64_t>(static_cast<int64_t>(value));
    mValueType = kTypeInt32;
    mValueLength = 4;
}

void CPISetData::setUInt32(uint32_t value)
{
    mValue = value;
    mValueType = kTypeUInt32;
    mValueLength = 4;
}

void CPISetData::setInt64(int64_t value)
{
    mValue = static_cast<uint64_t>(value);
    mValueType = kTypeInt64;
    mValueLength = 8;
}

void CPISetData::setFloat(float value)
{
    mValue = floatBits(value);
    mValueType = kTypeFloat;
    mValueLength = 4;
    // A negation asked for earlier belonged to the old value, so setNegate has to come after
    // setFloat to have an effect.
    mNegate = false;
}

void CPISetData::setDouble(double value)
{
    // The slot takes all 64 bits of the double; getFloat would read the low half as a float, not
    // convert the number.
    std::memcpy(&mValue, &value, sizeof mValue);
    mValueType = kTypeDouble;
    mValueLength = 8;
}

void CPISetData::setString(const std::string& text) { setString(text.data(), text.size()); }

// The null test comes first because strlen must not be given a null pointer.
void CPISetData::setString(const char* text) { setString(text, text != nullptr ? std::strlen(text) : 0); }

void CPISetData::setString(const char* text, size_t length)
{
    if (text == nullptr) {
        length = 0;
    }
    mText.assign(text != nullptr ? text : "", length);
    mValueType = kTypeString;
    // The wire length counts the NUL, which the stored text's size does not: "abc" gives 4, and an
    // empty or null text gives 1.
    mValueLength = static_cast<uint32_t>(length + 1);
}

void CPISetData::setByteArray(const uint8_t* bytes, uint32_t count)
{
    if (bytes == nullptr) {
        count = 0;
    }
    mByteArray.assign(bytes, bytes + count);
    mValueType = kTypeByteArray;
    mValueLength = count;
}

uint32_t CPISetData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    uint8_t typeByte = 0;
    uint8_t command = 0;
    uint32_t did = 0;
    in.read(mPID);
    in.read(typeByte);
    if (in.read(command)) {
        // The command byte is sign-extended: 8 stays 8, but 0xFF becomes 0xFFFFFFFF.
        mSetCommand = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(command)));
    }
    if (in.read(did)) {
        mDeviceID.setIDValue(did);
    }
    // The wire code is one above the type code, which leaves 0 free for none given: 1 is Int16, 6
    // is Float.
    mValueType = typeByte == 0 ? kTypeUndefined : typeByte - 1u;
    // A payload shorter than the fixed part carries no value at all.
    mValueLength = in.remaining();

    const uint8_t* value = in.position();
    // The range test guards the table index; sizeof equals the entry count because the entries are
    // single bytes. String is kept out because its table width of 0 is only a placeholder.
    if (mValueType < sizeof kWidth && mValueType != kTypeString) {
        if (mValueLength < kWidth[mValueType]) {
            return payloadLength;  // too short for its width: not read
        }
        // The setters replace the value length with the type's own width, so an Int16 followed by
        // 2 extra bytes ends with length 2, not 4.
        switch (mValueType) {
        case kTypeInt16: setInt16(static_cast<int16_t>(getU16(value))); break;
        case kTypeInt32: setInt32(static_cast<int32_t>(getU32(value))); break;
        case kTypeUInt16: setUInt16(getU16(value)); break;
        case kTypeUInt32: setUInt32(getU32(value)); break;
        case kTypeBool: setBool(getU8(value) != 0); break;
        // The leading :: selects the buffer reader's function; inside the class the plain name
        // would find the member getFloat.
        case kTypeFloat: setFloat(::getFloat(value)); break;
        case kTypeInt64: setInt64(static_cast<int64_t>(getU64(value))); break;
        case kTypeDouble: setDouble(::getDouble(value)); break;
        default: break;
        }
    } else if (mValueType == kTypeString) {
        bool terminated = false;
        const uint32_t length = in.textLength(terminated);
        // The text is taken whether or not a NUL was found, and setString counts one in the value
        // length either way.
        setString(reinterpret_cast<const char*>(value), length);
    } else if (mValueType == kTypeByteArray) {
        mByteArray.assign(value, value + mValueLength);
    } else if (mValueType == kTypeUndefined) {
        std::printf("CPISetData: received message without Value Type encoded. Update CPL client\n");
        std::fflush(stdout);
    }
    return payloadLength;
}

uint32_t CPISetData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, mPID);
    if (mValueTypeEncoded) {
        putU8(cursor, static_cast<uint8_t>(mValueType + 1));
        putU8(cursor, static_cast<uint8_t>(mSetCommand));
    } else {
        // The older form fills the same 2 bytes as type plus command, so the fixed part is 8 bytes
        // in both and getPayloadSize needs no case for it.
        putU16(cursor, static_cast<uint16_t>(mSetCommand));
    }
    putU32(cursor, mDeviceID.getIDValue());

    // The value is written in the width of its type and cut or padded with
    // zeros to the value length, so the payload is always what its size says.
    uint8_t scratch[8];
    // The put helpers move end forward, while source stays at the start of the bytes to copy.
    uint8_t* end = scratch;
    const uint8_t* source = scratch;
    uint32_t available = 0;
    switch (mValueType) {
    case kTypeInt16:
    // Signed and unsigned share a case, as the low 16 bits are the same for both.
    case kTypeUInt16: available = putU16(end, static_cast<uint16_t>(mValue)); break;
    case kTypeInt32:
    case kTypeUInt32: available = putU32(end, static_cast<uint32_t>(mValue)); break;
    case kTypeBool: available = putU8(end, getBool() ? 1 : 0); break;
    case kTypeFloat: available = putU32(end, static_cast<uint32_t>(mValue)); break;
    case kTypeInt64:
    case kTypeDouble: available = putU64(end, mValue); break;
    case kTypeString:
        // Room for the NUL is kept: it is the padding.
        source = reinterpret_cast<const uint8_t*>(mText.data());
        // A value length of 4 sends "abcdef" as "abc" and a zero. The test for 0 keeps the
        // subtraction from wrapping round.
        available = mValueLength == 0 ? 0 : static_cast<uint32_t>(std::min<size_t>(mText.size(), mValueLength - 1));
        break;
    case kTypeByteArray:
        source = mByteArray.data();
        available = static_cast<uint32_t>(mByteArray.size());
        break;
    default: break;
    }
    // An Int16 with a value length of 4 sends its 2 bytes and 2 zeros. An undefined type has
    // nothing available and sends zeros only.
    const uint32_t take = available < mValueLength ? available : mValueLength;
    if (take != 0) {
        std::memcpy(cursor, source, take);
        cursor += take;
    }
    putZeroBytes(cursor, static_cast<int>(mValueLength - take));
    return size;
}

bool CPISetData::applyTo(ObjMapBase* handler)
{
    if (mPID == 0 || handler == nullptr) {
        return false;
    }
    // True means only that the message was handed over; unlike for events, the handler's outcome
    // does not change the answer.
    handler->processSetMessage(this);
    return true;
}
