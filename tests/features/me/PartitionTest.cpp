// The partitions and background bus pairs of the M/Es in the resource
// manager's tree: layered mode, the transform step, the E-MEM faces,
// copying between partitions and the smoothing page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/transform/ConnectCode.h"
#include "features/transform/TEManager.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PIEventData.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "transitions/RampMachines.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;
using W = CFrFeatureComplexWipe;

const int16_t kMEs[] = {0, 1, 2, 3, 4, 10};

class PartitionTest : public BusFixture {
protected:
    CFrFeatureME& me(int16_t n) { return *mRoot->getME(n); }
    CFrFeaturePartition& part(int16_t m, int p) { return *me(m).getPartition(uint32_t(p)); }
    CSources& source(uint16_t s) { return *mRoot->getSystemConfig()->getSource(s); }
    void setMode(int16_t m, int16_t mode) {
        CPISetData data(kPIDMEMode, 0, kSetCmdAbs, false);
        data.setInt16(mode);
        me(m).getModeParam().setAbs(&data);
    }
    uint16_t panelLayered(CFrFeaturePartition& p, bool on) {
        CPISetData data = boolSet(kPIDMEIsLayered, p.getDID(), on);
        return p.getIsLayered().setAbs(&data);
    }
    CFrFeatureComplexWipe& wipe(int16_t m, int w) { return *me(m).getComplexWipe(w); }
    float value(CFrFeatureComplexWipe& x, W::eParam p) { return x.floatParam(p)->get(); }
    std::string page(CFrFeatureBase& feature, std::vector<std::string> lines) {
        testsupport::ConsoleScript s;
        s.lines = std::move(lines);
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, s.context(), 0, &mTree);
        EXPECT_TRUE(feature.runFeatureTests(io));
        return s.out;
    }
    CMenuTree mTree;
};

// ---- layered mode ----

TEST_F(PartitionTest, InternalSourceTable) {
    EXPECT_EQ(CFrFeaturePartition::layeredSourceOf(2, 1), 111);
    EXPECT_EQ(CFrFeaturePartition::layeredKeySourceOf(2, 1), 124);
    EXPECT_EQ(CFrFeaturePartition::layeredSourceOf(10, 1), 131);
    EXPECT_EQ(CFrFeaturePartition::layeredKeySourceOf(0, 0), 110);
    EXPECT_EQ(CFrFeaturePartition::layeredSourceOf(5, 0), 0) << "no such M/E";
    EXPECT_EQ(part(3, 1).getLayeredSource(), 117);
    EXPECT_EQ(part(3, 1).getLayeredKeySource(), 130);
}

// Mode x partition x M/E: layered keys the partition's source only in
// split, never on the external DPM.
TEST_F(PartitionTest, LayeredTable) {
    StdoutCapture out;
    for (int16_t m : kMEs) {
        for (int p = 0; p < 2; ++p) {
            for (bool split : {false, true}) {
                SCOPED_TRACE(testing::Message() << "M/E " << m << " partition " << p << " split " << split);
                CFrFeaturePartition& x = part(m, p);
                CSources& s = source(x.getLayeredSource());
                s.setKeyInputAndType(1, 0);
                if (m != 10) setMode(m, split ? 3 : 0);
                x.setLayered(true);
                const bool keyed = split && m != 10;
                EXPECT_EQ(s.getKeyType(), keyed ? 2 : 0);
                EXPECT_EQ(s.getKeyInput(nullptr), m == 10 ? 1 : x.getLayeredKeySource());
                x.setLayered(false);
                EXPECT_EQ(s.getKeyType(), 0);
            }
        }
    }
}

TEST_F(PartitionTest, LeavingAndReenteringSplit) {
    StdoutCapture out;
    CFrFeaturePartition& x = part(2, 1);
    CSources& s = source(111);
    setMode(2, 3);
    EXPECT_EQ(panelLayered(x, true), 0);
    EXPECT_EQ(s.getKeyInput(nullptr), 124);
    EXPECT_EQ(s.getKeyType(), 2);
    setMode(2, 0);
    EXPECT_FALSE(x.isLayered());
    EXPECT_EQ(s.getKeyType(), 0);
    setMode(2, 1);
    EXPECT_FALSE(x.isLayered()) << "one non-split mode to another keeps layered off";
    setMode(2, 3);
    EXPECT_TRUE(x.isLayered());
    EXPECT_EQ(s.getKeyType(), 2);
    EXPECT_EQ(panelLayered(x, false), 0);
    EXPECT_EQ(s.getKeyType(), 0);
}

