// The image-store link in the application: silent until the image-store
// board is bound, then the running field task's request every field, with
// the simulated store's reply back in the suite records, and the outputs'
// layer lines as the store decodes them: an output showing nothing for three
// fields, then a panel's image played.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "frame/network/IPConfig.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreLink.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/FieldInterrupts.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

uint32_t address(int a, int b, int c, int d) {
    const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);  // network order
    return v;
}

void bootTheStore(sim::FrameHardware& hw) {
    for (bool tms : {false, true, true, false, false, false, false, true, true, false})  // an IR scan
        hw.jtag.tap.clock(tms, false);
}

// A layer line of pair 1's slot (the output's, "odd" or "even"), empty when
// the slot has none.
std::string layerLine(const std::string& slot, const char* output) {
    const std::string end = std::string("\tOUTPUT=") + output + "\n";
    const size_t at = slot.find(end);
    if (at == std::string::npos) return "";
    const size_t start = slot.rfind('\n', at) + 1;
    return slot.substr(start, at + end.size() - 1 - start);
}

// The image and field of a layer line's label; false without one.
bool labelOf(const std::string& line, unsigned& image, unsigned& field) {
    const size_t at = line.find("\tLABEL=");
    return at != std::string::npos && std::sscanf(line.c_str() + at, "\tLABEL=%*d:%u:%u", &image, &field) == 2;
}

const char kReply[] =
    "SUITE=1\nITEM=77\nPOS=270\nLEN=1080\nSTD=1080i\nPARTS=videokey\nDESC=from the store\tSTATUS=202\n";

