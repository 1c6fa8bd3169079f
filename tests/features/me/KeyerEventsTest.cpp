// The keyer's events, transform-engine hooks and internal-DPM permission,
// its register operations and working-buffer clear, in the resource
// manager's tree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/PermissionPool.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/me/KeyerTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Drives keyers through their event handler, set calls, field hook and register operations, then
// compares live parameters, printed text and pool counts with expected values. The helpers work on
// M/E 0 of the fixture's tree in mRoot, so two of its keyers can compete for one permission unit.
// param() reads or writes a stored value directly, while setFlag() goes through setAbs() and so
// runs the keyer's own handling. The register tests give a register and the live parameter
// different values, run one operation, and read which of the two survived.
class KeyerEventsTest : public BusFixture {
protected:
    CFrFeatureKeyer& keyer(int k = 0) { return *mRoot->getME(0)->getKeyer(k); }
    // T is the value type of the parameter behind the PID: float for the opacity, bool for the
    // flags, int16_t for the key mode. The result refers to the live parameter, so a set() on it
    // needs no CPISetData.
    template <typename T>
    CParamBaseTemplate<T>& param(CFrFeatureKeyer& k, uint16_t pid) {
        return keyertest::param<T>(k, pid);
    }
    void setFlag(CFrFeatureKeyer& k, uint16_t pid, bool on) {
        CPISetData data = boolSet(pid, k.getDID(), on);
        k.setAbs(&data);
    }
    bool uncalibrated(CFrFeatureKeyer& k) { return param<bool>(k, kPIDIsBusUncalibrated).get(); }
    // A correction the bus status has not seen yet.
    void unseenCorrection(CFrFeatureKeyer& k) {
        // A gain of 1.5 differs from the neutral 1.0 that a clear leaves, so a later refresh can
        // tell a corrected bus from a cleared one.
        k.getColorCorrector().getParams().on(0).set(true);
        k.getColorCorrector().getParams().gain(0).set(1.5f);
        // Forced to false by a direct write. If it reads true later, a refresh must have run and
        // found the gain of 1.5; if it stays false, either none ran or the correction was cleared
        // first.
        param<bool>(k, kPIDIsBusUncalibrated).set(false);
    }
};

