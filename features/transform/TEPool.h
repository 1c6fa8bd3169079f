// The transform-engine pool, its allocation table and the engine manager.
//
// The allocation table decides which of the frame's 20 transform engines
// serves which of 44 controllers (keyers and backgrounds of the M/Es and
// the eDPM's keyers); the pool keeps each suite within the engines it has
// acquired. Both are fixed arrays: nothing is allocated after
// construction.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/TEAllocationLinks.h"
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"

class CFrameMsg;

// Engine states of the allocation table.
enum eTEState : uint32_t {
    kTEStateFree = 0,         // present, without a controller
    kTEStateReserved = 1,     // kept for its connection, which is told it is not active
    kTEStateActive = 2,       // in use by its connection
    kTEStateUnavailable = 3,  // not reported present by the hardware
};

// Pool status of an engine for a suite.
enum eTEPoolStatus : uint32_t {
    kTEPoolHeld = 0,              // on the suite's list, not on the other
    kTEPoolHeldByOtherSuite = 1,  // on the other suite's list
    kTEPoolFree = 2,              // on no list, and the suite has room
    kTEPoolNoRoom = 3,            // on no list, and the suite has no room
};

// The engines each suite counts, beside the permission pool's units. Every
// operation runs under the pool's mutex, so that the lists and the counts
// change together.
class CTEPool : public PermissionPool {
public:
    static constexpr uint32_t kNumEngines = 20;

    explicit CTEPool(const char* mutexName = "TEPoolMutex", uint16_t total = 0);

    // True when the engine is on the suite's list afterwards: at once when
    // it was, else when a unit could be taken within the suite's limit.
    bool acquireEngine(uint32_t engine, uint32_t suite);
    // Removes the engine from the suite's list and gives its unit back;
    // false when it was not on the list.
    bool releaseEngine(uint32_t engine, uint32_t suite);
    uint32_t engineStatus(uint32_t engine, uint32_t suite) const;
    bool holdsEngine(uint32_t engine, uint32_t suite) const;
    // The suite's list, in the order added (0 entries for another index).
    uint32_t engineCount(uint32_t suite) const;
    uint32_t engineAt(uint32_t suite, uint32_t index) const;

private:
    // Suite indices other than 0 and 1 are refused and reported.
    static bool validSuite(uint32_t suite, const char* where);
    bool holdsLocked(uint32_t engine, uint32_t suite) const;

    uint8_t mEngines[2][kNumEngines] = {};
    uint32_t mCount[2] = {0, 0};
};

// The TE allocation table. Result codes: 0 done; 1 refused with a status
// text; 2 controller not in the table or no engine number; 3 no engine, or
// no room; 4 already active; 5 the controller keeps its engine; 6 a pending
// request was replaced; 7 the controller's own engine is locked; 8 the
// wanted engine is locked by another, or the own engine cannot be kept.
//
// Every operation runs under "TEManagerMutex" (recursive): panel threads
// lock and unlock, suite threads change assignments and the field task
// services requests on one table. Lock order: after the M/E mutexes, before
// a keyer's mutex and "TEPoolMutex".
class CResourceAllocator {
public:
    static constexpr uint32_t kNumConnections = 44;
    static constexpr uint32_t kNumEngines = CTEPool::kNumEngines;
    static constexpr uint32_t kNoEngine = 20;
    static constexpr uint16_t kNoConnection = 44;
    static constexpr uint32_t kEDPM = 10;

    struct Connection {
        CDeviceID controller;
        uint32_t suite = 0;
        uint32_t me = 0;
        bool isKeyer = false;
        uint32_t background = 4;
        uint32_t keyer = 6;
        uint32_t engine = kNoEngine;
        bool requestPending = false;
        uint32_t requestedEngine = kNoEngine;
    };
    struct Engine {
        uint32_t state = kTEStateUnavailable;
        bool locked = false;
        uint16_t lockedBy = kNoConnection;
        uint16_t connection = kNoConnection;
    };

    CResourceAllocator(CTEAllocationLinks* links, CTEPool* pool);

    uint32_t lockTE(CDeviceID controller, uint32_t unused = 0);
    uint32_t unlockTE(CDeviceID controller, uint32_t unused = 0);
    uint32_t requestEngine(uint32_t engine, CDeviceID controller, uint32_t unused = 0);
    uint32_t deactivateController(CDeviceID controller, uint32_t unused = 0);
    void servicePendingRequests();
    void assignDefaultEngines();
    void setEngineAvailable(uint32_t engine, bool present);
    // The M/E index is bits 0 to 3 of the kDIDME value. A released M/E
    // (below the eDPM) gives up its engines, locked or not; the eDPM keeps
    // them across a suite change, counted by the new suite.
    void meAssignmentChanged(uint32_t meValue, uint32_t suite, bool assigned);

    // Gives the controller engine e (20: any) for the suite.
    uint32_t assignEngine(uint32_t engine, CDeviceID controller, uint32_t suite);
    // An engine for a connection that has none, preferring the one given
    // (20 when there is none).
    uint32_t chooseEngine(uint32_t connection, uint32_t preferred) const;
    bool searchesUpward(uint32_t connection) const;

    // Copies of the records, for the engine manager's reports and tests.
    Connection getConnection(uint32_t index) const;
    Engine getEngine(uint32_t engine) const;
    // The connection index of a controller; 44 when it is not in the table.
    uint32_t findConnection(CDeviceID controller) const;
    CTEPool& getPool() { return *mPool; }
    CMutex& getMutex() { return mMutex; }

    // Test hook: creation fails.
    static bool sFailCreate;

    CResourceAllocator(const CResourceAllocator&) = delete;
    CResourceAllocator& operator=(const CResourceAllocator&) = delete;

private:
    static bool isEngine(uint32_t e) { return e < kNumEngines; }
    bool lockedByOther(uint32_t e, uint32_t c) const { return mEngines[e].locked && mEngines[e].lockedBy != c; }

    // The assignment, engine choice and search direction for a valid
    // connection, under the table's mutex already.
    uint32_t assignLocked(uint32_t e, uint32_t c, uint32_t suite);
    uint32_t chooseLocked(uint32_t c, uint32_t preferred) const;
    bool searchesUpwardLocked(uint32_t c) const;
    void notifyController(uint32_t c, bool active, uint32_t e);
    void notifyControllerDetached(uint32_t c, uint32_t e);
    void connectEngine(uint32_t e);
    uint32_t deactivateEngine(uint32_t e);
    void disconnectEngine(uint32_t e);
    void makeActive(uint32_t e, uint32_t c);
    uint32_t lockEngine(uint32_t e);
    uint32_t unlockEngine(uint32_t e);
    void sendStatusText(uint32_t c, uint32_t code);
    void moveEngines(uint32_t c, uint32_t from, uint32_t to);
    // The operation on the controller's engine: 2 without a connection, 3
    // without an engine.
    uint32_t onControllersEngine(CDeviceID controller, uint32_t (CResourceAllocator::*op)(uint32_t));

    CTEAllocationLinks* mLinks;
    CTEPool* mPool;
    Connection mConnections[kNumConnections];
    Engine mEngines[kNumEngines];
    mutable CMutex mMutex;
};
