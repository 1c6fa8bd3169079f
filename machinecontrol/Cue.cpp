/*
 * Keeps a suite's cue settings (link, gang, play and active device) as current values and per
 * register, and spreads learn, recall and play over the assignments and machines by frame
 * messages. Panel actions arrive through setAbs and enjoyEvent, frame messages through deliver and
 * processMsg. A recall loads the register, asks the machines who leads their gangs and builds the
 * gang and solo masks; play uses those masks up, so it has an effect just after a recall. The
 * stored values with their empty and changed flags are guarded by mStoreLock, the masks and gang
 * records by the recursive mGangStatusMutex. XML saving and loading work on the register named by
 * the global gRegisterTarget.
 */
#include "machinecontrol/Cue.h"

#include <iostream>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

constexpr int16_t kActionMapperSublevel = 5;
constexpr int16_t kActionCueGang = 34;
constexpr int16_t kActionGangOwner = 36;
constexpr int16_t kActionGangAcknowledge = 38;
constexpr int16_t kActionTakeOver = 46;
constexpr int16_t kActionLearn = 47;
constexpr int16_t kActionRecall = 48;
constexpr int16_t kActionXml = 49;
constexpr int16_t kActionPlay = 50;
constexpr uint32_t kMemberValue = 5;
// Stands in the register argument when the gang that holds at present is wanted rather than a
// stored one. kNoOwner has the same value but is an answer, not a question.
constexpr uint16_t kNow = 0xFFFF;
constexpr uint16_t kNoOwner = 0xFFFF;
// Active devices 1 to this number are used directly as indices into mAssign, so it must not exceed
// kAssignments; 0 means no device.
constexpr uint16_t kActiveDevices = 6;

// Looks the resource manager up on each call, so a cue may exist before the manager does. Until
// then delivery reports an unresolved target, the surface map ID is 0 and file notices are
// dropped.
class ResourceLinks : public CCueLinks {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        ResourceMgr* rm = ResourceMgr::instance();
        return rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    }
    int surfaceMapID(int16_t controlPoint) override {
        ResourceMgr* rm = ResourceMgr::instance();
        return rm ? rm->getSurfaceMapID(controlPoint) : 0;
    }
    void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) override {
        if (ResourceMgr* rm = ResourceMgr::instance()) rm->notifyFileChanged(fileType, variant, number);
    }
};

// Machine 1 is bit 0 and machine 64 is bit 63. Callers must rule out 0 first, for example with
// isMachine, because the shift count would be negative.
uint64_t bit(uint16_t m) { return uint64_t(1) << (m - 1); }

// A null node, an absent parameter and text that does not parse all read as false.
bool readBool(CNVXmlNodeRef node, const char* name) {
    CNVXmlNodeRef found;
    bool value = false;
    if (node.isNull() || !CNVXmlDoc::instance().findChildByAttribute(node, "param", "name", name, found)) return false;
    return nvxml::parseBool(found.node().child_value(), value) && value;
}

void writeParam(CNVXmlNodeRef node, const char* name, const std::string& value) {
    ParamBasicXML param(name, "dAdt", value);
    writeParamBasicXML(node, param);
}

}  // namespace

// One object, built on first use, serves every cue that was given no links of its own.
CCueLinks& CCueLinks::resources() {
    static ResourceLinks links;
    return links;
}

// The set has a single value for all its machines, that of the latest one newly added. A number
// that is no machine, or one already in the set, changes neither the value nor the members.
void CCue::MachineSet::add(uint16_t m, uint32_t v) {
    if (!isMachine(m) || has(m)) return;
    value = v;
    machines |= bit(m);
}

// ---- life ----

