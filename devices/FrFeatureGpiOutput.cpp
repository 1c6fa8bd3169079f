/*
 * Fires a GPI output's pulse when a register recall, a passing keyframe or a panel event asks for
 * it. Recalls and keyframes first load the trigger point and fire only if it is on, while the
 * event goes straight to fireOutput. Firing then asks for the enable state and the duration with
 * messages sent through the installed links, and passes the pulse to the same links. Suite
 * messages move the keyframe sublevel between suites, with mSuite and mReleased recording where it
 * stands.
 */
#include "devices/FrFeatureGpiOutput.h"

#include <atomic>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "nv/PIEventData.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
constexpr uint16_t kChildCount = 2;

CGpiOutputLinks gDefaultLinks;
// Shared by all outputs and not owned: a replacement must outlive its use here, and
// setLinks(nullptr) returns to the default object.
std::atomic<CGpiOutputLinks*> gLinks{&gDefaultLinks};

CGpiOutputLinks& links() { return *gLinks.load(std::memory_order_acquire); }

// A get-parameter question from the output; true with the answer in mArg[0]
// only when it was delivered and the target knew the parameter.
bool askValue(const CDeviceID& sender, uint16_t pid, const CDeviceID& target, uint32_t& value) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mPID = pid;
    msg.mTargetDID = target;
    msg.mSenderDID = sender;
    msg.mArg[0] = 0;
    msg.mArgType = 0;
    // Preset to failure, so a delivery that succeeds without a handler clearing the status to 0 is
    // not mistaken for an answer of 0.
    msg.mHandlerStatus = 1;
    if (links().deliver(msg) != kIOCSuccess || msg.mHandlerStatus != 0) return false;
    value = msg.mArg[0];
    return true;
}

}  // namespace

int CGpiOutputLinks::findCUItem(uint32_t did, uint32_t& logical) {
    ResourceMgr* router = ResourceMgr::instance();
    logical = 0xFFFFFFFFu;
    return router ? router->findCUItem(did, logical) : 0;
}

uint32_t CGpiOutputLinks::deliver(CFrameMsg& msg) {
    ResourceMgr* router = ResourceMgr::instance();
    return router ? router->deliver(msg) : kIOCTargetPointerNULL;
}

void CGpiOutputLinks::setPulse(int output, uint16_t fields) {
    if (CMainHal* hal = CMainHal::getInstance()) hal->setGpiOutputPulse(output, fields);
}

void CFrFeatureGpiOutput::setLinks(CGpiOutputLinks* replacement) {
    gLinks.store(replacement ? replacement : &gDefaultLinks, std::memory_order_release);
}

// The sublevel is declared before the trigger point, so it is built first and destroyed last; the
// trigger point is attached to the sublevel's pages and must not outlive them. A device ID of
// another kind gives number 0.
CFrFeatureGpiOutput::CFrFeatureGpiOutput(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "GpiOutput"),
      mGpiNumber(did.getKind() == kDIDGPIOut ? did.getIDValue() & 0xFFu : 0),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mTriggerPoint(kPIDTriggerPoint, false),
      mChildren{nullptr, &mSublevel} {
    mName = "CFrFeatureGpiOutput";
    mTriggerPoint.attach(mSublevel.getPages());
    mObjMap.registerObj(did, &mTriggerPoint, this);
    mObjMap.registerEvent(did.getIDValue(), this);
}

// Takes the output and its trigger point out of the object map while both still exist, so the map
// is not left with pointers to destroyed members.
CFrFeatureGpiOutput::~CFrFeatureGpiOutput() {
    mObjMap.unregisterEvent(getDID().getIDValue());
    mObjMap.unregisterObj(kPIDTriggerPoint, getDID());
}

// ---- messages ----

uint32_t CFrFeatureGpiOutput::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureGpiOutput::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int16_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        return answerEventObject(msg);
    case kIOCOpTypeSuiteAssignment:
        assignSuite(int(msg.mArg[0] & 0xFFFFu));
        return kIOCSuccess;
    case kIOCOpTypeLogicalDIDAssigned:
        releaseSuite();
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        // mArg[1] the assigned flag, mArg[2] the suite index.
        mSuite = int(msg.mArg[2] & 0xFFFFu);
        mReleased = msg.mArg[1] == 0;
        // This path sets the suite fields directly and leaves the sublevel to act on the same
        // message, without the release and assign calls that assignSuite makes.
        return mSublevel.processMsg(msg);
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCProcessMsgOpNotSupported;
    }
}

