// A panel reaches only what its connection's view allows, on every way its
// set travels: delivered at once, forwarded by the root's table, put off by
// the field parity to a later field, and played back from a macro. The
// started tree with the nodes of a first run (127.0.0.1 is suite 1, surface
// A; any other address has no designator), its hubs, and the field task
// run by hand on an interlaced reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/AuxBus.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint32_t kStranger = 0x7F000002u;  // no node names it
constexpr uint32_t kSuite2Node = 0x0A000002u;
constexpr uint32_t kME = 0x02000000u;  // + M/E field
constexpr uint16_t kSourceA = 5;
constexpr uint16_t kSourceB = 12;
constexpr uint16_t kFullMask = 15;

class SuiteSeparation : public ::testing::Test {
public:  // the table of ways below drives the fixture
    void SetUp() override {
        mHardware.install();
        mHardware.genlock.setReference(true, true, 4);  // 1080i: the parity decides
        CMainHal::resetInstance();
        ASSERT_TRUE(CMainHal::createInstance(3));
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mRoot->startSystem();
        mTask.init(CMainHal::getInstance(), &mHalCalc, mRoot.get());
        mRoot->getSystemConfig()->getSystemOptions().setFieldDominance(1);
        mTask.runField();
    }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
        CMainHal::resetInstance();
    }

    int16_t connect(uint32_t address) {
        StdoutCapture quiet;
        uint32_t suite = 9;
        return int16_t(mRoot->getCPID(address, suite, "panel"));
    }
    // The set as the panel's bytes reach its suite's hub.
    void panelSet(int16_t cpid, int suite, CPISetData& set) {
        uint8_t bytes[256];
        const uint32_t length = set.streamOut(bytes, sizeof bytes);
        CPISetData received;
        ASSERT_EQ(received.streamIn(bytes, length), length);
        received.mControlPoint = uint16_t(cpid);
        StdoutCapture out;
        mRoot->getSuiteComm(suite)->handleCplMessage(&received, false);
    }
    void sourceSet(int16_t cpid, int suite, const CDeviceID& bkgd, uint16_t source) {
        CPISetData set(kPIDBusSourceFront, bkgd.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(source);
        panelSet(cpid, suite, set);
    }
    void field() {
        StdoutCapture out;
        mTask.runField();
    }
    // Fields until the next one would not switch the M/Es: a source set now
    // waits in the delayed queue for the next field.
    bool toAFieldThatDoesNotSwitch() {
        for (int i = 0; i < 4; ++i) {
            if (!mRoot->isSwitchingField(0)) return true;
            field();
        }
        return false;
    }
    // Fields until the queue has delivered what waited.
    bool drainTheQueue() {
        for (int i = 0; i < 4; ++i) {
            field();
            if (mRoot->getDelayedCplQueue()->size() == 0) return true;
        }
        return false;
    }
    CFrFeatureBus& bkgd(int me) { return mRoot->getME(me)->getBkgd(0)->getBus(); }
    CDeviceID bkgdDID(int me) { return mRoot->getME(me)->getBkgd(0)->getDID(); }
    CParamUInt16& keyMask(int suite) { return *mRoot->getSuiteProfile(suite)->getKeyMask(1, 1); }
    std::string auxName(int bus, int suite) { return mRoot->getSystemConfig()->getAuxBus(bus)->getAuxBusName(suite); }

    // Two suites: suite 2's node on 10.0.0.2, and M/E 4 taken from suite 1
    // as suite 2's M/E 1.
    void defineTwoSuites(int16_t& first, int16_t& second) {
        {
            StdoutCapture quiet;
            localpanel::connectSuitePanels(*mRoot, localpanel::kAddress, kSuite2Node, first, second);
            mRoot->addAllAcquisitionItems();
            for (int s = 0; s < 2; ++s) mRoot->getSuiteProfile(s)->desireAllResources();
        }
        rootEvent(1201, first, testsupport::words({kME + 3}));
        rootEvent(1200, second, testsupport::words({kME + 0, kME + 3}));
        ASSERT_EQ(mRoot->getSysDirectory()->resolveLogicalDID(second, bkgdDID(0)), bkgdDID(3));
    }
    void rootEvent(uint16_t id, int16_t cpid, const std::vector<uint8_t>& data) {
        StdoutCapture out;
        ASSERT_EQ(localpanel::rootEvent(*mRoot, id, cpid, data), kIOCEventSuccess) << out.text();
    }

    sim::FrameHardware mHardware;
    testsupport::TempDrive mDrive;
    HalCalc mHalCalc;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
};

