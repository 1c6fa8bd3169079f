// The logical source machines: the physical machine by protocol and device
// name, configuration sequences against a machine-event loop, the
// timecode-mode check, the custom actions and routing, the still-store
// chain, the device map, and the application's configuration road and IOC
// ready.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineEvent.h"
#include "machinecontrol/logical/DeviceMap.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "nv/PISetData.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreMachine.h"
#include "suite/SourceAliases.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Packs 64 into the top byte, n from bit 4 up and 8 into the low nibble: configDID(5) is
// 0x40000058. n is not masked, so from 1 << 20 on it would run into the top byte.
constexpr uint32_t configDID(uint32_t n) { return (64u << 24) | (n << 4) | 8u; }

// Goes through setAbs() as a parameter set would. The address is fixed to configDID(5) whatever
// configuration is passed, so this helper and the next one serve machine 5 alone.
void setConfig(CSrcMachineConfig& config, uint16_t pid, int16_t value) {
    CPISetData data(pid, configDID(5), kSetCmdAbs, true);
    data.setInt16(value);
    config.setAbs(&data);
}

void setConfigName(CSrcMachineConfig& config, const std::string& name) {
    CPISetData data(kPIDDeviceName, configDID(5), kSetCmdAbs, true);
    data.setString(name);
    config.setAbs(&data);
}

// Action 1 makes the physical machine from the configuration and 0 removes it; 2 hands over the
// configuration as a change. The configuration travels as a raw pointer under the object-pointer
// type, and the logical machine keeps that address, so the configuration has to outlive the
// machine it is sent to.
CFrameMsg configMessage(int16_t action, CSrcMachineConfig* config, bool q) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mCustomData = config;
    msg.mCustomDataType = CLogicalSrcMachine::kTypeObjectPointer;
    msg.mArg[1] = q ? 1 : 0;
    return msg;
}

// The cast gives null both for a parameter that is not there and for one of another type, so
// either case counts as not capable. The channel itself is not checked and must exist.
bool recordCapable(CLogicalSrcMachine& m) {
    auto* p = dynamic_cast<CParamBool*>(m.getChannel()->findParam(kPIDRecordCapable));
    return p && p->get();
}

// Every machine a recording one, for the sequences.
class RecordingMaker : public CSourceMachineMaker {
public:
    // The machine is opened before it is handed over, so the caller gets one ready for events. The
    // maker keeps no pointer to it, but the machine writes to mLog, so the maker has to live
    // longer than the machines it made.
    CSourceMachineBase* make(const Request& r) override {
        auto* m = new CRecordingMachine(&mLog, r.owner, r.protocol);
        m->open();
        return m;
    }
    Log mLog;
};

// Machine 5 configured as a protocol-2 "deck", its machines recording ones.
struct DeckSetup {
    // The body runs after every member is built, so the logical machine already exists when the
    // maker is installed. That is early enough, because a physical machine is made only when a
    // configuration message arrives.
    DeckSetup() {
        CLogicalSrcMachine::setMachineMaker(&maker);
        setConfig(config, kPIDVtrIfProtocol, 2);
        setConfigName(config, "deck");
    }
    ~DeckSetup() {
        // The maker is set for the class as a whole, not for one machine. It is taken out before
        // the member it points to is destroyed, and the application's own is put back for the
        // tests that follow.
        CLogicalSrcMachine::setMachineMaker(nullptr);
        installSysMachineMaker();
    }
    // Members are destroyed from last to first: the machine goes before the configuration it was
    // given and before the maker whose log its recording machine writes to. Keep the machine last.
    RecordingMaker maker;
    testsupport::StdoutCapture out;
    CSrcMachineConfig config{CDeviceID(configDID(5)), CFrameID(), nullptr};
    CLogicalExternalSrcMachine machine{CDeviceID(kDIDMachine, 2, 5, 0), CFrameID()};
};

class RecordingReport : public CReportInterface {
public:
    // Formats at once, since the arguments are gone after the call, and puts the level in front,
    // as in "2 Source Machine (5): ...". vsnprintf cuts a text at 255 characters to fit the
    // buffer.
    void report(int level, const char* format, ...) override {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        mLines.push_back(std::to_string(level) + " " + text);
    }
    Log mLines;
};

}  // namespace

