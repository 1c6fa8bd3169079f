/*
 * Turns register names, alias rules, suite allocations and physical resources into packed bytes
 * and back, and all but the physical resources into XML child elements and back. The size, writer
 * and reader of a class describe one byte layout, so a field added, moved or resized in one must
 * change in the others. Writers check the whole size before the first byte, so a refused call
 * returns 0 with nothing written. Bulk loads that report a change use touch(false), while the
 * E-MEM setters use touch(true), and only for a real difference.
 */
#include "nv/ListItemsResources.h"

// The pointer form of dynamic_cast gives null for an item of another class, so such a copy changes
// nothing and does not touch.
void CListItemEMEMNames::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemEMEMNames*>(&other)) {
        mRegNum = from->mRegNum;
        mName = from->mName;
        mComment = from->mComment;
        touch(false);
    }
}

// Four bytes of register number and one of valid, then both texts with their NULs: name "ABC" and
// an empty comment give 4 + 1 + 4 + 1 = 10.
uint32_t CListItemEMEMNames::getStreamSize() const
{
    return 4 + 1 + listitem::textSize(mName) + listitem::textSize(mComment);
}

uint32_t CListItemEMEMNames::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint32_t regNum = 0;
    uint8_t valid = 0;
    // The name goes into a local because it can still fail after the numbers were read, and a
    // return of 0 must leave the item unchanged.
    std::string name;
    if (length == 0 || !in.read(regNum) || !in.read(valid) || !listitem::readText(in, name)) {
        return 0;
    }
    // The result is not checked, since this last text may lack its NUL. The call can no longer
    // refuse from here on, so members may be written.
    listitem::readText(in, mComment);
    mRegNum = regNum;
    mValid = valid != 0;
    mName = std::move(name);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemEMEMNames::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU32(destination, mRegNum);
    putU8(destination, mValid ? 1 : 0);
    listitem::putText(destination, mName);
    listitem::putText(destination, mComment);
    return getStreamSize();
}

CNVXmlNodeRef CListItemEMEMNames::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeNumber(node, "regNum", mRegNum);
        listitem::writeText(node, "name", mName);
        listitem::writeText(node, "comment", mComment);
        listitem::writeNumber(node, "valid", mValid ? 1 : 0);
    }
    return node;
}

CNVXmlNodeRef CListItemEMEMNames::readXml(CNVXmlNodeRef node)
{
    uint32_t regNum = 0;
    listitem::readNumberAs(node, "regNum", regNum);  // the owner numbers its registers
    // Going through the setters means that reading back identical texts does not touch the item.
    setName(listitem::readText(node, "name").c_str());
    setComment(listitem::readText(node, "comment").c_str());
    // setValid runs only when readFlag succeeds, so a node without a usable flag keeps the present
    // one.
    bool valid = mValid;
    if (listitem::readFlag(node, "valid", valid)) {
        setValid(valid);
    }
    return node;
}

void CListItemEMEMNames::setName(const char* name)
{
    std::string text = listitem::boundedText(name);
    // Compares what boundedText returned, the form that would be stored, so input that bounds to
    // the present name causes no touch.
    if (text != mName) {
        mName = std::move(text);
        touch(true);
    }
}

void CListItemEMEMNames::setComment(const char* comment)
{
    std::string text = listitem::boundedText(comment);
    if (text != mComment) {
        mComment = std::move(text);
        touch(true);
    }
}

void CListItemEMEMNames::setValid(bool valid)
{
    if (valid != mValid) {
        mValid = valid;
        touch(true);
    }
}

void CListItemSourceRules::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemSourceRules*>(&other)) {
        mAliasID = from->mAliasID;
        mRules = from->mRules;
        touch(false);
    }
}

uint32_t CListItemSourceRules::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length < kStreamSize) {
        return 0;
    }
    CPayloadReader in(source, length);
    // The length check covers 2 bytes of alias and 6 * 2 of rules, so these reads can fill the
    // members directly with their results unchecked.
    in.read(mAliasID);
    for (uint16_t& rule : mRules) {
        in.read(rule);
    }
    return kStreamSize;
}

uint32_t CListItemSourceRules::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize) {
        return 0;
    }
    putU16(destination, mAliasID);
    for (uint16_t rule : mRules) {
        putU16(destination, rule);
    }
    return kStreamSize;
}

// Each rule replaces its own two bits of the default word. With rule 1 at 3 and the others at 2,
// bits 2 and 3 are both set and 0xAAA becomes 0xAAE. Only the low two bits of a rule survive, so 5
// packs as 1, whereas the byte stream carries all 16 bits.
uint16_t CListItemSourceRules::packRules() const
{
    uint16_t word = kDefaultRulesWord;
    for (size_t k = 0; k < kRules; ++k) {
        word = static_cast<uint16_t>((word & ~(3u << (2 * k))) | ((mRules[k] & 3u) << (2 * k)));
    }
    return static_cast<uint16_t>(word & 0xFFF);
}

