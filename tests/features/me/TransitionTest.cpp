// A partition's transition and a keyer's keyer wipe in the resource
// manager's tree: their E-MEM faces (types, labels, visibility, register
// walks), the transition elements and the smoothing page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureKeyerWipe.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "frame/runtime/MenuTree.h"
#include "nv/PISetData.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "transitions/CustomActionSender.h"
#include "transitions/MainRamp.h"
#include "transitions/RampMachines.h"

namespace {

using namespace bustest;

// Records the operations the transition hands the main ramp's slot.
class RampSpy : public CRegNoValues<CMainRampRegs> {
public:
    // The spy gets a default device ID and is handed to the transition by pointer, so it needs no
    // place in the tree. Each override appends a short code to one string, which lets a single
    // comparison pin both which operations arrived and in what order.
    RampSpy() : CRegNoValues(CDeviceID(), "MainRamp") {}
    void recallFromRequest(const CEMemRecallRequest&) override { ops += "e"; }
    void learnRegister(const CEMemLearnRequest&) override { ops += "l"; }
    void recallRegister(const CEMemReg&) override { ops += "r"; }
    void copyRegister(const CEMemReg&, const CEMemReg&) override { ops += "c"; }
    void swapWithUserDefault(const CEMemReg&) override { ops += "s"; }
    void swapCurrentWithUserDefault() override { ops += "u"; }
    // The mode is written as its decimal number, so a call that should have been held back shows
    // up too: mode 3 would add "3" and mode -1 would add "-1".
    void workingBuffer(int mode) override { ops += std::to_string(mode); }
    float getStoredRampValue(const CEMemReg&) const override { return 0.0f; }
    std::string ops;
};

class TransitionTest : public BusFixture {
protected:
    // The argument is the tree's index, not the number on the label: index 4 is labelled "MEwb:5"
    // and index 10 is the EDPM row. The pointer is dereferenced at once, so pass an index the tree
    // holds.
    CFrFeatureME& me(int16_t n) { return *mRoot->getME(n); }
    CFrFeatureTransition& transition(int16_t m, int p) { return *me(m).getTransition(uint32_t(p)); }
    // Feeds the scripted lines to the feature's console page and gives back what was printed. The
    // script and the console are locals; the console works on the script's context, so the script
    // is declared first and outlives it. The page is expected to return true even when the console
    // gives out, so callers judge a run by its output and effects.
    std::string page(CFrFeatureBase& feature, std::vector<std::string> lines, int printsLeft = -1) {
        testsupport::ConsoleScript s;
        s.lines = std::move(lines);
        s.printsLeft = printsLeft;
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, s.context(), 0, &mTree);
        EXPECT_TRUE(feature.runFeatureTests(io));
        return s.out;
    }
    // Each console holds a pointer to this tree. As a fixture member it outlives every console
    // made in page(), and GoogleTest builds a new fixture, hence a new tree, for each test.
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
    // The loop covers six keyers although only the first four have a keyer wipe level. Keyers 4
    // and 5 must report type 255, kind 0 and invisible on each M/E, while still giving their own
    // instance number.
    for (const Row& r : rows) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(std::to_string(r.me) + " keyer " + std::to_string(k));
            FrFeatureKeyerWipe& w = me(r.me).getKeyer(k)->getKeyerWipe();
            EXPECT_EQ(w.getSublevelType(), k < 4 ? r.type : 255);
            EXPECT_EQ(w.getSublevelInstance(), k);
            // The condition groups as (k < 4 && r.me == 10) ? 2 : 0, so kind 2 belongs to the
            // first four keyers of index 10 and the remaining combinations give 0.
            EXPECT_EQ(w.getKind(), k < 4 && r.me == 10 ? 2 : 0);
            // Type and visibility are separate answers. M/E index 4 reports a real type, 198, for
            // its first four keyers and still keeps them invisible.
            EXPECT_EQ(w.isVisible(), k < 4 && r.me != 4);
            // This holds in one direction: an enabled sublevel must belong to a visible wipe. A
            // visible wipe whose sublevel is disabled passes.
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
    // The label counts from 1: index 1 gave "KeyerWipe2" in the rows above, so index 2 must give
    // "KeyerWipe3".
    me(10).getKeyer(2)->getKeyerWipe().getLabel(label);
    EXPECT_EQ(label, "EDPM1 KeyerWipe3");
}

// Every operation reaches the simple wipe; the working buffer only in
// modes 0, 1, 2 and 5.
TEST_F(TransitionTest, KeyerWipePassesOperationsToTheSimpleWipe) {
    // The parameter belongs to the simple wipe, but the operations below are called on the keyer
    // wipe. A change seen here therefore proves that the keyer wipe passed the operation down.
    CFrFeatureKeyer& keyer = *me(0).getKeyer(0);
    FrFeatureKeyerWipe& w = keyer.getKeyerWipe();
    CRegParamBool& on = keyer.getSimpleWipe().getRotationOn();
    EXPECT_EQ(w.getSimpleWipe(), &keyer.getSimpleWipe());
    EXPECT_EQ(w.getLookup(), &keyer.getSublevel().getLookup());

    on.set(true);
    // Register 12 learns true, then the current value is set to false. Without that step the
    // recall could do nothing and the expectation would still hold.
    w.learnRegister(CEMemLearnRequest::learn(CEMemReg(12, 0), false));
    on.set(false);
    w.recallRegister(CEMemReg(12, 0));
    EXPECT_TRUE(on.get());

    w.workingBuffer(1);  // 1001 := current (true)
    on.set(false);
    // Register 1001 holds true and the current value is false, so a passed-on recall would show at
    // once. A mode that wrongly stored the current value would put false into 1001 and be caught
    // by the mode 5 recall after the loop.
    for (int mode : {3, 4, 6, -1}) {
        w.workingBuffer(mode);
        EXPECT_FALSE(on.get()) << mode;
    }
    w.workingBuffer(5);  // current := 1001
    EXPECT_TRUE(on.get());

    teregtest::Document doc;
    // Register 12 is the one learned above. The simple wipe is the keyer wipe's one child in the
    // XML, so the whole list of names is compared, not just its first entry.
    teregtest::TargetRegister target(12);
    w.writeRegisterXml(doc.element());
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.element().node().children()) names.push_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string>{"SimpleWipe"}));
}

