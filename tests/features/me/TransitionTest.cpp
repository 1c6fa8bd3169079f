// A partition's transition and a keyer's keyer wipe in the resource
// manager's tree: their E-MEM faces (types, labels, visibility, register
// walks), the transition elements and the smoothing page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureKeyerWipe.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/MenuTree.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "transitions/MainRamp.h"
#include "transitions/RampMachines.h"

namespace {

using namespace bustest;

// Records the operations the transition hands the main ramp's slot.
class RampSpy : public CRegNoValues<CRegFeatureIface> {
public:
    RampSpy() : CRegNoValues(CDeviceID(), "MainRamp") {}
    void recallFromRequest(const CEMemRecallRequest&) override { ops += "e"; }
    void learnRegister(const CEMemLearnRequest&) override { ops += "l"; }
    void recallRegister(const CEMemReg&) override { ops += "r"; }
    void copyRegister(const CEMemReg&, const CEMemReg&) override { ops += "c"; }
    void swapWithUserDefault(const CEMemReg&) override { ops += "s"; }
    void swapCurrentWithUserDefault() override { ops += "u"; }
    void workingBuffer(int mode) override { ops += std::to_string(mode); }
    std::string ops;
};

class TransitionTest : public BusFixture {
protected:
    CFrFeatureME& me(int16_t n) { return *mRoot->getME(n); }
    CFrFeatureTransition& transition(int16_t m, int p) { return *me(m).getTransition(uint32_t(p)); }
    std::string page(CFrFeatureBase& feature, std::vector<std::string> lines, int printsLeft = -1) {
        testsupport::ConsoleScript s;
        s.lines = std::move(lines);
        s.printsLeft = printsLeft;
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, s.context(), 0, &mTree);
        EXPECT_TRUE(feature.runFeatureTests(io));
        return s.out;
    }
    CMenuTree mTree;
};

TEST_F(TransitionTest, KeyerWipeTypesLabelsAndVisibility) {
    const struct Row {
        int16_t me;
        uint16_t type;
        const char* label;  // of keyer 2 (index 1)
    } rows[] = {
        {0, 134, "MEwb:1 log:1 KeyerWipe2"},
        {1, 150, "MEwb:2 log:2 KeyerWipe2"},
        {4, 198, "MEwb:5 log:5 KeyerWipe2"},
        {10, 214, "EDPM1 KeyerWipe2"},
    };
    for (const Row& r : rows) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(std::to_string(r.me) + " keyer " + std::to_string(k));
            FrFeatureKeyerWipe& w = me(r.me).getKeyer(k)->getKeyerWipe();
            EXPECT_EQ(w.getSublevelType(), k < 4 ? r.type : 255);
            EXPECT_EQ(w.getSublevelInstance(), k);
            EXPECT_EQ(w.getKind(), k < 4 && r.me == 10 ? 2 : 0);
            EXPECT_EQ(w.isVisible(), k < 4 && r.me != 4);
            EXPECT_FALSE(w.getSublevel()->isEnabled() && !w.isVisible());
            EXPECT_EQ(w.getRegName(), "KeyerWipe");
            EXPECT_EQ(w.getSublevel()->getDID().getIDValue(), w.getDID().getIDValue() | 0x100u);
            if (k == 1) {
                std::string label;
                w.getLabel(label);
                EXPECT_EQ(label, r.label);
            }
        }
    }
    std::string label;
    me(10).getKeyer(2)->getKeyerWipe().getLabel(label);
    EXPECT_EQ(label, "EDPM1 KeyerWipe3");
}

