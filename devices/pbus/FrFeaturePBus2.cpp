/*
 * Turns E-MEM learns, recalls, keyframe passes and panel events into commands for one
 * peripheral-bus device. Messages arrive through deliver() and processMsg(), which keep the suite
 * and the enable up to date; E-MEM calls first update the register values and then decide from
 * them what to send. Every command leaves through queueLearn(), queueRecall() or fireTrigger(),
 * which drop it unless a protocol task is attached and the device is enabled. The task pointer,
 * enable and bus address are atomics shared by these paths. mLastRegister links the E-MEM calls,
 * so that a keyframe already handled does not act again.
 */
#include "devices/pbus/FrFeaturePBus2.h"

#include <iostream>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "devices/pbus/PBus2Protocol.h"
#include "emem/RegParamXml.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"

namespace {

constexpr uint16_t kSublevelTier = 1;
constexpr uint16_t kChildCount = 2;

CPBus2DeviceLinks gDefaultLinks;
std::atomic<CPBus2DeviceLinks*> gLinks{&gDefaultLinks};

CPBus2DeviceLinks& links() { return *gLinks.load(std::memory_order_acquire); }

// The low three bits give 0 to 7, so an identifier value ending in binary 101 is device 5. An
// identifier of another kind counts as device 0.
int deviceIndexOf(const CDeviceID& did) {
    return did.getKind() == kDIDPBus2Device ? int(did.getIDValue() & 0x7u) : 0;
}

// The 16 trigger points share one PID, so the suffix tells their names apart; it counts from 1,
// trigger 0 ending in "_1" and trigger 15 in "_16".
std::string triggerPointName(int trigger) {
    return std::string(getPIDName(kPIDTriggerPoint)) + "_" + std::to_string(trigger + 1);
}

}  // namespace

uint32_t CPBus2DeviceLinks::deliver(CFrameMsg& msg) {
    ResourceMgr* router = ResourceMgr::instance();
    return router ? router->deliver(msg) : kIOCTargetPointerNULL;
}

bool CPBus2DeviceLinks::mapToLogicalDID(uint32_t did, uint32_t& logical) {
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->mapToLogicalDID(did, logical);
}

// The replacement stays the caller's and must outlive its use here, as just the pointer is kept.
// The release store pairs with the acquire load in links(), so a thread that sees the pointer also
// sees the finished object.
void CFrFeaturePBus2::setLinks(CPBus2DeviceLinks* replacement) {
    gLinks.store(replacement ? replacement : &gDefaultLinks, std::memory_order_release);
}

// The return value says whether the operation was recognised, not whether it succeeded: a lookup
// that finds nothing returns true with kIOCFail in result, and the caller must not try the message
// elsewhere.
bool pbusContainerOp(CFrFeatureContainer& feature, CFrameMsg& msg, uint32_t& result) {
    ObjMap& objects = feature.getObjMap();
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        result = feature.processRegister(msg);
        return true;
    case kIOCOpTypeSetParam:
        result = feature.setParamValue(msg);
        return true;
    case kIOCOpTypeSetList:
        result = feature.setListValue(msg);
        return true;
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = objects.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        result = msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
        return true;
    case kIOCOpTypeGetListObject:
        msg.mResultList = objects.findList(int16_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        result = msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
        return true;
    case kIOCOpTypeGetEventObject:
        result = feature.answerEventObject(msg);
        return true;
    default:
        return false;
    }
}

// ---- the triggers ----

CPBus2Trigger::CPBus2Trigger(const CDeviceID& did, ObjMap& registry, CAppObj* owner)
    : CFrFeatureXmlBase(did, "Pbus2Trigger", ""), mRegistry(registry), mEnable(kPIDPBus2TriggerEnable, false, false) {
    mName = "CPBus2Trigger";
    mRegistry.registerObj(did, &mEnable, owner);
}