// The simple wipe keeps its values in the keyer wipe's store, the one whose
// sublevel drives it: a register with two keyframes there (and one in the
// keyer's own store) keeps both.
TEST_F(TransitionTest, SimpleWipeKeyframesLiveOnTheKeyerWipesSublevel) {
    CFrFeatureKeyer& keyer = *me(0).getKeyer(1);
    FrFeatureKeyerWipe& w = keyer.getKeyerWipe();
    CRegRangeParamTemplate<int16_t>& pattern = keyer.getSimpleWipe().getPattern();
    // The wipe's store gets pages 0 and 1 for this register and the keyer's own store only page 0.
    // The unequal page counts are what tells the two stores apart: keyframe 1 has a page only in
    // the wipe's store.
    constexpr uint16_t kReg = 14;
    CEMemPageStore& wipePages = w.getKfsSublevel().getPages();
    ASSERT_EQ(wipePages.holder(kReg).addBlankPage(CEMemReg(kReg, 0)), 0);
    ASSERT_EQ(wipePages.holder(kReg).addBlankPage(CEMemReg(kReg, 1)), 0);
    ASSERT_EQ(keyer.getSublevel().getPages().holder(kReg).addBlankPage(CEMemReg(kReg, 0)), 0);
    const int16_t before = pattern.get();
    const int16_t values[] = {5, 9};
    for (uint16_t page = 0; page < 2; ++page) {
        // The values 5 and 9 must differ from the starting pattern, otherwise a learn that stored
        // nothing could not be told from one that worked.
        ASSERT_NE(values[page], before);
        pattern.set(values[page]);
        w.learnRegister(CEMemLearnRequest::learn(CEMemReg(kReg, page), false));
    }
    // The pages are recalled in the reverse of the learning order. If both keyframes shared one
    // value, page 0 would come back as 9, the value learned last. The pattern is set to 1 before
    // each recall, which is neither stored value, so a recall without effect shows as well.
    for (uint16_t page : {1, 0}) {
        pattern.set(1);
        w.recallRegister(CEMemReg(kReg, page));
        EXPECT_EQ(pattern.get(), values[page]) << "keyframe " << page;
    }
}

TEST_F(TransitionTest, TransitionRegisterXml) {
    teregtest::Document doc;
    teregtest::TargetRegister target(12);
    transition(0, 0).getEMemPart().writeRegisterXml(doc.element());
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.element().node().children()) names.push_back(child.name());
    // Seven is one main ramp, two transition wipes and four key-enable lists. The check is fatal
    // because the lines below index into the vector.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "MainRamp");
    EXPECT_EQ(names[1], "TransWipe");
    EXPECT_EQ(names[2], "TransWipe");
    EXPECT_EQ(names[3], transition(0, 0).getPgmOutKeyEnables(0)->getRegName());
}

TEST_F(TransitionTest, KeyerWipeMessages) {
    FrFeatureKeyerWipe& w = me(1).getKeyer(0)->getKeyerWipe();
    CFrameMsg msg;
    msg.mTargetFID = w.getFrameID();
    msg.mOpType = kIOCOpTypeIOCReadySet;
    // Below the keyer wipe: tier 1 the sublevel, tier 2 nothing.
    msg.mTargetFID = CFrameID(w.getFrameID(), 2);
    testsupport::StdoutCapture out;
    // deliver() follows the target frame and stops at tier 2, before any handling by the wipe.
    // processMsg() further down is called on the wipe itself, so that one reaches the handler and
    // gets its answer of 7 with the printed line.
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
    // Two partitions for each row, told apart by label and instance while they share the type.
    // Unlike the keyer wipes, no transition in these rows is visible, whatever its M/E.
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
            // This and the next comparison are of addresses: the face must hand out the
            // transition's own sublevel, and that sublevel must look its levels up in the
            // partition that owns the transition, not in the other partition's lookup.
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
    // The transition keeps a plain pointer to this local spy. It is set back to null at the end of
    // the test, so that the tree is not left pointing at an object that has gone out of scope.
    t.setMainRampRegs(&ramp);
    // The member walk goes through the current mode of the M/E, so a null mode is ruled out first;
    // the expectations below depend on that walk.
    ASSERT_NE(me(1).getCurrentMode(), nullptr);
    EXPECT_TRUE(t.getLastRegister().isNone());
    CRegParamTemplate<uint16_t>& mask = t.getPgmOutKeyEnables(3)->getMaskParam();

    mask.set(5);
    face.learnRegister(CEMemLearnRequest::learn(CEMemReg(12, 0), false));
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    // A recall from a request leaves no "e" in the spy's string and does not move the last
    // register, which stays 12 from the learn.
    face.recallFromRequest(CEMemRecallRequest());
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    mask.set(9);
    face.recallRegister(CEMemReg(12, 0));
    EXPECT_EQ(mask.get(), 5);
    // Copying onto register 7 does not touch the last register, 12. Copying onto 12 replaces the
    // contents it refers to, so the transition forgets it and reports none.
    face.copyRegister(CEMemReg(3, 0), CEMemReg(7, 0));
    EXPECT_EQ(t.getLastRegister().mRegister, 12);
    face.copyRegister(CEMemReg(3, 0), CEMemReg(12, 0));
    EXPECT_TRUE(t.getLastRegister().isNone());
    face.swapWithUserDefault(CEMemReg(4, 0));
    face.swapCurrentWithUserDefault();
    for (int mode : {-1, 0, 1, 2, 3, 4, 5, 6}) face.workingBuffer(mode);
    // Read from the left: l for the learn, r for the recall, c twice for the copies, s and u for
    // the two swaps, then working buffer modes 0, 1, 2 and 5. Of the eight modes sent, -1, 3, 4
    // and 6 leave no trace.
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
    // Indexed by partition, then wipe. The wipes of the first partition start at 1 and 2, those of
    // the second at 5 and 6. The masked load test relies on the last of these when it expects 6
    // for a bad source.
    const int16_t sources[2][2] = {{1, 2}, {5, 6}};
    for (int p = 0; p < 2; ++p) {
        for (int w = 0; w < 2; ++w) {
            EXPECT_EQ(transition(2, p).getTransWipe(w)->getTransitionSource().get(), sources[p][w]);
        }
    }
    // Both calls end in the fallback of 1. The first names partition 2, outside the two that
    // exist; the second names a valid partition but carries the partition's identifier type
    // instead of the transition wipe's.
    EXPECT_EQ(CFrFeatureTransWipe::defaultWipeSource(CDeviceID(kDIDMEPartitionTransWipe, 0, 2, 0, 0)), 1);
    EXPECT_EQ(CFrFeatureTransWipe::defaultWipeSource(CDeviceID(kDIDMEPartition, 0, 1, 0, 0)), 1);

    CFrFeatureTransition& t = transition(2, 1);
    CFrFeatureTransWipe& wipe = *t.getTransWipe(1);
    EXPECT_FLOAT_EQ(wipe.getGainSoftness().get(), 0.16f);
    EXPECT_FLOAT_EQ(wipe.getBorderWidth().get(), 0.1f);
    // The three values set here differ from the wipe's starting ones (the source starts at 6).
    // After the learn they are changed again, so that only a working recall can bring them back.
    wipe.getBorderOn().set(true);
    wipe.getGainSoftness().set(0.5f);
    wipe.getTransitionSource().set(3);
    CSublevelFeatureIface& face = t.getEMemPart();
    face.learnRegister(CEMemLearnRequest::learn(CEMemReg(20, 0), false));
    wipe.getBorderOn().set(false);
    wipe.getGainSoftness().set(0.0f);
    wipe.getTransitionSource().set(6);
    // Mode 3 is not passed to the members, so the source stays at the 6 set just before and is not
    // replaced by the learned 3.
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
    // The name attribute is empty for nested groups, which gives entries such as "WashGen:" with
    // nothing after the colon. Border width was asserted at its starting 0.1 and never changed, so
    // it does not appear.
    for (pugi::xml_node child : doc.element().node().children())
        names.push_back(std::string(child.name()) + ":" + child.attribute("name").value());
    // Values at their defaults are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"RegParam:POUBorderOn", "RegIntrp:POUGainSoftness",
                                               "RegParam:WipeTransitionSource", "WashGen:", "MatteGen:",
                                               "KF_PathGrp:", "KF_PathGrp:"}));
    // A wipe reloaded from it takes the values into the register.
    CFrFeatureTransWipe& other = *transition(2, 0).getTransWipe(0);
    // Reading puts the values into register 20 and the recall makes them current. The source
    // arrives as 3, just as written, although this wipe belongs to the other partition; the
    // conversion between partitions is a matter of the masked copy, not of the XML.
    other.readRegisterXml(doc.element());
    other.recallRegister(CEMemReg(20, 0));
    EXPECT_TRUE(other.getBorderOn().get());
    EXPECT_EQ(other.getTransitionSource().get(), 3);
}

