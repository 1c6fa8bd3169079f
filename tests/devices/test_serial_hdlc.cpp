// Serial channels 0 and 1 as HDLC frame channels against the simulated
// ESCC2: the set-up and request registers, frames out through the 32-byte
// window and frames in, one window load per event, with the interrupt
// routine run while the model has an event pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "devices/serial/Escc2.h"
#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "sim/Escc2.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kEscc2Base = 0xA0900000;
constexpr uint32_t kUartBase = 0xA08F0080;
constexpr uint32_t kStatus = 0xA08E0414;
constexpr uint32_t kLineControl = kUartBase + 0x114;
constexpr uint32_t kMode = 0x22, kCcr0 = 0x2C, kCcr2 = 0x2E, kBgr = 0x34;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// The model with an interrupt line that can answer at once: while prompt,
// a transmit command's events are served before the register write that
// gave them returns, as an interrupt taken between two instructions of the
// writer.
class PromptEscc2 : public sim::Escc2 {
public:
    void write(uint32_t offset, int width, uint32_t value) override {
        sim::Escc2::write(offset, width, value);
        const bool transmit = offset < 2 * kChannelB && offset % kChannelB == 0x20 && (value & 0x08);
        if (!prompt || serving || !transmit) return;
        serving = true;
        while (eventPending()) escc2Isr();
        serving = false;
    }
    bool prompt = false;

private:
    bool serving = false;  // the routine's own commands wait for the loop
};

class SerialHdlc : public ::testing::Test {
protected:
    sim::FrameHardware hw;
    PromptEscc2 escc2;
    std::unique_ptr<CInterruptCtrl> ctrl;
    std::unique_ptr<CEscc2Device> device;

    void SetUp() override {
        hw.bus.map(kEscc2Base, sim::Escc2::kSize, &escc2);
        hw.bus.map(kUartBase + 0x104, sim::Escc2::Lines::kSize, &escc2.lines);
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture out;
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        CInterruptCtrl::removeIntHandler(CInterruptCtrl::kVbi);
        device.reset(new CEscc2Device(kEscc2Base, ctrl.get(), kLineControl));
        device->init();
    }
    void TearDown() override { CInterruptCtrl::removeIntHandler(CInterruptCtrl::kVbi); }

    CHdlcTransport& port(int channel) { return CHdlcTransport::transport(channel); }
    // Runs the interrupt routine for every event the model has.
    int pump() {
        int n = 0;
        while (escc2.eventPending() && n < 1000) {
            escc2Isr();
            ++n;
        }
        return n;
    }
    // The writer waits on interrupts that this thread's pump serves.
    CHdlcTransport& opened(int channel, uint32_t sendMs = 30000, uint32_t recvMs = 0) {
        CHdlcTransport& p = port(channel);
        p.setSendTimeout(sendMs);
        p.setRecvTimeout(recvMs);
        EXPECT_EQ(p.open(), 0);
        pump();
        return p;
    }
    // A write on its own thread while the interrupt routine answers.
    int32_t writeWithInterrupts(CHdlcTransport& p, const std::vector<uint8_t>& bytes) {
        std::atomic<bool> done{false};
        int32_t result = 0;
        std::thread writer([&] {
            result = p.write(bytes.data(), int32_t(bytes.size()));
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                pump();
                return done.load();
            }));
        writer.join();
        return result;
    }
    size_t count(const std::vector<uint8_t>& commands, uint8_t value) {
        return size_t(std::count(commands.begin(), commands.end(), value));
    }
};

