// The GPI inputs of both suites: what a firing sends for each action, the
// E-MEM recall under the command mutex with its deadline, the per-suite
// command queue and thread, and a line that becomes set in one field of
// the application object reaching a bus through the hub.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/FieldInterrupt.h"
#include "hal/Hal.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/GpiInputs.h"
#include "suite/SuiteProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// What a firing sent: one line per message, with the thread it ran on.
struct Sent {
    uint32_t op, pid, target, value;
    int16_t cpid;
    uint16_t recordCP;
    std::thread::id thread;
};

// Records every message and answers the back-source question as told;
// forward: hand the message on to the resource manager too.
struct Recorder : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg& msg) override {
        Sent s{msg.mOpType, msg.mPID, msg.mTargetDID.getIDValue(), 0, msg.mCPID, 0, std::this_thread::get_id()};
        if (msg.mSetData) {
            s.value = msg.mSetData->getUInt16();
            s.recordCP = msg.mSetData->mControlPoint;
        } else if (msg.mEventData) {
            s.value = msg.mEventData->mDeviceID.getIDValue();
            s.recordCP = msg.mEventData->mControlPoint;
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            mSent.push_back(s);
        }
        if (msg.mOpType == kIOCOpTypeGetParamValue) {
            msg.mArg[0] = mBackSelected ? 1 : 0;
            return mAnswer;
        }
        if (mForward && ResourceMgr::instance()) {
            const uint32_t result = ResourceMgr::instance()->deliver(msg);
            std::lock_guard<std::mutex> lock(mLock);
            mResults.push_back(result);
        }
        return kIOCSuccess;
    }
    std::vector<Sent> sent() {
        std::lock_guard<std::mutex> lock(mLock);
        return mSent;
    }
    size_t count() { return sent().size(); }
    std::vector<uint32_t> results() {
        std::lock_guard<std::mutex> lock(mLock);
        return mResults;
    }
    std::mutex mLock;
    std::vector<Sent> mSent;
    std::vector<uint32_t> mResults;
    bool mBackSelected = false;
    uint32_t mAnswer = kIOCSuccess;
    bool mForward = false;
};

// ---- the application object ----

// The GPI contacts the test opens and closes (a set bit: open).
std::atomic<uint32_t> gContacts{0};

struct Services : IHalServiceFactory {
    struct Out : IHalGpiOutServices {
        void setOutput(int) override {}
        void clearOutput(int) override {}
        void clearAllOutputs() override {}
    };
    struct In : IHalGpiInServices {
        uint32_t readInputs() override { return gContacts.load(); }
    };
    struct Leds : IHalLedServices {
        uint16_t getLedCount() const override { return 0; }
        void setLed(uint8_t) override {}
        void clearLed(uint8_t) override {}
        void setStatusIndicator(bool) override {}
    };
    struct Switches : IHalSwitchServices {
        uint16_t readSwitches() override { return 0; }
    };
    std::unique_ptr<IHalGpiOutServices> createGpiOutServices() override { return std::make_unique<Out>(); }
    std::unique_ptr<IHalGpiInServices> createGpiInServices() override { return std::make_unique<In>(); }
    std::unique_ptr<IHalLedServices> createLedServices() override { return std::make_unique<Leds>(); }
    std::unique_ptr<IHalSwitchServices> createSwitchServices() override { return std::make_unique<Switches>(); }
};

class GpiInputsInApp : public ::testing::Test {
protected:
    void SetUp() override {
        gContacts = 0;
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(&mServices);
        ASSERT_TRUE(CMainHal::createInstance(3));
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mTask.init(CMainHal::getInstance(), &mHalCalc, mRoot.get());
    }
    void TearDown() override {
        StdoutCapture teardown;
        for (int s = 0; s < 2; ++s) inputs(s).setSender(nullptr);
        mRoot.reset();
        CMainHal::resetInstance();
        CMainHal::setServiceFactory(nullptr);
    }
    CGpiInputs& inputs(int suite) { return mRoot->getSuiteProfile(suite)->getGpiInputs(); }
    void field() { mTask.runField(); }
    bool drained() {
        return testsupport::waitUntil(
            [&] { return inputs(0).getQueuedCount() == 0 && inputs(1).getQueuedCount() == 0; }, 10000);
    }