TEST_F(KeyerEventsTest, EventTable) {
    CFrFeatureKeyer& k = keyer();
    // For event 16 the first byte picks the mode: 4, 6 and 7 clear the opacity, 8 and 9 are
    // accepted without touching it, and 0 to 3 and 5 print an error but still refresh the status.
    // Event 63 needs two bytes: {12, 0} gives one machine action, {12} gives none, and neither
    // does {251, 0}.
    const struct Row {
        uint16_t event;
        std::vector<uint8_t> data;
        bool otherKeyer;
        std::string text;
        bool uncalibrated;  // the status after the refresh (false: none ran)
        bool opacityCleared;
        size_t machineActions;
    } rows[] = {
        {16, {0}, false, "Keyer: Invalid Clear Work Buffer mode!\n", true, false, 0},
        {16, {1}, false, "Keyer: Invalid Clear Work Buffer mode!\n", true, false, 0},
        {16, {2}, false, "Keyer: Invalid Clear Work Buffer mode!\n", true, false, 0},
        {16, {3}, false, "Keyer: Invalid Clear Work Buffer mode!\n", true, false, 0},
        // The keyer's clear resets the colour correction too: the refreshed
        // status is calibrated.
        {16, {4}, false, "", false, true, 0},
        {16, {5}, false, "Keyer: Invalid Clear Work Buffer mode!\n", true, false, 0},
        {16, {6}, false, "", false, true, 0},
        {16, {7}, false, "", false, true, 0},
        {16, {8}, false, "", true, false, 0},
        {16, {9}, false, "", true, false, 0},
        {16, {}, false, "Keyer: Invalid data pointer from CpiEventData!\n", false, false, 0},
        {63, {0, 0}, false, "", true, false, 1},
        {63, {12, 0}, false, "", true, false, 1},
        {63, {12}, false, "", true, false, 0},
        {63, {251, 0}, false, "", true, false, 0},
        {1230, {9}, false, "", true, false, 0},
        {16, {4}, true, "", false, false, 0},
    };
    // Each row starts from the same state: opacity 0.3, a correction the status has not seen, and
    // an empty action list. What an earlier row cleared therefore cannot leak into the next one.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "event " << r.event << " bytes " << r.data.size() << " other "
                                        << r.otherKeyer);
        param<float>(k, kPIDKeyerOpacity).set(0.3f);
        unseenCorrection(k);
        mRoot->mActions.clear();
        // In the last row the event carries keyer 1's ID but is handed to keyer 0, which must
        // ignore it: no text, no clear and no refresh, although byte 4 would clear its own
        // opacity.
        CpiEventData event(r.event, r.otherKeyer ? keyer(1).getDID() : k.getDID());
        // An empty vector leaves the event without data, which is the case that prints the invalid
        // pointer line and returns before the status refresh.
        if (!r.data.empty()) event.setData(r.data.data(), r.data.size());
        StdoutCapture out;
        k.enjoyEvent(&event);
        EXPECT_EQ(out.text(), r.text);
        EXPECT_EQ(uncalibrated(k), r.uncalibrated);
        // Byte 4 ends at 1.0 and byte 8 stays at 0.3. Exact comparison works because 0.3f is the
        // very value written at the start of the row.
        EXPECT_EQ(param<float>(k, kPIDKeyerOpacity).get(), r.opacityCleared ? 1.0f : 0.3f);
        EXPECT_EQ(mRoot->mActions.size(), r.machineActions);
    }
    // 1230 resets the colour corrector's channel of its first byte.
    k.getColorCorrector().getParams().gain(0).set(1.5f);
    // The table's 1230 row with byte 9 left the bus uncalibrated; here a byte of 1 takes gain(0)
    // from 1.5 back to 1.0.
    CpiEventData reset(1230, k.getDID());
    const uint8_t red = 1;
    reset.setData(&red, 1);
    k.enjoyEvent(&reset);
    EXPECT_EQ(k.getColorCorrector().getParams().gain(0).get(), 1.0f);
}

