#include "features/me/FrFeatureME.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kME1 = 0x02000000u, kEDPM = 0x0200000Au;

// An M/E whose busy answer the test sets and whose posts to the master
// E-MEM it records.
class SpyME : public CFrFeatureME {
public:
    explicit SpyME(uint32_t did = kME1) : CFrFeatureME(CDeviceID(did), CFrameID()) {}
    bool isEMemBusy() const override { return busy; }
    bool postEMemAction(int16_t action) override
    {
        posts.push_back(action);
        return true;
    }
    void postSingleLevel() override { posts.push_back(kActionSingleLevel); }
    bool busy = false;
    std::vector<int16_t> posts;
};

CPISetData modeSet(uint16_t pid, int16_t value)
{
    CPISetData data(pid, 0, kSetCmdAbs, false);
    data.setInt16(value);
    return data;
}

uint16_t setMode(CFrFeatureME& me, int16_t value)
{
    CPISetData data = modeSet(kPIDMEMode, value);
    return me.getModeParam().setAbs(&data);
}

const std::vector<int16_t> kRefresh = {6, 14, 15, 7};

// Each row runs from a mode to another with keyer 1 assigned to partition
// 2 in split: the answer, the mode object, the posts, the layered flag and
// the keyer's assignments afterwards.
TEST(MEModes, TransitionTable)
{
    struct Row {
        int16_t from, to;
        uint16_t answer;
        const char* object;
        std::vector<int16_t> posts;
        int16_t level, split;
        bool layered;
    };
    // Entering split enables the second level (18); leaving it disables it
    // (17); each keyer's and partition's refreshes post in between.
    const Row rows[] = {
        {0, 3, 0, "SPLIT_MODE", {18}, 1, 1, true},
        {3, 1, 0, "PROG_CLEAN_FEED_MODE", {17}, 0, 0, false},
        {4, 2, 0, "MIX_MINUS_MODE", {}, 0, 0, false},
        {3, 3, 0, "SPLIT_MODE", {}, 1, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + "->" + std::to_string(row.to));
        SpyME me;
        CFrFeatureKeyer& keyer = *me.getKeyer(0);
        // Split with the keyer on partition 2 and partition 1 layered, then
        // the starting mode.
        ASSERT_EQ(setMode(me, 3), 0);
        keyer.setLevelAndSplitAssign(1);
        me.getPartition(0)->getIsLayered().set(true);
        if (row.from != 3) {
            ASSERT_EQ(setMode(me, 1), 0);
            ASSERT_EQ(setMode(me, row.from), 0);
        }
        if (row.from == 4) {
            keyer.getLayeredSplitAssignParam().set(1);
            me.getPartition(0)->getIsLayered().set(true);
        }
        me.posts.clear();
        EXPECT_EQ(setMode(me, row.to), row.answer);
        EXPECT_EQ(me.getModeParam().get(), row.to);
        EXPECT_STREQ(me.getCurrentMode()->getName(), row.object);
        EXPECT_EQ(me.getLastMode(), row.to);
        EXPECT_EQ(keyer.getLevelAssign(), row.level);
        EXPECT_EQ(keyer.getSplitAssign(), row.split);
        EXPECT_EQ(me.getPartition(0)->getIsLayered().get(), row.layered);
        EXPECT_EQ(me.getMEGroup().isSecondaryLevelOn(), row.to == 3);
        // The side-effect posts come first; the mode's own refresh is last.
        ASSERT_GE(me.posts.size(), row.posts.size() + kRefresh.size());
        EXPECT_EQ(std::vector<int16_t>(me.posts.end() - 4, me.posts.end()), kRefresh);
        for (int16_t action : row.posts)
            EXPECT_NE(std::find(me.posts.begin(), me.posts.end(), action), me.posts.end()) << action;
        if (row.posts.empty()) {
            EXPECT_EQ(std::count(me.posts.begin(), me.posts.end(), int16_t(17)), 0);
            EXPECT_EQ(std::count(me.posts.begin(), me.posts.end(), int16_t(18)), 0);
        }
    }
}

