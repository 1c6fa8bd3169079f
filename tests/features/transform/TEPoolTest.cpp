// The TE allocation table and pool: every branch of an engine assignment,
// locks across an engine's disappearance, pending requests in table order,
// the engine search, and the table's invariants under random and
// concurrent use. A recording stand-in for the resource manager, the real
// pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "features/transform/TEPool.h"
#include "tests/support/TestSupport.h"

namespace {

using Table = CResourceAllocator;
using testsupport::StdoutCapture;

CDeviceID keyer(uint32_t me, uint32_t k) { return CDeviceID(kDIDMEKeyer, me, k, 0); }
CDeviceID bkgd(uint32_t me, uint32_t b) { return CDeviceID(kDIDMEBkgd, me, b, 0); }
uint32_t meValue(uint32_t me) { return CDeviceID(kDIDME, me, 0, 0, 0).getIDValue(); }

const char* const kInUse = "The requested TE is in use.";
const char* const kOtherSuite = "The requested TE is in use by the other suite.";
const char* const kAllInUse = "All the acquired TEs are in use.";

// Writes down what the table tells, one line each.
class Recorder : public CTEAllocationLinks {
public:
    void notifyKeyerTE(bool active, uint32_t me, uint32_t k, uint32_t e, uint32_t) override {
        log.push_back("keyer " + std::to_string(me) + "/" + std::to_string(k) + (active ? " on " : " off ") +
                      std::to_string(e));
    }
    void notifyBkgdTE(bool active, uint32_t me, uint32_t b, uint32_t e, uint32_t) override {
        log.push_back("bkgd " + std::to_string(me) + "/" + std::to_string(b) + (active ? " on " : " off ") +
                      std::to_string(e));
    }
    void attachTE(CDeviceID controller, uint32_t e, uint32_t) override {
        log.push_back("attach " + name(controller) + " " + std::to_string(e));
    }
    void detachTE(CDeviceID controller, uint32_t e, uint32_t) override {
        log.push_back("detach " + name(controller) + " " + std::to_string(e));
    }
    uint32_t deliver(CFrameMsg& msg) override {
        texts.push_back(msg.mText);
        messages.push_back(msg);
        return result;
    }
    static std::string name(CDeviceID id) {
        std::ostringstream out;
        out << id;
        return out.str();
    }
    void clear() {
        log.clear();
        texts.clear();
        messages.clear();
    }

    std::vector<std::string> log;
    std::vector<std::string> texts;
    std::vector<CFrameMsg> messages;
    uint32_t result = kIOCSuccess;
};

// Checks the table's invariants; empty when they hold.
std::string brokenInvariant(const Table& table, CTEPool& pool) {
    std::ostringstream why;
    for (uint32_t c = 0; c < Table::kNumConnections; ++c) {
        const Table::Connection conn = table.getConnection(c);
        if (conn.engine == Table::kNoEngine) continue;
        const Table::Engine e = table.getEngine(conn.engine);
        if (e.connection != c) why << "connection " << c << " has " << conn.engine << " but not back; ";
        if (e.state != kTEStateReserved && e.state != kTEStateActive) why << "engine " << conn.engine << " state; ";
    }
    for (uint32_t e = 0; e < Table::kNumEngines; ++e) {
        const Table::Engine engine = table.getEngine(e);
        const bool held = engine.state == kTEStateReserved || engine.state == kTEStateActive;
        if (held != (engine.connection < Table::kNumConnections)) why << "engine " << e << " connection; ";
        if (held && table.getConnection(engine.connection).engine != e) why << "engine " << e << " not back; ";
        if (engine.locked != (engine.lockedBy < Table::kNumConnections)) why << "engine " << e << " lock; ";
        if (pool.holdsEngine(e, 0) && pool.holdsEngine(e, 1)) why << "engine " << e << " on both lists; ";
    }
    for (uint32_t s = 0; s < 2; ++s) {
        if (pool.getUsed(int(s)) != pool.engineCount(s)) why << "suite " << s << " used count; ";
        for (uint32_t i = 0; i < pool.engineCount(s); ++i)
            for (uint32_t j = i + 1; j < pool.engineCount(s); ++j)
                if (pool.engineAt(s, i) == pool.engineAt(s, j)) why << "suite " << s << " twice; ";
    }
    return why.str();
}

// A table over the real pool with suite limits 4 and 0, all engines
// present and M/E 1 in suite 2.
struct World {
    World() : pool("TEPoolMutex", 0), table(&rec, &pool) {
        pool.setCapacity(4);
        limits(4, 0);
        for (uint32_t e = 0; e < Table::kNumEngines; ++e) table.setEngineAvailable(e, true);
        table.meAssignmentChanged(meValue(1), 1, true);
        rec.clear();
    }
    void limits(uint16_t suite1, uint16_t suite2) {
        pool.allot(0, 0);
        pool.allot(1, 0);
        pool.allot(0, suite1);
        pool.allot(1, suite2);
    }
    uint32_t engineOf(CDeviceID controller) const {
        return table.getConnection(table.findConnection(controller)).engine;
    }
    uint32_t state(uint32_t e) const { return table.getEngine(e).state; }
    // The controller's engine reserved, as after a queued release.
    void reserve(CDeviceID controller, uint32_t e, uint32_t suite = 0) {
        ASSERT_EQ(table.assignEngine(e, controller, suite), 0u);
        ASSERT_EQ(table.deactivateController(controller), 0u);
    }

