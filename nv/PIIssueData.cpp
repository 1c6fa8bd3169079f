/*
 * Moves an issue message between its four fixed words plus an owned data buffer and the payload
 * bytes. The buffer has a capacity and a used length: setData copies a block in, while reserveData
 * hands out an empty buffer whose used length the caller sets after writing. Writing sends the
 * used length only, then the padding.
 */
#include "nv/PIIssueData.h"

#include <cstring>
#include <new>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

CpiIssueData::~CpiIssueData() { delete[] mData; }

uint32_t CpiIssueData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    if (payload == nullptr || payloadLength < kFixedSize) {
        return 0;
    }
    CPayloadReader in(payload, payloadLength);
    in.read(mSubscription);
    in.read(mEcho);
    in.readSigned16(mKind);
    in.read(mEntryCount);
    // The wire gives no data length, so 5 data bytes sent with 3 of padding come back as 8.
    setData(in.position(), in.remaining());
    return getPayloadSize();
}

uint32_t CpiIssueData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, mSubscription);
    putU16(cursor, mEcho);
    putU16(cursor, static_cast<uint16_t>(mKind));
    putU16(cursor, mEntryCount);
    if (mDataLength != 0) {
        std::memcpy(cursor, mData, mDataLength);
        cursor += mDataLength;
    }
    // With 5 data bytes the fill is 3 and the payload 16; with 8 data bytes the fill is 0.
    mFillCount = padding();
    putZeroBytes(cursor, mFillCount);
    return size;
}

void CpiIssueData::setData(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0) {
        return;
    }
    // Up to 4 bytes reuse a buffer that is large enough; a longer block gets a new array of
    // exactly its length.
    if (length > 4 || mCapacity < length) {
        // Allocated before the old array is released, so a failed allocation leaves the earlier
        // data and length intact.
        uint8_t* fresh = new (std::nothrow) uint8_t[length];
        if (fresh == nullptr) {
            return;
        }
        delete[] mData;
        mData = fresh;
        mCapacity = length;
    }
    std::memmove(mData, bytes, length);
    mDataLength = length;
}

uint8_t* CpiIssueData::reserveData()
{
    // Pointers taken from getData earlier are dead from here on.
    delete[] mData;
    mData = new (std::nothrow) uint8_t[kReservedData];
    // Capacity 0 after a failed allocation makes setDataLength clamp every length to 0.
    mCapacity = mData ? kReservedData : 0;
    mDataLength = 0;
    return mData;
}
