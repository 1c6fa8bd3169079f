/*
 * Converts a list change to and from payload bytes and hands it to the object registry. The list
 * identifier picks the item's class through the factory, so it has to be known before an item is
 * made, either on reading or in getItem. The item reads and writes its own layout, while the code
 * here bounds what it gets and checks how much it claims to have used.
 */
#include "nv/PIListData.h"

#include "api/cpi/ObjMap.h"
#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

CListItem* CpiListData::getItem()
{
    // A null from the factory is not remembered: the next call asks again.
    if (!mItem) {
        mItem.reset(CListItemFactory::getInstance().createItem(static_cast<uint32_t>(mListID)));
    }
    return mItem.get();
}

uint32_t CpiListData::streamDataIn(const uint8_t* payload, uint32_t payloadLength)
{
    CPayloadReader in(payload, payloadLength);
    uint32_t did = 0;
    uint32_t key = 0;
    int32_t itemLength = 0;
    in.readSigned16(mListID);
    in.read(mListNumber);
    if (in.read(did)) {
        mDeviceID.setIDValue(did);
    }
    if (in.read(key)) {
        // The key travels unsigned but is kept signed: 0xFFFFFFFF becomes -1.
        mIndex = static_cast<int32_t>(key);
    }
    in.readSigned16(mListCommand);
    in.readSigned16(itemLength);
    if (itemLength > 0) {
        mItem.reset(CListItemFactory::getInstance().createItem(static_cast<uint32_t>(mListID)));
        mItemLength = 0;
        if (mItem) {
            // The item may claim more than the datagram holds: it gets only
            // the bytes that are there.
            const uint32_t room = in.remaining();
            // An item length of 40 with 24 bytes left gives the item 24.
            const uint32_t given = static_cast<uint32_t>(itemLength) < room ? static_cast<uint32_t>(itemLength) : room;
            mItemLength = given != 0 ? mItem->streamDataIn(in.position(), given) : 0;
            // The item's answer must lie between 1 and the bytes it was given; with no bytes left
            // the item is not called and is dropped here too.
            if (mItemLength == 0 || mItemLength > given) {
                mItem.reset();  // refused: no half-read item goes on
                mItemLength = 0;
            }
        }
    }
    return getPayloadSize();
}

uint32_t CpiListData::streamDataOut(uint8_t* payload, uint32_t room)
{
    if (payload == nullptr || room < kFixedSize) {
        return 0;
    }
    uint8_t* cursor = payload;
    putU16(cursor, static_cast<uint16_t>(mListID));
    putU16(cursor, mListNumber);
    putU32(cursor, mDeviceID.getIDValue());
    putU32(cursor, static_cast<uint32_t>(mIndex));
    putU16(cursor, static_cast<uint16_t>(mListCommand));
    // The item's length is known only after it has written, so the field's place is kept and a 0
    // stands there until then.
    uint8_t* lengthField = cursor;
    putU16(cursor, 0);
    mItemLength = 0;
    if (mItem) {
        const uint32_t written = mItem->streamDataOut(cursor, room - kFixedSize);
        // The reader takes the length as a signed 16-bit value, so anything above 0x7FFF would
        // come back negative and mean no item.
        if (written <= room - kFixedSize && written <= 0x7FFFu) {
            mItemLength = written;
        }
        putU16(lengthField, static_cast<uint16_t>(mItemLength));
        // An item that wrote less than its size leaves zeros, not stale bytes,
        // behind the length its header announced.
        const uint32_t announced = getPayloadSize() < room ? getPayloadSize() : room;
        cursor += mItemLength;
        // An item that announces 20 bytes but writes 12 gets 36 - 28 = 8 zero bytes, given enough
        // room.
        putZeroBytes(cursor, static_cast<int>(announced - (kFixedSize + mItemLength)));
    }
    // Counts the fields and the item's bytes but not the zeros after them: 28 in that example.
    return kFixedSize + mItemLength;
}

uint32_t CpiListData::getPayloadSize() const
{
    // A held item is asked for its present size, so the answer follows changes made to it; without
    // one the last recorded length counts.
    return kFixedSize + (mItem ? mItem->getStreamSize() : mItemLength);
}

bool CpiListData::applyListTo(ObjMapBase* handler)
{
    if (!mItem) {
        return false;
    }
    if (handler != nullptr) {
        handler->processListMessage(this);
    }
    return true;
}
