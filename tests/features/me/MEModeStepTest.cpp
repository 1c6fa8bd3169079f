// The program-output modes of an M/E: the transition buttons, the field
// steps of the normal, clean-feed and mix-minus kinds, the composition
// records, the tallies and the key-enable lists. The ramps are the M/E's
// own; their state is set directly, as their own motion would leave it.
#include "features/me/MEMode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "emem/EMemPage.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/MEPgmOutKeyEnableList.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint32_t kME1 = 0x02000000u;
constexpr int16_t kOff = CPstblkShared::kPstBlkOff, kArmed = CPstblkShared::kPstBlkArmed,
                  kBlack = CPstblkShared::kPstBlkInBlack;

// An event as a panel sends it: u16 event, u16 0, u32 device, then data,
// read back through the event reader.
std::unique_ptr<CpiEventData> streamedEvent(uint16_t eventID, const CDeviceID& target,
                                            const std::vector<uint8_t>& data = {})
{
    const uint32_t did = target.getIDValue();
    std::vector<uint8_t> bytes = {uint8_t(eventID >> 8), uint8_t(eventID), 0, 0,
                                  uint8_t(did >> 24),    uint8_t(did >> 16), uint8_t(did >> 8), uint8_t(did)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    auto event = std::make_unique<CpiEventData>();
    event->streamDataIn(bytes.data(), uint32_t(bytes.size()));
    return event;
}

struct ModeFixture : ::testing::Test {
    ModeFixture() : me(CDeviceID(kME1), CFrameID()) {}

    CMainRamp& main() { return *me.getMainRamp(0); }
    CKeyRamp& key(int k) { return me.getKeyer(k)->getKeyRamp(); }
    CPGMOutput& record(int s) { return *me.getPgmOutput(s); }
    CFrFeatureTransition& transition() { return *me.getTransition(0); }
    CMEMode& mode() { return *me.getCurrentMode(); }
    CMETransitionElements& elements() { return main().getElements(); }
    void setPstBlk(int16_t state) { main().getPstBlk().forceState(uint16_t(state)); }
    // Sends the event to the M/E as the scheduler does (under its mutex).
    void send(uint16_t eventID, const CDeviceID& target, const std::vector<uint8_t>& data = {})
    {
        std::unique_ptr<CpiEventData> event = streamedEvent(eventID, target, data);
        ASSERT_EQ(event->mEventID, eventID);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetFID = me.getFrameID();
        msg.mTargetDID = target;
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = event.get();
        me.deliver(msg);
    }
    void sendToMain(uint16_t eventID, const std::vector<uint8_t>& data = {}) { send(eventID, main().getDID(), data); }
    void sendToKey(uint16_t eventID, int k, const std::vector<uint8_t>& data = {})
    {
        send(eventID, key(k).getDID(), data);
    }
    void step() { me.fieldRoutine(); }
    // A panel's set of one of keyer k's flags.
    void setKeyerFlag(uint16_t pid, int k, bool on)
    {
        const uint32_t keyerDID = me.getKeyer(k)->getDID().getIDValue();
        CParam* param = me.getObjMap().getAppParamObject(pid, keyerDID, 0);
        ASSERT_NE(param, nullptr);
        CPISetData set(pid, keyerDID, kSetCmdAbs, false);
        set.setBool(on);
        param->setAbs(&set);
    }
    // A position the lever does not take over (out of sync with a lever at
    // rest), as a transition under way.
    void holdMain(float value)
    {
        main().getAutoSM().changeState(MainAutoSM::kOutOfSync, "t");
        main().setValue(value);
    }
    // The key's own mix at its rate (a quarter second: 15 fields).
    void startMix(int k) { key(k).getKeyMix().keyMix(key(k).getEffectiveRateParam(), !key(k).getKeyOnParam().get()); }
    // Whether record s shows key k on the side (by its entry).
    bool shows(int s, uint32_t side, uint32_t k)
    {
        for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i)
            if (record(s).getKey(side, i) == k && record(s).isLayerActive(side, i)) return true;
        return false;
    }

    CFrFeatureME me;
};

// ---- the end of a background transition ----

// Preset black × the key's activity × key on: Key_On after the end, the
// preset-black state and the program background of the four records.
TEST_F(ModeFixture, EndOfTransitionTable)
{
    struct Row {
        int16_t pstBlk;
        int16_t activity;
        bool on;
        bool keyOnAfter;
        int16_t pstBlkAfter;
        uint32_t programBkgd;
    };
    const Row rows[] = {
        {kOff, 0, false, false, kOff, 0},     {kOff, 1, false, true, kOff, 0},
        {kOff, 1, true, false, kOff, 0},      {kOff, 2, true, true, kOff, 0},
        {kArmed, 1, false, true, kBlack, 4},  {kArmed, 0, true, true, kBlack, 4},
        {kBlack, 1, false, false, kOff, 0},   {kBlack, 1, true, true, kOff, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("pstblk " + std::to_string(row.pstBlk) + " activity " + std::to_string(row.activity) +
                     (row.on ? " on" : " off"));
        setPstBlk(row.pstBlk);
        key(0).setKeyOn(row.on);
        // Activity 1: the key's bit with its mix idle; 2: mixing.
        elements().setElements(row.activity == 0 ? 1 : uint16_t(1 | CMETransitionElements::keyBit(0)));
        key(0).getActivity().forceState(row.activity);
        key(0).getKeyMix().forceState(CKeyMixShared::kIdle);
        if (row.activity == 2) startMix(0);
        sendToMain(68);
        ASSERT_EQ(main().getAutoSM().getState(), MainAutoSM::kInProcess);
        step();
        EXPECT_EQ(key(0).getKeyOnParam().get(), row.keyOnAfter);
        EXPECT_EQ(main().getPstBlk().getState(), row.pstBlkAfter);
        EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInSync);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(record(s).getBkgdSelect(0), row.programBkgd) << s;
            EXPECT_TRUE(record(s).isBkgdSelectValid(0)) << s;
        }
        // The end is handled once: the next field changes nothing.
        step();
        EXPECT_EQ(key(0).getKeyOnParam().get(), row.keyOnAfter);
        EXPECT_EQ(main().getPstBlk().getState(), row.pstBlkAfter);
        key(0).getKeyMix().forceState(CKeyMixShared::kIdle);
    }
}

