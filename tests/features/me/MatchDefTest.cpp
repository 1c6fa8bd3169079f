// The match definition: the scaler-mode table and the crop sets it selects,
// panel sets, the detected input mode, register operations and register
// XML, message routing, and the sixteen definitions in the running tree.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureMatchDef.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "emem/RegParamLeaves.h"
#include "tests/emem/MemoryFamilies.h"
#include "tests/support/TestSupport.h"
#include "transitions/MainRamp.h"
#include "transitions/TransitionElements.h"

namespace {

using testsupport::StdoutCapture;

// The instance number goes into the low bits: 0x7F000000 | 3 gives 0x7F000003, the definition with
// index 3.
constexpr uint32_t kMatchDefKind = 0x7F000000u;

class MatchDef : public ::testing::Test {
protected:
    // The source finds out through these options whether the system is wide; unbound, it counts as
    // not wide.
    MatchDef() { mSource.bindOptions(&mOptions); }
    // gRegisterTarget is global, so a register that an XML test has set must not reach the next
    // test.
    ~MatchDef() override { gRegisterTarget = CRegisterTarget(); }

    void setWide(bool wide) { mOptions.getVideoAspectParam().set(wide ? 1 : 0); }
    // The value must be stored with the type of its parameter: the override and the two enable
    // PIDs as Bool, the rest as a 16-bit integer. The call goes straight to setAbs and returns its
    // answer.
    uint16_t set(uint16_t pid, int16_t value) {
        CPISetData data(pid, mDef.getDID().getIDValue(), kSetCmdAbs, false);
        if (pid == kPIDMatchDefOverride || pid == kPIDMatchDefEnable || pid == kPIDMatchDefAutoEnable)
            data.setBool(value != 0);
        else
            data.setInt16(value);
        return mDef.setAbs(&data);
    }
    // Line rate and input format as a panel sets them, auto enable off.
    void select(int16_t lineRate, int16_t format) {
        set(kPIDMatchDefAutoEnable, 0);
        set(kPIDScalerLineRate, lineRate);
        set(kPIDMatchDefInputFormat, format);
    }
    // Edges are 0 left, 1 right, 2 top and 3 bottom.
    float crop(int edge) { return mDef.getCrop(edge).get(); }
    // True for the 16:9 set, false for 4:3. Edge 0 stands for the four, which change set together.
    bool wideCrops() { return mDef.getCrop(0).selectedRange(); }

