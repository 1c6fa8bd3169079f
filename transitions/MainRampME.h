// What a main ramp needs of its M/E: the end-of-transition work on the
// partition's buses and wipes, the current mode's per-partition check, and
// the keyers' key ramps and their two hold settings. The M/E implements it;
// a ramp without one runs alone (no exchange, no keys).
#pragma once

#include <cstdint>

class CKeyRamp;

class CMainRampMEIface {
public:
    virtual ~CMainRampMEIface() = default;

    // Exchanges the partition's two backgrounds whole: front and back
    // sources, then video and colour settings or source memories, and
    // toggles the transition's completion once.
    virtual void swapBackgroundPair(uint32_t partition) = 0;
    // Toggles the direction of each flip-flopping wipe of the partition's
    // transition (transition types 1 and 2).
    virtual void flipWipeDirections(uint32_t partition) = 0;
    // The current mode's per-partition check: true suppresses the exchange.
    virtual bool isPartitionSwapSuppressed(uint32_t partition) const = 0;
    // Keyer k's key ramp (0-5; null outside).
    virtual CKeyRamp* getKeyRampOf(uint32_t key) const = 0;
    // Keyer k's kPIDPreviewHoldToPreviewOn and kPIDNonKeyframableStateShowKeyOn.
    virtual bool isPreviewHoldToPreviewOn(uint32_t key) const = 0;
    virtual bool isNonKeyframableShowKeyOn(uint32_t key) const = 0;
    // kPIDMEavatar: 0 full M/E, 1 half, 2 external DPM.
    virtual uint16_t getMEAvatarValue() const = 0;
    // Whether the current mode has a key of the partition follow a recall
    // of the background transition (the ramp's position then runs direct).
    virtual bool isRecallDirect(uint32_t) const { return false; }
};