TEST_F(SerialHdlc, OpenSetsTheChannelUpAndCloseStopsIt) {
    EXPECT_FALSE(port(1).isReadReady());
    EXPECT_EQ(escc2.lines.lineControl(), 0x00AA);
    EXPECT_EQ(escc2.boardControl() & 0x0004, 0x0004);
    EXPECT_EQ(CInterruptCtrl::handlerOf(CInterruptCtrl::kVbi), &escc2Isr);
    CHdlcTransport& p = opened(1);
    EXPECT_EQ(escc2.reg(1, kMode), 0x88);
    EXPECT_EQ(escc2.reg(1, 0x35), 0x92);
    EXPECT_EQ(escc2.reg(1, kCcr0), 0x90);
    EXPECT_EQ(escc2.reg(1, 0x2D), 0x16);
    EXPECT_EQ(escc2.reg(1, kCcr2), 0x38);
    EXPECT_EQ(escc2.reg(1, kBgr), 2);
    EXPECT_EQ(escc2.reg(1, 0x39), 3);
    EXPECT_EQ(escc2.reg(1, 0x3C), 0x0C);
    EXPECT_EQ(escc2.mask(1), 0xEE7C);
    EXPECT_EQ(escc2.commands(1), std::vector<uint8_t>{0x41});
    EXPECT_EQ(p.txState(), 1);
    EXPECT_EQ(p.close(), 0);
    EXPECT_EQ(escc2.mask(1), 0xFFFF);
    EXPECT_EQ(escc2.reg(1, kMode), 0);
    // Still counted as open: a frame that came in can be read.
    escc2.injectFrame(1, {1, 2, 3}, 0xA0);
    pump();
    EXPECT_TRUE(p.isReadReady());
}

TEST_F(SerialHdlc, TransmitStates) {
    CHdlcTransport& p = opened(0);
    // 32 bytes: one window ending the frame.
    const auto frame32 = pattern(32, 1);
    EXPECT_EQ(writeWithInterrupts(p, frame32), 32);
    // 33 bytes: a window sent on, then one byte ending the frame.
    const auto frame33 = pattern(33, 2);
    EXPECT_EQ(writeWithInterrupts(p, frame33), 33);
    const auto frame1028 = pattern(1028, 3);
    EXPECT_EQ(writeWithInterrupts(p, frame1028), 1028);
    const auto sent = escc2.sentFrames(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], frame32);
    EXPECT_EQ(sent[1], frame33);
    EXPECT_EQ(sent[2], frame1028);
    const auto cmds = escc2.commands(0);
    EXPECT_EQ(count(cmds, 0x0A), 3u);
    EXPECT_EQ(count(cmds, 0x08), 1u + 32u);
    EXPECT_EQ(p.txState(), 1);

    // Too long: refused at once, and the write lock is free again.
    const auto tooLong = pattern(1029, 4);
    EXPECT_EQ(p.write(tooLong.data(), 1029), -1);
    EXPECT_EQ(writeWithInterrupts(p, {9}), 1);
    EXPECT_EQ(escc2.sentFrames(0).size(), 4u);

    // Right after a divisor change the transmitter is not ready: nothing goes.
    p.setSendTimeout(50);
    p.ioctl(1, 100);
    EXPECT_EQ(p.txState(), 0);
    const uint8_t byte = 5;
    EXPECT_EQ(p.write(&byte, 1), -1);
    EXPECT_EQ(escc2.sentFrames(0).size(), 4u);
    pump();  // the transmit-pool-ready event makes it ready again
    EXPECT_EQ(p.txState(), 1);
    p.setSendTimeout(30000);

    // An underrun ends the frame as done: the writer gets the full length.
    const size_t sentBefore = escc2.sentFrames(0).size();
    const auto frame100 = pattern(100, 5);
    std::atomic<int32_t> result{0};
    std::thread writer([&] { result = p.write(frame100.data(), 100); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return p.txState() == 2; }));
    escc2.raiseOther(0, 0x1000);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            pump();
            return result.load() != 0;
        }));
    writer.join();
    EXPECT_EQ(result.load(), 100);
    EXPECT_EQ(p.txState(), 1);
    EXPECT_EQ(count(escc2.commands(0), 0x01), 1u);
    EXPECT_EQ(escc2.sentFrames(0).size(), sentBefore);
}

// A transmit command's event served at once finds the state the command
// began, not the idle one: short, just-past-a-window and long frames all
// go whole, and the channel is ready for the next.
TEST_F(SerialHdlc, AnEventServedAtOnceFindsTheFrameUnderWay) {
    CHdlcTransport& p = opened(0, 1000);
    escc2.prompt = true;
    const size_t lengths[] = {1, 32, 33, 1028, 100};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        const auto frame = pattern(lengths[i], uint8_t(i));
        ASSERT_EQ(p.write(frame.data(), int32_t(frame.size())), int32_t(frame.size()));
        EXPECT_EQ(p.txState(), 1);
        ASSERT_EQ(escc2.sentFrames(0).size(), i + 1);
        EXPECT_EQ(escc2.sentFrames(0).back(), frame);
    }
    escc2.prompt = false;
}

