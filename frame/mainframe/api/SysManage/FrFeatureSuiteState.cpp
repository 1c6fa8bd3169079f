/*
 * Holds one suite's display state and moves it by message. A message enters at deliver, which
 * hands it to the preview bus or to processMsg according to its frame identifier; processMsg then
 * sorts out registrations, panel sets, parameter lookups, custom actions and messages for
 * registered descendants. Panel sets and custom actions write the same parameters, but only setAbs
 * can ask for a file abort, and processMsg carries that out after releasing the mutex. One index
 * joins a row of kDiskStatusRows to its entry in mDiskStatus. The static post functions send texts
 * that arrive as custom actions 3 and 4.
 */
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"

#include <cstdio>
#include <iostream>
#include <limits>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

// In construction order. File kinds are the file operations manager's.
const CFrFeatureSuiteState::DiskStatusRow CFrFeatureSuiteState::kDiskStatusRows[kNumDiskStatuses] = {
    {kPIDSystemConfigDiskStatus, 5, 0, true},
    {kPIDUserConfigDiskStatus, 6, 1, true},
    {kPIDPanelConfigDiskStatus, 17, 14, true},
    {kPIDUserTransitionsDiskStatus, 7, 7, false},
    {kPIDUserRemoteAuxDiskStatus, 14, kNoFileKind, false},
    {kPIDSuiteConfigDiskStatus, 8, 3, true},
    {kPIDEMemDiskStatus, 9, 2, true},
    {kPIDEdpmDiskStatus, 20, 17, true},
    {kPIDRMemDiskStatus, 10, 5, true},
    {kPIDCMemDiskStatus, 18, 15, true},
    {kPIDMacroDiskStatus, 16, 13, true},
    {kPIDSourceMemDiskStatus, 11, 4, true},
    {kPIDSourceRulesDiskStatus, 19, 16, true},
    {kPIDEventListDiskStatus, 12, 6, true},
};

namespace {

// Type codes of a message's typed values.
constexpr uint32_t kTypePair64 = 4;

// 0 to 14 are the codes a request writes on success and failure; 15, the
// failure of "release all", is kept rather than wrapped to the default.
constexpr int16_t kSuiteAssignStatusMax = 15;

std::string mutexName(const CDeviceID& did) {
    return frfeature::mutexName("SuiteState", did);
}

// Only the suite field is wanted; decodeSystem fills both values, and the unit is dropped.
uint32_t suiteField(const CDeviceID& did) {
    uint32_t unit = 0, suite = 0;
    did.decodeSystem(unit, suite);
    return suite;
}

CConnectionListenerRegistry* listenerRegistry() {
    ResourceMgr* facade = ResourceMgr::instance();
    return facade ? facade->getConnectionListenerRegistry() : nullptr;
}

// The duration of a custom action: the second value, low word first.
int64_t durationOf(const CFrameMsg& msg) {
    // Both words are widened before they are joined, because shifting a 32-bit value by 32 is
    // undefined. Words 10 and 0 give 10 seconds; two words of 0xFFFFFFFF give -1, which setText
    // treats as no new display time.
    return int64_t(uint64_t(msg.mArg[1]) | (uint64_t(msg.mArg[2]) << 32));
}

// Seconds to microseconds, saturated: a display time beyond what 64 bits
// hold never runs out rather than wrapping into the past.
int64_t displayMicroseconds(int64_t seconds) {
    // The largest whole number of seconds whose product still fits is 9223372036854. One second
    // more returns the 64-bit maximum, since the multiplication would overflow. The limits are
    // tested before multiplying because signed overflow is undefined.
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max() / 1000000;
    if (seconds > kMost) return std::numeric_limits<int64_t>::max();
    if (seconds < -kMost) return std::numeric_limits<int64_t>::min();
    return seconds * 1000000;
}

}  // namespace

CFrFeatureSuiteState::CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureSuiteState(did, fid, listenerRegistry()) {}