// An allocated partition refuses every mode but split; a busy E-MEM refuses
// every operation; relative, detent and toggle sets are always refused.
TEST(MEModes, RefusedChangesLeaveEverything)
{
    SpyME me;
    me.getPartition(1)->getAppAllocation().set(2);
    EXPECT_EQ(setMode(me, 1), CMEModeParam::kRefused);
    EXPECT_EQ(me.getModeParam().get(), 0);
    EXPECT_TRUE(me.posts.empty());
    EXPECT_EQ(setMode(me, 3), 0);
    EXPECT_EQ(me.getModeParam().get(), 3);
    me.setModeChecked(0);
    EXPECT_EQ(me.getModeParam().get(), 3);
    me.getPartition(1)->getAppAllocation().set(0);

    me.busy = true;
    me.posts.clear();
    CPISetData data = modeSet(kPIDMEMode, 1);
    EXPECT_EQ(me.getModeParam().setAbs(&data), CMEModeParam::kRefused);
    EXPECT_EQ(me.getModeParam().setToFactoryDefault(&data), CMEModeParam::kRefused);
    me.setModeChecked(1);
    me.setModeIfChanged(0);
    // A keyer's assignments wait as well.
    me.getKeyer(2)->setLevelAndSplitAssign(1);
    me.getKeyer(2)->setSplitAssign(2);
    EXPECT_EQ(me.getKeyer(2)->getLevelAssign(), 0);
    EXPECT_EQ(me.getKeyer(2)->getSplitAssign(), 0);
    EXPECT_EQ(me.getModeParam().get(), 3);
    EXPECT_TRUE(me.posts.empty());

    me.busy = false;
    for (auto op : {&CParam::setRel, &CParam::setDetent, &CParam::setToggle})
        EXPECT_EQ((me.getModeParam().*op)(&data), CMEModeParam::kRefused);
    EXPECT_EQ(me.getModeParam().get(), 3);
    me.setModeIfChanged(1);
    EXPECT_EQ(me.getModeParam().get(), 1);
}

// The sublevel's operations: a recall of the same mode selects the object
// again without side effects; a refused recall changes nothing; swap and
// working buffer follow the mode.
TEST(MEModes, RegisterOperations)
{
    SpyME me;
    CMEModeParam& mode = me.getModeParam();
    mode.setRegisterValue(CEMemReg{5, 0}, 2);
    mode.setRegisterValue(CEMemReg{6, 0}, 0);
    EXPECT_TRUE(mode.recallMode(CEMemReg{5, 0}));
    EXPECT_STREQ(me.getCurrentMode()->getName(), "MIX_MINUS_MODE");
    me.posts.clear();
    EXPECT_FALSE(mode.recallMode(CEMemReg{5, 0}));
    EXPECT_TRUE(me.posts.empty());
    me.getPartition(0)->getAppAllocation().set(1);
    EXPECT_FALSE(mode.recallMode(CEMemReg{6, 0}));
    EXPECT_EQ(mode.get(), 2);
    me.getPartition(0)->getAppAllocation().set(0);

    mode.setRegisterValue(gEMemRegUserDefault, 3);
    mode.swapModeWithUserDefault();
    EXPECT_EQ(mode.get(), 3);
    EXPECT_EQ(mode.registerValue(gEMemRegUserDefault), 2);
    EXPECT_STREQ(me.getCurrentMode()->getName(), "SPLIT_MODE");

    mode.setRegisterValue(gEMemRegWorkingBuffer, 1);
    mode.modeWorkingBuffer(3);
    EXPECT_EQ(mode.get(), 3);
    mode.modeWorkingBuffer(2);
    EXPECT_EQ(mode.get(), 1);
    EXPECT_EQ(mode.registerValue(gEMemRegUserDefault), 3);
    mode.modeWorkingBuffer(0);
    EXPECT_EQ(mode.registerValue(gEMemRegWorkingBuffer), 0);

    CEMemRecallRequest request;
    request.mSource = CEMemReg{5, 0};
    mode.recallModeFromRequest(request);
    EXPECT_EQ(mode.get(), 2);
    // The generic slots are the sublevel's to run.
    mode.recallRegister(CEMemReg{6, 0});
    EXPECT_EQ(mode.get(), 2);
}

// Leaving split and entering it again gives each keyer the assignments it
// had; the modes between run with them at 0.
TEST(MEModes, SplitAssignmentsComeBack)
{
    SpyME me;
    ASSERT_EQ(setMode(me, 3), 0);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) me.getKeyer(k)->setLevelAndSplitAssign(k % 2);
    me.getKeyer(5)->setSplitAssign(2);
    me.getPartition(1)->getIsLayered().set(true);
    ASSERT_EQ(setMode(me, 2), 0);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        EXPECT_EQ(me.getKeyer(k)->getLevelAssign(), 0) << k;
        EXPECT_EQ(me.getKeyer(k)->getSplitAssign(), 0) << k;
    }
    EXPECT_FALSE(me.getPartition(1)->getIsLayered().get());
    ASSERT_EQ(setMode(me, 4), 0);
    ASSERT_EQ(setMode(me, 3), 0);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        EXPECT_EQ(me.getKeyer(k)->getLevelAssign(), k % 2) << k;
        EXPECT_EQ(me.getKeyer(k)->getSplitAssign(), k == 5 ? 2 : k % 2) << k;
    }
    EXPECT_TRUE(me.getPartition(1)->getIsLayered().get());
}