TEST_F(ModeFixture, EndOfTransitionExchangesPrioritiesAndEndsKeyMixes)
{
    main().getCurrentPriority().setWord(0x543210);
    main().getNextPriority().setWord(0x012345);
    elements().setElements(uint16_t(1 | CMETransitionElements::kPriorityBit));
    // Black goes off with the next transition.
    setPstBlk(kBlack);
    sendToMain(68);
    step();
    EXPECT_EQ(main().getCurrentPriority().getWord(), 0x012345u);
    EXPECT_EQ(main().getNextPriority().getWord(), 0x543210u);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);
    // Layer 0 of output 0 now holds key 5 (the current priority's first field).
    EXPECT_EQ(record(0).getKey(0, 0), 5u);

    // A key's own transition ending at rest: activity 2 -> 1, mix idle.
    elements().setElements(uint16_t(CMETransitionElements::keyBit(1)));
    key(1).getActivity().forceState(2);
    key(1).getKeyMix().forceState(CKeyMixShared::kEOT);
    step();
    EXPECT_EQ(key(1).getActivity().get(), 1);
    EXPECT_FALSE(key(1).getKeyMix().isInProcess());
}

// Panels choose the elements and the next key order through the M/E's
// registry; the step selects the key and the end of the transition turns
// it on, swaps the orders and leaves preset black as the machine says.
TEST_F(ModeFixture, PanelSetsOfTheElementsAndPrioritiesDriveTheTransition)
{
    const uint32_t did = main().getDID().getIDValue();
    CPISetData elementsSet(kPIDTransitionElements, did, kSetCmdAbs, false);
    elementsSet.setUInt16(uint16_t(0x221));  // 0x200 is dropped: background, priority
    ASSERT_EQ(me.getObjMap().processSetMessage(&elementsSet), 0);
    elementsSet.setUInt16(uint16_t(0x021 | CMETransitionElements::keyBit(2)));
    ASSERT_EQ(me.getObjMap().processSetMessage(&elementsSet), 0);
    CPISetData next(kPIDNextKeyPriority, did, kSetCmdAbs, false);
    next.setUInt32(0x012345);
    ASSERT_EQ(me.getObjMap().processSetMessage(&next), 0);
    CPISetData current(kPIDCurrentKeyPriority, did, kSetCmdAbs, false);
    current.setUInt32(0x600000);  // clamped to the largest order
    ASSERT_EQ(me.getObjMap().processSetMessage(&current), 0);
    EXPECT_EQ(main().getCurrentPriority().getWord(), 0x543210u);

    step();
    EXPECT_EQ(key(2).getActivity().get(), 1);
    CParam* activity = me.getObjMap().getAppParamObject(kPIDKeyActiveState, key(2).getDID().getIDValue(), 0);
    EXPECT_EQ(activity, &key(2).getActivity().getParam());
    sendToMain(68);
    step();
    EXPECT_TRUE(key(2).isKeyOn());
    EXPECT_EQ(main().getCurrentPriority().getWord(), 0x012345u);
    EXPECT_EQ(main().getNextPriority().getWord(), 0x543210u);
    EXPECT_EQ(me.getObjMap().getAppParamObject(kPIDPstBlkState, did, 0), &main().getPstBlk().getStateParam());
}

// ---- the preview entry of a key ----

