// The suite's machine cue: learning and recalling registers with their
// gangs and plays, the active cue device, gang acknowledgements, the
// register's XML and messages, and the cue in the started tree.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Machines answer the gang-owner question from a table (0: not ganged,
// 0xFFFF: a gang's primary); every other message is recorded.
class RecordingLinks : public CCueLinks {
public:
    struct Sent {
        uint32_t kind;
        uint16_t unit;
        int16_t action;
        uint32_t a0, a1, a2;
    };
    // The gang question is answered in mArg[1] and not recorded, so a test may expect an empty
    // sent list even where the cue asked for gang owners.
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t kind = msg.mTargetDID.getKind();
        const uint16_t unit = uint16_t(msg.mTargetDID.getIDValue() >> 4 & 0xFF);
        if (kind == kDIDMachine && msg.mCustomAction == 36) {
            msg.mArg[1] = owner.count(unit) ? owner[unit] : 0;
            return kIOCSuccess;
        }
        // A panel manager's number sits in bits 8 to 11, a machine's in bits 4 to 11. With 0x100
        // in the low bits this gives manager 1, where the machine formula would give 16.
        if (kind == kDIDMachineControl) {
            sent.push_back({kind, uint16_t(msg.mTargetDID.getIDValue() >> 8 & 0xF), msg.mCustomAction, msg.mArg[0],
                            msg.mArg[1], msg.mArg[2]});
            return kIOCSuccess;
        }
        sent.push_back({kind, unit, msg.mCustomAction, msg.mArg[0], msg.mArg[1], msg.mArg[2]});
        return kIOCSuccess;
    }
    // A control point that the table does not list answers surface 0.
    int surfaceMapID(int16_t controlPoint) override { return surface.count(controlPoint) ? surface[controlPoint] : 0; }
    void notifyFileChanged(uint32_t type, uint32_t variant, uint32_t number) override {
        files.push_back({type, variant, number});
    }
    // The machines that got the action, with the gang flag as asked, in order.
    std::vector<uint16_t> to(int16_t action, int gangFlag = -1) const {
        std::vector<uint16_t> out;
        // A negative gangFlag accepts any a2. Repeats are kept, so a machine told twice is listed
        // twice.
        for (const Sent& s : sent)
            if (s.kind == kDIDMachine && s.action == action && (gangFlag < 0 || s.a2 == uint32_t(gangFlag)))
                out.push_back(s.unit);
        return out;
    }
    std::vector<Sent> sent;
    std::map<uint16_t, uint16_t> owner;
    std::map<int16_t, int> surface;
    std::vector<std::vector<uint32_t>> files;
};

// Ascending, so comparing it with to() checks the sending order as well as the set.
std::vector<uint16_t> allMachines() {
    std::vector<uint16_t> all;
    for (uint16_t m = 1; m <= 38; ++m) all.push_back(m);
    return all;
}

class Cue : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to get a fresh cue. mLinks is not reset by it, so
    // recorded messages and the surface table carry over until the test changes them.
    void SetUp() override { mCue.reset(new CCue(CDeviceID(kDIDCue, 0, 1, 0), CFrameID(CFrameID(), 3), &mLinks)); }

    // With empty data, setData is not called at all, which is how the missing-data case is
    // produced.
    void event(uint16_t id, std::vector<uint8_t> data, int16_t controlPoint = 2) {
        CpiEventData e(id, mCue->getDID());
        if (!data.empty()) e.setData(data.data(), data.size());
        e.mControlPoint = uint16_t(controlPoint);
        mCue->enjoyEvent(&e);
    }
    // The register goes as two bytes, high byte first: 1023 is 0x03, 0xFF and 5000 is 0x13, 0x88.
    void registerEvent(uint16_t id, uint32_t reg) { event(id, {uint8_t(reg >> 8), uint8_t(reg)}); }
    // out receives the message after processing, so the caller can read answers the cue wrote into
    // mArg.
    uint32_t op(uint32_t type, uint32_t a0 = 0, uint32_t a1 = 0, CFrameMsg* out = nullptr) {
        CFrameMsg msg;
        msg.mOpType = type;
        msg.mTargetDID = mCue->getDID();
        msg.mArg[0] = a0;
        msg.mArg[1] = a1;
        const uint32_t result = mCue->processMsg(msg);
        if (out) *out = msg;
        return result;
    }
    // pid must name a bool parameter of the cue, since the result of the cast is used directly.
    void setBool(uint16_t pid, bool value) {
        dynamic_cast<CParamBaseTemplate<bool>*>(
            mCue->getObjMap().getAppParamObject(pid, mCue->getDID().getIDValue(), 0))
            ->set(value);
    }
    // Assignment 1 names machine 3, the primary of a gang with 5 and 36;
    // assignment 2 names machine 35, alone.
    void gangOfThree() {
        mCue->assignment(1).setAssignment(3);
        mCue->assignment(2).setAssignment(35);
        // Machine 35 is left out of the table, so it answers 0, not ganged.
        mLinks.owner = {{3, 0xFFFF}, {5, 3}, {36, 3}};
    }

    // Declared before mCue, so it is destroyed after it; the cue is built with a pointer to it.
    RecordingLinks mLinks;
    std::unique_ptr<CCue> mCue;
};

