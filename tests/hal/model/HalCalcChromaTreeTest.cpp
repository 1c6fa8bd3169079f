// The chroma key with its auto set-up, the keyers' and backgrounds' video
// processing and the backgrounds' effects sends and colour correctors of
// the application's real M/E features, as the field routine writes them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureChromaKeyer.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
#include "nv/TEImageCalc.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kMixer = 23, kVp0 = 26, kVp1 = 27;

// The effects-send requests, as the manager hands them on.
struct RecordingEngines : CTEHardwareIface, CTEEfxSendHandler {
    std::vector<std::array<uint32_t, 4>> events;
    void efxSendRequest(uint32_t kind, uint32_t engine, uint32_t meId, bool active) override
    {
        events.push_back({kind, engine, meId, active ? 1u : 0u});
    }
};

// The application's tree with a transform-engine manager over the recorder.
struct Root : CSysResourceMgr {
    RecordingEngines engines;
    TEManager te{&engines, nullptr, &engines};
    TEManager* teManager() override { return &te; }
};

class HalCalcChroma : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::StdoutCapture quiet;
        mRoot.reset(new Root());
        mCalc.reset(new HalCalc(mRoot.get()));
    }
    void TearDown() override
    {
        mCalc.reset();
        initDestinationTable(nullptr, nullptr);
    }
    void fields(int n)
    {
        testsupport::StdoutCapture quiet;
        for (int i = 0; i < n; ++i) mCalc->doField();
    }
    CFrFeatureME& me() { return *mRoot->getME(0); }
    CFrFeatureKeyer& keyer(int k = 0) { return *me().getKeyer(k); }
    CFrFeatureChromaKeyer& chroma(int k = 0) { return keyer(k).getChromaKeyer(); }
    CFrFeatureBkgd& bkgd(int b) { return *me().getBkgd(b); }
    // M/E 1's board (board 1).
    uint16_t word(int service, uint32_t byte) { return imagewords::word(mPort, service, 1, byte); }
    // Keyer 0's VP word.
    uint16_t vp(uint32_t byte) { return word(kVp0, byte); }
    // Background b's word at its lane.
    uint16_t bg(int b, uint32_t byte) { return word(b < 2 ? kVp0 : kVp1, (b % 2 ? 314 : 312) + byte); }
    void sample(uint16_t m0, uint16_t m1, uint16_t m2)
    {
        mPort.setStatus(IMeBoardPort::kMixer, 1, 1, m0);
        mPort.setStatus(IMeBoardPort::kMixer, 1, 2, m1);
        mPort.setStatus(IMeBoardPort::kMixer, 1, 3, m2);
    }
    void send(CFrFEffectsSend& s, bool on, int16_t role, int16_t bus)
    {
        s.getOnParam().set(on);
        s.getSignalParam().set(role);
        s.getInternalBusParam().set(bus);
        ASSERT_EQ(s.isOn(), on);
        ASSERT_EQ(s.getSignal(), role);
        ASSERT_EQ(s.getInternalBus(), bus);
    }

    FakeMeBoardPort mPort;
    testsupport::TempDrive mDrive;
    std::unique_ptr<Root> mRoot;
    std::unique_ptr<HalCalc> mCalc;
};

// ---- chroma key ----

// Outside mode 3 the suppressions are reset, the flare has no magnitude and
// the shadow sits at half level; in mode 3 a primary hue of 200 degrees
// turns the flare vector to 20 degrees.
TEST_F(HalCalcChroma, SuppressionFlareAndShadowByMode)
{
    keyer().getModeParam().set(3);
    CFrFeatureChromaKeyer& ck = chroma();
    ck.getFgndFlareSuppressOn().set(true);
    ck.getFgndFlareSuppress().set(0.1f);
    ck.getSecSuppressOn().set(true);
    ck.getShadowOpacity().set(0.25f);
    CFrFeatureCKPriSec& pri = ck.getPriSec(0);
    pri.getHue().set(200.0f);
    pri.getLuma().set(0.5f);
    ck.getPriSec(1).getLuma().set(0.5f);
    fields(1);
    EXPECT_EQ(vp(272), uint16_t(std::trunc(std::cos(20.0 * M_PI / 180.0) * 0.1f * 1024.0)));
    EXPECT_EQ(vp(276), uint16_t(std::trunc(std::sin(20.0 * M_PI / 180.0) * 0.1f * 1024.0)));
    EXPECT_EQ(vp(116), 256);
    EXPECT_EQ(vp(4), 512) << "primary level";
    EXPECT_EQ(vp(36), 512) << "secondary level";

    keyer().getModeParam().set(1);
    fields(1);
    EXPECT_EQ(vp(272), 0);
    EXPECT_EQ(vp(276), 0);
    EXPECT_EQ(vp(116), 512);
    EXPECT_EQ(vp(16), 1024);
    for (uint32_t byte : {4u, 8u, 12u, 20u, 24u, 28u, 36u, 40u, 44u}) EXPECT_EQ(vp(byte), 0) << byte;
}