    testsupport::TempDrive mDrive;
    Services mServices;
    HalCalc mHalCalc;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFieldRateTask mTask;
};

// A line that becomes set in one field fires suite 1's input 2, whose
// action puts source 7 on a background of suite 1's M/E through the hub,
// on suite 1's command thread; suite 2's input 2, disabled, sends nothing.
// Held set, the line fires once; cleared for a field and set again, once
// more.
TEST_F(GpiInputsInApp, ALineSetInOneFieldSelectsASourceOnTheCommandThread) {
    CFrFeatureBkgd& bkgd = *mRoot->getME(0)->getBkgd(0);
    Recorder one, two;
    one.mForward = two.mForward = true;
    inputs(0).setSender(&one);
    inputs(1).setSender(&two);
    for (int s = 0; s < 2; ++s) {
        CGPIInput& input = *inputs(s).getInput(2);
        input.getAction().set(CGPIInput::kGpiInActionSelectSource);
        input.getSelectSourceResource().set(bkgd.getDID().getIDValue());
        input.getSelectSourceInput().set(7);
        input.getEnable().set(s == 0);
    }
    field();
    field();
    ASSERT_TRUE(drained());
    EXPECT_EQ(one.count(), 0u);
    StdoutCapture out;
    gContacts = 1u << 2;
    for (int f = 0; f < 5; ++f) field();
    ASSERT_TRUE(drained());
    EXPECT_TRUE(testsupport::waitUntil([&] { return one.count() == 2; }, 10000));
    EXPECT_EQ(bkgd.getBus().getFrontSource(), 7);
    EXPECT_EQ(bkgd.getBus().getBackSource(), 7);
    ASSERT_EQ(one.count(), 2u);
    for (const Sent& s : one.sent()) {
        EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_EQ(s.cpid, 2);
    }
    EXPECT_EQ(one.results(), (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess})) << out.text();
    EXPECT_EQ(two.count(), 0u);
    gContacts = 0;
    field();
    gContacts = 1u << 2;
    field();
    ASSERT_TRUE(drained());
    EXPECT_TRUE(testsupport::waitUntil([&] { return one.count() == 4; }, 10000));
    EXPECT_EQ(two.count(), 0u);
}

// Sent with suite 1's surface as control point, a firing reaches a keyer
// of an M/E that suite 1 holds, and not one that suite 2 holds.
TEST_F(GpiInputsInApp, AnInputReachesOnlyItsOwnSuitesKeyers) {
    CSysDirectory& dir = *mRoot->getSysDirectory();
    {
        StdoutCapture quiet;
        dir.setMultiSuites(true);
        const int16_t panel = dir.addAccessConnection(4);
        ASSERT_EQ(dir.releaseWorkBufferDevice(mRoot->getME(1)->getDID(), 2), 1u);
        uint32_t logical = 0, physical = 0;
        ASSERT_TRUE(dir.acquireME(panel, logical, physical));
        ASSERT_EQ(physical, mRoot->getME(1)->getDID().getIDValue());
    }
    Recorder one;
    one.mForward = true;
    inputs(0).setSender(&one);
    CGPIInput& input = *inputs(0).getInput(5);
    input.getAction().set(CGPIInput::kGpiInActionSelectSource);
    input.getSelectSourceInput().set(9);
    size_t before = 0;
    const auto fire = [&](int me) {
        input.getSelectSourceResource().set(mRoot->getME(me)->getKeyer(0)->getDID().getIDValue());
        StdoutCapture out;
        inputs(0).queueGPIInCmds(1u << 5);
        EXPECT_TRUE(testsupport::waitUntil([&] { return one.results().size() == before + 2; }, 10000));
        std::vector<uint32_t> results = one.results();
        results.erase(results.begin(), results.begin() + long(before));
        before += 2;
        return results;
    };
    EXPECT_EQ(fire(0), (std::vector<uint32_t>{kIOCSuccess, kIOCSuccess}));
    // Suite 1's surface does not see the M/E any more: neither set gets
    // through (placed by the base map instead, both would).
    for (uint32_t result : fire(1)) EXPECT_NE(result, uint32_t(kIOCSuccess));
}

}  // namespace