// Event 64 learns, and register 1023 in it stands for "the next empty one". Action 47 is what the
// machines receive for a learn.
TEST_F(Cue, LearnThroughThePanelFindsTheNextEmptyRegister) {
    // Fresh: the current register is none, so the first register is 0.
    registerEvent(64, 1023);
    EXPECT_FALSE(mCue->isRegisterEmpty(0));
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 0);
    EXPECT_EQ(mLinks.to(47, 0), allMachines());
    // Register 0 is now full, so the same event moves on to 1.
    registerEvent(64, 1023);
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 1);

    // Everything but 3 below 1000 full, current 900: the scan wraps from
    // 1003 and finds 3.
    for (uint32_t r = 0; r < 1000; ++r)
        if (r != 3) mCue->learnCue(r);
    mCue->sublevel().setCurrentRegister(900);
    registerEvent(64, 1023);
    EXPECT_FALSE(mCue->isRegisterEmpty(3));
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 3);

    // All full: nothing is learned and the current register stays.
    mLinks.sent.clear();
    registerEvent(64, 1023);
    EXPECT_TRUE(mLinks.to(47).empty());
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 3);
    // With every register full the search answers 1023, the none register.
    EXPECT_EQ(mCue->nextEmptyRegister(0), 1023u);

    // Without data: the report, nothing learned.
    StdoutCapture out;
    event(64, {});
    EXPECT_NE(out.text().find("CUE: Invalid data pointer from CpiEventData!"), std::string::npos);
    EXPECT_TRUE(mLinks.to(47).empty());
}

TEST_F(Cue, LearnSendsTheGangFlagToEachLeaderAndItsMembers) {
    gangOfThree();
    registerEvent(64, 10);
    EXPECT_EQ(mLinks.to(47, 0).size(), 38u + 2u);  // every machine, and the two assigned ones
    // Besides the messages with flag 0, the leader and then its members get one with flag 1.
    // Machine 35 is assigned but not ganged, so it is absent here.
    EXPECT_EQ(mLinks.to(47, 1), (std::vector<uint16_t>{3, 5, 36}));
    EXPECT_TRUE(mCue->getGang());
    EXPECT_EQ(mCue->assignment(1).storedMachine(10), 3);
    CFrameMsg changed;
    // The register to ask about goes in mArg[1] and the answer comes back in mArg[0]. Asking
    // clears the mark, so the second query answers 0.
    op(kIOCOpTypeNVDirtyQuery, 0, 10, &changed);
    EXPECT_EQ(changed.mArg[0], 1u);
    op(kIOCOpTypeNVDirtyQuery, 0, 10, &changed);
    EXPECT_EQ(changed.mArg[0], 0u);
}