TEST_F(ModeFixture, PreviewEntryTable)
{
    struct Row {
        int16_t pstBlk;
        int16_t activity;
        bool on;
        float mainValue;
        bool recall;  // with the ramp in progress: moving
        bool rampMoved;
        bool active;
    };
    const Row rows[] = {
        // Off
        {kOff, 0, false, 0.0f, false, false, true},
        {kOff, 1, true, 0.0f, false, false, false},
        {kOff, 1, true, 0.5f, true, false, true},
        {kOff, 1, true, 0.5f, true, true, false},
        {kOff, 1, false, 0.0f, false, false, true},
        {kOff, 1, false, 0.5f, true, false, false},
        {kOff, 1, false, 0.5f, true, true, true},
        {kOff, 1, false, 0.5f, false, true, true},
        {kOff, 2, true, 0.0f, false, false, false},
        // Armed
        {kArmed, 0, false, 0.0f, false, false, true},
        {kArmed, 0, false, 0.5f, false, false, false},
        {kArmed, 1, true, 0.0f, false, false, false},
        {kArmed, 1, false, 0.0f, false, false, true},
        {kArmed, 1, false, 0.5f, false, false, false},
        {kArmed, 2, false, 0.0f, false, false, false},
        // Black
        {kBlack, 0, false, 0.5f, false, false, true},
        {kBlack, 1, true, 0.5f, false, false, true},
        {kBlack, 1, false, 0.5f, false, false, false},
        {kBlack, 2, false, 0.5f, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("pstblk " + std::to_string(row.pstBlk) + " activity " + std::to_string(row.activity) +
                     (row.on ? " on" : " off") + " value " + std::to_string(row.mainValue) +
                     (row.recall ? " recall" : "") + (row.rampMoved ? " moved" : ""));
        setPstBlk(row.pstBlk);
        key(0).setKeyOn(row.on);
        holdMain(row.mainValue);
        elements().setElements(row.activity == 0 ? 1 : uint16_t(1 | CMETransitionElements::keyBit(0)));
        key(0).getActivity().forceState(row.activity);
        key(0).getKeyMix().forceState(CKeyMixShared::kIdle);
        if (row.activity == 2) startMix(0);
        transition().getRecallFlags().mRampMoved = row.rampMoved;
        transition().setRecallPending(row.recall);
        step();
        ASSERT_EQ(record(0).getKey(1, 0), 0u);
        EXPECT_EQ(record(0).isLayerActive(1, 0), row.active);
        EXPECT_FALSE(transition().isRecallPending());
    }
}

TEST_F(ModeFixture, ProgramSideAndBackgroundSelects)
{
    // A selected key that is on stays on program and leaves preview.
    elements().setElements(uint16_t(1 | CMETransitionElements::keyBit(2)));
    key(2).setKeyOn(true);
    step();
    EXPECT_TRUE(shows(0, 0, 2));
    EXPECT_FALSE(shows(0, 1, 2));
    EXPECT_EQ(record(0).getBkgdSelect(0), 0u);
    EXPECT_EQ(record(0).getBkgdSelect(1), 1u);
    // Outputs 1 to 3 carry the background only, with record 0's selects.
    for (int s = 1; s < 4; ++s) {
        EXPECT_FALSE(shows(s, 0, 2)) << s;
        EXPECT_EQ(record(s).getBkgdSelect(1), 1u) << s;
        EXPECT_TRUE(record(s).isBkgdSelectValid(1)) << s;
    }
    // Armed with the ramp in progress: black on preview.
    setPstBlk(kArmed);
    holdMain(0.25f);
    step();
    EXPECT_EQ(record(0).getBkgdSelect(1), 4u);
    // Black: no key on program, program background black.
    setPstBlk(kBlack);
    step();
    EXPECT_FALSE(shows(0, 0, 2));
    EXPECT_EQ(record(0).getBkgdSelect(0), 4u);
    // Background not in the transition: A on preview.
    setPstBlk(kOff);
    main().setValue(0.0f);
    // Bit 6 names no element: nothing takes part.
    elements().setElements(0x040);
    step();
    EXPECT_EQ(record(0).getBkgdSelect(1), 0u);
}

// A keyer's show-key-on reaches the key ramp and the record through the
// main ramp, which answers false while a ramp moves or its recall flag is set.
TEST_F(ModeFixture, ShowKeyOnThroughTheMainRamp)
{
    setKeyerFlag(kPIDNonKeyframableStateShowKeyOn, 1, true);
    step();
    EXPECT_TRUE(key(1).isShowKeyOn());
    EXPECT_TRUE(record(0).getShowKeyOnFlag(1));
    EXPECT_TRUE(shows(0, 1, 1));
    EXPECT_EQ(record(0).getBkgdSelect(1), 4u);
    key(4).keyMixPressed();
    step();
    EXPECT_FALSE(key(1).isShowKeyOn());
    EXPECT_FALSE(record(0).getShowKeyOnFlag(1));
    EXPECT_EQ(record(0).getBkgdSelect(1), 1u);
    key(4).cancelKey();
    main().setRecallFlag(true);
    EXPECT_FALSE(main().getShowKeyOn(1));
    step();
    // The main ramp's step clears its recall flag first.
    EXPECT_TRUE(key(1).isShowKeyOn());
    EXPECT_FALSE(main().getShowKeyOn(6));
}

// A keyer's preview hold reaches the key ramp and the record the same way,
// and leaves both in the field a ramp starts moving.
TEST_F(ModeFixture, PreviewHoldThroughTheMainRamp)
{
    setKeyerFlag(kPIDPreviewHoldToPreviewOn, 2, true);
    step();
    EXPECT_TRUE(key(2).isPreviewHold());
    EXPECT_TRUE(record(0).getPreviewHoldFlag(2));
    EXPECT_FALSE(record(0).getPreviewHoldFlag(1));
    key(4).keyMixPressed();
    step();
    EXPECT_FALSE(key(2).isPreviewHold());
    EXPECT_FALSE(record(0).getPreviewHoldFlag(2));
    key(4).cancelKey();
    step();
    EXPECT_TRUE(record(0).getPreviewHoldFlag(2));
    setKeyerFlag(kPIDPreviewHoldToPreviewOn, 2, false);
    step();
    EXPECT_FALSE(record(0).getPreviewHoldFlag(2));
}

// Priority fields beyond the six keys name no key: inactive, never an index.
TEST_F(ModeFixture, PriorityFieldsBeyondTheKeysAreInactive)
{
    main().getCurrentPriority().setWord(0x0F321E);
    testsupport::StdoutCapture out;
    step();
    EXPECT_FALSE(record(0).isLayerActive(0, 0));
    EXPECT_FALSE(record(0).isLayerActive(1, 0));
    EXPECT_FALSE(record(0).isLayerActive(0, 4));
    EXPECT_TRUE(record(0).isLayerActive(0, 1));
    EXPECT_EQ(record(0).getKey(0, 0), 14u);
}

// ---- recall pending ----

TEST_F(ModeFixture, RecallPendingHoldsTheButtonsForOneField)
{
    transition().setRecallPending(true);
    sendToMain(68);
    sendToMain(84);
    sendToKey(68, 1);
    sendToKey(67, 1);
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInSync);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);
    EXPECT_EQ(key(1).getCutPresses(), 0u);
    EXPECT_EQ(key(1).getMixPresses(), 0u);

    // The step uses the masked bits: key 0 is in the elements but not in
    // the recall mask, and the preview background follows the recall's
    // background-unchanged flag.
    elements().setElements(uint16_t(1 | CMETransitionElements::keyBit(0)));
    elements().setElementMask(false, CMETransitionElements::keyBit(0));
    transition().getRecallFlags().mBkgdUnchanged = true;
    step();
    EXPECT_FALSE(transition().isRecallPending());
    EXPECT_EQ(key(0).getActivity().get(), 0);
    EXPECT_EQ(record(0).getBkgdSelect(1), 0u);
    // The next field reads the elements unmasked.
    step();
    EXPECT_EQ(key(0).getActivity().get(), 1);
    EXPECT_EQ(record(0).getBkgdSelect(1), 1u);
    // And the buttons work again.
    sendToMain(84);
    EXPECT_EQ(main().getPstBlk().getState(), kArmed);
    sendToKey(68, 1);
    EXPECT_EQ(key(1).getCutPresses(), 1u);
}

