// The system directory: access check, connections, EIC login and device
// assignment over a small fixture tree.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kME = 0x02000000;          // + M/E field
constexpr uint32_t kSurface = 0x22000000;     // + surface
constexpr uint32_t kSurfaceME = 0x23000000;   // a part of a surface
constexpr uint32_t kKeyer = 0x08000000;       // a part of an M/E
constexpr uint32_t kSysConfig = 0x62000000;   // read-only for 2 to 5
constexpr uint32_t kSysState = 0x01000001;
constexpr uint32_t kRoot = 0x01000007;

// Builds a frame identifier one level below the default one. The tier given here comes back as
// mTier[1] of a checked message, so at(49) is tested below as mTier[1] == 49, and a default
// identifier reads 0 there.
CFrameID at(uint16_t tier) { return CFrameID(CFrameID(), tier); }

// M/Es 1 to 5 at tiers 1 to 5, surfaces 0 to 3 at 59 to 62, the system
// configuration, the system state and the root, fixed by initialize.
class DirectoryTest : public ::testing::Test {
protected:
    // Makes twelve control units: five M/Es, four surfaces and three system units. Tests compare
    // against that count and these tiers, so a unit added here changes the expected numbers
    // further down. The inserts come before initialize, whose assignments are then read through
    // the access maps.
    void SetUp() override {
        testsupport::StdoutCapture quiet;
        for (uint16_t m = 0; m < 5; ++m) EXPECT_TRUE(mDir.insertIntoMap(kME + m, at(uint16_t(1 + m))));
        for (uint16_t s = 0; s < 4; ++s) EXPECT_TRUE(mDir.insertIntoMap(kSurface + s, at(uint16_t(59 + s))));
        EXPECT_TRUE(mDir.insertIntoMap(kSysConfig, at(49)));
        EXPECT_TRUE(mDir.insertIntoMap(kSysState, at(52)));
        // The root keeps the default frame identifier, so a message that reaches it still has tier
        // 0 in mTier[1].
        EXPECT_TRUE(mDir.insertIntoMap(CDeviceID(kRoot), CFrameID()));
        mDir.initialize();
    }
    // Both hooks are process-wide rather than members of mDir. Left set, they would feed one
    // test's memory figures to the directories of later tests.
    void TearDown() override {
        CSysDirectory::setAvailableFractionSource(nullptr);
        platform::setMemoryStatsHook(nullptr);
    }

    // Builds a plain message: no routing flag and no set data unless the test adds them. A CPID of
    // -1 marks a message from inside the frame, for which the sender's device identifier decides
    // the access map instead of a connection.
    static CFrameMsg message(uint32_t opType, uint32_t target, int16_t cpid, uint32_t sender = kDIDNoneValue) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mTargetDID = CDeviceID(target);
        msg.mCPID = cpid;
        msg.mSenderDID = CDeviceID(sender);
        return msg;
    }

    CSysDirectory mDir;
};

TEST_F(DirectoryTest, InsertIntoMapTakesEachControlUnitOnce) {
    EXPECT_FALSE(mDir.insertIntoMap(kME, at(1)));           // already present
    EXPECT_FALSE(mDir.insertIntoMap(kKeyer + 0x231, at(1)));  // a keyer is no control unit
    EXPECT_FALSE(mDir.insertIntoMap(kDIDNoneValue, at(1)));
    // The three refused inserts leave the count at 5 + 4 + 3 = 12.
    EXPECT_EQ(mDir.controlUnitCount(), 12u);
}

TEST_F(DirectoryTest, BypassLeavesTheMessageAlone) {
    // CPID 55 is not open and the target is in no map, so this message would fail a real check.
    // The answer 1 with every field untouched shows that mRouteLocal alone skips both the check
    // and the rewriting.
    CFrameMsg msg = message(kIOCOpTypeSetParam, 0x77777777, 55);
    msg.mRouteLocal = 1;
    msg.mTargetFID = at(65);
    EXPECT_EQ(mDir.checkAccess(msg), 1u);
    EXPECT_EQ(msg.mTargetFID, at(65));
    EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x77777777u);
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0u);
}

