/*
 * Routes panel messages to the objects registered for them. Three maps hold the targets:
 * parameters by PID and device, event objects by device alone, and lists by list ID, list number
 * and device. Registration fills the maps and keeps the first entry for a key; each process method
 * looks up its target, answers -1 when there is none, and otherwise calls it. Unregistering erases
 * the entry and does not delete the object.
 */
#include "api/cpi/ObjMap.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/AppObj.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/Param.h"
#include "api/cpi/ListObj.h"
#include "frame/runtime/ReportFacility.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/win32.h"

// ---- ObjMapBase defaults ----

int16_t ObjMapBase::processSetMessage(CPISetData*) { return 0; }
// Get and list messages are refused with -1 by default, while the set, event and file defaults
// answer 0.
int16_t ObjMapBase::processGetMessage(CPISetData*) { return -1; }
CParam* ObjMapBase::getAppParamObject(uint16_t, uint32_t, uint32_t) { return nullptr; }
CListObj* ObjMapBase::getAppObjectByKeys(uint16_t, uint16_t, uint32_t, uint32_t) { return nullptr; }
int32_t ObjMapBase::processListMessage(CListChange*) { return -1; }
CAppObj* ObjMapBase::getEventObject(uint32_t, uint32_t) { return nullptr; }
int32_t ObjMapBase::getAppEventObject(CpiEventData*) { return 0; }
int32_t ObjMapBase::queueFileSave(CPIFileData*) { return 0; }
int32_t ObjMapBase::queueFileLoad(CPIFileData*) { return 0; }
void ObjMapBase::queueIssueRequest(CRDPConn*, CpiSubscriptionData*) {}
void ObjMapBase::forceIssueAll(CRDPConn*) {}
void ObjMapBase::queueSubscribeRequest(CRDPConn*, CpiSubscriptionData*) {}
void ObjMapBase::cancelSubscription(CRDPConn*, CpiSubscriptionData*) {}
void ObjMapBase::unsubscribeItems(CRDPConn*, CpiSubscriptionData*) {}
void ObjMapBase::cancelAllSubscriptions(CRDPConn*) {}

// ---- set dispatch ----

namespace {

struct SetDispatch {
    uint32_t token;
    SetOperation operation;
};

// Maps a set command to the CAppObj method that carries it out. Two commands share
// setToFactoryDefault; a new command needs only a new row here.
constexpr SetDispatch kSetDispatch[] = {
    {kSetCmdAbs, &CAppObj::setAbs},
    {kSetCmdRel, &CAppObj::setRel},
    {kSetCmdDetent, &CAppObj::setDetent},
    {kSetCmdFactoryDefault, &CAppObj::setToFactoryDefault},
    {kSetCmdFactoryDefaultAlt, &CAppObj::setToFactoryDefault},
    {kSetCmdToggle, &CAppObj::setToggle},
};

// Answer of the unregister methods when nothing was erased; a successful erase answers 1, as keys
// are unique.
constexpr uint16_t kNotFound = 0xFFFF;

}  // namespace

SetOperation findSetOperation(uint32_t token)
{
    for (const SetDispatch& entry : kSetDispatch) {
        if (entry.token == token) {
            return entry.operation;
        }
    }
    // Callers must test for null before calling through the result.
    return nullptr;
}

// ---- registration ----

void ObjMap::addObj(const CDeviceID& did, CParam* object, CAppObj* owner, bool yieldOwner, const char* dupText)
{
    if (object == nullptr) {
        return;
    }
    const uint16_t pid = object->getPID();
    // PID 0 is never registered, and unregisterObj turns it away in the same manner, without a
    // message.
    if (pid == 0) {
        return;
    }
    // emplace leaves an existing entry untouched, so on a duplicate the first object stays
    // registered and the new one is only reported.
    const bool added = mObjects.emplace(objKey(pid, did.getIDValue()), ObjEntry{object, owner, yieldOwner}).second;
    if (!added) {
        // std::dec restores the shared stream, which would otherwise print later numbers in
        // hexadecimal.
        std::cout << dupText << did << ", PID: " << std::hex << pid << std::dec << std::endl;
    }
}

void ObjMap::registerObj(const CDeviceID& did, CParam* object, CAppObj* owner)
{
    addObj(did, object, owner, false, "ObjMap::Dup Object, DID: ");
}

