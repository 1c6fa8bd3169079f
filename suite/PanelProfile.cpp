#include "suite/PanelProfile.h"

#include "api/cpi/PIDs.h"

namespace {

// Type codes of a message's typed values.
constexpr uint32_t kTypeU32 = 3;
constexpr uint32_t kTypeBool = 6;
// Data types of the colour-corrector preferences' answers.
constexpr uint32_t kTypeColorCorrectorMode = 0;
constexpr uint32_t kTypeCouplingMask = 1;

}  // namespace

CPanelProfile::CPanelProfile(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid) {
    mName = "CPanelProfile";
}

CPanelProfile::~CPanelProfile() = default;

uint32_t CPanelProfile::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CPanelProfile::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeGetParamValue) {
        switch (msg.mPID) {
            case kPIDRGBColorCorrectorMode:
                msg.mArgType = kTypeColorCorrectorMode;
                break;
            case kPIDRGBColorComponentsCoupledWithRed:
            case kPIDRGBColorComponentsCoupledWithGreen:
            case kPIDRGBColorComponentsCoupledWithBlue:
                msg.mArgType = kTypeCouplingMask;
                break;
            default:
                return kIOCParamPIDNotInFeature;
        }
        msg.mArg[0] = getColorCorrectorPreference(msg.mPID);
        return kIOCSuccess;
    }
    if (msg.mOpType != kIOCOpTypeOpActionCustom) return framemsg::reportUnsupportedOpType(getName());
    switch (msg.mCustomAction) {
        case 0:
            mActiveMachineControlBus = msg.mArg[0];
            return kIOCSuccess;
        case 1:
            msg.mArg[0] = mActiveMachineControlBus;
            msg.mArgType = kTypeU32;
            return kIOCSuccess;
        case 2:
            msg.mArg[0] = msg.mArg[0] == mActiveMachineControlBus ? 1 : 0;
            msg.mArgType = kTypeBool;
            return kIOCSuccess;
        default:
            return kIOCOpTypeNotSupported;
    }
}

uint16_t CPanelProfile::getColorCorrectorPreference(uint16_t pid) const {
    if (pid == kPIDRGBColorCorrectorMode) return mColorCorrectorMode;
    if (pid >= kPIDRGBColorComponentsCoupledWithRed && pid <= kPIDRGBColorComponentsCoupledWithBlue)
        return mCoupledWith[pid - kPIDRGBColorComponentsCoupledWithRed];
    return 0;
}
