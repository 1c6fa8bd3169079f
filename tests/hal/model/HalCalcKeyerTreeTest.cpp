// The keyers of the application's real M/E features as the hardware model
// calculates them each field: the order of the steps, the key signal, the
// key store, the wipes, mattes, hold, masks, border and colour corrector.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFeatureMatteColor.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
#include "nv/PISetData.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kMixer = 23, kKeyStore = 21, kVp = 26, kWipe0 = 28, kHalfMe = 13;

class HalCalcKeyers : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::StdoutCapture quiet;
        mRoot.reset(new CSysResourceMgr());
        mCalc.reset(new HalCalc(mRoot.get()));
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
    CFrFeatureKeyer& keyer(int k, int16_t me = 0) { return *mRoot->getME(me)->getKeyer(k); }
    CSources& source(uint16_t s) { return *mRoot->getSystemConfig()->getSource(s); }
    // M/E 1's board (board 1).
    uint16_t word(int service, uint32_t byte) { return imagewords::word(mPort, service, 1, byte); }
    std::vector<uint16_t> windows(std::initializer_list<int> services, uint16_t board = 1)
    {
        std::vector<uint16_t> out;
        for (int s : services) {
            const std::vector<uint16_t> w = mPort.window(s, board);
            out.insert(out.end(), w.begin(), w.end());
        }
        return out;
    }
    void sources(CFrFeatureKeyer& k, uint16_t fill, uint16_t key)
    {
        k.getBusGrp().getFillFrontParam().set(fill);
        k.getBusGrp().getCutFrontParam().set(key);
        ASSERT_EQ(k.getVideoSource(), fill);
        ASSERT_EQ(k.getKeySource(), key);
    }
    // Keyer 0's shaped flag as its VP word carries it.
    bool shaped() { return (word(kVp, 164) & 1) == 0; }

    FakeMeBoardPort mPort;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<HalCalc> mCalc;
};

// What the blocks hold at each step of one keyer, so each step's words are
// seen arriving in order.
struct StepRecorder : IKeyerStepObserver {
    struct Seen {
        uint32_t me;
        int position, step;
    };
    std::vector<Seen> seen;
    std::function<void(const Seen&)> atStep;
    void keyerStep(uint32_t me, int position, int step) override
    {
        seen.push_back({me, position, step});
        if (atStep) atStep(seen.back());
    }
};

// Every keyer of M/E 0 to 4 and keyers 0 to 3 of the eDPM run steps 1 to 11
// in order; keyer 0's gain word arrives with step 1 and its corrector words
// with step 10, and positions 4 and 5 and the half M/E write their own
// images only.
TEST_F(HalCalcKeyers, EveryKeyerRunsItsStepsInOrder)
{
    StepRecorder recorder;
    mCalc->setKeyerStepObserver(&recorder);
    CFrFeatureKeyer& k0 = keyer(0);
    k0.getModeParam().set(1);
    k0.getGainParam().set(2.0f);
    CRGBColorCorrectorParams& cc = k0.getColorCorrector().getParams();
    cc.on(kRGBRed).set(true);
    cc.gain(kRGBRed).set(0.5f);
    std::vector<uint16_t> gainWord, redWord;
    recorder.atStep = [&](const StepRecorder::Seen& s) {
        if (s.me != 0 || s.position != 0) return;
        gainWord.push_back(word(kVp, 100));
        redWord.push_back(word(kVp, 128));
    };
    fields(1);
    mCalc->setKeyerStepObserver(nullptr);

    std::vector<std::pair<uint32_t, int>> keyers;
    for (size_t i = 0; i < recorder.seen.size(); ++i) {
        const StepRecorder::Seen& s = recorder.seen[i];
        EXPECT_EQ(s.step, int(i % 11) + 1) << i;
        if (s.step == 1) keyers.push_back({s.me, s.position});
    }
    std::vector<std::pair<uint32_t, int>> want;
    for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u})
        for (int k = 0; k < (me == 10 ? 4 : 6); ++k) want.push_back({me, k});
    EXPECT_EQ(keyers, want);

    const uint16_t gain = CKeyerRegisterBlock::encodeClipGain(0.0f, 2.0f).gain;
    ASSERT_EQ(gainWord.size(), 11u);
    EXPECT_NE(gainWord[0], gain);
    for (int step = 2; step <= 11; ++step) EXPECT_EQ(gainWord[step - 1], gain) << step;
    EXPECT_EQ(redWord[9], 0);
    EXPECT_NE(word(kVp, 128), 0);

    // Keyer 4 lives in the mixer image, the half M/E's keyers in the
    // controller's: a change of either leaves the VP images as they are.
    const std::vector<uint16_t> vp = windows({kVp, 27});
    keyer(4).getModeParam().set(1);
    keyer(4).getGainParam().set(3.0f);
    keyer(2, 4).getModeParam().set(1);
    keyer(2, 4).getGainParam().set(3.0f);
    const std::vector<uint16_t> mixer = windows({kMixer});
    const std::vector<uint16_t> half = windows({kHalfMe}, 0);
    fields(1);
    EXPECT_EQ(windows({kVp, 27}), vp);
    EXPECT_NE(windows({kMixer}), mixer);
    EXPECT_NE(windows({kHalfMe}, 0), half);
}

