/*
 * Holds which machine a cue is assigned to, stores that choice per register, and passes the cue's
 * requests on to the machine as frame messages. Learn copies the current assignment into a
 * register slot and recall copies it back, each before the machine gets its message. A second path
 * keeps the panel managers informed: it compares the assignment with a remembered device map and
 * sends either a link set or an unlink set.
 */
#include "machinecontrol/cue/CueAssignment.h"

#include <string>

#include "api/cpi/PIDs.h"
#include "emem/RegParamTemplates.h"
#include "machinecontrol/Cue.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

constexpr int16_t kActionUnlinkSet = 30;
constexpr int16_t kActionLinkSet = 32;
constexpr int16_t kActionGangOwner = 36;
constexpr int16_t kActionLearn = 47;
constexpr int16_t kActionRecall = 48;

}  // namespace

CCueAssignment::CCueAssignment(const CDeviceID& did, const CFrameID& fid, CCueLinks& links)
    : CFrFeatureXmlContainer(did, fid, "CueAssign", ""),
      mLinks(links),
      mAssignment(kPIDCueMachineAssignment, false, 0, 0, 65535) {
    mName = "CueAssign";
    mObjMap.registerFeatureObj(did, &mAssignment, this);
}

// The object map was given a pointer to mAssignment, so the entry has to go before that member is
// destroyed.
CCueAssignment::~CCueAssignment() { mObjMap.unregisterObj(kPIDCueMachineAssignment, mDID); }

uint16_t CCueAssignment::setAbs(CPISetData* set) {
    if (set == nullptr || set->mPID != kPIDCueMachineAssignment) return 0;
    const int32_t manager = CCue::panelManagerOf(mLinks, set->mControlPoint);
    // The new value must be in place first, because updatePanelManager reads it back from
    // mAssignment.
    mAssignment.setAbs(set);
    // Surfaces 0 and 1 give no panel manager: nothing to tell, no flag.
    if (manager < 0) return 0;
    if (mAssignment.get() != 0)
        updatePanelManager(manager);
    else
        mActive[manager & 1] = false;
    return 0;
}

uint32_t CCueAssignment::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CCueAssignment::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeGetParamObject:
        // The parameter object goes back through the message itself, and a null result means the
        // lookup failed.
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        return kIOCFail;
    case kIOCOpTypeSuiteAssignment:
    case kIOCOpTypeLogicalDIDAssigned:
    case kIOCOpTypeIOCReadySet:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- the cue's requests ----

void CCueAssignment::sendToMachine(int16_t action, uint32_t reg, bool a, bool b) {
    const uint16_t m = mAssignment.get();
    // With no machine assigned the request ends here, without a message.
    if (!CCue::isMachine(m)) return;
    CFrameMsg msg = CCue::machineMessage(m, action, mDID);
    msg.mArg[0] = uint16_t(reg);
    msg.mArg[1] = a ? 1u : 0u;
    msg.mArg[2] = b ? 1u : 0u;
    mLinks.deliver(msg);
}

void CCueAssignment::learnCue(uint32_t reg, bool link, bool withGang) {
    const CEMemReg slot(reg, 0);
    if (slot.holdsValues()) {
        // The lock covers only the slot access and is released before sendToMachine, so mSlotLock
        // isn't held while the message is delivered.
        std::lock_guard<std::mutex> lock(mSlotLock);
        mAssignment.setRegisterValue(slot, mAssignment.get());
    }
    sendToMachine(kActionLearn, reg, link, withGang);
}

void CCueAssignment::recallCue(uint32_t reg, bool link, bool withGang) {
    const CEMemReg slot(reg, 0);
    // The none register has no slot: the assignment stays.
    if (slot.holdsValues()) {
        std::lock_guard<std::mutex> lock(mSlotLock);
        // This has to precede sendToMachine, which addresses the machine named by mAssignment:
        // recalling a register that holds 5 sends the recall to machine 5, not to the one assigned
        // before.
        mAssignment.set(mAssignment.registerValue(slot));
    }
    sendToMachine(kActionRecall, reg, link, withGang);
}

