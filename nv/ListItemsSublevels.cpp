/*
 * Moves the two kinds of sublevel items between memory and a stream of 16-bit fields. For each
 * class the constructor's size sum, streamDataIn and streamDataOut describe the same layout, so a
 * field added to one must be added to all three. The stream calls answer the bytes used, or 0 when
 * refused, and a refused read leaves the item as it was.
 */
#include "nv/ListItemsSublevels.h"

#include <cstdio>
#include <new>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

ListItemSublevels::ListItemSublevels(int32_t sublevel, uint16_t companion)
    : CListItem(kLIDSublevelData), mSublevel(sublevel), mCompanion(companion), mStreamSize(2 + 2)
{
}

void ListItemSublevels::copyFrom(const CListItem& other)
{
    const auto* from = dynamic_cast<const ListItemSublevels*>(&other);
    // A null cast result means another class, and the item then stays unchanged without any
    // report.
    if (from != nullptr && other.getListID() == getListID()) {
        mSublevel = from->mSublevel;
        mCompanion = from->mCompanion;
    }
}

CListItem* ListItemSublevels::create() const { return new (std::nothrow) ListItemSublevels(mSublevel, mCompanion); }

uint32_t ListItemSublevels::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length == 0 || length < mStreamSize) {
        return 0;
    }
    CPayloadReader in(source, length);
    in.readSigned16(mSublevel);
    in.read(mCompanion);
    return mStreamSize;
}

uint32_t ListItemSublevels::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < mStreamSize) {
        std::printf("ListItemSublevels::streamDataOut(): buffer not big enough.\n");
        std::fflush(stdout);
        return 0;
    }
    // Keeps the low 16 bits: -1 goes out as 0xFFFF, and 65537 would go out as 1.
    putU16(destination, static_cast<uint16_t>(mSublevel));
    putU16(destination, mCompanion);
    return mStreamSize;
}

CListItemDefinableSublevel::CListItemDefinableSublevel(int32_t sublevel, uint16_t companion)
    : CListItem(kLIDDefinableSublevelData), mSublevel(sublevel), mCompanion(companion), mStreamSize(2 + 2 + 2)
{
}

void CListItemDefinableSublevel::copyFrom(const CListItem& other)
{
    const auto* from = dynamic_cast<const CListItemDefinableSublevel*>(&other);
    if (from != nullptr && other.getListID() == getListID()) {
        mSublevel = from->mSublevel;
        mCompanion = from->mCompanion;
        mStatus = from->mStatus;
    }
}

CListItem* CListItemDefinableSublevel::create() const
{
    // The status is not handed on: the new item starts at 4 whatever this one holds, until
    // copyFrom or setStatus changes it.
    return new (std::nothrow) CListItemDefinableSublevel(mSublevel, mCompanion);
}

uint32_t CListItemDefinableSublevel::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length == 0 || length < mStreamSize) {
        return 0;
    }
    CPayloadReader in(source, length);
    in.readSigned16(mSublevel);
    in.read(mCompanion);
    // The status comes last, after the four bytes that both item kinds share.
    in.readSigned16(mStatus);
    return mStreamSize;
}

uint32_t CListItemDefinableSublevel::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < mStreamSize) {
        std::printf("CListItemDefinableSublevel::streamDataOut(): buffer not big enough.\n");
        std::fflush(stdout);
        return 0;
    }
    putU16(destination, static_cast<uint16_t>(mSublevel));
    putU16(destination, mCompanion);
    putU16(destination, static_cast<uint16_t>(mStatus));
    return mStreamSize;
}
