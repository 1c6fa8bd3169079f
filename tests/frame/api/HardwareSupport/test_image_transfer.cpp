// Transfer images on the simulated frame: windows opened through handles
// reach the boards once per field, by one DMA chain or by programmed copies.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/DMAControl.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kBoardAddress = 0xA0800208;
// Images and services of the tests' own: the program's images (made once
// for the program by an earlier chassis of this process) keep theirs.
constexpr int kHostIfService = 55;
constexpr int kStoreService = 56;
constexpr int kSetDefService = 57;

// The image listing's lines, in order of creation.
std::vector<std::string> imageListing() {
    std::vector<std::string> lines;
    char line[160];
    for (bool more = CFPGA_IOServices::firstImageLine(line, sizeof line); more;
         more = CFPGA_IOServices::nextImageLine(line, sizeof line))
        lines.push_back(line);
    return lines;
}

// The DMA listing's entries (text, lines), in order of creation.
std::vector<std::pair<std::string, int>> dmaListing() {
    std::vector<std::pair<std::string, int>> entries;
    char text[256];
    int lines = 0;
    for (bool more = CFPGA_IOServices::firstDMALine(text, sizeof text, lines); more;
         more = CFPGA_IOServices::nextDMALine(text, sizeof text, lines))
        entries.emplace_back(text, lines);
    return entries;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The frame's hardware with the chassis's PCI set-up done.
struct Transfer : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<CCorvantaChassis> chassis;
    void SetUp() override {
        hw.install();
        CCorvantaChassis::sNoBoardImages = true;  // these tests make their own
        chassis.reset(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
        ASSERT_TRUE(CFPGA_IOServices::isDMAEnabled(kAfterVerticalBlanking));
    }
    void pciSetUp() {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(chassis->initPCIDevices());
    }
    // A 12-byte image on service kHostIfService key 0 holding 1, 2, ... 12.
    uint8_t* hostIfImage(const char* name) {
        EXPECT_TRUE(CFPGA_IOServices::createTransferImage(name, 12, 0, kAfterVerticalBlanking));
        EXPECT_TRUE(CFPGA_IOServices::bindTransferImageToService(name, kHostIfService, 0, 12, 0, 0));
        CFPGA_IOServices handle;
        uint8_t* window = nullptr;
        uint16_t size = 0;
        handle.openImagePtr(kHostIfService, 0, window, size);
        EXPECT_EQ(size, 12);
        if (!window) return nullptr;
        for (int i = 0; i < 12; ++i) EXPECT_EQ(window[i], 0);  // a fresh image is all zeros
        for (int i = 0; i < 12; ++i) window[i] = static_cast<uint8_t>(i + 1);
        return window;  // valid after the handle is closed
    }
    void expectWindowHolds(uint8_t first) {
        for (uint32_t i = 0; i < 6; ++i) {
            uint16_t expected = static_cast<uint16_t>((first + 2 * i) | ((first + 2 * i + 1) << 8));
            EXPECT_EQ(hw.slots.word(kBoardAddress + 2 * i), expected) << i;
        }
    }
};

TEST_F(Transfer, OneChainPerFieldThenProgrammedCopiesWithDMAOff) {
    pciSetUp();
    uint8_t* window = hostIfImage("TestA_HostIf");
    ASSERT_NE(window, nullptr);
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    EXPECT_EQ(hw.plx.chainsRun(), 0);  // never enabled: nothing sent
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestA_HostIf", kBoardAddress, true));

    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_TRUE(hw.plx.waitForChains(1, 5000));
    expectWindowHolds(1);
    auto chain = hw.plx.chainLog();
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].localAddress, kBoardAddress);
    EXPECT_EQ(chain[0].size, 12u);
    EXPECT_EQ(chain[0].next & 3u, 3u);
    EXPECT_NE(hw.plx.reg(0x68) & (1u << 21), 0u);  // done interrupt active
    EXPECT_EQ(hw.plx.faults(), 0);

    // With DMA off: ascending 16-bit writes on the field task.
    ASSERT_TRUE(CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, false));
    for (int i = 0; i < 12; ++i) window[i] = static_cast<uint8_t>(i + 0x21);
    hw.bus.setLogging(true);
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    hw.bus.setLogging(false);
    expectWindowHolds(0x21);
    auto log = hw.bus.log();
    ASSERT_EQ(log.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(log[i].isWrite);
        EXPECT_EQ(log[i].width, 16);
        EXPECT_EQ(log[i].address, kBoardAddress + 2 * i);
    }
    EXPECT_EQ(hw.plx.chainsRun(), 1);

    // Suspended: neither path.
    CFPGA_IOServices::setTransferSuspend(true);
    EXPECT_FALSE(CFPGA_IOServices::transfersEnabled());
    window[0] = 0x77;
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    EXPECT_EQ(hw.slots.word(kBoardAddress) & 0xFF, 0x21);
    CFPGA_IOServices::setTransferSuspend(false);
    // A stray resume is no credit against the next suspend.
    CFPGA_IOServices::setTransferSuspend(false);
    CFPGA_IOServices::setTransferSuspend(true);
    EXPECT_FALSE(CFPGA_IOServices::transfersEnabled());
    CFPGA_IOServices::setTransferSuspend(false);

    // The listing ends with the image, the last made, and its count of two
    // transfers.
    const std::vector<std::string> listing = imageListing();
    ASSERT_FALSE(listing.empty());
    EXPECT_NE(listing.back().find("0xa0800208 0x00000000 0x000c 0x0002 After    true    TestA_HostIf\n"),
              std::string::npos)
        << listing.back();
}

