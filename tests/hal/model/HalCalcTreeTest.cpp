// The hardware model over the application's real M/E features: the boards'
// state machines, the hold-off, the program outputs and the complex wipes
// as they reach the register images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/transform/TEPool.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

using W = CFrFeatureComplexWipe;
constexpr int kMixer = 23, kMixer2 = 24, kWipe0 = 28, kWipe1 = 29;

// Boards the test fits and pulls.
struct Boards : IMEBoardConfig {
    bool me[5] = {};
    bool expander[5] = {};
    bool eDPM = false;
    bool isMEBoardConfigured(int16_t id) override { return id >= 0 && id < 5 && me[id]; }
    bool isInputExpanderConfigured(int16_t id) override { return id >= 0 && id < 5 && expander[id]; }
    bool isOptionSlotMEBoardConfigured() override { return eDPM; }
};

// A chassis board whose state a test sets.
struct SlotBoard : CFrameBoard {
    using CFrameBoard::CFrameBoard;
    void markOK(bool ok) { mOK = ok; }
};

class HalCalcTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::StdoutCapture quiet;
        mRoot.reset(new CSysResourceMgr());
        mCalc.reset(new HalCalc(mRoot.get()));
        mCalc->setBoardConfig(&mBoards);
    }
    void TearDown() override
    {
        mCalc.reset();
        initDestinationTable(nullptr, nullptr);
    }
    std::string fields(int n)
    {
        testsupport::StdoutCapture out;
        for (int i = 0; i < n; ++i) mCalc->doField();
        return out.text();
    }
    CFrFeatureME& me(int16_t id) { return *mRoot->getME(id); }
    uint16_t word(int service, uint16_t board, uint32_t byte) { return imagewords::word(mPort, service, board, byte); }
    // Lane n's E5 and E6 mode words of M/E 1's board (board 1).
    // Every word of M/E 1's board's windows of the services.
    std::vector<uint16_t> windows(std::initializer_list<int> services)
    {
        std::vector<uint16_t> out;
        for (int s : services) {
            const std::vector<uint16_t> w = mPort.window(s, 1);
            out.insert(out.end(), w.begin(), w.end());
        }
        return out;
    }
    std::vector<uint16_t> mixWords(uint32_t n)
    {
        const int service = n < 2 ? kWipe0 : kWipe1;
        const uint32_t lane = 2 * (n % 2);
        return {word(service, 1, 460 + lane + 12), word(service, 1, 476 + lane + 12)};
    }

    FakeMeBoardPort mPort;
    testsupport::TempDrive mDrive;
    Boards mBoards;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<HalCalc> mCalc;
};