TEST(ImageStoreLinkTree, TheFieldTaskTalksToTheBoundStoreEveryField) {
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    hw.install();
    testsupport::freshChassisMemory(hw);
    CIPConfig network(1);
    network.saveIPAddress(address(10, 1, 2, 3));
    network.saveGateway(address(10, 1, 2, 254));
    network.saveSubnetMask(address(255, 255, 255, 0));
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    CImageStoreIPStore().saveMACAddress(mac);
    hw.genlock.setReference(true, true, 4);  // 1080i 60
    bootTheStore(hw);
    ASSERT_TRUE(hw.mailbox.booted());
    hw.mailbox.setResponder([](const sim::ImageStoreMailbox::Request&) { return std::string(kReply); });

    // Before the board: nothing is written, the counter stands.
    CImageStoreLink& link = CImageStoreLink::instance();
    EXPECT_FALSE(link.isReady());
    link.writeField();
    link.readField();
    EXPECT_EQ(link.state().mFieldCounter, 0u);

    // The board's IO object hands over to the link, which sets itself up.
    CFiImageStoreIO::createImages();
    CFiImageStoreIO* io = CFiImageStoreIO::instance();
    io->init(sim::ImageStoreMailbox::kBase);
    io->enableTransfer(true);
    EXPECT_TRUE(link.isReady());
    EXPECT_EQ(hw.mailbox.postCount(), 0u);

    // The first posts, taken before the playing adds more.
    std::vector<sim::ImageStoreMailbox::Request> requests;
    {
        testsupport::StdoutCapture out;
        testsupport::FieldInterrupts interrupts;
        CStartupObject startup(0, nullptr);
        startup.startApplication();
        // One post per field; the network line goes out on the 42nd.
        ASSERT_TRUE(testsupport::waitUntil([&] { return hw.mailbox.postCount() >= 45; }, 60000));
        const uint32_t fields = gFieldCount.load();
        const uint64_t posts = hw.mailbox.postCount();
        ASSERT_TRUE(testsupport::waitUntil([&] { return gFieldCount.load() >= fields + 20; }, 60000));
        const uint32_t moreFields = gFieldCount.load() - fields;
        const uint64_t morePosts = hw.mailbox.postCount() - posts;
        EXPECT_LE(morePosts, moreFields + 1u);
        EXPECT_GE(morePosts + 1u, moreFields);

        // Each output shows nothing: its line, with the unloaded colour,
        // goes out at ages 1, 2 and 3 and leaves the text in the fourth field.
        requests = hw.mailbox.requests();
        const std::string nothing =
            "\tFMT=1080i\tLABEL=1:0000:0000:v\tPOS=tlbr[0000,0000,0540,1920]px\tCROP=tlbr[0000,0000,0540,1920]px"
            "\tMASK=ycbcr(128,640,512)10bit\tBDR=ycbcr(512,512,512)10bit\tOUTPUT=";
        for (size_t field = 0; field < 3; ++field) {
            EXPECT_EQ(layerLine(requests[field].slots[0], "odd"), nothing + "odd") << field;
            EXPECT_EQ(layerLine(requests[field].slots[2], "even"), nothing + "even") << field;
        }
        EXPECT_EQ(requests[3].slots[0], "\n\n\n\n\tEND\n");
        EXPECT_EQ(requests[3].slots[2], "\n\n\n\n\tEND\n");

        // A panel loads a cached clip on pair 1's output 2 and plays it.
        CSysResourceMgr& root = *startup.getResourceMgr();
        const int16_t panel = localpanel::connectAsEIC(root);
        CListItemImage clip(3, 60);
        clip.mItemNumber = 7;
        clip.mG[0] = 200;
        clip.mG[1] = 4;
        clip.mG[2] = 200;
        clip.mValueD = 0;
        ASSERT_TRUE(root.getSuiteComm(0)->getCacheManager()->addImage(&clip));
        const CFrFeatureImageStoreOutput& output = root.getChannelPair(0)->getOutput(2);
        const auto panelSet = [&](uint16_t pid, uint32_t value) {
            CPISetData set(pid, output.getDID().getIDValue(), kSetCmdAbs, true);
            set.setUInt32(value);
            set.mControlPoint = uint16_t(panel);
            return root.getSuiteComm(0)->processSetMessage(&set);
        };
        ASSERT_EQ(panelSet(kPIDStillStoreDisplayImageID, 7), uint32_t(kIOCSuccess));
        const auto lastLine = [&] { return layerLine(hw.mailbox.requests().back().slots[0], "even"); };
        unsigned image = 0, field = 0;
        ASSERT_TRUE(testsupport::waitUntil([&] { return labelOf(lastLine(), image, field) && image == 7; }, 60000));
        EXPECT_EQ(lastLine(),
                  "\tFMT=1080i\tLABEL=1:0007:0004:v\tPOS=tlbr[0000,0000,0540,1920]px\tCROP=tlbr[0000,0000,0540,1920]px"
                  "\tMASK=ycbcr(064,512,512)10bit\tBDR=ycbcr(512,512,512)10bit\tOUTPUT=even");
        ASSERT_EQ(panelSet(kPIDStillStoreSpeed, 100), uint32_t(kIOCSuccess));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return labelOf(lastLine(), image, field) && image == 7 && field >= 20; }, 60000))
            << lastLine();
    }

    ASSERT_GE(requests.size(), 45u);
    for (const auto& r : requests) ASSERT_NE(r.word & 0x80000000u, 0u);
    EXPECT_EQ(requests[41].slots[5],
              "\tETH=0\tHWADDR=55:44:33:22:11:00\tIPADDR=10.1.2.3\tMASK=255.255.255.0\tGATEWAY=10.1.2.254\n");
    EXPECT_TRUE(requests[41].flagged(5));
    EXPECT_FALSE(requests[40].flagged(5));
    // Every pair's slot is flagged: its input record is at age 0.
    EXPECT_EQ(requests[0].mask, 0x0Eu);
    EXPECT_GE(hw.mailbox.acknowledgeClears(), requests.size());

    // The cache managers took the reply and reset their records each field;
    // read once more, it stands in the record as the store left it.
    link.readField();
    const CEssenceJob& job = link.suiteRecord(0).mJob;
    EXPECT_EQ(job.getKey(), 77u);
    EXPECT_EQ(job.mStatus, 202);
    EXPECT_EQ(job.mVideoStandard, 3);
    EXPECT_EQ(job.mNumberE, 1);
    EXPECT_FLOAT_EQ(job.mProgress, 25.0f);
    EXPECT_EQ(job.getDescription(), "from the store");

    // The board's image is not carried over the mailbox: the store's reply
    // stays where the store left it.
    const uint32_t replyLength = hw.mailbox.word(sim::ImageStoreMailbox::kReplyLength);
    ASSERT_EQ(replyLength, sizeof kReply - 1);
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    EXPECT_EQ(hw.mailbox.word(sim::ImageStoreMailbox::kReplyLength), replyLength);
    io->enableTransfer(false);
}

}  // namespace
