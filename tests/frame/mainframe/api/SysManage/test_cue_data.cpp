// A machine's cue data on a started logical machine: what each set tells
// the machine and in which order, the gang primary's join, leave and
// refusal, learn and recall of registers, the register's XML and the
// substitute of a machine that is not started.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "emem/EMemReg.h"
#include "frame/mainframe/api/SysManage/SysMachineMaker.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/cue/CueData.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs cue data against a real logical machine and checks the messages it sends, each written as
// an action number. The fixture starts the machine first and then puts a recorder in as the cue
// data's router, so the lists begin after the start. Sets go straight into the cue data, while
// learn, recall and XML go in through the machine as custom actions; what the cue data sends in
// return passes the recorder in both cases. Expected lists are compared as text, so order counts
// as much as content. The last test does without the fixture and uses a machine that was never
// started.
constexpr uint16_t kOwn = 5;
// With machine number 5 this is 0x40000058: 64 in the top byte, 5 shifted to 0x50, and 8 in the
// low four bits.
constexpr uint32_t kConfigDID = (64u << 24) | (kOwn << 4) | 8u;

// Records every message of the cue data; those to its own machine go on
// to the real machine, the others answer from a table.
class Recorder : public CMsgDeliveryIface {
public:
    struct Sent {
        int16_t action;
        // Empty for the own machine, the plain number for another machine ("7"), and "cue" plus a
        // number for a cue target ("cue1").
        std::string to;
        uint32_t a[4];
        // The string of the set data when the message carries one, otherwise the message's own
        // text.
        std::string text;
    };
    // Result is what deliver returns, and reply goes into the message's handler status. The two
    // are separate because a primary can refuse by either: a failed delivery, or a delivery that
    // succeeds with a non-zero status.
    struct Answer {
        uint32_t result = kIOCSuccess;
        uint16_t reply = 0;
    };
    explicit Recorder(CLogicalSrcMachine& machine) : mMachine(machine) {}
    uint32_t deliver(CFrameMsg& msg) override {
        std::string to;
        uint32_t a = 0, m = 0, c = 0;
        if (msg.mTargetDID.getKind() == kDIDCue) {
            // The shift binds before the mask, so this takes bits 8 to 11 of the ID. The machine
            // number m stays 0 on this path, so the answer further down is looked up under 0 and
            // is plain success unless a test sets one.
            to = "cue" + std::to_string(msg.mTargetDID.getIDValue() >> 8 & 0xF);
        } else {
            msg.mTargetDID.decodeMachine(a, m, c);
            if (m != kOwn) to = std::to_string(m);
        }
        // Recorded before the message is handled, so the entry holds the arguments as they were
        // sent, and anything sent while it is being handled comes later in the list.
        sent.push_back({msg.mCustomAction, to, {msg.mArg[0], msg.mArg[1], msg.mArg[2], msg.mArg[3]},
                        msg.mSetData ? msg.mSetData->getString() : msg.mText});
        if (to.empty()) {
            // An entry in answers replaces the real machine for that action: the message is still
            // recorded, but the machine doesn't see it. Without an entry the real machine decides
            // the result.
            const auto own = answers.find(msg.mCustomAction);
            if (own == answers.end()) return mMachine.processMsg(msg);
            msg.mHandlerStatus = own->second.reply;
            return own->second.result;
        }
        // The count check keeps the lookup from adding an entry for a machine the test never
        // named.
        const Answer answer = others.count(m) ? others[m] : Answer{};
        msg.mHandlerStatus = answer.reply;
        return answer.result;
    }
    // "44 10 9 28@7": the actions in order, the target when not the own
    // machine.
    std::string actions() const {
        std::string out;
        for (const Sent& s : sent)
            out += (out.empty() ? "" : " ") + std::to_string(s.action) + (s.to.empty() ? "" : "@" + s.to);
        return out;
    }
    const Sent& last(int16_t action) const {
        // Searches from the newest entry back, so a repeated action gives its latest sending. If
        // the action was never sent, the result is a zeroed entry, which a check for 0 or for
        // empty text can't tell from a real one; the action list settles that.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->action == action) return *it;
        static const Sent none{};
        return none;
    }
    std::vector<Sent> sent;
    std::map<int16_t, Answer> answers;
    std::map<uint32_t, Answer> others;

private:
    CLogicalSrcMachine& mMachine;
};

