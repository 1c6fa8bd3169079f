// The interrupt controller on the simulated CPU board and bridge: the
// dispatcher's order, passes and acknowledges, the handler table, and the
// field interrupt driven by the board's field timing through the platform's
// interrupt service thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hal/FieldInterrupt.h"
#include "hal/InterruptCtrl.h"
#include "platform/interrupts.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kBlock = 0xA08E0410;

// The bridge's interrupt registers reached on the simulated bridge itself.
struct SimBridge : IInterruptBridge {
    explicit SimBridge(sim::Plx9056& p) : plx(p) {}
    void setUp() override {}
    uint32_t readInterruptControl() override { return plx.read(sim::Plx9056::kIntcsr, 32); }
    void setInterruptControlBits(uint32_t bits) override { plx.write(sim::Plx9056::kIntcsr, 32, readInterruptControl() | bits); }
    void clearInterruptControlBits(uint32_t bits) override {
        plx.write(sim::Plx9056::kIntcsr, 32, readInterruptControl() & ~bits);
    }
    void enableChannelInterrupt(int, bool) override {}
    void clearChannelInterrupt(int channel) override {
        plx.write(sim::Plx9056::kDmaCsr0 + channel, 8, plx.read(sim::Plx9056::kDmaCsr0 + channel, 8) | 0x08);
    }
    sim::Plx9056& plx;
};

std::vector<std::string> gCalls;
sim::FrameHardware* gHw = nullptr;

void vbi() { gCalls.push_back("VBI"); }
// The serial driver acknowledges its own controller.
void serial() {
    gCalls.push_back("Serial");
    hw::write16(kBlock + 4, 0x01FE);
}
void dma0() { gCalls.push_back("DMA 0"); }
void vbiRaisingPowerFail() {
    vbi();
    gHw->cpuControl.raiseInterrupt(sim::CpuBoardControl::kPowerFail);
}
void powerFail() { gCalls.push_back("Power Fail"); }
void vbiRaisingSerial() {
    vbi();
    gHw->cpuControl.raiseInterrupt(0x0002);
}

// The dispatcher run by the test, no vector attached: every pass is the
// test's.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        hw.install();
        hw.fields.stopFreeRunning();
        hw.cpuControl.write(sim::CpuBoardControl::kInterruptStatus, 16, 0xFFFF);
        gHw = &hw;
        CInterruptCtrl::setBridge(&bridge);
        platform::gFailInterruptAttach = true;
        {
            testsupport::StdoutCapture out;
            ctrl.reset(new CInterruptCtrl());
            EXPECT_EQ(ctrl->init(kBlock), -1);
            EXPECT_EQ(out.text(), "ERROR: Attach to Interrupt Vector Failed for IRQ 9\n");
        }
        platform::gFailInterruptAttach = false;
    }
    void TearDown() override {
        for (int s = 0; s < CInterruptCtrl::kNumSources; ++s) CInterruptCtrl::removeIntHandler(s);
        ctrl.reset();
        CInterruptCtrl::setBridge(nullptr);
        gHw = nullptr;
    }
    void install(int source, CInterruptCtrl::Handler h) {
        testsupport::StdoutCapture out;
        ASSERT_EQ(CInterruptCtrl::SetIntHandler(source, h), 0);
    }
    sim::FrameHardware hw;
    SimBridge bridge{hw.plx};
    std::unique_ptr<CInterruptCtrl> ctrl;
};

TEST_F(Dispatcher, OrderPassesAcknowledgesAndReenables) {
    install(0, serial);
    install(1, vbiRaisingPowerFail);
    install(2, powerFail);
    hw.cpuControl.raiseInterrupt(sim::CpuBoardControl::kVbi | 0x0010);
    EXPECT_EQ(CInterruptCtrl::interruptLevelRoutine(nullptr), ETS_ISR_CALL_IST);
    EXPECT_TRUE(CInterruptCtrl::dispatch());
    // VBI before serial in one read; power fail, raised meanwhile, in a
    // further pass of the same dispatch.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"VBI", "Serial", "Power Fail"}));
    EXPECT_EQ(hw.cpuControl.pendingInterrupts(), 0);
    EXPECT_EQ(hw.cpuControl.enabledInterrupts(), 0x03FF);
    EXPECT_EQ(CInterruptCtrl::interruptLevelRoutine(nullptr), ETS_ISR_PASS_ON);
    EXPECT_FALSE(CInterruptCtrl::dispatch());
}

