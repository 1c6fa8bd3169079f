// Each suite's still-store cache in the application's tree: reached by its
// identifier from a panel of its suite, by the resource manager's lookup and
// request functions, by the field steps that talk to the simulated store,
// and by the file operations that store its share of the memory blocks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FileOpsManager.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The tree with a step of the test's own between a cache manager's custom
// action and its requester: the step runs once the handler has returned (and
// let go of its list), before the requester reads the answer.
class CacheTreeRoot : public CSysResourceMgr {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t result = CSysResourceMgr::deliver(msg);
        if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mTargetDID.getKind() == kDIDCacheManager) {
            std::function<void()> step;
            {
                std::lock_guard<std::mutex> lock(mStepLock);
                step.swap(mStep);
            }
            if (step) step();
        }
        return result;
    }
    // For the next custom action to a cache manager only.
    void afterNextCacheAction(std::function<void()> step) {
        std::lock_guard<std::mutex> lock(mStepLock);
        mStep = std::move(step);
    }

private:
    std::mutex mStepLock;
    std::function<void()> mStep;
};

class CacheOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        for (bool tms : {false, true, true, false, false, false, false, true, true, false})  // an IR scan: booted
            hw.jtag.tap.clock(tms, false);
        CFiImageStoreIO::createImages();
        io = CFiImageStoreIO::instance();
        io->init(sim::ImageStoreMailbox::kBase);
        io->enableTransfer(true);
        build();
    }
    void TearDown() override {
        destroy();
        io->enableTransfer(false);
    }
    void build() {
        StdoutCapture quiet;
        root.reset(new CacheTreeRoot());
    }
    void destroy() {
        StdoutCapture quiet;
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    CacheManager& cache(int suite) { return *root->getSuiteComm(suite)->getCacheManager(); }
    // One field's still-store steps, as the field task runs them.
    void field() {
        root->runImageStore();
        root->runCacheManagers();
    }

    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    CFiImageStoreIO* io = nullptr;
    testsupport::FrameProgramHooks hooks;
    std::unique_ptr<CacheTreeRoot> root;
};

TEST_F(CacheOnTheTree, EachSuitesManagerByLookupAndByRequest) {
    ResourceMgr* resources = ResourceMgr::instance();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->hcGetCacheManager(0), &cache(0));
    EXPECT_EQ(resources->hcGetCacheManager(1), &cache(1));
    EXPECT_EQ(cache(0).getDID().getIDValue(), 0x97000000u);
    EXPECT_EQ(cache(1).getDID().getIDValue(), 0x97000010u);
    // The start-up gave suite 1 the store's eight blocks.
    EXPECT_EQ(cache(0).getMemoryBlocks().get(), 8u);
    EXPECT_EQ(cache(1).getMemoryBlocks().get(), 8u);
    EXPECT_EQ(cache(0).getBlocksAcquired(), 8u);
    EXPECT_EQ(cache(1).getBlocksAcquired(), 0u);

    for (uint32_t n : {31u, 32u}) {
        CListItemImage image(2, 60);
        image.mItemNumber = n;
        ASSERT_TRUE(cache(1).addImage(&image));
    }
    const CDeviceID suite2 = cache(1).getDID();
    EXPECT_EQ(requestImageCount(suite2), 2u);
    EXPECT_EQ(requestImageCount(cache(0).getDID()), 0u);
    const std::optional<CListItemImage> first = requestFirstImage(suite2);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->mItemNumber, 31u);
    EXPECT_EQ(requestNextImage(suite2, 31)->mItemNumber, 32u);
    EXPECT_EQ(requestPreviousImage(suite2, 31)->mItemNumber, 32u);
    EXPECT_FALSE(requestFirstImage(cache(0).getDID()).has_value());
    // A copy: what the list does next does not reach it.
    cache(1).clearImages();
    EXPECT_EQ(first->mItemNumber, 31u);
}

// A request answers the image as the list held it while the manager looked:
// a writer's change to the answered image, made under the list's lock right
// after the delivery and before the requester reads the answer, does not
// reach the answer.
TEST_F(CacheOnTheTree, ARequestsAnswerIsTheImageAsTheManagerFoundIt) {
    const auto name = [](uint32_t n) { return "Image " + std::to_string(n); };
    for (uint32_t n : {31u, 32u, 33u}) {
        CListItemImage image(2, 60);
        image.mItemNumber = n;
        image.mG[0] = 60;
        image.mG[1] = int16_t(n);
        image.setName(name(n).c_str());
        ASSERT_TRUE(cache(1).addImage(&image));
    }
    const CDeviceID suite2 = cache(1).getDID();
    struct Case {
        const char* request;
        std::optional<CListItemImage> (*ask)(const CDeviceID&);
        uint32_t answered;
    } const cases[] = {
        {"first", [](const CDeviceID& did) { return requestFirstImage(did); }, 31},
        {"next of 31", [](const CDeviceID& did) { return requestNextImage(did, 31); }, 32},
        {"previous of 31", [](const CDeviceID& did) { return requestPreviousImage(did, 31); }, 33},
    };
    for (const Case& c : cases) {
        bool rewritten = false;
        root->afterNextCacheAction([&] {
            CListItemImage changed(2, 60);
            changed.mItemNumber = c.answered;
            changed.mG[0] = 60;
            changed.mG[1] = 7;
            changed.setName("Changed");
            rewritten = cache(1).updateImage(&changed);
        });
        const std::optional<CListItemImage> answer = c.ask(suite2);
        EXPECT_TRUE(rewritten) << c.request;
        ASSERT_TRUE(answer.has_value()) << c.request;
        EXPECT_EQ(answer->mItemNumber, c.answered) << c.request;
        EXPECT_EQ(answer->mG[1], int16_t(c.answered)) << c.request;
        EXPECT_EQ(answer->getName(), name(c.answered)) << c.request;
        // The list itself took the change.
        EXPECT_EQ(cache(1).findImage(c.answered)->getName(), "Changed") << c.request;
    }
}

