// The crosspoint interface: what every bus-like object (bus features, aux
// buses, keyers, backgrounds, the preview bus, the still-store buses) and
// every source object of the system configuration answers about the source
// it shows and the physical inputs that carry it. Readers (the crosspoint
// destination table, tally, bus linking) call it without knowing the kind.
#pragma once

#include <cstdint>

class CSystemConfig;

class CXptBus {
public:
    // The suite of a crosspoint built without one.
    static constexpr int kNoSuite = 2;

    explicit CXptBus(int suite = kNoSuite) : mXptSuite(suite) {}
    CXptBus(const CXptBus&) = delete;
    CXptBus& operator=(const CXptBus&) = delete;

    // The physical input that carries the video (side A) and the key
    // (side B) of the selected source.
    virtual uint16_t getVideoInput(CSystemConfig* config) = 0;
    virtual uint16_t getKeyInput(CSystemConfig* config) = 0;
    // The physical source numbers that tally counts for each side.
    virtual uint16_t getVideoSource() = 0;
    virtual uint16_t getKeySource() = 0;
    virtual void xptHook() {}
    virtual ~CXptBus() = default;
    // The suite the crosspoint was bound to (2 none).
    int getXptSuite() const { return mXptSuite; }

protected:
    int mXptSuite;
};

namespace xptbus {

// Physical source "none".
constexpr uint16_t kNoSource = 136;

}  // namespace xptbus
