// The peripheral bus: the protocol tasks' merged ASCII commands against
// goldens at a far end that records what each port is given, their
// lifecycle, and the bus feature's assignments, open and close requests,
// per-field wake-ups and E-MEM register table of its devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "devices/pbus/FrFeaturePBus2.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/pbus/PBus2Protocol.h"
#include "emem/EMemReg.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "frame/runtime/MenuTree.h"
#include "tests/devices/RecordingFarPort.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

using FarPort = testsupport::RecordingFarPort;

// Indexed by channel number, so entries 0 and 1 are never handed out by farPort. The ports are
// global and outlive each test, which is why SetUp has to wipe them.
FarPort gFar[10];
// Null for a channel outside 2 to 9. A null port makes open return -4, as the lookup that finds
// nothing shows further down.
CSerialPort* farPort(int32_t channel) { return channel >= 2 && channel <= 9 ? &gFar[channel] : nullptr; }

// Base of all the tests here. It puts the recording ports behind the channel lookup and resets the
// state that survives from one test to the next: the ports, the lookup and the trace switch.
struct FarEnds : ::testing::Test {
    testsupport::SerialSettings settings;
    void SetUp() override {
        for (FarPort& p : gFar) {
            // The protocol task writes to a port from its own thread, so the records are reset
            // under the port's lock.
            std::lock_guard<std::mutex> g(p.lock);
            p.writes.clear();
            // The value attach answers with: 0 lets open succeed, and a negative one such as -3
            // comes back as open's own result.
            p.attachResult = 0;
            // -1 means no cut; a count from 0 up makes the next write report just that many bytes.
            p.cutNext = -1;
            p.attaches = p.detaches = 0;
        }
        PBus2Protocol::setPortLookup(&farPort);
        gPBus2DataTrapOn = false;
    }
    void TearDown() override {
        PBus2Protocol::setPortLookup(nullptr);
        gPBus2DataTrapOn = false;
    }
};

std::string cmd(const char* text) { return std::string(text) + "\r"; }

