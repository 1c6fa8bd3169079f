#include "stillstore/FrFeatureImageStoreChannelPair.h"

CFrFeatureImageStoreChannelPair::CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid,
                                                                 int pairIndex, int firstChannel, int secondChannel)
    : CFrFeatureBase(did, fid), mPairIndex(pairIndex), mFirstChannel(firstChannel), mSecondChannel(secondChannel) {
    mName = "CFrFeatureImageStoreChannelPair";
}

CFrFeatureImageStoreChannelPair::~CFrFeatureImageStoreChannelPair() = default;

uint32_t CFrFeatureImageStoreChannelPair::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureImageStoreChannelPair::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
