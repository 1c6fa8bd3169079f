// The match-definition and SetDef scalers of the system configuration:
// their mode tables with the centre cut and crop range they select, panel
// sets through the configuration's registry, the detected mode, the SetDef
// pair coupling, the names they are given and what the hardware layer
// reads.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

class Scalers : public ::testing::Test {
protected:
    Scalers() {
        StdoutCapture quiet;
        config.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
    }
    // A panel's set as the registry delivers it.
    void set(const CFrFeatureBase& scaler, uint16_t pid, float value, uint8_t command = kSetCmdAbs) {
        CPISetData data(pid, scaler.getDID().getIDValue(), command, true);
        if (pid == kPIDMatchDefEnable || pid == kPIDMatchDefAutoEnable || pid == kPIDSetDefEnable)
            data.setBool(value != 0.0f);
        else if (pid == kPIDMatchDefHue)
            data.setFloat(value);
        else if (pid == kPIDSuiteNumber)
            data.setUInt16(uint16_t(value));
        else
            data.setInt16(int16_t(value));
        config->getObjMap().processSetMessage(&data);
    }
    void setWide(bool wide) { config->getSystemOptions().getVideoAspectParam().set(wide ? 1 : 0); }
    template <class Scaler>
    static void expectCrops(const Scaler& scaler, bool range2) {
        const float across = range2 ? 16.0f : 4.0f, down = range2 ? 9.0f : 3.0f;
        EXPECT_EQ(scaler.getCrop(kScalerCropLeft).get(), -across);
        EXPECT_EQ(scaler.getCrop(kScalerCropRight).get(), across);
        EXPECT_EQ(scaler.getCrop(kScalerCropTop).get(), down);
        EXPECT_EQ(scaler.getCrop(kScalerCropBottom).get(), -down);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(scaler.getCrop(e).selectedRange(), range2) << e;
    }
    CMatchDefSrc& matchDef(int i) { return *config->getMatchDefSrc(i); }
    CSetDefScaler& setDef(int i) { return *config->getSetDefScaler(i); }

    testsupport::TempDrive drive;
    std::unique_ptr<CSystemConfig> config;
};

TEST_F(Scalers, NewScalersAndTheirPlaces) {
    for (int i = 0; i < CSystemConfig::kNumMatchDefs; ++i) {
        SCOPED_TRACE(i);
        const CMatchDefSrc& s = matchDef(i);
        EXPECT_EQ(s.getScalerMode(), 5u);
        EXPECT_EQ(s.getCenterCut(), 0u);
        expectCrops(s, true);
        EXPECT_EQ(s.getFrameID().mTier[s.getFrameID().mDepth], 213 + i);
        EXPECT_EQ(s.getDID().getKind(), kDIDMatchDefSource);
        EXPECT_EQ(s.getTypeName(), "MatchDefSrc");
    }
    EXPECT_EQ(matchDef(4).getInputNumber(), 45);
    EXPECT_EQ(matchDef(15).getInputNumber(), 96);
    const uint16_t outputs[] = {11, 12, 23, 24, 35, 36, 47, 48};
    const int partners[] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int i = 0; i < CSystemConfig::kNumSetDefs; ++i) {
        SCOPED_TRACE(i);
        const CSetDefScaler& s = setDef(i);
        EXPECT_EQ(s.getScalerMode(), 5u);
        EXPECT_TRUE(s.isInput16x9());
        EXPECT_EQ(s.getHwEnable(), 1);
        expectCrops(s, true);
        EXPECT_EQ(s.getFrameID().mTier[s.getFrameID().mDepth], 229 + i);
        EXPECT_EQ(s.getOutputNumber(), outputs[i]);
        EXPECT_EQ(CSystemConfig::getSetDefPartner(i), partners[i]);
    }
    EXPECT_EQ(CSystemConfig::getSetDefPartner(8), -1);
    EXPECT_EQ(matchDef(0).getSaturationParam().get(), 0.5f);
    EXPECT_EQ(matchDef(0).getAspectRatioParam().get(), 2);
    EXPECT_EQ(matchDef(0).getEnableParam().getParamName(), "MatchDefEnable");
}