TEST_F(DirectoryTest, RouteByDeviceIdentifierUsesTheBaseMap) {
    CFrameMsg msg = message(kIOCOpTypeSetParam, kKeyer + 0x12, -1, kSysState);
    msg.mResolveTarget = 1;
    EXPECT_EQ(mDir.checkAccess(msg), 1u);
    // A part carries the index of its unit in the lowest hex digit: 0x12 names a keyer of M/E
    // index 2, and that M/E sits at tier 3 because the fixture starts M/Es at tier 1. The base map
    // knows physical units, so the device identifier needs no translation.
    EXPECT_EQ(msg.mTargetFID, at(3));
    EXPECT_EQ(msg.mTargetDID.getIDValue(), kKeyer + 0x12);  // unchanged
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), kSysState);

    CFrameMsg unknown = message(kIOCOpTypeSetParam, 0x13000001, -1, kSysState);
    unknown.mResolveTarget = 1;
    EXPECT_EQ(mDir.checkAccess(unknown), 0u);
    EXPECT_EQ(unknown.mTargetFID, CFrameID());
}

// The frame's own message to an object known by device identifier only:
// placed by the base map, unchecked, the logical sender left alone.
TEST_F(DirectoryTest, RouteLocalByDeviceIdentifier) {
    CFrameMsg msg = message(kIOCOpTypeSetParam, kKeyer + 0x12, 4, kSysState);
    msg.mRouteLocal = 1;
    msg.mResolveTarget = 1;
    EXPECT_EQ(mDir.checkAccess(msg), 1u);
    EXPECT_EQ(msg.mTargetFID, at(3));
    EXPECT_EQ(msg.mTargetDID.getIDValue(), kKeyer + 0x12);
    // The same lookup without mRouteLocal copies the sender into mLogicalSenderDID; with the flag
    // it stays 0.
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0u);

    CFrameMsg unknown = message(kIOCOpTypeSetParam, 0x13000001, -1, kSysState);
    unknown.mRouteLocal = 1;
    unknown.mResolveTarget = 1;
    EXPECT_EQ(mDir.checkAccess(unknown), 0u) << "nothing holds it: forwarded";
}

// Rows of the decision table for messages without the routing flags.
TEST_F(DirectoryTest, DecisionTable) {
    // CPIDs 0 to 9 are the fixed connections, so the first one added becomes 10. The rows for
    // panel 1B depend on that number.
    mDir.addAccessConnection(3);  // CPID 10 works as 1B
    // Result 1 means found and allowed, 2 refused because the unit is read-only, 0 no local
    // target. A part is translated through its unit: for 1B, logical surface 0 is surface 1, so
    // kSurfaceME + 0x120 becomes 0x121 at tier 60, with the upper digits kept. Of the operations
    // on a read-only unit, types 3, 4 and 13 are refused while 8 and 9 pass.
    struct Row {
        const char* what;
        uint32_t opType;
        int16_t cpid;
        uint32_t sender;
        uint32_t target;
        uint32_t result;
        uint16_t tier;             // target tier 1 after the check (0: unchanged)
        uint32_t physical;         // target afterwards
        uint32_t logicalSender;    // 0: unchanged
    } const rows[] = {
        {"internal, no sender", 3, -1, kDIDNoneValue, kSurface, 0, 0, kSurface, 0},
        {"internal, unknown sender", 3, -1, 0x13000001, kSurface, 0, 0, kSurface, 0},
        // Surface 1 belongs to 1B, which works through connection 2 (1A).
        {"internal, 1B sender", 3, -1, kSurface + 1, kSurface, 1, 59, kSurface, kSurface},
        {"internal, target not seen", 3, -1, kSurface + 1, 0x13000001, 0, 0, 0x13000001, kSurface},
        {"internal, read-only set", 3, -1, kSurface + 1, kSysConfig, 2, 0, kSysConfig, kSurface},
        {"panel 1B, own surface", 3, 10, kDIDNoneValue, kSurface, 1, 60, kSurface + 1, 0},
        {"panel 1B, sub-device keeps its fields", 3, 10, kDIDNoneValue, kSurfaceME + 0x120, 1, 60,
         kSurfaceME + 0x121, 0},
        {"panel, read-only set", 3, 2, kDIDNoneValue, kSysConfig, 2, 0, kSysConfig, 0},
        {"panel, read-only set list", 4, 2, kDIDNoneValue, kSysConfig, 2, 0, kSysConfig, 0},
        {"panel, read-only load", 13, 2, kDIDNoneValue, kSysConfig, 2, 0, kSysConfig, 0},
        {"panel, read-only event", 8, 2, kDIDNoneValue, kSysConfig, 1, 49, kSysConfig, 0},
        {"panel, read-only custom action", 9, 2, kDIDNoneValue, kSysConfig, 1, 49, kSysConfig, 0},
        {"EIC, full access", 3, 6, kDIDNoneValue, kSysConfig, 1, 49, kSysConfig, 0},
        {"panel, not seen", 3, 2, kDIDNoneValue, 0x13000001, 0, 0, 0x13000001, 0},
        {"free connection: map 0", 3, 0, kDIDNoneValue, kRoot, 0, 0, kRoot, 0},
        {"below -1", 3, -2, kDIDNoneValue, kSurface, 0, 0, kSurface, 0},
        {"above 99", 3, 100, kDIDNoneValue, kSurface, 0, 0, kSurface, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh message for each row, since checkAccess writes the target, the frame identifier
        // and the logical sender back into it.
        CFrameMsg msg = message(row.opType, row.target, row.cpid, row.sender);
        EXPECT_EQ(mDir.checkAccess(msg), row.result);
        EXPECT_EQ(msg.mTargetFID.mTier[1], row.tier);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), row.physical);
        EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), row.logicalSender);
    }
    // Map 0 is first built by a full refresh; the root is visible there.
    mDir.refreshAllAccessMaps();
    // The same message as the row for the free connection, which was answered with 0 before the
    // refresh.
    CFrameMsg msg = message(3, kRoot, 0);
    EXPECT_EQ(mDir.checkAccess(msg), 1u);
}

