/*
 * Moves the descriptions of sources, their aliases, icons, colours and external devices between
 * list items, packed bytes and, for three of the classes, XML. Stream readers first collect the
 * required fields in locals, or check a fixed size up front, so a refused stream leaves the item
 * alone; the closing text is read last and may lack its NUL. Stream loads and copies end in
 * touch(false), while the XML readers here change fields without touching. An alias number found
 * in XML is never stored, so the owner has to set mAliasID itself, and for the alias names it must
 * do so before readXml.
 */
#include "nv/ListItemsSources.h"

namespace {

// A 16-bit number element with its name and decimal text: written from the
// value, read into it when the element is there and reads as a number.
struct SimpleParam {
    // Brace initialisation in writeXml and readXml relies on this member order: value, name, text.
    uint16_t value;
    const char* name;
    std::string text;

    void write(CNVXmlNodeRef node)
    {
        text = std::to_string(value);
        listitem::writeNumber(node, name, value);
    }
    // The value is left alone when the element is absent or no number, so it must be set to a
    // sensible default first.
    void read(CNVXmlNodeRef node) { listitem::readNumberAs(node, name, value); }
};

// The highest alias whose engineering source a file may set.
constexpr uint16_t kLastEngSourceAlias = 200;

}  // namespace

// The five texts are copied as one array, text 3 included, although XML leaves that one out.
void CListItemSourceAliasNames::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemSourceAliasNames*>(&other)) {
        mAliasID = from->mAliasID;
        mEngSrcID = from->mEngSrcID;
        mDpmSrcID = from->mDpmSrcID;
        mTexts = from->mTexts;
        touch(false);
    }
}

uint32_t CListItemSourceAliasNames::getStreamSize() const
{
    // Three 16-bit numbers make 6 bytes. Each text adds its length and a NUL, so an item with five
    // empty texts still takes 6 + 5 = 11.
    uint32_t size = 6;
    for (const std::string& text : mTexts) {
        size += listitem::textSize(text);
    }
    return size;
}

uint32_t CListItemSourceAliasNames::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint16_t ids[3] = {};
    std::array<std::string, kTextCount> texts;
    bool ok = length != 0 && in.read(ids[0]) && in.read(ids[1]) && in.read(ids[2]);
    // Reads texts 0 to 3, whose NULs are required; the bound k + 1 < kTextCount leaves out the
    // menu name, index 4. The test of ok ends the loop at the first failure. The index is the
    // position in the stream, so reordering eText would change the byte format.
    for (size_t k = 0; ok && k + 1 < kTextCount; ++k) {
        ok = listitem::readText(in, texts[k]);
    }
    if (!ok) {
        return 0;
    }
    // Read apart from the others and unchecked, because the end of the buffer may stand in for its
    // NUL. It has to stay the last text, as a text without a NUL would swallow whatever followed.
    listitem::readText(in, texts[kMenuName]);
    mAliasID = ids[0];
    mEngSrcID = ids[1];
    mDpmSrcID = ids[2];
    // Replaces all five texts at once, after every check has passed, so old and new names are
    // never mixed.
    mTexts = std::move(texts);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemSourceAliasNames::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU16(destination, mAliasID);
    putU16(destination, mEngSrcID);
    putU16(destination, mDpmSrcID);
    // Writes in eText order, the order in which streamDataIn fills the array.
    for (const std::string& text : mTexts) {
        listitem::putText(destination, text);
    }
    return getStreamSize();
}

CNVXmlNodeRef CListItemSourceAliasNames::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeNumber(node, "aliasID", mAliasID);
        listitem::writeText(node, "aliasName", mTexts[kName]);
        listitem::writeText(node, "aliasMenuName", mTexts[kMenuName]);
        listitem::writeText(node, "aliasNickname", mTexts[kNickname]);
        listitem::writeText(node, "aliasModuleName", mTexts[kModuleName]);
        listitem::writeNumber(node, "engSrcID", mEngSrcID);
        // Seeded with the current number; the text member is filled by write and needs no starting
        // value.
        SimpleParam dpm{mDpmSrcID, "dpmSrcID", std::string()};
        dpm.write(node);
    }
    return node;
}

