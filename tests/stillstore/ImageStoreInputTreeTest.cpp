// The still-store record inputs in the running application: their buses'
// fill lists go into their NV files with the background saves and come back
// with the next start's load, and into an operator's source-memory file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

class InputStartup : public ::testing::Test {
protected:
    void TearDown() override {
        stop();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void start() {
        {
            StdoutCapture out;
            mRoot.reset(new CSysResourceMgr());
            mPanel = localpanel::connectAsEIC(*mRoot);
        }
        CSysResourceMgr::sConnectionWaitMs = 0;
        StdoutCapture out;
        mRoot->startSystem();
        CFileOpsManager* ops = mRoot->getFileOpsManager();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNonVolatileSavesEnabled().get(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return ops->getNVDirtyTask()->isRunning(); }));
    }
    void stop() {
        StdoutCapture out;
        mRoot.reset();
    }
    CFrFeatureAuxVVKBus& bus(int pair) {
        CFrFeatureAuxVVKBus* bus = mRoot->getChannelPair(pair)->getStillStoreBus();
        EXPECT_NE(bus, nullptr);
        return *bus;
    }
    void pollNow() { mRoot->getFileOpsManager()->getNVDirtyTask()->wake(); }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel = 0;
};

// A change of pair 1's bus is saved into SrcMmIS1.nv by the next poll and
// is the bus's again after the next start, which loads the file; the other
// inputs, unchanged, write nothing.
TEST_F(InputStartup, AChangedBusIsSavedToItsInputsFileAndLoadedByTheNextStart) {
    start();
    ASSERT_TRUE(bus(0).setFrontFill(3, 7));
    bus(0).markChanged();
    pollNow();
    const std::string saved = "<FrontFill ID=\"3\">7</FrontFill>";
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return mDrive.read("NV/srcmem/SrcMmIS1.nva").find(saved) != std::string::npos; }))
        << mDrive.read("NV/srcmem/SrcMmIS1.nva");
    EXPECT_NE(mDrive.read("NV/srcmem/SrcMmIS1.nva").find("<ImageStoreInput ID=\"42000011\" nType=\"obj\">"),
              std::string::npos);
    EXPECT_FALSE(mDrive.exists("NV/srcmem/SrcMmIS2.nva"));
    stop();

    start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return bus(0).getFrontFill(3) == 7; }));
    EXPECT_EQ(bus(1).getFrontFill(3), 3);
}

// An operator's source-memory file holds what the first input's bus keeps.
TEST_F(InputStartup, AUserSourceMemoryFileHoldsTheFirstInputsBusLists) {
    start();
    ASSERT_TRUE(bus(0).setFrontFill(5, 9));
    CFileOpsManager* ops = mRoot->getFileOpsManager();
    ASSERT_TRUE(CFileOpsManager::findOrCreateDirectory("C:\\User\\show"));
    CFileOpsJob job;
    job.mFileKind = 4;
    job.mAction = kFileActionSave;
    job.setSurface(uint16_t(mPanel));
    job.setText("C:\\User\\show\\SrcMem.zvm");
    {
        CListGuard guard(ops->getJobs());
        ASSERT_NE(ops->getJobs().insert(0, &job), nullptr);
    }
    ops->getFileOpsTask()->wake();
    ASSERT_TRUE(testsupport::waitUntil([&] { return mDrive.exists("User/show/SrcMem.zvm"); }));
    const std::string text = mDrive.read("User/show/SrcMem.zvm");
    const size_t input = text.find("<ImageStoreInput ID=\"42000011\" nType=\"obj\">");
    EXPECT_NE(input, std::string::npos) << text;
    EXPECT_NE(text.find("<FrontFill ID=\"5\">9</FrontFill>", input), std::string::npos) << text;
}

}  // namespace
