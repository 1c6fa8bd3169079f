// List items of the E-MEM sublevel lists: an assigned sublevel and a
// definable sublevel with its status. Their stream size is fixed when they
// are made, copies act only between items of one list identifier, and
// nothing of theirs touches the item.
#pragma once

#include "nv/ListItem.h"

// One assigned sublevel (list identifier 27): u16 sublevel, u16 companion.
class ListItemSublevels : public CListItem {
public:
    ListItemSublevels(int32_t sublevel, uint16_t companion);

    void copyFrom(const CListItem& other) override;
    // This item's sublevel and companion value.
    CListItem* create() const override;
    uint32_t getStreamSize() const override { return mStreamSize; }
    // A zero length or fewer bytes than the size: 0, nothing read.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    // Room below the size: "ListItemSublevels::streamDataOut(): buffer not
    // big enough." and 0.
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    bool matches(int32_t sublevel, uint16_t companion) const
    {
        return sublevel == mSublevel && companion == mCompanion;
    }
    int32_t getSublevel() const { return mSublevel; }
    uint16_t getCompanion() const { return mCompanion; }

private:
    int32_t mSublevel;
    uint16_t mCompanion;
    uint32_t mStreamSize;
};

// One definable sublevel (list identifier 29): u16 sublevel, u16 companion,
// u16 status.
class CListItemDefinableSublevel : public CListItem {
public:
    CListItemDefinableSublevel() : CListItemDefinableSublevel(128, 0) {}
    CListItemDefinableSublevel(int32_t sublevel, uint16_t companion);

    void copyFrom(const CListItem& other) override;
    CListItem* create() const override;
    uint32_t getStreamSize() const override { return mStreamSize; }
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    // Room below the size: "CListItemDefinableSublevel::streamDataOut():
    // buffer not big enough." and 0.
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    int32_t getSublevel() const { return mSublevel; }
    uint16_t getCompanion() const { return mCompanion; }
    int32_t getStatus() const { return mStatus; }
    void setStatus(int32_t status) { mStatus = status; }

private:
    int32_t mSublevel;
    uint16_t mCompanion;
    int32_t mStatus = 4;
    uint32_t mStreamSize;
};