// The cursor saves and forces the keyer's switches and the chroma values;
// turned off again without a sample, everything comes back.
TEST_F(HalCalcChroma, CursorOnAndOffWithoutASampleRestores)
{
    CFrFeatureKeyer& k = keyer();
    CFrFeatureChromaKeyer& ck = chroma();
    k.getModeParam().set(3);
    k.getOpacityParam().set(0.7f);
    k.getShowKeyParam().set(true);
    k.getMatteFillParam().set(true);
    k.getInvertParam().set(true);
    k.getOffsetParam().set(0.3f);
    k.getGainParam().set(0.8f);
    const float hue[2] = {100.0f, 200.0f}, chr[2] = {0.4f, 0.3f}, luma[2] = {0.2f, 0.1f}, sel[2] = {0.6f, 0.5f};
    for (int c = 0; c < 2; ++c) {
        ck.getPriSec(c).getHue().set(hue[c]);
        ck.getPriSec(c).getChroma().set(chr[c]);
        ck.getPriSec(c).getLuma().set(luma[c]);
        ck.getPriSec(c).getSelectivity().set(sel[c]);
    }
    fields(1);

    ck.getCursorOn().set(true);
    fields(1);
    EXPECT_EQ(mCalc->chromaSetup(0, 0).state, 1u);
    EXPECT_TRUE(mCalc->isCorrectorBypassed(0, 0));
    EXPECT_FLOAT_EQ(k.getOpacity(), 1.0f);
    EXPECT_FALSE(k.isShowKeyOn());
    EXPECT_FALSE(k.isMatteFillOn());
    EXPECT_FALSE(k.isInvertOn());
    EXPECT_FLOAT_EQ(k.getOffset(), 2.0f);
    EXPECT_FLOAT_EQ(ck.getPriSec(0).getSelectivity().get(), 0.0f);
    EXPECT_FLOAT_EQ(ck.getPriSec(1).getLuma().get(), 0.0f);

    ck.getCursorOn().set(false);
    fields(1);
    EXPECT_EQ(mCalc->chromaSetup(0, 0).state, 0u);
    EXPECT_FALSE(mCalc->isCorrectorBypassed(0, 0));
    EXPECT_FLOAT_EQ(k.getOpacity(), 0.7f);
    EXPECT_TRUE(k.isShowKeyOn());
    EXPECT_TRUE(k.isMatteFillOn());
    EXPECT_TRUE(k.isInvertOn());
    EXPECT_FLOAT_EQ(k.getOffset(), 0.3f);
    EXPECT_FLOAT_EQ(k.getGain(), 0.8f);
    EXPECT_FLOAT_EQ(k.getClipHi(), 0.7f);
    EXPECT_FLOAT_EQ(k.getClipLo(), -0.1f);
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(ck.getPriSec(c).getHue().get(), hue[c]) << c;
        EXPECT_FLOAT_EQ(ck.getPriSec(c).getChroma().get(), chr[c]) << c;
        EXPECT_FLOAT_EQ(ck.getPriSec(c).getLuma().get(), luma[c]) << c;
        EXPECT_NEAR(ck.getPriSec(c).getSelectivity().get(), sel[c], 1e-6) << c;
    }
}