TEST_F(TransitionTest, TransitionElementTable) {
    CMainRamp& ramp = *me(1).getMainRamp(0);
    CFrFeatureTransition& t = transition(1, 0);
    ASSERT_EQ(ramp.getElements().getMask(), 0xFFFF);
    // Type 149 with index 4 maps to bit 128, so clearing it takes the mask from 0xFFFF to 0xFF7F.
    // The two calls that follow, 149 with index 6 and 150 with index 0, map to no bit and must
    // leave the mask at 0xFF7F.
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
    // For 129, 193 and 209 the bit is 1, and index 7 does not change that. In the keyer types
    // index 0 gives 2 and index 3 gives 16, then index 4 jumps to 128 and index 5 to 256. Type 213
    // stops after index 3, so its index 4 gives 0, as do types outside the table.
    for (const Row& r : rows) EXPECT_EQ(CFrFeatureTransition::transitionElementBit(r.type, r.index), r.bit) << r.type;
}

// The transition answers registration with its own identifier, so the
// M/E finds it by that identifier and the partition by its own; the
// completion flag stays the partition's parameter for a panel.
TEST_F(TransitionTest, ItsOwnIdentifierAndThePartitionsFlag) {
    for (int16_t m : {int16_t(0), int16_t(1), int16_t(4), int16_t(10)}) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(std::to_string(m) + " partition " + std::to_string(p));
            CFrFeatureTransition& t = transition(m, p);
            // The expected identifier is built from the M/E's own number and not from the tree
            // index m, since the two need not be equal.
            const CDeviceID own(kDIDMETransition, me(m).getMENumber(), uint32_t(p), 0, 0);
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeRegister;
            msg.mRouteLocal = 1;
            msg.mTargetFID = t.getFrameID();
            // Registration doubles as a query here: the answer is written back into the message's
            // target device ID, which the next line compares with the expected identifier.
            EXPECT_EQ(mRoot->deliver(msg), uint32_t(kIOCRegisterSubMapOnly));
            EXPECT_EQ(msg.mTargetDID.getIDValue(), own.getIDValue());
            EXPECT_EQ(t.getSublevel().getDID().getIDValue(), CDeviceID::makeChildID(own, 1).getIDValue());
            const CDeviceID partition = me(m).getPartition(uint32_t(p))->getDID();
            CFrameID found;
            ASSERT_TRUE(me(m).findFrameID(own.getIDValue(), found));
            // Copies the tier numbers into a vector, so that two frame IDs can be compared by
            // their path alone and a mismatch is printed tier by tier.
            auto tiers = [](const CFrameID& f) { return std::vector<uint16_t>(f.mTier, f.mTier + kFrameIDTiers); };
            EXPECT_EQ(tiers(found), tiers(t.getFrameID()));
            ASSERT_TRUE(me(m).findFrameID(partition.getIDValue(), found));
            EXPECT_EQ(tiers(found), tiers(me(m).getPartition(uint32_t(p))->getFrameID()));

            const bool before = t.getTransitionComplete().get();
            CPISetData set = boolSet(kPIDTransitionComplete, partition, !before);
            me(m).getObjMap().processSetMessage(&set);
            EXPECT_EQ(t.getTransitionComplete().get(), !before);
            // This message would put the old value back. The flag keeping the new one shows that
            // the M/E's map has no entry for it under the transition's own identifier.
            CPISetData toOwn = boolSet(kPIDTransitionComplete, own, before);
            me(m).getObjMap().processSetMessage(&toOwn);
            EXPECT_EQ(t.getTransitionComplete().get(), !before) << "not entered under the transition's own";
        }
    }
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
    // Each row is the typed lines, the number of prints allowed and the period expected
    // afterwards, starting from 3. A choice of 1 takes the next line as the period: 5 is accepted,
    // while 1 and "abc" leave 3. In the last row four prints are enough for 7 to be set, and the
    // console gives out before the 8 takes effect.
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
        // The period is a global shared by all transitions. It is put back before each row, so no
        // row inherits a period from the one before, and once more after the loop for the tests
        // that follow.
        gLeverArmSmoothingPeriod = 3;
        const std::string out = page(t, r.lines, r.printsLeft);
        EXPECT_EQ(gLeverArmSmoothingPeriod.load(), r.period);
        // rfind() with position 0 can match only at the start, so this asks whether the output
        // begins with the menu and ignores what follows it.
        EXPECT_EQ(out.rfind(r.printsLeft == 0 ? "" : menu, 0), 0u);
    }
    gLeverArmSmoothingPeriod = 3;
}

