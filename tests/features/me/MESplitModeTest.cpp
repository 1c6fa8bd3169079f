// The split program-output mode: two halves of one M/E, each with its main
// ramp, backgrounds and two outputs; keys shared out by their split and
// level assignments. The ramps are the M/E's own; their state is set
// directly, as their own motion would leave it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/RegParamLeaves.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/MEPgmOutKeyEnableList.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint32_t kME1 = 0x02000000u;
constexpr int16_t kArmed = CPstblkShared::kPstBlkArmed, kBlack = CPstblkShared::kPstBlkInBlack;

struct SplitFixture : ::testing::Test {
    SplitFixture() : me(CDeviceID(kME1), CFrameID())
    {
        CPISetData set(kPIDMEMode, kME1, kSetCmdAbs, false);
        set.setInt16(3);
        EXPECT_EQ(me.getModeParam().setAbs(&set), 0);
    }

    CMEModeSplit& split() { return *static_cast<CMEModeSplit*>(me.getCurrentMode()); }
    CMainRamp& ramp(int p) { return *me.getMainRamp(uint32_t(p)); }
    CKeyRamp& key(int k) { return me.getKeyer(k)->getKeyRamp(); }
    CPGMOutput& record(int s) { return *me.getPgmOutput(s); }
    CFrFeatureTransition& transition(int p) { return *me.getTransition(uint32_t(p)); }
    CFrFeaturePartition& partition(int p) { return *me.getPartition(uint32_t(p)); }
    void assign(int k, int16_t split, int16_t level)
    {
        me.getKeyer(k)->getSplitAssignParam().set(split);
        me.getKeyer(k)->getLevelAssignParam().set(level);
    }
    void setMask(int p, int s, uint16_t mask) { transition(p).getPgmOutKeyEnables(uint32_t(s))->getMaskParam().set(mask); }
    // An event as a panel sends it (u16 event, u16 0, u32 device, data),
    // read by the event reader and delivered to the M/E.
    void send(uint16_t eventID, const CDeviceID& target, const std::vector<uint8_t>& data = {})
    {
        const uint32_t did = target.getIDValue();
        std::vector<uint8_t> bytes = {uint8_t(eventID >> 8), uint8_t(eventID), 0, 0,
                                      uint8_t(did >> 24),    uint8_t(did >> 16), uint8_t(did >> 8), uint8_t(did)};
        bytes.insert(bytes.end(), data.begin(), data.end());
        CpiEventData event;
        event.streamDataIn(bytes.data(), uint32_t(bytes.size()));
        ASSERT_EQ(event.mEventID, eventID);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetFID = me.getFrameID();
        msg.mTargetDID = target;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &event;
        me.deliver(msg);
    }
    void step() { me.fieldRoutine(); }
    bool shows(int s, uint32_t side, uint32_t k)
    {
        for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i)
            if (record(s).getKey(side, i) == k && record(s).isLayerActive(side, i)) return true;
        return false;
    }

    CFrFeatureME me;
};

TEST_F(SplitFixture, IsTheCurrentModeWithBothRamps)
{
    EXPECT_STREQ(split().getName(), "SPLIT_MODE");
    EXPECT_TRUE(split().isSplitKind(0));
    EXPECT_FALSE(me.getModeObject(0)->isSplitKind(0));
    EXPECT_EQ(split().getMainRamp(), &ramp(0));
    EXPECT_EQ(split().getSecondaryMainRamp(), &ramp(1));
    EXPECT_NE(&ramp(0), &ramp(1));
    EXPECT_TRUE(split().isBkgdInNextTransition());
}

