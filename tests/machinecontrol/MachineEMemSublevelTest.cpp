// The machine E-MEM sublevel base against a recording machine: the panel
// sets and their rules, what a recall sends in which order, what a running
// effect sends, the register XML, and the message routing.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/machinecontrol/RecordingMachineSublevel.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Machine number 5, which comes back in the text of the timecode warning.
const CDeviceID kOwnerDID(kDIDMachine, 2, 5, 0);

// The map is declared before the sublevel, whose entries have to be removed from it when it is
// destroyed.
struct MachineSublevel : ::testing::Test {
    ObjMap registry;
    std::unique_ptr<CRecordingMachineSublevel> sub;

    // Also called by hand, after TearDown(), by a test that needs a fresh sublevel for each case.
    // The capture keeps construction output out of the test's own.
    void SetUp() override {
        testsupport::StdoutCapture quiet;
        sub.reset(new CRecordingMachineSublevel(kOwnerDID, CFrameID(CFrameID(), 4), registry));
    }
    // Works as well when a test has already reset the sublevel, since resetting an empty
    // unique_ptr does nothing.
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        sub.reset();
    }

    // A panel set as the owner's map hands it on: to the parameter itself
    // (direct) or to the sublevel (delegated).
    uint16_t panelSet(uint16_t pid, int value) {
        CPISetData set(pid, kOwnerDID.getIDValue(), kSetCmdAbs, true);
        // The shuttle rate is a signed 16-bit value, so negative rates pass through here; the
        // other pids the tests send are bools.
        if (pid == kPIDExtDevShuttleRate) {
            set.setInt16(int16_t(value));
        } else {
            set.setBool(value != 0);
        }
        // Looked up in the map on each call, so the set takes the path that was registered and the
        // helper need not know which kind it is.
        CAppObj* target = registry.find(pid, kOwnerDID.getIDValue(), 0);
        EXPECT_NE(target, nullptr) << pid;
        return target != nullptr ? target->setAbs(&set) : 0;
    }

    // Every parameter's value, and (counts) its change counter.
    std::string state() {
        // Reads as one line, such as "L0 P1 S0 R100 E0 D0 C0 W0 ' ' 0/0": Play on at rate 100, no
        // clip, and the timecode before the slash with its mode behind it. The quotes make a blank
        // name differ from an empty one.
        CRecordingMachineSublevel& s = *sub;
        std::ostringstream out;
        out << "L" << s.load().get() << " P" << s.playing().get() << " S" << s.stopped().get() << " R"
            << s.shuttleRate().get() << " E" << s.loopEnable().get() << " D" << s.loopDisable().get() << " C"
            << s.cue().get() << " W" << s.waitForDevice().get() << " '" << s.clipName().get() << "' "
            << s.timecode().get() << "/" << s.cueTimecodeMode().get();
        return out.str();
    }
    // The order has to match kNames in moved(), which finds the letters by index.
    std::vector<const CParam*> params() {
        CRecordingMachineSublevel& s = *sub;
        return {&s.load(),         &s.playing(),     &s.stopped(), &s.shuttleRate(),
                &s.loopEnable(),   &s.loopDisable(), &s.cue(),     &s.waitForDevice(),
                &s.clipName(),     &s.timecode(),    &s.cueTimecodeMode()};
    }
    std::vector<uint16_t> counts() {
        std::vector<uint16_t> all;
        for (const CParam* p : params()) all.push_back(p->getChangeCount());
        return all;
    }
    // The parameters (by state() letter) whose change counter moved, each
    // with how far.
    std::string moved(const std::vector<uint16_t>& before) {
        // One name for each entry of params(), in the same order.
        static const char* const kNames[] = {"L", "P", "S", "R", "E", "D", "C", "W", "clip", "tc", "mode"};
        const std::vector<uint16_t> after = counts();
        std::string text;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            if (!text.empty()) text += " ";
            // Shows how far the counter moved and not the value: "C+2" means that Cue was changed
            // twice, even if it ended where it began.
            text += std::string(kNames[i]) + "+" + std::to_string(after[i] - before[i]);
        }
        return text;
    }

    // The current settings learned into the register.
    void learn(uint16_t reg) { sub->learnRegister(CEMemLearnRequest::learn(CEMemReg(reg, 0), false)); }
    // Both ends of the request are the same register, so there is nothing to switch between: it
    // stands for an effect resting on one keyframe.
    static CEMemRecallRequest keyframe(uint16_t reg) {
        CEMemRecallRequest r;
        r.setKeyframes(CEMemReg(reg, 0), CEMemReg(reg, 0));
        return r;
    }
};

// ---- panel sets ----