// ---- buttons ----

TEST_F(ModeFixture, ButtonGuards)
{
    // Preset black: not armed while the ramp is in progress, always off.
    main().setValue(0.5f);
    sendToMain(84);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);
    main().setValue(0.0f);
    sendToMain(84);
    EXPECT_EQ(main().getPstBlk().getState(), kArmed);
    main().setValue(0.5f);
    sendToMain(84);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);
    // ... never during a preview transition, and only on the main ramp.
    main().setValue(0.0f);
    main().setPreviewTransition(true);
    sendToMain(84);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);
    main().setPreviewTransition(false);
    sendToKey(84, 0);
    EXPECT_EQ(main().getPstBlk().getState(), kOff);

    // Key cut: ignored while Armed with the key off and the ramp away from 0.
    sendToMain(84);
    ASSERT_EQ(main().getPstBlk().getState(), kArmed);
    main().setValue(0.5f);
    sendToKey(68, 3);
    EXPECT_EQ(key(3).getCutPresses(), 0u);
    key(3).setKeyOn(true);
    sendToKey(68, 3, {0x01});
    EXPECT_EQ(key(3).getCutPresses(), 1u);
    EXPECT_EQ(key(3).getLastCutMode(), 1);
    key(3).setKeyOn(false);
    main().setValue(0.0f);
    sendToKey(68, 3, {0xFF});
    EXPECT_EQ(key(3).getCutPresses(), 2u);
    EXPECT_EQ(key(3).getLastCutMode(), -1);
    setPstBlk(kOff);
    sendToKey(68, 3);
    EXPECT_EQ(key(3).getLastCutMode(), 2);

    // Key auto: ignored for a key of the running background transition.
    main().setValue(0.5f);
    elements().setElements(uint16_t(1 | CMETransitionElements::keyBit(4)));
    sendToKey(67, 4);
    EXPECT_EQ(key(4).getMixPresses(), 0u);
    sendToKey(67, 2);
    EXPECT_EQ(key(2).getMixPresses(), 1u);
    main().setValue(0.0f);
    sendToKey(67, 4);
    EXPECT_EQ(key(4).getMixPresses(), 1u);

    // Main auto: the auto machine starts and the lever arm follows (a panel
    // whose lever stands at 0 is below the ramp at 0.5).
    main().getLeverArm().getLeverParam().connectionOpened(7);
    main().getLeverArm().getRampStatusParam().connectionOpened(7);
    main().setValue(0.5f);
    sendToMain(67);
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInProcess);
    EXPECT_EQ(main().getLeverArm().getRampStatusParam().elementForCPID(7)->get(), CLeverArmParam::kBelow);

    // A device that is neither ramp: nothing, silently.
    testsupport::StdoutCapture out;
    send(68, me.getBkgd(0)->getDID());
    send(67, me.getPartition(1)->getDID());
    key(2).setKeyOn(true);
    send(70, me.getPartition(1)->getDID());
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInProcess);
    EXPECT_TRUE(key(2).getKeyOnParam().get());
    EXPECT_EQ(out.text(), "");
}