CNVXmlNodeRef CListItemSourceAliasNames::readXml(CNVXmlNodeRef node)
{
    if (node.isNull()) {
        return node;
    }
    uint16_t aliasID = 0;
    listitem::readNumberAs(node, "aliasID", aliasID);  // the owner sets the alias
    // The four names are assigned without checking that their elements exist, unlike the numbers
    // below, which change only on a successful read. Text 3 has no element and keeps its value.
    mTexts[kName] = listitem::readText(node, "aliasName");
    mTexts[kMenuName] = listitem::readText(node, "aliasMenuName");
    mTexts[kNickname] = listitem::readText(node, "aliasNickname");
    mTexts[kModuleName] = listitem::readText(node, "aliasModuleName");
    uint16_t engSrcID = mEngSrcID;
    // The test uses the alias already held by the item, not the one just read from the node. An
    // item at alias 200 takes the file's engineering source; one at 201 keeps its own even when
    // the element is valid.
    if (listitem::readNumberAs(node, "engSrcID", engSrcID) && mAliasID <= kLastEngSourceAlias) {
        mEngSrcID = engSrcID;
    }
    // Starts from the present DPM source, so assigning dpm.value back is harmless when the element
    // is missing.
    SimpleParam dpm{mDpmSrcID, "dpmSrcID", std::string()};
    dpm.read(node);
    mDpmSrcID = dpm.value;
    return node;
}

void CListItemSourceAliasIcons::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemSourceAliasIcons*>(&other)) {
        mValueA = from->mValueA;
        mValueB = from->mValueB;
        touch(false);
    }
}

uint32_t CListItemSourceAliasIcons::streamDataIn(const uint8_t* source, uint32_t length)
{
    if (source == nullptr || length < kStreamSize) {
        return 0;
    }
    CPayloadReader in(source, length);
    // The size check guarantees both numbers, 2 bytes each, so the results need no test and no
    // locals are needed.
    in.read(mValueA);
    in.read(mValueB);
    touch(false);
    return kStreamSize;
}

uint32_t CListItemSourceAliasIcons::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize) {
        return 0;
    }
    putU16(destination, mValueA);
    putU16(destination, mValueB);
    return kStreamSize;
}

void CListItemEngSource::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemEngSource*>(&other)) {
        mValueA = from->mValueA;
        mValueB = from->mValueB;
        mText1 = from->mText1;
        mText2 = from->mText2;
        mCodeC = from->mCodeC;
        touch(false);
    }
}

// The 5 is one byte of code C and two 16-bit numbers; both texts empty give 5 + 1 + 1 = 7.
uint32_t CListItemEngSource::getStreamSize() const
{
    return 5 + listitem::textSize(mText1) + listitem::textSize(mText2);
}

uint32_t CListItemEngSource::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint8_t c = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    std::string text1;
    // Code C comes first in the stream although the class declares it after A and B. The first
    // text must end in a NUL; without one the stream is refused and the locals are dropped.
    if (length == 0 || !in.read(c) || !in.read(a) || !in.read(b) || !listitem::readText(in, text1)) {
        return 0;
    }
    // Only this second text may run to the end of the buffer, so it is read once nothing else can
    // fail.
    listitem::readText(in, mText2);
    mCodeC = c;
    mValueA = a;
    mValueB = b;
    mText1 = std::move(text1);
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemEngSource::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU8(destination, mCodeC);
    putU16(destination, mValueA);
    putU16(destination, mValueB);
    listitem::putText(destination, mText1);
    listitem::putText(destination, mText2);
    return getStreamSize();
}

void CListItemRtrSrcAndExtDev::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemRtrSrcAndExtDev*>(&other)) {
        mCodeA = from->mCodeA;
        mDeviceID = from->mDeviceID;
        mDeviceType = from->mDeviceType;
        mRouterSrcName = from->mRouterSrcName;
        touch(false);
    }
}

