/*
 * Shares the transform engines out between two suites and connects them to keyer and background
 * controllers. The pool lists which engines count against each suite's share, while the allocator
 * holds the connection and engine tables and consults the pool before it makes an engine active.
 * Requests are only recorded when made; servicePendingRequests later runs them through
 * assignLocked, which picks an engine, updates both tables and then tells the links and the pool.
 * An active or locked engine is meant to be counted in the pool, whereas one that is merely
 * reserved keeps its controller but uses no share. The allocator's mutex is taken before the
 * pool's, and by nested calls on the same thread, so it must allow re-entry.
 */
#include "features/transform/TEPool.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"

// ---- CTEPool ----

CTEPool::CTEPool(const char* mutexName, uint16_t total) : PermissionPool(mutexName, total) {}

bool CTEPool::validSuite(uint32_t suite, const char* where) {
    if (suite < 2) return true;
    std::cout << "ERROR: CTEPool::" << where << "() called with illegal suite index " << suite << std::endl;
    return false;
}

// The caller must already hold the pool's mutex and have checked the suite, since the suite
// indexes both arrays directly.
bool CTEPool::holdsLocked(uint32_t engine, uint32_t suite) const {
    for (uint32_t i = 0; i < mCount[suite]; ++i)
        if (mEngines[suite][i] == engine) return true;
    return false;
}

bool CTEPool::holdsEngine(uint32_t engine, uint32_t suite) const {
    if (!validSuite(suite, "holdsEngine")) return false;
    CSyncGuard lock(getMutex(), INFINITE);
    return holdsLocked(engine, suite);
}

uint32_t CTEPool::engineStatus(uint32_t engine, uint32_t suite) const {
    // An unknown suite has no room: nothing is granted on its behalf.
    if (!validSuite(suite, "engineStatus")) return kTEPoolNoRoom;
    CSyncGuard lock(getMutex(), INFINITE);
    // The subtraction picks the other suite, which works only because validSuite has limited the
    // index to 0 or 1. The other suite is asked first, so an engine on its list is reported that
    // way even when this suite has room.
    if (holdsLocked(engine, 1 - suite)) return kTEPoolHeldByOtherSuite;
    // Tested before the free count because an engine on the list already has its permission. A
    // suite with its whole share in use still gets kTEPoolHeld for its own engine 5, but
    // kTEPoolNoRoom for an unlisted engine 6.
    if (holdsLocked(engine, suite)) return kTEPoolHeld;
    return hasFree(int(suite)) ? kTEPoolFree : kTEPoolNoRoom;
}

// Does not look at the other suite's list. Callers ask engineStatus first, or release the engine
// from the other suite as moveEngines does, so that it never counts twice. Acquiring an engine
// already on the list succeeds without using a second permission.
bool CTEPool::acquireEngine(uint32_t engine, uint32_t suite) {
    if (!validSuite(suite, "acquireEngine") || engine >= kNumEngines) return false;
    CSyncGuard lock(getMutex(), INFINITE);
    if (holdsLocked(engine, suite)) return true;
    // Each engine is on a list at most once, so a list never outgrows its
    // 20 entries.
    if (!acquire(int(suite), false)) return false;
    // Appended only once the permission is granted, so the list length and the permissions taken
    // here stay in step.
    mEngines[suite][mCount[suite]++] = uint8_t(engine);
    return true;
}

bool CTEPool::releaseEngine(uint32_t engine, uint32_t suite) {
    if (!validSuite(suite, "releaseEngine")) return false;
    CSyncGuard lock(getMutex(), INFINITE);
    uint8_t* list = mEngines[suite];
    for (uint32_t i = 0; i < mCount[suite]; ++i) {
        if (list[i] != engine) continue;
        // Closes the gap and keeps the order: releasing 7 from 4, 7, 9 leaves 4, 9 and a count of
        // 2. The permission goes back only when an entry was found, so releasing an unlisted
        // engine just returns false.
        for (uint32_t j = i + 1; j < mCount[suite]; ++j) list[j - 1] = list[j];
        --mCount[suite];
        return release(int(suite));
    }
    return false;
}

uint32_t CTEPool::engineCount(uint32_t suite) const {
    if (suite >= 2) return 0;
    CSyncGuard lock(getMutex(), INFINITE);
    return mCount[suite];
}

