#include "features/subfeatures/FrFeatureComplexWipe.h"

CFrFeatureComplexWipe::CFrFeatureComplexWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                             ObjMap& registry, CFrFeatureME* me, uint32_t index)
    : CMEPartShell("CFrFeatureComplexWipe", did, fid),
      mPathGroup(did, resourceMgr, registry, 0, -32768, 32767),
      mME(me),
      mIndex(index)
{
}

void CFrFeatureComplexWipe::pathChange(uint8_t) { ++mPathChanges; }

void CFrFeatureComplexWipe::enjoyEvent(CpiEventData*) { ++mEvents; }

CFrFeatureComplexWipeGen::CFrFeatureComplexWipeGen(const CDeviceID& did, const CFrameID& fid, ResourceMgr*,
                                                   ObjMap&, CFrFeatureComplexWipe* wipe)
    : CMEPartShell("CFrFeatureComplexWipeGen", did, fid), mWipe(wipe)
{
}
