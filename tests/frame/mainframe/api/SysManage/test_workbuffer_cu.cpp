// The control-unit registry: access states, unit operations, assignment
// searches, the multi-suite switch and the assignment state record.
#include <gtest/gtest.h>

#include <string>

#include "frame/mainframe/api/SysManage/WorkbufferCUBase.h"
#include "nv/NVXmlDoc.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(CUAccessState, Operations) {
    // The expected values fit two bits per designation, starting with designation 2 at bits 0 and
    // 1 and ending with 9 at bits 14 and 15. 0x0F0F therefore fills the pairs of 2, 3, 6 and 7,
    // the set that assign(3) takes together. This is why release(4) is refused, while release(6)
    // frees what 3 assigned.
    CUAccessState s(0);
    EXPECT_TRUE(s.assign(3));
    EXPECT_EQ(s.get(), 0x0F0Fu);
    EXPECT_FALSE(s.assign(4));  // taken
    EXPECT_FALSE(s.release(4));
    EXPECT_TRUE(s.release(6));
    EXPECT_EQ(s.get(), 0u);
    EXPECT_FALSE(s.assign(1));  // no group
    EXPECT_FALSE(s.assign(0));

    // Unlike assign(), the remote-aux assignment does not need a free state: it replaces 0xF0F0.
    // The high byte becomes full and the low byte keeps just the pair of the given designation, so
    // 2 gives 0xFF03.
    s.set(0xF0F0);
    EXPECT_TRUE(s.assignRemAux(2));
    EXPECT_EQ(s.get(), 0xFF03u);
    // A controller needs a full pair: 0x5555 has 01 in each pair and yields 0. With several full
    // pairs in the low byte the lowest wins, so 0xF0F0 gives 4 and not 5. With an empty low byte,
    // 0xFF00 gives 9.
    const struct {
        uint32_t state;
        uint32_t controller;
    } controllers[] = {{0xFF03, 2}, {0xFF00, 9}, {0x5555, 0}, {0x0C0C, 3}, {0xF0F0, 4}, {0, 0}};
    for (const auto& c : controllers) EXPECT_EQ(CUAccessState(c.state).controller(), c.controller) << std::hex << c.state;
    EXPECT_EQ(CUAccessState(0).getAccessPermissions(1), 3u);
    EXPECT_EQ(CUAccessState(0x30F0F).getAccessPermissions(0), 3u);
    // In 0xFF55 the pair of designation 3 is bits 2 and 3, which hold 01, and the pair of 7 is
    // bits 10 and 11, which hold 11.
    EXPECT_EQ(CUAccessState(0xFF55).getAccessPermissions(3), 1u);
    EXPECT_EQ(CUAccessState(0xFF55).getAccessPermissions(7), 3u);
    testsupport::StdoutCapture out;
    // Designation 10 has a name but no permissions of its own: even with every pair full the
    // answer is 0, with a report. The refused assignRemAux(1) reports too and leaves the state
    // alone.
    EXPECT_EQ(CUAccessState(0xFFFFF).getAccessPermissions(10), 0u);
    EXPECT_FALSE(s.assignRemAux(1));
    EXPECT_EQ(s.get(), 0xFF03u);
    EXPECT_EQ(out.text(),
              "ERROR: illegal surfacetype in CUAccessState::getAccessPermissions\n"
              "ERROR in CUAccessState::assignRemAux() unsupported surface designation\n");
}

TEST(CUAccessState, DesignationNames) {
    EXPECT_STREQ(getSurfaceDesignationName(0), "NonDef");
    EXPECT_STREQ(getSurfaceDesignationName(3), "1B");
    EXPECT_STREQ(getSurfaceDesignationName(9), "EIC2B");
    EXPECT_STREQ(getSurfaceDesignationName(10), "All");
    // Numbers past the last name get a placeholder text rather than a null pointer, so the result
    // can be printed directly.
    EXPECT_STREQ(getSurfaceDesignationName(11), "??");
}

// A frame identifier one step below the default one. The given number ends up in mTier[1], as the
// initialize test reads back: at(60) gives mTier[1] == 60.
CFrameID at(uint16_t tier) { return CFrameID(CFrameID(), tier); }

class RegistryTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty registry.
    CWorkbufferCUBase mReg;
};