TEST_F(DirectoryTest, AnalyzerSourceSetPassesAReadOnlyUnit) {
    CPISetData data;
    // Connection 3 sees the system configuration read-only, so a set is refused with 2 unless its
    // PID is the excepted one. 6065 passes and is placed at tier 49; its neighbour 6064 is refused
    // and gets no frame identifier.
    for (uint16_t pid : {uint16_t(6065), uint16_t(6064)}) {
        SCOPED_TRACE(pid);
        data.setPID(pid);
        CFrameMsg msg = message(kIOCOpTypeSetParam, kSysConfig, 3);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        EXPECT_EQ(mDir.checkAccess(msg), pid == 6065 ? 1u : 2u);
        EXPECT_EQ(msg.mTargetFID.mTier[1], pid == 6065 ? 49 : 0);
    }
    // Set data that the message does not announce as such is not read.
    data.setPID(6065);
    CFrameMsg msg = message(kIOCOpTypeSetParam, kSysConfig, 3);
    // The pointer is set but mDataType keeps its default, so the excepted PID in the data does not
    // count and the read-only rule applies. Both fields have to be filled for the exception to
    // work.
    msg.mSetData = &data;
    EXPECT_EQ(mDir.checkAccess(msg), 2u);
}

TEST_F(DirectoryTest, FixedAssignmentsShapeTheMaps) {
    // Surface work buffers: logical surface 0 is surface 0 for 1A and
    // surface 1 for 1B.
    EXPECT_EQ(mDir.resolveLogicalDID(2, CDeviceID(kSurface)).getIDValue(), kSurface);
    // Connections 2 to 5 stand for 1A, 1B, 2A and 2B, and each sees its own surface as logical
    // surface 0. The physical index is the connection number minus 2, so connection 5 gets surface
    // 3.
    EXPECT_EQ(mDir.resolveLogicalDID(3, CDeviceID(kSurface)).getIDValue(), kSurface + 1);
    EXPECT_EQ(mDir.resolveLogicalDID(5, CDeviceID(kSurface)).getIDValue(), kSurface + 3);
    // The system configuration: read-only for 2 to 5, full for 6 to 9.
    for (uint32_t d = 2; d <= 9; ++d) {
        const CLogicalDIDList::Element* e = mDir.getAccessMap(d).find(kSysConfig);
        ASSERT_NE(e, nullptr) << d;
        // mFlag 1 marks an entry as read-only, 0 as fully accessible. The ASSERT above has to stay
        // in front, because find gives null for a unit that is not in the map.
        EXPECT_EQ(e->mFrameID.mFlag, d <= 5 ? 1 : 0) << d;
    }
    // Map 1 holds the whole tree, all twelve units. Designators above 9 have no map and answer
    // with an empty one; 0xFFFFFFFF is tried so that a bounds check on a signed or wrapped value
    // would show.
    EXPECT_EQ(mDir.getAccessMap(1).size(), 12u);
    for (uint32_t d : {10u, 11u, 0xFFFFFFFFu}) EXPECT_EQ(mDir.getAccessMap(d).size(), 0u) << d;
    EXPECT_EQ(mDir.resolveLogicalDID(-1, CDeviceID(kSurface)).getIDValue(), kDIDNoneValue);
    EXPECT_EQ(mDir.resolveLogicalDID(100, CDeviceID(kSurface)).getIDValue(), kDIDNoneValue);
    // The sender picks the map: surface 3 belongs to 2B, whose logical surface 0 is surface 3
    // again. Without a sender there is no map to use, and the answer is the none value.
    EXPECT_EQ(mDir.resolveLogicalDIDForSender(CDeviceID(kSurface + 3), CDeviceID(kSurface)).getIDValue(),
              kSurface + 3);
    EXPECT_EQ(mDir.resolveLogicalDIDForSender(CDeviceID(), CDeviceID(kSurface)).getIDValue(), kDIDNoneValue);
    // findCUItem goes the other way, from a physical part to the designator that owns it and the
    // logical unit it appears as. The output is overwritten on failure too, so a caller never
    // keeps the logical identifier of an earlier lookup.
    uint32_t logical = 0;
    EXPECT_EQ(mDir.findCUItem(kSurfaceME + 0x32, logical), 4u);  // surface 2 belongs to 2A
    EXPECT_EQ(logical, kSurface);
    EXPECT_EQ(mDir.findCUItem(0x13000001, logical), 0u);
    EXPECT_EQ(logical, kDIDNoneValue);
}

