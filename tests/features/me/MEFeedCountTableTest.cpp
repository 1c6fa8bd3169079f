// The M/E feed-count table: re-entry decisions and their counts, the
// verify against the buses, the downstream depth, the lock, and the whole
// road from a bus set through the resource manager.
#include "features/me/MEFeedCountTable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "suite/SourceAliases.h"
#include "tests/support/SourceAliasEdit.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Physical outputs: M/E id 0 (M/E 1) 97, 1: 103, 2: 109, 3: 115, 4: 121, the
// external DPM 127.
constexpr uint32_t kOut[] = {97, 103, 109, 115, 121};
constexpr uint32_t kDPMOut = 127;
constexpr uint32_t kDPM = CMEFeedCountTable::kExternalDPM;

struct Change {
    uint32_t me, current, next;
};

// Each change that makes "a feeds b": an output of a selected on a bus of b.
void feed(CMEFeedCountTable& table, uint32_t feeder, uint32_t fed) {
    ASSERT_TRUE(table.checkReentry(fed, 1, feeder == kDPM ? kDPMOut : kOut[feeder]));
}

TEST(MEFeedCount, ReentryTable) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> feeds;  // feeder, fed
        Change change;
        bool allowed;
        int feeder, fed;  // a cell to check afterwards (table indexes)
        int16_t count;
    } rows[] = {
        {"equal owners", {}, {1, 98, 100}, true, 0, 1, 0},
        {"input to output", {}, {1, 1, 97}, true, 0, 1, 1},
        {"own output", {}, {0, 1, 97}, false, 0, 0, 0},
        {"own output of the external DPM", {}, {kDPM, 1, 130}, false, 5, 5, 0},
        {"one link", {{0, 1}}, {0, 1, 103}, false, 1, 0, 0},
        {"two links", {{0, 1}, {1, 2}}, {0, 1, 109}, false, 2, 0, 0},
        {"three links", {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 115}, false, 3, 0, 0},
        {"four links", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {0, 1, 121}, false, 4, 0, 0},
        {"through the external DPM", {{0, kDPM}, {kDPM, 1}}, {0, 1, 103}, false, 1, 0, 0},
        {"the allowed M/E 4 case", {{0, 1}, {1, 2}}, {3, 1, 109}, true, 2, 3, 1},
        {"the refused M/E 1 case", {{0, 1}, {1, 2}}, {0, 1, 109}, false, 2, 0, 0},
        {"an input over an output", {{1, 3}}, {3, 103, 1}, true, 1, 3, 0},
        {"output to output", {{1, 3}}, {3, 103, 97}, true, 0, 3, 1},
        {"a bus of no M/E", {}, {7, 1, 97}, true, 0, 5, 0},
        {"a source of no M/E", {}, {0, 0, 200}, true, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CMEFeedCountTable table;
        for (const auto& f : row.feeds) feed(table, f.first, f.second);
        EXPECT_EQ(table.allowsReentry(row.change.me, row.change.current, row.change.next), row.allowed);
        EXPECT_EQ(table.checkReentry(row.change.me, row.change.current, row.change.next), row.allowed);
        EXPECT_EQ(table.getCount(row.feeder, row.fed), row.count);
    }
    // No limits: a decrement of 0 gives -1, which feeds nothing.
    CMEFeedCountTable table;
    EXPECT_TRUE(table.checkReentry(1, 97, 1));
    EXPECT_EQ(table.getCount(0, 1), -1);
    EXPECT_FALSE(table.feeds(0, 1));
    EXPECT_FALSE(table.feeds(5, 1)) << "5 is no M/E";
}

TEST(MEFeedCount, DownstreamDepth) {
    const struct {
        std::vector<std::pair<uint32_t, uint32_t>> feeds;
        uint32_t me;
        uint16_t depth;
    } rows[] = {
        {{}, 0, 4},
        {{{0, 2}}, 0, 3},
        {{{0, 1}, {1, 2}}, 0, 2},
        {{{0, 1}, {1, 2}, {2, 3}}, 0, 1},
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0, 0},
        {{{0, 4}, {0, 1}, {1, 2}}, 0, 2},  // the lowest next member first
        {{{0, kDPM}, {kDPM, 1}}, 0, 4},   // the external DPM is never in the chain
        {{{2, 0}}, 2, 3},
    };
    for (const auto& row : rows) {
        CMEFeedCountTable table;
        for (const auto& f : row.feeds) table.increment(f.first, f.second);
        EXPECT_EQ(table.downstreamDepth(row.me), row.depth);
        // The batch answers each M/E as it is asked alone, in the order asked.
        const uint32_t mes[] = {4, row.me, 0, 2};
        uint16_t depths[4] = {};
        table.downstreamDepths(mes, 4, depths);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(depths[i], table.downstreamDepth(mes[i])) << "M/E " << mes[i];
        EXPECT_EQ(depths[1], row.depth);
    }
}

// Two changes checked at once would each pass before the other is counted:
// a loop between M/E 1 and 2.
TEST(MEFeedCountThreads, ConcurrentChecksNeverBuildALoop) {
    CMEFeedCountTable table;
    constexpr int kRounds = 100000;
    std::atomic<bool> loop{false};
    auto run = [&](uint32_t me, uint32_t output) {
        CMEFeedCountTable::Counts counts;
        for (int i = 0; i < kRounds; ++i) {
            if (!table.checkReentry(me, 1, output)) continue;
            table.copyCounts(counts);
            if (counts[0][1] > 0 && counts[1][0] > 0) loop = true;
            ASSERT_TRUE(table.checkReentry(me, output, 1));
        }
    };
    std::thread a(run, 1u, kOut[0]);  // 97 on a bus of M/E 2
    std::thread b(run, 0u, kOut[1]);  // 103 on a bus of M/E 1
    a.join();
    b.join();
    EXPECT_FALSE(loop.load());
    EXPECT_EQ(table.getCount(0, 1), 0);
    EXPECT_EQ(table.getCount(1, 0), 0);
}