TEST_F(ModeFixture, CancelEndsEveryKey)
{
    for (int k = 0; k < 6; ++k) {
        key(k).setKeyOn(true);
        key(k).getActivity().forceState(2);
        key(k).getKeyMix().forceState(CKeyMixShared::kInProcess);
    }
    sendToMain(67);
    // Cancel addressed to a key: the main ramp goes on, every key is done.
    sendToKey(70, 2);
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInProcess);
    for (int k = 0; k < 6; ++k) {
        EXPECT_FALSE(key(k).getKeyMix().isInProcess()) << k;
        EXPECT_EQ(key(k).getActivity().get(), 0) << k;
        // Only the external DPM channel's keys are always on.
        EXPECT_FALSE(key(k).getKeyOnParam().get()) << k;
    }
    sendToMain(70);
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInSync);
}

// ---- tallies and air states ----

TEST_F(ModeFixture, TalliesAndAirStates)
{
    key(0).setKeyOn(true);
    key(0).setValue(1.0f);
    key(1).setKeyOn(true);
    key(1).setValue(1.0f);
    step();
    CMEMode& normal = *me.getModeObject(0);
    CMEMode& clean = *me.getModeObject(1);
    CMEMode& mixMinus = *me.getModeObject(2);
    EXPECT_EQ(normal.getKeyAirState(0), 2);
    EXPECT_EQ(normal.getKeyProgramTally(0, 0), 2);
    for (uint32_t s = 1; s < 4; ++s) {
        EXPECT_EQ(normal.getKeyProgramTally(0, s), 0) << s;
        EXPECT_EQ(mixMinus.getKeyProgramTally(0, s), 2) << s;
    }
    // Key 2 is off: no air; a key ramp at 0.0 publishes 0 even on program.
    EXPECT_EQ(normal.getKeyAirState(2), 0);
    key(5).setValue(0.0f);
    EXPECT_EQ(normal.getKeyAirState(5), 0);
    // The next state: a key in the elements is inverted.
    elements().setElements(uint16_t(1 | CMETransitionElements::keyBit(0)));
    EXPECT_EQ(normal.getKeyNextState(0), 0);
    EXPECT_EQ(normal.getKeyNextState(1), 2);
    EXPECT_EQ(normal.getKeyPreviewTally(1, 0), 2);
    EXPECT_EQ(normal.getKeyPreviewTally(1, 1), 0);

    // Clean feed: mask 63 on 0 and 3, 0 on output 1, key 2 of output 2 off.
    transition().getPgmOutKeyEnables(1)->getMaskParam().set(0);
    transition().getPgmOutKeyEnables(2)->getMaskParam().set(uint16_t(63 & ~(1u << 1)));
    elements().setElements(1);
    CPISetData set(kPIDMEMode, kME1, kSetCmdAbs, false);
    set.setInt16(1);
    ASSERT_EQ(me.getModeParam().setAbs(&set), 0);
    ASSERT_EQ(&mode(), &clean);
    step();
    EXPECT_EQ(clean.getKeyProgramTally(1, 0), 2);
    EXPECT_EQ(clean.getKeyProgramTally(1, 1), 0);
    EXPECT_EQ(clean.getKeyProgramTally(1, 2), 0);
    EXPECT_EQ(clean.getKeyProgramTally(1, 3), 2);
    EXPECT_EQ(clean.getKeyPreviewTally(1, 2), 0);
    EXPECT_TRUE(shows(0, 0, 1));
    EXPECT_FALSE(shows(2, 0, 1));
    EXPECT_FALSE(shows(2, 1, 1));
    EXPECT_TRUE(shows(2, 0, 0));
    EXPECT_TRUE(shows(3, 0, 1));
    for (uint32_t k = 0; k < 6; ++k) EXPECT_FALSE(shows(1, 0, k) || shows(1, 1, k)) << k;
    EXPECT_EQ(record(2).getBkgdSelect(1), record(0).getBkgdSelect(1));
    // The background tallies ignore the output.
    EXPECT_EQ(clean.getBkgdProgramTally(0, 3), clean.getBkgdAirState(0));
    EXPECT_EQ(clean.getBkgdPreviewTally(1, 2), clean.getBkgdNextState(1));
    // A mask changed is followed by the tallies at once.
    transition().getPgmOutKeyEnables(2)->getMaskParam().set(63);
    EXPECT_EQ(clean.getKeyProgramTally(1, 2), 2);

    // Bus 1 while the ramp moves and the background is not in the elements:
    // normal 0, mix minus 2 (the background is always in its next one).
    // Bit 6 names no element: nothing takes part.
    elements().setElements(0x040);
    main().setValue(0.5f);
    EXPECT_EQ(normal.getBkgdAirState(1), 0);
    EXPECT_EQ(mixMinus.getBkgdAirState(1), 2);
    EXPECT_EQ(mixMinus.getBkgdNextState(0), 0);
    EXPECT_EQ(mixMinus.getBkgdNextState(1), 2);
    EXPECT_EQ(normal.getBkgdNextState(0), 2);
    // Preset black Black at 0.0: half way on both buses.
    main().setValue(0.0f);
    setPstBlk(kBlack);
    EXPECT_EQ(normal.getBkgdAirState(0), 1);
    EXPECT_EQ(normal.getBkgdAirState(1), 1);
    setPstBlk(kOff);
    EXPECT_EQ(normal.getBkgdAirState(0), 2);
    EXPECT_EQ(normal.getBkgdAirState(1), 0);

    // Out of range: 0, never an index.
    EXPECT_EQ(normal.getKeyAirState(6), 0);
    EXPECT_EQ(normal.getKeyProgramTally(0, 4), 0);
    EXPECT_EQ(clean.getKeyProgramTally(0, 4), 0);
    EXPECT_EQ(normal.getBkgdAirState(2), 0);
    EXPECT_EQ(normal.getBkgdNextState(2), 0);
    EXPECT_EQ(mixMinus.getBkgdProgramTally(0, 7), 0);
}

