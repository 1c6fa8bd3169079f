#include "nv/PISubscriptionData.h"

#include <cstring>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

void CpiSubscriptionData::setBlock(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0) {
        mBlock.clear();
        return;
    }
    mBlock.assign(bytes, bytes + length);
}

uint32_t CpiSubscriptionData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    if (in.remaining() >= kKeySize) {
        std::memcpy(mKey, in.position(), kKeySize);
    }
    in.skip(kKeySize);
    in.read(mTag1);
    in.read(mTag2);
    in.readSigned16(mTag3);
    in.read(mRequestKind);
    in.read(mListFlag);
    in.read(mSpare);
    setBlock(in.position(), in.remaining());
    return getPayloadSize();
}

uint32_t CpiSubscriptionData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    std::memcpy(cursor, mKey, kKeySize);
    cursor += kKeySize;
    putU16(cursor, mTag1);
    putU16(cursor, mTag2);
    putU16(cursor, static_cast<uint16_t>(mTag3));
    putU16(cursor, mRequestKind);
    putU16(cursor, mListFlag);
    putZeroBytes(cursor, 2);
    if (!mBlock.empty()) {
        std::memcpy(cursor, mBlock.data(), mBlock.size());
    }
    return size;
}
