// The manager's look at every panel message: recording and capture slots.
#include "transitions/FrFeatureMacroMgr.h"

#include <algorithm>
#include <cstring>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/SurfaceDesignation.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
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

// Every range but the first lies in these.
constexpr uint16_t kUnrecordedLow = kPIDLeverArm;
constexpr uint16_t kUnrecordedHigh = kPIDMacroShowAttach;
constexpr bool rangesWithinBounds() {
    for (size_t i = 1; i < sizeof kUnrecordedPids / sizeof kUnrecordedPids[0]; ++i)
        if (kUnrecordedPids[i].first < kUnrecordedLow || kUnrecordedPids[i].last > kUnrecordedHigh) return false;
    return true;
}
static_assert(rangesWithinBounds(), "an unrecorded PID range outside the quick test's bounds");

bool isUnrecordedPid(uint16_t pid) {
    // Most panel sets are below or above them all.
    if (pid != 0 && (pid < kUnrecordedLow || pid > kUnrecordedHigh)) return false;
    for (const PidRange& r : kUnrecordedPids)
        if (pid >= r.first && pid <= r.last) return true;
    return false;
}

// Events never recorded (to targets other than the manager).
constexpr uint16_t kEIDUnrecorded = 125;
constexpr uint16_t kEIDUnrecordedFirst = 1200;
constexpr uint16_t kEIDUnrecordedLast = 1211;

// The length of the bytes' text in a step line: a blank and two digits a
// byte, one digit fewer for each byte below 0x10.
uint64_t bytesTextLength(const uint8_t* bytes, uint32_t count) {
    uint32_t small = 0;
    for (uint32_t i = 0; i < count; ++i) small += bytes[i] < 0x10 ? 1 : 0;
    return 3 * uint64_t(count) - small;
}

uint32_t hexLength(uint32_t value) {
    uint32_t n = 1;
    while (value > 0xF) {
        value >>= 4;
        ++n;
    }
    return n;
}

}  // namespace

// ---- the recording's steps ----
// On the message path (hub mutex and manager lock held): what is done here
// for each panel message adds to its delivery.

void CMacro::commitStep(uint8_t* slot, uint32_t kind, uint32_t count) {
    // The bytes as they are, for the writer to format. The size follows the
    // line the writer will make.
    slot[0] = uint8_t(kind);
    std::memcpy(slot + 1, &count, 4);
    mFillAt = slot + kStepHead + count;
    const uint64_t line = hexLength(kind) + 1 + hexLength(count) + bytesTextLength(slot + kStepHead, count) + 1;
    mSizeNow = uint32_t(std::min<uint64_t>(mSizeNow + line, UINT32_MAX));
    mSizeParam.set(mSizeNow);
    mFull = mSizeNow - mHeaderLength >= kMacroStepLimit;
}

void CMacro::writeStepLine(uint32_t kind, uint32_t count, const uint8_t* bytes) {
    if (!isRecording() || !mWriter.joinable() || kind == 0 || count == 0 || count > kMacroStepMaxCount ||
        bytes == nullptr)
        return;
    uint8_t* slot = reserveStep(count);
    std::memcpy(slot + kStepHead, bytes, count);
    commitStep(slot, kind, count);
}

void CMacro::recordStep(const CFrameMsg& msg) {
    if (!isRecording() || !mWriter.joinable() || mSizeNow - mHeaderLength >= kMacroStepLimit) return;
    if (!CFrFeatureMacroMgr::shouldRecord(msg)) return;
    if (msg.mOpType == kIOCOpTypeSetParam) {
        // Most steps: a panel set, streamed without a virtual call (no kind
        // derives from it).
        CPISetData& set = *msg.mSetData;
        const uint32_t length = set.CPISetData::getPayloadSize();
        if (length > kMacroStepMaxCount) return;
        uint8_t* slot = reserveStep(length);
        if (set.CPISetData::streamDataOut(slot + kStepHead, length) == 0) return;
        commitStep(slot, kIOCOpTypeSetParam, length);
        return;
    }
    CpiData* data = nullptr;
    if (msg.mOpType == kIOCOpTypeSetList)
        data = dynamic_cast<CpiListData*>(msg.mListData);
    else
        data = msg.mEventData;
    if (data == nullptr) return;
    const uint32_t length = data->getPayloadSize();
    if (length == 0 || length > kMacroStepMaxCount) return;
    // Streamed straight into the writer's queue.
    uint8_t* slot = reserveStep(length);
    if (data->streamDataOut(slot + kStepHead, length) == 0) return;
    commitStep(slot, msg.mOpType, length);
}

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
        std::lock_guard<CLightMutex> lock(mLock);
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