// Protocol by device name: the class made, its arguments, the channel and
// what is printed.
TEST(LogicalMachine, NewExternalMachineByProtocolAndName) {
    // Prototypes are registered once for the whole program, and another test may have done so
    // already, hence the question first.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDNames)) registerListItemPrototypes();
    installSysMachineMaker();
    const std::string longName(300, 'n');
    // The names cover a full server and channel, another digit, no dash, an empty server part, a
    // single character, nothing at all, and 300 characters to show that no fixed buffer cuts the
    // name.
    const std::string names[] = {"srv-3", "srv-7", "srv", "-3", "x-9", "x", "", longName};
    for (int16_t p = 0; p <= 7; ++p) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::to_string(p) + " " + name.substr(0, 8));
            CSrcMachineConfig config(CDeviceID(configDID(5)), CFrameID(), nullptr);
            {
                testsupport::StdoutCapture quiet;
                // An empty name resets the configuration: it comes first.
                setConfigName(config, name);
                setConfig(config, kPIDVtrIfProtocol, p);
                setConfig(config, kPIDSerialPortTimecodeMode, 2);
            }
            CLogicalExternalSrcMachine machine(CDeviceID(kDIDMachine, 2, 5, 0), CFrameID());
            testsupport::StdoutCapture out;
            CFrameMsg msg = configMessage(1, &config, true);
            EXPECT_EQ(machine.processMsg(msg), kIOCSuccess);
            const std::string text = out.text();
            CSourceMachineBase* made = machine.getPhysicalMachine();
            auto* serial = dynamic_cast<CSourceMachine*>(made);
            // True for "srv-3" and "-3" only. The size test keeps out the empty name and "x"; a
            // dash in last place would read the string's terminating null character, which is not
            // '3'.
            const bool validAmp = name.size() > 1 && name.find('-') != std::string::npos &&
                                  name[name.find('-') + 1] == '3';
            if (p == 0 || p == 3 || p == 7) {
                EXPECT_EQ(made, nullptr);
                EXPECT_EQ(text, "Logical Src Machine::newExternalMachine - Unknown protocol type\n");
            } else if (p == 1) {
                // The master client is the application's own: no machine
                // binds without a channel name.
                auto* client = dynamic_cast<COstrelaClient*>(made);
                ASSERT_EQ(client != nullptr, !name.empty());
                if (client) {
                    EXPECT_EQ(client->getChannelName(), name);
                    EXPECT_EQ(client->getMachineNumber(), 5);
                }
            } else if (p == 2 || p == 4) {
                ASSERT_NE(serial, nullptr);
                EXPECT_STREQ(serial->getChannelName(), "");
                EXPECT_EQ(serial->getServerName(), name);
                EXPECT_EQ(serial->getProtocolType(), uint32_t(p));
                EXPECT_EQ(text, "");
            } else if (p == 5) {
                ASSERT_NE(serial, nullptr);
                const size_t dash = name.find('-');
                // For this protocol a name without the expected channel still makes a machine. The
                // text is then the single character after the dash: "srv-7" gives "7", "x-9" gives
                // "9", and "srv" gives an empty one.
                const std::string channel = validAmp ? "Vtr3"
                                            : dash == std::string::npos || dash + 1 >= name.size()
                                                ? ""
                                                : name.substr(dash + 1, 1);
                EXPECT_EQ(std::string(serial->getChannelName()), channel);
                EXPECT_EQ(serial->getServerName(), name);
                EXPECT_EQ(serial->getSecondSetting(), 4u);
                // The channel number stays 0 unless the name is a valid one, while the record
                // capability is set for every name.
                EXPECT_EQ(machine.getChannelNumber(), validAmp ? 3 : 0);
                EXPECT_TRUE(recordCapable(machine));
            } else if (validAmp) {
                ASSERT_NE(serial, nullptr);
                // The dash and the digit are cut off the end: "srv-3" leaves "srv", and "-3"
                // leaves an empty server name that is accepted all the same.
                EXPECT_EQ(serial->getServerName(), name.substr(0, name.size() - 2));
                EXPECT_STREQ(serial->getChannelName(), "Vtr3");
                EXPECT_EQ(serial->getSecondSetting(), 2u);
                EXPECT_EQ(machine.getChannelNumber(), 3);
                EXPECT_TRUE(recordCapable(machine));
                EXPECT_EQ(text, "");
            } else {
                EXPECT_EQ(made, nullptr);
                // The refused name is printed whole, all 300 characters of the long one, and as
                // "()" when it is empty.
                EXPECT_EQ(text, "Logical Src Machine::newExternalMachine(5) - Invalid Server or Channel Info (" +
                                    name + ").\n");
                EXPECT_FALSE(recordCapable(machine));
                EXPECT_EQ(machine.getChannelNumber(), 0);
            }
            // Without a serial channel the serial machines and the serial AMP
            // machine do not open; the AMP Ethernet machine's client starts
            // (and fails to connect to no address).
            if (serial) {
                EXPECT_EQ(machine.isStarted(), p == 6);
            }
            // Removal is sent also where no machine was made, so it has to be harmless on a
            // logical machine that holds none.
            CFrameMsg removed = configMessage(0, &config, true);
            machine.processMsg(removed);
            EXPECT_EQ(machine.getPhysicalMachine(), nullptr);
        }
    }
}