    // The order of declaration matters: the source uses the options and the registry, and the
    // definition uses the source, so what is pointed to outlives its user.
    CSystemOptions mOptions;
    ObjMap mRegistry;
    CMatchDefSrc mSource{CDeviceID(kDIDMatchDefSource, 3), CFrameID(), mRegistry};
    CFrFeatureMatchDef mDef{CDeviceID(kMatchDefKind | 3), CFrameID(), &mSource};
};

// Each register parameter class counts once, in its own family.
TEST(MemoryFamilies, EachClassCountsOnceInItsFamily) {
    using memoryfamilies::Gains;
    const struct {
        const char* name;
        CMemoryCheck::eCounter family;
        void (*build)();
    } cases[] = {
        {"rate", CMemoryCheck::kFloatRanged, [] { CRateRegParam p(kPIDAutoTransitionRate, 1.0f, 0.0f, 999.0f); }},
        {"transition point", CMemoryCheck::kFloatRanged, [] { CTransPointRegParam p("Trans_Pt_1", 0.33f); }},
        {"match percent", CMemoryCheck::kFloatPercent, [] { CMatchDefPercentParam p(kPIDMatchDefSaturation, 0.5f); }},
        {"light type", CMemoryCheck::kShortLinked, [] { CRegParamShortLinked p(kPIDTELightType, 0, -32768, 32767); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole result catches a class that also counts in a base family, which
        // would add a second entry, and one that counts twice, which would give 2.
        EXPECT_EQ(memoryfamilies::gainsOf(c.build), (Gains{{CMemoryCheck::name(c.family), 1}}));
    }
}

TEST_F(MatchDef, StartsWithThePartsValues) {
    EXPECT_EQ(mDef.getName(), std::string("CFrFeatureMatchDef"));
    EXPECT_EQ(mDef.getTypeName(), "MatchDef");
    EXPECT_EQ(mDef.getScalerMode(), 5u);
    EXPECT_EQ(mDef.getCenterCut(), 0u);
    EXPECT_FALSE(mDef.getOverride().get());
    EXPECT_TRUE(mDef.getOverride().isReadOnly());
    EXPECT_FALSE(mDef.getEnable().get());
    EXPECT_TRUE(mDef.getAutoEnable().get());
    EXPECT_EQ(mDef.getInputFormat().get(), 0);
    EXPECT_EQ(mDef.getLineRate().get(), 0);
    EXPECT_EQ(mDef.getAspectRatio().get(), 2);
    EXPECT_FALSE(mDef.getCropEnable().get());
    const float crops43[4] = {-4, 4, 3, -3};
    for (int e = 0; e < 4; ++e) EXPECT_EQ(crop(e), crops43[e]) << e;
    // getTriple(true) reads the 16:9 limits without selecting that set, so -16 shows here while
    // the crop in use is -4.
    EXPECT_EQ(mDef.getCrop(0).getTriple(true).mDefault, -16.0f);
    EXPECT_EQ(mDef.getCrop(3).getTriple(true).mMin, -9.0f);
    EXPECT_EQ(mDef.getHue().get(), 0.0f);
    EXPECT_TRUE(mDef.getHue().isWrap());
    // Hue is an angle that wraps at 360: 370 - 360 = 10.
    mDef.getHue().set(370.0f);
    EXPECT_FLOAT_EQ(mDef.getHue().get(), 10.0f);
    mDef.getHue().set(0.0f);
    EXPECT_EQ(mDef.getSaturation().get(), 0.5f);
    EXPECT_EQ(mDef.getBrightness().get(), 0.0f);
    // The index comes from the identifier and counts from 0, the label from 1, so index 3 reads
    // MatchDef 4.
    EXPECT_EQ(mDef.getMatchDefIndex(), 3u);
    EXPECT_EQ(mDef.getSublevelType(), 9);
    EXPECT_EQ(mDef.getSublevelInstance(), 3);
    std::string label;
    mDef.getLabel(label);
    EXPECT_EQ(label, "MatchDef 4");
    EXPECT_EQ(mDef.getMatchDefSublevel().getDID().getIDValue(), CDeviceID::makeChildID(mDef.getDID(), 1).getIDValue());
    // Fourteen registrations, five of them through the match definition.
    ObjMap& map = mDef.getObjMap();
    const uint32_t did = mDef.getDID().getIDValue();
    EXPECT_EQ(map.getAppParamObject(kPIDMatchDefHue, did, 0), static_cast<CParam*>(&mDef.getHue()));
    EXPECT_EQ(map.getAppParamObject(kPIDMatchDefCropTop, did, 0), static_cast<CParam*>(&mDef.getCrop(2)));
    // These five are registered through the definition itself, so the test asks for an entry and
    // not for the parameter's address.
    for (uint16_t pid : {kPIDMatchDefEnable, kPIDMatchDefOverride, kPIDMatchDefInputFormat, kPIDScalerLineRate,
                         kPIDMatchDefAutoEnable})
        EXPECT_NE(map.getAppParamObject(pid, did, 0), nullptr) << pid;
}

// Every line rate and input format on both kinds of system: the mode, the
// format that replaces the input format, the centre-cut code and the crop set.
TEST_F(MatchDef, ScalerModeTableAndTheCropSet) {
    // format is what the panel sends and formatOut what is read back. Wide, line rate 2, format 3:
    // the format is replaced by 0 and the mode is A, 4. Format 4 there is kept, with centre cut 2
    // and mode B, 3. In these rows the 4:3 crops go with centre cut 1, and with mode 3 when the
    // centre cut is 0.
    struct Row {
        bool wide;
        int16_t lineRate, format, formatOut;
        uint32_t centerCut, mode;
        bool crops169;
    };
    // The configured definition's auto flag is on and no input mode is
    // detected yet: A is 4 and B is 3.
    const Row rows[] = {
        {true, 0, 0, 0, 0, 5, true},   {true, 0, 3, 0, 0, 5, true},   {true, 0, 4, 0, 0, 5, true},
        {true, 1, 2, 0, 0, 6, true},   {true, 1, 4, 0, 0, 6, true},   {true, 2, 0, 0, 0, 4, true},
        {true, 2, 1, 0, 0, 4, true},   {true, 2, 2, 2, 0, 3, false},  {true, 2, 3, 0, 0, 4, true},
        {true, 2, 4, 4, 2, 3, true},   {true, 3, 2, 2, 0, 0, true},   {true, 3, 4, 4, 0, 0, true},
        {false, 0, 0, 1, 0, 5, true},  {false, 0, 1, 1, 0, 5, true},  {false, 0, 2, 1, 0, 5, true},
        {false, 0, 3, 3, 1, 5, false}, {false, 0, 4, 1, 0, 5, true},  {false, 1, 1, 1, 0, 6, true},
        {false, 1, 3, 3, 1, 6, false}, {false, 1, 4, 1, 0, 6, true},  {false, 2, 0, 0, 0, 3, false},
        {false, 2, 1, 1, 0, 4, true},  {false, 2, 2, 0, 0, 3, false}, {false, 2, 3, 3, 1, 4, false},
        {false, 2, 4, 0, 0, 3, false}, {false, 3, 1, 1, 0, 0, true},  {false, 3, 3, 3, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.wide ? "wide" : "not wide") << " line rate " << r.lineRate
                                        << " format " << r.format);
        setWide(r.wide);
        select(r.lineRate, r.format);
        EXPECT_EQ(mDef.getScalerMode(), r.mode);
        EXPECT_EQ(mDef.getCenterCut(), r.centerCut);
        EXPECT_EQ(mDef.getInputFormat().get(), r.formatOut);
        EXPECT_EQ(wideCrops(), r.crops169);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(mDef.getCrop(e).selectedRange(), r.crops169) << e;
    }
}

// A and B follow the detected input mode, or without the auto flag the
// frame rate.
TEST_F(MatchDef, ModesAAndBOfTheConfiguredDefinition) {
    // With the auto flag, detected modes 1 and 2 give A 2 and B 1, modes 3 and 6 give 4 and 3.
    // Without it the frame rate decides: detected mode 1 gives 4 and 3 at 50 but 2 and 1 at 60,
    // and 25 answers as 60 does.
    struct Case {
        bool autoOn;
        uint16_t inputMode;
        uint32_t frameRate;
        uint32_t a, b;
    } cases[] = {
        {true, 1, 50, 2, 1}, {true, 2, 50, 2, 1}, {true, 3, 60, 4, 3}, {true, 6, 60, 4, 3},
        {false, 1, 50, 4, 3}, {false, 1, 60, 2, 1}, {false, 3, 25, 2, 1},
    };
    for (const Case& c : cases) {
        mSource.getAutoEnableParam().set(c.autoOn);
        mSource.setDetectedMode(c.inputMode);
        for (bool wide : {true, false}) {
            setWide(wide);
            int16_t format = 0;
            // Starts at a value that is not the expected answer, so the 0 checked below must have
            // been written by the call.
            uint32_t centerCut = 7;
            // Wide systems answer A for format 0, others B.
            EXPECT_EQ(mSource.computeScalerMode(2, format, centerCut, c.frameRate), wide ? c.a : c.b)
                << c.autoOn << " " << c.inputMode << " " << c.frameRate;
            EXPECT_EQ(centerCut, 0u);
        }
    }
    // Without the system options the system is not wide.
    ObjMap registry;
    CMatchDefSrc unbound(CDeviceID(kDIDMatchDefSource, 4), CFrameID(), registry);
    int16_t format = 2;
    uint32_t centerCut = 0;
    // The same as the not-wide row for line rate 0 and format 2: mode 5, with the format argument
    // changed from 2 to 1.
    EXPECT_EQ(unbound.computeScalerMode(0, format, centerCut, 60), 5u);
    EXPECT_EQ(format, 1);
}

// A change of crop set carries the values over: the fraction is cut off, and a result outside the
// new range gives way to the new set's own value.
TEST_F(MatchDef, CropValuesCarryOverAsWholeNumbers) {
    setWide(true);
    mDef.getCrop(0).set(-3.7f);
    mDef.getCrop(1).set(2.0f);
    const uint32_t unchanged = mDef.getCrop(1).getSetCount();
    select(2, 0);  // mode 4, centre cut 0: the 16:9 set
    ASSERT_TRUE(wideCrops());
    // Cut towards zero: -3.7 becomes -3, where rounding down would give -4.
    EXPECT_EQ(crop(0), -3.0f);
    EXPECT_EQ(crop(1), 2.0f);
    EXPECT_EQ(mDef.getCrop(1).getSetCount(), unchanged) << "a whole number equal to the value is not set again";
    EXPECT_EQ(crop(2), 3.0f);
    mDef.getCrop(1).set(12.9f);
    mDef.getCrop(3).set(-8.0f);
    select(2, 2);  // mode 3, centre cut 0: the 4:3 set
    ASSERT_FALSE(wideCrops());
    EXPECT_EQ(crop(0), -3.0f);
    EXPECT_EQ(crop(1), 4.0f) << "12 is outside the 4:3 range";
    // -8 does not fit 4:3 either and becomes -3, the value this set starts with.
    EXPECT_EQ(crop(3), -3.0f);
}

// setAbs answers 0 for a set it takes and for one it drops, so the test looks at the value and the
// set count.
TEST_F(MatchDef, PanelSets) {
    // A line rate set while auto enable is on answers 0 and changes nothing.
    const uint32_t sets = mDef.getLineRate().getSetCount();
    EXPECT_EQ(set(kPIDScalerLineRate, 2), 0);
    EXPECT_EQ(mDef.getLineRate().get(), 0);
    EXPECT_EQ(mDef.getLineRate().getSetCount(), sets);
    EXPECT_EQ(mDef.getScalerMode(), 5u);
    // Off, the set is taken and the mode follows.
    EXPECT_EQ(set(kPIDMatchDefAutoEnable, 0), 0);
    EXPECT_EQ(set(kPIDScalerLineRate, 1), 0);
    EXPECT_EQ(mDef.getLineRate().get(), 1);
    EXPECT_EQ(mDef.getScalerMode(), 6u);
    EXPECT_EQ(set(kPIDMatchDefEnable, 1), 0);
    EXPECT_TRUE(mDef.getEnable().get());
    // The override is read-only: a panel cannot take the scaler over.
    {
        StdoutCapture out;
        EXPECT_EQ(set(kPIDMatchDefOverride, 1), 0);
    }
    EXPECT_FALSE(mDef.getOverride().get());
    // PIDs the match definition does not take.
    EXPECT_EQ(set(kPIDMatchDefHue, 3), 0);
    EXPECT_EQ(mDef.getHue().get(), 0.0f);
    EXPECT_EQ(mDef.setAbs(nullptr), 0);
}

TEST_F(MatchDef, DetectedInputMode) {
    setWide(true);
    set(kPIDMatchDefAutoEnable, 0);
    set(kPIDScalerLineRate, 2);
    set(kPIDMatchDefAutoEnable, 1);
    // Auto enable was off just long enough for the line rate to be taken, and turning it on again
    // keeps the 2. The change to 0 below therefore comes from the detected mode.
    ASSERT_EQ(mDef.getLineRate().get(), 2);
    mDef.setInputMode(5);
    EXPECT_EQ(mDef.getLineRate().get(), 0);
    EXPECT_EQ(mDef.getScalerMode(), 5u);
    // The same mode again changes nothing.
    const uint32_t lineSets = mDef.getLineRate().getSetCount();
    const uint32_t formatSets = mDef.getInputFormat().getSetCount();
    mDef.setInputMode(5);
    EXPECT_EQ(mDef.getLineRate().getSetCount(), lineSets);
    EXPECT_EQ(mDef.getInputFormat().getSetCount(), formatSets);
    // Mode 6 gives line rate 1, modes 1 and 4 give 2, modes 0 and 9 give 3, and 5 gives 0. The
    // scaler mode follows from the line rate. For line rate 2 it is A, still 4 for mode 1, because
    // the configured definition keeps its own detected mode, which this call does not set.
    struct Case {
        uint16_t mode;
        int16_t lineRate;
        uint32_t scalerMode;
    } cases[] = {{6, 1, 6}, {1, 2, 4}, {4, 2, 4}, {0, 3, 0}, {9, 3, 0}, {5, 0, 5}};
    for (const Case& c : cases) {
        mDef.setInputMode(c.mode);
        EXPECT_EQ(mDef.getLineRate().get(), c.lineRate) << c.mode;
        EXPECT_EQ(mDef.getScalerMode(), c.scalerMode) << c.mode;
    }
}

// Register 5 holds values of its own; the working buffer is the current state.
TEST_F(MatchDef, RecallFromAnEventRecallsCropsOnlyWithCropEnable) {
    // Setting a register value leaves the live one alone, so enable and hue change at the recall
    // and not here.
    const CEMemReg reg5{5, 0};
    mDef.getCrop(0).setRegisterValue(reg5, 1.0f);
    mDef.getCrop(2).setRegisterValue(reg5, -2.0f);
    mDef.getHue().setRegisterValue(reg5, 90.0f);
    mDef.getEnable().setRegisterValue(reg5, true);
    // A live value unlike the 1 in register 5 and the starting -4, so that a crop written by the
    // recall would show.
    mDef.getCrop(0).set(-2.0f);
    CEMemRecallRequest request;
    request.mSource = reg5;
    request.mTarget = reg5;
    mDef.recallFromRequest(request);
    EXPECT_TRUE(mDef.getEnable().get());
    EXPECT_EQ(mDef.getHue().get(), 90.0f);
    EXPECT_EQ(crop(0), -2.0f) << "crop enable is false in register 5";
    mDef.getCropEnable().setRegisterValue(reg5, true);
    // The flag that counts is the one being recalled: live crop enable is still false before this
    // call, yet the crops come over in it.
    mDef.recallFromRequest(request);
    EXPECT_TRUE(mDef.getCropEnable().get());
    EXPECT_EQ(crop(0), 1.0f);
    EXPECT_EQ(crop(2), -2.0f);
    // A plain recall takes the crops whatever crop enable says.
    mDef.getCropEnable().setRegisterValue(reg5, false);
    mDef.getCrop(0).setRegisterValue(reg5, 3.0f);
    mDef.recallRegister(reg5);
    EXPECT_EQ(crop(0), 3.0f);
    // The override takes no part.
    mDef.getOverride().setRegisterValue(reg5, true);
    // The register holds true for the override and the live value stays false, so a recall cannot
    // take the scaler over.
    mDef.recallRegister(reg5);
    EXPECT_FALSE(mDef.getOverride().get());
}

TEST_F(MatchDef, RecallRecomputesTheScalerModeButLearnDoesNot) {
    setWide(true);
    const CEMemReg reg7{7, 0};
    mDef.getAutoEnable().setRegisterValue(reg7, false);
    mDef.getLineRate().setRegisterValue(reg7, 2);
    mDef.getInputFormat().setRegisterValue(reg7, 4);
    // The recalled line rate 2 and format 4 on a wide system are the table's row with mode 3 and
    // centre cut 2, so the mode was computed from the new values.
    mDef.recallRegister(reg7);
    EXPECT_EQ(mDef.getScalerMode(), 3u);
    EXPECT_EQ(mDef.getCenterCut(), 2u);
    select(1, 0);
    ASSERT_EQ(mDef.getScalerMode(), 6u);
    // kStore copies the live settings into register 7; its line rate goes from 2 to 1. The live
    // settings do not change, so the mode stays 6.
    CEMemLearnRequest learn(CEMemLearnRequest::kStore, reg7, false, gEMemRegNone);
    mDef.learnRegister(learn);
    EXPECT_EQ(mDef.getLineRate().registerValue(reg7), 1);
    EXPECT_EQ(mDef.getScalerMode(), 6u);
}

// Adds an XML element to work on. The document is one shared instance and the register comes from
// gRegisterTarget, not from an argument, so both are set up for each test and put back after it.
class MatchDefXml : public MatchDef {
protected:
    MatchDefXml() {
        CNVXmlDoc::instance().newDocument("Reg");
        mNode = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("MatchDef"));
        // Register 5 is the one written and read by the XML calls, which is why the tests put
        // their values in reg5.
        gRegisterTarget.set(5, 0, 0);
    }
    ~MatchDefXml() override { CNVXmlDoc::instance().close(); }
    // Raw format adds no indents or line breaks, so the text can be compared as one string.
    std::string text() {
        std::ostringstream out;
        mNode.node().print(out, "", pugi::format_raw);
        return out.str();
    }
    CNVXmlNodeRef mNode;
};

TEST_F(MatchDefXml, RoundTripWithCenterCut) {
    setWide(true);
    // This sets the live state. The centre cut in the XML comes from here, while the other
    // elements come from register 5.
    select(2, 4);  // centre cut 2, the 16:9 set
    const CEMemReg reg5{5, 0};
    mDef.getEnable().setRegisterValue(reg5, true);
    mDef.getLineRate().setRegisterValue(reg5, 2);
    mDef.getCrop(1).setRegisterValue(reg5, 12.5f);
    mDef.getHue().setRegisterValue(reg5, 45.0f);
    mDef.getSaturation().setRegisterValue(reg5, 0.25f);
    // Input format 4 and auto enable off are live settings alone; in register 5 both are at their
    // defaults and so have no element, as with brightness.
    mDef.writeRegisterXml(mNode);
    EXPECT_EQ(text(),
              "<MatchDef>"
              "<RegParam name=\"MatchDefEnable\" datatype=\"Bool\">true</RegParam>"
              "<RegParam name=\"ScalerLineRate\" datatype=\"State\">2</RegParam>"
              "<centerCut>2</centerCut>"
              // The untouched crops hold their 4:3 values, not the 16:9
              // defaults they are compared with.
              "<DRegIntrp name=\"MatchDefCropLeft\" datatype=\"ScreenUnit\">-4</DRegIntrp>"
              "<DRegIntrp name=\"MatchDefCropRight\" datatype=\"ScreenUnit\">12.5</DRegIntrp>"
              "<DRegIntrp name=\"MatchDefCropTop\" datatype=\"ScreenUnit\">3</DRegIntrp>"
              "<DRegIntrp name=\"MatchDefCropBottom\" datatype=\"ScreenUnit\">-3</DRegIntrp>"
              "<RegIntrp name=\"MatchDefHue\" datatype=\"Degree\">45</RegIntrp>"
              "<RegParam name=\"MatchDefSaturation\" datatype=\"Percent\">0.25</RegParam>"
              "</MatchDef>");

    CFrFeatureMatchDef loaded{CDeviceID(kMatchDefKind | 4), CFrameID(), &mSource};
    loaded.getBrightness().setRegisterValue(reg5, 0.7f);  // missing: the factory default
    loaded.readRegisterXml(mNode);
    EXPECT_TRUE(loaded.getEnable().registerValue(reg5));
    EXPECT_EQ(loaded.getLineRate().registerValue(reg5), 2);
    EXPECT_EQ(loaded.getCrop(1).registerValue(reg5), 12.5f);
    EXPECT_EQ(loaded.getHue().registerValue(reg5), 45.0f);
    EXPECT_EQ(loaded.getSaturation().registerValue(reg5), 0.25f);
    EXPECT_EQ(loaded.getCrop(3).registerValue(reg5), -3.0f);
    // The 0.7 is overwritten: an element left out on writing must read back as the default, or a
    // load would keep what the register held before.
    EXPECT_EQ(loaded.getBrightness().registerValue(reg5), 0.0f);
    // The load recomputed the code from the live settings (line rate 0).
    EXPECT_EQ(loaded.getCenterCut(), 0u);
    // Line rate 0 on a wide system gives mode 5 and centre cut 0, which selects 16:9.
    EXPECT_TRUE(loaded.getCrop(1).selectedRange());
}

TEST_F(MatchDefXml, CenterCutTextsAndMissingElements) {
    for (const char* text : {"2", "x", "70000", ""}) {
        // A new document per text, so the element holds one centerCut; 70000 does not fit 16 bits
        // and x is no number.
        CNVXmlDoc::instance().newDocument("Reg");
        mNode = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("MatchDef"));
        pugi::xml_node cut = mNode.node().append_child("centerCut");
        cut.text().set(text);
        setWide(true);
        select(2, 4);
        ASSERT_EQ(mDef.getCenterCut(), 2u);
        // A stored 3 that has no element in the document, to show that the load puts 0 in its
        // place.
        mDef.getLineRate().setRegisterValue(CEMemReg{5, 0}, 3);
        mDef.readRegisterXml(mNode);
        // Whatever the text, the scaler mode sets the code again.
        EXPECT_EQ(mDef.getCenterCut(), 2u) << text;
        EXPECT_EQ(mDef.getLineRate().registerValue(CEMemReg{5, 0}), 0) << text;
    }
    // A document without the element at all.
    CNVXmlDoc::instance().newDocument("Reg");
    mDef.readRegisterXml(CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("MatchDef")));
    EXPECT_EQ(mDef.getCenterCut(), 2u);
}

