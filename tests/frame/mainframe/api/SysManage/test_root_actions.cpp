// The root's custom actions that depend on the suite mode, its NV-changed
// answer, and what the second start phase asks of the other subsystems.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "devices/editor/EditorInterpreter.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIFileData.h"
#include "emem/FrFeatureMasterEMem.h"
#include "stillstore/FileOpsManager.h"
#include "suite/GpiInputs.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

class RootActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr(&mReady));
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    uint32_t custom(int16_t action, uint32_t first = 0, uint32_t second = 0) {
        mMsg = CFrameMsg();
        mMsg.mOpType = kIOCOpTypeOpActionCustom;
        mMsg.mRouteLocal = 1;  // to the root's own handling, unchecked
        mMsg.mCustomAction = action;
        mMsg.mArg[0] = first;
        mMsg.mArg[1] = second;
        return mRoot->deliver(mMsg);
    }
    // A custom action carrying file data, as the file operations manager
    // sends it.
    uint32_t customWith(int16_t action, CPIFileData* file) {
        mMsg = CFrameMsg();
        mMsg.mOpType = kIOCOpTypeOpActionCustom;
        mMsg.mRouteLocal = 1;
        mMsg.mCustomAction = action;
        mMsg.mCustomData = file;
        return mRoot->deliver(mMsg);
    }
    bool nvChanged() {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        msg.mRouteLocal = 1;
        EXPECT_EQ(mRoot->deliver(msg), kIOCSuccess);
        return msg.mArg[0] != 0;
    }

    testsupport::TempDrive mDrive;
    CTaskHandshake mReady;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CFrameMsg mMsg;
};

TEST_F(RootActionsTest, FileOffersAlternateBetweenTheHubsInMultiSuiteMode) {
    singlesuite::switchOff(*mRoot);
    CSuiteComm* hub1 = mRoot->getSuiteComm(0);
    CSuiteComm* hub2 = mRoot->getSuiteComm(1);
    ASSERT_TRUE(hub1 && hub2);
    CPIFileData job(0);
    // Single-suite mode: hub 1 alone, for offers and free queries.
    EXPECT_EQ(customWith(1, &job), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[0], 0u) << "nothing queued";
    EXPECT_EQ(custom(2), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[0], 1u) << "hub 1 is free";
    EXPECT_EQ(hub1->getFileOffers(), 2u);
    EXPECT_EQ(hub2->getFileOffers(), 0u);
    // A queued request is taken by the offer.
    CPIFileData request(kCpiTypeFileSave);
    request.mFileType = 9;
    hub1->queueFileSave(&request);
    EXPECT_EQ(customWith(1, &job), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[0], 1u);
    EXPECT_EQ(job.mFileType, 9u);
    // Multi-suite mode: a hub with nothing to take refuses, so each offer
    // reaches both, the toggle turning twice.
    EXPECT_EQ(custom(4503, 1), kIOCSuccess);
    EXPECT_EQ(customWith(1, &job), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[0], 0u);
    EXPECT_EQ(hub1->getFileOffers(), 4u);
    EXPECT_EQ(hub2->getFileOffers(), 1u);
    // A free query asks hub 2 after hub 1 said yes.
    EXPECT_EQ(custom(2), kIOCSuccess);
    EXPECT_EQ(hub1->getFileOffers(), 5u);
    EXPECT_EQ(hub2->getFileOffers(), 2u);
}

