// The edit controller's serial link on a simulated UART, the test playing
// the controller at the far end; the interpreter's messages, packet
// dispatch and command schedule without the application around it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "devices/editor/EditorInterpreter.h"
#include "devices/editor/EditorProtocol.h"
#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "suite/ExtDeviceSrcMaps.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Channel numbers start at 2 while the simulated UARTs are indexed from 0, so channel 5 is driven
// through uart(3).
constexpr int kChannel = 5;

// One frame model and channel layer for the process.
struct World {
    sim::FrameHardware hw;
    std::unique_ptr<CInterruptCtrl> ctrl;
    World() {
        // The model is installed before the interrupt controller and the serial channels are set
        // up, so their set-up runs against simulated hardware.
        hw.install();
        hw.fields.stopFreeRunning();
        // Captures what the set-up prints; it lives until the constructor returns, so it also
        // covers the channel configuration below.
        testsupport::StdoutCapture out;
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl.get(), 0xA08F0080, 0xA08E0414, 0);
        // Each port's construction writes a byte of its own.
        for (int c = 2; c <= 9; ++c)
            if (getSerialPort(c)) hw.uarts.uart(c - 2).farEnd().waitForBytes(1, std::chrono::seconds(30));
    }
};
World& world() {
    // Built on first use and deliberately kept for the rest of the process: nothing deletes it, so
    // both fixtures and all their tests share the same ports.
    static World* w = new World();
    return *w;
}
// Bytes written here arrive at the link's port, and bytes the link sends are read back here.
// Channel 2 maps to uart(0), the default channel 5 to uart(3).
sim::Uart16550::FarEnd& far(int channel = kChannel) { return world().hw.uarts.uart(channel - 2).farEnd(); }

// Stands in for the application behind the link. The link's task calls it while the test thread
// changes inputs and checks results, so single values are atomic and the two vectors are touched
// only under the lock.
class FakeOwner : public CEditorLinkOwner {
public:
    std::atomic<bool> ready{true};
    // Starts at -1, a state no test waits for, so even a wait for state 0 proves that the link has
    // reported its state at least once.
    std::atomic<int32_t> state{-1};
    std::atomic<uint32_t> steps{0};
    std::atomic<float> cursor{0.0f};
    std::atomic<int> diskValue{0x1234};  // -1: cannot be read
    std::mutex lock;
    std::vector<Bytes> packets;
    // Each PID the link asked for, in order, so a test can check both which parameter was read and
    // that it was read just once.
    std::vector<uint16_t> asked;

    bool isLinkReady() const override { return ready; }
    void handlePacket(const uint8_t* p, uint32_t n) override {
        std::lock_guard<std::mutex> g(lock);
        packets.emplace_back(p, p + n);
    }
    float getTimeCursor() override { return cursor; }
    uint16_t readParamUInt16(uint16_t pid) override {
        std::lock_guard<std::mutex> g(lock);
        asked.push_back(pid);
        // A negative diskValue becomes 0xFFFF, the value the query table expects to see in the
        // reply as the bytes 0xFF 0xFF.
        return diskValue < 0 ? 0xFFFF : uint16_t(diskValue);
    }
    void showLinkState(int32_t s) override {
        state = s;
        ++steps;
    }
    size_t packetCount() {
        std::lock_guard<std::mutex> g(lock);
        return packets.size();
    }
};

// Gives each test a freshly opened link on kChannel with its task running. The link keeps using
// owner and settings, so it is declared after them and is destroyed in TearDown while both still
// exist.
class EditorLink : public ::testing::Test {
protected:
    void SetUp() override {
        world();
        link.reset(new EditorProtocol(owner));
        link->openPort(&settings, kChannel);
        ASSERT_TRUE(link->isOpen());
        // Throws away whatever earlier activity left at the far end. This has to come before the
        // task starts; reading later could discard a reply that belongs to the test.
        far().read();
        link->startTask();
    }
    void TearDown() override { link.reset(); }