std::string xmlText(CNVXmlNodeRef node) {
    std::ostringstream out;
    // Prints the children and not the node itself, so the text starts at the CueData element and
    // leaves out the document's root.
    for (pugi::xml_node child : node.node().children()) child.print(out, "", pugi::format_raw);
    return out.str();
}

// Shared ground for the tests on a started machine. Member order matters: output capture begins
// before the machine is built, and the recorder comes after the machine because it holds a
// reference to it. The maker is registered with the machine class and not with one object, so it
// has to be in place before the start and taken out again before this fixture's members are
// destroyed.
class CueDataOnMachine : public ::testing::Test {
protected:
    void SetUp() override {
        CLogicalSrcMachine::setMachineMaker(&mMaker);
        startBySerialProtocol(mMachine, mConfig);
        ASSERT_TRUE(mMachine.isStarted());
        mCue = mMachine.getChannel()->getCueData();
        ASSERT_NE(mCue, nullptr);
        // Set only after the start, so the messages of the start itself are not in the record.
        mCue->setRouter(&mSent);
    }
    void TearDown() override {
        // The class would otherwise keep a pointer to mMaker, which ends with the fixture.
        CLogicalSrcMachine::setMachineMaker(nullptr);
        installSysMachineMaker();
    }
    uint16_t set(uint16_t pid, uint32_t command, const std::function<void(CPISetData&)>& value) {
        CPISetData data(pid, mMachine.getDID().getIDValue(), command, true);
        value(data);
        // Called directly on the cue data, whatever command the data carries; setAbs itself tells
        // absolute, relative and unsupported commands apart.
        return mCue->setAbs(&data);
    }
    // A custom action to the machine as the cue sends it.
    uint32_t toMachine(int16_t action, uint32_t a0, uint32_t a2 = 0, CNVXmlNodeRef* node = nullptr) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mArg[0] = a0;
        msg.mArg[2] = a2;
        msg.mXmlElement = node;
        // A value no test expects, so a later 0 shows that the handler really wrote its status.
        msg.mHandlerStatus = 7;
        const uint32_t result = mMachine.processMsg(msg);
        mReply = msg.mHandlerStatus;
        // Some actions answer in the second argument; action 36 returns a register's primary
        // there.
        mAnswer = msg.mArg[1];
        return result;
    }
    void state(uint32_t in, uint32_t out, bool loop, const std::string& folder, const std::string& clip,
               uint16_t primary) {
        mCue->setMarkInPoint(in);
        mCue->setMarkOutPoint(out);
        mCue->setLoopFlag(loop);
        mCue->setCurrentFolder(folder);
        mCue->setLoadedClipName(clip);
        mCue->setPrimaryGangDevice(primary);
    }

    CRecordingMachineMaker mMaker;
    testsupport::StdoutCapture mQuiet;
    CSrcMachineConfig mConfig{CDeviceID(kConfigDID), CFrameID(), nullptr};
    CLogicalExternalSrcMachine mMachine{CDeviceID(kDIDMachine, 2, kOwn, 0), CFrameID()};
    Recorder mSent{mMachine};
    CCueData* mCue = nullptr;
    uint16_t mReply = 0;
    uint32_t mAnswer = 0;
};

