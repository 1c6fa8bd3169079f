// Cache-back in the application's tree: a panel's backup event, as the
// bytes it sends, reaches pair 1's recorder and output 1, and the panel
// reads the recorder's mode; the two cache-back configurations' settings,
// set as a panel sets them, are written to SysConfg.nv by the FileOps task
// and come back with the next program's start-up load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreTovelBack.h"
#include "stillstore/TovelBackConfig.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Output = CFrFeatureImageStoreOutput;

// Drives cache-back from a panel's side of the tree, once for live control and once for
// persistence. In the first test the tree is started, a panel is connected, and its events, gets
// and sets pass through suite hub 0 to the first channel pair, whose recorder, input and output
// are then inspected. In the second, settings delivered as messages are saved, the tree is
// destroyed, and a new one on the same temporary drive loads them. Both share the build, start and
// destroy helpers, and a tree must be destroyed before the next is built.
class TovelBackOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        build();
    }
    void TearDown() override { destroy(); }
    void build() {
        StdoutCapture quiet;
        // Assigning a new tree with reset would construct it before deleting an old one, so
        // callers destroy first and two trees never overlap.
        root.reset(new CSysResourceMgr());
    }
    void start() {
        StdoutCapture quiet;
        // Static, and so seen by later tests too: zero holds only for the duration of this start.
        CSysResourceMgr::sConnectionWaitMs = 0;
        root->startSystem();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void destroy() {
        StdoutCapture quiet;
        // Stopping the tasks comes before the reset that deletes their manager's tree; with no
        // tree held, the whole step is skipped.
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    // A panel's event as the bytes it sends, through the suite's hub.
    int32_t panelEvent(int16_t panel, const CDeviceID& target, uint16_t id) {
        uint8_t bytes[64];
        CpiEventData sent(id, target);
        const uint32_t length = sent.streamDataOut(bytes, sizeof bytes);
        CpiEventData event;
        event.streamDataIn(bytes, length);
        // The panel number is put on the rebuilt event, not on the one that was streamed out, so
        // it does not depend on the bytes carrying it.
        event.mControlPoint = uint16_t(panel);
        return root->getSuiteComm(0)->getAppEventObject(&event);
    }
    CTovelBackConfig& config(int n) {
        return *static_cast<CTovelBackConfig*>(root->getSystemConfig()->getCacheBackConfig(n));
    }

    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    // Members are destroyed in reverse order, so the tree goes before the drive and simulated
    // hardware declared above it.
    std::unique_ptr<CSysResourceMgr> root;
};

// 1292 twice from a panel: the recorder backs up and stops, output 1 shows
// the input and stays there, and the panel reads the mode through its hub;
// its own set of the mode is refused.
TEST_F(TovelBackOnTheTree, APanelsBackupEventReachesPairOnesRecorderAndOutput) {
    start();
    const int16_t panel = localpanel::connectAsEIC(*root);
    // Channel pairs are indexed from 0 here, so index 0 is pair 1 and index 1, used at the end, is
    // pair 2.
    CFrFeatureImageStoreChannelPair& pair = *root->getChannelPair(0);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(pair.getTovelBack(), nullptr);
    CImageStoreTovelBack& recorder = *pair.getTovelBack();
    CSuiteComm& hub = *root->getSuiteComm(0);
    const uint32_t did = pair.getDID().getIDValue();
    CParam* mode = hub.getAppParamObject(kPIDSSTovelBackMode, did, uint32_t(panel));
    // Compares addresses: the hub must hand the panel the recorder's own parameter, not another
    // one with an equal value.
    ASSERT_EQ(mode, &recorder.getMode());

    ASSERT_EQ(panelEvent(panel, pair.getDID(), CImageStoreTovelBack::kEventBackup), 1);
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeBackingUp);
    EXPECT_EQ(pair.getOutput(1).getOutputStatus().get(), Output::kStatusE2E);
    EXPECT_EQ(pair.getInput().getCaptureRequest(), CFrFeatureImageStoreInput::kRequestClearAndRecord);
    // The same data class serves as the request and the reply: processGetMessage fills in the
    // value that is read from it below.
    CPISetData get(kPIDSSTovelBackMode, did, kSetCmdAbs, true);
    get.mControlPoint = uint16_t(panel);
    hub.processGetMessage(&get);
    EXPECT_EQ(get.getUInt16(), CImageStoreTovelBack::kModeBackingUp);

    {
        StdoutCapture quiet;
        CPISetData set(kPIDSSTovelBackMode, did, kSetCmdAbs, true);
        set.setUInt16(CImageStoreTovelBack::kModeOff);
        set.mControlPoint = uint16_t(panel);
        // The result is not looked at; the refusal is judged by the mode staying at backing up.
        hub.processSetMessage(&set);
    }
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeBackingUp);

    // The same event toggles: the first one started the backup and this one ends it. The capture
    // request falls back to none, while the output keeps its E2E status.
    ASSERT_EQ(panelEvent(panel, pair.getDID(), CImageStoreTovelBack::kEventBackup), 1);
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeOff);
    EXPECT_EQ(pair.getOutput(1).getOutputStatus().get(), Output::kStatusE2E);
    EXPECT_EQ(pair.getInput().getCaptureRequest(), CFrFeatureImageStoreInput::kRequestNone);
    // Pair 2's recorder heard nothing.
    EXPECT_EQ(root->getChannelPair(1)->getTovelBack()->getMode().getChangeCount(), 0);
}

