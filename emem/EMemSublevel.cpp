#include "emem/EMemSublevel.h"

#include "api/cpi/RegIfaces.h"

CEMemLevel* CEMemLevelLookupByOwner::findLevel()
{
    return mOwner != nullptr ? mOwner->getEMemLevel() : nullptr;
}

CEMemSublevel::CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                             CSublevelFeatureIface* owner)
    : CFrFeatureBase(did, fid), mOwner(owner), mObjMap(&registry)
{
    mName = "CEMemSublevel";
}

CEMemSublevel::~CEMemSublevel() = default;

// A sublevel shares its owner's frame identifier: the owner's tier that
// names it is the last one a message for it may carry; anything deeper
// names nothing (the registration walk stops here).
uint32_t CEMemSublevel::deliver(CFrameMsg& msg)
{
    for (uint16_t t = uint16_t(getTierDepth() + 1); t < kFrameIDTiers; ++t) {
        if (msg.mTargetFID.mTier[t] != 0) {
            if (msg.mOpType != kIOCOpTypeRegister) framemsg::reportTargetTIDOutOfBounds(msg, getName());
            return kIOCTargetTIDOutOfBounds;
        }
    }
    return processMsg(msg);
}

uint32_t CEMemSublevel::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    // mArg[1] the assigned flag, mArg[2] the suite index.
    case kIOCOpTypeIOCReadySet:
        if (mOwner != nullptr && mOwner->getSublevelType() != CSublevelFeatureIface::kNoSublevelType &&
            msg.mArg[1] != 0) {
            suiteAssign(msg.mArg[2]);
        }
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

void CEMemSublevel::suiteAssign(uint32_t suite)
{
    mAssignedSuite = static_cast<int>(suite);
    if (mOwner != nullptr) {
        mOwner->workingBuffer(2);
    }
}

void CEMemSublevel::suiteRelease(uint32_t)
{
    mAssignedSuite = -1;
    ++mReleaseCount;
}

CEMemSublevelKfs::CEMemSublevelKfs(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                   CSublevelFeatureIface* owner)
    : CEMemSublevel(did, fid, registry, owner)
{
    mName = "CEMemSublevelKfs";
}
