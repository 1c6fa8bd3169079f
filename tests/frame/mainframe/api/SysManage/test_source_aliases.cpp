// The logical sources of each suite in the whole tree: names and physical
// sources of a fresh and a remapped table, a configuration rename reaching
// both suites while two issue tasks refresh, the remapping operations, the
// table in the suite profile's file, and a panel's edit through its hub
// re-issued to a subscriber.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/MappedOutput.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "nv/ListItemsSources.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "suite/SourceAliases.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/support/TestSupport.h"

namespace {

using Names = CListItemSourceAliasNames;
using testsupport::StdoutCapture;

// Identifies the owner of the alias list: subscriptions and list messages below are addressed to
// it, and the table built without a tree in the remapping test takes it as its own identity.
const CDeviceID kAliasDID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0));

// A copy of logical source n's entry, taken under the list's mutex.
Names entryOf(CSourceAliases& aliases, uint32_t logical) {
    // The guard lives until the return, so no refresh or edit can change the entry halfway through
    // the copy. Logical numbers start at 1 and list positions at 0, so logical 201 is item 200.
    // Pass 1 to 250 only: 0 would wrap to position 65535.
    CListGuard lock(aliases.getList());
    Names copy;
    copy.copyFrom(*aliases.getList().itemAt(uint16_t(logical - 1)));
    return copy;
}

// Compare two readings of this count rather than its absolute value. The tests take a reading
// first, then check by how much it grew.
uint32_t changesOf(CSourceAliases& aliases) {
    CListGuard lock(aliases.getList());
    return aliases.getList().getChangeCount();
}

// Adds up the alias notices heard by the aux buses of both suites. One notice that reaches every
// bus therefore raises the sum by 2 * kNumAuxBuses, which is the unit the panel edit test counts
// in.
uint32_t auxNotices(CSysResourceMgr& root) {
    uint32_t total = 0;
    for (int suite = 0; suite < 2; ++suite)
        for (int16_t bus = 0; bus < CAuxBusSuiteGroup::kNumAuxBuses; ++bus)
            total += root.getAuxBusSuiteGroup(suite)->getAuxBus(bus)->getSourceAliasChanges();
    return total;
}

class SourceAliasesInTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Declared before the tree is built, so it swallows what construction prints; it also
        // stays in force for the refresh at the end.
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        ASSERT_NE(mRoot->getSuiteProfile(0), nullptr);
        ASSERT_NE(mRoot->getSuiteProfile(1), nullptr);
        // What the build flagged is taken up first.
        CSourceAliases::refreshChangedSources();
    }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
    }
    CSourceAliases& aliases(int suite) { return mRoot->getSuiteProfile(suite)->getSourceAliases(); }
    CParamString& sourceName(uint32_t source) { return mRoot->getSystemConfig()->getSourceNameParam(source); }

    // Declared before the tree, so it is destroyed after it: the drive is still there for whatever
    // the tree does while it goes down.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(SourceAliasesInTree, NamesAndPhysicalSourcesFreshAndRemapped) {
    CSourceAliases& one = aliases(0);
    EXPECT_EQ(one.getDID().getIDValue(), 0x641B0000u);
    EXPECT_EQ(CSourceAliases::forSuite(0), &one);
    EXPECT_EQ(CSourceAliases::forSuite(1), &aliases(1));
    EXPECT_EQ(one.getList().count(), 250);
    // A source without a configured name is expected to show its number, so the rows for external
    // sources hold whichever default the configuration has.
    const auto named = [&](uint32_t source) {
        const std::string name = sourceName(source).get();
        return name.empty() ? std::to_string(source) : name;
    };
    // Expected answers of a fresh first suite. Logical 0 and 251 lie outside the table and both
    // give "#" with physical 136, the same source as "Blk" at 240. Physical 0 means unmapped, as
    // at 150 and 244.
    struct Row {
        uint32_t logical;
        std::string name;
        uint32_t physical;
    } const rows[] = {
        {0, "#", 136},     {5, named(5), 5}, {50, named(50), 50},
        {150, "---", 0},   {201, "M1 A", 97},  {206, "M1p2", 102}, {219, "M4 A", 121},
        {225, "Pg A", 115}, {231, "eDA", 127}, {238, "eDDk", 134}, {239, "Test", 135},
        {240, "Blk", 136}, {242, "Bg 1", 138}, {243, "Bg 2", 139}, {244, "244", 0},
        {245, "IS 1", 141}, {250, "IS 6", 146}, {251, "#", 136},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.logical);
        EXPECT_EQ(one.getSourceName(r.logical), r.name);
        EXPECT_EQ(one.mapLogicalToPhysical(r.logical), r.physical);
    }
    // The reverse search has its own fallback: physical 115 is found at logical 225, while 140,
    // which no entry holds, gives 136.
    EXPECT_EQ(one.findLogicalForPhysical(115), 225u);
    EXPECT_EQ(one.findLogicalForPhysical(140), 136u) << "no logical source shows it";

    // The second suite starts with its internal sources unmapped; the names
    // stay. The resource manager's assignment maps them again.
    CSourceAliases& two = aliases(1);
    // Only the mapping is cleared for entries such as 201 and 245. Logical 240 keeps physical 136
    // even in the second suite.
    EXPECT_EQ(two.mapLogicalToPhysical(201), 0u);
    EXPECT_EQ(two.mapLogicalToPhysical(245), 0u);
    EXPECT_EQ(two.getSourceName(201), "M1 A");
    EXPECT_EQ(two.mapLogicalToPhysical(240), 136u);
    // The first argument picks the second suite. M/E index 1 starts at logical 207 and source
    // index 3 at physical 97 + 6 * 3 = 115, so 207 to 212 become 115 to 120. The image-store call
    // puts 140 + 6 = 146 on logical 244 + 2 = 246.
    mRoot->forceWBSource(1, 1, 3);
    mRoot->setImageStoreOutputSource(1, 2, 6);
    for (uint32_t n = 207; n <= 212; ++n) EXPECT_EQ(two.mapLogicalToPhysical(n), 115 + n - 207) << n;
    EXPECT_EQ(two.mapLogicalToPhysical(246), 146u);
    EXPECT_EQ(one.mapLogicalToPhysical(207), 103u) << "the first suite's table is its own";
    // In the first suite the same search gives 225. Here 207 holds 115, so the answer depends on
    // the suite asked.
    EXPECT_EQ(two.findLogicalForPhysical(115), 207u);
}

// Two issue tasks refresh while a third thread flags each rename and a
// reader takes names: every entry 1 to 200 on input 7 is renamed once per
// rename in both suites, the internal entry on 7 keeps its fixed name, and a
// name read is always a whole one.
TEST_F(SourceAliasesInTree, ARenameReachesBothSuitesOnceWhileTwoTasksRefresh) {
    CSourceAliases& one = aliases(0);
    CSourceAliases& two = aliases(1);
    {
        StdoutCapture quiet;
        // Gives input 7 a second holder in each suite, next to entry 7 itself, and in the second
        // suite an internal holder too, at 201, which a rename must pass over.
        ASSERT_TRUE(testsupport::setSourceAlias(one, 100, 7));
        ASSERT_TRUE(testsupport::setSourceAlias(two, 150, 7));
        ASSERT_TRUE(testsupport::setSourceAlias(two, 201, 7));
    }
    // Taken after the three edits above, so the differences at the end count renames alone.
    const uint32_t before[2] = {changesOf(one), changesOf(two)};
    const std::string initial = one.getSourceName(7);
    std::atomic<bool> done{false};
    // Counts names that are neither the initial one nor a new one. The reader only counts, and the
    // main thread checks the total after joining it.
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string name = one.getSourceName(7);
            // Searching backwards from position 0 is a "starts with" test. It accepts the name of
            // any round, since the reader can't know which round it hit.
            if (name != initial && name.rfind("Seven ", 0) != 0) ++mixed;
            if (two.getSourceName(201) != "M1 A") ++mixed;
        }
    });
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // The text is in place before the flag goes up, so the refresh that takes the flag finds
        // the new name. In the other order a refresh could use up the flag on the old one.
        sourceName(7).setValueLocked("Seven " + std::to_string(round));
        std::thread flagger([] { CSourceAliases::flagSourceChanged(7); });
        // Joined before the tasks start, so exactly one flag for input 7 is waiting when they race
        // for it.
        flagger.join();
        std::atomic<int> ready{0};
        const auto task = [&] {
            ++ready;
            // Each task spins until both have arrived, so that the two refreshes overlap as
            // closely as possible instead of running one after the other.
            while (ready.load() < 2) {
            }
            CSourceAliases::refreshChangedSources();
        };
        std::thread task1(task), task2(task);
        // Both tasks end before the next rename. If two renames could share one refresh, the
        // change counts at the end would fall short of two per round.
        task1.join();
        task2.join();
    }
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    const std::string last = "Seven " + std::to_string(kRounds - 1);
    // Two entries times 200 rounds makes 400. A flag taken by both tasks would give more, a lost
    // one fewer.
    EXPECT_EQ(changesOf(one) - before[0], 2u * kRounds) << "entries 7 and 100, once a rename";
    EXPECT_EQ(changesOf(two) - before[1], 2u * kRounds) << "entries 7 and 150, once a rename";
    EXPECT_EQ(entryOf(one, 100).getText(Names::kText3), last);
    EXPECT_EQ(entryOf(two, 150).getText(Names::kText3), last);
    EXPECT_EQ(two.getSourceName(7), last);
    EXPECT_EQ(entryOf(two, 201).getText(Names::kText3), "M1 A");
    CSourceAliases::refreshChangedSources();
    EXPECT_EQ(changesOf(one) - before[0], 2u * kRounds) << "no flag, no change";
    // Flags outside the sources are ignored.
    for (uint32_t bad : {0u, 147u, 500u}) CSourceAliases::flagSourceChanged(bad);
    // Input 146 is the highest source, so 147 is the first number past the range; asking about it
    // gives false.
    EXPECT_FALSE(one.isSourceChanged(147));
}

