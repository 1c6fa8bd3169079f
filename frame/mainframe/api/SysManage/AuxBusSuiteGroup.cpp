/*
 * Builds one suite's aux buses and stands between them and the message tree. deliver hands a
 * message either to a bus, through the child table, or to the group's own processMsg, which finds
 * the handler for the op type in a static table. The buses are built with the group's object map,
 * so lookups and events are resolved there without passing through a bus. Change state is spread
 * over one flag in each bus and one in the group, and pollChanged gathers and clears them
 * together.
 */
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"

#include "nv/PIEventData.h"

#include <new>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVParamXml.h"

// Read only in the constructor, so a change affects groups built afterwards and not existing ones.
uint64_t CAuxBusSuiteGroup::sFailBuses = 0;

namespace {

constexpr uint32_t kTypeBool = 6;

}  // namespace

CAuxBusSuiteGroup::CAuxBusSuiteGroup(const CDeviceID& did, const CFrameID& fid, int suite)
    : CFrFeatureXmlContainer(did, fid, "AuxBusSuiteGroup", ""), mSuite(suite) {
    mName = "CAuxBusSuiteGroup";
    // Bits 20 to 23 of the group's identifier carry the suite into each bus's identifier:
    // 0x00100000 gives 1. The suite argument is passed to the buses separately.
    const uint32_t suiteField = (did.getIDValue() >> 20) & 0xFu;
    for (int n = 0; n < kNumAuxBuses; ++n) {
        // A skipped bus, like one whose allocation fails, stays null, which is why the loops over
        // the buses test each pointer.
        if (sFailBuses & (uint64_t(1) << n)) continue;
        // The frame identifier is extended by n + 1, the same number as the bus's slot in
        // mChildren, so bus 0 answers at 1 and bus 45 at 46.
        mBuses[n] = new (std::nothrow) CFrFeatureAuxVVKBus(CDeviceID(kDIDAuxVVK, uint32_t(n), 0, suiteField),
                                                           CFrameID(fid, uint16_t(n + 1)), mObjMap, suite, true);
    }
    mChanged = false;
    mServiceCounter = 0;
    for (int n = 0; n < kNumAuxBuses; ++n) mChildren[n + 1] = mBuses[n];
}

// The buses are deleted in the body, while the inherited object map they were built with still
// exists. Each routing slot is emptied before its bus is deleted, so it never points at a deleted
// one.
CAuxBusSuiteGroup::~CAuxBusSuiteGroup() {
    for (int n = 0; n < kNumAuxBuses; ++n) {
        mChildren[n + 1] = nullptr;
        delete mBuses[n];
        mBuses[n] = nullptr;
    }
}

CFrFeatureAuxVVKBus* CAuxBusSuiteGroup::getAuxBus(int16_t n) const {
    return n >= 0 && n < kNumAuxBuses ? mBuses[n] : nullptr;
}

