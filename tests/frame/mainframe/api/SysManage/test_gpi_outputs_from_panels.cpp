// A GPI output in the started tree, driven by a panel alone: the panel sets
// the output's trigger point, learns registers at the master's "GPI" level
// and recalls them through the suite hub; the field task drives the pulse
// the recall fires.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/GpiOutputsConfig.h"
#include "config/SystemConfig.h"
#include "devices/FrFeatureGpiOutput.h"
#include "emem/EMemSublevel.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"

namespace {

constexpr int kOutput = 5;

class GpiOutputFromPanels : public EMemOnTheTree {
protected:
    // The event's fields and `after` more, each with what the output was
    // driven to.
    int levelEvent(CEMemLevel& level, uint16_t id, const std::vector<uint8_t>& data, int after = 0) {
        mDriven.clear();
        const int status = EMemOnTheTree::levelEvent(level, id, data);
        for (int i = 0; i < after; ++i) field();
        return status;
    }
    void field() override {
        mTask.runField();
        mDriven.push_back(CMainHal::getInstance()->getGpiOutputState(kOutput));
    }
    int activeFields() const {
        int n = 0;
        for (bool on : mDriven) n += on ? 1 : 0;
        return n;
    }

    std::vector<bool> mDriven;
};

// Register 12 learned with the trigger point on, 13 with it off: recalling
// 12 pulses the output for its three fields, recalling 13 fires nothing.
// The recall's cut reaches the output in a field after the panel's event
// has ended, so ten more fields pass.
TEST_F(GpiOutputFromPanels, ALearnedTriggerPointFiresOnItsRecall) {
    CFrFeatureGpiOutput& gpi = *mRoot->getGpiOutput(kOutput);
    mRoot->getSystemConfig()->getGpiOutputsConfig(kOutput)->setDuration(3);
    CEMemSublevel& sublevel = gpi.getGpiSublevel();
    ASSERT_TRUE(mMaster->isSublevelAssigned(sublevel.getDID().getIDValue()));
    // A panel names the "GPI" level (16) for the output in its suite's
    // level groups, and the master places the sublevel there.
    panelSet(kPIDEMemLevel, CDeviceID(kDIDGPIOut << 24 | 0x100u | kOutput), 16);
    CEMemLevel* level = sublevel.getLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_STREQ(getLevelName(level->getLevelID()), "GPI");

    const CDeviceID output(kDIDGPIOut, kOutput, 0);
    panelSet(kPIDTriggerPoint, output, 1);
    ASSERT_TRUE(gpi.getTriggerPoint().get());
    ASSERT_EQ(levelEvent(*level, 64, {12, 0x80}), 0);
    panelSet(kPIDTriggerPoint, output, 0);
    ASSERT_FALSE(gpi.getTriggerPoint().get());
    ASSERT_EQ(levelEvent(*level, 64, {13, 0x80}), 0);

    struct Step {
        uint8_t reg;
        int active;
    };
    for (const Step& s : {Step{12, 3}, Step{13, 0}, Step{12, 3}}) {
        SCOPED_TRACE(int(s.reg));
        EXPECT_EQ(levelEvent(*level, 65, {0, 0, 0, 1, 0, s.reg, 0, 0}, 10), 0);
        EXPECT_EQ(gpi.getTriggerPoint().get(), s.reg == 12);
        EXPECT_EQ(activeFields(), s.active);
        EXPECT_FALSE(mDriven.back());
    }
}

// An effect's steps over register 12's keyframes (on at 0 s, off at 1 s,
// on at 2 s) as the level hands them to the placed sublevel each field:
// each keyframe with the trigger point on fires once, however many steps
// pass it.
TEST_F(GpiOutputFromPanels, AnEffectsKeyframesFireOnceEach) {
    CFrFeatureGpiOutput& gpi = *mRoot->getGpiOutput(kOutput);
    mRoot->getSystemConfig()->getGpiOutputsConfig(kOutput)->setDuration(3);
    CEMemSublevel& sublevel = gpi.getGpiSublevel();
    panelSet(kPIDEMemLevel, CDeviceID(kDIDGPIOut << 24 | 0x100u | kOutput), 16);
    CEMemLevel* level = sublevel.getLevel();
    ASSERT_NE(level, nullptr);
    // The learn makes the keyframe at 0 s.
    panelSet(kPIDTriggerPoint, CDeviceID(kDIDGPIOut, kOutput, 0), 1);
    ASSERT_EQ(levelEvent(*level, 64, {12, 0x80}), 0);
    for (const auto& kf : {std::pair<float, bool>{1.0f, false}, {2.0f, true}}) {
        panelSet(kPIDTriggerPoint, CDeviceID(kDIDGPIOut, kOutput, 0), kf.second ? 1 : 0);
        CStoreCmd store;
        store.mRegister = CEMemReg(12, 0);
        store.mTime = kf.first;
        store.apply(sublevel);
        ASSERT_EQ(store.getResult(), 0) << kf.first;
    }
    ASSERT_EQ(sublevel.getTimeline().keyframeCount(CEMemReg(12, 0)), 3);

    struct Step {
        float time;
        int active;
    };
    const Step steps[] = {{0.0f, 3}, {0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {1.5f, 0}, {2.0f, 3}, {2.0f, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        CStepCmd step;
        step.mRegister = CEMemReg(12, 0);
        step.mEffectTime = s.time;
        step.apply2(sublevel);
        mDriven.clear();
        for (int i = 0; i < 6; ++i) field();
        EXPECT_EQ(activeFields(), s.active);
    }
}

}  // namespace
