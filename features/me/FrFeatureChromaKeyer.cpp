#include "features/me/FrFeatureChromaKeyer.h"

#include <iostream>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"

namespace {

constexpr uint32_t kChromaPath = 14;
constexpr float kToWide[2] = {4.0f, 3.0f};
constexpr float kToNarrow[2] = {0.25f, 0.33333334f};

}  // namespace

CKeyerRegBool::CKeyerRegBool(uint16_t pid, bool def) : CRegParamLinkedTemplate<bool>(pid, false, def)
{
    mValueType = kParamTypeBool;
    CMemoryCheck::countBool96(sizeof *this);
}

CChromaDualParam::CChromaDualParam(uint16_t pid, float max43, float max169)
    : CParamDualRangeTemplate<float>(pid, false, 0.0f, -max43, max43, 0.0f, -max169, max169)
{
    mValueType = kParamTypeScreenUnit;
}

CFrFeatureChromaKeyer::CFrFeatureChromaKeyer(const CDeviceID& keyerDID, const CFrameID& fid, CFrFeatureME* me,
                                             ObjMap& registry, CKeyRamp* keyRamp)
    : CFrFeatureBase(keyerDID, fid),
      mME(me),
      mRegistry(registry),
      mPathGroup(CDeviceID::makeKeyerPathID(keyerDID, kChromaPath), nullptr, registry, 0, -32768, 32767),
      mCoringOn(kPIDCKCoringOn, false),
      mCoringLevel(mPathGroup, kPIDCKCoringLevel, 0.0f, 0.0f, 1.0f),
      mShadowOn(kPIDCKShadowOn, false),
      mShadowOpacity(mPathGroup, kPIDCKShadowOpacity, 0.5f, 0.0f, 1.0f),
      mShadowClip(mPathGroup, kPIDCKShadowClip, 0.0f, 0.0f, 1.0f),
      mShadowGain(mPathGroup, kPIDCKShadowGain, 1.0f, 0.0f, 1.0f),
      mFringeOn(kPIDCKFringeOn, false),
      mFringeLevel(mPathGroup, kPIDCKFringeLevel, 0.0f, 0.0f, 0.2f),
      mKeyReshapingOn(kPIDCKKeyReshapingOn, false),
      mSecSuppressOn(kPIDCKSecSuppressOn, false),
      mFgndFlareSuppress(mPathGroup, kPIDFgndFlareSuppress, 0.0f, 0.0f, 0.2f),
      mFgndFlareSuppressOn(kPIDFgndFlareSuppressOn, false),
      mCursorOn(kPIDCKAutoSetupCursorOn, false, false),
      mSelectLAP(kPIDCKAutoSetupSelectLAP, false, false),
      mColorPickerOn(kPIDCKAutoSetupColorPickerOn, false, false),
      mSelectCursor(kPIDCKAutoSetupSelectCursor, false, 10, 0, 43),
      mCursorWidth(kPIDCKAutoSetupCursorWidth, false, 80, 5, 255),
      mCursorHeight(kPIDCKAutoSetupCursorHeight, false, 80, 5, 255),
      mAutoSetupX(kPIDCKAutoSetupX, 4.0f, 16.0f),
      mAutoSetupY(kPIDCKAutoSetupY, 3.0f, 9.0f),
      mTextOverLAP1On(kPIDCKAutoSetupTextOverLAP1On, false, false),
      mTextOverLAP2On(kPIDCKAutoSetupTextOverLAP2On, false, false),
      mColorPickerAlgorithm(kPIDCKAutoSetupColorPickerAlgorithm, false, 0, 0, 3),
      mKeyRamp(keyRamp)
{
    mName = "CFrFeatureChromaKeyer";
    changeAspectRatio(1, 2);
    forEachParam([&](const CRegistration& r) {
        if (r.mViaChromaKeyer) {
            registry.registerFeatureObj(keyerDID, r.mParam, this);
        } else {
            registry.registerObj(keyerDID, r.mParam, this);
        }
    });
}

CFrFeatureChromaKeyer::~CFrFeatureChromaKeyer()
{
    forEachParam([&](const CRegistration& r) { mRegistry.unregisterObj(r.mParam->getPID(), getDID()); });
}

template <class Visit>
void CFrFeatureChromaKeyer::forEachParam(Visit&& visit)
{
    const CRegistration table[kNumParams] = {
        {&mCoringOn, false},       {&mCoringLevel, false},     {&mShadowOn, false},
        {&mShadowOpacity, false},  {&mShadowClip, false},      {&mShadowGain, false},
        {&mFringeOn, false},       {&mFringeLevel, false},     {&mKeyReshapingOn, false},
        {&mSecSuppressOn, false},  {&mFgndFlareSuppress, false}, {&mFgndFlareSuppressOn, false},
        {&mCursorOn, true},        {&mSelectLAP, false},       {&mColorPickerOn, false},
        {&mSelectCursor, false},   {&mCursorWidth, true},      {&mCursorHeight, true},
        {&mAutoSetupX, false},     {&mAutoSetupY, false},      {&mTextOverLAP1On, false},
        {&mTextOverLAP2On, false}, {&mColorPickerAlgorithm, false},
    };
    for (const CRegistration& r : table) {
        visit(r);
    }
}

void CFrFeatureChromaKeyer::attachRegisterParams(CEMemPageStore& pages)
{
    for (CKeyerRegBool* p : {&mCoringOn, &mShadowOn, &mFringeOn, &mKeyReshapingOn, &mSecSuppressOn,
                             &mFgndFlareSuppressOn}) {
        p->attach(pages);
    }
    for (CRegIntrpParamPercent* p :
         {&mCoringLevel, &mShadowOpacity, &mShadowClip, &mShadowGain, &mFringeLevel, &mFgndFlareSuppress}) {
        p->attach(pages);
    }
}

uint32_t CFrFeatureChromaKeyer::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureChromaKeyer::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) {
        return kIOCProcessMsgOpNotSupported;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureChromaKeyer::changeAspectRatio(int32_t aspect, int32_t changeType)
{
    const bool wide = aspect == 1;
    mAutoSetupX.selectRange(wide);
    mAutoSetupY.selectRange(wide);
    const float* factors = wide ? kToWide : kToNarrow;
    switch (changeType) {
    case 0:
        break;
    case 1:
        mAutoSetupX.set(mAutoSetupX.get() * factors[0]);
        mAutoSetupY.set(mAutoSetupY.get() * factors[1]);
        break;
    case 2:
        mAutoSetupX.set(mAutoSetupX.getFactoryDefault());
        mAutoSetupY.set(mAutoSetupY.getFactoryDefault());
        break;
    default:
        std::cout << "CFrFeatureChromaKeyer::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
        break;
    }
}