// Target × blocked partition × assignments × preset black: what each event
// reaches, from streamed bytes.
TEST_F(SplitFixture, EventRoutingTable)
{
    enum Target { kMain0, kMain1, kKey0 };
    struct Row {
        const char* name;
        uint16_t event;
        Target target;
        int16_t split, level;
        int blocked;  // -1 none, 0, 1, 2 both
        int armed;    // partition whose preset black is armed and moved; -1 none
        bool inProgressWithKey1;  // ramp 1 mid-transition with key 0 in it
        uint32_t cuts, mixes;
        uint8_t main0, main1;  // auto states after
    };
    using S = MainAutoSM;
    const Row rows[] = {
        {"key cut 0/0", 68, kKey0, 0, 0, -1, -1, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 1/1 blocked 1", 68, kKey0, 1, 1, 1, -1, false, 0, 0, S::kInSync, S::kInSync},
        {"key cut 1/1 blocked 0", 68, kKey0, 1, 1, 0, -1, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 0/1 blocked 1 (by split)", 68, kKey0, 0, 1, 1, -1, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 0/0 armed 0", 68, kKey0, 0, 0, -1, 0, false, 0, 0, S::kInSync, S::kInSync},
        {"key cut 1/1 armed 0", 68, kKey0, 1, 1, -1, 0, false, 1, 0, S::kInSync, S::kInSync},
        // Both partitions: served once, by the first that allows it.
        {"key cut 2", 68, kKey0, 2, 0, -1, -1, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 2 blocked 0", 68, kKey0, 2, 0, 0, -1, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 2 armed 0", 68, kKey0, 2, 0, -1, 0, false, 1, 0, S::kInSync, S::kInSync},
        {"key cut 2 armed 0 blocked 1", 68, kKey0, 2, 0, 1, 0, false, 0, 0, S::kInSync, S::kInSync},
        {"key cut 2 blocked both", 68, kKey0, 2, 0, 2, -1, false, 0, 0, S::kInSync, S::kInSync},
        {"key auto 0/1 blocked 1", 67, kKey0, 0, 1, 1, -1, false, 0, 0, S::kInSync, S::kInSync},
        {"key auto 0/1 blocked 0", 67, kKey0, 0, 1, 0, -1, false, 0, 1, S::kInSync, S::kInSync},
        {"key auto 1/1 with ramp 1 moving", 67, kKey0, 1, 1, -1, -1, true, 0, 0, S::kInSync, S::kInSync},
        {"key auto 0/0 with ramp 1 moving", 67, kKey0, 0, 0, -1, -1, true, 0, 1, S::kInSync, S::kInSync},
        {"cut main 1", 68, kMain1, 0, 0, -1, -1, false, 0, 0, S::kInSync, S::kInProcess},
        {"cut main 1 blocked 1", 68, kMain1, 0, 0, 1, -1, false, 0, 0, S::kInSync, S::kInSync},
        {"cut main 0 blocked 1", 68, kMain0, 0, 0, 1, -1, false, 0, 0, S::kInProcess, S::kInSync},
        {"auto main 0", 67, kMain0, 0, 0, -1, -1, false, 0, 0, S::kInProcess, S::kInSync},
        {"auto main 1 blocked 0", 67, kMain1, 0, 0, 0, -1, false, 0, 0, S::kInSync, S::kInProcess},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        assign(0, row.split, row.level);
        key(0).setKeyOn(false);
        for (int p = 0; p < 2; ++p) {
            ramp(p).getAutoSM().changeState(S::kInSync, "t");
            ramp(p).setValue(0.0f);
            ramp(p).getElements().setElements(1);
            ramp(p).getPstBlk().forceState(uint16_t(CPstblkShared::kPstBlkOff));
            transition(p).setRecallPending(row.blocked == p || row.blocked == 2);
        }
        if (row.armed >= 0) {
            ramp(row.armed).getPstBlk().forceState(uint16_t(kArmed));
            ramp(row.armed).setValue(0.5f);
        }
        if (row.inProgressWithKey1) {
            ramp(1).setValue(0.5f);
            ramp(1).getElements().setElements(uint16_t(1 | CMETransitionElements::keyBit(0)));
        }
        const uint32_t cuts = key(0).getCutPresses(), mixes = key(0).getMixPresses();
        const CDeviceID target = row.target == kKey0 ? key(0).getDID() : ramp(row.target == kMain1).getDID();
        send(row.event, target);
        EXPECT_EQ(key(0).getCutPresses() - cuts, row.cuts);
        EXPECT_EQ(key(0).getMixPresses() - mixes, row.mixes);
        EXPECT_EQ(ramp(0).getAutoSM().getState(), row.main0);
        EXPECT_EQ(ramp(1).getAutoSM().getState(), row.main1);
    }
    for (int p = 0; p < 2; ++p) transition(p).setRecallPending(false);
    ramp(0).setValue(0.0f);
    ramp(1).setValue(0.0f);

    // A cut's data byte is the cut mode.
    assign(0, 1, 1);
    send(68, key(0).getDID(), {0xFF});
    EXPECT_EQ(key(0).getLastCutMode(), -1);

    // Preset black goes to the targeted ramp only, and not while blocked.
    ramp(1).getPstBlk().forceState(uint16_t(CPstblkShared::kPstBlkOff));
    transition(1).setRecallPending(true);
    send(84, ramp(1).getDID());
    EXPECT_EQ(ramp(1).getPstBlk().getState(), CPstblkShared::kPstBlkOff);
    transition(1).setRecallPending(false);
    send(84, ramp(1).getDID());
    EXPECT_EQ(ramp(1).getPstBlk().getState(), kArmed);
    EXPECT_EQ(ramp(0).getPstBlk().getState(), CPstblkShared::kPstBlkOff);
    send(84, key(0).getDID());
    EXPECT_EQ(ramp(1).getPstBlk().getState(), kArmed);

    // Cancel on the secondary finishes only the keys partition 1 serves.
    assign(0, 0, 0);
    assign(1, 1, 1);
    assign(2, 2, 0);
    for (int k = 0; k < 3; ++k) key(k).setKeyOn(true);
    ramp(1).getAutoSM().changeState(S::kInProcess, "t");
    send(70, ramp(1).getDID());
    EXPECT_TRUE(key(0).isKeyOn());
    EXPECT_FALSE(key(1).isKeyOn());
    EXPECT_FALSE(key(2).isKeyOn());
    EXPECT_EQ(ramp(1).getAutoSM().getState(), S::kInSync);
    // A cancel aimed at a key does nothing in split.
    key(0).setKeyOn(true);
    send(70, key(0).getDID());
    EXPECT_TRUE(key(0).isKeyOn());
}

TEST_F(SplitFixture, ServedOutputsKeysAndTheKeyerAccessor)
{
    assign(0, 0, 0);
    assign(1, 1, 1);
    assign(2, 2, 0);
    for (uint32_t o = 0; o < 4; ++o) {
        EXPECT_TRUE(split().isOutputServed(o, 2)) << o;
        EXPECT_EQ(split().isOutputServed(o, 0), o < 2) << o;
        EXPECT_EQ(split().isOutputServed(o, 1), o >= 2) << o;
    }
    EXPECT_TRUE(split().isKeyServed(0, 0));
    EXPECT_FALSE(split().isKeyServed(0, 1));
    EXPECT_FALSE(split().isKeyServed(0, 2));
    EXPECT_TRUE(split().isKeyServed(1, 1));
    EXPECT_TRUE(split().isKeyServed(2, 0) && split().isKeyServed(2, 1) && split().isKeyServed(2, 2));
    EXPECT_EQ(split().getSourceRuleBus(1), 1u);

    assign(0, 2, 1);
    testsupport::StdoutCapture out;
    EXPECT_EQ(split().getKeySplitAssign(6), 2u);
    EXPECT_EQ(split().getSourceRuleBus(6), 1u);
    EXPECT_EQ(out.text(), "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n"
                          "CFrFeatureME::CFrFeatureKeyer called with illegal argument 6\n");
}

// Key and background tallies per half, with the key-enable lists, layered
// partitions and the avatar-1 reading of the keyer's transform.
TEST_F(SplitFixture, TallyTable)
{
    assign(0, 2, 0);  // both
    assign(1, 1, 1);
    key(0).setValue(1.0f);
    key(0).updateKeyAirState(2);
    key(1).setValue(1.0f);
    key(1).updateKeyAirState(2);
    for (uint32_t o = 0; o < 4; ++o) EXPECT_EQ(split().getKeyProgramTally(0, o), 2) << o;
    EXPECT_EQ(split().getKeyProgramTally(1, 0), 0);
    EXPECT_EQ(split().getKeyProgramTally(1, 1), 0);
    EXPECT_EQ(split().getKeyProgramTally(1, 2), 2);
    EXPECT_EQ(split().getKeyProgramTally(1, 4), 0);
    // The enable list of the output's own partition.
    setMask(1, 3, uint16_t(63 & ~1u));
    EXPECT_EQ(split().getKeyProgramTally(0, 3), 0);
    EXPECT_EQ(split().getKeyProgramTally(0, 2), 2);
    setMask(0, 3, 0);
    EXPECT_EQ(split().getKeyProgramTally(0, 1), 2);

    // Preview: on differs from in the transition of the output's half.
    key(1).setKeyOn(false);
    ramp(1).getElements().setElements(uint16_t(1 | CMETransitionElements::keyBit(1)));
    EXPECT_EQ(split().getKeyPreviewTally(1, 2), 2);
    EXPECT_EQ(split().getKeyPreviewTally(1, 0), 0);
    ramp(0).getElements().setElements(1);
    key(0).setKeyOn(true);
    EXPECT_EQ(split().getKeyPreviewTally(0, 0), 2);
    ramp(1).getElements().setElements(uint16_t(1 | CMETransitionElements::keyBit(0)));
    EXPECT_EQ(split().getKeyPreviewTally(0, 2), 0);

    // Backgrounds: each half by its own ramp; 0 across halves and above 3.
    ramp(0).getElements().setElements(1);
    ramp(1).getElements().setElements(CMETransitionElements::keyBit(3));  // no background
    ramp(0).setValue(0.5f);
    EXPECT_EQ(split().getBkgdAirState(0), 2);
    EXPECT_EQ(split().getBkgdAirState(1), 2);
    EXPECT_EQ(split().getBkgdAirState(2), 2);
    EXPECT_EQ(split().getBkgdAirState(3), 0);
    EXPECT_EQ(split().getBkgdNextState(0), 0);
    EXPECT_EQ(split().getBkgdNextState(1), 2);
    EXPECT_EQ(split().getBkgdNextState(2), 2);
    EXPECT_EQ(split().getBkgdNextState(3), 0);
    EXPECT_EQ(split().getBkgdProgramTally(1, 1), 2);
    EXPECT_EQ(split().getBkgdProgramTally(1, 2), 0);
    EXPECT_EQ(split().getBkgdPreviewTally(2, 3), 2);
    EXPECT_EQ(split().getBkgdPreviewTally(2, 0), 0);
    EXPECT_EQ(split().getBkgdAirState(4), 0);
    EXPECT_EQ(split().getBkgdProgramTally(0, 4), 0);
    ramp(1).getPstBlk().forceState(uint16_t(kBlack));
    EXPECT_EQ(split().getBkgdAirState(2), 1);
    EXPECT_EQ(split().getBkgdAirState(0), 2);
    ramp(1).getPstBlk().forceState(uint16_t(CPstblkShared::kPstBlkOff));

    // A recall pending on the secondary: the masked bit, if the recall keeps
    // the background in the transition.
    ramp(1).getElements().setElements(1);
    ramp(1).getElements().setElementMask(false, 0x1FF);
    transition(1).setRecallPending(true);
    transition(1).getRecallFlags().mBkgdInTransition.store(false);
    EXPECT_FALSE(split().isPartitionBkgdInNextTransition(1));
    transition(1).getRecallFlags().mBkgdInTransition.store(true);
    EXPECT_FALSE(split().isPartitionBkgdInNextTransition(1));
    ramp(1).getElements().setElementMask(true, 0x1FF);
    EXPECT_TRUE(split().isPartitionBkgdInNextTransition(1));
    transition(1).setRecallPending(false);
    EXPECT_TRUE(split().isPartitionBkgdInNextTransition(0));

    // A layered secondary: its backgrounds report 0, the primary's do not.
    partition(1).setLayered(true);
    EXPECT_TRUE(split().isBkgdSwapSuppressed(1));
    EXPECT_FALSE(split().isBkgdSwapSuppressed(0));
    for (uint32_t b = 2; b < 4; ++b) {
        EXPECT_EQ(split().getBkgdAirState(b), 0) << b;
        EXPECT_EQ(split().getBkgdNextState(b), 0) << b;
        EXPECT_EQ(split().getBkgdProgramTally(b, b), 0) << b;
        EXPECT_EQ(split().getBkgdPreviewTally(b, b), 0) << b;
    }
    EXPECT_EQ(split().getBkgdAirState(0), 2);
    partition(1).setLayered(false);

    // Avatar 1: the program tally follows the keyer transform, not the ramp.
    split().setAvatar(1);
    CFrFeatureTEKeyerTransform& transform = me.getKeyer(0)->getTEChannel();
    auto* fullRaster = static_cast<CRegParamBool*>(transform.findParam(kPIDTEFullRasterOn));
    ASSERT_NE(fullRaster, nullptr);
    const uint16_t visible = transform.isVisible() ? 2 : 0;
    EXPECT_EQ(split().getKeyProgramTally(0, 0), visible);
    key(0).updateKeyAirState(0);
    EXPECT_EQ(split().getKeyProgramTally(0, 0), visible);
    fullRaster->set(true);
    EXPECT_EQ(split().getKeyProgramTally(0, 0), 0);
    EXPECT_EQ(split().getKeyProgramTally(1, 0), 0);
}

TEST_F(SplitFixture, KeyDropPerHalf)
{
    assign(0, 0, 0);
    assign(1, 1, 1);
    for (int k = 0; k < 2; ++k) {
        key(k).setValue(1.0f);
        key(k).updateKeyAirState(2);
    }
    EXPECT_TRUE(split().isKeyDropAllowed(0, 0));
    EXPECT_FALSE(split().isKeyDropAllowed(0, 2));
    EXPECT_TRUE(split().isKeyDropAllowed(1, 2));
    EXPECT_FALSE(split().isKeyDropAllowed(1, 1));
    // The other half moving does not matter; its own ramp does.
    ramp(0).setValue(0.5f);
    EXPECT_FALSE(split().isKeyDropAllowed(0, 0));
    EXPECT_TRUE(split().isKeyDropAllowed(1, 2));
    ramp(0).setValue(0.0f);
    key(1).setValue(0.5f);
    EXPECT_FALSE(split().isKeyDropAllowed(1, 2));
    key(1).setValue(1.0f);
    partition(1).setLayered(true);
    EXPECT_FALSE(split().isKeyDropAllowed(1, 2));
    EXPECT_FALSE(split().isKeyDropAllowed(6, 0));
}

// The partition step: which keys each half drives and what its two
// outputs show.
TEST_F(SplitFixture, PartitionStepTable)
{
    assign(0, 0, 0);
    assign(1, 1, 1);
    assign(2, 2, 0);
    assign(3, 0, 1);  // a key of neither partition
    for (int k = 0; k < 4; ++k) {
        key(k).setKeyOn(false);
        key(k).getActivity().forceState(CKeyActivityShared::kActive);
    }
    const uint16_t allKeys = uint16_t(1 | CMETransitionElements::keyBit(0) | CMETransitionElements::keyBit(1) |
                                      CMETransitionElements::keyBit(2) | CMETransitionElements::keyBit(3));
    ramp(0).getElements().setElements(allKeys);
    ramp(1).getElements().setElements(allKeys);
    // Partition 0's transition ends: keys 0 and 2 toggle, 1 and 3 do not.
    send(68, ramp(0).getDID());
    key(3).getKeyMix().forceState(CKeyMixShared::kEOT);
    step();
    EXPECT_TRUE(key(0).isKeyOn());
    EXPECT_FALSE(key(1).isKeyOn());
    EXPECT_TRUE(key(2).isKeyOn());
    EXPECT_FALSE(key(3).isKeyOn());
    // Key 3's own transition never advances in split.
    EXPECT_EQ(key(3).getKeyMix().getStateNumber(), CKeyMixShared::kEOT);
    EXPECT_EQ(record(0).getOutputWord(), 0u);
    EXPECT_EQ(record(2).getOutputWord(), 1u);
    // Partition 1's ends: key 1 toggles.
    send(68, ramp(1).getDID());
    step();
    EXPECT_TRUE(key(0).isKeyOn());
    EXPECT_TRUE(key(1).isKeyOn());
    EXPECT_TRUE(key(2).isKeyOn());

    // Outputs: key 0 on the primary's, key 1 on the secondary's, key 2 on
    // all four (shown as on), key 3 on the primary's only.
    ramp(0).getElements().setElements(1);
    ramp(1).getElements().setElements(1);
    for (int k = 0; k < 4; ++k) key(k).getActivity().forceState(CKeyActivityShared::kOff);
    key(3).setKeyOn(true);
    step();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("output " + std::to_string(s));
        EXPECT_EQ(shows(s, CPGMOutput::kProgram, 0), s < 2);
        EXPECT_EQ(shows(s, CPGMOutput::kProgram, 1), s >= 2);
        EXPECT_TRUE(shows(s, CPGMOutput::kProgram, 2));
        EXPECT_TRUE(shows(s, CPGMOutput::kPreview, 2));
        EXPECT_EQ(shows(s, CPGMOutput::kProgram, 3), s < 2);
    }
    EXPECT_EQ(record(0).getBkgdSelect(CPGMOutput::kProgram), 0u);
    EXPECT_EQ(record(0).getBkgdSelect(CPGMOutput::kPreview), 1u);
    EXPECT_EQ(record(1).getBkgdSelect(CPGMOutput::kPreview), 1u);
    EXPECT_EQ(record(2).getBkgdSelect(CPGMOutput::kProgram), 2u);
    EXPECT_EQ(record(3).getBkgdSelect(CPGMOutput::kPreview), 3u);
    // Key 2 (both, level 0) on the secondary: off and still, then moving.
    key(2).setKeyOn(false);
    step();
    EXPECT_FALSE(shows(2, CPGMOutput::kProgram, 2) || shows(2, CPGMOutput::kPreview, 2));
    key(2).keyMixPressed();
    step();
    ASSERT_TRUE(key(2).isInProgress());
    EXPECT_TRUE(shows(3, CPGMOutput::kProgram, 2) && shows(3, CPGMOutput::kPreview, 2));
    key(2).cancelKey();
    key(2).setValue(0.0f);

    // A layered secondary: background 4 on both sides of both outputs,
    // output 3 by output 2's list, the third key flag set for its keys, and
    // the end of its transition keeps U1/U2 (the swap query).
    partition(1).setLayered(true);
    setMask(1, 2, 63);
    setMask(1, 3, 0);
    step();
    for (int s = 2; s < 4; ++s) {
        EXPECT_EQ(record(s).getBkgdSelect(CPGMOutput::kProgram), 4u) << s;
        EXPECT_EQ(record(s).getBkgdSelect(CPGMOutput::kPreview), 4u) << s;
    }
    EXPECT_TRUE(shows(3, CPGMOutput::kProgram, 1));
    EXPECT_TRUE(key(1).isLayered());
    EXPECT_FALSE(key(0).isLayered());
    partition(1).setLayered(false);
    step();
    EXPECT_FALSE(shows(3, CPGMOutput::kProgram, 1));
    EXPECT_FALSE(key(1).isLayered());

    // A recall pending on partition 1 is cleared by its step.
    transition(1).setRecallPending(true);
    step();
    EXPECT_FALSE(transition(1).isRecallPending());
}

