#include "machinecontrol/emem/MachineControlEMemSubLevel.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
constexpr uint16_t kChildCount = 2;
const std::string kNoClip(" ");

// The register's value as the register XML reads it: current when live.
template <class P>
auto targetValue(P& param) -> decltype(param.get())
{
    if (gRegisterTarget.isLive()) return param.get();
    return param.registerValue(gRegisterTarget.getRegRef());
}

bool sameRegister(const CEMemReg& a, const CEMemReg& b) { return a.mRegister == b.mRegister && a.mPage == b.mPage; }

}  // namespace

CMachineControlEMemSubLevel::CMachineControlEMemSubLevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CSublevelFeatureIface(did, "MachCntrolSublevel"),
      CFrFeatureBase(did, fid),
      mReport("CMachineControlEMemSubLevel"),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), registry, this),
      mAssignedLevel(kPIDExtDevAssignedEMemLevelID, true, kNoLevel, 0, 65535),
      mLoad(kPIDExtDevLoad, false, false),
      mPlay(kPIDExtDevPlay, false, false),
      mLastRegister(gEMemRegNone),
      mWaitForDevice(kPIDExtDevWaitForDevice, false),
      mStop(kPIDExtDevStop, false),
      mClipName(kPIDExtDevClipName, kNoClip),
      mTimecode(kPIDExtDevTimeCode, 0, 0, 0xFFFFFFFFu),
      mCueTimecodeMode(0, 0, -32768, 32767, kParamTypeInt16),
      mShuttleRate(kPIDExtDevShuttleRate, 0, -32768, 32767, kParamTypeInt16),
      mCue(kPIDExtDevCue, false),
      mLoopEnable(kPIDExtDevEMemLoopEnable, false),
      mLoopDisable(kPIDExtDevEMemLoopDisable, false),
      mObjMap(registry),
      mChildren{nullptr, &mSublevel}
{
    mName = "CMachineControlEMemSubLevel";
    forEachRegisterParam([this](auto& param) { param.attach(mSublevel.getPages()); });
    mObjMap.registerObj(did, &mAssignedLevel, this);
    mObjMap.registerFeatureObj(did, &mLoad, this);
    mObjMap.registerFeatureObj(did, &mCue, this);
    mObjMap.registerFeatureObj(did, &mPlay, this);
    mObjMap.registerFeatureObj(did, &mWaitForDevice, this);
    mObjMap.registerFeatureObj(did, &mStop, this);
    mObjMap.registerObj(did, &mClipName, this);
    mObjMap.registerObj(did, &mTimecode, this);
    mObjMap.registerFeatureObj(did, &mShuttleRate, this);
    mObjMap.registerFeatureObj(did, &mLoopEnable, this);
    mObjMap.registerFeatureObj(did, &mLoopDisable, this);
    mBuilt = true;
}

CMachineControlEMemSubLevel::~CMachineControlEMemSubLevel()
{
    const CDeviceID did = getDID();
    for (uint16_t pid : {kPIDExtDevAssignedEMemLevelID, kPIDExtDevLoad, kPIDExtDevCue, kPIDExtDevPlay,
                         kPIDExtDevWaitForDevice, kPIDExtDevStop, kPIDExtDevClipName, kPIDExtDevTimeCode,
                         kPIDExtDevShuttleRate, kPIDExtDevEMemLoopEnable, kPIDExtDevEMemLoopDisable}) {
        mObjMap.unregisterObj(pid, did);
    }
}

template <class Op>
void CMachineControlEMemSubLevel::forEachRegisterParam(Op&& op)
{
    op(mClipName);
    op(mTimecode);
    op(mCueTimecodeMode);
    op(mShuttleRate);
    op(mWaitForDevice);
    op(mStop);
    op(mLoopEnable);
    op(mLoopDisable);
    op(mCue);
}

// ---- panel sets ----

