/*
 * Moves an event between its object form and a payload of eight fixed bytes plus a data blob, and
 * passes it on to a handler. Reading ends in setData, which copies the blob, so the object does
 * not depend on the receive buffer afterwards. The blob's length sets the payload size that
 * writing tests against the room.
 */
#include "nv/PIEventData.h"

#include <cstring>

#include "api/cpi/ObjMap.h"
#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

void CpiEventData::setData(const void* bytes, size_t count)
{
    if (bytes == nullptr || count == 0) {
        mData.clear();
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    mData.assign(first, first + count);
}

uint32_t CpiEventData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    uint32_t did = 0;
    in.read(mEventID);
    // The reserved word is stepped over so that the device identifier is read from offset 4.
    in.skip(2);
    if (in.read(did)) {
        mDeviceID.setIDValue(did);
    }
    setData(in.position(), in.remaining());
    return getPayloadSize();
}

uint32_t CpiEventData::streamDataOut(uint8_t* payload, uint32_t room)
{
    const uint32_t size = getPayloadSize();
    // One test covers the whole payload, because the put helpers are given no limit: 5 data bytes
    // need a room of 13.
    if (payload == nullptr || room < size) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, mEventID);
    putU16(cursor, 0);
    putU32(cursor, mDeviceID.getIDValue());
    if (!mData.empty()) {
        std::memcpy(cursor, mData.data(), mData.size());
    }
    return size;
}

bool CpiEventData::applyTo(ObjMapBase* handler)
{
    if (mEventID == 0 || handler == nullptr) {
        return false;
    }
    return handler->getAppEventObject(this) == 1;
}
