/*
 * Moves a connect message between wire bytes and fields: decoding reads two 16-bit values and
 * keeps whatever follows as the block, encoding writes them back in the same order.
 */
#include "nv/PIConnectData.h"

#include <cstring>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

void CpiConnectData::setBlock(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0) {
        mBlock.clear();
        return;
    }
    mBlock.assign(bytes, bytes + length);
}

std::string CpiConnectData::getName() const
{
    // The NUL is optional: bytes 41 42 00 43 give "AB", and 41 42 alone give the same.
    const char* text = reinterpret_cast<const char*>(mBlock.data());
    const void* nul = mBlock.empty() ? nullptr : std::memchr(text, 0, mBlock.size());
    return std::string(text, nul ? static_cast<const char*>(nul) - text : mBlock.size());
}

uint32_t CpiConnectData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    in.readSigned16(mRequestType);
    in.read(mValue);
    setBlock(in.position(), in.remaining());
    return getPayloadSize();
}

uint32_t CpiConnectData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, static_cast<uint16_t>(mRequestType));
    putU16(cursor, mValue);
    // An empty vector's data may be null, which memcpy must not get even for zero bytes.
    if (!mBlock.empty()) {
        std::memcpy(cursor, mBlock.data(), mBlock.size());
    }
    return size;
}