// What one cycle sends for requests queued while the port was closed (so
// that they all fall into one cycle), in order.
TEST_F(FarEnds, OneCycleMergesByRegisterAndSendsLearnsRecallsTriggers) {
    // For L and R the value is a register number, for T a trigger number from 0 to 15. The address
    // is the device's bit in the command's mask, 0 to 23.
    struct Request {
        char kind;
        uint16_t address, value;
    };
    struct Case {
        const char* name;
        std::vector<Request> requests;
        std::vector<std::string> sent;
    };
    // A command is its letter, a mask of addresses in six hex digits, then the register in three
    // digits or the trigger in one. Learns of one register by addresses 0, 1 and 5 give the mask 1
    // + 2 + 0x20 = 0x23, and register 12 is 00C, so L00002300C. Learns go out before recalls and
    // recalls before triggers, whatever the queueing order. Registers merge by their full number:
    // 4096 and 0 both print as 000 but stay two commands.
    const Case cases[] = {
        {"three devices learn one register", {{'L', 0, 12}, {'L', 1, 12}, {'L', 5, 12}}, {cmd("L00002300C")}},
        {"trigger 10 of address 3", {{'T', 3, 10}}, {cmd("T000008A")}},
        {"a recall queued before a learn of it", {{'R', 2, 7}, {'L', 2, 7}}, {cmd("L000004007"), cmd("R000004007")}},
        {"first-request order, merged later",
         {{'T', 0, 5}, {'R', 23, 0xABC}, {'L', 4, 9}, {'R', 0, 1}, {'T', 1, 0}, {'R', 1, 0xABC}, {'L', 4, 9}},
         {cmd("L000010009"), cmd("R800002ABC"), cmd("R000001001"), cmd("T0000015"), cmd("T0000020")}},
        {"register 4096 keeps its low 12 bits", {{'L', 0, 4096}, {'R', 0, 4096}, {'L', 1, 0}},
         {cmd("L000001000"), cmd("L000002000"), cmd("R000001000")}},
        {"address 24 and 40, trigger 16 refused", {{'L', 24, 1}, {'R', 40, 1}, {'T', 0, 16}, {'T', 2, 15}},
         {cmd("T000004F")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new task for each case starts with empty queues, so nothing left from one case can
        // merge into the next.
        PBus2Protocol task(2);
        for (const Request& r : c.requests) {
            if (r.kind == 'L') task.queueLearnCommand(r.address, r.value);
            if (r.kind == 'R') task.queueRecallCommand(r.address, r.value);
            if (r.kind == 'T') task.queueTriggerCommand(r.address, r.value);
        }
        gFar[4].writes.clear();
        ASSERT_EQ(task.open(&settings, 4), 0);
        task.pulseRunEvent();
        EXPECT_EQ(gFar[4].waitFor(c.sent.size()), c.sent);
        // Nothing more comes: the next cycles find empty queues.
        const uint32_t cycles = task.getCycleCount();
        // The count may have been read in the middle of a cycle, so one step more proves little;
        // two steps enclose a whole cycle that began after the reading. Nothing pulses the task
        // here, so the cycles have to run on without a pulse.
        ASSERT_TRUE(testsupport::waitUntil([&] { return task.getCycleCount() > cycles + 1; }));
        EXPECT_EQ(gFar[4].taken().size(), c.sent.size());
        EXPECT_EQ(task.close(), 0);
    }
}

// The 4,998th distinct register of a cycle is sent, the 4,999th dropped;
// a register already queued still merges.
TEST_F(FarEnds, AFullQueueDropsFurtherDistinctRegisters) {
    PBus2Protocol task(3);
    // Registers 0 to 4997 fill the 4,998 places, and 4998, the last of the loop, finds none.
    // Registers from 4096 up repeat the low 12 bits of earlier ones and still take places of their
    // own.
    for (uint16_t r = 0; r < 4999; ++r) task.queueRecallCommand(0, r);
    // Register 4997 is already queued, so address 7 just adds its bit: 0x01 | 0x80 = 0x81. 4997 is
    // 0x1385, of which the command keeps 385.
    task.queueRecallCommand(7, 4997);
    // Register 4998 was dropped before, so for this address too it is a new one and finds no
    // place. The count therefore stays at 4,998.
    task.queueRecallCommand(7, 4998);
    ASSERT_EQ(task.open(&settings, 5), 0);
    task.pulseRunEvent();
    const std::vector<std::string> sent = gFar[5].waitFor(4998);
    const uint32_t cycles = task.getCycleCount();
    ASSERT_TRUE(testsupport::waitUntil([&] { return task.getCycleCount() > cycles + 1; }));
    ASSERT_EQ(gFar[5].taken().size(), 4998u);
    EXPECT_EQ(sent[0], cmd("R000001000"));
    EXPECT_EQ(sent[4997], cmd("R000081385"));  // 4997, bit 7 merged in
    task.close();
}

// The trace line and a cut write: the command is not repeated and the
// next one goes out whole.
TEST_F(FarEnds, TraceAndCutWrites) {
    PBus2Protocol task(1);
    task.queueLearnCommand(0, 1);
    task.queueTriggerCommand(3, 10);
    // The port reports 5 bytes written but still records the whole command it was given, so the
    // expected list below shows the learn in full.
    gFar[3].cutNext = 5;
    gPBus2DataTrapOn = true;
    // The capture has to start before the port opens, because the task prints from its own thread
    // as soon as it has something to send.
    StdoutCapture out;
    ASSERT_EQ(task.open(&settings, 3), 0);
    task.pulseRunEvent();
    EXPECT_EQ(gFar[3].waitFor(2), (std::vector<std::string>{cmd("L000001001"), cmd("T000008A")}));
    ASSERT_TRUE(out.waitFor("T 000008 A\n"));
    task.close();
    // The trace line comes before the error of the same command, so it is printed ahead of the
    // write. It separates letter, mask and number with spaces and ends in a newline in place of
    // the carriage return.
    EXPECT_EQ(out.text(), "L 000001 001\nERROR: PBus unable to write, 5\nT 000008 A\n");
}

// open and close: a second open and a retry after a failed attach leave
// the running task alone; close detaches and stops it; open works again.
TEST_F(FarEnds, OpenAndCloseLeaveARunningTaskAlone) {
    PBus2Protocol task(0);
    gFar[2].attachResult = -3;
    EXPECT_EQ(task.open(&settings, 2), -3);
    EXPECT_FALSE(task.isPortOpen());
    // A failed attach leaves the port closed but the task running. The next open has to take up
    // that same task, which the thread id shows: a restart would give another one.
    ASSERT_TRUE(task.isRunning());
    const DWORD first = task.getThreadId();
    gFar[2].attachResult = 0;
    EXPECT_EQ(task.open(&settings, 2), 0);
    EXPECT_EQ(task.getThreadId(), first);
    EXPECT_TRUE(task.isPortOpen());
    // Taken by a producer now: a restart would kill the task with it held.
    EXPECT_EQ(task.open(&settings, 2), -1);
    EXPECT_EQ(task.getThreadId(), first);
    // Two attaches for three opens: the failed one and the good one. The open that answered -1 was
    // refused before it reached the port.
    EXPECT_EQ(gFar[2].attaches, 2);
    task.queueRecallCommand(1, 2);
    task.pulseRunEvent();
    EXPECT_EQ(gFar[2].waitFor(1), std::vector<std::string>{cmd("R000002002")});

    EXPECT_EQ(task.close(), 0);
    EXPECT_FALSE(task.isPortOpen());
    // close may return before the thread has ended, so the end is waited for and not read once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !task.isRunning(); }));
    EXPECT_EQ(gFar[2].detaches, 1);
    // The channel comes with each open and is not bound to the task's own index: the task built as
    // 0 ran on channel 2 and now runs on 9.
    EXPECT_EQ(task.open(&settings, 9), 0);
    EXPECT_EQ(task.close(), 0);
    PBus2Protocol::setPortLookup([](int32_t) -> CSerialPort* { return nullptr; });
    EXPECT_EQ(task.open(&settings, 2), -4);
    task.close();

    // A settings change stops the task and clears the flag; the reopened
    // port starts it again.
    PBus2Protocol::setPortLookup(&farPort);
    ASSERT_EQ(task.open(&settings, 2), 0);
    // The flag goes in true and has to come back true, since the port was open and is to be opened
    // again after the change.
    bool reopen = true;
    task.portIsShuttingDownForParamUpdate(&reopen);
    EXPECT_TRUE(reopen);
    EXPECT_FALSE(task.isPortOpen());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !task.isRunning(); }));
    task.portRestartedAfterParamUpdate();
    EXPECT_TRUE(task.isPortOpen());
    EXPECT_TRUE(task.isRunning());
}