// ---- the transition wipe's generators, paths and copy/swap ----

// The copy/swap stream record for one side of a copy: current values
// (save) or register 1003 (load); restored when the side is done.
class StreamSide {
public:
    // The global record is copied in the initializer list, before the body changes it. The
    // destructor writes the whole copy back, so leaving the scope early, by a return or a fatal
    // assertion, restores it too.
    explicit StreamSide(bool live) : mSaved(gRegStreamContext)
    {
        gRegStreamContext.mLive = live ? 1 : 0;
        gRegStreamContext.set(kRegScratch, 0, 0);
    }
    ~StreamSide() { gRegStreamContext = mSaved; }

private:
    CRegisterTarget mSaved;
};

// Sends one custom action straight to the wipe's handler, bypassing the routing. The mode argument
// carries the mode bits for codes 1 and 2 and the mask for codes 16 and 17. The stream side lives
// until the handler has returned. A null text leaves the custom data unset, the case in which code
// 1 is expected to fail.
uint32_t wipeAction(CFrFeatureTransWipe& wipe, int16_t code, uint32_t mode, std::stringstream* text,
                    bool live = false)
{
    StreamSide side(live);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = code;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[3] = mode;
    msg.mCPID = 5;
    msg.mTargetDID = wipe.getDID();
    msg.mTargetFID = wipe.getFrameID();
    if (text != nullptr) {
        // The pointer is converted to its iostream base before it goes into the message, the same
        // form the copy/swap context is given further down, since the receiver knows the data only
        // by its type tag.
        msg.mCustomData = static_cast<std::iostream*>(text);
        msg.mCustomDataType = kMsgCustomTextStream;
    }
    return wipe.processMsg(msg);
}

const CEMemReg kScratchReg{kRegScratch, 0};

// Puts the current values back to the wipe's starting ones, with the source chosen by the caller.
// It uses set() throughout, so values stored in register 1003 survive it, and the direction is not
// reset.
void resetWipe(CFrFeatureTransWipe& w, int16_t source)
{
    w.getBorderOn().set(false);
    w.getBorderWidth().set(0.1f);
    w.getBorderOffset().set(0.0f);
    w.getFlipFlop().set(false);
    w.getSoftnessOn().set(false);
    w.getGainSoftness().set(0.16f);
    w.getTransitionSource().set(source);
    w.getMatteGen().getWashOn().set(false);
}