CCue::CCue(const CDeviceID& did, const CFrameID& fid, CCueLinks* links)
    : CFrFeatureXmlContainer(did, fid, "Cue", ""),
      mLinks(links ? *links : CCueLinks::resources()),
      mSuite(did.getIDValue() >> 8 & 0xFu),
      mActiveDevice(kPIDCueActiveDeviceSelect, false, 0, 0, kActiveDevices),
      mLink(kPIDCueLinkEnable, false, false),
      mGang(kPIDCueGangEnable, false, false),
      mPlay(kPIDCuePlayEnable, false, false),
      mModuleID(kPIDCueModuleID, false, 0, 0, 65535) {
    mName = "CCue";
    // The map is given the addresses of members, so each object registered here needs its PID in
    // the destructor's list as well.
    mObjMap.registerFeatureObj(did, &mActiveDevice, this);
    mObjMap.registerFeatureObj(did, &mLink, this);
    mObjMap.registerObj(did, &mGang, this);
    mObjMap.registerObj(did, &mPlay, this);
    mObjMap.registerObj(did, &mModuleID, this);
    mObjMap.registerEvent(did.getIDValue(), this);
    for (uint16_t n = 1; n <= kAssignments; ++n) {
        // The suite in the device ID comes from bits 8 to 11 of the cue's own ID: 0x1234 gives 2.
        // mAssign owns the assignment, while mChildren holds a plain pointer used for routing.
        mAssign[n].reset(new CCueAssignment(CDeviceID(kDIDCueDevice, mSuite, n), CFrameID(fid, n), mLinks));
        mChildren[n] = mAssign[n].get();
    }
    mSublevel.reset(new CCurrentMachineEMemSubLevel(did, CFrameID(fid, kSublevelTier), *this, mObjMap));
    mChildren[kSublevelTier] = mSublevel->mailbox();
}

CCue::~CCue() {
    // The routing pointers go first, so none is left pointing at a destroyed assignment or
    // sublevel. The registrations are removed last, while the members they point to still exist.
    for (auto& child : mChildren) child = nullptr;
    mSublevel.reset();
    for (auto& a : mAssign) a.reset();
    mObjMap.unregisterEvent(mDID.getIDValue());
    for (uint16_t pid : {uint16_t(kPIDCueActiveDeviceSelect), uint16_t(kPIDCueLinkEnable), uint16_t(kPIDCueGangEnable),
                         uint16_t(kPIDCuePlayEnable), uint16_t(kPIDCueModuleID)})
        mObjMap.unregisterObj(pid, mDID);
}

// ---- helpers ----

CFrameMsg CCue::machineMessage(uint16_t m, int16_t action, const CDeviceID& sender) {
    // A machine answers in the arguments of the same message, so a caller that needs the reply
    // keeps the message and reads it after delivery, as gangOwner does.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, m, 0);
    msg.mSenderDID = sender;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return msg;
}

// Map IDs 2 to 5 give managers 0 to 3, and 6 starts again at 0. IDs 0 and 1 give -2 and -1,
// because the remainder keeps the sign; setAbs relies on that to skip panels without a manager.
int32_t CCue::panelManagerOf(CCueLinks& links, int16_t controlPoint) {
    return (links.surfaceMapID(controlPoint) - 2) % 4;
}

// The value is 0 after any failure, so a caller may ignore the result and take 0 as the default,
// as readXml does.
bool CCue::readU16ParamNode(CNVXmlNodeRef node, const char* name, uint16_t& value) {
    value = 0;
    CNVXmlNodeRef found;
    if (node.isNull() || !CNVXmlDoc::instance().findChildByAttribute(node, "param", "name", name, found)) return false;
    uint16_t parsed = 0;
    if (!nvxml::parseUInt16(found.node().child_value(), parsed)) return false;
    value = parsed;
    return true;
}

// The delivery result is dropped: a machine that does not answer does not stop the others from
// being sent to. The register is cut to 16 bits.
void CCue::sendToMachine(uint16_t m, int16_t action, uint32_t reg, bool gangFlag) {
    CFrameMsg msg = machineMessage(m, action, mDID);
    msg.mArg[0] = uint16_t(reg);
    msg.mArg[1] = 0;
    msg.mArg[2] = gangFlag ? 1u : 0u;
    mLinks.deliver(msg);
}

