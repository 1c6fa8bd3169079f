// The serial channels' UART ports against the simulated UARTs: register
// sequences on the bus, bytes and line conditions through the interrupt
// into read, and write towards the far end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "devices/serial/SerialChannels.h"
#include "devices/serial/Uart.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "sim/UartFarEnds.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kUartBase = 0xA08F0080;
constexpr uint32_t kStatus = 0xA08E0414;
constexpr uint32_t kDrivers = 0xA08F0100;

// One frame model, interrupt controller and channel layer for the process:
// the ports and the one-time set-up live for the program. The bus log of
// the first channel request is kept for the goldens.
struct World {
    sim::FrameHardware hw;
    std::unique_ptr<CInterruptCtrl> ctrl;
    std::vector<sim::Access> firstInit;
    World() {
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.reset(new CInterruptCtrl());
        testsupport::StdoutCapture out;
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl.get(), kUartBase, kStatus, 0);
        hw.bus.setLogging(true);
        getSerialPort(4);
        firstInit = hw.bus.log();
        hw.bus.setLogging(false);
        hw.bus.clearLog();
    }
};
World& world() {
    static World* w = new World();
    return *w;
}

using Settings = testsupport::SerialSettings;

// Holds the shared serial interrupt back for its scope (the disable waits
// for a delivery under way) and lets it go on every way out, so that a
// failed assertion does not leave the next test without its interrupt.
class SerialInterruptHeld {
public:
    SerialInterruptHeld() { CInterruptCtrl::disableSource(CInterruptCtrl::kSerial); }
    ~SerialInterruptHeld() { release(); }
    SerialInterruptHeld(const SerialInterruptHeld&) = delete;
    SerialInterruptHeld& operator=(const SerialInterruptHeld&) = delete;
    void release() {
        if (mHeld) CInterruptCtrl::enableSource(CInterruptCtrl::kSerial);
        mHeld = false;
    }

private:
    bool mHeld = true;
};

class Client : public CSerialPortClient {
public:
    bool clearReopen = false;
    int shutdowns = 0, restarts = 0;
    void portIsShuttingDownForParamUpdate(bool* reopen) override {
        ++shutdowns;
        if (clearReopen) *reopen = false;
    }
    void portRestartedAfterParamUpdate() override { ++restarts; }
};

class SerialUart : public ::testing::Test {
protected:
    World& w = world();
    sim::Uart16550::FarEnd& far(int channel) { return w.hw.uarts.uart(channel - 2).farEnd(); }
    // Attaches the channel's port with the settings; the port, open.
    CSerialPort* attach(int channel, Settings& s, CSerialPortClient* client = nullptr) {
        CSerialPort* p = getSerialPort(channel);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->attach(client, &s), 0);
        return p;
    }
    // The far end of channel 8 sends XOFF; true once writes report nothing
    // sent (the queue keeps them).
    bool suspendByXoff(CSerialPort* p) {
        far(8).write({0x13});
        return testsupport::waitUntil([&] {
            const uint8_t b = 'a';
            return p->write(&b, 1) == 0;
        });
    }
    std::vector<uint32_t> writesTo(const std::vector<sim::Access>& log, uint32_t address) {
        std::vector<uint32_t> v;
        for (const sim::Access& a : log)
            if (a.isWrite && a.address == address) v.push_back(a.value);
        return v;
    }
};

TEST_F(SerialUart, ChannelTableAndOneHardwareInitialisation) {
    EXPECT_EQ(getSerialPort(0), nullptr);
    EXPECT_EQ(getSerialPort(1), nullptr);
    EXPECT_EQ(getSerialPort(10), nullptr);
    EXPECT_EQ(SerialInit(-1), -1);
    EXPECT_EQ(writesTo(w.firstInit, kDrivers), std::vector<uint32_t>{0xAAAA});
    EXPECT_EQ(writesTo(w.firstInit, kDrivers + 2), std::vector<uint32_t>{0xAAAA});
    // Each UART gets its index in the scratch register.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(writesTo(w.firstInit, kUartBase + 16 * i + 14).front(), i) << i;
    // Channel 4's construction follows the set-up of all eight UARTs.
    const uint32_t u2 = kUartBase + 32;
    size_t from = 0;
    for (size_t i = 0; i < w.firstInit.size(); ++i)
        if (w.firstInit[i].address == kUartBase + 7 * 16 + 14) from = i + 1;
    std::vector<std::pair<uint32_t, uint32_t>> construction;
    for (size_t i = from; i < w.firstInit.size(); ++i) {
        const sim::Access& x = w.firstInit[i];
        if (x.isWrite && x.address >= u2 && x.address < u2 + 16) construction.push_back({x.address - u2, x.value});
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 0}, {0, 0}, {4, 0},    {8, 8}, {12, 0},
                                                                 {14, 0}, {6, 0x80}, {0, 0}, {2, 0}, {6, 0}};
    EXPECT_EQ(construction, expected);

    w.hw.bus.setLogging(true);
    CSerialPort* a = getSerialPort(5);
    CSerialPort* b = getSerialPort(5);
    std::vector<sim::Access> later = w.hw.bus.log();
    w.hw.bus.setLogging(false);
    w.hw.bus.clearLog();
    EXPECT_EQ(a, b);
    EXPECT_TRUE(writesTo(later, kDrivers).empty());
}

