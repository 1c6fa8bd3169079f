/*
 * Writes the register words of one M/E background's video processing into an image window that the
 * constructor picks from the M/E and the index. Each background has a lane, a base offset to which
 * the word offsets in the methods are relative. The colour matrix has a layout for both the board
 * and the half M/E; the other setters write only when board() gives a window. Several effects
 * share the mode word at 116, so each merges its own bits and the order of calls decides which
 * mode stands.
 */
#include "hal/MeBkgdRegisterBlock.h"

#include "hal/KeyerRegisterBlock.h"
#include "hal/MeBoardIndex.h"
#include "hal/RegisterWord.h"
#include "hal/VideoStandardSource.h"

namespace {

// Indexes 0 and 1 use the first image, 2 and 3 the second.
constexpr int kVpServices[2] = {26, 27};
constexpr int kHalfMeService = 13;

// The matrix words a to f by offset from the lane base.
constexpr uint32_t kBoardMatrix[6] = {80, 84, 88, 96, 92, 100};
// These places are 8 bytes apart, so the four half-M/E lanes, 2 bytes apart, interleave without
// overlapping. The board's are 4 apart, for two lanes.
constexpr uint32_t kHalfMeMatrix[6] = {32, 40, 0, 8, 16, 24};

// The mode word of the background's video processing.
constexpr uint32_t kModeWord = 116;

}  // namespace

CMeBkgdRegisterBlock::CMeBkgdRegisterBlock(uint32_t meId, uint32_t index) : mIndex(index), mMeId(meId)
{
    const uint16_t board = meIdToBoardIndex(meId);
    if (board == kNoMEBoardIndex) {
        mImage.open(kHalfMeService, 0);
        mHalfMe = true;
        // Lanes 262, 264, 266 and 268 for indexes 0 to 3; a higher index gets no lane, here or on
        // a board.
        if (index < 4) mLane = static_cast<int32_t>(262 + 2 * index);
        return;
    }
    mImage.open(kVpServices[index < 2 ? 0 : 1], board);
    // Index 3 thus lands in the second image at lane 314, index 2 in the same image at 312.
    if (index < 4) mLane = index % 2 ? 314 : 312;
}

void CMeBkgdRegisterBlock::setColourMatrixWords(float a, float b, float c, float d, float e, float f)
{
    // Without a lane the offsets have no base, so nothing is written.
    if (mLane < 0) return;
    // Gains and offsets alternate: a, c and e are coefficients, while b, d and f are scaled by
    // 1024, so an offset of 0.5 becomes 512.
    const uint16_t words[6] = {coefficientWord(a), registerWord(b * 1024.0), coefficientWord(c),
                               registerWord(d * 1024.0), coefficientWord(e), registerWord(f * 1024.0)};
    const uint32_t* places = mHalfMe ? kHalfMeMatrix : kBoardMatrix;
    for (int i = 0; i < 6; ++i) mImage.write(at(places[i]), words[i]);
}

// Gains of 1 and offsets of 0 let the picture through unchanged.
void CMeBkgdRegisterBlock::resetColourMatrix() { setColourMatrixWords(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f); }

void CMeBkgdRegisterBlock::resetColourMatrixAndFlag()
{
    resetColourMatrix();
    if (const CImageWindow* w = board()) w->merge(at(kModeWord), 0xFFAF, 0x28);
}

void CMeBkgdRegisterBlock::setColourMatrix(float a, float b, float c, float d, float e, float f)
{
    setColourMatrixWords(a, b, c, d, e, f);
    // Clears bits 4 and 6, which setPseudoColourHueMod sets, and sets bits 3 and 5; the other bits
    // stay.
    if (const CImageWindow* w = board()) w->merge(at(kModeWord), 0xFFAF, 0x28);
}

void CMeBkgdRegisterBlock::setFillMode()
{
    // Clears bit 7 as well as 4 and 6, and sets bit 9 besides 3 and 5.
    if (const CImageWindow* w = board()) w->merge(at(kModeWord), 0xFF2F, 0x228);
}

void CMeBkgdRegisterBlock::setHueRotate(float angle)
{
    const CImageWindow* w = board();
    if (!w) return;
    // A full turn of 360 degrees gives 1023.
    w->write(at(112), registerWord(angle * 1023.0 / 360.0));
    // Bits 9 to 15 are kept and bit 1 is set; the lower mode bits of any earlier effect go.
    w->merge(at(kModeWord), 0xFE02, 2);
}

