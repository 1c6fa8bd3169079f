// The three still-store channel pairs in the application's tree: a panel's
// grab on an input whose output shows it, field by field, with tally's grab
// bit meanwhile; the suite profile's source-memory switch at the three
// input buses; a panel's cache-back event at pair 1's recorder; and, with
// the running field task and the simulated store, a panel's grab event
// through to the store's INPUT lines, the cached image and the output
// showing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/tally/TallyContribs.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreLink.h"
#include "stillstore/ImageStoreTovelBack.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/stillstore/StillStoreTreeFixture.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/FieldInterrupts.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Input = CFrFeatureImageStoreInput;
using Output = CFrFeatureImageStoreOutput;

using stillstoretest::panelEvent;
using stillstoretest::panelSet;

class PairsOnTheTree : public stillstoretest::StartedTree {
protected:
    // The field task's still-store and tally steps.
    uint8_t fieldAndTally() {
        root->runImageStore();
        CTallyStillStoreContrib* tally = root->getTallyMgr()->getStillStoreContrib();
        tally->fieldUpdate();
        return tally->record().bytes()[8];
    }
};

// Pair 2's output 1 shows its input; a panel's grab runs the clip's fields,
// tally's record and grab bits of pair 2 set meanwhile, and the output
// shows the stored image.
TEST_F(PairsOnTheTree, APanelsGrabRecordsTheClipWithTallysGrabBitMeanwhile) {
    const int16_t panel = localpanel::connectAsEIC(*root);
    CFrFeatureImageStoreChannelPair& p = pair(2);
    ASSERT_EQ(p.getInput().getAssignedSuite(), 0);
    Output& output = p.getOutput(1);
    ASSERT_EQ(panelSet(*root, panel, output.getDID(), kPIDStillStoreOutputStatus, Output::kStatusE2E),
              uint32_t(kIOCSuccess));
    fieldAndTally();
    ASSERT_EQ(p.getInput().getRecordStatus(), Input::kStatusMonitoring);
    const uint32_t number = p.getSharedImageItem().mItemNumber;
    CacheManager& cache = *root->getSuiteComm(0)->getCacheManager();
    ASSERT_TRUE(cache.hasImage(number));

    // Video and key captured: tally's record bit of pair 2 while recording.
    ASSERT_EQ(panelSet(*root, panel, p.getInput().getDID(), kPIDStillStoreCaptureKey, 1), uint32_t(kIOCSuccess));
    ASSERT_TRUE(p.isCapturingKey());
    const uint8_t recordBit = 1u << 1, grabBit = 1u << 5;
    EXPECT_EQ(fieldAndTally() & (recordBit | grabBit), recordBit);
    ASSERT_EQ(panelEvent(*root, panel, p.getInput().getDID(), Input::kEventGrab), 1);
    int grabbed = 0;
    for (int field = 0; field < 10 && output.getOutputStatus().get() == Output::kStatusE2E; ++field)
        if ((fieldAndTally() & (recordBit | grabBit)) == (recordBit | grabBit)) ++grabbed;
    EXPECT_GT(grabbed, 0);
    EXPECT_EQ(fieldAndTally() & (recordBit | grabBit), 0);
    EXPECT_EQ(p.getInput().getRecordStatus(), Input::kStatusIdle);
    EXPECT_EQ(output.getOutputStatus().get(), Output::kStatusOwn);
    EXPECT_EQ(output.getDisplayImage().get(), number);
    CListItemImage stored;
    ASSERT_TRUE(cache.copyImage(number, stored));
    EXPECT_EQ(stored.mG[3], 1) << "stored, mark thumb 1";
}

// The profile's source-memory switch reaches the three still-store input
// buses by their aux number, 46.
TEST_F(PairsOnTheTree, TheProfilesSourceMemorySwitchReachesTheThreeInputBuses) {
    const int16_t panel = localpanel::connectAsEIC(*root);
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on);
        CPISetData set(kPIDSourceMemoryEnabled, root->getSuiteProfile(0)->getDID().getIDValue(), kSetCmdAbs, true);
        set.setBool(on);
        set.mControlPoint = uint16_t(panel);
        {
            StdoutCapture out;
            EXPECT_EQ(root->getSuiteComm(0)->processSetMessage(&set), uint32_t(kIOCSuccess));
            EXPECT_EQ(out.text().find("un-supported"), std::string::npos) << out.text();
        }
        ASSERT_EQ(root->getSuiteProfile(0)->getSourceMemoryEnabled().get(), on);
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(pair(n).getInputBus()->getFillListFollow(), on) << n;
    }
}

