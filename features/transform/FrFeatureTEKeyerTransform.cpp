#include "features/transform/FrFeatureTEKeyerTransform.h"

#include <atomic>
#include <iostream>

#include "api/cpi/PIDs.h"

namespace {

std::atomic<uint32_t> gLastSuite{0};

}  // namespace

int CFrFeatureTEKeyerTransform::productionCropIndex(uint16_t pid)
{
    if (pid >= kPIDTEProductionCropLeftPos && pid <= kPIDTEProductionCropBottomPos) {
        return pid - kPIDTEProductionCropLeftPos;
    }
    if (pid >= kPIDTEProductionCropLeftPos16by9 && pid <= kPIDTEProductionCropBottomPos16by9) {
        return 4 + (pid - kPIDTEProductionCropLeftPos16by9);
    }
    return -1;
}

CFrFeatureTEKeyerTransform::CFrFeatureTEKeyerTransform(const CDeviceID& ownDID, const CDeviceID& keyerDID,
                                                       const CFrameID& fid, ResourceMgr* resourceMgr,
                                                       ObjMap& registry, CFrFeatureME* me, CFrFeatureMaskGen* maskGen,
                                                       CKeyerPartitionIface* keyer, CEMemLevelLookup* provider)
    : CFrFeatureTETransform(ownDID, keyerDID, fid, resourceMgr, registry, me, provider),
      mMaskGen(maskGen),
      mKeyer(keyer)
{
    mName = "CFrFeatureTEKeyerTransform";
}

CFrFeatureTEKeyerTransform::~CFrFeatureTEKeyerTransform()
{
    unregisterParams();
}

uint32_t CFrFeatureTEKeyerTransform::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTEKeyerTransform::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureTEKeyerTransform::setSuite(uint32_t suite)
{
    mSuite = suite;
    gLastSuite.store(suite, std::memory_order_relaxed);
}

uint32_t CFrFeatureTEKeyerTransform::getLastSuite()
{
    return gLastSuite.load(std::memory_order_relaxed);
}

void CFrFeatureTEKeyerTransform::doOp(const CConnectCodeRecord& op)
{
    if (op.mOpType != kSetKeyerFloatPID) {
        std::cout << "CFrFeatureTEKeyerTransform::doOp called with unknown operation type" << std::endl;
        return;
    }
    const int index = productionCropIndex(op.mPID);
    if (index >= 0) {
        mProductionCrop[index] = op.mValue;
    }
}