    Recorder rec;
    CTEPool pool;
    Table table;
};

class TEAllocation : public ::testing::Test, public World {};

const CDeviceID A = keyer(0, 0);  // connection 2
const CDeviceID B = keyer(0, 1);  // connection 3
const CDeviceID C = keyer(1, 0);  // suite 2's M/E

TEST_F(TEAllocation, ConnectionTableOrder) {
    const struct {
        uint32_t index;
        CDeviceID controller;
    } rows[] = {{0, keyer(3, 0)}, {1, keyer(3, 1)}, {2, keyer(0, 0)}, {7, keyer(2, 1)}, {8, keyer(3, 2)},
                {15, keyer(2, 3)}, {16, keyer(4, 0)}, {19, keyer(4, 3)}, {20, bkgd(3, 0)}, {28, bkgd(3, 2)},
                {35, bkgd(2, 3)}, {36, bkgd(4, 0)}, {39, bkgd(4, 3)}, {40, keyer(10, 0)}, {43, keyer(10, 3)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(table.findConnection(r.controller), r.index);
        const Table::Connection conn = table.getConnection(r.index);
        EXPECT_EQ(conn.engine, Table::kNoEngine);
        EXPECT_EQ(conn.isKeyer ? conn.background : conn.keyer, conn.isKeyer ? 4u : 6u);
    }
    EXPECT_EQ(table.findConnection(keyer(4, 4)), Table::kNoConnection);
    EXPECT_EQ(table.findConnection(bkgd(10, 0)), Table::kNoConnection);
    Table fresh(&rec, &pool);
    for (uint32_t e = 0; e < Table::kNumEngines; ++e) {
        EXPECT_EQ(fresh.getEngine(e).state, kTEStateUnavailable);
        EXPECT_EQ(fresh.getEngine(e).connection, Table::kNoConnection);
    }
}

// One row per branch of an assignment: what is set up, the call, its code,
// the status texts shown, what the controllers and the engine manager hear,
// and the suites' used counts.
TEST(TEAllocationBranches, OneRowPerBranch) {
    struct Row {
        const char* what;
        std::function<void(World&)> setup;
        uint32_t engine;
        CDeviceID controller;
        uint32_t suite;
        uint32_t result;
        std::vector<std::string> texts;
        std::vector<std::string> log;  // empty: not checked
        uint16_t used0, used1;
        std::function<void(World&)> check;
    };
    const std::string a = Recorder::name(A), b = Recorder::name(B);
    const Row rows[] = {
        {"unknown controller", [](World&) {}, 20, keyer(4, 5), 0, 2, {}, {}, 0, 0, nullptr},
        {"engine 21", [](World&) {}, 21, A, 0, 2, {}, {}, 0, 0, nullptr},
        {"negative engine", [](World&) {}, uint32_t(-1), A, 0, 2, {}, {}, 0, 0, nullptr},
        {"no engine: none present",
         [](World& w) {
             for (uint32_t e = 0; e < 20; ++e) w.table.setEngineAvailable(e, false);
         },
         20, A, 0, 1, {kAllInUse}, {}, 0, 0, nullptr},
        {"no engine: suite without room", [](World& w) { w.limits(0, 0); }, 20, A, 0, 1, {kAllInUse}, {}, 0, 0, nullptr},
        {"no engine: suite 2 with limit 0", [](World&) {}, 20, C, 1, 1, {kAllInUse}, {}, 0, 0, nullptr},
        {"no engine: any engine, search from 0", [](World&) {}, 20, A, 0, 0, {}, {"attach " + a + " 0", "keyer 0/0 on 0"}, 1,
         0, nullptr},
        {"no engine: the wanted free engine", [](World&) {}, 9, A, 0, 0, {}, {"attach " + a + " 9", "keyer 0/0 on 9"}, 1, 0,
         nullptr},
        {"no engine: takes an engine another controller reserved", [](World& w) { w.reserve(B, 3); }, 3, A, 0, 0, {},
         {"keyer 0/1 off 20", "detach " + b + " 3", "attach " + a + " 3", "keyer 0/0 on 3"}, 1, 0,
         [](World& w) { EXPECT_EQ(w.engineOf(B), 20u); }},
        // The own lock of an engine that vanished and returned: held by the
        // suite, so it passes.
        {"no engine: own locked engine back, held by the suite",
         [](World& w) {
             ASSERT_EQ(w.table.assignEngine(5, A, 0), 0u);
             ASSERT_EQ(w.table.lockTE(A), 0u);
             w.table.setEngineAvailable(5, false);
             w.table.setEngineAvailable(5, true);
         },
         20, A, 0, 0, {}, {"attach " + a + " 5", "keyer 0/0 on 5"}, 1, 0,
         [](World& w) { EXPECT_TRUE(w.table.getEngine(5).locked); }},
        {"no engine: own locked engine counted by the other suite",
         [](World& w) {
             ASSERT_EQ(w.table.assignEngine(5, A, 0), 0u);
             ASSERT_EQ(w.table.lockTE(A), 0u);
             w.table.setEngineAvailable(5, false);
             w.table.meAssignmentChanged(meValue(0), 0, false);
             w.table.meAssignmentChanged(meValue(0), 1, true);
             w.table.setEngineAvailable(5, true);
         },
         20, A, 1, 1, {kOtherSuite}, {}, 1, 0, [](World& w) { EXPECT_EQ(w.engineOf(A), 20u); }},
        {"same engine: reserved becomes active", [](World& w) { w.reserve(A, 2); }, 2, A, 0, 0, {}, {"keyer 0/0 on 2"}, 1, 0,
         [](World& w) { EXPECT_EQ(w.state(2), kTEStateActive); }},
        {"same engine: any engine keeps the reserved one", [](World& w) { w.reserve(A, 2); }, 20, A, 0, 0, {},
         {"keyer 0/0 on 2"}, 1, 0, nullptr},
        {"same engine: already active", [](World& w) { ASSERT_EQ(w.table.assignEngine(2, A, 0), 0u); }, 2, A, 0, 4, {},
         {"keyer 0/0 on 2"}, 1, 0, nullptr},
        {"same engine: counted by the other suite",
         [](World& w) {
             w.reserve(A, 2);
             w.limits(3, 1);
             ASSERT_TRUE(w.pool.acquireEngine(2, 1));
         },
         2, A, 0, 1, {kOtherSuite}, {}, 0, 1, [](World& w) { EXPECT_EQ(w.state(2), kTEStateReserved); }},
        {"same engine: suite without room",
         [](World& w) {
             w.reserve(A, 2);
             w.limits(0, 0);
         },
         20, A, 0, 1, {kAllInUse}, {}, 0, 0, nullptr},
        {"another engine: own active one kept", [](World& w) { ASSERT_EQ(w.table.assignEngine(2, A, 0), 0u); }, 7, A, 0, 5, {},
         {"keyer 0/0 on 2"}, 1, 0, [](World& w) { EXPECT_EQ(w.state(7), kTEStateFree); }},
        {"another engine: own active one counted by the other suite",
         [](World& w) {
             ASSERT_EQ(w.table.assignEngine(2, A, 0), 0u);
             ASSERT_TRUE(w.pool.releaseEngine(2, 0));
             w.limits(3, 1);
             ASSERT_TRUE(w.pool.acquireEngine(2, 1));
         },
         7, A, 0, 1, {kOtherSuite}, {}, 0, 1, nullptr},
        {"another engine: own reserved one locked",
         [](World& w) {
             w.reserve(A, 2);
             ASSERT_EQ(w.table.lockTE(A), 0u);
         },
         7, A, 0, 7, {}, {}, 1, 0, [](World& w) { EXPECT_EQ(w.engineOf(A), 2u); }},
        {"another engine: wanted one locked by another",
         [](World& w) {
             w.reserve(A, 2);
             ASSERT_EQ(w.table.assignEngine(6, B, 0), 0u);
             ASSERT_EQ(w.table.lockTE(B), 0u);
             ASSERT_EQ(w.table.deactivateController(B), 0u);
         },
         6, A, 0, 8, {}, {}, 1, 0, [](World& w) { EXPECT_EQ(w.engineOf(A), 2u); }},
        {"another engine: moves to a free one", [](World& w) { w.reserve(A, 2); }, 7, A, 0, 0, {},
         {"keyer 0/0 off 20", "detach " + a + " 2", "attach " + a + " 7", "keyer 0/0 on 7"}, 1, 0,
         [](World& w) { EXPECT_EQ(w.state(2), kTEStateFree); }},
        {"another engine: takes one another controller reserved",
         [](World& w) {
             w.reserve(A, 2);
             w.reserve(B, 6);
         },
         6, A, 0, 0, {},
         {"keyer 0/0 off 20", "detach " + a + " 2", "keyer 0/1 off 20", "detach " + b + " 6", "attach " + a + " 6",
          "keyer 0/0 on 6"},
         1, 0, [](World& w) { EXPECT_EQ(w.engineOf(B), 20u); }},
        {"another engine: no room, left without an engine",
         [](World& w) {
             w.reserve(A, 2);
             w.limits(0, 0);
         },
         7, A, 0, 1, {kAllInUse}, {"keyer 0/0 off 20", "detach " + a + " 2"}, 0, 0,
         [](World& w) { EXPECT_EQ(w.engineOf(A), 20u); }},
        // The wanted engine stays attached to its controller.
        {"another engine: wanted one active for another, own kept",
         [](World& w) {
             w.reserve(A, 2);
             ASSERT_EQ(w.table.assignEngine(6, B, 0), 0u);
         },
         6, A, 0, 5, {}, {"attach " + a + " 2", "keyer 0/0 on 2"}, 2, 0,
         [](World& w) { EXPECT_EQ(w.engineOf(B), 6u); }},
        {"another engine: wanted one unavailable, own kept",
         [](World& w) {
             w.reserve(A, 2);
             w.table.setEngineAvailable(6, false);
         },
         6, A, 0, 5, {}, {"attach " + a + " 2", "keyer 0/0 on 2"}, 1, 0, nullptr},
        {"another engine: wanted one active, own cannot be kept",
         [](World& w) {
             w.reserve(A, 2);
             ASSERT_EQ(w.table.assignEngine(6, B, 0), 0u);
             w.limits(1, 0);
         },
         6, A, 0, 8, {kAllInUse}, {}, 1, 0,
         [](World& w) {
             EXPECT_EQ(w.state(2), kTEStateReserved);
             EXPECT_EQ(w.engineOf(B), 6u);
         }},
        {"background: the effects send hears", [](World&) {}, 4, bkgd(2, 3), 0, 0, {},
         {"attach " + Recorder::name(bkgd(2, 3)) + " 4", "bkgd 2/3 on 4"}, 1, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        World w;
        r.setup(w);
        if (HasFatalFailure()) return;
        w.rec.clear();
        EXPECT_EQ(w.table.assignEngine(r.engine, r.controller, r.suite), r.result);
        EXPECT_EQ(w.rec.texts, r.texts);
        if (!r.log.empty()) {
            EXPECT_EQ(w.rec.log, r.log);
        } else {
            // A refusal tells no controller that it is active.
            for (const std::string& line : w.rec.log) EXPECT_EQ(line.find(" on "), std::string::npos) << line;
        }
        EXPECT_EQ(w.pool.getUsed(0), r.used0);
        EXPECT_EQ(w.pool.getUsed(1), r.used1);
        if (r.check) r.check(w);
        EXPECT_EQ(brokenInvariant(w.table, w.pool), "");
    }
}

// A lock outlives its engine's disappearance: nobody else takes the
// engine, and its owner gets it back and can unlock it.
TEST_F(TEAllocation, LockLifecycleAcrossAVanishingEngine) {
    ASSERT_EQ(table.assignEngine(5, A, 0), 0u);
    EXPECT_EQ(table.lockTE(A), 0u);
    table.setEngineAvailable(5, false);
    EXPECT_EQ(engineOf(A), 20u);
    EXPECT_TRUE(table.getEngine(5).locked);
    EXPECT_TRUE(pool.holdsEngine(5, 0));
    EXPECT_EQ(table.unlockTE(A), 3u);  // no engine to reach the lock through
    rec.clear();
    EXPECT_EQ(table.assignEngine(20, A, 0), 1u);
    EXPECT_EQ(rec.texts, std::vector<std::string>{kAllInUse});

    // Meanwhile: a controller with an engine of its own keeps it, one
    // without gets what the search finds.
    reserve(B, 2);
    EXPECT_EQ(table.assignEngine(5, B, 0), 5u);
    EXPECT_EQ(engineOf(B), 2u);
    const CDeviceID D = keyer(2, 0);
    EXPECT_EQ(table.assignEngine(5, D, 0), 0u);
    EXPECT_NE(engineOf(D), 5u);

    table.setEngineAvailable(5, true);
    ASSERT_EQ(table.deactivateController(B), 0u);
    EXPECT_EQ(table.assignEngine(5, B, 0), 8u);
    const CDeviceID E = keyer(2, 1);
    EXPECT_EQ(table.assignEngine(5, E, 0), 0u);  // what the search finds
    EXPECT_NE(engineOf(E), 5u);
    ASSERT_EQ(table.deactivateController(E), 0u);

    rec.clear();
    EXPECT_EQ(table.assignEngine(20, A, 0), 0u);
    EXPECT_EQ(engineOf(A), 5u);
    EXPECT_EQ(rec.texts, std::vector<std::string>{});
    EXPECT_EQ(table.unlockTE(A), 0u);
    EXPECT_FALSE(table.getEngine(5).locked);
    EXPECT_EQ(table.deactivateController(A), 0u);
    EXPECT_FALSE(pool.holdsEngine(5, 0));
    EXPECT_EQ(brokenInvariant(table, pool), "");
}

TEST_F(TEAllocation, LocksAndUnlocks) {
    EXPECT_EQ(table.lockTE(keyer(5, 0)), 2u);
    EXPECT_EQ(table.unlockTE(bkgd(4, 4)), 2u);
    EXPECT_EQ(table.lockTE(A), 3u);
    EXPECT_EQ(table.unlockTE(A), 3u);
    EXPECT_EQ(table.deactivateController(A), 3u);
    // A reserved engine takes a unit when locked and gives it back when
    // unlocked.
    reserve(A, 2);
    EXPECT_EQ(pool.getUsed(0), 0);
    EXPECT_EQ(table.lockTE(A), 0u);
    EXPECT_EQ(pool.getUsed(0), 1);
    EXPECT_EQ(table.unlockTE(A), 0u);
    EXPECT_EQ(pool.getUsed(0), 0);
    // Without room the lock is refused with a status text.
    limits(0, 0);
    rec.clear();
    EXPECT_EQ(table.lockTE(A), 3u);
    EXPECT_EQ(rec.texts, std::vector<std::string>{kAllInUse});
    EXPECT_FALSE(table.getEngine(2).locked);
}

TEST_F(TEAllocation, PendingRequestsInTableOrder) {
    const CDeviceID first = keyer(3, 0);  // connection 0
    EXPECT_EQ(table.requestEngine(21, first), 2u);
    EXPECT_EQ(table.requestEngine(uint32_t(-2), first), 2u);
    EXPECT_EQ(table.requestEngine(3, keyer(5, 0)), 2u);
    EXPECT_FALSE(table.getConnection(0).requestPending);
    EXPECT_EQ(table.requestEngine(3, first), 0u);
    EXPECT_EQ(table.requestEngine(7, first), 6u);  // replaced
    EXPECT_EQ(table.requestEngine(7, A), 0u);
    table.servicePendingRequests();
    EXPECT_EQ(engineOf(first), 7u);
    // The search: M/E 0 holds no engine and one is active, so downward.
    EXPECT_EQ(engineOf(A), 19u);
    EXPECT_FALSE(table.getConnection(0).requestPending);
    EXPECT_EQ(state(3), kTEStateFree);

    // A loser with an engine of its own keeps it (5) while the suite has
    // room, else is told that all engines are in use (8).
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room);
        World w;
        const CDeviceID winner = keyer(3, 0);
        w.reserve(B, 2);
        if (!room) w.limits(1, 0);
        EXPECT_EQ(w.table.requestEngine(9, B), 0u);
        EXPECT_EQ(w.table.requestEngine(9, winner), 0u);
        w.rec.clear();
        w.table.servicePendingRequests();
        EXPECT_EQ(w.engineOf(winner), 9u);
        EXPECT_EQ(w.engineOf(B), 2u);
        EXPECT_EQ(w.state(2), room ? kTEStateActive : kTEStateReserved);
        EXPECT_EQ(w.rec.texts, room ? std::vector<std::string>{} : std::vector<std::string>{kAllInUse});
        EXPECT_EQ(brokenInvariant(w.table, w.pool), "");
    }
}

// The eDPM's keyers keep their engines reserved and uncounted; the banks'
// keyers are attached and told active without taking a slot, so a later
// controller takes such an engine without the default keyer hearing.
TEST_F(TEAllocation, DefaultEngines) {
    table.assignDefaultEngines();
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(engineOf(keyer(10, k)), 16 + k);
        EXPECT_EQ(state(16 + k), kTEStateReserved);
    }
    EXPECT_EQ(pool.getUsed(0), 0);
    EXPECT_EQ(pool.engineCount(0), 0u);
    for (uint32_t e = 0; e < 16; ++e) EXPECT_EQ(state(e), kTEStateFree);
    const auto has = [&](const std::string& line) {
        return std::find(rec.log.begin(), rec.log.end(), line) != rec.log.end();
    };
    EXPECT_TRUE(has("attach " + Recorder::name(keyer(2, 3)) + " 11"));
    EXPECT_TRUE(has("keyer 2/3 on 11"));
    EXPECT_TRUE(has("keyer 3/0 on 12"));
    EXPECT_TRUE(has("keyer 10/1 on 17"));
    EXPECT_FALSE(has("keyer 4/0 on 16"));
    rec.clear();
    EXPECT_EQ(table.assignEngine(0, B, 0), 0u);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"attach " + Recorder::name(B) + " 0", "keyer 0/1 on 0"}));
    EXPECT_EQ(engineOf(A), 20u);
}