// The lookups of each mode; an assignment of 2 (an external DPM channel's)
// names the primary partition.
TEST(MEModes, PartitionLookups)
{
    SpyME me;
    CFrFeaturePartition* p1 = me.getPartition(0);
    CFrFeaturePartition* p2 = me.getPartition(1);
    CFrFeatureKeyer& keyer = *me.getKeyer(1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(me.wipePartition(k), p1);
        EXPECT_EQ(me.bkgdPartition(k), p1);
    }
    ASSERT_EQ(setMode(me, 3), 0);
    keyer.setLevelAndSplitAssign(1);
    EXPECT_EQ(me.keyerPartition(1), p2);
    EXPECT_EQ(me.keyerPartitionIndex(1), 1);
    keyer.setSplitAssign(2);
    EXPECT_EQ(me.keyerPartitionIndex(1), 2);
    EXPECT_EQ(me.keyerPartition(1), p2);
    EXPECT_EQ(me.wipePartition(1), p1);
    EXPECT_EQ(me.wipePartition(2), p2);
    me.getBkgd(2)->getSplitAssign().set(1);
    // A background's assignment holds 0 or 1 only.
    me.getBkgd(3)->getSplitAssign().set(0);
    EXPECT_EQ(me.bkgdPartition(2), p2);
    EXPECT_EQ(me.bkgdPartition(3), p1);

    ASSERT_EQ(setMode(me, 4), 0);
    keyer.getLayeredSplitAssignParam().set(1);
    EXPECT_EQ(me.keyerPartition(1), p2);
    keyer.getLayeredSplitAssignParam().set(2);
    EXPECT_EQ(me.keyerPartitionIndex(1), 2);
    EXPECT_EQ(me.keyerPartition(1), p1);
    me.getComplexWipe(0)->getLayeredSplitAssign().set(1);
    // A wipe's assignment holds 0 or 1 only.
    me.getComplexWipe(3)->getLayeredSplitAssign().set(0);
    EXPECT_EQ(me.wipePartition(0), p2);
    EXPECT_EQ(me.wipePartition(3), p1);
    me.getBkgd(0)->getSplitLayeredAssign().set(1);
    EXPECT_EQ(me.bkgdPartition(0), p2);
    me.getBkgd(0)->getSplitLayeredAssign().set(0);
    EXPECT_EQ(me.bkgdPartition(0), p1);
    EXPECT_EQ(me.keyerPartition(6), p1);
    EXPECT_EQ(me.keyerPartitionIndex(-1), 0);
}