TEST_F(RegistryTest, AddAndUnitClasses) {
    // The return value tells the outcomes apart: 1 for a unit added, 2 for an identifier already
    // registered, 3 for a kind that is not a control unit.
    EXPECT_EQ(mReg.addCUElement(0x02000001, at(2)), 1);
    EXPECT_EQ(mReg.addCUElement(0x02000001, at(2)), 2);
    EXPECT_EQ(mReg.addCUElement(0x08000001, at(2)), 3);  // a keyer
    const struct {
        uint32_t did;
        uint32_t unitClass;
    } classes[] = {{0x01002003, 0}, {0x01001103, 0}, {0x01000003, 1}, {0x18000000 + 0, 0},
                   {0x3D000003, 0}, {0x3E000012, 2}, {0x61000005, 2},  {0x22000001, 1}};
    for (const auto& c : classes) {
        if (mReg.addCUElement(c.did, at(3)) != 1) continue;  // not every kind names control units
        EXPECT_EQ(mReg.findUnit(c.did)->mUnitClass, c.unitClass) << std::hex << c.did;
    }
    ASSERT_EQ(mReg.addCUElement(0x69000010, at(64)), 1);  // a remote aux panel
    // A remote aux panel starts with a full high byte and no low pair, and is not marked changed,
    // whereas the M/E added above is.
    EXPECT_EQ(mReg.findUnit(0x69000010)->mAccess.get(), 0xFF00u);
    EXPECT_FALSE(mReg.findUnit(0x69000010)->mChanged);
    EXPECT_TRUE(mReg.findUnit(0x02000001)->mChanged);
    EXPECT_TRUE(mReg.takeChanged());
}

// A refused remote-aux assignment leaves the unit as it was; one that is
// taken keeps the lock it had.
TEST_F(RegistryTest, RemoteAuxAssignmentRefusedKeepsTheUnit) {
    // A reserved unit is refused whether or not it is locked, and designation 1 is refused on an
    // unreserved one. A lock alone does not stop the assignment, as the last row shows.
    const struct {
        bool reserved;
        bool locked;
        uint32_t designation;
        bool done;
    } cases[] = {{true, false, 2, false}, {true, true, 2, false}, {false, true, 1, false}, {false, true, 3, true}};
    for (const auto& c : cases) {
        CWorkbufferCUBase reg;
        ASSERT_EQ(reg.addCUElement(0x02000001, at(2)), 1);
        CWorkBufCU* unit = reg.findUnit(0x02000001);
        unit->mAccess.set(0x0F0F);
        unit->mReserved = c.reserved;
        unit->mLocked = c.locked;
        testsupport::StdoutCapture out;
        EXPECT_EQ(reg.assignRemAux(0x02000001, c.designation) != nullptr, c.done) << c.designation;
        EXPECT_EQ(unit->mLogicalDID, 0x02000001u) << c.designation;
        EXPECT_EQ(unit->mLocked, c.locked) << c.designation;
        // 0xFF0C is the full high byte plus the pair of designation 3 at bits 2 and 3. A refusal
        // must leave the 0x0F0F set above.
        EXPECT_EQ(unit->mAccess.get(), c.done ? 0xFF0Cu : 0x0F0Fu) << c.designation;
    }
}

TEST_F(RegistryTest, InitializeFixesTheWorkBuffers) {
    for (uint32_t s = 0; s < 4; ++s) mReg.addCUElement(0x22000000 + s, at(uint16_t(59 + s)));
    mReg.addCUElement(0x62000000, at(49));
    testsupport::StdoutCapture out;
    mReg.initialize();
    // The error count is expected with just these five units registered. The units that are
    // present are still set up, as the checks below show.
    EXPECT_NE(out.text().find("ERROR: CWorkbufferCUBase::initialize() failed with errorcount="), std::string::npos);
    const CWorkBufCU* surface1 = mReg.findUnit(0x22000001);
    EXPECT_TRUE(surface1->mLocked);
    // The second surface answers to the logical identifier of the first and belongs to
    // designations 3 and 7 alone: 0x0C0C is bits 2, 3, 10 and 11.
    EXPECT_EQ(surface1->mLogicalDID, 0x22000000u);
    EXPECT_EQ(surface1->mAccess.get(), 0x0C0Cu);
    EXPECT_FALSE(surface1->mChanged);
    // Each list is built for one designation, so the same logical surface resolves to a different
    // physical unit in each: 0x22000000 for 2 and 0x22000001 for 3. The latter was added at 59 +
    // 1, hence tier 60.
    CLogicalDIDList list2(2), list3(3);
    mReg.buildLogicalDIDList(2, list2);
    mReg.buildLogicalDIDList(3, list3);
    CFrameID fid;
    uint32_t physical = 0;
    EXPECT_EQ(list2.resolveLogicalDID(0x22000000, fid, physical, false), 1u);
    EXPECT_EQ(physical, 0x22000000u);
    EXPECT_EQ(list3.resolveLogicalDID(0x22000000, fid, physical, false), 1u);
    EXPECT_EQ(physical, 0x22000001u);
    EXPECT_EQ(fid.mTier[1], 60);
    // The result is a code, not a flag: 0 for an identifier the list does not hold, 1 for a plain
    // match, and 2 for this unit when the last argument is true.
    EXPECT_EQ(list3.resolveLogicalDID(0x62000000, fid, physical, true), 2u);
    EXPECT_EQ(list3.resolveLogicalDID(0x62000000, fid, physical, false), 1u);
    EXPECT_EQ(list3.resolveLogicalDID(0x13000000, fid, physical, false), 0u);
    // A locked unit is assigned by nobody, silently.
    uint32_t unit = 0x22000001;
    testsupport::StdoutCapture quiet;
    EXPECT_EQ(mReg.assign(0x22000000, 3, unit), nullptr);
    EXPECT_EQ(quiet.text(), "");
}

