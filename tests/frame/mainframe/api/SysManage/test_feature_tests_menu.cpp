// The feature-tests console page over a scripted console.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "frame/runtime/MenuTree.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "stillstore/FileOpsManager.h"
#include "tests/support/TestSupport.h"

namespace {

using Script = testsupport::ConsoleScript;

// Expected menu text, compared character for character as part of whole-output equality checks, so
// a changed space or line break in the page fails most tests here.
const char* const kMenu =
    " [1] ME1    [2] ME2    [3] ME3    [4] ME4    [5] ME5    [96] EDPM1\n"
    " [ 6] Bkgd Gen1            [ 7] Bkgd Gen2            [ 8] AuxBus Group\n"
    " [10] ImageStore Chan 1-2  [11] ImageStore Chan 3-4  [12] ImageStore Chan 5-6\n"
    " [13] PBus2 Container      [14] Gpi Out\n"
    " [46] Editor Interpreter   [49] SysConfig            [50] Master EMem\n"
    " [52] System State         [55] SuiteComm            [57] Suite Profile\n"
    " [59] Panel Profile 1      [60] Panel Profile 2      [61] Panel Profile 3\n"
    " [62] Panel Profile 4      [63] Src Machine Pool     [64] Rem Aux Map Pool\n"
    " [66] CopySwapMg\n"
    " [68] Router Control       [69] Remote Aux Ctrl      [70] Tally Mgr\n"
    " [71] Serial Port Mgr      [72] MatchDef             [88] SetDef\n"
    " [97] Show Memory          [98] File Ops             [ x] Exit\n";

// Each test plays typed lines to the page through a Script and compares what it printed with text
// built by page() and ownPage(). The tree is built anew for each test, so state changed by one
// menu item does not reach the next test.
class FeatureTestsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Captures what building the tree prints, for the length of this function only.
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    // The page's console output for the typed lines.
    std::string run(std::initializer_list<const char*> lines, int suite = 0, int printsLeft = -1) {
        Script s;
        for (const char* l : lines) s.lines.push_back(l);
        // A negative count, the default, is used by the tests whose console stays up; a count such
        // as 3 makes printing fail after that many prints.
        s.printsLeft = printsLeft;
        // The callbacks get the Script back from this integer, so it must outlive the console
        // object; declaring it first ensures that.
        CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 0, &mTree);
        EXPECT_TRUE(mRoot->runFeatureTests(io, suite));
        // Kept so that a test can tell whether the page stopped reading or used up its input.
        mLinesLeft = s.linesLeft();
        return s.out;
    }
    // Suite 0 is titled 1 and any other value 2, which is also how an out-of-range suite such as 7
    // is expected to show.
    static std::string page(int suite) {
        return std::string("\nFeature Tests    Suite ") + (suite == 0 ? "1" : "2") + "\n" + kMenu;
    }
    // What the object's own test page prints.
    std::string ownPage(CFrFeatureBase* object) {
        // No lines are scripted, so the object's page prints its text, finds no input and returns.
        Script s;
        CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 0, &mTree);
        object->runFeatureTests(io);
        return s.out;
    }

    // Declared before the tree so that the drive is there when the tree is built and goes only
    // after it.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CMenuTree mTree;
    size_t mLinesLeft = 0;
};

TEST_F(FeatureTestsMenu, ExitEndsThePageAtOnce) {
    // Upper case, a longer word starting with x and the number 120 end the page too; 119 and 121
    // only show the menu again, as the next test checks.
    for (const char* exit : {"x", "X", "120", "xyz"}) {
        EXPECT_EQ(run({exit, "1"}), page(0)) << exit;
        EXPECT_EQ(mLinesLeft, 1u) << exit;
    }
    EXPECT_EQ(run({"x"}, 1), page(1));
    EXPECT_EQ(run({"x"}, 7), page(1));
}

TEST_F(FeatureTestsMenu, ChoicesWithoutAnItemShowTheMenuAgain) {
    // Gaps between the item numbers, out-of-range and negative numbers, text and an empty line.
    // Each of the 16 uses up one line and brings one more menu, so with the final x there are 17
    // pages.
    const char* nothing[] = {"9", "15", "47", "51", "56", "65", "67", "80", "95", "99", "119", "0", "-3", "121", "abc", ""};
    std::string expected;
    Script s;
    for (const char* n : nothing) {
        s.lines.push_back(n);
        expected += page(0);
    }
    s.lines.push_back("x");
    expected += page(0);
    CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 0, &mTree);
    EXPECT_TRUE(mRoot->runFeatureTests(io, 0));
    EXPECT_EQ(s.out, expected);
}

