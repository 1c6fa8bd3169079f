#include "features/me/FrFeatureME.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "features/me/AutoTransSourceHold.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/FrFeaturePreviewBus.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "nv/NVTextFile.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kME1 = 0x02000000u, kME2 = 0x02000001u, kME4 = 0x02000003u, kHalf = 0x02000004u,
                   kEDPM = 0x0200000Au;

// An M/E that posts nothing to the master E-MEM and is seen by the panel
// under the index the test gives.
class QuietME : public CFrFeatureME {
public:
    explicit QuietME(uint32_t did = kME1) : CFrFeatureME(CDeviceID(did), CFrameID())
    {
        if (did == kHalf) setAvatar(kMETypeHalf);
        if (did == kEDPM) setAvatar(kMETypeDPM);
    }
    bool postEMemAction(int16_t) override { return true; }
    void postSingleLevel() override {}
    int panelMEIndex(int16_t) const override { return panelIndex; }
    int panelIndex = 0;
};

// Copy/swap writes the live values and reads into register 1003.
class StreamTarget {
public:
    explicit StreamTarget(bool live) : mSaved(gRegStreamContext)
    {
        gRegStreamContext = CRegisterTarget{};
        gRegStreamContext.mLive = live ? 1 : 0;
        gRegStreamContext.set(kRegScratch, 0, 0);
    }
    ~StreamTarget() { gRegStreamContext = mSaved; }

private:
    CRegisterTarget mSaved;
};

void save(std::ostream& out, CFrFeatureME& me)
{
    StreamTarget live(true);
    copySwapSave(out, CopySwapItem{&me, 0, 1, 0, 0});
}

void load(std::istream& in, CFrFeatureME& me)
{
    StreamTarget scratch(false);
    copySwapLoad(in, CopySwapItem{&me, 0, 2, 0, 0});
}

// A recall command as the level hands it to the sublevel.
void recall(CFrFeatureME& me, uint16_t reg)
{
    CTickCmd cmd;
    cmd.mRegister.mRegister = reg;
    cmd.mRegister.mPage = 0;
    me.getMESublevel().recallStep(cmd);
}

int heldFields(CFrFeatureME& me)
{
    int held = 0;
    while (!me.takeRegisterCalcTurn()) ++held;
    return held;
}

// A recall changing the mode holds the register calculation back for
// exactly four fields; one that changes nothing does not; register 2000
// acts as 999; 1023 and an empty register change nothing.
TEST(MESublevel, RecallHoldsTheRegisterCalculationWhileTheLayoutChanges)
{
    QuietME me;
    CMEModeParam& mode = me.getModeParam();
    CMESublevel& sublevel = me.getMESublevel();
    mode.setRegisterValue(CEMemReg{5, 0}, 3);
    mode.setRegisterValue(CEMemReg{6, 0}, 3);
    mode.setRegisterValue(CEMemReg{999, 0}, 2);
    mode.setRegisterValue(CEMemReg{8, 0}, 1);
    for (uint16_t reg : {5, 6, 999}) sublevel.markRegisterLoaded(CEMemReg{reg, 0});

    recall(me, 5);
    EXPECT_EQ(mode.get(), 3);
    EXPECT_EQ(heldFields(me), 4);
    EXPECT_EQ(me.getHeldRegisterCalcs(), 4u);

    recall(me, 6);
    EXPECT_EQ(me.getRecallHold().load(), 0) << "nothing changed";
    EXPECT_EQ(heldFields(me), 0);

    recall(me, 2000);
    EXPECT_EQ(mode.get(), 2) << "2000 is 999";
    EXPECT_EQ(heldFields(me), 4);

    recall(me, 1023);
    recall(me, 8);  // holds nothing for the sublevel
    EXPECT_EQ(mode.get(), 2);
    EXPECT_EQ(me.getRecallHold().load(), 0);
}