// The combined path takes the common type (4 when the members differ) and
// hold of the wipe path, the matte's colour 0, the wash and the main ramp,
// and tells the M/E when it changed.
TEST_F(TransitionTest, CombinedPathOverTheFourMembers) {
    ObjMap registry;
    const CDeviceID partition = me(2).getPartition(0)->getDID();
    // A ramp path and a wipe built outside the tree, with a registry of their own, so the four
    // members can be set freely. The registry is declared first because both are built on it and
    // it must outlive them. The wipe still reports to the real M/E, whose summary counters show
    // how often it was told.
    CKfPathGroup ramp(CDeviceID::makePartitionPathID(partition, 5), nullptr, registry, 0, -32768, 32767);
    CFrFeatureTransWipe wipe(CDeviceID::makeTransWipeID(partition, 0), CFrameID(), nullptr, registry, &me(2), &ramp);
    CKfPathGroup* members[] = {&wipe.getWipePathGroup(), &wipe.getMatteGen().getColour(0).getPathGroup(),
                               &wipe.getWashGen().getPathGroup(), &ramp};
    for (CKfPathGroup* m : members) m->getPathType()->set(2);
    // The argument picks the half to combine: false for the path type, true for the hold.
    wipe.updateCombinedPath(false);
    EXPECT_EQ(wipe.getPathGroup().getPathType()->get(), 2);
    const uint32_t types = me(2).getPathTypeSummaryCount();
    members[1]->getPathType()->set(1);
    wipe.updateCombinedPath(false);
    EXPECT_EQ(wipe.getPathGroup().getPathType()->get(), 4);
    // Nothing has changed since the previous update, so this call must not tell the M/E again. The
    // counter is one up after both calls: the step from 2 to 4 counts, the repeated 4 does not.
    wipe.updateCombinedPath(false);
    EXPECT_EQ(me(2).getPathTypeSummaryCount(), types + 1);
    // The ramp now holds 1 and the matte colour goes back to 2, so the ramp is the one member that
    // differs. A result of 2 here would mean that it had been left out.
    members[3]->getPathType()->set(1);
    members[1]->getPathType()->set(2);
    wipe.updateCombinedPath(false);
    EXPECT_EQ(wipe.getPathGroup().getPathType()->get(), 4) << "the main ramp is a member";

    for (CKfPathGroup* m : members) m->getPathHold()->set(true);
    wipe.updateCombinedPath(true);
    EXPECT_TRUE(wipe.getPathGroup().getPathHold()->get());
    const uint32_t holds = me(2).getPathHoldSummaryCount();
    // The combined hold is true when all four members hold. Releasing the wash generator's path
    // alone is enough to turn it false.
    members[2]->getPathHold()->set(false);
    wipe.updateCombinedPath(true);
    EXPECT_FALSE(wipe.getPathGroup().getPathHold()->get());
    EXPECT_EQ(me(2).getPathHoldSummaryCount(), holds + 1);

    // Through the M/E: a wipe path's change reaches its wipe; the
    // partition's path both of its wipes.
    CFrFeatureTransWipe& real = *transition(2, 1).getTransWipe(1);
    CKfPathGroup& rampPath = me(2).getPartition(1)->getMainRamp().getAutoSM().getShared().getPathGroup();
    rampPath.getPathType()->set(2);
    real.getWipePathGroup().getPathType()->set(1);
    real.getMatteGen().getColour(0).getPathGroup().getPathType()->set(2);
    real.getWashGen().getPathGroup().getPathType()->set(2);
    // The route is found from the device ID of the path that changed. The wipe path is at 1 and
    // the other three members at 2, so the wipe's combined type becomes 4.
    me(2).routePathChange(real.getWipePathGroup().getDID(), false);
    EXPECT_EQ(real.getPathGroup().getPathType()->get(), 4);
    real.getWipePathGroup().getPathType()->set(2);
    // The change is announced for the matte colour, not for the wipe path. By then all four
    // members hold 2, so the combined type comes back to 2.
    me(2).routePathChange(real.getMatteGen().getColour(0).getPathGroup().getDID(), false);
    EXPECT_EQ(real.getPathGroup().getPathType()->get(), 2);
    // Both counts are taken before the partition's path is routed, because each wipe must receive
    // that change exactly once.
    const uint32_t first = transition(2, 1).getTransWipe(0)->getPathChangeCount(), second = real.getPathChangeCount();
    me(2).routePathChange(CDeviceID::makePartitionPathID(me(2).getPartition(1)->getDID(), 0), true);
    EXPECT_EQ(transition(2, 1).getTransWipe(0)->getPathChangeCount(), first + 1);
    EXPECT_EQ(real.getPathChangeCount(), second + 1);

    // The partition's own ramp is the fourth member of both wipes.
    rampPath.getPathType()->set(1);
    me(2).routePathChange(rampPath.getDID(), false);
    for (int w = 0; w < 2; ++w) EXPECT_EQ(transition(2, 1).getTransWipe(w)->getPathGroup().getPathType()->get(), 4) << w;
    rampPath.getPathType()->set(2);
    me(2).routePathChange(rampPath.getDID(), false);
    // Only the second wipe is asked. The other members of the first wipe were not set to 2 in this
    // test, so its combined type is not known from here.
    EXPECT_EQ(real.getPathGroup().getPathType()->get(), 2);
}

// A masked save on one wipe, the masked load on another, then the load's
// recallFromScratch: register 1003 gets what the mask selects (the wipe
// source converted between the partitions unless bit 15 is set), the
// recall takes it and the mask is spent. The save, the load and the recall
// take bits 7-9 as bits 0-2.
TEST_F(TransitionTest, MaskedRoundTrips) {
    using W = CFrFeatureComplexWipe;
    CFrFeatureTransWipe& from = *transition(2, 0).getTransWipe(0);
    CFrFeatureTransWipe& to = *transition(2, 1).getTransWipe(1);
    W& wipe0 = *me(2).getComplexWipe(0);
    W& wipe1 = *me(2).getComplexWipe(1);
    const struct Row {
        uint16_t mask;
        int16_t source;    // written
        // The copy goes from the first partition to the second. Under mask 0x0001 a source of 5 is
        // stored as 3 and 4 as 6; under 0x0002 a 6 is stored as 4. With bit 15 the number stays as
        // it was. Masks without a bit in 0-2 or 7-9 do not convert either: 0x2000 stores 4 as 4.
        int16_t stored;    // the load's register 1003
        bool seven;        // border on, gain and the other five
        bool all;          // the flip-flop and offset too
        int complexWipe;   // restored by the recall (-1 none)
        bool matte;
    } rows[] = {
        {0x0001, 5, 3, true, false, -1, false},  {0x0001, 4, 6, true, false, -1, false},
        {0x8001, 5, 5, true, false, -1, false},  {0x8001, 4, 4, true, false, -1, false},
        {0x0080, 5, 3, true, false, -1, false},  {0x0002, 6, 4, false, false, -1, false},
        {0x0100, 6, 4, false, false, -1, false}, {0x8200, 6, 6, false, false, -1, false},
        {0x0000, 3, 3, true, true, -1, false},   {0x1000, 3, 3, true, true, 0, false},
        {0x2000, 4, 4, true, true, 1, false},    {0x4000, 2, 2, true, true, -1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.mask << std::dec << " source " << r.source);
        // Register 1003 holds the other values of an earlier copy.
        to.getBorderOn().setRegisterValue(kScratchReg, true);
        to.getFlipFlop().setRegisterValue(kScratchReg, true);
        resetWipe(from, r.source);
        from.getBorderOn().set(true);
        from.getFlipFlop().set(true);
        from.getBorderOffset().set(0.25f);
        from.getGainSoftness().set(0.5f);
        from.getMatteGen().getWashOn().set(true);
        resetWipe(to, 6);
        // Both transitions share the M/E's complex wipes. The flag is true while the text is saved
        // and false before the load, so finding it true after the recall means it came from the
        // text. Bit 12 does this for the first complex wipe and bit 13 for the second.
        for (W* w : {&wipe0, &wipe1}) w->boolParam(W::kRepeatsHorzOn)->set(true);

        std::stringstream text;
        // Codes 16 and 17 answer kIOCFail even though they do their work, as the stored values
        // below show. Their return value cannot be used to tell whether a masked copy succeeded.
        EXPECT_EQ(wipeAction(from, 16, r.mask, &text, true), uint32_t(kIOCFail));
        for (W* w : {&wipe0, &wipe1}) w->boolParam(W::kRepeatsHorzOn)->set(false);
        to.getFlipFlop().setRegisterValue(kScratchReg, false);
        EXPECT_EQ(wipeAction(to, 17, r.mask, &text), uint32_t(kIOCFail));
        EXPECT_TRUE(to.isMaskedRecallPending());
        EXPECT_EQ(to.getTransitionSource().registerValue(kScratchReg), r.stored);
        EXPECT_EQ(to.getTransitionSource().get(), 6) << "the load stores register 1003 only";

        to.recallFromScratch();
        EXPECT_EQ(to.getTransitionSource().get(), r.stored);
        // The gain is recalled in every row, including those with mask 0x0002 where border on is
        // not.
        EXPECT_FLOAT_EQ(to.getGainSoftness().get(), 0.5f);
        EXPECT_EQ(to.getBorderOn().get(), r.seven);
        EXPECT_EQ(to.getFlipFlop().get(), r.all);
        EXPECT_FLOAT_EQ(to.getBorderOffset().get(), r.all ? 0.25f : 0.0f);
        EXPECT_EQ(wipe0.boolParam(W::kRepeatsHorzOn)->get(), r.complexWipe == 0);
        EXPECT_EQ(wipe1.boolParam(W::kRepeatsHorzOn)->get(), r.complexWipe == 1);
        EXPECT_EQ(to.getMatteGen().getWashOn().get(), r.matte);
        EXPECT_FALSE(to.isMaskedRecallPending());
        EXPECT_EQ(to.getRecallMask(), 0u);

        // The next recall from the scratch register is not masked: the
        // nine stay.
        to.getTransitionSource().set(1);
        to.recallFromScratch();
        EXPECT_EQ(to.getTransitionSource().get(), 1);
    }
}

