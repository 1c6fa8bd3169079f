// The 32 GPI outputs of the application object: what an E-MEM register or
// a panel event fires, the suite profile's enable and the configured pulse
// length asked through the resource manager, and the pulse the HAL drives
// field by field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/GpiOutputsConfig.h"
#include "config/SystemConfig.h"
#include "devices/FrFeatureGpiOutput.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteSwitchPrefs.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

struct GpiOutputsInApp : ::testing::Test {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    CMainHal* hal = nullptr;

    void SetUp() override {
        CMainHal::resetInstance();
        ASSERT_TRUE(CMainHal::createInstance(3));
        hal = CMainHal::getInstance();
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        CFrFeatureGpiOutput::setLinks(nullptr);
        StdoutCapture teardown;
        root.reset();
        CMainHal::resetInstance();
    }
    CFrFeatureGpiOutput& output(int n) { return *root->getGpiOutput(n); }
    // The field task's drive: what each field drives the output to.
    std::vector<bool> fields(int n, int count) {
        std::vector<bool> driven;
        for (int i = 0; i < count; ++i) {
            driven.push_back(hal->getGpiOutputState(n));
            hal->driveGpiOutputs();
        }
        return driven;
    }
    // A register's store and recall as the output's sublevel hands them on.
    void store(CFrFeatureGpiOutput& gpi, uint16_t reg, bool on) {
        gpi.getTriggerPoint().set(on);
        gpi.learnRegister(CEMemLearnRequest::learn(CEMemReg(reg, 0), false));
    }
    void recall(CFrFeatureGpiOutput& gpi, uint16_t reg) { gpi.recallRegister(CEMemReg(reg, 0)); }
};

// A recall with the trigger point on, duration 3: on in the three fields
// from the second boundary; a second recall restarts the count; duration 0
// ends a running pulse at the next boundary but one. Output 32 alike.
TEST_F(GpiOutputsInApp, ARecalledTriggerPointPulsesForTheConfiguredFields) {
    for (int n : {0, 31}) {
        SCOPED_TRACE(n);
        CFrFeatureGpiOutput& gpi = output(n);
        root->getSystemConfig()->getGpiOutputsConfig(n)->setDuration(3);
        store(gpi, 7, true);
        store(gpi, 8, false);
        recall(gpi, 7);
        EXPECT_EQ(fields(n, 5), (std::vector<bool>{false, true, true, true, false}));
        recall(gpi, 7);
        fields(n, 2);
        recall(gpi, 7);
        EXPECT_EQ(fields(n, 5), (std::vector<bool>{true, true, true, true, false}));
        recall(gpi, 8);  // trigger point off: nothing fires
        EXPECT_EQ(fields(n, 3), (std::vector<bool>{false, false, false}));
        recall(gpi, 7);
        fields(n, 2);
        root->getSystemConfig()->getGpiOutputsConfig(n)->setDuration(0);
        recall(gpi, 7);
        EXPECT_EQ(fields(n, 3), (std::vector<bool>{true, false, false}));
    }
    std::string label;
    output(31).getLabel(label);
    EXPECT_EQ(label, "GPI 32");
}