TEST_F(CueDataOnMachine, EachSetTellsTheMachineInOrder) {
    EXPECT_EQ(mCue->getIDText(), "5");
    EXPECT_EQ(mCue->getTypeName(), "CueData");
    // Both helpers return a lambda that captures by value, since it runs long after the helper's
    // own parameter is gone.
    const auto u32 = [](uint32_t v) { return [v](CPISetData& d) { d.setUInt32(v); }; };
    const auto text = [](const char* t) { return [t](CPISetData& d) { d.setString(t); }; };
    struct Case {
        uint16_t pid;
        uint32_t command;
        std::function<void(CPISetData&)> value;
        uint16_t result;
        const char* actions;
        std::function<void()> check;
    } const cases[] = {
        {kPIDMarkInPoint, kSetCmdAbs, u32(100), 0, "44 10 9",
         [&] {
             EXPECT_EQ(mCue->getMarkInStatus(), 1);
             EXPECT_EQ(mSent.last(44).a[0], 100u);
             EXPECT_EQ(mSent.last(10).a[0], 100u);
             EXPECT_EQ(mSent.last(9).a[0], 1u);
         }},
        {kPIDMarkInPoint, kSetCmdRel, u32(5), 0, "44 10 9", [&] { EXPECT_EQ(mCue->getMarkInPoint(), 105u); }},
        {kPIDMarkInPoint, kSetCmdAbs, u32(0), 0, "44 10 9",
         [&] {
             EXPECT_EQ(mCue->getMarkInStatus(), 0);
             EXPECT_EQ(mSent.last(9).a[0], 0u);
         }},
        {kPIDMarkInPoint, kSetCmdToggle, u32(7), 3, "", [&] { EXPECT_EQ(mCue->getMarkInPoint(), 0u); }},
        {kPIDMarkOutPoint, kSetCmdAbs, u32(200), 0, "11", [&] { EXPECT_EQ(mSent.last(11).a[0], 200u); }},
        {kPIDMarkOutPoint, kSetCmdDetent, u32(9), 3, "", [&] { EXPECT_EQ(mCue->getMarkOutPoint(), 200u); }},
        {kPIDExtDevLoop, kSetCmdAbs, [](CPISetData& d) { d.setBool(true); }, 0, "42 41",
         [&] {
             EXPECT_TRUE(mCue->getLoopFlag());
             EXPECT_EQ(mSent.last(41).a[0], 1u);
         }},
        {kPIDLoadedClipName, kSetCmdAbs, text("Promo"), 0, "45",
         [&] {
             EXPECT_EQ(mSent.last(45).text, "Promo");
             EXPECT_EQ(mSent.last(45).a[1], 0u);
             // The set only passes the name on to the machine; the cue data's own clip name still
             // reads as a single blank.
             EXPECT_EQ(mCue->getLoadedClipName(), " ");
         }},
        {kPIDCurrentFolder, kSetCmdAbs, text("Day"), 0, "52", nullptr},
        {kPIDCueSelectID, kSetCmdAbs, u32(4), 0, "", nullptr},
        {kPIDMarkInStatus, kSetCmdAbs, u32(2), 0, "", nullptr},
    };
    // The cases build on each other: 100 set absolutely, then 5 relatively, gives 105, and the
    // following 0 also brings the mark-in status back to 0. Reordering them changes the expected
    // values.
    for (const Case& c : cases) {
        mSent.sent.clear();
        EXPECT_EQ(set(c.pid, c.command, c.value), c.result) << c.pid;
        EXPECT_EQ(mSent.actions(), c.actions) << c.pid;
        if (c.check) c.check();
    }
}

TEST_F(CueDataOnMachine, ThePrimaryGangDeviceJoinsLeavesAndTakesARefusalBack) {
    // Two ways to be turned down. Both must put the primary back to 0, although the join has
    // already gone out to machine 7.
    const Recorder::Answer refused{kIOCFail, 0}, replied{kIOCSuccess, 1};
    struct Case {
        uint16_t current;
        uint16_t serverGangId;
        uint16_t value;
        Recorder::Answer primary;
        const char* actions;
        uint16_t after;
    } const cases[] = {
        {0, 0, 0, {}, "", 0},
        {0, 0, 7, {}, "35 37 53 28@7", 7},
        {0, 0, 7, refused, "35 37 53 28@7", 0},
        {0, 0, 7, replied, "35 37 53 28@7", 0},
        {7, 0, 7, {}, "", 7},
        {7, 0, 0, {}, "53 29@7", 0},
        {7, 3, 0, {}, "33 53 29@7", 0},
        {0, 0, 39, {}, "", 0},
        {0xFFFF, 0, 0, {}, "", 0xFFFF},
    };
    // What decides is the step from current to new value. Equal values send nothing, 0 to 7 joins,
    // and 7 to 0 leaves, with a 33 in front when a server gang is set. 39 is ignored, and 0xFFFF
    // is not replaced by 0 here.
    for (const Case& c : cases) {
        mCue->setPrimaryGangDevice(c.current);
        mCue->setServerGangId(c.serverGangId);
        // Assigned for every case, so a refusal doesn't carry over into the next one.
        mSent.others[7] = c.primary;
        mSent.sent.clear();
        // The set returns 0 even when the primary refuses; the refusal shows only in the primary
        // read back afterwards.
        EXPECT_EQ(set(kPIDExtDevicePrimaryGangDevice, kSetCmdAbs, [&](CPISetData& d) { d.setUInt16(c.value); }), 0);
        EXPECT_EQ(mSent.actions(), c.actions) << c.current << " -> " << c.value;
        EXPECT_EQ(mCue->getPrimaryGangDevice(), c.after) << c.current << " -> " << c.value;
    }
    // The join carries the own gang answer, number and server channel.
    mCue->setPrimaryGangDevice(0);
    mSent.others[7] = {};
    mCue->changePrimaryGangDevice(7);
    const Recorder::Sent& join = mSent.last(28);
    EXPECT_EQ(join.a[0], 9u);
    EXPECT_EQ(join.a[1], kOwn);
    // No leave has been recorded since the last clear, so this reads the zeroed entry.
    EXPECT_EQ(mSent.last(29).a[0], 0u) << "not sent yet";
    // Leaving with a server gang names only the own machine's bit.
    mCue->setServerGangId(2);
    mSent.sent.clear();
    mCue->clearGang();
    EXPECT_EQ(mSent.actions(), "33 53 29@7");
    // Machine 5 is bit 4, so the mask is 16.
    EXPECT_EQ(mSent.last(33).a[1], 1u << (kOwn - 1));
    EXPECT_EQ(mSent.last(29).a[0], kOwn);
}