TEST_F(TEAllocation, SuiteAssignmentChanges) {
    table.assignDefaultEngines();
    ASSERT_EQ(table.assignEngine(2, A, 0), 0u);
    ASSERT_EQ(table.lockTE(A), 0u);
    reserve(B, 3);
    rec.clear();
    table.meAssignmentChanged(meValue(0), 0, false);
    EXPECT_EQ(engineOf(A), 20u);
    EXPECT_EQ(engineOf(B), 20u);
    EXPECT_FALSE(table.getEngine(2).locked);
    EXPECT_EQ(state(2), kTEStateFree);
    EXPECT_EQ(pool.getUsed(0), 0);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"keyer 0/0 off 20", "detach " + Recorder::name(A) + " 2",
                                                 "keyer 0/1 off 20", "detach " + Recorder::name(B) + " 3"}));
    // The eDPM keeps its own.
    table.meAssignmentChanged(meValue(10), 0, false);
    EXPECT_EQ(engineOf(keyer(10, 0)), 16u);
    // Assignment moves every connection of the M/E; a suite other than the
    // two is refused.
    table.meAssignmentChanged(meValue(0), 1, true);
    EXPECT_EQ(table.getConnection(table.findConnection(bkgd(0, 3))).suite, 1u);
    StdoutCapture out;
    table.meAssignmentChanged(meValue(0), 2, true);
    table.meAssignmentChanged(meValue(2), 7, false);
    EXPECT_EQ(out.text(), "ERROR: CResourceAllocator::meAssignmentChanged() called with illegal suite index 2\n"
                          "ERROR: CResourceAllocator::meAssignmentChanged() called with illegal suite index 7\n");
    EXPECT_EQ(table.getConnection(table.findConnection(A)).suite, 1u);
}

