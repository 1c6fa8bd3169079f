// One program output's composition record of an M/E (four per M/E, shared
// by its mode objects): in which order the six keys are layered, which take
// part on the program side (0) and the preview side (1), which background
// each side shows and the per-key flags the composition came from. The
// mode's field step rewrites the records; the hardware layer reads them
// later in the same field.
#pragma once

#include <cstdint>

class ResourceMgr;

// What the hardware layer reads of a record.
class CPgmOutputIface {
public:
    virtual ~CPgmOutputIface() = default;
    virtual uint32_t getKey(uint32_t side, uint32_t layer) const = 0;
    virtual bool isLayerActive(uint32_t side, uint32_t layer) const = 0;
    virtual uint32_t getBkgdSelect(uint32_t side) const = 0;
    virtual bool isBkgdSelectValid(uint32_t side) const = 0;
    virtual uint32_t getOutputWord() const = 0;
    virtual bool isPreviewTransition() const = 0;
};

class CPGMOutput : public CPgmOutputIface {
public:
    static constexpr uint32_t kNumSides = 2, kNumLayers = 6, kNumKeys = 6;
    static constexpr uint32_t kProgram = 0, kPreview = 1;
    // Background select values: A (the program bus), B (the preset bus), black.
    static constexpr uint32_t kBkgdA = 0, kBkgdB = 1, kBkgdBlack = 4;
    // Kept as the table names for the avatar reset's readers.
    static constexpr int kNumTables = 2;
    static constexpr int kNumEntries = 6;

    struct KeyEntry {
        uint32_t mKey = 0;
        bool mOn = false;
    };
    struct BkgdSelect {
        uint32_t mValue = 0;
        bool mValid = false;
    };

    explicit CPGMOutput(ResourceMgr*) {}

    uint32_t getKey(uint32_t side, uint32_t layer) const override
    {
        return side < kNumSides && layer < kNumLayers ? mStacks[side][layer].mKey : 0;
    }
    bool isLayerActive(uint32_t side, uint32_t layer) const override
    {
        return side < kNumSides && layer < kNumLayers && mStacks[side][layer].mOn;
    }
    uint32_t getBkgdSelect(uint32_t side) const override { return side < kNumSides ? mBkgd[side].mValue : 0; }
    bool isBkgdSelectValid(uint32_t side) const override { return side < kNumSides && mBkgd[side].mValid; }
    uint32_t getOutputWord() const override { return mOutputWord; }
    bool isPreviewTransition() const override { return mPreviewTransition != 0; }
    // The partition whose transition the record follows (its output word):
    // 1 the secondary, else 0.
    uint32_t getPartitionIndex() const { return mOutputWord == 1 ? 1 : 0; }
    // The mix and state flags the hardware takes with the record (the
    // modes leave them off).
    bool getMixFlag() const { return mMixFlag; }
    bool getStateFlag() const { return mStateFlag; }
    void setMixFlag(bool on) { mMixFlag = on; }
    void setStateFlag(bool on) { mStateFlag = on; }

    // The active flag of the side's entry naming the key; a key the side
    // does not hold is reported and counts as inactive.
    bool isKeyActive(uint32_t side, uint32_t key) const;
    void setKeyActive(uint32_t side, uint32_t key, bool active);

    // 0 or 1; anything else is reported and the old avatar kept.
    void setAvatar(uint32_t avatar);
    uint32_t getAvatar() const { return mAvatar; }
    // The avatar-2 reset: on both sides keys 0-3 active at layers 0-3, keys
    // 4 and 5 inactive at layers 4 and 5; both backgrounds {black, invalid}.
    void resetKeyTables();
    const KeyEntry& getKeyEntry(int table, int entry) const { return mStacks[table][entry]; }

    // The fill from the key priority words (six 4-bit fields, layer i in
    // bits 4i-4i+3): the program side from the current word, the preview
    // side from the word given; active flags are left alone.
    void fillFromPriorities(uint32_t current, uint32_t preview);
    // Rebuilds the preview side from the flag arrays.
    void resolvePreviewSide();

    // The writers of the field steps.
    void setOutputWord(uint32_t word) { mOutputWord = word; }
    void setPreviewTransition(bool on) { mPreviewTransition = on ? 1 : 0; }
    void setLayer(uint32_t side, uint32_t layer, bool active)
    {
        if (side < kNumSides && layer < kNumLayers) mStacks[side][layer].mOn = active;
    }
    // The key and active flag of one entry together (the fixed compositions).
    void setEntry(uint32_t side, uint32_t layer, uint32_t key, bool active)
    {
        if (side < kNumSides && layer < kNumLayers) mStacks[side][layer] = KeyEntry{key, active};
    }
    void setBkgdSelect(uint32_t side, uint32_t value, bool valid)
    {
        if (side < kNumSides) mBkgd[side] = BkgdSelect{value, valid};
    }
    // Per-key flags (key 0-5; others ignored).
    void setKeyFlags(uint32_t key, bool previewHold, bool showKeyOn, bool cursor, bool keyOn)
    {
        if (key >= kNumKeys) return;
        mPreviewHold[key] = previewHold;
        mShowKeyOn[key] = showKeyOn;
        mCursor[key] = cursor;
        mKeyOn[key] = keyOn;
    }
    void setKeyOnFlag(uint32_t key, bool on)
    {
        if (key < kNumKeys) mKeyOn[key] = on;
    }
    bool getPreviewHoldFlag(uint32_t key) const { return key < kNumKeys && mPreviewHold[key]; }
    bool getShowKeyOnFlag(uint32_t key) const { return key < kNumKeys && mShowKeyOn[key]; }
    bool getCursorFlag(uint32_t key) const { return key < kNumKeys && mCursor[key]; }
    bool getKeyOnFlag(uint32_t key) const { return key < kNumKeys && mKeyOn[key]; }
    // Both background selects (value and valid) from another record.
    void copyBkgdSelects(const CPGMOutput& from)
    {
        mBkgd[0] = from.mBkgd[0];
        mBkgd[1] = from.mBkgd[1];
    }

private:
    // The layer of the side's first entry naming the key; kNumLayers when
    // none does (reported).
    uint32_t findKey(uint32_t side, uint32_t key) const;

    uint32_t mOutputWord = 0;
    uint8_t mPreviewTransition = 0;
    bool mMixFlag = false;
    bool mStateFlag = false;
    KeyEntry mStacks[kNumSides][kNumLayers];
    BkgdSelect mBkgd[kNumSides];
    uint8_t mPreviewHold[kNumKeys] = {};
    uint8_t mShowKeyOn[kNumKeys] = {};
    uint8_t mCursor[kNumKeys] = {};
    uint8_t mKeyOn[kNumKeys] = {};
    uint32_t mAvatar = 0;
};
