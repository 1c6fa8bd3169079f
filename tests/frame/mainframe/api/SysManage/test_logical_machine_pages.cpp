// A logical machine's console page over a scripted console: its identity
// and state open and closed, the gang lines of an owner, a member and a
// machine not ganged, and the trace flags that its physical machine gets
// again; and every machine-control page ends at once when its input is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using Script = testsupport::ConsoleScript;

constexpr uint32_t configDID(uint32_t n) { return (64u << 24) | (n << 4) | 8u; }

// Every machine made a recording one, opened.
class OpenMaker : public CSourceMachineMaker {
public:
    CSourceMachineBase* make(const Request& r) override {
        auto* m = new CRecordingMachine(nullptr, r.owner, r.protocol);
        m->open();
        return m;
    }
};

// Machine n, and when `open` a protocol-2 "deck" configuration that made and
// opened its physical machine.
struct Machine {
    Machine(uint16_t n, bool open)
        : config(CDeviceID(configDID(n)), CFrameID(), nullptr), machine(CDeviceID(kDIDMachine, 2, n, 0), CFrameID()) {
        if (!open) return;
        testsupport::StdoutCapture quiet;
        set(kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(2); });
        set(kPIDDeviceName, [](CPISetData& d) { d.setString("deck"); });
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = CSrcMachineConfig::kActionDefined;
        msg.mCustomData = &config;
        msg.mCustomDataType = CLogicalSrcMachine::kTypeObjectPointer;
        msg.mArg[1] = 1;
        machine.processMsg(msg);
    }
    template <class Value>
    void set(uint16_t pid, Value value) {
        CPISetData data(pid, config.getDID().getIDValue(), kSetCmdAbs, true);
        value(data);
        config.setAbs(&data);
    }
    CRecordingMachine& physical() { return *static_cast<CRecordingMachine*>(machine.getPhysicalMachine()); }
    CLogicalChannelControl& channel() { return *machine.getChannel(); }

    CSrcMachineConfig config;
    CLogicalExternalSrcMachine machine;
};

class LogicalMachinePages : public ::testing::Test {
protected:
    void SetUp() override { CLogicalSrcMachine::setMachineMaker(&mMaker); }
    void TearDown() override {
        CLogicalSrcMachine::setMachineMaker(nullptr);
        installSysMachineMaker();
    }
    template <class Page>
    std::string run(std::vector<std::string> lines, Page&& page) {
        Script s;
        s.lines = std::move(lines);
        CConsoleIO io(Script::print, Script::read, Script::read, s.context(), 0, &mTree);
        page(io);
        EXPECT_EQ(s.linesLeft(), 0u);
        return s.out;
    }
    static std::string identity(const CFrFeatureBase& object) {
        char id[64];
        std::snprintf(id, sizeof id, "Device ID: 0x%x  FrameID: 1\n", object.getDID().getIDValue());
        return id;
    }
    static std::string menu(uint16_t n, const CFrFeatureBase& object) {
        char id[64];
        std::snprintf(id, sizeof id, "Device ID: 0x%x\t FrameID: 1\n", object.getDID().getIDValue());
        return "\nSrc Machine " + std::to_string(n) + "\n  : " + id +
               "Tests:\n [F] Debug Flags   [S] Show          [x] Exit (120)\n";
    }

    OpenMaker mMaker;
    CMenuTree mTree;
};