bool CMeBkgdRegisterBlock::setPseudoColourTwoTone(float clip, float gain, const CMatteConverter* a,
                                                  const CMatteConverter* b)
{
    const CImageWindow* w = board();
    // A closed window answers false here, so true means that the words were written.
    if (!w || !w->isOpen()) return false;
    w->merge(at(kModeWord), 0xFC00, 0xA8);
    const CKeyerRegisterBlock::SClipGain words = CKeyerRegisterBlock::encodeClipGain(clip, gain);
    w->write(at(104), words.clip);
    w->write(at(108), words.gain);
    // Both results are taken before they are combined; joining the calls with && would skip the
    // second colour when the first answers false.
    const bool haveA = w->writeColour(at(56), at(60), at(64), a);
    const bool haveB = w->writeColour(at(68), at(72), at(76), b);
    return haveA && haveB;
}

void CMeBkgdRegisterBlock::setPseudoColourHueMod(float clip, float gain, float hueOffset, float intensity, bool invert)
{
    const CImageWindow* w = board();
    if (!w) return;
    // Bits 4 and 6 select this mode and bit 0 carries the inversion; bits 9 to 15 stay as they
    // were.
    w->merge(at(kModeWord), 0xFE00, static_cast<uint16_t>(0x50 | (invert ? 1 : 0)));
    const CKeyerRegisterBlock::SClipGain words = CKeyerRegisterBlock::encodeClipGain(clip, gain);
    w->write(at(104), words.clip);
    w->write(at(108), words.gain);
    const uint16_t level = limitedWord(intensity);
    // On a board these are also the matrix words c and e, so this call and setColourMatrixWords
    // overwrite each other there.
    w->write(at(88), level);
    w->write(at(92), level);
    // The hue offset has a word of its own, as the keyer's does: the keyer's
    // hue-offset word in this lane's layout. Over the clip word it would
    // undo the clip just written.
    w->write(at(136), registerWord(hueOffset / 360.0 * 1024.0));
}

void CMeBkgdRegisterBlock::setPosterize(bool on, uint16_t count, uint16_t step)
{
    if (const CImageWindow* w = board()) {
        // Off writes the neutral pair 1024 and 1 in place of the caller's values, which are then
        // ignored.
        w->write(at(120), on ? count : 1024);
        w->write(at(124), on ? step : 1);
    }
}

void CMeBkgdRegisterBlock::setSolarize(bool on, uint16_t count, uint16_t step)
{
    if (const CImageWindow* w = board()) {
        w->write(at(128), on ? count : 1024);
        w->write(at(132), on ? step : 1);
    }
}

void CMeBkgdRegisterBlock::setPixelatorOn(bool on)
{
    if (const CImageWindow* w = board()) w->setBit(at(40), 2, on);
}

void CMeBkgdRegisterBlock::setPixelatorSizes(float size, float aspect)
{
    const CImageWindow* w = board();
    if (!w || !w->isOpen()) return;
    // The standard is read at each call, so after a change of standard the sizes hold the old
    // geometry until this runs again.
    const CKeyerRegisterBlock::SPixelator p =
        CKeyerRegisterBlock::pixelatorSizes(IVideoStandardSource::currentStandard(), size, aspect);
    w->write(at(48), p.h);
    w->write(at(52), p.v);
    w->write(at(180), p.ph);
    w->write(at(184), p.pv);
}

void CMeBkgdRegisterBlock::setCorrectorBypass(bool on)
{
    if (const CImageWindow* w = board()) w->setBit(at(0), 3, on);
}

// The three channels share the word at 0, with sign bits 2, 1 and 0 for red, green and blue and
// the bypass in bit 3. It is therefore changed bit by bit, while the other words belong to one
// channel.
void CMeBkgdRegisterBlock::corrector(unsigned signBit, uint32_t first, uint32_t second, uint32_t lift, float gain,
                                     float liftValue, float gamma)
{
    const CImageWindow* w = board();
    if (!w) return;
    const SCorrectorChannel words = correctorChannel(gain, liftValue, gamma);
    w->setBit(at(0), signBit, words.positive);
    w->write(at(first), words.first);
    w->write(at(second), words.second);
    w->write(at(lift), words.lift);
}

void CMeBkgdRegisterBlock::setCorrectorRed(float gain, float lift, float gamma) { corrector(2, 4, 8, 28, gain, lift, gamma); }

void CMeBkgdRegisterBlock::setCorrectorGreen(float gain, float lift, float gamma)
{
    corrector(1, 12, 16, 32, gain, lift, gamma);
}

void CMeBkgdRegisterBlock::setCorrectorBlue(float gain, float lift, float gamma)
{
    corrector(0, 20, 24, 36, gain, lift, gamma);
}