// The texts get the registry at construction and the mutex is named after the device identifier. A
// null registry is passed on as it is.
CFrFeatureSuiteState::CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid,
                                           CConnectionListenerRegistry* registry)
    : CFrFeatureBase(did, fid),
      mSuite(suiteField(did)),
      mDiskStatusMessage(registry, kPIDDiskStatusMessage, true, std::string()),
      mStatusMessage(registry, kPIDStatusMessage, true, std::string()),
      mSuiteAssignStatus(kPIDSuiteAssignStatus, false, 0, 0, kSuiteAssignStatusMax),
      mHoldInputs(kPIDHoldInputs, false, false),
      mMutex(false, mutexName(did).c_str()) {
    // Entry i is built from row i, and the lookups return a row number that is used directly on
    // mDiskStatus, so the two arrays must keep the same order and length.
    for (int i = 0; i < kNumDiskStatuses; ++i)
        mDiskStatus[i].reset(new CParamStateCounted(kDiskStatusRows[i].pid, false, kDiskStatusIdle, 0,
                                                    kDiskStatusAbort));
    mName = "CFrFeatureSuiteState";
    // The allocation does not throw. If it fails, mPreviewBus and mChildren[1] are both null, and
    // the methods that use them test for that. The unique_ptr owns the bus; mChildren[1] is only a
    // second pointer to it for routing.
    mPreviewBus.reset(new (std::nothrow) CFrFeaturePreviewBus(did, CFrameID(fid, 1), mSuite));
    mChildren[1] = mPreviewBus.get();
}

// Defined here rather than in the header, where the preview bus is only declared: unique_ptr needs
// the complete type to delete it.
CFrFeatureSuiteState::~CFrFeatureSuiteState() = default;

// ---- delivery ----

uint32_t CFrFeatureSuiteState::deliver(CFrameMsg& msg) {
    // The depth selects which tier of the target identifier this object reads. At that tier 0
    // means this object, 1 the preview bus, and 2 or more has no child.
    const uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        framemsg::reportTierDepthOutOfBounds();
        return processMsg(msg);
    }
    const uint16_t tier = msg.mTargetFID.mTier[depth];
    if (tier == 0) return processMsg(msg);
    if (tier >= 2) {
        // A registration with a tier that is out of bounds gets the same error code as other
        // messages, but without the report.
        if (msg.mOpType == kIOCOpTypeRegister) return kIOCTargetTIDOutOfBounds;
        framemsg::reportTargetTIDOutOfBounds(msg, getName());
        return kIOCTargetTIDOutOfBounds;
    }
    if (!mChildren[1]) {
        framemsg::reportTargetPointerNull(msg, getName());
        return kIOCTargetPointerNULL;
    }
    const uint32_t result = mChildren[1]->deliver(msg);
    // A descendant registered below the preview bus, so its device identifier is noted with the
    // frame identifier that reached it. routeBySubMap later uses this entry to find the way by
    // device identifier alone. The caller sees kIOCRegisterSubMapOnly in place of plain success.
    if (msg.mOpType == kIOCOpTypeRegister && result == kIOCSuccess) {
        addSubMapEntry(msg.mTargetDID, msg.mTargetFID);
        return kIOCRegisterSubMapOnly;
    }
    return result;
}

uint32_t CFrFeatureSuiteState::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        // A set without its set data cannot be applied.
        if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
        uint32_t result;
        int32_t abortKind;
        {
            CSyncGuard guard(mMutex, INFINITE);
            // Cleared before the set so that a kind left by a direct call of setAbs cannot trigger
            // an abort here. It is copied and cleared again under the same lock, because another
            // set could change it once the mutex is free.
            mPendingAbort = kNoFileKind;
            result = setParamValue(msg.mSetData);
            abortKind = mPendingAbort;
            mPendingAbort = kNoFileKind;
        }
        // Outside the mutex: the abort notice passes the directory's lock,
        // under which the directory may post a status text to this object.
        if (abortKind != kNoFileKind) abortFileOperations(abortKind);
        return result;
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = getParamObject(msg.mPID, msg.mTargetDID.getIDValue(), msg.mCPID);
        // A null parameter is the only sign of failure, so a PID that getParamObject does not
        // answer ends as kIOCFail.
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        return processCustomAction(msg);
    default:
        return routeBySubMap(msg);
    }
}

uint32_t CFrFeatureSuiteState::processCustomAction(CFrameMsg& msg) {
    const int16_t code = msg.mCustomAction;
    // Decoded for every action, though only the text actions 1 to 4 use it. Actions that set a
    // disk status take their value from mArg[0] instead.
    const int64_t seconds = durationOf(msg);
    switch (code) {
    case 0:
        setAllDiskStatus(int16_t(msg.mArg[0]));
        return kIOCSuccess;
    case 1:
        setStatusMessageForAll(msg.mText, seconds);
        return kIOCSuccess;
    case 2:
        setStatusMessageForCPID(msg.mCPID, msg.mText, seconds);
        return kIOCSuccess;
    case 3:
        setDiskStatusMessageForAll(msg.mText, seconds);
        return kIOCSuccess;
    case 4:
        setDiskStatusMessageForCPID(msg.mCPID, msg.mText, seconds);
        return kIOCSuccess;
    // Accepted without effect. No row of the table has action 13, so without this case it would be
    // reported as unsupported.
    case 13:
        return kIOCSuccess;
    default:
        break;
    }
    // The remaining codes are looked up in the table: action 9, for example, finds index 6, the
    // kPIDEMemDiskStatus row.
    const int index = diskStatusIndexOfAction(code);
    if (index < 0) {
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported kIOCOpTypeOpActionCustom ="
                  << code << std::endl;
        return kIOCProcessMsgOpNotSupported;
    }
    // The internal senders report progress: no abort from here.
    mDiskStatus[index]->setWrapped(int16_t(msg.mArg[0]));
    return kIOCSuccess;
}

