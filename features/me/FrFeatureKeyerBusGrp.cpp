#include "features/me/FrFeatureKeyerBusGrp.h"

#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureKeyer.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"

namespace {

// The key mode whose key type is 1 (the others take type 2).
constexpr int16_t kChromaKeyMode = 3;

}  // namespace

CFrFeatureKeyerBusGrp::CFrFeatureKeyerBusGrp(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureBase(did, fid),
      CXptBus(ResourceMgr::instance() ? 0 : kNoSuite),
      mRegistry(registry),
      mBusOnAir(kPIDBusOnAir, true, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mFillFront(kPIDBusSourceFillFront, kBlack),
      mFillBack(kPIDBusSourceFillBack, kBlack),
      mCutFront(kPIDBusSourceCutFront, kBlack),
      mCutBack(kPIDBusSourceCutBack, kBlack),
      mBackSourceSelected(kPIDBackSourceSelected, false),
      mLinkPolicy(did)
{
    mName = "CFrFeatureKeyerBusGrp";
    mLastRecalledRegister = CEMemReg(kRegNone, 0);
    for (int i = 0; i < kNumPairEntries; ++i) {
        mFrontCutPairs[i] = uint16_t(i);
        mBackCutPairs[i] = uint16_t(i);
    }
    registry.registerObj(did, &mBusOnAir, this);
}

CFrFeatureKeyerBusGrp::~CFrFeatureKeyerBusGrp()
{
    const CDeviceID did = getDID();
    mRegistry.unregisterObj(kPIDBusOnAir, did);
    if (!mKeyer) return;
    for (CParam* p : keyerParams()) {
        mRegistry.unregisterObj(p->getPID(), did);
    }
}

std::array<CParam*, CFrFeatureKeyerBusGrp::kNumKeyerParams> CFrFeatureKeyerBusGrp::keyerParams()
{
    return {&mCutBack, &mCutFront, &mFillBack, &mFillFront, &mBackSourceSelected, &mIsXptOverride, &mIsBusHeld};
}

void CFrFeatureKeyerBusGrp::setKeyerPtr(CFrFeatureKeyer* keyer)
{
    if (!keyer) {
        std::cout << "ERROR: null keyer ptr in CFrFeatureKeyerBusGrp::setKeyerPtr() " << std::endl;
        return;
    }
    if (mKeyer) return;
    mKeyer = keyer;
    const CDeviceID did = getDID();
    for (CParam* p : keyerParams()) {
        mRegistry.registerFeatureObj(did, p, keyer);
    }
}

uint32_t CFrFeatureKeyerBusGrp::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureKeyerBusGrp::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint16_t CFrFeatureKeyerBusGrp::getSelectedCutSource() const
{
    return mBackSourceSelected.get() ? mCutBack.get() : mCutFront.get();
}

uint16_t CFrFeatureKeyerBusGrp::getSelectedFillSource() const
{
    return mBackSourceSelected.get() ? mFillBack.get() : mFillFront.get();
}

uint16_t CFrFeatureKeyerBusGrp::physical(uint16_t logical) const
{
    const uint32_t source = remapSource(logical);
    return source >= 1 && source <= CSources::kNumSources ? uint16_t(source) : xptbus::kNoSource;
}

uint16_t CFrFeatureKeyerBusGrp::getVideoInput(CSystemConfig* config)
{
    return config ? config->getSource(getVideoSource())->getVideoInput(config) : 0;
}

uint16_t CFrFeatureKeyerBusGrp::getKeyInput(CSystemConfig* config)
{
    if (!config) return 0;
    CSources* cut = config->getSource(getKeySource());
    if (!mKeyer || mKeyer->isVideoKeyOn()) return cut->getVideoInput(config);
    const int16_t keyType = mKeyer->getKeyMode() == kChromaKeyMode ? 1 : 2;
    return cut->getKeyType() == keyType ? cut->getKeyInput(config) : cut->getVideoInput(config);
}