// The external DPM: split only and read-only, keyers 1-4 as channels, the
// key tables reset and the second preview fixed at 1.
TEST(MEModes, ExternalDPMSetUp)
{
    SpyME me(kEDPM);
    me.setAvatar(CFrFeatureME::kMETypeDPM);
    CMEModeParam& mode = me.getModeParam();
    EXPECT_EQ(me.getAvatarParam().get(), 2);
    EXPECT_EQ(mode.get(), 3);
    EXPECT_EQ(mode.getMin(), 3);
    EXPECT_EQ(mode.getMax(), 3);
    EXPECT_EQ(mode.getFactoryDefault(), 3);
    EXPECT_NE(mode.isReadOnly(), 0u);
    EXPECT_STREQ(me.getCurrentMode()->getName(), "SPLIT_MODE");
    for (int v = 0; v <= 5; ++v) EXPECT_EQ(me.getModeObject(v), me.getModeObject(3)) << v;
    EXPECT_TRUE(me.isModeAllowed(0));
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(me.getPartition(p)->getAvatar(), 1u);
        EXPECT_NE(me.getPartition(p)->getIsLayered().isReadOnly(), 0u);
    }
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        SCOPED_TRACE(k);
        CFrFeatureKeyer& keyer = *me.getKeyer(k);
        const bool channel = k < 4;
        EXPECT_EQ(keyer.getAvatar(), channel ? 2 : 1);
        EXPECT_EQ(keyer.getEffectsSend().isOn(), channel);
        EXPECT_EQ(keyer.getEffectsSend().getOnParam().isReadOnly() != 0, channel);
        EXPECT_EQ(keyer.isInternalDPMLockOn(), channel);
        EXPECT_EQ(keyer.isInternalEfxSendOn(), channel);
        EXPECT_EQ(keyer.getKeyRamp().isHold(), channel);
        EXPECT_EQ(keyer.getKeyRamp().getLastCutMode() == 1, channel);
        EXPECT_EQ(keyer.getSplitAssign(), channel ? 2 : 0);
        EXPECT_EQ(keyer.getSplitAssignParam().getFactoryDefault(), channel ? 2 : 0);
        EXPECT_EQ(keyer.usesInternalTransform(), channel);
    }
    for (int s = 0; s < CFrFeatureME::kNumPgmOutputs; ++s) {
        CPGMOutput& stack = *me.getPgmOutput(s);
        EXPECT_EQ(stack.getAvatar(), 1u);
        for (int t = 0; t < CPGMOutput::kNumTables; ++t)
            for (int e = 0; e < CPGMOutput::kNumEntries; ++e) {
                EXPECT_EQ(stack.getKeyEntry(t, e).mKey, e);
                EXPECT_EQ(stack.getKeyEntry(t, e).mOn, e < 4);
            }
    }
    EXPECT_EQ(me.getSecondPreview().get(), 1);
    EXPECT_EQ(me.getSecondPreview().getFactoryDefault(), 1);
    EXPECT_NE(me.getSecondPreview().isReadOnly(), 0u);

    // A set of 0 is allowed but stays 3 (read-only); the side effects of
    // the external DPM save and force nothing.
    EXPECT_EQ(setMode(me, 0), 2);
    EXPECT_EQ(mode.get(), 3);
    EXPECT_EQ(me.getKeyer(0)->getSplitAssign(), 2);
    // Leaving avatar 2 undoes nothing.
    me.getKeyer(0)->setKeyerAvatar(0);
    EXPECT_EQ(me.getKeyer(0)->getAvatar(), 0);
    EXPECT_TRUE(me.getKeyer(0)->getEffectsSend().isOn());
    EXPECT_EQ(me.getKeyer(0)->getSplitAssign(), 2);
}

// The half M/E: keyers 1-4 become simple keyers, as 5 and 6 of every M/E
// are; simple keyers take modes 0-2 only, through the keyer's set as well.
TEST(MEModes, SimpleKeyersAndUnknownAvatars)
{
    SpyME full;
    SpyME half(kME1 + 4);
    half.setAvatar(CFrFeatureME::kMETypeHalf);
    EXPECT_EQ(half.getAvatarParam().get(), 1);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        EXPECT_EQ(half.getKeyer(k)->getAvatar(), 1) << k;
        EXPECT_EQ(full.getKeyer(k)->getAvatar(), k < 4 ? 0 : 1) << k;
    }
    CFrFeatureKeyer& simple = *half.getKeyer(0);
    CFrFeatureKeyer& channel = *full.getKeyer(1);
    channel.setKeyerAvatar(2);
    for (int mode = 0; mode <= 4; ++mode) {
        EXPECT_EQ(simple.isKeyerModeChangeOK(mode), mode <= 2) << mode;
        EXPECT_TRUE(full.getKeyer(0)->isKeyerModeChangeOK(mode)) << mode;
        EXPECT_TRUE(channel.isKeyerModeChangeOK(mode)) << mode;
    }
    CPISetData data = modeSet(kPIDKeyerMode, 4);
    EXPECT_EQ(simple.setAbs(&data), 0);
    EXPECT_EQ(simple.getKeyMode(), 0);
    data.setInt16(2);
    EXPECT_EQ(simple.setAbs(&data), 0);
    EXPECT_EQ(simple.getKeyMode(), 2);

    simple.getAvatarParam().setRaw(7);
    testsupport::StdoutCapture out;
    EXPECT_FALSE(simple.isKeyerModeChangeOK(0));
    EXPECT_EQ(out.text(), "CFrFeatureKeyer::isKeyerModeChangeOK(): Unknown keyer avatar: 7\n");
}

