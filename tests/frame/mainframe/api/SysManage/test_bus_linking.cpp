// The resource manager's bus-linking set-up: bus numbers, the logical M/E
// positions through the suite's remapping, slave resolution and the field
// task's fence.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/BusLinking.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const kSlaveError =
    "ERROR: Bus Linking error/failed to init in SysResourceMgr::busLinkDetermineSlaveBusPtr()\n";

class BusLinkingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
    }
    void start() {
        testsupport::StdoutCapture out;
        mRoot->startSystem();
    }
    CFrFeatureAuxVVKBus* aux(int suite, int n) { return mRoot->getAuxBusSuiteGroup(suite)->getAuxBus(int16_t(n)); }
    CFrFeatureKeyer* keyer(int me, int k) { return mRoot->getME(int16_t(me))->getKeyer(k); }
    CFrFeatureBkgd* bkgd(int me, int b) { return mRoot->getME(int16_t(me))->getBkgd(b); }
    CXptBus* bkgdBus(int me, int b) { return &bkgd(me, b)->getBus(); }
    // Configures suite 1's link of a bus.
    void setSlave(int bus, int16_t slave) {
        mRoot->getSuiteProfile(0)->getBusLinkingConfig().getBusLink(bus)->getSlaveBusParam().set(slave);
    }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(BusLinkingTest, NothingBeforeIOCReady) {
    EXPECT_FALSE(mRoot->initBusLinking());
    EXPECT_FALSE(ResourceMgr::instance()->setupAllBusLinks());
    EXPECT_EQ(aux(0, 3)->getBusLink().getBusNumber(), 1000);
    EXPECT_EQ(keyer(0, 0)->getBusLink().getBusNumber(), 1000);
}

TEST_F(BusLinkingTest, SingleSuiteNumbersSuiteOnesBusesAndMEsDirectly) {
    singlesuite::switchOff(*mRoot);
    start();
    EXPECT_TRUE(mRoot->initBusLinking());
    for (int n = 0; n < 46; ++n) {
        EXPECT_EQ(aux(0, n)->getBusLink().getBusNumber(), n);
        EXPECT_EQ(aux(1, n)->getBusLink().getBusNumber(), 1000) << "suite 2 is not in use";
    }
    for (int me = 0; me < 5; ++me) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(keyer(me, k)->getBusLink().getBusNumber(), 46 + 10 * me + k);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(bkgd(me, b)->getBusLink().getBusNumber(), 52 + 10 * me + b);
    }
    EXPECT_EQ(mRoot->getME(10)->getKeyer(0)->getBusLink().getBusNumber(), 1000) << "the external DPM has no position";
    // Every default link fetched from the suite profile: no slave.
    EXPECT_EQ(aux(0, 5)->getBusLink().getLinkInterface().getSlaveBus(), 1000);
    EXPECT_EQ(aux(0, 5)->getBusLink().getSlave(), nullptr);
}

TEST_F(BusLinkingTest, PhysicalMEOfFollowsTheRemapping) {
    struct Case {
        int position;
        uint32_t suite;
        int me;
    } const cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, -1}, {-1, 0, -1},
        // Suite 2 starts with no M/E.
        {0, 1, -1}, {4, 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(mRoot->physicalMEOf(c.position, c.suite), c.me) << c.position << "/" << c.suite;
    mRoot->forceWBSource(1, 0, 2);
    mRoot->forceWBSource(1, 3, 4);
    EXPECT_EQ(mRoot->physicalMEOf(0, 1), 2);
    EXPECT_EQ(mRoot->physicalMEOf(3, 1), 4);
    EXPECT_EQ(mRoot->physicalMEOf(1, 1), -1);
}

TEST_F(BusLinkingTest, MultiSuiteNumbersBothSuitesAndSkipsPositionsWithoutAnME) {
    mRoot->getSysDirectory()->setMultiSuitesFlag(true);
    start();
    // After start-up, where each M/E's IOC-ready notice resets the mappings
    // to it.
    mRoot->forceWBSource(1, 0, 2);  // suite 2's position 0 shows M/E 3
    EXPECT_TRUE(mRoot->initBusLinking());
    EXPECT_EQ(aux(1, 45)->getBusLink().getBusNumber(), 45);
    // Suite 2's pass comes second: M/E 3 takes position 0's numbers.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(keyer(2, k)->getBusLink().getBusNumber(), 46 + k);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(bkgd(2, b)->getBusLink().getBusNumber(), 52 + b);
    EXPECT_EQ(keyer(0, 0)->getBusLink().getBusNumber(), 46);
    EXPECT_EQ(keyer(1, 2)->getBusLink().getBusNumber(), 58);
}