TEST_F(MatchDef, MessagesAndDelivery) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDMatchDefBrightness;
    msg.mTargetDID = mDef.getDID();
    EXPECT_EQ(mDef.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(msg.mResultParam, static_cast<CParam*>(&mDef.getBrightness()));
    msg.mPID = kPIDMEMode;
    EXPECT_EQ(mDef.processMsg(msg), uint32_t(kIOCFail));
    msg.mOpType = kIOCOpTypeGetListObject;
    EXPECT_EQ(mDef.processMsg(msg), uint32_t(kIOCFail));
    // Types the match definition does not take answer 0, silently.
    for (uint32_t op : {uint32_t(kIOCOpTypeEvent), uint32_t(kIOCOpTypeOpActionCustom), 99u}) {
        CFrameMsg other;
        other.mOpType = op;
        StdoutCapture out;
        EXPECT_EQ(mDef.processMsg(other), uint32_t(kIOCFail)) << op;
        EXPECT_EQ(out.text(), "") << op;
    }

    // A set through the container reaches setAbs.
    CPISetData data(kPIDMatchDefInputFormat, mDef.getDID().getIDValue(), kSetCmdAbs, false);
    data.setInt16(3);
    CFrameMsg setMsg;
    setMsg.mOpType = kIOCOpTypeSetParam;
    setMsg.mDataType = kMsgDataSetData;
    setMsg.mSetData = &data;
    setMsg.mTargetDID = mDef.getDID();
    mDef.processMsg(setMsg);
    EXPECT_EQ(mDef.getInputFormat().get(), 0) << "line rate 0 on a wide system gives format 0";

    // Routing on the tier below the match definition: 0 itself, 1 the
    // sublevel, 2 and more 4 (printed unless a registration).
    struct Case {
        uint16_t tier;
        uint32_t op;
        uint32_t result;
        bool printed;
    } cases[] = {
        {0, kIOCOpTypeRegister, kIOCSuccess, false},
        {1, kIOCOpTypeRegister, kIOCSuccess, false},
        {2, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, false},
        {2, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds, true},
        {9, kIOCOpTypeGetParamObject, kIOCTargetTIDOutOfBounds, true},
    };
    for (const Case& c : cases) {
        CFrameMsg routed;
        routed.mOpType = c.op;
        // Adds the tier below the definition's own address, so the same message can be aimed at
        // the definition, its sublevel or past both.
        routed.mTargetFID = CFrameID(mDef.getFrameID(), c.tier);
        StdoutCapture out;
        EXPECT_EQ(mDef.deliver(routed), c.result) << c.tier << " " << c.op;
        const std::string printed = out.text();
        // A registration past the last tier gets the same answer as the other operations but
        // prints nothing.
        EXPECT_EQ(printed.find("ERROR: Message target TID out of bounds") != std::string::npos, c.printed)
            << printed;
        // On the way to the sublevel the message's target is rewritten to the sublevel's
        // identifier.
        if (c.tier == 1) {
            EXPECT_EQ(routed.mTargetDID.getIDValue(), mDef.getMatchDefSublevel().getDID().getIDValue());
        }
    }
}