// Each port's run event and queue locks are its own.
TEST_F(FarEnds, EachPortHasItsOwnEventAndLocks) {
    PBus2Protocol a(0), b(1);
    a.getRunEvent().set();
    // A wait of 0 only polls. The other port is polled first; if the two shared one event, this
    // wait would succeed.
    EXPECT_FALSE(b.getRunEvent().wait(0));
    EXPECT_TRUE(a.getRunEvent().wait(0));
    std::atomic<bool> held{false}, done{false};
    // The lock is held on a second thread so that the result does not depend on whether one thread
    // may take the same lock twice.
    std::thread holder([&] {
        CSyncGuard g(a.getLearnLock(), INFINITE);
        held = true;
        while (!done) std::this_thread::yield();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    // Succeeds at once although the first port's lock is held. It also takes the lock, so it has
    // to be given back by hand on the next line.
    EXPECT_TRUE(b.getLearnLock().wait(0));
    b.getLearnLock().unlock();
    // The holder spins until this flag is set, so it has to come before the join or the join would
    // not return.
    done = true;
    holder.join();
}

// ---- the bus feature and its devices ----

CDeviceID portIF(uint32_t type, uint32_t port) { return CDeviceID((64u << 24) | type | (port << 4)); }

// The serial channel table, the configuration map and the suite profile,
// as the bus and its devices reach them: the table answers an assignment
// with its open request and a release with its close request.
struct BusLinks : CPeripheralBusLinks, CPBus2DeviceLinks {
    // Not owned. The fixture fills it in after the bus is built, and it has to be set before the
    // first assignment, because the two calls below go through it.
    CFrFeaturePeripheralBus* bus = nullptr;
    std::vector<std::pair<int, int32_t>> assigned;
    std::vector<int> released;
    std::vector<CFrameMsg> delivered;
    uint32_t enableResult = kIOCSuccess;
    uint32_t enabled = 1;
    // The sender's identifier carries interface type and port together: type 10 and port 2 give
    // 0x4000002A. Action 0 asks the bus to open the port, action 1 to close it.
    static CFrameMsg request(int16_t action, uint32_t type, int port) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mSenderDID = portIF(type, uint32_t(port));
        return msg;
    }
    // This runs inside the bus's own assignment call and calls back into its processMsg, so the
    // bus has to accept an open request while it is still assigning. The same holds for the
    // release below.
    bool assignExternalIF(int port, int32_t channel, CSerialPortSettings* settings) override {
        assigned.push_back({port, channel});
        CFrameMsg msg = request(0, 10, port);
        msg.mArg[1] = uint32_t(channel);
        msg.mCustomData = settings;
        msg.mCustomDataType = 11;
        return bus->processMsg(msg) == kIOCSuccess;
    }
    bool releaseExternalIF(int port) override {
        released.push_back(port);
        CFrameMsg msg = request(1, 10, port);
        return bus->processMsg(msg) == kIOCSuccess;
    }
    int deviceOfConfig(int config) override { return config; }
    // Device 6 is the one without a configuration, which lets a test show that no notice is sent
    // for it.
    int configOfDevice(int device) override { return device == 6 ? -1 : device; }
    uint32_t deliver(CFrameMsg& msg) override {
        // Copied before the answer is written into the message, so the record shows what was sent.
        delivered.push_back(msg);
        msg.mHandlerStatus = 0;
        msg.mArg[0] = enabled;
        return msg.mOpType == kIOCOpTypeGetParamValue ? enableResult : kIOCSuccess;
    }
    bool mapToLogicalDID(uint32_t, uint32_t& logical) override {
        logical = (96u << 24) | 4u;
        return true;
    }
};

// Adds a whole bus with its devices to the recording ports. Port p of the bus belongs to channel p
// + 2, so channel 4 is port 2.
struct Bus : FarEnds {
    BusLinks links;
    std::unique_ptr<CFrFeaturePeripheralBus> bus;
    void SetUp() override {
        FarEnds::SetUp();
        // The links are set before the bus is built and removed after it is gone, so they are
        // there for whatever its construction and destruction ask for.
        CFrFeaturePeripheralBus::setLinks(&links);
        CFrFeaturePBus2::setLinks(&links);
        bus.reset(new CFrFeaturePeripheralBus(CDeviceID(kDIDSystem, 6, 0, 0), CFrameID()));
        links.bus = bus.get();
    }
    void TearDown() override {
        bus.reset();
        CFrFeaturePeripheralBus::setLinks(nullptr);
        CFrFeaturePBus2::setLinks(nullptr);
        FarEnds::TearDown();
    }
    CFrFeaturePBus2& device(int d) { return *bus->getDevice(d); }
    PBus2Protocol& port(int p) { return *bus->getProtocol(p); }
    // The configurations told that their port was closed, in the order told: action 2, with the
    // configuration's number in the low four bits of the target.
    std::vector<int16_t> portClosedNotices() {
        std::vector<int16_t> configs;
        for (const CFrameMsg& m : links.delivered)
            if (m.mOpType == kIOCOpTypeOpActionCustom && m.mCustomAction == 2)
                configs.push_back(int16_t(m.mTargetDID.getIDValue() & 0xF));
        return configs;
    }
};

TEST_F(Bus, AssignmentsOpenAndCloseThePorts) {
    // Device 3 on channel 4: one request for port 2, which opens it.
    EXPECT_TRUE(bus->assignPBus2Device(3, 3, 4, 3, &settings));
    EXPECT_EQ(links.assigned, (std::vector<std::pair<int, int32_t>>{{2, 4}}));
    EXPECT_TRUE(port(2).isPortOpen());
    EXPECT_EQ(bus->getAttachment(3).channel, 4);
    // The attachment holds the caller's pointer itself, so the settings have to outlive it.
    EXPECT_EQ(bus->getAttachment(3).settings, &settings);
    // A second device there needs no second request.
    EXPECT_TRUE(bus->updateDeviceConfig(5, 4, 0, &settings));
    EXPECT_EQ(links.assigned.size(), 1u);
    EXPECT_EQ(port(2).getAttachedCount(), 2);
    // Out of range: refused, the device left unattached.
    struct Bad {
        int device;
        int32_t channel;
        int16_t address;
    };
    // One value is out of range in each row: channels 1 and 10 lie outside 2 to 9, addresses 24
    // and 40 outside the 24 bits of the mask, and 8 and -1 are no devices. Device 6 is looked at
    // each time and has to stay at channel -1.
    for (const Bad& b : {Bad{6, 1, 0}, Bad{6, 10, 0}, Bad{6, 4, 24}, Bad{6, 4, 40}, Bad{8, 4, 0}, Bad{-1, 4, 0}}) {
        SCOPED_TRACE(std::to_string(b.device) + " " + std::to_string(b.channel) + " " + std::to_string(b.address));
        EXPECT_FALSE(bus->assignPBus2Device(b.device, 6, b.channel, b.address, &settings));
        EXPECT_EQ(bus->getAttachment(6).channel, -1);
    }
    EXPECT_FALSE(bus->setDeviceAddress(3, 24));
    EXPECT_TRUE(bus->setDeviceAddress(3, 23));
    EXPECT_EQ(device(3).getDeviceAddress(), 23);
    // Open requests from another interface type, or without settings, and
    // other actions change nothing.
    CFrameMsg foreign = BusLinks::request(0, 8, 1);
    // Settings and data type are as a good request has them, so the interface type 8 is all that
    // keeps port 1 closed.
    foreign.mCustomData = &settings;
    foreign.mCustomDataType = 11;
    CFrameMsg bare = BusLinks::request(0, 10, 1);
    // Aimed at port 2, which is open and has to stay so. Like the other two it is answered with
    // success.
    CFrameMsg other = BusLinks::request(7, 10, 2);
    for (CFrameMsg* m : {&foreign, &bare, &other}) EXPECT_EQ(bus->processMsg(*m), uint32_t(kIOCSuccess));
    EXPECT_FALSE(port(1).isPortOpen());
    EXPECT_TRUE(port(2).isPortOpen());

    // One device leaves: the port stays; the last leaves: released, closed.
    EXPECT_TRUE(bus->assignPBus2Device(5, -1, 4, 0, nullptr));
    EXPECT_TRUE(port(2).isPortOpen());
    // Either value at -1 detaches: device 5 left with no configuration but a valid channel, device
    // 3 leaves with its configuration but no channel.
    EXPECT_TRUE(bus->assignPBus2Device(3, 3, -1, 0, nullptr));
    EXPECT_EQ(links.released, std::vector<int>{2});
    EXPECT_FALSE(port(2).isPortOpen());
    EXPECT_EQ(gFar[4].detaches, 1);

    // The table takes the channel away: every device there is detached and
    // its configuration told (device 6 has none).
    for (int d : {3, 5, 6}) ASSERT_TRUE(bus->assignPBus2Device(d, d, 4, int16_t(d), &settings));
    // One request from the start of the test and one now for all three devices: after the release
    // the first device to come asks again, and the next two join it.
    EXPECT_EQ(links.assigned.size(), 2u);
    CFrameMsg close = BusLinks::request(1, 10, 2);
    EXPECT_EQ(bus->processMsg(close), uint32_t(kIOCSuccess));
    EXPECT_EQ(portClosedNotices(), (std::vector<int16_t>{3, 5}));
    for (int d : {3, 5, 6}) EXPECT_FALSE(device(d).isAttached());
    EXPECT_FALSE(port(2).isPortOpen());

    // A port that cannot be opened keeps its devices attached.
    gFar[7].attachResult = -3;
    // The assignment succeeds even though the attach behind it fails with -3, so its result says
    // nothing about the port being open.
    EXPECT_TRUE(bus->assignPBus2Device(0, 0, 7, 1, &settings));
    EXPECT_FALSE(port(5).isPortOpen());
    EXPECT_TRUE(device(0).isAttached());

    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetParamValue;
    StdoutCapture out;
    EXPECT_EQ(bus->processMsg(get), uint32_t(kIOCFail));
    EXPECT_EQ(out.text(), "ERROR: CFrFeaturePeripheralBus::processMsg() called with un-supported optype.\n");
}

// One field's pulse wakes every open port; each sends only what its own
// devices queued.
TEST_F(Bus, APulsedFieldSendsEachPortsOwnCommands) {
    ASSERT_TRUE(bus->assignPBus2Device(0, 0, 2, 1, &settings));
    ASSERT_TRUE(bus->assignPBus2Device(1, 1, 3, 2, &settings));
    // A trigger that is not enabled is not sent, so each is enabled before it is fired.
    device(0).getTrigger(1).getEnable().set(true);
    device(1).getTrigger(2).getEnable().set(true);
    device(0).fireTrigger(1);
    device(1).fireTrigger(2);
    bus->pulseRunEvents();
    // Address 1 is mask bit 0x02 and the trigger is 1. On the other port address 2 is 0x04 with
    // trigger 2, so a command on the wrong line would show.
    EXPECT_EQ(gFar[2].waitFor(1), std::vector<std::string>{cmd("T0000021")});
    EXPECT_EQ(gFar[3].waitFor(1), std::vector<std::string>{cmd("T0000042")});
    const uint32_t cycles = port(1).getCycleCount();
    ASSERT_TRUE(testsupport::waitUntil([&] { return port(1).getCycleCount() > cycles + 1; }));
    EXPECT_EQ(gFar[2].taken().size() + gFar[3].taken().size(), 2u);
}

// The test page: "1" toggles the trace, "X" leaves, other answers show the
// page again; a console that stops answering ends it.
TEST_F(Bus, TestPageTogglesTheTrace) {
    // A console played from a list. The callbacks are plain functions, so the script's own address
    // travels as the context value and of() turns it back.
    struct Script {
        std::vector<std::string> answers;
        size_t next = 0;
        std::string out;
        static Script& of(uintptr_t c) { return *reinterpret_cast<Script*>(c); }
        static bool print(const char* text, uintptr_t c) {
            of(c).out += text;
            return true;
        }
        static bool read(const char* prompt, char* buffer, size_t size, uintptr_t c) {
            Script& s = of(c);
            s.out += std::string("<") + prompt + ">";
            // With the answers used up the read fails, which stands for a console that no longer
            // answers.
            if (s.next >= s.answers.size()) return false;
            std::snprintf(buffer, size, "%s", s.answers[s.next++].c_str());
            return true;
        }
    };
    CMenuTree tree;
    Script s;
    // The trace goes on, stays on after "zz", then off and on again. "X" ends the page, so the
    // sixth answer is not read and the position stops at 5.
    s.answers = {"1", "zz", "1", "1", "X", "1"};
    CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 1, &tree);
    EXPECT_TRUE(bus->runFeatureTests(io));
    EXPECT_TRUE(gPBus2DataTrapOn.load());
    EXPECT_EQ(s.next, 5u);
    const std::string page = "\nPBus Tests   \n [1] Toggle Serial Traffic Monitor   [ x] Exit \n<Select Test>";
    // The device line comes once. The state line comes before each page and once more right after
    // a toggle, so it appears twice in a row there.
    EXPECT_EQ(s.out, "Device ID: 0x1000006\t FrameID: 1\n"
                     "gPBus2DataTrapOn : Off\n" + page + "gPBus2DataTrapOn : On\n"
                     "gPBus2DataTrapOn : On\n" + page +
                     "gPBus2DataTrapOn : On\n" + page + "gPBus2DataTrapOn : Off\n"
                     "gPBus2DataTrapOn : Off\n" + page + "gPBus2DataTrapOn : On\n"
                     "gPBus2DataTrapOn : On\n" + page);
    // The trace is still on from the first run, so one toggle switches it off. The failed read
    // that follows ends the page, still with success.
    s.answers = {"1"};
    s.next = 0;
    EXPECT_TRUE(bus->runFeatureTests(io));
    EXPECT_FALSE(gPBus2DataTrapOn.load());
}