// Recalls run layeredModeChanged whether or not the value changed; the
// other register operations do not.
TEST_F(PartitionTest, RecallsRunLayeredModeChanged) {
    StdoutCapture out;
    CFrFeaturePartition& x = part(2, 1);
    CSources& s = source(111);
    setMode(2, 3);
    const CEMemReg reg{5, 0};
    x.getIsLayered().setRegisterValue(reg, true);

    s.setKeyInputAndType(55, 0);
    x.copyRegister(reg, CEMemReg{6, 0});
    x.swapWithUserDefault(CEMemReg{7, 0});
    x.workingBuffer(1);
    EXPECT_EQ(s.getKeyInput(nullptr), 55) << "no change ran";
    x.recallRegister(reg);
    EXPECT_TRUE(x.isLayered());
    EXPECT_EQ(s.getKeyInput(nullptr), 124);
    EXPECT_EQ(s.getKeyType(), 2);

    s.setKeyInputAndType(55, 0);
    x.recallRegister(reg);
    EXPECT_EQ(s.getKeyType(), 2) << "the same value recalled again";

    s.setKeyInputAndType(55, 0);
    CEMemRecallRequest request;
    request.mSource = CEMemReg{8, 0};
    x.getEMemPart().recallFromRequest(request);
    EXPECT_FALSE(x.isLayered());
    EXPECT_EQ(s.getKeyInput(nullptr), 124);
    EXPECT_EQ(s.getKeyType(), 0);
}

TEST_F(PartitionTest, ExternalDPMAvatar) {
    CFrFeaturePartition& x = part(10, 0);
    x.setAvatar(1);
    EXPECT_NE(x.getIsLayered().isReadOnly(), 0u);
    EXPECT_FALSE(x.getIsLayered().getFactoryDefault());
    EXPECT_EQ(x.getAvatar(), 1u);
    EXPECT_FALSE(part(0, 0).getIsLayered().isReadOnly());
}

TEST_F(PartitionTest, WithoutASystemConfigurationTheLineIsPrinted) {
    // Made after the tree is gone, so that it holds nothing of the tree's.
    mRoot.reset();
    CFrFeatureME lone(CDeviceID(0x02000002u), CFrameID());
    StdoutCapture out;
    lone.getPartition(1)->setLayered(true);
    EXPECT_NE(out.text().find(
                  "Error:CFrFeaturePartition::layeredModeChanged() failed to deliver msg, eIOCReturnType = 0\n"),
              std::string::npos);
}

// ---- messages and events ----

TEST_F(PartitionTest, MessagesAndTiers) {
    CFrFeaturePartition& x = part(0, 0);
    StdoutCapture out;
    CFrameMsg event;
    event.mOpType = kIOCOpTypeEvent;
    EXPECT_EQ(x.processMsg(event), kIOCOpTypeNotSupported);
    EXPECT_NE(out.sofar().find("ERROR: CFrFeaturePartition::processMsg() called with un-supported optype."),
              std::string::npos);
    // The user transitions' save goes to the main ramp, which has no node
    // to write into here.
    CFrameMsg save;
    save.mOpType = 12;
    EXPECT_EQ(x.processMsg(save), kIOCSuccess);
    EXPECT_EQ(save.mHandlerStatus, 1u);
    CFrameMsg aspect;
    aspect.mOpType = kIOCOpTypeAspectRatioChange;
    aspect.mArg[0] = 1;
    aspect.mArg[1] = 0;
    EXPECT_EQ(x.processMsg(aspect), kIOCSuccess);
    CFrameMsg far;
    far.mOpType = kIOCOpTypeEvent;
    far.mTargetFID = CFrameID(x.getFrameID(), 6);
    EXPECT_EQ(x.deliver(far), kIOCTargetTIDOutOfBounds);
}

