// The disk-recorder E-MEM level of external machines against each other:
// the join and leave messages a gang-device set sends and what master and
// members keep, the gang flags handed through the channel, what a recall
// gangs, and the gang's elements in a register's file element.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;
// Machine n sits at bit n - 1, so 3 is 4, 7 is 64, and the set {3,7} is the 68 seen in the
// expected lines. n must be at least 1.
constexpr uint64_t bit(uint16_t n) { return uint64_t(1) << (n - 1); }

// Writes only machines 1 to 38, so a bit above that range would not show in a state text.
std::string setText(uint64_t set) {
    std::string text = "{";
    for (uint16_t n = 1; n <= 38; ++n)
        if (set & bit(n)) text += (text.size() > 1 ? "," : "") + std::to_string(n);
    return text + "}";
}

// The channel needs only a reference to this type at first; the one method that looks inside it is
// defined after the type is complete.
struct Machines;

// Held as a base listed ahead of the channel class, so the map exists before that class's
// constructor receives its address and is destroyed after it. An ordinary member would be built
// too late.
struct OwnMap {
    ObjMap map;
};

// The channel of one machine: its gang operations reach the levels of the
// machines a panel manager would hold (all of the test's), and its
// transport is a transcript.
class GangChannel : private OwnMap, public CLogicalChannelControl {
public:
    GangChannel(uint16_t n, Machines& all, Lines& log)
        : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, n, 0), CFrameID(), nullptr, &map, n, nullptr),
          mAll(all), mLog(log) {}
    void gangMachineLevel(uint64_t mask, uint16_t operation, uint32_t value) override;
    void gangLink(uint16_t primary, uint64_t mask, uint16_t mode) override {
        mLog.push_back(std::to_string(getMachineNumber()) + " gang " + std::to_string(primary) + setText(mask) +
                       " mode " + std::to_string(mode));
    }
    void gangUnlink(uint16_t machine) override {
        mLog.push_back(std::to_string(getMachineNumber()) + " ungang " + std::to_string(machine));
    }
    void play(bool) override { mLog.push_back(std::to_string(getMachineNumber()) + " play"); }
    // The speed is logged in hundredths, so a shuttle rate of 50, arriving as 0.5, reads "varPlay
    // 50".
    void varPlay(float speed, bool) override {
        mLog.push_back(std::to_string(getMachineNumber()) + " varPlay " + std::to_string(int(speed * 100)));
    }
    void loadClipToTime(const std::string& name, uint32_t time) override {
        mLog.push_back(std::to_string(getMachineNumber()) + " loadClipToTime " + name + " " + std::to_string(time));
    }
    void setLoopMode(bool on) override { mLog.push_back(std::to_string(getMachineNumber()) + " loop " + (on ? "1" : "0")); }
    // This name and the timecode 77 are fixed answers, which lets a test recognise values the
    // level has fetched from its channel.
    void getLoadedClipName(std::string& out) override { out = "on the machine"; }
    uint32_t getCurrentTimecode() override { return 77; }
    void stop() override { mLog.push_back(std::to_string(getMachineNumber()) + " stop"); }

private:
    Machines& mAll;
    Lines& mLog;
};

// Destruction runs backwards: the channel goes first, then the level, and last the map the level
// was built on.
struct Machine {
    ObjMap map;
    std::unique_ptr<COstrelaControlEMemLevel> level;
    std::unique_ptr<GangChannel> channel;
};