// Configuration messages replace the physical machine while the event task
// runs machine events into it on another thread.
TEST(LogicalMachine, ConfigurationSequencesBesideTheEventLoop) {
    DeckSetup deck;
    CSrcMachineConfig& config = deck.config;
    CLogicalExternalSrcMachine& machine = deck.machine;
    // Both are atomic because the event thread and the test thread use them without a lock.
    std::atomic<bool> done{false};
    std::atomic<uint32_t> events{0};
    std::thread loop([&] {
        MachineEvent play(MachineEvent::kPlay, 5);
        MachineEvent load(MachineEvent::kLoadClip, 5);
        load.setText("clip");
        while (!done.load()) {
            machine.handleMachineEvent(play);
            machine.handleMachineEvent(load);
            events.fetch_add(1);
        }
    });
    // Holds a make on top of a make, a change with and without a machine present, and a removal
    // repeated on nothing. It ends with 1, which is why a machine must be there after the last
    // round.
    const int16_t sequence[] = {1, 1, 2, 0, 1, 2, 0, 0, 1};
    for (int round = 0; round < 300; ++round)
        for (int16_t action : sequence) {
            // A change is sent with the flag set every time; makes and removals carry it in even
            // rounds only, so both forms meet the running event loop.
            CFrameMsg msg = configMessage(action, &config, action == 2 || round % 2 == 0);
            machine.processMsg(msg);
        }
    // The messages may be through before the thread has had much time to run; waiting for more
    // than ten passes makes sure that it took part.
    testsupport::waitUntil([&] { return events.load() > 10; });
    done.store(true);
    // The thread uses the deck's machine by reference, so it is joined before the machine is read
    // and before the deck goes out of scope.
    loop.join();
    EXPECT_NE(machine.getPhysicalMachine(), nullptr) << "the last message made one";
}

// The channel's own calls into the machine, from a panel thread, while
// configuration messages replace and drop it: each call keeps the machine
// it started on alive.
TEST(LogicalMachine, ChannelCallsBesideConfigurationChanges) {
    DeckSetup deck;
    CSrcMachineConfig& config = deck.config;
    CLogicalExternalSrcMachine& machine = deck.machine;
    CLogicalChannelControl* channel = machine.getChannel();
    // Asserted before the thread starts: a failed ASSERT returns from the test, and destroying a
    // thread that was not joined ends the program.
    ASSERT_NE(channel, nullptr);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> calls{0};
    std::thread panel([&] {
        // The duration grows with each pass, so no call repeats the value the channel was last
        // given.
        for (uint32_t duration = 1; !done.load(); ++duration) {
            channel->setRecordDuration(duration);
            channel->getCurrentTimecode();
            channel->refreshMachineState();
            calls.fetch_add(1);
        }
    });
    for (int round = 0; round < 400; ++round)
        for (int16_t action : {int16_t(1), int16_t(0)}) {
            CFrameMsg msg = configMessage(action, &config, true);
            machine.processMsg(msg);
        }
    testsupport::waitUntil([&] { return calls.load() > 10; });
    done.store(true);
    panel.join();
    EXPECT_EQ(machine.getPhysicalMachine(), nullptr) << "the last message removed it";
    EXPECT_EQ(channel->getDevice(), nullptr);
}

