// An object's address in the frame's object tree: the tier numbers that lead
// from the root to it.
//
// Tier 0 of every valid identifier is 1 (the root). An object at depth d is
// reached by tiers 0 to d and routes its children on tier d + 1 (0 there
// addresses the object itself). Seven tiers are the limit: depth 6 is the
// deepest that routes, and no tier beyond index 6 is ever read or written.
#pragma once

#include <cstdint>

constexpr uint16_t kFrameIDTiers = 7;
constexpr uint16_t kFrameIDMaxDepth = kFrameIDTiers - 1;

class CFrameID {
public:
    // The root: tier 0 = 1, the other tiers 0, depth 0, flag 0.
    CFrameID() = default;
    // The child numbered `tier` of parent: the parent's tiers, the tier at
    // the new depth, the parent's flag. A child of an identifier at depth 6
    // or deeper is reported ("ERROR: CFrameID tier depth out of bounds") and
    // gets no tier of its own.
    CFrameID(const CFrameID& parent, uint16_t tier);
    CFrameID(const CFrameID&) = default;
    CFrameID& operator=(const CFrameID&) = default;

    bool operator==(const CFrameID& other) const;
    bool operator!=(const CFrameID& other) const { return !(*this == other); }

    uint16_t mTier[kFrameIDTiers] = {1, 0, 0, 0, 0, 0, 0};
    // The index of the last valid tier.
    uint16_t mDepth = 0;
    // Carried unchanged from a parent to its children.
    uint8_t mFlag = 0;
};
