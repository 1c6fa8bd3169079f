// The scalers, the set-definition units and the mapped outputs' processing
// as the field routine writes them from the application's real match and
// set definitions, suite profiles and aux buses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/MappedOutput.h"
#include "config/MatchDefSrc.h"
#include "config/SetDefScaler.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureMatchDef.h"
#include "features/subfeatures/FrFeatureSetDef.h"
#include "features/subfeatures/FrFeatureVideoProc.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/model/HalCalc.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteProfile.h"
#include "tests/support/FakeMeBoardPort.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kScaler = 25, kSetDef = 20, kAux1to6 = 18, kAux7to12 = 19;

class HalCalcFormat : public ::testing::Test {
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
    void fields(int n = 1)
    {
        testsupport::StdoutCapture quiet;
        for (int i = 0; i < n; ++i) mCalc->doField();
    }
    CSystemConfig& config() { return *mRoot->getSystemConfig(); }
    // Word w of board b's window of a service.
    uint16_t word(int service, uint16_t board, int w)
    {
        const std::vector<uint16_t> words = mPort.window(service, board);
        return size_t(w) < words.size() ? words[size_t(w)] : 0xDEAD;
    }
    std::vector<uint16_t> sizes(int service, uint16_t board, int channel)
    {
        std::vector<uint16_t> out;
        for (int w = 12; w < 16; ++w) out.push_back(word(service, board, 16 * channel + w));
        return out;
    }
    void standard(uint32_t s)
    {
        CReferenceStatus r;
        r.mStandard = s;
        mCalc->setVideoStandard(r);
    }
    // Match definition 0 taken over, its crop on, auto-detection off.
    CFrFeatureMatchDef& takeOver()
    {
        CFrFeatureMatchDef& md = *config().getMatchDef(0);
        md.getOverride().set(true);
        md.getAutoEnable().set(false);
        md.getCropEnable().set(true);
        return md;
    }

    FakeMeBoardPort mPort;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<HalCalc> mCalc;
};

// The picture format of each standard and aspect, handed to the four
// boards' scalers on the first field and then only when it changes.
TEST_F(HalCalcFormat, PictureFormatReachesTheScalersOnChange)
{
    const struct {
        uint32_t standard;
        uint16_t aspect;
        uint32_t format;
    } cases[] = {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}, {2, 1, 5}, {3, 0, 6}, {9, 0, 5}, {2, 0, 5}};
    uint32_t last = 0;
    size_t told = 0;
    for (const auto& c : cases) {
        config().getSystemOptions().getVideoAspectParam().set(c.aspect);
        standard(c.standard);
        fields(2);
        EXPECT_EQ(mCalc->getSystemPictureFormat(), c.format) << c.standard << " " << c.aspect;
        if (c.format != last) told += 4;
        last = c.format;
        ASSERT_EQ(mPort.scalerModes.size(), told) << c.standard << " " << c.aspect;
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(mPort.scalerModes[told - 4 + size_t(b)], std::make_pair(b, int(c.format)));
    }
}

// A left crop of -2 is half the normal range's edge and an eighth of the
// alternate one's; with crop off every ratio is 1 (no size).
TEST_F(HalCalcFormat, MatchDefinitionCropsSizeItsScaler)
{
    CFrFeatureMatchDef& md = takeOver();
    md.getCrop(0).set(-2.0f);
    fields();
    // 720 lines: source format 5 into picture format 5, 1280 x 720.
    ASSERT_EQ(md.getScalerMode(), 5u);
    EXPECT_EQ(sizes(kScaler, 0, 0), (std::vector<uint16_t>{320, 0, 0, 0}));
    md.getCrop(0).selectRange(true);
    md.getCrop(0).set(-2.0f);
    fields();
    EXPECT_EQ(sizes(kScaler, 0, 0)[0], 560);
    md.getCropEnable().set(false);
    fields();
    EXPECT_EQ(sizes(kScaler, 0, 0)[0], 0);
    // Enabled, auto off: bit 0 set, bits 4 and 5 clear.
    md.getEnable().set(true);
    fields();
    EXPECT_EQ(word(kScaler, 0, 0) & 0x31, 0x01);
}

// Auto-detection off asks the unit nothing; on, the detected format
// reaches both the feature and the configured scaler.
TEST_F(HalCalcFormat, DetectedSourceFormatOnlyWithAuto)
{
    CFrFeatureMatchDef& md = takeOver();
    mPort.setScalerStatus(0, 0, true, 2);  // 1080 lines
    fields();
    EXPECT_EQ(mPort.scalerValueReads(0, 0), 0);
    md.getAutoEnable().set(true);
    fields();
    EXPECT_GT(mPort.scalerValueReads(0, 0), 0);
    EXPECT_EQ(config().getMatchDefSrc(0)->getDetectedMode(), 6u);
    EXPECT_EQ(word(kScaler, 0, 0) & 0x30, 0x30);
}

// A hue of 360 is written as hue 0 (the converter takes no 360).
TEST_F(HalCalcFormat, HueOf360IsHueZero)
{
    config().getMatchDef(1)->getOverride().set(false);
    CMatchDefSrc& src = *config().getMatchDefSrc(1);
    src.getSaturationParam().set(1.0f);
    src.getBrightnessParam().set(0.5f);
    const auto colour = [&] { return std::vector<uint16_t>{word(kScaler, 0, 16 + 8), word(kScaler, 0, 16 + 9),
                                                           word(kScaler, 0, 16 + 10)}; };
    src.getHueParam().set(0.0f);
    fields();
    const std::vector<uint16_t> zero = colour();
    src.getHueParam().set(120.0f);
    fields();
    ASSERT_NE(colour(), zero);
    src.getHueParam().set(360.0f);
    fields();
    EXPECT_EQ(colour(), zero);
}