// The eDPM keeps its engine across a suite change, counted by the new suite
// alone, so that no later lock puts it on both lists; without room there it
// gives the engine up.
TEST_F(TEAllocation, EDPMSuiteChangeMovesItsEngines) {
    const CDeviceID edpm = keyer(10, 0);
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room" : "no room");
        table.meAssignmentChanged(meValue(10), 0, true);
        limits(2, room ? 2 : 0);
        ASSERT_EQ(table.assignEngine(16, edpm, 0), 0u);
        ASSERT_EQ(table.lockTE(edpm), 0u);
        ASSERT_EQ(table.deactivateController(edpm), 0u);
        table.meAssignmentChanged(meValue(10), 0, false);
        table.meAssignmentChanged(meValue(10), 1, true);
        EXPECT_FALSE(pool.holdsEngine(16, 0));
        EXPECT_EQ(pool.holdsEngine(16, 1), room);
        EXPECT_EQ(engineOf(edpm), room ? 16u : 20u);
        EXPECT_EQ(table.getEngine(16).locked, room);
        // Suite 1 is told the engine is the other suite's.
        EXPECT_EQ(pool.engineStatus(16, 0), room ? kTEPoolHeldByOtherSuite : kTEPoolFree);
        // The lock again, and an unlock: one list at most, counts matching.
        table.lockTE(edpm);
        EXPECT_EQ(brokenInvariant(table, pool), "");
        table.unlockTE(edpm);
        EXPECT_EQ(brokenInvariant(table, pool), "");
        EXPECT_FALSE(pool.holdsEngine(16, 0));
        table.deactivateController(edpm);
        table.meAssignmentChanged(meValue(10), 1, false);
    }
}

