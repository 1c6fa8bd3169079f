/*
 * Checks a pool of permissions divided between two suites, and the table that turns a suite's
 * logical sources into physical ones. In the pool, the free units and the two suite limits must
 * add up to the size after each operation, while the units in use are counted apart and may exceed
 * a limit. The larger tests run rows of operations on one object, so each row starts from the
 * state the previous one left. The XML tests share the single document instance, which has to be
 * opened before records are written and closed afterwards.
 */
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "suite/SuiteSourceRemapping.h"
#include "tests/support/SourceAliasEdit.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "api/cpi/ObjMap.h"
#include "suite/SourceAliases.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

std::string nodeText(CNVXmlNodeRef node) {
    // Raw format adds no indentation or line breaks, so the result can be compared with an exact
    // string.
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// ---- PermissionPool ----

TEST(PermissionPool, AllotmentTable) {
    // One pool of 4 taken through a sequence of operations; each row the
    // operation's answer and the pool's figures afterwards.
    enum Op { kAllot, kLimit, kAcquire, kForce, kRelease, kSize };
    // The value column is not used by acquire and release. Three rows traced: asking for a limit
    // of 9 with 1 free and 2 already held gives 1 + 2 = 3; forcing an acquisition at limit 3
    // raises the use to 4; growing the size from 4 to 6 raises the free units from 1 to 3. The
    // changed flag is raised by setSuiteLimit when the limit really changes, not by allot, and
    // then stays up.
    struct Row {
        Op op;
        int suite;
        uint16_t value;
        int answer;
        uint16_t free, limit1, limit2, used1, used2;
        bool changed;
    } const rows[] = {
        {kAllot, 0, 4, 4, 0, 4, 0, 0, 0, false},
        {kAllot, 1, 2, 0, 0, 4, 0, 0, 0, false},     // nothing was free for suite 2
        {kAllot, 0, 1, 1, 3, 1, 0, 0, 0, false},     // lowering gives back the rest
        {kAllot, 1, 2, 2, 1, 1, 2, 0, 0, false},
        {kLimit, 1, 2, 2, 1, 1, 2, 0, 0, false},     // the same limit: not changed
        {kLimit, 1, 9, 3, 0, 1, 3, 0, 0, true},      // at most free + own limit
        {kAllot, 7, 1, 0, 0, 1, 3, 0, 0, true},      // no such suite
        {kAcquire, 1, 0, 1, 0, 1, 3, 0, 1, true},
        {kAcquire, 1, 0, 1, 0, 1, 3, 0, 2, true},
        {kAcquire, 1, 0, 1, 0, 1, 3, 0, 3, true},
        {kAcquire, 1, 0, 0, 0, 1, 3, 0, 3, true},    // at the limit
        {kForce, 1, 0, 1, 0, 1, 3, 0, 4, true},      // force passes the limit
        {kAllot, 1, 2, 2, 1, 1, 2, 0, 4, true},      // a limit may drop below the use
        {kRelease, 0, 0, 0, 1, 1, 2, 0, 4, true},    // suite 1 uses none
        {kRelease, 1, 0, 1, 1, 1, 2, 0, 3, true},
        {kAcquire, 2, 0, 0, 1, 1, 2, 0, 3, true},
        {kSize, 0, 3, -1, 1, 1, 2, 0, 3, true},      // not larger: unchanged
        {kSize, 0, 6, -1, 3, 1, 2, 0, 3, true},      // the free units grow with it
    };
    PermissionPool pool("PoolTableMutex", 4);
    EXPECT_EQ(pool.getSize(), 4);
    EXPECT_EQ(pool.getFree(), 4);
    int line = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(++line);
        // setSize gives no answer, so its rows expect this -1 to be still there.
        int answer = -1;
        switch (r.op) {
            case kAllot: answer = pool.allot(r.suite, r.value); break;
            case kLimit: answer = pool.setSuiteLimit(r.suite, r.value); break;
            case kAcquire: answer = pool.acquire(r.suite); break;
            case kForce: answer = pool.acquire(r.suite, true); break;
            case kRelease: answer = pool.release(r.suite); break;
            case kSize: pool.setSize(r.value); break;
        }
        EXPECT_EQ(answer, r.answer);
        EXPECT_EQ(pool.getFree(), r.free);
        EXPECT_EQ(pool.getSuiteLimit(0), r.limit1);
        EXPECT_EQ(pool.getSuiteLimit(1), r.limit2);
        EXPECT_EQ(pool.getUsed(0), r.used1);
        EXPECT_EQ(pool.getUsed(1), r.used2);
        EXPECT_EQ(pool.isChanged(), r.changed);
        // The rule behind the whole table: units move between the free count and the two limits,
        // and only setSize changes their sum.
        EXPECT_EQ(pool.getFree() + pool.getSuiteLimit(0) + pool.getSuiteLimit(1), pool.getSize());
    }
    EXPECT_FALSE(pool.hasFree(1));  // 3 in use, limit 2
    // Reading the flag this way also clears it, so the second call answers false.
    EXPECT_TRUE(pool.takeChanged());
    EXPECT_FALSE(pool.takeChanged());
    // Raises suite 1's limit from 1 to 2 out of the 3 free units; with none in use it has room
    // again.
    pool.allot(0, 2);
    EXPECT_TRUE(pool.hasFree(0));
}

