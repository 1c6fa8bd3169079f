// The video processing of one of an M/E's four backgrounds in the register
// images: its gain and offset matrix, pseudo colour, posterize, solarize,
// pixelator and RGB colour corrector. On a board it shares the keyers'
// video-processor images (backgrounds 0 and 1 with keyers 0 and 1, 2 and 3
// with keyers 2 and 3), laid out as the keyer's words 188 bytes higher; the
// half M/E carries only each background's colour matrix. Operations other
// than the matrix write nothing on the half M/E; a background index outside
// 0 to 3 writes nothing at all. Field task only.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

class CMatteConverter;

class CMeBkgdRegisterBlock {
public:
    CMeBkgdRegisterBlock(uint32_t meId, uint32_t index);

    uint32_t getMeId() const { return mMeId; }
    uint32_t getIndex() const { return mIndex; }
    bool isHalfMe() const { return mHalfMe; }

    void resetColourMatrix();
    void setColourMatrixWords(float a, float b, float c, float d, float e, float f);
    void resetColourMatrixAndFlag();
    void setColourMatrix(float a, float b, float c, float d, float e, float f);
    void setFillMode();
    void setHueRotate(float angle);
    // True only when both colours are given and the words were written.
    bool setPseudoColourTwoTone(float clip, float gain, const CMatteConverter* a, const CMatteConverter* b);
    void setPseudoColourHueMod(float clip, float gain, float hueOffset, float intensity, bool invert);
    void setPosterize(bool on, uint16_t count, uint16_t step);
    void setSolarize(bool on, uint16_t count, uint16_t step);
    void setPixelatorOn(bool on);
    void setPixelatorSizes(float size, float aspect);
    void setCorrectorBypass(bool on);
    void setCorrectorRed(float gain, float lift, float gamma);
    void setCorrectorGreen(float gain, float lift, float gamma);
    void setCorrectorBlue(float gain, float lift, float gamma);

private:
    // The words of this background's lane, by offset from its base; the
    // board's only (null on the half M/E).
    const CImageWindow* board() const { return mHalfMe || mLane < 0 ? nullptr : &mImage; }
    uint32_t at(uint32_t offset) const { return uint32_t(mLane) + offset; }
    void corrector(unsigned signBit, uint32_t first, uint32_t second, uint32_t lift, float gain, float liftValue,
                   float gamma);

    CImageWindow mImage;
    int32_t mLane = -1;  // the lane base in bytes, -1 for none
    uint32_t mIndex;
    uint32_t mMeId;
    bool mHalfMe = false;
};