// The refusal is a custom action 1 from the M/E to the (logical) suite
// state, with its display time, and a failed delivery prints one line.
TEST_F(TEAllocation, StatusTextMessage) {
    EXPECT_EQ(table.assignEngine(20, C, 1), 1u);
    ASSERT_EQ(rec.messages.size(), 1u);
    const CFrameMsg& msg = rec.messages[0];
    EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
    EXPECT_EQ(msg.mCustomAction, 1);
    EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x01000002u);
    EXPECT_EQ(msg.mSenderDID.getIDValue(), meValue(1));
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), kDIDNoneValue);
    EXPECT_EQ(msg.mText, kAllInUse);
    EXPECT_EQ(msg.mTextType, kMsgTextPayload);
    EXPECT_EQ(msg.mArg[1], 6u);
    EXPECT_EQ(msg.mArg[2], 0u);
    rec.result = kIOCTargetNotResolved;
    StdoutCapture out;
    EXPECT_EQ(table.assignEngine(20, C, 1), 1u);
    EXPECT_EQ(out.text(), "ERROR: CResourceAllocator status message was not delivered to the suite state\n");
}

TEST_F(TEAllocation, PoolStatusAndLists) {
    limits(2, 2);
    EXPECT_EQ(pool.engineStatus(4, 0), kTEPoolFree);
    EXPECT_TRUE(pool.acquireEngine(4, 0));
    EXPECT_TRUE(pool.acquireEngine(4, 0));  // once on the list
    EXPECT_EQ(pool.getUsed(0), 1);
    EXPECT_TRUE(pool.acquireEngine(9, 0));
    EXPECT_FALSE(pool.acquireEngine(11, 0));  // at the limit
    EXPECT_FALSE(pool.acquireEngine(20, 1));
    EXPECT_EQ(pool.engineStatus(4, 0), kTEPoolHeld);
    EXPECT_EQ(pool.engineStatus(4, 1), kTEPoolHeldByOtherSuite);
    EXPECT_EQ(pool.engineStatus(11, 0), kTEPoolNoRoom);
    EXPECT_EQ(pool.engineStatus(11, 1), kTEPoolFree);
    EXPECT_TRUE(pool.releaseEngine(4, 0));
    EXPECT_FALSE(pool.releaseEngine(4, 0));
    EXPECT_EQ(pool.engineAt(0, 0), 9u);
    StdoutCapture out;
    EXPECT_FALSE(pool.acquireEngine(1, 2));
    EXPECT_EQ(pool.engineStatus(1, 5), kTEPoolNoRoom);
    EXPECT_FALSE(pool.holdsEngine(9, uint32_t(-1)));
    EXPECT_EQ(out.text(), "ERROR: CTEPool::acquireEngine() called with illegal suite index 2\n"
                          "ERROR: CTEPool::engineStatus() called with illegal suite index 5\n"
                          "ERROR: CTEPool::holdsEngine() called with illegal suite index 4294967295\n");
}

