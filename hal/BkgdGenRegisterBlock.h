// The controller board's two background generators in the register images
// (service 12): their colours, pattern geometry and texture, and the test
// pattern signal's row. Generators 0 and 1 share the image of instance 0
// (generator 1 two bytes further); any other generator number writes the
// image of instance 1. Field task only.
#pragma once

#include <atomic>
#include <cstdint>

#include "hal/ImageWindow.h"

class CMatteConverter;

class CBkgdGenRegisterBlock {
public:
    // The generator's geometry: clip size p0, gain softness p1, rotation p2
    // in degrees and texture mix p3; texture source b0, horizontal stretch
    // b1, vertical mode b2, length b3 and filter mode b5.
    struct SPattern {
        float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int8_t b[4] = {0, 0, 0, 0};
        int8_t spare = 0;
        int8_t b5 = 0;
    };

    CBkgdGenRegisterBlock();

    // Colour triples A at 24, 32, 40 and B at 28, 36, 44.
    void setGeneratorColours(uint32_t generator, const CMatteConverter* a, const CMatteConverter* b);
    void setGeneratorPattern(uint32_t generator, const SPattern& pattern);
    // The top signal's row (0 to 7; above 7 row 0) of the test-pattern table
    // of the program's background-generator standard into bytes 96 to 109
    // of instance 1; the bottom signal has no register.
    void setTestPatternSignal(uint16_t top, uint16_t bottom);

    // The program's background-generator standard code (0 525, 1 625, 3
    // 1080, any other 720), which the hardware model sets with the video
    // standard.
    static void setStandardCode(uint32_t code) { sStandardCode.store(code, std::memory_order_relaxed); }
    static uint32_t getStandardCode() { return sStandardCode.load(std::memory_order_relaxed); }

private:
    const CImageWindow& image(uint32_t generator) const { return generator <= 1 ? mImages[0] : mImages[1]; }
    static uint32_t lane(uint32_t generator) { return generator == 1 ? 2 : 0; }

    CImageWindow mImages[2];
    static std::atomic<uint32_t> sStandardCode;
};