// The shaped flag by key mode, force shaping, fill = key and the sources'
// input types and shaped switches.
TEST_F(HalCalcKeyers, TheShapedFlag)
{
    struct Case {
        int16_t mode, force;
        bool same;
        int16_t fillType, keyType;
        bool keyShaped, matteFill, shaped;
    };
    const std::vector<Case> cases = {
        {0, 1, false, 0, 0, false, true, false},  {1, 2, true, 2, 2, true, false, true},
        {0, 0, true, 6, 6, false, false, false},  {2, 0, false, 0, 2, false, false, true},
        {0, 0, false, 6, 0, false, false, false}, {0, 0, true, 2, 2, false, false, false},
        {1, 0, true, 0, 0, true, false, false},   {1, 0, true, 0, 0, false, false, true},
        {0, 0, true, 2, 2, true, true, true},     {3, 0, false, 0, 0, true, false, true},
        {3, 0, true, 0, 0, false, false, false},  {3, 0, true, 0, 0, false, true, true},
        {4, 1, true, 6, 6, true, false, true},
    };
    CFrFeatureKeyer& k = keyer(0);
    for (const Case& c : cases) {
        k.getModeParam().set(c.mode);
        k.getForceShapingParam().set(c.force);
        k.getMatteFillParam().set(c.matteFill);
        sources(k, c.same ? 1 : 2, 1);
        source(2).getSourceInputType().getInputTypeParam().set(c.fillType);
        source(1).getSourceInputType().getInputTypeParam().set(c.keyType);
        source(1).getShapedParam().set(c.keyShaped);
        mCalc->calcKeySignal(0, 0);
        EXPECT_EQ(shaped(), c.shaped) << c.mode << " " << c.force << " " << c.same << " " << c.fillType << " "
                                      << c.keyType << " " << c.keyShaped << " " << c.matteFill;
    }
    // A mode the parameter cannot hold is reported and shapes.
    k.getModeParam().setRaw(5);
    k.getForceShapingParam().set(1);
    testsupport::StdoutCapture out;
    mCalc->calcKeySignal(0, 0);
    EXPECT_EQ(testsupport::occurrences(out.text(), "Programming Error: Unknown Keyer Mode\n"), 1u);
    EXPECT_TRUE(shaped());
}

// Mode 3 with reshaping off and a video-processing effect on turns
// reshaping on (counted) before the flag, which follows it; mode 0 with
// the key its own fill and key type 0 selects the fixed level 1.0, 0.0
// inverted.
TEST_F(HalCalcKeyers, ReshapingAndTheFixedKeyLevel)
{
    CFrFeatureKeyer& k = keyer(0);
    sources(k, 1, 1);
    k.getModeParam().set(3);
    CKeyerRegBool& reshaping = k.getChromaKeyer().getKeyReshapingOn();
    ASSERT_FALSE(reshaping.get());
    mCalc->calcKeySignal(0, 0);
    EXPECT_FALSE(shaped());
    k.getVideoProc().posterizeEnable().set(true);
    EXPECT_TRUE(mCalc->needsKeyReshaping(0, 0));
    EXPECT_FALSE(mCalc->needsKeyReshaping(0, 5));
    const uint32_t count = reshaping.getSetCount();
    mCalc->calcKeySignal(0, 0);
    EXPECT_TRUE(reshaping.get());
    EXPECT_EQ(reshaping.getSetCount(), count + 1);
    EXPECT_TRUE(shaped());

    k.getModeParam().set(0);
    ASSERT_EQ(source(1).getKeyType(), 0);
    for (bool invert : {false, true}) {
        k.getInvertParam().set(invert);
        mCalc->calcKeySignal(0, 0);
        EXPECT_EQ((word(kVp, 0) >> 9) & 3, 2) << invert;
        EXPECT_EQ(word(kVp, 104), invert ? 0 : 1024) << invert;
    }
}