// The picker on a sample under the box: hue 90 from (0, 300), the key's
// offset and gain from its size, counted sets, state 2 and the cursor
// cancelled once. A later sample of (0, 0) keeps the hue and the forced
// offset and gain.
TEST_F(HalCalcChroma, APickedSampleAndAnEmptyOne)
{
    CFrFeatureKeyer& k = keyer();
    CFrFeatureChromaKeyer& ck = chroma();
    CFrFeatureCKPriSec& pri = ck.getPriSec(0);
    k.getModeParam().set(3);
    ck.getCursorOn().set(true);
    fields(1);
    sample(0, 300, 500);
    ck.getColorPickerOn().set(true);
    const uint32_t offsetSets = k.getOffsetParam().getSetCount(), hueSets = pri.getHue().getSetCount();
    const uint32_t cursorSets = ck.getCursorOn().getSetCount();
    fields(1);
    EXPECT_EQ(mCalc->chromaSetup(0, 0).state, 2u);
    EXPECT_FLOAT_EQ(pri.getHue().get(), 90.0f);
    EXPECT_NEAR(pri.getSelectivity().get(), 0.17f, 1e-6);
    EXPECT_FLOAT_EQ(pri.getChroma().get(), 1.0f);
    EXPECT_FLOAT_EQ(pri.getLuma().get(), 0.5f);
    EXPECT_FLOAT_EQ(k.getOffset(), 0.29646875f);
    EXPECT_FLOAT_EQ(k.getGain(), 0.5789375f);
    EXPECT_FLOAT_EQ(k.getClipHi(), 0.5859375f);
    EXPECT_NEAR(k.getClipLo(), 0.007f, 1e-6);
    EXPECT_GT(k.getOffsetParam().getSetCount(), offsetSets);
    EXPECT_GT(pri.getHue().getSetCount(), hueSets);
    EXPECT_FALSE(ck.getColorPickerOn().get());
    EXPECT_FALSE(ck.isAutoSetupCursorOn());
    EXPECT_FALSE(k.getKeyRamp().isChromaCursor());
    fields(2);
    EXPECT_EQ(ck.getCursorOn().getSetCount(), cursorSets + 1) << "cancelled once";
    EXPECT_EQ(mCalc->chromaSetup(0, 0).state, 0u);
    EXPECT_FLOAT_EQ(k.getOffset(), 0.29646875f) << "a sample is kept when the cursor goes off";

    ck.getCursorOn().set(true);
    fields(1);
    sample(0, 0, 700);
    ck.getColorPickerOn().set(true);
    fields(1);
    EXPECT_EQ(mCalc->chromaSetup(0, 0).state, 2u);
    EXPECT_FLOAT_EQ(pri.getHue().get(), 90.0f);
    EXPECT_FLOAT_EQ(k.getOffset(), 2.0f);
    EXPECT_FLOAT_EQ(k.getGain(), 0.0025f);
    EXPECT_FLOAT_EQ(pri.getSelectivity().get(), 0.0f);
}

// The sample box: a width above 220 is drawn 220 wide, 100 lines high in
// 720; the first preview carries it on full M/Es, the second on half M/Es,
// both on the external DPM's kind.
TEST_F(HalCalcChroma, TheSampleBoxByWidthAndKind)
{
    keyer().getModeParam().set(3);
    chroma().getCursorWidth().set(250);
    chroma().getCursorOn().set(true);
    struct Row {
        int16_t kind;
        uint16_t first, second;
    } rows[] = {{0, 1024, 0}, {1, 0, 1024}, {2, 1024, 1024}};
    for (const Row& r : rows) {
        mPort.clearWindows();
        me().getAvatarParam().set(r.kind);
        ASSERT_EQ(me().getMEType(), r.kind);
        fields(1);
        EXPECT_EQ(word(kMixer, 256), r.first) << r.kind;
        EXPECT_EQ(word(kMixer, 258), r.second) << r.kind;
        EXPECT_EQ(word(kMixer, 16), 220) << r.kind;
        EXPECT_EQ(word(kMixer, 22), 100) << r.kind;
        EXPECT_EQ(word(kMixer, 14), 64) << r.kind;
    }
    me().getAvatarParam().set(0);
    chroma().getCursorOn().set(false);
    fields(1);
    EXPECT_EQ(word(kMixer, 256), 0) << "no cursor on: the box goes";
}

