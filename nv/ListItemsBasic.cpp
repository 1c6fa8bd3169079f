#include "nv/ListItemsBasic.h"

void CListItemNames::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemNames*>(&other)) {
        mName = from->mName;
        touch(false);
    }
}

uint32_t CListItemNames::getStreamSize() const { return listitem::textSize(mName); }

uint32_t CListItemNames::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length == 0) {
        return 0;
    }
    CPayloadReader in(source, length);
    listitem::readText(in, mName);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemNames::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    listitem::putText(destination, mName);
    return getStreamSize();
}

void CListItemNames::setName(const char* name) { mName = listitem::boundedText(name); }

CListItemBusLinkingList::CListItemBusLinkingList() : mLead(1000), mTable{}
{
    for (size_t k = 0; k < kTableSize; ++k) {
        mTable[k] = static_cast<int32_t>(k + 1);
    }
}

void CListItemBusLinkingList::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemBusLinkingList*>(&other)) {
        mLead = from->mLead;
        mTable = from->mTable;
        touch(false);
    }
}

uint32_t CListItemBusLinkingList::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length < kValueBytes) {
        return 0;
    }
    CPayloadReader in(source, length);
    in.readSigned16(mLead);
    for (int32_t& entry : mTable) {
        in.readSigned16(entry);
    }
    touch(false);
    return length < kStreamSize ? length : kStreamSize;
}

uint32_t CListItemBusLinkingList::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize) {
        return 0;
    }
    uint8_t* cursor = destination;
    putU16(cursor, static_cast<uint16_t>(mLead));
    for (int32_t entry : mTable) {
        putU16(cursor, static_cast<uint16_t>(entry));
    }
    putZeroBytes(cursor, static_cast<int>(kStreamSize - kValueBytes));
    return kStreamSize;
}
