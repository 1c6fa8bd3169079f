// List items of the still store and the file operations: a still image, a
// still-store job and a file operations job. The image and the still-store
// job repair their fields (normalise) whenever their contents come from
// outside.
#pragma once

#include <array>
#include <string>

#include "nv/ListItem.h"
#include "nv/ListItemStream.h"

// One still image of the image store (list identifier 20).
class CListItemImage : public CListItem {
public:
    static constexpr size_t kGValues = 9;

    // Every field reset, then the video standard, the rate and value D (0
    // for video standard 2, else 3).
    explicit CListItemImage(int32_t videoStandard = -1, int32_t rate = 999);

    // All fields and the name, normalised; touches item and list.
    void copyFrom(const CListItem& other) override;
    // Reset, with this item's video standard and rate.
    CListItem* create() const override;
    uint32_t getStreamSize() const override { return 33 + listitem::textSize(mName); }
    // A zero length or missing fields refuse; a name without its NUL ends at
    // the length. Normalises; touches item and list.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;
    // Adds the other item's G0 to this one's (kept within 16 bits),
    // normalises and touches the item; a null item does nothing.
    virtual void append(const CListItemImage* other);

    void reset();
    void normalise();
    // Fields 1 to 17 equal; the name is not compared.
    bool isSameAs(const CListItemImage& other) const;

    const std::string& getName() const { return mName; }
    void setName(const char* name) { mName = listitem::boundedText(name); }

    uint32_t mItemNumber = 0;
    int32_t mValueB = 0;
    int32_t mVideoStandard = -1;
    int32_t mRate = 999;
    int32_t mValueC = 0;
    int32_t mValueD = 0;
    uint8_t mValueE = 0;
    int32_t mFlagF = 0;
    // G0 is the bound of G1 to G7; G8 is free.
    std::array<int16_t, kGValues> mG{};

private:
    void copyFields(const CListItemImage& from);
    std::string mName;
};

// One entry of the still-store job list (list identifier 7).
class CEssenceJob : public CListItemOf<CEssenceJob, kLIDJobsList> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override;
    // Fields missing from the bytes refuse (0, nothing changed); text K
    // without its NUL ends at the length. Normalises; touches item and list.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    // Room below the size: "CEssenceJob::streamDataOut: output buffer too
    // small!" and 0.
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    void normalise();

    int32_t mItemNumber = 0;
    int32_t mJobKind = 0;
    int32_t mStatus = 200;
    int32_t mVideoStandard = -1;
    int32_t mRate = 999;
    uint32_t mBitsD = 0;
    int16_t mNumberE = 0;
    float mProgress = 0.0f;
    uint32_t mNumberH = 0;

    const std::string& getDescription() const { return mDescription; }
    void setDescription(const char* text) { mDescription = listitem::boundedText(text); }
    // Texts I, J and K (index 0 to 2); index-out-of-range throws.
    const std::string& getText(size_t index) const { return mTexts.at(index); }
    void setText(size_t index, const char* text) { mTexts.at(index) = listitem::boundedText(text); }

private:
    void copyFields(const CEssenceJob& from);
    std::string mDescription;
    std::array<std::string, 3> mTexts;
};

// One job of the file operations manager (list identifier 30): a file kind
// (19: none), an action (0 load, 1 save, 2 neither) and a file text.
class CFileOpsJob : public CListItemOf<CFileOpsJob, kLIDFileOpsJobs> {
public:
    void copyFrom(const CListItem& other) override;
    uint32_t getStreamSize() const override { return 32 + listitem::textSize(mText); }
    // Fields missing from the bytes refuse (0, nothing changed); a text
    // without its NUL ends at the length. Touches item and list.
    uint32_t streamDataIn(const uint8_t* source, uint32_t length) override;
    // Room below the size: "CFileOpsJob::streamDataOut: output buffer too
    // small!" and 0.
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    uint32_t mFileKind = 19;
    uint32_t mValueB = 0;
    uint32_t mValueC = 0;
    uint32_t mAction = 2;
    uint32_t mValueE = 0;
    uint32_t mValueF = 0;
    uint16_t mValueG = 0;
    uint16_t mValueH = 0;
    uint32_t mValueI = 0;

    const std::string& getText() const { return mText; }
    void setText(const char* text) { mText = listitem::boundedText(text); }
    // The same, keeping the text's own storage.
    void setText(std::string&& text);

    // The fields by what the file jobs keep in them: the register or entry
    // number, the first qualifier (the suite), the state (0 queued, 1 taken),
    // the target (the device identifier value of the object that streams
    // the data), the sending surface, the qualifier of the streaming
    // message, and the file id (0: a user file without a slot).
    uint32_t getNumber() const { return mValueB; }
    void setNumber(uint32_t value) { mValueB = value; }
    uint32_t getFirstQualifier() const { return mValueC; }
    void setFirstQualifier(uint32_t value) { mValueC = value; }
    uint32_t getState() const { return mValueE; }
    void setState(uint32_t value) { mValueE = value; }
    uint32_t getTarget() const { return mValueF; }
    void setTarget(uint32_t value) { mValueF = value; }
    uint16_t getSurface() const { return mValueG; }
    void setSurface(uint16_t value) { mValueG = value; }
    uint16_t getMessageQualifier() const { return mValueH; }
    void setMessageQualifier(uint16_t value) { mValueH = value; }
    uint32_t getFileId() const { return mValueI; }
    void setFileId(uint32_t value) { mValueI = value; }
    uint32_t getFileKind() const { return mFileKind; }

private:
    void copyFields(const CFileOpsJob& from);
    std::string mText;
};