TEST_F(SerialHdlc, ReceiveStates) {
    CHdlcTransport& p = opened(0);
    uint8_t buffer[1028];
    struct Case {
        const char* what;
        size_t length;
        uint8_t status;
        int count;  // -1: the frame's own
        bool good;
    } cases[] = {
        {"31 bytes, one message end", 31, 0xA0, -1, true},
        {"32 bytes, pool full then message end", 32, 0xA4, -1, true},
        {"a long frame filling its window loads", 63, 0xAF, -1, true},
        {"1,027 bytes", 1027, 0xA0, -1, true},
        {"bad status byte", 20, 0x80, -1, false},
        {"bad status in a long frame", 100, 0x20, -1, false},
        {"short frame counting 0", 10, 0xA0, 0, false},
        {"short frame counting 40", 31, 0xA0, 40, false},
        {"long frame past 1,028 bytes", 1100, 0xA0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t resets = count(escc2.commands(0), 0x40);
        const auto bytes = pattern(c.length, uint8_t(c.length));
        escc2.injectFrame(0, bytes, c.status, c.count);
        pump();
        EXPECT_EQ(p.rxState(), 0);
        if (c.good) {
            ASSERT_TRUE(p.isReadReady());
            ASSERT_EQ(p.read(buffer, sizeof buffer), int32_t(c.length));
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.length), bytes);
        } else {
            EXPECT_FALSE(p.isReadReady());
            EXPECT_EQ(p.read(buffer, sizeof buffer), 0);
            EXPECT_EQ(count(escc2.commands(0), 0x40), resets + 1);
        }
    }
    // A frame after the bad ones comes through whole.
    const auto after = pattern(40, 7);
    escc2.injectFrame(0, after, 0xA0);
    pump();
    ASSERT_EQ(p.read(buffer, sizeof buffer), 40);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 40), after);

    // Too small a buffer: said, 0, and the frame stays for a larger one.
    escc2.injectFrame(0, pattern(20, 1), 0xA0);
    pump();
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(p.read(buffer, 10), 0);
        EXPECT_EQ(out.text(), "Supplied buffer is too small!\n");
    }
    EXPECT_EQ(p.read(buffer, sizeof buffer), 20);
    EXPECT_EQ(p.read(buffer, 1029), -2);

    // A receive overflow resets the receiver inside a long frame.
    escc2.injectFrame(0, pattern(40, 2), 0xA0);
    escc2Isr();  // the first window load only
    EXPECT_EQ(p.rxState(), 1);
    escc2.raiseOther(0, 0x0002);
    pump();
    EXPECT_EQ(p.rxState(), 0);
    EXPECT_FALSE(p.isReadReady());
}