// Each way in, first from a panel at an address no node names (nothing
// changes), then from the local node's panel (suite 1's objects change).
TEST_F(SuiteSeparation, OnlyAPanelWithAViewChangesAnything) {
    const int16_t stranger = connect(kStranger);
    const int16_t local = connect(localpanel::kAddress);
    ASSERT_EQ(mRoot->getSysDirectory()->getConnectionDesignator(stranger), 0u);
    ASSERT_EQ(mRoot->getSysDirectory()->getConnectionDesignator(local), uint32_t(kSurface1A));
    bkgd(0).getFrontSourceParam().set(kSourceA);
    ASSERT_EQ(keyMask(0).get(), kFullMask);
    const std::string auxBefore = auxName(1, 0);

    struct Way {
        const char* what;
        void (*send)(SuiteSeparation& t, int16_t cpid);
        bool (*changed)(SuiteSeparation& t);
    } const ways[] = {
        {"direct",
         [](SuiteSeparation& t, int16_t cpid) {
             ASSERT_TRUE(t.mRoot->isSwitchingField(0) || (t.field(), t.mRoot->isSwitchingField(0)));
             t.sourceSet(cpid, 0, t.bkgdDID(0), kSourceB);
         },
         [](SuiteSeparation& t) { return t.bkgd(0).getFrontSource() == kSourceB; }},
        {"forwarded key mask",
         [](SuiteSeparation& t, int16_t cpid) {
             CPISetData mask(kPIDMEProgramOutputKeyMask, CDeviceID(kDIDMEPGMOutput, 0, 0).getIDValue(), kSetCmdAbs,
                             true);
             mask.setUInt16(3);
             t.panelSet(cpid, 0, mask);
         },
         [](SuiteSeparation& t) { return t.keyMask(0).get() == 3; }},
        {"forwarded aux mapping",
         [](SuiteSeparation& t, int16_t cpid) {
             CPISetData name(kPIDAuxVVKName, CDeviceID(kDIDAuxVVK, 1, 0, 0).getIDValue(), kSetCmdAbs, true);
             name.setString("Stranger");
             t.panelSet(cpid, 0, name);
         },
         [](SuiteSeparation& t) { return t.auxName(1, 0) == "Stranger"; }},
        {"put off by the field parity",
         [](SuiteSeparation& t, int16_t cpid) {
             ASSERT_TRUE(t.toAFieldThatDoesNotSwitch());
             t.sourceSet(cpid, 0, t.bkgdDID(0), kSourceB);
             ASSERT_TRUE(t.drainTheQueue());
         },
         [](SuiteSeparation& t) { return t.bkgd(0).getFrontSource() == kSourceB; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        bkgd(0).getFrontSourceParam().set(kSourceA);
        way.send(*this, stranger);
        field();
        field();
        EXPECT_FALSE(way.changed(*this));
        way.send(*this, local);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            field();
            return way.changed(*this);
        }));
    }
    // What the stranger sent reached no object of either suite.
    EXPECT_EQ(auxName(1, 1), auxBefore);
    EXPECT_EQ(keyMask(1).get(), kFullMask);
}

// A suite-2 panel's set of its M/E 1, put off to a later field, lands on the
// M/E its view places it at (physical M/E 4), not on suite 1's M/E 1.
TEST_F(SuiteSeparation, ADelayedSetKeepsItsSuite) {
    int16_t first = -1, second = -1;
    defineTwoSuites(first, second);
    bkgd(0).getFrontSourceParam().set(kSourceA);
    bkgd(3).getFrontSourceParam().set(kSourceA);
    ASSERT_TRUE(toAFieldThatDoesNotSwitch());
    sourceSet(second, 1, bkgdDID(0), kSourceB);
    ASSERT_EQ(mRoot->getDelayedCplQueue()->size(), 1u);
    ASSERT_EQ(bkgd(3).getFrontSource(), kSourceA);
    ASSERT_TRUE(drainTheQueue());
    EXPECT_EQ(bkgd(3).getFrontSource(), kSourceB);
    EXPECT_EQ(bkgd(0).getFrontSource(), kSourceA);

    // A view that went while its set waited places it nowhere.
    ASSERT_TRUE(toAFieldThatDoesNotSwitch());
    sourceSet(second, 1, bkgdDID(0), kSourceA);
    ASSERT_EQ(mRoot->getDelayedCplQueue()->size(), 1u);
    ASSERT_TRUE(mRoot->getSysDirectory()->removeAccessConnection(second));
    ASSERT_TRUE(drainTheQueue());
    EXPECT_EQ(bkgd(3).getFrontSource(), kSourceB);
    EXPECT_EQ(bkgd(0).getFrontSource(), kSourceA);
}

// A macro recorded from a suite-2 panel and played for it changes suite 2's
// objects only.
TEST_F(SuiteSeparation, MacroPlaybackOfASuiteTwoSetStaysInSuiteTwo) {
    int16_t first = -1, second = -1;
    defineTwoSuites(first, second);
    mRoot->getSystemConfig()->getSystemOptions().setFieldDominance(0);  // every field switches
    CFrFeatureMacroMgr& macros = *mRoot->getSuiteComm(1)->getMacroMgr();
    bkgd(0).getFrontSourceParam().set(kSourceA);
    bkgd(3).getFrontSourceParam().set(kSourceA);
    {
        StdoutCapture quiet;
        macros.learnMacro(4, false);
    }
    ASSERT_EQ(macros.getStatus(), kMacroStatusRecording);
    sourceSet(second, 1, bkgdDID(0), kSourceB);
    {
        StdoutCapture quiet;
        macros.learnMacro(4, false);
    }
    ASSERT_EQ(bkgd(3).getFrontSource(), kSourceB);
    bkgd(3).getFrontSourceParam().set(kSourceA);

    {
        StdoutCapture quiet;
        macros.runMacro(4, true, -1, false, -1, uint16_t(second));
    }
    EXPECT_TRUE(testsupport::waitUntil([&] {
        field();
        return bkgd(3).getFrontSource() == kSourceB;
    }));
    EXPECT_EQ(bkgd(0).getFrontSource(), kSourceA);
}

}  // namespace