TEST_F(MachineSublevel, StartsAtItsDefaultsWithElevenParametersInTheOwnersMap) {
    // The clip name starts as a single blank, which counts as no clip. An empty name is a
    // different value and is kept as such.
    EXPECT_EQ(state(), "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0");
    // 32 is the number shown when no level is assigned.
    EXPECT_EQ(sub->assignedLevel().get(), 32);
    EXPECT_EQ(sub->getLastRegister().mRegister, kRegNone);
    EXPECT_EQ(sub->getSuite(), 0u);
    EXPECT_TRUE(sub->isReleased());
    EXPECT_EQ(sub->getRegName(), "MachCntrolSublevel");
    EXPECT_STREQ(sub->getName(), "CMachineControlEMemSubLevel");
    EXPECT_EQ(sub->getKfsSublevel().getDID(), CDeviceID::makeChildID(kOwnerDID, 1));
    // Direct entries answer with the parameter, delegated ones with the
    // sublevel; the timecode mode is not registered.
    struct Entry {
        uint16_t pid;
        bool delegated;
    };
    // The flag tells the two kinds of entry apart. Values that depend on one another are
    // delegated, so that the sublevel can adjust the rest; the clip name, the timecode and the
    // level are set directly.
    for (const Entry& e : {Entry{kPIDExtDevAssignedEMemLevelID, false}, Entry{kPIDExtDevClipName, false},
                           Entry{kPIDExtDevTimeCode, false}, Entry{kPIDExtDevLoad, true}, Entry{kPIDExtDevCue, true},
                           Entry{kPIDExtDevPlay, true}, Entry{kPIDExtDevWaitForDevice, true},
                           Entry{kPIDExtDevStop, true}, Entry{kPIDExtDevShuttleRate, true},
                           Entry{kPIDExtDevEMemLoopEnable, true}, Entry{kPIDExtDevEMemLoopDisable, true}}) {
        SCOPED_TRACE(e.pid);
        CAppObj* found = registry.find(e.pid, kOwnerDID.getIDValue(), 0);
        ASSERT_NE(found, nullptr);
        // The cast turns the sublevel's pointer into the base type the map returns, so that the
        // same object compares equal.
        EXPECT_EQ(found == static_cast<CAppObj*>(sub.get()), e.delegated);
    }
    // Gone with the object.
    {
        testsupport::StdoutCapture quiet;
        sub.reset();
    }
    // One delegated and one direct entry are checked, because they are registered in different
    // ways and both must go; a pointer left in the map would dangle.
    EXPECT_EQ(registry.find(kPIDExtDevLoad, kOwnerDID.getIDValue(), 0), nullptr);
    EXPECT_EQ(registry.find(kPIDExtDevClipName, kOwnerDID.getIDValue(), 0), nullptr);
}

