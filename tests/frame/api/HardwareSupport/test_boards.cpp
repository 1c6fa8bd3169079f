// The board base and the placeholder boards: the FPGA sequence of
// post-initialisation over counting FPGAs, the file-name table, the status
// line and the placeholders' identities and labels.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/NonFunctionalBoard.h"
#include "frame/runtime/MenuTree.h"
#include "tests/support/TestSupport.h"

namespace {

// What each FPGA was asked, in order, program-wide for one test.
std::vector<std::string> gCalls;

// Each override adds its name and step to the shared gCalls, so one list shows the order of steps
// across several FPGAs as well as within one.
struct CountingFpga : CFPGA {
    explicit CountingFpga(const std::string& name) { setName(name); }
    void unconfigure() override {}
    int32_t configure() override {
        // Notes whether the image transfers were on at the moment of the load, which could not be
        // seen afterwards.
        gCalls.push_back(mName + (CFPGA_IOServices::transfersEnabled() ? " load(transfers on)" : " load"));
        // Only the FPGA named "bad" fails its load; the others succeed.
        return mName == "bad" ? kDoneStillLow : kNoError;
    }
    void setVideoStandard(const CReferenceStatus& s) override {
        gCalls.push_back(mName + " standard " + std::to_string(s.mStandard));
    }
    void setDefaults() override { gCalls.push_back(mName + " defaults"); }
    bool initialize() override {
        gCalls.push_back(mName + " initialize");
        return true;
    }
    void start() override { gCalls.push_back(mName + " start"); }
    void disableUpdates(intptr_t) override { gCalls.push_back(mName + " off"); }
    void enableUpdates(intptr_t) override { gCalls.push_back(mName + " on"); }
};

CFPGA* makeSync(const CBoardLocation*) { return new CountingFpga("sync"); }
CFPGA* makeVideo(const CBoardLocation*) { return new CountingFpga("video"); }
CFPGA* makeBad(const CBoardLocation*) { return new CountingFpga("bad"); }
// Stands for an FPGA that cannot be created.
CFPGA* makeNone(const CBoardLocation*) { return nullptr; }

// Two standard-definition names, then the same two for high definition. The sets below give a
// count of 2, which is the length of one half, not of the array.
const char* const kNames[] = {"qxsdsync.rbf", "qxsdvid.rbf", "qxhdsync.rbf", "qxhdvid.rbf"};
// Each entry pairs a maker with an index into the name table, and a null maker ends the list.
// Index 0 is why "sync" is loaded from qxsdsync.rbf.
const CFPGACreateEntry kSync[] = {{makeSync, 0}, {nullptr, 0}};
const CFPGACreateEntry kNoSync[] = {{makeNone, 0}, {nullptr, 0}};
const CFPGACreateEntry kVideo[] = {{makeVideo, 1}, {nullptr, 0}};
const CFPGACreateEntry kVideoAndBad[] = {{makeVideo, 1}, {makeBad, 1}, {nullptr, 0}};
const CBoardTypeInfo kRow{0x31, 0, 0, "Test", nullptr, nullptr};

// Gives every name a path without looking for a file, which is enough because the counting FPGAs
// open none.
struct TestChassis : CVirtualChassis {
    bool getFPGAFilePath(std::string& path, const std::string& name) override {
        path = "c:\\FPGA\\" + name;
        return true;
    }
};

struct BoardBase : ::testing::Test {
    TestChassis chassis;
    // gCalls outlives each test, so what an earlier one left is dropped here.
    void SetUp() override { gCalls.clear(); }
    // A board of slot 2 subscribed to the chassis, which deletes it.
    CFrameBoard* board(const CBoardTypeInfo* row, const CFPGAConfigurationSet* set) {
        // The type info is set before the chassis gets the board. Callers must not delete the
        // returned pointer.
        auto* b = new CFrameBoard({0xA0800000, 2});
        b->setBoardTypeInfo(row, set);
        chassis.subscribeForMonitoring(b);
        return b;
    }
};

TEST_F(BoardBase, PostInitializationFollowsTheConfigurationSet) {
    // The third member is the group to be loaded first, the fourth the rest. Null for the first
    // group means that all are loaded together.
    const CFPGAConfigurationSet withFirst{kNames, 2, kSync, kVideo};
    const CFPGAConfigurationSet allTogether{kNames, 2, nullptr, kVideoAndBad};
    const CFPGAConfigurationSet failedFirst{kNames, 2, kNoSync, kVideo};
    // With a first group, sync goes through load, standard, defaults and initialize before video
    // is loaded, and the starts come last for both. A failed load skips the FPGA's three middle
    // steps but not its start. A first group that cannot be created leaves video untouched.
    // Preconfigured FPGAs get every step except the load.
    struct Case {
        const char* name;
        const CBoardTypeInfo* row;
        const CFPGAConfigurationSet* set;
        bool preconfigured;
        bool ok;
        std::vector<std::string> calls;
        const char* text;    // in the output
        const char* absent;  // not in the output
    } cases[] = {
        {"no row",
         nullptr,
         &withFirst,
         false,
         true,
         {},
         "CVirtualBoard::postInitialization(): No board info available\n",
         "Configuring"},
        {"no set", &kRow, nullptr, false, true, {}, "", "Configuring"},
        {"first group alone first",
         &kRow,
         &withFirst,
         false,
         true,
         {"sync load", "sync standard 0", "sync defaults", "sync initialize", "video load", "video standard 0",
          "video defaults", "video initialize", "sync start", "video start"},
         "Configuring sync FPGA from \"c:\\FPGA\\qxsdsync.rbf\"\nsync FPGA configured successfully\n",
         "No attempt"},
        // A failed FPGA does not stop the others; the board is not OK.
        {"all together",
         &kRow,
         &allTogether,
         false,
         false,
         {"video load", "video standard 0", "video defaults", "video initialize", "bad load", "video start",
          "bad start"},
         "bad FPGA configuration error: ",
         ""},
        {"failed first group",
         &kRow,
         &failedFirst,
         false,
         false,
         {},
         "Could not create configuration object for qxsdsync.rbf FPGA\nNo attempt to configure any other FPGAs for "
         "Test\n",
         "video"},
        {"preconfigured",
         &kRow,
         &withFirst,
         true,
         true,
         {"sync standard 0", "sync defaults", "sync initialize", "video standard 0", "video defaults",
          "video initialize", "sync start", "video start"},
         "Initializing preconfigued FPGAs for slot 2 Test\n",
         "defaults set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        CFrameBoard* b = board(c.row, c.set);
        // Must come before postInitialization, which decides by it whether to load.
        b->setFPGAsPreconfigured(c.preconfigured);
        testsupport::StdoutCapture out;
        b->postInitialization();
        const std::string text = out.text();
        EXPECT_EQ(b->isOK(), c.ok);
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // An empty string is found in any text, so a case with nothing to exclude has to skip this
        // check; an empty c.text simply passes the one above.
        if (*c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
        // Cleared so that only the second call is counted. FPGAs created again would add a second
        // "video start"; the failed first group gives zero both times.
        gCalls.clear();
        b->postInitialization();  // the FPGAs are not created twice
        EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "video start"),
                  std::count(c.calls.begin(), c.calls.end(), "video start"));
    }
}

TEST_F(BoardBase, LoadingSuspendsTheImageTransfers) {
    const CFPGAConfigurationSet set{kNames, 2, nullptr, kVideo};
    CFrameBoard* b = board(&kRow, &set);
    // Checked first, or the result below would say nothing about suspending.
    ASSERT_TRUE(CFPGA_IOServices::transfersEnabled());
    testsupport::StdoutCapture quiet;
    b->postInitialization();
    EXPECT_EQ(gCalls.front(), "video load");  // not "(transfers on)"
    EXPECT_TRUE(CFPGA_IOServices::transfersEnabled());
    // Suspended before, suspended after.
    CFPGA_IOServices::setTransferSuspend(true);
    // The reload has to put back the state it found, not simply switch the transfers on.
    b->reloadFPGAs();
    EXPECT_FALSE(CFPGA_IOServices::transfersEnabled());
    // The switch is program-wide, so it is returned to on for the tests that follow.
    CFPGA_IOServices::setTransferSuspend(false);
}

// An FPGA whose load holds until the test lets it end, so that loads on two
// threads overlap in a chosen order.
struct LoadGate {
    // Atomic because the loading thread and the test's thread both use them.
    std::atomic<bool> loading{false};
    std::atomic<bool> released{false};
    std::atomic<bool> suspended{false};  // what the load saw
};
LoadGate gGates[2];

struct GatedFpga : CountingFpga {
    explicit GatedFpga(int gate) : CountingFpga(gate ? "second" : "first"), mGate(gGates[gate]) {}
    // The suspended flag is stored before loading is raised, so a test that has seen loading can
    // rely on it. The load then holds until released. It does not call the base's configure and so
    // adds nothing to gCalls.
    int32_t configure() override {
        mGate.suspended = !CFPGA_IOServices::transfersEnabled();
        mGate.loading = true;
        testsupport::waitUntil([&] { return mGate.released.load(); });
        return kNoError;
    }
    LoadGate& mGate;
};

CFPGA* makeFirstGated(const CBoardLocation*) { return new GatedFpga(0); }
CFPGA* makeSecondGated(const CBoardLocation*) { return new GatedFpga(1); }
const CFPGACreateEntry kFirstGated[] = {{makeFirstGated, 1}, {nullptr, 0}};
const CFPGACreateEntry kSecondGated[] = {{makeSecondGated, 1}, {nullptr, 0}};

// The console's reload of one board overlaps the slot monitor's load of
// another: the field's transfers stay off until the last load has ended,
// whichever ends first, and then run again.
TEST_F(BoardBase, OverlappingLoadsResumeTheTransfersOnceTheLastEnds) {
    const CFPGAConfigurationSet firstSet{kNames, 2, nullptr, kFirstGated};
    const CFPGAConfigurationSet secondSet{kNames, 2, nullptr, kSecondGated};
    testsupport::StdoutCapture quiet;
    for (int firstToEnd : {0, 1}) {
        SCOPED_TRACE(firstToEnd ? "the later load ends first" : "the earlier load ends first");
        // The gates are global and both passes use them; a released left true from the first pass
        // would let the next load run straight through.
        for (LoadGate& g : gGates) g.loading = g.released = g.suspended = false;
        CFrameBoard* console = board(&kRow, &firstSet);
        CFrameBoard* inserted = board(&kRow, &secondSet);
        // This board goes directly to reloadFPGAs, so its FPGAs are made here; the other one
        // creates its own in postInitialization.
        ASSERT_TRUE(console->createFPGASets());
        ASSERT_TRUE(CFPGA_IOServices::transfersEnabled());
        // Released and joined however the case ends.
        struct Loads {
            std::thread threads[2];
            // A failed ASSERT returns early, and destroying a thread that is still joinable ends
            // the program. Releasing before joining keeps the join from waiting on a held load,
            // and joinable() passes over threads not started or already joined.
            ~Loads() {
                for (int i : {0, 1}) {
                    gGates[i].released = true;
                    if (threads[i].joinable()) threads[i].join();
                }
            }
            void end(int i) {
                gGates[i].released = true;
                // Joining before the other load is released also means that the two threads do not
                // add to the unlocked gCalls at the same time.
                threads[i].join();
            }
        } loads;
        loads.threads[0] = std::thread([&] { console->reloadFPGAs(); });
        // The second thread starts only once the first is inside its load, which fixes the order
        // and makes the overlap certain.
        ASSERT_TRUE(testsupport::waitUntil([] { return gGates[0].loading.load(); }));
        loads.threads[1] = std::thread([&] { inserted->postInitialization(); });
        ASSERT_TRUE(testsupport::waitUntil([] { return gGates[1].loading.load(); }));
        // With firstToEnd 0 the reload ends first and the inserted board second; with 1 it is the
        // other way round.
        loads.end(firstToEnd);
        EXPECT_FALSE(CFPGA_IOServices::transfersEnabled());  // the other load still runs
        loads.end(1 - firstToEnd);
        EXPECT_TRUE(gGates[0].suspended && gGates[1].suspended);
        EXPECT_TRUE(CFPGA_IOServices::transfersEnabled());
        EXPECT_TRUE(inserted->isOK());
    }
}

// A high-definition board reads the second half of the table, as the
// controller and M/E boards do: the count is the end of that half too.
struct HighDefinitionBoard : CFrameBoard {
    using CFrameBoard::CFrameBoard;
    // Moves the start by the count: with a count of 2, index 1 reads entry 3, "qxhdvid.rbf".
    // Without a table the null is passed on, as an offset must not be added to it.
    const char* const* getFPGAFileNameTable() const override {
        const char* const* table = CFrameBoard::getFPGAFileNameTable();
        return table ? table + getFPGAFileNameCount() : nullptr;
    }
};

TEST_F(BoardBase, FileNamesStopAtTheCount) {
    static const char* const kTwoStandards[] = {"qxsdsync.rbf", "qxsdvid.rbf", "qxhdsync.rbf", "qxhdvid.rbf"};
    const CFPGAConfigurationSet set{kTwoStandards, 2, nullptr, nullptr};
    CFrameBoard* sd = board(&kRow, &set);
    auto* hd = new HighDefinitionBoard({0xA0800000, 2});
    hd->setBoardTypeInfo(&kRow, &set);
    chassis.subscribeForMonitoring(hd);
    struct {
        CVirtualBoard* board;
        uint16_t index;
        // Null where the index must be refused. For the standard board index 2 does exist in the
        // array, but it belongs to the other half; for the high-definition board it would be past
        // the end.
        const char* name;
    } cases[] = {{sd, 0, "qxsdsync.rbf"}, {sd, 1, "qxsdvid.rbf"}, {sd, 2, nullptr},
                 {hd, 1, "qxhdvid.rbf"},  {hd, 2, nullptr},       {hd, 0xFFFF, nullptr}};
    for (auto& c : cases) {
        const char* name = c.board->getFPGAFileName(c.index);
        // A std::string cannot be built from a null pointer, so null is compared as the word
        // "null".
        EXPECT_EQ(name ? std::string(name) : "null", c.name ? c.name : "null") << c.index;
    }
    EXPECT_EQ(board(&kRow, nullptr)->getFPGAFileName(0), nullptr);
}

TEST_F(BoardBase, StatusLinesAndTypeTable) {
    // The version is 80 in decimal and appears in the status line as hex 50.
    CFrameBoard* ok = board(CVirtualBoard::findBoardType(0x61, 80), nullptr);
    testsupport::StdoutCapture quiet;
    ok->postInitialization();
    EXPECT_EQ(ok->statusLine(), " A   ok     0061 50  ok    Input Expander\n");
    // Without a row the id and version are zero and the name empty. This board has not been
    // post-initialised and shows "error"; the "no row" case above is OK once that has run.
    EXPECT_EQ(board(nullptr, nullptr)->statusLine(), " A   ok     0000 00  error \n");
    EXPECT_EQ(CVirtualBoard::getBoardTypeCount(), 10);
    // Id and version count together: 0x31 with version 1 is not in the table, and create returns
    // null for it.
    EXPECT_FALSE(CVirtualBoard::isKnownBoardType(0x31, 1));
    EXPECT_EQ(CVirtualBoard::create(0x31, 1, {0xA0800000, 2}), nullptr);
    // Not subscribed to the chassis, so this board is deleted here by its unique_ptr.
    std::unique_ptr<CVirtualBoard> me(CVirtualBoard::create(0x90, 0, {0xA0820000, 3}));
    ASSERT_NE(me, nullptr);
    EXPECT_STREQ(me->getBoardName(), "Mix Effects");
    EXPECT_EQ(me->getSlot(), 3);
}

TEST_F(BoardBase, UpdateToggleChangesTheBranchOnce) {
    const CFPGAConfigurationSet set{kNames, 2, nullptr, kVideo};
    CFrameBoard* b = board(&kRow, &set);
    {
        testsupport::StdoutCapture quiet;
        b->postInitialization();
    }
    CMenuTree& tree = CMenuTree::instance();
    // Static because the branch is not deleted at the end, and the tree still has the item's
    // pointer after the test.
    static CMenuCallback page;
    const uint32_t branch = tree.addSubMenu(0, "", "BoardToggleTest");
    // The item must be in the "Disable" state before the board is given the branch, since the
    // first toggle looks for it by that name.
    ASSERT_TRUE(tree.addMenu(branch, CMenuItem("D", "DisableBoardUpdates", &page)));
    b->setUpdateToggleBranch(branch);
    gCalls.clear();
    testsupport::StdoutCapture out;  // a change from the wrong state would report its item missing
    // The second call still reaches the FPGA, hence "video off" twice below, but must leave the
    // menu item alone.
    b->disableBoardUpdates();
    b->disableBoardUpdates();
    // Used as a probe: it succeeds only if an item of that name is there, and replaces it with an
    // identical one, so the state does not change.
    const bool enableShown =
        tree.changeMenuNodeState(branch, "EnableBoardUpdates", CMenuItem("D", "EnableBoardUpdates", &page));
    b->enableBoardUpdates();  // finds "EnableBoardUpdates" again
    b->enableBoardUpdates();
    const bool disableShown =
        tree.changeMenuNodeState(branch, "DisableBoardUpdates", CMenuItem("D", "DisableBoardUpdates", &page));
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(enableShown);
    EXPECT_TRUE(disableShown);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"video off", "video off", "video on", "video on"}));
}

