// The RGB colour corrector's source-memory record: the twelve values that
// a keyer or a background keeps per source (the white levels are derived
// and never stored). Plain, inline and copyable; reset gives the defaults.
#pragma once

struct RgbColorCorrectState {
    void reset() { *this = RgbColorCorrectState(); }

    float mRedGain = 1.0f, mRedLift = 0.0f, mRedGamma = 0.0f;
    float mGreenGain = 1.0f, mGreenLift = 0.0f, mGreenGamma = 0.0f;
    float mBlueGain = 1.0f, mBlueLift = 0.0f, mBlueGamma = 0.0f;
    bool mRedHWEnable = false, mGreenHWEnable = false, mBlueHWEnable = false;
};