// ---- video processing ----

// Posterize and solarize levels into (count, step word), in the keyers' and
// the backgrounds' words alike. Levels 0 and 11 come from raw stores: they
// are held to the range's ends.
TEST_F(HalCalcChroma, PosterizeAndSolarizeLevels)
{
    struct Row {
        float levels;
        uint16_t count, step;
    } rows[] = {{3.0f, 8, 146},          {std::log2(7.5f), 8, 146}, {std::log2(14.5f), 15, 73},
                {1.0f, 2, 876},          {10.0f, 1024, 1},          {0.0f, 2, 876},
                {11.0f, 1024, 1}};
    CFrFeatureVideoProc& kv = keyer().getVideoProc();
    CFrFeatureVideoProc& bv = bkgd(1).getVideoProc();
    for (CFrFeatureVideoProc* v : {&kv, &bv}) {
        v->posterizeEnable().set(true);
        v->solarizeEnable().set(true);
    }
    for (const Row& r : rows) {
        for (CFrFeatureVideoProc* v : {&kv, &bv}) {
            v->posterizeLevels().setRaw(r.levels);
            v->solarizeLevels().setRaw(r.levels);
        }
        fields(1);
        EXPECT_EQ(vp(244), r.count) << r.levels;
        EXPECT_EQ(vp(248), r.step) << r.levels;
        EXPECT_EQ(vp(252), r.count) << r.levels;
        EXPECT_EQ(vp(256), r.step) << r.levels;
        EXPECT_EQ(bg(1, 120), r.count) << r.levels;
        EXPECT_EQ(bg(1, 124), r.step) << r.levels;
    }
}

// Matte fill switches every effect off whatever the effects say; a
// pixelator of size 0 is off even when enabled.
TEST_F(HalCalcChroma, MatteFillAndThePixelatorSize)
{
    CFrFeatureKeyer& k = keyer();
    k.getModeParam().set(1);
    CFrFeatureVideoProc& v = k.getVideoProc();
    v.pixelatorEnable().set(true);
    v.pixelatorSize().set(10.0f);
    fields(1);
    EXPECT_TRUE(vp(164) & 4);
    v.pixelatorSize().set(0.0f);
    fields(1);
    EXPECT_FALSE(vp(164) & 4);

    k.getMatteFillParam().set(true);
    fields(1);
    const std::vector<uint16_t> plain = mPort.window(kVp0, 1);
    for (CRegParamBool* on : {&v.videoProcEnable(), &v.pseudoColorEnable(), &v.posterizeEnable(),
                              &v.solarizeEnable(), &v.pixelatorEnable()})
        on->set(true);
    v.pixelatorSize().set(10.0f);
    v.lumaGain().set(0.5f);
    v.posterizeLevels().set(3.0f);
    v.pseudoColorMode().set(0);
    v.hueRotateAngle().set(90.0f);
    fields(1);
    EXPECT_EQ(mPort.window(kVp0, 1), plain);
}

// ---- backgrounds ----