// Partition 1 given to an application (allocation 4): partition 0 runs
// normally, partition 1 only the fixed composition of layout 0.
TEST_F(SplitFixture, AllocationGivesTheFixedComposition)
{
    assign(4, 1, 1);
    key(4).setKeyOn(true);
    partition(1).getAppAllocation().set(4);
    transition(1).setRecallPending(true);
    ramp(1).getElements().setElements(uint16_t(1 | CMETransitionElements::keyBit(4)));
    send(68, ramp(1).getDID());
    ASSERT_TRUE(transition(1).isRecallPending());  // blocked: the cut is ignored
    transition(1).setRecallPending(false);
    send(68, ramp(1).getDID());
    transition(1).setRecallPending(true);
    send(68, ramp(0).getDID());
    step();
    // Partition 0 stepped (its cut ended), partition 1 did not.
    EXPECT_EQ(ramp(0).getAutoSM().getState(), MainAutoSM::kInSync);
    EXPECT_EQ(ramp(1).getAutoSM().getState(), MainAutoSM::kInProcess);
    EXPECT_TRUE(transition(1).isRecallPending());
    EXPECT_TRUE(key(4).isKeyOn());
    for (int s = 2; s < 4; ++s) {
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t i = 0; i < 6; ++i) EXPECT_FALSE(record(s).isLayerActive(side, i)) << s;
        EXPECT_EQ(record(s).getBkgdSelect(CPGMOutput::kProgram), 4u);
        EXPECT_FALSE(record(s).isBkgdSelectValid(CPGMOutput::kProgram));
        EXPECT_FALSE(record(s).isBkgdSelectValid(CPGMOutput::kPreview));
    }
    EXPECT_TRUE(record(0).isBkgdSelectValid(CPGMOutput::kProgram));

    // Partition 0 with allocation 3: layout 0 writes outputs 0 and 1 with
    // the enabled keys only.
    assign(0, 0, 0);
    assign(1, 1, 1);
    partition(0).getAppAllocation().set(3);
    step();
    EXPECT_EQ(record(0).getKey(CPGMOutput::kProgram, 0), 0u);
    EXPECT_TRUE(record(0).isLayerActive(CPGMOutput::kProgram, 0));
    EXPECT_TRUE(record(0).isLayerActive(CPGMOutput::kPreview, 0));
    EXPECT_FALSE(record(0).isLayerActive(CPGMOutput::kPreview, 1));  // key 1: not served by 0
    EXPECT_EQ(record(0).getBkgdSelect(CPGMOutput::kProgram), 0u);
    EXPECT_TRUE(record(0).isBkgdSelectValid(CPGMOutput::kProgram));
    EXPECT_EQ(record(1).getBkgdSelect(CPGMOutput::kProgram), 1u);
    EXPECT_TRUE(record(1).isLayerActive(CPGMOutput::kProgram, 0));
    setMask(0, 1, 0);
    step();
    EXPECT_FALSE(record(1).isLayerActive(CPGMOutput::kProgram, 0));
    EXPECT_EQ(record(1).getBkgdSelect(CPGMOutput::kProgram), 1u);
}