TEST_F(CueDataOnMachine, TheSuitesCueHearsOnlyOfAMachineInASuite) {
    mCue->notifySuiteCue(1, 2);
    EXPECT_EQ(mSent.actions(), "51") << "no panel manager holds the machine";
    CMachineControlPanelManager manager(CDeviceID(kDIDMachineControl, 0, 2), CFrameID(), nullptr);
    // The cue message needs a panel manager that holds the machine; from here on the same call
    // also reaches cue 1.
    manager.setLogicalSrcAcquired(kOwn, &mMachine);
    mSent.sent.clear();
    mCue->notifySuiteCue(1, 2);
    EXPECT_EQ(mSent.actions(), "51 38@cue1");
    EXPECT_EQ(mSent.last(38).a[0], kOwn);
    EXPECT_EQ(mSent.last(38).a[1], 1u);
    EXPECT_EQ(mSent.last(38).a[3], 2u);
    manager.setLogicalSrcReleased(kOwn);
    // Not delivered: no suite.
    mSent.answers[51] = {kIOCFail, 0};
    mSent.sent.clear();
    mCue->notifySuiteCue(1, 2);
    EXPECT_EQ(mSent.actions(), "51");
}

TEST_F(CueDataOnMachine, LearnAndRecallThroughTheMachine) {
    state(100, 200, true, "F", "C", 7);
    mCue->setPrimaryGangDevice(7);
    // The third argument decides whether the primary is learned. Register 10 is learned with 0 and
    // later answers primary 0 although 7 was current; register 11 is learned with 1 and keeps 7.
    ASSERT_EQ(toMachine(47, 10, 0), kIOCSuccess);
    ASSERT_EQ(toMachine(47, 11, 1), kIOCSuccess);
    mCue->setPrimaryGangDevice(0xFFFF);
    ASSERT_EQ(toMachine(47, 12, 1), kIOCSuccess);
    state(0, 0, false, "F", "C", 0);
    ASSERT_EQ(toMachine(47, 13, 0), kIOCSuccess);
    // 1004 and above but 1023 are 999.
    state(999, 0, false, "F", "C", 0);
    ASSERT_EQ(toMachine(47, 5000, 0), kIOCSuccess);

    struct Case {
        uint32_t reg;
        bool withGang;
        const char* folder;
        uint16_t primary;
        const char* actions;
        uint32_t markIn;
    } const cases[] = {
        {10, false, "F", 0, "44 10 9 11 45 43 42 41", 100},
        {10, false, "G", 7, "44 10 9 11 52 45 43 42 41 53 29@7", 100},
        {10, false, "F", 0xFFFF, "44 10 9 11 45 43 42 41 35", 100},
        {13, false, "F", 0, "44 10 9 11 45 42 41", 0},
        {11, true, "G", 0, "44 10 9 11 42 41 35 37 53 28@7 31@7", 100},
        {12, true, "F", 0, "44 10 9 11 42 41 35", 100},
        {999, false, "F", 0, "44 10 9 11 45 42 41", 999},
        {1004, false, "F", 0, "44 10 9 11 45 42 41", 999},
        {1022, false, "F", 0, "44 10 9 11 45 42 41", 999},
        // The none register has no slot: nothing changes, nothing is sent.
        {1023, false, "G", 0, "", 1},
    };
    // Each recall starts from mark in 1 and clip X, so values read afterwards come from the
    // register. Without the gang flag the clip goes out as 45, and the folder as 52 only if it
    // differs from the current one; a current primary of 7 is left, giving 53 29@7. With the flag
    // neither name is sent, and the stored primary is taken up: 7 is joined and then sent 31.
    // Action 43 appears for register 10, learned with mark out 200, and not for 13 or 999, learned
    // with mark out 0.
    for (const Case& c : cases) {
        state(1, 0, false, c.folder, "X", c.primary);
        mSent.sent.clear();
        ASSERT_EQ(toMachine(48, c.reg, c.withGang ? 1 : 0), kIOCSuccess);
        EXPECT_EQ(mSent.actions(), c.actions) << c.reg;
        EXPECT_EQ(mCue->getMarkInPoint(), c.markIn) << c.reg;
        if (c.reg == 10 && !c.withGang) {
            EXPECT_EQ(mSent.last(45).text, "C");
            // A recalled clip name carries 1 here, while a name set directly carries 0.
            EXPECT_EQ(mSent.last(45).a[1], 1u);
            EXPECT_EQ(mSent.last(43).a[0], 200u);
            EXPECT_TRUE(mCue->getLoopFlag());
        }
    }
    // Custom action 36: the register's primary, the current one above 999.
    mCue->setPrimaryGangDevice(3);
    const struct {
        uint32_t reg;
        uint32_t answer;
    } owners[] = {{10, 0}, {11, 7}, {12, 0xFFFF}, {1000, 3}, {0xFFFF, 3}};
    // High numbers are treated differently from recall: 1000 and 0xFFFF answer with the current
    // primary, 3, and are not brought down to register 999.
    for (const auto& o : owners) {
        EXPECT_EQ(toMachine(36, o.reg), kIOCSuccess);
        EXPECT_EQ(mAnswer, o.answer) << o.reg;
    }
    // Learning 1023 stores nothing (999 keeps its own); 46 clears the
    // selection directly.
    state(55, 0, false, "F", "C", 0);
    ASSERT_EQ(toMachine(47, 1023, 0), kIOCSuccess);
    ASSERT_EQ(toMachine(48, 999, 0), kIOCSuccess);
    EXPECT_EQ(mCue->getMarkInPoint(), 999u);
    // The selection is the machine's own parameter; the cue data's setAbs
    // leaves it, 46 clears it.
    auto* selection = dynamic_cast<CParamBaseTemplate<uint16_t>*>(
        mMachine.getObjMap().getAppParamObject(kPIDCueSelectID, mMachine.getDID().getIDValue(), 0));
    ASSERT_NE(selection, nullptr);
    selection->set(4);
    EXPECT_EQ(set(kPIDCueSelectID, kSetCmdAbs, [](CPISetData& d) { d.setUInt16(6); }), 0);
    EXPECT_EQ(mCue->getCueSelection(), 4);
    EXPECT_EQ(toMachine(46, 0), kIOCSuccess);
    EXPECT_EQ(mCue->getCueSelection(), 0);
}

