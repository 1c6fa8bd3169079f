#include "features/me/FrFeaturePartition.h"

CFrFeaturePartition::CFrFeaturePartition(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid,
                                         ResourceMgr* resourceMgr, ObjMap& registry, uint32_t index)
    : CMEPartShell("CFrFeaturePartition", did, fid),
      mME(me),
      mIndex(index),
      mLevelLookup(did),
      mTransition(did, fid, resourceMgr, registry),
      mMainRamp(did, index, &registry, resourceMgr),
      mTETransform(CDeviceID(), did, fid, resourceMgr, registry, me, &mLevelLookup)
{
}