// The count and the entries are read under separate locks, so the list can shrink between the two
// calls. An index past the end gives kNoEngine, which a caller walking the list has to expect.
uint32_t CTEPool::engineAt(uint32_t suite, uint32_t index) const {
    if (suite >= 2) return CResourceAllocator::kNoEngine;
    CSyncGuard lock(getMutex(), INFINITE);
    return index < mCount[suite] ? mEngines[suite][index] : CResourceAllocator::kNoEngine;
}

// ---- CResourceAllocator ----

namespace {

// Pool status → the text the suite's panels show (none for a free engine).
const char* const kStatusTexts[4] = {
    "The requested TE is in use.",
    "The requested TE is in use by the other suite.",
    "",
    "All the acquired TEs are in use.",
};

// The seconds a status text stays on the panels, carried as a 64-bit pair
// (low word in the second value).
constexpr uint32_t kStatusSeconds = 6;
constexpr uint32_t kTypePair64 = 4;

// The fixed connection table: (M/E, index) pairs in the order that pending
// requests are served.
struct ConnectionRow {
    uint8_t me;
    uint8_t index;
    bool isKeyer;
};

// M/E 3 comes before 0, 1 and 2 within each pair of indexes.
constexpr uint8_t kBankOrder[4] = {3, 0, 1, 2};

// Built at compile time as 44 rows: 20 keyers, 20 backgrounds, then the 4 eDPM keyers. Rows 0 and
// 1 are keyers 0 and 1 of M/E 3, row 2 is keyer 0 of M/E 0, row 8 is keyer 2 of M/E 3, row 16 is
// keyer 0 of M/E 4, and the backgrounds start at row 20. The row number is also the connection
// index used throughout the allocator, so reordering rows changes who is served first.
struct ConnectionTable {
    ConnectionRow rows[CResourceAllocator::kNumConnections] = {};
    constexpr ConnectionTable() {
        uint32_t n = 0;
        for (bool keyer : {true, false}) {
            for (uint8_t pair : {0, 2})
                for (uint8_t me : kBankOrder)
                    for (uint8_t k = pair; k < pair + 2; ++k) rows[n++] = {me, k, keyer};
            for (uint8_t k = 0; k < 4; ++k) rows[n++] = {4, k, keyer};
        }
        for (uint8_t k = 0; k < 4; ++k) rows[n++] = {CResourceAllocator::kEDPM, k, true};
    }
};

constexpr ConnectionTable kConnectionTable;

}  // namespace

bool CResourceAllocator::sFailCreate = false;

CResourceAllocator::CResourceAllocator(CTEAllocationLinks* links, CTEPool* pool)
    : mLinks(links), mPool(pool), mMutex(false, "TEManagerMutex") {
    for (uint32_t c = 0; c < kNumConnections; ++c) {
        const ConnectionRow& row = kConnectionTable.rows[c];
        Connection& conn = mConnections[c];
        conn.me = row.me;
        conn.isKeyer = row.isKeyer;
        // Table indexes run from 0 to 3, so 6 here and 4 for the background mark the role that the
        // connection does not have.
        conn.keyer = row.isKeyer ? row.index : 6;
        conn.background = row.isKeyer ? 4 : row.index;
        conn.controller = CDeviceID(row.isKeyer ? kDIDMEKeyer : kDIDMEBkgd, row.me, row.index, 0);
    }
}

uint32_t CResourceAllocator::findConnection(CDeviceID controller) const {
    for (uint32_t c = 0; c < kNumConnections; ++c)
        if (mConnections[c].controller == controller) return c;
    return kNoConnection;
}

// Returns a copy taken under the mutex, so later changes do not show in it. An index out of range
// gives a default connection.
CResourceAllocator::Connection CResourceAllocator::getConnection(uint32_t index) const {
    CSyncGuard lock(mMutex, INFINITE);
    return index < kNumConnections ? mConnections[index] : Connection();
}

CResourceAllocator::Engine CResourceAllocator::getEngine(uint32_t engine) const {
    CSyncGuard lock(mMutex, INFINITE);
    return isEngine(engine) ? mEngines[engine] : Engine();
}

// ---- telling a controller ----

