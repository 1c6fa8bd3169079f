// The simplest list items: a name, one to three numbers, a button source and
// the bus-linking table.
#pragma once

#include <array>
#include <string>

#include "nv/ListItem.h"
#include "nv/ListItemStream.h"

// One name (list identifier 1): the characters and a NUL.
class CListItemNames : public CListItemOf<CListItemNames, kLIDNames> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    // A zero length refuses; a name without its NUL ends at the length.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    const std::string& getName() const { return mName; }
    void setName(const char* name);

private:
    std::string mName;
};

// Count numbers of type T, each streamed big-endian in its own width; a
// length below the size refuses both ways.
template <typename Derived, uint32_t ListID, typename T, size_t Count>
class CListItemNumbers : public CListItemOf<Derived, ListID> {
public:
    static constexpr uint32_t kStreamSize = static_cast<uint32_t>(sizeof(T) * Count);

    void copyFrom(const CListItem& other) override
    {
        if (const auto* from = dynamic_cast<const Derived*>(&other)) {
            mValues = from->mValues;
            this->touch(false);
        }
    }
    uint32_t getStreamSize() const override { return kStreamSize; }
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override
    {
        if (source == nullptr || length < kStreamSize) {
            return 0;
        }
        CPayloadReader in(source, length);
        for (T& value : mValues) {
            in.read(value);
        }
        this->touch(false);
        return kStreamSize;
    }
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override
    {
        if (destination == nullptr || length < kStreamSize) {
            return 0;
        }
        for (T value : mValues) {
            if constexpr (sizeof(T) == 2) {
                putU16(destination, static_cast<uint16_t>(value));
            } else {
                putU32(destination, static_cast<uint32_t>(value));
            }
        }
        return kStreamSize;
    }

    // Index-out-of-range throws, as std::array::at.
    T getValue(size_t index) const { return mValues.at(index); }
    void setValue(size_t index, T value) { mValues.at(index) = value; }

private:
    std::array<T, Count> mValues{};
};

// Three numbers; the system state puts a device identifier in the first.
class CListItemSuitePhysicalAssignment
    : public CListItemNumbers<CListItemSuitePhysicalAssignment, kLIDSuitePhysicalAssignment, uint32_t, 3> {};
class CListItemUInt32Pair : public CListItemNumbers<CListItemUInt32Pair, kLIDUInt32Pair, uint32_t, 2> {};
class CListItemUInt32 : public CListItemNumbers<CListItemUInt32, kLIDUInt32, uint32_t, 1> {};
class CListItemButtonSrcMap : public CListItemNumbers<CListItemButtonSrcMap, kLIDButtonSrcMap, uint16_t, 1> {};

// The bus-linking table (list identifier 25): a lead value and one linked
// bus per bus. The panels' layout is the lead value and 251 entries as u16
// (504 bytes) in an item of 1004 bytes, the rest zero; the table keeps a
// spare 251st entry so that the layout never reaches past it.
class CListItemBusLinkingList : public CListItemOf<CListItemBusLinkingList, kLIDBusLinkingList> {
public:
    static constexpr size_t kTableSize = 250;
    static constexpr size_t kStreamEntries = kTableSize + 1;
    static constexpr uint32_t kValueBytes = static_cast<uint32_t>(2 * (1 + kStreamEntries));
    static constexpr uint32_t kStreamSize = 1004;

    // Lead value 1000; entry k holds k + 1, the spare entry 0.
    CListItemBusLinkingList();
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return kStreamSize; }
    // The values need 504 bytes (fewer: 0, nothing read); each u16 is taken
    // as signed. Takes the item's 1004 bytes, or all the caller has when
    // fewer.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    // Needs room for 1004 bytes; writes the low 16 bits of each value and
    // zeros behind them.
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    int32_t getLead() const { return mLead; }
    void setLead(int32_t lead) { mLead = lead; }
    // Entries 0 to 250 (250 is the spare); index-out-of-range throws.
    int32_t getEntry(size_t index) const { return mTable.at(index); }
    void setEntry(size_t index, int32_t value) { mTable.at(index) = value; }

private:
    int32_t mLead;
    std::array<int32_t, kStreamEntries> mTable;
};