// A policy asks the suite profile with suite field 0; the access check of
// the root's delivery turns that into the suite of the bus's owner.
TEST_F(BusLinkingTest, SuiteTwosBusesTakeSuiteTwosLinks) {
    constexpr uint32_t kME = 0x02000000;  // + M/E field
    mRoot->getSysDirectory()->setMultiSuitesFlag(true);
    CBusLinkingConfig& suite2 = mRoot->getSuiteProfile(1)->getBusLinkingConfig();
    suite2.getBusLink(5)->getSlaveBusParam().set(6);
    suite2.getBusLink(46)->getSlaveBusParam().set(7);
    setSlave(5, 9);
    setSlave(46, 8);
    start();
    {
        // M/E 2 moves to suite 2, whose position 0 shows it.
        testsupport::StdoutCapture out;
        ASSERT_TRUE(mRoot->releaseResource(2, kME + 1));
        ASSERT_TRUE(mRoot->acquireResource(4, CDeviceID(kME + 3), CDeviceID(kME + 1)));
        mRoot->forceWBSource(0, 1, -1);
        // The M/E's own suite assignment mapped suite 2's position of the
        // logical M/E it serves (M/E 4, position 3) to it.
        mRoot->forceWBSource(1, 3, -1);
        mRoot->forceWBSource(1, 0, 1);
        EXPECT_TRUE(mRoot->initBusLinking());
    }
    EXPECT_EQ(aux(0, 5)->getBusLink().getSlave(), aux(0, 9));
    EXPECT_EQ(aux(1, 5)->getBusLink().getSlave(), aux(1, 6));
    EXPECT_EQ(keyer(0, 0)->getBusLink().getSlave(), aux(0, 8));
    EXPECT_EQ(keyer(1, 0)->getBusLink().getBusNumber(), 46);
    EXPECT_EQ(keyer(1, 0)->getBusLink().getSlave(), aux(1, 7));
}

TEST_F(BusLinkingTest, SlaveResolutionTable) {
    mRoot->forceWBSource(0, 0, 2);  // suite 1's position 0 shows M/E 3
    struct Case {
        int32_t bus;
        CXptBus* slave;
        uint32_t out;
        const char* text;
    } const cases[] = {
        {1000, nullptr, 1000, ""},
        {0, aux(0, 0), 1000, ""},
        {45, aux(0, 45), 1000, ""},
        {46, keyer(2, 0), 1000, ""},
        {51, keyer(2, 5), 1000, ""},
        {52, bkgdBus(2, 0), 72, ""},
        {55, bkgdBus(2, 3), 75, ""},
        {56, keyer(1, 0), 1000, ""},
        {95, bkgdBus(4, 3), 95, ""},
        {-1, nullptr, 1000, "ResourceMgr::hcGetAuxVVKBus called with bad arg -1 0\n"},
        {96, nullptr, 1000, kSlaveError},
        {999, nullptr, 1000, kSlaveError},
        {1001, nullptr, 1000, kSlaveError},
        {INT32_MAX, nullptr, 1000, kSlaveError},
        {INT32_MIN, nullptr, 1000, "ResourceMgr::hcGetAuxVVKBus called with bad arg -2147483648 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        testsupport::StdoutCapture out;
        uint32_t number = 7;
        EXPECT_EQ(mRoot->busLinkDetermineSlaveBusPtr(c.bus, number, 0), c.slave);
        EXPECT_EQ(number, c.out);
        EXPECT_EQ(out.text(), c.text);
    }
    // Suite 2: its own aux buses; its positions show no M/E.
    uint32_t number = 0;
    EXPECT_EQ(mRoot->busLinkDetermineSlaveBusPtr(7, number, 1), aux(1, 7));
    EXPECT_EQ(mRoot->busLinkDetermineSlaveBusPtr(62, number, 1), nullptr);
}

TEST_F(BusLinkingTest, ConfiguredSlavesAreResolvedForEveryBus) {
    setSlave(3, 50);    // aux 3 -> M/E 1 keyer 5
    setSlave(52, 7);    // M/E 1 background 1 -> aux 7
    setSlave(53, 62);   // M/E 1 background 2 -> M/E 2 background 1
    setSlave(60, 96);   // not a bus
    setSlave(61, -1);   // nor this
    start();
    testsupport::StdoutCapture out;
    EXPECT_TRUE(mRoot->initBusLinking());
    const std::string text = out.text();
    EXPECT_EQ(aux(0, 3)->getBusLink().getLinkInterface().getSlaveBus(), 50);
    EXPECT_EQ(aux(0, 3)->getBusLink().getSlave(), keyer(0, 4));
    EXPECT_EQ(bkgd(0, 0)->getBusLink().getSlave(), aux(0, 7));
    EXPECT_EQ(bkgd(0, 0)->getBusNumber(), 1000u);
    EXPECT_EQ(bkgd(0, 1)->getBusLink().getSlave(), bkgdBus(1, 0));
    EXPECT_EQ(bkgd(0, 1)->getBusNumber(), 62u);
    EXPECT_EQ(keyer(1, 4)->getBusLink().getSlave(), nullptr);
    EXPECT_EQ(keyer(1, 5)->getBusLink().getSlave(), nullptr);
    size_t errors = 0;
    for (size_t at = text.find(kSlaveError); at != std::string::npos; at = text.find(kSlaveError, at + 1)) ++errors;
    EXPECT_EQ(errors, 2u) << text;

    // A changed link is picked up by the resolution alone.
    setSlave(3, 1000);
    EXPECT_TRUE(mRoot->resolveBusLinkSlaves());
    EXPECT_EQ(aux(0, 3)->getBusLink().getSlave(), nullptr);
}

TEST_F(BusLinkingTest, EachFieldServicesOneBusOfEachSuite) {
    for (int i = 0; i < 3; ++i) mRoot->serviceAuxBuses();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(aux(s, 2)->getServiceCount(), 1u);
        EXPECT_EQ(aux(s, 3)->getServiceCount(), 0u);
    }
}

