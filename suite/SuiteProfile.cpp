#include "suite/SuiteProfile.h"

#include "api/cpi/PIDs.h"

CSuiteProfile::CSuiteProfile(CFrFeatureMasterEMem*, CFrFeatureMacroMgr*, const CDeviceID& did, const CFrameID& fid, int)
    : CFrFeatureBase(did, fid),
      mEnforceReentryRules(kPIDEnforceReentryRules, false, true),
      mDoesBusHoldInhibitBusLinking(kPIDDoesBusHoldInhibitBusLinking, false, false),
      mDesiredChromaCount(kPIDSuiteDesiredChromaCount, false, 0, 0, 0xFFFF),
      mDesiredTECount(kPIDSuiteDesiredTECount, false, 0, 0, 0xFFFF) {
    mName = "CSuiteProfile";
}

namespace {

// Bit of an M/E 0 to 4 or 10 in the binding mask; 0 for another value.
uint32_t meBit(int16_t me) {
    if (me >= 0 && me <= 4) return 1u << me;
    return me == 10 ? 1u << 5 : 0;
}

}  // namespace

void CSuiteProfile::bindME(int16_t me, int, bool bound) {
    if (bound) mBoundMEs |= meBit(me);
    else mBoundMEs &= ~meBit(me);
}

bool CSuiteProfile::isMEBound(int16_t me) const { return (mBoundMEs & meBit(me)) != 0; }

CSuiteProfile::~CSuiteProfile() = default;

uint32_t CSuiteProfile::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSuiteProfile::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // The link of bus number value 1 (none for 1000) as an object pointer.
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == CBusLinking::kActionGetBusLink) {
        const CBusLinkInterface* link = mBusLinking.getBusLink(static_cast<int32_t>(msg.mArg[0]));
        msg.mReturnData = const_cast<CBusLinkInterface*>(link);
        msg.mReturnType = CBusLinking::kTypeObjectPointer;
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

bool CSuiteProfile::setResourceDesired(const CDeviceID& did, bool desired) {
    for (DesiredResource& entry : mDesired) {
        if (!(entry.did == did)) continue;
        entry.desired = desired;
        return true;
    }
    return false;
}