// Tier 3 is the main ramp, reached from the root: the registration finds
// it (the M/E keeps the partition's place for their common identifier, as
// the walk meets the partition first), its changed query answers, a tier
// below it is beyond it.
TEST_F(PartitionTest, TheMainRampIsTierThree) {
    CMainRamp& ramp = part(1, 1).getMainRamp();
    const CFrameID at(part(1, 1).getFrameID(), CFrFeaturePartition::kTierMainRamp);
    EXPECT_EQ(ramp.getFrameID().mDepth, at.mDepth);
    EXPECT_EQ(ramp.getFrameID().mTier[at.mDepth], CFrFeaturePartition::kTierMainRamp);
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mRouteLocal = 1;
    reg.mTargetFID = CFrameID(part(1, 1).getFrameID(), 0);
    EXPECT_EQ(mRoot->deliver(reg), kIOCRegisterSubMapOnly);
    reg.mTargetFID = at;
    reg.mTargetDID = CDeviceID();
    EXPECT_EQ(mRoot->deliver(reg), kIOCRegisterSubMapOnly);
    EXPECT_EQ(reg.mTargetDID, ramp.getDID());
    CFrameID found;
    ASSERT_TRUE(me(1).findFrameID(ramp.getDID().getIDValue(), found));
    EXPECT_EQ(found.mTier[at.mDepth], 0u) << "the partition's place";
    CFrameMsg changed;
    changed.mOpType = kIOCOpTypeNVDirtyQuery;
    changed.mRouteLocal = 1;
    changed.mTargetFID = at;
    changed.mArg[0] = 7;
    EXPECT_EQ(mRoot->deliver(changed), kIOCSuccess);
    EXPECT_EQ(changed.mArg[0], 0u);
    reg.mTargetFID = CFrameID(at, 1);
    EXPECT_EQ(mRoot->deliver(reg), kIOCTargetTIDOutOfBounds);
}

// Clear modes through event 16 and through the E-MEM face: whether the
// layered parameter and the transform took the operation (each stores its
// current value as the user default first).
TEST_F(PartitionTest, ClearModeTable) {
    CFrFeaturePartition& x = part(0, 1);
    CRegParamBaseTemplate<float>& size = x.getTETransform().getSize();
    for (int mode = 0; mode <= 11; ++mode) {
        for (bool byEvent : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " event " << byEvent);
            x.getIsLayered().set(true);
            x.getIsLayered().setRegisterValue(gEMemRegUserDefault, false);
            size.set(0.5f);
            size.setRegisterValue(gEMemRegUserDefault, 0.25f);
            StdoutCapture out;
            if (byEvent) {
                const uint8_t data[] = {uint8_t(mode)};
                CpiEventData event(16, x.getDID());
                event.setData(data, 1);
                x.enjoyEvent(&event);
            } else {
                x.getEMemPart().workingBuffer(mode);
            }
            EXPECT_EQ(out.text(), byEvent && mode > 9 ? "Partition: Invalid Clear Work Buffer mode!\n" : "");
            const bool layered = byEvent ? mode == 5 : (mode == 0 || mode == 1 || mode == 2 || mode == 5);
            // The transform's parameters take the modes that reach an engine.
            const bool te = byEvent ? (layered || mode <= 2 || mode == 8 || mode == 9) : layered;
            EXPECT_EQ(x.getIsLayered().registerValue(gEMemRegUserDefault), layered);
            EXPECT_EQ(size.registerValue(gEMemRegUserDefault), te ? 0.5f : 0.25f);
        }
    }
    StdoutCapture none;
    CpiEventData empty(16, x.getDID());
    x.enjoyEvent(&empty);
    EXPECT_EQ(none.text(), "Partition: Invalid data pointer from CpiEventData!\n");
}

// ---- the transform step ----