    // What the far end receives within the time-out; exactly count bytes
    // are waited for.
    Bytes replyOf(size_t count) { return far().waitForBytes(count, std::chrono::seconds(60)); }
    // Every byte sent has been read and the link is in the state.
    void settle(int32_t state) {
        CSerialPort* port = getSerialPort(kChannel);
        // Both conditions are needed: an unchanged state alone would pass at once, before the
        // bytes just written were read. A failing ASSERT here leaves only this helper, and the
        // calling test carries on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return port->getRxCount() == 0 && owner.state == state; }))
            << "state " << owner.state;
    }
    // Brings the link from any state to selected: the break opens the exchange, '0' selects, 0x84
    // acknowledges and state 2 is reported. The acknowledgement is consumed here, so later reads
    // see only what the test itself provokes.
    void select() {
        far().sendBreak();
        far().write({'0'});
        ASSERT_EQ(replyOf(1), Bytes{0x84});
        settle(2);
    }

    FakeOwner owner;
    testsupport::SerialSettings settings;
    std::unique_ptr<EditorProtocol> link;
};

enum Kind { kBytes, kBreak, kFraming };
// One thing the far end does. bytes is used only for kBytes; a break carries no data, and a
// framing error is injected with a fixed byte.
struct Input {
    Kind kind;
    Bytes bytes;
};
// One row of a conversation. An empty reply means no wait for bytes, and packets is a running
// total rather than the count for this step.
struct Step {
    const char* what;
    std::vector<Input> in;
    Bytes reply;
    int32_t state;
    size_t packets;  // interpreted so far
};