// Mended: a masked load put any wipe source the text held into register
// 1003; one outside 1-6 now stores the wipe's factory source.
TEST_F(TransitionTest, MaskedLoadChecksTheWipeSource) {
    CFrFeatureTransWipe& from = *transition(2, 0).getTransWipe(0);
    CFrFeatureTransWipe& to = *transition(2, 1).getTransWipe(1);
    for (uint16_t mask : {uint16_t(0x0002), uint16_t(0x8002), uint16_t(0x0001), uint16_t(0x8001)}) {
        for (int16_t bad : {int16_t(9), int16_t(0), int16_t(-3)}) {
            SCOPED_TRACE(testing::Message() << std::hex << mask << std::dec << " source " << bad);
            // The save writes register 1003, which takes what it is given.
            from.getTransitionSource().setRegisterValue(kScratchReg, bad);
            std::stringstream text;
            wipeAction(from, 16, mask, &text);
            // Fatal, because if the bad number never reached the text, the load would have nothing
            // to reject and the 6 below would prove nothing.
            ASSERT_NE(text.str().find("\n" + std::to_string(bad) + "\n"), std::string::npos) << text.str();
            // The current source is set to 2, a valid value other than the factory source, so the
            // final 6 can only come from register 1003. Bit 15 skips the conversion but not this
            // range check.
            to.getTransitionSource().set(2);
            wipeAction(to, 17, mask, &text);
            EXPECT_EQ(to.getTransitionSource().registerValue(kScratchReg), 6);
            to.recallFromScratch();
            EXPECT_EQ(to.getTransitionSource().get(), 6);
        }
    }
}

