// A partition's transition as far as the M/E reaches it: its transition
// type, its two transition wipes (each with its path group, flip-flop and
// direction) and kPIDTransitionComplete, which the M/E toggles when a
// transition is done. The transition feature adds the ramps' behaviour,
// the wipe patterns and their registration.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/subfeatures/MEPgmOutKeyEnableList.h"

class ResourceMgr;

class CFrFeatureTransWipe : public CMEPartShell {
public:
    // did: kDIDMEPartitionTransWipe (M/E, partition, wipe); its path group
    // is entered in the M/E's registry under it.
    CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry);

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CParamBool& getFlipFlop() { return mFlipFlop; }
    CParamBool& getDirection() { return mDirection; }
    // kPIDWipeTransitionSource (1-6, wrapping); not registered yet.
    CParamState& getTransitionSource() { return mTransitionSource; }
    // A path type (hold 0) or path hold of the wipe changed; counted until
    // the wipe has paths of its own to summarise.
    void pathChange(uint8_t hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }

private:
    CKfPathGroup mPathGroup;
    CParamBool mFlipFlop;
    CParamBool mDirection;
    CParamState mTransitionSource;
    uint32_t mPathChanges = 0;
};

class CFrFeatureTransition : public CMEPartShell {
public:
    static constexpr int kNumWipes = 2;
    static constexpr int kNumPgmOutputs = 4;

    // did: the partition's identifier; the wipes take kDIDMEPartitionTransWipe
    // identifiers derived from it.
    CFrFeatureTransition(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry);

    CParamState& getTransitionType() { return mType; }
    // Wipe 0 or 1; null outside.
    CFrFeatureTransWipe* getTransWipe(int index) { return index >= 0 && index < kNumWipes ? &mWipes[index] : nullptr; }
    CParamBool& getTransitionComplete() { return mComplete; }
    // One counted change of kPIDTransitionComplete.
    void toggleComplete() { mComplete.set(!mComplete.get()); }

    // The key-enable list of program output 0-3; null outside.
    CMEPgmOutKeyEnableList* getPgmOutKeyEnables(uint32_t output)
    {
        return output < uint32_t(kNumPgmOutputs) ? &mEnableLists[output] : nullptr;
    }
    // The mask of output 0-3; 0 (no key) outside.
    uint16_t getPgmOutKeyMask(uint32_t output) const
    {
        return output < uint32_t(kNumPgmOutputs) ? mEnableLists[output].getMask() : 0;
    }

    // Flags a recall of the transition writes for the next field step of
    // the program-output mode (which clears the pending flag).
    struct RecallFlags {
        std::atomic<bool> mPending{false};
        std::atomic<bool> mFrontSwap{false};
        std::atomic<bool> mBkgdUnchanged{false};
        std::atomic<bool> mBkgdInTransition{false};
        std::atomic<bool> mRampMoved{false};
        std::atomic<bool> mSwapToRest{false};
    };
    RecallFlags& getRecallFlags() { return mRecall; }
    const RecallFlags& getRecallFlags() const { return mRecall; }
    bool isRecallPending() const { return mRecall.mPending.load(std::memory_order_relaxed); }
    void setRecallPending(bool on) { mRecall.mPending.store(on, std::memory_order_relaxed); }

private:
    CParamState mType;
    CFrFeatureTransWipe mWipes[kNumWipes];
    CParamBool mComplete;
    CMEPgmOutKeyEnableList mEnableLists[kNumPgmOutputs];
    RecallFlags mRecall;
};