TEST_F(Transfer, BusyChannelAndEmptyChainsReportAsTheyShould) {
    pciSetUp();
    testsupport::StdoutCapture out;
    for (int field = 0; field < 5; ++field) CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_NE(hostIfImage("TestB_HostIf"), nullptr);
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestB_HostIf", kBoardAddress, true));
    hw.plx.setStalled(true);
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);  // starts, then stalls
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    hw.plx.setStalled(false);
    ASSERT_TRUE(hw.plx.waitForChains(1, 5000));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestB_HostIf", 0, false));
    for (int field = 0; field < 5; ++field) CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    std::string text = out.text();
    EXPECT_EQ(count(text, "CFPGA_IOServices::transferImages: DMA already running\n"), 1u) << text;
    // Once before the chain ran, once after: not once per field.
    EXPECT_EQ(count(text, "CFPGA_IOServices::transferImages: No enabled descriptors\n"), 2u) << text;
    EXPECT_EQ(hw.plx.chainsRun(), 1);
    expectWindowHolds(1);
}

// Without the bridge the DMA control never initialises: no copies, no
// register access, and one report however many fields pass.
TEST_F(Transfer, NoBridgeTransfersNothingAndReportsOnce) {
    hw.pci.setPresent(&hw.plx, false);
    ASSERT_NE(hostIfImage("TestC_HostIf"), nullptr);
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestC_HostIf", kBoardAddress, true));
    testsupport::StdoutCapture out;
    hw.bus.setLogging(true);
    for (int field = 0; field < 5; ++field) CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    hw.bus.setLogging(false);
    std::string text = out.text();
    EXPECT_EQ(count(text, "setupPLX() failed"), 1u) << text;
    EXPECT_EQ(count(text, "PLX setup could not find PLX bridge"), 1u) << text;
    EXPECT_TRUE(hw.bus.log().empty());
    EXPECT_EQ(hw.slots.word(kBoardAddress), 0);
}