// Machines 3, 5, 7 and 9 with their levels and channels; the router
// delivers a level's join or leave to the addressed machine's level.
struct Machines : CMsgDeliveryIface {
    Machines() {
        testsupport::StdoutCapture quiet;
        // Elements of a std::map do not move when others are added, so the references and pointers
        // handed out for one machine stay valid while the next is made.
        for (uint16_t n : {3, 5, 7, 9}) {
            Machine& m = all[n];
            m.level.reset(new COstrelaControlEMemLevel(CDeviceID(kDIDMachine, 2, n, 0), CFrameID(CFrameID(), 2), m.map));
            m.channel.reset(new GangChannel(n, *this, log));
            m.level->setRouter(this);
            m.level->setMachine(m.channel.get());
        }
    }
    // Delivery is a direct call, so a join has taken full effect when the set that caused it
    // returns. The line is logged before the level acts, which puts "3 39@7" (sender 3, action 39,
    // target 7) ahead of whatever machine 7 sends in response.
    uint32_t deliver(CFrameMsg& msg) override {
        uint32_t kind = 0, n = 0, rest = 0;
        msg.mTargetDID.decodeMachine(kind, n, rest);
        log.push_back(std::to_string(msg.mArg[0]) + " " + std::to_string(msg.mCustomAction) + "@" + std::to_string(n) +
                      (msg.mArgType == kMsgArgTypeRequest ? "" : " bad type"));
        auto found = all.find(uint16_t(n));
        return found != all.end() ? found->second.level->processMsg(msg) : uint32_t(kIOCTargetNotResolved);
    }
    COstrelaControlEMemLevel& level(uint16_t n) { return *all.at(n).level; }
    // Goes through the machine's parameter map, as a panel's set would, so the level's reactions
    // run. The apply calls used elsewhere put a value in place without those messages. Only the
    // gang device and the shuttle rate are 16-bit numbers; other parameters are set as booleans.
    uint16_t set(uint16_t n, uint16_t pid, uint16_t value) {
        CPISetData data(pid, CDeviceID(kDIDMachine, 2, n, 0).getIDValue(), kSetCmdAbs, true);
        if (pid == kPIDExtDevEMemGangDevice || pid == kPIDExtDevShuttleRate)
            data.setUInt16(value);
        else
            data.setBool(value != 0);
        CAppObj* target = all.at(n).map.find(pid, CDeviceID(kDIDMachine, 2, n, 0).getIDValue(), 0);
        EXPECT_NE(target, nullptr) << pid;
        return target ? target->setAbs(&data) : 0;
    }
    // "3:7{3,7}" for each machine; a flag as "+" (enable) or "-" (disable).
    std::string state() {
        std::string text;
        // The map is walked in ascending machine number, so the order of the text is fixed.
        for (auto& [n, m] : all) {
            COstrelaControlEMemLevel& l = *m.level;
            text += (text.empty() ? "" : " ") + std::to_string(n) + ":" + std::to_string(l.gangDevice().get()) +
                    setText(l.getGangSet()) + (l.gangEnable().get() ? "+" : "") + (l.gangDisable().get() ? "-" : "");
        }
        return text;
    }
    // Empties the log as it returns it, so each call yields just the lines since the previous one.
    Lines take() {
        Lines out;
        out.swap(log);
        return out;
    }

    // Declared ahead of the machines so that it outlives the channels, which hold a reference to
    // it.
    Lines log;
    std::map<uint16_t, Machine> all;
};

// Applies the operation to the machines in the mask, the sending one included if its bit is set.
// Mask bits without a machine in this test are passed over. In the log, operation 1 carries the
// set, 2 the enable flag and 3 the disable flag.
void GangChannel::gangMachineLevel(uint64_t mask, uint16_t operation, uint32_t value) {
    mLog.push_back(std::to_string(getMachineNumber()) + " level" + std::to_string(operation) + " " + setText(mask) +
                   " " + std::to_string(value));
    for (auto& [n, m] : mAll.all) {
        if ((mask & bit(n)) == 0) continue;
        if (operation == CLogicalSrcMachine::kLevelGangMap) m.level->setGangMap(value);
        if (operation == CLogicalSrcMachine::kLevelGangEnable) m.level->setGangEnable(value != 0);
        if (operation == CLogicalSrcMachine::kLevelGangDisable) m.level->setGangDisable(value != 0);
    }
}

TEST(DiskRecorderLevel, NamesItselfByItsMachineAndRegistersThreeMoreParameters) {
    Machines m;
    COstrelaControlEMemLevel& five = m.level(5);
    EXPECT_STREQ(five.getName(), "COstrelaControlEMemLevel");
    EXPECT_EQ(five.getSublevelType(), 4);
    EXPECT_EQ(five.getSublevelInstance(), 5);
    std::string label;
    five.getLabel(label);
    EXPECT_EQ(label, "Dev 5");
    EXPECT_EQ(five.getMachineNumber(), 5);
    // The new parameters must resolve to the level itself under its machine's device identifier,
    // since sets find their target through this map.
    for (uint16_t pid : {kPIDExtDevEMemGangDevice, kPIDExtDevEMemGangEnable, kPIDExtDevEMemGangDisable})
        EXPECT_EQ(m.all.at(5).map.find(pid, CDeviceID(kDIDMachine, 2, 5, 0).getIDValue(), 0), &five) << pid;
}