TEST_F(ModeFixture, KeyDropAllowed)
{
    key(0).setKeyOn(true);
    key(0).setValue(1.0f);
    step();
    CMEMode& normal = mode();
    ASSERT_EQ(key(0).getAirState(), 2);
    EXPECT_TRUE(normal.isKeyDropAllowed(0, 0));
    // Bus 1 is not on air at rest.
    EXPECT_FALSE(normal.isKeyDropAllowed(0, 1));
    main().setValue(0.5f);
    EXPECT_FALSE(normal.isKeyDropAllowed(0, 0));
    main().setValue(1.0f);
    EXPECT_TRUE(normal.isKeyDropAllowed(0, 0));
    key(0).setValue(0.5f);
    EXPECT_FALSE(normal.isKeyDropAllowed(0, 0));
    EXPECT_FALSE(normal.isKeyDropAllowed(6, 0));
    EXPECT_FALSE(normal.isKeyDropAllowed(0, 2));
}

TEST_F(ModeFixture, AirStatesOfTheRecords)
{
    // A key active on preview while the ramp moves is on air (2), except in
    // the normal kind during a preview transition.
    elements().setElements(uint16_t(1 | CMETransitionElements::keyBit(3)));
    key(3).setValue(1.0f);
    holdMain(0.5f);
    step();
    ASSERT_TRUE(shows(0, 1, 3));
    ASSERT_FALSE(shows(0, 0, 3));
    EXPECT_EQ(key(3).getAirState(), 2);
    main().setPreviewTransition(true);
    main().getPvwTransOnParam().set(true);
    step();
    EXPECT_EQ(key(3).getAirState(), 0);
    EXPECT_TRUE(record(0).isPreviewTransition());
    // The clean-feed kind has no preview-transition condition.
    me.getModeParam().changeChecked(1);
    step();
    EXPECT_EQ(key(3).getAirState(), 2);
}

// The mix-minus kind does no field work: a transition does not end and
// the records keep the last composition.
TEST_F(ModeFixture, MixMinusDoesNothing)
{
    step();
    me.getModeParam().changeChecked(2);
    ASSERT_STREQ(mode().getName(), "MIX_MINUS_MODE");
    setPstBlk(kArmed);
    sendToMain(68);
    step();
    step();
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInProcess);
    EXPECT_EQ(main().getPstBlk().getState(), kArmed);
    EXPECT_EQ(record(0).getBkgdSelect(0), 0u);
}

// No message addresses a mode: every one is refused.
TEST_F(ModeFixture, MessagesAreRefused)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    testsupport::StdoutCapture out;
    EXPECT_EQ(mode().deliver(msg), uint32_t(kIOCDeliverOpNotSupported));
    EXPECT_EQ(mode().processMsg(msg), uint32_t(kIOCProcessMsgOpNotSupported));
    EXPECT_EQ(out.text(), "ERROR: NORMAL_MODE::deliver() called with no defined ops\n"
                          "ERROR: NORMAL_MODE::deliver() called with no defined ops\n");
}

// ---- the composition record ----

TEST(PGMOutput, KeyQueriesAvatarAndReset)
{
    CPGMOutput record(nullptr);
    {
        testsupport::StdoutCapture out;
        EXPECT_FALSE(record.isKeyActive(0, 3));
        EXPECT_EQ(out.text(), "CPGMOutput::isKeyActive: cannot find key 3 in stack!\n");
    }
    record.fillFromPriorities(0x543210, 0x012345);
    record.setKeyActive(1, 4, true);
    EXPECT_TRUE(record.isLayerActive(1, 1));
    EXPECT_TRUE(record.isKeyActive(1, 4));
    EXPECT_FALSE(record.isKeyActive(0, 4));
    {
        testsupport::StdoutCapture out;
        EXPECT_FALSE(record.isKeyActive(2, 0));
        record.setAvatar(1);
        EXPECT_EQ(out.text(), "CPGMOutput::isKeyActive: cannot find key 0 in stack!\n");
    }
    for (uint32_t bad : {2u, 0x80000000u}) {
        testsupport::StdoutCapture out;
        record.setAvatar(bad);
        EXPECT_EQ(out.text(), "Unknown CPGMOutput avatar (" + std::to_string(bad) + ")\n");
        EXPECT_EQ(record.getAvatar(), 1u);
    }
    EXPECT_EQ(record.getKey(2, 0), 0u);
    EXPECT_EQ(record.getKey(0, 6), 0u);
    EXPECT_FALSE(record.isLayerActive(0, 6));
    EXPECT_EQ(record.getBkgdSelect(2), 0u);
    record.resetKeyTables();
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(record.getKey(1, i), i);
        EXPECT_EQ(record.isLayerActive(1, i), i < 4);
    }
    EXPECT_EQ(record.getBkgdSelect(1), 4u);
    EXPECT_FALSE(record.isBkgdSelectValid(1));
}