// Every operation reaches the simple wipe; the working buffer only in
// modes 0, 1, 2 and 5.
TEST_F(TransitionTest, KeyerWipePassesOperationsToTheSimpleWipe) {
    CFrFeatureKeyer& keyer = *me(0).getKeyer(0);
    FrFeatureKeyerWipe& w = keyer.getKeyerWipe();
    CRegParamBool& on = keyer.getSimpleWipe().getRotationOn();
    EXPECT_EQ(w.getSimpleWipe(), &keyer.getSimpleWipe());
    EXPECT_EQ(w.getLookup(), &keyer.getSublevel().getLookup());

    on.set(true);
    w.learnRegister(CEMemLearnRequest::learn(CEMemReg(12, 0), false));
    on.set(false);
    w.recallRegister(CEMemReg(12, 0));
    EXPECT_TRUE(on.get());

    w.workingBuffer(1);  // 1001 := current (true)
    on.set(false);
    for (int mode : {3, 4, 6, -1}) {
        w.workingBuffer(mode);
        EXPECT_FALSE(on.get()) << mode;
    }
    w.workingBuffer(5);  // current := 1001
    EXPECT_TRUE(on.get());

    teregtest::Document doc;
    teregtest::TargetRegister target(12);
    w.writeRegisterXml(doc.element());
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.element().node().children()) names.push_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string>{"SimpleWipe"}));
}

TEST_F(TransitionTest, TransitionRegisterXml) {
    teregtest::Document doc;
    teregtest::TargetRegister target(12);
    transition(0, 0).getEMemPart().writeRegisterXml(doc.element());
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.element().node().children()) names.push_back(child.name());
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "TransWipe");
    EXPECT_EQ(names[1], "TransWipe");
    EXPECT_EQ(names[2], transition(0, 0).getPgmOutKeyEnables(0)->getRegName());
}

TEST_F(TransitionTest, KeyerWipeMessages) {
    FrFeatureKeyerWipe& w = me(1).getKeyer(0)->getKeyerWipe();
    CFrameMsg msg;
    msg.mTargetFID = w.getFrameID();
    msg.mOpType = kIOCOpTypeIOCReadySet;
    // Below the keyer wipe: tier 1 the sublevel, tier 2 nothing.
    msg.mTargetFID = CFrameID(w.getFrameID(), 2);
    testsupport::StdoutCapture out;
    EXPECT_EQ(w.deliver(msg), uint32_t(kIOCTargetTIDOutOfBounds));
    msg.mTargetFID = w.getFrameID();
    msg.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(w.processMsg(msg), 7u);
    EXPECT_NE(out.text().find("FrFeatureKeyerWipe::processMsg() called with un-supported optype."),
              std::string::npos);
}

TEST_F(TransitionTest, TransitionTypesAndLabels) {
    const struct Row {
        int16_t me;
        uint16_t type;
        const char* label[2];
    } rows[] = {
        {0, 131, {"MEwb:1 log:1 Trans Pri", "MEwb:1 log:1 Trans Sec"}},
        {1, 147, {"MEwb:2 log:2 Trans Pri", "MEwb:2 log:2 Trans Sec"}},
        {4, 195, {"MEwb:5 log:5 Trans Pri", "MEwb:5 log:5 Trans Sec"}},
        {10, 211, {"EDPM  Trans Pri", "EDPM  Trans Sec"}},
    };
    for (const Row& r : rows) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(std::to_string(r.me) + " partition " + std::to_string(p));
            CSublevelFeatureIface& t = transition(r.me, p).getEMemPart();
            std::string label;
            t.getLabel(label);
            EXPECT_EQ(label, r.label[p]);
            EXPECT_EQ(t.getSublevelType(), r.type);
            EXPECT_EQ(t.getSublevelInstance(), p);
            EXPECT_EQ(t.getKind(), r.me == 10 ? 2 : 0);
            EXPECT_FALSE(t.isVisible());
            EXPECT_EQ(t.getRegName(), "Transition");
            EXPECT_EQ(t.getSublevel(), &transition(r.me, p).getSublevel());
            EXPECT_EQ(transition(r.me, p).getSublevel().getProvider(),
                      &me(r.me).getPartition(uint32_t(p))->getLevelLookup());
        }
    }
}