TEST_F(PartitionTest, OneConnectionRequest) {
    CFrFeaturePartition& x = part(1, 1);
    TEManager* manager = mRoot->getTEManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(x.isConnectPending());
    x.TEFeatureFieldCalc(0);
    EXPECT_FALSE(x.isConnectPending());
    bool found = false;
    for (uint32_t row = 0; row < TEManager::kNumRows; ++row)
        found = found || (manager->getPartitionSlot1(row) == x.getTETransform().getTransformValues() &&
                          manager->getPartitionSlot2(row) == x.getTETransform().getTransformState());
    EXPECT_TRUE(found);
    // Another request for the partition's row; later fields do not ask again.
    CTETransformValues other;
    CTEConnectCode code;
    code.mController = x.getDID();
    code.mSlot1 = &other;
    CConnectCodeRecord record;
    record.setConnectCode(code);
    ASSERT_TRUE(manager->requestTE(record));
    x.TEFeatureFieldCalc(0);
    x.TEFeatureFieldCalc(1);
    found = false;
    for (uint32_t row = 0; row < TEManager::kNumRows; ++row) found = found || manager->getPartitionSlot1(row) == &other;
    EXPECT_TRUE(found);
    StdoutCapture out;
    x.TEFeatureFieldCalc(2);
    EXPECT_EQ(out.text(), "Unsupported actions sent to the CFrFeaturePartition::TEFeatureFieldCalc\n");
}

// ---- the E-MEM faces ----