// The rows form one sequence: each starts from the state the previous one left, so they cannot be
// reordered or dropped singly. On a join the master adds both the sender and itself, then hands
// its set and both flags to the members. Machine 3 joining 7 gives 4 + 64 = 68; 5 adds 16 for 84;
// when 3 leaves, 80 remains and only the set is sent.
TEST(DiskRecorderLevel, GangDeviceSetsJoinAndLeaveBetweenTheLevels) {
    Machines m;
    const struct Step {
        const char* what;
        uint16_t machine;
        uint16_t value;
        Lines sent;
        const char* state;
    } steps[] = {
        {"3 joins 7", 3, 7, {"3 39@7", "7 level1 {3,7} 68", "7 level2 {3,7} 0", "7 level3 {3,7} 0"},
         "3:7{3,7} 5:0{} 7:7{3,7} 9:0{}"},
        {"5 joins 7", 5, 7, {"5 39@7", "7 level1 {3,5,7} 84", "7 level2 {3,5,7} 0", "7 level3 {3,5,7} 0"},
         "3:7{3,5,7} 5:7{3,5,7} 7:7{3,5,7} 9:0{}"},
        {"3 leaves", 3, 0, {"3 40@7", "7 level1 {5,7} 80"}, "3:0{} 5:7{5,7} 7:7{5,7} 9:0{}"},
        {"a master keeps its gang", 7, 0, {}, "3:0{} 5:7{5,7} 7:7{5,7} 9:0{}"},
        {"a member moves: only the join", 5, 9, {"5 39@9", "9 level1 {5,9} 272", "9 level2 {5,9} 0", "9 level3 {5,9} 0"},
         "3:0{} 5:9{5,9} 7:7{5,7} 9:9{5,9}"},
        {"its own number", 3, 3, {}, "3:0{} 5:9{5,9} 7:7{5,7} 9:9{5,9}"},
        {"beyond 38", 3, 39, {}, "3:0{} 5:9{5,9} 7:7{5,7} 9:9{5,9}"},
        {"any 16-bit value", 3, 0xFFFF, {}, "3:0{} 5:9{5,9} 7:7{5,7} 9:9{5,9}"},
        {"the last member leaves: the master dissolves", 5, 0, {"5 40@9"}, "3:0{} 5:0{} 7:7{5,7} 9:0{}"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        m.set(s.machine, kPIDExtDevEMemGangDevice, s.value);
        EXPECT_EQ(m.take(), s.sent);
        EXPECT_EQ(m.state(), s.state);
    }
    // Leaves from machines outside the set or the pool remove nothing; 7
    // still lists 5, which moved on with a join only, and hands its set on
    // again.
    for (uint16_t from : {0, 12, 39, 0xFFFF}) {
        // The message goes straight into the level, bypassing the router, so it needs no target
        // and leaves no join or leave line in the log.
        CFrameMsg leave;
        leave.mOpType = kIOCOpTypeOpActionCustom;
        leave.mCustomAction = COstrelaControlEMemLevel::kActionLeave;
        leave.mArg[0] = from;
        EXPECT_EQ(m.level(7).processMsg(leave), uint32_t(kIOCSuccess));
    }
    // Machine 5 gets the set {5,7} back, yet its gang device stays 0, because a set handed on does
    // not touch the receiver's choice of master.
    EXPECT_EQ(m.state(), "3:0{} 5:0{5,7} 7:7{5,7} 9:0{}");
    CFrameMsg join;
    join.mOpType = kIOCOpTypeOpActionCustom;
    join.mCustomAction = COstrelaControlEMemLevel::kActionJoin;
    join.mArg[0] = 40;
    m.level(3).processMsg(join);
    // Sender 40 is beyond the last machine and is not added, but the receiver still becomes a
    // master: its gang device is its own number and its set holds only itself.
    EXPECT_EQ(m.state(), "3:3{3} 5:0{5,7} 7:7{5,7} 9:0{}");
}

TEST(DiskRecorderLevel, TheGangFlagsClearEachOtherAndTheTransportAndGoToTheSet) {
    Machines m;
    // The flags travel to the members of the set, so 7 needs a member first; the join's own lines
    // are then discarded.
    m.set(3, kPIDExtDevEMemGangDevice, 7);
    m.take();
    COstrelaControlEMemLevel& seven = m.level(7);
    // All three transport values are put in place directly, so that the flag set below has
    // something to clear.
    seven.playing().apply(true);
    seven.shuttleRate().apply(50);
    seven.stopped().apply(true);
    m.set(7, kPIDExtDevEMemGangDisable, 1);
    // The flag that was set goes out first and the opposite one is cleared after it; the second
    // half of this test shows the same order the other way round.
    EXPECT_EQ(m.take(), (Lines{"7 level3 {3,7} 1", "7 level2 {3,7} 0"}));
    EXPECT_EQ(m.state(), "3:7{3,7}- 5:0{} 7:7{3,7}- 9:0{}");
    EXPECT_FALSE(seven.playing().get());
    EXPECT_EQ(seven.shuttleRate().get(), 0);
    EXPECT_FALSE(seven.stopped().get());

    m.set(7, kPIDExtDevEMemGangEnable, 1);
    EXPECT_EQ(m.take(), (Lines{"7 level2 {3,7} 1", "7 level3 {3,7} 0"}));
    EXPECT_EQ(m.state(), "3:7{3,7}+ 5:0{} 7:7{3,7}+ 9:0{}");

    // Play keeps play (8) and stop keeps stop (16): both take the gang
    // command out and hand the cleared flag on; 0 keeps the flags.
    const struct Case {
        int keep;
        bool enable, disable;
        Lines sent;
        const char* state;
    } cases[] = {
        {0, true, false, {}, "3:7{3,7}+ 5:0{} 7:7{3,7}+ 9:0{}"},
        {8, true, false, {"7 level2 {3,7} 0"}, "3:7{3,7} 5:0{} 7:7{3,7} 9:0{}"},
        {16, false, true, {"7 level3 {3,7} 0"}, "3:7{3,7} 5:0{} 7:7{3,7} 9:0{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        // A previous case may have cleared the flag, so each case sets the one it needs again. The
        // take below drops those lines, leaving only what clearTransportExcept sends.
        if (c.enable) m.set(7, kPIDExtDevEMemGangEnable, 1);
        if (c.disable) m.set(7, kPIDExtDevEMemGangDisable, 1);
        m.take();
        seven.clearTransportExcept(c.keep);
        EXPECT_EQ(m.take(), c.sent);
        EXPECT_EQ(m.state(), c.state);
    }
    // The panel's Play does the same.
    m.set(7, kPIDExtDevEMemGangEnable, 1);
    m.take();
    m.set(7, kPIDExtDevPlay, 1);
    EXPECT_EQ(m.take(), (Lines{"7 level2 {3,7} 0"}));
    EXPECT_FALSE(seven.gangEnable().get());
}

// Each case learns a register, resets the live values and recalls, so what reaches the channel can
// only come from the register. Ganging needs a master from 1 to 38 and a set that is not empty;
// otherwise the gang step is skipped and the transport command still goes out. Ungang names the
// machine's own number, 3, and not its master's.
TEST(DiskRecorderLevel, ARecallGangsOrUngangsThenSendsTheRest) {
    Machines m;
    COstrelaControlEMemLevel& three = m.level(3);
    const struct Case {
        const char* what;
        uint16_t device;
        uint64_t set;
        bool enable, disable;
        Lines sent;
    } cases[] = {
        {"gang to 7", 7, bit(3) | bit(7), true, false, {"3 gang 7{3,7} mode 4", "3 play"}},
        {"ungang", 7, bit(3) | bit(7), false, true, {"3 ungang 3", "3 play"}},
        {"a master beyond 38", 40, bit(3) | bit(7), true, false, {"3 play"}},
        {"no master", 0, bit(3) | bit(7), true, false, {"3 play"}},
        {"an empty set", 7, 0, true, false, {"3 play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        three.gangDevice().apply(c.device);
        three.gangedLow().apply(uint32_t(c.set));
        three.gangEnable().apply(c.enable);
        three.gangDisable().apply(c.disable);
        // A rate of 100 goes out as plain play, while the 50 used further down goes out as
        // varPlay.
        three.shuttleRate().apply(100);
        three.learnRegister(CEMemLearnRequest::learn(CEMemReg(4, 0), false));
        three.resetParams();
        m.take();
        three.recallRegister(CEMemReg(4, 0));
        EXPECT_EQ(m.take(), c.sent);
        // The recalled device is kept as stored, even 40, which is not used as a master.
        EXPECT_EQ(three.gangDevice().get(), c.device);
    }

    // The machine settings go to the channel under its own names.
    three.gangEnable().apply(false);
    three.gangDisable().apply(false);
    m.set(3, kPIDExtDevLoad, 1);
    m.set(3, kPIDExtDevCue, 1);
    m.set(3, kPIDExtDevEMemLoopEnable, 1);
    m.set(3, kPIDExtDevShuttleRate, 50);
    EXPECT_EQ(three.clipName().get(), "on the machine");
    EXPECT_EQ(three.timecode().get(), 77u);
    m.take();
    three.recallToMachine(false);
    // Read the first line as clip "on the machine" at time 77: both values came from the channel's
    // fixed answers.
    EXPECT_EQ(m.take(), (Lines{"3 loadClipToTime on the machine 77", "3 loop 1", "3 varPlay 50"}));

    // Without a channel: everything reset, nothing handed on.
    three.setMachine(nullptr);
    // Register 4 still holds a rate of 100 and a set enable flag from the last case, but without a
    // channel its contents are not applied and the live values end up reset.
    three.recallRegister(CEMemReg(4, 0));
    EXPECT_EQ(m.take(), Lines());
    EXPECT_EQ(m.state(), "3:0{} 5:0{} 7:0{} 9:0{}");
    EXPECT_EQ(three.shuttleRate().get(), 0);
    m.set(3, kPIDExtDevEMemGangEnable, 1);
    // The flag is still kept locally; there is just no channel to carry it to other machines.
    EXPECT_TRUE(three.gangEnable().get());
    EXPECT_EQ(m.take(), Lines());
}

// The register's file element: the base's elements, then the six of the gang
// in their order, each left out at its default.
TEST(DiskRecorderLevel, ARegisterSavesItsGangAfterTheBasesElements) {
    Machines m;
    COstrelaControlEMemLevel& three = m.level(3);
    const CEMemReg reg(6, 0);
    three.gangDevice().apply(7);
    three.gangEnable().apply(true);
    three.gangedLow().apply(uint32_t(bit(3) | bit(7)));
    three.cue().apply(true);
    three.learnRegister(CEMemLearnRequest::learn(reg, false));
    // Clearing the live values shows that the file is written from the stored register and not
    // from the current parameters.
    three.resetParams();
    gRegisterTarget = CRegisterTarget();
    // This global chooses the register that the XML functions write or fill, here 6 and later 7.
    // It is put back at the end so that other tests do not inherit it.
    gRegisterTarget.set(6, 0, 0);
    CNVXmlDoc& file = CNVXmlDoc::instance();
    file.newDocument("MachCntrolSublevel");
    three.writeRegisterXml(file.getRoot());
    std::ostringstream out;
    for (pugi::xml_node n : file.getRoot().node().children()) n.print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(),
              "<RegParam name=\"ExtDevCue\" datatype=\"Bool\">true</RegParam>"
              "<RegParam name=\"ExtDevEMemGangDevice\" datatype=\"UInt16\">7</RegParam>"
              "<RegParam name=\"ExtDevEMemGangEnable\" datatype=\"Bool\">true</RegParam>"
              "<RegParam name=\"GangedDevLMap\" datatype=\"UInt32\">68</RegParam>");

    // Loaded into register 7; malformed and missing elements are defaults.
    pugi::xml_node root = file.getRoot().node();
    // "maybe" is no boolean, so the enable flag falls back to false while the elements around it
    // load normally.
    root.find_child_by_attribute("RegParam", "name", "ExtDevEMemGangEnable").text().set("maybe");
    gRegisterTarget.set(7, 0, 0);
    {
        testsupport::StdoutCapture quiet;
        three.readRegisterXml(file.getRoot());
    }
    // Reading the file fills only the register; the live values follow on the recall.
    three.recallRegister(CEMemReg(7, 0));
    EXPECT_EQ(three.gangDevice().get(), 7);
    EXPECT_EQ(three.getGangSet(), bit(3) | bit(7));
    EXPECT_FALSE(three.gangEnable().get());
    EXPECT_TRUE(three.cue().get());
    // An empty node does not leave register 7 as it was: it sets the whole register to defaults,
    // as the second recall shows.
    three.readRegisterXml(CNVXmlNodeRef());
    three.recallRegister(CEMemReg(7, 0));
    EXPECT_EQ(m.state(), "3:0{} 5:0{} 7:0{} 9:0{}");
    gRegisterTarget = CRegisterTarget();
}

}  // namespace