// The register interface: learn and copy reach the parts' assignments and
// the mode; its recall changes neither (the sublevel's recall does).
TEST(MESublevel, RegisterInterfaceLearnsAssignmentsAndRecallLeavesThem)
{
    QuietME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(2);
    CFrFeatureBkgd& bkgd = *me.getBkgd(1);
    CFrFeatureComplexWipe& wipe = *me.getComplexWipe(3);
    keyer.getLayeredSplitAssignParam().set(1);
    bkgd.getSplitLayeredAssign().set(1);
    wipe.getLayeredSplitAssign().set(1);
    me.getModeParam().changeChecked(3);

    const CEMemReg reg{12, 0};
    me.learnRegister(CEMemLearnRequest(CEMemLearnRequest::kStore, reg, false, gEMemRegNone));
    EXPECT_EQ(keyer.getLayeredSplitAssignParam().registerValue(reg), 1);
    EXPECT_EQ(bkgd.getSplitLayeredAssign().registerValue(reg), 1);
    EXPECT_EQ(wipe.getLayeredSplitAssign().registerValue(reg), 1);
    EXPECT_EQ(me.getModeParam().registerValue(reg), 3);
    me.copyRegister(reg, CEMemReg{13, 0});
    EXPECT_EQ(keyer.getLayeredSplitAssignParam().registerValue(CEMemReg{13, 0}), 1);
    EXPECT_EQ(me.getModeParam().registerValue(CEMemReg{13, 0}), 3);

    keyer.getLayeredSplitAssignParam().set(0);
    me.getModeParam().changeChecked(0);
    me.recallRegister(reg);
    EXPECT_EQ(keyer.getLayeredSplitAssignParam().get(), 0);
    EXPECT_EQ(me.getModeParam().get(), 0);

    me.getMESublevel().markRegisterLoaded(reg);
    recall(me, 12);
    EXPECT_EQ(keyer.getLayeredSplitAssignParam().get(), 1);
    EXPECT_EQ(me.getModeParam().get(), 3);
}

// ---- copy/swap text ----

// Marks a source M/E: keyer k's layered split assignment, background b's
// and wipe w's layered split assignments all 1.
void markSource(CFrFeatureME& me)
{
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        me.getKeyer(k)->getLayeredSplitAssignParam().set(1);
        me.getKeyer(k)->getSimpleWipe().getPattern().set(12);
        me.getKeyer(k)->getBoxGen().getLeft().set(-1.0f);
        me.getKeyer(k)->getMatteGen(1).getWashOn().set(true);
    }
    for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b) me.getBkgd(b)->getSplitLayeredAssign().set(1);
    for (int w = 0; w < CFrFeatureME::kNumComplexWipes; ++w) me.getComplexWipe(w)->getLayeredSplitAssign().set(1);
}

struct CopyRow {
    uint32_t from, to;
    int keyers;
    bool wipes;
};

// The copy matrix: which keyers, backgrounds and wipes a destination
// takes from each kind of source, and that the read ends after the M/E's
// own end.
TEST(METext, CopyMatrix)
{
    const CopyRow rows[] = {
        {kME1, kME2, 6, true},   {kME1, kHalf, 6, false}, {kME1, kEDPM, 4, false},
        {kHalf, kME2, 6, false}, {kHalf, kHalf, 6, false}, {kHalf, kEDPM, 4, false},
        {kEDPM, kME2, 4, false}, {kEDPM, kHalf, 4, false}, {kEDPM, kEDPM, 4, false},
    };
    for (const CopyRow& row : rows) {
        testsupport::StdoutCapture quiet;
        QuietME source(row.from);
        QuietME target(row.to);
        markSource(source);
        std::stringstream text;
        save(text, source);
        text << "AFTER\n";

        load(text, target);
        EXPECT_FALSE(text.fail()) << row.from << "->" << row.to;
        std::string next;
        text >> next;
        EXPECT_EQ(next, "AFTER") << row.from << "->" << row.to;
        EXPECT_EQ(target.getCopySourceType(), row.from == kHalf ? 1u : row.from == kEDPM ? 2u : 0u);
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
            CFrFeatureKeyer& keyer = *target.getKeyer(k);
            const bool copied = k < row.keyers;
            EXPECT_EQ(keyer.getLayeredSplitAssignParam().get(), copied ? 1 : 0)
                << row.from << "->" << row.to << " keyer " << k;
            EXPECT_EQ(keyer.getMatteGen(1).getWashOn().get(), copied) << row.from << "->" << row.to;
            // A simple keyer's state has no box generator or simple wipe.
            if (keyer.getAvatar() == CFrFeatureKeyer::kSimpleKeyer) continue;
            const bool full = copied && source.getKeyer(k)->getAvatar() != CFrFeatureKeyer::kSimpleKeyer;
            EXPECT_EQ(keyer.getSimpleWipe().getPattern().get(), full ? 12 : 37) << row.from << "->" << row.to;
            if (full) {
                EXPECT_FLOAT_EQ(keyer.getBoxGen().getLeft().get(), -1.0f) << row.from << "->" << row.to;
            }
        }
        for (int b = 0; b < CFrFeatureME::kNumBkgds; ++b)
            EXPECT_EQ(target.getBkgd(b)->getSplitLayeredAssign().get(), 1) << row.from << "->" << row.to << " bkgd " << b;
        for (int w = 0; w < CFrFeatureME::kNumComplexWipes; ++w)
            EXPECT_EQ(target.getComplexWipe(w)->getLayeredSplitAssign().get(), row.wipes ? 1 : 0)
                << row.from << "->" << row.to << " wipe " << w;
    }
}