void CResourceAllocator::notifyController(uint32_t c, bool active, uint32_t e) {
    // Tells the controller first and then brings the pool into line: activation counts the engine
    // for the connection's suite, deactivation gives it back unless a lock keeps it counted. With
    // kNoEngine only the controller is told.
    const Connection& conn = mConnections[c];
    if (mLinks) {
        if (conn.isKeyer) mLinks->notifyKeyerTE(active, conn.me, conn.keyer, e, conn.suite);
        else mLinks->notifyBkgdTE(active, conn.me, conn.background, e, conn.suite);
    }
    if (!isEngine(e)) return;
    if (active) mPool->acquireEngine(e, conn.suite);
    else if (!mEngines[e].locked) mPool->releaseEngine(e, conn.suite);
}

void CResourceAllocator::notifyControllerDetached(uint32_t c, uint32_t e) {
    // Passing kNoEngine tells the controller that it has no engine left, but also makes
    // notifyController skip the pool, so the release has to be done here.
    notifyController(c, false, kNoEngine);
    if (isEngine(e) && !mEngines[e].locked) mPool->releaseEngine(e, mConnections[c].suite);
}

// ---- engine primitives ----

void CResourceAllocator::connectEngine(uint32_t e) {
    // Reads the controller from the engine's own entry, so that entry must already name its
    // connection; for a newly assigned engine makeActive has to come first.
    const uint32_t c = mEngines[e].connection;
    if (mLinks) mLinks->attachTE(mConnections[c].controller, e, mConnections[c].suite);
    notifyController(c, true, e);
}

uint32_t CResourceAllocator::deactivateEngine(uint32_t e) {
    if (!isEngine(e)) return 2;
    if (mEngines[e].state == kTEStateActive) {
        // The connection stays in place, so the controller can take the same engine up again.
        // Until then another controller may take it, unless it is locked.
        mEngines[e].state = kTEStateReserved;
        notifyController(mEngines[e].connection, false, e);
    }
    return 0;
}

void CResourceAllocator::disconnectEngine(uint32_t e) {
    if (!isEngine(e)) return;
    Engine& engine = mEngines[e];
    // Free and unavailable engines have no controller to tell, so the call does nothing for them
    // and can be made without checking the state.
    if (engine.state != kTEStateReserved && engine.state != kTEStateActive) return;
    const uint32_t c = engine.connection;
    notifyControllerDetached(c, e);
    if (mLinks) mLinks->detachTE(mConnections[c].controller, e, mConnections[c].suite);
    // Both directions of the link are cleared together. The lock fields are left alone on purpose
    // of the tables' rule that a locked engine stays with its holder, so a caller that wants the
    // lock gone must clear it as well.
    mConnections[c].engine = kNoEngine;
    engine.connection = kNoConnection;
    engine.state = kTEStateFree;
}

void CResourceAllocator::makeActive(uint32_t e, uint32_t c) {
    mEngines[e].state = kTEStateActive;
    mEngines[e].connection = uint16_t(c);
    mConnections[c].engine = e;
}

// ---- assignment ----

uint32_t CResourceAllocator::assignEngine(uint32_t e, CDeviceID controller, uint32_t s) {
    CSyncGuard lock(mMutex, INFINITE);
    const uint32_t c = findConnection(controller);
    return c == kNoConnection ? 2 : assignLocked(e, c, s);
}