// The split assignment's own rules.
TEST(MEModes, SplitAssignmentRules)
{
    SpyME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    keyer.setSplitAssign(1);
    EXPECT_EQ(keyer.getSplitAssign(), 0);
    keyer.setSplitAssign(2);
    EXPECT_EQ(keyer.getSplitAssign(), 2);
    keyer.getLevelAssignParam().set(1);
    keyer.syncSplitToLevel();
    EXPECT_EQ(keyer.getSplitAssign(), 2);
    keyer.setLevelAndSplitAssign(2);
    EXPECT_EQ(keyer.getSplitAssign(), 2);
    keyer.setLevelAndSplitAssign(1);
    EXPECT_EQ(keyer.getSplitAssign(), 1);
    keyer.getLevelAssignParam().set(0);
    keyer.syncSplitToLevel();
    EXPECT_EQ(keyer.getSplitAssign(), 0);
}

// ---- the chroma-key pool ----

// Two keyers on a pool whose suite-1 limit is 1; the count checked after
// every road.
struct PoolFixture {
    SpyME me;
    PermissionPool pool{"ChromaKeyPoolMutex"};
    CKeyerModeParam& a = me.getKeyer(0)->getModeParam();
    CKeyerModeParam& b = me.getKeyer(1)->getModeParam();
    PoolFixture()
    {
        pool.setSize(4);
        pool.allot(0, 1);
        a.setPool(&pool);
        b.setPool(&pool);
    }
    int inChroma() const { return (a.get() == 3) + (b.get() == 3); }
    uint16_t used() const { return pool.getUsed(0); }
};

void setKeyMode(CKeyerModeParam& param, int16_t value)
{
    CPISetData data = modeSet(kPIDKeyerMode, value);
    EXPECT_EQ(param.setAbs(&data), 0);
}

TEST(KeyerModePool, SetsAndFactoryDefault)
{
    PoolFixture f;
    setKeyMode(f.a, 3);
    EXPECT_EQ(f.used(), 1);
    setKeyMode(f.b, 3);
    EXPECT_EQ(f.b.get(), 0);
    setKeyMode(f.a, 3);
    EXPECT_EQ(f.used(), 1);
    // A value that wraps into 3 is counted as 3.
    setKeyMode(f.a, 1);
    EXPECT_EQ(f.used(), 0);
    setKeyMode(f.b, 8);
    EXPECT_EQ(f.used(), f.inChroma());
    setKeyMode(f.b, 4);
    setKeyMode(f.b, 3);
    EXPECT_EQ(f.used(), 1);
    CPISetData data = modeSet(kPIDKeyerMode, 0);
    EXPECT_EQ(f.b.setToFactoryDefault(&data), 0);
    EXPECT_EQ(f.b.get(), 0);
    EXPECT_EQ(f.used(), 0);
}

TEST(KeyerModePool, RegisterOperationsKeepTheCount)
{
    PoolFixture f;
    const CEMemReg reg{7, 0};
    // A forced recall takes a unit beyond the limit.
    setKeyMode(f.a, 3);
    f.b.setRegisterValue(reg, 3);
    f.b.recallRegister(reg);
    EXPECT_EQ(f.b.get(), 3);
    EXPECT_EQ(f.used(), 2);
    CEMemRecallRequest request;
    request.mSource = CEMemReg{8, 0};
    f.b.recallFromRequest(request);
    EXPECT_EQ(f.b.get(), 0);
    EXPECT_EQ(f.used(), 1);
    // Swap with 1000 is not forced.
    f.b.setRegisterValue(gEMemRegUserDefault, 3);
    f.b.swapCurrentWithUserDefault();
    EXPECT_EQ(f.b.get(), 0);
    EXPECT_EQ(f.used(), 1);
    setKeyMode(f.a, 2);
    f.b.swapCurrentWithUserDefault();
    EXPECT_EQ(f.b.get(), 3);
    EXPECT_EQ(f.used(), 1);
    // Working-buffer codes 0-7: the count follows the value made live.
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        f.b.setRegisterValue(gEMemRegWorkingBuffer, code % 2 == 0 ? 3 : 1);
        f.b.workingBuffer(code);
        EXPECT_EQ(f.used(), f.inChroma());
    }
    EXPECT_EQ(f.used(), f.inChroma());
}