// The count of units in use stops at 65535, the largest 16-bit value. Force passes the suite's
// limit but not this one: a wrap to 0 would make a heavily used pool look empty.
TEST(PermissionPool, InUseCountDoesNotWrap) {
    PermissionPool pool("PoolWrapMutex", 1);
    for (uint32_t i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(pool.acquire(0, true));
    EXPECT_FALSE(pool.acquire(0, true));
    EXPECT_EQ(pool.getUsed(0), 0xFFFF);
}

// Both suites' keyers and the panel events reach one pool from different
// threads: no count may be lost.
TEST(PermissionPool, ExactCountsUnderTwoThreads) {
    constexpr int kRounds = 100000;
    PermissionPool pool("PoolThreadsMutex", 2);
    pool.allot(0, 1);
    pool.allot(1, 1);
    // Each thread writes only its own element, so these counts need no lock; they are read after
    // both joins.
    std::vector<int> refused(2, 0);
    auto worker = [&](int suite) {
        for (int i = 0; i < kRounds; ++i) {
            // Forced, because with a limit of 1 a plain acquire would be refused whenever the
            // other thread holds suite 0's unit. Each release follows the same thread's acquire,
            // so the count is at least 1 and a refusal would mean a lost update.
            if (!pool.acquire(suite, true) || !pool.release(suite)) ++refused[suite];
            // Both threads on the same suite's count as well.
            if (!pool.acquire(0, true)) ++refused[suite];
            if (!pool.release(0)) ++refused[suite];
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(refused[0], 0);
    EXPECT_EQ(refused[1], 0);
    EXPECT_EQ(pool.getUsed(0), 0);
    EXPECT_EQ(pool.getUsed(1), 0);

    // Acquisitions only: exactly as many in use as taken.
    auto taker = [&] {
        // Two threads of 30000 make 60000, which stays below the 65535 where the count stops; more
        // rounds could hide a lost update behind refusals.
        for (int i = 0; i < 30000; ++i) pool.acquire(1, true);
    };
    std::thread c(taker), d(taker);
    c.join();
    d.join();
    EXPECT_EQ(pool.getUsed(1), 60000);
}

// Both suites change their limits at once: the division never loses or
// makes a unit.
TEST(PermissionPool, ConcurrentAllotmentsKeepTheDivision) {
    PermissionPool pool("PoolAllotMutex", 10);
    auto worker = [&](int suite) {
        // Requests run from 0 to 10, the whole size, so the threads keep competing for the same
        // units. The final division depends on their timing; only the sum is fixed.
        for (int i = 0; i < 100000; ++i) pool.allot(suite, uint16_t(i % 11));
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(pool.getFree() + pool.getSuiteLimit(0) + pool.getSuiteLimit(1), 10);
}

// Gives each test a fresh document in the shared instance and closes it afterwards, so no records
// carry over into the next test.
class PoolXml : public ::testing::Test {
protected:
    PoolXml() {
        CNVXmlDoc::instance().newDocument("Resources");
        mRoot = CNVXmlDoc::instance().getRoot();
    }
    ~PoolXml() override { CNVXmlDoc::instance().close(); }
    CNVXmlNodeRef mRoot;
};

TEST_F(PoolXml, RoundTripRestoresTheDivision) {
    PermissionPool saved("PoolSaveMutex", 6);
    saved.allot(0, 4);
    saved.allot(1, 2);
    // The text becomes the element's ID attribute; the loading pool below is given the same one to
    // find its element.
    saved.setIDText("3");
    xmlBeginObject(mRoot, saved);
    EXPECT_EQ(nodeText(mRoot),
              "<Resources><PermissionPool ID=\"3\" nType=\"obj\">"
              "<param name=\"Suite1_Acquired\" datatype=\"dAdt\">4</param>"
              "<param name=\"Suite2_Acquired\" datatype=\"dAdt\">2</param>"
              "</PermissionPool></Resources>");

    // The loading pool holds the other division first: the stored one is
    // restored all the same, and the changed flag is cleared.
    PermissionPool loaded("PoolLoadMutex", 6);
    // Suite 2 now holds all 6 units and none is free. Suite 1 can get its stored 4 only if loading
    // first gives everything back; otherwise its allotment would be cut to 0.
    loaded.setSuiteLimit(1, 6);
    ASSERT_TRUE(loaded.isChanged());
    loaded.setIDText("3");
    xmlFindObject(mRoot, loaded);
    EXPECT_EQ(loaded.getSuiteLimit(0), 4);
    EXPECT_EQ(loaded.getSuiteLimit(1), 2);
    EXPECT_EQ(loaded.getFree(), 0);
    EXPECT_FALSE(loaded.isChanged());
}

// The stored numbers are requests, granted to suite 1 first and then to suite 2. With 5 units, "9"
// and "1" give 5 and 0; "2" and "99999" give 2 and the remaining 3, so a large number must not be
// cut to 16 bits before it is clamped.
TEST_F(PoolXml, RecordsFromTheFileAreClampedByTheAllotment) {
    struct Case {
        const char* suite1;
        const char* suite2;
        uint16_t limit1, limit2, free;
    } const cases[] = {
        {nullptr, nullptr, 0, 0, 5},  // no records: everything free
        {"9", "1", 5, 0, 0},          // suite 2 gets what suite 1 left
        {"2", "99999", 2, 3, 0},      // beyond 16 bits
        {"abc", "-3", 0, 0, 5},       // unreadable counts 0
        {" 1 ", "2", 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite1 ? c.suite1 : "none");
        CNVXmlDoc::instance().newDocument("Resources");
        CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
        // A null first text stands for a file with neither record; the second is not looked at
        // then.
        if (c.suite1) {
            ParamBasicXML a("Suite1_Acquired", "dAdt", c.suite1), b("Suite2_Acquired", "dAdt", c.suite2);
            writeParamBasicXML(root, a);
            writeParamBasicXML(root, b);
        }
        PermissionPool pool("PoolClampMutex", 5);
        // All 5 units are handed out beforehand, so a load that kept old limits would show in the
        // figures.
        pool.allot(0, 3);
        pool.allot(1, 2);
        StdoutCapture out;
        pool.load(root);
        EXPECT_EQ(out.text(), "");  // readers never print
        EXPECT_EQ(pool.getSuiteLimit(0), c.limit1);
        EXPECT_EQ(pool.getSuiteLimit(1), c.limit2);
        EXPECT_EQ(pool.getFree(), c.free);
    }
    // A missing element under load mode 1: back to no allotment.
    PermissionPool pool("PoolClampMutex", 5);
    pool.allot(0, 5);
    pool.load(CNVXmlNodeRef());
    EXPECT_EQ(pool.getFree(), 5);
}

TEST(PermissionPoolSave, UnwritableRecordsAreReported) {
    // With no document open and an empty node, neither record can be written. The second is still
    // tried after the first fails, and each reports its own name.
    CNVXmlDoc::instance().close();
    PermissionPool pool("PoolNoDocMutex", 1);
    StdoutCapture out;
    pool.save(CNVXmlNodeRef());
    EXPECT_EQ(out.text(),
              "error writing ParamBasicXML - param tag name: Suite1_Acquired\n"
              "error writing ParamBasicXML - param tag name: Suite2_Acquired\n");
}

// ---- CSuiteSourceRemapping ----

std::vector<uint32_t> table(const CSuiteSourceRemapping& remap) {
    // Fifty entries, where logical source n stands at index n - 201.
    std::vector<uint32_t> values;
    for (uint32_t logical = 201; logical <= 250; ++logical) values.push_back(remap.getSource(logical));
    return values;
}

TEST(SuiteSourceRemapping, DefaultTable) {
    CSuiteSourceRemapping remap;
    std::vector<uint32_t> expected;
    for (uint32_t s = 97; s <= 114; ++s) expected.push_back(s);  // M/E 1 to 3
    for (uint32_t s = 121; s <= 126; ++s) expected.push_back(s);  // 219: M/E 5
    for (uint32_t s = 115; s <= 120; ++s) expected.push_back(s);  // 225: M/E 4
    for (uint32_t s = 127; s <= 146; ++s) expected.push_back(s);
    // The run above would put 140 here: 231 maps to 127, and 244 is 13 further on.
    expected[244 - 201] = 0;  // the image-store slots' base has no source
    EXPECT_EQ(table(remap), expected);
    EXPECT_EQ(remap.getSource(219), 121u);
    EXPECT_EQ(remap.getSource(225), 115u);
    EXPECT_EQ(remap.getSource(251), 0u);
    EXPECT_EQ(remap.getSource(200), 0u);  // no profile yet
}

TEST(SuiteSourceRemapping, LogicalSourcesBelow201GoThroughTheSourceAliases) {
    StdoutCapture out;
    CSuiteProfile profile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), CFrameID(CFrameID(), 57), 2);
    CSuiteSourceRemapping remap;
    // The remapping is given the profile's address, and the profile is declared first so that it
    // outlives it.
    remap.setSuiteProfile(&profile);
    EXPECT_EQ(remap.getSource(5), 5u);
    EXPECT_EQ(remap.getSource(200), 0u) << "a spare logical source shows none";
    // The alias changes after the profile was attached and the next lookup already sees it, so the
    // remapping must not work from an earlier copy.
    testsupport::setSourceAlias(profile.getSourceAliases(), 5, 33);
    EXPECT_EQ(remap.getSource(5), 33u);
}

// The remapping and the suite's source aliases start from one default
// table: every internal logical source maps alike before the first change
// (219 is M/E 5's first output and 225 M/E 4's in both).
TEST(SuiteSourceRemapping, DefaultsAgreeWithTheSourceAliases) {
    ObjMap map;
    CSourceAliases aliases(CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0)), 0, CFrameID(), map);
    CSuiteSourceRemapping remap;
    for (uint32_t logical = 201; logical <= 250; ++logical)
        EXPECT_EQ(aliases.mapLogicalToPhysical(logical), remap.getSource(logical)) << logical;
    EXPECT_EQ(aliases.mapLogicalToPhysical(219), 121u);
    EXPECT_EQ(aliases.mapLogicalToPhysical(225), 115u);
    EXPECT_EQ(aliases.mapLogicalToPhysical(231), 127u);
    EXPECT_EQ(aliases.mapLogicalToPhysical(244), 0u);
}