TEST_F(CueDataOnMachine, RegisterXmlGoldenAndDamagedFiles) {
    // 4294967291 is 2^32 - 5, so the file shows it as -5, while the primary 0xFFFF is written
    // unsigned as 65535.
    state(4294967291u, 7, true, "Day", "Promo <1>", 0xFFFF);
    ASSERT_EQ(toMachine(47, 20, 1), kIOCSuccess);
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("CueFile");
    CNVXmlNodeRef root = doc.getRoot();
    // Action 49 has no argument for the register; it works on the one named in this global, so the
    // target must be set before each save or load.
    gRegisterTarget.set(20, 0, 0);
    ASSERT_EQ(toMachine(49, 1, 0, &root), kIOCSuccess);
    EXPECT_EQ(mReply, 0);
    const std::string golden =
        "<CueData ID=\"5\" nType=\"obj\">"
        "<param name=\"Selected_ID\" datatype=\"dAdt\">0</param>"
        "<param name=\"Loop_Enable\" datatype=\"dAdt\">true</param>"
        "<param name=\"Mark_In_Point\" datatype=\"dAdt\">-5</param>"
        "<param name=\"Mark_Out_Point\" datatype=\"dAdt\">7</param>"
        "<param name=\"Loaded_Folder_Name\" datatype=\"dAdt\">Day</param>"
        "<param name=\"Loaded_Clip_Name\" datatype=\"dAdt\">Promo &lt;1&gt;</param>"
        "<param name=\"Pri_Gang_Machine\" datatype=\"dAdt\">65535</param>"
        "</CueData>";
    EXPECT_EQ(xmlText(root), golden);

    // Loads into register 21, each case from a known slot state.
    const auto param = [](const char* name, const std::string& text) {
        return "<param name=\"" + std::string(name) + "\" datatype=\"dAdt\">" + text + "</param>";
    };
    const std::string longName(3000, 'n');
    struct Case {
        std::string body;
        uint32_t markIn;
        bool loop;
        uint16_t primary;
        std::string folder;
    } const cases[] = {
        {golden.substr(golden.find('>') + 1, golden.rfind('<') - golden.find('>') - 1), 4294967291u, true, 0xFFFF, "Day"},
        {"", 11, false, 3, "Old"},
        {param("Mark_In_Point", "4294967291"), 4294967291u, false, 3, "Old"},
        {param("Mark_In_Point", "-5") + param("Mark_In_Point", "9"), 4294967291u, false, 3, "Old"},
        {param("Mark_In_Point", "4294967296") + param("Loop_Enable", "True"), 11, false, 3, "Old"},
        {param("Mark_In_Point", "12x") + param("Pri_Gang_Machine", "65536"), 11, false, 3, "Old"},
        {param("Mark_In_Point", "") + param("Loaded_Folder_Name", "") + param("Pri_Gang_Machine", "-1"), 11, false,
         3, "Old"},
        {param("Loaded_Folder_Name", longName) + param("Loop_Enable", "true"), 11, true, 3, longName},
    };
    gRegisterTarget.set(21, 0, 0);
    for (const Case& c : cases) {
        state(11, 0, false, "Old", "C", 3);
        // Learning first gives slot 21 known contents, so a parameter that is missing or rejected
        // shows up as 11, false, 3 or Old.
        ASSERT_EQ(toMachine(47, 21, 1), kIOCSuccess);
        pugi::xml_document file;
        const std::string bytes = "<CueFile><CueData ID=\"5\" nType=\"obj\">" + c.body + "</CueData></CueFile>";
        ASSERT_TRUE(nvxml::parseLatin1(file, bytes.data(), bytes.size()));
        CNVXmlNodeRef node;
        // The node is a handle into file, so file has to live until the load is done. It points at
        // the parent of CueData, just as the root does when saving.
        node.reset(file.document_element());
        ASSERT_EQ(toMachine(49, 0, 0, &node), kIOCSuccess);
        EXPECT_EQ(mReply, 0);
        // Clears the current state so the checks see the recalled values; the empty folder also
        // differs from each expected one, which makes the recall send 52.
        state(0, 0, false, "", "", 0);
        ASSERT_EQ(toMachine(48, 21, 0), kIOCSuccess);
        EXPECT_EQ(mCue->getMarkInPoint(), c.markIn) << c.body.substr(0, 80);
        EXPECT_EQ(mCue->getLoopFlag(), c.loop) << c.body.substr(0, 80);
        EXPECT_EQ(mSent.last(52).text, c.folder) << c.body.substr(0, 80);
        // A recall without the gang flag doesn't take up the stored primary, so it is asked for
        // with action 36.
        EXPECT_EQ(toMachine(36, 21), kIOCSuccess);
        EXPECT_EQ(mAnswer, c.primary) << c.body.substr(0, 80);
    }
    doc.close();
}

