// A mapper's console page over a scripted console, held and not: its
// summary, its status in words, its display flag, and the panel manager's
// list of its seven mappers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "tests/support/TestSupport.h"

namespace {

using Script = testsupport::ConsoleScript;

// In the expected texts the bits come lowest first, joined by colons. The low seven form a first
// group that reads None when all are clear; higher bits are appended to it. 4097 is 4096 + 1, so
// Play:Variable, while 8192 leaves the first group empty and gives None:Shuttle. A bit without a
// name prints its own value in four digits: 64 sits in the first group and stands alone, 128
// follows None.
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
    // A status past the five names prints as a number, zero-filled to four digits; a longer one is
    // not cut.
    EXPECT_EQ(CMachineControlMapper::loadCueStatusText(7), "0007");
    EXPECT_EQ(CMachineControlMapper::loadCueStatusText(12345), "12345");
}

class MapperPages : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // Feeds the lines to the page as console input and returns all it printed. The script is
    // declared before the console that points into it, so it outlives it.
    template <class Page>
    std::string run(std::vector<std::string> lines, Page&& page) {
        Script s;
        s.lines = std::move(lines);
        CConsoleIO io(Script::print, Script::read, Script::read, s.context(), 0, &mTree);
        page(io);
        // A page that exits before using up its input fails here.
        EXPECT_EQ(s.linesLeft(), 0u);
        return s.out;
    }
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }

    // Declared before the tree, so the drive exists before the tree is built and goes after it.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CMenuTree mTree;
};

TEST_F(MapperPages, HeldAndNotHeld) {
    CMachineControlMapper& mapper = *manager().getMapper(1);
    const auto summary = [&](CMachineControlMapper& m) {
        return run({}, [&](CConsoleIO& io) { m.printSummary(io); });
    };
    // Only the letter in brackets tells the states apart, R here and A once held; the word
    // Acquired is printed in both.
    EXPECT_EQ(summary(mapper), "CMachineControlMapper (R): Device ID: 0x94001000  FrameID: 1.55.4.1\n"
                               "\t: Acquired, Mapper: 1, Current Device: 0, Clip Name: ()\n");

    // The updates name device 3, the one just acquired. Mode 4097 shows on the Machine Mode line
    // as Play:Variable, while Transport Mode stays None because nothing here sets it.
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
    // One menu on entry and one after each of the three lines that do not exit; the status adds a
    // line break before its menu.
    EXPECT_EQ(run({"S", "7", "q", "120"}, page), menu + status + "\n" + menu + menu + menu);

    // The display flag: 1 turns it on and off, 2 changes nothing, "d"
    // clears it.
    const auto flags = [](const char* state) {
        // The state fills three characters, so ON carries a trailing space.
        return std::string("\nCurrent information to display for machine control mapper 1:\n1 - ") + state +
               " - Status Changes\nd - Set default display settings\nx - To exit\n";
    };
    // The flag list is printed on entry and after each of 1, 2, 1, 1 and D, six times in all. X
    // leaves it for the mapper's menu, and the last x leaves the page. Either letter case works.
    EXPECT_EQ(run({"f", "1", "2", "1", "1", "D", "X", "x"}, page),
              menu + flags("OFF") + flags("ON ") + flags("ON ") + flags("OFF") + flags("ON ") + flags("OFF") + "\n" +
                  menu);
    EXPECT_EQ(mapper.getDisplayFlags(), 0u);
    // The first x leaves the flag list and the second the page; the flag stays set after both.
    run({"f", "1", "x", "x"}, page);
    EXPECT_EQ(mapper.getDisplayFlags(), 1u);
}

TEST_F(MapperPages, TheManagersListAndItsMapperPages) {
    CMachineControlPanelManager& m = manager();
    std::string list;
    // Mappers count from 1, so the loop includes kNumMappers.
    for (uint16_t n = 1; n <= CMachineControlPanelManager::kNumMappers; ++n)
        list += run({}, [&](CConsoleIO& io) { m.getMapper(n)->printSummary(io); });
    // Mapper 7 is checked against literal text, since the comparison below uses a list built by
    // printSummary itself.
    EXPECT_NE(list.find("CMachineControlMapper (R): Device ID: 0x94007000  FrameID: 1.55.4.7\n"
                        "\t: Acquired, Mapper: 7, Current Device: 0, Clip Name: ()\n"),
              std::string::npos)
        << list;
    const std::string shown = run({"L", "x"}, [&](CConsoleIO& io) { m.runFeatureTests(io); });
    // The summaries must follow the menu's last line directly, in mapper order.
    EXPECT_NE(shown.find("[x] Exit (120)\n" + list + "\n\nSurface 0\n"), std::string::npos) << shown;
    // Mapper 3's page from the manager's.
    const std::string three = run({"3", "x", "x"}, [&](CConsoleIO& io) { m.runFeatureTests(io); });
    EXPECT_NE(three.find("\nMapper 3\n  : Device ID: 0x94003000"), std::string::npos) << three;
}

}  // namespace