// The machine whose gang m belongs to for the register; none when the
// machine does not answer.
uint16_t CCue::gangOwner(uint16_t m, uint32_t reg) {
    CFrameMsg msg = machineMessage(m, kActionGangOwner, mDID);
    msg.mArg[0] = uint16_t(reg);
    // Preset so that a machine which reports success without filling in an owner also reads as
    // having none.
    msg.mArg[1] = kNoOwner;
    if (mLinks.deliver(msg) != kIOCSuccess) return kNoOwner;
    return uint16_t(msg.mArg[1]);
}

// All four values are read under one lock, so a store from another thread cannot leave a mixture
// of old and new.
CCue::Stored CCue::stored(uint32_t reg) {
    const CEMemReg slot(reg, 0);
    std::lock_guard<std::mutex> lock(mStoreLock);
    return {mLink.registerValue(slot), mGang.registerValue(slot), mPlay.registerValue(slot),
            mActiveDevice.registerValue(slot)};
}

void CCue::store(uint32_t reg, const Stored& values) {
    const CEMemReg slot(reg, 0);
    std::lock_guard<std::mutex> lock(mStoreLock);
    mLink.setRegisterValue(slot, values.link);
    mGang.setRegisterValue(slot, values.gang);
    mPlay.setRegisterValue(slot, values.play);
    mActiveDevice.setRegisterValue(slot, values.active);
}

// The none register has no flag and is reported as not empty, which lets a recall of it go on with
// the current values. Other numbers must be below kRegCount. The lock is not recursive, so the
// caller must not hold it.
bool CCue::isRegisterEmpty(uint32_t reg) {
    if (reg == kNoRegister) return false;
    std::lock_guard<std::mutex> lock(mStoreLock);
    return mEmpty.test(reg);
}

// The search starts at reg itself and wraps round to 0, skipping anything from 1000 up. Starting
// at 998 with 998 and 999 taken, it goes on from 0. When no register is free the answer is
// kNoRegister.
uint32_t CCue::nextEmptyRegister(uint32_t reg) {
    const uint32_t start = reg > 999 ? 0 : reg;
    std::lock_guard<std::mutex> lock(mStoreLock);
    for (uint32_t i = 0; i < kRegCount; ++i) {
        const uint32_t r = (start + i) % kRegCount;
        if (r < 1000 && mEmpty.test(r)) return r;
    }
    return kNoRegister;
}

uint64_t CCue::getGangMask() {
    std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
    return mGangMask;
}

uint64_t CCue::getSoloMask() {
    std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
    return mSoloMask;
}

// A number that is no machine gets a blank record instead of an access outside mRecords.
CCue::GangRecord CCue::getGangRecord(uint16_t m) {
    std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
    return isMachine(m) ? mRecords[m] : GangRecord{};
}

// ---- learn, recall, play ----

void CCue::learnCue(uint32_t n) {
    const uint32_t r = normalise(n);
    // Gang is not taken from the panel's setting but worked out anew: it goes on as soon as one
    // assignment has a machine as its gang leader. That is why its stored value is written later
    // than the other three.
    mGang.set(false);
    const bool link = mLink.get();
    {
        const CEMemReg slot(r, 0);
        std::lock_guard<std::mutex> lock(mStoreLock);
        mLink.setRegisterValue(slot, link);
        mPlay.setRegisterValue(slot, mPlay.get());
        mActiveDevice.setRegisterValue(slot, mActiveDevice.get());
    }
    uint64_t leaders = 0;
    for (uint16_t a = 1; a <= kAssignments; ++a) {
        mAssign[a]->learnCue(n, link, false);
        // Asked after the assignment has learned, and for the present gang, since the register
        // being learned is not what defines it.
        const uint16_t g = mAssign[a]->getGangLeader(kNow);
        if (isMachine(g)) {
            leaders |= bit(g);
            mGang.set(true);
        }
    }
    const bool gang = mGang.get();
    {
        std::lock_guard<std::mutex> lock(mStoreLock);
        mGang.setRegisterValue(CEMemReg(r, 0), gang);
    }
    // Every machine first learns without the gang flag; leaders and their members then learn again
    // with it. With machine 3 leading 5, both get two messages and the rest one. mStoreLock is
    // free during the sends, so a delivery that comes back to this cue for stored values does not
    // block.
    for (uint16_t m = 1; m <= kMachines; ++m) sendToMachine(m, kActionLearn, n, false);
    if (gang) {
        for (uint16_t g = 1; g <= kMachines; ++g) {
            if ((leaders & bit(g)) == 0) continue;
            sendToMachine(g, kActionLearn, n, true);
            for (uint16_t m = 1; m <= kMachines; ++m)
                if (m != g && gangOwner(m, kNow) == g) sendToMachine(m, kActionLearn, n, true);
        }
    }
    // Clears the empty flag and marks the register for the next dirty query, once the values are
    // stored and the machines told. A number without a stored register has neither flag.
    if (r < kRegCount) {
        std::lock_guard<std::mutex> lock(mStoreLock);
        mEmpty.set(r, false);
        mChanged[r] = 1;
    }
}

