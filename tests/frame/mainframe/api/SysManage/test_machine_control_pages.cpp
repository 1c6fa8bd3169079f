// The console pages of the machine pool (reached from the feature-tests
// menu), of a panel manager and of its mappers, over a scripted console.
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

class MachineControlPages : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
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
    CMachineControlPanelManager& firstManager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CMenuTree mTree;
    size_t mLinesLeft = 0;
};

TEST_F(MachineControlPages, ThePoolPageFromTheFeatureTestsMenu) {
    CFrFeatureSrcMachinePool& pool = *mRoot->getSrcMachinePool();
    const std::string menu = "\nSrc Machine Pool\n" + identity(pool) +
                             "Tests:\n [L] List Machines          [1 - 38] Machine Debug  [x] Exit (120)\n";
    const std::string machine38 = run({}, [&](CConsoleIO& io) { pool.getMachine(38)->runFeatureTests(io); });
    // The list: every machine's status line in order, then an empty line.
    std::string list;
    for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m)
        list += run({}, [&](CConsoleIO& io) { pool.getMachine(m)->printStatusLine(io); });
    EXPECT_EQ(list.find("CLogicalExternalSrcMachine_01 (C): Device ID: 0x3e000012  FrameID: 1.63.1\n"), 0u) << list;
    EXPECT_NE(list.find("\nCLogicalInternalSrcMachine_38 (C): Device ID: 0x3e000262  FrameID: 1.63.38\n"),
              std::string::npos);
    struct Case {
        const char* line;
        std::string shown;
    } const cases[] = {
        {"39", "\nInvalid Selection\n"},
        {"0", "\nInvalid Selection\n"},
        {"38", machine38},
        {"L", list + "\n"},
        {"abc", "\nInvalid Selection\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run({c.line, "x"}, [&](CConsoleIO& io) { pool.runFeatureTests(io); }), menu + c.shown + menu);
        EXPECT_EQ(mLinesLeft, 0u);
    }
    // Row 63 of the feature-tests menu opens it.
    const std::string viaMenu = run({"63", "x", "x"}, [&](CConsoleIO& io) { mRoot->runFeatureTests(io, 0); });
    EXPECT_NE(viaMenu.find("\nSrcMchPool" + menu), std::string::npos) << viaMenu;
}

TEST_F(MachineControlPages, AManagersPageFlagsAndShow) {
    CMachineControlPanelManager& m = manager();
    const std::string menu = "\nSurface 1\n  : " + identity(m) +
                             "Tests:\n [1 - 7] Machine Control Mappers    [F] Debug Flags  \n"
                             " [L] List Mappers      [S] Show     [x] Exit (120)\n";
    const auto page = [&](CConsoleIO& io) { m.runFeatureTests(io); };
    EXPECT_EQ(run({"8", "x"}, page), menu + menu) << "8 is no mapper";
    const std::string mapper3 = run({}, [&](CConsoleIO& io) { m.getMapper(3)->runFeatureTests(io); });
    EXPECT_EQ(run({"3", "x"}, page), menu + mapper3 + menu);

    const auto flags = [](const char* state) {
        return std::string("\nCurrent information to display for machine control panel manager 1:\n1 - ") + state +
               " - Status Changes\nd - Set default display settings\nx - To exit\n";
    };
    EXPECT_EQ(run({"F", "1", "2", "d", "x", "x"}, page),
              menu + flags("OFF") + flags("ON ") + flags("ON ") + flags("OFF") + menu);
    EXPECT_EQ(m.getDebugFlags(), 0u);

    char id[96];
    std::snprintf(id, sizeof id, "Device ID: 0x%x  FrameID: ", m.getDID().getIDValue());
    const std::string tiers = identity(m).substr(identity(m).find("FrameID: ") + 9);
    const std::string show = std::string(m.getName()) + " (A): " + id + tiers +
                             "\t: Acquired, Surface: 1, Current Machine: 0\n\t: Clip Name: () \n\n";
    EXPECT_EQ(run({"s", "x"}, page), menu + show + menu);
    EXPECT_EQ(CMachineControlPanelManager::getDebugFlagName(3), std::string("bad flag"));
}