uint16_t CMachineControlEMemSubLevel::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    uint16_t result = 0;
    switch (setData->getPID()) {
    case kPIDExtDevLoad:
        result = mLoad.setAbs(setData);
        if (mLoad.get()) {
            std::string clip = kNoClip;
            mLoad.apply(getMachineClipName(clip));
            mClipName.setValue(clip);
        } else {
            mClipName.setValue(kNoClip);
        }
        break;
    case kPIDExtDevCue:
        result = mCue.setAbs(setData);
        if (mCue.get()) {
            uint32_t timecode = 0;
            mCue.apply(getMachineTimecode(timecode));
            mTimecode.apply(timecode);
            mCueTimecodeMode.apply(int16_t(getMachineTimecodeMode()));
        } else {
            mTimecode.apply(0);
            mCueTimecodeMode.apply(0);
        }
        break;
    case kPIDExtDevPlay:
        result = mPlay.setAbs(setData);
        if (mPlay.get()) {
            if (mStop.get()) mStop.apply(false);
            clearTransportExcept(8);
            if (mShuttleRate.get() == 0) mShuttleRate.apply(100);
        } else {
            mShuttleRate.apply(0);
        }
        break;
    case kPIDExtDevShuttleRate:
        result = mShuttleRate.setAbs(setData);
        if (mShuttleRate.get() != 0) {
            mPlay.apply(true);
            if (mStop.get()) mStop.apply(false);
            clearTransportExcept(8);
        } else {
            mPlay.apply(false);
        }
        break;
    case kPIDExtDevStop:
        result = mStop.setAbs(setData);
        if (mStop.get()) {
            if (mPlay.get()) {
                mPlay.apply(false);
                mShuttleRate.apply(0);
            }
            clearTransportExcept(16);
        }
        break;
    case kPIDExtDevEMemLoopEnable:
        result = mLoopEnable.setAbs(setData);
        if (mLoopEnable.get()) mLoopDisable.apply(false);
        break;
    case kPIDExtDevEMemLoopDisable:
        result = mLoopDisable.setAbs(setData);
        if (mLoopDisable.get()) mLoopEnable.apply(false);
        break;
    case kPIDExtDevWaitForDevice:
        result = mWaitForDevice.setAbs(setData);
        break;
    default:
        break;
    }
    return result;
}

void CMachineControlEMemSubLevel::clearTransportExcept(int keep)
{
    if ((keep & 8) == 0 && mPlay.get()) {
        mPlay.apply(false);
        mShuttleRate.apply(0);
    }
    if ((keep & 16) == 0 && mStop.get()) mStop.apply(false);
}

// ---- the machine ----

void CMachineControlEMemSubLevel::recallToMachine(bool selectClipToo)
{
    if (!isMachineAttached()) {
        resetParams();
        return;
    }
    const std::string clip = mClipName.get();
    mLoad.apply(clip != kNoClip);
    if (mCue.get() && mCueTimecodeMode.get() != getMachineTimecodeMode()) warnTimecodeModeMismatch();
    const bool load = mLoad.get();
    const bool cue = mCue.get();
    if (load && cue) {
        cueClip(clip, mTimecode.get());
        if (selectClipToo) selectClip(clip);
    } else if (load) {
        loadClip(clip);
        if (selectClipToo) selectClip(clip);
    } else if (cue) {
        cueToTimecode(mTimecode.get());
    }
    if (mLoopEnable.get()) {
        setLoop(1);
    } else if (mLoopDisable.get()) {
        setLoop(0);
    }
    const int16_t rate = mShuttleRate.get();
    if (rate != 0) {
        mPlay.apply(true);
        if (rate == 100) {
            play(1);
        } else {
            variablePlay(float(rate) * 0.01f, 1);
        }
    } else {
        mPlay.apply(false);
    }
    if (mStop.get()) stop();
}

void CMachineControlEMemSubLevel::warnTimecodeModeMismatch()
{
    const std::string text = "Src Machine " + std::to_string(getMachineNumber()) +
                             " E-Mem Cue Timecode Mode Mismatch (" +
                             CLogicalSrcMachine::timecodeModeName(uint32_t(mCueTimecodeMode.get())) + ")";
    if (ResourceMgr* resources = ResourceMgr::instance()) resources->setStatusMessage(2, text, kWarningSeconds, 0);
    mReport.report(3, "Warning: %s", text.c_str());
}

void CMachineControlEMemSubLevel::resetParams()
{
    mLoad.apply(false);
    mPlay.apply(false);
    mWaitForDevice.apply(false);
    mStop.apply(false);
    mCue.apply(false);
    mLoopEnable.apply(false);
    mLoopDisable.apply(false);
    mClipName.setValue(kNoClip);
    mTimecode.apply(0);
    mCueTimecodeMode.apply(0);
    mShuttleRate.apply(0);
}

void CMachineControlEMemSubLevel::enjoyEvent(CpiEventData* eventData)
{
    if (eventData != nullptr && eventData->mEventID == kResetEvent) resetParams();
}

