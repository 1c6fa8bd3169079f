// The timing of one M/E in the register images: the second preview's
// selection and the cascade delay that lines the M/E's output up with the
// M/Es that feed it. A board M/E writes its board's second mixer and
// host-interface images, the half M/E the controller's half-M/E image.
// Beside it the M/E's effects-send block, whose send pairing has no
// register of its own. Field task only.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

class CMeTimingRegisterBlock {
public:
    explicit CMeTimingRegisterBlock(uint32_t meId);

    uint32_t getMeId() const { return mMeId; }
    bool isHalfMe() const { return mHalfMe; }

    // Word 61 of the second mixer image (board).
    void setSecondPreview(uint16_t value);
    // Depth: how many M/Es feed this one in cascade. The delay follows the
    // current standard and frame rate: host-interface word 0 on a board,
    // half-M/E word 1 (32 more, halved in standard definition) on the half
    // M/E.
    void setCascadeDepth(uint16_t depth);
    // The delay of a depth at a standard (0 525, 1 625, 2 720, 3 1080) and
    // integer frame rate.
    static uint16_t cascadeDelay(uint16_t depth, uint32_t standard, uint32_t frameRate);

private:
    CImageWindow mSecondMixer;
    CImageWindow mHostIf;
    CImageWindow mHalfMeImage;
    uint32_t mMeId;
    bool mHalfMe = false;
};

class CEfxSendRegisterBlock {
public:
    explicit CEfxSendRegisterBlock(uint32_t meId);

    // Channels 1 to 6 are keyers 0 to 5, 7 to 10 backgrounds 0 to 3. The
    // boards take the pairing from the transform engines' set-up: nothing
    // is written here; the block keeps the last call of each for reading.
    struct SCall {
        uint32_t bus = 0, first = 0, second = 0;
        uint32_t count = 0;
    };
    void pairEfxSend(uint32_t bus, uint32_t video, uint32_t key) { note(mPair, bus, video, key); }
    void releaseEfxSend(uint32_t bus, uint32_t source) { note(mRelease, bus, source, 0); }
    const SCall& lastPair() const { return mPair; }
    const SCall& lastRelease() const { return mRelease; }

    uint16_t getBoardIndex() const { return mBoardIndex; }

private:
    static void note(SCall& call, uint32_t bus, uint32_t first, uint32_t second)
    {
        call.bus = bus;
        call.first = first;
        call.second = second;
        ++call.count;
    }

    uint16_t mBoardIndex;
    SCall mPair;
    SCall mRelease;
};