// Save fill 1 writes the page-1 save code while the block counts down,
// then the save returns to 0, page 1 is valid and loads, each set counted.
TEST_F(HalCalcKeyers, AFillSaveRunsItsCountdown)
{
    CFrFeatureKeyStore& store = keyer(0).getKeyStore();
    fields(1);
    store.getSaveFill().set(1);
    const uint32_t saves = store.getSaveFill().getSetCount();
    const uint32_t valids = store.getValidFlag(0).getSetCount();
    const uint32_t loads = store.getLoadFill().getSetCount();
    std::vector<uint16_t> codes;
    for (int field = 0; field < 6 && store.getSaveFill().get() != 0; ++field) {
        fields(1);
        codes.push_back(word(kKeyStore, 16));
    }
    ASSERT_EQ(store.getSaveFill().get(), 0);
    // Two or three fields of counting after the one that starts it.
    ASSERT_GE(codes.size(), 3u);
    ASSERT_LE(codes.size(), 4u);
    for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], CKeyerRegisterBlock::keyStoreCode(false, 3));
    EXPECT_EQ(codes.back(), CKeyerRegisterBlock::keyStoreCode(true, 3));
    EXPECT_TRUE(store.getValidFlag(0).get());
    EXPECT_FALSE(store.getValidFlag(2).get());
    EXPECT_EQ(store.getLoadFill().get(), 3);
    EXPECT_EQ(store.getSaveFill().getSetCount(), saves + 1);
    EXPECT_EQ(store.getValidFlag(0).getSetCount(), valids + 1);
    EXPECT_EQ(store.getLoadFill().getSetCount(), loads + 1);
    // Then it loads page 1 each field.
    fields(1);
    EXPECT_EQ(word(kKeyStore, 16), CKeyerRegisterBlock::keyStoreCode(true, 3));
}

// In mode 4 a preset pattern of source 5 sends its clip of 0.3 as 0.7 with
// the direction inverted.
TEST_F(HalCalcKeyers, APresetPatternOfSource5IsSentInverted)
{
    CFrFeatureKeyer& k = keyer(0);
    k.getModeParam().set(4);
    CFrFPresetPattern& preset = k.getPresetPattern();
    preset.getSource().set(5);
    preset.getClipSize().set(0.3f);
    preset.getDirection().set(0);
    preset.getSoftnessOn().set(false);
    preset.getBorderOn().set(false);
    mCalc->calcKeyerWipes(0, 0);
    const std::vector<uint16_t> before = windows({kWipe0});
    const int32_t pattern = k.getSimpleWipe().getPattern().get();
    const uint32_t side = preset.getBorderOpacity().get() > 0.0f ? 1 : 0;
    CVpWipesRegisterBlock& wipes = mCalc->wipesBlock(0);
    const float seventenths = 1.0f - 0.3f;
    wipes.setEdgeBySource(0, seventenths, 0, 0, 0, side, true, true, 5, pattern, true);
    wipes.setOppositeEdgeBySource(0, seventenths, 0, 0, 0, side, true, true, 5, pattern);
    EXPECT_EQ(windows({kWipe0}), before);
    wipes.setEdgeBySource(0, 0.3f, 0, 0, 0, side, true, false, 5, pattern, true);
    EXPECT_NE(windows({kWipe0}), before);
}

