// The hardware model over the application's real M/E features: the boards'
// state machines, the hold-off, the program outputs and the complex wipes
// as they reach the register images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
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

}  // namespace