// The panel's own path: a set of an input's name flags it, and the next issue
// cycle of the suite's task carries it into the entries.
TEST_F(SourceAliasesInTree, AConfigurationRenameReachesTheNamesInOneIssueCycle) {
    CPISetData rename(kPIDSourcesSourceName, CDeviceID(kDIDSource, 9).getIDValue(), kSetCmdAbs, true);
    rename.setString("Nine");
    mRoot->getSystemConfig()->getSource(9)->setAbs(&rename);
    // The set itself only leaves a flag behind. Renaming the entries is left to the refresh inside
    // the issue cycle.
    EXPECT_TRUE(aliases(0).isSourceChanged(9));
    // Only the second suite's task runs, yet both tables show the new name afterwards: one refresh
    // serves both suites.
    mRoot->getSuiteComm(1)->getIssueMgrTask()->cycle();
    EXPECT_EQ(aliases(0).getSourceName(9), "Nine");
    EXPECT_EQ(aliases(1).getSourceName(9), "Nine");
}

// ---- remapping ----

TEST(SourceAliasRemapping, EdgeCasesWithOneChangeEach) {
    ObjMap map;
    // A table on its own, with no configuration or tree behind it. The object map is declared
    // first and so outlives the table that was given it.
    CSourceAliases aliases(kAliasDID, 0, CFrameID(), map);
    enum Op { kEdit, kWBME, kBkgd, kStore, kRemoveME, kRemoveBkgd, kRemoveStore };
    // Each row is one operation and what it must leave behind. M/E source index b starts at
    // physical 97 + 6 * b. On the logical side index 1 starts at 207 and 2 at 213, but 4 is the
    // "M4" group at 219, not 225, where "Pg" sits.
    struct Row {
        Op op;
        // For the mapping calls a picks the logical place and b the physical source, with M/E
        // source -1 unmapping the group. For the removals a is the physical source index and b is
        // unused. For an edit they are the logical and physical numbers themselves.
        int a, b;
        // A whole M/E group of six counts as one change, while the background and image-store
        // removals count one for each entry they clear.
        uint32_t changes;  // of the list
        std::vector<std::pair<uint32_t, uint32_t>> after;  // logical, physical
        const char* text;
    } const rows[] = {
        {kWBME, 1, 3, 1, {{207, 115}, {212, 120}, {225, 115}}, ""},
        {kRemoveME, 3, 0, 1, {{207, 0}, {212, 0}, {225, 115}}, ""},  // 207 is found first
        {kRemoveME, 3, 0, 1, {{225, 0}, {230, 0}, {219, 121}}, ""},  // then the "Pg" group
        {kRemoveME, 10, 0, 0, {{219, 121}}, ""},
        {kRemoveME, 7, 0, 0, {{219, 121}}, "ERR: CSuiteSourceRemapping::removeMappingToWBME 7\n"},
        {kWBME, 4, 2, 1, {{219, 109}, {224, 114}}, ""},
        {kRemoveME, 2, 0, 1, {{213, 0}, {218, 0}, {219, 109}}, ""},  // the lowest match only
        {kRemoveME, 2, 0, 1, {{219, 0}, {224, 0}}, ""},  // the next lowest: group 4's first
        {kWBME, 5, 0, 0, {{201, 97}}, ""},
        {kWBME, 0, 5, 0, {{201, 97}}, ""},
        {kWBME, 0, -1, 1, {{201, 0}, {206, 0}}, ""},
        {kEdit, 203, 97, 1, {{203, 97}}, ""},
        {kRemoveME, 0, 0, 0, {{203, 97}}, ""},  // a match that is no group's first
        {kBkgd, 0, 1, 1, {{242, 139}}, ""},
        {kRemoveBkgd, 1, 0, 2, {{242, 0}, {243, 0}}, ""},  // each holder
        {kBkgd, 1, 2, 0, {{243, 0}}, ""},
        {kBkgd, 2, 0, 0, {{243, 0}}, ""},
        {kStore, 3, 11, 1, {{247, 0}}, ""},
        {kStore, 3, 7, 0, {{247, 0}}, ""},
        {kStore, 1, 0, 0, {{245, 141}}, ""},  // image-store output 0 has no alias form
        {kStore, 2, 1, 1, {{246, 141}}, ""},
        {kRemoveStore, 1, 0, 2, {{245, 0}, {246, 0}}, ""},
        {kRemoveStore, 0, 0, 0, {{250, 146}}, ""},
    };
    int line = 0;
    // The rows share one table and build on each other, so their order matters. The first removal
    // of M/E source 3 clears 207 because the row before put 115 there; only the second reaches
    // 225.
    for (const Row& r : rows) {
        SCOPED_TRACE(++line);
        const uint32_t before = changesOf(aliases);
        // Lives outside the block so that the text outlasts the capture.
        std::string text;
        {
        StdoutCapture out;
        switch (r.op) {
            case kEdit: testsupport::setSourceAlias(aliases, uint32_t(r.a), uint16_t(r.b)); break;
            case kWBME: aliases.setMappingToWBME(r.a, r.b); break;
            case kBkgd: aliases.setMappingToBackground(r.a, r.b); break;
            case kStore: aliases.setMappingToImageStore(r.a, r.b); break;
            case kRemoveME: aliases.removeMappingToWBME(r.a); break;
            case kRemoveBkgd: aliases.removeMappingToBackground(r.a); break;
            case kRemoveStore: aliases.removeMappingToImageStore(r.a); break;
        }
        text = out.text();
        }
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(changesOf(aliases) - before, r.changes);
        // Checks the lookup and the entry's own field together, since an operation has to change
        // both for panels and mapping to agree.
        for (const auto& [logical, physical] : r.after) {
            EXPECT_EQ(aliases.mapLogicalToPhysical(logical), physical) << logical;
            EXPECT_EQ(entryOf(aliases, logical).mEngSrcID, physical) << logical;
        }
    }
    // Spelled exactly as the function returns it; a state number without a name gives an empty
    // string.
    EXPECT_STREQ(CSourceAliases::getAssignmentStateName(2), "Defnable");
    EXPECT_STREQ(CSourceAliases::getAssignmentStateName(4), "");
}