// Line rate x format x wide x fifty x auto x detected: mode, centre cut,
// format afterwards and crop range. The rows at 60 Hz are set through the
// panel path as well, which recomputes at the hardware layer's rate (60
// without one).
TEST_F(Scalers, MatchDefinitionTable) {
    struct Row {
        bool wide;
        int16_t lineRate, format;
        bool fifty, autoOn;
        uint32_t detected;
        uint32_t mode, centerCut;
        int16_t formatOut;
        bool range2;
    } const rows[] = {
        {true, 0, 3, false, false, 0, 5, 0, 0, true},   {true, 1, 2, false, false, 0, 6, 0, 0, true},
        {true, 2, 0, false, false, 0, 2, 0, 0, true},   {true, 2, 0, true, false, 0, 4, 0, 0, true},
        {true, 2, 0, true, true, 1, 2, 0, 0, true},     {true, 2, 0, false, true, 3, 4, 0, 0, true},
        {true, 2, 2, false, false, 0, 1, 0, 2, false},  {true, 2, 4, false, false, 0, 1, 2, 4, true},
        {true, 2, 4, true, true, 2, 1, 2, 4, true},     {true, 2, 4, false, true, 6, 3, 2, 4, true},
        {true, 2, 3, false, false, 0, 2, 0, 0, true},   {true, 3, 4, false, false, 0, 0, 0, 4, true},
        {true, 4, 2, false, false, 0, 0, 0, 2, true},   {false, 0, 1, false, false, 0, 5, 0, 1, true},
        {false, 0, 3, false, false, 0, 5, 1, 3, false}, {false, 1, 4, false, false, 0, 6, 0, 1, true},
        {false, 1, 3, false, false, 0, 6, 1, 3, false}, {false, 2, 0, false, false, 0, 1, 0, 0, false},
        {false, 2, 0, true, false, 0, 3, 0, 0, false},  {false, 2, 1, false, false, 0, 2, 0, 1, true},
        {false, 2, 3, false, false, 0, 2, 1, 3, false}, {false, 2, 4, false, true, 1, 1, 0, 0, false},
        {false, 2, 2, false, true, 5, 3, 0, 0, false},  {false, 4, 3, false, false, 0, 0, 0, 3, true},
    };
    CMatchDefSrc& s = matchDef(2);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.wide ? "wide" : "4:3") << " LR " << r.lineRate << " F " << r.format
                                        << (r.fifty ? " 50" : " 60") << (r.autoOn ? " auto " : " manual ")
                                        << r.detected);
        setWide(r.wide);
        s.getAutoEnableParam().set(r.autoOn);
        s.setDetectedMode(r.detected);
        int16_t format = r.format;
        uint32_t centerCut = 9;
        EXPECT_EQ(s.computeScalerMode(r.lineRate, format, centerCut, r.fifty ? 50 : 60), r.mode);
        EXPECT_EQ(centerCut, r.centerCut);
        EXPECT_EQ(format, r.formatOut);
        if (r.fifty || r.autoOn) continue;
        set(s, kPIDScalerLineRate, r.lineRate);
        set(s, kPIDMatchDefInputFormat, r.format);
        EXPECT_EQ(s.getScalerMode(), r.mode);
        EXPECT_EQ(s.getCenterCut(), r.centerCut);
        EXPECT_EQ(s.getInputFormatParam().get(), r.formatOut);
        expectCrops(s, r.range2);
    }
}