// One unit is shared by the keyers of M/E 0. A keyer holds it while its lock or its send is on,
// takes no second one when both are on, and gives it back when the last of the two goes off.
TEST_F(KeyerEventsTest, InternalDPMOnAPoolOfOneUnit) {
    PermissionPool& pool = mRoot->getIDPMPool();
    pool.setSize(1);
    pool.allot(0, 1);
    pool.allot(1, 0);
    CFrFeatureKeyer& a = keyer(0);
    CFrFeatureKeyer& b = keyer(1);
    // Counts the holders from the keyers' side, over all six keyers of the M/E, so that the pool's
    // own counter can be checked against an independent sum.
    auto holders = [&] {
        int n = 0;
        for (int k = 0; k < 6; ++k) n += keyer(k).isIDpmLocked() ? 1 : 0;
        return n;
    };
    // One set call and the state expected of that same keyer afterwards; used is the pool's count
    // and concerns both keyers.
    struct Step {
        CFrFeatureKeyer* keyer;
        uint16_t pid;
        bool on;
        std::string text;
        bool lock, send, internal;
        // The steps build on each other, so a row inserted or moved changes what later rows must
        // expect. For example, a's lock and send share one unit: send off leaves used at 1, and
        // lock off then brings it to 0, after which b's send can take it. Of b's two refusals, the
        // lock prints a line and the send is silent.
        int used;
    } const steps[] = {
        {&a, kPIDInternaDPMLockOn, true, "", true, false, false, 1},
        {&a, kPIDInternaDPMLockOn, true, "", true, false, false, 1},
        {&b, kPIDInternaDPMLockOn, true, "ERROR: iDPM lock failed to get pemission.\n", false, false, false, 1},
        {&b, kPIDInternalEfxSendOn, true, "", false, false, false, 1},
        {&a, kPIDInternalEfxSendOn, true, "", true, true, true, 1},
        {&a, kPIDInternalEfxSendOn, false, "", true, false, false, 1},
        {&a, kPIDInternaDPMLockOn, false, "", false, false, false, 0},
        {&a, kPIDInternaDPMLockOn, false, "", false, false, false, 0},
        {&b, kPIDInternalEfxSendOn, true, "", false, true, true, 1},
        {&b, kPIDInternaDPMLockOn, true, "", true, true, true, 1},
        {&b, kPIDInternalEfxSendOn, false, "", true, false, false, 1},
        {&b, kPIDInternaDPMLockOn, false, "", false, false, false, 0},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        StdoutCapture out;
        setFlag(*s.keyer, s.pid, s.on);
        EXPECT_EQ(out.text(), s.text);
        EXPECT_EQ(s.keyer->isInternalDPMLockOn(), s.lock);
        EXPECT_EQ(s.keyer->isInternalEfxSendOn(), s.send);
        EXPECT_EQ(param<bool>(*s.keyer, kPIDKeyerInternalTransform).get(), s.internal);
        EXPECT_EQ(pool.getUsed(0), s.used);
        // The rule kept after every step: the pool's used count equals the number of keyers that
        // say they hold a unit. A repeated lock or unlock that counted twice would break it.
        EXPECT_EQ(pool.getUsed(0), holders());
    }
    // The internal transform on without a unit: turning the send off says so.
    param<bool>(a, kPIDKeyerInternalTransform).set(true);
    // Both flags are written past setAbs(), so no unit was requested for them. The steps above
    // never reach this combination.
    param<bool>(a, kPIDInternalEfxSendOn).set(true);
    {
        StdoutCapture out;
        setFlag(a, kPIDInternalEfxSendOn, false);
        EXPECT_EQ(out.text(), "ERROR: Invalid state, iDPM is on but permissions is false.\n");
    }
    // The error line does not stop the handling: the internal transform is switched off all the
    // same.
    EXPECT_FALSE(param<bool>(a, kPIDKeyerInternalTransform).get());
    // An external DPM channel uses the DPM and never asks the pool.
    CFrFeatureKeyer& c = keyer(2);
    // The avatar change alone turns the internal transform on, and turning the send off afterwards
    // does not take it away, unlike for keyers a and b.
    c.setKeyerAvatar(CFrFeatureKeyer::kEDPMChannel);
    EXPECT_TRUE(param<bool>(c, kPIDKeyerInternalTransform).get());
    setFlag(c, kPIDInternalEfxSendOn, false);
    EXPECT_TRUE(param<bool>(c, kPIDKeyerInternalTransform).get());
    EXPECT_EQ(pool.getUsed(0), 0);
    EXPECT_EQ(pool.getUsed(0), holders());
}

// Dropping the transform engine ends the back selection. To keep the shown key and fill, the back
// pair 30 and 31 is copied over the front pair 12 and 13, whose values are lost.
TEST_F(KeyerEventsTest, LosingTheEngineWithTheBackPairSelectedKeepsTheBackSourcesOnTheFront) {
    CFrFeatureKeyer& k = keyer();
    CFrFeatureKeyerBusGrp& bus = k.getBusGrp();
    bus.getFillFrontParam().set(12);
    bus.getCutFrontParam().set(13);
    bus.getFillBackParam().set(30);
    bus.getCutBackParam().set(31);
    k.setTEAssigned(true);
    k.selectBackSource(true);
    EXPECT_EQ(k.getLastKeySource(), 31);
    EXPECT_EQ(k.getLastFillSource(), 30);
    // Set while the back pair is selected, so this opacity belongs to cut source 31 and not to
    // front source 13.
    param<float>(k, kPIDKeyerOpacity).set(0.4f);
    k.setTEAssigned(false);
    EXPECT_FALSE(param<bool>(k, kPIDTEAssigned).get());
    EXPECT_FALSE(bus.isBackSourceSelected());
    EXPECT_EQ(bus.getFillFront(), 30);
    EXPECT_EQ(bus.getCutFront(), 31);
    // The key source is 31 before and after the loss, so no other source's memory may be loaded
    // over the live 0.4.
    EXPECT_EQ(k.getLastKeySource(), 31);
    EXPECT_EQ(k.getLastFillSource(), 30);
    EXPECT_EQ(param<float>(k, kPIDKeyerOpacity).get(), 0.4f) << "the back source's adjustments stay";
    EXPECT_EQ(k.getSourceMemory(31).mOpacity, 0.4f);
}

