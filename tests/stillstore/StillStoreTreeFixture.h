// The application's tree on the simulated frame, built and started for each
// test, with a panel's sets and events as the suite's hub takes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace stillstoretest {

// A panel's set, and a panel's event as the bytes it sends, through the
// suite's hub as the scheduler hands them over.
inline uint32_t panelSet(CSysResourceMgr& root, int16_t panel, const CDeviceID& target, uint16_t pid,
                         uint32_t value) {
    CPISetData set(pid, target.getIDValue(), kSetCmdAbs, true);
    set.setUInt32(value);
    set.mControlPoint = uint16_t(panel);
    return root.getSuiteComm(0)->processSetMessage(&set);
}

inline int32_t panelEvent(CSysResourceMgr& root, int16_t panel, const CDeviceID& target, uint16_t id) {
    uint8_t bytes[64];
    CpiEventData sent(id, target);
    const uint32_t length = sent.streamDataOut(bytes, sizeof bytes);
    CpiEventData event;
    event.streamDataIn(bytes, length);
    event.mControlPoint = uint16_t(panel);
    return root.getSuiteComm(0)->getAppEventObject(&event);
}

class StartedTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        testsupport::StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
        CSysResourceMgr::sConnectionWaitMs = 0;
        root->startSystem();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void TearDown() override { teardown(); }
    // The tree's teardown; a test that looks at what the teardown did ends
    // the tree itself.
    void teardown() {
        testsupport::StdoutCapture quiet;
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    CFrFeatureImageStoreChannelPair& pair(int n) { return *root->getChannelPair(n - 1); }

    // Made before the tree and gone after it, as in the frame program.
    testsupport::FrameProgramHooks hooks;
    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    std::unique_ptr<CSysResourceMgr> root;
};

}  // namespace stillstoretest