// Takes the operation types that processMsg does not handle itself. The target is found by device
// identifier, so only devices noted by an earlier registration can be reached.
uint32_t CFrFeatureSuiteState::routeBySubMap(CFrameMsg& msg) {
    auto it = mSubMap.find(msg.mTargetDID.getIDValue());
    if (it == mSubMap.end()) return kIOCOpTypeNotSupported;
    uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        std::cout << "ERROR: tier depth is out of bounds, returning root tier" << std::endl;
        depth = 0;
    }
    const uint16_t tier = it->second.mTier[depth];
    if (tier >= 2) return kIOCTargetTIDOutOfBounds;
    // The registered frame identifier replaces the one in the message, so that the child routes by
    // the path that worked at registration. A tier out of bounds returns before this and leaves
    // the message unchanged.
    msg.mTargetFID = it->second;
    if (!mChildren[tier]) return kIOCTargetPointerNULL;
    return mChildren[tier]->deliver(msg);
}

void CFrFeatureSuiteState::addSubMapEntry(const CDeviceID& did, const CFrameID& fid) {
    mSubMap.emplace(did.getIDValue(), fid);
}

// ---- sets ----

int CFrFeatureSuiteState::diskStatusIndexOfPID(uint16_t pid) {
    for (int i = 0; i < kNumDiskStatuses; ++i)
        if (kDiskStatusRows[i].pid == pid) return i;
    return -1;
}

// Actions 0 to 4 and 13 never get here from processCustomAction, which handles them first. Give a
// new row an action outside those codes and unique in the table, since the first match wins.
int CFrFeatureSuiteState::diskStatusIndexOfAction(int16_t action) {
    for (int i = 0; i < kNumDiskStatuses; ++i)
        if (kDiskStatusRows[i].action == action) return i;
    return -1;
}

uint32_t CFrFeatureSuiteState::setParamValue(CPISetData* setData) {
    if (!setData) return kIOCFail;
    uint16_t answer;
    switch (setData->mSetCommand) {
    case kSetCmdAbs:
        answer = setAbs(setData);
        break;
    case kSetCmdRel:
        answer = setRel(setData);
        break;
    case kSetCmdDetent:
        answer = setDetent(setData);
        break;
    case kSetCmdFactoryDefault:
    case kSetCmdFactoryDefaultAlt:
        answer = setToFactoryDefault(setData);
        break;
    case kSetCmdToggle:
        answer = setToggle(setData);
        break;
    default:
        std::cout << "ERROR: " << getName() << "::setParamValue() called with unknown set command "
                  << setData->mSetCommand << std::endl;
        return kIOCFail;
    }
    // Only 0xFFFF counts as a failure. Any other answer becomes kIOCSuccess, including the 0 of a
    // setter that merely writes a console line.
    return answer == 0xFFFF ? kIOCFail : kIOCSuccess;
}

uint16_t CFrFeatureSuiteState::setAbs(CPISetData* setData) {
    if (!setData) return 0xFFFF;
    const uint16_t pid = setData->mPID;
    const int index = diskStatusIndexOfPID(pid);
    if (index >= 0) {
        // The value is stored before the abort test, which needs both the stored status and the
        // raw request. The kind is only noted: a panel setting kPIDEMemDiskStatus to 5 leaves 2 in
        // mPendingAbort, and processMsg then calls abortFileOperations(2). Rows with kNoFileKind
        // note nothing.
        mDiskStatus[index]->setAbs(setData);
        const int32_t kind = kDiskStatusRows[index].fileKind;
        // Only a panel that asked for the abort value itself aborts; an
        // out-of-range value that wraps there does not.
        if (kind != kNoFileKind && mDiskStatus[index]->get() == kDiskStatusAbort &&
            int16_t(setData->getUInt16()) == kDiskStatusAbort)
            mPendingAbort = kind;
        return 0;
    }
    if (pid == kPIDSuiteAssignStatus) {
        mSuiteAssignStatus.setAbs(setData);
        return 0;
    }
    if (pid == kPIDHoldInputs) {
        mHoldInputs.setAbs(setData);
        return 0;
    }
    // Preview bus PIDs count as handled even when there is no bus; the set then has no effect.
    if (CFrFeaturePreviewBus::isPreviewBusPID(pid)) {
        if (mPreviewBus) mPreviewBus->setAbs(setData);
        return 0;
    }
    return 0xFFFF;
}

