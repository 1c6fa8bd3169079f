// The image-store link in the application: silent until the image-store
// board is bound, then the running field task's request every field, with
// the simulated store's reply back in the suite records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "frame/network/IPConfig.h"
#include "sim/FrameHardware.h"
#include "tests/support/FieldInterrupts.h"
#include "stillstore/ImageStoreLink.h"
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
    }
    const auto requests = hw.mailbox.requests();
    ASSERT_GE(requests.size(), 45u);
    for (const auto& r : requests) ASSERT_NE(r.word & 0x80000000u, 0u);
    EXPECT_EQ(requests[41].slots[5],
              "\tETH=0\tHWADDR=55:44:33:22:11:00\tIPADDR=10.1.2.3\tMASK=255.255.255.0\tGATEWAY=10.1.2.254\n");
    EXPECT_TRUE(requests[41].flagged(5));
    EXPECT_FALSE(requests[40].flagged(5));
    // The channel pairs' records at their construction values: both layers
    // of each pair are shown.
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
