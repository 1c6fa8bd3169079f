/*
 * Carries external device events, panel connections and frame board status between list items and
 * packed bytes, with XML for the events alone. The two larger classes read into a temporary item
 * and hand it to copyFields, which copyFrom uses as well, so a new field has to be added there, in
 * the size, in the writer and in the reader. Writers refuse a null or too small destination before
 * writing anything.
 */
#include "nv/ListItemsStatus.h"

#include <cstdint>

// Readers work on a copy and keep it only when every field was there: a
// short stream leaves the item as it was.

void CListItemExtDevEvent::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemExtDevEvent*>(&other)) {
        mClipIndex = from->mClipIndex;
        mClipName = from->mClipName;
        touch(false);
    }
}

uint32_t CListItemExtDevEvent::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint32_t index = 0;
    // The index is the only required field: fewer than 4 bytes refuse, and once it is read the
    // call always succeeds.
    if (length == 0 || !in.read(index)) {
        return 0;
    }
    listitem::readText(in, mClipName);
    mClipIndex = index;
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemExtDevEvent::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU32(destination, mClipIndex);
    listitem::putText(destination, mClipName);
    return getStreamSize();
}

CNVXmlNodeRef CListItemExtDevEvent::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeText(node, "clipName", mClipName);
        // Written as a signed number, so an index of 0xFFFFFFFF appears as -1.
        listitem::writeNumber(node, "markInPoint", static_cast<int32_t>(mClipIndex));
    }
    return node;
}

CNVXmlNodeRef CListItemExtDevEvent::readXml(CNVXmlNodeRef node)
{
    if (!node.isNull()) {
        mClipName = listitem::readText(node, "clipName");
        int64_t index = 0;
        // The range accepts both the signed and the unsigned spelling of a 32-bit value, which is
        // why the local has 64 bits. The cast wraps modulo 2^32, so -1 and 4294967295 both give
        // 0xFFFFFFFF. A value outside the range keeps the old index.
        if (listitem::readNumber(node, "markInPoint", INT32_MIN, UINT32_MAX, index)) {
            mClipIndex = static_cast<uint32_t>(index);
        }
    }
    return node;
}

// Copies the streamed fields one by one instead of assigning the whole object, so state held by
// the base class stays with this item.
void CListItemPanelConnection::copyFields(const CListItemPanelConnection& from)
{
    mValueA = from.mValueA;
    mValueB = from.mValueB;
    mValueC = from.mValueC;
    mKind = from.mKind;
    mValueD = from.mValueD;
    mValueE = from.mValueE;
    mValueF = from.mValueF;
    mTexts = from.mTexts;
    mValueG = from.mValueG;
}

void CListItemPanelConnection::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemPanelConnection*>(&other)) {
        copyFields(*from);
        touch(false);
    }
}

uint32_t CListItemPanelConnection::getStreamSize() const
{
    // The 22 bytes before the texts are three 32-bit numbers, two 16-bit, one 32-bit and one
    // 16-bit: 12 + 4 + 4 + 2. The other 2 are mValueG, which follows the texts.
    uint32_t size = 22 + 2;
    for (const std::string& text : mTexts) {
        size += listitem::textSize(text);
    }
    return size;
}

uint32_t CListItemPanelConnection::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (length == 0) {
        return 0;
    }
    CPayloadReader in(source, length);
    CListItemPanelConnection next;
    // in.read takes its width from the type of the field, so changing a member's type changes the
    // format and must be matched in streamDataOut.
    bool ok = in.read(next.mValueA) && in.read(next.mValueB) && in.read(next.mValueC) && in.read(next.mKind) &&
              in.read(next.mValueD) && in.read(next.mValueE) && in.read(next.mValueF);
    for (std::string& text : next.mTexts) {
        // Testing ok first stops all reading after a failure, so later texts are not filled from
        // the wrong position.
        ok = ok && listitem::readText(in, text);
    }
    // Because a number follows the texts, each of them needs its NUL here.
    if (!ok || !in.read(next.mValueG)) {
        return 0;
    }
    copyFields(next);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemPanelConnection::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU32(destination, mValueA);
    putU32(destination, mValueB);
    putU32(destination, mValueC);
    putU16(destination, mKind);
    putU16(destination, mValueD);
    putU32(destination, mValueE);
    putU16(destination, mValueF);
    for (const std::string& text : mTexts) {
        listitem::putText(destination, text);
    }
    putU16(destination, mValueG);
    return getStreamSize();
}

void CListItemFrameBoardStatus::copyFields(const CListItemFrameBoardStatus& from)
{
    mSlot = from.mSlot;
    mCodeA = from.mCodeA;
    mText1 = from.mText1;
    mText2 = from.mText2;
    mCodeB = from.mCodeB;
    mValueC = from.mValueC;
}

void CListItemFrameBoardStatus::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemFrameBoardStatus*>(&other)) {
        copyFields(*from);
        touch(false);
    }
}

uint32_t CListItemFrameBoardStatus::getStreamSize() const
{
    // Slot, code A, two texts, code B and value C: with both texts empty that is 2 + 1 + 1 + 1 + 1
    // + 4 = 10.
    return 2 + 1 + listitem::textSize(mText1) + listitem::textSize(mText2) + 1 + 4;
}

uint32_t CListItemFrameBoardStatus::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (length == 0) {
        return 0;
    }
    CPayloadReader in(source, length);
    CListItemFrameBoardStatus next;
    // The order of these reads is the byte order of streamDataOut, and the || chain stops at the
    // first field missing. Even a stream lacking just the last byte of mValueC is refused, and
    // next is thrown away.
    if (!in.read(next.mSlot) || !in.read(next.mCodeA) || !listitem::readText(in, next.mText1) ||
        !listitem::readText(in, next.mText2) || !in.read(next.mCodeB) || !in.read(next.mValueC)) {
        return 0;
    }
    // Reached only with a complete item, so the status changes as a whole or not at all.
    copyFields(next);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemFrameBoardStatus::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU16(destination, mSlot);
    putU8(destination, mCodeA);
    listitem::putText(destination, mText1);
    listitem::putText(destination, mText2);
    putU8(destination, mCodeB);
    putU32(destination, mValueC);
    return getStreamSize();
}