TEST_F(SerialUart, TwoThreadsOpeningOneChannelShareOnePort) {
    std::atomic<bool> go{false};
    CSerialPort* got[2] = {};
    std::thread t[2];
    for (int i = 0; i < 2; ++i)
        t[i] = std::thread([&, i] {
            while (!go) std::this_thread::yield();
            got[i] = getSerialPort(9);
        });
    go = true;
    for (auto& th : t) th.join();
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
}

TEST_F(SerialUart, OpenWritesTheRegisterSequence) {
    Settings s;
    s.baud = 1;  // leaves the divisor: open's default holds
    CSerialPort* p = getSerialPort(3);
    w.hw.bus.setLogging(true);
    ASSERT_EQ(p->attach(nullptr, &s), 0);
    std::vector<sim::Access> log = w.hw.bus.log();
    w.hw.bus.setLogging(false);
    w.hw.bus.clearLog();
    const uint32_t u = kUartBase + 16;
    EXPECT_EQ(writesTo(log, u + 4), (std::vector<uint32_t>{0x00, 0x07, 0x81}));
    EXPECT_EQ(far(3).divisor(), 48);
    EXPECT_EQ(writesTo(log, u + 2).back(), 0x05u);
    EXPECT_EQ(writesTo(log, u + 8).back(), 0x0Bu);
    EXPECT_EQ(w.hw.uarts.lineDriverField(1), 0xC);
    EXPECT_EQ(s.notify, p);
    p->detach();
    EXPECT_EQ(s.notify, nullptr);
    EXPECT_EQ(w.hw.uarts.lineDriverField(1), 0x8);
}

TEST_F(SerialUart, BaudIndexesPickDivisors) {
    const struct {
        uint16_t index;
        uint16_t divisor;
    } cases[] = {{2, 48}, {3, 24}, {4, 12}, {5, 8}, {6, 6}, {7, 4}, {0, 4}, {1, 4}};
    Settings s;
    CSerialPort* p = getSerialPort(6);
    for (const auto& c : cases) {
        s.baud = c.index;
        ASSERT_EQ(p->attach(nullptr, &s), 0);
        EXPECT_EQ(far(6).divisor(), c.divisor) << c.index;
        EXPECT_EQ(far(6).lcr() & 0x03, 0x03);
        p->detach();
    }
}

TEST_F(SerialUart, ReceiveEscapesErrorsAndBreaks) {
    Settings s;
    CSerialPort* p = attach(2, s);
    uint8_t buf[64];

    far(2).write({0xDB});
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->getRxCount() == 2; }));
    ASSERT_EQ(p->read(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0xDB);

    far(2).write({1, 2, 3});
    far(2).injectError(sim::Uart16550::kFraming, 0x55);
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->getRxCount() == 5; }));
    EXPECT_EQ(p->read(buf, sizeof buf), 3) << p->getRxCount() << " " << int(buf[0]) << int(buf[1]);
    EXPECT_EQ(p->read(buf, sizeof buf), -1);
    EXPECT_EQ(p->getLastError(), 8);

    far(2).sendBreak();
    EXPECT_EQ(p->read(buf, sizeof buf), -1);
    EXPECT_EQ(p->getLastError(), 16);

    p->setRecvTimeout(0);
    EXPECT_EQ(p->read(buf, sizeof buf), 0);
    p->detach();
}