// The access list answers only what it holds: a removed unit is gone from
// every lookup, however many units the list held, and a copy answers on
// its own.
TEST(LogicalDIDList, ARemovedUnitIsNeverFoundAgain) {
    CLogicalDIDList list(2);
    CFrameID fid;
    fid.mTier[1] = 7;
    for (uint32_t n = 0; n < 300; ++n) ASSERT_TRUE(list.add(0x02000000 + n, fid, 0x02100000 + n));
    // The first identifier is the key: a second entry under it is refused even though its third
    // argument differs.
    EXPECT_FALSE(list.add(0x02000005, fid, 0));
    EXPECT_TRUE(list.remove(0x02000005, 0x02100005));
    EXPECT_FALSE(list.remove(0x02000006, 0x02100007)) << "another unit's pair removes nothing";
    EXPECT_TRUE(list.remove(0x02000000 + 200));
    // The copy is taken after 5 and 200 are removed but before 7 is, so it must still find 7 when
    // the original no longer does.
    const CLogicalDIDList copy = list;
    EXPECT_TRUE(list.remove(0x02000007));
    CFrameID out;
    uint32_t physical = 0;
    for (uint32_t n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        const bool removed = n == 5 || n == 200 || n == 7;
        // An M/E's identifiers below 16 are its unit's own.
        if (n < 16) { EXPECT_EQ(list.getCUFrameID(0x02000000 + n, false, out, physical), removed ? 0u : 1u); }
        EXPECT_EQ(list.find(0x02000000 + n) == nullptr, removed);
        EXPECT_EQ(copy.find(0x02000000 + n) == nullptr, n == 5 || n == 200);
    }
    // 300 entries less the three removed. Neither the refused add nor the mismatched remove
    // changes the count.
    EXPECT_EQ(list.size(), 297u);
    list.clear();
    EXPECT_EQ(list.find(0x02000001), nullptr);
}

