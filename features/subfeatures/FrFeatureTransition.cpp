#include "features/subfeatures/FrFeatureTransition.h"

#include "api/cpi/PIDs.h"

CFrFeatureTransWipe::CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                         ObjMap& registry)
    : CMEPartShell("CFrFeatureTransWipe", did, fid),
      mPathGroup(did, resourceMgr, registry, 0, -32768, 32767),
      mFlipFlop(kPIDPOUFlipFlopOn, false, false),
      mDirection(kPIDPOUDirection, false, false),
      mTransitionSource(kPIDWipeTransitionSource, false, 1, 1, 6)
{
    mTransitionSource.setWrap(true);
}

void CFrFeatureTransWipe::pathChange(uint8_t) { ++mPathChanges; }

CFrFeatureTransition::CFrFeatureTransition(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                           ObjMap& registry)
    : CMEPartShell("CFrFeatureTransition", did, fid),
      mType(kPIDTransitionType, false, 0, 0, 2),
      mWipes{{CDeviceID::makeTransWipeID(did, 0), fid, resourceMgr, registry},
             {CDeviceID::makeTransWipeID(did, 1), fid, resourceMgr, registry}},
      mComplete(kPIDTransitionComplete, false, false),
      mEnableLists{{CDeviceID::makePGMOutputID(did, 0), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 1), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 2), resourceMgr, registry, kPIDMEPgmOutKeyEnables},
                   {CDeviceID::makePGMOutputID(did, 3), resourceMgr, registry, kPIDMEPgmOutKeyEnables}}
{
}