// LSR shows a character's errors once. Whichever read of it comes between
// the character's arrival and the receive pass keeps them, so the error,
// not the byte, reaches the reader: a half-duplex write's look at its
// transmitter, a write's first batch, the routine's transmitter pass, and
// the routine's look at LSR when IIR showed nothing pending. The last two
// race the character against the routine: their IIR reads are scripted to
// what IIR showed an instant before it came in (and the transmitter pass
// before them saw LSR clean).
TEST_F(SerialUart, ALineErrorSeenFirstByAnotherLsrReadStillReachesTheReader) {
    constexpr int kChannel = 3;
    constexpr uint32_t kIir = kUartBase + 16 * (kChannel - 2) + 2 * CUart::kIirFcr;
    constexpr uint32_t kLsr = kUartBase + 16 * (kChannel - 2) + 2 * CUart::kLsr;
    Settings s;
    CSerialPort* p = attach(kChannel, s);
    far(kChannel).read();
    sim::Uart16550& uart = w.hw.uarts.uart(kChannel - 2);
    const struct {
        const char* what;
        int32_t written;  // 0: no write, the transmitter looked at instead
        bool arrivesFirst;
        std::vector<uint8_t> iir, lsr;
    } reads[] = {
        {"isTxEmpty", 0, true, {}, {}},
        {"a write's first batch", 1, true, {}, {}},
        // IIR showed THR empty just before the character came in.
        {"the routine's transmitter pass", 1, false, {0xC2}, {}},
        // A pass that fed the transmitter (15 of the 24 bytes left after
        // the first batch), then IIR with nothing pending: the look finds
        // the error with THR empty and bytes queued, and serves the
        // transmitter with what it read.
        {"the routine's look with nothing pending", 40, false, {0xC2, 0xC1}, {0x60}},
    };
    const struct {
        const char* what;
        void (*arrive)(sim::Uart16550::FarEnd&);
        int32_t error;
    } errors[] = {
        {"framing", [](sim::Uart16550::FarEnd& f) { f.injectError(sim::Uart16550::kFraming, 0x55); }, 8},
        {"parity", [](sim::Uart16550::FarEnd& f) { f.injectError(sim::Uart16550::kParity, 0x41); }, 4},
        {"break", [](sim::Uart16550::FarEnd& f) { f.sendBreak(); }, 16},
    };
    uint8_t buf[64];
    for (const auto& r : reads) {
        for (const auto& e : errors) {
            SCOPED_TRACE(std::string(r.what) + ", " + e.what);
            std::atomic<int32_t> sent{-100};
            std::thread writer;
            struct Join {
                std::thread& t;
                ~Join() {
                    if (t.joinable()) t.join();
                }
            } join{writer};
            {
                // Let go before the writer is joined: its write ends in the
                // routine's transmitter pass.
                SerialInterruptHeld held;
                if (r.arrivesFirst) e.arrive(far(kChannel));
                if (r.written == 0) {
                    p->isTxEmpty();
                } else {
                    writer = std::thread([&] {
                        const std::vector<uint8_t> data(size_t(r.written), 0x61);
                        sent = p->write(data.data(), r.written);
                    });
                    // The first batch is out once the transmitter interrupt is on.
                    ASSERT_TRUE(testsupport::waitUntil([&] { return (uart.readRegister(CUart::kIer) & 0x02) != 0; }));
                }
                if (!r.arrivesFirst) e.arrive(far(kChannel));
                for (uint8_t v : r.iir) w.hw.bus.scriptRead(kIir, v);
                for (uint8_t v : r.lsr) w.hw.bus.scriptRead(kLsr, v);
            }
            EXPECT_EQ(p->read(buf, sizeof buf), -1) << int(buf[0]);
            EXPECT_EQ(p->getLastError(), e.error);
            if (writer.joinable()) writer.join();
            if (r.written) {
                EXPECT_EQ(sent.load(), r.written);
                EXPECT_EQ(far(kChannel).waitForBytes(size_t(r.written), std::chrono::seconds(30)).size(),
                          size_t(r.written));
            }
            // The bytes after it are data again.
            far(kChannel).write({0x55});
            EXPECT_EQ(p->read(buf, sizeof buf), 1);
            EXPECT_EQ(buf[0], 0x55);
        }
    }
    p->detach();
}