// ---- a device's E-MEM table ----

struct Device : Bus {
    // What the device's peripheral is sent for what `act` does, with the
    // device at address 3 on channel 8.
    std::vector<std::string> sent(const std::function<void(CFrFeaturePBus2&)>& act) {
        // The same device serves all cases of a test, so parameters a case changes stay changed
        // for the next ones. Address 3 makes the mask 000008 in each command.
        CFrFeaturePBus2& d = device(2);
        PBus2Protocol& task = port(6);
        // Queued while the port is closed, so that all of it falls into the
        // first cycle once it opens.
        EXPECT_TRUE(d.setDeviceAddress(3));
        // Attached straight to the task and not through the bus, so no assignment request is made
        // and the port stays closed until the open below.
        d.attachProtocol(&task);
        {
            std::lock_guard<std::mutex> g(gFar[8].lock);
            gFar[8].writes.clear();
        }
        act(d);
        EXPECT_EQ(task.open(&settings, 8), 0);
        task.pulseRunEvent();
        // Read after the pulse; two steps further a whole cycle has passed, so even a case that
        // expects nothing has had its chance to send.
        const uint32_t start = task.getCycleCount();
        EXPECT_TRUE(testsupport::waitUntil([&] { return task.getCycleCount() > start + 1; }));
        d.attachProtocol(nullptr);
        task.close();
        return gFar[8].taken();
    }
    // Stores the device's current values in an E-MEM register. deviceLearn also asks for a learn
    // command to the peripheral, and secondary holds that command back.
    static void learn(CFrFeaturePBus2& d, uint16_t reg, bool deviceLearn = false, bool secondary = false) {
        CEMemLearnRequest request = CEMemLearnRequest::learn(CEMemReg(reg, 0), false);
        request.mDeviceLearn = deviceLearn ? 1 : 0;
        request.mSecondary = secondary ? 1 : 0;
        d.learnRegister(request);
    }
    static CEMemRecallRequest keyframe(uint16_t reg) {
        CEMemRecallRequest r;
        r.setKeyframes(CEMemReg(reg, 0), CEMemReg(reg, 0));
        return r;
    }
    // Register 7: recall enable, recall at keyframe, peripheral register
    // 300 (0x12C) and trigger points 1 and 6 (indexes 0 and 5).
    static void store7(CFrFeaturePBus2& d) {
        d.getRecallEnable().set(true);
        d.getRecallAtKeyframe().set(true);
        d.getRegisterNumber().set(300);
        d.getTriggerPoint(0).set(true);
        d.getTriggerPoint(5).set(true);
        // No device learn is asked for, so storing sends nothing. The switches are cleared
        // afterwards so that a later recall has to bring them back from the register; the number
        // 300 stays as it is.
        learn(d, 7);
        d.getRecallEnable().set(false);
        d.getRecallAtKeyframe().set(false);
        d.getTriggerPoint(0).set(false);
        d.getTriggerPoint(5).set(false);
    }
};