// The panel's bytes for its suite's logical cache manager: the work buffer
// of a suite 2 panel sends them to suite 2's manager, the next field hands
// the edit to the link, the field after sends it and moves the image.
TEST_F(CacheOnTheTree, AMoveEventFromASuite2PanelReachesTheStoreAsOneEditLine) {
    int16_t panel1 = -1, panel2 = -1;
    {
        StdoutCapture quiet;
        localpanel::connectSuitePanels(*root, 0x0A000001u, 0x0A000002u, panel1, panel2);
    }
    CListItemImage image(2, 60);
    image.mItemNumber = 12;
    ASSERT_TRUE(cache(1).addImage(&image));
    field();
    const size_t before = hw.mailbox.requests().size();

    const std::vector<uint8_t> payload = {0x04, 0xF7, 0, 0, 0x97, 0, 0, 0, '1', '2', 0, '4', '0', 0};
    CpiEventData event;
    ASSERT_EQ(event.streamDataIn(payload.data(), uint32_t(payload.size())), payload.size());
    event.mControlPoint = uint16_t(panel2);
    {
        StdoutCapture quiet;
        EXPECT_EQ(root->getSuiteComm(1)->getAppEventObject(&event), 1);
    }
    for (int f = 0; f < 4; ++f) field();
    const auto requests = hw.mailbox.requests();
    ASSERT_EQ(requests.size(), before + 4);
    std::vector<size_t> carrying;
    for (size_t r = before; r < requests.size(); ++r)
        if (requests[r].slots[4].find("EDIT") != std::string::npos) carrying.push_back(r - before);
    EXPECT_EQ(carrying, std::vector<size_t>{1}) << "sent in the field after the hand-over, once";
    if (!carrying.empty()) {
        EXPECT_EQ(requests[before + 1].slots[4], "\n\tEDIT=move\tSOURCE=12\tTARGET=40\tSUITE=2\n");
        EXPECT_TRUE(requests[before + 1].flagged(4));
    }
    EXPECT_EQ(hw.mailbox.editLines(), std::vector<std::string>{"\tEDIT=move\tSOURCE=12\tTARGET=40\tSUITE=2"});
    EXPECT_EQ(cache(1).findImage(12), nullptr);
    EXPECT_NE(cache(1).findImage(40), nullptr);
    EXPECT_EQ(cache(0).queuedEdits(), 0u);
}

// Suite 2's share set by a panel's parameter set: the background poll finds
// both managers changed, the FileOps task writes CacheS1.nv and CacheS2.nv,
// and the next program's start-up load gives both shares back.
TEST_F(CacheOnTheTree, ASetOfTheAcquiredBlocksSurvivesARestart) {
    CPISetData set(kPIDStillStoreBlocksAquired, 0x97000010u, kSetCmdAbs, true);
    set.setUInt32(3);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(0x97000010u);
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(cache(1).getBlocksAcquired(), 3u);
    EXPECT_EQ(cache(0).getBlocksAcquired(), 5u);

    CFileOpsManager* ops = root->getFileOpsManager();
    EXPECT_TRUE(ops->pollOwnerChanged(6275));
    EXPECT_TRUE(ops->pollOwnerChanged(6276));
    ops->getSwitcherFullyOperationalParam().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());
    {
        StdoutCapture quiet;
        ASSERT_TRUE(ops->addSaveJob(6275, true));
        ASSERT_TRUE(ops->addSaveJob(6276, true));
        ops->getFileOpsTask()->wake();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !cache(0).isSavePending() && !cache(1).isSavePending(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !ops->hasCurrentJob(); }));
    }
    destroy();
    const std::string second = drive.exists("NV/CacheS2.nva") ? drive.read("NV/CacheS2.nva") : drive.read("NV/CacheS2.nvb");
    EXPECT_NE(second.find("<CacheMgr ID=\"97000010\""), std::string::npos) << second;
    EXPECT_NE(second.find(">3<"), std::string::npos) << second;

    build();
    EXPECT_EQ(cache(1).getBlocksAcquired(), 0u) << "before the load: suite 1 takes them all";
    CSysResourceMgr::sConnectionWaitMs = 0;
    {
        StdoutCapture quiet;
        root->startSystem();
        EXPECT_TRUE(testsupport::waitUntil([&] { return cache(1).getBlocksAcquired() == 3u; }));
    }
    CSysResourceMgr::sConnectionWaitMs = 15000;
    EXPECT_EQ(cache(1).getBlocksAcquired(), 3u);
    EXPECT_EQ(cache(0).getBlocksAcquired(), 5u);
}

}  // namespace