// Undoes packRules for rules of 0 to 3: 0xAAE gives 2, 3, 2, 2, 2, 2. Bits 12 to 15 are ignored.
// Nothing is touched here; readXml does that afterwards.
void CListItemSourceRules::unpackRules(uint16_t word)
{
    for (size_t k = 0; k < kRules; ++k) {
        mRules[k] = static_cast<uint16_t>((word >> (2 * k)) & 3u);
    }
}

CNVXmlNodeRef CListItemSourceRules::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeNumber(node, "aliasID", mAliasID);
        listitem::writeNumber(node, "rules", packRules());
    }
    return node;
}

CNVXmlNodeRef CListItemSourceRules::readXml(CNVXmlNodeRef node)
{
    if (!node.isNull()) {
        uint16_t aliasID = 0;
        listitem::readNumberAs(node, "aliasID", aliasID);  // the owner sets the alias
        uint16_t word = 0;
        if (listitem::readNumberAs(node, "rules", word)) {
            unpackRules(word);
        }
        touch(false);
    }
    return node;
}

void CListItemSuiteResourceAllocation::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemSuiteResourceAllocation*>(&other)) {
        mValueA = from->mValueA;
        mValueB = from->mValueB;
        mValueG = from->mValueG;
        mAllocation = from->mAllocation;
        mFlags = from->mFlags;
        mAcquired = false;
        touch(false);
    }
}

uint32_t CListItemSuiteResourceAllocation::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length < kStreamSize) {
        return 0;
    }
    CPayloadReader in(source, length);
    // One scratch byte serves all the flags. Any nonzero value reads as true and is written back
    // as 1, so a flag sent as 5 returns as 1.
    uint8_t byte = 0;
    in.read(mValueA);
    in.read(mValueB);
    in.read(mAllocation);
    in.read(byte);
    mAcquired = byte != 0;
    in.read(byte);
    mFlagE = byte != 0;
    for (bool& flag : mFlags) {
        in.read(byte);
        flag = byte != 0;
    }
    // mOwnerValue and mValueG are not in the stream and keep their earlier values, so after a load
    // mAcquired follows its byte and not the owner.
    touch(false);
    return kStreamSize;
}

uint32_t CListItemSuiteResourceAllocation::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize) {
        return 0;
    }
    putU16(destination, mValueA);
    putU16(destination, mValueB);
    putU16(destination, mAllocation);
    putU8(destination, mAcquired ? 1 : 0);
    putU8(destination, mFlagE ? 1 : 0);
    for (bool flag : mFlags) {
        putU8(destination, flag ? 1 : 0);
    }
    return kStreamSize;
}

CNVXmlNodeRef CListItemSuiteResourceAllocation::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        // The allocation is all that XML carries; readXml leaves the other fields as they are.
        listitem::writeNumber(node, "allocation", mAllocation);
    }
    return node;
}

CNVXmlNodeRef CListItemSuiteResourceAllocation::readXml(CNVXmlNodeRef node)
{
    if (!node.isNull()) {
        listitem::readNumberAs(node, "allocation", mAllocation);
        touch(false);
    }
    return node;
}

// setOwner(5, 1) sets both mAcquired and mFlagE; setOwner(0, 1) clears mAcquired but still sets
// mFlagE, as the two are independent.
void CListItemSuiteResourceAllocation::setOwner(uint32_t ownerValue, uint8_t flag)
{
    mOwnerValue = ownerValue;
    mFlagE = flag != 0;
    mAcquired = ownerValue != 0;
    touch(false);
}

void CListItemSuiteResourceAllocation::setFlag(size_t index, bool value)
{
    // at() throws before the touch, so an index above 5 changes nothing.
    mFlags.at(index) = value;
    touch(false);
}

void CListItemPhysicalResources::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemPhysicalResources*>(&other)) {
        mValueA = from->mValueA;
        mValueB = from->mValueB;
        mValueC = from->mValueC;
        mText = from->mText;
        touch(false);
    }
}

uint32_t CListItemPhysicalResources::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint16_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    // Reading stops at the first missing field: with 7 bytes, a and b take 4, the 3 left are too
    // few for c, and the members stay as they were.
    if (length == 0 || !in.read(a) || !in.read(b) || !in.read(c)) {
        return 0;
    }
    listitem::readText(in, mText);
    mValueA = a;
    mValueB = b;
    mValueC = c;
    touch(false);
    // The count of bytes used, which may be below length: text "AB" takes 8 + 3 = 11 bytes of a
    // 20-byte buffer.
    return length - in.remaining();
}

uint32_t CListItemPhysicalResources::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU16(destination, mValueA);
    putU16(destination, mValueB);
    putU32(destination, mValueC);
    listitem::putText(destination, mText);
    return getStreamSize();
}
