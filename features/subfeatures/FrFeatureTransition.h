// A partition's transition as far as the M/E reaches it: its transition
// type, its two transition wipes (each with its path group, flip-flop and
// direction) and kPIDTransitionComplete, which the M/E toggles when a
// transition is done. The transition feature adds the ramps' behaviour,
// the wipe patterns and their registration.
#pragma once

#include <cstdint>

#include "api/cpi/ParamTypes.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/MEPartShell.h"

class ResourceMgr;

class CFrFeatureTransWipe : public CMEPartShell {
public:
    // did: kDIDMEPartitionTransWipe (M/E, partition, wipe); its path group
    // is entered in the M/E's registry under it.
    CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry);

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CParamBool& getFlipFlop() { return mFlipFlop; }
    CParamBool& getDirection() { return mDirection; }
    // A path type (hold 0) or path hold of the wipe changed; counted until
    // the wipe has paths of its own to summarise.
    void pathChange(uint8_t hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }

private:
    CKfPathGroup mPathGroup;
    CParamBool mFlipFlop;
    CParamBool mDirection;
    uint32_t mPathChanges = 0;
};

class CFrFeatureTransition : public CMEPartShell {
public:
    static constexpr int kNumWipes = 2;

    // did: the partition's identifier; the wipes take kDIDMEPartitionTransWipe
    // identifiers derived from it.
    CFrFeatureTransition(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry);

    CParamState& getTransitionType() { return mType; }
    // Wipe 0 or 1; null outside.
    CFrFeatureTransWipe* getTransWipe(int index) { return index >= 0 && index < kNumWipes ? &mWipes[index] : nullptr; }
    CParamBool& getTransitionComplete() { return mComplete; }
    // One counted change of kPIDTransitionComplete.
    void toggleComplete() { mComplete.set(!mComplete.get()); }

private:
    CParamState mType;
    CFrFeatureTransWipe mWipes[kNumWipes];
    CParamBool mComplete;
};
