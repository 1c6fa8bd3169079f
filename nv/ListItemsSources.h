// List items that name and describe the switcher's sources: alias names,
// alias icons, engineering sources, router sources with their external
// devices, and alias colours.
#pragma once

#include <array>
#include <string>

#include "nv/ListItem.h"
#include "nv/ListItemStream.h"

// The names of one source alias (list identifier 12).
class CListItemSourceAliasNames : public CListItemOf<CListItemSourceAliasNames, kLIDSourceAliasNames> {
public:
    // The texts in stream order.
    enum eText : size_t { kNickname, kName, kText3, kModuleName, kMenuName, kTextCount };

    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    // u16 alias, u16 engineering source, u16 DPM source, then the five texts
    // with their NULs; the menu name without its NUL ends at the length.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // Every field but text 3; a null node does nothing.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    // The alias identifier stays; the engineering source is taken only for
    // an alias of 200 or less.
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    const std::string& getText(eText which) const { return mTexts.at(which); }
    void setText(eText which, const char* text) { mTexts.at(which) = listitem::boundedText(text); }

    uint16_t mAliasID = 0;
    uint16_t mEngSrcID = 0;
    uint16_t mDpmSrcID = 0;

private:
    std::array<std::string, kTextCount> mTexts;
};

// Two numbers of a source alias's icon (list identifier 13).
class CListItemSourceAliasIcons : public CListItemOf<CListItemSourceAliasIcons, kLIDSourceAliasIcons> {
public:
    static constexpr uint32_t kStreamSize = 4;

    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return kStreamSize; }
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    uint16_t mValueA = 0;
    uint16_t mValueB = 0;
};

// One engineering source (list identifier 16): u8 C, u16 A, u16 B, two
// texts.
class CListItemEngSource : public CListItemOf<CListItemEngSource, kLIDEngSource> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    const std::string& getText1() const { return mText1; }
    const std::string& getText2() const { return mText2; }
    void setText1(const char* text) { mText1 = listitem::boundedText(text); }
    void setText2(const char* text) { mText2 = listitem::boundedText(text); }

    uint16_t mValueA = 0;
    uint16_t mValueB = 0;
    uint8_t mCodeC = 0;

private:
    std::string mText1;
    std::string mText2;
};

// A router source and its external device (list identifier 19).
class CListItemRtrSrcAndExtDev : public CListItemOf<CListItemRtrSrcAndExtDev, kLIDRtrSrcAndExtDev> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return 5 + listitem::textSize(mRouterSrcName); }
    // u8 A, u16 device identifier, u16 device type, name, NUL.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // <deviceID>, <deviceType>, <routerSrcName>; code A is not saved.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    const std::string& getRouterSrcName() const { return mRouterSrcName; }
    void setRouterSrcName(const char* name) { mRouterSrcName = listitem::boundedText(name); }

    uint8_t mCodeA = 0;
    uint16_t mDeviceID = 0;
    uint16_t mDeviceType = 0;

private:
    std::string mRouterSrcName;
};

// The colour of one source alias (list identifier 24).
class CListItemSourceAliasSourceColor
    : public CListItemOf<CListItemSourceAliasSourceColor, kLIDSourceAliasSourceColor> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return 3 + listitem::textSize(mColor); }
    // u16 alias, u8 invert, colour, NUL.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // <aliasID>, <aliasColor>, <invert> (0 or 1); the alias identifier is
    // not read back.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    const std::string& getColor() const { return mColor; }
    void setColor(const char* color) { mColor = listitem::boundedText(color); }

    uint16_t mAliasID = 0;
    bool mInvert = false;

private:
    std::string mColor;
};