// ---- the stored form ----

std::unique_ptr<CSuiteProfile> makeProfile() {
    // This profile has no system configuration to ask, so an alias without a nickname falls back
    // to its physical number.
    StdoutCapture quiet;
    return std::make_unique<CSuiteProfile>(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                           CFrameID(CFrameID(), 57), 2);
}

// Sends the profile a save or load as a message addressed to its own identifiers. The node is the
// output of a save and the input of a load, and the result is the profile's status.
uint32_t fileMessage(CSuiteProfile& profile, uint32_t opType, CNVXmlNodeRef& root, uint32_t mask = 0) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = profile.getFrameID();
    msg.mTargetDID = profile.getDID();
    msg.mXmlElement = &root;
    msg.mArg[0] = mask;
    StdoutCapture quiet;
    return profile.processMsg(msg);
}

// Finds an item by the path the save writes. A missing step yields a null node that the next call
// accepts, so callers test only the final result. The node refers to the live document, so edits
// through it are seen by a later load.
pugi::xml_node itemNode(CNVXmlNodeRef root, uint32_t logical) {
    pugi::xml_node list = root.node()
                              .child("SuiteProfileSettings")
                              .child("SourceAlias")
                              .find_child_by_attribute("List", "Name", "LogicalSourceList");
    return list.find_child_by_attribute("Item", "ID", std::to_string(logical).c_str());
}

