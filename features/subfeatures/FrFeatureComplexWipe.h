// The M/E's complex wipes and their pattern generators, as far as the M/E
// builds and calls them: identifiers, tiers, the wipe's path group and
// events, the generator's suite assignment. Patterns, parameters and
// register operations come with the complex-wipe feature.
#pragma once

#include <cstdint>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/CurvePath.h"
#include "features/subfeatures/MEPartShell.h"

class CFrFeatureME;
class ResourceMgr;

class CFrFeatureComplexWipe : public CMEPartShell {
public:
    // did: kDIDMEWipeGen (M/E, index); the path group is entered in the M/E's
    // registry under it.
    CFrFeatureComplexWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                          CFrFeatureME* me, uint32_t index);

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    // A path type (hold 0) or path hold of the wipe changed; counted until
    // the wipe has paths of its own to summarise.
    void pathChange(uint8_t hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }
    // Events the M/E routes to the wipe (135, 136); counted.
    void enjoyEvent(CpiEventData* eventData) override;
    uint32_t getEventCount() const { return mEvents; }
    uint32_t getIndex() const { return mIndex; }
    CFrFeatureME* getME() const { return mME; }
    // kPIDMESplitLayeredAssign: the partition serving the wipe in layered
    // split (0 primary, 1 secondary).
    CParamState& getLayeredSplitAssign() { return mLayeredSplitAssign; }

private:
    CKfPathGroup mPathGroup;
    CParamState mLayeredSplitAssign{kPIDMESplitLayeredAssign, false, 0, 0, 2};
    CFrFeatureME* mME;
    uint32_t mIndex;
    uint32_t mPathChanges = 0;
    uint32_t mEvents = 0;
};

class CFrFeatureComplexWipeGen : public CMEPartShell {
public:
    // did: kDIDMEComplexWipeGen (M/E, index); at its wipe's tier.
    CFrFeatureComplexWipeGen(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                             CFrFeatureComplexWipe* wipe);

    CFrFeatureComplexWipe* getWipe() const { return mWipe; }

private:
    CFrFeatureComplexWipe* mWipe;
};