TEST(PGMOutput, ResolvePreviewSide)
{
    struct Row {
        const char* name;
        bool cursor, show, hold;
        bool keyOn;
        bool previewActive, programActive;
        uint32_t previewBkgd;
    };
    // Key 2 at layer 2 carries the flag; the program background is B (1).
    const Row rows[] = {
        {"none", false, false, false, false, false, true, 0},
        {"show", false, true, false, false, true, false, 4},
        {"show, key on", false, true, false, true, true, true, 4},
        {"hold", false, false, true, false, true, false, 1},
        {"cursor beats show", true, true, false, false, true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPGMOutput record(nullptr);
        record.fillFromPriorities(0x543210, 0x543210);
        for (uint32_t i = 0; i < 6; ++i) record.setLayer(0, i, true);
        record.setBkgdSelect(0, 1, true);
        record.setBkgdSelect(1, 0, true);
        record.setKeyFlags(2, row.hold, row.show, row.cursor, row.keyOn);
        // Another key's show-key-on is ignored while a cursor is set.
        if (row.cursor) record.setKeyFlags(4, false, true, false, false);
        record.resolvePreviewSide();
        EXPECT_EQ(record.isLayerActive(1, 2), row.previewActive);
        EXPECT_EQ(record.isLayerActive(0, 2), row.programActive);
        EXPECT_EQ(record.getBkgdSelect(1), row.previewBkgd);
        EXPECT_TRUE(record.isBkgdSelectValid(1));
        if (row.cursor) {
            EXPECT_FALSE(record.isLayerActive(1, 4));
        }
    }
}

TEST_F(ModeFixture, RebuildFromEnableListsLeavesLayersFourAndFiveOut)
{
    key(0).setKeyOn(true);
    key(0).setValue(1.0f);
    transition().getPgmOutKeyEnables(3)->getMaskParam().set(uint16_t(63 & ~1u));
    mode().rebuildFromEnableLists(0);
    for (int s = 0; s < 4; ++s) {
        for (uint32_t i = 0; i < 6; ++i) {
            const bool expected = i < 4 && !(s == 3 && i == 0);
            EXPECT_EQ(record(s).isLayerActive(0, i), expected) << s << "/" << i;
            EXPECT_EQ(record(s).isLayerActive(1, i), expected) << s << "/" << i;
        }
        EXPECT_EQ(record(s).getBkgdSelect(0), 4u);
        EXPECT_FALSE(record(s).isBkgdSelectValid(1));
    }
    EXPECT_TRUE(record(0).getKeyOnFlag(0));
    EXPECT_EQ(key(0).getAirState(), 2);
    // Partition 1 is not served by the base's outputs: nothing changes.
    record(0).setBkgdSelect(0, 0, true);
    mode().rebuildFromEnableLists(1);
    EXPECT_EQ(record(0).getBkgdSelect(0), 0u);
}

// ---- the key-enable lists ----

TEST_F(ModeFixture, KeyEnableListsInTheRegistry)
{
    for (uint32_t p = 0; p < 2; ++p) {
        for (uint32_t s = 0; s < 4; ++s) {
            CMEPgmOutKeyEnableList* list = me.getTransition(p)->getPgmOutKeyEnables(s);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getMask(), 63);
            EXPECT_STREQ(list->getName(), "CMEPgmOutKeyEnableList");
            EXPECT_EQ(list->getRegName(), "MePgmOutKeyEnables");
            EXPECT_EQ(list->getDID(), CDeviceID::makePGMOutputID(me.getPartition(p)->getDID(), s));
        }
    }
    EXPECT_EQ(transition().getPgmOutKeyEnables(4), nullptr);
    EXPECT_EQ(transition().getPgmOutKeyMask(4), 0);
    // A panel set through the M/E's registry: 70 is limited to 63, and only
    // the list addressed changes.
    const CDeviceID did = transition().getPgmOutKeyEnables(2)->getDID();
    CParam* param = me.getObjMap().getAppParamObject(kPIDMEPgmOutKeyEnables, did.getIDValue(), 0);
    ASSERT_NE(param, nullptr);
    CPISetData set(kPIDMEPgmOutKeyEnables, did.getIDValue(), kSetCmdAbs, false);
    set.setUInt16(5);
    param->setAbs(&set);
    EXPECT_EQ(transition().getPgmOutKeyMask(2), 5);
    EXPECT_EQ(transition().getPgmOutKeyMask(1), 63);
    set.setUInt16(70);
    param->setAbs(&set);
    EXPECT_EQ(transition().getPgmOutKeyMask(2), 63);
}

