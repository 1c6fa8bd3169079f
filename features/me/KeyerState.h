// The keyer's state records: the key settings of one key mode, and a
// keyer's memory of one source (251 per keyer, indexed by source number).
// Records hold values only; they are plain, inline and copyable.
#pragma once

#include <cstdint>

struct KeyModeState {
    // The keyer passes 0.
    explicit KeyModeState(int = 0) {}

    float mOffset = 0.5f;
    float mGain = 1.0f;
    bool mInvert = false;
    bool mMatteFill = false;
    uint16_t mMaskSource1 = 0;
    uint16_t mMaskSource2 = 0;
    uint16_t mKeyBorderType = 0;
    float mKeySize = 0.0f;
    float mHorzPosition = 0.0f;
    bool mVideoKey = false;
};

// The key part of a source memory (the memory of the source used as the
// cut). The sub-feature slots and the fill part (video processing and
// colour correction) come with their features.
struct KeyerState {
    KeyerState() = default;

    // The record of a key mode: modes 0 and 1 share the first, 2, 3 and 4
    // have one each; any other mode gives the first.
    KeyModeState& modeState(int mode) { return mModeStates[modeIndex(mode)]; }
    const KeyModeState& modeState(int mode) const { return mModeStates[modeIndex(mode)]; }
    static int modeIndex(int mode) { return mode >= 2 && mode <= 4 ? mode - 1 : 0; }
    // The defaults.
    void reset() { *this = KeyerState(); }

    uint16_t mMode = 0;
    float mOpacity = 1.0f;
    uint16_t mShapingMode = 2;
    uint16_t mForceShaping = 0;
    bool mSLinearShaping = false;
    KeyModeState mModeStates[4] = {KeyModeState(0), KeyModeState(0), KeyModeState(0), KeyModeState(0)};
};