// The chroma key's set-up cursor switches the matte fill off for the
// fields it is on, and the fill comes back with the cursor off.
TEST_F(HalCalcKeyers, TheSetUpCursorSwitchesMatteFillOff)
{
    CFrFeatureKeyer& k = keyer(0);
    k.getMatteFillParam().set(true);
    const auto fillOn = [&] { return (word(kVp, 240) & 0x300) == 0x100; };
    fields(1);
    EXPECT_TRUE(fillOn());
    k.getChromaKeyer().getCursorOn().set(true);
    fields(1);
    EXPECT_FALSE(fillOn());
    EXPECT_TRUE(k.isMatteFillOn());
    k.getChromaKeyer().getCursorOn().set(false);
    fields(1);
    EXPECT_TRUE(fillOn());
}

// The internal transform on: the second mix flag on the third field, and,
// switched on in the field the key source changes, a hold of three fields.
// A source change while the effects stay on holds nothing.
TEST_F(HalCalcKeyers, TheTransformsHoldAndMixFlag)
{
    CFrFeatureKeyer& k = keyer(0);
    CMeMixerRegisterBlock& mixer = mCalc->mixerBlock(0);
    const auto flag2 = [&] { return (word(kMixer, 192) & 2) != 0; };
    sources(k, 1, 1);
    fields(2);
    k.getInternalTransformParam().set(true);
    sources(k, 3, 3);
    std::vector<bool> held, flags;
    for (int field = 0; field < 5; ++field) {
        fields(1);
        held.push_back(mixer.isKeyerHeld(0));
        flags.push_back(flag2());
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true, true, true}));
    sources(k, 4, 4);
    fields(1);
    EXPECT_FALSE(mixer.isKeyerHeld(0));
    k.getInternalTransformParam().set(false);
    fields(1);
    EXPECT_FALSE(flag2());
}

// Box edges set by a panel reach the secondary matrix while a mask takes
// the box (mask 2 alone will do); mode 4 writes no mask edges.
TEST_F(HalCalcKeyers, MaskBoxEdgesAndMode4)
{
    CFrFeatureKeyer& k = keyer(0);
    CFrFBoxGen& box = k.getBoxGen();
    CPISetData left(kPIDMaskGenMaskBoxMaskLeft, k.getDID().getIDValue(), kSetCmdAbs, true);
    left.setFloat(-2.0f);
    {
        testsupport::StdoutCapture quiet;
        box.setAbs(&left);
    }
    ASSERT_EQ(box.getLeft().get(), -2.0f);
    const auto matrix = [&] {
        return std::vector<uint16_t>{word(kWipe0, 364), word(kWipe0, 368), word(kWipe0, 372), word(kWipe0, 376)};
    };
    CFrFeatureMaskGen& mask2 = k.getMaskGen(1);
    mask2.getSource().set(0);
    mask2.getSourceOn().set(false);
    mCalc->calcKeyerMask(0, 0);
    EXPECT_EQ(matrix(), std::vector<uint16_t>(4, 0));
    mask2.getSource().set(4);
    mask2.getSourceOn().set(true);
    mCalc->calcKeyerMask(0, 0);
    const std::vector<uint16_t> loaded = matrix();
    const bool wide = mRoot->getSystemConfig()->getSystemOptions().getVideoAspect() == 1;
    const float hs = wide ? 0.0625f : 0.25f, vs = wide ? 1.0f / 9.0f : 1.0f / 3.0f;
    mCalc->wipesBlock(0).setSecondaryMatrix(0, -2.0f * hs, box.getRight().get() * hs, box.getTop().get() * vs,
                                            box.getBottom().get() * vs);
    EXPECT_EQ(matrix(), loaded);
    EXPECT_NE(loaded, std::vector<uint16_t>(4, 0));

    // Mask 1's clip moves its edge in mode 1, not in mode 4.
    CFrFeatureMaskGen& mask1 = k.getMaskGen(0);
    mask1.getSource().set(1);
    mask1.getSourceOn().set(true);
    for (int16_t mode : {1, 4}) {
        k.getModeParam().set(mode);
        mask1.getClipSize().set(0.2f);
        mCalc->calcKeyerMask(0, 0);
        const std::vector<uint16_t> before = windows({kWipe0});
        mask1.getClipSize().set(0.6f);
        mCalc->calcKeyerMask(0, 0);
        if (mode == 4)
            EXPECT_EQ(windows({kWipe0}), before);
        else
            EXPECT_NE(windows({kWipe0}), before);
    }
}