// On a field that is missing from the item this does nothing, so the names used must match the
// saved ones exactly.
void setText(pugi::xml_node item, const char* field, const char* text) { item.child(field).text().set(text); }

TEST(SourceAliasFile, RoundTripKeepsTheInternalFieldsAndRefusesForeignSources) {
    testsupport::TempDrive drive;
    auto saved = makeProfile();
    CSourceAliases& from = saved->getSourceAliases();
    {
        StdoutCapture quiet;
        ASSERT_TRUE(testsupport::setSourceAlias(from, 5, 12, "Cam 5"));
        ASSERT_TRUE(testsupport::setSourceAlias(from, 120, 30));
    }
    // One document shared by the whole program, so each file test starts a new one. Its nodes
    // don't depend on the profile that wrote them.
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    ASSERT_EQ(fileMessage(*saved, kIOCOpTypeNVSave, root), kIOCSuccess);
    pugi::xml_node list = itemNode(root, 1).parent();
    ASSERT_TRUE(list);
    EXPECT_STREQ(list.attribute("Count").value(), "250");
    EXPECT_FALSE(list.attribute("ID"));
    EXPECT_EQ(std::distance(list.children("Item").begin(), list.children("Item").end()), 250);
    // The first profile is gone before the load, so everything the second one knows comes from the
    // document.
    saved.reset();

    // The file would move "M1 A" and rename it, and put 9 on a source the
    // frame does not have.
    pugi::xml_node m1a = itemNode(root, 201);
    setText(m1a, "engSrcID", "5");
    setText(m1a, "aliasName", "Moved");
    setText(m1a, "aliasNickname", "Main");
    setText(m1a, "aliasMenuName", "Menu");
    setText(m1a, "dpmSrcID", "77");
    setText(itemNode(root, 9), "engSrcID", "500");
    setText(itemNode(root, 9), "aliasNickname", "Nine");

    auto loaded = makeProfile();
    CSourceAliases& to = loaded->getSourceAliases();
    const uint32_t before = changesOf(to);
    ASSERT_EQ(fileMessage(*loaded, kIOCOpTypeNVLoad, root), kIOCSuccess);
    // A load counts as one change, however many items it reads.
    EXPECT_EQ(changesOf(to), before + 1);
    EXPECT_EQ(to.getSourceName(5), "Cam 5");
    EXPECT_EQ(to.mapLogicalToPhysical(5), 12u);
    EXPECT_EQ(to.mapLogicalToPhysical(120), 30u);
    EXPECT_EQ(entryOf(to, 120).getText(Names::kText3), "30") << "no configuration: the number";
    const Names internal = entryOf(to, 201);
    // Of the five edited fields the physical source and the name are refused for an internal
    // entry, while the nickname, the menu name and mDpmSrcID are taken over.
    EXPECT_EQ(internal.mEngSrcID, 97u);
    EXPECT_EQ(internal.getText(Names::kName), "201");
    EXPECT_EQ(internal.getText(Names::kText3), "M1 A");
    EXPECT_EQ(internal.getText(Names::kNickname), "Main");
    EXPECT_EQ(internal.getText(Names::kMenuName), "Menu");
    EXPECT_EQ(internal.mDpmSrcID, 77u);
    // Only the bad field is dropped: the item that asked for source 500 keeps its default 9 and
    // still takes its nickname.
    EXPECT_EQ(to.mapLogicalToPhysical(9), 9u) << "a source above 146 is kept out";
    EXPECT_EQ(to.getSourceName(9), "Nine");
}