TEST_F(TEAllocation, EngineChoiceOnCraftedTables) {
    const uint32_t a = table.findConnection(A);
    // Nothing active: upward.
    EXPECT_TRUE(table.searchesUpward(a));
    EXPECT_EQ(table.chooseEngine(a, 20), 0u);
    // Another M/E active somewhere: downward.
    ASSERT_EQ(table.assignEngine(8, keyer(2, 0), 0), 0u);
    EXPECT_FALSE(table.searchesUpward(a));
    EXPECT_EQ(table.chooseEngine(a, 20), 19u);
    // The first engine of the own M/E decides: below 3 upward, from 3 on
    // downward.
    for (const auto& row : {std::pair<uint32_t, bool>{2, true}, {3, false}, {6, false}}) {
        World w;
        w.reserve(B, row.first);
        EXPECT_EQ(w.table.searchesUpward(a), row.second) << row.first;
    }
    // The preferred engine when it can be taken; a reserved one too, unless
    // locked by another.
    EXPECT_EQ(table.chooseEngine(a, 5), 5u);
    reserve(B, 5);
    EXPECT_EQ(table.chooseEngine(a, 5), 5u);
    ASSERT_EQ(table.lockTE(B), 0u);
    EXPECT_EQ(table.chooseEngine(a, 5), 19u);
    EXPECT_EQ(table.chooseEngine(a, 8), 19u);  // active: search
    // An own lock comes first; unavailable, it gives nothing.
    ASSERT_EQ(table.assignEngine(12, A, 0), 0u);
    ASSERT_EQ(table.lockTE(A), 0u);
    table.setEngineAvailable(12, false);
    EXPECT_EQ(table.chooseEngine(a, 1), 20u);
    table.setEngineAvailable(12, true);
    EXPECT_EQ(table.chooseEngine(a, 1), 12u);
    EXPECT_EQ(table.chooseEngine(44, 1), 20u);
}

