#include "features/me/FrFeaturePreviewBus.h"

#include <iostream>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"

CFrFeaturePreviewBus::CFrFeaturePreviewBus(const CDeviceID& did, const CFrameID& fid, uint32_t suite)
    : CFrFeatureXmlBase(did, fid, "PrevBus", ""),
      CXptBus(int(suite)),
      mSuite(suite),
      mIsPvwPriActive(kPIDIsPvwPriActive, false, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mPvwPri(kPIDPvwPri, false, 240, 1, 250),
      mPreview(kPIDPreview, false, 229, 1, 250) {
    mName = "CFrFeaturePreviewBus";
}

CFrFeaturePreviewBus::~CFrFeaturePreviewBus() = default;

uint16_t CFrFeaturePreviewBus::getVideoSource() {
    return uint16_t(remapSource(mIsPvwPriActive.get() ? mPvwPri.get() : mPreview.get()));
}

uint16_t CFrFeaturePreviewBus::getVideoInput(CSystemConfig* config) {
    return config ? config->getSource(getVideoSource())->getVideoInput(config) : 0;
}

uint32_t CFrFeaturePreviewBus::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeaturePreviewBus::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSuiteAssignment:
        setSourceAliasSuite(int(msg.mArg[0]));
        return kIOCSuccess;
    case kOpTypeExchangePreview: {
        auto* record = msg.mDataType == kMsgDataPreviewState ? static_cast<CPreviewStateRecord*>(msg.mReturnData)
                                                             : nullptr;
        if (!record) {
            std::cout << "ERROR: " << getName() << "::processMsg(), has a Bad Pointer with IOCOpType "
                      << msg.mCustomAction << std::endl;
            return kIOCFail;
        }
        record->mPreview = mPreview.get();
        record->mPriorityActive = mIsPvwPriActive.get() ? 1 : 0;
        record->mValid = 1;
        mPreview.set(uint16_t(msg.mArg[0]));
        mIsPvwPriActive.set((msg.mArg[1] & 0xFFu) != 0);
        return kIOCSuccess;
    }
    case kIOCOpTypeIOCReadySet:
        return framemsg::kIOCReadyIgnored;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

bool CFrFeaturePreviewBus::isPreviewBusPID(uint16_t pid) {
    switch (pid) {
    case kPIDIsXptOverride:
    case kPIDIsBusHeld:
    case kPIDPreview:
    case kPIDPvwPri:
    case kPIDIsPvwPriActive:
        return true;
    default:
        return false;
    }
}

CParam* CFrFeaturePreviewBus::getParamByPID(uint16_t pid, uint32_t, int16_t) {
    CParam* const params[] = {&mIsPvwPriActive, &mIsBusHeld, &mIsXptOverride, &mPvwPri, &mPreview};
    for (CParam* p : params)
        if (p->getPID() == pid) return p;
    return nullptr;
}

uint16_t CFrFeaturePreviewBus::setAbs(CPISetData* setData) {
    CParam* p = setData ? getParamByPID(setData->mPID, 0, -1) : nullptr;
    return p ? p->setAbs(setData) : 0xFFFF;
}

uint16_t CFrFeaturePreviewBus::setRel(CPISetData* setData) {
    CParam* p = setData ? getParamByPID(setData->mPID, 0, -1) : nullptr;
    return p ? p->setRel(setData) : 0xFFFF;
}