// Folder and clip names come back from the file as they were, also those of
// blanks only and those with a carriage return.
TEST_F(CueDataOnMachine, NamesComeBackFromTheFileWhole) {
    const std::string names[] = {" ", "   ", "", "line\rbreak", "\r", "two\r\nlines", "  padded  ", "Day"};
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (const std::string& name : names) {
        SCOPED_TRACE("[" + name + "]");
        state(0, 0, false, name, name + "clip", 0);
        gRegisterTarget.set(22, 0, 0);
        ASSERT_EQ(toMachine(47, 22, 1), kIOCSuccess);
        doc.newDocument("CueFile");
        CNVXmlNodeRef root = doc.getRoot();
        ASSERT_EQ(toMachine(49, 1, 0, &root), kIOCSuccess);
        // Going through real text is the point here: XML parsing normally turns a raw carriage
        // return into a line feed, and pugixml by default drops text made only of blanks. Copied
        // before the document is closed, since the root belongs to it.
        const std::string bytes = "<CueFile>" + xmlText(root) + "</CueFile>";
        doc.close();

        // Read into another register whose slot held other names.
        gRegisterTarget.set(23, 0, 0);
        // Names that differ from all those tested, so a name the load skips shows up as Other.
        state(0, 0, false, "Other", "Other clip", 0);
        ASSERT_EQ(toMachine(47, 23, 1), kIOCSuccess);
        pugi::xml_document file;
        ASSERT_TRUE(nvxml::parseLatin1(file, bytes.data(), bytes.size()));
        CNVXmlNodeRef node;
        node.reset(file.document_element());
        ASSERT_EQ(toMachine(49, 0, 0, &node), kIOCSuccess);
        // Differs from each tested folder, so the recall must send 52 and the check can't pick up
        // the one from the round before.
        state(0, 0, false, "Current", "", 0);
        ASSERT_EQ(toMachine(48, 23, 0), kIOCSuccess);
        EXPECT_EQ(mSent.last(52).text, name);
        EXPECT_EQ(mSent.last(45).text, name + "clip");
    }
}