TEST_F(BusLinkingTest, AnUnlockAfterATimedOutLockReleasesNothing) {
    CMutex& mutex = CBusLinking::getMutex();
    mRoot->lockBusLinking(true);
    std::thread([&] { EXPECT_FALSE(mutex.wait(0)); }).join();
    mRoot->lockBusLinking(false);
    std::thread([&] {
        EXPECT_TRUE(mutex.wait(0));
        mutex.unlock();
    }).join();

    // Another thread holds the lock: the field task's wait runs out.
    CEvent held, done;
    ASSERT_TRUE(held.create(true));
    ASSERT_TRUE(done.create(true));
    std::thread holder([&] {
        ASSERT_TRUE(mutex.wait(0));
        held.set();
        done.wait(INFINITE);
        mutex.unlock();
    });
    ASSERT_TRUE(held.wait(30000));
    {
        testsupport::StdoutCapture out;
        mRoot->lockBusLinking(true);
        EXPECT_EQ(out.text(), "Bus Linking semaphore timeout: mutex should not be locked!!\n");
    }
    mRoot->lockBusLinking(false);
    std::thread([&] { EXPECT_FALSE(mutex.wait(0)) << "still the holder's"; }).join();
    done.set();
    holder.join();
}

// The fence releases only what it took, also when the releasing thread
// holds the mutex anyway: a second release of an untaken fence leaves the
// caller's own hold alone (the platform would let that thread release it).
TEST_F(BusLinkingTest, UnlockReleasesOnlyWhatTheLockTookEvenForItsOwnThread) {
    CMutex& mutex = CBusLinking::getMutex();
    ASSERT_TRUE(mutex.wait(0));  // this thread's own hold
    mRoot->lockBusLinking(true);  // taken again, recursively
    EXPECT_TRUE(mRoot->isBusLinkingLocked());
    mRoot->lockBusLinking(false);
    mRoot->lockBusLinking(false);  // nothing taken: nothing released
    EXPECT_FALSE(mRoot->isBusLinkingLocked());
    std::thread([&] { EXPECT_FALSE(mutex.wait(0)) << "the own hold was released"; }).join();
    mutex.unlock();
    std::thread([&] {
        EXPECT_TRUE(mutex.wait(0));
        mutex.unlock();
    }).join();
}

}  // namespace