TEST(SuiteSourceRemapping, ChangeTable) {
    enum Op { kForce, kRemove, kSetBkgd, kClearBkgd, kSetStore, kClearStore };
    // One table goes through all rows, and each row checks a single entry. Forcing fills six
    // entries: group 3 starts at 225 and M/E 0 at source 97, so 230 becomes 97 + 5 = 102. Group 4
    // starts at 219, ahead of group 3. An entry that lost its source shows 136, and 10 as either
    // argument of a force changes nothing.
    struct Row {
        Op op;
        int a, b;
        bool answer;  // of the bool operations
        uint32_t logical, value;  // one entry afterwards
        const char* text;
    } const rows[] = {
        {kForce, 3, -1, true, 225, 136, ""},
        {kForce, 3, -1, true, 230, 136, ""},
        {kForce, 3, 0, true, 230, 102, ""},
        {kForce, 4, 2, true, 219, 109, ""},
        {kForce, 10, 2, true, 201, 97, ""},  // nothing, silently
        {kForce, 0, 10, true, 201, 97, ""},
        {kForce, 5, 0, true, 201, 97, "ERR: CSuiteSourceRemapping::forceWBSourceForLogicalSourceTable logical 5\n"},
        {kForce, 0, 7, true, 201, 97, "ERR: CSuiteSourceRemapping::forceWBSourceForLogicalSourceTable wb 7\n"},
        {kRemove, 2, 0, true, 213, 136, ""},  // M/E 3 wherever it stands
        {kRemove, 2, 0, true, 224, 136, ""},
        {kRemove, 2, 0, true, 207, 103, ""},
        {kRemove, 10, 0, true, 207, 103, ""},
        {kRemove, -2, 0, true, 207, 103, "ERR: CSuiteSourceRemapping::removeMappingToWBME -2\n"},
        {kSetBkgd, 0, 1, true, 242, 139, ""},
        {kClearBkgd, 1, 0, true, 242, 136, ""},  // the first holding it only
        {kClearBkgd, 1, 0, true, 243, 136, ""},
        {kClearBkgd, 1, 0, false, 243, 136, ""},
        {kSetBkgd, 1, -1, true, 243, 136, ""},
        {kSetBkgd, -1, 0, false, 242, 136, ""},
        {kSetBkgd, 0, 2, false, 242, 136, ""},
        {kSetStore, 1, 3, true, 245, 143, ""},
        {kClearStore, 3, 0, true, 245, 136, ""},
        {kClearStore, 3, 0, true, 247, 136, ""},  // the default holder next
        {kClearStore, 3, 0, false, 247, 136, ""},
        {kSetStore, 6, 11, true, 250, 136, ""},
        {kSetStore, 0, 1, false, 244, 0, ""},
        {kSetStore, 11, 1, false, 250, 136, ""},
        {kSetStore, -4, 1, false, 245, 136, ""},
        {kSetStore, 2, 9, false, 246, 142, ""},  // no such output
    };
    CSuiteSourceRemapping remap;
    int line = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(++line);
        StdoutCapture out;
        // Forcing and removing yield no answer to compare, so their rows expect this initial true.
        bool answer = true;
        switch (r.op) {
            case kForce: remap.forceWBSourceForLogicalSourceTable(r.a, r.b); break;
            case kRemove: remap.removeMappingToWBME(r.a); break;
            // Output 1 is source 139, which 243 holds by default. Setting it on 242 makes two
            // holders, so it takes two clears to remove it, 242 first and then 243, and a third
            // finds none and answers false.
            case kSetBkgd: answer = remap.setBkgdGenSource(r.a, r.b); break;
            case kClearBkgd: answer = remap.clearBkgdGenSource(r.a); break;
            // Slot n is entry 244 + n and output m is source 140 + m, so slot 1 with output 3 puts
            // 143 into 245. Slot 0 is refused and 244 stays 0; a refused output leaves the old
            // source, as 142 in 246 shows.
            case kSetStore: answer = remap.setImageStoreOutputSource(r.a, r.b); break;
            case kClearStore: answer = remap.clearImageStoreOutputSource(r.a); break;
        }
        EXPECT_EQ(out.text(), r.text);
        EXPECT_EQ(answer, r.answer);
        EXPECT_EQ(remap.getSource(r.logical), r.value);
    }
}

TEST(SuiteSourceRemapping, AForcedGroupTakesTheSixSourcesInOrder) {
    CSuiteSourceRemapping remap;
    // M/E 4 has sources 121 to 126, the ones entries 219 to 224 hold by default.
    remap.forceWBSourceForLogicalSourceTable(1, 4);
    std::vector<uint32_t> group;
    for (uint32_t logical = 207; logical <= 212; ++logical) group.push_back(remap.getSource(logical));
    EXPECT_EQ(group, (std::vector<uint32_t>{121, 122, 123, 124, 125, 126}));
    // The entries on either side, 206 and 213, keep their defaults, so the force wrote no more
    // than its six.
    EXPECT_EQ(remap.getSource(206), 102u);
    EXPECT_EQ(remap.getSource(213), 109u);
}

}  // namespace