// The section names the type; the mode travels; a foreign name is a full
// M/E; a cut text fails.
TEST(METext, SectionNameModeAndBadTexts)
{
    testsupport::StdoutCapture quiet;
    // An M/E is large (its parts' source memories): they live on the heap.
    auto halfOwner = std::make_unique<QuietME>(kHalf);
    QuietME& half = *halfOwner;
    half.getModeParam().changeChecked(2);
    std::stringstream text;
    save(text, half);
    const std::string written = text.str();
    EXPECT_NE(written.find("ME_Type\t\"HalfME\""), std::string::npos) << written.substr(0, 200);

    // A foreign name reads as a full M/E's state.
    auto sourceOwner = std::make_unique<QuietME>(kME1);
    QuietME& source = *sourceOwner;
    source.getModeParam().changeChecked(1);
    std::stringstream fullText;
    save(fullText, source);
    std::string renamed = fullText.str();
    renamed.replace(renamed.find("\"FullME\""), 8, "\"Other\"");
    std::stringstream foreign(renamed);
    auto fullOwner = std::make_unique<QuietME>(kME2);
    QuietME& full = *fullOwner;
    full.getModeParam().changeChecked(2);
    load(foreign, full);
    EXPECT_FALSE(foreign.fail());
    EXPECT_EQ(full.getCopySourceType(), 0u);
    EXPECT_EQ(full.getModeParam().get(), 1);

    for (size_t cut : {size_t(40), written.size() / 2, written.size() - 12}) {
        auto targetOwner = std::make_unique<QuietME>(kME4);
        QuietME& target = *targetOwner;
        std::stringstream partial(written.substr(0, cut));
        StreamTarget scratch(false);
        EXPECT_FALSE(target.readText(partial)) << cut;
    }
}

// A mode at its factory default writes no "RegHdr" for it; one that is
// not is written after the parts' headers and loads back.
TEST(METext, RegisterHeaderOfTheModeOnlyAwayFromItsDefault)
{
    QuietME me;
    teregtest::Document doc;
    {
        teregtest::TargetRegister target(20);
        me.writeRegisterXml(doc.element());
    }
    EXPECT_EQ(doc.text().find("MEMode"), std::string::npos) << doc.text();
    me.getModeParam().setRegisterValue(CEMemReg{20, 0}, 3);
    teregtest::Document second;
    {
        teregtest::TargetRegister target(20);
        me.writeRegisterXml(second.element());
    }
    const std::string xml = second.text();
    const size_t mode = xml.find("<RegHdr name=\"MEMode\"");
    ASSERT_NE(mode, std::string::npos) << xml;
    EXPECT_LT(xml.rfind("<Background", mode), mode) << "after the parts' headers";
    QuietME other(kME2);
    teregtest::TargetRegister target(20);
    other.readRegisterXml(second.element());
    EXPECT_EQ(other.getModeParam().registerValue(CEMemReg{20, 0}), 3);
}

// ---- key preview ----

TEST(MEKeyPreview, PreviewSourceTable)
{
    QuietME me(kME2);
    me.panelIndex = 1;
    me.getModeParam().changeChecked(3);
    me.getKeyer(0)->setSplitAssign(1);
    me.getKeyer(0)->setLevelAndSplitAssign(1);
    EXPECT_EQ(me.findPreviewSource(0, 1), 212);
    me.getModeParam().changeChecked(0);
    me.panelIndex = 3;
    EXPECT_EQ(me.findPreviewSource(0, 1), 229);
    EXPECT_EQ(me.findPreviewSource(5, 1), 229);
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.findPreviewSource(6, 1), 229);
        EXPECT_EQ(out.text(), "CFrFeatureME::findPreviewSource called with bad keyerID: 6\n");
    }
    me.panelIndex = 5;
    testsupport::StdoutCapture out;
    EXPECT_EQ(me.findPreviewSource(1, 1), 205);
    EXPECT_NE(out.text().find("CFrFeatureME::findPreviewSource(): unidentified M/E "), std::string::npos);
}