TEST_F(Cue, RecallGangsLeadersAndPlaysEachMachineOnce) {
    gangOfThree();
    // Play is switched on before the learn, so that register 20 holds it and the recall still
    // finds it on.
    setBool(kPIDCuePlayEnable, true);
    registerEvent(64, 20);
    mLinks.sent.clear();
    // Emptied so that the recall has to bring machine 3 back from the register; without it there
    // would be no leader to gang or play.
    mCue->assignment(1).setAssignment(0);
    registerEvent(65, 20);
    // The assignments recall their machines first.
    EXPECT_EQ(mCue->assignment(1).getMachineNumber(), 3);
    EXPECT_EQ(mLinks.to(48, 1), (std::vector<uint16_t>{3, 5, 36}));
    // Action 50 goes to the leader and to the machine without a gang. Members 5 and 36 get none of
    // their own.
    EXPECT_EQ(mLinks.to(50), (std::vector<uint16_t>{3, 35}));
    // With play on, no leader is left in the mask after the recall. The acknowledgement test
    // recalls without switching play on and finds leader 3 still there.
    EXPECT_EQ(mCue->getGangMask(), 0u);
    const CCue::GangRecord record = mCue->getGangRecord(3);
    EXPECT_EQ(record.leader, 3);
    EXPECT_EQ(record.lowest, 3);
    // Machine n is bit n - 1, so 3, 5 and 36 are bits 2, 4 and 35.
    EXPECT_EQ(record.members.machines, (1ull << 2) | (1ull << 4) | (1ull << 35));
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 20);
}

TEST_F(Cue, RecallOfEmptyNoneAndLargeRegisters) {
    // Empty: only the file operations hear of it.
    registerEvent(65, 7);
    // The entry holds file type, variant and register; 15 is also the type of the file that the
    // XML test opens.
    EXPECT_EQ(mLinks.files, (std::vector<std::vector<uint32_t>>{{15, 1, 7}}));
    EXPECT_TRUE(mLinks.sent.empty());

    // 1023 keeps the current values; the machines are still handed 1023.
    mCue->assignment(4).setAssignment(9);
    setBool(kPIDCueLinkEnable, true);
    registerEvent(65, 1023);
    EXPECT_TRUE(mCue->getLink());
    ASSERT_FALSE(mLinks.to(48).empty());
    EXPECT_EQ(mLinks.sent.back().a0, 1023u);

    // 5000 is register 999 (stored with link on), handed on as asked.
    mCue->learnCue(999);
    // Link is turned off after the learn, so finding it on again below shows that it came from
    // register 999.
    setBool(kPIDCueLinkEnable, false);
    mLinks.sent.clear();
    registerEvent(65, 5000);
    EXPECT_TRUE(mCue->getLink());
    ASSERT_EQ(mLinks.to(48).size(), 1u);
    EXPECT_EQ(mLinks.sent.front().a0, 5000u);
    // The cue keeps the limited number as its current register, while the machine was given 5000.
    EXPECT_EQ(mCue->sublevel().getCurrentRegister(), 999);
}

