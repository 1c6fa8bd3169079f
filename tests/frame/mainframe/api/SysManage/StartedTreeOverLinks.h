// The started tree with its panel links up: the root built with its start-up
// handshake and started, its servers listening and the panels' connection
// wait off. What the program prints is kept and shown when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

class StartedTreeOverLinks : public ::testing::Test {
protected:
    void SetUp() override {
        {
            testsupport::StdoutCapture build;
            mRoot.reset(new CSysResourceMgr(&mReady));
        }
        CSysResourceMgr::sConnectionWaitMs = 0;
        mOut.reset(new testsupport::StdoutCapture);
        mRoot->startSystem();
        ASSERT_TRUE(mRoot->getCommsMgr()->areServersStarted());
        // Each connect port is bound by its own thread, which may not have
        // run yet: a panel's first SYNC before that is lost.
        ASSERT_TRUE(testsupport::waitUntil([] { return CConnectMonitorTask::getListeningCount() == 2; }));
    }
    void TearDown() override {
        {
            testsupport::StdoutCapture out;
            mRoot.reset();
        }
        if (HasFailure()) std::fprintf(stderr, "%s", mOut->text().c_str());
        mOut.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }

    testsupport::FrameProgramHooks mHooks;
    rdptest::Winsock mWinsock;
    testsupport::TempDrive mDrive;
    const uint16_t C1 = uint16_t(testsupport::panelConnectPort(0));
    CTaskHandshake mReady;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<testsupport::StdoutCapture> mOut;
};