// The caller must hold mGangStatusMutex, as the masks and the records have to change together.
void CCue::resetGangLocked() {
    mGangMask = 0;
    mSoloMask = 0;
    for (GangRecord& record : mRecords) record = GangRecord{};
}

void CCue::recallCue(uint32_t n) {
    const uint32_t r = normalise(n);
    {
        // The previous recall's gangs are dropped before anything else, so an acknowledgement or
        // play arriving meanwhile does not act on them.
        std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
        resetGangLocked();
    }
    // The none register has no stored values: the current ones stay.
    if (r != kNoRegister) {
        const Stored values = stored(r);
        mLink.set(values.link);
        mGang.set(values.gang);
        mPlay.set(values.play);
        mActiveDevice.set(values.active);
    }
    const bool link = mLink.get();
    const bool gang = mGang.get();
    uint64_t gangMask = 0;
    uint64_t soloMask = 0;
    for (uint16_t a = 1; a <= kAssignments; ++a) {
        mAssign[a]->recallCue(n, link, false);
        // With gang off the leader is 0, which is no machine, so each assignment falls through to
        // the solo mask. With gang on, leader 3 sets bit 2 of the gang mask, and an assignment of
        // machine 7 without a leader sets bit 6 of the solo mask. An assignment with neither adds
        // nothing.
        const uint16_t g = gang ? mAssign[a]->getGangLeader(n) : uint16_t(0);
        const uint16_t m = mAssign[a]->getMachineNumber();
        if (isMachine(g))
            gangMask |= bit(g);
        else if (isMachine(m))
            soloMask |= bit(m);
    }
    {
        // The masks are built locally and published here together with the records. The lock is
        // held while messages go out; being recursive, it can be taken again if a machine's
        // acknowledgement comes back on this thread during a send.
        std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
        mGangMask = gangMask;
        mSoloMask = soloMask;
        if (gang) {
            for (uint16_t g = 1; g <= kMachines; ++g) {
                if ((gangMask & bit(g)) == 0) continue;
                GangRecord& record = mRecords[g];
                sendToMachine(g, kActionRecall, n, true);
                // Machine numbers start at 1, so 0 marks a lowest not set yet. Leader 5 with
                // members 2 and 7 starts at 5 and ends at 2.
                if (record.lowest == 0 || g < record.lowest) record.lowest = g;
                record.members.add(g, kMemberValue);
                record.leader = g;
                for (uint16_t m = 1; m <= kMachines; ++m) {
                    if (gangOwner(m, n) != g) continue;
                    sendToMachine(m, kActionRecall, n, true);
                    if (record.lowest == 0 || m < record.lowest) record.lowest = m;
                    record.members.add(m, kMemberValue);
                }
            }
        }
    }
    // Comes after the masks are in place, since play sends to nobody while they are empty.
    if (mPlay.get()) play();
}