void CMachineControlEMemSubLevel::levelChanged()
{
    if (!mBuilt) return;
    CEMemLevel* level = mSublevel.getLookup().findLevel();
    uint16_t number = kNoLevel;
    if (isMachineAttached() && level != nullptr) number = uint16_t((level->getDID().getIDValue() >> 4) & 0xFFu);
    mAssignedLevel.apply(number);
}

// ---- register operations ----

void CMachineControlEMemSubLevel::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachRegisterParam([&](auto& param) { param.recallFromRequest(request); });
    if (request.mLeave) return;
    if (request.mTransition) {
        // The machine cannot mix: it takes the target at the switch.
        if (request.mCut1) recallRegister(request.mTarget);
        return;
    }
    // A running effect sends a keyframe's commands once, when it reaches it.
    if (sameRegister(request.mSource, mLastRegister)) return;
    mLastRegister = request.mSource;
    recallToMachine(false);
}

void CMachineControlEMemSubLevel::learnRegister(const CEMemLearnRequest& request)
{
    forEachRegisterParam([&](auto& param) { param.learnRegister(request); });
    mLastRegister = request.mRegister;
}

void CMachineControlEMemSubLevel::recallRegister(const CEMemReg& reg)
{
    forEachRegisterParam([&](auto& param) { param.recallRegister(reg); });
    mLastRegister = reg;
    recallToMachine(true);
}

void CMachineControlEMemSubLevel::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachRegisterParam([&](auto& param) { param.copyRegister(from, to); });
}

void CMachineControlEMemSubLevel::swapWithUserDefault(const CEMemReg& reg)
{
    forEachRegisterParam([&](auto& param) { param.swapWithUserDefault(reg); });
}

void CMachineControlEMemSubLevel::swapCurrentWithUserDefault()
{
    forEachRegisterParam([](auto& param) { param.swapCurrentWithUserDefault(); });
}

void CMachineControlEMemSubLevel::workingBuffer(int mode)
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5) return;
    forEachRegisterParam([mode](auto& param) { param.workingBuffer(mode); });
    mLoad.apply(false);
    mPlay.apply(false);
}

// ---- register XML ----

void CMachineControlEMemSubLevel::writeRegisterXml(CNVXmlNodeRef element)
{
    // A register that loads, cues, plays, waits for and stops nothing keeps
    // its transport elements out of the file.
    const bool transport = targetValue(mClipName) != kNoClip || targetValue(mTimecode) != 0 ||
                           targetValue(mShuttleRate) != 0 || targetValue(mWaitForDevice) || targetValue(mStop);
    if (transport) {
        saveRegStr(element, mClipName);
        saveRegParam<CRegParamTag>(element, mTimecode);
        saveRegParam<CRegParamTag>(element, mCueTimecodeMode);
        saveRegParam<CRegParamTag>(element, mShuttleRate);
        saveRegParam<CRegParamTag>(element, mWaitForDevice);
        saveRegParam<CRegParamTag>(element, mStop);
    }
    saveRegParam<CRegParamTag>(element, mLoopEnable);
    saveRegParam<CRegParamTag>(element, mLoopDisable);
    saveRegParam<CRegParamTag>(element, mCue);
}

void CMachineControlEMemSubLevel::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegStr(element, mClipName);
    loadRegParam<CRegParamTag>(element, mTimecode);
    loadRegParam<CRegParamTag>(element, mCueTimecodeMode);
    loadRegParam<CRegParamTag>(element, mShuttleRate);
    loadRegParam<CRegParamTag>(element, mWaitForDevice);
    loadRegParam<CRegParamTag>(element, mStop);
    loadRegParam<CRegParamTag>(element, mLoopEnable);
    loadRegParam<CRegParamTag>(element, mLoopDisable);
    loadRegParam<CRegParamTag>(element, mCue);
}

// ---- messages ----

uint32_t CMachineControlEMemSubLevel::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CMachineControlEMemSubLevel::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSuiteAssignment: {
        const uint32_t suite = msg.mArg[0] & 0xFFFFu;
        if (suite != mSuite || mReleased) {
            if (!mReleased) mSublevel.suiteRelease(mSuite);
            mSuite = suite;
            mReleased = false;
            mSublevel.suiteAssign(suite);
        }
        return kIOCSuccess;
    }
    case kIOCOpTypeLogicalDIDAssigned:
        if (!mReleased) mSublevel.suiteRelease(mSuite);
        mReleased = true;
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        // mArg[1] the assigned flag, mArg[2] the suite, as the root sends them.
        mSuite = msg.mArg[2] & 0xFFFFu;
        mReleased = msg.mArg[1] == 0;
        return mSublevel.processMsg(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}