// Reported against configured timecode modes, with each trace bit.
TEST(LogicalMachine, TimecodeModeCheck) {
    // Declared before the tree so that it is destroyed after it: the tree has its drive for as
    // long as it lives.
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    CFrFeatureSuiteState& state = *root->getSuiteState(0);
    const int16_t configured[] = {1, 2, 3, 4, 7, 8, 0};
    const uint32_t reported[] = {1, 2, 4, 8, 0};
    // Indexed by the reported flag, not by the configured mode: 1 is LTC, 2 is VITC, 4 is Tape
    // Time and 8 is Time of Day. The places between stay empty because no single flag has those
    // values.
    const char* const names[] = {"", "LTC", "VITC", "", "Tape Time", "", "", "", "Time of Day"};
    for (int16_t c : configured)
        for (uint32_t r : reported)
            for (uint32_t bit : {6u, 7u}) {
                SCOPED_TRACE(std::to_string(c) + "/" + std::to_string(r) + "/" + std::to_string(bit));
                CSrcMachineConfig config(CDeviceID(configDID(5)), CFrameID(), nullptr);
                // A configured value of 0 stands for no configuration at all: nothing is set and
                // no message is sent, so the machine keeps its own default.
                if (c != 0) setConfig(config, kPIDSerialPortTimecodeMode, c);
                CLogicalExternalSrcMachine machine(CDeviceID(kDIDMachine, 2, 5, 0), CFrameID());
                RecordingReport report;
                machine.setReport(&report);
                if (c != 0) {
                    CFrameMsg msg = configMessage(2, &config, false);
                    machine.processMsg(msg);
                }
                machine.setTraceFlags(1u << bit);
                // Without a configuration the machine compares against flag 4. A report of 4 then
                // reads "Src Machine 5 Timecode Mode Changed To Tape Time", and a report of 1
                // reads "Src Machine 5 Timecode Mode LTC, But Configured Mode Tape Time".
                const uint32_t flag = c == 0 ? 4 : CLogicalSrcMachine::configuredTimecodeFlag(c);
                const std::string mode = r == 0 ? "0" : names[r];
                const std::string expected =
                    "Src Machine 5 Timecode Mode " +
                    (r == flag ? "Changed To " + mode : mode + ", But Configured Mode " + names[flag]);
                // The dash is a marker: if it is still there after the call, nothing was posted.
                // It is set again before the repeated report for the same reason.
                state.setStatusMessageForAll("-", 100);
                EXPECT_EQ(machine.timecodeModeChanged(r), 0);
                if (r == 0) {
                    EXPECT_EQ(state.getStatusMessage(), "-") << "0 is the machine's start value";
                    continue;
                }
                EXPECT_EQ(state.getStatusMessage(), expected);
                // Bit 7 reports a change to the configured mode, bit 6 any other.
                const std::string line = "Source Machine (5): Time Code Mode Changed (" + mode + ")";
                // The trace bit governs the report line alone. With the other bit set the list
                // stays empty, although the status message has been posted.
                const Log lines = r == flag ? (bit == 7 ? Log{"2 " + line} : Log{})
                                            : (bit == 6 ? Log{"3 " + line} : Log{});
                EXPECT_EQ(report.mLines, lines);
                state.setStatusMessageForAll("-", 100);
                machine.timecodeModeChanged(r);
                EXPECT_EQ(state.getStatusMessage(), "-") << "a repeat posts nothing";
                EXPECT_EQ(report.mLines.size(), lines.size());
            }
    testsupport::StdoutCapture out;
    root.reset();
}