// Background 2 sending as role 1 on bus 3 pairs with keyer 4 sending as
// role 0 there: (3, 5, 9), with the engine request (1, 2, M/E 0, 1); the
// fifth field with the send on releases the settle once. Background 0 on
// bus 2 finds background 1 as its partner. Bus 0 is as off: no request.
TEST_F(HalCalcChroma, EffectsSendsPairAndSettle)
{
    send(bkgd(2).getEffectsSend(), true, 1, 3);
    send(keyer(4).getEffectsSend(), true, 0, 3);
    CEfxSendRegisterBlock& blk = mCalc->efxSendBlock(0);
    mRoot->engines.events.clear();
    std::vector<uint32_t> released;
    for (int field = 1; field <= 6; ++field) {
        const uint32_t before = blk.lastRelease().count;
        mCalc->calcBackgroundEfxSend(0, 2);
        if (blk.lastRelease().count != before) {
            released.push_back(uint32_t(field));
            EXPECT_EQ(blk.lastRelease().bus, 3u);
            EXPECT_EQ(blk.lastRelease().first, 1u);
        }
        EXPECT_EQ(blk.lastPair().bus, 3u);
        EXPECT_EQ(blk.lastPair().first, 5u);
        EXPECT_EQ(blk.lastPair().second, 9u);
    }
    EXPECT_EQ(released, std::vector<uint32_t>{5});
    ASSERT_EQ(mRoot->engines.events.size(), 6u);
    EXPECT_EQ(mRoot->engines.events[0], (std::array<uint32_t, 4>{1, 2, 0, 1}));

    send(bkgd(0).getEffectsSend(), true, 0, 2);
    send(bkgd(1).getEffectsSend(), true, 1, 2);
    EXPECT_EQ(mCalc->findEfxSendPartner(0, 2, 0), 8);
    mCalc->calcBackgroundEfxSend(0, 0);
    EXPECT_EQ(blk.lastPair().first, 7u);
    EXPECT_EQ(blk.lastPair().second, 8u);

    send(bkgd(2).getEffectsSend(), true, 2, 0);
    mRoot->engines.events.clear();
    mCalc->calcBackgroundEfxSend(0, 2);
    EXPECT_TRUE(mRoot->engines.events.empty());
    EXPECT_EQ(blk.lastRelease().bus, 0u);
    EXPECT_EQ(blk.lastRelease().first, 0u);
    EXPECT_FALSE(mCalc->efxSettle(0, 2).active);

    // A role outside 0 to 2 (a raw store) pairs nothing but still asks.
    bkgd(3).getEffectsSend().getOnParam().set(true);
    bkgd(3).getEffectsSend().getInternalBusParam().set(4);
    bkgd(3).getEffectsSend().getSignalParam().setRaw(3);
    const uint32_t pairs = blk.lastPair().count;
    {
        testsupport::StdoutCapture out;
        mCalc->calcBackgroundEfxSend(0, 3);
        EXPECT_EQ(testsupport::occurrences(out.text(), "Should never reach here.\n"), 1u);
    }
    EXPECT_EQ(blk.lastPair().count, pairs);
    EXPECT_EQ(mRoot->engines.events.back(), (std::array<uint32_t, 4>{1, 3, 0, 1}));

    testsupport::StdoutCapture out;
    mCalc->calcBackgroundEfxSend(0, 4);
    EXPECT_EQ(testsupport::occurrences(out.text(), "CFrFeatureME::CFrFeatureBkgd called with illegal argument 4\n"), 1u);
}

// With partition 1 given to another use, backgrounds 2 and 3 are held off:
// neutral processing and unity correctors with bypass, while backgrounds 0
// and 1 are calculated.
TEST_F(HalCalcChroma, AnAllocatedPartitionHoldsItsBackgroundsOff)
{
    for (int b = 0; b < 4; ++b) {
        CFrFeatureVideoProc& v = bkgd(b).getVideoProc();
        v.posterizeEnable().set(true);
        v.posterizeLevels().set(3.0f);
        CRGBColorCorrectorParams& cc = bkgd(b).getColorCorrector().getParams();
        cc.on(kRGBRed).set(true);
        cc.gain(kRGBRed).set(0.5f);
    }
    me().getPartition(1)->getAppAllocation().setRaw(1);
    fields(1);
    for (int b : {0, 1}) {
        EXPECT_EQ(bg(b, 120), 8) << b;
        EXPECT_EQ(bg(b, 124), 146) << b;
        EXPECT_FALSE(bg(b, 0) & 8) << b;
    }
    for (int b : {2, 3}) {
        EXPECT_EQ(bg(b, 120), 1024) << b;
        EXPECT_EQ(bg(b, 124), 1) << b;
        EXPECT_TRUE(bg(b, 0) & 8) << b;
    }
    // Background 0 with its channel off shows what unity is.
    bkgd(0).getColorCorrector().getParams().on(kRGBRed).set(false);
    fields(1);
    EXPECT_TRUE(bg(0, 0) & 8);
    for (uint32_t byte : {0u, 4u, 8u, 28u}) EXPECT_EQ(bg(2, byte), bg(0, byte)) << byte;
}

}  // namespace
