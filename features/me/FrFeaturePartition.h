// A partition of an M/E (primary or secondary) as far as its M/E builds and
// calls it: its transition with two transition wipes, its main ramp, its
// transform engine, its E-MEM level lookup and its suite assignment. The
// partition feature adds its parameters, layered mode, the transform step
// and its E-MEM interface.
#pragma once

#include <cstdint>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/transform/FrFeatureTETransform.h"
#include "transitions/MainRamp.h"

class CFrFeatureME;
class ResourceMgr;

class CFrFeaturePartition : public CMEPartShell {
public:
    // did: kDIDMEPartition (M/E, index 0 or 1); the transform engine's
    // parameters are entered in the M/E's registry under it.
    CFrFeaturePartition(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                        ObjMap& registry, uint32_t index);

    CFrFeatureTransition& getTransition() { return mTransition; }
    CMainRamp& getMainRamp() { return mMainRamp; }
    CFrFeatureTETransform& getTETransform() { return mTETransform; }
    // The lookup of the partition's sublevel: the level the suite's sublevel
    // map names (none until the map is read).
    CEMemLevelLookup& getLevelLookup() { return mLevelLookup; }
    uint32_t getIndex() const { return mIndex; }
    CFrFeatureME* getME() const { return mME; }

    // kPIDAppAllocation: 0 ("kAppNormal") while no application holds the
    // partition; the M/E's modes other than split need both at 0.
    CParamState& getAppAllocation() { return mAppAllocation; }
    // kPIDMEIsLayered, and its value kept while the M/E is out of split.
    CParamBool& getIsLayered() { return mIsLayered; }
    void saveLayered() { mSavedLayered = mIsLayered.get(); }
    void restoreLayered() { mIsLayered.set(mSavedLayered); }
    bool getSavedLayered() const { return mSavedLayered; }
    // 1 (the external DPM's partitions): the layered flag becomes read-only.
    void setAvatar(uint32_t avatar)
    {
        mAvatar = avatar;
        if (avatar == 1) mIsLayered.setReadOnly();
    }
    uint32_t getAvatar() const { return mAvatar; }

    // The partition's step in the M/E's TE field pass; nothing until the
    // partition's transform step is built.
    void TEFeatureFieldCalc(int) {}

private:
    CFrFeatureME* mME;
    uint32_t mIndex;
    CEMemLevelLookupByMap mLevelLookup;
    CFrFeatureTransition mTransition;
    CMainRamp mMainRamp;
    CFrFeatureTETransform mTETransform;
    CParamState mAppAllocation{kPIDAppAllocation, true, 0, 0, 7};
    CParamBool mIsLayered{kPIDMEIsLayered, false, false};
    bool mSavedLayered = false;
    uint32_t mAvatar = 0;
};