// The sixteen definitions of the running tree: a panel set reaches them by
// identifier through the resource manager, and the IOC-ready notice gives
// their sublevels their storage.
TEST(MatchDefInTheTree, SetsAndReadyNoticeThroughTheRoot) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    std::string started;
    {
        StdoutCapture out;
        root.reset(new CSysResourceMgr());
        root->initNotifyIOCReadyAndSetSuiteAssignments();
        started = out.text();
    }
    EXPECT_EQ(started.find("CFrFeatureMatchDef::processMsg"), std::string::npos) << started;
    EXPECT_EQ(started.find("CSysResourceMgr::initNotifyIOCReadyAndSetSuiteAssignments() DID=7f"), std::string::npos)
        << started;
    CSystemConfig* config = root->getSystemConfig();
    ASSERT_NE(config, nullptr);
    for (int i = 0; i < 16; ++i) {
        CFrFeatureMatchDef* def = config->getMatchDef(i);
        ASSERT_NE(def, nullptr);
        // Definition and source are paired by index; the live definition asks the source with its
        // own number for the mode.
        EXPECT_EQ(def->getSource(), config->getMatchDefSrc(i));
        EXPECT_EQ(def->getMatchDefIndex(), uint32_t(i));
    }
    CFrFeatureMatchDef* def = config->getMatchDef(12);
    CPISetData set(kPIDMatchDefAutoEnable, def->getDID().getIDValue(), kSetCmdAbs, false);
    set.setBool(false);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    // Has the manager find the target from the identifier alone, as no frame address is filled in.
    msg.mResolveTarget = 1;
    msg.mTargetDID = def->getDID();
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_FALSE(def->getAutoEnable().get());
    // Sent second, since a line rate is dropped while auto enable is on.
    CPISetData lineRate(kPIDScalerLineRate, def->getDID().getIDValue(), kSetCmdAbs, false);
    lineRate.setInt16(1);
    msg.mSetData = &lineRate;
    EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(def->getLineRate().get(), 1);
    EXPECT_EQ(def->getScalerMode(), 6u);
    EXPECT_EQ(config->getMatchDef(11)->getLineRate().get(), 0);
    {
        StdoutCapture out;
        root.reset();
    }
}