// The whole wipe (action codes 1 and 2) with the complex wipes (mode bit
// 1), the matte and wash part (26 and 27) and the other actions.
TEST_F(TransitionTest, TransitionWipeActions) {
    using W = CFrFeatureComplexWipe;
    CFrFeatureTransWipe& from = *transition(2, 0).getTransWipe(1);
    CFrFeatureTransWipe& to = *transition(2, 1).getTransWipe(0);
    W& wipe0 = *me(2).getComplexWipe(0);
    W& wipe1 = *me(2).getComplexWipe(1);

    from.getSoftnessOn().set(true);
    from.getBorderWidth().set(0.75f);
    std::stringstream text;
    EXPECT_EQ(wipeAction(from, 1, 2, &text, true), uint32_t(kIOCSuccess));
    // One value a line: border on, width, offset, softness on.
    EXPECT_NE(text.str().find("\nfalse\n0.75\n0\ntrue\n"), std::string::npos) << text.str();
    // The complex wipes that answered the load recall their texture group
    // from register 1003 with the next recallFromScratch.
    for (W* w : {&wipe0, &wipe1}) {
        // The texture flag is false now and true in register 1003, so its value after the recall
        // tells whether the complex wipe took part. It is a stand-alone probe and does not depend
        // on the text.
        w->boolParam(W::kTextureOn)->set(false);
        w->boolParam(W::kTextureOn)->setRegisterValue(kScratchReg, true);
    }
    EXPECT_EQ(wipeAction(to, 2, 2, &text), uint32_t(kIOCSuccess));
    EXPECT_TRUE(to.getSoftnessOn().registerValue(kScratchReg));
    // The load fills register 1003 and leaves the current value alone until something recalls it.
    EXPECT_FALSE(to.getSoftnessOn().get());
    to.recallFromScratch();
    EXPECT_TRUE(wipe0.boolParam(W::kTextureOn)->get());
    EXPECT_TRUE(wipe1.boolParam(W::kTextureOn)->get());
    // Once.
    for (W* w : {&wipe0, &wipe1}) w->boolParam(W::kTextureOn)->set(false);
    to.recallFromScratch();
    EXPECT_FALSE(wipe0.boolParam(W::kTextureOn)->get());
    // The partition's copy of a transition wipe recalls the nine values.
    to.recallWithMask(kScratchReg, 0);
    EXPECT_TRUE(to.getSoftnessOn().get());
    EXPECT_FLOAT_EQ(to.getBorderWidth().get(), 0.75f);

    // 26/27: wash-on, both colours and (mode bit 0) the wash generator;
    // modes 5 and 7 leave the wash generator out.
    for (uint32_t mode : {1u, 5u}) {
        SCOPED_TRACE(mode);
        from.getMatteGen().getWashOn().set(true);
        from.getWashGen().getClipSize().set(0.9f);
        to.getMatteGen().getWashOn().set(false);
        to.getWashGen().getClipSize().set(0.5f);
        std::stringstream matte;
        {
            // Save and load each get their own scope, so the record is restored after the save
            // before the load's side takes its copy and turns live off.
            StreamSide side(true);
            copySwapSave(matte, CopySwapItem{&from, uint16_t(mode), 26});
        }
        {
            StreamSide side(false);
            copySwapLoad(matte, CopySwapItem{&to, uint16_t(mode), 27});
        }
        EXPECT_TRUE(to.isWashOnRecallPending());
        EXPECT_EQ(to.isWashRecallPending(), mode == 1);
        to.recallFromScratch();
        EXPECT_TRUE(to.getMatteGen().getWashOn().get());
        EXPECT_FLOAT_EQ(to.getWashGen().getClipSize().get(), mode == 1 ? 0.9f : 0.5f);
    }

    // The resource manager routes a masked save to the wipe by its
    // identifier, as the copy/swap sends it.
    std::stringstream routed;
    {
        StreamSide side(true);
        const CopySwapContext context{static_cast<std::iostream*>(&routed), kMsgCustomTextStream};
        EXPECT_EQ(CCustomActionSender().deliverCustomActionMsg(from.getDID(), context, 5, 0, 0x0002, 0, 16), nullptr);
    }
    EXPECT_EQ(routed.str().rfind("SECTION\tTransWipe\t\"" + from.getIdText() + "\"", 0), 0u) << routed.str();
    // A save also leaves its mask on the source wipe, not just a load on the target. It stays
    // there until a recall spends it.
    EXPECT_EQ(from.getRecallMask(), 0x0002u);

    std::stringstream out;
    // The stream's own formatting decides how a bool is printed. With boolalpha off the answer to
    // code 6 is the bare text "1", without a section header.
    out << std::noboolalpha;
    EXPECT_EQ(wipeAction(from, 6, 0, &out, true), uint32_t(kIOCSuccess));
    EXPECT_EQ(out.str(), "1");
    EXPECT_EQ(wipeAction(from, 8, 0, &out, true), uint32_t(kIOCSuccess));
    // Code 8 appends to the stream that already holds the "1", so the text is searched and not
    // compared as a whole.
    EXPECT_NE(out.str().find("WashGen"), std::string::npos);
    EXPECT_EQ(wipeAction(from, 3, 0, &out), uint32_t(kIOCFail));
    EXPECT_EQ(wipeAction(from, 1, 0, nullptr), uint32_t(kIOCFail));

    // Tier 1 the wash generator, 2 the matte, 3 nothing; other op types 7.
    testsupport::StdoutCapture capture;
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(from.getFrameID(), 2);
    // Registration is used as a probe: whoever answers writes its identifier into the message,
    // which shows where the tier number led.
    from.deliver(reg);
    EXPECT_EQ(reg.mTargetDID.getIDValue(), from.getMatteGen().getDID().getIDValue());
    reg.mTargetFID = CFrameID(from.getFrameID(), 1);
    from.deliver(reg);
    EXPECT_EQ(reg.mTargetDID.getIDValue(), from.getWashGen().getDID().getIDValue());
    CFrameMsg other;
    other.mOpType = kIOCOpTypeSetList;
    other.mTargetFID = CFrameID(from.getFrameID(), 3);
    EXPECT_EQ(from.deliver(other), uint32_t(kIOCTargetTIDOutOfBounds));
    other.mTargetFID = from.getFrameID();
    EXPECT_EQ(from.deliver(other), 7u);
    EXPECT_NE(capture.text().find("CFrFeatureTransWipe::processMsg() called with un-supported optype."),
              std::string::npos);
}

// The partition copies its first transition wipe: the nine values.
TEST_F(TransitionTest, PartitionCopiesTheTransitionWipe) {
    CFrFeatureTransWipe& from = *transition(2, 0).getTransWipe(0);
    CFrFeatureTransWipe& to = *transition(2, 1).getTransWipe(0);
    from.getBorderOn().set(true);
    from.getGainSoftness().set(0.4f);
    from.getDirection().set(1);
    // The partition copy acts on current values at once; no recall follows it, and the
    // expectations read the wipe directly.
    me(2).getPartition(1)->copyFrom(*me(2).getPartition(0));
    EXPECT_TRUE(to.getBorderOn().get());
    EXPECT_FLOAT_EQ(to.getGainSoftness().get(), 0.4f);
    EXPECT_EQ(to.getDirection().get(), 1);
    // The copy uses the shared stream record. If live stayed on, a later save that expects
    // register 1003 would take current values instead.
    EXPECT_EQ(gRegStreamContext.mLive, 0);
}

// The transition's copy/swap section: both wipes and the four key-enable
// lists with the request's mode word and action code; the partition's text
// carries it after the transform's.
TEST_F(TransitionTest, TransitionCopySwapSection) {
    CFrFeatureTransition& from = transition(2, 0);
    CFrFeatureTransition& to = transition(2, 1);
    from.getTransWipe(1)->getBorderOn().set(true);
    from.getTransWipe(1)->getGainSoftness().set(0.25f);
    // A mask of 5 in the third list differs from the 63 of the other three, so a list written or
    // read out of order is noticed in the golden text and again in register 1003.
    from.getPgmOutKeyEnables(2)->getMaskParam().set(5);
    CMainRamp& fromRamp = me(2).getPartition(0)->getMainRamp();
    fromRamp.setTransitionType(3);
    fromRamp.getRateParam().set(2.5f);
    fromRamp.getTransPt1Param().set(0.2f);
    std::stringstream text;
    {
        StreamSide side(true);
        copySwapSave(text, CopySwapItem{&from, 0, 1});
    }
    // The main ramp's section opens the transition's.
    std::stringstream rampText;
    {
        StreamSide side(true);
        // The ramp's section is saved a second time on its own, with the same mode word and action
        // code, and spliced into the golden text. The expectation after it pins just the opening
        // of that section; the rest is only required to be the same in both saves.
        copySwapSave(rampText, CopySwapItem{&fromRamp, 0, 1});
    }
    EXPECT_EQ(rampText.str().rfind("SECTION\tMainRamp\t\"\"\n1\n<BEGIN>\n3\t2.5\tSECTION\tMainAutoSM", 0), 0u)
        << rampText.str();
    // Mode word 0: the matte's sections are empty.
    static const char* const header = R"(SECTION	Transition	"91000002"
1
<BEGIN>
)";
    // Compared byte for byte, tabs included, so a value added to or reordered in any of these
    // sections must be changed here as well. Each wipe's ninth value is its source, 1 and 2 for
    // the two wipes of the first partition.
    static const char* const wipesAndLists = R"(SECTION	TransWipe	"31000002"
