// What the root does with a message that the tree could not place: the
// fixed forwarding table, then the frame listener; and the reply to a
// message that the access check refused.
#include <atomic>
#include <iomanip>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "suite/SuiteProfile.h"

namespace {

// Program-wide; changed without a lock: an extra or a missing trace line
// under concurrent forwarding is acceptable.
std::atomic<int> sForwardTraceBudget{CSysResourceMgr::kForwardTraceBudget};
std::atomic<bool> sSawSuiteProfileDID{false};

constexpr uint16_t kTierSystemConfig = 49;
constexpr uint16_t kTierSystemState = 52;


using Via = CSysResourceMgr::ForwardVia;

// What a rule matches on: a PID (set parameter, get parameter object) or a
// list identifier (set list, get list object).
enum class KeyKind { None, PID, List };

struct ForwardKey {
    KeyKind kind = KeyKind::None;
    uint32_t value = 0;
};

struct ForwardRule {
    uint32_t targetKind;
    KeyKind keyKind;
    uint32_t first;  // key range, inclusive
    uint32_t last;
    uint32_t second;  // a second single key; 0 none
    Via via;
    // The target device identifier the message gets (and the trace names);
    // suite is the sending panel's (senderSuite).
    uint32_t (*retarget)(const CFrameMsg& msg, uint32_t incoming, int32_t suite);
    // Whether the message keeps its identifier (the trace then names
    // `traced`).
    bool keepTarget;
    uint32_t traced;
};

// What the sender's access view gives the forwarding: a panel's message
// (checked against its connection's view) takes the suite, 0 or 1, of that
// view, and reaches nothing when its view holds no suite; the frame's own
// messages are not checked.
constexpr int32_t kNoSuite = -1;
constexpr int32_t kUncheckedSender = -2;

int32_t senderSuite(const CFrameMsg& msg, CSysDirectory* directory) {
    if (msg.mCPID < 0 || msg.mResolveTarget || msg.mRouteLocal) return kUncheckedSender;
    return directory ? directory->getViewSuiteIndex(msg.mCPID) : kNoSuite;
}

uint32_t toSystemConfig(const CFrameMsg&, uint32_t, int32_t) { return uint32_t(kDIDSystemConfig) << 24; }

uint32_t toControlPoints(const CFrameMsg&, uint32_t, int32_t) {
    return CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0).getIDValue();
}

uint32_t toSuiteProfile(const CFrameMsg&, uint32_t incoming, int32_t) {
    return CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(incoming)).getIDValue();
}

// The aux bus's mapping of the sending panel's suite, or of the suite the
// bus names for an internal sender.
uint32_t toAuxMapping(const CFrameMsg&, uint32_t incoming, int32_t sender) {
    uint32_t bus = 0, subIndex = 0, suite = 0;
    CDeviceID(incoming).decodeAuxVVK(bus, subIndex, suite);
    if (sender >= 0) suite = uint32_t(sender);
    return CDeviceID(kDIDAuxBusMappingPerSuite, 0, bus, suite).getIDValue();
}

uint32_t keep(const CFrameMsg&, uint32_t incoming, int32_t) { return incoming; }