// Without a handler a source is masked, counted, acknowledged, and enabled
// again at the end.
TEST_F(Dispatcher, NoHandlerIsSkippedCountedAndAcknowledged) {
    hw.cpuControl.raiseInterrupt(sim::CpuBoardControl::kXptOverTemp);
    EXPECT_TRUE(CInterruptCtrl::dispatch());
    EXPECT_EQ(CInterruptCtrl::skipCount(3), 1u);
    EXPECT_EQ(CInterruptCtrl::runCount(3), 0u);
    EXPECT_EQ(hw.cpuControl.pendingInterrupts(), 0);
    EXPECT_EQ(hw.cpuControl.enabledInterrupts(), sim::CpuBoardControl::kXptOverTemp);
}

// The pending bits are write-1-to-clear: acknowledging VBI must not clear
// a serial interrupt raised while VBI was handled.
TEST_F(Dispatcher, SerialRaisedWhileVbiIsHandledStaysPending) {
    install(0, serial);
    install(1, vbiRaisingSerial);
    hw.cpuControl.raiseInterrupt(sim::CpuBoardControl::kVbi);
    EXPECT_TRUE(CInterruptCtrl::dispatch());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"VBI", "Serial"}));
    EXPECT_EQ(CInterruptCtrl::runCount(0), 1u);
}

// DMA 0's completion: active bit 21 with enable bit 18; acknowledged by
// its command/status bit 3, which clears the active bit.
TEST_F(Dispatcher, DmaCompletionIsAcknowledgedThroughItsChannel) {
    install(4, dma0);
    hw.plx.configWrite(0x10, 32, 0xE1000000);
    auto* descriptor = static_cast<uint32_t*>(hw::dmaAlloc(16));
    auto* source = static_cast<uint8_t*>(hw::dmaAlloc(16));
    const uint32_t words[4] = {hw::busAddress(source), 0xA0800010, 4, 3};
    std::memcpy(descriptor, words, sizeof words);
    hw.plx.write(sim::Plx9056::kIntcsr, 32, (1u << 8) | (1u << 18));
    hw.plx.write(sim::Plx9056::kDmaMode0, 32, 1u << 10);
    hw.plx.write(sim::Plx9056::kDmaDpr0, 32, hw::busAddress(descriptor) | 1);
    hw.plx.write(sim::Plx9056::kDmaCsr0, 8, 1);
    hw.plx.write(sim::Plx9056::kDmaCsr0, 8, 3);
    ASSERT_TRUE(hw.plx.waitForChains(1, 30000));
    EXPECT_TRUE(hw.plx.interruptAsks());
    EXPECT_TRUE(hw.irqLine.asserted());
    EXPECT_EQ(CInterruptCtrl::interruptLevelRoutine(nullptr), ETS_ISR_CALL_IST);
    EXPECT_TRUE(CInterruptCtrl::dispatch());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"DMA 0"}));
    EXPECT_EQ(hw.plx.reg(sim::Plx9056::kIntcsr) & (1u << 21), 0u);
    EXPECT_NE(hw.plx.reg(sim::Plx9056::kIntcsr) & (1u << 18), 0u);  // enabled again
    EXPECT_FALSE(hw.irqLine.asserted());
    hw::dmaFree(descriptor);
    hw::dmaFree(source);
}

// A bridge or board that does not answer reads all ones: nothing of it is
// pending (else the dispatch would never end).
struct AbsentBridge : SimBridge {
    using SimBridge::SimBridge;
    uint32_t readInterruptControl() override { return 0xFFFFFFFFu; }
};