// An overrun belongs to no character: one that a transmit-side read of LSR
// kept stays kept through the receive pass (its character is data) and is
// counted, once, by the line pass of the next line error.
TEST_F(SerialUart, AnOverrunAnotherReadKeptIsCountedOnceByTheLinePass) {
    Settings s;
    CSerialPort* p = attach(3, s);
    CUart* u = gUartPorts[1];
    ASSERT_EQ(static_cast<CSerialPort*>(u), p);
    for (auto& c : u->mErrorCounters) c.store(0);
    constexpr uint16_t kUart1 = 1 << 2;  // channel 3's request
    uint8_t buf[16];
    {
        SerialInterruptHeld held;
        far(3).injectError(sim::Uart16550::kOverrun);
        far(3).write({0x41});
        p->isTxEmpty();
    }
    ASSERT_EQ(p->read(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0x41);
    // The routine has left before each next error arrives: one arriving
    // between its IIR read and its last look at LSR is served as data
    // ready, by the receive pass, which counts nothing.
    ASSERT_TRUE(w.hw.cpuControl.waitNotPending(kUart1, 30000));
    const struct {
        const char* what;
        sim::Uart16550::LineError error;
        int counter;
    } next[] = {{"parity", sim::Uart16550::kParity, 1}, {"framing", sim::Uart16550::kFraming, 2}};
    for (const auto& n : next) {
        SCOPED_TRACE(n.what);
        far(3).injectError(n.error, 0x42);
        EXPECT_EQ(p->read(buf, sizeof buf), -1);
        EXPECT_EQ(p->getLastError(), n.error);
        EXPECT_EQ(u->mErrorCounters[n.counter].load(), 1u);
        EXPECT_EQ(u->mErrorCounters[0].load(), 1u);
        ASSERT_TRUE(w.hw.cpuControl.waitNotPending(kUart1, 30000));
    }
    p->detach();
}

// A busy host can hold the interrupt thread back past a short read time-out
// while the bytes already sit in the FIFO: the read takes them itself, and
// times out only when the line gave nothing.
TEST_F(SerialUart, ATimedOutReadTakesWhatTheUartHoldsWhileTheInterruptIsHeldBack) {
    Settings s;
    s.recvTimeout = 10;
    CSerialPort* p = attach(3, s);
    uint8_t buf[16];
    SerialInterruptHeld held;
    far(3).write({1, 2, 0xDB});
    ASSERT_EQ(p->read(buf, sizeof buf), 3);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{1, 2, 0xDB}));
    far(3).write({9});
    far(3).injectError(sim::Uart16550::kFraming, 0x55);
    EXPECT_EQ(p->read(buf, sizeof buf), 1);
    EXPECT_EQ(p->read(buf, sizeof buf), -1);
    EXPECT_EQ(p->getLastError(), 8);
    EXPECT_EQ(p->read(buf, sizeof buf), 0);
    EXPECT_EQ(p->getLastError(), 0);
    held.release();
    p->detach();
}

TEST_F(SerialUart, LongWriteIsRefusedAndShortOnesReachTheFarEnd) {
    Settings s;
    CSerialPort* p = attach(7, s);
    far(7).read();  // construction's THR write
    std::vector<uint8_t> big(1024, 0x41);
    EXPECT_EQ(p->write(big.data(), 1024), 0);
    EXPECT_TRUE(far(7).read().empty());
    std::vector<uint8_t> block(1023);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    testsupport::StdoutCapture out;  // the queue's 90 % lines
    EXPECT_GT(p->write(block.data(), 1023), 0);
    EXPECT_EQ(far(7).waitForBytes(1023, std::chrono::seconds(30)), block);
    p->detach();
}

TEST_F(SerialUart, HalfDuplexDrivesTheLineOnlyWhileSending) {
    Settings s;
    s.duplex = 0;
    CSerialPort* p = attach(8, s);
    const size_t before = w.hw.uarts.lineDriverHistory(6).size();
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(p->write(data, 10), 10);
    std::vector<uint8_t> h = w.hw.uarts.lineDriverHistory(6);
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + before, h.end()), (std::vector<uint8_t>{0xF, 0x0}));
    EXPECT_EQ(far(8).waitForBytes(10, std::chrono::seconds(30)).size(), 10u);
    p->detach();
}