// Override on with the definition off: written disabled and converted from
// the system format; enabled, from what the unit detects, which the
// configured scaler is told.
TEST_F(HalCalcFormat, SetDefinitionOverrideAndDetectedInput)
{
    CFrFeatureSetDef& sd = *config().getSetDef(0);
    sd.getOverride().set(true);
    sd.getEnable().set(false);
    mPort.setLineStatus(0, 0, 2);  // 1080 lines: format 6, code 2
    standard(1);                   // 625 lines, 16:9 by default: format 4, code 7
    fields();
    EXPECT_EQ(word(kSetDef, 0, 0) & 1, 0);
    EXPECT_EQ(word(kSetDef, 0, 2), 7);
    EXPECT_EQ(config().getSetDefScaler(0)->getDetectedMode(), 6u);
    sd.getEnable().set(true);
    fields();
    EXPECT_EQ(word(kSetDef, 0, 0) & 1, 1);
    EXPECT_EQ(word(kSetDef, 0, 2), 2);
}

// Output 23 fed by source 211 follows suite 1's element 2 (not element 3,
// which source 212 names); a source without preferences is switched off.
TEST_F(HalCalcFormat, OutputProcessingFollowsThePreviewElement)
{
    CSuiteProfile& profile = *mRoot->getSuiteProfile(0);
    profile.getPreviewPrefs(2)->getSafeTitleOn().set(true);
    profile.getPreviewPrefs(2)->getSafeUserLinesOn().set(true);
    profile.getPreviewPrefs(3)->getSafeCenterOn().set(true);
    CMappedOutput& out23 = *config().getMappedOutput(23);
    out23.setOutputOriginSuite(0);
    out23.setOutputOrigin(CMappedOutput::kOutputSource);
    out23.setOutputSource(211);
    fields();
    // Output 23: board 1's aux inputs 7 to 12, input 4.
    EXPECT_EQ(word(kAux7to12, 1, 45 + 4) & 7, 3);
    out23.setOutputSource(1);
    fields();
    EXPECT_EQ(word(kAux7to12, 1, 45 + 4), 0);
    // The preview origin takes the suite's own element.
    profile.getPreviewPrefs(CSuiteProfile::kNumPreviewPrefs - 1)->getSafeCenterOn().set(true);
    out23.setOutputOrigin(CMappedOutput::kOutputPreview);
    fields();
    EXPECT_EQ(word(kAux7to12, 1, 45 + 4) & 7, 4);
}

// The outputs' processing keeps its register set from field to field, yet
// writes where a set made that field would: through a board port installed
// between fields, into a window that opens only at a later field, and
// through the first port again once the second is gone.
TEST_F(HalCalcFormat, OutputProcessingFollowsTheInstalledPort)
{
    // Board 1's aux inputs 7 to 12 do not open while shut.
    class LatePort : public FakeMeBoardPort {
    public:
        bool shut = true;
        void* openWindow(int service, uint16_t key, uint16_t*& words, uint16_t& count) override
        {
            if (shut && service == kAux7to12 && key == 1) {
                words = nullptr;
                count = 0;
                return nullptr;
            }
            return FakeMeBoardPort::openWindow(service, key, words, count);
        }
    };
    const auto safeTitle = [](const std::vector<uint16_t>& words) {
        // Output 23: board 1's aux inputs 7 to 12, input 4.
        return words.size() > 49 ? words[49] & 7 : 0xDEAD;
    };
    mRoot->getSuiteProfile(0)->getPreviewPrefs(2)->getSafeTitleOn().set(true);
    CMappedOutput& out23 = *config().getMappedOutput(23);
    out23.setOutputOriginSuite(0);
    out23.setOutputOrigin(CMappedOutput::kOutputSource);
    out23.setOutputSource(211);
    fields();
    ASSERT_EQ(safeTitle(mPort.window(kAux7to12, 1)), 1);
    {
        LatePort second;
        fields();
        EXPECT_TRUE(second.window(kAux7to12, 1).empty());
        second.shut = false;
        fields();
        EXPECT_EQ(safeTitle(second.window(kAux7to12, 1)), 1);
    }
    mPort.clearWindows();
    fields();
    EXPECT_EQ(safeTitle(mPort.window(kAux7to12, 1)), 1);
}

// An aux bus's corrector gain of 2.0 writes 2047; its processor off
// bypasses the output, on it does not.
TEST_F(HalCalcFormat, AuxBusCorrectorAndProcessorReachTheirOutput)
{
    CFrFeatureAuxVVKBus& bus = *mRoot->getAuxBusSuiteGroup(0)->getAuxBus(3);
    CMappedOutput& out1 = *config().getMappedOutput(1);
    out1.setOutputOriginSuite(0);
    out1.setOutputOrigin(CMappedOutput::kOutputAuxBus);
    out1.setOutputAuxBus(3);
    CRGBColorCorrectorParams& cc = bus.getColorCorrector().getParams();
    cc.on(0).set(true);
    cc.gain(0).set(2.0f);
    ASSERT_EQ(cc.gain(0).get(), 2.0f);
    fields();
    // Output 1: board 0's aux inputs 1 to 6, input 0; red gain at word 87.
    EXPECT_EQ(word(kAux1to6, 0, 87), 2047);
    EXPECT_EQ(word(kAux1to6, 0, 127 + 54) & 0x8, 0);
    bus.getVideoProc().videoProcEnable().set(true);
    fields();
    EXPECT_EQ(word(kAux1to6, 0, 127 + 54) & 0x8, 0x8);
    cc.on(0).set(false);
    fields();
    EXPECT_EQ(word(kAux1to6, 0, 87), 0x400);
}

}  // namespace