TEST(MEPgmOutKeyEnableList, RegistersTextAndXml)
{
    ObjMap registry;
    CEMemPageStore pages;
    CMEPgmOutKeyEnableList a(CDeviceID(0x3A000001u), nullptr, registry, kPIDMEPgmOutKeyEnables);
    CMEPgmOutKeyEnableList b(CDeviceID(0x3A000011u), nullptr, registry, kPIDMEPgmOutKeyEnables);
    a.attach(pages);
    b.attach(pages);
    // Learn 5 and 9 into register 5, then recall it after other values.
    const CEMemReg reg{5, 0};
    a.getMaskParam().set(5);
    b.getMaskParam().set(9);
    a.learnRegister(CEMemLearnRequest::learn(reg, false));
    b.learnRegister(CEMemLearnRequest::learn(reg, false));
    a.getMaskParam().set(63);
    b.getMaskParam().set(63);
    a.recallRegister(reg);
    b.recallRegister(reg);
    EXPECT_EQ(a.getMask(), 5);
    EXPECT_EQ(b.getMask(), 9);

    // Register XML: each list's own "RegParam" of register 5, read back
    // into each list independently.
    CNVXmlDoc::instance().newDocument("Reg");
    pugi::xml_node root = CNVXmlDoc::instance().getRoot().node();
    CNVXmlNodeRef nodeA(root.append_child("A")), nodeB(root.append_child("B"));
    const CRegisterTarget savedTarget = gRegisterTarget;
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(5, 0, 0);
    a.writeRegisterXml(nodeA);
    b.writeRegisterXml(nodeB);
    std::ostringstream xml;
    root.print(xml, "", pugi::format_raw);
    EXPECT_NE(xml.str().find("<A><RegParam"), std::string::npos) << xml.str();
    EXPECT_NE(xml.str().find(">9</RegParam></B>"), std::string::npos) << xml.str();
    a.getMaskParam().set(1);
    a.learnRegister(CEMemLearnRequest::learn(reg, false));
    b.learnRegister(CEMemLearnRequest::learn(reg, false));
    b.readRegisterXml(nodeB);
    a.readRegisterXml(nodeA);
    gRegisterTarget = savedTarget;
    CNVXmlDoc::instance().close();
    a.recallRegister(reg);
    b.recallRegister(reg);
    EXPECT_EQ(a.getMask(), 5);
    EXPECT_EQ(b.getMask(), 9);

    // Text (live values, as copy/swap writes them): the value and a line
    // feed; the read skips the rest of the line.
    gRegStreamContext.mLive = 1;
    a.getMaskParam().set(12);
    std::ostringstream text;
    a.writeText(text);
    EXPECT_EQ(text.str(), "12\n");
    std::istringstream in("33 extra\n7\n");
    EXPECT_TRUE(b.readText(in));
    EXPECT_EQ(b.getMask(), 33);
    EXPECT_TRUE(b.readText(in));
    EXPECT_EQ(b.getMask(), 7);
    std::istringstream bad("x\n");
    EXPECT_FALSE(b.readText(bad));
    EXPECT_EQ(b.getMask(), 7);
    gRegStreamContext = CRegisterTarget();
}

// ---- through the running program ----

TEST(MEModeInTheTree, ButtonsAndFieldStepsThroughTheRoot)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    // Switching on any field: the process's field count and last reference
    // are whatever earlier tests left, and a cut on an interlaced reference
    // waits for the dominant field.
    root->getSystemConfig()->getSystemOptions().setFieldDominance(3);
    CFrFeatureME* me = root->getME(2);
    ASSERT_NE(me, nullptr);
    CMainRamp& ramp = *me->getMainRamp(0);
    auto event = [&](uint16_t id) {
        std::unique_ptr<CpiEventData> data = streamedEvent(id, ramp.getDID());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mRouteLocal = 1;
        msg.mTargetFID = me->getFrameID();
        msg.mTargetDID = ramp.getDID();
        msg.mDataType = kMsgDataEventData;
        msg.mEventData = data.get();
        return root->deliver(msg);
    };
    EXPECT_EQ(event(84), uint32_t(kIOCEventSuccess));
    EXPECT_EQ(ramp.getPstBlk().getState(), kArmed);
    EXPECT_EQ(event(68), uint32_t(kIOCEventSuccess));
    root->runMEModes();
    EXPECT_EQ(ramp.getPstBlk().getState(), kBlack);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(me->getPgmOutput(s)->getBkgdSelect(0), 4u) << s;
    EXPECT_EQ(me->getCurrentMode()->getBkgdAirState(0), 1);
    // The other M/Es were stepped too and are untouched.
    EXPECT_EQ(root->getME(0)->getMainRamp(0)->getPstBlk().getState(), kOff);
    EXPECT_TRUE(root->getME(0)->getPgmOutput(0)->isBkgdSelectValid(0));
}

// Cut events from a panel thread against the field steps of the field
// task: both run under the M/E's mutex (checked under ThreadSanitizer).
using MEModeThreads = ModeFixture;
TEST_F(MEModeThreads, CutEventsAgainstTheFieldSteps)
{
    constexpr int kEvents = 300;
    std::atomic<bool> done{false};
    std::thread panel([&] {
        for (int i = 0; i < kEvents; ++i) {
            sendToMain(68);
            sendToKey(68, i % 6, {uint8_t(i)});
        }
        done = true;
    });
    // Inside the field's hold no cut can land between the step that ends a
    // transition and the look at its machine.
    int fields = 0, endsSeen = 0;
    while (!done.load() || fields < 10) {
        ASSERT_TRUE(me.getMutex().wait(INFINITE));
        me.fieldRoutine();
        if (main().getAutoSM().isEndOfTransition()) ++endsSeen;
        me.getMutex().unlock();
        ++fields;
    }
    EXPECT_EQ(endsSeen, 0);
    panel.join();
    me.fieldRoutine();
    uint32_t cuts = 0;
    for (int k = 0; k < 6; ++k) cuts += key(k).getCutPresses();
    EXPECT_EQ(cuts, uint32_t(kEvents));
    EXPECT_EQ(mode().getEventCount(), uint32_t(2 * kEvents));
    EXPECT_EQ(main().getAutoSM().getState(), MainAutoSM::kInSync);
}

}  // namespace