TEST(SourceAliasFile, AMissingListSaysSoAndStillCountsAChange) {
    auto profile = makeProfile();
    CSourceAliases& aliases = profile->getSourceAliases();
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    // An alias element with an identifier but no list inside, which is the case the error text
    // reports.
    root.node().append_child("SuiteProfileSettings").append_child("SourceAlias").append_attribute("ID").set_value("1");
    const uint32_t before = changesOf(aliases);
    StdoutCapture out;
    aliases.readXml(CNVXmlNodeRef(root.node().child("SuiteProfileSettings").child("SourceAlias")));
    EXPECT_EQ(out.text(),
              "FileOps Error: Missing expected list\n"
              " error Message:  CSourceAliases list: LogicalSourceList\n");
    EXPECT_EQ(changesOf(aliases), before + 1);
    EXPECT_EQ(aliases.getSourceName(201), "M1 A");
    EXPECT_EQ(aliases.mapLogicalToPhysical(7), 7u);
}

// ---- a panel's edit ----

// The panel subscribes to its suite's alias list, then sets entry 5 as its
// list data's bytes: one notice at the root, the entry changed and issued
// again. A key the list lacks, or a removal, changes nothing.
TEST_F(SourceAliasesInTree, APanelsEditThroughItsHubIsIssuedToItsSubscription) {
    const int16_t cpid = localpanel::connectAsEIC(*mRoot);
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    CSourceAliases& one = aliases(0);

    CpiSubscriptionData request;
    request.mTag1 = 7;
    request.mTag2 = 0xAB;
    request.mTag3 = 4;
    request.mRequestKind = 2;
    request.mListFlag = 0;
    request.mControlPoint = uint16_t(cpid);
    // Eight bytes, high byte first: the list's identifier in two, list number 1 in two, the
    // owner's identifier in four.
    const rdptest::Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(kLIDSourceAliasNames), rdptest::be16(1)),
                                              issuetest::be32(kAliasDID.getIDValue()));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    hub->queueSubscribeRequest(&panel, &request);
    // Runs one subscription pass and then one issue pass, in that order, so a request still in the
    // queue is answered at once. Clearing the recorded writes makes each call return only what is
    // new since the last.
    const auto issued = [&] {
        StdoutCapture quiet;
        hub->getIssueMgr()->HandleSubs();
        hub->getIssueMgr()->GenIssues();
        std::vector<rdptest::Bytes> sent = issuetest::messages(panel.writes);
        panel.writes.clear();
        return sent;
    };
    // Looks for the text as raw bytes anywhere in a message, so it doesn't depend on where the
    // name sits in the layout.
    const auto carry = [](const std::vector<rdptest::Bytes>& messages, const std::string& text) {
        for (const rdptest::Bytes& m : messages)
            if (std::search(m.begin(), m.end(), text.begin(), text.end()) != m.end()) return true;
        return false;
    };
    const std::vector<rdptest::Bytes> first = issued();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(carry(first, "M1 A"));

    // Writes the edit out as bytes and reads it back into a second message, so the hub gets what
    // came through the stream format. The control point is set on the decoded message, and the
    // hub's answer is returned.
    const auto send = [&](int32_t command, uint32_t key, const char* nickname, uint16_t physical = 5) {
        CpiListData out(kLIDSourceAliasNames, 1, kAliasDID, command, int32_t(key));
        auto* item = new Names();
        item->mAliasID = 99;  // not the entry's: kept out
        item->mEngSrcID = physical;
        item->mDpmSrcID = 5;
        item->setText(Names::kNickname, nickname);
        out.setItem(item);
        uint8_t bytes[512];
        const uint32_t length = out.streamDataOut(bytes, sizeof bytes);
        CpiListData in;
        EXPECT_EQ(in.streamDataIn(bytes, length), length);
        in.mControlPoint = uint16_t(cpid);
        StdoutCapture quiet;
        return hub->handleCplListMessage(&in, false);
    };
    // List messages address an item by its key, not by its logical number, so the key is looked up
    // first.
    const uint32_t key5 = testsupport::sourceAliasKey(one, 5);
    const uint32_t notices = auxNotices(*mRoot);
    EXPECT_EQ(send(kListCmdModify, key5, "Camera Five"), 0);
    EXPECT_EQ(auxNotices(*mRoot), notices + 2 * CAuxBusSuiteGroup::kNumAuxBuses) << "one notice at the root";
    EXPECT_EQ(one.getSourceName(5), "Camera Five");
    EXPECT_EQ(entryOf(one, 5).mAliasID, 5u);
    EXPECT_NE(aliases(1).getSourceName(5), "Camera Five") << "the other suite's table is its own";
    EXPECT_TRUE(carry(issued(), "Camera Five"));
    // A physical source the frame does not have is kept out.
    EXPECT_EQ(send(kListCmdModify, key5, "Camera Five", 500), 0);
    EXPECT_EQ(one.mapLogicalToPhysical(5), 5u);
    EXPECT_EQ(entryOf(one, 5).mEngSrcID, 5u);

    EXPECT_EQ(send(kListCmdModify, 0x7FFFFFF0u, "Nobody"), -1);
    // A removal is answered with 0 although the entry stays; the unknown key and the insert are
    // answered with -1.
    EXPECT_EQ(send(kListCmdRemove, key5, ""), 0);
    EXPECT_EQ(send(kListCmdInsert, 0, "Extra"), -1);
    // Two notices in all, one for each accepted modify, including the one whose source was kept
    // out. The unknown key, the removal and the insert add none.
    EXPECT_EQ(auxNotices(*mRoot), notices + 4 * CAuxBusSuiteGroup::kNumAuxBuses) << "nothing more sent";
    EXPECT_EQ(one.getList().count(), 250);
    EXPECT_EQ(one.getSourceName(5), "Camera Five");
    EXPECT_FALSE(carry(issued(), "Nobody"));
}