// The M/E's external-DPM avatar: the split object's avatar 1, and each
// partition rebuilt from its enable lists only.
TEST_F(SplitFixture, AvatarOneRebuildsFromTheEnableLists)
{
    me.setAvatar(2);
    ASSERT_EQ(me.getCurrentMode(), &split());
    EXPECT_EQ(split().getAvatar(), 1u);
    assign(0, 1, 1);
    setMask(1, 2, 1);
    setMask(1, 3, 0);
    ramp(1).getElements().setElements(1);
    send(68, ramp(1).getDID());
    step();
    // No ramp stepped; key 0 on output 2 only of the secondary's.
    EXPECT_EQ(ramp(1).getAutoSM().getState(), MainAutoSM::kInProcess);
    EXPECT_TRUE(shows(2, CPGMOutput::kProgram, 0));
    EXPECT_FALSE(shows(3, CPGMOutput::kProgram, 0));
    EXPECT_FALSE(shows(0, CPGMOutput::kProgram, 0));
}

// Cut events from a panel thread while the field task steps the split
// mode (ThreadSanitizer).
TEST(MESplitThreads, CutEventsAgainstTheSplitStep)
{
    CFrFeatureME me{CDeviceID(kME1), CFrameID()};
    CPISetData set(kPIDMEMode, kME1, kSetCmdAbs, false);
    set.setInt16(3);
    ASSERT_EQ(me.getModeParam().setAbs(&set), 0);
    me.getKeyer(1)->getSplitAssignParam().set(2);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> fields{0};
    std::thread field([&] {
        while (!stop.load()) {
            ASSERT_TRUE(me.getMutex().wait(INFINITE));
            me.fieldRoutine();
            me.getMutex().unlock();
            fields.fetch_add(1);
        }
    });
    const CDeviceID targets[] = {me.getMainRamp(0)->getDID(), me.getMainRamp(1)->getDID(),
                                 me.getKeyer(1)->getKeyRamp().getDID()};
    for (int i = 0; i < 120; ++i) {
        CpiEventData event(68, targets[i % 3]);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetFID = me.getFrameID();
        msg.mTargetDID = targets[i % 3];
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = &event;
        me.deliver(msg);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return fields.load() > 10; }));
    stop = true;
    field.join();
    EXPECT_EQ(me.getKeyer(1)->getKeyRamp().getCutPresses(), 40u);
}

}  // namespace
