// The manager's look at every panel message: recording and capture slots.
#include "transitions/FrFeatureMacroMgr.h"

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/SurfaceDesignation.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// PIDs never recorded as sets (to targets other than kDIDZero and the
// manager): ranges, first and last.
struct PidRange {
    uint16_t first;
    uint16_t last;
};
constexpr PidRange kUnrecordedPids[] = {
    {0, 0},
    {kPIDLeverArm, kPIDLeverArm},
    {kPIDDiskStatus, kPIDStatusMessage},
    {kPIDDiskStatusMessage, kPIDUserTransitionsDiskStatus},
    {kPIDUserRemoteAuxDiskStatus, kPIDUserRemoteAuxDiskStatus},
    {kPIDMacroDiskStatus, kPIDMacroDiskStatus},
    {kPIDPanelConfigDiskStatus, kPIDPanelConfigDiskStatus},
    {kPIDSourceRulesDiskStatus, kPIDSourceRulesDiskStatus},
    {kPIDMacroCurrentAttach, kPIDMacroShowAttach},
};

bool isUnrecordedPid(uint16_t pid) {
    for (const PidRange& r : kUnrecordedPids)
        if (pid >= r.first && pid <= r.last) return true;
    return false;
}

// Events never recorded (to targets other than the manager).
constexpr uint16_t kEIDUnrecorded = 125;
constexpr uint16_t kEIDUnrecordedFirst = 1200;
constexpr uint16_t kEIDUnrecordedLast = 1211;

}  // namespace

bool CFrFeatureMacroMgr::shouldRecord(const CFrameMsg& msg) {
    const uint32_t kind = msg.mTargetDID.getKind();
    switch (msg.mOpType) {
    case kIOCOpTypeSetParam: {
        const CPISetData* set = msg.mDataType == kMsgDataSetData ? msg.mSetData : nullptr;
        if (set == nullptr || set->mSetCommand != kSetCmdAbs) return false;
        const uint16_t pid = set->getPID();
        if (kind == kDIDZero) return pid == kPIDTestPatternTopSignal || pid == kPIDTestPatternBottomSignal;
        if (kind == kDIDMacroMgr) return false;
        return !isUnrecordedPid(pid);
    }
    case kIOCOpTypeSetList:
        return kind == kDIDSuiteProfileForDevice || kind == kDIDSourceRules;
    case kIOCOpTypeGetEventObject:
    case kIOCOpTypeEvent: {
        const CpiEventData* event = msg.mDataType == kMsgDataEventData ? msg.mEventData : nullptr;
        if (event == nullptr || kind == kDIDZero) return false;
        const uint16_t id = event->mEventID;
        if (kind == kDIDMacroMgr) return id == kEIDMacroDelay;
        return id != kEIDUnrecorded && (id < kEIDUnrecordedFirst || id > kEIDUnrecordedLast);
    }
    default:
        return false;
    }
}

int CFrFeatureMacroMgr::selectCaptureSet(uint16_t controlPoint) const {
    ResourceMgr* router = mRouter != nullptr ? mRouter : ResourceMgr::instance();
    const int surface = router != nullptr ? router->getSurfaceMapID(int16_t(controlPoint)) : 0;
    return isBSideSurfaceDesignation(uint32_t(surface)) ? 1 : 0;
}

bool CFrFeatureMacroMgr::recordCplMessage(CFrameMsg& msg, bool fromMacro) {
    if (fromMacro) return true;
    // Most messages meet neither a recording nor a capture: no lock.
    const bool toManager = msg.mTargetDID.getKind() == kDIDMacroMgr;
    const bool capturing = !toManager && (mCaptureSets[0].isActive() || mCaptureSets[1].isActive());
    if (!capturing && mStatus.get() != kMacroStatusRecording) return true;
    const int set = capturing ? selectCaptureSet(uint16_t(msg.mCPID)) : 0;
    bool full = false;
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const uint16_t current = mCurrent.get();
        if (mStatus.get() == kMacroStatusRecording && inRange(current)) {
            mMacros[current].recordStep(msg);
            if (mMacros[current].isFull()) checkLimitLocked(full);
        }
        if (capturing) held = mCaptureSets[set].captureMessage(msg);
    }
    if (full) postStatusMessage("Max. macro size reached. Recording stopped", 10);
    return !held;
}