// The machine's answers: custom actions, event kinds and routing.
TEST(LogicalMachine, MessagesEventsAndRouting) {
    RecordingMaker maker;
    CLogicalSrcMachine::setMachineMaker(&maker);
    testsupport::StdoutCapture out;
    CSrcMachineConfig config(CDeviceID(configDID(5)), CFrameID(), nullptr);
    setConfig(config, kPIDVtrIfProtocol, 6);
    setConfigName(config, "srv-4");
    CLogicalExternalSrcMachine machine(CDeviceID(kDIDMachine, 2, 5, 0), CFrameID());
    CLogicalInternalSrcMachine internal(CDeviceID(kDIDMachine, 2, 34, 0), CFrameID());
    // The handler status starts at 7 so that a handler writing 0 can be told from one that leaves
    // it alone. The reply is whatever stands in the first argument after the call.
    const auto action = [&](CLogicalSrcMachine& m, int16_t a, uint32_t& reply, uint16_t& status) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = a;
        msg.mHandlerStatus = 7;
        const uint32_t result = m.processMsg(msg);
        reply = msg.mArg[0];
        status = msg.mHandlerStatus;
        return result;
    };
    uint32_t reply = 0;
    uint16_t status = 0;
    // Before any configuration: no machine, the substitute cue data.
    EXPECT_EQ(action(machine, 49, reply, status), kIOCSuccess);
    EXPECT_EQ(status, 0);
    CFrameMsg changed = configMessage(1, &config, true);
    machine.processMsg(changed);
    ASSERT_TRUE(machine.isStarted());
    // Action 51 answers 0xFFFF while no panel manager holds the machine; further down, once one
    // does, the same action answers with the suite. The refused actions leave the reply at 0.
    struct Case {
        int16_t action;
        uint32_t result;
        uint32_t reply;
    } const cases[] = {{51, kIOCSuccess, 0xFFFF}, {53, kIOCSuccess, 4}, {3, kIOCFail, 0},  {30, kIOCFail, 0},
                       {54, kIOCFail, 0},         {-1, kIOCFail, 0},       {6, kIOCFail, 0}, {7, kIOCFail, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(action(machine, c.action, reply, status), c.result) << c.action;
        EXPECT_EQ(reply, c.reply) << c.action;
    }
    CFrameMsg odd;
    odd.mOpType = 99;
    testsupport::StdoutCapture oddOut;
    EXPECT_EQ(machine.processMsg(odd), kIOCOpTypeNotSupported);
    EXPECT_EQ(oddOut.text(), "ERROR: CLogicalExternalSrcMachine_05::processMsg() called with un-supported optype.\n");

    // The event kinds reach the physical machine; stop only once it is
    // stopped for a machine a panel manager holds.
    struct Kind {
        uint32_t kind;
        const char* log;
    } const kinds[] = {{3, "5 play"}, {4, "5 varPlay"}, {5, "5 shuttle"}, {6, "5 loadClip c"}, {9, "5 fastForward"},
                       {10, "5 rewind"}, {11, "5 jogForward"}, {12, "5 jogReverse"}, {15, "5 setOutPoint"},
                       {16, "5 cue"}, {17, "5 cueToMarkIn"}, {19, "5 record"}, {23, "5 setFolder"},
                       {24, "5 loadClipToTime"}, {26, "5 setLoopMode"}, {13, nullptr}, {14, nullptr}, {18, nullptr},
                       {40, nullptr}};
    for (const Kind& k : kinds) {
        maker.mLog.clear();
        MachineEvent e(k.kind, 5);
        e.setText("c");
        machine.handleMachineEvent(e);
        EXPECT_EQ(maker.mLog, k.log ? Log{k.log} : Log{}) << k.kind;
        EXPECT_EQ(machine.getChannel()->getLastCommandDone(), k.kind);
    }
    CMachineControlPanelManager manager(CDeviceID(kDIDMachineControl, 0, 2), CFrameID(), nullptr);
    // From here the machine has a holder and so keeps a transport state. The first stop brings it
    // to state 2, and the second finds it stopped and is not passed on.
    manager.setLogicalSrcAcquired(5, &machine);
    EXPECT_EQ(action(machine, 51, reply, status), kIOCSuccess);
    EXPECT_EQ(reply, 1u) << "manager 2 is the second suite's";
    maker.mLog.clear();
    for (int i = 0; i < 2; ++i) machine.handleMachineEvent(MachineEvent(MachineEvent::kStop, 5));
    EXPECT_EQ(maker.mLog, Log{"5 stop"});
    EXPECT_EQ(machine.getTransportState(), 2);
    // Both ends are locals of this test, so the tie between them is undone before either is
    // destroyed.
    manager.setLogicalSrcReleased(5);

    // Tier 2 is the external machine's E-MEM level and no child of an
    // internal machine.
    for (uint32_t op : {uint32_t(kIOCOpTypeIOCReadySet), uint32_t(kIOCOpTypeRegister)}) {
        CFrameMsg routed;
        routed.mOpType = op;
        // A machine's own tier depth is the index of the tier that picks its child, so writing 2
        // there addresses the second level below it.
        routed.mTargetFID.mTier[machine.getTierDepth()] = 2;
        EXPECT_EQ(machine.deliver(routed), kIOCSuccess);
        routed.mTargetFID.mTier[internal.getTierDepth()] = 2;
        testsupport::StdoutCapture routeOut;
        EXPECT_EQ(internal.deliver(routed), kIOCTargetTIDOutOfBounds);
        // Both operations are refused with the same code, but a register message is refused
        // without the printed error.
        EXPECT_EQ(routeOut.text().find("ERROR: Message target TID out of bounds") != std::string::npos,
                  op != kIOCOpTypeRegister);
    }
    CLogicalSrcMachine::setMachineMaker(nullptr);
    installSysMachineMaker();
}

