// The mixing stage of one M/E in the register images: the keyers' layering
// over the background, their opacities, the keyer bus words, the ramp
// curves, mix flags, output fields and mattes. A board M/E writes its
// board's two mixer images, the half M/E the controller's half-M/E image;
// operations marked "board" write nothing on the half M/E, and indexes
// outside an operation's table write nothing. Field task only.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

class CMatteConverter;

class CMeMixerRegisterBlock {
public:
    static constexpr uint32_t kNumKeyers = 6;

    explicit CMeMixerRegisterBlock(uint32_t meId);

    uint32_t getMeId() const { return mMeId; }
    bool isHalfMe() const { return mHalfMe; }

    // The three values the board measures under the chroma set-up sample
    // box; the outputs stay as they are where the M/E has no mixer FPGA of
    // its own to read (the half M/E and the external DPM).
    void readSampledColour(uint16_t& a, uint16_t& b, uint16_t& c) const;

    // ---- keyer opacities, positions 0 to 5 ----
    // Stores the value as the keyer's opacity and writes it, or 0 while the
    // keyer is held. Target 0 the program words, 1 the preview words, 2 both.
    void setKeyerOpacity(uint32_t position, float value, uint32_t target);
    // A held keyer shows 0 on both pairs until it is released, which shows
    // its stored opacity again.
    void holdKeyer(uint32_t position);
    void releaseKeyer(uint32_t position);
    void writeOpacity(uint32_t position, float value, uint32_t target);
    // Written by the keyer's key calculation; true at start. On the half
    // M/E a shaped keyer's first program and preview word is 1024.
    void setKeyerUnshaped(uint32_t position, bool unshaped);
    bool isKeyerHeld(uint32_t position) const { return position < kNumKeyers && mHeld[position]; }

    // The chroma set-up sample box on preview output 1 or 4 (board).
    void setPreviewWindow(bool on, uint32_t which, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                          int8_t e);

    // ---- keyer bus words (index 0 to 3) ----
    static void packBusWords(uint16_t& word1, uint16_t& word2, uint16_t src, uint16_t a, uint16_t b, bool flag1,
                             bool flag2, bool upper);
    void setBusWordsA(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2);
    void setBusWordsB(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2);
    void setBusWordsC(uint32_t index, uint16_t src, uint16_t a, uint16_t b, bool flag1, bool flag2);

    // ---- layer words (index 0 to 3, layer 0 to 5) ----
    static void packPairBits(uint16_t& word, uint32_t layer, bool x, bool y);
    // A board M/E's fields are 3 bits wide, the half M/E's 4.
    static void packLayerField(uint16_t& w1, uint16_t& w2, uint16_t& w3, uint16_t& w4, uint32_t layer,
                               uint16_t keyer, uint16_t v, bool halfMe);
    void setLayerWordsA(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y);
    void setLayerWordsB(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y);
    void setLayerWordsC(uint32_t index, uint32_t layer, uint16_t keyer, uint16_t v, bool x, bool y);

    // ---- ramp curve (board): a plateau c from a to b of x ----
    void setRampCurve(uint32_t index, bool on, float x, float a, float b, float g, float c);

    // ---- mix flags and output fields ----
    void setMixFlag(uint32_t index, bool on);
    void setMixFlag2(uint32_t index, bool on);
    // Index 0 to 7: the value 0 to 3 when on, 4 when off.
    void setOutputField(uint32_t index, bool on, uint32_t value);

    // ---- mattes (board) ----
    void setMatteColours(uint32_t index, const CMatteConverter* colourA, uint16_t lo, const CMatteConverter* colourB,
                         uint16_t hi);

private:
    struct SLayerPlace;
    void layerWords(const SLayerPlace* board, const SLayerPlace* half, uint32_t index, uint32_t layer,
                    uint16_t keyer, uint16_t v, bool x, bool y);
    struct SBusPlace;
    void busWords(const SBusPlace* board, const uint16_t* half, uint32_t index, uint16_t src, uint16_t a, uint16_t b,
                  bool flag1, bool flag2);

    uint32_t mMeId;
    uint16_t mBoard;
    // The board whose mixer FPGA answers the sample reads (M/Es 0 to 3).
    bool mHasMixerIO = false;
    CImageWindow mMixer;
    CImageWindow mMixer2;
    CImageWindow mHalfMeImage;
    bool mHeld[kNumKeyers] = {};
    float mOpacity[kNumKeyers] = {};
    bool mUnshaped[kNumKeyers] = {true, true, true, true, true, true};
    bool mHalfMe = false;
};