TEST_F(Dispatcher, RegistersThatDoNotAnswerAreNothingPending) {
    install(4, dma0);
    AbsentBridge absent(hw.plx);
    CInterruptCtrl::setBridge(&absent);
    EXPECT_EQ(CInterruptCtrl::interruptLevelRoutine(nullptr), ETS_ISR_PASS_ON);
    EXPECT_FALSE(CInterruptCtrl::dispatch());
    CInterruptCtrl::setBridge(&bridge);
    hw::installBus(nullptr);  // the CPU board's block reads all ones
    EXPECT_EQ(CInterruptCtrl::interruptLevelRoutine(nullptr), ETS_ISR_PASS_ON);
    EXPECT_FALSE(CInterruptCtrl::dispatch());
    hw.install();
    hw.fields.stopFreeRunning();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(Dispatcher, HandlerTableRefusesReplacementAndUnknownSources) {
    install(1, vbi);
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(CInterruptCtrl::SetIntHandler(1, serial), -1);
        EXPECT_EQ(out.text().rfind("ERROR: Attempt to replace VBI ISR 0x", 0), 0u) << out.text();
    }
    EXPECT_EQ(CInterruptCtrl::handlerOf(1), &vbi);
    // Sources outside 0 to 5 have no table entry.
    for (int source : {6, 7, -1}) {
        SCOPED_TRACE(source);
        testsupport::StdoutCapture out;
        EXPECT_EQ(CInterruptCtrl::SetIntHandler(source, vbi), -1);
        EXPECT_EQ(CInterruptCtrl::removeIntHandler(source), -1);
        EXPECT_EQ(CInterruptCtrl::maskSource(source), -1);
        EXPECT_EQ(CInterruptCtrl::endOfInterrupt(source), -1);
        EXPECT_EQ(CInterruptCtrl::enableSource(source), -1);
        EXPECT_EQ(CInterruptCtrl::disableSource(source), -1);
        EXPECT_EQ(ctrl->getIrq(source), 0);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(CInterruptCtrl::maskSource(1), 0);
    EXPECT_EQ(hw.cpuControl.enabledInterrupts(), sim::CpuBoardControl::kVbi);
    // Exactly eight lines, then -1.
    int index = 0;
    std::vector<std::string> lines;
    char line[128];
    for (int n = 0; n < 20 && index >= 0; ++n) {
        CInterruptCtrl::getActivityLine(index, line, sizeof line);
        if (index >= 0) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "IRQ: 0,              ist priority: 0\n");
    EXPECT_EQ(lines[3], "   runCount:        0, skipCount:        0    VBI\n");
    EXPECT_STREQ(line, "");
}

// ---- through the platform's interrupt service thread ----

template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class SteppedFields : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        hw.fields.stopFreeRunning();
        CInterruptCtrl::setBridge(&bridge);
        ctrl.reset(new CInterruptCtrl());
        ASSERT_EQ(ctrl->init(kBlock), 0);
        ASSERT_TRUE(CFieldInterrupt::create());
        fields = CFieldInterrupt::getInstance();
        testsupport::StdoutCapture out;
        ASSERT_EQ(fields->enable(), 0);
    }
    void TearDown() override {
        delete CFieldInterrupt::getInstance();
        ctrl.reset();
        CInterruptCtrl::setBridge(nullptr);
    }
    sim::FrameHardware hw;
    SimBridge bridge{hw.plx};
    std::unique_ptr<CInterruptCtrl> ctrl;
    CFieldInterrupt* fields = nullptr;
};

TEST_F(SteppedFields, StepsCountOverrunAndWakeOnce) {
    // Each field waits for the interrupt service thread to take it.
    constexpr int kTakenMs = 30000;
    EXPECT_EQ(hw.fields.step(3, kTakenMs), 3);
    EXPECT_EQ(fields->getFieldCount(), 3u);
    fields->waitForField();
    // Busy: each field an overrun, the event untouched.
    fields->mBusy = true;
    EXPECT_EQ(hw.fields.step(2, kTakenMs), 2);
    EXPECT_EQ(fields->mOverrunCount.load(), 2u);
    EXPECT_EQ(fields->getFieldCount(), 5u);
    // Two fields before the wake: one wake that sees both.
    fields->mBusy = false;
    EXPECT_EQ(hw.fields.step(2, kTakenMs), 2);
    fields->waitForField();
    EXPECT_EQ(fields->getFieldCount(), 7u);
    EXPECT_EQ(CInterruptCtrl::runCount(1), 7u);
    // Disabled: the field is no longer taken.
    fields->disable();
    EXPECT_EQ(hw.fields.step(1, 200), 0);
    EXPECT_EQ(fields->getFieldCount(), 7u);
}

// Deleting the interrupt while fields run never runs a field on the freed
// object (ASan).
TEST_F(SteppedFields, DeletionWhileFreeRunning) {
    hw.fields.startFreeRunning();
    ASSERT_TRUE(eventually([&] { return fields->getFieldCount() >= 2; }));
    delete fields;
    fields = nullptr;
    EXPECT_EQ(CInterruptCtrl::handlerOf(1), nullptr);
}

}  // namespace