1
<BEGIN>
false
0.1
0
false
0.16
0
0
false
1
SECTION	WashGen	"36000002"
1
<BEGIN>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
0.5	0.6
<END>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
SECTION	MatteGen	"36001002"
1
<BEGIN>
<END>
<END>
SECTION	TransWipe	"31000102"
1
<BEGIN>
true
0.1
0
false
0.25
0
0
false
2
SECTION	WashGen	"36000102"
1
<BEGIN>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
0.5	0.6
<END>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
SECTION	KF_PathGrp	""
1
<BEGIN>
false
3
SECTION	CurvePath	""
1
<BEGIN>
0
0
0
<END>
<END>
SECTION	MatteGen	"36001102"
1
<BEGIN>
<END>
<END>
SECTION	MePgmOutKeyEnables	"0"
1
<BEGIN>
63
<END>
SECTION	MePgmOutKeyEnables	"1"
1
<BEGIN>
63
<END>
SECTION	MePgmOutKeyEnables	"2"
1
<BEGIN>
5
<END>
SECTION	MePgmOutKeyEnables	"3"
1
<BEGIN>
63
<END>
<END>
)";
    const std::string golden = header + rampText.str() + wipesAndLists;
    EXPECT_EQ(text.str(), golden);

    // Read into the other partition's register 1003.
    {
        StreamSide side(false);
        copySwapLoad(text, CopySwapItem{&to, 0, 2});
    }
    // A read that asked for more values than the save wrote would leave the stream in a failed
    // state, so this checks that both sides agree on the number and kind of values.
    EXPECT_FALSE(text.fail());
    EXPECT_TRUE(to.getTransWipe(1)->getBorderOn().registerValue(kScratchReg));
    EXPECT_FLOAT_EQ(to.getTransWipe(1)->getGainSoftness().registerValue(kScratchReg), 0.25f);
    EXPECT_EQ(to.getPgmOutKeyEnables(2)->getMaskParam().registerValue(kScratchReg), 5u);
    EXPECT_EQ(to.getPgmOutKeyEnables(1)->getMaskParam().registerValue(kScratchReg), 63u);
    CMainRamp& toRamp = me(2).getPartition(1)->getMainRamp();
    EXPECT_EQ(toRamp.getTransitionTypeParam().registerValue(kScratchReg), 3);
    EXPECT_FLOAT_EQ(toRamp.getRateParam().registerValue(kScratchReg), 2.5f);
    EXPECT_FLOAT_EQ(toRamp.getTransPt1Param().registerValue(kScratchReg), 0.2f);
    EXPECT_EQ(toRamp.getTransitionType(), 0) << "the load fills register 1003 only";
    // A text cut short anywhere in the ramp's part is read as far as it
    // goes; nothing live changes.
    for (size_t cut = std::strlen(header); cut < std::strlen(header) + rampText.str().size(); cut += 61) {
        StreamSide side(false);
        std::stringstream part(golden.substr(0, cut));
        copySwapLoad(part, CopySwapItem{&to, 0, 2});
        EXPECT_EQ(toRamp.getTransitionType(), 0) << cut;
        EXPECT_FLOAT_EQ(toRamp.getRateParam().get(), 1.0f) << cut;
    }

    // The partition's own text holds the section after the transform's.
    std::stringstream partitionText;
    {
        StreamSide side(true);
        copySwapSave(partitionText, CopySwapItem{me(2).getPartition(0), 0, 1});
    }
    const std::string all = partitionText.str();
    // This has to stand beside the order check below. If the transition's section were absent,
    // find() would return npos, the largest position, and the "less than" would hold by itself.
    EXPECT_NE(all.find("SECTION\tTransition\t\"91000002\""), std::string::npos);
    EXPECT_LT(all.find("SECTION\tTE_Transform"), all.find("SECTION\tTransition"));
    // The complete golden text must appear unchanged inside the partition's, which shows that the
    // partition hands its mode word and action code on to the transition.
    EXPECT_NE(all.find(golden), std::string::npos);

    // The flag is the partition's parameter; register XML numbers the
    // wipes "1" and "2".
    const uint32_t partition = me(2).getPartition(1)->getDID().getIDValue();
    // An address comparison: the map must hold the transition's own flag object under the
    // partition's identifier, not a copy of it.
    EXPECT_EQ(me(2).getObjMap().find(kPIDTransitionComplete, partition, 0), &to.getTransitionComplete());
    const bool complete = to.getTransitionComplete().get();
    CPISetData set(kPIDTransitionComplete, partition, kSetCmdAbs, false);
    set.setBool(!complete);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    // The frame is built from the M/E's and does not name the transition; the partition appears in
    // the target device ID and in the set data. The set data is a local passed by pointer, so it
    // has to live until deliver() returns.
    msg.mTargetFID = CFrameID(me(2).getFrameID(), 0);
    msg.mTargetDID = CDeviceID(partition);
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    me(2).deliver(msg);
    EXPECT_NE(to.getTransitionComplete().get(), complete) << "a panel sets it as the partition's";
    teregtest::Document doc;
    teregtest::TargetRegister target(20);
    from.getEMemPart().writeRegisterXml(doc.element());
    // Asked after the XML has been written, because the wipes' identifier text is no longer the
    // one seen in the copy/swap headers, such as "31000002". The golden comparison therefore has
    // to come before this step.
    EXPECT_EQ(from.getTransWipe(0)->getIdText(), "1");
    EXPECT_EQ(from.getTransWipe(1)->getIdText(), "2");
}

}  // namespace