// The map holds the address of mEnable, so the entry has to go first. The registry passed in by
// the device is an inherited member, which outlives the device's own trigger array.
CPBus2Trigger::~CPBus2Trigger() { mRegistry.unregisterObj(kPIDPBus2TriggerEnable, getDID()); }

// ---- the device ----

CFrFeaturePBus2::CFrFeaturePBus2(const CDeviceID& did, const CFrameID& fid, const CDeviceID& configID)
    : CFrFeatureContainer(did, fid),
      CSublevelFeatureIface(did, "Pbus2"),
      mDeviceIndex(deviceIndexOf(did)),
      mConfigID(configID),
      mLearnEnable(kPIDPBus2LearnEnable, false, false),
      mRecallEnable(kPIDPBus2RecallEnable, false),
      mRegisterNumber(kPIDPBus2RegisterNumber, 0, 0, 4096),
      mRecallAtKeyframe(kPIDPBus2RecallAtKeyframe, false),
      mLearnAtKeyframe(kPIDPBus2LearnAtKeyframe, false, false),
      mConfigInfo(kPIDPBus2ConfigInfoDID, true, configID.getIDValue(), 0, 0xFFFFFFFFu),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), mObjMap, this),
      mLastRegister(gEMemRegNone),
      mChildren{nullptr, &mSublevel} {
    mName = "CFrFeaturePBus2";
    // Each trigger has a child identifier under which two objects are registered: the panel's
    // enable, by the CPBus2Trigger itself, and the trigger point, here.
    for (int t = 0; t < kNumTriggers; ++t) {
        const CDeviceID child = CDeviceID::makePBus2ChildID(did, uint32_t(t));
        mTriggers[t].reset(new CPBus2Trigger(child, mObjMap, this));
        mTriggerPoints[t].reset(new CNamedRegBool(kPIDTriggerPoint, false, triggerPointName(t)));
        mTriggerPoints[t]->attach(mSublevel.getPages());
        mObjMap.registerObj(child, mTriggerPoints[t].get(), this);
    }
    // Attached in the body because mSublevel is declared after these values and does not exist yet
    // when they are constructed. The learn enables are plain parameters without register storage
    // and are not attached.
    mRecallEnable.attach(mSublevel.getPages());
    mRegisterNumber.attach(mSublevel.getPages());
    mRecallAtKeyframe.attach(mSublevel.getPages());
    mObjMap.registerObj(did, &mLearnEnable, this);
    mObjMap.registerObj(did, &mRecallEnable, this);
    mObjMap.registerObj(did, &mRegisterNumber, this);
    mObjMap.registerObj(did, &mRecallAtKeyframe, this);
    mObjMap.registerObj(did, &mLearnAtKeyframe, this);
    mObjMap.registerObj(did, &mConfigInfo, this);
    mObjMap.registerEvent(did.getIDValue(), this);
}

CFrFeaturePBus2::~CFrFeaturePBus2() {
    // Detaching comes first, so the task's count of attached devices drops before the device is
    // taken apart.
    attachProtocol(nullptr);
    mObjMap.unregisterEvent(getDID().getIDValue());
    for (uint16_t pid : {kPIDPBus2LearnEnable, kPIDPBus2RecallEnable, kPIDPBus2RegisterNumber,
                         kPIDPBus2RecallAtKeyframe, kPIDPBus2LearnAtKeyframe, kPIDPBus2ConfigInfoDID})
        mObjMap.unregisterObj(pid, getDID());
    // Just the trigger points: the trigger enables under the same child identifiers are
    // unregistered by the CPBus2Trigger destructors.
    for (int t = 0; t < kNumTriggers; ++t)
        mObjMap.unregisterObj(kPIDTriggerPoint, CDeviceID::makePBus2ChildID(getDID(), uint32_t(t)));
}

// ---- the bus ----

void CFrFeaturePBus2::attachProtocol(PBus2Protocol* task) {
    // The exchange takes the old task out in one step, so it is told of the detach once. Attaching
    // the same task again detaches and reattaches it, which keeps its count balanced.
    if (PBus2Protocol* old = mProtocol.exchange(nullptr)) old->markDeviceDetached(mDeviceIndex);
    if (!task) return;
    mProtocol.store(task);
    task->markDeviceAttached(mDeviceIndex);
}