TEST_F(SerialUart, PacedHalfDuplexWriteReturnsAfterTheLastFrame) {
    // On a clock the test moves: the write is still blocked while any of
    // its 11 bytes is on the line, and returns once the last one left.
    Settings s;
    s.duplex = 0;
    CSerialPort* p = attach(8, s);
    far(8).read();
    w.hw.uarts.setPacing(sim::Uart16550Block::kManual);
    sim::Uart16550& u = w.hw.uarts.uart(6);
    const size_t before = w.hw.uarts.lineDriverHistory(6).size();
    std::atomic<int> result{-100};
    std::thread writer([&] {
        const uint8_t data[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        result = p->write(data, 11);
    });
    // On any way out the lines drain unpaced and the writer ends.
    struct Drain {
        sim::Uart16550Block& uarts;
        std::thread& t;
        ~Drain() {
            uarts.setPacing(sim::Uart16550Block::kUnpaced);
            if (t.joinable()) t.join();
        }
    } drain{w.hw.uarts, writer};
    ASSERT_TRUE(testsupport::waitUntil([&] { return (u.readRegister(5) & 0x20) == 0; }));  // queued
    size_t arrived = 0;
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(result.load(), -100) << k;
        w.hw.uarts.advanceClock(std::chrono::nanoseconds(u.frameNanoseconds()));
        // The routine refills the FIFO from the ring as THR empties.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            arrived += far(8).read().size();
            return arrived == size_t(k) && (k == 11 || (u.readRegister(5) & 0x40) == 0);
        })) << k << " " << arrived;
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.load() != -100; }));
    EXPECT_EQ(result.load(), 11);
    std::vector<uint8_t> h = w.hw.uarts.lineDriverHistory(6);
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + before, h.end()), (std::vector<uint8_t>{0xF, 0x0}));
    p->detach();
}

// With the line's clock standing still the transmitter never frees: a
// write waiting for the last frame of a half-duplex block, or for room in a
// queue an earlier timed-out write left full, ends at a close (which
// returns) or at its send time-out, never waiting on for ever.
TEST_F(SerialUart, AWriteWaitingForTheLineEndsAtACloseOrItsTimeOut) {
    const struct {
        const char* what;
        int channel;
        int32_t duplex;
        bool fillFirst;
    } cases[] = {
        {"half duplex, the last frame on the line", 9, 0, false},
        {"full duplex, the queue full", 6, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.duplex = c.duplex;
        s.sendTimeout = c.fillFirst ? 200 : INFINITE;
        CSerialPort* p = attach(c.channel, s);
        far(c.channel).read();
        w.hw.uarts.setPacing(sim::Uart16550Block::kManual);
        sim::Uart16550& u = w.hw.uarts.uart(c.channel - 2);
        std::vector<uint8_t> block(c.fillFirst ? 1023 : 11, 0x55);
        if (c.fillFirst) {
            testsupport::StdoutCapture out;  // the queue's 90 % lines
            EXPECT_EQ(p->write(block.data(), int32_t(block.size())), 0);
        }
        std::atomic<int> result{-100};
        std::atomic<bool> closed{false};
        std::thread writer([&] { result = p->write(block.data(), 11); });
        std::thread closer;
        struct Drain {
            sim::Uart16550Block& uarts;
            std::thread& a;
            std::thread& b;
            ~Drain() {
                uarts.setPacing(sim::Uart16550Block::kUnpaced);
                if (a.joinable()) a.join();
                if (b.joinable()) b.join();
            }
        } drain{w.hw.uarts, writer, closer};
        ASSERT_TRUE(testsupport::waitUntil([&] { return (u.readRegister(5) & 0x20) == 0; }));  // queued
        if (!c.fillFirst) {
            closer = std::thread([&] {
                p->close();
                closed = true;
            });
            EXPECT_TRUE(testsupport::waitUntil([&] { return closed.load(); }, 60000));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.load() != -100; }, 60000));
        EXPECT_EQ(result.load(), c.fillFirst ? 0 : 11);
    }
}