// Result codes: 0 assigned, 1 refused by the pool or nothing to take, 2 bad engine, 4 already
// active, 5 kept its own engine instead of the wanted one, 7 its own reserved engine is locked, 8
// the wanted engine cannot be had. The caller holds the mutex.
uint32_t CResourceAllocator::assignLocked(uint32_t e, uint32_t c, uint32_t s) {
    if (e != kNoEngine && !isEngine(e)) return 2;
    const uint32_t cur = mConnections[c].engine;
    // A pool check passes an engine the suite holds or can take, and
    // refuses one the other suite counts or one beyond the suite's share.
    auto refused = [](uint32_t r) { return r == kTEPoolHeldByOtherSuite || r == kTEPoolNoRoom; };

    if (cur == kNoEngine) {
        // The wanted engine is only a preference here: a controller without an engine that asks
        // for a busy 7 can be given another one and still get 0.
        const uint32_t e2 = chooseLocked(c, e);
        if (e2 == kNoEngine) {
            sendStatusText(c, kTEPoolNoRoom);
            return 1;
        }
        const uint32_t r = mPool->engineStatus(e2, s);
        if (refused(r)) {
            sendStatusText(c, r);
            return 1;
        }
        // The chosen engine may be reserved for another controller, which loses it here. The pool
        // is asked beforehand, so a refusal leaves that reservation untouched.
        disconnectEngine(e2);
        makeActive(e2, c);
        connectEngine(e2);
        return 0;
    }

    if (e == kNoEngine || e == cur) {
        const uint32_t r = mPool->engineStatus(cur, s);
        if (refused(r)) {
            sendStatusText(c, r);
            return 1;
        }
        const bool wasActive = mEngines[cur].state == kTEStateActive;
        mEngines[cur].state = kTEStateActive;
        // The engine is still attached from before, so only the notification and the pool count
        // are renewed, without another attachTE.
        notifyController(c, true, cur);
        return wasActive ? 4 : 0;
    }

    // An active engine is not swapped. A controller active on 3 that asks for 7 is told about 3
    // again and gets 5; it has to be deactivated before it can move.
    if (mEngines[cur].state == kTEStateActive) {
        const uint32_t r = mPool->engineStatus(cur, s);
        if (refused(r)) {
            sendStatusText(c, r);
            return 1;
        }
        notifyController(c, true, cur);
        return 5;
    }
    if (mEngines[cur].locked) return 7;

    const uint32_t r = mPool->engineStatus(e, s);
    const uint32_t state = mEngines[e].state;
    if (state == kTEStateFree || state == kTEStateReserved) {
        if (lockedByOther(e, c)) return 8;
        // Must precede makeActive: disconnecting clears the connection's engine, which would wipe
        // out the new assignment if it were done afterwards.
        disconnectEngine(cur);
        if (state == kTEStateReserved) disconnectEngine(e);
        if (refused(r)) {
            sendStatusText(c, r);
            return 1;
        }
        makeActive(e, c);
        connectEngine(e);
        return 0;
    }
    // The wanted engine is active for another controller or unavailable:
    // keep the own one when the pool lets it be active again. The wanted
    // engine stays with its controller.
    if (mPool->engineStatus(cur, s) == kTEPoolFree) {
        mEngines[cur].state = kTEStateActive;
        connectEngine(cur);
        // The result is 5 rather than 0 because the controller is active, but on its own engine
        // and not on the one it asked for.
        return 5;
    }
    sendStatusText(c, kTEPoolNoRoom);
    return 8;
}

uint32_t CResourceAllocator::chooseEngine(uint32_t c, uint32_t preferred) const {
    CSyncGuard lock(mMutex, INFINITE);
    return c < kNumConnections ? chooseLocked(c, preferred) : kNoEngine;
}

bool CResourceAllocator::searchesUpward(uint32_t c) const {
    CSyncGuard lock(mMutex, INFINITE);
    return c < kNumConnections ? searchesUpwardLocked(c) : true;
}

uint32_t CResourceAllocator::chooseLocked(uint32_t c, uint32_t preferred) const {
    // A locked engine belongs to its holder, present or not.
    for (uint32_t e = 0; e < kNumEngines; ++e)
        if (mEngines[e].locked && mEngines[e].lockedBy == c)
            return mEngines[e].state == kTEStateUnavailable ? kNoEngine : e;
    // Reserved engines count as takeable even when another controller has them; only a lock
    // protects a reservation.
    auto takeable = [&](uint32_t e) {
        const uint32_t state = mEngines[e].state;
        return (state == kTEStateFree || state == kTEStateReserved) && !lockedByOther(e, c);
    };
    if (isEngine(preferred) && takeable(preferred)) return preferred;
    if (searchesUpwardLocked(c)) {
        for (uint32_t e = 0; e < kNumEngines; ++e)
            if (takeable(e)) return e;
    } else {
        // The decrement sits in the test so that the unsigned index visits the last engine down to
        // 0 without wrapping inside the loop.
        for (uint32_t e = kNumEngines; e-- > 0;)
            if (takeable(e)) return e;
    }
    return kNoEngine;
}

// Keeps an M/E's engines near each other. The lowest engine the M/E holds decides: with engine 1
// it searches upward, with 4 and 5 downward. An M/E that holds none starts from the bottom if no
// engine is active anywhere, and otherwise from the top, away from the low engines.
bool CResourceAllocator::searchesUpwardLocked(uint32_t c) const {
    bool anyActive = false;
    for (uint32_t e = 0; e < kNumEngines; ++e) {
        const Engine& engine = mEngines[e];
        if (engine.state == kTEStateActive) anyActive = true;
        const bool held = engine.state == kTEStateReserved || engine.state == kTEStateActive;
        if (held && engine.connection < kNumConnections && mConnections[engine.connection].me == mConnections[c].me)
            return e < 3;
    }
    return !anyActive;
}