TEST(DeviceMap, MembersCountAndFirst) {
    CDeviceMapEx map;
    EXPECT_EQ(map.firstDevice(), 0);
    // Members run from 1 to 38. These numbers lie just outside on both sides or far beyond, and
    // adding them leaves even the value untouched.
    for (uint16_t n : {0, 39, 65, 0xFFFF}) {
        map.addDevice(n, 5);
        EXPECT_FALSE(map.contains(n)) << n;
    }
    EXPECT_EQ(map.getValue(), 0u);
    // Member n is bit n - 1 over two words of 32 bits: 38 is bit 5 of the high word, 0x20, and 1
    // is bit 0 of the low word. The value is that of the member added last, so 7 replaces 5.
    map.addDevice(38, 5);
    map.addDevice(1, 7);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.getValue(), 7u);
    EXPECT_EQ(map.getLow(), 1u);
    EXPECT_EQ(map.getHigh(), 0x20u);
    EXPECT_EQ(map.firstDevice(), 1);
    // Counted modulo 64, 65 and 129 would land on the bit of member 1, which is set at this point;
    // a lost range check would therefore show here.
    for (uint16_t n : {0, 65, 129, 0xFFFF}) EXPECT_FALSE(map.contains(n)) << "no bit stands for " << n;
    map.addDevice(1, 9);
    EXPECT_EQ(map.getValue(), 7u) << "a member already in the set changes nothing";
    // The value belongs to the set as a whole: it stays while 38 is still a member and falls to 0
    // only when the set is empty.
    map.removeDevice(1);
    EXPECT_EQ(map.getValue(), 7u);
    map.removeDevice(38);
    EXPECT_EQ(map.getValue(), 0u) << "the last member gone";
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.firstDevice(), 0);
    EXPECT_EQ(map.getFirst(), 1) << "an empty set stores nothing";
    // The top bit of the high word is member 64. contains() answers for any number that has a bit,
    // while count() stops at 38.
    map.set(0, 0x80000000u, 3);
    EXPECT_TRUE(map.contains(64));
    EXPECT_EQ(map.count(), 0) << "only 1 to 38 count";
}