uint16_t CFrFeatureSuiteState::setRel(CPISetData* setData) {
    if (!setData) return 0;
    if (CFrFeaturePreviewBus::isPreviewBusPID(setData->mPID)) {
        if (mPreviewBus) mPreviewBus->setRel(setData);
        return 0;
    }
    // The stream is switched back to decimal before the PID, because the hex setting would
    // otherwise stay on for everything printed to std::cout afterwards.
    std::cout << "ERROR:Unsupported CFrFeatureSuiteState.setRel call with device=" << std::hex
              << setData->mDeviceID.getIDValue() << std::dec << ", PID=" << setData->mPID << std::endl;
    return 0;
}

uint16_t CFrFeatureSuiteState::setDetent(CPISetData*) {
    std::cout << "Error: Call to CFrFeatureSuiteState::setDetente() not suppported" << std::endl;
    return 0;
}

uint16_t CFrFeatureSuiteState::setToFactoryDefault(CPISetData*) {
    std::cout << "Error: Call to CFrFeatureSuiteState::setToFactoryDefault() not suppported" << std::endl;
    return 0;
}

uint16_t CFrFeatureSuiteState::setToggle(CPISetData*) {
    std::cout << "Error: Call to CFrFeatureSuiteState::setToggle() not suppported" << std::endl;
    return 0;
}

void CFrFeatureSuiteState::setSuiteAssignStatus(uint16_t status) {
    CSyncGuard guard(mMutex, INFINITE);
    // Widening from unsigned keeps large values positive: 0xFFFF reaches the wrap as 65535, not as
    // -1.
    mSuiteAssignStatus.setWrapped(int32_t(status));
}

uint16_t CFrFeatureSuiteState::getSuiteAssignStatus() const { return uint16_t(mSuiteAssignStatus.get()); }

int16_t CFrFeatureSuiteState::getDiskStatus(uint16_t pid) const {
    const int index = diskStatusIndexOfPID(pid);
    // The -1 cannot be mistaken for a status, as the lower bound given to each disk status is 0.
    return index < 0 ? int16_t(-1) : mDiskStatus[index]->get();
}

// Skips the user transitions and user remote aux rows. Because it bypasses setAbs, writing
// kDiskStatusAbort this way shows the value but aborts no file operation.
void CFrFeatureSuiteState::setAllDiskStatus(int16_t value) {
    for (int i = 0; i < kNumDiskStatuses; ++i)
        if (kDiskStatusRows[i].inActionZero) mDiskStatus[i]->setWrapped(value);
}

// ---- lookups ----

CParam* CFrFeatureSuiteState::getParamObject(uint16_t pid, uint32_t deviceValue, int16_t cpid) {
    // Preview bus PIDs are tested first and answered by the bus, the only user of deviceValue. The
    // control point matters for the bus and the two texts; the other parameters are shared by all
    // panels.
    if (CFrFeaturePreviewBus::isPreviewBusPID(pid))
        return mPreviewBus ? mPreviewBus->getParamByPID(pid, deviceValue, cpid) : nullptr;
    // The user-remote-aux status is set by custom action 14 and by panels but
    // not answered here.
    const int index = diskStatusIndexOfPID(pid);
    if (index >= 0) return pid == kPIDUserRemoteAuxDiskStatus ? nullptr : mDiskStatus[index].get();
    if (pid == kPIDSuiteAssignStatus) return &mSuiteAssignStatus;
    if (pid == kPIDHoldInputs) return &mHoldInputs;
    if (pid == kPIDStatusMessage) return mStatusMessage.elementForCPID(cpid);
    if (pid == kPIDDiskStatusMessage) return mDiskStatusMessage.elementForCPID(cpid);
    return nullptr;
}

// ---- texts ----