// Tried in this order; at most one applies.
const ForwardRule kForwardRules[] = {
    {kDIDZero, KeyKind::None, 0, 0, 0, Via::SystemConfig, toSystemConfig, false, 0},
    {kDIDSystem, KeyKind::PID, kPIDSourceMemoryEnabled, kPIDSourceMemoryEnabled, 0, Via::Root, toControlPoints,
     false, 0},
    {kDIDME, KeyKind::PID, kPIDMePvw2MonitoredOutput, kPIDMePvw2MonitoredOutput, kPIDMEKeyChain, Via::Root,
     toSuiteProfile, false, 0},
    {kDIDAuxVVK, KeyKind::PID, kPIDAuxBusIsPair, kPIDAuxBusIsPair, kPIDAuxVVKName, Via::SystemConfig, toAuxMapping,
     false, 0},
    {kDIDAuxVVK, KeyKind::PID, kPIDAuxOutputType, kPIDAuxChannel, 0, Via::SystemConfig, keep, true,
     uint32_t(kDIDSystemConfig) << 24},
    {kDIDSource, KeyKind::List, 12, 13, 0, Via::Root, toSuiteProfile, false, 0},
    {kDIDCpuType, KeyKind::PID, kPIDVersionNumber, kPIDDateStamp, 0, Via::SystemState, keep, true,
     CDeviceID(kDIDSystem, 1, 0, 0).getIDValue()},
    // The automation interfaces' settings are the configuration's,
    // registered under the logical machines' identifiers: what machine
    // control does not take goes there.
    {kDIDMachine, KeyKind::PID, kPIDDerozudDeviceIPAddress, kPIDDerozudDeviceChannelName, kPIDDveControlDelay,
     Via::SystemConfig, keep, true, uint32_t(kDIDSystemConfig) << 24},
    {kDIDMachine, KeyKind::PID, kPIDExtDevEnable, kPIDExtDevEnable, 0, Via::SystemConfig, keep, true,
     uint32_t(kDIDSystemConfig) << 24},
    // The key masks are the suite profile's, registered under the plain
    // program-output identifier.
    {kDIDMEPGMOutput, KeyKind::PID, kPIDMEProgramOutputKeyMask, kPIDMEProgramOutputKeyMask, 0,
     Via::SenderSuiteProfile, keep, true, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0).getIDValue()},
};

bool matches(const ForwardRule& rule, uint32_t kind, const ForwardKey& key) {
    if (rule.targetKind != kind) return false;
    if (rule.keyKind == KeyKind::None) return true;
    if (rule.keyKind != key.kind) return false;
    return (key.value >= rule.first && key.value <= rule.last) || (rule.second != 0 && key.value == rule.second);
}

void hex8(std::ostream& out, uint32_t value) {
    out << std::hex << std::setw(8) << std::setfill('0') << value << std::dec << std::setfill(' ');
}

}  // namespace

void CSysResourceMgr::resetForwardTrace() {
    sForwardTraceBudget = kForwardTraceBudget;
    sSawSuiteProfileDID = false;
}

// A mailbox rule addresses the object by its place below the root.
static void addressAtTier(CFrameMsg& msg, Via via) {
    if (via == Via::Root || via == Via::SenderSuiteProfile) return;
    msg.mTargetFID = CFrameID();
    msg.mTargetFID.mTier[1] = via == Via::SystemConfig ? kTierSystemConfig : kTierSystemState;
    msg.mTargetFID.mDepth = 1;
}

uint32_t CSysResourceMgr::deliverVia(ForwardVia via, CFrameMsg& msg) {
    switch (via) {
    case Via::Root:
        return deliver(msg);
    case Via::SystemConfig:
        return mSystemConfig ? static_cast<CFrFeatureBase*>(mSystemConfig)->deliver(msg) : kIOCTargetPointerNULL;
    case Via::SystemState:
        return mSysState ? static_cast<CFrFeatureBase*>(mSysState)->deliver(msg) : kIOCTargetPointerNULL;
    case Via::SenderSuiteProfile: {
        // The suite of the sending panel's view; an internal sender's is the
        // suite its control point names, else the first.
        int32_t suite = senderSuite(msg, mSysDirectory);
        if (suite == kNoSuite) return kIOCTargetNotResolved;
        if (suite == kUncheckedSender)
            suite = msg.mCPID >= 0 && mSysDirectory ? int32_t(mSysDirectory->getSuiteIndex(msg.mCPID)) : 0;
        CSuiteProfile* profile = getSuiteProfile(suite == 1 ? 1 : 0);
        if (!profile) return kIOCTargetPointerNULL;
        msg.mTargetFID = profile->getFrameID();
        return profile->deliver(msg);
    }
    }
    return kIOCFail;
}