// The address is read when a command is queued, so a change counts from the next command on.
bool CFrFeaturePBus2::setDeviceAddress(uint16_t address) {
    if (address > PBus2Protocol::kMaxAddress) return false;
    mAddress.store(address);
    return true;
}

// The pointer is loaded once, so the test and the call use the same task even if attachProtocol()
// changes it in between. A command refused here is not kept for later.
void CFrFeaturePBus2::queueLearn(uint16_t reg) {
    PBus2Protocol* task = mProtocol.load();
    if (task && mEnabled.load()) task->queueLearnCommand(mAddress.load(), reg);
}

void CFrFeaturePBus2::queueRecall(uint16_t reg) {
    PBus2Protocol* task = mProtocol.load();
    if (task && mEnabled.load()) task->queueRecallCommand(mAddress.load(), reg);
}

void CFrFeaturePBus2::fireTrigger(int trigger) {
    PBus2Protocol* task = mProtocol.load();
    if (trigger < 0 || trigger >= kNumTriggers) return;
    // A trigger the panel has not enabled stays off the line.
    if (!mTriggers[trigger]->getEnable().get()) return;
    if (task && mEnabled.load()) task->queueTriggerCommand(mAddress.load(), uint16_t(trigger));
}

// A trigger needs both its recalled point and its panel enable. With points 1 and 4 on and the
// enable of 4 off, just trigger 1 is queued.
void CFrFeaturePBus2::fireTriggersOn() {
    for (int t = 0; t < kNumTriggers; ++t)
        if (mTriggerPoints[t]->get()) fireTrigger(t);
}

// ---- messages ----

uint32_t CFrFeaturePBus2::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kChildCount,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Asks the suite profile directly instead of waiting for a kActionDeviceEnable message. When this
// fails, mEnabled keeps its value, which is true from construction on.
bool CFrFeaturePBus2::fetchEnable() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mPID = kPIDPBus2DeviceEnable;
    // The identifier is the profile kind in the top byte with the device index in the low four
    // bits; device 5 gives the kind followed by 0x000005.
    msg.mTargetDID = CDeviceID((uint32_t(kDIDPBus2DeviceProfile) << 24) | (uint32_t(mDeviceIndex) & 0xFu));
    msg.mSenderDID = getDID();
    msg.mArgType = 0;
    // Preset to failure, so that a delivery that returns success without a handler clearing the
    // status is not taken for an answer.
    msg.mHandlerStatus = 1;
    if (links().deliver(msg) != kIOCSuccess || msg.mHandlerStatus != 0) return false;
    mEnabled.store(msg.mArg[0] != 0);
    return true;
}

// A suite held already is left alone; otherwise the old one is released before the new one is
// assigned. Going from suite 0 to 2 releases 0, then assigns 2; after releaseSuite() there is just
// the assignment, even for the same suite number.
void CFrFeaturePBus2::assignSuite(int suite) {
    if (suite == mSuite && !mReleased) return;
    if (!mReleased) mSublevel.suiteRelease(uint32_t(mSuite));
    mSuite = suite;
    mReleased = false;
    mSublevel.suiteAssign(uint32_t(suite));
}

// The flag keeps a second release from reaching the sublevel. mSuite keeps its number, which is
// why assignSuite() tests mReleased as well.
void CFrFeaturePBus2::releaseSuite() {
    if (!mReleased) mSublevel.suiteRelease(uint32_t(mSuite));
    mReleased = true;
}