// A line-rate set while auto-detection is on is ignored; the other set
// commands on the object's PIDs reach the base texts; values wrap or clamp.
TEST_F(Scalers, MatchDefinitionPanelSetsAndDetectedMode) {
    CMatchDefSrc& s = matchDef(0);
    const uint32_t sets = s.getLineRateParam().getSetCount();
    set(s, kPIDScalerLineRate, 2);
    EXPECT_EQ(s.getLineRateParam().get(), 0);
    EXPECT_EQ(s.getLineRateParam().getSetCount(), sets);
    {
        StdoutCapture out;
        set(s, kPIDMatchDefInputFormat, 1, kSetCmdRel);
        EXPECT_NE(out.text().find("Error: CAppObj::setRel called"), std::string::npos) << out.text();
    }
    EXPECT_EQ(s.getInputFormatParam().get(), 0);
    set(s, kPIDMatchDefAutoEnable, 0);
    set(s, kPIDScalerLineRate, 6);
    EXPECT_EQ(s.getLineRateParam().get(), 4) << "a panel's value is held to 0 to 4";
    set(s, kPIDSuiteNumber, 7);
    EXPECT_EQ(s.getSuiteNumberParam().get(), 1);

    // The hardware layer's reports: 1 to 4 line rate 2, 5 line rate 0, 6
    // line rate 1, others 3 (mode 0).
    setWide(true);
    struct Report {
        uint32_t detected;
        int16_t lineRate;
        uint32_t mode;
    } const reports[] = {{5, 0, 5}, {6, 1, 6}, {1, 2, 2}, {4, 2, 2}, {0, 3, 0}, {9, 3, 0}, {5, 0, 5}};
    for (const Report& r : reports) {
        s.setDetectedMode(r.detected);
        EXPECT_EQ(s.getLineRateParam().get(), r.lineRate) << r.detected;
        EXPECT_EQ(s.getScalerMode(), r.mode) << r.detected;
    }
    // The same report again changes nothing.
    const uint32_t lineSets = s.getLineRateParam().getSetCount();
    s.setDetectedMode(5);
    EXPECT_EQ(s.getLineRateParam().getSetCount(), lineSets);

    // The hardware layer's crop reads: ratios of the selected range's limit.
    EXPECT_EQ(s.getCropRatio(kScalerCropLeft), 1.0f);
    s.getCropEnableParam().set(true);
    s.getCrop(kScalerCropLeft).set(-8.0f);
    s.getCrop(kScalerCropTop).set(4.5f);
    EXPECT_EQ(s.getCropRatio(kScalerCropLeft), 0.5f);
    EXPECT_EQ(s.getCropRatio(kScalerCropTop), 0.5f);
    EXPECT_EQ(s.getCropRatio(kScalerCropBottom), 1.0f);

    // Every op type but register answers 7; op 5 finds the parameter.
    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetParamObject;
    get.mPID = kPIDMatchDefHue;
    get.mTargetDID = s.getDID();
    EXPECT_EQ(s.processMsg(get), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(get.mResultParam, static_cast<CParam*>(&s.getHueParam()));
}

// The pair: scaler 2's line rate goes to 3, 3's enable to 2, and neither
// partner couples back; the detected mode decides line rate 2 format 0.
TEST_F(Scalers, SetDefPairAndDetectedMode) {
    set(setDef(2), kPIDScalerLineRate, 2);
    EXPECT_EQ(setDef(3).getLineRateParam().get(), 2);
    EXPECT_EQ(setDef(3).getScalerMode(), 1u);
    EXPECT_EQ(setDef(4).getLineRateParam().get(), 0);
    set(setDef(3), kPIDSetDefEnable, 1);
    EXPECT_TRUE(setDef(2).getEnableParam().get());
    EXPECT_FALSE(setDef(4).getEnableParam().get());
    // A partner set to a line rate of its own keeps it until its partner
    // changes again.
    setDef(3).setPartnerLineRate(4);
    EXPECT_EQ(setDef(2).getLineRateParam().get(), 2);

    CSetDefScaler& s = setDef(2);
    ASSERT_EQ(s.getFormatParam().get(), 0);
    EXPECT_FALSE(s.isInput16x9());
    expectCrops(s, false);
    s.setDetectedMode(5);
    EXPECT_EQ(s.getFormatParam().get(), 1);
    EXPECT_TRUE(s.isInput16x9());
    expectCrops(s, true);
    EXPECT_EQ(setDef(3).getLineRateParam().get(), 2) << "the recomputation couples the pair";
    s.setDetectedMode(2);
    set(s, kPIDSetDefFormat, 0);
    EXPECT_EQ(s.getFormatParam().get(), 0);
    EXPECT_FALSE(s.isInput16x9());
    // Line rate 3: mode 0, format and flag as they were.
    set(s, kPIDSetDefFormat, 3);
    set(s, kPIDScalerLineRate, 3);
    EXPECT_EQ(s.getScalerMode(), 0u);
    EXPECT_EQ(s.getFormatParam().get(), 3);
    EXPECT_TRUE(s.isInput16x9());
    EXPECT_EQ(s.getHwEnable(), 1);
}

// What the scalers are named: SetDef scalers after what their outputs
// carry, match-definition scalers after the source using their input.
TEST_F(Scalers, FactoryNamesAndSourceNames) {
    EXPECT_EQ(config->getSetDefSourceName(0), "Aux 3");
    EXPECT_EQ(config->getSetDefSourceName(3), "Preview");
    EXPECT_EQ(config->getSetDefSourceName(7), "Aux 19");
    EXPECT_TRUE(setDef(7).getOverrideParam().get());
    EXPECT_EQ(config->getMatchDefSourceName(0), "in 21");
    matchDef(0).getOverrideParam().set(false);
    CPISetData name(kPIDSourcesSourceName, CDeviceID(kDIDSource, 21).getIDValue(), kSetCmdAbs, true);
    name.setString("Cam 5");
    config->getObjMap().processSetMessage(&name);
    EXPECT_EQ(matchDef(0).getSourceParam().get(), "Cam 5");
    EXPECT_TRUE(matchDef(0).getOverrideParam().get());
    EXPECT_EQ(matchDef(1).getSourceParam().get(), "in 22");
}

}  // namespace
