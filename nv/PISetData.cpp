#include "nv/PISetData.h"

#include <cstring>

namespace {

// Value type codes the setters store (the parameter layer's codes).
constexpr uint32_t kTypeInt16 = 0;
constexpr uint32_t kTypeInt32 = 1;
constexpr uint32_t kTypeUInt16 = 2;
constexpr uint32_t kTypeUInt32 = 3;
constexpr uint32_t kTypeBool = 4;
constexpr uint32_t kTypeFloat = 5;
constexpr uint32_t kTypeInt64 = 6;
constexpr uint32_t kTypeString = 7;

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

float CPISetData::getFloat()
{
    uint32_t bits = static_cast<uint32_t>(mValue);
    float value;
    std::memcpy(&value, &bits, sizeof value);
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
    mValue = static_cast<uint64_t>(static_cast<int64_t>(value));
    mValueType = kTypeInt16;
    mValueLength = 2;
}

void CPISetData::setUInt16(uint16_t value)
{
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
    mNegate = false;
}

void CPISetData::setString(const std::string& text)
{
    setString(text.data(), text.size());
}

void CPISetData::setString(const char* text, size_t length)
{
    if (text == nullptr) {
        length = 0;
    }
    mText.assign(text != nullptr ? text : "", length);
    mValueType = kTypeString;
    mValueLength = static_cast<uint32_t>(length + 1);
}