TEST_F(KeyerEventsTest, FieldCalculation) {
    CFrFeatureKeyer& simple = keyer(4);
    simple.setKeyerAvatar(CFrFeatureKeyer::kSimpleKeyer);
    CFrFeatureKeyer& k = keyer(0);
    EXPECT_TRUE(k.isTEReportPending());
    // One pass over the whole M/E reaches both keyers, so the difference in the pending report
    // comes from the avatar alone. Keyer 4 must therefore be made a simple keyer before this call.
    mRoot->getME(0)->teFieldPass(0);
    EXPECT_FALSE(k.isTEReportPending()) << "asked once";
    EXPECT_TRUE(simple.isTEReportPending()) << "a simple keyer asks nothing";
    // Action 1 follows the engine's back-facing flag while the internal
    // transform is in use.
    k.getBusGrp().getCutBackParam().set(31);
    k.getTEChannel().getTransformState()->mBackFacing = 1;
    // The back-facing flag is already 1 here, yet nothing is selected: the action needs both the
    // flag and the internal transform. The same call after the avatar change selects the back
    // source.
    k.TEFeatureFieldCalc(1);
    EXPECT_FALSE(k.getBusGrp().isBackSourceSelected()) << "no internal transform";
    k.setKeyerAvatar(CFrFeatureKeyer::kEDPMChannel);
    k.TEFeatureFieldCalc(1);
    EXPECT_TRUE(k.getBusGrp().isBackSourceSelected());
    EXPECT_EQ(k.getLastKeySource(), 31);
    // Capturing starts here so that the comparison sees just what action 2 prints.
    StdoutCapture out;
    k.TEFeatureFieldCalc(2);
    EXPECT_EQ(out.text(), "Unsupported actions sent to the CFrFeatureKeyer::TEFeatureFieldCalc\n");
}

// ---- register operations ----

TEST_F(KeyerEventsTest, RecallOfAnotherCutSourceStoresFirstAndRestoresNothing) {
    CFrFeatureKeyer& k = keyer();
    CFrFeatureKeyerBusGrp& bus = k.getBusGrp();
    const CEMemReg reg5(5, 0);
    bus.getCutFrontParam().set(12);
    // The cut was written straight into its parameter, so the keyer has to be told to adopt 12 as
    // its key source. Without this, the 0.3 below would not count as source 12's adjustment.
    k.refreshKeySource();
    ASSERT_EQ(k.getLastKeySource(), 12);
    param<float>(k, kPIDKeyerOpacity).set(0.3f);
    bus.getCutFrontParam().setRegisterValue(reg5, 34);
    bus.getFillFrontParam().setRegisterValue(reg5, 34);
    // param() returns the plain parameter type, which has to be cast to reach the register values.
    // A reference cast throws std::bad_cast if the parameter keeps none, so the test fails at
    // once.
    dynamic_cast<CRegParamBaseTemplate<float>&>(param<float>(k, kPIDKeyerOpacity)).setRegisterValue(reg5, 0.8f);
    // The order inside the recall matters: the live 0.3 goes to source 12's memory first, and then
    // the register's 0.8 replaces it. The other way round, source 12 would remember 0.8.
    k.getEMemPart().recallRegister(reg5);
    EXPECT_EQ(k.getSourceMemory(12).mOpacity, 0.3f) << "the old source's memory took the live adjustments";
    EXPECT_EQ(k.getLastKeySource(), 34);
    EXPECT_EQ(param<float>(k, kPIDKeyerOpacity).get(), 0.8f) << "the register's, not source 34's memory";
    EXPECT_NEAR(param<float>(k, kPIDKeyerClipHi).get(), 1.0f, 1e-6);
}