TEST(MapperTexts, TransportModesAndLoadCueStatus) {
    struct Case {
        uint16_t mode;
        const char* text;
    } const cases[] = {
        {0, "None"},           {1, "Play"},         {3, "Play:Stop"},      {4097, "Play:Variable"},
        {8192, "None:Shuttle"}, {64, "0064"},        {128, "None:0128"},    {8 | 16 | 32, "FF:Eject:Record"},
        {4 | 2048, "Rewind:2048"}, {16384 | 32768, "None:Jog:Reverse"},
    };
    for (const Case& c : cases) EXPECT_EQ(CMachineControlMapper::transportModeText(c.mode), c.text) << c.mode;
    const char* const names[] = {"ClipNotLoaded", "ClipLoading", "ClipLoadedNotCued", "ClipCueing", "ClipCued"};
    for (uint16_t s = 0; s < 5; ++s) EXPECT_EQ(CMachineControlMapper::loadCueStatusText(s), names[s]);
    EXPECT_EQ(CMachineControlMapper::loadCueStatusText(7), "0007");
    EXPECT_EQ(CMachineControlMapper::loadCueStatusText(12345), "12345");
}

TEST_F(MachineControlPages, AMappersPageHeldAndNotHeld) {
    CMachineControlMapper& mapper = *firstManager().getMapper(1);
    const auto summary = [&](CMachineControlMapper& m) {
        return run({}, [&](CConsoleIO& io) { m.printSummary(io); });
    };
    EXPECT_EQ(summary(mapper), "CMachineControlMapper (R): Device ID: 0x94001000  FrameID: 1.55.4.1\n"
                               "\t: Acquired, Mapper: 1, Current Device: 0, Clip Name: ()\n");

    CLogicalSrcMachine& machine = *mRoot->getSrcMachinePool()->getMachine(3);
    mapper.acquireMachine(3, &machine);
    mapper.updateClipName(3, "clip");
    mapper.updateMachineControlMode(3, 4097);
    mapper.updateLoadCueStatus(3, 4);
    const std::string held = "CMachineControlMapper (A): Device ID: 0x94001000  FrameID: 1.55.4.1\n"
                             "\t: Acquired, Mapper: 1, Current Device: 3, Clip Name: (clip)\n";
    EXPECT_EQ(summary(mapper), held);

    // The page: "s" shows the status, numbers and keys it does not know
    // show the menu again, and 120 is the exit key's code.
    char id[64];
    std::snprintf(id, sizeof id, "Device ID: 0x%x\t FrameID: 1.55.4.1\n", mapper.getDID().getIDValue());
    const std::string menu = std::string("\nMapper 1\n  : ") + id +
                             "Tests:\n [F] Debug Flags   [S] Show          [x] Exit (120)\n";
    const std::string status = held +
                               "\t: Transport Mode : None\n"
                               "\t: Machine Mode   : Play:Variable\n"
                               "\t: Load/Cue Status: ClipCued\n";
    const auto page = [&](CConsoleIO& io) { mapper.runFeatureTests(io); };
    EXPECT_EQ(run({"S", "7", "q", "120"}, page), menu + status + "\n" + menu + menu + menu);
    EXPECT_EQ(mLinesLeft, 0u);

    // The display flag: 1 turns it on and off, 2 changes nothing, "d"
    // clears it.
    const auto flags = [](const char* state) {
        return std::string("\nCurrent information to display for machine control mapper 1:\n1 - ") + state +
               " - Status Changes\nd - Set default display settings\nx - To exit\n";
    };
    EXPECT_EQ(run({"f", "1", "2", "1", "1", "D", "X", "x"}, page),
              menu + flags("OFF") + flags("ON ") + flags("ON ") + flags("OFF") + flags("ON ") + flags("OFF") + "\n" +
                  menu);
    EXPECT_EQ(mLinesLeft, 0u);
    EXPECT_EQ(mapper.getDisplayFlags(), 0u);
    run({"f", "1", "x", "x"}, page);
    EXPECT_EQ(mapper.getDisplayFlags(), 1u);
}

TEST_F(MachineControlPages, AManagersListOfItsMappers) {
    CMachineControlPanelManager& m = firstManager();
    std::string list;
    for (uint16_t n = 1; n <= CMachineControlPanelManager::kNumMappers; ++n)
        list += run({}, [&](CConsoleIO& io) { m.getMapper(n)->printSummary(io); });
    EXPECT_NE(list.find("CMachineControlMapper (R): Device ID: 0x94007000  FrameID: 1.55.4.7\n"
                        "\t: Acquired, Mapper: 7, Current Device: 0, Clip Name: ()\n"),
              std::string::npos)
        << list;
    const std::string shown = run({"L", "x"}, [&](CConsoleIO& io) { m.runFeatureTests(io); });
    EXPECT_NE(shown.find("[x] Exit (120)\n" + list + "\n\nSurface 0\n"), std::string::npos) << shown;
    // Mapper 3's page from the manager's.
    const std::string three = run({"3", "x", "x"}, [&](CConsoleIO& io) { m.runFeatureTests(io); });
    EXPECT_NE(three.find("\nMapper 3\n  : Device ID: 0x94003000"), std::string::npos) << three;
}

}  // namespace