TEST(KeyerModePool, SuiteAssignmentAndRelease)
{
    PoolFixture f;
    setKeyMode(f.a, 3);
    f.b.setRegisterValue(CEMemReg{7, 0}, 3);
    f.b.recallRegister(CEMemReg{7, 0});
    ASSERT_EQ(f.used(), 2);
    f.me.getKeyer(0)->releaseSuite(0);
    f.me.getKeyer(1)->releaseSuite(0);
    EXPECT_EQ(f.used(), 0);
    // The assignment's working-buffer step makes the working buffer current:
    // mode 3 in both.
    f.a.setRegisterValue(gEMemRegWorkingBuffer, 3);
    f.b.setRegisterValue(gEMemRegWorkingBuffer, 3);
    f.me.getKeyer(0)->assignSuite(0);
    EXPECT_EQ(f.used(), 1);
    // No unit free: the mode goes back to 0.
    f.me.getKeyer(1)->assignSuite(0);
    EXPECT_EQ(f.b.get(), 0);
    EXPECT_EQ(f.used(), 1);
    EXPECT_EQ(f.used(), f.inChroma());
    EXPECT_EQ(f.me.getKeyer(1)->getSuite(), 0u);
}

// The IOC-ready notice: assigned, the keyer takes the suite; unassigned,
// its chroma-key unit goes back once, even after the suite release gave it
// back already.
TEST(KeyerModePool, ReadyNoticeReleasesTheUnitOnce)
{
    PoolFixture f;
    CFrFeatureKeyer& a = *f.me.getKeyer(0);
    CFrFeatureKeyer& b = *f.me.getKeyer(1);
    auto ready = [](CFrFeatureKeyer& k, bool assigned) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeIOCReadySet;
        msg.mArg[1] = assigned ? 1 : 0;
        msg.mArg[2] = 0;
        testsupport::StdoutCapture out;
        k.processMsg(msg);
    };
    ready(a, true);
    setKeyMode(f.a, 3);
    ASSERT_EQ(f.used(), 1);
    a.releaseSuite(0);
    ASSERT_EQ(f.used(), 0);
    ready(b, true);
    setKeyMode(f.b, 3);
    ASSERT_EQ(f.used(), 1);
    ready(a, false);
    EXPECT_EQ(f.used(), 1) << "keyer 0's unit went back with its suite; keyer 1 keeps its own";
    ready(b, false);
    EXPECT_EQ(f.used(), 0);
    EXPECT_EQ(f.b.get(), 3);
}

TEST(KeyerModePool, AReleasedChromaKeyerComingBackKeepsAnotherKeyersUnit)
{
    // Released in mode 3, its unit went back and another keyer took it;
    // the assignment's working buffer (mode 0) must not give that unit back.
    PoolFixture f;
    setKeyMode(f.a, 3);
    f.me.getKeyer(0)->releaseSuite(0);
    setKeyMode(f.b, 3);
    ASSERT_EQ(f.used(), 1);
    f.me.getKeyer(0)->assignSuite(0);
    EXPECT_EQ(f.a.get(), 0);
    EXPECT_EQ(f.b.get(), 3);
    EXPECT_EQ(f.used(), 1);
    EXPECT_EQ(f.used(), f.inChroma());
}

}  // namespace

namespace {

// Through the frame's tree: a keyer's panel set of mode 3 takes a unit of
// the resource manager's pool, a second keyer is refused at the limit, and
// the used count reaches the system state.
TEST(KeyerModePool, PanelSetsOnTheFramesPool)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    PermissionPool& pool = root->getChromaKeyPool();
    pool.setSize(4);
    pool.allot(0, 1);
    CFrFeatureME* me = root->getME(1);
    auto setKeyer = [&](int k, int16_t mode) {
        CFrFeatureKeyer* keyer = me->getKeyer(k);
        CPISetData set(kPIDKeyerMode, keyer->getDID().getIDValue(), kSetCmdAbs, false);
        set.setInt16(mode);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetFID = me->getFrameID();
        msg.mTargetDID = keyer->getDID();
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        testsupport::StdoutCapture out;
        EXPECT_EQ(me->deliver(msg), uint32_t(kIOCSuccess));
        return keyer->getKeyMode();
    };
    const uint16_t before = pool.getUsed(0);
    EXPECT_EQ(setKeyer(0, 3), 3);
    EXPECT_EQ(pool.getUsed(0), before + 1);
    EXPECT_EQ(setKeyer(1, 3), before == 0 ? 0 : 3);
    EXPECT_EQ(setKeyer(0, 2), 2);
    EXPECT_EQ(pool.getUsed(0), before);
    EXPECT_EQ(setKeyer(1, 3), 3);
    EXPECT_EQ(pool.getUsed(0), before + 1);
    ASSERT_NE(root->getSysState(), nullptr);
    EXPECT_EQ(root->getSysState()->getUsedCK(0), pool.getUsed(0));
}

}  // namespace