TEST_F(DirectoryTest, ConnectionLimitAndLowestFreeReuse) {
    // CPIDs 10 to 99 are given out in rising order, which makes 90 connections. The fixed ones
    // below 10 are not part of getNumAccessConnections.
    for (int16_t cpid = 10; cpid < 100; ++cpid) ASSERT_EQ(mDir.addAccessConnection(2), cpid);
    EXPECT_EQ(mDir.getNumAccessConnections(), 90u);
    {
        testsupport::StdoutCapture out;
        // With the table full the call reports, answers -1 and leaves the count alone.
        EXPECT_EQ(mDir.addAccessConnection(2), -1);
        EXPECT_EQ(out.text(), "RESOURCE MANAGER ERROR: EXCEEDED MAXIMUM ACCESS CONNECTIONS\n");
    }
    EXPECT_EQ(mDir.getNumAccessConnections(), 90u);
    // 57 is freed before 23, yet the next add gets 23: the lowest free number is reused, not the
    // one freed last. The new designator 4 replaces the 2 the old connection had, and a freed CPID
    // reads as designator 0.
    EXPECT_TRUE(mDir.removeAccessConnection(57));
    EXPECT_TRUE(mDir.removeAccessConnection(23));
    EXPECT_FALSE(mDir.removeAccessConnection(23));
    EXPECT_EQ(mDir.getConnectionDesignator(23), 0u);
    EXPECT_EQ(mDir.addAccessConnection(4), 23);
    EXPECT_EQ(mDir.getConnectionDesignator(23), 4u);
    EXPECT_EQ(mDir.addAccessConnection(4), 57);
    // Everything below 10 is refused as a local connection, including -1, so only the upper end
    // gives the out-of-range text. A refused removal leaves connection 5 in use and the count
    // unchanged.
    struct Bad {
        int16_t cpid;
        const char* text;
    } const bad[] = {
        {5, "ERROR:CSysDirectory::removeAccessConnection() cannot remove local connections!\n"},
        {-1, "ERROR:CSysDirectory::removeAccessConnection() cannot remove local connections!\n"},
        {100, "ERROR:CSysDirectory::removeAccessConnection() called with out of range CPID=100\n"},
    };
    for (const Bad& b : bad) {
        testsupport::StdoutCapture out;
        EXPECT_FALSE(mDir.removeAccessConnection(b.cpid));
        EXPECT_EQ(out.text(), b.text);
    }
    EXPECT_TRUE(mDir.isConnectionInUse(5));
    EXPECT_EQ(mDir.getNumAccessConnections(), 90u);
}

// At namespace scope, so that the lambda given as the source can read it without a capture while
// the test changes the value between calls.
double gAvailable = 1.0;

TEST_F(DirectoryTest, MemoryShortageFreezesTheLimit) {
    CSysDirectory::setAvailableFractionSource([] { return gAvailable; });
    gAvailable = 1.0;
    for (int i = 0; i < 3; ++i) mDir.addAccessConnection(2);
    gAvailable = 0.05;
    // The shortage is noticed while this connection is being added. It is still served, but the
    // limit becomes the 3 connections that were open before it, so 4 are now open and the next add
    // fails.
    EXPECT_EQ(mDir.addAccessConnection(2), 13);  // served; the limit freezes at 3
    EXPECT_EQ(mDir.getMaxAccessConnections(), 3u);
    EXPECT_EQ(mDir.addAccessConnection(2), -1);
    // Removing two brings the count from 4 to 2. One add is then allowed and reaches the frozen
    // limit of 3, and the following one is refused although memory has not changed.
    EXPECT_TRUE(mDir.removeAccessConnection(10));
    EXPECT_TRUE(mDir.removeAccessConnection(11));
    EXPECT_EQ(mDir.addAccessConnection(2), 10);  // below the frozen limit again
    EXPECT_EQ(mDir.addAccessConnection(2), -1);
    gAvailable = 0.06;
    // 0.05 froze the limit and 0.06 lifts it, so the two values stand on either side of the
    // threshold. The limit goes back to 100 as part of the add, with no separate call.
    EXPECT_EQ(mDir.addAccessConnection(2), 11);
    EXPECT_EQ(mDir.getMaxAccessConnections(), 100u);
}