namespace {

// Counts the machines' announcements to the panel managers.
class AnnounceRoot : public CSysResourceMgr {
public:
    using CSysResourceMgr::CSysResourceMgr;
    // Looks at a message before passing it on unchanged, so the list follows the order of sending,
    // whatever the delivery returns. Kind of target, kind of sender and action must all fit; the
    // second argument is the machine number.
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 3 &&
            msg.mTargetDID.getKind() == kDIDMachineControl && msg.mSenderDID.getKind() == kDIDMachine)
            mAnnounced.push_back(uint16_t(msg.mArg[1]));
        return CSysResourceMgr::deliver(msg);
    }
    std::vector<uint16_t> mAnnounced;
};

}  // namespace

// The application: a configuration's panel sets give machine 5 its server
// machine; the still store's machine sets machine 35's configuration; at
// IOC ready each assigned machine joins panel manager 0's table once.
TEST(LogicalMachine, InTheApplication) {
    testsupport::TempDrive drive;
    std::unique_ptr<AnnounceRoot> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new AnnounceRoot());
    }
    CSystemConfig& system = *root->getSystemConfig();
    auto& config = *dynamic_cast<CSrcMachineConfig*>(system.getPeripheralSetup().getSrcMachine(5));
    // Sends one parameter set to configuration n by way of the system configuration. The set data
    // is a local and travels by pointer, so it is good only while processMsg() runs; fill writes
    // the value in the type the parameter needs.
    const auto set = [&](int n, uint16_t pid, auto fill) {
        CPISetData data(pid, configDID(uint32_t(n)), kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = 1;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(configDID(uint32_t(n)));
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        system.processMsg(msg);
    };
    set(5, kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
    set(5, kPIDDerozudDeviceIPAddress, [](CPISetData& d) { d.setUInt32(0x0A000001u); });
    set(5, kPIDDeviceName, [](CPISetData& d) { d.setString("srv-3"); });
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    auto* made = dynamic_cast<CSourceMachine*>(pool.getMachine(5)->getPhysicalMachine());
    ASSERT_NE(made, nullptr);
    // The name "srv-3" has been taken apart into the server "srv" and channel 3. The second
    // setting sent above arrives as the machine's first setting.
    EXPECT_EQ(made->getServerName(), "srv");
    EXPECT_STREQ(made->getChannelName(), "Vtr3");
    EXPECT_EQ(made->getFirstSetting(), 0x0A000001u);
    EXPECT_EQ(pool.getMachine(5)->getChannelNumber(), 3);
    EXPECT_EQ(pool.getMachine(5)->getConfig(), &config);

    // The still store's machine on 35, held by the first suite's manager.
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    // The machine is acquired before the attach, so the still store's settings meet a machine that
    // already has a holder.
    manager.setLogicalSrcAcquired(35, pool.getMachine(35));
    CImageStoreMachine& still = root->getChannelPair(1)->getMachine(1);
    CFrameMsg attach = stillStoreAttachMessage(35, still);
    EXPECT_EQ(root->deliver(attach), kIOCSuccess);
    auto& stillConfig = *dynamic_cast<CSrcMachineConfig*>(system.getPeripheralSetup().getSrcMachine(35));
    // The attach writes these into the configuration itself. Protocol 7 is one for which no
    // external machine is made, so the still store's machine is not replaced by one.
    EXPECT_EQ(stillConfig.getMachineControlMode(), 5);
    EXPECT_EQ(stillConfig.getProtocol(), 7);
    CSourceAliases* aliases = CSourceAliases::forSuite(0);
    ASSERT_NE(aliases, nullptr);
    EXPECT_EQ(stillConfig.getDeviceName(), aliases->getSourceName(247));
    EXPECT_EQ(still.getOwner(), pool.getMachine(35));
    EXPECT_EQ(still.getLoadedStillName(), "* NO STILL *");
    // A suite profile's notice with the alias unchanged sends nothing.
    const uint32_t actions = pool.getMachine(35)->getActionCount();
    CFrameMsg notice;
    notice.mOpType = 19;
    notice.mSenderDID = CDeviceID(uint32_t(kDIDSuiteProfileForDevice) << 24);
    EXPECT_EQ(pool.getMachine(35)->processMsg(notice), kIOCSuccess);
    EXPECT_EQ(pool.getMachine(35)->getActionCount(), actions);
    manager.setLogicalSrcReleased(35);

    CSysDirectory& dir = *root->getSysDirectory();
    // The expected list is built from the directory in its own order, with machines of the two
    // suites only. The comparison below is exact, so a machine announced twice, out of order or
    // before IOC ready would break it.
    std::vector<uint16_t> assigned;
    for (size_t u = 0; u < dir.controlUnitCount(); ++u) {
        const CDeviceID did = dir.controlUnitDID(u);
        const int suite = dir.controlUnitSuite(u);
        if (did.getKind() == kDIDMachine && (suite == 1 || suite == 2))
            assigned.push_back(CLogicalChannelControl::machineOfDevice(did));
    }
    // Two empty lists would also compare equal and prove nothing.
    ASSERT_FALSE(assigned.empty());
    root->initNotifyIOCReadyAndSetSuiteAssignments();
    EXPECT_EQ(root->mAnnounced, assigned);
    for (uint16_t n : assigned) EXPECT_EQ(manager.getAcquiredMachine(n), pool.getMachine(n)) << n;
    testsupport::StdoutCapture out;
    root.reset();
}

namespace {

// A machine that, like a network client's task, reports itself closed on the
// way out of close(): the report must still reach its logical machine.
struct ClosingReport {
    // -1 means that no report was made on closing. The notice is kept here, outside the tree,
    // because the logical machine is gone by the time the test looks.
    std::atomic<int16_t> noticeSeen{-1};
};

class ReportingOnCloseMachine : public CRecordingMachine {
public:
    ReportingOnCloseMachine(CLogicalSrcMachine* owner, uint32_t protocol, ClosingReport& seen)
        : CRecordingMachine(nullptr, owner, protocol), mSeen(seen) {}
    int32_t close() override {
        // Only an open machine with an owner reports, and it does so before the base class closes
        // it. The notice is read back straight after the report, while the owner still exists.
        if (isOpen() && getOwner()) {
            reportConnectionState(kMachineClosed);
            mSeen.noticeSeen.store(getOwner()->getLastNotice());
        }
        return CRecordingMachine::close();
    }

private:
    ClosingReport& mSeen;
};

class ReportingOnCloseMaker : public CSourceMachineMaker {
public:
    // Each machine is given a reference to this maker's record, so the maker must outlive the tree
    // that owns the machines.
    CSourceMachineBase* make(const Request& r) override {
        auto* m = new ReportingOnCloseMachine(r.owner, r.protocol, seen);
        m->open();
        return m;
    }
    ClosingReport seen;
};

}  // namespace

// The tree's teardown closes the machines while their reports still find
// their way: a machine's last report is routed, not dropped or raced.
TEST(LogicalMachine, AReportAsTheTreeClosesItsMachineReachesTheMachine) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    // After the tree, which installs the application's maker.
    ReportingOnCloseMaker maker;
    CLogicalSrcMachine::setMachineMaker(&maker);
    machinetree::configure(*root, 5, kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
    machinetree::configure(*root, 5, kPIDDerozudDeviceIPAddress, [](CPISetData& d) { d.setUInt32(0x0A000001u); });
    machinetree::configure(*root, 5, kPIDDeviceName, [](CPISetData& d) { d.setString("srv-3"); });
    // Shows that the machine came from this test's maker; one from the application's maker would
    // close without leaving a notice in the record.
    ASSERT_NE(dynamic_cast<ReportingOnCloseMachine*>(root->getSrcMachinePool()->getMachine(5)->getPhysicalMachine()),
              nullptr);
    {
        testsupport::StdoutCapture out;
        // Destroying the tree is the step under test: it closes machine 5, whose report then has
        // to travel through a tree that is already going down.
        root.reset();
    }
    EXPECT_EQ(maker.seen.noticeSeen.load(), CLogicalChannelControl::kNotifyOffline);
    // Cleared only after the tree is gone and before the local maker is, then the application's
    // maker returns.
    CLogicalSrcMachine::setMachineMaker(nullptr);
    installSysMachineMaker();
}
