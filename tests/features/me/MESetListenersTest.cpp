// The M/E's source-rules and key-drop listeners, with the suite's answers
// given by a small fake of the two queries.
#include "features/me/MESetListeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "nv/PISetData.h"
#include "tests/features/me/BusTestSupport.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint32_t kME1 = 0x02000000u;

struct FakeRules : CSourceRulesListener {
    using CSourceRulesListener::CSourceRulesListener;
    uint16_t queryRules(uint32_t index, uint16_t source) const override
    {
        asked.push_back({index, source});
        return index >= 5 ? secondary : primary;
    }
    uint16_t primary = kNoRules, secondary = kNoRules;
    mutable std::vector<std::pair<uint32_t, uint16_t>> asked;
};

struct FakeKeyDrop : CKeyDropListener {
    using CKeyDropListener::CKeyDropListener;
    uint8_t queryKeyDropPrefs() const override { return prefs; }
    uint8_t prefs = 0;
};

struct ListenerFixture : ::testing::Test {
    ListenerFixture() : me(CDeviceID(kME1), CFrameID()), rules(&me, nullptr), keyDrop(&me, nullptr) {}

    void setMode(int16_t mode)
    {
        CPISetData set(kPIDMEMode, kME1, kSetCmdAbs, false);
        set.setInt16(mode);
        ASSERT_EQ(me.getModeParam().setAbs(&set), 0);
    }
    // A source set as background b's bus reports it.
    CPISetData sourceSet(int b, uint16_t source)
    {
        CPISetData set(kPIDBusSourceFillFront, me.getBkgd(b)->getDID().getIDValue(), kSetCmdAbs, false);
        set.setUInt16(source);
        return set;
    }
    CKeyRamp& key(int k) { return me.getKeyer(k)->getKeyRamp(); }
    std::vector<uint32_t> cuts()
    {
        std::vector<uint32_t> out;
        for (int k = 0; k < 6; ++k) out.push_back(key(k).getCutPresses());
        return out;
    }

    CFrFeatureME me;
    FakeRules rules;
    FakeKeyDrop keyDrop;
};

TEST_F(ListenerFixture, ProgramSideCutsByRuleLevel)
{
    ASSERT_EQ((me.getBkgd(2)->getDID().getIDValue() >> 4) & 0xFu, 2u);
    // Normal mode: every keyer's rule level is 0.
    rules.primary = 0x0AA9;
    rules.notify(sourceSet(0, 17));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(key(0).getLastCutMode(), 1);
    ASSERT_EQ(rules.asked.size(), 2u);
    EXPECT_EQ(rules.asked[0], (std::pair<uint32_t, uint16_t>{0, 17}));
    EXPECT_EQ(rules.asked[1], (std::pair<uint32_t, uint16_t>{5, 17}));
    rules.primary = 0;
    rules.notify(sourceSet(0, 17));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{2, 1, 1, 1, 1, 1}));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(key(k).getLastCutMode(), 0) << k;
    // Split: U1 cuts the keys of level 1 by the secondary's word.
    setMode(3);
    me.getKeyer(1)->getLevelAssignParam().set(1);
    me.getKeyer(1)->getSplitAssignParam().set(1);
    rules.primary = 0;
    rules.secondary = 0x0AA6;  // keyer 1: 1
    rules.notify(sourceSet(2, 3));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{2, 2, 1, 1, 1, 1}));
    EXPECT_EQ(key(1).getLastCutMode(), 1);
    // Held on the secondary: U1 and U2 change nothing, A still cuts.
    me.getMainRamp(1)->getRulesHoldParam().set(true);
    rules.notify(sourceSet(2, 3));
    rules.notify(sourceSet(3, 3));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{2, 2, 1, 1, 1, 1}));
    rules.notify(sourceSet(0, 3));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{3, 2, 2, 2, 2, 2}));
}