// Without a source of its own the directory takes the memory check's
// figure: a nearly full memory freezes the connection limit.
TEST_F(DirectoryTest, MemoryFigureComesFromTheMemoryCheck) {
    // The hook captures this by reference, so assigning to it changes the next reading without
    // installing a new hook.
    DWORD freeBytes = 900000000u;
    platform::setMemoryStatsHook([&](ETS_MEMORY_STATS* stats) {
        stats->totalBytes = 1000000000u;
        stats->freeSystemBytes = freeBytes;
        return TRUE;
    });
    for (int i = 0; i < 3; ++i) mDir.addAccessConnection(2);
    freeBytes = 24000000u;  // 4% of the E-MEM space left after the reserve
    EXPECT_EQ(mDir.addAccessConnection(2), 13);
    EXPECT_EQ(mDir.getMaxAccessConnections(), 3u);
    EXPECT_EQ(mDir.addAccessConnection(2), -1);
    // Cleared before the test body ends, because the hook refers to the local freeBytes, which is
    // gone by the time TearDown runs.
    platform::setMemoryStatsHook(nullptr);
}

// An index beyond the last unit answers no unit and changes nothing.
TEST_F(DirectoryTest, IndexBeyondTheLastUnitIsNone) {
    // The count is also the first index past the end, the closest value that must be refused.
    const size_t count = mDir.controlUnitCount();
    EXPECT_EQ(mDir.controlUnitDID(count).getIDValue(), kDIDNoneValue);
    EXPECT_EQ(mDir.controlUnitSuite(count), 0);
    EXPECT_EQ(mDir.mapEntry(count + 5).first.getIDValue(), kDIDNoneValue);
    // A write past the end must neither store anything nor grow the table, hence the second look
    // at the count.
    mDir.setControlUnitSuite(count, 1);
    EXPECT_EQ(mDir.controlUnitCount(), count);
    const auto units = mDir.controlUnits();
    // The sizes must agree before the loop, which indexes both views of the units with the same i.
    ASSERT_EQ(units.size(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(units[i].did.getIDValue(), mDir.controlUnitDID(i).getIDValue());
}

TEST_F(DirectoryTest, SurfaceMapAndSuiteIndex) {
    // A CPID without a usable connection is reported and answered with designator 2, the map of
    // 1A, so callers get a valid map number in every row. 0 and 42 are within the table but not in
    // use; -1 and 100 lie outside it and give the other text.
    struct Case {
        int16_t cpid;
        uint32_t designator;
        const char* text;
    } const cases[] = {
        {3, 3, ""},
        {0, 2, "ERROR: CSysDirectory::getSurfaceMapID() called with CPID = '0' that is not is use.\n"},
        {42, 2, "ERROR: CSysDirectory::getSurfaceMapID() called with CPID = '42' that is not is use.\n"},
        {-1, 2, "ERROR: CSysDirectory::getSurfaceMapID() called with invalid CPID = '-1'.\n"},
        {100, 2, "ERROR: CSysDirectory::getSurfaceMapID() called with invalid CPID = '100'.\n"},
    };
    for (const Case& c : cases) {
        testsupport::StdoutCapture out;
        EXPECT_EQ(mDir.getSurfaceMapID(c.cpid), c.designator) << c.cpid;
        EXPECT_EQ(out.text(), c.text);
    }
    EXPECT_EQ(mDir.getSuiteIndex(5), 0u);  // single-suite mode
    {
        testsupport::StdoutCapture quiet;
        mDir.setMultiSuites(true);
    }
    // Connection 5 is 2B and counts as the second suite only once multi-suite mode is on; before
    // that the same call gave 0. Numbers outside the table give 0 in either mode.
    EXPECT_EQ(mDir.getSuiteIndex(5), 1u);
    EXPECT_EQ(mDir.getSuiteIndex(3), 0u);
    EXPECT_EQ(mDir.getSuiteIndex(1), 0u);
    for (int16_t bad : {int16_t(-1), int16_t(100), int16_t(-32768)}) EXPECT_EQ(mDir.getSuiteIndex(bad), 0u);
    // This one counts suites from 1 and keeps 0 for designators without a suite, unlike
    // getSuiteIndex, which counts from 0. Designators 6 and 7 belong to suite 1, 8 and 9 to suite
    // 2.
    EXPECT_EQ(CSysDirectory::getSuiteOfDesignator(7), 1u);
    EXPECT_EQ(CSysDirectory::getSuiteOfDesignator(8), 2u);
    EXPECT_EQ(CSysDirectory::getSuiteOfDesignator(1), 0u);
    EXPECT_EQ(mDir.getDveSuite(2), 2u);
    EXPECT_EQ(mDir.getDveSuite(0), 2u);  // no DVE unit in this tree
}

TEST_F(DirectoryTest, EICLoginTexts) {
    // A login moves the connection to the full-access twin of a panel designator by adding 4: 2
    // becomes 6, 3 becomes 7, 5 becomes 9. A value that is already 6 to 9 stays. An invalid one is
    // only reported, so the connection keeps the 2 it was opened with. Designator 0 falls back to
    // 6 in multi-suite mode but is invalid in single-suite mode, where only the two surfaces of
    // suite 1 are accepted.
    struct Case {
        bool multi;
        uint32_t designator;
        const char* text;
        uint32_t after;  // the connection's designator afterwards
    } const cases[] = {
        {true, 0, "EIC LOGGED IN AS SUITE 1, SURFACE A BY DEFAULT, NOT A DEFINED CONTROL POINT\n", 6},
        {true, 2, "EIC LOGGED IN AS SUITE 1, SURFACE A\n", 6},
        {true, 6, "EIC LOGGED IN AS SUITE 1, SURFACE A\n", 6},
        {true, 3, "EIC LOGGED IN AS SUITE 1, SURFACE B\n", 7},
        {true, 8, "EIC LOGGED IN AS SUITE 2, SURFACE A\n", 8},
        {true, 5, "EIC LOGGED IN AS SUITE 2, SURFACE B\n", 9},
        {true, 1, "EIC LOGGED IN AS 1 = INVALID SUITE, SURFACE DESIGNATOR\n", 2},
        {true, 12, "EIC LOGGED IN AS 12 = INVALID SUITE, SURFACE DESIGNATOR\n", 2},
        {false, 2, "EIC LOGGED IN USING  SURFACE A\n", 6},
        {false, 7, "EIC LOGGED IN USING  SURFACE B\n", 7},
        {false, 0, "EIC LOGGED IN USING 0 = INVALID SUITE, SURFACE DESIGNATOR\n", 2},
        {false, 4, "EIC LOGGED IN USING 4 = INVALID SUITE, SURFACE DESIGNATOR\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A directory of its own for each row, so that the mode and the designator left by one
        // login cannot carry over to the next.
        CSysDirectory dir;
        int16_t cpid = -1;
        {
            testsupport::StdoutCapture quiet;
            if (c.multi) dir.setMultiSuitesFlag(true);
            cpid = dir.addAccessConnection(2);
        }
        testsupport::StdoutCapture out;
        dir.eicLogin(cpid, c.designator);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_EQ(dir.getConnectionDesignator(cpid), c.after);
    }
    testsupport::StdoutCapture out;
    // CPIDs outside 0 to 99 are ignored without a text.
    mDir.eicLogin(100, 2);
    mDir.eicLogin(-1, 2);
    EXPECT_EQ(out.text(), "");
}

TEST_F(DirectoryTest, EICLogoutTexts) {
    const struct {
        uint32_t designator;
        const char* text;
    } cases[] = {
        {0, "UNDEFINED"},          {2, "DEFAULT"},
        {3, "SUITE 1, SURFACE B"}, {4, "SUITE 2, SURFACE A"},
        {5, "SUITE 2, SURFACE B"}, {1, "INVALID SUITE, SURFACE DESIGNATOR"},
        {7, "INVALID SUITE, SURFACE DESIGNATOR"},
    };
    for (const auto& c : cases) {
        testsupport::StdoutCapture out;
        // A logout does not close the connection: CPID 20 is in use afterwards and holds exactly
        // the designator passed in, even an invalid one. The accepted values are the panel
        // designators 2 to 5, so 7, which a login takes, is invalid here.
        mDir.eicLogout(20, c.designator);
        EXPECT_EQ(out.text(), std::string("EIC LOGGED OUT, SURFACE IS ") + c.text + "\n");
        EXPECT_TRUE(mDir.isConnectionInUse(20));
        EXPECT_EQ(mDir.getConnectionDesignator(20), c.designator);
    }
    // A designator without a map: the control point sees nothing.
    {
        testsupport::StdoutCapture out;
        mDir.eicLogout(20, 40);
    }
    // Designator 40 has no access map, so the lookup runs against an empty one and the check
    // answers 0.
    CFrameMsg msg = message(3, kSurface, 20);
    EXPECT_EQ(mDir.checkAccess(msg), 0u);
}

TEST_F(DirectoryTest, AssignReleaseAcquireMEAndFindFree) {
    // Single-suite mode: nothing to assign or release.
    EXPECT_FALSE(mDir.assignWorkBufferDevice(CDeviceID(kME + 3), 2, CDeviceID(kME + 1)));
    // releaseWorkBufferDevice answers 0 when it does not apply, which covers single-suite mode and
    // a CPID outside the table, 1 when the unit was released, 2 when the connection is not in use
    // and 3 when nothing is mapped at that logical place.
    EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 1), 2), 0u);
    {
        testsupport::StdoutCapture out;
        mDir.setMultiSuites(true);
        EXPECT_EQ(out.text(), "****  MULTISUITES IS ON!  ****\n");
    }
    const int16_t panel = mDir.addAccessConnection(4);  // a 2A panel
    uint32_t logical = 0, physical = 0;
    EXPECT_FALSE(mDir.acquireME(panel, logical, physical));  // every M/E is suite 1's
    EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 1), 42), 2u);  // not in use
    // Takes M/E index 1 out of suite 1. Both directions are gone afterwards: logical to physical
    // for connection 2, and physical to logical in mapToLogicalDID.
    EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 1), 2), 1u);
    EXPECT_EQ(mDir.resolveLogicalDID(2, CDeviceID(kME + 1)).getIDValue(), kDIDNoneValue);
    EXPECT_EQ(mDir.mapToLogicalDID(CDeviceID(kME + 1)).getIDValue(), 0u);

    EXPECT_TRUE(mDir.acquireME(panel, logical, physical));
    // The freed unit appears to the 2A panel under a different logical number: logical M/E index 3
    // now stands for physical index 1. A second call fails because the panel already sees an M/E.
    EXPECT_EQ(logical, kME + 3);
    EXPECT_EQ(physical, kME + 1);
    EXPECT_EQ(mDir.resolveLogicalDID(panel, CDeviceID(kME + 3)).getIDValue(), kME + 1);
    EXPECT_FALSE(mDir.acquireME(panel, logical, physical));  // already sees one
    // Follows a part through that assignment: 0x23 ends in 3, logical M/E index 3 is physical
    // index 1, so the target becomes 0x21 at tier 2. The keyer digit 2 is kept.
    CFrameMsg msg = message(3, kKeyer + 0x23, panel);
    EXPECT_EQ(mDir.checkAccess(msg), 1u);
    EXPECT_EQ(msg.mTargetFID, at(2));
    EXPECT_EQ(msg.mTargetDID.getIDValue(), kKeyer + 0x21);
    uint32_t suite = 0, key = 0;
    // The walk runs in key order and reports suites counted from 1. M/E index 1 now shows suite 2,
    // which it got through acquireME.
    ASSERT_TRUE(mDir.getFirstSuiteCU(key, suite));
    EXPECT_EQ(key, kME);
    EXPECT_EQ(suite, 1u);
    ASSERT_TRUE(mDir.getNextSuiteCU(key, suite));
    EXPECT_EQ(key, kME + 1);
    EXPECT_EQ(suite, 2u);

    uint32_t free = 0;
    // Free means an unused logical place in the caller's own map, not an unowned unit. The panel
    // sees just logical index 3, so index 0 is free for it although suite 1 uses that M/E;
    // connection 2 gave up index 1 and gets that.
    EXPECT_TRUE(mDir.findFreeDevice(kME, panel, free));
    EXPECT_EQ(free, kME);
    EXPECT_TRUE(mDir.findFreeDevice(kME, 2, free));
    EXPECT_EQ(free, kME + 1);
    EXPECT_TRUE(mDir.findFreeDevice(0x13000000, 2, free));
    EXPECT_EQ(free, 0x13000000u);
    EXPECT_TRUE(mDir.findFreeDevice(0x69000000, 2, free));
    EXPECT_EQ(free, 0x69000000u);
    // A preset value shows what a failure does to the output: a device type that cannot be given
    // out sets it to 0, while a CPID outside the table, tried below with 9, leaves it as it was.
    free = 7;
    EXPECT_FALSE(mDir.findFreeDevice(0xC8000000, 2, free));
    EXPECT_EQ(free, 0u);

    // Releasing the 2A copy leaves suite 1's own entries of M/E 4 alone.
    EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 3), panel), 1u);
    EXPECT_EQ(mDir.resolveLogicalDID(panel, CDeviceID(kME + 3)).getIDValue(), kDIDNoneValue);
    EXPECT_EQ(mDir.resolveLogicalDID(2, CDeviceID(kME + 3)).getIDValue(), kME + 3);
    EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 3), panel), 3u);

    // CPIDs outside the table answer without indexing.
    for (int16_t bad : {int16_t(-1), int16_t(100), int16_t(32767)}) {
        EXPECT_FALSE(mDir.assignWorkBufferDevice(CDeviceID(kME + 3), bad, CDeviceID(kME + 1)));
        EXPECT_EQ(mDir.releaseWorkBufferDevice(CDeviceID(kME + 1), bad), 0u);
        EXPECT_FALSE(mDir.acquireME(bad, logical, physical));
        free = 9;
        EXPECT_FALSE(mDir.findFreeDevice(kME, bad, free));
        EXPECT_EQ(free, 9u);
    }
}