// The configured scaler behind each live match definition of the running
// tree: the feature's recompute takes the scaler's auto-detection and
// detected mode, and the scaler's enable turns the feature's override off.
TEST(MatchDefInTheTree, TheConfiguredScalerDrivesTheFeature) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture out;
        root.reset(new CSysResourceMgr());
        root->initNotifyIOCReadyAndSetSuiteAssignments();
    }
    CSystemConfig* config = root->getSystemConfig();
    ASSERT_NE(config, nullptr);
    CFrFeatureMatchDef& def = *config->getMatchDef(3);
    CMatchDefSrc& scaler = *config->getMatchDefSrc(3);
    EXPECT_TRUE(def.getOverride().get()) << "a disabled scaler leaves the feature in charge";
    config->getSystemOptions().getVideoAspectParam().set(1);
    // on is used for the two enable PIDs and value for the others; the argument that does not
    // apply is ignored. set lives on the stack until deliver returns, and msg points to it.
    auto panelSet = [&](const CDeviceID& did, uint16_t pid, bool on, int16_t value) {
        CPISetData set(pid, did.getIDValue(), kSetCmdAbs, false);
        if (pid == kPIDMatchDefEnable || pid == kPIDMatchDefAutoEnable)
            set.setBool(on);
        else
            set.setInt16(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mResolveTarget = 1;
        msg.mTargetDID = did;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        return root->deliver(msg);
    };
    // The feature's own auto-detection is off; line rate 2, format 0 in
    // 16:9 asks for mode B, which follows the scaler's detected mode.
    panelSet(def.getDID(), kPIDMatchDefAutoEnable, false, 0);
    panelSet(def.getDID(), kPIDScalerLineRate, false, 2);
    // The new detected mode reaches the feature when it next recomputes, which the set of format 0
    // below brings about even though the value is the same.
    scaler.setDetectedMode(1);
    panelSet(def.getDID(), kPIDMatchDefInputFormat, false, 0);
    EXPECT_EQ(def.getScalerMode(), 2u);
    scaler.setDetectedMode(3);
    panelSet(def.getDID(), kPIDMatchDefInputFormat, false, 0);
    // 4 is A for detected mode 3, as the 2 above is A for detected mode 1.
    EXPECT_EQ(def.getScalerMode(), 4u);
    // The scaler's auto-detection off: the frame rate (60 here) decides.
    EXPECT_EQ(panelSet(scaler.getDID(), kPIDMatchDefAutoEnable, false, 0), uint32_t(kIOCSuccess));
    EXPECT_FALSE(scaler.getAutoEnableParam().get());
    panelSet(def.getDID(), kPIDMatchDefInputFormat, false, 0);
    // Back to 2 although the detected mode is still 3: with the flag off, 60 gives A 2.
    EXPECT_EQ(def.getScalerMode(), 2u);

    // The override is read-only for a panel; it changes through the enable of the scaler behind
    // it, and definition 4 shows that a neighbour keeps its own.
    EXPECT_EQ(panelSet(scaler.getDID(), kPIDMatchDefEnable, true, 0), uint32_t(kIOCSuccess));
    EXPECT_TRUE(scaler.getEnableParam().get());
    EXPECT_FALSE(def.getOverride().get());
    EXPECT_TRUE(config->getMatchDef(4)->getOverride().get());
    {
        StdoutCapture out;
        root.reset();
    }
}

}  // namespace
