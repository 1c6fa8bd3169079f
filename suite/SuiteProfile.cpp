#include "suite/SuiteProfile.h"

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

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
    // The source rules and key-drop preferences are not kept yet: unanswered,
    // quietly (the M/E's listeners then touch no keyer).
    if (msg.mOpType == kIOCOpTypeOpActionCustom &&
        (msg.mCustomAction == kActionSourceRules || msg.mCustomAction == kActionKeyDropPrefs))
        return kIOCOpTypeNotSupported;
    // The aspect ratio reaches the profile; no preview preference that
    // follows it is kept yet.
    if (msg.mOpType == kIOCOpTypeAspectRatioChange) return kIOCSuccess;
    return framemsg::reportUnsupportedOpType(getName());
}

namespace {

// A custom action for the profile of the suite that owns the asking M/E;
// the answer in the first value. False when nobody answered.
bool askProfile(ResourceMgr* resourceMgr, int16_t action, const CDeviceID& me, uint32_t arg1, uint32_t arg2,
                uint32_t& answer) {
    if (resourceMgr == nullptr) return false;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    msg.mSenderDID = me;
    msg.mLogicalSenderDID = CDeviceID();
    msg.mArgType = 1;
    msg.mArg[0] = me.getIDValue();
    msg.mArg[1] = arg1;
    msg.mArg[2] = arg2;
    if (resourceMgr->deliver(msg) != kIOCSuccess) return false;
    answer = msg.mArg[0];
    return true;
}

}  // namespace

uint16_t CSuiteProfile::querySourceRules(ResourceMgr* resourceMgr, const CDeviceID& me, uint32_t index,
                                         uint16_t source) {
    uint32_t answer = 0;
    return askProfile(resourceMgr, kActionSourceRules, me, index, source, answer) ? uint16_t(answer)
                                                                                  : kNoSourceRules;
}

uint8_t CSuiteProfile::queryKeyDropPrefs(ResourceMgr* resourceMgr, const CDeviceID& me, uint32_t meNumber) {
    uint32_t answer = 0;
    return askProfile(resourceMgr, kActionKeyDropPrefs, me, meNumber, 0, answer) ? uint8_t(answer & 0x3Fu) : 0;
}

bool CSuiteProfile::setResourceDesired(const CDeviceID& did, bool desired) {
    for (DesiredResource& entry : mDesired) {
        if (!(entry.did == did)) continue;
        entry.desired = desired;
        return true;
    }
    return false;
}