TEST_F(Transfer, HandlesCountOnceAndStayOnTheirInstance) {
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("TestStore", 8192, 0, kAfterVerticalBlanking));
    ASSERT_TRUE(CFPGA_IOServices::bindTransferImageToService("TestStore", kStoreService, 0, 8192, 0, 0));
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("TestSetDef", 192, 0, kAfterVerticalBlanking));
    ASSERT_TRUE(CFPGA_IOServices::bindTransferImageToService("TestSetDef", kSetDefService, 0, 192, 0, 0));
    CFPGA_IOServices one, two;
    uint8_t *p1 = nullptr, *p2 = nullptr, *again = nullptr;
    uint16_t s1 = 0, s2 = 0, sAgain = 0;
    one.openImagePtr(kStoreService, 0, p1, s1);
    one.openImagePtr(kStoreService, 0, again, sAgain);  // the same instance: no second count
    two.openImagePtr(kStoreService, 0, p2, s2);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1, again);
    EXPECT_EQ(s1, 8192);
    EXPECT_TRUE(one.close());
    EXPECT_FALSE(one.close());
    EXPECT_TRUE(two.close());  // the instance still counted the second handle

    struct Case {
        int service;
        uint16_t key;
        const char* text;
    } cases[] = {
        {kStoreService, 0,
         "CFPGA_IOServices::openImagePtr: Opening with a different service than was specifed in \"open\""},
        {kSetDefService, 1,
         "CFPGA_IOServices::openImagePtr: Opening with a different instance than was specifed in \"open\""},
    };
    CFPGA_IOServices held;
    uint8_t* p = nullptr;
    uint16_t s = 0;
    held.openImagePtr(kSetDefService, 0, p, s);
    ASSERT_EQ(s, 192);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::StdoutCapture out;
        p = reinterpret_cast<uint8_t*>(1);
        s = 1;
        held.openImagePtr(c.service, c.key, p, s);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(s, 0);
        EXPECT_NE(out.text().find(c.text), std::string::npos);
    }

    struct Bad {
        const char* what;
        bool (*call)();
        const char* text;
    } bad[] = {
        {"service 58", [] { return CFPGA_IOServices::bindTransferImageToService("TestStore", 58, 0, 1, 0, 0); },
         "CFPGA_IOServices::bindTransferImageToService: Out of range"},
        {"key 0xFFFF",
         [] { return CFPGA_IOServices::bindTransferImageToService("TestStore", kStoreService, 0xFFFF, 1, 0, 0); },
         "CFPGA_IOServices::bindTransferImageToService: Illegal service selector key for service 56\n"},
        {"unknown image",
         [] { return CFPGA_IOServices::bindTransferImageToService("Nothing", kStoreService, 1, 1, 0, 0); },
         "CFPGA_IOServices::bindTransferImageToService: The \"Nothing\" image could not be found\n"},
        {"duplicate name", [] { return CFPGA_IOServices::createTransferImage("TestStore", 4, 0, 2); },
         "CFPGA_IOServices::createTransferImage: A \"TestStore\" image already exists\n"},
        {"no name", [] { return CFPGA_IOServices::createTransferImage("", 4, 0, 2); },
         "CFPGA_IOServices::createTransferImage: You must specify an image name"},
        {"DMA on another phase", [] { return CFPGA_IOServices::setDMAEnable(1, true); },
         "DMA supported for kAfterVerticalBlanking only (specified phase = 0x01)\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        testsupport::StdoutCapture out;
        EXPECT_FALSE(b.call());
        EXPECT_NE(out.text().find(b.text), std::string::npos);
    }
    CFPGA_IOServices fresh;
    fresh.openImagePtr(kStoreService, 0xFFFF, p, s);
    EXPECT_EQ(p, nullptr);
    // The first image is unchanged by the failed duplicate.
    fresh.openImagePtr(kStoreService, 0, p, s);
    EXPECT_EQ(s, 8192);
}