// The gang mask holds leaders alone, so a gang's play goes to its leader and not to the members.
// Clearing both masks at the end makes a second play do nothing until the next recall, and makes
// gangAcknowledge ignore what comes later.
void CCue::play() {
    std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
    const uint64_t both = mGangMask | mSoloMask;
    if (both == 0) return;
    for (uint16_t m = 1; m <= kMachines; ++m)
        if ((both & bit(m)) != 0) sendToMachine(m, kActionPlay, 0, false);
    mGangMask = 0;
    mSoloMask = 0;
}

void CCue::gangAcknowledge(uint16_t machine, uint32_t status) {
    std::lock_guard<std::recursive_mutex> lock(mGangStatusMutex);
    if (!mPlay.get() || mGangMask == 0) return;
    uint16_t owner = gangOwner(machine, kNow);
    // A machine that names no owner is treated as its own leader; the mask test that follows then
    // drops it unless it really leads a recalled gang.
    if (owner == kNoOwner) owner = machine;
    if (!isMachine(owner) || (mGangMask & bit(owner)) == 0) return;
    GangRecord& record = mRecords[owner];
    if (status == 1 || status == 2) {
        record.acknowledged.add(machine, record.members.value);
        record.allAcknowledged = 1;
    } else {
        record.acknowledged = record.members;
        record.allAcknowledged = 0;
    }
}

// ---- panels ----

uint16_t CCue::setAbs(CPISetData* set) {
    if (set == nullptr) return 0;
    if (set->mPID == kPIDCueActiveDeviceSelect) {
        const int32_t k = panelManagerOf(mLinks, set->mControlPoint);
        mActiveDevice.setAbs(set);
        // The device is read back from the object after the set, not from the panel's data, and is
        // checked before it is used as an index. Device 0 and panels without a manager select
        // nothing.
        const uint16_t d = mActiveDevice.get();
        if (d >= 1 && d <= kActiveDevices && k >= 0) mAssign[d]->selectFor(k);
    } else if (set->mPID == kPIDCueLinkEnable) {
        mLink.setAbs(set);
    }
    return 0;
}

void CCue::learnOrRecallEvent(CpiEventData* eventData) {
    const uint8_t* data = eventData->getData();
    if (data == nullptr) {
        mReport.report(kReportError, "CUE: Invalid data pointer from CpiEventData!\n");
        return;
    }
    // Two bytes are read high byte first: 0x01 0x2C is register 300. A single byte is the register
    // itself.
    uint32_t reg = eventData->getDataSize() < 2 ? data[0] : uint32_t(data[0]) << 8 | data[1];
    if (eventData->mEventID == kLearnEvent) {
        // Learning to the none register means the next free one after the current: from 41 the
        // search starts at 42, and from 999 or a negative current register it starts at 0.
        if (reg == kNoRegister) {
            const int16_t current = mSublevel->getCurrentRegister();
            reg = nextEmptyRegister(current >= 999 || current < 0 ? 0u : uint32_t(current) + 1);
        }
        // Numbers from 1000 up are not learned from a panel, and the current register then stays
        // as it was.
        if (reg >= 1000) return;
        learnCue(reg);
        mSublevel->setCurrentRegister(int16_t(reg));
        return;
    }
    // A panel's register beyond the stored ones is the E-MEM's 999 before
    // its flag is read.
    const uint32_t r = normalise(reg);
    // An empty register is not recalled. A file notice for it goes out instead, and both the cue's
    // values and the current register stay.
    if (isRegisterEmpty(r)) {
        mLinks.notifyFileChanged(kFileKindCue, mSuite, r);
        return;
    }
    recallCue(reg);
    mSublevel->setCurrentRegister(int16_t(r));
}

