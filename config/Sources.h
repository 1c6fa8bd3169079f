// A source of the system configuration (1 to 146) as a crosspoint: its
// video input and key input carry it, and tally counts its own number.
#pragma once

#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "config/XptBus.h"

// The key configuration of a source: the fixed linear clips a keyer in
// mode 0 takes when it restores a key-mode state.
class CSourceKey {
public:
    CSourceKey();
    CParamSPercent& getFixedLinearClipHi() { return mFixedLinearClipHi; }
    CParamSPercent& getFixedLinearClipLo() { return mFixedLinearClipLo; }

private:
    CParamSPercent mFixedLinearClipHi;
    CParamSPercent mFixedLinearClipLo;
};

class CSources : public CXptBus {
public:
    static constexpr uint16_t kNumSources = 146;

    // The hardware input that carries source n by default: n for the
    // external inputs, the internal sources by their table.
    static uint16_t getDefaultInputNumber(uint16_t source);

    // Source 1 to 146; the default video and key input follow the number.
    explicit CSources(uint16_t source = xptbus::kNoSource);

    uint16_t getSourceNumber() const { return mSource; }
    uint16_t getVideoInput(CSystemConfig*) override { return mVideoInput; }
    uint16_t getKeyInput(CSystemConfig*) override { return mKeyInput; }
    uint16_t getVideoSource() override { return mSource; }
    uint16_t getKeySource() override { return mSource; }
    // Key type 2 (luminance) when the flag is set, else 0 (none).
    void setKeyInputAndType(uint16_t keyInput, uint8_t flag);
    bool hasKeyType() const { return mKeyType != 0; }
    int16_t getKeyType() const { return mKeyType; }
    // kPIDVideoAspect: 0 follows the system, 1 and 2 the source's own.
    CParamState& getVideoAspectParam() { return mVideoAspect; }
    int16_t getVideoAspect() const { return mVideoAspect.get(); }
    CSourceKey& getSourceKey() { return mSourceKey; }

private:
    uint16_t mSource;
    uint16_t mVideoInput;
    uint16_t mKeyInput;
    int16_t mKeyType = 0;
    CParamState mVideoAspect;
    CSourceKey mSourceKey;
};
