#include "stillstore/FrFeatureImageStoreChannelPair.h"

#include <new>

#include "features/me/FrFeatureAuxVVKBus.h"
#include "stillstore/ImageStoreLink.h"

namespace {

constexpr uint16_t kInputTier = 2, kOutput1Tier = 3, kOutput2Tier = 4;

}  // namespace

CFrFeatureImageStoreChannelPair::CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid,
                                                                 int pairIndex, int firstChannel, int secondChannel,
                                                                 CImageStoreOutputLinks* links)
    : CFrFeatureBase(did, fid),
      mPairIndex(pairIndex),
      mFirstChannel(firstChannel),
      mSecondChannel(secondChannel),
      mSharedItem(-1, 999),
      mOutput1(CDeviceID::makeStillStoreOutputID(did, 1), CFrameID(fid, kOutput1Tier), mRegistry, &mSharedItem, links),
      mOutput2(CDeviceID::makeStillStoreOutputID(did, 2), CFrameID(fid, kOutput2Tier), mRegistry, &mSharedItem, links) {
    mName = "CFrFeatureImageStoreChannelPair";
    mStillStoreBus.reset(new (std::nothrow) CFrFeatureAuxVVKBus(CDeviceID::makeStillStoreInputBusID(did, 0),
                                                                CFrameID(fid, 1), mRegistry, 0, false));
    mChildren[1] = mStillStoreBus.get();
    mChildren[kOutput1Tier] = &mOutput1;
    mChildren[kOutput2Tier] = &mOutput2;
}

CFrFeatureImageStoreChannelPair::~CFrFeatureImageStoreChannelPair() { mChildren[1] = nullptr; }

uint32_t CFrFeatureImageStoreChannelPair::deliver(CFrameMsg& msg) {
    // The registration walk probes the input's tier, which has no feature
    // yet: no text for that.
    const uint16_t depth = getTierDepth();
    if (msg.mOpType == kIOCOpTypeRegister && depth < kFrameIDTiers && msg.mTargetFID.mTier[depth] == kInputTier &&
        !mChildren[kInputTier])
        return kIOCTargetPointerNULL;
    return routeFrameMsg<CIOCMailBox>(msg, depth, getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureImageStoreChannelPair::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSuiteAssignment:
    case kIOCOpTypeLogicalDIDAssigned:
    case kIOCOpTypeIOCReadySet:
        mOutput1.processMsg(msg);
        mOutput2.processMsg(msg);
        return kIOCSuccess;
    default:
        // A message for an output reaches the pair as the outputs' control
        // unit: the output it names takes it.
        for (CFrFeatureImageStoreOutput* output : {&mOutput1, &mOutput2})
            if (msg.mTargetDID.getIDValue() == output->getDID().getIDValue()) return output->processMsg(msg);
        return framemsg::reportUnsupportedOpType(getName());
    }
}

void CFrFeatureImageStoreChannelPair::fieldRoutine() {
    CImageStoreLink& link = CImageStoreLink::instance();
    CFrFeatureImageStoreOutput* const outputs[2] = {&mOutput1, &mOutput2};
    for (size_t n = 0; n < 2; ++n) {
        const std::unique_lock<std::mutex> hold = outputs[n]->tryHoldForField();
        if (!hold) continue;
        outputs[n]->fieldStep(0);
        outputs[n]->writeLayerRecord(link.layerRecord(2 * size_t(mPairIndex) + n), false);
    }
}

uint16_t CFrFeatureImageStoreChannelPair::getInputBusFillSource() const {
    return mStillStoreBus ? mStillStoreBus->getVideoSource() : 0;
}

uint16_t CFrFeatureImageStoreChannelPair::getInputBusKeySource() const {
    return mStillStoreBus ? mStillStoreBus->getKeySource() : 0;
}