// 1292 twice from a panel, as the bytes it sends: pair 1's cache-back
// recorder backs up and stops, output 1 shows the input and stays there,
// and the panel reads the mode through its hub; its own set of the mode is
// refused.
TEST_F(PairsOnTheTree, APanelsBackupEventReachesPairOnesRecorderAndOutput) {
    const int16_t panel = localpanel::connectAsEIC(*root);
    CFrFeatureImageStoreChannelPair& p = pair(1);
    ASSERT_NE(p.getTovelBack(), nullptr);
    CImageStoreTovelBack& recorder = *p.getTovelBack();
    CSuiteComm& hub = *root->getSuiteComm(0);
    const uint32_t did = p.getDID().getIDValue();
    ASSERT_EQ(hub.getAppParamObject(kPIDSSTovelBackMode, did, uint32_t(panel)), &recorder.getMode());

    ASSERT_EQ(panelEvent(*root, panel, p.getDID(), CImageStoreTovelBack::kEventBackup), 1);
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeBackingUp);
    EXPECT_EQ(p.getOutput(1).getOutputStatus().get(), Output::kStatusE2E);
    EXPECT_EQ(p.getInput().getCaptureRequest(), Input::kRequestClearAndRecord);
    CPISetData get(kPIDSSTovelBackMode, did, kSetCmdAbs, true);
    get.mControlPoint = uint16_t(panel);
    hub.processGetMessage(&get);
    EXPECT_EQ(get.getUInt16(), CImageStoreTovelBack::kModeBackingUp);
    {
        StdoutCapture quiet;
        panelSet(*root, panel, p.getDID(), kPIDSSTovelBackMode, CImageStoreTovelBack::kModeOff);
    }
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeBackingUp);

    ASSERT_EQ(panelEvent(*root, panel, p.getDID(), CImageStoreTovelBack::kEventBackup), 1);
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeOff);
    EXPECT_EQ(p.getOutput(1).getOutputStatus().get(), Output::kStatusE2E);
    EXPECT_EQ(p.getInput().getCaptureRequest(), Input::kRequestNone);
    EXPECT_EQ(pair(2).getTovelBack()->getMode().getChangeCount(), 0) << "pair 2's heard nothing";
}

// The INPUT line of pair 1's slot with its label's image and field; false
// without one.
bool inputLabel(const std::string& slot, unsigned& image, unsigned& field) {
    const size_t at = slot.find("\tINPUT=odd\tLABEL=");
    return at != std::string::npos && std::sscanf(slot.c_str() + at, "\tINPUT=odd\tLABEL=%*d:%u:%u", &image, &field) == 2;
}

// The running frame with the simulated store: a panel's grab event, as the
// bytes it sends, reaches the store as INPUT lines for the clip's fields,
// the image is cached and the E2E output shows it.
TEST(PairsInTheRunningFrame, APanelsGrabReachesTheStoreAndTheOutputShowsTheImage) {
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    hw.install();
    testsupport::freshChassisMemory(hw);
    hw.genlock.setReference(true, true, 4);  // 1080i 60
    for (bool tms : {false, true, true, false, false, false, false, true, true, false})  // boots the store
        hw.jtag.tap.clock(tms, false);
    ASSERT_TRUE(hw.mailbox.booted());
    hw.mailbox.setResponder([](const sim::ImageStoreMailbox::Request&) { return std::string(); });
    CFiImageStoreIO::createImages();
    CFiImageStoreIO* io = CFiImageStoreIO::instance();
    io->init(sim::ImageStoreMailbox::kBase);
    io->enableTransfer(true);

    {
        StdoutCapture out;
        testsupport::FieldInterrupts interrupts;
        CStartupObject startup(0, nullptr);
        startup.startApplication();
        CSysResourceMgr& root = *startup.getResourceMgr();
        CFrFeatureImageStoreChannelPair& pair = *root.getChannelPair(0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pair.getInput().getAssignedSuite() == 0; }, 60000));
        const int16_t panel = localpanel::connectAsEIC(root);
        Output& output = pair.getOutput(1);
        ASSERT_EQ(panelSet(root, panel, output.getDID(), kPIDStillStoreOutputStatus, Output::kStatusE2E),
                  uint32_t(kIOCSuccess));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return pair.getInput().getRecordStatus() == Input::kStatusMonitoring; }, 60000));
        const size_t before = hw.mailbox.requests().size();
        ASSERT_EQ(panelEvent(root, panel, pair.getInput().getDID(), Input::kEventGrab), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return output.getOutputStatus().get() == Output::kStatusOwn; },
                                           60000));
        const uint32_t number = output.getDisplayImage().get();
        ASSERT_NE(number, 0u);
        CListItemImage stored;
        ASSERT_TRUE(root.getSuiteComm(0)->getCacheManager()->copyImage(number, stored));
        // The store was told to record the image's fields 1 and 2 (the clip
        // length of an interlaced standard).
        const std::vector<sim::ImageStoreMailbox::Request> requests = hw.mailbox.requests();
        std::vector<unsigned> fields;
        for (size_t r = before; r < requests.size(); ++r) {
            unsigned image = 0, field = 0;
            if (inputLabel(requests[r].slots[0], image, field) && image == number) fields.push_back(field);
        }
        EXPECT_NE(std::find(fields.begin(), fields.end(), 1u), fields.end());
        EXPECT_NE(std::find(fields.begin(), fields.end(), 2u), fields.end());
        // The output's layer line shows it.
        const std::string label = "\tLABEL=1:" + std::string(4 - std::to_string(number).size(), '0') +
                                  std::to_string(number) + ":";
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return hw.mailbox.requests().back().slots[0].find(label) != std::string::npos; }, 60000));
    }
    io->enableTransfer(false);
}

}  // namespace