TEST_F(Transfer, SizesAndSecondAddressesInBothPaths) {
    pciSetUp();
    ASSERT_NE(hostIfImage("TestD_HostIf"), nullptr);
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestD_HostIf", kBoardAddress, true));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageSecondAddr("TestD_HostIf", kBoardAddress + 0x20000, true));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageSize("TestD_HostIf", 7));  // odd: six bytes go
    EXPECT_FALSE(CFPGA_IOServices::setTransferImageSize("Nothing", 7));
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_TRUE(hw.plx.waitForChains(1, 5000));
    auto chain = hw.plx.chainLog();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].size, 6u);
    EXPECT_EQ(chain[1].localAddress, kBoardAddress + 0x20000);
    EXPECT_EQ(hw.slots.word(kBoardAddress + 0x20000 + 4), 0x0605);
    EXPECT_EQ(hw.slots.word(kBoardAddress + 0x20000 + 6), 0);

    // The end-of-field phase always takes the programmed path; a size above
    // the image's is the image's.
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("EndOfFieldImage", 4, 0, kEndOfField));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("EndOfFieldImage", kBoardAddress + 0x100, true));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageSize("EndOfFieldImage", 100));
    hw.bus.setLogging(true);
    CFPGA_IOServices::transferImages(kEndOfField);
    hw.bus.setLogging(false);
    EXPECT_EQ(hw.bus.log().size(), 2u);
    EXPECT_EQ(hw.plx.chainsRun(), 1);

    // The listing ends with the two images, in the order they were made.
    const auto dma = dmaListing();
    ASSERT_GE(dma.size(), 2u);
    const auto& second = dma[dma.size() - 2];
    EXPECT_EQ(second.second, 2);
    EXPECT_NE(second.first.find("-> 0xa0820208 0x0006  0x0001 After    T  TestD_HostIf\n"), std::string::npos)
        << second.first;
    EXPECT_NE(dma.back().first.find("EndOfFieldImage\n"), std::string::npos) << dma.back().first;
    // Without a buffer the walk still counts each entry's lines.
    char text[256];
    int lines = 0;
    ASSERT_TRUE(CFPGA_IOServices::firstDMALine(text, sizeof text, lines));
    size_t entries = 1;
    while (CFPGA_IOServices::nextDMALine(nullptr, 0, lines)) ++entries;
    EXPECT_EQ(entries, dma.size());
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(CFPGA_IOServices::phaseLabel(5), "unkn( 5)");
    EXPECT_EQ(CFPGA_IOServices::phaseLabel(16), "");
}

// The chain is kept from field to field: each change between two fields is
// in the next field's chain, and an unchanged field sends the same chain.
TEST_F(Transfer, EachChangeBetweenFieldsReachesTheNextChain) {
    pciSetUp();
    ASSERT_NE(hostIfImage("TestF_HostIf"), nullptr);
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("TestF_Other", 8, 0, kAfterVerticalBlanking));
    int chains = 0;
    // One field; the chain it ran as (local address, size) pairs.
    auto field = [&] {
        CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        if (!hw.plx.waitForChains(++chains, 5000)) return runs;
        for (const auto& run : hw.plx.chainLog()) runs.emplace_back(run.localAddress, run.size);
        return runs;
    };
    using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestF_HostIf", kBoardAddress, true));
    EXPECT_EQ(field(), (Runs{{kBoardAddress, 12}}));
    EXPECT_EQ(field(), (Runs{{kBoardAddress, 12}}));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageSize("TestF_HostIf", 8));
    EXPECT_EQ(field(), (Runs{{kBoardAddress, 8}}));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestF_HostIf", kBoardAddress + 0x40, true));
    EXPECT_EQ(field(), (Runs{{kBoardAddress + 0x40, 8}}));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestF_Other", kBoardAddress + 0x80, true));
    EXPECT_EQ(field(), (Runs{{kBoardAddress + 0x40, 8}, {kBoardAddress + 0x80, 8}}));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageSecondAddr("TestF_HostIf", kBoardAddress + 0x20000, true));
    EXPECT_EQ(field(), (Runs{{kBoardAddress + 0x40, 8}, {kBoardAddress + 0x80, 8}, {kBoardAddress + 0x20000, 8}}));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestF_HostIf", 0, false));
    EXPECT_EQ(field(), (Runs{{kBoardAddress + 0x80, 8}, {kBoardAddress + 0x20000, 8}}));
    // Enabled again, it goes last.
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("TestF_HostIf", kBoardAddress, true));
    EXPECT_EQ(field(), (Runs{{kBoardAddress + 0x80, 8}, {kBoardAddress + 0x20000, 8}, {kBoardAddress, 8}}));
    EXPECT_EQ(hw.plx.faults(), 0);
    expectWindowHolds(1);
}

