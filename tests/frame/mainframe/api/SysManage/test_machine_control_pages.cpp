// The console pages of the machine pool (reached from the feature-tests
// menu) and of a panel manager, over a scripted console.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "tests/support/TestSupport.h"

namespace {

using Script = testsupport::ConsoleScript;

// Holds a fresh resource tree for each test and plays a page against scripted input lines. A
// page's whole output comes back as one string, so tests compare it to expected text built from
// the objects' own identities instead of fixed IDs.
class MachineControlPages : public ::testing::Test {
protected:
    // The capture lasts to the end of the scope, so what the tree prints while it is built stays
    // out of the test log. TearDown does the same for destruction.
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // The script's address travels as the console's context, and script and console both end with
    // this call, so a page must not keep io. Each run overwrites mLinesLeft, so check it before
    // the next run.
    template <class Page>
    std::string run(std::initializer_list<const char*> lines, Page&& page) {
        Script s;
        for (const char* l : lines) s.lines.push_back(l);
        CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 0, &mTree);
        page(io);
        mLinesLeft = s.linesLeft();
        return s.out;
    }
    std::string identity(CFrFeatureBase& object) {
        return run({}, [&](CConsoleIO& io) { object.printIdentity(io); });
    }
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(1); }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CMenuTree mTree;
    size_t mLinesLeft = 0;
};

TEST_F(MachineControlPages, ThePoolPageFromTheFeatureTestsMenu) {
    CFrFeatureSrcMachinePool& pool = *mRoot->getSrcMachinePool();
    const std::string menu = "\nSrc Machine Pool\n" + identity(pool) +
                             "Tests:\n [L] List Machines          [1 - 38] Machine Debug  [x] Exit (120)\n";
    // The machine's page is rendered alone first. Choosing 38 must then show that same text
    // between two showings of the pool's menu.
    const std::string machine38 = run({}, [&](CConsoleIO& io) { pool.getMachine(38)->runFeatureTests(io); });
    struct Case {
        const char* line;
        std::string shown;
    } const cases[] = {
        {"39", "\nInvalid Selection\n"},
        {"0", "\nInvalid Selection\n"},
        {"38", machine38},
        {"L", "\n"},
        {"abc", "\nInvalid Selection\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run({c.line, "x"}, [&](CConsoleIO& io) { pool.runFeatureTests(io); }), menu + c.shown + menu);
        EXPECT_EQ(mLinesLeft, 0u);
    }
    // Row 63 of the feature-tests menu opens it.
    const std::string viaMenu = run({"63", "x", "x"}, [&](CConsoleIO& io) { mRoot->runFeatureTests(io, 0); });
    // A search, not an equality, because the feature-tests menu prints its own text around the
    // pool's page.
    EXPECT_NE(viaMenu.find("\nSrcMchPool" + menu), std::string::npos) << viaMenu;
}

TEST_F(MachineControlPages, AManagersPageFlagsAndShow) {
    CMachineControlPanelManager& m = manager();
    const std::string menu = "\nSurface 1\n  : " + identity(m) +
                             "Tests:\n [1 - 7] Machine Control Mappers    [F] Debug Flags  \n"
                             " [L] List Mappers      [S] Show     [x] Exit (120)\n";
    const auto page = [&](CConsoleIO& io) { m.runFeatureTests(io); };
    // One past the range 1 to 7: the menu is shown again, with no error text as on the pool's
    // page.
    EXPECT_EQ(run({"8", "x"}, page), menu + menu) << "8 is no mapper";
    const std::string mapper3 = run({}, [&](CConsoleIO& io) { m.getMapper(3)->runFeatureTests(io); });
    EXPECT_EQ(run({"3", "x"}, page), menu + mapper3 + menu);

    const auto flags = [](const char* state) {
        return std::string("\nCurrent information to display for machine control panel manager 1:\n1 - ") + state +
               " - Status Changes\nd - Set default display settings\nx - To exit\n";
    };
    // Option 1 switches the flag on, 2 is no option and leaves it on, d puts it back off. The
    // first x leaves the flags page, the second the manager's page.
    EXPECT_EQ(run({"F", "1", "2", "d", "x", "x"}, page),
              menu + flags("OFF") + flags("ON ") + flags("ON ") + flags("OFF") + menu);
    EXPECT_EQ(m.getDebugFlags(), 0u);

    char id[96];
    std::snprintf(id, sizeof id, "Device ID: 0x%x  FrameID: ", m.getDID().getIDValue());
    // Skips the 9 characters of "FrameID: " to keep what the identity prints after it.
    const std::string tiers = identity(m).substr(identity(m).find("FrameID: ") + 9);
    const std::string show = std::string(m.getName()) + " (A): " + id + tiers +
                             "\t: Acquired, Surface: 1, Current Machine: 0\n\t: Clip Name: () \n\n";
    EXPECT_EQ(run({"s", "x"}, page), menu + show + menu);
    EXPECT_EQ(CMachineControlPanelManager::getDebugFlagName(3), std::string("bad flag"));
}

}  // namespace
