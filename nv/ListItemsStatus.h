// List items of the frame's surroundings: an external device's event (clip),
// a panel connection or network interface, and a board slot's status.
#pragma once

#include <array>
#include <string>

#include "nv/ListItem.h"
#include "nv/ListItemStream.h"

// One clip of an external device's event list (list identifier 6).
class CListItemExtDevEvent : public CListItemOf<CListItemExtDevEvent, kLIDExtDevEvent> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return listitem::textSize(mClipName) + 4; }
    // u32 clip index, clip name, NUL. A zero length or a short index is
    // refused; a name without its NUL ends at the length.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // <clipName>, <markInPoint> (the index as signed decimal); a null node
    // does nothing.
    CNVXmlNodeRef writeXml(CNVXmlNodeRef node) const;
    // A missing name reads as empty; a missing or unreadable index leaves it.
    CNVXmlNodeRef readXml(CNVXmlNodeRef node);

    uint32_t getClipIndex() const { return mClipIndex; }
    void setClipIndex(uint32_t index) { mClipIndex = index; }
    const std::string& getClipName() const { return mClipName; }
    void setClipName(const char* name) { mClipName = listitem::boundedText(name); }

private:
    uint32_t mClipIndex = 0;
    std::string mClipName = " ";
};

// A connected unit or one of the frame's network interfaces (list
// identifier 8). Interfaces carry address, gateway and mask in A, B and C,
// version, build date and time and a description in the texts; a unit's G
// is its control-point identifier.
class CListItemPanelConnection : public CListItemOf<CListItemPanelConnection, kLIDPanelConnections> {
public:
    static constexpr size_t kTexts = 4;

    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    uint32_t mValueA = 0;
    uint32_t mValueB = 0;
    uint32_t mValueC = 0;
    uint16_t mKind = 7;
    uint16_t mValueD = 0;
    uint32_t mValueE = 0;
    uint16_t mValueF = 0;
    uint16_t mValueG = 0xFFFF;

    // Texts 1 to 4 (index 0 to 3); index-out-of-range throws.
    const std::string& getText(size_t index) const { return mTexts.at(index); }
    void setText(size_t index, const char* text) { mTexts.at(index) = listitem::boundedText(text); }

private:
    void copyFields(const CListItemPanelConnection& from);
    std::array<std::string, kTexts> mTexts;
};

// One board slot of the frame (list identifier 9).
class CListItemFrameBoardStatus : public CListItemOf<CListItemFrameBoardStatus, kLIDFrameBoardStatus> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    uint16_t mSlot = 0;
    uint8_t mCodeA = 0;
    uint8_t mCodeB = 0;
    uint32_t mValueC = 0;

    const std::string& getText1() const { return mText1; }
    const std::string& getText2() const { return mText2; }
    void setText1(const char* text) { mText1 = listitem::boundedText(text); }
    void setText2(const char* text) { mText2 = listitem::boundedText(text); }

private:
    void copyFields(const CListItemFrameBoardStatus& from);
    std::string mText1;
    std::string mText2;
};