// A register set's run of opens and closes holds the registry once: its
// thread's calls go on inside the (nested) hold, another thread's wait for
// its end.
TEST_F(Transfer, ARegistryHoldServesItsThreadAndHoldsOthersOff) {
    constexpr uint16_t kKey = 3;
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("TestHeldStore", 64, 0, kAfterVerticalBlanking));
    ASSERT_TRUE(CFPGA_IOServices::bindTransferImageToService("TestHeldStore", kStoreService, kKey, 64, 0, 0));
    CFPGA_IOServices::beginRegistryHold();
    CFPGA_IOServices::beginRegistryHold();
    CFPGA_IOServices handle;
    uint8_t* window = nullptr;
    uint16_t size = 0;
    handle.openImagePtr(kStoreService, kKey, window, size);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(size, 64);

    std::atomic<int> otherId{0};
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        otherId = testsupport::currentThreadId();
        EXPECT_TRUE(CFPGA_IOServices::hasInstance(kStoreService, kKey));
        otherDone = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return otherId.load() != 0; }));
    ASSERT_TRUE(testsupport::waitUntilBlocked(otherId.load()));
    EXPECT_FALSE(otherDone.load());
    CFPGA_IOServices::endRegistryHold();  // the inner hold: still held
    EXPECT_TRUE(handle.close());
    EXPECT_FALSE(handle.close());
    EXPECT_FALSE(otherDone.load());
    CFPGA_IOServices::endRegistryHold();
    const bool released = testsupport::waitUntil([&] { return otherDone.load(); });
    EXPECT_TRUE(released) << "the outer end released the registry";
    if (released) {
        other.join();
    } else {
        other.detach();
        return;
    }
    // An end without a hold changes nothing: the registry is still free.
    CFPGA_IOServices::endRegistryHold();
    otherDone = false;
    std::thread again([&] {
        EXPECT_TRUE(CFPGA_IOServices::hasInstance(kStoreService, kKey));
        otherDone = true;
    });
    if (testsupport::waitUntil([&] { return otherDone.load(); })) {
        again.join();
    } else {
        ADD_FAILURE() << "a stray end left the registry held";
        again.detach();
    }
}

// Console threads create and enable images while the field task transfers:
// the field task walks the image list without the registry lock.
using ImageTransferThreads = Transfer;
TEST_F(ImageTransferThreads, CreatedWhileFieldsRun) {
    pciSetUp();
    constexpr int kImages = 200;
    std::atomic<bool> done{false};
    std::thread console([&] {
        for (int i = 0; i < kImages; ++i) {
            std::string name = "ConsoleImage" + std::to_string(i);
            CFPGA_IOServices::createTransferImage(name, 16, 0, kAfterVerticalBlanking);
            CFPGA_IOServices::bindTransferImageToService(name, 30, static_cast<uint16_t>(i), 16, 0, 0);
            CFPGA_IOServices handle;
            uint8_t* window = nullptr;
            uint16_t size = 0;
            handle.openImagePtr(30, static_cast<uint16_t>(i), window, size);
            if (window) window[0] = static_cast<uint8_t>(i + 1);
            CFPGA_IOServices::setTransferImageAttributes(name, 0xA0841000 + 16u * i, true);
        }
        done = true;
    });
    CDMAControl* control = CFPGA_IOServices::getDMAControl();
    testsupport::StdoutCapture quiet;
    int fields = 0;
    while (!done || fields < 2) {
        CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !control->isRunning(); }));
        ++fields;
    }
    console.join();
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !control->isRunning(); }));
    for (int i = 0; i < kImages; ++i) EXPECT_EQ(hw.slots.word(0xA0841000 + 16u * i), i + 1) << i;
    EXPECT_EQ(hw.plx.faults(), 0);
}

}  // namespace