// A line with nobody at its far end carries a stream at its baud rate: a
// writer that hands it a field's worth at a time waits for the line, so
// 2,000 bytes at 9,600 baud take their line time and the transmit queue
// never fills.
TEST_F(SerialUart, AStreamIntoAnUnwatchedLineTakesItsLineTime) {
    Settings s;
    s.baud = 2;  // 9,600 baud at the board's clock
    s.sendTimeout = 30000;
    CSerialPort* p = attach(9, s);
    far(9).read();
    struct Unpace {
        sim::Uart16550Block& uarts;
        ~Unpace() { uarts.setPacing(sim::Uart16550Block::kUnpaced); }
    } unpace{w.hw.uarts};
    w.hw.uarts.setPacing(sim::Uart16550Block::kRealTime);
    std::vector<uint8_t> stream(2000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 13 + 1);
    testsupport::StdoutCapture out;
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < stream.size(); at += 100) EXPECT_EQ(p->write(stream.data() + at, 100), 100) << at;
    const auto took = std::chrono::steady_clock::now() - start;
    // Ten bits a character; the last write returns with its last bytes
    // still in the FIFO.
    EXPECT_GE(took, std::chrono::milliseconds((stream.size() - 32) * 10 * 1000 / 9600)) ;
    EXPECT_EQ(far(9).waitForBytes(stream.size(), std::chrono::seconds(30)), stream);
    EXPECT_EQ(out.text().find("Xmt Q"), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("THR not empty"), std::string::npos) << out.text();
    p->detach();
}

TEST_F(SerialUart, XoffSuspendsWriting) {
    Settings s;
    s.flow = true;
    CSerialPort* p = attach(8, s);
    ASSERT_TRUE(suspendByXoff(p));
    testsupport::StdoutCapture out;
    const uint8_t b = 'b';
    EXPECT_EQ(p->write(&b, 1), 0);
    EXPECT_NE(out.text().find("Warning Uart 7 Xmt Q not empty! numChars="), std::string::npos);
    far(8).write({0x11});
    p->detach();
}

// Bytes held back by an XOFF wait in the queue with THR empty and the
// transmitter interrupt off. The routine entered with nothing pending at
// the UART (its cause taken by a THR write in between) after a pass that
// served the transmitter must still leave: one that kept picking the
// transmitter it does not feed never did, and the next close waited on it.
TEST_F(SerialUart, HeldBackBytesDoNotKeepTheRoutineServing) {
    Settings s;
    s.flow = true;
    CSerialPort* p = attach(8, s);
    ASSERT_TRUE(suspendByXoff(p));
    // With flow control off the queue leaves: the routine's last pass
    // served the transmitter.
    p->ioctl(6, 0);
    const uint8_t x = 'x';
    EXPECT_GT(p->write(&x, 1), 0);
    p->ioctl(6, 1);
    testsupport::StdoutCapture out;
    EXPECT_EQ(p->write(&x, 1), 0);  // held back again
    constexpr uint16_t kUart6 = 2 << 6;
    w.hw.cpuControl.raiseInterrupt(kUart6);
    const bool left = w.hw.cpuControl.waitNotPending(kUart6, 5000);
    // A routine stuck feeding nothing gets its interrupt on, sends the queue
    // and leaves, so the failure ends here.
    if (!left) w.hw.uarts.uart(6).writeRegister(1, 0x07);
    EXPECT_TRUE(left);
    far(8).write({0x11});
    p->detach();
}

TEST_F(SerialUart, SettingsChangeKeepsThePortClosedWhenTheClientSaysSo) {
    Settings s;
    Client c;
    CSerialPort* p = attach(5, s, &c);
    c.clearReopen = true;
    s.baud = 7;
    s.notify->settingsChanged();
    EXPECT_EQ(c.shutdowns, 1);
    EXPECT_EQ(c.restarts, 0);
    EXPECT_EQ(far(5).divisor(), 4);
    EXPECT_EQ(far(5).mcr(), 0);  // closed
    c.clearReopen = false;
    s.notify->settingsChanged();
    EXPECT_EQ(c.restarts, 1);
    EXPECT_EQ(far(5).mcr(), 0x0B);
    p->detach();
}

TEST_F(SerialUart, FloodWhileTheCountersAreCleared) {
    Settings s;
    CSerialPort* p = attach(4, s);
    CUart* u = gUartPorts[2];
    ASSERT_EQ(static_cast<CSerialPort*>(u), p);
    std::atomic<bool> stop{false};
    std::thread clearer([&] {
        while (!stop)
            for (auto& c : u->mErrorCounters) c.store(0);
    });
    // One line error at a time, each read back.
    uint8_t buf[64];
    for (int i = 0; i < 200; ++i) {
        far(4).injectError(sim::Uart16550::kParity, 1);
        ASSERT_EQ(p->read(buf, sizeof buf), -1) << i << " " << p->getRxCount();
        ASSERT_EQ(p->getLastError(), 4);
        // The routine clears the FIFO after the error: the next one after it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (w.hw.cpuControl.pendingInterrupts() & 0x0008) == 0; }));
    }
    stop = true;
    clearer.join();
    p->detach();
}