// Seeded random operations of every kind; the table's two-way links, the
// used counts and the lists hold after each.
TEST(TEAllocationRandom, InvariantsHold) {
    World w;
    std::mt19937 rng(20261227);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    uint32_t suiteOf[5] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 100000; ++i) {
        const CDeviceID controller = w.table.getConnection(pick(44)).controller;
        const uint32_t e = pick(23);
        switch (pick(10)) {
        case 0:
        case 1:
            w.table.assignEngine(e, controller, w.table.getConnection(w.table.findConnection(controller)).suite);
            break;
        case 2:
            w.table.requestEngine(e, controller);
            break;
        case 3:
            w.table.servicePendingRequests();
            break;
        case 4:
            w.table.deactivateController(controller);
            break;
        case 5:
            w.table.lockTE(controller);
            break;
        case 6:
            w.table.unlockTE(controller);
            break;
        case 7:
            w.table.setEngineAvailable(pick(20), pick(4) != 0);
            break;
        case 8: {
            // A bank changes hands as the suites do: released, then assigned.
            const uint32_t me = pick(5);
            w.table.meAssignmentChanged(meValue(me), suiteOf[me], false);
            suiteOf[me] = pick(2);
            w.table.meAssignmentChanged(meValue(me), suiteOf[me], true);
            break;
        }
        default: {
            const uint16_t first = uint16_t(pick(5));
            w.limits(first, uint16_t(pick(5 - first)));
            break;
        }
        }
        if (i % 64 == 0 || i == 99999) {
            ASSERT_EQ(brokenInvariant(w.table, w.pool), "") << "after operation " << i;
        }
    }
}

