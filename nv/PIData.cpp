/*
 * Reads and writes the 12-byte header that precedes a payload, and leaves the payload itself to
 * the virtual streamDataIn and streamDataOut, which do nothing here. There are two ways in:
 * readHeader checks a header and rewrites its fields inside the buffer, while streamIn leaves the
 * buffer alone and decodes the payload too. Both leave mPayload pointing into the caller's buffer,
 * so it is valid only as long as that buffer.
 */
#include "nv/PIData.h"

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

CpiData::CpiData(const CpiData& other)
    : mPriority(other.mPriority), mVersion(other.mVersion), mType(other.mType), mReturnID(other.mReturnID),
      mPayloadLength(other.mPayloadLength), mCheck(other.mCheck), mSpare(other.mSpare),
      mDispatchDelay(other.mDispatchDelay), mControlPoint(other.mControlPoint), mViewCPID(other.mViewCPID),
      mViewDesignator(other.mViewDesignator), mHeaderSize(other.mHeaderSize)
{
}

CpiData& CpiData::operator=(const CpiData& other)
{
    if (this != &other) {
        mPriority = other.mPriority;
        mVersion = other.mVersion;
        mType = other.mType;
        mReturnID = other.mReturnID;
        mPayloadLength = other.mPayloadLength;
        mCheck = other.mCheck;
        mSpare = other.mSpare;
        mDispatchDelay = other.mDispatchDelay;
        mControlPoint = other.mControlPoint;
        mViewCPID = other.mViewCPID;
        mViewDesignator = other.mViewDesignator;
        mHeaderSize = other.mHeaderSize;
        // The payload pointer refers to the other object's buffer, so it is dropped, not shared.
        mPayload = nullptr;
    }
    return *this;
}

CpiData::~CpiData() = default;

uint32_t CpiData::computeCheck() const
{
    // A plain sum in 32 bits: priority 1, version 1, type 31, return ID 5 and length 10 give 48.
    return static_cast<uint32_t>(mPriority) + mVersion + mType + mReturnID + mPayloadLength;
}

void CpiData::readFields(const uint8_t* buffer)
{
    const uint8_t* cursor = buffer;
    mPriority = getU8(cursor);
    mVersion = getU8(cursor);
    mType = getU16(cursor);
    mReturnID = getU16(cursor);
    mPayloadLength = getU16(cursor);
    mCheck = getU32(cursor);
}

namespace {

void putNative16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

const uint8_t* CpiData::readHeader(uint8_t* buffer)
{
    if (buffer == nullptr) {
        mPayload = nullptr;
        return nullptr;
    }
    // Must come before the writes below, which overwrite the same bytes.
    readFields(buffer);
    // The panel link reads the queued object's fields in native order.
    putNative16(buffer + 2, mType);
    putNative16(buffer + 4, mReturnID);
    putNative16(buffer + 6, mPayloadLength);
    putNative16(buffer + 8, static_cast<uint16_t>(mCheck));
    putNative16(buffer + 10, static_cast<uint16_t>(mCheck >> 16));
    // On a mismatch the fields keep what was read and the buffer stays rewritten; only the payload
    // pointer is cleared.
    if (mVersion != kVersion || computeCheck() != mCheck) {
        mPayload = nullptr;
        return nullptr;
    }
    // Done after the check, because the sum covers the priority as it was sent; 3 becomes 1.
    if (mPriority > 2) {
        mPriority = 1;
    }
    mPayload = buffer + kHeaderSize;
    return buffer;
}

const uint8_t* CpiData::readHeader(uint8_t* buffer, uint32_t length)
{
    if (length < kHeaderSize) {
        mPayload = nullptr;
        return nullptr;
    }
    return readHeader(buffer);
}

uint32_t CpiData::streamDataIn(const uint8_t*, uint32_t) { return 0; }

uint32_t CpiData::streamIn(const uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr || length < kHeaderSize) {
        return 0;
    }
    readFields(buffer);
    mPayload = buffer + kHeaderSize;
    // A payload that runs past the buffer is not decoded, though the header fields stay set.
    if (getHeaderSize() + mPayloadLength <= length) {
        streamDataIn(mPayload, mPayloadLength);
    }
    return getTotalSize();
}

uint32_t CpiData::streamDataOut(uint8_t*, uint32_t) { return 0; }

uint32_t CpiData::streamOut(uint8_t* buffer, uint32_t room)
{
    const uint32_t payloadSize = getPayloadSize();
    if (payloadSize > 0xFFFFu) {
        return 0;  // the length field would not say it
    }
    // The length is set before the sum that includes it. Both are updated even when the buffer
    // turns out null or too small.
    mPayloadLength = static_cast<uint16_t>(payloadSize);
    mCheck = computeCheck();
    if (buffer == nullptr || room < getTotalSize()) {
        return 0;
    }
    uint8_t* cursor = buffer;
    putU8(cursor, mPriority);
    putU8(cursor, mVersion);
    putU16(cursor, mType);
    putU16(cursor, mReturnID);
    putU16(cursor, mPayloadLength);
    putU32(cursor, mCheck);
    streamDataOut(buffer + kHeaderSize, mPayloadLength);
    return getTotalSize();
}

bool CpiData::applyTo(ObjMapBase*) { return false; }

int32_t CpiData::dispatchAfterDelay(ObjMapBase* handler)
{
    // Answers the count before lowering it: a delay of 2 gives 2, then 1, and the third call
    // applies the data.
    if (mDispatchDelay > 0) {
        return static_cast<int32_t>(mDispatchDelay--);
    }
    return applyTo(handler) ? 0 : -1;
}
