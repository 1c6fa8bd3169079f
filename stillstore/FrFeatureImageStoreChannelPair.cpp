#include "stillstore/FrFeatureImageStoreChannelPair.h"

#include <new>

#include "features/me/FrFeatureAuxVVKBus.h"

CFrFeatureImageStoreChannelPair::CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid,
                                                                 int pairIndex, int firstChannel, int secondChannel)
    : CFrFeatureBase(did, fid), mPairIndex(pairIndex), mFirstChannel(firstChannel), mSecondChannel(secondChannel) {
    mName = "CFrFeatureImageStoreChannelPair";
    mStillStoreBus.reset(new (std::nothrow) CFrFeatureAuxVVKBus(CDeviceID::makeStillStoreInputBusID(did, 0),
                                                                CFrameID(fid, 1), mRegistry, 0, false));
    mChildren[1] = mStillStoreBus.get();
}

CFrFeatureImageStoreChannelPair::~CFrFeatureImageStoreChannelPair() { mChildren[1] = nullptr; }

uint32_t CFrFeatureImageStoreChannelPair::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureImageStoreChannelPair::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint16_t CFrFeatureImageStoreChannelPair::getInputBusFillSource() const {
    return mStillStoreBus ? mStillStoreBus->getVideoSource() : 0;
}

uint16_t CFrFeatureImageStoreChannelPair::getInputBusKeySource() const {
    return mStillStoreBus ? mStillStoreBus->getKeySource() : 0;
}