uint32_t CFrFeaturePBus2::processMsg(CFrameMsg& msg) {
    uint32_t result = 0;
    if (pbusContainerOp(*this, msg, result)) return result;
    switch (msg.mOpType) {
    case kIOCOpTypeOpActionCustom:
        if (msg.mCustomAction != kActionDeviceEnable) return kIOCProcessMsgOpNotSupported;
        mEnabled.store(msg.mArg[0] != 0);
        return kIOCSuccess;
    case kIOCOpTypeSuiteAssignment:
        assignSuite(int(msg.mArg[0] & 0xFFFFu));
        if (!fetchEnable()) {
            std::cout << "ERROR: FrFeaturePBus2::processMsg suiteAssign notify attempted to fetch a new value "
                         "from suiteProfile and failed"
                      << std::endl;
            // The assignment stands although the enable could not be fetched: the return value
            // stays success and the sender learns of the failure from the handler status.
            msg.mHandlerStatus = 1;
        }
        return kIOCSuccess;
    case kIOCOpTypeLogicalDIDAssigned:
        releaseSuite();
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        // As the resource manager sends it: mArg[1] the assigned flag,
        // mArg[2] the suite index.
        if (msg.mArg[1] == 0) {
            // Just the flags are set in this case, without suiteRelease() or suiteAssign(): the
            // sublevel gets the message itself below.
            mReleased = true;
        } else {
            mSuite = int(msg.mArg[2] & 0xFFFFu);
            mReleased = false;
            if (!fetchEnable())
                std::cout << "ERROR: FrFeaturePBus2::processMsg IOC Ready Set attempted to fetch a new value "
                             "from suiteProfile and failed"
                          << std::endl;
        }
        // The availability the sublevel reports: 1 attached, 2 not.
        msg.mArg[3] = isAttached() ? 1 : 2;
        return mSublevel.processMsg(msg);
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCProcessMsgOpNotSupported;
    }
}

void CFrFeaturePBus2::enjoyEvent(CpiEventData* eventData) {
    if (eventData == nullptr) return;
    switch (eventData->mEventID) {
    case kFireEvent:
        fireTriggersOn();
        return;
    case kLearnEvent:
        queueLearn(mRegisterNumber.get());
        return;
    case kRecallEvent:
        queueRecall(mRegisterNumber.get());
        return;
    default:
        return;
    }
}

// ---- E-MEM ----

template <typename Op>
void CFrFeaturePBus2::eachRegValue(Op op) {
    // The cast to the common interface lets one operation serve both the boolean and the number
    // values. A new register value must be added here to be copied, swapped and buffered, and
    // separately to the learn, recall and XML methods.
    op(static_cast<CRegOpsIface&>(mRecallEnable));
    op(static_cast<CRegOpsIface&>(mRegisterNumber));
    op(static_cast<CRegOpsIface&>(mRecallAtKeyframe));
    for (auto& point : mTriggerPoints) op(static_cast<CRegOpsIface&>(*point));
}

void CFrFeaturePBus2::learnRegister(const CEMemLearnRequest& request) {
    // This command carries the number of the E-MEM register being learned, while the
    // learn-at-keyframe command below carries the peripheral's own register number. Learning
    // register 12 with the number at 300 and both enables on queues a learn of 12, then of 300.
    if (request.mSecondary == 0 && request.mDeviceLearn != 0 && mLearnEnable.get())
        queueLearn(uint16_t(request.mRegister.mRegister));
    mRecallEnable.learnRegister(request);
    mRegisterNumber.learnRegister(request);
    mRecallAtKeyframe.learnRegister(request);
    if (mLearnAtKeyframe.get()) queueLearn(mRegisterNumber.get());
    for (auto& point : mTriggerPoints) point->learnRegister(request);
    // A stored register counts as handled, so recallFromRequest() does not act when that same
    // keyframe comes next.
    if (request.mCode == CEMemLearnRequest::kStore) mLastRegister = request.mRegister;
}