TEST_F(SerialHdlc, RequestsAndTheirRefusals) {
    CHdlcTransport& p = opened(1);
    struct Divisor {
        int32_t value;
        bool taken;
        uint8_t bgr, ccr2Top;  // CCR2 bits 7 to 5
    } divisors[] = {{1, true, 0, 0x00},      {2, true, 0, 0x20},        {512, true, 255, 0x20},
                    {514, true, 0, 0x60},    {2048, true, 0xFF, 0xE0}, {0, false, 0, 0},
                    {2049, false, 0, 0},     {-1, false, 0, 0}};
    for (const Divisor& d : divisors) {
        SCOPED_TRACE(d.value);
        p.ioctl(1, 100);  // a known start: BGR 49, CCR2 top 001
        pump();
        p.ioctl(1, d.value);
        EXPECT_EQ(escc2.reg(1, kBgr), d.taken ? d.bgr : 49);
        EXPECT_EQ(escc2.reg(1, kCcr2) & 0xE0, d.taken ? d.ccr2Top : 0x20);
        EXPECT_EQ(escc2.reg(1, kMode) & 0x08, 0x08);
        pump();
    }
    for (auto [value, bits] : std::vector<std::pair<int, int>>{{4, 4}, {5, 5}, {6, 6}, {0, 0}, {1, 0}, {3, 0}, {7, 0}}) {
        p.ioctl(2, value);
        EXPECT_EQ((escc2.reg(1, kCcr0) >> 2) & 7, bits) << value;
    }
    for (auto [value, on] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {0, 0}, {0x10001, 1}}) {
        p.ioctl(0, value);
        EXPECT_EQ(escc2.reg(1, kMode) & 1, on) << value;
    }
    // Line drivers of channel 1 (bits 7 to 4), channel 0's kept.
    const uint16_t before = escc2.lines.lineControl() & 0x0F;
    struct Driver {
        int code, value, field;
    } drivers[] = {{8, 0, 0xC}, {15, 0, 0x8}, {8, 1, 0x3}, {15, 0, 0x2}, {15, 1, 0x3}};
    for (const Driver& d : drivers) {
        p.ioctl(d.code, d.value);
        EXPECT_EQ((escc2.lines.lineControl() >> 4) & 0xF, d.field) << d.code << " " << d.value;
        EXPECT_EQ(escc2.lines.lineControl() & 0x0F, before);
    }
    testsupport::StdoutCapture out;
    p.ioctl(9, 3);
    EXPECT_EQ(out.text(), "The Ioctl control information is not supported\n");

    // The pool keeps its last record: nine out at most, each back to the tail.
    CHdlcRequestPool pool;
    pool.init();
    std::vector<HdlcRequest*> taken;
    while (HdlcRequest* r = pool.take()) taken.push_back(r);
    EXPECT_EQ(taken.size(), 9u);
    EXPECT_EQ(pool.freeCount(), 1);
    pool.give(taken[0]);
    HdlcRequest* next = pool.take();
    EXPECT_NE(next, nullptr);
    EXPECT_NE(next, taken[0]);
    EXPECT_EQ(pool.take(), nullptr);
}

// With settings attached, every line setting a UART takes but an HDLC
// channel does not is said once.
TEST_F(SerialHdlc, SettingsTheChannelDoesNotTakeAreSaid) {
    CHdlcTransport& p = port(0);
    testsupport::StdoutCapture out;
    p.ioctl(6, 0);
    p.ioctl(7, 0);
    p.ioctl(10, 0);
    p.ioctl(11, 0);
    p.ioctl(12, 0);
    p.ioctl(9, 0);
    size_t n = 0;
    for (size_t at = 0; (at = out.text().find("The Ioctl control information is not supported\n", at)) != std::string::npos;
         ++at)
        ++n;
    EXPECT_EQ(n, 6u);
}

// The program's own configuration names no ESCC2: channels 0 and 1 have no
// port and the controller's registers are never touched.
TEST_F(SerialHdlc, WithoutABaseChannelsZeroAndOneHaveNoPort) {
    hw.bus.setLogging(true);
    hw.bus.clearLog();
    configureSerialChannels(ctrl.get(), kUartBase, kStatus, 0);
    EXPECT_EQ(SerialInit(0), -2);
    EXPECT_EQ(SerialInit(1), -2);
    EXPECT_EQ(getSerialPort(0), nullptr);
    EXPECT_EQ(getSerialPort(1), nullptr);
    for (const sim::Access& a : hw.bus.log())
        EXPECT_FALSE(a.address >= kEscc2Base && a.address < kEscc2Base + sim::Escc2::kSize) << std::hex << a.address;
    hw.bus.setLogging(false);
}

TEST_F(SerialHdlc, WithABaseChannelsZeroAndOneAreTheTransports) {
    configureSerialChannels(ctrl.get(), kUartBase, kStatus, kEscc2Base);
    {
        testsupport::StdoutCapture out;
        CInterruptCtrl::removeIntHandler(CInterruptCtrl::kVbi);
        EXPECT_EQ(SerialInit(0), 0);
    }
    EXPECT_EQ(getSerialPort(0), &CHdlcTransport::transport(0));
    EXPECT_EQ(getSerialPort(1), &CHdlcTransport::transport(1));
    EXPECT_EQ(SerialOpen(1), 0);
    EXPECT_EQ(escc2.reg(1, kMode), 0x88);
    configureSerialChannels(ctrl.get(), kUartBase, kStatus, 0);
}

}  // namespace