// The sublevel's operations go through the M/E's mode to the members: the
// main ramp first (not for a recall from a request), then the wipes and
// the key-enable lists; learns and recalls set the last register.
TEST_F(TransitionTest, MembersWalkThroughTheMode) {
    CFrFeatureTransition& t = transition(1, 1);
    CSublevelFeatureIface& face = t.getEMemPart();
    RampSpy ramp;
    t.setMainRampRegs(&ramp);
    ASSERT_NE(me(1).getCurrentMode(), nullptr);
    EXPECT_TRUE(t.getLastRegister().isNone());
    CRegParamTemplate<uint16_t>& mask = t.getPgmOutKeyEnables(3)->getMaskParam();

    mask.set(5);
    face.learnRegister(CEMemLearnRequest::learn(CEMemReg(12, 0), false));
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    face.recallFromRequest(CEMemRecallRequest());
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    mask.set(9);
    face.recallRegister(CEMemReg(12, 0));
    EXPECT_EQ(mask.get(), 5);
    face.copyRegister(CEMemReg(3, 0), CEMemReg(7, 0));
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    face.copyRegister(CEMemReg(3, 0), CEMemReg(12, 0));
    EXPECT_TRUE(t.getLastRegister().isNone());
    face.swapWithUserDefault(CEMemReg(4, 0));
    face.swapCurrentWithUserDefault();
    for (int mode : {-1, 0, 1, 2, 3, 4, 5, 6}) face.workingBuffer(mode);
    EXPECT_EQ(ramp.ops, "lrccsu0125");

    // Page 1 of the register copied onto is another register's page.
    face.recallRegister(CEMemReg(12, 1));
    face.copyRegister(CEMemReg(3, 0), CEMemReg(12, 0));
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    EXPECT_EQ(t.getLastRegister().mPage, 1);
    t.setMainRampRegs(nullptr);
}

// The wipe source starts by instance; the nine parameters take part in
// the transition's register operations and register XML.
TEST_F(TransitionTest, TransitionWipeSourcesAndRegisters) {
    const int16_t sources[2][2] = {{1, 2}, {5, 6}};
    for (int p = 0; p < 2; ++p) {
        for (int w = 0; w < 2; ++w) {
            EXPECT_EQ(transition(2, p).getTransWipe(w)->getTransitionSource().get(), sources[p][w]);
        }
    }
    EXPECT_EQ(CFrFeatureTransWipe::defaultWipeSource(CDeviceID(kDIDMEPartitionTransWipe, 0, 2, 0, 0)), 1);
    EXPECT_EQ(CFrFeatureTransWipe::defaultWipeSource(CDeviceID(kDIDMEPartition, 0, 1, 0, 0)), 1);

    CFrFeatureTransition& t = transition(2, 1);
    CFrFeatureTransWipe& wipe = *t.getTransWipe(1);
    EXPECT_FLOAT_EQ(wipe.getGainSoftness().get(), 0.16f);
    EXPECT_FLOAT_EQ(wipe.getBorderWidth().get(), 0.1f);
    wipe.getBorderOn().set(true);
    wipe.getGainSoftness().set(0.5f);
    wipe.getTransitionSource().set(3);
    CSublevelFeatureIface& face = t.getEMemPart();
    face.learnRegister(CEMemLearnRequest::learn(CEMemReg(20, 0), false));
    wipe.getBorderOn().set(false);
    wipe.getGainSoftness().set(0.0f);
    wipe.getTransitionSource().set(6);
    face.workingBuffer(3);
    EXPECT_EQ(wipe.getTransitionSource().get(), 6);
    face.recallRegister(CEMemReg(20, 0));
    EXPECT_TRUE(wipe.getBorderOn().get());
    EXPECT_FLOAT_EQ(wipe.getGainSoftness().get(), 0.5f);
    EXPECT_EQ(wipe.getTransitionSource().get(), 3);

    teregtest::Document doc;
    teregtest::TargetRegister target(20);
    wipe.writeRegisterXml(doc.element());
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.element().node().children())
        names.push_back(std::string(child.name()) + ":" + child.attribute("name").value());
    // Values at their defaults are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"RegParam:POUBorderOn", "RegIntrp:POUGainSoftness",
                                               "RegParam:WipeTransitionSource", "WashGen:", "MatteGen:",
                                               "KF_PathGrp:", "KF_PathGrp:"}));
    // A wipe reloaded from it takes the values into the register.
    CFrFeatureTransWipe& other = *transition(2, 0).getTransWipe(0);
    other.readRegisterXml(doc.element());
    other.recallRegister(CEMemReg(20, 0));
    EXPECT_TRUE(other.getBorderOn().get());
    EXPECT_EQ(other.getTransitionSource().get(), 3);
}