// The steps form one continuous conversation: each starts in the state the previous one left, so
// inserting or moving a row changes what the later rows must expect.
TEST_F(EditorLink, BreakInSelectPacketsAndLineErrors) {
    // Fixes the answer to the time query further down: 2.5 times 60 is 150, sent as 0x00 0x96.
    owner.cursor = 2.5f;
    // The first byte of a packet counts the bytes after it, so {0x03, 0x00, 0xC1, 0x05} is
    // complete and is answered 0x01 0x80. A count of 5 followed by only three bytes is answered
    // 0x01 0x40 and the packet total stays put. Queries, and counts of 0 or 1, do not add to the
    // total either.
    const Step steps[] = {
        {"idle ignores bytes without a break", {{kBytes, {'0', 0x81}}}, {}, 0, 0},
        {"break then 1", {{kBreak, {}}, {kBytes, {'1'}}}, {0x84}, 1, 0},
        {"then 0 selects", {{kBytes, {'0'}}}, {0x84}, 2, 0},
        {"a packet", {{kBytes, {0x03, 0x00, 0xC1, 0x05}}}, {0x01, 0x80}, 2, 1},
        {"count 5 with 3 bytes", {{kBytes, {0x05, 0x00, 0xC1, 0x01}}}, {0x01, 0x40}, 2, 1},
        {"a framing error", {{kFraming, {}}}, {0x85}, 0, 1},
        {"break then 0x32", {{kBreak, {}}, {kBytes, {0x32}}}, {0x85}, 0, 1},
        {"break then 0 again", {{kBreak, {}}, {kBytes, {'0'}}}, {0x84}, 2, 1},
        {"a break while selected", {{kBreak, {}}}, {0x85}, 1, 1},
        {"selected again", {{kBytes, {'0'}}}, {0x84}, 2, 1},
        {"time query", {{kBytes, {0x02, 0x00, 0x4E}}}, {0x06, 0x0B, 0xCE, 0x00, 0x96, 0x00, 0x00}, 2, 1},
        {"count 0 after a query", {{kBytes, {0x00}}}, {0x01, 0x80}, 2, 1},
        {"ignored query", {{kBytes, {0x02, 0x00, 0x5E}}}, {}, 2, 1},
        {"count 1 after it", {{kBytes, {0x01, 0x07}}}, {0x01, 0x80}, 2, 1},
        {"a packet of every byte value", {{kBytes, {0x04, 0xFF, 0xC6, 0x00, 0x85}}}, {0x01, 0x80}, 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (const Input& i : s.in) {
            if (i.kind == kBreak) far().sendBreak();
            if (i.kind == kFraming) far().injectError(sim::Uart16550::kFraming, 0x55);
            if (i.kind == kBytes) far().write(i.bytes);
        }
        // Nothing is read for a silent step. A byte sent there by mistake still shows up, either
        // in front of the next expected reply or in the empty read at the end.
        if (!s.reply.empty()) {
            EXPECT_EQ(replyOf(s.reply.size()), s.reply);
        }
        settle(s.state);
        // Polled because the packet is delivered on the link's task, and a step that leaves the
        // state at 2 gives settle no change to wait for.
        EXPECT_TRUE(testsupport::waitUntil([&] { return owner.packetCount() == s.packets; }));
    }
    std::lock_guard<std::mutex> g(owner.lock);
    EXPECT_EQ(owner.packets[0], (Bytes{0x03, 0x00, 0xC1, 0x05}));
    EXPECT_EQ(owner.packets[1], (Bytes{0x04, 0xFF, 0xC6, 0x00, 0x85}));
    // Catches surplus bytes, which the counted waits above would leave unread.
    EXPECT_TRUE(far().read().empty());
}

TEST_F(EditorLink, QueryGoldens) {
    select();
    // cursor and disk are what the owner will report, reply is the exact byte sequence that must
    // come back for query.
    struct Row {
        float cursor;
        int disk;
        Bytes query;
        Bytes reply;
        uint16_t pid;  // asked for, 0: none
    };
    // A reply repeats the query's command with the top bit set, 0x4E giving 0xCE, and sends values
    // high byte first. A cursor of -2.5 is -150, which in 16 bits is 0xFF6A. For 0x6D the second
    // byte picks the parameter: 27 to 31 each have their own, while 0 and 200 both read
    // kPIDEMemDiskStatus.
    const Row rows[] = {
        {2.5f, 0, {0x02, 0x00, 0x4E}, {0x06, 0x0B, 0xCE, 0x00, 0x96, 0x00, 0x00}, 0},
        {-2.5f, 0, {0x02, 0x00, 0x4E}, {0x06, 0x0B, 0xCE, 0xFF, 0x6A, 0x00, 0x00}, 0},
        {0.0f, 0, {0x03, 0x00, 0x4E, 0x09}, {0x06, 0x0B, 0xCE, 0x00, 0x00, 0x00, 0x00}, 0},
        {0.0f, 0, {0x02, 0x00, 0x6C}, {0x09, 0x00, 0xEC, 0x08, '0', '1', '0', '5', '0', '3'}, 0},
        {0.0f, 0x0102, {0x02, 27, 0x6D}, {0x04, 27, 0xED, 0x01, 0x02}, kPIDSourceMemDiskStatus},
        {0.0f, 3, {0x02, 28, 0x6D}, {0x04, 28, 0xED, 0x00, 0x03}, kPIDRMemDiskStatus},
        {0.0f, 3, {0x02, 29, 0x6D}, {0x04, 29, 0xED, 0x00, 0x03}, kPIDSystemConfigDiskStatus},
        {0.0f, 3, {0x02, 30, 0x6D}, {0x04, 30, 0xED, 0x00, 0x03}, kPIDSuiteConfigDiskStatus},
        {0.0f, 3, {0x02, 31, 0x6D}, {0x04, 31, 0xED, 0x00, 0x03}, kPIDPanelConfigDiskStatus},
        {0.0f, 3, {0x02, 0, 0x6D}, {0x04, 0, 0xED, 0x00, 0x03}, kPIDEMemDiskStatus},
        {0.0f, -1, {0x02, 200, 0x6D}, {0x04, 200, 0xED, 0xFF, 0xFF}, kPIDEMemDiskStatus},
    };
    for (const Row& r : rows) {
        // Both inputs are set before the query is written, since the link's task may read them as
        // soon as the bytes arrive.
        owner.cursor = r.cursor;
        owner.diskValue = r.disk;
        {
            // The lock is held only for the clear. Keeping it while waiting for the reply would
            // block the task in readParamUInt16, and the reply would never come.
            std::lock_guard<std::mutex> g(owner.lock);
            owner.asked.clear();
        }
        far().write(r.query);
        EXPECT_EQ(replyOf(r.reply.size()), r.reply) << int(r.query[2]) << " " << r.cursor;
        settle(2);
        std::lock_guard<std::mutex> g(owner.lock);
        // Compares the whole list, so a second read of the same parameter fails as well, and time
        // and version queries must ask for none.
        EXPECT_EQ(owner.asked, r.pid ? std::vector<uint16_t>{r.pid} : std::vector<uint16_t>{});
    }
    // Queries are answered inside the link and never passed on to the owner's handlePacket.
    EXPECT_EQ(owner.packetCount(), 0u);
    EXPECT_TRUE(far().read().empty());

    // Rounding half away from zero, and values past 16 bits wrapped rather
    // than undefined.
    EXPECT_EQ(EditorProtocol::cursorUnits(1.0f / 120.0f), 1);
    // Minus half a unit rounds to -1, which is 0xFFFF in the 16 bits that are sent.
    EXPECT_EQ(EditorProtocol::cursorUnits(-1.0f / 120.0f), 0xFFFF);
    EXPECT_EQ(EditorProtocol::cursorUnits(1e30f), 0xFFFF);
    // Exactly six characters with no terminator, hence the explicit length when the string is
    // built below.
    char digits[6];
    // Each of the three parts fills two digits, so 1.5.3 becomes 01 05 03, and the leading V is
    // optional. Text without three parts gives six zeros instead of a partial number.
    const std::pair<const char*, const char*> versions[] = {
        {"V1.5.3", "010503"}, {"V12.34.5", "123405"}, {"1.2.3", "010203"}, {"V1.5", "000000"}, {"", "000000"}};
    for (const auto& v : versions) {
        EditorProtocol::versionDigits(v.first, digits);
        EXPECT_EQ(std::string(digits, 6), v.second) << v.first;
    }
}

TEST_F(EditorLink, NothingIsAnsweredBeforeTheSystemStarts) {
    owner.ready = false;
    far().sendBreak();
    far().write({'0'});
    // Besides checking the state, this makes sure the bytes were read while the owner was not
    // ready. If ready were set earlier, they could still be answered.
    settle(0);
    far().write({0x03, 0x00, 0xC1, 0x05});
    settle(0);
    owner.ready = true;
    // The selection is started afresh: the break and '0' taken while not ready must leave no
    // trace, and this pair gets the single 0x84.
    far().sendBreak();
    far().write({'0'});
    EXPECT_EQ(replyOf(1), Bytes{0x84});
    settle(2);
    EXPECT_TRUE(far().read().empty());
    EXPECT_EQ(owner.packetCount(), 0u);
}

// A stop while the task waits in a read, and a destruction right after a
// start: the read is released and the thread joined before the link goes.
TEST_F(EditorLink, StopAndTeardownWhileReading) {
    // The port is still open here, so the task has to be released from its read by stopTask
    // itself, not by the port closing.
    link->stopTask();
    EXPECT_FALSE(link->isRunning());
    link->closePort();
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(link->getChannel(), -1);
    // Rounds 0 and 2 destroy a link whose task has only just started, round 1 one that is selected
    // and waiting for a packet. Each round reopens the same channel, so the destructor must have
    // released the port.
    for (int i = 0; i < 3; ++i) {
        auto another = std::make_unique<EditorProtocol>(owner);
        another->openPort(&settings, kChannel);
        another->startTask();
        if (i == 1) select();
        another.reset();
    }
}

// ---- the interpreter alone ----

class FakeHub : public ObjMapBase {
public:
    std::mutex lock;
    std::vector<std::pair<uint16_t, uint16_t>> sets;  // PID, control point
    // Called from the interpreter's side, so only the two numbers are copied out under the lock
    // and the data pointer is not kept.
    int16_t processSetMessage(CPISetData* data) override {
        std::lock_guard<std::mutex> g(lock);
        sets.emplace_back(data->getPID(), data->mControlPoint);
        return 0;
    }
    // Returns a copy, so a test can poll and compare it without holding the lock against the
    // interpreter.
    std::vector<std::pair<uint16_t, uint16_t>> seen() {
        std::lock_guard<std::mutex> g(lock);
        return sets;
    }
};

class Recording : public CEditorInterpreter {
public:
    using CEditorInterpreter::CEditorInterpreter;
    // The threads must stop while this class is still whole. Left to the base destructor, they
    // could call handleCommand after the override, lock and handled are gone.
    ~Recording() override { stopThreads(); }
    std::mutex lock;
    std::vector<Bytes> handled;
    // Takes the place of the real handling and keeps the whole packet with its count byte, so a
    // test can compare it with what it sent.
    void handleCommand(uint8_t, const uint8_t* packet, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        handled.emplace_back(packet, packet + length);
    }
};

// Holds an interpreter with a recording handler and a fake hub. The editor uses hub and prefs, so
// it is declared last and reset in TearDown before they go; prefs in turn needs registry declared
// ahead of it.
class EditorInterpreterAlone : public ::testing::Test {
protected:
    void SetUp() override {
        world();
        editor.reset(new Recording(nullptr, CDeviceID(kDIDProtocol, 2, 0), CFrameID(), &hub, 2));
        // Packets are dropped while this switch is off, so it is turned on before the tests feed
        // any.
        prefs.getEditorIfOn().set(true);
        editor->setMappingPrefs(&prefs);
    }
    void TearDown() override { editor.reset(); }
    // Fills in a custom action message. The channel travels in mArg[1], widened to 32 bits, and
    // data is passed as a bare pointer, so it must outlive the processing of the message.
    CFrameMsg custom(int16_t action, uint32_t dataType, void* data, int16_t channel) {
        CFrameMsg m;
        m.mOpType = kIOCOpTypeOpActionCustom;
        m.mCustomAction = action;
        m.mCustomDataType = dataType;
        m.mCustomData = data;
        m.mArg[1] = uint32_t(channel);
        return m;
    }

    FakeHub hub;
    ObjMap registry;
    CEditorSrcMappingPrefs prefs{registry};
    testsupport::SerialSettings settings;
    std::unique_ptr<Recording> editor;
};

TEST_F(EditorInterpreterAlone, PacketsReachTheHandlersOnlyWithTheirOperands) {
    struct Case {
        Bytes packet;
        bool handled;
    };
    // Most rows give a command either just enough operand bytes or one too few: 0xC1 is handled
    // with a count of 3 and refused with 2, 0xC6 with 4 and 3. 0xF2 needs no operands, and the
    // last row has no command byte at all.
    const Case cases[] = {
        {{0x07, 0x00, 0xCE, 0x01, 0x02, 0x03, 0x04, 0x05}, true},
        {{0x03, 0x00, 0xCE, 0x01}, false},  // after a long one: acts on nothing
        {{0x03, 0x01, 0xC1, 0x05}, true},
        {{0x02, 0x01, 0xC1}, false},
        {{0x04, 0x01, 0xC6, 0x00, 0x01}, true},
        {{0x03, 0x01, 0xC6, 0x00}, false},
        {{0x05, 0x01, 0xCC, 0x01, 0x02, 0x03}, true},
        {{0x04, 0x01, 0xCD, 0x01, 0x02}, false},
        {{0x06, 0x01, 0xDB, 0x80, 0x05, 0x00, 0x01}, true},
        {{0x05, 0x01, 0xDA, 0x80, 0x05, 0x00}, false},
        {{0x06, 0x00, 0x5F, 0x01, 0x00, 0x00, 'A'}, true},
        {{0x05, 0x00, 0xDF, 0x01, 0x00, 0x00}, false},
        {{0x04, 0x00, 0xE4, 0x01, 0x02}, true},
        {{0x03, 0x00, 0xEA, 0x01}, false},
        {{0x02, 0x00, 0xF2}, true},
        {{0x03, 0x00, 0x10, 0x01}, false},  // outside the table
        {{0x01, 0x00}, false},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        // The result is checked straight after the call without waiting, so the handler has to run
        // before handlePacket returns.
        editor->handlePacket(c.packet.data(), uint32_t(c.packet.size()));
        if (c.handled) ++expected;
        std::lock_guard<std::mutex> g(editor->lock);
        ASSERT_EQ(editor->handled.size(), expected) << int(c.packet[2]) << " length " << c.packet.size();
        if (c.handled) {
            EXPECT_EQ(editor->handled.back(), c.packet);
        }
    }
    // The editor switch off: taken and dropped.
    prefs.getEditorIfOn().set(false);
    const Bytes crosspoint = {0x03, 0x01, 0xC1, 0x05};
    // The same bytes were handled in the table above, so only the switch can be the reason they
    // are dropped now.
    editor->handlePacket(crosspoint.data(), 4);
    std::lock_guard<std::mutex> g(editor->lock);
    EXPECT_EQ(editor->handled.size(), expected);

    int me = -1, partition = -1;
    // The low two bits of the address pick the first value, with 0 giving 3 and 1 to 3 giving 0 to
    // 2; the next bit is the partition. Address 6 is therefore {1, 1}.
    const int table[8][2] = {{3, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {0, 1}, {1, 1}, {2, 1}};
    for (uint8_t a = 0; a < 8; ++a) {
        ASSERT_TRUE(CEditorInterpreter::decodeEffectsAddress(a, me, partition));
        EXPECT_EQ(me, table[a][0]);
        EXPECT_EQ(partition, table[a][1]);
    }
    EXPECT_FALSE(CEditorInterpreter::decodeEffectsAddress(8, me, partition));
    // The loop left partition at 1, so the 0 shows that a refused address still writes this
    // output.
    EXPECT_EQ(partition, 0);
}

// A command that records its run and may append another.
class Probe : public CEditorScheduledCmd {
public:
    Probe(CEditorInterpreter& o, std::vector<int>& log, std::mutex& m, int id, Probe* append = nullptr)
        : CEditorScheduledCmd(o), mLog(log), mLock(m), mId(id), mAppend(append) {}
    bool execute() override {
        {
            std::lock_guard<std::mutex> g(mLock);
            mLog.push_back(mId);
        }
        // Runs inside the pass, after the log's lock has been released. The pointer is cleared
        // afterwards so that another run could not schedule the same object twice.
        if (mAppend) mOwner.schedule(mAppend, 0);
        mAppend = nullptr;
        return true;
    }
    std::vector<int>& mLog;
    std::mutex& mLock;
    int mId;
    Probe* mAppend;
};

// Holds the pass it runs in until opened.
class Gate : public CEditorScheduledCmd {
public:
    // Keeps references to the test's flags, which must therefore outlive the command; the test
    // waits for the schedule to finish before it ends.
    Gate(CEditorInterpreter& o, std::atomic<bool>& entered, std::atomic<bool>& open)
        : CEditorScheduledCmd(o), mEntered(entered), mOpen(open) {}
    bool execute() override {
        // Set before the wait begins, so a test that sees it knows the pass is under way and that
        // anything it schedules now arrives during that pass.
        mEntered = true;
        while (!mOpen) std::this_thread::yield();
        return true;
    }
    std::atomic<bool>& mEntered;
    std::atomic<bool>& mOpen;
};

TEST_F(EditorInterpreterAlone, TheScheduleRunsInArrivalOrderAndRetriesAHeldObject) {
    // Three sets appended while one pass is held: the pass sends the first
    // and the third, counts the held second down, and the pass their
    // signals cause sends it.
    std::atomic<bool> entered{false}, open{false};
    editor->schedule(new Gate(*editor, entered, open), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return entered.load(); }));
    for (uint16_t pid : {101, 102, 103}) {
        auto set = std::make_unique<CPISetData>(pid, 0x20000002u, kSetCmdAbs, true);
        // Holds back the middle set for one pass, so arrival order alone would give 101, 102, 103
        // but the hub must see 102 last.
        if (pid == 102) set->mDispatchDelay = 1;
        editor->scheduleData(std::move(set), 0);
    }
    open = true;
    // An empty schedule is required as well as three sets, so that the second half starts with
    // nothing left over.
    ASSERT_TRUE(testsupport::waitUntil([&] { return hub.seen().size() == 3 && editor->getScheduledCount() == 0; }));
    using P = std::pair<uint16_t, uint16_t>;
    // The second number is the control point, 2, taken from the address 0x20000002.
    EXPECT_EQ(hub.seen(), (std::vector<P>{{101, 2}, {103, 2}, {102, 2}}));

    // Appended during a pass: run in it, before a command the pass only
    // counted down.
    std::vector<int> log;
    std::mutex m;
    // Reusing the flags is possible only because the schedule has emptied and the first Gate no
    // longer reads them.
    entered = open = false;
    editor->schedule(new Gate(*editor, entered, open), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return entered.load(); }));
    Probe* appended = new Probe(*editor, log, m, 2);
    // Only the first Probe is scheduled here; it schedules appended itself while it runs, which is
    // what puts 2 into the log.
    editor->schedule(new Probe(*editor, log, m, 1, appended), 0);
    // With a count of 1 this one is only counted down in the held pass and runs in the following
    // one, after both others.
    editor->schedule(new Probe(*editor, log, m, 3), 1);
    open = true;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The log is written from the interpreter's thread, so even its size is read under the
        // lock.
        std::lock_guard<std::mutex> g(m);
        return log.size() == 3;
    }));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST_F(EditorInterpreterAlone, MessagesStartAndStopTheLink) {
    EditorProtocol& link = editor->getLink();
    struct Row {
        const char* what;
        uint32_t op;
        int16_t action;
        uint32_t dataType;
        bool withData;
        int16_t channel;
        uint32_t result;
        bool open;
        int32_t linkChannel;
    };
    // The rows share one link and build on each other. A start with missing data or the wrong type
    // returns 1 yet opens nothing, and a start on channel 6 while open leaves the link on 5. Only
    // after the stop does channel 6 take effect.
    const Row rows[] = {
        {"start without data", 9, 0, 11, false, kChannel, 1, false, -1},
        {"start of another type", 9, 0, 6, true, kChannel, 1, false, -1},
        {"start", 9, 0, 11, true, kChannel, 1, true, kChannel},
        {"start while open", 9, 0, 11, true, 6, 1, true, kChannel},
        {"lost", 9, 2, 0, false, 0, 7, true, kChannel},
        {"stop", 9, 1, 0, false, 0, 1, false, -1},
        {"stop while closed", 9, 1, 0, false, 0, 1, false, -1},
        {"start again", 9, 0, 11, true, 6, 1, true, 6},
        {"IOC ready", 20, 0, 0, false, 0, 1, true, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CFrameMsg m = custom(r.action, r.dataType, r.withData ? &settings : nullptr, r.channel);
        // Replaces the type set by custom, so the last row can send a different message through
        // the same path.
        m.mOpType = r.op;
        testsupport::StdoutCapture out;
        EXPECT_EQ(editor->processMsg(m), r.result);
        // Each of these messages must pass silently, including the one that returns 7.
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(link.isOpen(), r.open);
        EXPECT_EQ(link.getChannel(), r.linkChannel);
    }
    // The last row left the link open on channel 6, so a further start is refused.
    EXPECT_FALSE(editor->startProtocol(&settings, kChannel));
    EXPECT_TRUE(editor->stopProtocol());
    // The return value tells whether there was a link to stop, so the second call gives false.
    EXPECT_FALSE(editor->stopProtocol());

    // The link state in DeviceStatus, as a panel's parameter request finds it.
    editor->setStarted(true);
    ASSERT_TRUE(editor->startProtocol(&settings, kChannel));
    far().sendBreak();
    far().write({'0'});
    EXPECT_EQ(far().waitForBytes(1, std::chrono::seconds(60)), Bytes{0x84});
    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetParamObject;
    get.mPID = kPIDDeviceStatus;
    get.mTargetDID = CDeviceID(kDIDProtocol, 2, 0);
    ASSERT_EQ(editor->processMsg(get), 1u);
    // The result is the interpreter's own status object, not a copy, so whoever asked for it sees
    // later changes.
    ASSERT_EQ(get.mResultParam, &editor->getDeviceStatus());
    EXPECT_TRUE(testsupport::waitUntil([&] { return editor->getDeviceStatus().get() == 2; }));
    const uint16_t changes = editor->getDeviceStatus().getChangeCount();
    // The count must move on although the far end sends nothing more and the link stays selected.
    // Comparing for difference rather than greater keeps this true when the 16-bit count wraps.
    EXPECT_TRUE(testsupport::waitUntil([&] { return editor->getDeviceStatus().getChangeCount() != changes; }));
    // A parameter this object does not answer for gives 7, the same result as an unsupported
    // message type.
    get.mPID = kPIDCurRegName;
    EXPECT_EQ(editor->processMsg(get), 7u);

    CFrameMsg other;
    other.mOpType = kIOCOpTypeEvent;
    testsupport::StdoutCapture out;
    EXPECT_EQ(editor->processMsg(other), 7u);
    EXPECT_NE(out.text().find("CEditorInterpreter::processMsg() called with un-supported optype."), std::string::npos);
}

}  // namespace