// Both placeholder kinds go through the same checks: the label is the board name joined with the
// slot's name, and the board is not OK even after postInitialization.
TEST(Placeholders, IdentitiesLabelsAndStatus) {
    struct Case {
        bool unknownType;
        uint16_t slot;
        // Null keeps the default "Power fail". A longer name is cut to 16 characters: "A board
        // name of " ends in a space, so its label has two spaces before "in ME A".
        const char* name;  // given to a power-fail board
        const char* label;
        uint16_t id;
        uint8_t version;
        const char* boardName;
        const char* text;
    } cases[] = {
        {true, 3, nullptr, "Unknown type in ME B", 0x77, 2, "Unknown type", ""},
        {false, 6, nullptr, "Power fail in OPT", 0xFFFF, 0xFF, "Power fail", ""},
        {false, 2, "A board name of more than sixteen", "A board name of  in ME A", 1, 2, "A board name of ", ""},
        {true, 1, nullptr, "Unknown type in unknown slot", 0x77, 2, "Unknown type",
         "\nNon-Functional board is in unknown slot\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<CNonFunctionalBoard> b;
        if (c.unknownType) {
            // Kept in its own type until the info is set, because the setter takes that type; then
            // b owns it.
            auto* u = CUnknownTypeBoard::create({0xA0800000, c.slot});
            setUnknownTypeInfo(u, c.id, c.version);
            b.reset(u);
        } else {
            auto* p = CPowerFailBoard::create({0xA0800000, c.slot});
            setPowerFailInfo(p, c.id, c.version, c.name);
            b.reset(p);
        }
        testsupport::StdoutCapture out;
        b->postInitialization();
        // Slot 1 is the one case here without a known name, and the only one for which
        // postInitialization prints a message.
        EXPECT_EQ(out.text(), c.text);
        EXPECT_STREQ(b->getSlotLabel(), c.label);
        EXPECT_EQ(b->getBoardId(), c.id);
        EXPECT_EQ(b->getBoardVersion(), c.version);
        EXPECT_STREQ(b->getBoardName(), c.boardName);
        EXPECT_EQ(b->isKnownSlot(), c.slot != 1);
        EXPECT_FALSE(b->isOK());
        EXPECT_NE(b->statusLine().find("  error "), std::string::npos) << b->statusLine();
    }
    setUnknownTypeInfo(nullptr, 1, 1);  // nothing happens
    setPowerFailInfo(nullptr, 1, 1, "x");
}

}  // namespace