TEST_F(HalCalcTree, MEIdentifiersToIndexes)
{
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {4, 4}, {10, 5}, {5, -1}, {6, -1}, {7, -1},
                                                    {8, -1}, {9, -1}, {11, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(HalCalc::meIdToIndex(c.first), c.second) << c.first;
}

// The system options' ancillary-data switch reaches each M/E's program
// output fields at the next field: on (the factory setting) they carry the
// partition the output follows, off they read 4.
TEST_F(HalCalcTree, TheAncillaryDataOptionReachesTheOutputFields)
{
    const auto field0 = [&] { return (word(kMixer, 1, 192) >> 3) & 7; };
    fields(1);
    EXPECT_EQ(field0(), 0);
    CPISetData off(kPIDVideoSettingsSelectAncDataOn, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, false);
    off.setBool(false);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mPID = kPIDVideoSettingsSelectAncDataOn;
    msg.mTargetDID = CSystemConfig::deviceID();
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &off;
    {
        testsupport::StdoutCapture quiet;
        mRoot->getSystemConfig()->processMsg(msg);
    }
    ASSERT_FALSE(mRoot->getSystemConfig()->getSystemOptions().getSelectAncDataOn());
    fields(1);
    EXPECT_EQ(field0(), 4);
}

// A board pulled from slot C is reported once; the M/E's outputs show 99
// from then on, and plugged back it is usable again.
TEST_F(HalCalcTree, BoardsComeAndGoThroughTheStateMachine)
{
    mBoards.me[1] = true;
    std::string out = fields(1);
    EXPECT_EQ(testsupport::occurrences(out, " + slot C (ME 2) has ME board configured\n"), 1u) << out;
    EXPECT_TRUE(me(1).isPresent());
    EXPECT_EQ(mRoot->checkMESource(115), 115);

    mBoards.me[1] = false;
    out = fields(3);
    EXPECT_EQ(testsupport::occurrences(out, " - slot C (ME 2) lost ME board (not configured)\n"), 1u) << out;
    EXPECT_FALSE(me(1).isPresent());
    EXPECT_EQ(mRoot->checkMESource(115), 99);

    mBoards.me[1] = true;
    EXPECT_EQ(testsupport::occurrences(fields(1), " + slot C (ME 2) has ME board configured\n"), 1u);
    EXPECT_TRUE(me(1).isPresent());

    // An input expander is fitted but its M/E is not usable.
    mBoards.expander[2] = true;
    EXPECT_EQ(testsupport::occurrences(fields(1), " + slot D (ME 3) has IOX board configured\n"), 1u);
    EXPECT_FALSE(me(2).isPresent());
    EXPECT_EQ(mCalc->getBoardState(2), 2);
}

// Without a test's boards the machines ask the chassis, whose slots are read
// once a field: a board fitted, pulled or swapped between fields is
// followed in the next one, every slot's as its own, and each arrival and
// loss is reported once.
TEST_F(HalCalcTree, TheChassisSlotsAreReadAfreshEachField)
{
    sim::FrameHardware hw;
    hw.install();
    CCorvantaChassis::sNoBoardImages = true;
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    mCalc->setBoardConfig(nullptr);
    // M/E 1 sits in chassis slot 4, the eDPM in the option slot 6; the
    // version tells an M/E board from an input expander.
    const CBoardTypeInfo meRow = {0x31, 0x4F, 0, "Board", nullptr, nullptr};
    const CBoardTypeInfo expanderRow = {0x31, 0x50, 0, "Board", nullptr, nullptr};
    SlotBoard meBoard({0, 4}), expander({0, 4}), eDPM({0, 6});
    meBoard.setBoardTypeInfo(&meRow, nullptr);
    expander.setBoardTypeInfo(&expanderRow, nullptr);
    eDPM.setBoardTypeInfo(&meRow, nullptr);
    for (SlotBoard* b : {&meBoard, &expander, &eDPM}) b->markOK(true);
    const auto fit = [&](uint16_t slot, SlotBoard& board, uint8_t version) {
        hw.boards.plug(slot, 0x31, version);
        chassis->assignToSlot(slot, &board);
    };
    const auto pull = [&](uint16_t slot) {
        chassis->removeSlotAssignment(slot);
        hw.boards.unplug(slot);
    };
    const std::string hasME = " + slot C (ME 2) has ME board configured\n";
    const std::string lostME = " - slot C (ME 2) lost ME board (not configured)\n";
    const std::string hasIOX = " + slot C (ME 2) has IOX board configured\n";
    const std::string lostIOX = " - slot C (ME 2) lost IOX board (not configured)\n";
    const std::string hasEDPM = " + slot O (eDPM) has eDPM board configured\n";
    const std::string lostEDPM = " - slot O (eDPM) lost eDPM board (not configured)\n";

    fields(1);
    EXPECT_EQ(mCalc->getBoardState(1), 0);
    EXPECT_FALSE(me(1).isPresent());

    fit(4, meBoard, 0x4F);
    std::string out = fields(1);
    EXPECT_EQ(mCalc->getBoardState(1), 1);
    EXPECT_TRUE(me(1).isPresent());
    EXPECT_EQ(mCalc->getBoardState(5), 0);
    EXPECT_EQ(testsupport::occurrences(out, hasME), 1u) << out;

    // Pulled, and the eDPM fitted, between two fields.
    pull(4);
    fit(6, eDPM, 0x4F);
    out = fields(1);
    EXPECT_EQ(mCalc->getBoardState(1), 0);
    EXPECT_FALSE(me(1).isPresent());
    EXPECT_EQ(mCalc->getBoardState(5), 3);
    EXPECT_TRUE(me(10).isPresent());
    EXPECT_EQ(testsupport::occurrences(out, lostME), 1u) << out;
    EXPECT_EQ(testsupport::occurrences(out, hasEDPM), 1u) << out;

    // An input expander in the M/E board's place.
    fit(4, expander, 0x50);
    out = fields(1);
    EXPECT_EQ(mCalc->getBoardState(1), 2);
    EXPECT_FALSE(me(1).isPresent());
    EXPECT_EQ(testsupport::occurrences(out, hasIOX), 1u) << out;

    // The expander swapped for the M/E board and the eDPM pulled: the
    // losses in one field, the M/E board found in the next.
    pull(4);
    fit(4, meBoard, 0x4F);
    pull(6);
    out = fields(1);
    EXPECT_EQ(mCalc->getBoardState(1), 0);
    EXPECT_EQ(mCalc->getBoardState(5), 0);
    EXPECT_FALSE(me(10).isPresent());
    EXPECT_EQ(testsupport::occurrences(out, lostIOX), 1u) << out;
    EXPECT_EQ(testsupport::occurrences(out, lostEDPM), 1u) << out;
    out = fields(2);
    EXPECT_EQ(mCalc->getBoardState(1), 1);
    EXPECT_TRUE(me(1).isPresent());
    EXPECT_EQ(testsupport::occurrences(out, hasME), 1u) << out;
    EXPECT_EQ(testsupport::occurrences(out, lostIOX) + testsupport::occurrences(out, lostEDPM), 0u) << out;

    chassis->removeSlotAssignment(4);
    chassis->removeSlotAssignment(6);
    chassis.reset();
    CCorvantaChassis::sNoBoardImages = false;
}

TEST_F(HalCalcTree, TheEDPMsStateMachine)
{
    mBoards.eDPM = true;
    EXPECT_EQ(testsupport::occurrences(fields(1), " + slot O (eDPM) has eDPM board configured\n"), 1u);
    EXPECT_TRUE(me(10).isPresent());
    EXPECT_EQ(mCalc->getBoardState(5), 3);
    mBoards.eDPM = false;
    mCalc->setBoardState(5, 7);
    EXPECT_EQ(testsupport::occurrences(fields(1), "Unknown board state (7) for eDPM 1\n"), 1u);
    EXPECT_EQ(mCalc->getBoardState(5), 0);
    const std::string after = fields(1);
    EXPECT_EQ(testsupport::occurrences(after, "eDPM"), 0u) << after;
}

// Keyer 1 at opacity 0.5 with its key on: 512 in the program words; an
// M/E holding off for three fields is calculated in the fourth.
TEST_F(HalCalcTree, AHeldOffMEIsCalculatedInTheFourthField)
{
    CFrFeatureKeyer& keyer = *me(0).getKeyer(0);
    keyer.getKeyRamp().setValue(1.0f);
    keyer.getOpacityParam().set(0.5f);
    me(0).getRecallHold().store(3);
    for (int field = 1; field <= 3; ++field) {
        fields(1);
        EXPECT_EQ(word(kMixer, 1, 160), 0) << field;
    }
    fields(1);
    EXPECT_EQ(word(kMixer, 1, 160), 512);
    EXPECT_EQ(word(kMixer, 1, 152), 512);
    // Normal mode: the program words only; mode 1 writes the preview's too.
    EXPECT_EQ(word(kMixer2, 1, 132), 0);
    me(0).setModeChecked(1);
    ASSERT_EQ(me(0).getModeParam().get(), 1);
    fields(1);
    EXPECT_EQ(word(kMixer2, 1, 132), 512);
    EXPECT_EQ(word(kMixer2, 1, 124), 512);
}

// The transition of output 0 by the main ramp's type and position.
TEST_F(HalCalcTree, TheOutputsTransitionByTheRamp)
{
    CMainRamp& ramp = *me(0).getMainRamp(0);
    struct Case {
        uint16_t type;
        float position;
        std::vector<uint16_t> words;
    };
    // Below one step of 1/1024 a wipe is a mix.
    const std::vector<Case> cases = {{0, 0.25f, {0x2300, 0x2100}}, {0, 1.0f, {0x2000, 0x2400}},
                                     {1, 0.0009f, {0x2400, 0x2000}}};
    for (const Case& c : cases) {
        ramp.setTransitionType(c.type);
        ramp.setValue(c.position);
        fields(1);
        EXPECT_EQ(mixWords(0), c.words) << c.type << " " << c.position;
    }
    // The eDPM's second preview is always 1; M/E 1's is its parameter.
    EXPECT_EQ(word(kMixer2, 4, 122), 1);
    EXPECT_EQ(word(kMixer2, 1, 122), uint16_t(me(0).getSecondPreview().get()));
}

// Each output's mix flag (bit 0 of mixer words 192 and 194) is set while its
// partition's transition is under way, and its state flag while preset
// black is armed, as the M/E's field step leaves them.
TEST_F(HalCalcTree, TheMixFlagFollowsTheOutputsTransition)
{
    CFrFeatureME& m = me(0);
    CMainRamp& primary = *m.getMainRamp(0);
    m.getPgmOutput(1)->setOutputWord(1);  // output 1 follows the secondary partition
    const auto flags = [&] {
        m.updatePgmOutputFlags();
        fields(1);
        return std::vector<int>{word(kMixer, 1, 192) & 1, word(kMixer, 1, 194) & 1};
    };
    for (float position : {0.0f, 0.25f, 0.99f, 1.0f}) {
        primary.setValue(position);
        const int under = position > 0.0f && position < 1.0f ? 1 : 0;
        EXPECT_EQ(flags(), (std::vector<int>{under, 0})) << position;
    }
    m.getMainRamp(1)->setValue(0.5f);
    primary.setValue(0.0f);
    EXPECT_EQ(flags(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(m.getPgmOutput(0)->getStateFlag());
}

// Output fields 4 (bits 6-8 of mixer word 192) and 5 (of word 194): the
// primary partition's state flag for output 0, the flag of the selected
// output's partition (2 + the flag on the secondary) for field 5; an
// output's own state flag turns its field's partition flags off.
TEST_F(HalCalcTree, OutputFieldsFourAndFiveTakeThePartitionsStateFlags)
{
    CFrFeatureME& m = me(0);
    struct Case {
        bool back0, back1;
        bool held0;
        uint16_t selected;
        bool secondary, heldSelected;
        int field4, field5;
    };
    const Case cases[] = {
        {false, false, false, 0, false, false, 0, 0}, {true, false, false, 0, false, false, 1, 1},
        {true, false, true, 0, false, true, 0, 0},    {false, true, false, 2, true, false, 0, 3},
        {true, true, false, 2, true, true, 1, 2},     {true, true, true, 1, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        m.getPartition(0)->getTETransform().getTransformState()->mBackFacing = c.back0;
        m.getPartition(1)->getTETransform().getTransformState()->mBackFacing = c.back1;
        for (int k = 0; k < 4; ++k) {
            m.getPgmOutput(k)->setOutputWord(0);
            m.getPgmOutput(k)->setStateFlag(false);
        }
        m.getPgmOutput(0)->setStateFlag(c.held0);
        m.setSelectedPgmOutput(c.selected);
        m.getPgmOutput(c.selected)->setOutputWord(c.secondary ? 1 : 0);
        if (c.heldSelected) m.getPgmOutput(c.selected)->setStateFlag(true);
        fields(1);
        EXPECT_EQ((word(kMixer, 1, 192) >> 6) & 7, c.field4);
        EXPECT_EQ((word(kMixer, 1, 194) >> 6) & 7, c.field5);
    }
}

// A background's send left on internal bus 3 without its engine (a raw
// store, as a restored state leaves it) asks for engine 2 through the TE
// manager's handler, and holds it from the field after; the allocation's
// report finds the send on that bus.
TEST_F(HalCalcTree, ABackgroundsEffectsSendGetsTheEngineOfItsBus)
{
    CResourceAllocator* table = mRoot->getTEAllocator();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(mRoot->getTEManager(), nullptr);
    CFrFEffectsSend& send = me(0).getBkgd(2)->getEffectsSend();
    const uint32_t c = table->findConnection(send.getDID());
    ASSERT_NE(c, CResourceAllocator::kNoConnection);
    ASSERT_NE(table->getConnection(c).engine, 2u);
    send.getOnParam().set(true);
    send.getSignalParam().set(0);
    send.getInternalBusParam().set(3);
    fields(3);
    EXPECT_EQ(table->getConnection(c).engine, 2u);
    EXPECT_TRUE(send.isOn());
    EXPECT_EQ(send.getInternalBus(), 3);
}

// A transition wipe whose source names no complex wipe (3) draws pattern
// 3: the edge the block writes for pattern 3 is already there.
TEST_F(HalCalcTree, AWipeSourceOfNoComplexWipeUsesPattern3)
{
    CMainRamp& ramp = *me(0).getMainRamp(0);
    ramp.setTransitionType(1);
    ramp.setValue(0.5f);
    CFrFeatureTransWipe& wipe = *me(0).getTransition(0)->getTransWipe(0);
    wipe.getTransitionSource().set(3);
    me(0).getComplexWipe(0)->shortParam(W::kPattern)->set(7);
    fields(1);
    const std::vector<uint16_t> before = windows({kWipe0, kWipe1});
    const int16_t b = wipe.getWashGen().getWashSource().get();
    const int32_t borderPattern = b == 1 ? 7 : 3;
    mCalc->wipesBlock(0).setBorderWipe(0, 0.5f, 3, 3, uint32_t(wipe.getDirection().get()),
                                       wipe.getBorderOn().get() ? wipe.getBorderWidth().get() : 0.0f,
                                       wipe.getSoftnessOn().get() ? wipe.getGainSoftness().get() : 0.0f,
                                       wipe.getBorderOn().get() ? wipe.getBorderSoftnessSymmetry().get() : 0.0f,
                                       wipe.getBorderOn().get() ? wipe.getBorderOffset().get() : 0.0f, uint32_t(b),
                                       borderPattern, wipe.getWashGen().getGainSoftness().get(),
                                       wipe.getWashGen().getClipSize().get());
    EXPECT_EQ(windows({kWipe0, kWipe1}), before);
    // The same call with the complex wipe's pattern changes the edge.
    mCalc->wipesBlock(0).setBorderWipe(0, 0.5f, 3, 7, 0, 0, 0, 0, 0, uint32_t(b), borderPattern, 0, 0);
    EXPECT_NE(windows({kWipe0, kWipe1}), before);
}

// Rotation mode 1 at 50 fields a second and 0.25 turns a second adds 0.005
// each field and stays within one turn however long it runs.
TEST_F(HalCalcTree, RotationMode1KeepsWithinOneTurn)
{
    CReferenceStatus record;
    record.mStandard = 1;
    record.mFrameRate = 50;
    mCalc->setVideoStandard(record);
    fields(1);
    ASSERT_EQ(mCalc->getFrameRate(), 50u);
    W& wipe = *me(0).getComplexWipe(0);
    wipe.boolParam(W::kRotationOn)->set(true);
    wipe.shortParam(W::kRotationMode)->set(1);
    wipe.floatParam(W::kRotationSpeed)->set(0.25f);
    mCalc->calcComplexWipe(0, 0);
    EXPECT_FLOAT_EQ(mCalc->rotationAccumulator(0, 0), 0.005f);
    for (int i = 0; i < 1000000; ++i) mCalc->calcComplexWipe(0, 0);
    const float turn = mCalc->rotationAccumulator(0, 0);
    EXPECT_LT(turn, 1.0f);
    EXPECT_GE(turn, 0.0f);
    mCalc->calcComplexWipe(0, 0);
    EXPECT_NEAR(std::fmod(mCalc->rotationAccumulator(0, 0) - turn + 1.0f, 1.0f), 0.005f, 1e-4f);
    // Rotation off clears it.
    wipe.boolParam(W::kRotationOn)->set(false);
    mCalc->calcComplexWipe(0, 0);
    EXPECT_EQ(mCalc->rotationAccumulator(0, 0), 0.0f);
}

// Lane n's words from the start of the pattern generators to the edges
// (lanes 0 and 1 interleave in one image, 2 and 3 in the other).
static std::vector<uint16_t> laneWords(FakeMeBoardPort& port, uint32_t n)
{
    std::vector<uint16_t> out;
    for (uint32_t byte = 28 + 2 * (n % 2); byte < 380; byte += 4)
        out.push_back(imagewords::word(port, n < 2 ? kWipe0 : kWipe1, 1, byte));
    return out;
}

// Modulation locked, so that no phase counter moves between the lanes.
static void lockModulation(W& wipe)
{
    wipe.shortParam(W::kModulationType)->set(3);
    wipe.boolParam(W::kModulationHorzLockOn)->set(true);
    wipe.boolParam(W::kModulationVertLockOn)->set(true);
}

// Without split lanes 2 and 3 carry complex wipes 0 and 1; in split their
// own wipes 2 and 3, driven by the second partition's transition.
TEST_F(HalCalcTree, LanesTwoAndThreeMirrorWithoutSplit)
{
    for (int w = 0; w < 4; ++w) {
        lockModulation(*me(0).getComplexWipe(w));
        me(0).getComplexWipe(w)->shortParam(W::kPattern)->set(int16_t(5 + w));
        me(0).getComplexWipe(w)->floatParam(W::kPositionerHoriz)->set(float(w));
    }
    fields(1);
    EXPECT_EQ(laneWords(mPort, 2), laneWords(mPort, 0));
    EXPECT_EQ(laneWords(mPort, 3), laneWords(mPort, 1));
    EXPECT_NE(laneWords(mPort, 1), laneWords(mPort, 0));
    me(0).setModeChecked(3);
    ASSERT_EQ(me(0).getModeParam().get(), 3);
    fields(1);
    EXPECT_NE(laneWords(mPort, 2), laneWords(mPort, 0));
    EXPECT_NE(laneWords(mPort, 3), laneWords(mPort, 1));
}

// A transition wipe of source 5 half way: without split lane 2 shows
// complex wipe 0 at that position (as lane 0 does for source 1); in split
// only the second partition's source 5 moves lane 2.
TEST_F(HalCalcTree, Source5DrivesLaneTwo)
{
    // The positioner follows the position: the lane's words show it.
    for (int w = 0; w < 4; ++w) {
        lockModulation(*me(0).getComplexWipe(w));
        me(0).getComplexWipe(w)->shortParam(W::kPositionerMode)->set(2);
        me(0).getComplexWipe(w)->floatParam(W::kPositionerHoriz)->set(8.0f);
    }
    CMainRamp& ramp = *me(0).getMainRamp(0);
    ramp.setTransitionType(1);
    ramp.setValue(0.5f);
    CFrFeatureTransWipe& wipe = *me(0).getTransition(0)->getTransWipe(0);
    wipe.getDirection().set(0);
    wipe.getTransitionSource().set(1);
    mCalc->calcComplexWipe(0, 0);
    const std::vector<uint16_t> wipe0Half = laneWords(mPort, 0);
    wipe.getTransitionSource().set(5);
    mCalc->calcComplexWipe(0, 0);
    mCalc->calcComplexWipe(0, 2);
    EXPECT_NE(laneWords(mPort, 0), wipe0Half);
    EXPECT_EQ(laneWords(mPort, 2), wipe0Half);

    me(0).setModeChecked(3);
    ASSERT_EQ(me(0).getModeParam().get(), 3);
    CMainRamp& second = *me(0).getMainRamp(1);
    second.setTransitionType(1);
    second.setValue(0.0f);
    CFrFeatureTransWipe& secondWipe = *me(0).getTransition(1)->getTransWipe(0);
    secondWipe.getDirection().set(0);
    secondWipe.getTransitionSource().set(5);
    mCalc->calcComplexWipe(0, 2);
    const std::vector<uint16_t> still = laneWords(mPort, 2);
    second.setValue(0.5f);
    mCalc->calcComplexWipe(0, 2);
    EXPECT_NE(laneWords(mPort, 2), still);
    // The first partition's transition no longer reaches it.
    ramp.setValue(0.9f);
    const std::vector<uint16_t> moved = laneWords(mPort, 2);
    mCalc->calcComplexWipe(0, 2);
    EXPECT_EQ(laneWords(mPort, 2), moved);
}

// The third layer word of output 0: equal sides name their keyer with
// flag 1; unequal ones name nothing (7) unless a type-101 mix shows the
// side that is on (value 6, flag 1).
TEST_F(HalCalcTree, LayerWordsOfEqualAndUnequalSides)
{
    CPGMOutput& output = *me(0).getPgmOutput(0);
    CMainRamp& ramp = *me(0).getMainRamp(0);
    struct Case {
        uint16_t type;
        uint32_t k0, k1;
        bool on0, on1;
        uint16_t keyer, value;
        bool x, flag;
    };
    const std::vector<Case> cases = {
        {0, 2, 2, true, true, 2, 2, false, true},   {0, 2, 2, false, false, 2, 2, true, true},
        {0, 2, 3, true, false, 7, 2, false, false}, {101, 2, 3, true, false, 2, 6, false, true},
        {101, 2, 3, false, true, 3, 6, false, true},
    };
    for (const Case& c : cases) {
        // Type 101 comes from the first user transition map.
        ramp.getUserMap(0)->getUserTransitionType().set(c.type);
        ramp.setTransitionType(c.type == 101 ? 5 : c.type);
        ASSERT_EQ(ramp.getRampInfo(), c.type);
        ramp.setValue(0.5f);
        output.setEntry(0, 0, c.k0, c.on0);
        output.setEntry(1, 0, c.k1, c.on1);
        fields(1);
        const std::vector<uint16_t> before = windows({kMixer, kMixer2});
        mCalc->mixerBlock(0).setLayerWordsC(0, 0, c.keyer, c.value, c.x, c.flag);
        EXPECT_EQ(windows({kMixer, kMixer2}), before) << c.type << " " << c.k0 << c.on0 << " " << c.k1 << c.on1;
        mCalc->mixerBlock(0).setLayerWordsC(0, 0, c.keyer, c.value, c.x, !c.flag);
        EXPECT_NE(windows({kMixer, kMixer2}), before);
    }
}

// Positioner mode 2 at the end of the wipe (a reversed wipe at its start)
// puts the pattern at the centre: the same words as positioner mode 0.
TEST_F(HalCalcTree, PositionerMode2AtTheEndCentres)
{
    CMainRamp& ramp = *me(0).getMainRamp(0);
    ramp.setTransitionType(1);
    ramp.setValue(0.0f);
    CFrFeatureTransWipe& transition = *me(0).getTransition(0)->getTransWipe(0);
    transition.getTransitionSource().set(1);
    transition.getDirection().set(1);
    W& wipe = *me(0).getComplexWipe(0);
    lockModulation(wipe);
    wipe.floatParam(W::kPositionerHoriz)->set(8.0f);
    wipe.floatParam(W::kPositionerVert)->set(-6.0f);
    std::vector<std::vector<uint16_t>> seen;
    for (int16_t mode : {2, 0, 1}) {
        wipe.shortParam(W::kPositionerMode)->set(mode);
        mCalc->calcComplexWipe(0, 0);
        seen.push_back(laneWords(mPort, 0));
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[2], seen[1]);
}

// A record naming a keyer outside 0 to 5 is said so, and keyer 0 stands in.
TEST_F(HalCalcTree, AnIllegalKeyerIndexIsReported)
{
    me(0).getPgmOutput(0)->setEntry(1, 0, 9, true);
    const std::string out = fields(1);
    EXPECT_EQ(testsupport::occurrences(out, "CFrFeatureME::CFrFeatureKeyer called with illegal argument 9\n"), 1u)
        << out;
    // Identifiers outside 0 to 4 and 10 calculate nothing.
    const std::vector<uint16_t> before = windows({kMixer, kMixer2, kWipe0, kWipe1});
    for (uint32_t id : {5u, 9u, 11u}) {
        mCalc->calcProgramOutputs(id);
        mCalc->calcComplexWipe(id, 0);
        mCalc->calcTransitionMattes(id, 0);
    }
    EXPECT_EQ(windows({kMixer, kMixer2, kWipe0, kWipe1}), before);
}

}  // namespace
