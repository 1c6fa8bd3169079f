// The main (background) ramp of a partition as far as its M/E reaches it:
// the transition key mask, whose bits the M/E's background set listener
// sets and clears, and the source-rules hold. The ramp's value, rates and
// per-field step come with the transition feature.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"

class CMainRamp {
public:
    CMainRamp() : mRulesHold(kPIDSourceRulesHold, false, false) {}

    // Key 0 to 31; other keys change nothing.
    void setKeyBit(uint32_t key)
    {
        if (key < 32) mKeyMask.fetch_or(1u << key, std::memory_order_relaxed);
    }
    void clearKeyBit(uint32_t key)
    {
        if (key < 32) mKeyMask.fetch_and(~(1u << key), std::memory_order_relaxed);
    }
    uint32_t getKeyMask() const { return mKeyMask.load(std::memory_order_relaxed); }

    CParamBool& getRulesHoldParam() { return mRulesHold; }
    bool getRulesHold() const { return mRulesHold.get(); }

private:
    std::atomic<uint32_t> mKeyMask{0};
    CParamBool mRulesHold;
};