// ---- with the resource manager's M/Es ----

class FeedCountTree : public BusFixture {
protected:
    CMEFeedCountTable& table() { return mRoot->getFeedCountTable(); }
    CFrFeatureKeyerBusGrp& keyerBus(int16_t me, int k = 0) { return mRoot->getME(me)->getKeyer(k)->getBusGrp(); }
    uint16_t panelSet(int16_t me, uint16_t pid, uint16_t source) {
        CFrFeatureKeyer* keyer = mRoot->getME(me)->getKeyer(0);
        // The bus group's answer: the keyer's own set answers 0 in every case.
        CPISetData set = sourceSet(pid, keyer->getDID(), source);
        return keyer->getBusGrp().setAbs(&set);
    }
};

TEST_F(FeedCountTree, VerifyReportsAndRepairsADrift) {
    ResourceMgr& router = *ResourceMgr::instance();
    EXPECT_TRUE(table().verify(router, true, true)) << "nothing selected, nothing counted";
    table().decrement(0, 1);
    EXPECT_FALSE(table().verify(router, false, false));
    EXPECT_EQ(table().getCount(0, 1), -1) << "without fix nothing changes";
    StdoutCapture out;
    EXPECT_FALSE(table().verify(router, true, true));
    EXPECT_EQ(out.text(), "ME 0 feeds 1 0 times but Merovan thinks -1 times.\n");
    EXPECT_TRUE(table().verify(router, true, true));
    EXPECT_EQ(table().getCount(0, 1), 0);
}

TEST_F(FeedCountTree, BusStoresCountAndRefuseAndAFieldRepairsAnUncheckedStore) {
    // Logical 201 and 207 are the first outputs of M/E 1 and M/E 2.
    EXPECT_EQ(panelSet(1, kPIDBusSourceFillFront, 201), 0);
    EXPECT_EQ(table().getCount(0, 1), 2) << "fill and cut of M/E 2's keyer";
    EXPECT_EQ(panelSet(0, kPIDBusSourceFillFront, 207), 7) << "M/E 1 would take M/E 2, which it feeds";

    ForwardingOwner owner;
    std::unique_ptr<CFrFeatureBkgdBus> bkgd;
    {
        StdoutCapture out;
        bkgd = std::make_unique<CFrFeatureBkgdBus>(bkgdBusDID(0, 0), CFrameID(), nullptr, mRegistry, &owner, 0);
    }
    bkgd->bindSuiteProfile(0);
    nextFieldSwitching(true);
    CPISetData set = sourceSet(kPIDBusSourceFront, bkgd->getDID(), 207);
    EXPECT_EQ(bkgd->applySet(&set), 7);
    EXPECT_EQ(bkgd->getFrontSource(), 240) << "the front stays";

    // A store that bypasses the check; the next field's verify counts it.
    keyerBus(2).getFillBackParam().set(201);
    EXPECT_EQ(table().getCount(0, 2), 0);
    HalCalc calc(mRoot.get(), nullptr);
    calc.doField();
    EXPECT_EQ(table().getCount(0, 2), 1);
    EXPECT_EQ(table().getCount(0, 1), 2);
}

// M/E 1 feeding M/E 2 is a cascade of two: M/E 1's chain downstream is one
// M/E long; each field the hardware model writes each M/E's delay for its
// depth into its board's host-interface word 0.
TEST_F(FeedCountTree, ATwoMECascadeReachesTheTimingWords) {
    FakeMeBoardPort port;
    ASSERT_EQ(panelSet(1, kPIDBusSourceFillFront, 201), 0);
    EXPECT_EQ(mRoot->cascadeDepth(0), 3);
    EXPECT_EQ(mRoot->cascadeDepth(1), 4);
    HalCalc calc(mRoot.get(), nullptr);
    calc.doField();
    // M/E 1 and 2 sit on boards 1 and 2; the model starts at 720 and 60.
    EXPECT_EQ(imagewords::word(port, 17, 1, 0), CMeTimingRegisterBlock::cascadeDelay(3, 2, 60));
    EXPECT_EQ(imagewords::word(port, 17, 2, 0), CMeTimingRegisterBlock::cascadeDelay(4, 2, 60));
    EXPECT_NE(imagewords::word(port, 17, 1, 0), imagewords::word(port, 17, 2, 0));
}

TEST_F(FeedCountTree, AStepSetCountsItsChangeOnce) {
    // Logical 6 stands for M/E 2's output: M/E 1's keyer may take it.
    testsupport::setSourceAlias(profile()->getSourceAliases(), 6, 103);
    keyerBus(0).getFillFrontParam().set(5);
    keyerBus(0).getCutFrontParam().set(5);
    CFrFeatureKeyer* keyer = mRoot->getME(0)->getKeyer(0);
    CPISetData step(kPIDBusSourceFillFront, keyer->getDID().getIDValue(), kSetCmdRel, true);
    step.setUInt16(1);
    keyer->setRel(&step);
    EXPECT_EQ(keyerBus(0).getFillFront(), 6);
    EXPECT_EQ(table().getCount(1, 0), 2) << "the fill and its cut, each once";
    EXPECT_TRUE(table().verify(*ResourceMgr::instance(), false, false));
}

}  // namespace