TEST_F(RootActionsTest, MultiSuiteModeSwitchAndTheNVChangedAnswer) {
    singlesuite::switchOff(*mRoot);
    CSuiteProfile* profile = mRoot->getSuiteProfile(0);
    CSystemConfig* config = mRoot->getSystemConfig();
    ASSERT_TRUE(profile && config);
    testsupport::StdoutCapture out;  // the directory's mode lines
    nvChanged();                     // whatever building the tree left
    EXPECT_FALSE(nvChanged());
    const uint32_t notices = config->getDeviceNotices();
    // Off to on: the first suite takes the pools' totals as its desired
    // counts, the configuration is told, the change is answered.
    EXPECT_EQ(custom(4502, 1), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[1], 1u);
    EXPECT_TRUE(mRoot->getSysDirectory()->isMultiSuites());
    EXPECT_EQ(profile->getDesiredTECount().get(), mRoot->getTEPool().getCapacity());
    EXPECT_EQ(profile->getDesiredChromaCount().get(), mRoot->getChromaKeyPool().getCapacity());
    EXPECT_EQ(config->getDeviceNotices(), notices + 1);
    EXPECT_TRUE(nvChanged());
    EXPECT_FALSE(nvChanged());
    // Already on: no change, the profile left alone.
    profile->getDesiredTECount().set(1);
    EXPECT_EQ(custom(4502, 1), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[1], 0u);
    EXPECT_EQ(profile->getDesiredTECount().get(), 1);
    EXPECT_EQ(config->getDeviceNotices(), notices + 1);
    EXPECT_FALSE(nvChanged());
    // Back off: changed, nothing told.
    EXPECT_EQ(custom(4502, 0), kIOCSuccess);
    EXPECT_EQ(mMsg.mArg[1], 1u);
    EXPECT_EQ(config->getDeviceNotices(), notices + 1);
    // The plain flag converts nothing and is no stored change.
    EXPECT_EQ(custom(4503, 1), kIOCSuccess);
    EXPECT_TRUE(mRoot->getSysDirectory()->isMultiSuites());
    EXPECT_TRUE(nvChanged());  // the switch back off above
    EXPECT_FALSE(nvChanged());
}

TEST_F(RootActionsTest, StoredResourcesSaveAndLoadOnlyInMultiSuiteMode) {
    singlesuite::switchOff(*mRoot);
    testsupport::StdoutCapture out;
    auto run = [&](uint32_t opType, CNVXmlNodeRef node) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mRouteLocal = 1;
        msg.mXmlElement = &node;
        msg.mHandlerStatus = 7;
        EXPECT_EQ(mRoot->deliver(msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
    };
    mRoot->getChromaKeyPool().setSize(6);
    mRoot->getChromaKeyPool().allot(1, 2);
    mRoot->getIDPMPool().setSize(4);
    mRoot->getIDPMPool().allot(1, 3);
    CNVXmlDoc::instance().newDocument("Resources");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    run(kIOCOpTypeNVSave, root);
    // The four objects in their order, each with its identifier.
    std::vector<std::string> ids;
    for (pugi::xml_node child : root.node().children())
        ids.push_back(std::string(child.name()) + ":" + child.attribute("ID").value());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], "PermissionPool:1");  // chroma keyers
    EXPECT_EQ(ids[1], "PermissionPool:2");  // transform engines
    EXPECT_EQ(ids[2], "PermissionPool:3");  // internal DPMs
    EXPECT_EQ(ids[3].substr(ids[3].size() - 2), ":1");  // the directory
    mRoot->getChromaKeyPool().allot(1, 0);
    mRoot->getIDPMPool().allot(1, 0);
    // Single-suite mode loads nothing.
    run(kIOCOpTypeNVLoad, root);
    EXPECT_EQ(mRoot->getChromaKeyPool().getSuiteLimit(1), 0);
    EXPECT_EQ(custom(4503, 1), kIOCSuccess);
    run(kIOCOpTypeUserFileLoad, root);
    EXPECT_EQ(mRoot->getChromaKeyPool().getSuiteLimit(1), 2);
    EXPECT_EQ(mRoot->getIDPMPool().getSuiteLimit(1), 3);
    CNVXmlDoc::instance().close();
}

