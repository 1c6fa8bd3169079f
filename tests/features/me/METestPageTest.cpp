// The M/E's console page of feature tests over a scripted console, and the
// label of its sublevel in the E-MEM listings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emem/MEGroup.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ConsoleScript;

// Compared byte for byte, so the tabs after Keyer3, Keyer5 and Bkgnd U1 belong to the expected
// text. The list has no 18.
const char* const kPage =
    " Feature Tests\n"
    " [ 1] Keyer1     [ 2] Keyer2     [ 3] Keyer3\t  [ 4] Keyer4\n"
    " [ 5] Keyer5\t [ 6] Keyer6\n"
    " [ 7] Bkgnd A    [ 8] Bkgnd B    [ 9] Bkgnd U1\t  [10] Bkgnd U2\n"
    " [11] Wipe 1     [12] Wipe 2     [13] Wipe 3     [14] Wipe 4\n"
    " [16] Partition 1                [17] Partition 2\n"
    " [19] Local EMem  [20] Bkgd EMem   [15] Sublevel\n"
    " [21] MEMode      [ x] Exit\n";

class METestPage : public ::testing::Test {
protected:
    // The tree is made in the body, once mDrive exists, and the capture keeps its start-up output
    // out of the test log.
    METestPage() {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    // Resetting here keeps the shutdown output in the capture as well. Left to the member's own
    // destructor, the tree would go after the capture had ended.
    ~METestPage() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    CFrFeatureME& me() { return *mRoot->getME(1); }
    // Returns what the page printed. The script ends with the call, so the count of unread answers
    // is kept in mLinesLeft, which the next run overwrites.
    std::string run(std::initializer_list<const char*> lines) {
        ConsoleScript s;
        s.lines.assign(lines.begin(), lines.end());
        CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, s.context(), 0, &mTree);
        EXPECT_TRUE(me().runFeatureTests(io));
        mLinesLeft = s.linesLeft();
        return s.out;
    }
    // What a part's own page prints with nothing typed.
    std::string ownPage(CFrFeatureBase* part) {
        // The text is taken from the part itself, so a test checks which page a choice reaches and
        // not the wording of that page.
        ConsoleScript s;
        CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, s.context(), 0, &mTree);
        part->runFeatureTests(io);
        return s.out;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CMenuTree mTree;
    size_t mLinesLeft = 0;
};

TEST_F(METestPage, GoldenTextOfChoicesOneEighteenAndExit) {
    const std::string keyer1 = ownPage(me().getKeyer(0));
    ASSERT_FALSE(keyer1.empty());
    // 1 shows the list again after the keyer's page, 18 has no entry and shows it once more, and x
    // ends: three lists in all.
    EXPECT_EQ(run({"1", "18", "x"}), std::string(kPage) + "\nKeyer 1 " + keyer1 + kPage + kPage);
    EXPECT_EQ(mLinesLeft, 0u);
    // Exit in any form leaves at once; a console that has gone leaves too.
    for (const char* exit : {"x", "X", "120", "xyz"}) {
        // The 1 after the exit answer must stay unread, which is the one line left.
        EXPECT_EQ(run({exit, "1"}), kPage) << exit;
        EXPECT_EQ(mLinesLeft, 1u) << exit;
    }
    EXPECT_EQ(run({}), kPage);
    // Numbers without an entry and answers that are no number show the list
    // again.
    EXPECT_EQ(run({"0", "22", "119", "abc", "", "x"}), std::string(kPage) + kPage + kPage + kPage + kPage + kPage);
}

TEST_F(METestPage, EachChoiceRunsItsPartsPage) {
    CFrFeatureME& m = me();
    // Choices 20 and 21 print no title of their own: 20 runs the pages of both bus pairs in turn,
    // 21 that of the current mode.
    struct Case {
        const char* choice;
        std::string shown;
    } cases[] = {
        {"6", "\nKeyer 6 " + ownPage(m.getKeyer(5))},
        {"7", "\nBkgd A " + ownPage(m.getBkgd(0))},
        {"10", "\nBkgd U2 " + ownPage(m.getBkgd(3))},
        {"11", "\nWipe 1 " + ownPage(m.getComplexWipe(0))},
        {"14", "\nWipe 4 " + ownPage(m.getComplexWipe(3))},
        {"15", "\nSublevel " + ownPage(&m.getMESublevel())},
        {"16", "\nPartition 1 " + ownPage(m.getPartition(0))},
        {"17", "\nPartition 2 " + ownPage(m.getPartition(1))},
        {"20", ownPage(m.getBusPair(0)) + ownPage(m.getBusPair(1))},
        {"21", ownPage(m.getCurrentMode())},
    };
    for (const Case& c : cases) EXPECT_EQ(run({c.choice, "x"}), kPage + c.shown + kPage) << c.choice;
    // The E-MEM group's page reads its own answer first.
    EXPECT_EQ(run({"19", "x", "x"}), kPage + ownPage(&m.getMEGroup()) + kPage);
    // The first x ends the group's page and the second the M/E's, so nothing is left.
    EXPECT_EQ(mLinesLeft, 0u);
}

// Reached from the resource manager's page, as the console and telnet
// sessions reach it.
TEST_F(METestPage, FromTheResourceManagersPage) {
    ConsoleScript s;
    // 2 opens ME2, 3 its keyer 3, and the two x answers leave the M/E's page and then the
    // manager's.
    s.lines = {"2", "3", "x", "x"};
    CConsoleIO io(ConsoleScript::print, ConsoleScript::read, ConsoleScript::read, s.context(), 0, &mTree);
    EXPECT_TRUE(mRoot->runFeatureTests(io, 0));
    const std::string keyer3 = ownPage(me().getKeyer(2));
    // Searched for, not compared whole, because the manager's own output comes before and after
    // this stretch.
    EXPECT_NE(s.out.find(std::string("\nME2 ") + kPage + "\nKeyer 3 " + keyer3 + kPage + "\nFeature Tests    Suite 1\n"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(s.linesLeft(), 0u);
}

TEST_F(METestPage, SublevelLabels) {
    std::string label;
    me().getLabel(label);
    EXPECT_EQ(label, "MEwb:2 log:2 Part Bndry");
    // M/E 2 on the work buffer of M/E 3.
    CWorkbufferCUBase& units = mRoot->getSysDirectory()->getItemMap();
    uint32_t unit = 0;
    int result = 0;
    // The M/E gives up its unit before it is assigned to 0x02000002; the label's log number then
    // goes from 2 to 3 while wb stays 2.
    ASSERT_NE(units.release(me().getDID().getIDValue(), 2, unit, result), nullptr);
    unit = me().getDID().getIDValue();
    ASSERT_NE(units.assign(0x02000002, 4, unit), nullptr);
    me().getLabel(label);
    EXPECT_EQ(label, "MEwb:2 log:3 Part Bndry");
    // The sublevel shows its owner's label.
    std::string shown;
    me().getMESublevel().getLabel(shown);
    EXPECT_EQ(shown, label);
    mRoot->getME(10)->getLabel(label);
    EXPECT_EQ(label, "EDPM  Part Bndry");
}

}  // namespace