// Layered split: the layered assignment picks the row; 2 has none and
// gives the primary's.
TEST(MEKeyPreview, LayeredSplitRows)
{
    QuietME me(kME2);
    me.panelIndex = 2;
    me.getModeParam().changeChecked(4);
    for (const auto& row : {std::pair<int16_t, uint16_t>{0, 217}, {1, 218}, {2, 217}}) {
        me.getKeyer(3)->getLayeredSplitAssignParam().set(row.first);
        if (me.getKeyer(3)->getLayeredSplitAssign() != row.first) continue;  // outside its range
        EXPECT_EQ(me.findPreviewSource(3, 1), row.second) << row.first;
    }
}

TEST(MEKeyPreview, ReleaseWithoutClaimAnswersZero)
{
    QuietME me;
    me.releaseKeyPreview(1);
    EXPECT_EQ(me.getLastPreviewAnswer(), 0u);
    EXPECT_FALSE(me.isKeyPreviewActive());
}

// ---- per-field hooks ----

// Over 22 fields each of the ten parts is refreshed twice and two fields
// refresh nothing.
TEST(MEFieldHooks, ElevenFieldRefreshCycle)
{
    QuietME me;
    std::vector<int> refreshed(11, 0);
    for (int field = 0; field < 22; ++field) {
        const int before = me.getFieldStepIndex();
        me.stepPartRefresh();
        ++refreshed[size_t(before)];
    }
    for (int part = 0; part < 11; ++part) EXPECT_EQ(refreshed[size_t(part)], 2) << part;
    EXPECT_EQ(me.getFieldStepIndex(), 0);
}

// Flip-flop: the partition's transition type, a panel's set of its main
// ramp, decides; types 1 and 2 flip the direction of a wipe whose flip-flop
// is on; other types and wipes without flip-flop stay.
TEST(MEFieldHooks, FlipFlopTable)
{
    QuietME me;
    CFrFeatureTransition& transition = *me.getTransition(1);
    CFrFeatureTransWipe& flipping = *transition.getTransWipe(0);
    CFrFeatureTransWipe& steady = *transition.getTransWipe(1);
    flipping.getFlipFlop().set(true);
    const CDeviceID ramp = me.getMainRamp(1)->getDID();
    const struct {
        int16_t type;
        bool after;
    } rows[] = {{1, true}, {1, false}, {2, true}, {0, true}, {3, true}, {2, false}};
    for (const auto& row : rows) {
        CPISetData set(kPIDTransitionType, ramp.getIDValue(), kSetCmdAbs, true);
        set.setInt16(row.type);
        ASSERT_EQ(me.getObjMap().processSetMessage(&set), 0);
        me.flipWipeDirections(1);
        EXPECT_EQ(flipping.getDirection().get(), row.after) << row.type;
        EXPECT_FALSE(steady.getDirection().get());
    }
    EXPECT_FALSE(me.getTransition(0)->getTransWipe(0)->getDirection().get());
}

void setSources(CFrFeatureBus& bus, uint16_t front, uint16_t back)
{
    bus.selectFrontSource(front, true, true);
    bus.selectBackSource(back, true, true);
}

void setSources(CFrFeatureBkgd& bkgd, uint16_t front, uint16_t back) { setSources(bkgd.getBus(), front, back); }

// The buses' re-entry checks ask the resource manager.
class MEPairSwap : public bustest::BusFixture {
};