void ObjMap::registerPrivateObj(const CDeviceID& did, CParam* object, CAppObj* owner)
{
    addObj(did, object, owner, false, "ObjMap::Dup Object, DID: ");
}

void ObjMap::registerFeatureObj(const CDeviceID& did, CParam* object, CAppObj* owner)
{
    // The true flag makes find() answer the owner in place of the parameter. If parameter P is
    // registered with feature F as owner, a set message for P's PID goes to F, while a get message
    // still reads P.
    addObj(did, object, owner, true, "ObjMap::Dup Feature Object, DID: ");
}

void ObjMap::registerEvent(uint32_t did, CAppObj* object)
{
    if (object == nullptr) {
        return;
    }
    if (!mEvents.emplace(did, object).second) {
        std::cout << "ObjMap::Dup Event, DID: " << CDeviceID(did) << std::endl;
    }
}

void ObjMap::registerList(CListObj* list, CAppObj* owner)
{
    if (list == nullptr) {
        return;
    }
    // Checked before the owner is set, so a refused duplicate keeps the owner it had. findList
    // ignores its last argument.
    if (findList(list->getListID(), list->getListNumber(), list->getDID(), static_cast<uint32_t>(-1)) != nullptr) {
        std::printf("ObjMap::registerList duplicate object (%d, %d .....\n", static_cast<int>(list->getListID()),
                    static_cast<int>(list->getListNumber()));
        std::fflush(stdout);
        return;
    }
    list->setOwner(owner);
    mLists.emplace(ListKey(list->getListID(), list->getListNumber(), list->getDID().getIDValue()), list);
}

uint16_t ObjMap::unregisterObj(uint16_t pid, const CDeviceID& did)
{
    if (pid == 0) {
        return kNotFound;
    }
    const size_t removed = mObjects.erase(objKey(pid, did.getIDValue()));
    if (removed == 0) {
        std::cout << "The object PID: " << std::hex << pid << std::dec << "DID  : " << did
                  << "  not found to unregister." << std::endl;
        return kNotFound;
    }
    return static_cast<uint16_t>(removed);
}

uint16_t ObjMap::unregisterEvent(uint32_t did)
{
    const size_t removed = mEvents.erase(did);
    if (removed == 0) {
        std::cout << "The (Event) object DID  : " << CDeviceID(did) << "  not found to unregister" << std::endl;
        return kNotFound;
    }
    return static_cast<uint16_t>(removed);
}

uint16_t ObjMap::unregisterList(CListObj* list)
{
    if (list == nullptr) {
        return kNotFound;
    }
    // The entry is matched by the list's identifiers and not by its pointer, and they are read
    // from the list, so it must still exist at this point. Its owner stays set.
    const size_t removed =
        mLists.erase(ListKey(list->getListID(), list->getListNumber(), list->getDID().getIDValue()));
    if (removed == 0) {
        std::cout << "The (list) object ListID: " << list->getListID() << "  List #: " << list->getListNumber()
                  << "  not found to unregister" << std::endl;
        return kNotFound;
    }
    return static_cast<uint16_t>(removed);
}

// ---- lookup ----

const ObjMap::ObjEntry* ObjMap::findEntry(uint16_t pid, uint32_t did) const
{
    if (mObjects.empty()) {
        return nullptr;
    }
    auto it = mObjects.find(objKey(pid, did));
    return it != mObjects.end() ? &it->second : nullptr;
}

CAppObj* ObjMap::find(uint16_t pid, uint32_t did, uint32_t) const
{
    const ObjEntry* entry = findEntry(pid, did);
    if (entry == nullptr) {
        return nullptr;
    }
    // A feature entry registered without an owner falls back to the parameter itself, so an entry
    // that is found never yields a null owner.
    if (entry->yieldOwner && entry->owner != nullptr) {
        return entry->owner;
    }
    return entry->object;
}

CAppObj* ObjMap::findEventObj(uint32_t did) const
{
    if (mEvents.empty()) {
        return nullptr;
    }
    auto it = mEvents.find(did);
    return it != mEvents.end() ? it->second : nullptr;
}