TEST_F(ListenerFixture, PresetSideChoosesTheNextTransitionKeys)
{
    CMETransitionElements& elements = me.getMainRamp(0)->getElements();
    const uint16_t bit0 = CMETransitionElements::keyBit(0);
    elements.setElements(1);
    rules.primary = 0x0AA9;  // keyer 0: rule 1
    key(0).setKeyOn(false);
    rules.notify(sourceSet(1, 9));
    EXPECT_EQ(elements.getElements(), uint16_t(1 | bit0));
    key(0).setKeyOn(true);
    rules.notify(sourceSet(1, 9));
    EXPECT_EQ(elements.getElements(), 1);
    // Rule 0 the other way round.
    rules.primary = 0x0AA8;
    rules.notify(sourceSet(1, 9));
    EXPECT_EQ(elements.getElements(), uint16_t(1 | bit0));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    // U2 works on the secondary's ramp with the words of the keys' levels.
    setMode(3);
    me.getKeyer(2)->getLevelAssignParam().set(1);
    rules.primary = 0x0AAA;
    rules.secondary = 0x0A9A;  // keyer 2: rule 1
    key(2).setKeyOn(false);
    CMETransitionElements& secondary = me.getMainRamp(1)->getElements();
    secondary.setElements(1);
    rules.notify(sourceSet(3, 4));
    EXPECT_EQ(secondary.getElements(), uint16_t(1 | CMETransitionElements::keyBit(2)));
    EXPECT_EQ(rules.asked.back(), (std::pair<uint32_t, uint16_t>{5, 4}));
}

TEST_F(ListenerFixture, UnansweredAndOutOfRange)
{
    // The M/E's own listener: no suite answers, so no keyer is touched.
    me.getSourceRulesListener().notify(sourceSet(0, 5));
    me.getSourceRulesListener().notify(sourceSet(1, 5));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(me.getMainRamp(0)->getElements().getElements(), 1);
    // A background beyond 3 changes nothing.
    rules.primary = rules.secondary = 0;
    CPISetData set(kPIDBusSourceFillFront, me.getBkgd(0)->getDID().getIDValue() | (5u << 4), kSetCmdAbs, false);
    rules.notify(set);
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(me.getKeyDropListener().getNotifyCount(), 0u);
    me.getKeyDropListener().notify(sourceSet(0, 5));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(ListenerFixture, KeyDropLooksAtTheFirstFourKeyersOnly)
{
    for (int k = 0; k < 6; ++k) {
        key(k).setValue(1.0f);
        key(k).updateKeyAirState(2);
    }
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(me.getCurrentMode()->isKeyDropAllowed(uint32_t(k), 0)) << k;
    keyDrop.prefs = 0x3F & ~(1u << 2);
    keyDrop.notify(sourceSet(0, 1));
    EXPECT_EQ(cuts(), (std::vector<uint32_t>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(key(0).getLastCutMode(), 2);  // no data: the default cut
}

}  // namespace

namespace {

using ListenerInTheTree = bustest::BusFixture;
using bustest::sourceSet;
using testsupport::StdoutCapture;

// A source set on background A through its bus's store reaches the M/E's
// source-rules listener; with rules answered the key cut runs inside the
// store, under the M/E's mutex, and nothing waits out a time-out.
TEST_F(ListenerInTheTree, ABackgroundSetReachesTheListenerAndCutsInsideTheStore)
{
    CFrFeatureME* me = mRoot->getME(1);
    ASSERT_NE(me, nullptr);
    CFrFeatureBkgd* bkgd = me->getBkgd(0);
    bkgd->suiteAssign(0);
    auto streamed = [&](uint16_t source) {
        CPISetData out = sourceSet(kPIDBusSourceFront, bkgd->getDID(), source);
        uint8_t bytes[64];
        const uint32_t n = out.streamDataOut(bytes, sizeof bytes);
        CPISetData in;
        in.streamDataIn(bytes, n);
        nextFieldSwitching(true);
        // As the scheduler delivers it: under the M/E's mutex.
        EXPECT_TRUE(me->getMutex().wait(INFINITE));
        bkgd->getBus().getObjMap().processSetMessage(&in);
        me->getMutex().unlock();
    };
    const uint32_t notified = me->getSourceRulesListener().getNotifyCount();
    StdoutCapture out;
    streamed(12);
    EXPECT_EQ(me->getSourceRulesListener().getNotifyCount(), notified + 1);
    FakeRules rules(me, nullptr);
    rules.primary = 0x0AA9;
    bkgd->getBus().setListener(&rules);
    CKeyRamp& key0 = me->getKeyer(0)->getKeyRamp();
    const uint32_t cuts = key0.getCutPresses();
    streamed(13);
    bkgd->getBus().setListener(&me->getSourceRulesListener());
    EXPECT_EQ(key0.getCutPresses(), cuts + 1);
    EXPECT_EQ(key0.getLastCutMode(), 1);
    EXPECT_EQ(rules.asked.front().second, 13);
    EXPECT_EQ(out.text().find("timeout"), std::string::npos);
}

}  // namespace
