#include "transitions/MainRamp.h"

#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "transitions/KeyRamp.h"

namespace {
const uint32_t kIdentityOrder[CPriorityKeyList::kNumLayers] = {0, 1, 2, 3, 4, 5};
}

std::atomic<int32_t> gLeverArmSmoothingPeriod{3};

CMainRamp::CMainRamp(const CDeviceID& did, uint32_t partition, ObjMap* registry, ResourceMgr* resourceMgr)
    : mDID(did),
      mPartition(partition),
      mRulesHold(kPIDSourceRulesHold, false, false),
      mValue(kPIDMainRamp, true, 0.0f, 0.0f, 1.0f),
      mRate(kPIDAutoTransitionRate, false, 30, 0, 999),
      mRegistry(registry != nullptr ? *registry : mOwnRegistry),
      mPstBlk(did, resourceMgr, mRegistry),
      mElements(did, resourceMgr, mRegistry),
      mCurrentPriority(did, resourceMgr, mRegistry, kPIDCurrentKeyPriority, kIdentityOrder),
      mNextPriority(did, resourceMgr, mRegistry, kPIDNextKeyPriority, kIdentityOrder),
      mLeverArm(did, mRegistry, resourceMgr != nullptr ? resourceMgr->getConnectionListenerRegistry() : nullptr)
{
    // The two lists' register nodes are told apart by their role.
    mCurrentPriority.setXmlNodeDID(CDeviceID(1));
    mNextPriority.setXmlNodeDID(CDeviceID(2));
}

bool CMainRamp::anyRampInProgress() const
{
    if (isInProgress()) return true;
    for (const CKeyRamp* ramp : mKeyRamps)
        if (ramp != nullptr && ramp->isInProgress()) return true;
    return false;
}