TEST_F(RootActionsTest, RemoteAuxSelectorOtherThanBothSuitesIsRefused) {
    const uint32_t panel = (uint32_t(kDIDRemAuxPnl) << 24) | (3u << 4);
    const struct {
        uint32_t selector;
        uint32_t did;
        uint16_t status;
    } cases[] = {{0, panel, 0}, {1, panel, 0}, {2, panel, 1}, {0xFFFF, panel, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        testsupport::StdoutCapture out;
        EXPECT_EQ(custom(4504, c.selector, c.did), kIOCSuccess);
        EXPECT_EQ(mMsg.mHandlerStatus, c.status);
        EXPECT_EQ(out.text(), "");  // a refused selector never reaches the directory
    }
    // A panel the directory does not know.
    testsupport::StdoutCapture out;
    EXPECT_EQ(custom(4504, 0, 0x69000001u), kIOCSuccess);
    EXPECT_EQ(mMsg.mHandlerStatus, 1);
}

// The end of the start-up load reaches the E-MEM: its disk load ends with
// the master's next field, so panel learns and recalls are taken.
TEST_F(RootActionsTest, EndOfTheNVLoadEndsTheEMemDiskLoad) {
    CSysResourceMgr::sConnectionWaitMs = 0;
    testsupport::StdoutCapture out;
    CFrFeatureMasterEMem* master = mRoot->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    master->DoEMem();
    EXPECT_EQ(master->getDiskLoad().get(), 1) << "loading";
    mRoot->startSystem();
    CFileOpsManager* ops = mRoot->getFileOpsManager();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getSwitcherFullyOperational() == 1; }));
    EXPECT_TRUE(ops->getNonVolatileSavesEnabled().get());
    master->DoEMem();
    EXPECT_EQ(master->getDiskLoad().get(), 0);
    EXPECT_TRUE(master->isNoDiskLoad());
}

TEST_F(RootActionsTest, SecondStartPhaseReachesEverySubsystem) {
    CSysResourceMgr::sConnectionWaitMs = 0;
    // The start-up's own switch to multi-suite mode told the devices once.
    const uint32_t notices = mRoot->getSystemConfig()->getDeviceNotices();
    // The start's aspect message (change type 2) puts every keyer
    // transform's aspect-scaled positions back to their defaults.
    const int16_t kMEs[] = {0, 1, 2, 3, 4, 10};
    for (int16_t me : kMEs) mRoot->getME(me)->getKeyer(0)->getTEChannel().getDual(0)->set(0.5f);
    testsupport::StdoutCapture out;
    mRoot->startSystem();
    EXPECT_NE(out.text().find("Remote Aux Controller/View task has started\n"), std::string::npos);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(mRoot->getSuiteProfile(s)->isStarted());
        EXPECT_TRUE(mRoot->getEditorInterpreter(s)->isStarted());
    }
    EXPECT_EQ(mRoot->getME(4)->getMEType(), CFrFeatureME::kMETypeHalf);
    EXPECT_EQ(mRoot->getME(10)->getMEType(), CFrFeatureME::kMETypeDPM);
    EXPECT_EQ(mRoot->getME(0)->getMEType(), CFrFeatureME::kMETypeFull);
    // The avatars' set-up: the half M/E's keyers are simple, the external
    // DPM is fixed in split with keyers 1-4 as its channels.
    EXPECT_EQ(mRoot->getME(4)->getKeyer(0)->getAvatar(), 1);
    EXPECT_EQ(mRoot->getME(10)->getModeParam().get(), 3);
    EXPECT_NE(mRoot->getME(10)->getModeParam().isReadOnly(), 0u);
    EXPECT_STREQ(mRoot->getME(10)->getCurrentMode()->getName(), "SPLIT_MODE");
    EXPECT_EQ(mRoot->getME(10)->getKeyer(3)->getAvatar(), 2);
    EXPECT_EQ(mRoot->getME(10)->getKeyer(3)->getSplitAssign(), 2);
    EXPECT_EQ(mRoot->getME(0)->getKeyer(0)->getAvatar(), 0);
    // Each M/E's binding follows the suite of the work buffer that holds it.
    for (int16_t me : {0, 1, 2, 3, 4, 10}) {
        SCOPED_TRACE(me);
        uint32_t logical = 0;
        const int suite = int(CSysDirectory::getSuiteOfDesignator(
            mRoot->getSysDirectory()->findCUItem(CDeviceID(kDIDME, uint32_t(me), 0, 0, 0).getIDValue(), logical)));
        EXPECT_EQ(mRoot->getSuiteProfile(0)->isMEBound(me), suite == 1);
        EXPECT_EQ(mRoot->getSuiteProfile(1)->isMEBound(me), suite == 2);
    }
    CSystemConfig* config = mRoot->getSystemConfig();
    EXPECT_EQ(config->getDeviceNotices(), notices + 1u);
    for (int16_t me : kMEs) {
        CDRegIntrpParamTemplateB<float>* dual = mRoot->getME(me)->getKeyer(0)->getTEChannel().getDual(0);
        EXPECT_EQ(dual->get(), dual->getFactoryDefault()) << me;
    }
    // The aspect message follows the IOC-ready notifications; every target
    // takes it.
    const std::string started = out.text();
    const std::string afterReady = started.substr(std::min(started.find("IOC READY NOTIFICATIONS DONE"), started.size()));
    EXPECT_NE(afterReady, "");
    EXPECT_EQ(afterReady.find("CSystemOptions::notifyAspectRatioChange"), std::string::npos) << afterReady;
    EXPECT_EQ(afterReady.find("CSuiteProfile::processMsg() called with un-supported optype"), std::string::npos)
        << afterReady;
    // Both start-up load steps ran: on an empty drive every slot they
    // queue is loaded at once, and the end of the load is armed.
    CFileOpsManager* ops = mRoot->getFileOpsManager();
    EXPECT_TRUE(ops->getSlot(6269).loaded.load());
    EXPECT_TRUE(ops->getSlot(4001).loaded.load());
    EXPECT_TRUE(ops->getSlot(4263).loaded.load());
    EXPECT_TRUE(ops->getSlot(6262).loaded.load());
    EXPECT_TRUE(ops->isLoadCompleteArmed());
    EXPECT_TRUE(mRoot->getRouter()->isIOCReady());
    EXPECT_TRUE(mRoot->getRouter()->areThreadsStarted());
    EXPECT_TRUE(mRoot->getRemoteAux32()->isStarted());
    EXPECT_TRUE(mRoot->getRemoteAuxCtrl()->getTask().isRunning());
    EXPECT_TRUE(mRoot->getCommsMgr()->areServersStarted());
    // The machine-control event task runs and takes what is queued.
    CMachineCtrlEventTask* events = mRoot->getMachineCtrlEventTask();
    ASSERT_NE(events, nullptr);
    testsupport::waitUntil([&] { return events->isRunning(); });
    EXPECT_TRUE(events->isRunning());
    ASSERT_TRUE(mRoot->getMachineCtrlEventQueue(1)->push(MachineEvent(7, 1)));
    events->signalField();
    testsupport::waitUntil([&] { return mRoot->getMachineCtrlEventQueue(1)->size() == 0; });
    EXPECT_EQ(mRoot->getMachineCtrlEventQueue(1)->size(), 0);
    // Teardown (in TearDown) ends both task threads before their objects go.
}

