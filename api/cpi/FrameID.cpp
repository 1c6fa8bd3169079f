#include "api/cpi/FrameID.h"

#include <iostream>

CFrameID::CFrameID(const CFrameID& parent, uint16_t tier) : mFlag(parent.mFlag)
{
    for (uint16_t& t : mTier) {
        t = 0;
    }
    // Kept wide: a parent at the largest depth must not wrap to the root.
    const uint32_t depth = static_cast<uint32_t>(parent.mDepth) + 1;
    mDepth = depth > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(depth);
    if (depth >= kFrameIDTiers) {
        std::cout << "ERROR: CFrameID tier depth out of bounds" << std::endl;
    } else {
        mTier[depth] = tier;
    }
    // The parent's tiers below the new depth; those beyond the seventh do
    // not exist (reported once).
    for (uint32_t i = 0; i < depth && i < kFrameIDTiers; ++i) {
        mTier[i] = parent.mTier[i];
    }
    if (depth > kFrameIDTiers) {
        std::cout << "ERROR: tier depth is out of bounds" << std::endl;
    }
}

bool CFrameID::operator==(const CFrameID& other) const
{
    for (uint16_t i = 0; i < kFrameIDTiers; ++i) {
        if (mTier[i] != other.mTier[i]) {
            return false;
        }
    }
    return mDepth == other.mDepth && mFlag == other.mFlag;
}