uint32_t CListItemRtrSrcAndExtDev::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint8_t a = 0;
    uint16_t device = 0;
    uint16_t type = 0;
    // Needs 5 bytes: with 4, the code and device take 3, the single byte left cannot fill the
    // type, and the call returns 0. With exactly 5 the stream is accepted, since the result of the
    // name read is ignored.
    if (length == 0 || !in.read(a) || !in.read(device) || !in.read(type)) {
        return 0;
    }
    listitem::readText(in, mRouterSrcName);
    mCodeA = a;
    mDeviceID = device;
    mDeviceType = type;
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemRtrSrcAndExtDev::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU8(destination, mCodeA);
    putU16(destination, mDeviceID);
    putU16(destination, mDeviceType);
    listitem::putText(destination, mRouterSrcName);
    return getStreamSize();
}

// mCodeA has no element, so it survives only in the byte stream and in copyFrom; readXml leaves
// the item's present code alone.
CNVXmlNodeRef CListItemRtrSrcAndExtDev::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeNumber(node, "deviceID", mDeviceID);
        listitem::writeNumber(node, "deviceType", mDeviceType);
        listitem::writeText(node, "routerSrcName", mRouterSrcName);
    }
    return node;
}

CNVXmlNodeRef CListItemRtrSrcAndExtDev::readXml(CNVXmlNodeRef node)
{
    if (!node.isNull()) {
        // Each number is read straight into its member and independently of the other, so a node
        // may update the type and not the device.
        listitem::readNumberAs(node, "deviceID", mDeviceID);
        listitem::readNumberAs(node, "deviceType", mDeviceType);
        mRouterSrcName = listitem::readText(node, "routerSrcName");
    }
    return node;
}

void CListItemSourceAliasSourceColor::copyFrom(const CListItem& other)
{
    if (const auto* from = dynamic_cast<const CListItemSourceAliasSourceColor*>(&other)) {
        mAliasID = from->mAliasID;
        mColor = from->mColor;
        mInvert = from->mInvert;
        touch(false);
    }
}

uint32_t CListItemSourceAliasSourceColor::streamDataIn(const uint8_t* source, uint32_t length)
{
    CPayloadReader in(source, length);
    uint16_t alias = 0;
    uint8_t invert = 0;
    // The 3 fixed bytes must be there before any member changes. The colour that follows is
    // optional in the sense that its read is not checked.
    if (length == 0 || !in.read(alias) || !in.read(invert)) {
        return 0;
    }
    listitem::readText(in, mColor);
    mAliasID = alias;
    // Any nonzero byte means inverted, and streamDataOut writes it back as 1, so a received 7 is
    // not preserved.
    mInvert = invert != 0;
    touch(false);
    return length - in.remaining();
}

uint32_t CListItemSourceAliasSourceColor::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < getStreamSize()) {
        return 0;
    }
    putU16(destination, mAliasID);
    putU8(destination, mInvert ? 1 : 0);
    listitem::putText(destination, mColor);
    return getStreamSize();
}

CNVXmlNodeRef CListItemSourceAliasSourceColor::writeXml(CNVXmlNodeRef node) const
{
    if (!node.isNull()) {
        listitem::writeNumber(node, "aliasID", mAliasID);
        listitem::writeText(node, "aliasColor", mColor);
        listitem::writeNumber(node, "invert", mInvert ? 1 : 0);
    }
    return node;
}

CNVXmlNodeRef CListItemSourceAliasSourceColor::readXml(CNVXmlNodeRef node)
{
    if (!node.isNull()) {
        uint16_t alias = 0;
        // Read into a local that is then dropped, so a colour loaded from a file stays with the
        // alias this item already has.
        listitem::readNumberAs(node, "aliasID", alias);  // the owner sets the alias
        mColor = listitem::readText(node, "aliasColor");
        listitem::readFlag(node, "invert", mInvert);
    }
    return node;
}