TEST_F(KeyerEventsTest, SourceHoldKeepsTheBusExceptForTheScratchRegister) {
    CFrFeatureKeyer& k = keyer();
    CFrFeatureKeyerBusGrp& bus = k.getBusGrp();
    // Both registers get the same contents, hold on and source 40, so a different outcome can only
    // come from which register is recalled.
    for (const CEMemReg reg : {CEMemReg(5, 0), gEMemRegScratch}) {
        dynamic_cast<CRegParamBaseTemplate<bool>&>(param<bool>(k, kPIDSourceHold)).setRegisterValue(reg, true);
        bus.getCutFrontParam().setRegisterValue(reg, 40);
        bus.getFillFrontParam().setRegisterValue(reg, 40);
    }
    bus.getCutFrontParam().set(12);
    k.getEMemPart().recallRegister(CEMemReg(5, 0));
    // The hold stored in register 5 keeps its source 40 off the bus. The scratch register carries
    // the same hold, but its source is taken and the key source follows to 40.
    EXPECT_EQ(bus.getCutFront(), 12);
    k.getEMemPart().recallRegister(gEMemRegScratch);
    EXPECT_EQ(bus.getCutFront(), 40);
    EXPECT_EQ(k.getLastKeySource(), 40);
}

TEST_F(KeyerEventsTest, ClearModeTable) {
    CFrFeatureKeyer& k = keyer();
    auto& opacity = dynamic_cast<CRegParamBaseTemplate<float>&>(param<float>(k, kPIDKeyerOpacity));
    auto& hold = dynamic_cast<CRegParamBaseTemplate<bool>&>(param<bool>(k, kPIDSourceHold));
    auto& red = k.getColorCorrector().getParams().gain(0);
    // Modes 2 to 9 make the working buffer current: live values that differ
    // from it show which members took part.
    const struct {
        // key stands for the opacity and hold for the source hold flag; true means the mode takes
        // that value from the working buffer.
        int mode;
        bool key, hold;
    } rows[] = {{2, true, true}, {3, true, false}, {4, true, false}, {5, false, true},
                {6, true, true}, {7, true, false}, {8, false, false}, {9, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        // The buffer gets 0.5, false and 1.0, the live side 0.2, true and 1.5. In mode 5 the
        // opacity stays 0.2 and the hold turns false; in mode 8 both stay as they were and just
        // the red gain changes.
        opacity.setRegisterValue(gEMemRegWorkingBuffer, 0.5f);
        hold.setRegisterValue(gEMemRegWorkingBuffer, false);
        red.setRegisterValue(gEMemRegWorkingBuffer, 1.0f);
        opacity.set(0.2f);
        hold.set(true);
        red.set(1.5f);
        k.getEMemPart().workingBuffer(r.mode);
        EXPECT_EQ(opacity.get(), r.key ? 0.5f : 0.2f);
        // The negation follows from the chosen values: the buffer holds false and the live flag is
        // true, so a mode that includes the hold must read false.
        EXPECT_EQ(hold.get(), !r.hold);
        EXPECT_EQ(red.get(), 1.0f) << "colour correction always";
    }
    // An external DPM channel ends with its send and internal transform on.
    k.setKeyerAvatar(CFrFeatureKeyer::kEDPMChannel);
    // The buffer and the live send are both false, so the true read after the clear can come from
    // neither of them; the avatar puts it back on.
    dynamic_cast<CRegParamBaseTemplate<bool>&>(param<bool>(k, kPIDInternalEfxSendOn))
        .setRegisterValue(gEMemRegWorkingBuffer, false);
    param<bool>(k, kPIDInternalEfxSendOn).set(false);
    k.getEMemPart().workingBuffer(6);
    EXPECT_TRUE(k.isInternalEfxSendOn());
    EXPECT_TRUE(param<bool>(k, kPIDKeyerInternalTransform).get());
    EXPECT_EQ(k.getKeyRamp().getLastCutMode(), 1);
    // Register 5's send value was not written in this test, and the recall must leave the send and
    // the internal transform on as well.
    k.getEMemPart().recallRegister(CEMemReg(5, 0));
    EXPECT_TRUE(k.isInternalEfxSendOn());
    EXPECT_TRUE(param<bool>(k, kPIDKeyerInternalTransform).get());
}


// The effects send keeps its values in the keyer's registers: a copy carries
// them, a recall brings them back, and the clears of modes 0, 1, 2, 5 and 6
// (not the others) make the working buffer's current.
TEST_F(KeyerEventsTest, TheEffectsSendTakesPartInTheRegisterOperations) {
    CFrFeatureKeyer& k = keyer();
    auto& signal = k.getEffectsSend().getSignalParam();
    const CEMemReg reg5(5, 0), reg6(6, 0);
    // Register 5 gets 0 and the live value becomes 1 before the recall, so the 0 read at the end
    // must have travelled from register 5 through register 6.
    signal.setRegisterValue(reg5, 0);
    k.getEMemPart().copyRegister(reg5, reg6);
    EXPECT_EQ(signal.registerValue(reg6), 0);
    signal.set(1);
    k.getEMemPart().recallRegister(reg6);
    EXPECT_EQ(signal.get(), 0);
    // One mode from each group: mode 2 replaces the live 0 with the buffer's 1, mode 3 keeps the
    // 0.
    for (const auto& r : {std::pair<int, int16_t>{2, 1}, {3, 0}}) {
        SCOPED_TRACE(r.first);
        signal.setRegisterValue(gEMemRegWorkingBuffer, 1);
        signal.set(0);
        k.getEMemPart().workingBuffer(r.first);
        EXPECT_EQ(signal.get(), r.second);
    }
}

// The sublevel answers of keyers on the M/Es of work buffers 0 to 4 and on
// the external DPM (10).
TEST(KeyerSublevel, IdentifierKeyBitAndLabelTable) {
    // Locals are destroyed in reverse order, so the hardware would go before the manager. The
    // explicit reset at the end of the test releases the manager while the hardware still exists.
    std::unique_ptr<CSysResourceMgr> root;
    sim::FrameHardware hardware;
    hardware.install();
    {
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    // The identifier depends on the M/E and not on the keyer: 133 plus 16 for each M/E, so M/E 2
    // gives 165. The key bit is not a plain shift by the index, as keyer 3 has 0x10 and keyer 4
    // has 0x80. Keyer 4 of the external DPM has no bit and is not visible. Labels count from one.
    const struct {
        int16_t me;
        int keyer;
        uint16_t id;
        uint32_t bit;
        bool visible;
        int kind;
        const char* label;
    } rows[] = {
        {0, 0, 133, 0x2, true, 0, "MEwb:1 log:1 Keyer1"},   {1, 5, 149, 0x100, true, 0, "MEwb:2 log:2 Keyer6"},
        {2, 2, 165, 0x8, true, 0, "MEwb:3 log:3 Keyer3"},   {3, 4, 181, 0x80, true, 0, "MEwb:4 log:4 Keyer5"},
        {4, 3, 197, 0x10, true, 0, "MEwb:5 log:5 Keyer4"},  {10, 0, 213, 0x2, true, 2, "Channel1 Keyer1"},
        {10, 3, 213, 0x10, true, 2, "Channel4 Keyer4"},     {10, 4, 212, 0, false, 0, "Simple Keyer5"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "M/E " << r.me << " keyer " << r.keyer);
        CFrFeatureKeyer& k = *root->getME(r.me)->getKeyer(r.keyer);
        CSublevelFeatureIface& part = k.getEMemPart();
        EXPECT_EQ(part.getSublevelType(), r.id);
        EXPECT_EQ(part.getSublevelInstance(), uint16_t(r.keyer));
        EXPECT_EQ(k.keyBit(), r.bit);
        EXPECT_EQ(part.isVisible(), r.visible);
        EXPECT_EQ(part.getKind(), r.kind);
        std::string label;
        part.getLabel(label);
        EXPECT_EQ(label, r.label);
    }
    testsupport::StdoutCapture out;
    root.reset();
}


// The request's own flag is tested first, then the key mode held in the register decides whether
// the chroma keyer's values are recalled.
TEST_F(KeyerEventsTest, RecallFromARequestVisitsTheChromaKeyerOnlyInModeThree) {
    CFrFeatureKeyer& k = keyer();
    CKeyerRegBool& coring = k.getChromaKeyer().getCoringOn();
    const CEMemReg reg5(5, 0);
    coring.setRegisterValue(reg5, true);
    auto& mode = dynamic_cast<CRegParamBaseTemplate<int16_t>&>(param<int16_t>(k, kPIDKeyerMode));
    auto& opacity = dynamic_cast<CRegParamBaseTemplate<float>&>(param<float>(k, kPIDKeyerOpacity));
    mode.setRegisterValue(reg5, 2);
    opacity.setRegisterValue(reg5, 0.6f);
    CEMemRecallRequest request;
    request.mSource = reg5;
    request.mLeave = true;
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(opacity.get(), 1.0f) << "the skip flag skips everything";
    request.mLeave = false;
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(mode.get(), 2);
    EXPECT_EQ(opacity.get(), 0.6f);
    EXPECT_FALSE(coring.get()) << "mode 2: the chroma keyer is left alone";
    // The same request is sent again; just the mode stored in register 5 has changed from 2 to 3,
    // so that alone brings the coring flag in.
    mode.setRegisterValue(reg5, 3);
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(mode.get(), 3);
    EXPECT_TRUE(coring.get());
}

// The second matte colours the preset pattern's border, the third the
// borderline, the second wash either: a recall from an event brings each in
// only while it colours something.
TEST_F(KeyerEventsTest, RecallFromARequestBringsInTheBorderMattesOnlyWhileUsed) {
    CFrFeatureKeyer& k = keyer();
    const CEMemReg reg5(5, 0);
    auto& mode = dynamic_cast<CRegParamBaseTemplate<int16_t>&>(param<int16_t>(k, kPIDKeyerMode));
    CRegIntrpParamDegree& patternMatte = k.getMatteGen(1).getColour(0).getHue();
    CRegIntrpParamDegree& lineMatte = k.getMatteGen(2).getColour(0).getHue();
    CRegIntrpParamSPercent& secondWash = k.getWashGen(1).getClipSize();
    // The values before the recalls are kept as the reference, so the checks for no change do not
    // depend on the defaults.
    const float patternHue = patternMatte.get(), lineHue = lineMatte.get(), washClip = secondWash.get();
    patternMatte.setRegisterValue(reg5, 100.0f);
    lineMatte.setRegisterValue(reg5, 200.0f);
    secondWash.setRegisterValue(reg5, 0.25f);
    // The wash takes part through the matte it washes: while matte 1 is unused, its wash stays out
    // too, even with this flag on.
    k.getMatteGen(1).getWashOn().setRegisterValue(reg5, true);
    CEMemRecallRequest request;
    request.mSource = reg5;

    mode.setRegisterValue(reg5, 4);
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(patternMatte.get(), patternHue) << "pattern border off";
    EXPECT_EQ(lineMatte.get(), lineHue) << "no key border";
    EXPECT_EQ(secondWash.get(), washClip);

    k.getPresetPattern().getBorderOn().setRegisterValue(reg5, true);
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(patternMatte.get(), 100.0f);
    EXPECT_EQ(lineMatte.get(), lineHue);
    EXPECT_EQ(secondWash.get(), 0.25f) << "the pattern's matte is washed";

    // The pattern matte already took 100 in the recall before, so just the line matte can show an
    // effect here: border type 1 in mode 2 brings in its 200.
    mode.setRegisterValue(reg5, 2);
    k.getBorderline().getKeyBorderType().setRegisterValue(reg5, 1);
    k.getEMemPart().recallFromRequest(request);
    EXPECT_EQ(lineMatte.get(), 200.0f);
}

// The key ramp keeps its register values in the keyer's pages and takes part
// in the keyer's register operations.
TEST_F(KeyerEventsTest, TheKeyRampTakesPartInTheKeyersRegisterOperations) {
    CFrFeatureKeyer& k = keyer();
    const CEMemReg reg5(5, 0), reg6(6, 0);
    CRateRegParam& rate = k.getKeyRamp().getRateParam();
    rate.set(2.0f);
    k.getEMemPart().learnRegister(CEMemLearnRequest::learn(reg5, false));
    EXPECT_FLOAT_EQ(rate.registerValue(reg5), 2.0f);
    // The live rate is moved off 2.0 after the learn, so that the recall has something visible to
    // restore.
    rate.set(0.5f);
    k.getEMemPart().recallRegister(reg5);
    EXPECT_FLOAT_EQ(rate.get(), 2.0f);
    k.getEMemPart().copyRegister(reg5, reg6);
    EXPECT_FLOAT_EQ(rate.registerValue(reg6), 2.0f);
}

}  // namespace