CListObj* ObjMap::findList(int32_t listID, uint16_t listNumber, const CDeviceID& did, uint32_t) const
{
    if (mLists.empty()) {
        return nullptr;
    }
    auto it = mLists.find(ListKey(listID, listNumber, did.getIDValue()));
    return it != mLists.end() ? it->second : nullptr;
}

CParam* ObjMap::getAppParamObject(uint16_t pid, uint32_t did, uint32_t controlPoint)
{
    const ObjEntry* entry = findEntry(pid, did);
    // Goes straight to the registered parameter whatever yieldOwner says. getParam chooses by
    // control point, and processGetMessage checks its result for null as well.
    return entry != nullptr ? entry->object->getParam(controlPoint) : nullptr;
}

// ---- message processing ----

int16_t ObjMap::processSetMessage(CPISetData* setData)
{
    if (setData == nullptr) {
        return -1;
    }
    // The target is looked up before the command, so a message for an unknown object answers -1
    // quietly; only a known object with an unknown command is reported as an error.
    CAppObj* object = find(setData->mPID, setData->mDeviceID.getIDValue(), setData->mControlPoint);
    if (object == nullptr) {
        return -1;
    }
    const SetOperation operation = findSetOperation(setData->mSetCommand);
    if (operation == nullptr) {
        std::cout << "Error: invalid msgToken in CPLProcessSetMessage::processMsg" << std::endl;
        // The report facility may be absent, in which case the console line is the only trace.
        if (gGlobalReportFacility != nullptr) {
            gGlobalReportFacility->report(kReportError, "%s line=%d file=%s",
                                          "Invalid msgToken in CPLProcessSetMessage::processMsg", __LINE__,
                                          __FILE__);
        }
        return -1;
    }
    (object->*operation)(setData);
    // 0 means that the operation was called, not that a value changed.
    return 0;
}

int16_t ObjMap::processGetMessage(CPISetData* setData)
{
    if (setData == nullptr) {
        return -1;
    }
    CParam* param = getAppParamObject(setData->mPID, setData->mDeviceID.getIDValue(), setData->mControlPoint);
    if (param == nullptr) {
        return -1;
    }
    param->getValue(setData);
    return 0;
}

int32_t ObjMap::processListMessage(CListChange* listData)
{
    if (listData == nullptr) {
        return -1;
    }
    CListObj* list = findList(listData->mListID, listData->mListNumber, listData->mDeviceID, static_cast<uint32_t>(-1));
    // Lists that panels may not write are refused here, before any wait on the mutex.
    if (list == nullptr || !list->panelWritable()) {
        return -1;
    }
    const bool locked = WaitForSingleObject(list->getMutex(), INFINITE) == WAIT_OBJECT_0;
    // The signed index is reinterpreted as an unsigned key, so -1 becomes 0xFFFFFFFF. For an
    // insert into a CKeyedListObj, key 0 means the end of the list.
    const uint32_t key = static_cast<uint32_t>(listData->mIndex);
    // Starts as a refusal, so an unknown command answers -1. The cases assign it and break instead
    // of returning, which takes them all past the mutex release below.
    int32_t result = -1;
    switch (listData->mListCommand) {
    case kListCmdInsert:
        result = list->insert(key, listData->getItem()) != nullptr ? 0 : -1;
        break;
    case kListCmdModify: {
        CAppObj* owner = list->getOwner();
        // The owner gets the change first. When setList answers true the change counts as done and
        // the list's own modify is skipped; when it answers false, or there is no owner, the item
        // is copied in by key.
        if (owner != nullptr && owner->setList(list, listData)) {
            result = 0;
        } else {
            result = list->modify(key, listData->getItem()) ? 0 : -1;
        }
        break;
    }
    case kListCmdRemove:
        // remove reports nothing back, so a key that no item has also answers 0.
        list->remove(key);
        result = 0;
        break;
    case kListCmdClear:
        list->clear();
        result = 0;
        break;
    default:
        break;
    }
    if (locked) {
        ReleaseMutex(list->getMutex());
    }
    return result;
}

int32_t ObjMap::processEventMessage(CpiEventData* eventData)
{
    if (eventData == nullptr) {
        return -1;
    }
    // Events are found by device identifier alone, so each device has at most one event object.
    CAppObj* object = findEventObj(eventData->mDeviceID.getIDValue());
    if (object == nullptr) {
        return -1;
    }
    object->enjoyEvent(eventData);
    return 0;
}