// ---- locks ----

uint32_t CResourceAllocator::lockEngine(uint32_t e) {
    if (!isEngine(e)) return 2;
    Engine& engine = mEngines[e];
    // An active engine is already counted in the pool, so locking it only records the holder.
    if (engine.state == kTEStateActive) {
        engine.locked = true;
        engine.lockedBy = engine.connection;
        return 0;
    }
    if (engine.state != kTEStateReserved) return 3;
    const uint32_t suite = mConnections[engine.connection].suite;
    // A reserved engine uses no share until it is locked, so the suite needs room for it before
    // the lock is set.
    if (mPool->engineStatus(e, suite) == kTEPoolNoRoom) {
        sendStatusText(engine.connection, kTEPoolNoRoom);
        return 3;
    }
    engine.locked = true;
    engine.lockedBy = engine.connection;
    mPool->acquireEngine(e, suite);
    return 0;
}

uint32_t CResourceAllocator::unlockEngine(uint32_t e) {
    if (!isEngine(e)) return 2;
    Engine& engine = mEngines[e];
    engine.locked = false;
    engine.lockedBy = kNoConnection;
    // An active engine stays counted because it is still in use. A reserved one was counted only
    // for its lock, so its share is given back.
    if (engine.state != kTEStateActive && engine.connection < kNumConnections)
        mPool->releaseEngine(e, mConnections[engine.connection].suite);
    return 0;
}

// Runs an engine operation on whatever engine the controller has, under the mutex. Returns 2 for
// an unknown controller and 3 for one without an engine, otherwise the operation's own code.
uint32_t CResourceAllocator::onControllersEngine(CDeviceID controller, uint32_t (CResourceAllocator::*op)(uint32_t)) {
    CSyncGuard lock(mMutex, INFINITE);
    const uint32_t c = findConnection(controller);
    if (c == kNoConnection) return 2;
    const uint32_t e = mConnections[c].engine;
    return e == kNoEngine ? 3 : (this->*op)(e);
}

uint32_t CResourceAllocator::lockTE(CDeviceID controller, uint32_t) {
    return onControllersEngine(controller, &CResourceAllocator::lockEngine);
}

uint32_t CResourceAllocator::unlockTE(CDeviceID controller, uint32_t) {
    return onControllersEngine(controller, &CResourceAllocator::unlockEngine);
}

// ---- requests and releases ----

uint32_t CResourceAllocator::requestEngine(uint32_t e, CDeviceID controller, uint32_t) {
    CSyncGuard lock(mMutex, INFINITE);
    const uint32_t c = findConnection(controller);
    // kNoEngine is accepted and means that any engine will do.
    if (c == kNoConnection || e > kNoEngine) return 2;
    Connection& conn = mConnections[c];
    const bool wasPending = conn.requestPending;
    conn.requestPending = true;
    // One request is kept per controller: a second one before servicing replaces the first and
    // returns 6.
    conn.requestedEngine = e;
    return wasPending ? 6 : 0;
}

void CResourceAllocator::servicePendingRequests() {
    CSyncGuard lock(mMutex, INFINITE);
    for (uint32_t c = 0; c < kNumConnections; ++c) {
        Connection& conn = mConnections[c];
        if (!conn.requestPending) continue;
        // Cleared first: a request that a notification makes on this
        // thread waits for the next field rather than being lost.
        conn.requestPending = false;
        // The suite is the connection's at this moment, not the one named in the request. The
        // result code is dropped; pool refusals reach the user through the status text.
        assignLocked(conn.requestedEngine, c, conn.suite);
    }
}

uint32_t CResourceAllocator::deactivateController(CDeviceID controller, uint32_t) {
    return onControllersEngine(controller, &CResourceAllocator::deactivateEngine);
}

// ---- engine manager events ----