void CFrFeatureSuiteState::setText(CPIDParam<CParamCPIDString>& member, bool forAll, int16_t cpid,
                                   const std::string& text, int64_t seconds) {
    // Converted once, before the lock, and shared by every copy: 5 seconds become 5000000
    // microseconds. The sign survives the conversion, so the test in the lambda still tells a real
    // display time from 0 or less.
    const int64_t t = displayMicroseconds(seconds);
    auto give = [&text, t](CParamCPIDString& copy) {
        if (t > 0) {
            copy.setForCPID(text, t);
        } else {
            copy.setText(text);
        }
    };
    CSyncGuard guard(mMutex, INFINITE);
    if (forAll) {
        member.forEachCopy(give);
        // Only the status message is remembered, and only when it went to all. The seconds are
        // kept as posted, neither converted nor saturated.
        if (&member == &mStatusMessage) {
            mLastTextForAll = text;
            mLastSecondsForAll = seconds;
        }
    } else {
        // The lambda runs on one control point's copy while the mutex is held, as it does for all
        // copies above.
        member.withElementForCPID(cpid, give);
    }
}

void CFrFeatureSuiteState::setStatusMessageForAll(const std::string& text, int64_t seconds) {
    setText(mStatusMessage, true, -1, text, seconds);
}

void CFrFeatureSuiteState::setStatusMessageForCPID(int16_t cpid, const std::string& text, int64_t seconds) {
    setText(mStatusMessage, false, cpid, text, seconds);
}

void CFrFeatureSuiteState::setDiskStatusMessageForAll(const std::string& text, int64_t seconds) {
    setText(mDiskStatusMessage, true, -1, text, seconds);
}

void CFrFeatureSuiteState::setDiskStatusMessageForCPID(int16_t cpid, const std::string& text, int64_t seconds) {
    setText(mDiskStatusMessage, false, cpid, text, seconds);
}

std::string CFrFeatureSuiteState::getStatusMessage() const {
    // The cast is needed because locking changes the mutex while this method is const. The text is
    // returned as a copy, so it stays valid after the lock is released.
    CSyncGuard guard(const_cast<CMutex&>(mMutex), INFINITE);
    return mLastTextForAll;
}

int64_t CFrFeatureSuiteState::getStatusSeconds() const {
    CSyncGuard guard(const_cast<CMutex&>(mMutex), INFINITE);
    return mLastSecondsForAll;
}

// ---- file operations ----

void CFrFeatureSuiteState::abortFileOperations(int32_t fileKind) {
    // Works in two steps: a message that stops the transfer, then a direct call that drops queued
    // jobs. The message carries no file kind; only the second step is limited to one.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeAbortFileOps;
    msg.mSourceFID = mFrameID;
    msg.mTargetDID = CDeviceID(kDIDSystem, 4, 0, 0);
    msg.mSenderDID = mDID;
    msg.mLogicalSenderDID = CDeviceID();
    ResourceMgr* facade = ResourceMgr::instance();
    // Without a facade the result is preset to an error, so the failure is printed and neither
    // step takes place.
    const uint32_t result = facade ? facade->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess)
        std::cout << "ERROR: CFrFeatureSuiteState::abortFileOperations IOC returned result = " << result
                  << std::endl;
    // Runs even when the message failed, so the queued jobs are dropped whatever the hub answered.
    if (facade) facade->abortFileKind(uint32_t(fileKind), mSuite);
}

namespace {

// The caller fills in the sender or control point first; the rest is set here. The duration goes
// into mArg[1] and mArg[2], the places durationOf reads, so the two must change together. The
// delivery result is ignored, and without a facade the text is dropped.
void postToSuiteOne(CFrameMsg& msg, int16_t action, const std::string& text, uint32_t low, uint32_t high) {
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mLogicalSenderDID = CDeviceID();
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    msg.mArg[1] = low;
    msg.mArg[2] = high;
    msg.mArgType = kTypePair64;
    ResourceMgr* facade = ResourceMgr::instance();
    if (facade) facade->deliver(msg);
}

}  // namespace

void CFrFeatureSuiteState::postDiskStatusMessage(const CDeviceID& sender, const std::string& text,
                                                 uint32_t durationLow, uint32_t durationHigh) {
    CFrameMsg msg;
    msg.mSenderDID = sender;
    // Action 3 leads to setDiskStatusMessageForAll in the receiving object, which reads the
    // duration as seconds.
    postToSuiteOne(msg, 3, text, durationLow, durationHigh);
}

void CFrFeatureSuiteState::postDiskStatusMessageForCPID(int16_t cpid, const std::string& text,
                                                        uint32_t durationLow, uint32_t durationHigh) {
    CFrameMsg msg;
    // Action 4 picks the text copy by this field, so it must be set before posting.
    msg.mCPID = cpid;
    postToSuiteOne(msg, 4, text, durationLow, durationHigh);
}