// Event 2 fires whatever the trigger point holds; the suite profile's
// entry disables it; other events are ignored.
TEST_F(GpiOutputsInApp, PanelEventFiresWhileTheSuiteEnablesTheOutput) {
    root->getSystemConfig()->getGpiOutputsConfig(4)->setDuration(2);
    uint8_t data = 4;
    CpiEventData fire(2, CDeviceID(kDIDGPIOut, 4, 0));
    fire.setData(&data, 1);
    CpiEventData other(3, CDeviceID(kDIDGPIOut, 4, 0));
    other.setData(&data, 1);
    StdoutCapture out;
    output(4).getTriggerPoint().set(false);
    output(4).enjoyEvent(&other);
    EXPECT_EQ(fields(4, 3), (std::vector<bool>{false, false, false}));
    root->enjoyEvent(&fire);
    EXPECT_EQ(fields(4, 4), (std::vector<bool>{false, true, true, false}));
    uint32_t logical = 0;
    ASSERT_NE(ResourceMgr::instance()->findCUItem(CDeviceID(kDIDGPIOut, 4, 0).getIDValue(), logical), 0);
    for (int s = 0; s < 2; ++s)
        root->getSuiteProfile(s)->getGpiOutput(int(logical & 0xFu))->getEnable().set(false);
    root->enjoyEvent(&fire);
    EXPECT_EQ(fields(4, 3), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(out.text().find("ERROR"), std::string::npos) << out.text();
}

// The answers a fire gets, from fakes: enabled and disabled per suite
// profile entry m (the logical identifier's low 4 bits), no directory
// item (silent, no pulse), and both failures with their texts.
struct FakeLinks : CGpiOutputLinks {
    int item = 1;
    uint32_t logical = 0x3D000015u;
    uint32_t enableResult = kIOCSuccess, enableStatus = 0, enabled = 1;
    uint32_t durationResult = kIOCSuccess, durationStatus = 0, duration = 70000;
    std::vector<CFrameMsg> asked;
    std::vector<std::pair<int, uint16_t>> pulses;
    int findCUItem(uint32_t, uint32_t& found) override {
        found = logical;
        return item;
    }
    uint32_t deliver(CFrameMsg& msg) override {
        asked.push_back(msg);
        const bool enable = msg.mPID == kPIDGpiOutEnable;
        msg.mHandlerStatus = enable ? enableStatus : durationStatus;
        msg.mArg[0] = enable ? enabled : duration;
        return enable ? enableResult : durationResult;
    }
    void setPulse(int output, uint16_t fields) override { pulses.push_back({output, fields}); }
};

TEST_F(GpiOutputsInApp, FireAsksTheEnableAndTheDurationAndPulsesSixteenBits) {
    struct Case {
        const char* name;
        int item;
        uint32_t enableResult, enableStatus, enabled, durationResult, durationStatus;
        size_t asked;
        bool pulsed;
        uint16_t fields;
        const char* text;
    };
    const Case cases[] = {
        {"enabled", 1, kIOCSuccess, 0, 1, kIOCSuccess, 0, 2, true, uint16_t(70000), ""},
        {"disabled", 1, kIOCSuccess, 0, 0, kIOCSuccess, 0, 1, false, 0, ""},
        {"no item", 0, kIOCSuccess, 0, 1, kIOCSuccess, 0, 0, false, 0, ""},
        {"enable refused", 1, kIOCFail, 0, 1, kIOCSuccess, 0, 1, false, 0, "ERROR in getting GPI Out enable state\n"},
        {"enable unknown", 1, kIOCSuccess, 1, 1, kIOCSuccess, 0, 1, false, 0, "ERROR in getting GPI Out enable state\n"},
        {"duration refused", 1, kIOCSuccess, 0, 1, kIOCTargetNotResolved, 0, 2, true, 0,
         "ERROR in getting trigger duration\n"},
        {"duration unknown", 1, kIOCSuccess, 0, 1, kIOCSuccess, 1, 2, true, 0, "ERROR in getting trigger duration\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLinks fake;
        fake.item = c.item;
        fake.enableResult = c.enableResult;
        fake.enableStatus = c.enableStatus;
        fake.enabled = c.enabled;
        fake.durationResult = c.durationResult;
        fake.durationStatus = c.durationStatus;
        CFrFeatureGpiOutput::setLinks(&fake);
        StdoutCapture out;
        output(9).fireOutput();
        EXPECT_EQ(out.text(), c.text);
        ASSERT_EQ(fake.asked.size(), c.asked);
        if (c.asked >= 1) {
            EXPECT_EQ(fake.asked[0].mOpType, uint32_t(kIOCOpTypeGetParamValue));
            EXPECT_EQ(fake.asked[0].mTargetDID,
                      CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDGPIOut, 5, 0)));  // 0x15 & 0xF
            EXPECT_EQ(fake.asked[0].mSenderDID, CDeviceID(kDIDGPIOut, 9, 0));
        }
        if (c.asked >= 2) {
            EXPECT_EQ(fake.asked[1].mPID, uint16_t(kPIDGpiOutDuration));
            EXPECT_EQ(fake.asked[1].mTargetDID, CGpiOutputsConfig::configID(9));
        }
        ASSERT_EQ(fake.pulses.size(), c.pulsed ? 1u : 0u);
        if (c.pulsed) {
            EXPECT_EQ(fake.pulses[0].first, 9);
            EXPECT_EQ(fake.pulses[0].second, c.fields);
        }
        CFrFeatureGpiOutput::setLinks(nullptr);
    }
}