TEST_F(RegistryTest, AssignByLogicalTakesAFreeUnitOfTheKind) {
    for (uint32_t m = 0; m < 5; ++m) mReg.addCUElement(0x02000000 + m, at(uint16_t(1 + m)));
    // The unit argument works both ways. On assign(), kDIDNoneValue asks for a search and an
    // identifier asks for that very unit; on success of either call it holds the unit concerned.
    uint32_t unit = 0;
    int result = 0;
    // Everything is suite 1's; free M/E 2 and 4.
    ASSERT_NE(mReg.release(0x02000001, 2, unit, result), nullptr);
    ASSERT_NE(mReg.release(0x02000003, 2, unit, result), nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(unit, 0x02000003u);
    // Suite 2 asks for logical M/E 1: M/E 1 is taken, the first free one up
    // from it is M/E 2.
    unit = kDIDNoneValue;
    CWorkBufCU* taken = mReg.assign(0x02000000, 4, unit);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(unit, 0x02000001u);
    EXPECT_EQ(taken->mLogicalDID, 0x02000000u);
    EXPECT_EQ(taken->mAccess.get(), 0xF0F0u);
    // Suite 2 already holds a unit with that logical identifier.
    unit = kDIDNoneValue;
    // M/E 4 is still free here, so the refusal comes from the duplicate logical identifier and not
    // from a lack of units. Designation 5 shares suite 2 with the 4 that made the assignment.
    EXPECT_EQ(mReg.assign(0x02000000, 5, unit), nullptr);
    // By unit: M/E 4 for logical M/E 5 in suite 2.
    unit = 0x02000003;
    EXPECT_NE(mReg.assign(0x02000004, 8, unit), nullptr);
    unit = 0x02000003;
    testsupport::StdoutCapture out;
    EXPECT_EQ(mReg.assign(0x02000002, 8, unit), nullptr);  // taken: refused by its state
    unit = 0x0200000F;
    EXPECT_EQ(mReg.assign(0x02000002, 8, unit), nullptr);
    unit = kDIDNoneValue;
    EXPECT_EQ(mReg.assign(0x0200000E, 8, unit), nullptr);
    // One line for each refusal, in call order: a unit that is taken, a unit that is not
    // registered, and a logical identifier that is not registered.
    EXPECT_EQ(out.text(),
              "ERROR: CWorkbufferCUBase::assign() failed! 2\n"
              "ERROR: CWorkbufferCUBase::assign() Unable to find wbCUDevice in mDIDtoCUItemMap\n"
              "ERROR: CWorkbufferCUBase::assign() Unable to find logical Device in mDIDtoCUItemMap\n");
    // Release of suite 2's copy by its logical identifier finds the holder.
    EXPECT_NE(mReg.release(0x02000000, 4, unit, result), nullptr);
    EXPECT_EQ(unit, 0x02000001u);
    EXPECT_EQ(mReg.release(0x02000000, 4, unit, result), nullptr);
    // Result 3 means that the suite holds no unit under this logical identifier; 1 was the
    // successful release.
    EXPECT_EQ(result, 3);
    // Logical mapping: an assigned unit maps into its logical unit.
    EXPECT_EQ(mReg.mapToLogicalDID(0x08000233), 0x08000234u);
    EXPECT_EQ(mReg.mapToLogicalDID(0x08000231), 0u);  // M/E 2 is free again: logical 0
    EXPECT_EQ(mReg.mapToLogicalDID(0x08000232), 0x08000232u);
    EXPECT_EQ(mReg.mapToLogicalDID(0x13000000), kDIDNoneValue);
}

TEST_F(RegistryTest, MultiSuitesBannerOnceAndConversion) {
    mReg.addCUElement(0x02000000, at(1));
    uint32_t unit = 0;
    int result = 0;
    mReg.release(0x02000000, 2, unit, result);
    testsupport::StdoutCapture out;
    mReg.setMultiSuites(true);
    mReg.setMultiSuites(true);
    // The unit was released before the switch, yet turning the mode on gives it back to suite 1
    // under its own logical identifier. The repeated call prints no second banner.
    EXPECT_EQ(mReg.findUnit(0x02000000)->mAccess.get(), 0x0F0Fu);
    EXPECT_EQ(mReg.findUnit(0x02000000)->mLogicalDID, 0x02000000u);
    mReg.setMultiSuites(false);
    EXPECT_EQ(out.text(),
              "****  MULTISUITES IS ON!  ****\n"
              "\n\nWARNING: System does not yet fully support dynamic conversion back to non-suites mode\n\n"
              "****  MULTISUITES IS OFF  ****\n");
    EXPECT_FALSE(mReg.isMultiSuites());
}

class AssignmentStateTest : public RegistryTest {
protected:
    void SetUp() override {
        // The document is a shared instance, so each test opens its own and TearDown closes it.
        // The root has to be fetched after newDocument().
        CNVXmlDoc::instance().newDocument("SysDir");
        mRoot = CNVXmlDoc::instance().getRoot();
        for (uint32_t m = 0; m < 5; ++m) mReg.addCUElement(0x02000000 + m, at(uint16_t(1 + m)));
        mReg.addCUElement(0x8D000101, at(55));  // a cue device of suite 2
        mReg.findUnit(0x8D000101)->mAccess.set(0xF0F0);
        mReg.findUnit(0x8D000101)->mLogicalDID = 0x8D000001;
    }
    void TearDown() override { CNVXmlDoc::instance().close(); }
    // Looked up again on each call, so it follows saves and removals. An absent section gives an
    // empty node, which tests as false.
    pugi::xml_node section() { return mRoot.node().child("SuiteAssignmentState"); }
    CNVXmlNodeRef mRoot;
};

TEST_F(AssignmentStateTest, SavedOnlyInMultiSuiteMode) {
    mReg.save(mRoot);
    ASSERT_TRUE(section());
    EXPECT_STREQ(section().attribute("ID").value(), "1");
    EXPECT_STREQ(section().attribute("nType").value(), "obj");
    EXPECT_FALSE(section().first_child());
    // section() returns the first child of that name, so the empty record has to go before the
    // next save is examined.
    mRoot.node().remove_child(section());
    {
        testsupport::StdoutCapture quiet;
        mReg.setMultiSuitesFlag(true);
    }
    mReg.findUnit(0x8D000101)->mAccess.set(0xF0F0);
    mReg.findUnit(0x8D000101)->mLogicalDID = 0x8D000001;
    mReg.save(mRoot);
    // Identifiers are written as signed decimals: 0x8D000101 is stored as -1929379583, and
    // searching for the unsigned text would find nothing. The status 0xF0F0 reads 61680.
    pugi::xml_node cue = section().find_child_by_attribute("Item", "ID", std::to_string(int32_t(0x8D000101)).c_str());
    ASSERT_TRUE(cue);
    EXPECT_STREQ(cue.child("status").text().get(), "61680");
    EXPECT_STREQ(cue.child("logicalDID").text().get(), std::to_string(int32_t(0x8D000001)).c_str());
    EXPECT_STREQ(cue.child("locked").text().get(), "false");
}

TEST_F(AssignmentStateTest, LoadStopsAtTheFirstMissingItem) {
    {
        testsupport::StdoutCapture quiet;
        mReg.setMultiSuitesFlag(true);
    }
    uint32_t unit = 0;
    int result = 0;
    for (uint32_t m = 0; m < 5; ++m) mReg.release(0x02000000 + m, 2, unit, result);
    mReg.findUnit(0x02000002)->mLocked = true;
    mReg.save(mRoot);
    // Back to suite 1 everywhere, then drop the fourth unit's record.
    for (uint32_t m = 0; m < 5; ++m) {
        CWorkBufCU& u = *mReg.findUnit(0x02000000 + m);
        u.mLocked = false;
        u.mAccess.set(0x0F0F);
        u.mLogicalDID = 0x02000000 + m;
    }
    section().remove_child(
        section().find_child_by_attribute("Item", "ID", std::to_string(0x02000003).c_str()));
    mReg.setChanged(true);
    mReg.load(mRoot);
    for (uint32_t m = 0; m < 3; ++m) {
        EXPECT_EQ(mReg.findUnit(0x02000000 + m)->mAccess.get(), 0u) << m;
        EXPECT_EQ(mReg.findUnit(0x02000000 + m)->mLogicalDID, 0u) << m;
    }
    EXPECT_TRUE(mReg.findUnit(0x02000002)->mLocked);
    // M/E 5's record is still in the section but comes after the gap, so it is not applied either.
    // The changed flag is cleared even though the load stopped early.
    EXPECT_EQ(mReg.findUnit(0x02000003)->mAccess.get(), 0x0F0Fu);
    EXPECT_EQ(mReg.findUnit(0x02000004)->mAccess.get(), 0x0F0Fu);
    EXPECT_FALSE(mReg.isChanged());
}

TEST_F(AssignmentStateTest, LoadReadsSignedTextAndKeepsCueLogicals) {
    {
        testsupport::StdoutCapture quiet;
        mReg.setMultiSuitesFlag(true);
    }
    mReg.save(mRoot);
    pugi::xml_node cue = section().find_child_by_attribute("Item", "ID", std::to_string(int32_t(0x8D000101)).c_str());
    // The edits cover both sides of the reading rules: a cue device ignores the stored logical
    // identifier, while an M/E takes it, -1 becoming 0xFFFFFFFF. The M/E's unreadable status does
    // not keep its logical identifier from being read.
    cue.child("logicalDID").text().set("-5");
    cue.child("status").text().set("-1");
    pugi::xml_node me = section().find_child_by_attribute("Item", "ID", std::to_string(0x02000001).c_str());
    me.child("logicalDID").text().set("-1");
    me.child("status").text().set("not a number");
    mReg.load(mRoot);
    // The cue device keeps its logical identifier; its status reads back
    // as all 32 bits.
    EXPECT_EQ(mReg.findUnit(0x8D000101)->mAccess.get(), 0xFFFFFFFFu);
    EXPECT_EQ(mReg.findUnit(0x8D000101)->mLogicalDID, 0x8D000001u);
    EXPECT_EQ(mReg.findUnit(0x02000001)->mAccess.get(), 0x0F0Fu);  // unreadable: kept
    EXPECT_EQ(mReg.findUnit(0x02000001)->mLogicalDID, 0xFFFFFFFFu);
}

}  // namespace