TEST_F(LogicalMachinePages, OpenAndClosedMachinesAndTheirGangLines) {
    Machine closed(7, false);
    const std::string closedLine = "CLogicalExternalSrcMachine_07 (C): " + identity(closed.machine);
    const auto show = [](CLogicalSrcMachine& m) { return [&m](CConsoleIO& io) { m.showMachine(io); }; };
    EXPECT_EQ(run({}, show(closed.machine)), closedLine);
    const auto page = [&](CConsoleIO& io) { closed.machine.runFeatureTests(io); };
    const std::string m7 = menu(7, closed.machine);
    // 120 is the exit key's code; a number or key the page does not know
    // shows it again.
    EXPECT_EQ(run({"s", "9", "q", "120"}, page), m7 + closedLine + "\n" + m7 + m7 + m7);
    EXPECT_EQ(run({"X"}, page), m7);

    // Owner of a gang of machines 1 and 33, whose member on server channel 2
    // joined; a member of machine 1's gang; a machine not ganged.
    Machine owner(1, true), member(2, true), alone(3, true);
    ASSERT_TRUE(owner.physical().isOpen());
    owner.channel().addGangMember(2);
    owner.channel().addToGangSet(33);
    member.channel().getCueData()->setPrimaryGangDevice(1);
    member.channel().getCueData()->setServerGangId(4);
    alone.machine.setSourceIDField(12);
    alone.physical().mServerGanging = 9;
    const auto open = [&](Machine& m, const std::string& src, const std::string& server) {
        return std::string(m.machine.getName()) + " (O): " + identity(m.machine) + "\t: Open, Suite: -1, Src: " + src +
               ", Type: Ostrela, Protocol: BVW\n\t\tServerID: " + server + ", Channel Number: 0\n";
    };
    EXPECT_EQ(run({}, show(owner.machine)),
              open(owner, "0", "0") +
                  "\t: Gang Owner, Disabled, Gang ID: 0, Gang Mask: 0x0002\n\t: Gang Map: 0x0000000100000001\n");
    EXPECT_EQ(run({}, show(member.machine)),
              open(member, "0", "0") +
                  "\t: Gang Member, Owner Is: 1, Gang ID: 4, Gang Mask: 0x0000\n\t: Gang Map: 0x0000000000000000\n");
    EXPECT_EQ(run({}, show(alone.machine)),
              open(alone, "12", "9") +
                  "\t: Not Ganged, Owner Is: 0, Gang ID: 0, Gang Mask: 0x0000\n\t: Gang Map: 0x0000000000000000\n");
    // The status line alone stops before the gang.
    EXPECT_EQ(run({}, [&](CConsoleIO& io) { alone.machine.printStatusLine(io); }), open(alone, "12", "9"));
}

// The show page reads a member's server gang id while the gang work of
// another thread writes it (a race for ThreadSanitizer were the id a plain
// field); every line shows one of the values written.
TEST_F(LogicalMachinePages, TheGangIdIsReadWhileAnotherThreadWritesIt) {
    Machine member(2, true);
    member.channel().getCueData()->setPrimaryGangDevice(1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint16_t i = 0; !done.load(); i = uint16_t(i ^ 3)) member.channel().getCueData()->setServerGangId(i);
    });
    for (int i = 0; i < 50; ++i) {
        const std::string text = run({}, [&](CConsoleIO& io) { member.machine.showMachine(io); });
        EXPECT_TRUE(text.find("Gang ID: 0,") != std::string::npos || text.find("Gang ID: 3,") != std::string::npos)
            << text;
    }
    done.store(true);
    writer.join();
}

