// The object registry that every feature container embeds: parameters by
// (PID, device identifier), event objects by device identifier, lists by
// (list ID, list number, device identifier). It holds pointers only and
// never replaces an entry; it applies the panels' sets, value queries, list
// changes and events to what it finds.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "api/cpi/DeviceID.h"

class CAppObj;
class CListObj;
class CParam;
class CPISetData;
class CpiEventData;
class CListChange;
class CPIFileData;
class CpiSubscriptionData;
class CRDPConn;

// The panel message interface that the registry and the suite's panel hub
// both answer. The reserved operations are the hub's alone.
class ObjMapBase {
public:
    virtual int16_t processSetMessage(CPISetData* setData);
    virtual int16_t processGetMessage(CPISetData* setData);
    virtual CParam* getAppParamObject(uint16_t pid, uint32_t did, uint32_t controlPoint);
    // The object that two keys name at the device (the list subscriptions
    // pass a list ID and a list number); the registry answers none.
    virtual CListObj* getAppObjectByKeys(uint16_t key1, uint16_t key2, uint32_t did, uint32_t controlPoint);
    virtual int32_t processListMessage(CListChange* listData);
    // The event object of the device; the registry answers none.
    virtual CAppObj* getEventObject(uint32_t did, uint32_t controlPoint);
    // A panel event: 1 when it was handled. The registry handles none here
    // (its own processEventMessage serves the containers).
    virtual int32_t getAppEventObject(CpiEventData* eventData);
    // A panel's file save (kind 7) and load (kind 2) requests; 1 when
    // queued. The registry queues none.
    virtual int32_t queueFileSave(CPIFileData* fileData);
    virtual int32_t queueFileLoad(CPIFileData* fileData);
    // Subscription requests of the panel on the connection, for the suite's
    // issue manager; the registry serves none. The connection is the
    // panel's RDP link, opaque here.
    virtual void queueIssueRequest(CRDPConn* connection, CpiSubscriptionData* data);
    virtual void forceIssueAll(CRDPConn* connection);
    virtual void queueSubscribeRequest(CRDPConn* connection, CpiSubscriptionData* data);
    virtual void cancelSubscription(CRDPConn* connection, CpiSubscriptionData* data);
    virtual void unsubscribeItems(CRDPConn* connection, CpiSubscriptionData* data);
    virtual void cancelAllSubscriptions(CRDPConn* connection);

protected:
    ObjMapBase() = default;
    ~ObjMapBase() = default;
};

// The panel set operation for a set command token (0 setAbs, 1 setRel,
// 2 setDetent, 4 and 10 setToFactoryDefault, 8 setToggle); null for any
// other token.
using SetOperation = uint16_t (CAppObj::*)(CPISetData*);
SetOperation findSetOperation(uint32_t token);

class ObjMap : public ObjMapBase {
public:
    ObjMap() = default;
    ObjMap(const ObjMap&) = delete;
    ObjMap& operator=(const ObjMap&) = delete;

    // Key (the object's PID, did). PID 0 and a null object register nothing,
    // silently; a key already present keeps its first entry and is printed.
    void registerObj(const CDeviceID& did, CParam* object, CAppObj* owner);
    // The same, for the one caller that registers its parameters privately.
    void registerPrivateObj(const CDeviceID& did, CParam* object, CAppObj* owner);
    // As registerObj, but lookups yield the owner.
    void registerFeatureObj(const CDeviceID& did, CParam* object, CAppObj* owner);
    void registerEvent(uint32_t did, CAppObj* object);
    // Stores the owner in the list and adds it; a duplicate key is printed
    // and nothing is registered.
    void registerList(CListObj* list, CAppObj* owner);

    // Each answers the number removed (1), or 0xFFFF (printed when the key
    // was not there; PID 0 silently).
    uint16_t unregisterObj(uint16_t pid, const CDeviceID& did);
    uint16_t unregisterEvent(uint32_t did);
    uint16_t unregisterList(CListObj* list);

    // The registered object, or its owner for a feature entry; null when
    // absent. The control point is not used.
    CAppObj* find(uint16_t pid, uint32_t did, uint32_t controlPoint) const;
    CAppObj* findEventObj(uint32_t did) const;
    CListObj* findList(int32_t listID, uint16_t listNumber, const CDeviceID& did, uint32_t controlPoint) const;

    // -1 when nothing is registered for the set data's key or its command
    // token is not a set command (printed and reported); else 0 whatever the
    // operation answered.
    int16_t processSetMessage(CPISetData* setData) override;
    // Fills the set data with the parameter's value: 0, or -1 when absent.
    int16_t processGetMessage(CPISetData* setData) override;
    // The registered object's getParam for the control point (never the
    // owner); null when absent.
    CParam* getAppParamObject(uint16_t pid, uint32_t did, uint32_t controlPoint) override;
    // Applies the change under the list's mutex: 0 when applied, -1 for an
    // unknown list or command, a list panels may not write, a failed insert
    // or a refused modify.
    int32_t processListMessage(CListChange* listData) override;
    // 0 when an event object took the event, -1 when none is registered.
    int32_t processEventMessage(CpiEventData* eventData);

    size_t objectCount() const { return mObjects.size(); }
    size_t eventCount() const { return mEvents.size(); }
    size_t listCount() const { return mLists.size(); }
    // Registered parameters in key order: visit(PID, device identifier
    // value, the registered object).
    template <class Visit>
    void forEachObject(Visit&& visit) const
    {
        for (const auto& entry : mObjects)
            visit(uint16_t(entry.first & 0xFFFFu), uint32_t(entry.first >> 16), entry.second.object);
    }
    // Lists in key order (list ID as a signed number first).
    template <class Visit>
    void forEachList(Visit&& visit) const
    {
        for (const auto& entry : mLists) visit(entry.second);
    }

private:
    struct ObjEntry {
        CParam* object;
        CAppObj* owner;
        bool yieldOwner;
    };
    // Device identifier in the high half, PID in the low: orders by
    // identifier, then PID, both unsigned.
    static uint64_t objKey(uint16_t pid, uint32_t did) { return (uint64_t(did) << 16) | pid; }
    using ListKey = std::tuple<int32_t, uint16_t, uint32_t>;

    void addObj(const CDeviceID& did, CParam* object, CAppObj* owner, bool yieldOwner, const char* dupText);
    const ObjEntry* findEntry(uint16_t pid, uint32_t did) const;

    std::map<uint64_t, ObjEntry> mObjects;
    std::map<uint32_t, CAppObj*> mEvents;
    std::map<ListKey, CListObj*> mLists;
};