// Releases the old suite before taking the new one. Going from suite 0 to 1 calls suiteRelease(0),
// then suiteAssign(1); a first assignment skips the release because mReleased starts true, and
// repeating the current suite does nothing.
void CFrFeatureGpiOutput::assignSuite(int suite) {
    if (suite == mSuite && !mReleased) return;
    if (!mReleased) mSublevel.suiteRelease(uint32_t(mSuite));
    mSuite = suite;
    mReleased = false;
    mSublevel.suiteAssign(uint32_t(suite));
}

void CFrFeatureGpiOutput::releaseSuite() {
    // The flag makes a second release a no-op, so the sublevel is not released twice for one
    // assignment.
    if (!mReleased) mSublevel.suiteRelease(uint32_t(mSuite));
    mReleased = true;
}

void CFrFeatureGpiOutput::enjoyEvent(CpiEventData* eventData) {
    if (eventData != nullptr && eventData->mEventID == kFireEvent) fireOutput();
}

// ---- firing ----

void CFrFeatureGpiOutput::fireOutput() {
    if (!getEnableState()) return;
    const uint32_t fields = getTriggerDuration();
    // When the duration query fails the count is 0, and that 0 is still handed on to setPulse.
    links().setPulse(int(mGpiNumber), uint16_t(fields));
}

bool CFrFeatureGpiOutput::getEnableState() {
    uint32_t logical = 0;
    // A directory result of 0 means disabled, and the suite profile is not asked.
    if (links().findCUItem(getDID().getIDValue(), logical) == 0) return false;
    // The profile entry is addressed by the low four bits of the logical number, so logical 18
    // selects entry 2. The duration query uses the physical mGpiNumber instead.
    const CDeviceID entry(kDIDSuiteProfileForDevice, CDeviceID(kDIDGPIOut, logical & 0xFu, 0));
    uint32_t enabled = 0;
    if (!askValue(getDID(), kPIDGpiOutEnable, entry, enabled)) {
        std::cout << "ERROR in getting GPI Out enable state" << std::endl;
        return false;
    }
    return enabled != 0;
}

uint32_t CFrFeatureGpiOutput::getTriggerDuration() {
    const CDeviceID config(kDIDSystemConfigForDevice, CDeviceID(kDIDGPIOut, mGpiNumber, 0));
    uint32_t fields = 0;
    if (!askValue(getDID(), kPIDGpiOutDuration, config, fields)) {
        std::cout << "ERROR in getting trigger duration" << std::endl;
        return 0;
    }
    return fields;
}

// ---- E-MEM ----

void CFrFeatureGpiOutput::recallFromRequest(const CEMemRecallRequest& request) {
    if (request.mLeave) return;
    if (request.mTransition) {
        if (request.mCut1 || request.mCut2) recallRegister(request.mTarget);
        return;
    }
    const CEMemReg& keyframe = request.mSource;
    // Each keyframe fires once, however many fields pass it.
    if (keyframe.mRegister == mLastRegister.mRegister && keyframe.mPage == mLastRegister.mPage) return;
    mTriggerPoint.recallFromRequest(request);
    if (mTriggerPoint.get()) fireOutput();
    // Recorded even when the trigger point is off, so a silent keyframe is not recalled again on
    // every field.
    mLastRegister = keyframe;
}

void CFrFeatureGpiOutput::learnRegister(const CEMemLearnRequest& request) {
    mTriggerPoint.learnRegister(request);
    // A register just stored counts as already handled, so the next keyframe request for it does
    // not fire the output.
    if (request.mCode == CEMemLearnRequest::kStore) mLastRegister = request.mRegister;
}

// Has no duplicate check: recalling the same register twice fires twice if its trigger point is
// on.
void CFrFeatureGpiOutput::recallRegister(const CEMemReg& reg) {
    mTriggerPoint.recallRegister(reg);
    if (mTriggerPoint.get()) fireOutput();
}

void CFrFeatureGpiOutput::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    mTriggerPoint.copyRegister(from, to);
}

void CFrFeatureGpiOutput::swapWithUserDefault(const CEMemReg& reg) { mTriggerPoint.swapWithUserDefault(reg); }

void CFrFeatureGpiOutput::swapCurrentWithUserDefault() { mTriggerPoint.swapCurrentWithUserDefault(); }

void CFrFeatureGpiOutput::workingBuffer(int mode) {
    // Other modes are dropped without a report and leave the trigger point as it was.
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5) mTriggerPoint.workingBuffer(mode);
}

void CFrFeatureGpiOutput::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegHdrTag>(element, mTriggerPoint);
}

void CFrFeatureGpiOutput::readRegisterXml(CNVXmlNodeRef element) {
    // Loading only restores the stored trigger point; it does not fire the output.
    loadRegParam<CRegHdrTag>(element, mTriggerPoint);
}

void CFrFeatureGpiOutput::getLabel(std::string& label) { label = "GPI " + std::to_string(mGpiNumber + 1); }