TEST_F(TransitionTest, TransitionElementTable) {
    CMainRamp& ramp = *me(1).getMainRamp(0);
    CFrFeatureTransition& t = transition(1, 0);
    ASSERT_EQ(ramp.getElements().getMask(), 0xFFFF);
    t.setTransitionElement(false, 149, 4);
    EXPECT_EQ(ramp.getElements().getMask(), 0xFFFF & ~128);
    t.setTransitionElement(false, 149, 6);
    t.setTransitionElement(false, 150, 0);
    EXPECT_EQ(ramp.getElements().getMask(), 0xFFFF & ~128);
    t.setTransitionElement(true, 149, 4);
    EXPECT_EQ(ramp.getElements().getMask(), 0xFFFF);

    const struct Row {
        uint16_t type;
        uint32_t index;
        uint16_t bit;
    } rows[] = {
        {129, 0, 1}, {193, 7, 1}, {209, 0, 1}, {133, 0, 2}, {133, 3, 16}, {197, 4, 128}, {165, 5, 256},
        {149, 6, 0}, {213, 3, 16}, {213, 4, 0}, {131, 0, 0}, {208, 0, 0}, {255, 0, 0}, {225, 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(CFrFeatureTransition::transitionElementBit(r.type, r.index), r.bit) << r.type;
}

TEST_F(TransitionTest, CompletionAndMessages) {
    CFrFeatureTransition& t = transition(0, 1);
    CParamBool& complete = t.getTransitionComplete();
    const bool before = complete.get();
    t.toggleTransitionComplete();
    EXPECT_NE(complete.get(), before);

    CFrameMsg msg;
    msg.mTargetFID = CFrameID(t.getFrameID(), 2);
    msg.mOpType = kIOCOpTypeIOCReadySet;
    testsupport::StdoutCapture out;
    EXPECT_EQ(t.deliver(msg), uint32_t(kIOCTargetTIDOutOfBounds));
    msg.mTargetFID = t.getFrameID();
    msg.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(t.deliver(msg), 7u);
    EXPECT_NE(out.text().find("CFrFeatureTransition::processMsg() called with un-supported optype."),
              std::string::npos);
}

TEST_F(TransitionTest, SmoothingPage) {
    CFrFeatureTransition& t = transition(0, 0);
    const std::string menu = " Transition Tests\n [1] Set Lever Arm Smoothing\n [x] Exit\n";
    const struct Row {
        std::vector<std::string> lines;
        int printsLeft;
        int32_t period;
    } rows[] = {
        {{"1", "5", "x"}, -1, 5}, {{"1", "1", "x"}, -1, 3}, {{"1", "abc", "x"}, -1, 3},
        {{"9", "x"}, -1, 3},
        // The console fails: no answer, or no print.
        {{"1"}, -1, 3}, {{}, -1, 3}, {{"1", "7", "1", "8"}, 4, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines.empty() ? std::string("nothing") : r.lines[0] + " " + std::to_string(r.lines.size()));
        gLeverArmSmoothingPeriod = 3;
        const std::string out = page(t, r.lines, r.printsLeft);
        EXPECT_EQ(gLeverArmSmoothingPeriod.load(), r.period);
        EXPECT_EQ(out.rfind(r.printsLeft == 0 ? "" : menu, 0), 0u);
    }
    gLeverArmSmoothingPeriod = 3;
}

}  // namespace