// The values are recalled before they are tested, so the register's own stored settings decide
// what is sent. If register 12 holds both recall enables on and number 300, recalls of 12 and then
// 300 are queued, followed by the triggers whose recalled points are on.
void CFrFeaturePBus2::recallRegister(const CEMemReg& reg) {
    mRecallEnable.recallRegister(reg);
    mRegisterNumber.recallRegister(reg);
    mRecallAtKeyframe.recallRegister(reg);
    if (mRecallEnable.get()) queueRecall(uint16_t(reg.mRegister));
    if (mRecallAtKeyframe.get()) queueRecall(mRegisterNumber.get());
    for (auto& point : mTriggerPoints) point->recallRegister(reg);
    fireTriggersOn();
    mLastRegister = reg;
}

void CFrFeaturePBus2::recallFromRequest(const CEMemRecallRequest& request) {
    if (request.mLeave) return;
    // The values follow every request that is not skipped, including the ones that send nothing.
    // mRecallEnable is left out; it changes in recallRegister().
    for (auto& point : mTriggerPoints) point->recallFromRequest(request);
    mRegisterNumber.recallFromRequest(request);
    mRecallAtKeyframe.recallFromRequest(request);
    if (request.mTransition) {
        // Either cut flag makes the transition a full recall of the target with its commands. A
        // transition without a cut sends nothing.
        if (request.mCut1 || request.mCut2) recallRegister(request.mTarget);
        return;
    }
    const CEMemReg& keyframe = request.mSource;
    // Each keyframe acts once, however many fields pass it.
    if (keyframe.mRegister == mLastRegister.mRegister && keyframe.mPage == mLastRegister.mPage) return;
    if (mRecallAtKeyframe.get()) queueRecall(mRegisterNumber.get());
    fireTriggersOn();
    mLastRegister = keyframe;
}

void CFrFeaturePBus2::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    eachRegValue([&](CRegOpsIface& p) { p.copyRegister(from, to); });
}

void CFrFeaturePBus2::swapWithUserDefault(const CEMemReg& reg) {
    eachRegValue([&](CRegOpsIface& p) { p.swapWithUserDefault(reg); });
}

void CFrFeaturePBus2::swapCurrentWithUserDefault() {
    eachRegValue([](CRegOpsIface& p) { p.swapCurrentWithUserDefault(); });
}

void CFrFeaturePBus2::workingBuffer(int mode) {
    if (mode == 0 || mode == 1 || mode == 2 || mode == 5) eachRegValue([&](CRegOpsIface& p) { p.workingBuffer(mode); });
}

void CFrFeaturePBus2::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegHdrTag>(element, mRecallEnable);
    saveRegParam<CRegHdrTag>(element, mRegisterNumber);
    saveRegParam<CRegHdrTag>(element, mRecallAtKeyframe);
    for (auto& point : mTriggerPoints) saveRegParam<CRegHdrTag>(element, *point);
}

void CFrFeaturePBus2::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegHdrTag>(element, mRecallEnable);
    loadRegParam<CRegHdrTag>(element, mRegisterNumber);
    loadRegParam<CRegHdrTag>(element, mRecallAtKeyframe);
    for (auto& point : mTriggerPoints) loadRegParam<CRegHdrTag>(element, *point);
    // The value is read from where the load put it: the live value for a live target, otherwise
    // the one stored in the target register, since the live value then says nothing about what was
    // loaded.
    const bool loaded = gRegisterTarget.isLive() ? mRecallEnable.get()
                                                 : bool(mRecallEnable.registerValue(gRegisterTarget.getRegRef()));
    mLearnEnable.set(loaded);
    mLearnEnable.countChange();
}

// An unmapped device and logical number 0 both give 0, so callers cannot tell them apart.
uint32_t CFrFeaturePBus2::getLogicalNumber() {
    uint32_t logical = 0;
    if (!links().mapToLogicalDID(getDID().getIDValue(), logical)) return 0;
    return logical & 0xFu;
}

// Device index 2 with logical number 4 reads "PBus wb:3 log:5"; an unmapped device shows "log:1".
void CFrFeaturePBus2::getLabel(std::string& label) {
    label = "PBus wb:" + std::to_string(mDeviceIndex + 1) + " log:" + std::to_string(getLogicalNumber() + 1);
}