// The start-up's IOC-ready notice and the suite assignment and release
// move the output's sublevel between the suites' master E-MEMs, where it
// joins the "GPI" level; any other operation is refused with its text.
TEST_F(GpiOutputsInApp, SuiteMessagesMoveTheSublevelBetweenMasters) {
    testsupport::FrameProgramHooks hooks;
    CFrFeatureGpiOutput& gpi = output(6);
    const uint32_t sublevel = gpi.getGpiSublevel().getDID().getIDValue();
    EXPECT_EQ(sublevel, 0x3D000106u);
    auto send = [&](uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mArg[0] = a0;
        msg.mArg[1] = a1;
        msg.mArg[2] = a2;
        msg.mTargetFID = gpi.getFrameID();
        return gpi.deliver(msg);
    };
    auto assigned = [&](int suite) { return root->getMasterEMem(suite)->isSublevelAssigned(sublevel); };
    struct Step {
        const char* name;
        uint32_t op, a0, a1, a2, result;
        bool in0, in1, released;
    };
    const Step steps[] = {
        {"ready, suite 2", kIOCOpTypeIOCReadySet, 0, 1, 1, kIOCSuccess, false, true, false},
        {"assigned to suite 1", kIOCOpTypeSuiteAssignment, 0x10000, 0, 0, kIOCSuccess, true, false, false},
        {"released", kIOCOpTypeLogicalDIDAssigned, 0, 0, 0, kIOCSuccess, false, false, true},
        {"assigned to suite 2", kIOCOpTypeSuiteAssignment, 1, 0, 0, kIOCSuccess, false, true, false},
        {"ready, not assigned", kIOCOpTypeIOCReadySet, 0, 0, 0, kIOCSuccess, false, true, true},
    };
    std::string text;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        uint32_t result = 0;
        {
            StdoutCapture out;
            result = send(s.op, s.a0, s.a1, s.a2);
            text += out.text();
        }
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(assigned(0), s.in0);
        EXPECT_EQ(assigned(1), s.in1);
        EXPECT_EQ(gpi.isReleased(), s.released);
    }
    // The suite profile's sublevel map names the "GPI" level for it, where
    // the master places it.
    CEMemLevel* level = gpi.getGpiSublevel().getLookup().findLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(getLevelName(level->getLevelID()), "GPI");
    {
        StdoutCapture quiet;
        root->getMasterEMem(1)->placeSublevelsAgain();
    }
    EXPECT_EQ(gpi.getGpiSublevel().getLevel(), level);
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    uint32_t result = 0;
    {
        StdoutCapture refused;
        result = send(kIOCOpTypeGetParamValue, 0, 0, 0);
        text = refused.text();
    }
    EXPECT_EQ(result, uint32_t(kIOCProcessMsgOpNotSupported));
    EXPECT_EQ(text, "ERROR: CFrFeatureGpiOutput::processMsg() called with un-supported optype.\n");
}

}  // namespace