TEST_F(Cue, ActiveDeviceSelectsTheSurfacesPanelManager) {
    struct Case {
        int surface;
        int manager;  // -1: no selector marked, nothing sent
    };
    // The manager is the surface number less 2, so surface 1 falls below the first manager.
    for (const Case& c : {Case{1, -1}, Case{2, 0}, Case{3, 1}, Case{4, 2}, Case{5, 3}}) {
        SCOPED_TRACE(c.surface);
        // A fresh cue for each surface, so an active flag set in one pass cannot satisfy the
        // checks of the next.
        SetUp();
        mLinks.sent.clear();
        mLinks.surface[7] = c.surface;
        mCue->assignment(2).setAssignment(4);
        CPISetData set(kPIDCueActiveDeviceSelect, mCue->getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt16(2);
        // Control point 7 is the one the surface table was given above, so the cue takes this set
        // as coming from surface c.surface.
        set.mControlPoint = 7;
        EXPECT_EQ(mCue->setAbs(&set), 0);
        EXPECT_EQ(mCue->getActiveDevice(), 2);
        if (c.manager < 0) {
            EXPECT_FALSE(mCue->assignment(2).isActiveFor(0));
            EXPECT_FALSE(mCue->assignment(2).isActiveFor(1));
            EXPECT_TRUE(mLinks.sent.empty());
            continue;
        }
        EXPECT_TRUE(mCue->assignment(2).isActiveFor(c.manager));
        EXPECT_FALSE(mCue->assignment(2).isActiveFor(c.manager + 1));
        ASSERT_EQ(mLinks.sent.size(), 1u);
        EXPECT_EQ(mLinks.sent[0].unit, c.manager);
        EXPECT_EQ(mLinks.sent[0].action, 30);
    }
    // The gang notice of a channel reaches the active assignment: its map
    // for manager 1 takes the set, and the next selection links it.
    CFrameMsg notice;
    // This goes on with the cue of the last pass, where assignment 2 names machine 4 and is the
    // active device.
    notice.mOpType = kIOCOpTypeOpActionCustom;
    notice.mCustomAction = 34;
    notice.mArg[0] = 4;
    notice.mArg[1] = 1;
    // The set travels as two 32-bit words, low word first, with machine n at bit n - 1. Bits 3 and
    // 5 here are machines 4 and 6; bit 1 of the high word is bit 33 of the whole, machine 34.
    notice.mArg[3] = (1u << 3) | (1u << 5);
    notice.mArg[4] = 1u << 1;  // machine 34
    EXPECT_EQ(mCue->processMsg(notice), kIOCSuccess);
    const CCueAssignment::DeviceMap map = mCue->assignment(2).getDeviceMap(1);
    EXPECT_EQ(map.machine, 4);
    EXPECT_EQ(map.valid, 1);
    EXPECT_EQ(map.machines, (1ull << 3) | (1ull << 5) | (1ull << 33));
    mLinks.sent.clear();
    mCue->assignment(2).selectFor(1);
    ASSERT_EQ(mLinks.sent.size(), 1u);
    // With a valid map for the assigned machine the manager gets action 32 instead of the plain
    // selection 30.
    EXPECT_EQ(mLinks.sent[0].action, 32);
    EXPECT_EQ(mLinks.sent[0].a0, 4u);
}

// The assignment set from the surfaces 0 to 6: 0 and 1 name no panel
// manager, so they tell none and touch neither active flag.
TEST_F(Cue, AssignmentSetFromEachSurface) {
    for (int surface = 0; surface <= 6; ++surface) {
        SCOPED_TRACE(surface);
        SetUp();
        CCueAssignment& a = mCue->assignment(2);
        // Both flags are raised first, so that the checks at the end can see which one was
        // cleared.
        a.selectFor(0);
        a.selectFor(1);
        mLinks.surface[7] = surface;
        // The remainder keeps the sign of its left side, so surfaces 0 and 1 give -2 and -1, and
        // both count as no manager. Surface 6 gives 4 % 4, manager 0 again.
        const int manager = (surface - 2) % 4;
        const auto setFrom = [&](uint16_t machine) {
            CPISetData set(kPIDCueMachineAssignment, a.getDID().getIDValue(), kSetCmdAbs, true);
            set.setUInt16(machine);
            set.mControlPoint = 7;
            // Cleared just before the set, so the messages of the two selectFor calls are not
            // counted.
            mLinks.sent.clear();
            EXPECT_EQ(a.setAbs(&set), 0);
            EXPECT_EQ(a.getMachineNumber(), machine);
        };
        setFrom(4);
        if (manager < 0) {
            EXPECT_TRUE(mLinks.sent.empty());
        } else {
            ASSERT_EQ(mLinks.sent.size(), 1u);
            EXPECT_EQ(mLinks.sent[0].unit, manager);
            EXPECT_EQ(mLinks.sent[0].action, 30);
        }
        // Taking the machine away sends nothing; it only clears the active flag of the surface's
        // manager.
        setFrom(0);
        EXPECT_TRUE(mLinks.sent.empty());
        // The lowest bit of the manager picks the flag. Surface 4 is manager 2, which clears flag
        // 0 and leaves flag 1; surface 5 is manager 3, which does the reverse.
        EXPECT_EQ(a.isActiveFor(0), manager < 0 || (manager & 1) != 0);
        EXPECT_EQ(a.isActiveFor(1), manager < 0 || (manager & 1) == 0);
    }
}

TEST_F(Cue, AssignmentTellsItsPanelManagerAndAnswersTheGangLeader) {
    CCueAssignment& a = mCue->assignment(3);
    const uint64_t set = (1ull << 3) | (1ull << 5) | (1ull << 33);
    a.setDeviceMap(4, set, 1);
    a.setAssignment(4);
    a.selectFor(1);
    ASSERT_EQ(mLinks.sent.size(), 1u);
    EXPECT_EQ(mLinks.sent[0].action, 32);
    EXPECT_EQ(mLinks.sent[0].unit, 1);
    EXPECT_EQ(mLinks.sent[0].a0, 4u);
    // The 64-bit set is split over two arguments, low half in a1 and high half in a2, and is
    // joined again here.
    EXPECT_EQ(uint64_t(mLinks.sent[0].a1) | uint64_t(mLinks.sent[0].a2) << 32, set);
    // The same machine with the flag clear: nothing.
    mLinks.surface[7] = 3;
    // Setting 0 from surface 3, manager 1, clears the active flag. setAssignment(4) then restores
    // the machine without raising the flag, which leaves a matching map on an inactive assignment.
    CPISetData none(kPIDCueMachineAssignment, a.getDID().getIDValue(), kSetCmdAbs, true);
    none.setUInt16(0);
    none.mControlPoint = 7;
    a.setAbs(&none);
    a.setAssignment(4);
    mLinks.sent.clear();
    a.updatePanelManager(1);
    EXPECT_TRUE(mLinks.sent.empty());
    // A map without its machine: the release of an empty set, map fresh.
    a.setDeviceMap(9, set, 1);
    // The map now belongs to machine 9 while the assignment names 4. This mismatch sends the
    // release although the flag is still clear.
    a.updatePanelManager(1);
    ASSERT_EQ(mLinks.sent.size(), 1u);
    EXPECT_EQ(mLinks.sent[0].action, 30);
    EXPECT_EQ(mLinks.sent[0].a0, 0u);
    EXPECT_EQ(a.getDeviceMap(1).machine, 0);

    // The gang leader: the machine's answer, itself for 65535, 0 unassigned.
    for (const auto& c : {std::pair<uint16_t, uint16_t>{0xFFFF, 4}, {6, 6}, {0, 0}}) {
        // The owner is asked for anew on each call, so changing the table is enough: 65535 gives
        // machine 4 itself, 6 gives 6 and 0 gives 0.
        mLinks.owner[4] = c.first;
        EXPECT_EQ(a.getGangLeader(10), c.second) << c.first;
    }
    a.setAssignment(0);
    mLinks.sent.clear();
    EXPECT_EQ(a.getGangLeader(10), 0);
    EXPECT_TRUE(mLinks.sent.empty());
}

// 1010 is slot 999, the none register no slot; the machine is told the
// register as given.
TEST_F(Cue, AssignmentLearnRecallAndXml) {
    CCueAssignment& a = mCue->assignment(5);
    // The steps share one assignment, so slot 999 carries over. Learning 1010 stores 4 there;
    // recalling it replaces 6 with 4; recalling 1023 keeps 8; learning 1023 stores nothing, so the
    // slot still holds 4.
    struct Step {
        bool learn;
        uint32_t reg;
        uint16_t before;
        uint16_t after;
        uint16_t slot999;
    } const steps[] = {
        {true, 1010, 4, 4, 4}, {false, 1010, 6, 4, 4}, {false, 1023, 8, 8, 4}, {true, 1023, 8, 8, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.reg);
        a.setAssignment(s.before);
        mLinks.sent.clear();
        if (s.learn)
            a.learnCue(s.reg, true, false);
        else
            a.recallCue(s.reg, true, false);
        EXPECT_EQ(a.getMachineNumber(), s.after);
        EXPECT_EQ(a.storedMachine(999), s.slot999);
        ASSERT_EQ(mLinks.sent.size(), 1u);
        EXPECT_EQ(mLinks.sent[0].action, s.learn ? 47 : 48);
        // On a recall the message goes to the machine that was brought back, not to the one
        // assigned before: machine 4, not 6, in the second step.
        EXPECT_EQ(mLinks.sent[0].unit, s.after);
        EXPECT_EQ(mLinks.sent[0].a0, s.reg);
    }

    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("CueFile");
    // The XML code takes its register from this global, not from an argument. It stays at 999 for
    // the reads further down as well.
    gRegisterTarget.set(999, 0, 0);
    xmlBeginObject(doc.getRoot(), a);
    std::ostringstream text;
    doc.getRoot().node().first_child().print(text, "", pugi::format_raw);
    EXPECT_EQ(text.str(), "<CueAssign ID=\"" + a.getIDText() +
                              "\" nType=\"obj\"><param name=\"MachineID\" datatype=\"dAdt\">4</param></CueAssign>");
    EXPECT_EQ(a.getTypeName(), "CueAssign");
    // Damaged elements keep the slot; a good one sets it.
    for (const auto& c : {std::pair<const char*, uint16_t>{"", 4}, {"<param name=\"MachineID\">70000</param>", 4},
                          {"<param name=\"MachineID\">abc</param>", 4}, {"<param name=\"MachineID\"></param>", 4},
                          {"<param name=\"MachineID\" datatype=\"dAdt\">12</param>", 12}}) {
        pugi::xml_document file;
        const std::string bytes = std::string("<CueAssign>") + c.first + "</CueAssign>";
        ASSERT_TRUE(nvxml::parseLatin1(file, bytes.data(), bytes.size()));
        CNVXmlNodeRef node;
        node.reset(file.document_element());
        a.readXml(node);
        EXPECT_EQ(a.storedMachine(999), c.second) << c.first;
    }
    // The document is a shared instance, so it is closed here and not left open for later tests.
    doc.close();
}

TEST_F(Cue, GangAcknowledgementsCountOnlyWhilePlayIsOn) {
    gangOfThree();
    registerEvent(64, 40);
    registerEvent(65, 40);
    // Bit 2 is machine 3, the leader, still waiting because play was not switched on for the
    // recall.
    ASSERT_EQ(mCue->getGangMask(), 1ull << 2);
    struct Case {
        bool play;
        uint32_t status;
        uint64_t acknowledged;
        uint8_t all;
    };
    const uint64_t members = (1ull << 2) | (1ull << 4) | (1ull << 35);
    // The cases build on one record. With play off nothing is noted. Status 1 adds machine 5, bit
    // 4, and raises the flag; status 2 leaves both as they are; status 3 fills in the whole member
    // set and drops the flag to 0.
    for (const Case& c : {Case{false, 1, 0, 0}, Case{true, 1, 1ull << 4, 1}, Case{true, 2, 1ull << 4, 1},
                          Case{true, 3, members, 0}}) {
        SCOPED_TRACE(c.status);
        setBool(kPIDCuePlayEnable, c.play);
        CFrameMsg ack;
        ack.mOpType = kIOCOpTypeOpActionCustom;
        ack.mCustomAction = 38;
        // The sender is member 5, yet the record that changes is the one kept under its leader, 3.
        ack.mArg[0] = 5;
        ack.mArg[1] = c.status;
        EXPECT_EQ(mCue->processMsg(ack), kIOCSuccess);
        const CCue::GangRecord record = mCue->getGangRecord(3);
        EXPECT_EQ(record.acknowledged.machines, c.acknowledged);
        EXPECT_EQ(record.allAcknowledged, c.all);
    }
}

TEST_F(Cue, RegisterXmlRoundTripAndRegisterMessages) {
    // Assignments 1 to 32 get machines 7 to 38, all different, so a value loaded into the wrong
    // assignment would show.
    for (uint16_t a = 1; a <= 32; ++a) mCue->assignment(a).setAssignment(a + 6);
    setBool(kPIDCueLinkEnable, true);
    setBool(kPIDCuePlayEnable, true);
    mCue->learnCue(7);
    CNVFile file(15);
    CNVXmlNodeRef root = file.getRoot();
    ASSERT_FALSE(root.isNull());
    gRegisterTarget.set(7, 0, 0);
    mLinks.sent.clear();
    CFrameMsg save;
    save.mOpType = kIOCOpTypeNVSave;
    save.mXmlElement = &root;
    EXPECT_EQ(mCue->processMsg(save), kIOCSuccess);
    EXPECT_EQ(save.mHandlerStatus, 0u);
    EXPECT_EQ(mLinks.to(49), allMachines());
    // Action 49 carries 1 in its first argument when saving and 0 when loading, as the check after
    // the load shows.
    EXPECT_EQ(mLinks.sent.back().a0, 1u);
    const pugi::xml_node element = root.node().child("Cue");
    ASSERT_TRUE(element);
    EXPECT_EQ(std::distance(element.children("CueAssign").begin(), element.children("CueAssign").end()), 32);

    // An empty register is not saved.
    gRegisterTarget.set(8, 0, 0);
    CFrameMsg empty;
    empty.mOpType = kIOCOpTypeNVSave;
    empty.mXmlElement = &root;
    mCue->processMsg(empty);
    // The cue reports the skipped register through the message itself: the handler status and
    // mArg[1] both become 1.
    EXPECT_EQ(empty.mHandlerStatus, 1u);
    EXPECT_EQ(empty.mArg[1], 1u);

    RecordingLinks otherLinks;
    // A second cue with its own links has learned nothing, so what it holds afterwards can only
    // have come from the XML.
    CCue other(CDeviceID(kDIDCue, 0, 1, 0), CFrameID(CFrameID(), 3), &otherLinks);
    gRegisterTarget.set(7, 0, 0);
    // The load mode is a global, set just for this message and put back to 0 so that later code
    // does not run in it.
    gNVLoadMode = 1;
    CFrameMsg load;
    load.mOpType = kIOCOpTypeNVLoad;
    load.mXmlElement = &root;
    EXPECT_EQ(other.processMsg(load), kIOCSuccess);
    gNVLoadMode = 0;
    EXPECT_FALSE(other.isRegisterEmpty(7));
    EXPECT_EQ(otherLinks.to(49), allMachines());
    EXPECT_EQ(otherLinks.sent.back().a0, 0u);
    for (uint16_t a = 1; a <= 32; ++a) EXPECT_EQ(other.assignment(a).storedMachine(7), a + 6);
    // Loading fills the register only; the recall brings link and play into the current values.
    // Gang stays off because no machine was ganged when the register was learned.
    other.recallCue(7);
    EXPECT_TRUE(other.getLink());
    EXPECT_TRUE(other.getPlay());
    EXPECT_FALSE(other.getGang());

    // The register messages, any register.
    struct Case {
        // An answerIndex of 9 means that no answer is checked, only the result.
        uint32_t type, reg, result, answerIndex, answer;
    };
    StdoutCapture quiet;
    // The order matters for register 7: it is reported full, then cleared, then reported empty.
    // Clearing 1004 or 65535 is refused with 0, while the empty query takes 5000 as register 999
    // and answers 1. The last case is a type the cue does not handle; it returns 7 and prints the
    // error looked for after the loop.
    for (const Case& c : {Case{kIOCOpTypeClearMacro, 1004, 0, 9, 0}, Case{kIOCOpTypeClearMacro, 65535, 0, 9, 0},
                          Case{kIOCOpTypeIsMacroEmpty, 7, 1, 1, 0}, Case{kIOCOpTypeClearMacro, 7, 1, 9, 0},
                          Case{kIOCOpTypeIsMacroEmpty, 7, 1, 1, 1}, Case{kIOCOpTypeIsMacroEmpty, 1023, 1, 1, 0},
                          Case{kIOCOpTypeIsMacroEmpty, 5000, 1, 1, 1}, Case{kIOCOpTypeNVDirtyQuery, 0, 1, 0, 0},
                          Case{kIOCOpTypeGetParamValue, 0, 7, 9, 0}}) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.reg));
        CFrameMsg answer;
        const uint32_t a0 = c.type == kIOCOpTypeNVDirtyQuery ? 0 : c.reg;
        // The changed query reads its register from mArg[1], the other types from mArg[0], so the
        // two are filled separately.
        const uint32_t a1 = c.type == kIOCOpTypeNVDirtyQuery ? 5000 : 0;
        EXPECT_EQ(op(c.type, a0, a1, &answer), c.result);
        if (c.answerIndex < 9) {
            EXPECT_EQ(answer.mArg[c.answerIndex], c.answer);
        }
    }
    EXPECT_NE(quiet.text().find("ERROR: CCue::processMsg() called with un-supported optype."), std::string::npos);
}

TEST_F(Cue, TakeOverTellsTheMachinesAndTheTestPageShowsTheRegister) {
    mCue->assignment(1).setAssignment(12);
    // The 5 is the event's control point. Machine 12, assigned until now, is told with action 46,
    // and then all 32 assignments read 5.
    event(62, {}, 5);
    EXPECT_EQ(mLinks.to(46), (std::vector<uint16_t>{12}));
    for (uint16_t a = 1; a <= 32; ++a) EXPECT_EQ(mCue->assignment(a).getMachineNumber(), 5);
    CMenuTree tree;
    testsupport::ConsoleScript script;
    CConsoleIO console(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                       testsupport::ConsoleScript::read, script.context(), 0, &tree);
    EXPECT_TRUE(mCue->runFeatureTests(console));
    // Finding the text at position 0 makes this a prefix check, so the device ID and the rest of
    // the page are left open. The register shows 1023 because nothing was learned or recalled.
    EXPECT_EQ(script.out.rfind("\nCue Tests  Register:1023 Device ID: 0x", 0), 0u) << script.out;
}

}  // namespace