TEST_F(DirectoryTest, ChangedWalkAndAssignability) {
    std::vector<uint32_t> keys;
    uint32_t key = 0, logical = 0, assignability = 0;
    uint8_t access = 0;
    bool changed = false;
    // The key is both output and cursor: each getNextChangedCU continues from the key the call
    // before it left there, so it must not be altered inside the loop.
    for (bool more = mDir.getFirstChangedCU(key, logical, access, assignability, changed); more;
         more = mDir.getNextChangedCU(key, logical, access, assignability, changed))
        keys.push_back(key);
    // From the first M/E up; the fixed (locked) surfaces and the system
    // units are left out.
    EXPECT_EQ(keys, (std::vector<uint32_t>{kME, kME + 1, kME + 2, kME + 3, kME + 4}));
    EXPECT_TRUE(mDir.setTDAssignability(CDeviceID(kME + 2), 2));
    EXPECT_FALSE(mDir.setTDAssignability(CDeviceID(0x3E000001), 2));
    ASSERT_TRUE(mDir.getFirstChangedCU(key, logical, access, assignability, changed));
    // The walk reports a unit's changed mark and clears it in the same step. After the first full
    // walk only M/E index 2 is marked again, by setTDAssignability, and it is the third unit from
    // the start.
    EXPECT_FALSE(changed);  // cleared by the first walk
    ASSERT_TRUE(mDir.getNextChangedCU(key, logical, access, assignability, changed));
    ASSERT_TRUE(mDir.getNextChangedCU(key, logical, access, assignability, changed));
    EXPECT_EQ(key, kME + 2);
    EXPECT_EQ(assignability, 2u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(access, 0x0F);
    // takeChanged reads and clears the directory's own mark, so the second call finds nothing.
    EXPECT_TRUE(mDir.takeChanged());
    EXPECT_FALSE(mDir.takeChanged());
}

// Panels connect and leave while messages are checked on other threads.
TEST_F(DirectoryTest, ConcurrentChecksWhileConnectionsComeAndGo) {
    // Declared before the threads that use them by reference, which are joined before the test
    // ends. The checkers count failures in an atomic, and the test thread judges the total.
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t) {
        checkers.emplace_back([&, t] {
            for (int i = 0; i < 20000 && !stop; ++i) {
                // The CPIDs run through 10 to 29, the twenty numbers each round opens and closes;
                // adding t makes the four threads start at different ones.
                CFrameMsg msg = message(kIOCOpTypeSetParam, kSurface, int16_t(10 + (i + t) % 20));
                const uint32_t result = mDir.checkAccess(msg);
                // A check may meet a closed connection, so 0 is a valid answer at any moment. An
                // accepted check has to show 1B's surface, never the untranslated one or one from
                // a half-built map. 2 cannot be right, as surfaces are not read-only.
                if (result == 1 && msg.mTargetDID.getIDValue() != kSurface + 1) ++bad;
                if (result == 2) ++bad;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<int16_t> cpids;
        for (int i = 0; i < 20; ++i) cpids.push_back(mDir.addAccessConnection(3));
        // Every round closes what it opened, so the count is back at 0 at the end.
        for (int16_t cpid : cpids) mDir.removeAccessConnection(cpid);
    }
    stop = true;
    for (std::thread& t : checkers) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(mDir.getNumAccessConnections(), 0u);
}

}  // namespace