// A on 5/6 and B on 7/8 swap to 7/8 and 5/6, with and without source
// memories; the transition's completion flag toggles every time.
TEST_F(MEPairSwap, BackgroundPairSwap)
{
    for (bool memories : {false, true}) {
        QuietME me;
        CFrFeatureBkgd& a = *me.getBkgd(0);
        CFrFeatureBkgd& b = *me.getBkgd(1);
        a.setSrcMemOn(memories);
        b.setSrcMemOn(memories);
        setSources(a, 5, 6);
        setSources(b, 7, 8);
        RgbColorCorrectState bOn7;
        bOn7.mRedGain = 0.5f;
        b.loadColorSourceMemory(7, bOn7);
        const bool complete = me.getTransition(0)->getTransitionComplete().get();
        me.swapBackgroundPair(0);
        EXPECT_EQ(a.getBus().getFrontSource(), 7);
        EXPECT_EQ(a.getBus().getBackSource(), 8);
        EXPECT_EQ(b.getBus().getFrontSource(), 5);
        EXPECT_EQ(b.getBus().getBackSource(), 6);
        EXPECT_NE(me.getTransition(0)->getTransitionComplete().get(), complete);
        if (memories) {
            EXPECT_EQ(a.getColorState(7).mRedGain, 0.5f) << "A takes B's memory of its new source";
        }
        EXPECT_EQ(me.getBkgd(2)->getBus().getFrontSource(), me.getBkgd(3)->getBus().getFrontSource());
    }
}

// The same shown source on both: their memories of it are exchanged.
TEST_F(MEPairSwap, SameSourceExchangesMemories)
{
    QuietME me;
    CFrFeatureBkgd& a = *me.getBkgd(2);
    CFrFeatureBkgd& b = *me.getBkgd(3);
    setSources(a, 9, 9);
    setSources(b, 9, 9);
    RgbColorCorrectState mark;
    mark.mBlueLift = 0.25f;
    a.loadColorSourceMemory(9, mark);
    me.swapBackgroundPair(1);
    EXPECT_EQ(b.getColorState(9).mBlueLift, 0.25f);
    EXPECT_EQ(a.getColorState(9).mBlueLift, 0.0f);
}

TEST(MEFieldHooks, PairQueries)
{
    QuietME me;
    CFrFeatureBkgd& a = *me.getBkgd(0);
    CFrFeatureBkgd& b = *me.getBkgd(1);
    a.mFrontChangesAtEnd = b.mFrontChangesAtEnd = true;
    a.mFrontDiffers = true;
    me.getBkgd(3)->mFrontDiffersFromLast = true;
    EXPECT_TRUE(me.pairFlag0(0));
    EXPECT_FALSE(me.pairFlag0(2));
    EXPECT_FALSE(me.pairFlag0(1));
    EXPECT_FALSE(me.pairFlag1(0));
    EXPECT_TRUE(me.bkgdFlag2(3));
    EXPECT_FALSE(me.bkgdFlag2(4));
    a.mFrontSameAtEnd = b.mFrontSameAtEnd = true;
    EXPECT_FALSE(me.pairSameSourceReady(0)) << "no sublevel: the current register is empty";
}

