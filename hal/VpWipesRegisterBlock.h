// The wipe generators of one M/E in the register images: four primary and
// four secondary pattern generators, eight edge groups and the mix stages
// that combine them, in the board's two wipe images (lanes 0 and 1 in the
// first, 2 and 3 in the second). The half M/E has only the four lanes' mix
// words in the controller's half-M/E image: there every operation but
// setMix writes nothing. A lane outside 0 to 3, or a source number outside
// its selector group, writes nothing. Field task only.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

class CVpWipesRegisterBlock {
public:
    static constexpr uint32_t kNumLanes = 4;

    explicit CVpWipesRegisterBlock(uint32_t meId);

    uint32_t getMeId() const { return mMeId; }
    bool isHalfMe() const { return mHalfMe; }

    // ---- raster timing (standard 0 525, 1 625, 2 720, 3 1080) ----
    // T0 to T3 and the raster header of both images.
    void setRasterTiming(uint32_t standard);
    // T0 to T3 and the matrix scale; no image word.
    void setMatrixTiming(uint32_t standard);
    uint16_t timing(int i) const { return mTiming[i & 3]; }
    float matrixScale() const { return mMatrixScale; }

    // ---- mix stages ----
    void setMix(uint32_t n, float ratio);
    void setDipMix(uint32_t n, float position, float lower, float upper);
    void setMixSource(uint32_t n, uint32_t source);
    void setBorderSource(uint32_t n, uint32_t source);
    void setKeyEdgeSource(uint32_t n, uint32_t source);
    void setSplitOffset(uint32_t n, bool on, float value);
    void setPatternMix(uint32_t n, float ratio, uint16_t method);
    void setSecondaryMatrix(uint32_t n, float a, float b, float c, float d);

    // ---- conversions ----
    // The softness code: exponent field × 4096 + mantissa. A softness that
    // is not finite takes the largest code.
    static uint16_t softnessCode(float softness);
    static constexpr uint16_t kLargestSoftnessCode = 15 * 4096 + 2047;
    static int32_t edgePosition(uint32_t code, int32_t pattern, float position, float softness, int32_t offset,
                                int32_t lo, int32_t range);
    // Pattern 46 zeroes offset, softness and factor for the caller too.
    static int32_t edgeCentre(float position, uint32_t selector, int32_t pattern, bool reverse, int32_t& offset,
                              float& softness, float& factor);

    // ---- pattern generators ----
    struct SPattern {
        uint32_t aspectMode;  // 0 4:3, 1 16:9
        int32_t pattern;
        float h, v, aspect, rotation;
        uint16_t repeatsX, repeatsY;
        float position, borderWidth, softness;
    };
    // The primary generator of the lane.
    void setWipePattern(uint32_t n, const SPattern& pattern);
    // The secondary generator of the lane.
    void setPresetPattern(uint32_t n, const SPattern& pattern);
    // The primary generator's modulation; advances the program's two phase
    // counters (vertical, horizontal) unless locked.
    void setModulation(uint32_t n, bool hLock, float hAmplitude, float hFrequency, uint16_t hWaveform, bool vLock,
                       float vAmplitude, float vFrequency, uint16_t vWaveform);
    static uint32_t phaseCounter(int which);

    // ---- edges (side t, code c, source q as each operation's group) ----
    void setKeyEdge(uint32_t n, float p, float s, bool on, bool invert, uint32_t q, int32_t pattern);
    void setKeyEdgeWithWidth(uint32_t n, float p, float s, bool on, bool invert, float width, float factor,
                             uint32_t q, int32_t pattern);
    void setEdge(uint32_t n, float p, float s, float unused, float width, uint32_t side, bool on, bool invert,
                 uint32_t code, int32_t pattern, bool fullMix);
    void setOppositeEdge(uint32_t n, float p, float s, float unused, float width, uint32_t side, bool on, bool invert,
                         uint32_t code, int32_t pattern);
    void setEdgeBySource(uint32_t n, float p, float s, float unused, float width, uint32_t side, bool on, bool invert,
                         uint32_t q, int32_t pattern, bool fullMix);
    void setOppositeEdgeBySource(uint32_t n, float p, float s, float unused, float width, uint32_t side, bool on,
                                 bool invert, uint32_t q, int32_t pattern);
    void setEdgeAndDefaultPattern(uint32_t n, uint32_t aspectMode, float p, float s, float unused, float width,
                                  uint32_t side, bool on, bool invert, uint32_t q, int32_t pattern, bool fullMix);
    void setOppositeEdgeAndDefaultPattern(uint32_t n, uint32_t aspectMode, float p, float s, float unused,
                                          float width, uint32_t side, bool on, bool invert, uint32_t q,
                                          int32_t pattern);
    void setBorderWipe(uint32_t n, float p, uint32_t q, int32_t pattern, uint32_t direction, float width, float s,
                       float asymmetry, float factor, uint32_t borderSource, int32_t borderPattern,
                       float borderSoftness, float borderPosition);

private:
    // A lane's place: its image and byte, or none.
    struct SPlace {
        const CImageWindow* image = nullptr;
        uint32_t byte = 0;
        explicit operator bool() const { return image != nullptr; }
        void write(uint32_t offset, uint16_t value) const { image->write(byte + offset, value); }
    };
    SPlace lane(uint32_t n, uint32_t base) const;
    SPlace primary(uint32_t n) const { return lane(n, 28); }
    SPlace secondary(uint32_t n) const { return lane(n, 32); }
    SPlace edge(uint32_t n, int group) const;
    // The code of a source in a selector group; false when it is outside.
    static bool code(int group, uint32_t source, uint32_t& out);
    void calcPatternGenerator(const SPlace& record, const SPattern& pattern);
    void writeEdge(const SPlace& e, int32_t position, float softness, uint32_t code);
    void defaultSecondary(uint32_t n, uint32_t aspectMode);

    CImageWindow mWipe[2];
    CImageWindow mHalfMeImage;
    uint32_t mMeId;
    bool mHalfMe = false;
    float mMatrixScale = 8160.0f;
    uint16_t mTiming[4] = {};
};