TEST_F(MachineSublevel, PanelSetsKeepTheTransportSettingsConsistent) {
    struct Set {
        uint16_t pid;
        int value;
    };
    // The sets in before only prepare the state; the counters are read after them, so moved covers
    // the one set under test.
    struct Case {
        const char* name;
        bool attached;
        std::vector<Set> before;  // not counted
        Set set;
        std::string state;
        std::string moved;
    };
    // Play and Load do not count the press itself: Play from rate 0 moves just R. They count when
    // something else changes them, as P does on a rate set, or L when it falls back without a
    // machine. Cue without a machine counts twice, on and off again, and keeps mode 2 while its
    // timecode stays 0.
    const Case cases[] = {
        {"play with rate 0 plays at 100", true, {}, {kPIDExtDevPlay, 1}, "L0 P1 S0 R100 E0 D0 C0 W0 ' ' 0/0", "R+1"},
        {"play off stops the rate", true, {{kPIDExtDevShuttleRate, 50}}, {kPIDExtDevPlay, 0},
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0", "R+1"},
        {"play clears stop", true, {{kPIDExtDevStop, 1}}, {kPIDExtDevPlay, 1}, "L0 P1 S0 R100 E0 D0 C0 W0 ' ' 0/0",
         "S+1 R+1"},
        {"rate 50 plays", true, {}, {kPIDExtDevShuttleRate, 50}, "L0 P1 S0 R50 E0 D0 C0 W0 ' ' 0/0", "P+1 R+1"},
        {"rate 0 does not play", true, {{kPIDExtDevPlay, 1}}, {kPIDExtDevShuttleRate, 0},
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0", "P+1 R+1"},
        {"rate clears stop", true, {{kPIDExtDevStop, 1}}, {kPIDExtDevShuttleRate, -30},
         "L0 P1 S0 R-30 E0 D0 C0 W0 ' ' 0/0", "P+1 S+1 R+1"},
        {"stop while playing", true, {{kPIDExtDevShuttleRate, 50}}, {kPIDExtDevStop, 1},
         "L0 P0 S1 R0 E0 D0 C0 W0 ' ' 0/0", "P+1 S+1 R+1"},
        {"stop off changes nothing else", true, {{kPIDExtDevStop, 1}}, {kPIDExtDevStop, 0},
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0", "S+1"},
        {"loop enable clears disable", true, {{kPIDExtDevEMemLoopDisable, 1}}, {kPIDExtDevEMemLoopEnable, 1},
         "L0 P0 S0 R0 E1 D0 C0 W0 ' ' 0/0", "E+1 D+1"},
        {"loop disable clears enable", true, {{kPIDExtDevEMemLoopEnable, 1}}, {kPIDExtDevEMemLoopDisable, 1},
         "L0 P0 S0 R0 E0 D1 C0 W0 ' ' 0/0", "E+1 D+1"},
        {"load asks the machine's clip", true, {}, {kPIDExtDevLoad, 1}, "L1 P0 S0 R0 E0 D0 C0 W0 'clip1' 0/0",
         "clip+1"},
        {"load off forgets the clip", true, {{kPIDExtDevLoad, 1}}, {kPIDExtDevLoad, 0},
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0", "clip+1"},
        {"load without a machine", false, {}, {kPIDExtDevLoad, 1}, "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0", "L+1"},
        {"cue takes the timecode and its mode", true, {}, {kPIDExtDevCue, 1}, "L0 P0 S0 R0 E0 D0 C1 W0 ' ' 4321/2",
         "C+1 tc+1 mode+1"},
        {"cue off forgets them", true, {{kPIDExtDevCue, 1}}, {kPIDExtDevCue, 0}, "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0",
         "C+1 tc+1 mode+1"},
        {"cue without a machine", false, {}, {kPIDExtDevCue, 1}, "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/2", "C+2 mode+1"},
        {"wait for device", true, {}, {kPIDExtDevWaitForDevice, 1}, "L0 P0 S0 R0 E0 D0 C0 W1 ' ' 0/0", "W+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sublevel for each case, so neither the settings nor the change counters of the
        // last one carry over.
        TearDown();
        SetUp();
        // What the machine will answer has to be in place before the sets run, because Load and
        // Cue ask for it at that moment.
        sub->mAttached = c.attached;
        sub->mClip = "clip1";
        sub->mTimecodeNow = 4321;
        sub->mModeNow = 2;
        for (const Set& s : c.before) panelSet(s.pid, s.value);
        const std::vector<uint16_t> before = counts();
        panelSet(c.set.pid, c.set.value);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(moved(before), c.moved);
        // A panel set changes the settings only; commands go to the machine on a recall.
        EXPECT_TRUE(sub->take().empty());
    }
    // Other PIDs reach nothing.
    CPISetData other(kPIDExtDevEnable, kOwnerDID.getIDValue(), kSetCmdAbs, true);
    other.setBool(true);
    const std::string unchanged = state();
    // Sent straight to the sublevel, with a pid that it does not handle. The answer is 0 just as
    // for a set it accepts, so the state is compared as well.
    EXPECT_EQ(sub->setAbs(&other), 0);
    EXPECT_EQ(state(), unchanged);
}

// ---- recall ----

TEST_F(MachineSublevel, ARecallSendsTheRegistersSettingsInOrder) {
    // The fields up to stop are what is learned. The last two are the Load and Play states the
    // recall has to leave behind.
    struct Case {
        const char* name;
        std::string clip;
        bool cue;
        int16_t rate;
        bool loopOn;
        bool loopOff;
        bool stop;
        Lines sent;
        bool load;
        bool play;
    };
    // Rates are percentages: 100 goes out as plain play, 50 as variablePlay 0.50 and -200 as
    // -2.00, while 0 sends nothing. A blank clip counts as none, and a clip with a cue becomes one
    // cueClip instead of two commands.
    const Case cases[] = {
        {"clip and cue", "clip1", true, 0, false, false, false, {"cueClip clip1 700", "selectClip clip1"}, true, false},
        {"clip only", "clip1", false, 0, false, false, false, {"loadClip clip1", "selectClip clip1"}, true, false},
        {"cue only", " ", true, 0, false, false, false, {"cueToTimecode 700"}, false, false},
        {"loop on", " ", false, 0, true, false, false, {"setLoop 1"}, false, false},
        {"loop off", " ", false, 0, false, true, false, {"setLoop 0"}, false, false},
        {"rate 100", " ", false, 100, false, false, false, {"play 1"}, false, true},
        {"rate 50", " ", false, 50, false, false, false, {"variablePlay 0.50 1"}, false, true},
        {"rate 0", " ", false, 0, false, false, false, {}, false, false},
        {"stop", " ", false, 0, false, false, true, {"stop"}, false, false},
        {"all in order", "a b", false, -200, true, false, true,
         {"loadClip a b", "selectClip a b", "setLoop 1", "variablePlay -2.00 1", "stop"}, true, true},
    };
    // Raised before use, so the first case learns register 11. Each case has a register of its
    // own, and an earlier one cannot stand in for it.
    uint16_t reg = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sub->resetParams();
        sub->clipName().setValue(c.clip);
        sub->cue().apply(c.cue);
        sub->timecode().apply(c.cue ? 700 : 0);
        sub->shuttleRate().apply(c.rate);
        sub->loopEnable().apply(c.loopOn);
        sub->loopDisable().apply(c.loopOff);
        sub->stopped().apply(c.stop);
        learn(++reg);
        sub->resetParams();
        // Play and Load are set to the opposite of what is expected, so the recall itself has to
        // put them right: Load follows the clip and Play the rate.
        sub->playing().apply(!c.play);
        sub->load().apply(!c.load);
        sub->recallRegister(CEMemReg(reg, 0));
        EXPECT_EQ(sub->take(), c.sent);
        EXPECT_EQ(sub->load().get(), c.load);
        EXPECT_EQ(sub->playing().get(), c.play);
        EXPECT_EQ(sub->getLastRegister().mRegister, reg);
    }

    // Without a machine nothing is sent and everything is reset.
    sub->mAttached = false;
    sub->recallRegister(CEMemReg(reg, 0));
    EXPECT_TRUE(sub->take().empty());
    EXPECT_EQ(state(), "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0");
}

TEST_F(MachineSublevel, ACueTakenInAnotherTimecodeModeWarnsAndStillCues) {
    sub->mModeNow = 2;
    sub->mTimecodeNow = 900;
    // Cue takes the machine's timecode 900 and its mode 2 at this moment, and both are learned
    // into register 3.
    panelSet(kPIDExtDevCue, 1);
    learn(3);
    struct Case {
        int modeNow;
        std::string printed;  // "" none
    };
    // The stored mode 2 is compared with the machine's mode at recall time. Mode 1 differs and
    // warns, naming the stored mode; mode 2 agrees and prints nothing.
    for (const Case& c : {Case{1, "Warning: Src Machine 5 E-Mem Cue Timecode Mode Mismatch (VITC)"}, Case{2, ""}}) {
        SCOPED_TRACE(c.modeNow);
        sub->mModeNow = c.modeNow;
        testsupport::StdoutCapture out;
        sub->recallRegister(CEMemReg(3, 0));
        // Expected in both cases, since the warning does not hold the cue back.
        EXPECT_EQ(sub->take(), Lines{"cueToTimecode 900"});
        if (c.printed.empty()) {
            EXPECT_EQ(out.text().find("Mismatch"), std::string::npos) << out.text();
        } else {
            EXPECT_NE(out.text().find(c.printed), std::string::npos) << out.text();
        }
    }
}

// ---- effects and the working buffer ----

TEST_F(MachineSublevel, AnEffectSendsEachKeyframesCommandsOnce) {
    // Register 5 gets a clip at normal play and register 6 just the loop, so the commands sent
    // show which of the two was used.
    sub->clipName().setValue("a");
    sub->shuttleRate().apply(100);
    learn(5);
    sub->resetParams();
    sub->loopEnable().apply(true);
    learn(6);
    sub->resetParams();

    // A keyframe request that would change the register but is marked to hold, so nothing may be
    // sent.
    CEMemRecallRequest hold = keyframe(6);
    hold.mLeave = true;
    CEMemRecallRequest dissolve;
    dissolve.reset(CEMemReg(6, 0));
    // The same dissolve without its cut flag, as in the fields of a dissolve that do not carry the
    // switch.
    CEMemRecallRequest dissolveNoTarget = dissolve;
    dissolveNoTarget.mCut1 = false;
    struct Step {
        const char* name;
        CEMemRecallRequest request;
        Lines sent;
        uint16_t last;
    };
    // The steps run on one sublevel and build on each other. A keyframe equal to the last register
    // sends nothing, and a hold leaves the last register alone. The dissolve at its switch does
    // send, although 6 is already the last one.
    const Step steps[] = {
        // The last learn made register 6 the last one.
        {"hold", hold, {}, 6},
        {"dissolve not at its switch", dissolveNoTarget, {}, 6},
        {"keyframe 5", keyframe(5), {"loadClip a", "play 1"}, 5},
        {"keyframe 5 again", keyframe(5), {}, 5},
        {"keyframe 6", keyframe(6), {"setLoop 1"}, 6},
        {"hold at 5", [] {
             CEMemRecallRequest r = keyframe(5);
             r.mLeave = true;
             return r;
         }(),
         {}, 6},
        {"dissolve to 6 at its switch", dissolve, {"setLoop 1"}, 6},
        {"keyframe 5 once more", keyframe(5), {"loadClip a", "play 1"}, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        sub->recallFromRequest(s.request);
        EXPECT_EQ(sub->take(), s.sent);
        EXPECT_EQ(sub->getLastRegister().mRegister, s.last);
    }
}

// Every field of a running effect passes every machine sublevel: while the
// keyframe stays, a field allocates nothing.
TEST_F(MachineSublevel, AFieldWithoutAKeyframeChangeAllocatesNothing) {
    // Long enough to need heap memory in a std::string, so a copy of the name made in a field
    // would show up in the count.
    sub->clipName().setValue("a clip name longer than any short-string buffer");
    sub->shuttleRate().apply(50);
    learn(5);
    const CEMemRecallRequest at5 = keyframe(5);
    // The first field changes the keyframe, sends its commands and may allocate. It is run and its
    // log emptied before the count starts.
    sub->recallFromRequest(at5);
    sub->take();
    const uint64_t before = testsupport::allocations();
    // The request was built outside the loop, so any allocation counted comes from the recall
    // itself.
    for (int field = 0; field < 100; ++field) sub->recallFromRequest(at5);
    EXPECT_EQ(testsupport::allocations() - before, 0u);
    EXPECT_TRUE(sub->take().empty());
}

TEST_F(MachineSublevel, TheWorkingBufferTakesOnlyItsFourModes) {
    struct Case {
        int mode;
        std::string clip;
        bool loadAndPlay;
    };
    // Mode 0 keeps the settings, 1 stores them and 2 and 5 bring the stored ones back; all four
    // put Load and Play off. Modes 3 and 4 change nothing, so both stay on.
    for (const Case& c : {Case{0, "now", false}, Case{1, "now", false}, Case{2, "wb", false}, Case{3, "now", true},
                          Case{4, "now", true}, Case{5, "wb", false}}) {
        SCOPED_TRACE(c.mode);
        // "wb" is stored with mode 1 and then replaced by "now", so the name left after the tested
        // mode tells whether the buffer was taken.
        sub->clipName().setValue("wb");
        sub->workingBuffer(1);
        sub->clipName().setValue("now");
        sub->load().apply(true);
        sub->playing().apply(true);
        sub->workingBuffer(c.mode);
        EXPECT_EQ(sub->clipName().get(), c.clip);
        EXPECT_EQ(sub->load().get(), c.loadAndPlay);
        EXPECT_EQ(sub->playing().get(), c.loadAndPlay);
    }
    // Event 105 resets; others do nothing.
    sub->stopped().apply(true);
    // An event with another number goes first, to show that Stop survives it and that the later
    // reset comes from the reset event.
    CpiEventData other(7, kOwnerDID);
    sub->enjoyEvent(&other);
    EXPECT_TRUE(sub->stopped().get());
    CpiEventData reset(CMachineControlEMemSubLevel::kResetEvent, kOwnerDID);
    sub->enjoyEvent(&reset);
    EXPECT_EQ(state(), "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0");
}

// ---- register XML ----

struct MachineSublevelXml : MachineSublevel {
    pugi::xml_document doc;

    CNVXmlNodeRef element() { return CNVXmlNodeRef(doc.document_element()); }
    void target(uint16_t reg) {
        // The target is global and keeps its fields between calls, so it is cleared first.
        // Otherwise a live flag set by a test would still steer the next pass.
        gRegisterTarget = CRegisterTarget();
        gRegisterTarget.set(reg, 0, 0);
    }
    // Register 7's element as text.
    std::string save() {
        // The document is one shared instance. Starting a new one drops what the previous save()
        // wrote.
        CNVXmlDoc& file = CNVXmlDoc::instance();
        file.newDocument("MachCntrolSublevel");
        target(7);
        sub->writeRegisterXml(file.getRoot());
        std::ostringstream out;
        // Printed raw and without the root element, so the result holds no line breaks or indents
        // and can be compared as exact text.
        for (pugi::xml_node n : file.getRoot().node().children()) n.print(out, "", pugi::format_raw);
        return out.str();
    }
    // Wraps the given children in the sublevel's element and reads them into the register. Text
    // that is not well-formed XML stops the helper before the read.
    void load(const std::string& children, uint16_t reg = 7) {
        doc.reset();
        ASSERT_TRUE(doc.load_string(("<MachCntrolSublevel>" + children + "</MachCntrolSublevel>").c_str()));
        target(reg);
        sub->readRegisterXml(element());
    }
    // Register 7's stored settings as state() shows current ones.
    std::string stored() {
        // The register is seen by way of a recall, so a machine has to be attached: without one
        // the recall would reset everything and show just defaults.
        sub->recallRegister(CEMemReg(7, 0));
        sub->take();
        // The recall turns Load and Play on from the clip and the rate. They are put off again so
        // that the text shows what the register itself holds.
        sub->load().apply(false);
        sub->playing().apply(false);
        return state();
    }
};

TEST_F(MachineSublevelXml, ARegisterWritesOnlyWhatItHolds) {
    struct Case {
        const char* name;
        std::string clip;
        uint32_t timecode;
        int16_t mode;
        int16_t rate;
        bool cue;
        std::string xml;
    };
    // Values at their default are left out. The timecode mode is written with a timecode other
    // than 0 and skipped without one, and its name is empty because the parameter is not
    // registered.
    const Case cases[] = {
        {"nothing", " ", 0, 0, 0, false, ""},
        {"the cue flag only, whatever the mode", " ", 0, 2, 0, true,
         "<RegParam name=\"ExtDevCue\" datatype=\"Bool\">true</RegParam>"},
        {"a clip", "clip1", 0, 0, 0, false,
         "<RegStr name=\"ExtDevClipName\" datatype=\"String\">\"clip1\"</RegStr>"},
        {"a cue point", " ", 90000, 2, 0, true,
         "<RegParam name=\"ExtDevTimeCode\" datatype=\"UInt32\">90000</RegParam>"
         "<RegParam name=\"\" datatype=\"Int16\">2</RegParam>"
         "<RegParam name=\"ExtDevCue\" datatype=\"Bool\">true</RegParam>"},
        {"a rate", " ", 0, 0, -50, false, "<RegParam name=\"ExtDevShuttleRate\" datatype=\"Int16\">-50</RegParam>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sub->resetParams();
        sub->clipName().setValue(c.clip);
        sub->timecode().apply(c.timecode);
        sub->cueTimecodeMode().apply(c.mode);
        sub->shuttleRate().apply(c.rate);
        sub->cue().apply(c.cue);
        // The register is learned from the current settings each time, so an element left out of
        // the XML means a default in the register and not an old value.
        learn(7);
        EXPECT_EQ(save(), c.xml);
    }
    sub->resetParams();
    sub->waitForDevice().apply(true);
    sub->stopped().apply(true);
    sub->loopDisable().apply(true);
    learn(7);
    // Fixes the order in which the flags are written, which differs from the order in which they
    // were set above.
    EXPECT_EQ(save(),
              "<RegParam name=\"ExtDevWaitForDevice\" datatype=\"Bool\">true</RegParam>"
              "<RegParam name=\"ExtDevStop\" datatype=\"Bool\">true</RegParam>"
              "<RegParam name=\"ExtDevEMemLoopDisable\" datatype=\"Bool\">true</RegParam>");
}

TEST_F(MachineSublevelXml, EveryClipNameComesBackWhole) {
    // Quotes inside a name, blanks around it, a lone quote and no text at all: these are the names
    // that a reader looking for the first closing quote or trimming blanks would damage.
    for (const std::string clip : {"clip1", "  two  blanks ", "say \"hi\"", "\"", ""}) {
        SCOPED_TRACE(clip);
        sub->resetParams();
        sub->clipName().setValue(clip);
        learn(7);
        const std::string xml = save();
        // The register is overwritten before the load, so the name can come back from the XML
        // only.
        sub->clipName().setValue("other");
        learn(7);
        load(xml);
        EXPECT_EQ(stored(), "L0 P0 S0 R0 E0 D0 C0 W0 '" + clip + "' 0/0") << xml;
    }
}

// A text set takes the name as it is, quote or nothing at all, for the
// register the file pass names or, live, as the current text; it counts no
// change, as a value read from a file does not.
TEST_F(MachineSublevelXml, ATextSetIsTheNameAsItIs) {
    for (const std::string clip : {"say \"hi\"", ""}) {
        SCOPED_TRACE(clip);
        sub->resetParams();
        // Register 7 starts with the blank default, so the name found in it later can only come
        // from the text set.
        learn(7);
        const uint16_t changes = sub->clipName().getChangeCount();
        target(7);
        sub->clipName().setFromString(clip);
        // With a register as the target the text goes into that register; the current name is
        // still the blank.
        EXPECT_EQ(sub->clipName().get(), " ");
        // An empty name is written as a pair of quotes, since the default that is left out is the
        // single blank.
        EXPECT_EQ(save(), "<RegStr name=\"ExtDevClipName\" datatype=\"String\">\"" + clip + "\"</RegStr>");
        gRegisterTarget = CRegisterTarget();
        // Live switches the target from a stored register to the current value, so the same call
        // now changes what get() returns.
        gRegisterTarget.mLive = 1;
        sub->clipName().setFromString(clip);
        EXPECT_EQ(sub->clipName().get(), clip);
        EXPECT_EQ(sub->clipName().getChangeCount(), changes);
        // Cleared before the check so that the live flag does not reach it. The current name is
        // then blanked, so stored() can show the text only if register 7 kept it.
        gRegisterTarget = CRegisterTarget();
        sub->clipName().setValue(" ");
        EXPECT_EQ(stored(), "L0 P0 S0 R0 E0 D0 C0 W0 '" + clip + "' 0/0");
    }
}

TEST_F(MachineSublevelXml, MissingAndMalformedElementsLoadAsDefaults) {
    struct Case {
        const char* name;
        std::string children;
        std::string stored;
    };
    // A missing or empty clip element gives the blank default, but a text without its pair of
    // quotes gives an empty name. Numbers that do not parse or do not fit fall back to 0: -1 for
    // the unsigned timecode, or 40000 above the 32767 of 16 bits. The Cue element behind the bad
    // ones is still read.
    const Case cases[] = {
        {"nothing", "", "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0"},
        {"a clip without quotes", "<RegStr name=\"ExtDevClipName\" datatype=\"String\">clip1</RegStr>",
         "L0 P0 S0 R0 E0 D0 C0 W0 '' 0/0"},
        {"a clip without its closing quote", "<RegStr name=\"ExtDevClipName\" datatype=\"String\"> \"clip1</RegStr>",
         "L0 P0 S0 R0 E0 D0 C0 W0 '' 0/0"},
        {"blanks before the quote", "<RegStr name=\"ExtDevClipName\" datatype=\"String\">  \"c\" </RegStr>",
         "L0 P0 S0 R0 E0 D0 C0 W0 'c' 0/0"},
        {"an empty clip element", "<RegStr name=\"ExtDevClipName\" datatype=\"String\"/>",
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0"},
        {"not numbers", "<RegParam name=\"ExtDevShuttleRate\" datatype=\"Int16\">fast</RegParam>"
                        "<RegParam name=\"ExtDevTimeCode\" datatype=\"UInt32\">-1</RegParam>"
                        "<RegParam name=\"ExtDevStop\" datatype=\"Bool\">maybe</RegParam>"
                        "<RegParam name=\"ExtDevCue\" datatype=\"Bool\">true</RegParam>",
         "L0 P0 S0 R0 E0 D0 C1 W0 ' ' 0/0"},
        {"out of range", "<RegParam name=\"ExtDevShuttleRate\" datatype=\"Int16\">40000</RegParam>",
         "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Register 7 holds everything first.
        sub->clipName().setValue("x");
        // Values other than the defaults are learned first, so a default seen after the load was
        // put there by it and was not left over.
        sub->shuttleRate().apply(20);
        sub->stopped().apply(true);
        sub->timecode().apply(5);
        learn(7);
        testsupport::StdoutCapture quiet;
        load(c.children);
        EXPECT_EQ(stored(), c.stored);
    }
    // No node at all: every value of the register is the default.
    sub->clipName().setValue("x");
    sub->cue().apply(true);
    learn(7);
    target(7);
    // An empty node is accepted and resets the register, clip and cue included.
    sub->readRegisterXml(CNVXmlNodeRef());
    EXPECT_EQ(stored(), "L0 P0 S0 R0 E0 D0 C0 W0 ' ' 0/0");
}

// ---- level and messages ----

TEST_F(MachineSublevel, WithoutALevelTheLevelNumberIsNone) {
    // Level 3 is asked for with and without a machine, and both times the number falls back to 32
    // when the level is looked up.
    for (bool attached : {true, false}) {
        sub->mAttached = attached;
        sub->assignedLevel().apply(3);
        sub->levelChanged();
        EXPECT_EQ(sub->assignedLevel().get(), 32);
    }
}

TEST_F(MachineSublevel, MessagesRouteToTheSublevelAndMoveTheSuite) {
    // Sends through deliver(), which picks the receiver by the target frame ID, and not straight
    // to processMsg(). The tier is the part below the sublevel's own ID.
    auto send = [&](uint32_t type, uint16_t tier, uint32_t arg0 = 0, uint32_t arg1 = 0, uint32_t arg2 = 0) {
        CFrameMsg msg;
        msg.mOpType = type;
        msg.mTargetFID = CFrameID(CFrameID(), 4);
        msg.mTargetFID.mTier[2] = tier;
        msg.mTargetFID.mDepth = 2;
        msg.mArg[0] = arg0;
        msg.mArg[1] = arg1;
        msg.mArg[2] = arg2;
        return sub->deliver(msg);
    };
    struct Step {
        const char* name;
        uint32_t type;
        uint16_t tier;
        uint32_t arg0;
        uint32_t arg1;
        uint32_t arg2;
        uint32_t result;
        uint32_t suite;
        bool released;
        std::string printed;
    };
    // The steps run on one sublevel, so suite and released carry over. Releasing keeps suite 1 as
    // the number and only marks it released. The ready message takes its state from the second and
    // third arguments: 0, 0 gives suite 0 and released, 1, 1 gives suite 1 and assigned.
    const Step steps[] = {
        {"register, tier 0", kIOCOpTypeRegister, 0, 0, 0, 0, kIOCSuccess, 0, true, ""},
        {"assign to suite 1", kIOCOpTypeSuiteAssignment, 0, 1, 0, 0, kIOCSuccess, 1, false, ""},
        {"assign to suite 1 again", kIOCOpTypeSuiteAssignment, 0, 1, 0, 0, kIOCSuccess, 1, false, ""},
        {"release", kIOCOpTypeLogicalDIDAssigned, 0, 0, 0, 0, kIOCSuccess, 1, true, ""},
        {"assign to suite 1 once released", kIOCOpTypeSuiteAssignment, 0, 1, 0, 0, kIOCSuccess, 1, false, ""},
        {"ready, released", kIOCOpTypeIOCReadySet, 0, 0, 0, 0, kIOCSuccess, 0, true, ""},
        {"ready, assigned to suite 1", kIOCOpTypeIOCReadySet, 0, 0, 1, 1, kIOCSuccess, 1, false, ""},
        {"not supported", kIOCOpTypeSetList, 0, 0, 0, 0, kIOCOpTypeNotSupported, 1, false,
         "ERROR: CMachineControlEMemSubLevel::processMsg() called with un-supported optype."},
        {"tier 1 is the sublevel", kIOCOpTypeRegister, 1, 0, 0, 0, kIOCSuccess, 1, false, ""},
        {"tier 2 is nothing", kIOCOpTypeSetList, 2, 0, 0, 0, kIOCTargetTIDOutOfBounds, 1, false,
         "ERROR: Message target TID out of bounds"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Drops what earlier steps may have sent, so the recording does not grow from step to
        // step.
        sub->take();
        testsupport::StdoutCapture out;
        EXPECT_EQ(send(s.type, s.tier, s.arg0, s.arg1, s.arg2), s.result);
        EXPECT_EQ(sub->getSuite(), s.suite);
        EXPECT_EQ(sub->isReleased(), s.released);
        // An empty text means that output is not checked for this step, and not that there must be
        // none.
        if (!s.printed.empty()) {
            EXPECT_NE(out.text().find(s.printed), std::string::npos) << out.text();
        }
    }
}

// An assignment makes the working buffer's settings current (mode 2),
// once per new suite.
TEST_F(MachineSublevel, AnAssignmentTakesTheWorkingBuffer) {
    sub->clipName().setValue("wb");
    // Mode 1 stores the current settings, so "wb" is in the buffer when the assignment asks for
    // it.
    sub->workingBuffer(1);
    // Both rounds assign suite 1. The first is a change of suite and brings "wb" back; the second
    // is not, so "now" stays.
    for (const auto& step : {std::make_pair(1u, std::string("wb")), std::make_pair(1u, std::string("now"))}) {
        sub->clipName().setValue("now");
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mArg[0] = step.first;
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(sub->processMsg(msg), kIOCSuccess);
        EXPECT_EQ(sub->clipName().get(), step.second);
    }
}

}  // namespace

namespace {

// The clip name in a streamed state (current values, tab-separated): quoted,
// and read up to the tab, so the next value follows.
TEST(RegStrParam, StreamsTheCurrentTextQuotedUpToATab) {
    CRegStrParam clip(kPIDExtDevClipName, " ");
    EXPECT_EQ(clip.getDataType(), uint32_t(kParamTypeString));
    EXPECT_EQ(clip.getParamName(), "ExtDevClipName");
    EXPECT_EQ(clip.get(), " ");
    // Live makes both calls work on the current text, so no register has to be named.
    CRegisterTarget live;
    live.mLive = 1;
    clip.setValue("say \"hi\"");
    std::ostringstream out;
    EXPECT_TRUE(clip.writeRegisterValue(out, live));
    // Quotes inside the name are not escaped, so the text alone does not tell where the name ends;
    // the reader relies on the tab behind it.
    EXPECT_EQ(out.str(), "\"say \"hi\"\"");
    // The blanks in front are skipped, and the quote that ends the name is the last one before the
    // tab. The inner pair therefore stays, which gives a "b" as the name.
    std::istringstream in("  \"a \"b\"\"\t7");
    const uint16_t changes = clip.getChangeCount();
    EXPECT_TRUE(clip.readRegisterValue(in, live));
    EXPECT_EQ(clip.get(), "a \"b\"");
    int next = 0;
    // Shows that the read stopped at the tab and left the stream good, so the value behind it can
    // be read.
    EXPECT_TRUE(in >> next);
    EXPECT_EQ(next, 7);
    // Reading from a stream counts no change, whereas the setValue() below counts one.
    EXPECT_EQ(clip.getChangeCount(), changes);
    clip.setValue("x");
    EXPECT_EQ(clip.getChangeCount(), changes + 1);
}

}  // namespace