uint32_t CSysResourceMgr::attemptRecovery(CFrameMsg& msg) {
    ForwardKey key;
    switch (msg.mOpType) {
    case kIOCOpTypeSetParam:
        if (!msg.mSetData) {
            std::cout << "ERROR: Unexpected null data ptr in " << getName() << " forwarding SetParam msg" << std::endl;
            return kIOCFail;
        }
        key = {KeyKind::PID, msg.mSetData->mPID};
        break;
    case kIOCOpTypeGetParamObject:
        key = {KeyKind::PID, msg.mPID};
        break;
    case kIOCOpTypeGetListObject:
        key = {KeyKind::List, msg.mArg[0]};
        break;
    case kIOCOpTypeSetList:
        if (!msg.mListData) {
            std::cout << "ERROR: Unexpected null data ptr in " << getName() << " forwarding SetList msg" << std::endl;
            return kIOCFail;
        }
        key = {KeyKind::List, uint32_t(msg.mListData->mListID)};
        break;
    default:
        break;
    }
    const uint32_t incoming = msg.mTargetDID.getIDValue();
    const uint32_t kind = incoming >> 24;
    // A panel whose view holds no suite reaches no object by forwarding
    // either: its message is answered as one that nothing places.
    const int32_t suite = senderSuite(msg, mSysDirectory);
    if (suite == kNoSuite) return mFrameListener.handleMessage(msg);

    bool delivered = false;
    uint32_t result = kIOCFail;
    uint32_t forwardedTo = 0;
    for (const ForwardRule& rule : kForwardRules) {
        if (!matches(rule, kind, key)) continue;
        forwardedTo = rule.retarget(msg, incoming, suite);
        if (!rule.keepTarget) msg.mTargetDID.setIDValue(forwardedTo);
        else forwardedTo = rule.traced;
        if (rule.via == Via::SystemState && msg.mOpType == kIOCOpTypeSetParam) msg.mSetData->setDID(incoming);
        addressAtTier(msg, rule.via);
        result = deliverVia(rule.via, msg);
        delivered = true;
        break;
    }
    if ((!delivered || result != kIOCSuccess) && key.kind == KeyKind::PID && key.value == kPIDEMemLevel) {
        if (kind != kDIDSuiteProfileForDevice) {
            forwardedTo = toSuiteProfile(msg, incoming, suite);
            msg.mTargetDID.setIDValue(forwardedTo);
            result = deliverVia(Via::Root, msg);
            delivered = true;
        } else if (!sSawSuiteProfileDID.exchange(true)) {
            std::cout << "CSysResourceMgr::attemptRecovery saw DID " << CDeviceID(incoming) << std::endl;
        }
    }
    if (delivered && result == kIOCSuccess) {
        if (sForwardTraceBudget.load() > 0) {
            std::cout << "DID ";
            hex8(std::cout, incoming);
            if (key.kind == KeyKind::PID) std::cout << "\tPID " << key.value;
            else if (key.kind == KeyKind::List) std::cout << " LID " << key.value;
            std::cout << " FORWARDED TO DID ";
            hex8(std::cout, forwardedTo);
            std::cout << std::endl;
            if (sForwardTraceBudget.fetch_sub(1) - 1 < 1)
                std::cout << " .. additional FORWARDED messages will be suppressed .." << std::endl;
        }
        return kIOCSuccess;
    }
    msg.mTargetDID.setIDValue(incoming);
    return mFrameListener.handleMessage(msg);
}

// The sender may not reach the target: it is told so on its own panel. An
// internal sender (-1) has no status line of its own.
uint32_t CSysResourceMgr::refuseAccess(CFrameMsg& msg) {
    if (msg.mCPID >= 0) setStatusMessageForCPID(msg.mCPID, 0, "ACCESS DENIED", 30);
    return kIOCActionBlocked;
}

void CSysResourceMgr::setStatusMessageForCPID(int16_t cpid, int target, const std::string& text, int64_t seconds) {
    for (int s = 0; s < 2; ++s)
        if ((target == s || target == 2) && mSuiteState[s]) mSuiteState[s]->setStatusMessageForCPID(cpid, text, seconds);
}
