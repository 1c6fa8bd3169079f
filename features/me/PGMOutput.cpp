/*
 * Keeps the layer stacks of the program and preview sides and works out what the preview side
 * shows. fillFromPriorities places keys in layers and leaves their active flags alone.
 * resolvePreviewSide copies the program side's key order and applies the per-key flags, so the
 * program side must be filled first. Lookups by key go through findKey, whose kNumLayers means the
 * key is not in the stack.
 */
#include "features/me/PGMOutput.h"

#include <iostream>

uint32_t CPGMOutput::findKey(uint32_t side, uint32_t key) const
{
    if (side < kNumSides) {
        for (uint32_t i = 0; i < kNumLayers; ++i)
            if (mStacks[side][i].mKey == key) return i;
    }
    std::cout << "CPGMOutput::isKeyActive: cannot find key " << key << " in stack!" << std::endl;
    return kNumLayers;
}

bool CPGMOutput::isKeyActive(uint32_t side, uint32_t key) const
{
    const uint32_t layer = findKey(side, key);
    return layer < kNumLayers && mStacks[side][layer].mOn;
}

void CPGMOutput::setKeyActive(uint32_t side, uint32_t key, bool active)
{
    const uint32_t layer = findKey(side, key);
    if (layer < kNumLayers) mStacks[side][layer].mOn = active;
}

void CPGMOutput::setAvatar(uint32_t avatar)
{
    // A signed test would take values from 2^31 on as negative and store
    // them; only 0 and 1 are avatars.
    if (avatar >= 2) {
        std::cout << "Unknown CPGMOutput avatar (" << avatar << ")" << std::endl;
        return;
    }
    mAvatar = avatar;
}

void CPGMOutput::resetKeyTables()
{
    for (KeyEntry* stack : mStacks)
        for (uint32_t i = 0; i < kNumLayers; ++i) stack[i] = KeyEntry{i, i < 4};
    for (BkgdSelect& bkgd : mBkgd) bkgd = BkgdSelect{kBkgdBlack, false};
}

void CPGMOutput::fillFromPriorities(uint32_t current, uint32_t preview)
{
    for (uint32_t i = 0; i < kNumLayers; ++i) {
        // Layer i takes hex digit i from the right: with current 0x012345, layer 0 gets key 5 and
        // layer 5 gets key 0.
        mStacks[kProgram][i].mKey = (current >> (4 * i)) & 15u;
        mStacks[kPreview][i].mKey = (preview >> (4 * i)) & 15u;
    }
}

void CPGMOutput::resolvePreviewSide()
{
    bool cursor = false, show = false, hold = false;
    for (uint32_t k = 0; k < kNumKeys; ++k) cursor = cursor || mCursor[k];
    // A cursor on any key shuts out the show and hold flags; without one, both count together.
    // With no flag set the preview side stays as it was filled.
    if (!cursor) {
        for (uint32_t k = 0; k < kNumKeys; ++k) {
            show = show || mShowKeyOn[k];
            hold = hold || mPreviewHold[k];
        }
    }
    if (!cursor && !show && !hold) return;
    for (uint32_t i = 0; i < kNumLayers; ++i) {
        const uint32_t key = mStacks[kProgram][i].mKey;
        KeyEntry& preview = mStacks[kPreview][i];
        preview = KeyEntry{key, false};
        // A key field beyond the six keys has no flags and stays inactive.
        if (key >= kNumKeys) continue;
        const bool shown = (cursor && mCursor[key]) || (show && mShowKeyOn[key]) || (hold && mPreviewHold[key]);
        if (shown) {
            preview.mOn = true;
            if (!mKeyOn[key]) mStacks[kProgram][i].mOn = false;
        }
    }
    // Black wins when show and hold are both set; a cursor alone leaves the preview background
    // unchanged.
    if (show) {
        mBkgd[kPreview].mValue = kBkgdBlack;
    } else if (hold) {
        mBkgd[kPreview].mValue = mBkgd[kProgram].mValue;
    }
}