void CCue::enjoyEvent(CpiEventData* eventData) {
    if (eventData == nullptr) return;
    switch (eventData->mEventID) {
    case kTakeOverEvent:
        for (uint16_t a = 1; a <= kAssignments; ++a) {
            // The machine is told of the takeover before its assignment moves to the new control
            // point. The assignment moves even when it has no machine.
            const uint16_t m = mAssign[a]->getMachineNumber();
            if (isMachine(m)) {
                CFrameMsg msg = machineMessage(m, kActionTakeOver, mDID);
                mLinks.deliver(msg);
            }
            mAssign[a]->setAssignment(eventData->mControlPoint);
        }
        return;
    case kLearnEvent:
    case kRecallEvent:
        learnOrRecallEvent(eventData);
        return;
    case CCurrentMachineEMemSubLevel::kResetEvent:
        mSublevel->enjoyEvent(eventData);
        return;
    default:
        return;
    }
}

bool CCue::runFeatureTests(CConsoleIO& console) {
    console.printFormat("\nCue Tests  Register:%2d ", int(mSublevel->getCurrentRegister()));
    printIdentity(console);
    return true;
}

// ---- messages ----

uint32_t CCue::deliver(CFrameMsg& msg) {
    // Messages for a lower tier go to the child in the matching slot; the lambda handles those
    // addressed to the cue itself. The slot count is kSublevelTier + 1 because the sublevel sits
    // in the last slot used.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kSublevelTier + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CCue::customAction(CFrameMsg& msg) {
    if (msg.mCustomAction == kActionCueGang) {
        const uint16_t d = mActiveDevice.get();
        if (d >= 1 && d <= kActiveDevices) {
            // The map of 64 machines travels as two 32-bit halves, low half first, so bit 32 of
            // the map is bit 0 of mArg[4]. The high half must be widened before the shift, as
            // shifting a 32-bit value by 32 is undefined.
            const uint64_t machines = uint64_t(msg.mArg[3]) | uint64_t(msg.mArg[4]) << 32;
            mAssign[d]->setDeviceMap(uint16_t(msg.mArg[0]), machines, int16_t(msg.mArg[1]));
        }
        return kIOCSuccess;
    }
    if (msg.mCustomAction == kActionGangAcknowledge) {
        gangAcknowledge(uint16_t(msg.mArg[0]), msg.mArg[1]);
        return kIOCSuccess;
    }
    return kIOCFail;
}

uint32_t CCue::processMsg(CFrameMsg& msg) {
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
        msg.mResultList =
            mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID, uint32_t(msg.mCPID));
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        return answerEventObject(msg);
    case kIOCOpTypeOpActionCustom:
        return customAction(msg);
    // Asking also clears the mark, both under one lock: a second query without a change in between
    // answers 0. A register beyond the stored ones counts as unchanged.
    case kIOCOpTypeNVDirtyQuery: {
        const uint32_t r = msg.mArg[1];
        bool changed = false;
        if (r < kRegCount) {
            std::lock_guard<std::mutex> lock(mStoreLock);
            changed = mChanged[r] != 0;
            mChanged[r] = 0;
        }
        msg.mArgType = kMsgDataByte;
        msg.mArg[0] = changed ? 1 : 0;
        return kIOCSuccess;
    }
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        return saveMessage(msg);
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        return loadMessage(msg);
    case kIOCOpTypeSuiteAssignment:
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet: {
        CFrameMsg notice;
        notice.mOpType = kIOCOpTypeOpActionCustom;
        notice.mCustomAction = kActionMapperSublevel;
        notice.mTargetDID = CDeviceID(kDIDMachineControlMapper, 0, 7, msg.mArg[2] == 1 ? 2u : 0u);
        notice.mSenderDID = mDID;
        // The cast settles which base class address travels in the message, as the receiver gets
        // it as an object pointer and must read it as that same type. The sublevel stays owned by
        // this cue.
        notice.mCustomData = static_cast<CMapperSublevel*>(mSublevel.get());
        notice.mCustomDataType = CMachineControlMapper::kDataTypeObjectPointer;
        notice.mResolveTarget = 1;
        notice.mRouteLocal = 1;
        mLinks.deliver(notice);
        return mSublevel->processMsg(msg);
    }
    case kIOCOpTypeClearMacro: {
        // No flag exists beyond the stored registers: nothing changes.
        const uint32_t r = msg.mArg[0];
        if (r >= kRegCount) return kIOCFail;
        // Just the flag changes. The stored values remain, but panel recalls and saves pass the
        // register over until it is learned or loaded again.
        std::lock_guard<std::mutex> lock(mStoreLock);
        mEmpty.set(r, true);
        return kIOCSuccess;
    }
    case kIOCOpTypeIsMacroEmpty: {
        const uint32_t r = msg.mArg[0];
        msg.mArgType = kMsgDataByte;
        // The none register answers 0, one beyond the stored range answers 1. The range test
        // stands before isRegisterEmpty so that the flag is not read outside its range.
        msg.mArg[1] = r != kNoRegister && (r >= kRegCount || isRegisterEmpty(r)) ? 1 : 0;
        return kIOCSuccess;
    }
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
}

