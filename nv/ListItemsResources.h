// List items of E-MEM register names, source alias rules, suite resource
// allocation and physical resources.
#pragma once

#include <array>
#include <string>

#include "nv/ListItem.h"
#include "nv/ListItemStream.h"

// The name and comment of one E-MEM register (list identifier 23); the
// router's connection list uses the same layout.
class CListItemEMEMNames : public CListItemOf<CListItemEMEMNames, kLIDEMEMNames> {
public:
    // Register number, name and comment; valid stays.
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    // u32 register number, u8 valid, name, NUL, comment, NUL. A zero length
    // or missing fields refuse; a comment without its NUL ends at the length.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // <regNum>, <name>, <comment>, <valid>; a null node does nothing.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    // A null node reads as one without children. The register number stays.
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    uint32_t getRegNum() const { return mRegNum; }
    void setRegNum(uint32_t regNum) { mRegNum = regNum; }
    const std::string& getName() const { return mName; }
    const std::string& getComment() const { return mComment; }
    bool isValid() const { return mValid; }
    // A changed text or flag touches the item and its list.
    void setName(const char* name);
    void setComment(const char* comment);
    void setValid(bool valid);

private:
    uint32_t mRegNum = 0;
    std::string mName;
    std::string mComment;
    bool mValid = false;
};

// The six two-bit rules of one source alias (list identifier 26).
class CListItemSourceRules : public CListItemOf<CListItemSourceRules, kLIDSourceRules> {
public:
    static constexpr size_t kRules = 6;
    static constexpr uint32_t kStreamSize = 14;
    static constexpr uint16_t kDefaultRulesWord = 0xAAA;

    CListItemSourceRules() { mRules.fill(2); }
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return kStreamSize; }
    // u16 alias identifier, six u16 rules; fewer than 14 bytes: 0, nothing
    // read. Does not touch.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // <aliasID>, <rules> (the packed word); a null node does nothing.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    // The alias identifier stays; a rules word unpacks into the rules.
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    // Rule k in bits 2k and 2k + 1; bits 12 to 15 zero.
    uint16_t packRules() const;
    void unpackRules(uint16_t word);

    uint16_t mAliasID = 0;
    std::array<uint16_t, kRules> mRules;
};

// The allocation of one resource to the suites (list identifier 28). G and
// the owner value H live in memory only.
class CListItemSuiteResourceAllocation
    : public CListItemOf<CListItemSuiteResourceAllocation, kLIDSuiteResourceAllocation> {
public:
    static constexpr size_t kFlags = 6;
    static constexpr uint32_t kStreamSize = 14;

    // A, B, G, the allocation and the flags; acquired is cleared, flag E and
    // H stay.
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return kStreamSize; }
    // u16 A, u16 B, u16 allocation, u8 acquired, u8 E, u8 F0 to F5; a length
    // below 14 refuses both ways.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    using CListItem::setOwner;
    // H = the owner value, E = the flag, acquired while the owner is not 0.
    void setOwner(uint32_t ownerValue, uint8_t flag);
    // Index-out-of-range throws.
    void setFlag(size_t index, bool value);
    bool getFlag(size_t index) const { return mFlags.at(index); }

    uint16_t mValueA = 0;
    uint16_t mValueB = 0;
    uint16_t mAllocation = 0;
    bool mAcquired = false;
    bool mFlagE = false;
    std::array<bool, kFlags> mFlags{};
    uint32_t mValueG = 0;
    uint32_t mOwnerValue = 0;
};

// One physical resource (list identifier 2).
class CListItemPhysicalResources : public CListItemOf<CListItemPhysicalResources, kLIDPhysicalResources> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return 8 + listitem::textSize(mText); }
    // u16 A, u16 B, u32 C, text, NUL.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    const std::string& getText() const { return mText; }
    void setText(const char* text) { mText = listitem::boundedText(text); }

    uint16_t mValueA = 0;
    uint16_t mValueB = 0;
    uint32_t mValueC = 0;

private:
    std::string mText;
};