// The six settings of both configurations, set by identifier as a panel's
// sets reach the tree, saved by the FileOps task and loaded at the next
// start-up: the cycles keep -1.
TEST_F(TovelBackOnTheTree, BothConfigurationsSurviveASaveAndARestart) {
    struct Setting {
        uint16_t pid;
        int32_t values[2];
    };
    const Setting settings[] = {
        {kPIDTovelBackRecorder, {3, 0}}, {kPIDTovelBackOutput, {0, 7}},          {kPIDTovelBackAuxBus, {46, 12}},
        {kPIDTovelBackCycles, {-1, 999}}, {kPIDTovelBackPlayer, {5, -1}}, {kPIDTovelBackInput, {2, 1}},
    };
    // Reads through the typed getters, not through the message path, so a set is checked against
    // the configuration object itself. Input is the default case, so a new setting in the table
    // needs its own case here.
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
            // The last part of the identifier selects the configuration, so the same six parameter
            // identifiers address both.
            const CDeviceID did(kDIDSystemConfig, 0, uint32_t(n));
            CPISetData set(s.pid, did.getIDValue(), kSetCmdAbs, true);
            if (s.pid == kPIDTovelBackCycles)
                set.setInt16(int16_t(s.values[n]));
            else
                set.setUInt32(uint32_t(s.values[n]));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeSetParam;
            msg.mPID = s.pid;
            msg.mTargetDID = did;
            // The message points at the local set, which lives only for this iteration. The value
            // is checked straight after deliver returns, so it must be applied by then.
            msg.mSetData = &set;
            msg.mDataType = kMsgDataSetData;
            msg.mResolveTarget = 1;
            msg.mRouteLocal = 1;
            EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
            EXPECT_EQ(value(config(n), s.pid), s.values[n]) << n << " " << s.pid;
        }

    CFileOpsManager* ops = root->getFileOpsManager();
    // No start call precedes this in the test, so the operational parameter and the FileOps loop
    // are both set going by hand.
    ops->getSwitcherFullyOperationalParam().set(true);
    ASSERT_TRUE(ops->startFileOpsLoop());
    {
        StdoutCapture quiet;
        ASSERT_TRUE(ops->addSaveJob(4060, true));
        ops->getFileOpsTask()->wake();
        // Either of the two file names counts as saved, but only once the job has ended, so that a
        // half-written file is not read.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (drive.exists("NV/SysConfg.nva") || drive.exists("NV/SysConfg.nvb")) && !ops->hasCurrentJob(); }));
    }
    destroy();
    const std::string file = drive.exists("NV/SysConfg.nva") ? drive.read("NV/SysConfg.nva") : drive.read("NV/SysConfg.nvb");
    // Each element is matched as one string, so the order of its lines matters as well as the
    // values. Zeros are left out: output 0 is absent from the first element and recorder 0 from
    // the second. Player's unsigned 4294967295 is written as -1.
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
    // The saved value is -1, so reading 0 here shows that the new tree did not get it before start
    // was called.
    EXPECT_EQ(config(0).getCycles().get(), 0) << "before the load";
    start();
    // Waits on a single value, the last line of the second element; the loop then checks all
    // twelve, including the two zeros the file does not hold.
    EXPECT_TRUE(testsupport::waitUntil([&] { return config(1).getInput().get() == 1u; }));
    for (int n = 0; n < 2; ++n)
        for (const Setting& s : settings) EXPECT_EQ(value(config(n), s.pid), s.values[n]) << n << " " << s.pid;
}

}  // namespace