// Border type 3 turns 50 degrees into 45, type 2 keeps them; every
// corrector channel off writes the neutral words and the bypass.
TEST_F(HalCalcKeyers, BorderAngleAndTheNeutralCorrector)
{
    CFrFeatureBorderline& line = keyer(0).getBorderline();
    line.getSize().set(0.5f);
    line.getAngle().set(50.0f);
    const CKeyerBorderRegisterBlock& border = *mCalc->keyerBorderBlock(0, 0);
    struct Case {
        int16_t type;
        double degrees;
    };
    for (const Case& c : {Case{3, 45.0}, Case{2, 50.0}}) {
        line.getKeyBorderType().set(c.type);
        mCalc->calcKeyerBorder(0, 0);
        const double r = c.degrees * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(border.getOffset(0), std::sin(r) * 0.5, 1e-5) << c.type;
        EXPECT_NEAR(border.getOffset(1), std::cos(r) * 0.5, 1e-5) << c.type;
        EXPECT_EQ(border.getCode(), c.type);
    }

    CRGBColorCorrectorParams& cc = keyer(0).getColorCorrector().getParams();
    for (int c = 0; c < kRGBChannels; ++c) cc.on(c).set(false);
    mCalc->calcKeyerColourCorrector(0, 0);
    for (uint32_t first : {128u, 136u}) EXPECT_EQ(word(kVp, first), 1024) << first;
    for (uint32_t second : {132u, 140u}) EXPECT_EQ(word(kVp, second), 0) << second;
    for (uint32_t lift : {152u, 156u}) EXPECT_EQ(word(kVp, lift), 0) << lift;
    EXPECT_EQ(word(kVp, 124) & 0xE, 0xE);
    cc.on(kRGBRed).set(true);
    cc.gain(kRGBRed).set(0.5f);
    mCalc->calcKeyerColourCorrector(0, 0);
    EXPECT_EQ(word(kVp, 124) & 0x8, 0);
}

// The keyer wipe's rotation mode 1 at 50 fields a second stays within one
// turn however long it runs.
TEST_F(HalCalcKeyers, KeyerRotationMode1KeepsWithinOneTurn)
{
    CReferenceStatus record;
    record.mStandard = 1;
    record.mFrameRate = 50;
    mCalc->setVideoStandard(record);
    fields(1);
    ASSERT_EQ(mCalc->getFrameRate(), 50u);
    CFrFeatureSimpleWipe& wipe = keyer(1).getSimpleWipe();
    wipe.getRotationOn().set(true);
    wipe.getRotationMode().set(1);
    wipe.getRotationSpeed().set(0.25f);
    mCalc->calcKeyerWipes(0, 1);
    EXPECT_FLOAT_EQ(mCalc->keyerRotationAccumulator(0, 1), 0.005f);
    for (int i = 0; i < 1000000; ++i) mCalc->calcKeyerWipes(0, 1);
    const float turn = mCalc->keyerRotationAccumulator(0, 1);
    EXPECT_LT(turn, 1.0f);
    EXPECT_GE(turn, 0.0f);
    mCalc->calcKeyerWipes(0, 1);
    EXPECT_NEAR(std::fmod(mCalc->keyerRotationAccumulator(0, 1) - turn + 1.0f, 1.0f), 0.005f, 1e-4f);
    wipe.getRotationOn().set(false);
    mCalc->calcKeyerWipes(0, 1);
    EXPECT_EQ(mCalc->keyerRotationAccumulator(0, 1), 0.0f);
}

// A keyer position outside 0 to 5 is said once and keyer 0 calculated.
TEST_F(HalCalcKeyers, AnIllegalPositionIsReported)
{
    keyer(0).getModeParam().set(1);
    keyer(0).getGainParam().set(2.0f);
    testsupport::StdoutCapture out;
    mCalc->calcKeyer(0, 7);
    EXPECT_EQ(testsupport::occurrences(out.text(), "CFrFeatureME::CFrFeatureKeyer called with illegal argument 7\n"),
              1u);
    EXPECT_EQ(word(kVp, 100), CKeyerRegisterBlock::encodeClipGain(0.0f, 2.0f).gain);
}

}  // namespace
