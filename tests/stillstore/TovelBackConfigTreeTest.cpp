// The two cache-back configurations in the application's tree: their
// settings, set as a panel's sets reach the tree, are written to
// SysConfg.nv by the FileOps task and come back with the next program's
// start-up load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/TovelBackConfig.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Runs the application's tree twice over one temporary drive to show that settings outlive the
// tree that held them. The first tree is only built: the test delivers twelve settings to it as
// messages, runs a save job on the FileOps task and destroys the tree. The second is built on the
// same drive and started, and has to read the same values back from the file. The helpers
// therefore go in the order build, optionally start, then destroy before the next build.
class TovelBackConfigOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        build();
    }
    void TearDown() override { destroy(); }
    void build() {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    void start() {
        StdoutCapture quiet;
        // The wait is a static shared by every tree in the process, so it is zeroed for this start
        // only and then put back to 15000 for later tests.
        CSysResourceMgr::sConnectionWaitMs = 0;
        root->startSystem();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void destroy() {
        StdoutCapture quiet;
        // Tasks are stopped while the tree they belong to still exists. The null checks let this
        // run when no tree is held.
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    CTovelBackConfig& config(int n) {
        return *static_cast<CTovelBackConfig*>(root->getSystemConfig()->getCacheBackConfig(n));
    }

    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    testsupport::FrameProgramHooks mHooks;
    // Declared last, so it is destroyed first, while the drive, the hardware and the hooks still
    // exist.
    std::unique_ptr<CSysResourceMgr> root;
};

// The six settings of both configurations, set by identifier as a panel's
// sets reach the tree, saved by the FileOps task and loaded at the next
// start-up: the cycles keep -1.
TEST_F(TovelBackConfigOnTheTree, BothConfigurationsSurviveASaveAndARestart) {
    struct Setting {
        uint16_t pid;
        // Indexed by configuration number; signed, so that -1 fits beside the unsigned settings.
        int32_t values[2];
    };
    const Setting settings[] = {
        {kPIDTovelBackRecorder, {3, 0}}, {kPIDTovelBackOutput, {0, 7}},          {kPIDTovelBackAuxBus, {46, 12}},
        {kPIDTovelBackCycles, {-1, 999}}, {kPIDTovelBackPlayer, {5, -1}}, {kPIDTovelBackInput, {2, 1}},
    };
    const auto value = [](CTovelBackConfig& c, uint16_t pid) -> int32_t {
        switch (pid) {
        case kPIDTovelBackRecorder: return int32_t(c.getRecorder().get());
        case kPIDTovelBackOutput: return int32_t(c.getOutput().get());
        case kPIDTovelBackAuxBus: return int32_t(c.getAuxBus().get());
        case kPIDTovelBackCycles: return c.getCycles().get();
        case kPIDTovelBackPlayer: return int32_t(c.getPlayer().get());
        default: return int32_t(c.getInput().get());
        }
    };
    for (int n = 0; n < 2; ++n)
        for (const Setting& s : settings) {
            const CDeviceID did(kDIDSystemConfig, 0, uint32_t(n));
            CPISetData set(s.pid, did.getIDValue(), kSetCmdAbs, true);
            // Cycles is the one 16-bit signed setting. Player's -1 goes the other way, as the
            // unsigned 4294967295, and compares equal again once cast back to int32_t.
            if (s.pid == kPIDTovelBackCycles)
                set.setInt16(int16_t(s.values[n]));
            else
                set.setUInt32(uint32_t(s.values[n]));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSetParam;
            msg.mPID = s.pid;
            msg.mTargetDID = did;
            msg.mSetData = &set;
            msg.mDataType = kMsgDataSetData;
            msg.mResolveTarget = 1;
            msg.mRouteLocal = 1;
            EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
            EXPECT_EQ(value(config(n), s.pid), s.values[n]) << n << " " << s.pid;
        }

    CFileOpsManager* ops = root->getFileOpsManager();
    // This tree was built but never started, so the test sets the parameter and starts the loop
    // itself.
    ops->getSwitcherFullyOperationalParam().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());
    {
        StdoutCapture quiet;
        ASSERT_TRUE(ops->addSaveJob(4060, true));
        ops->getFileOpsTask()->wake();
        // A file may exist while its job is still running, so the wait also needs the job to be
        // gone.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (drive.exists("NV/SysConfg.nva") || drive.exists("NV/SysConfg.nvb")) && !ops->hasCurrentJob(); }));
    }
    destroy();
    const std::string file = drive.exists("NV/SysConfg.nva") ? drive.read("NV/SysConfg.nva") : drive.read("NV/SysConfg.nvb");
    // Settings equal to 0 have no line: configuration 0 lacks its output and configuration 1 its
    // recorder.
    for (const char* element :
         {"<TovelBack ID=\"0\" nType=\"obj\">\n"
          "<param name=\"TovelBackRecorder\" datatype=\"UInt32\">3</param>\n"
          "<param name=\"TovelBackAuxBus\" datatype=\"UInt32\">46</param>\n"
          "<param name=\"TovelBackCycles\" datatype=\"Int16\">-1</param>\n"
          "<param name=\"TovelBackPlayer\" datatype=\"UInt32\">5</param>\n"
          "<param name=\"TovelBackInput\" datatype=\"UInt32\">2</param>\n"
          "</TovelBack>\n",
          "<TovelBack ID=\"1\" nType=\"obj\">\n"
          "<param name=\"TovelBackOutput\" datatype=\"UInt32\">7</param>\n"
          "<param name=\"TovelBackAuxBus\" datatype=\"UInt32\">12</param>\n"
          "<param name=\"TovelBackCycles\" datatype=\"Int16\">999</param>\n"
          "<param name=\"TovelBackPlayer\" datatype=\"UInt32\">-1</param>\n"
          "<param name=\"TovelBackInput\" datatype=\"UInt32\">1</param>\n"
          "</TovelBack>\n"})
        EXPECT_NE(file.find(element), std::string::npos) << file;

    build();
    EXPECT_EQ(config(0).getCycles().get(), 0) << "before the load";
    start();
    // Not an assertion that ends the test, so after a timeout the loop below still names each
    // setting that differs.
    EXPECT_TRUE(testsupport::waitUntil([&] { return config(1).getInput().get() == 1u; }));
    for (int n = 0; n < 2; ++n)
        for (const Setting& s : settings) EXPECT_EQ(value(config(n), s.pid), s.values[n]) << n << " " << s.pid;
}

}  // namespace