TEST(MachineCtrlEventQueue, HoldsItsCapacityInOrder) {
    CMachineCtrlEventQueue queue;
    for (uint32_t i = 0; i < CMachineCtrlEventQueue::kCapacity; ++i) ASSERT_TRUE(queue.push(MachineEvent(i, 1)));
    EXPECT_FALSE(queue.push(MachineEvent(99, 1)));
    for (uint32_t i = 0; i < CMachineCtrlEventQueue::kCapacity; ++i) {
        ASSERT_FALSE(queue.isEmpty());
        EXPECT_EQ(queue.front().kind, i);
        queue.popFront();
    }
    EXPECT_TRUE(queue.isEmpty());
}

// Each suite's queue, and each suite profile's GPI command queue, locks
// its own mutex: one held on another thread leaves the other suite's free.
TEST(PerSuiteQueues, EachQueueHasItsOwnMutex) {
    const auto independent = [](CMutex& held, CMutex& other) {
        CEvent taken, done;
        taken.create(true);
        done.create(true);
        std::thread holder([&] {
            held.wait(INFINITE);
            taken.set();
            done.wait(INFINITE);
            held.unlock();
        });
        taken.wait(INFINITE);
        const bool free = other.wait(0);
        if (free) other.unlock();
        done.set();
        holder.join();
        return free;
    };
    CMachineCtrlEventQueue events[2];
    EXPECT_TRUE(independent(events[0].getMutex(), events[1].getMutex()));
    ObjMap map[2];
    testsupport::StdoutCapture quiet;
    CGpiInputs gpi1(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), nullptr, map[0], 2);
    CGpiInputs gpi2(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0), nullptr, map[1], 4);
    EXPECT_TRUE(independent(gpi1.getMutex(), gpi2.getMutex()));
}

}  // namespace
