#include "config/Sources.h"

#include "api/cpi/PIDs.h"

namespace {

// Internal sources 97 to 148 in ranges: {first, last, input of first, step}.
struct InputRange {
    uint16_t first;
    uint16_t last;
    uint16_t input;
    uint16_t step;
};

const InputRange kInputRanges[] = {
    {1, 96, 1, 1},       {97, 125, 109, 1}, {126, 134, 139, 1}, {135, 135, 102, 0},
    {136, 136, 99, 0},   {137, 137, 100, 0}, {138, 138, 97, 0},  {139, 139, 98, 0},
    {140, 140, 99, 0},   {141, 146, 103, 1}, {147, 148, 99, 0},
};

constexpr uint16_t kNoInput = 99;

// The keyer's clip limits: a clip from here always lands within the keyer's.
constexpr float kClipLoMin = -2.0f, kClipLoMax = 1.99875f, kClipHiMin = -0.99875f, kClipHiMax = 3.0f;

}  // namespace

CSourceKey::CSourceKey()
    : mFixedLinearClipHi(kPIDSourceKeyFixedLinearClipHi, false, 1.0f, kClipHiMin, kClipHiMax),
      mFixedLinearClipLo(kPIDSourceKeyFixedLinearClipLo, false, 0.0f, kClipLoMin, kClipLoMax) {}

uint16_t CSources::getDefaultInputNumber(uint16_t source) {
    for (const InputRange& r : kInputRanges)
        if (source >= r.first && source <= r.last) return uint16_t(r.input + r.step * (source - r.first));
    return kNoInput;
}

CSources::CSources(uint16_t source)
    : CXptBus(kNoSuite),
      mSource(source),
      mVideoInput(getDefaultInputNumber(source)),
      mKeyInput(getDefaultInputNumber(source)),
      mVideoAspect(kPIDVideoAspect, false, 0, 0, 2) {}

void CSources::setKeyInputAndType(uint16_t keyInput, uint8_t flag) {
    mKeyInput = keyInput;
    mKeyType = flag ? 2 : 0;
}