// Switching the memories off captures once; the keyers and backgrounds
// follow the switch.
TEST_F(MEPairSwap, SourceMemorySwitchOffCapturesOnce)
{
    QuietME me;
    CFrFeatureBkgd& bkgd = *me.getBkgd(0);
    setSources(bkgd, 12, 12);
    me.setSourceMemories(true);
    bkgd.getVideoProc().mMemChanged = false;
    me.setSourceMemories(false);
    EXPECT_TRUE(bkgd.getVideoProc().mMemChanged);
    EXPECT_FALSE(bkgd.isSrcMemOn());
    EXPECT_FALSE(me.getKeyer(5)->isSrcMemOn());
    bkgd.getVideoProc().mMemChanged = false;
    me.setSourceMemories(false);
    EXPECT_FALSE(bkgd.getVideoProc().mMemChanged);
    CFrameMsg msg;
    msg.mOpType = 22;
    msg.mArg[0] = 1;
    EXPECT_EQ(me.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_TRUE(bkgd.isSrcMemOn());
    EXPECT_TRUE(me.getKeyer(0)->isSrcMemOn());
}

// In the frame's tree the claim reaches suite 1's preview bus, which
// shows the preview source and hands back what it showed; the release
// puts that back. Two M/Es claiming in turn end with one preview.
TEST_F(MEPairSwap, ClaimAndReleaseThroughTheSuitesPreviewBus)
{
    CFrFeaturePreviewBus* bus = mRoot->getSuiteState(0)->getPreviewBus();
    ASSERT_NE(bus, nullptr);
    CPISetData set(kPIDPreview, bus->getDID().getIDValue(), kSetCmdAbs, false);
    set.setUInt16(17);
    bus->setAbs(&set);
    auto* preview = dynamic_cast<CParamUInt16*>(bus->getParamByPID(kPIDPreview, bus->getDID().getIDValue(), 0));
    ASSERT_NE(preview, nullptr);
    auto shown = [&] { return preview->get(); };
    ASSERT_EQ(shown(), 17);

    QuietME first(kME1), second(kME2);
    first.panelIndex = 0;
    second.panelIndex = 1;
    first.claimKeyPreview(2, 1);
    EXPECT_EQ(first.getLastPreviewAnswer(), uint32_t(kIOCSuccess));
    EXPECT_EQ(shown(), 205);
    EXPECT_EQ(first.getPreviewSource().mSource, 17) << "what was in force";
    EXPECT_TRUE(first.isKeyPreviewActive());

    // The second M/E's claim cancels the first's (as its keyer sends 27),
    // then takes the preview.
    CFrameMsg cancel;
    cancel.mOpType = 27;
    cancel.mArg[0] = second.getMENumber();
    first.processMsg(cancel);  // no key shown on the first: nothing
    EXPECT_TRUE(first.isKeyPreviewActive());
    first.releaseKeyPreview(1);
    EXPECT_EQ(shown(), 17);
    EXPECT_FALSE(first.isKeyPreviewActive());
    second.claimKeyPreview(0, 1);
    EXPECT_EQ(shown(), 211);
    EXPECT_TRUE(second.isKeyPreviewActive());
    EXPECT_FALSE(first.isKeyPreviewActive());
    second.releaseKeyPreview(1);
    EXPECT_EQ(shown(), 17);
}

CPISetData followRules(const CBusLinking&, const CPISetData& set, int) { return set; }

// Background buses that hand their sets on along bus links, each slave
// taking the master's source as it is.
class MELinkedBuses : public MEPairSwap {
protected:
    MELinkedBuses()
    {
        testsupport::StdoutCapture out;
        mRoot->startSystem();
        CBusLinking::setLinkRules(&followRules);
    }
    ~MELinkedBuses() override { CBusLinking::setLinkRules(nullptr); }
    // bkgd's bus, as link bus number master, sets slave too; the link names
    // slaveNumber.
    void link(CFrFeatureBkgd& bkgd, uint16_t master, int16_t slaveNumber, CFrFeatureBkgdBus& slave)
    {
        profile()->getBusLinkingConfig().getBusLink(master)->getSlaveBusParam().set(slaveNumber);
        {
            testsupport::StdoutCapture out;
            ASSERT_TRUE(bkgd.getBusLink().busLinkSuiteAssign(master));
        }
        bkgd.getBusLink().setSlave(&slave);
    }
};

// In split mode a swap set stays off the link of a background whose slave
// is the position's U1 (A) or U2 (B) bus; outside split it follows.
TEST_F(MELinkedBuses, SplitModeKeepsTheSwapOffTheUtilityLinks)
{
    QuietME me(kME1), other(kME2);
    CFrFeatureBkgd& a = *me.getBkgd(0);
    CFrFeatureBkgd& b = *me.getBkgd(1);
    CFrFeatureBkgdBus& slaveA = other.getBkgd(2)->getBus();
    CFrFeatureBkgdBus& slaveB = other.getBkgd(3)->getBus();
    link(a, 52, 54, slaveA);
    link(b, 53, 55, slaveB);
    a.setBusNumber(54);
    b.setBusNumber(55);
    setSources(slaveA, 1, 1);
    setSources(slaveB, 1, 1);
    setSources(a, 5, 6);
    setSources(b, 7, 8);

    me.getModeParam().changeChecked(3);
    ASSERT_EQ(me.getModeParam().get(), 3);
    me.swapBackgroundPair(0);
    EXPECT_EQ(a.getBus().getFrontSource(), 7);
    EXPECT_EQ(slaveA.getFrontSource(), 1) << "suppressed in split";
    EXPECT_EQ(slaveB.getFrontSource(), 1) << "suppressed in split";

    me.getModeParam().changeChecked(0);
    me.swapBackgroundPair(0);
    EXPECT_EQ(a.getBus().getFrontSource(), 5);
    EXPECT_EQ(slaveA.getFrontSource(), 5) << "followed outside split";
    EXPECT_EQ(slaveA.getBackSource(), 6);
    EXPECT_EQ(slaveB.getFrontSource(), 7);
}

// A pending auto-transition source hold ends with the partition's
// transition, before the pair is exchanged: its bus is back on the source
// it remembered, its link's slave keeps what it had, and the partition and
// the hold let go of each other. A later end finds no hold.
TEST_F(MELinkedBuses, TheTransitionEndFinishesThePendingSourceHold)
{
    QuietME me(kME1), other(kME2);
    CFrFeatureBkgd& a = *me.getBkgd(0);
    CFrFeatureBkgd& b = *me.getBkgd(1);
    CFrFeatureBkgd& u1 = *me.getBkgd(2);
    CFrFeatureBkgdBus& slave = other.getBkgd(2)->getBus();
    link(u1, 54, 64, slave);
    setSources(a, 5, 6);
    setSources(b, 7, 8);
    setSources(slave, 1, 1);
    u1.getBus().selectFrontSource(30, true, false);
    ASSERT_EQ(slave.getFrontSource(), 30) << "the link is live";

    CFrFeaturePartition& primary = *me.getPartition(0);
    std::weak_ptr<CAutoTransSourceHold> held;
    {
        const std::shared_ptr<CAutoTransSourceHold> hold = CAutoTransSourceHold::begin(primary, u1.getBus(), 20);
        held = hold;
        ASSERT_EQ(primary.getPendingSourceHold(), hold);
        EXPECT_EQ(hold->getBus(), &u1.getBus());
    }
    const uint32_t sets = u1.getBus().getFrontSourceParam().getSetCount();
    me.swapBackgroundPair(0);
    EXPECT_EQ(u1.getBus().getFrontSource(), 20);
    EXPECT_EQ(u1.getBus().getFrontSourceParam().getSetCount(), sets + 1);
    EXPECT_EQ(slave.getFrontSource(), 30) << "the way back stays off the link";
    EXPECT_EQ(a.getBus().getFrontSource(), 7) << "the pair is exchanged as ever";
    EXPECT_EQ(b.getBus().getFrontSource(), 5);
    EXPECT_EQ(primary.getPendingSourceHold(), nullptr);
    EXPECT_TRUE(held.expired()) << "only the partition kept the hold";

    // A hold on the pair's own bus comes back before the exchange, which
    // then carries the remembered source to the other background.
    const std::shared_ptr<CAutoTransSourceHold> hold = CAutoTransSourceHold::begin(primary, a.getBus(), 3);
    u1.getBus().selectFrontSource(31, true, true);
    me.swapBackgroundPair(0);
    EXPECT_EQ(b.getBus().getFrontSource(), 3);
    EXPECT_EQ(a.getBus().getFrontSource(), 5);
    EXPECT_EQ(hold->getBus(), nullptr);
    EXPECT_EQ(hold->getPartition(), nullptr);
    EXPECT_EQ(primary.getPendingSourceHold(), nullptr);
    me.swapBackgroundPair(0);
    EXPECT_EQ(u1.getBus().getFrontSource(), 31) << "no hold, nothing put back";
    EXPECT_EQ(a.getBus().getFrontSource(), 3);
}

// Shown sources of 0 and above 250 name no memory: the swap leaves the
// memories and the live settings as they were.
TEST_F(MEPairSwap, SourcesWithoutAMemoryLeaveTheMemories)
{
    QuietME me;
    CFrFeatureBkgd& a = *me.getBkgd(0);
    CFrFeatureBkgd& b = *me.getBkgd(1);
    RgbColorCorrectState mark;
    mark.mGreenGain = 0.75f;
    a.loadColorSourceMemory(250, mark);
    b.loadColorSourceMemory(1, mark);
    const float liveA = a.getColorCorrector().getParams().gain(1).get();
    setSources(a, 0, 0);
    setSources(b, 251, 251);
    ASSERT_EQ(a.getBus().getFrontSource(), 0);
    ASSERT_EQ(b.getBus().getFrontSource(), 251);
    me.swapBackgroundPair(0);
    EXPECT_EQ(a.getBus().getFrontSource(), 251);
    EXPECT_EQ(a.getColorState(250).mGreenGain, 0.75f);
    EXPECT_EQ(b.getColorState(1).mGreenGain, 0.75f);
    EXPECT_EQ(a.getColorState(0).mGreenGain, 1.0f);
    EXPECT_EQ(b.getColorState(0).mGreenGain, 1.0f);
    EXPECT_EQ(a.getColorCorrector().getParams().gain(1).get(), liveA);
}

}  // namespace