TEST_F(FeatureTestsMenu, ItemsRunTheSuitesObjects) {
    struct Case {
        const char* choice;
        int suite;
        std::string shown;
    } cases[] = {
        {"14", 0, "\nGPI "},
        {"72", 0, "\nMatchDef"},
        {"88", 1, "\nSetDef"},
        {"8", 1, "\nAuxBus " + ownPage(mRoot->getAuxBusSuiteGroup(1))},
        {"8", 0, "\nAuxBus " + ownPage(mRoot->getAuxBusSuiteGroup(0))},
        {"50", 1, "\nMasterEMem " + ownPage(mRoot->getMasterEMem(1))},
        {"1", 0, "\nME1 " + ownPage(mRoot->getME(0))},
        {"96", 0, "\nEDPM " + ownPage(mRoot->getME(10))},
        {"55", 1, ownPage(mRoot->getSuiteComm(1))},
        {"98", 0, ownPage(mRoot->getFileOpsManager())},
        {"71", 0, "\nSerial Port Mgr" + ownPage(mRoot->getSerialChannelAssignments())},
    };
    for (const Case& c : cases) {
        // It does not matter whether the object's page or the menu reads the x: if the object's
        // page takes it, the menu is shown once more and leaves at the end of input, with the same
        // text.
        EXPECT_EQ(run({c.choice, "x"}, c.suite), page(c.suite) + c.shown + page(c.suite)) << c.choice;
    }
    // Without this difference the two cases for item 8 could not tell which suite's object was
    // run.
    EXPECT_NE(ownPage(mRoot->getAuxBusSuiteGroup(1)), ownPage(mRoot->getAuxBusSuiteGroup(0)));
}

TEST_F(FeatureTestsMenu, MemoryReportOnConsoleAndStandardOutput) {
    testsupport::StdoutCapture out;
    const std::string shown = run({"97", "x"});
    const std::string printed = out.text();
    // Fatal on failure, because the substr below throws if the output is shorter than one page.
    ASSERT_EQ(shown.rfind(page(0), 0), 0u);
    const std::string report = shown.substr(page(0).size());
    EXPECT_EQ(report.rfind("\nAvailable memory: ", 0), 0u) << report;
    EXPECT_NE(report.find(", total memory: "), std::string::npos) << report;
    EXPECT_NE(printed.find("E-MEM space: Avail = '"), std::string::npos) << printed;
    // The console's report must not be repeated on standard output, which gets only the E-MEM
    // lines.
    EXPECT_EQ(printed.find("Available memory"), std::string::npos);
}

// Item 50 opens the suite's master E-MEM page, and its level list the
// pages of the suite's levels.
TEST_F(FeatureTestsMenu, MasterEMemPagesOfTheSuite) {
    // The choices go down from menu to master page, level list and level page, where 9 switches
    // the monitor on; the four x then leave these pages one by one. Entry 26 is level 25, as the
    // list counts from 1.
    const std::string shown = run({"50", "1", "26", "9", "x", "x", "x", "x"}, 1);
    EXPECT_NE(shown.find("\nMasterEMem \nMaster EMem Tests --\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[26] ME1 Sec"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nEMem Level Tests reg:--"), std::string::npos) << shown;
    EXPECT_EQ(mLinesLeft, 0u);
    EXPECT_TRUE(mRoot->getMasterEMem(1)->levelAt(25)->getSeqMachine().isMonitorOn());
    EXPECT_FALSE(mRoot->getMasterEMem(0)->levelAt(25)->getSeqMachine().isMonitorOn());
}

// A console that has gone ends the page instead of asking for ever.
TEST_F(FeatureTestsMenu, LeavesWhenTheConsoleEnds) {
    EXPECT_EQ(run({}), page(0));
    // Three answered menus and a fourth that finds no input.
    EXPECT_EQ(run({"9", "9", "9"}), page(0) + page(0) + page(0) + page(0));
    // The connection drops while the menu is shown.
    EXPECT_EQ(run({"9", "9", "9"}, 0, 3), page(0) + "\nFeature Tests    Suite 1\n");
    // Title and menu are one print each: the first page takes two, the second title the third, and
    // the menu after it fails. Only one 9 was read by then.
    EXPECT_EQ(mLinesLeft, 2u);
}

TEST_F(FeatureTestsMenu, FacadeForwardsAndWithoutRootDoesNothing) {
    ResourceMgr* facade = ResourceMgr::instance();
    ASSERT_NE(facade, nullptr);
    Script s;
    s.lines = {"x"};
    CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 0, &mTree);
    EXPECT_TRUE(facade->runFeatureTests(io, 1));
    EXPECT_EQ(s.out, page(1));
    mRoot.reset();
    // The instance lives only as long as the tree, so it is asked for again here and the earlier
    // pointer is not used.
    EXPECT_EQ(ResourceMgr::instance(), nullptr);
}

}  // namespace