TEST_F(PartitionTest, SublevelTypesLabelsAndPairIndex) {
    struct Row {
        int16_t me;
        uint16_t partition, pair;
        const char* partLabel[2];
        const char* pairLabel[2];
    } rows[] = {
        {0, 130, 129, {"MEwb:1 log:1 Part  Pri", "MEwb:1 log:1 Part  Sec"}, {"MEwb:1 log:1 Bkgd A/B", "MEwb:1 log:1 Bkgd U1/U2"}},
        {1, 146, 145, {"MEwb:2 log:2 Part  Pri", "MEwb:2 log:2 Part  Sec"}, {"MEwb:2 log:2 Bkgd A/B", "MEwb:2 log:2 Bkgd U1/U2"}},
        {4, 194, 193, {"MEwb:5 log:5 Part  Pri", "MEwb:5 log:5 Part  Sec"}, {"MEwb:5 log:5 Bkgd A/B", "MEwb:5 log:5 Bkgd U1/U2"}},
        {10, 210, 209, {"EDPM Part  Pri", "EDPM Part  Sec"}, {"EDPM1 Bkgd A/B", "EDPM1 Bkgd U1/U2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.me);
        for (int i = 0; i < 2; ++i) {
            // As the M/E gives it when it becomes the external DPM.
            if (r.me == 10) part(r.me, i).setAvatar(1);
            CSublevelFeatureIface& p = part(r.me, i).getEMemPart();
            CSublevelFeatureIface& b = me(r.me).getBusPair(i)->getEMemPart();
            std::string label;
            EXPECT_EQ(p.getSublevelType(), r.partition);
            EXPECT_EQ(p.getSublevelInstance(), i);
            p.getLabel(label);
            EXPECT_EQ(label, r.partLabel[i]);
            EXPECT_EQ(p.getKind(), r.me == 10 ? 2 : 0);
            EXPECT_TRUE(p.isVisible());
            EXPECT_EQ(p.getRegName(), "Partition");
            EXPECT_EQ(b.getSublevelType(), r.pair);
            EXPECT_EQ(b.getSublevelInstance(), i);
            b.getLabel(label);
            EXPECT_EQ(label, r.pairLabel[i]);
            EXPECT_EQ(b.getKind(), r.me == 10 ? 2 : 0);
            EXPECT_EQ(b.isVisible(), r.me != 10);
            EXPECT_EQ(me(r.me).getBusPair(i)->getSublevel().getDID().getIDValue(),
                      me(r.me).getBusPair(i)->getDID().getIDValue() | 0x100u);
        }
    }
}

// Every register operation reaches background A before B (U1 before U2);
// the backgrounds keep their values in the pair's pages.
TEST_F(PartitionTest, PairPassesOperationsFirstBackgroundFirst) {
    CFrFeatureBkgdBusPair& pair = *me(0).getBusPair(0);
    ASSERT_EQ(pair.getFirst(), me(0).getBkgd(0));
    ASSERT_EQ(pair.getSecond(), me(0).getBkgd(1));
    EXPECT_EQ(me(0).getBusPair(1)->getFirst(), me(0).getBkgd(2));
    EXPECT_EQ(pair.getFirst()->mSublevel, &pair.getSublevel());
    CKeyerRegBool& holdA = pair.getFirst()->getSourceHold();
    CKeyerRegBool& holdB = pair.getSecond()->getSourceHold();
    const CEMemReg reg{4, 0};
    holdA.set(true);
    holdB.set(false);
    CEMemLearnRequest learn(CEMemLearnRequest::kStore, reg, false, gEMemRegNone);
    pair.getEMemPart().learnRegister(learn);
    EXPECT_TRUE(holdA.registerValue(reg));
    EXPECT_FALSE(holdB.registerValue(reg));
    holdA.set(false);
    holdB.set(true);
    pair.getEMemPart().recallRegister(reg);
    EXPECT_TRUE(holdA.get());
    EXPECT_FALSE(holdB.get());
    // The order, as a copy reaches the parameters' hooks.
    struct Spy : CEMemLearnRequest::CCopyTarget {
        void addHook(CRegParamHook& hook) override { hooks.push_back(&hook); }
        std::vector<CRegParamHook*> hooks;
    } spy;
    CEMemLearnRequest copy(CEMemLearnRequest::kCopy, reg, false, CEMemReg{5, 0});
    copy.mCopyTarget = &spy;
    pair.getEMemPart().learnRegister(copy);
    const auto at = [&](CRegParamHook* hook) { return std::find(spy.hooks.begin(), spy.hooks.end(), hook); };
    ASSERT_NE(at(&holdA), spy.hooks.end());
    ASSERT_NE(at(&holdB), spy.hooks.end());
    EXPECT_LT(at(&holdA), at(&holdB));
    pair.getEMemPart().enableChanged(true);
    EXPECT_TRUE(pair.getFirst()->mSublevelEnabled);
    EXPECT_TRUE(pair.getSecond()->mSublevelEnabled);
}

TEST_F(PartitionTest, PairIOCReady) {
    StdoutCapture out;
    CFrFeatureBkgdBusPair& pair = *me(1).getBusPair(1);
    for (const auto& [assigned, suite, expectLine] :
         std::vector<std::tuple<bool, uint32_t, bool>>{{false, 0, false}, {true, 1, false}, {true, 7, true}}) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeIOCReadySet;
        msg.mArg[1] = assigned ? 1 : 0;
        msg.mArg[2] = suite;
        out.sofar();
        const std::string before = out.sofar();
        pair.processMsg(msg);
        const std::string after = out.sofar().substr(before.size());
        EXPECT_EQ(after.find("IOC ready with illegal suite") != std::string::npos, expectLine) << suite;
    }
    CFrameMsg other;
    other.mOpType = kIOCOpTypeEvent;
    EXPECT_EQ(pair.processMsg(other), kIOCOpTypeNotSupported);
}

// "RegHdr" of the layered value (only when it differs from the default),
// then the transform's object; a missing header loads the default.
TEST_F(PartitionTest, RegisterXml) {
    CFrFeaturePartition& x = part(0, 0);
    const CEMemReg reg7{7, 0}, reg8{8, 0};
    x.getIsLayered().setRegisterValue(reg7, true);
    {
        teregtest::Document doc;
        teregtest::TargetRegister target(7);
        x.getEMemPart().writeRegisterXml(doc.element());
        std::vector<std::string> names;
        for (pugi::xml_node child : doc.element().node().children()) names.push_back(child.name());
        EXPECT_EQ(names, (std::vector<std::string>{"RegHdr", "TE_Transform"}));
        EXPECT_EQ(std::string(doc.element().node().child("RegHdr").attribute("name").value()), "MEIsLayered");
        teregtest::TargetRegister other(8);
        part(0, 1).getEMemPart().readRegisterXml(doc.element());
        EXPECT_TRUE(part(0, 1).getIsLayered().registerValue(reg8));
    }
    {
        teregtest::Document doc;
        teregtest::TargetRegister target(7);
        x.readRegisterXml(doc.element());
        EXPECT_FALSE(x.getIsLayered().registerValue(reg7));
        x.writeRegisterXml(doc.element());
        EXPECT_TRUE(doc.element().node().child("RegHdr").empty()) << "the default is not written";
    }
}

TEST_F(PartitionTest, RegisterXmlAndText) {
    CFrFeaturePartition& x = part(0, 0);
    // The text: the layered value, then the transform's section.
    gRegStreamContext.mLive = 1;
    x.getIsLayered().set(true);
    std::stringstream text;
    copySwapSave(text, CopySwapItem{&x});
    EXPECT_EQ(text.str().rfind("SECTION", 0), 0u);
    EXPECT_NE(text.str().find("true\n"), std::string::npos);
    EXPECT_NE(text.str().find("TE_Transform"), std::string::npos);
    x.getIsLayered().set(false);
    x.getTETransform().getSize().set(0.75f);
    CFrFeaturePartition& y = part(0, 1);
    copySwapLoad(text, CopySwapItem{&y});
    EXPECT_TRUE(y.isLayered());
    std::stringstream bad("SECTION\tPartition\t\"x\"\t<BEGIN>\nmaybe\n<END>\n");
    EXPECT_FALSE(y.readText(bad));
    gRegStreamContext.mLive = 0;
}

// ---- copying ----

TEST_F(PartitionTest, CopyFromTakesTheWipeSettingsAndKeepsTheTexture) {
    CFrFeatureComplexWipe& a = wipe(0, 0);
    CFrFeatureComplexWipe& b = wipe(0, 1);
    CFrFeatureComplexWipe& c = wipe(0, 2);
    CFrFeatureComplexWipe& d = wipe(0, 3);
    a.floatParam(W::kPositionerHoriz)->set(3.5f);
    a.floatParam(W::kAspectRatio)->set(0.5f);
    a.floatParam(W::kTextureMixRatio)->set(0.3f);
    a.floatParam(W::kPatternMixRatio)->set(0.4f);
    b.floatParam(W::kPositionerVert)->set(-2.0f);
    c.floatParam(W::kTextureMixRatio)->set(0.7f);
    c.boolParam(W::kTextureOn)->set(true);
    const float aspect = value(a, W::kAspectRatio), mix = value(a, W::kPatternMixRatio),
                texture = value(c, W::kTextureMixRatio);
    ASSERT_NE(value(c, W::kAspectRatio), aspect);
    part(0, 1).copyFrom(part(0, 0));
    EXPECT_EQ(value(c, W::kPositionerHoriz), 3.5f);
    EXPECT_EQ(value(c, W::kAspectRatio), aspect);
    EXPECT_EQ(value(c, W::kPatternMixRatio), mix);
    EXPECT_EQ(value(c, W::kTextureMixRatio), texture) << "the texture group is kept";
    EXPECT_TRUE(c.boolParam(W::kTextureOn)->get());
    EXPECT_EQ(value(d, W::kPositionerVert), -2.0f);
    EXPECT_EQ(gRegStreamContext.mLive, 0);
}

TEST_F(PartitionTest, TransitionSourceTable) {
    struct Row {
        int16_t fromME;
        int fromPart;
        int16_t toME;
        int toPart;
        int16_t source, before, after;
    } rows[] = {
        // The copy takes the source's value; only 1, 2 and 5, 6 are
        // translated between the partitions.
        {0, 0, 0, 1, 2, 1, 6}, {0, 0, 0, 1, 1, 3, 5}, {0, 0, 0, 1, 3, 1, 3}, {0, 1, 0, 0, 5, 3, 1},
        {0, 1, 0, 0, 6, 3, 2}, {0, 1, 0, 0, 2, 4, 2}, {0, 0, 1, 0, 2, 4, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fromPart << " -> " << r.toPart << " source " << r.source);
        auto& from = part(r.fromME, r.fromPart).getTransition().getTransWipe(0)->getTransitionSource();
        auto& to = part(r.toME, r.toPart).getTransition().getTransWipe(0)->getTransitionSource();
        from.set(r.source);
        to.set(r.before);
        const uint32_t count = to.getChangeCount();
        part(r.toME, r.toPart).copyFrom(part(r.fromME, r.fromPart));
        EXPECT_EQ(to.get(), r.after);
        // The translation counts one set (the recall of the copy none).
        EXPECT_EQ(to.getChangeCount(), count + (r.after != r.source ? 1u : 0u));
    }
}

// The copy waits for a copy/swap job of the suite (which holds the command
// mutex and works on the same register 1003) and gives the thread's
// streaming record back as it found it.
TEST_F(PartitionTest, ACopyDuringACopySwapJobLeavesBothIntact) {
    std::unique_ptr<CFrFeatureMasterEMem> own;
    if (CFrFeatureMasterEMem::forSuite(me(0).getSuite()) == nullptr)
        own.reset(new CFrFeatureMasterEMem(CFrFeatureMasterEMem::masterDID(me(0).getSuite()), CFrameID()));
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(me(0).getSuite());
    ASSERT_NE(master, nullptr);
    CRegParamBaseTemplate<float>& positioner = *wipe(0, 2).floatParam(W::kPositionerHoriz);
    wipe(0, 0).floatParam(W::kPositionerHoriz)->set(4.0f);
    const CEMemReg scratch{kRegScratch, 0};

    std::atomic<int> stage{0};
    std::atomic<bool> jobIntact{false}, copiedDuringJob{false};
    std::thread job([&] {
        CSyncGuard guard(master->getCmdMutex(), INFINITE);
        positioner.setRegisterValue(scratch, -7.0f);
        stage = 1;
        // The copy must not get in while the job runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < deadline && stage.load() != 3) std::this_thread::yield();
        copiedDuringJob = stage.load() == 3;
        jobIntact = positioner.registerValue(scratch) == -7.0f;
    });
    while (stage.load() == 0) std::this_thread::yield();
    std::thread copier([&] {
        stage = 2;
        part(0, 1).copyFrom(part(0, 0));
        stage = 3;
    });
    job.join();
    copier.join();
    EXPECT_FALSE(copiedDuringJob.load());
    EXPECT_TRUE(jobIntact.load());
    EXPECT_EQ(positioner.get(), 4.0f);

    // Inside a copy/swap pass of this thread (the mutex is recursive).
    CSyncGuard guard(master->getCmdMutex(), INFINITE);
    gRegStreamContext.set(7, 0, 3);
    gRegStreamContext.mLive = 1;
    part(0, 1).copyFrom(part(0, 0));
    EXPECT_EQ(gRegStreamContext.mRegister, 7);
    EXPECT_EQ(gRegStreamContext.mThird, 3);
    EXPECT_EQ(gRegStreamContext.mLive, 1);
    gRegStreamContext = CRegisterTarget();
}

// ---- the smoothing page ----

TEST_F(PartitionTest, SmoothingPage) {
    CFrFeaturePartition& x = part(0, 0);
    gLeverArmSmoothingPeriod = 3;
    const std::string menu = " Partition Tests\n [1] Set Lever Arm Smoothing\n [x] Exit\n";
    const struct Row {
        std::vector<std::string> lines;
        int32_t period;
    } rows[] = {
        {{"1", "2", "x"}, 2}, {{"1", "1", "x"}, 3}, {{"1", "0", "x"}, 3},
        {{"1", "-5", "x"}, 3}, {{"1", "abc", "x"}, 3}, {{"1", "12", "x"}, 12},
        {{"7", "x"}, 3}, {{}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines.empty() ? std::string("nothing typed") : r.lines[0] + " " + r.lines[1]);
        gLeverArmSmoothingPeriod = 3;
        const std::string out = page(x, r.lines);
        EXPECT_EQ(gLeverArmSmoothingPeriod.load(), r.period);
        EXPECT_EQ(out.rfind(menu, 0), 0u);
        if (r.lines.size() == 3) {
            EXPECT_NE(out.find("Lever Arm Smoothing Period now (" + std::to_string(r.period) + " fields)\n"),
                      std::string::npos);
        }
    }
    gLeverArmSmoothingPeriod = 3;
}

TEST_F(PartitionTest, PairPage) {
    CFrFeatureBkgdBusPair& pair = *me(0).getBusPair(0);
    const std::string out = page(pair, {});
    char expected[64];
    std::snprintf(expected, sizeof expected, "\n    Bus1 address:0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pair.getFirst())));
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

}  // namespace