// Panel threads lock and unlock while the field task services requests and
// releases; the stand-in keyer takes its own mutex when told it lost its
// engine, as the keyer does. Nothing deadlocks and the table stays whole.
TEST(TEAllocationThreads, PanelLocksDuringFieldServicing) {
    class KeyerLinks : public CTEAllocationLinks {
    public:
        void notifyKeyerTE(bool active, uint32_t, uint32_t, uint32_t, uint32_t) override {
            if (active) return;
            std::lock_guard<std::mutex> lock(keyerMutex);
            ++switchedOff;
        }
        void notifyBkgdTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
        void attachTE(CDeviceID, uint32_t, uint32_t) override {}
        void detachTE(CDeviceID, uint32_t, uint32_t) override {}
        uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
        std::mutex keyerMutex;
        uint64_t switchedOff = 0;
    } links;
    CTEPool pool("TEPoolMutex", 0);
    pool.setCapacity(4);
    pool.allot(0, 3);
    pool.allot(1, 1);
    CResourceAllocator table(&links, &pool);
    table.meAssignmentChanged(meValue(1), 1, true);
    CDeviceID controllers[Table::kNumConnections];
    for (uint32_t c = 0; c < Table::kNumConnections; ++c) controllers[c] = table.getConnection(c).controller;

    std::atomic<bool> fieldDone{false};
    std::thread field([&] {
        for (uint32_t e = 0; e < Table::kNumEngines; ++e) table.setEngineAvailable(e, true);
        table.assignDefaultEngines();
        std::mt19937 rng(7);
        for (int f = 0; f < 2000; ++f) {
            for (int r = 0; r < 8; ++r) {
                table.deactivateController(controllers[rng() % 44]);
                table.requestEngine(uint32_t(rng() % 21), controllers[rng() % 44]);
            }
            table.servicePendingRequests();
            if (f % 50 == 0) table.setEngineAvailable(uint32_t(rng() % 20), f % 100 != 0);
        }
        fieldDone = true;
    });
    std::vector<std::thread> panels;
    for (int p = 0; p < 3; ++p) {
        panels.emplace_back([&, p] {
            std::mt19937 rng(100 + p);
            // Each thread keeps going until the field task is done, and at
            // least a fixed number of times.
            for (int i = 0; i < 5000 || !fieldDone; ++i) {
                const CDeviceID controller = controllers[rng() % 44];
                if (rng() % 2) table.lockTE(controller);
                else table.unlockTE(controller);
                // A suite-1 bank released and assigned again, as a suite
                // thread does.
                if (p == 0 && i % 97 == 0) {
                    const uint32_t suite1Banks[] = {0, 2, 3, 4};
                    const uint32_t bank = suite1Banks[rng() % 4];
                    table.meAssignmentChanged(meValue(bank), 0, false);
                    table.meAssignmentChanged(meValue(bank), 0, true);
                }
            }
        });
    }
    field.join();
    for (std::thread& t : panels) t.join();
    EXPECT_EQ(brokenInvariant(table, pool), "");
    std::lock_guard<std::mutex> lock(links.keyerMutex);
    EXPECT_GT(links.switchedOff, 0u);
}

}  // namespace
