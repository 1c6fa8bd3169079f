/*
 * Computes a cascade delay from depth, standard and frame rate and writes it to register images.
 * The constructor decides which images open, half M/E or board, and the setters then write without
 * checking which kind it is.
 */
#include "hal/MeTimingRegisterBlock.h"

#include "hal/MeBoardIndex.h"
#include "hal/VideoStandardSource.h"

namespace {

constexpr int kHalfMeService = 13;
constexpr int kHostIfService = 17;
constexpr int kSecondMixerService = 24;

bool isStandardDefinition(uint32_t standard) { return standard == 0 || standard == 1; }

}  // namespace

CMeTimingRegisterBlock::CMeTimingRegisterBlock(uint32_t meId) : mMeId(meId)
{
    const uint16_t board = meIdToBoardIndex(meId);
    if (board == kNoMEBoardIndex) {
        mHalfMe = true;
        mHalfMeImage.open(kHalfMeService, 0);
        return;
    }
    mSecondMixer.open(kSecondMixerService, board);
    mHostIf.open(kHostIfService, board);
}

void CMeTimingRegisterBlock::setSecondPreview(uint16_t value) { mSecondMixer.write(2 * 61, value); }

// The sum is formed in 32 bits and cut to 16, so large depths wrap: at 1080 and rate 60, depth 255
// gives 65740, stored as 204.
uint16_t CMeTimingRegisterBlock::cascadeDelay(uint16_t depth, uint32_t standard, uint32_t frameRate)
{
    const uint32_t d = depth;
    uint32_t v;
    switch (standard) {
    case 0: v = 320 * d + 76; break;
    case 1: v = 320 * d + 84; break;
    case 2: v = 256 * d + (frameRate == 50 ? 348 : 184); break;
    case 3: v = 256 * d + (frameRate == 50 || frameRate == 48 ? 680 : 460); break;
    default: v = 256 * d + 184; break;
    }
    return static_cast<uint16_t>(v);
}

void CMeTimingRegisterBlock::setCascadeDepth(uint16_t depth)
{
    const uint32_t standard = IVideoStandardSource::currentStandard();
    const uint16_t v = cascadeDelay(depth, standard, IVideoStandardSource::currentFrameRate());
    mHostIf.write(0, v);
    // The 32 is added before halving: depth 1 at standard 0 gives 396, then 428, then 214.
    uint16_t half = static_cast<uint16_t>(v + 32);
    if (isStandardDefinition(standard)) half = static_cast<uint16_t>(half >> 1);
    // Offsets count bytes, so 2 addresses word 1.
    mHalfMeImage.write(2, half);
}

CEfxSendRegisterBlock::CEfxSendRegisterBlock(uint32_t meId) : mBoardIndex(meIdToBoardIndex(meId)) {}
