// Tally in the application's tree: the resource manager's field step runs
// it over the real M/Es, outputs and still store.
#include <gtest/gtest.h>

#include "devices/tally/FrameTallyCalc.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/devices/tally/TallyFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class TallyTree : public ::testing::Test {
protected:
    TallyTree() {
        tallytest::makeHostIfImages();
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(TallyTree, FieldStepRunsTheManager) {
    CFrameTallyMgr* mgr = mRoot->getTallyMgr();
    ASSERT_NE(mgr, nullptr);
    mRoot->runTally();
    mRoot->runTally();
}

}  // namespace