// A machine that is not started answers 49 with the substitute.
TEST(CueDataSubstitute, WritesAnEmptyObjectAndReadsIntoItself) {
    // Held by pointer so that construction can happen inside the short capture scope while the
    // machine outlives it.
    std::unique_ptr<CLogicalExternalSrcMachine> made;
    {
        testsupport::StdoutCapture quiet;
        made.reset(new CLogicalExternalSrcMachine(CDeviceID(kDIDMachine, 2, 9, 0), CFrameID()));
    }
    CLogicalExternalSrcMachine& machine = *made;
    ASSERT_FALSE(machine.isStarted());
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("CueFile");
    CNVXmlNodeRef root = doc.getRoot();
    // First saves, then loads, on the same root. The text must be the same after both: the load
    // adds no second element. The ID is 1 although the machine's number is 9.
    for (uint32_t save : {1u, 0u}) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 49;
        msg.mArg[0] = save;
        msg.mXmlElement = &root;
        msg.mHandlerStatus = 7;
        EXPECT_EQ(machine.processMsg(msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        EXPECT_EQ(xmlText(root), "<CueData ID=\"1\" nType=\"obj\"/>");
    }
    // It reads a full element into its own items and keeps nothing.
    CCueDataSubstitute substitute;
    pugi::xml_document file;
    const std::string bytes =
        "<F><CueData ID=\"1\" nType=\"obj\"><param name=\"Mark_In_Point\" datatype=\"dAdt\">4</param></CueData></F>";
    ASSERT_TRUE(nvxml::parseLatin1(file, bytes.data(), bytes.size()));
    CNVXmlNodeRef node;
    node.reset(file.document_element());
    CFrameMsg load;
    load.mOpType = kIOCOpTypeOpActionCustom;
    load.mCustomAction = 49;
    load.mXmlElement = &node;
    EXPECT_EQ(substitute.processMsg(load), kIOCSuccess);
    // Items count from 0 in the order of the saved parameters: selection, loop, mark in.
    EXPECT_EQ(substitute.item(2).value, "4");
    // The substitute handles the XML action, but a recall is refused.
    load.mCustomAction = 48;
    EXPECT_EQ(substitute.processMsg(load), kIOCTargetPointerNULL);
    doc.close();
}

}  // namespace