uint32_t CAuxBusSuiteGroup::deliver(CFrameMsg& msg) {
    // The count passed is 47, because the unused slot 0 is part of the table.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumAuxBuses + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

namespace {

// The handlers are lambdas without captures, stored as plain function pointers. One table
// therefore serves every group, and the group and its registry have to come in as arguments.
struct GroupOp {
    uint32_t opType;
    uint32_t (*handle)(CAuxBusSuiteGroup& group, ObjMap& registry, CFrameMsg& msg);
};

// Both kinds of save end here. A message without an XML element writes nothing and still answers
// success.
uint32_t saveGroup(CAuxBusSuiteGroup& group, CFrameMsg& msg) {
    if (msg.mXmlElement) xmlBeginObject(*msg.mXmlElement, group);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t loadGroup(CAuxBusSuiteGroup& group, CFrameMsg& msg) {
    if (msg.mXmlElement) xmlFindObject(*msg.mXmlElement, group);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

}  // namespace

uint32_t CAuxBusSuiteGroup::processMsg(CFrameMsg& msg) {
    static const GroupOp kOps[] = {
        {kIOCOpTypeRegister, [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) { return g.processRegister(m); }},
        {kIOCOpTypeSetParam, [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) { return g.setParamValue(m); }},
        {kIOCOpTypeSetList, [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) { return g.setListValue(m); }},
        {kIOCOpTypeGetParamObject,
         [](CAuxBusSuiteGroup&, ObjMap& r, CFrameMsg& m) -> uint32_t {
             // The lookups return their object in the message itself; the return code only tells
             // whether it was found.
             m.mResultParam = r.getAppParamObject(m.mPID, m.mTargetDID.getIDValue(), static_cast<uint32_t>(m.mCPID));
             return m.mResultParam ? kIOCSuccess : kIOCFail;
         }},
        // The list ID in word 0, the list number in word 1, as the hub sends them.
        {kIOCOpTypeGetListObject,
         [](CAuxBusSuiteGroup&, ObjMap& r, CFrameMsg& m) -> uint32_t {
             m.mResultList = r.findList(static_cast<int32_t>(m.mArg[0]), static_cast<uint16_t>(m.mArg[1]),
                                        m.mTargetDID, static_cast<uint32_t>(m.mCPID));
             return m.mResultList ? kIOCSuccess : kIOCFail;
         }},
        {kIOCOpTypeGetEventObject,
         [](CAuxBusSuiteGroup&, ObjMap& r, CFrameMsg& m) -> uint32_t {
             m.mResultEvent = r.findEventObj(m.mTargetDID.getIDValue());
             return m.mResultEvent ? kIOCSuccess : kIOCFail;
         }},
        // Events go to the event object of the event's identifier (the aux
        // buses' sub-buses).
        {kIOCOpTypeEvent,
         [](CAuxBusSuiteGroup&, ObjMap& r, CFrameMsg& m) -> uint32_t {
             // mEventData is read only when the data type says the message carries an event. Any
             // other message, and an event without a registered object, answers kIOCFail.
             CpiEventData* event = m.mDataType == kMsgDataEventData ? m.mEventData : nullptr;
             CAppObj* target = event ? r.findEventObj(event->mDeviceID.getIDValue()) : nullptr;
             if (!target) return kIOCFail;
             target->enjoyEvent(event);
             return kIOCSuccess;
         }},
        {kIOCOpTypeOpActionCustom,
         [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) -> uint32_t {
             if (m.mCustomAction != kActionPollChanged) return kIOCFail;
             // Asking consumes the answer: a second poll gives 0 unless something has changed in
             // between.
             m.mArg[0] = g.pollChanged() ? 1 : 0;
             m.mArgType = kTypeBool;
             return kIOCSuccess;
         }},
        // A configuration save clears every changed flag; a user-file save
        // leaves them.
        {kIOCOpTypeNVSave,
         [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) {
             const uint32_t result = saveGroup(g, m);
             // Called only to clear the flags; its answer is dropped and the save's result
             // returned.
             g.pollChanged();
             return result;
         }},
        {kIOCOpTypeNVLoad, [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) { return loadGroup(g, m); }},
        {kIOCOpTypeUserFileSave, [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) { return saveGroup(g, m); }},
        {kIOCOpTypeUserFileLoad,
         [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) {
             const uint32_t result = loadGroup(g, m);
             // Makes the next poll answer true even if no bus reports a change. A configuration
             // load leaves this flag alone.
             g.markChanged();
             return result;
         }},
        {kOpTypeSetChangeTracking,
         [](CAuxBusSuiteGroup& g, ObjMap&, CFrameMsg& m) -> uint32_t {
             for (int16_t n = 0; n < kNumAuxBuses; ++n)
                 if (CFrFeatureAuxVVKBus* bus = g.getAuxBus(n)) bus->setFillListFollow(m.mArg[0] != 0);
             return kIOCSuccess;
         }},
    };
    // Op types in the table are handled here; what follows sees only the rest.
    for (const GroupOp& op : kOps)
        if (op.opType == msg.mOpType) return op.handle(*this, mObjMap, msg);
    // The buses hear of the start from notifyIOCReady.
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    return framemsg::reportUnsupportedOpType(getName());
}

void CAuxBusSuiteGroup::serviceNextAuxBus() {
    // Wraps before the index is used: after bus 45 the counter stands at 46 and the next call
    // starts again at bus 0. A null bus still uses up its turn.
    if (mServiceCounter > kNumAuxBuses - 1 || mServiceCounter < 0) mServiceCounter = 0;
    CFrFeatureAuxVVKBus* bus = mBuses[mServiceCounter++];
    if (bus) bus->periodicService();
}

// Values as the root's IOC-ready message carries them: mArg[1] the assigned
// flag, mArg[2] the suite index, mArg[0] the target's answer.
void CAuxBusSuiteGroup::notifyIOCReady() {
    // One message is reused for all buses, so the target and the answer word are set afresh before
    // each delivery; otherwise a bus would start with the previous one's answer. It goes straight
    // to the bus, not through the group's routing.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeIOCReadySet;
    msg.mDataType = kMsgDataByte;
    msg.mArg[1] = 1;
    msg.mArg[2] = (mDID.getIDValue() >> 20) & 0xFu;
    msg.mResolveTarget = 1;
    msg.mSenderDID = mDID;
    for (CFrFeatureAuxVVKBus* bus : mBuses) {
        if (!bus) continue;
        msg.mTargetDID = bus->getDID();
        msg.mArg[0] = 0;
        bus->deliver(msg);
    }
}

// Every flag is read and cleared, whatever the answer.
bool CAuxBusSuiteGroup::pollChanged() {
    bool any = false;
    for (CFrFeatureAuxVVKBus* bus : mBuses)
        if (bus && bus->takeChanged()) any = true;
    // The exchange must stay on the left: with any first, a changed bus would short-circuit the
    // expression and leave the group's flag set for the next poll.
    return mChanged.exchange(false) || any;
}

void CAuxBusSuiteGroup::writeXml(CNVXmlNodeRef element) {
    for (int n = 0; n < kNumAuxBuses; ++n) {
        if (!mBuses[n]) continue;
        // The identifier has to be set before the save. It is the bus number and not a running
        // count, so with bus 3 missing, bus 4 is still written as "4".
        mBuses[n]->setXmlIdText(std::to_string(n));
        mBuses[n]->save(element);
    }
}

void CAuxBusSuiteGroup::readXml(CNVXmlNodeRef element) {
    for (int n = 0; n < kNumAuxBuses; ++n) {
        if (!mBuses[n]) continue;
        // The same numbering as in writeXml, so that each bus looks for its own element.
        mBuses[n]->setXmlIdText(std::to_string(n));
        mBuses[n]->load(element);
    }
}

// Each call advances both suites by one bus, so a bus gets its turn once in 46 calls. A suite
// without a group is passed over.
void CSysResourceMgr::serviceAuxBuses() {
    for (int s = 0; s < 2; ++s)
        if (CAuxBusSuiteGroup* group = getAuxBusSuiteGroup(s)) group->serviceNextAuxBus();
}