TEST_F(Device, LearnsRecallsKeyframesAndEvents) {
    // The panel has enabled every trigger (a case below takes one away).
    for (int t = 0; t < CFrFeaturePBus2::kNumTriggers; ++t) device(2).getTrigger(t).getEnable().set(true);
    // Recall enable sends the E-MEM register's own number, 007, and recall at keyframe sends the
    // stored peripheral register, 300 or 12C. Trigger indexes 0 and 5 follow.
    const std::vector<std::string> recall7 = {cmd("R000008007"), cmd("R00000812C"), cmd("T0000080"),
                                              cmd("T0000085")};
    struct Case {
        const char* name;
        std::function<void(CFrFeaturePBus2&)> act;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"device learn with learn enable",
         [](CFrFeaturePBus2& d) {
             // Stays on for the next two cases, so there it is the request's flags that keep the
             // line quiet and not this switch.
             d.getLearnEnable().set(true);
             learn(d, 12, true);
         },
         {cmd("L00000800C")}},
        {"a secondary learn", [](CFrFeaturePBus2& d) { learn(d, 12, true, true); }, {}},
        {"no device learn", [](CFrFeaturePBus2& d) { learn(d, 12, false); }, {}},
        {"learn enable off",
         [](CFrFeaturePBus2& d) {
             d.getLearnEnable().set(false);
             learn(d, 12, true);
         },
         {}},
        {"learn at keyframe, register 4096",
         [](CFrFeaturePBus2& d) {
             // Learn enable is still off from the case before, so this learn does not depend on
             // it. It sends the peripheral register and not E-MEM register 20: 4096 keeps its low
             // 12 bits, 000.
             d.getLearnAtKeyframe().set(true);
             d.getRegisterNumber().set(4096);
             learn(d, 20);
             // Left on, this would make the store in the later cases send a learn of register 300.
             d.getLearnAtKeyframe().set(false);
         },
         {cmd("L000008000")}},
        {"recall",
         [](CFrFeaturePBus2& d) {
             store7(d);
             d.recallRegister(CEMemReg(7, 0));
         },
         recall7},
        {"a trigger that is not enabled stays off the line",
         [](CFrFeaturePBus2& d) {
             store7(d);
             d.getTrigger(5).getEnable().set(false);
             d.recallRegister(CEMemReg(7, 0));
             d.getTrigger(5).getEnable().set(true);
         },
         {cmd("R000008007"), cmd("R00000812C"), cmd("T0000080")}},
        {"the register-recall form",
         [](CFrFeaturePBus2& d) {
             store7(d);
             CEMemRecallRequest r;
             r.reset(CEMemReg(7, 0));
             d.recallFromRequest(r);
             r.mCut1 = false;  // no recall flag: nothing
             d.recallFromRequest(r);
         },
         recall7},
        {"a keyframe acts once",
         [](CFrFeaturePBus2& d) {
             store7(d);
             // The cases before ended on register 7, and a keyframe of the register last recalled
             // does nothing. Register 1 was not stored and sends nothing itself.
             d.recallRegister(CEMemReg(1, 0));
             // A keyframe sends the stored peripheral register and the triggers, but not the E-MEM
             // register's own number, so R000008007 is absent here.
             d.recallFromRequest(keyframe(7));
             d.recallFromRequest(keyframe(7));
             CEMemRecallRequest skipped = keyframe(9);
             skipped.mLeave = true;
             d.recallFromRequest(skipped);
         },
         {cmd("R00000812C"), cmd("T0000080"), cmd("T0000085")}},
        {"events 2, 142, 143",
         [](CFrFeaturePBus2& d) {
             d.getRegisterNumber().set(0xABC);
             for (int t = 0; t < 16; ++t) d.getTriggerPoint(t).set(t == 15);
             // Four events give three commands; 144 gives none. As a cycle sends learns, recalls
             // and triggers in that order, the result does not show the order of the events.
             for (uint16_t e : {2, 142, 143, 144}) {
                 CpiEventData event(e, d.getDID());
                 d.enjoyEvent(&event);
             }
             d.getTriggerPoint(15).set(false);
         },
         {cmd("L000008ABC"), cmd("R000008ABC"), cmd("T000008F")}},
        {"disabled: nothing queued, values still recalled",
         [](CFrFeaturePBus2& d) {
             store7(d);
             CFrameMsg off;
             off.mOpType = kIOCOpTypeOpActionCustom;
             // Switches the device off with argument 0 and on again with 1.
             off.mCustomAction = 5199;
             off.mArg[0] = 0;
             EXPECT_EQ(d.processMsg(off), uint32_t(kIOCSuccess));
             d.recallRegister(CEMemReg(7, 0));
             // The store had cleared this switch, so true here can come only from the recall,
             // which loads values even while the device is off.
             EXPECT_TRUE(d.getRecallEnable().get());
             EXPECT_EQ(d.getRegisterNumber().get(), 300);
             off.mArg[0] = 1;
             d.processMsg(off);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent(c.act), c.sent);
    }
    CFrameMsg other;
    other.mOpType = kIOCOpTypeOpActionCustom;
    other.mCustomAction = 7;
    // Unlike the bus, which answers unknown custom actions with success, a device reports them as
    // not supported.
    EXPECT_EQ(device(2).processMsg(other), uint32_t(kIOCProcessMsgOpNotSupported));
}

