// The DMA registers of the update program: a set-up that looks for no
// bridge and points the registers at words of the program, once; nothing of
// it on the bus or in PCI configuration space; a wait for a transfer that no
// engine ends gives up after dma_wait_ms.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/DMAControl.h"
#include "platform/pci.h"
#include "sim/FrameHardware.h"
#include "tests/support/CountingPci.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::CountingPci;

// The channel command/status register's done bit.
constexpr uint8_t kCsrDone = 1u << 4;

struct NoBridge : ::testing::Test {
    sim::FrameHardware hw;
    CountingPci pci;
    void SetUp() override {
        hw.install();
        platform::installPciConfigSpace(&pci);
        CPLX9056DMAHWControl::forgetBridge();
        CPLX9056DMAHWControl::sNoBridge = true;
        hw.bus.setLogging(true);
    }
    void TearDown() override {
        hw.bus.setLogging(false);
        CPLX9056DMAHWControl::sNoBridge = false;
        CPLX9056DMAHWControl::forgetBridge();
        platform::installPciConfigSpace(nullptr);
    }
};

TEST_F(NoBridge, SetUpSucceedsOnceOnWordsThatKeepWhatIsWritten) {
    testsupport::StdoutCapture out;
    CPLX9056DMAHWControl bridge;
    ASSERT_TRUE(bridge.DMAHWControlSetup());
    EXPECT_EQ(CPLX9056DMAHWControl::registerBase(), 0xFFFFFFFFu);
    EXPECT_EQ(CPLX9056DMAHWControl::registerValue(CPLX9056DMAHWControl::kIntcsr), 0x0F000180u);
    for (uint32_t offset : {0x80u, 0x84u, 0x88u, 0x8Cu, 0x90u, 0x94u, 0x98u, 0x9Cu, 0xA0u, 0xA4u, 0xA8u, 0xA9u})
        EXPECT_EQ(CPLX9056DMAHWControl::registerValue(offset), 0u) << std::hex << offset;

    CPLX9056DMAControl control(0);
    ASSERT_TRUE(control.init());  // the channel's mode, dual address and priority
    EXPECT_EQ(CPLX9056DMAHWControl::registerValue(0x80), CPLX9056DMAHWControl::kChannelMode);
    bridge.startChain(0, 0x12340);
    EXPECT_EQ(CPLX9056DMAHWControl::registerValue(0x90), 0x12341u);
    EXPECT_EQ(CPLX9056DMAHWControl::registerValue(0xA8), 3u);
    // A second set-up finds it done: the words keep their values.
    ASSERT_TRUE(CPLX9056DMAHWControl().DMAHWControlSetup());
    EXPECT_EQ(CPLX9056DMAHWControl::registerValue(0x90), 0x12341u);
    EXPECT_TRUE(control.isRunning());  // no engine ever sets the done bit

    const std::string text = out.text();
    EXPECT_EQ(text.find("setupPLX() failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("PLX setup could not"), std::string::npos) << text;
    EXPECT_EQ(pci.calls, 0);
    EXPECT_TRUE(hw.bus.log().empty()) << hw.bus.log().size() << " bus accesses";
    EXPECT_EQ(hw.plx.chainsRun(), 0);
}

TEST_F(NoBridge, AWaitForATransferGivesUpAfterTheSetting) {
    testsupport::SettingsGuard wait{{"dma_wait_ms", "150"}};
    CPLX9056DMAControl control(0);
    ASSERT_TRUE(control.init());
    testsupport::StdoutCapture out;
    std::atomic<long> waited{-1};
    std::thread stopper([&] {
        const auto start = std::chrono::steady_clock::now();
        control.stopDMA();
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                     .count();
    });
    // Far above the setting, for a loaded machine.
    const bool ended = testsupport::waitUntil([&] { return waited.load() >= 0; });
    // A wait without its bound ends only at the done bit: set, the thread
    // can be joined.
    if (!ended) CPLX9056DMAHWControl().setCommandStatusBits(0, kCsrDone);
    stopper.join();
    ASSERT_TRUE(ended) << "the wait for the transfer did not give up within 10 s";
    EXPECT_GE(waited.load(), 150);
    EXPECT_NE(out.text().find("CPLX9056DMAHWControl: DMA channel 0 not done after 150 ms, wait given up\n"),
              std::string::npos);
    EXPECT_TRUE(hw.bus.log().empty());
}

}  // namespace