uint16_t CCueAssignment::storedMachine(uint32_t reg) {
    std::lock_guard<std::mutex> lock(mSlotLock);
    return mAssignment.registerValue(CEMemReg(reg, 0));
}

uint16_t CCueAssignment::getGangLeader(uint32_t reg) {
    const uint16_t m = mAssignment.get();
    if (!CCue::isMachine(m)) return kNoLeader;
    CFrameMsg msg = CCue::machineMessage(m, kActionGangOwner, mDID);
    msg.mArg[0] = uint16_t(reg);
    msg.mArg[1] = 0;
    if (mLinks.deliver(msg) != kIOCSuccess) return kNoLeader;
    // The receiver answers in the argument that was sent as 0. An answer of 0xFFFF is turned into
    // the assigned machine itself, so with machine 3 assigned the result is 3.
    const uint16_t answer = uint16_t(msg.mArg[1]);
    return answer == 0xFFFF ? m : answer;
}

void CCueAssignment::setDeviceMap(uint16_t machine, uint64_t machines, int32_t manager) {
    DeviceMap& map = mMaps[manager & 1];
    // Machine n is bit n - 1: machine 3 is a member of 0x5, which holds machines 1 and 3. The
    // range check comes first because a shift by 64 or more is undefined. A machine outside its
    // own group resets the map.
    const bool member = machine >= 1 && machine <= 64 && (machines >> (machine - 1) & 1u) != 0;
    map = member ? DeviceMap{0, machines, 1, machine} : DeviceMap{};
}

void CCueAssignment::updatePanelManager(int32_t manager) {
    const uint16_t a = mAssignment.get();
    if (a == 0 || manager < 0) return;
    // Only the low bit of the manager picks the map and the active flag, so managers 1 and 3 share
    // an entry.
    DeviceMap& map = mMaps[manager & 1];
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetDID = CDeviceID(kDIDMachineControl, 0, uint32_t(manager) & 0xFu);
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    // The map still describes the assigned machine, so its group is sent as the link set, but only
    // for a manager that selectFor has made active. Otherwise the assignment has moved on, and the
    // old group goes out as the unlink set.
    if (a == map.machine) {
        if (!mActive[manager & 1]) return;
        msg.mCustomAction = kActionLinkSet;
        msg.mArg[0] = a;
        // The 64-bit machine set travels as two words, low half first: machine 33 is bit 0 of the
        // second word.
        msg.mArg[1] = uint32_t(map.machines);
        msg.mArg[2] = uint32_t(map.machines >> 32);
        msg.mArg[3] = uint16_t(map.firstWord);
    } else {
        msg.mCustomAction = kActionUnlinkSet;
        msg.mArg[0] = uint32_t(map.machines);
        msg.mArg[1] = uint32_t(map.machines >> 32);
        // map refers to the stored entry, so it may be cleared only after its machines have been
        // copied into the message.
        map = DeviceMap{};
    }
    mLinks.deliver(msg);
}

void CCueAssignment::selectFor(int32_t manager) {
    // Set before the update, which would otherwise return without sending the link set.
    mActive[manager & 1] = true;
    updatePanelManager(manager);
}

// ---- the register's XML ----

void CCueAssignment::writeXml(CNVXmlNodeRef element) {
    // The register comes from gRegisterTarget, which must be set before the call. storedMachine
    // takes mSlotLock itself, and that mutex isn't recursive, so it can't be held here.
    ParamBasicXML param("MachineID", "dAdt", std::to_string(storedMachine(gRegisterTarget.mRegister)));
    writeParamBasicXML(element, param);
}

void CCueAssignment::readXml(CNVXmlNodeRef element) {
    uint16_t value = 0;
    // An element without a readable MachineID leaves the register's stored value as it was.
    if (!CCue::readU16ParamNode(element, "MachineID", value)) return;
    std::lock_guard<std::mutex> lock(mSlotLock);
    mAssignment.setRegisterValue(CEMemReg(gRegisterTarget.mRegister, 0), value);
}