// ---- the register's XML ----

uint32_t CCue::saveMessage(CFrameMsg& msg) {
    const uint32_t r = gRegisterTarget.mRegister;
    // Nothing to save is not an error: the call succeeds, and mHandlerStatus 1 tells the sender
    // that no element was begun. This is also the range check writeXml depends on, since it uses
    // the same global register without testing it.
    if (r >= kRegCount || isRegisterEmpty(r) || msg.mXmlElement == nullptr) {
        msg.mArgType = kMsgDataByte;
        msg.mArg[1] = 1;
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    xmlBeginObject(*msg.mXmlElement, *this);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CCue::loadMessage(CFrameMsg& msg) {
    if (gRegisterTarget.mRegister >= kRegCount || msg.mXmlElement == nullptr) {
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    xmlFindObject(*msg.mXmlElement, *this);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// Every machine is handed the address of this method's own copy of the node, which is valid until
// the method returns, so a receiver must be done with it within the delivery.
void CCue::sendXmlAction(CNVXmlNodeRef node, bool save) {
    for (uint16_t m = 1; m <= kMachines; ++m) {
        CFrameMsg msg = machineMessage(m, kActionXml, mDID);
        msg.mXmlElement = &node;
        msg.mArg[0] = save ? 1u : 0u;
        mLinks.deliver(msg);
    }
}

void CCue::writeXml(CNVXmlNodeRef element) {
    const uint32_t r = gRegisterTarget.mRegister;
    const Stored values = stored(r);
    // These names are what readXml looks for. One changed on a single side would load as false or
    // 0 without any error.
    writeParam(element, "Cue_Link", values.link ? "true" : "false");
    writeParam(element, "Cue_Gang", values.gang ? "true" : "false");
    writeParam(element, "Cue_Play", values.play ? "true" : "false");
    writeParam(element, "Active_Dev", std::to_string(values.active));
    for (uint16_t a = 1; a <= kAssignments; ++a) xmlBeginObject(element, *mAssign[a]);
    sendXmlAction(element, true);
}

void CCue::readXml(CNVXmlNodeRef element) {
    const uint32_t r = gRegisterTarget.mRegister;
    // An element that is not there loads nothing: the register keeps its
    // state.
    if (element.isNull() || r >= kRegCount) return;
    Stored values{readBool(element, "Cue_Link"), readBool(element, "Cue_Gang"), readBool(element, "Cue_Play"), 0};
    readU16ParamNode(element, "Active_Dev", values.active);
    // An active device above 6 becomes 0, no device, because the value serves as an index into
    // mAssign once recalled.
    if (values.active > kActiveDevices) values.active = 0;
    // Loading fills the register alone; the current link, gang, play and active device stay as
    // they are until the register is recalled. The store takes mStoreLock itself, so it has to
    // come before the lock below.
    store(r, values);
    for (uint16_t a = 1; a <= kAssignments; ++a) xmlFindObject(element, *mAssign[a]);
    sendXmlAction(element, false);
    std::lock_guard<std::mutex> lock(mStoreLock);
    mEmpty.set(r, false);
    // In load mode 1 the register is also marked as changed, so the next dirty query reports it;
    // in other modes a load leaves the mark alone.
    if (gNVLoadMode == 1) mChanged[r] = 1;
}