TEST_F(LogicalMachinePages, TheTraceFlagsAndTheirDefault) {
    Machine m(5, true);
    const auto flagsPage = [](uint32_t flags) {
        static const char* const kNames[] = {"Receiving Machine Status Changes", "Sending Machine Status Request",
                                             "Receiving Machine Timecode Changes", "Sending Machine Timecode Request",
                                             "Receiving Machine Responses", "Sending Machine Control Messages",
                                             "Machine Protocol Errors", "Machine Protocol Info"};
        std::string text = "\nCurrent information to display for src machine 5:\n";
        for (int bit = 0; bit < 8; ++bit)
            text += std::to_string(bit + 1) + ((flags >> bit) & 1u ? " - ON  - " : " - OFF - ") + kNames[bit] + "\n";
        return text + "d - Set default display settings\n";
    };
    struct Case {
        std::vector<std::string> lines;  // typed on the flags page, before "x"
        uint32_t flags;                  // the trace word then
    } const cases[] = {
        {{"7"}, 0x00},
        {{"1", "8"}, 0xC1},
        {{"9", "0", "-1", "abc", ""}, 0x40},
        {{"3", "7", "D"}, 0x40},
        {{"6", "d"}, 0x40},
        {{"7", "6", "7", "6"}, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        std::vector<std::string> lines = c.lines;
        lines.push_back("x");
        std::string expected;
        uint32_t flags = 0x40;
        for (const std::string& l : lines) {
            expected += flagsPage(flags);
            const int n = std::atoi(l.c_str());
            if (l == "d" || l == "D") flags = 0x40;
            else if (n >= 1 && n <= 8) flags ^= 1u << (n - 1);
        }
        EXPECT_EQ(run(lines, [&](CConsoleIO& io) { m.machine.debugFlagsPage(io); }), expected);
        EXPECT_EQ(m.machine.getTraceFlags(), c.flags);
        EXPECT_EQ(m.physical().getDebugFlags(), c.flags) << "the physical machine is given the flags again";
        m.machine.setTraceFlags(0x40);
    }
    // From the machine's page: "f" opens it, and a line end follows it.
    const std::string page = run({"f", "7", "x", "x"}, [&](CConsoleIO& io) { m.machine.runFeatureTests(io); });
    EXPECT_EQ(page, menu(5, m.machine) + flagsPage(0x40) + flagsPage(0x00) + "\n" + menu(5, m.machine));
    EXPECT_EQ(m.physical().getDebugFlags(), 0u);
}

// Reads that go on after the input ended are counted; a page that keeps on
// reading is stopped by an exception rather than left to spin.
struct EndingScript : Script {
    int readsAfterEnd = 0;
    static bool read(const char* prompt, char* buffer, size_t size, uintptr_t context) {
        auto& s = *reinterpret_cast<EndingScript*>(context);
        if (Script::read(prompt, buffer, size, context)) return true;
        if (++s.readsAfterEnd > 20) throw std::runtime_error("the page reads on after its input ended");
        return false;
    }
};

TEST(MachineControlPagesInput, AnEndedInputLeavesEveryPageAtOnce) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(1);
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // typed before the input ends
        int open;                        // pages open then: one failed read each
        std::function<void(CConsoleIO&)> page;
    } const cases[] = {
        {"machine", {}, 1, [&](CConsoleIO& io) { pool.getMachine(5)->runFeatureTests(io); }},
        {"machine flags", {"f", "7"}, 2, [&](CConsoleIO& io) { pool.getMachine(5)->runFeatureTests(io); }},
        {"still-store machine", {"s"}, 1, [&](CConsoleIO& io) { pool.getMachine(33)->runFeatureTests(io); }},
        {"pool", {"L"}, 1, [&](CConsoleIO& io) { pool.runFeatureTests(io); }},
        {"pool to a machine's flags", {"38", "f"}, 3, [&](CConsoleIO& io) { pool.runFeatureTests(io); }},
        {"manager", {"s"}, 1, [&](CConsoleIO& io) { manager.runFeatureTests(io); }},
        {"manager flags", {"f", "1"}, 2, [&](CConsoleIO& io) { manager.runFeatureTests(io); }},
        {"mapper", {"s"}, 1, [&](CConsoleIO& io) { manager.getMapper(2)->runFeatureTests(io); }},
        {"manager to a mapper's flags", {"2", "f", "1"}, 3, [&](CConsoleIO& io) { manager.runFeatureTests(io); }},
    };
    CMenuTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndingScript s;
        s.lines = c.lines;
        CConsoleIO io(Script::print, EndingScript::read, EndingScript::read, s.context(), 0, &tree);
        bool threw = false;
        {
            testsupport::StdoutCapture quiet;
            try {
                c.page(io);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        }
        EXPECT_FALSE(threw);
        EXPECT_EQ(s.readsAfterEnd, c.open);
    }
    EXPECT_EQ(pool.getMachine(38)->getTraceFlags(), 0x40u);
    EXPECT_EQ(pool.getMachine(5)->getTraceFlags(), 0u) << "the 7 typed before the end";
    EXPECT_EQ(manager.getMapper(2)->getDisplayFlags(), 1u);
    {
        testsupport::StdoutCapture quiet;
        root.reset();
    }
}

}  // namespace