// A panel's new alias for an internal source renames the mapped output that
// carries it: the output's subscriber is issued the new name; an output
// that carries an external source keeps its own.
TEST_F(SourceAliasesInTree, AnAliasEditRenamesTheOutputThatCarriesItsSource) {
    const int16_t cpid = localpanel::connectAsEIC(*mRoot);
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    CSystemConfig* config = mRoot->getSystemConfig();
    const auto setOutputSource = [&](uint16_t output, uint16_t source) {
        CPISetData set(kPIDOutputSource, CDeviceID(kDIDCfgOutputMap, output).getIDValue(), kSetCmdAbs, true);
        set.setUInt16(source);
        set.mControlPoint = uint16_t(cpid);
        StdoutCapture quiet;
        return hub->processSetMessage(&set);
    };
    // Output 13 takes logical source 203, the third of the "M1" group, hence the name "M1 C"
    // below. Output 14 takes external input 7 for comparison.
    ASSERT_EQ(setOutputSource(13, 203), kIOCSuccess);
    ASSERT_EQ(setOutputSource(14, 7), kIOCSuccess);
    CMappedOutput* carrying = config->getMappedOutput(13);
    CMappedOutput* external = config->getMappedOutput(14);
    ASSERT_EQ(carrying->getOutputName(), "M1 C");
    // Kept as a copy from before the edit, to compare with after it.
    const std::string externalName = external->getOutputName();

    issuetest::FakeConn panel;
    issuetest::subscribeParameter(*hub, panel, uint16_t(cpid), kPIDOutputName,
                                  CDeviceID(kDIDCfgOutputMap, 13).getIDValue());
    const auto issuedText = [&] {
        StdoutCapture quiet;
        return issuetest::issuedText(*hub, panel);
    };
    // This first issue also empties the record, so the new name found at the end can only come
    // from the alias edit.
    EXPECT_NE(issuedText().find("M1 C"), std::string::npos);

    CSourceAliases& one = aliases(0);
    const Names before = entryOf(one, 203);
    CpiListData out(kLIDSourceAliasNames, 1, kAliasDID, kListCmdModify, int32_t(testsupport::sourceAliasKey(one, 203)));
    auto* item = new Names();
    // Starts from the entry as it stands, so the nickname is the only field the edit changes.
    item->copyFrom(before);
    item->setText(Names::kNickname, "Wide Shot");
    out.setItem(item);
    uint8_t bytes[512];
    const uint32_t length = out.streamDataOut(bytes, sizeof bytes);
    CpiListData in;
    ASSERT_EQ(in.streamDataIn(bytes, length), length);
    in.mControlPoint = uint16_t(cpid);
    {
        StdoutCapture quiet;
        EXPECT_EQ(hub->handleCplListMessage(&in, false), 0);
    }
    EXPECT_EQ(carrying->getOutputName(), "Wide Shot");
    EXPECT_EQ(external->getOutputName(), externalName);
    // The panel subscribed to the output's name, not to the alias list, so the edit has to travel
    // from the alias through the mapped output to get here.
    EXPECT_NE(issuedText().find("Wide Shot"), std::string::npos);
}

}  // namespace