void CResourceAllocator::assignDefaultEngines() {
    CSyncGuard lock(mMutex, INFINITE);
    // The eDPM's keyers keep engines 16 to 19 reserved.
    for (uint32_t k = 0; k < 4; ++k) {
        const CDeviceID keyer(kDIDMEKeyer, kEDPM, k, 0);
        assignEngine(16 + k, keyer, 0);
        // Assigning and then deactivating leaves the engine reserved for its keyer and gives its
        // share back to suite 0.
        deactivateController(keyer);
    }
    struct Bank {
        uint32_t me;
        uint32_t firstEngine;
    } const banks[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {kEDPM, 16}};
    for (const Bank& bank : banks) {
        for (uint32_t k = 0; k < 4; ++k) {
            // Engines follow the keyers in order: M/E 2 starts at 8, so its keyers 0 to 3 map to
            // engines 8 to 11. This pass informs only the links and changes neither the
            // allocator's tables nor the pool.
            const uint32_t engine = bank.firstEngine + k;
            if (!mLinks) continue;
            mLinks->attachTE(CDeviceID(kDIDMEKeyer, bank.me, k, 0), engine, 0);
            mLinks->notifyKeyerTE(true, bank.me, k, engine, 0);
        }
    }
}

void CResourceAllocator::setEngineAvailable(uint32_t e, bool present) {
    CSyncGuard lock(mMutex, INFINITE);
    if (!isEngine(e)) return;
    // Done before the state is overwritten, because disconnectEngine acts only on reserved and
    // active engines; otherwise the controller would keep pointing at this one. A lock survives,
    // so an engine that comes back is still kept for its holder.
    disconnectEngine(e);
    mEngines[e].state = present ? kTEStateFree : kTEStateUnavailable;
}

void CResourceAllocator::meAssignmentChanged(uint32_t meValue, uint32_t s, bool assigned) {
    if (s >= 2) {
        std::cout << "ERROR: CResourceAllocator::meAssignmentChanged() called with illegal suite index " << s
                  << std::endl;
        return;
    }
    CSyncGuard lock(mMutex, INFINITE);
    const uint32_t me = meValue & 0x0F;
    for (uint32_t c = 0; c < kNumConnections; ++c) {
        Connection& conn = mConnections[c];
        if (conn.me != me) continue;
        if (assigned) {
            // The move runs while the connection still names the old suite, so an engine that has
            // to be given up is detached under the suite it was attached with.
            if (conn.suite != s) moveEngines(c, conn.suite, s);
            conn.suite = s;
        } else if (me < 5 && isEngine(conn.engine)) {
            const uint32_t e = conn.engine;
            // Unlocked first, since disconnecting alone would leave the lock in place and the
            // engine counted for the suite.
            if (mEngines[e].locked) unlockEngine(e);
            disconnectEngine(e);
        }
    }
}

// An engine counts for one suite only: the connection's engine on the old
// suite's list goes to the new one's, or is given up when that has no room.
// (A lock kept on an engine that vanished stays with the suite that took it.)
void CResourceAllocator::moveEngines(uint32_t c, uint32_t from, uint32_t to) {
    for (uint32_t e = 0; e < kNumEngines; ++e) {
        Engine& engine = mEngines[e];
        // Engines that are reserved without a lock are not on the old suite's list, so they are
        // skipped and keep their connection.
        if (engine.connection != c || !mPool->holdsEngine(e, from)) continue;
        // Released before it is acquired, so that the engine is never on both lists.
        mPool->releaseEngine(e, from);
        if (mPool->acquireEngine(e, to)) continue;
        engine.locked = false;
        engine.lockedBy = kNoConnection;
        disconnectEngine(e);
    }
}

// ---- status texts ----

void CResourceAllocator::sendStatusText(uint32_t c, uint32_t code) {
    if (!mLinks) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    // The logical suite state: the sending M/E's suite resolves it to its own.
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mSenderDID = CDeviceID(kDIDME, mConnections[c].me, 0, 0, 0);
    msg.mLogicalSenderDID = CDeviceID();
    // The code indexes the text table directly, so the table's order must match the pool status
    // values. Anything beyond the table sends an empty text.
    msg.mText = code < 4 ? kStatusTexts[code] : "";
    msg.mTextType = kMsgTextPayload;
    // The 64-bit duration is split into a low word of 6 here and a high word of 0 in the next
    // value.
    msg.mArg[1] = kStatusSeconds;
    msg.mArg[2] = 0;
    msg.mArgType = kTypePair64;
    if (mLinks->deliver(msg) != kIOCSuccess)
        std::cout << "ERROR: CResourceAllocator status message was not delivered to the suite state" << std::endl;
}