// Ports that are not there (channels are initialised for the program's life,
// so an earlier test in the same process may have made 0 and 1).
TEST_F(SerialUart, ProceduralEntryPoints) {
    std::vector<uint8_t> big(1029);
    EXPECT_EQ(SerialWrite(3, big.data(), 1029), -2);
    EXPECT_EQ(SerialOpen(10), -2);
    EXPECT_EQ(SerialOpen(-1), -2);
    EXPECT_EQ(SerialClose(10), -1);
    EXPECT_FALSE(IsReadReady(10));
}

}  // namespace

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

TEST(UartFarEndSetting, EntriesAndMalformedOnes) {
    std::vector<std::string> bad;
    std::vector<sim::FarEndEntry> entries =
        sim::parseFarEnds("4=pty:var/uart4,5=tcp:40105,6=telnet:40106,1=tcp:9,7=tcp:x,8=serial:1,junk,5=tcp:1", &bad);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, sim::FarEndEntry::kPty);
    EXPECT_EQ(entries[0].path, "var/uart4");
    EXPECT_EQ(entries[1].port, 40105);
    EXPECT_EQ(entries[2].kind, sim::FarEndEntry::kTelnet);
    EXPECT_EQ(bad, (std::vector<std::string>{"1=tcp:9", "7=tcp:x", "8=serial:1", "junk", "5=tcp:1"}));
}

TEST(TelnetDecoder, CutAnywhere) {
    // Data, a doubled IAC, a break, an option request refused and a
    // subnegotiation skipped; fed whole and one byte at a time alike.
    const std::vector<uint8_t> stream = {'a', 0xFF, 0xFF, 'b', 0xFF, 0xF3, 0xFF, 0xFD, 0x01,
                                         0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0, 'c'};
    sim::TelnetDecoder d;
    std::string seen;
    for (uint8_t b : stream) {
        const sim::TelnetDecoder::Event e = d.feed(b);
        if (e.kind == sim::TelnetDecoder::kData) seen += e.value == 0xFF ? std::string("<FF>") : std::string(1, e.value);
        if (e.kind == sim::TelnetDecoder::kBreak) seen += "<BRK>";
        if (e.kind == sim::TelnetDecoder::kRefuse) seen += "<" + std::to_string(e.command) + ":" + std::to_string(e.value) + ">";
    }
    EXPECT_EQ(seen, "a<FF>b<BRK><252:1>c");
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(SerialUart, TelnetPeerSendsABreakAndReceivesFramedBytes) {
    // Below the 20 to 80 that services take of this process's slot.
    const int port = testsupport::uniquePortOffset() + 18;
    sim::UartFarEnds bridges(w.hw.uarts);
    sim::FarEndEntry entry;
    entry.channel = 3;
    entry.kind = sim::FarEndEntry::kTelnet;
    entry.port = port;
    bridges.start({entry});
    ASSERT_TRUE(testsupport::waitForTcpListener(port));
    Settings s;
    CSerialPort* p = attach(3, s);
    int fd = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (fd = connectTo(port)) >= 0; }));
    const uint8_t brk[2] = {0xFF, 0xF3};
    ASSERT_EQ(::write(fd, brk, 2), 2);
    uint8_t buf[16] = {};
    EXPECT_EQ(p->read(buf, sizeof buf), -1) << int(buf[0]) << " " << int(buf[1]);
    EXPECT_EQ(p->getLastError(), 16);
    // Bridged as soon as accepted: written bytes arrive, 0xFF doubled.
    const uint8_t out[2] = {0xFF, 'x'};
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->write(out, 2) == 2 && p->isWriteReady(0); }));
    std::string got;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        char c[64];
        const ssize_t n = recv(fd, c, sizeof c, MSG_DONTWAIT);
        if (n > 0) got.append(c, static_cast<size_t>(n));
        return got.find("\xFF\xFFx") != std::string::npos;
    }));
    close(fd);
    p->detach();
    bridges.stop();
}