// Saved and loaded register values; a loaded recall enable switches the
// learn enable on.
TEST_F(Device, ALoadedRecallEnableSwitchesLearnEnableOn) {
    CFrFeaturePBus2& d = device(4);
    CNVXmlDoc::instance().newDocument("Reg");
    CNVXmlNodeRef node = CNVXmlDoc::instance().getRoot();
    // Saving and loading work on the register selected here, so it has to be the same 5 whose
    // values are set and checked below.
    gRegisterTarget.set(5, 0, 0);
    d.getRecallEnable().setRegisterValue(CEMemReg(5, 0), true);
    d.getTriggerPoint(3).setRegisterValue(CEMemReg(5, 0), true);
    d.writeRegisterXml(node);
    std::string names;
    for (pugi::xml_node n : node.node().children()) names += std::string(n.attribute("name").value()) + " ";
    // Just the two values that were set are written, not the ones still at their default. Trigger
    // points are named from 1, so index 3 is TriggerPoint_4.
    EXPECT_EQ(names, "PBus2RecallEnable TriggerPoint_4 ");
    // Cleared in the register table so that the values checked after the load can come only from
    // the document.
    d.getRecallEnable().setRegisterValue(CEMemReg(5, 0), false);
    d.getTriggerPoint(3).setRegisterValue(CEMemReg(5, 0), false);
    EXPECT_FALSE(d.getLearnEnable().get());
    d.readRegisterXml(node);
    EXPECT_TRUE(d.getRecallEnable().registerValue(CEMemReg(5, 0)));
    EXPECT_TRUE(d.getTriggerPoint(3).registerValue(CEMemReg(5, 0)));
    EXPECT_TRUE(d.getLearnEnable().get());
    // Document and register target are global, so both are put back for the tests that follow.
    CNVXmlDoc::instance().close();
    gRegisterTarget = CRegisterTarget();

    std::string label;
    d.getLabel(label);
    // The label counts from 1, so index 4 reads as 5.
    EXPECT_EQ(label, "PBus wb:5 log:5");
    EXPECT_EQ(d.getConfigInfo().get(), CDeviceID(kDIDPBus2DeviceConfig, 4, 0, 0).getIDValue());
}

}  // namespace