TEST_F(SerialUart, ATcpPeerGetsWhatIsSentOnceItsConnectReturns) {
    // The bridge may come late to its accept and to a port probe's hang-up
    // queued before the peer; bytes sent right after the connect still
    // reach the peer.
    const int port = testsupport::uniquePortOffset() + 16;
    Settings s;
    CSerialPort* p = attach(6, s);
    far(6).read();  // construction's THR write
    sim::UartFarEnds bridges(w.hw.uarts);
    sim::FarEndEntry entry;
    entry.channel = 6;
    entry.port = port;
    bridges.start({entry});
    for (uint8_t round = 0; round < 10; ++round) {
        ASSERT_TRUE(testsupport::waitForTcpListener(port));
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        const uint8_t byte = uint8_t('a' + round);
        ASSERT_GT(p->write(&byte, 1), 0);
        char got = 0;
        EXPECT_TRUE(testsupport::waitUntil([&] { return recv(fd, &got, 1, MSG_DONTWAIT) == 1; }))
            << "round " << int(round);
        EXPECT_EQ(got, char(byte));
        close(fd);
    }
    p->detach();
    bridges.stop();
}

TEST_F(SerialUart, SocatOnAPseudoTerminalReceivesAWrittenBlock) {
    testsupport::TempDrive drive;
    const std::string link = drive.host("uart9"), outFile = drive.host("received.bin");
    sim::UartFarEnds bridges(w.hw.uarts);
    sim::FarEndEntry entry;
    entry.channel = 9;
    entry.kind = sim::FarEndEntry::kPty;
    entry.path = link;
    bridges.start({entry});
    ASSERT_TRUE(testsupport::waitUntil([&] { return access(link.c_str(), F_OK) == 0; }));
    std::vector<uint8_t> block(300);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::string cmd = "socat -u OPEN:" + link + ",rawer OPEN:" + outFile + ",creat,trunc >/dev/null 2>&1 & echo $!";
    const std::string pid = testsupport::commandOutput(cmd);
    Settings s;
    CSerialPort* p = getSerialPort(9);
    ASSERT_EQ(p->attach(nullptr, &s), 0);
    // Written until socat has the terminal open and the whole block arrived.
    auto size = [&] {
        std::ifstream f(outFile, std::ios::binary | std::ios::ate);
        return f ? static_cast<size_t>(f.tellg()) : 0u;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (size() == 0) p->write(block.data(), 1);
        return size() > 0;
    }));
    const size_t primed = size();
    p->write(block.data(), static_cast<int32_t>(block.size()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return size() >= primed + block.size(); }));
    std::ifstream f(outFile, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::vector<uint8_t>(all.end() - static_cast<long>(block.size()), all.end()), block);
    std::system(("kill " + pid).c_str());
    p->detach();
    bridges.stop();
}

// A line-status interrupt for an overrun sets the read event and stores
// nothing: a reader woken by it keeps waiting for its time-out and gets
// the bytes that follow, not an early 0 that looks like a time-out.
TEST_F(SerialUart, AWakeWithNothingStoredKeepsTheReadWaiting) {
    Settings s;
    s.recvTimeout = 10000;
    CSerialPort* p = attach(2, s);
    std::atomic<int32_t> got{-2};
    uint8_t buf[16];
    std::thread reader([&] { got = p->read(buf, sizeof buf); });
    for (int i = 0; i < 50 && got == -2; ++i) {
        far(2).injectError(sim::Uart16550::kOverrun);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !(w.hw.cpuControl.pendingInterrupts() & 0x0002); }));
    }
    far(2).write({7, 8, 9});
    reader.join();
    EXPECT_GT(got.load(), 0);
    p->detach();
}

// The receive routine stores an escaped byte or a line condition as a pair;
// a reader running beside it must never find the first half alone, and a
// pair that does not fit is not stored by half.
TEST(SerialRing, EscapePairsAreStoredWholeOrNotAtAll) {
    auto ring = std::make_unique<CSerialRing>();
    for (uint32_t i = 0; i < CSerialRing::kSize - 2; ++i) ASSERT_EQ(ring->put(uint8_t(i)), 0);
    EXPECT_EQ(ring->put2(0xDB, 0xDB), -1);
    EXPECT_EQ(ring->count(), int32_t(CSerialRing::kSize - 2));
    while (ring->get() >= 0) {
    }

    constexpr int kPairs = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kPairs;)
            if (ring->put2(0xDB, uint8_t(i & 0x7F)) == 0) ++i;
        done = true;
    });
    int pairs = 0, halves = 0;
    while (!done || !ring->empty()) {
        if (ring->get() != 0xDB) continue;
        if (ring->get() < 0) ++halves;
        ++pairs;
    }
    producer.join();
    EXPECT_EQ(pairs, kPairs);
    EXPECT_EQ(halves, 0);
}

}  // namespace
