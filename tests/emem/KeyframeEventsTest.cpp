// The master timeline's keyframe events: the checks, the cursor moves, the
// insert and delete decisions by cursor position, the modify latching, the
// forced duration and the refusal of bad floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PIEventData.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/emem/ProjectionSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Sends keyframe events 107 to 114 through the master timeline's handler and compares result
// codes, printed text, cursors and the moves handed to the levels with tables of expected values.
// The fixture builds master, enables and group in the order they depend on each other, then
// projects keyframes straight into the timeline. A single helper sends the events. Where moves
// matter, a recording sublevel is registered with level 0; the group notes register operations
// before passing them on to its base class. The message switch is global, so the fixture clears it
// on destruction.
class Group : public CEMemTimelineLevel {
public:
    Group(CFrFeatureMasterEMem* master, CSublevelEnables& enables)
        : CEMemTimelineLevel(master, &enables, CDeviceID(kDIDME, 0, 0, 0, 0), nullptr, nullptr)
    {
        createMasterTimeline(nullptr);
    }
    uint32_t getLevelKind() const override { return 1; }
    CMasterTimeline& timeline() { return *getMasterTimeline(); }
    void applyRegisterOperation(const CEMemLearnRequest& op) override
    {
        codes.push_back(op.mCode);
        CEMemTimelineLevel::applyRegisterOperation(op);
    }
    std::vector<uint32_t> codes;
};

// Appends the float's four bytes, high byte first: withFloat({1}, 0.5f) gives 01 3f 00 00 00,
// because 0.5 has the bits 3f000000. The head is taken by value, so a braced list will do.
std::vector<uint8_t> withFloat(std::vector<uint8_t> head, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    for (int shift = 24; shift >= 0; shift -= 8) head.push_back(uint8_t(w >> shift));
    return head;
}

struct Fixture {
    Fixture()
    {
        testsupport::StdoutCapture quiet;
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        enables.add(0);
        enables.set(0, true);
        master->getDiskLoad().set(0);
        group = std::make_unique<Group>(master.get(), enables);
        group->getCurRegParam().set(3);
        master->levelAt(0)->setTimelineDelegateGroup(true);
        master->levelAt(0)->setCurrentRegister(CEMemReg(3, 0));
        // Keyframes 1, 2, 3 at 0, 2 and 4 s.
        projectKeyframes(group->timeline(), {{0.0f, false}, {2.0f, false}, {4.0f, false}});
    }
    ~Fixture()
    {
        // The switch is a global: left on, it would let the next fixture's events print.
        gEMemMessagesOn = 0;
        // The group was given the master's pointer, so it goes first. Both are reset by hand
        // because the capture ends with this body, before the members are destroyed, and would
        // miss anything the master printed.
        group.reset();
        testsupport::StdoutCapture quiet;
        master.reset();
    }
    CMasterTimeline& t() { return group->timeline(); }
    uint32_t send(uint16_t id, const std::vector<uint8_t>& data, bool* took = nullptr, bool trace = false)
    {
        CpiEventData e(id, CDeviceID(kDIDME, 0, 0, 0, 0));
        if (!data.empty()) e.setData(data.data(), data.size());
        // 99 is none of the expected results, so a handler that left the result alone would fail
        // the comparison. An event that is not taken must therefore write 0 as well.
        uint32_t result = 99;
        bool answer = false;
        // A capture here would swallow the text, so tests that compare output set quietly to false
        // and put their own capture around the call.
        if (quietly) {
            testsupport::StdoutCapture quiet;
            answer = t().handleKeyframeEvent(&e, result, trace);
        } else {
            answer = t().handleKeyframeEvent(&e, result, trace);
        }
        if (took != nullptr) *took = answer;
        return result;
    }
    void cursorAt(float time) { t().moveCursors(time, false), t().refreshDerived(); }
    bool quietly = true;
    CSublevelEnables enables;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<Group> group;
};

// The data of each event that passes every check.
// A sublevel of the delegated level that records the moves it is handed.
class MoveRecorder : public PlainSublevel {
public:
    MoveRecorder(ObjMap& registry) : PlainSublevel(0x84000210u, registry) {}
    void shiftKeyframes(float time, float delta) override { moves.push_back({time, delta}); }
    void moveEffectStart(float time, bool relative) override { starts.push_back({time, relative ? 1.0f : 0.0f}); }
    std::vector<std::pair<float, float>> moves;
    std::vector<std::pair<float, float>> starts;
};
using Moves = std::vector<std::pair<float, float>>;

float wordFloat(uint32_t w)
{
    float v;
    std::memcpy(&v, &w, sizeof v);
    return v;
}

// Indexed by event number minus 107, so the order matters: 107 gets {4}, 110 gets no data and 114
// gets {1}.
const std::vector<std::vector<uint8_t>> kGoodData = {
    {4}, {0}, {1}, {}, {0}, withFloat({1}, 0.5f), withFloat({1}, 0.5f), {1}};

}  // namespace

TEST(KeyframeEvents, OnlyTheEightAreTaken)
{
    Fixture f;
    for (uint16_t id : {0, 106, 115, 1240}) {
        bool took = true;
        EXPECT_EQ(f.send(id, {4}, &took), 0u) << id;
        EXPECT_FALSE(took) << id;
    }
    for (uint16_t id = 107; id <= 114; ++id) {
        bool took = false;
        // The result is left aside: the events share one fixture, so a later one may find the
        // timeline changed by an earlier one and be refused, yet still count as taken.
        f.send(id, kGoodData[id - 107], &took);
        EXPECT_TRUE(took) << id;
    }
}

// Each refusal: its result, its text only under the switch, nothing moved.
TEST(KeyframeEvents, Gates)
{
    enum Gate { kDisabled, kRunning, kDiskLoad, kLocked, kNoRegister, kClipboardRegister, kNoData, kShortData };
    // Editing disabled or an effect running answers 11, a disk load 12, a locked register 1, a
    // register the event may not change 4, and missing data 0 with a message. With no register,
    // 108 and 109 stay silent even with the switch on, while 112 and 114 print.
    struct Case {
        Gate gate;
        uint16_t id;
        uint32_t result;
        const char* text;
    } cases[] = {
        {kDisabled, 107, 11, ""},
        {kDisabled, 113, 11, ""},
        {kRunning, 108, 11, ""},
        {kRunning, 114, 11, ""},
        {kDiskLoad, 107, 12, "E-MEM: NV E-MEM disk load is in process!\n"},
        {kDiskLoad, 114, 12, "E-MEM: NV E-MEM disk load is in process!\n"},
        {kLocked, 107, 0, ""},
        {kLocked, 108, 1, "E-MEM: Register is locked.\n"},
        {kLocked, 110, 1, "E-MEM: Register is locked.\n"},
        {kNoRegister, 108, 4, ""},
        {kNoRegister, 109, 4, ""},
        {kNoRegister, 112, 4, "E-MEM: No current register.\n"},
        {kNoRegister, 114, 4, "E-MEM: No current register.\n"},
        {kClipboardRegister, 108, 4, ""},
        {kNoData, 107, 0, "E-MEM: Invalid data pointer from CpiEventData!\n"},
        {kNoData, 111, 0, "E-MEM: Invalid data pointer from CpiEventData!\n"},
        {kShortData, 112, 0, "E-MEM: Invalid data pointer from CpiEventData!\n"},
        {kShortData, 107, 0, "E-MEM: Invalid data pointer from CpiEventData!\n"},
    };
    for (bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.id << " gate " << c.gate << " switch " << on);
            Fixture f;
            f.cursorAt(1.0f);
            std::vector<uint8_t> data = kGoodData[c.id - 107];
            if (c.gate == kLocked && c.id == 107) data = {4};
            switch (c.gate) {
            case kDisabled: f.t().getKfEditEnabledParam().set(false); break;
            case kRunning: f.master->getMasterTimelineLevel().getEffectRunStateParam().set(true); break;
            case kDiskLoad: f.master->getDiskLoad().set(1); break;
            case kLocked: f.master->getMasterTimelineLevel().getRegisterLockParam().set(true); break;
            case kNoRegister: f.group->getCurRegParam().set(1023); break;
            case kClipboardRegister: f.group->getCurRegParam().set(1002); break;
            case kNoData: data.clear(); break;
            // 112 gets a subcommand without its float; 107 gets subcommand 0 with one byte of the
            // two its keyframe number takes.
            case kShortData: data = c.id == 112 ? std::vector<uint8_t>{1} : std::vector<uint8_t>{0, 1}; break;
            }
            gEMemMessagesOn = on ? 1 : 0;
            f.quietly = false;
            uint32_t result = 0;
            std::string text;
            {
                // The scope ends the capture before the checks, so a failure report reaches the
                // real output instead of the captured text.
                testsupport::StdoutCapture out;
                result = f.send(c.id, data);
                text = out.text();
            }
            EXPECT_EQ(result, c.result);
            const bool always = c.gate == kNoData || c.gate == kShortData;
            EXPECT_EQ(text, on || always ? c.text : "");
            // A cursor move is no edit: a lock does not stop it.
            EXPECT_FLOAT_EQ(f.t().getEditCursor(), c.gate == kLocked && c.id == 107 ? 0.0f : 1.0f);
            EXPECT_EQ(f.t().getKeyframeCount(), 3u);
        }
    }
}

// Keyframes at 0, 2, 4 s; the cursors start at c.
TEST(KeyframeEvents, CursorMoves)
{
    // The first byte picks the move. 0 goes to a keyframe by number and 1 steps by a signed count,
    // both in two bytes, high byte first: 0xff 0xff is -1, and 0x80 0 is -32768, which ends at the
    // first keyframe. 2 and 3 carry a float, the new time or the change. From 1 s, 4 and 6 land on
    // 0 and 5 and 7 on 4; 8 takes the nearest keyframe.
    struct Case {
        float from;
        std::vector<uint8_t> data;
        uint32_t result;
        float to;
    } cases[] = {
        {1.0f, {0, 0, 2}, 0, 2.0f},
        {1.0f, {0, 0, 0}, 9, 1.0f},
        {1.0f, {0, 0, 4}, 9, 1.0f},
        {3.0f, {1, 0xff, 0xff}, 0, 2.0f},  // between: the step is 0
        {2.0f, {1, 0xff, 0xff}, 0, 0.0f},
        {2.0f, {1, 0, 9}, 0, 4.0f},        // past the last
        {2.0f, {1, 0x80, 0}, 0, 0.0f},     // to keyframe 1
        {1.0f, withFloat({2}, 3.5f), 0, 3.5f},
        {1.0f, withFloat({2}, 2e6f), 0, 100000.0f},
        {1.0f, withFloat({3}, -0.5f), 0, 0.5f},
        {1.0f, {4}, 0, 0.0f},
        {1.0f, {5}, 0, 4.0f},
        {1.0f, {6}, 0, 0.0f},
        {1.0f, {7}, 0, 4.0f},
        {1.0f, {8}, 0, 2.0f},  // a tie goes to the later
        {1.2f, {8}, 0, 2.0f},
        {0.8f, {8}, 0, 0.0f},
        {1.0f, {9}, 13, 1.0f},
    };
    // A keyframe number out of range (0 or 4 of 3) answers 9 and an unknown subcommand 13, both
    // with the cursors left where they were. A step or a time out of range is limited instead: 9
    // steps stop at 4 s and 2e6 at 100000 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " sub " << int(c.data[0]));
        Fixture f;
        f.cursorAt(c.from);
        EXPECT_EQ(f.send(107, c.data), c.result);
        EXPECT_FLOAT_EQ(f.t().getTimeCursor(), c.to);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), c.to);
    }
}

TEST(KeyframeEvents, RelativeMovePastTheLimitIsClampedAndSaysSoAlways)
{
    Fixture f;
    f.cursorAt(99000.0f);
    f.quietly = false;
    std::string text;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(f.send(107, withFloat({3}, 5000.0f)), 0u);
        text = out.text();
    }
    // 47cb2000 is the bit pattern of 104000, the sum 99000 + 5000 before it is limited; the
    // message switch is off here.
    EXPECT_EQ(text, "Constrained argument for Go To Time Relative, time = 47cb2000!\n");
    EXPECT_FLOAT_EQ(f.t().getTimeCursor(), 100000.0f);
}

// A NaN is refused and changes nothing: neither cursor nor keyframe.
TEST(KeyframeEvents, NaNIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The listed subcommands carry a float. 111 answers 23, its code for a bad duration, and the
    // others 13. For 109 the float comes after subcommand 3 and a flag byte whose lowest bit
    // announces it.
    struct Case {
        uint16_t id;
        std::vector<uint8_t> data;
        uint32_t result;
    } cases[] = {
        {107, withFloat({2}, nan), 13},  {107, withFloat({3}, nan), 13}, {111, withFloat({1}, nan), 23},
        {111, withFloat({2}, nan), 23},  {112, withFloat({0}, nan), 13}, {112, withFloat({1}, nan), 13},
        {113, withFloat({0}, nan), 13},  {113, withFloat({1}, nan), 13}, {109, withFloat({3, 1}, nan), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " sub " << int(c.data[0]));
        Fixture f;
        // 2 s is on keyframe 2, so 112 is stopped by the NaN and not by the answer 10 it gives
        // between keyframes.
        f.cursorAt(2.0f);
        EXPECT_EQ(f.send(c.id, c.data), c.result);
        EXPECT_FLOAT_EQ(f.t().getTimeCursor(), 2.0f);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), 2.0f);
        for (uint32_t n = 1; n <= 3; ++n) EXPECT_FLOAT_EQ(f.t().getKeyframeTime(n), 2.0f * float(n - 1));
    }
}

TEST(KeyframeEvents, ForcedDurationAndLevelStartLimits)
{
    // The limits are tried from both sides: durations of 0 and 1000 are refused and 999.9 passes;
    // a start of -0.0014 s passes and -0.0015 s does not. The bare {3} for 111 answers 22, not the
    // missing data result, so the subcommand is judged before its float is asked for.
    struct Case {
        uint16_t id;
        std::vector<uint8_t> data;
        uint32_t result;
        const char* text;
    } cases[] = {
        {111, withFloat({1}, 0.0f), 23, "E-MEM: attempt to set the forced duration to invalid value.\n"},
        {111, withFloat({1}, 1000.0f), 23, "E-MEM: attempt to set the forced duration to invalid value.\n"},
        {111, withFloat({1}, 999.9f), 0, ""},
        {111, {3}, 22, "Invalid effect duration subcommand = 0x3.\n"},
        {113, withFloat({0}, -0.0014f), 0, ""},
        {113, withFloat({0}, -0.0015f), 20, "E-MEM: Level start cannot be negative (-0.001500).\n"},
        {113, withFloat({2}, 1.0f), 13, "E-MEM: Invalid level start subcommand = 0x2.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.result);
        Fixture f;
        f.quietly = false;
        // Turned on anew in each round, because the previous fixture's destructor has cleared it.
        gEMemMessagesOn = 1;
        std::string text;
        uint32_t result = 0;
        {
            testsupport::StdoutCapture out;
            result = f.send(c.id, c.data);
            text = out.text();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, c.text);
    }
}

// Insert after on the only keyframe: at E + the last duration, the edit
// cursor follows; delete on the last keyframe: onto the one before.
TEST(KeyframeEvents, InsertAfterAndDeleteMoveTheEditCursor)
{
    {
        Fixture f;
        // A single keyframe is first and last at once, so there is no next one to measure against
        // and the duration of 1 s is used: 1 + 1 = 2 s.
        projectKeyframes(f.t(), {{1.0f, false}});
        f.cursorAt(1.0f);
        EXPECT_EQ(f.send(108, {1}), 0u);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), 2.0f);
        EXPECT_EQ(f.send(108, {2}), 16u);
    }
    {
        Fixture f;
        f.cursorAt(4.0f);
        EXPECT_EQ(f.send(110, {}), 0u);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), 2.0f);
        // The rebuild left the levels' (empty) effect.
        EXPECT_EQ(f.send(110, {}), 8u);
        // Keyframes are projected again, since the answer 8 above came from a timeline left with
        // none. 1 s lies between the two, where a delete answers 10.
        projectKeyframes(f.t(), {{0.0f, false}, {2.0f, false}});
        f.cursorAt(1.0f);
        EXPECT_EQ(f.send(110, {}), 10u);
    }
}

// A plain modify latches the keyframe duration; modify-all consumes it.
TEST(KeyframeEvents, ModifyLatchesAndModifyAllConsumes)
{
    Fixture f;
    f.cursorAt(2.0f);
    // Sets up the value for the three events below: {0} latches the 3 s, {1} hands them to the
    // level, and {2} then gets 0 because the latch has been used up.
    f.t().getKeyframeDurationParam().set(3.0f);
    f.t().getKeyframeDurationParam().countChange();
    EXPECT_EQ(f.send(109, {0}), 0u);
    EXPECT_EQ(f.master->levelAt(0)->getOpRecords().mKfModify.mValues.mD, 1);
    EXPECT_EQ(f.send(109, {1}), 0u);
    const CEMemKfModifyValues& all = f.master->levelAt(0)->getOpRecords().mKfModify.mValues;
    float duration;
    std::memcpy(&duration, &all.mH, sizeof duration);
    EXPECT_FLOAT_EQ(duration, 3.0f);
    EXPECT_EQ(all.mF, 1);
    EXPECT_EQ(f.send(109, {2}), 0u);
    std::memcpy(&duration, &f.master->levelAt(0)->getOpRecords().mKfModify.mValues.mH, sizeof duration);
    EXPECT_FLOAT_EQ(duration, 0.0f);
}

// Keyframes at 0, 2, 4 s: a keyframe moves within its neighbours; on the
// first keyframe (constant duration off) the whole effect moves instead;
// the level start moves to or by the value.
TEST(KeyframeEvents, KeyframeTimeAndStartTimeMoveTheLevels)
{
    // after is where both cursors end. 112 takes a new time with subcommand 0 and a change with 1;
    // either way the level gets the old time and a difference, so 2 to 2.5 s gives {2, 0.5}. With
    // constant duration off, the keyframe at 2 s may go to 9 s, past the one at 4 s; with it on,
    // even 4 s answers 15. The cursors go along with a moved keyframe and stay when the start
    // moves.
    struct Case {
        float cursor;
        bool constant;
        uint16_t id;
        std::vector<uint8_t> data;
        uint32_t result;
        Moves moves, starts;
        float after;
    } cases[] = {
        {2.0f, false, 112, withFloat({0}, 2.5f), 0, {{2.0f, 0.5f}}, {}, 2.5f},
        {2.0f, false, 112, withFloat({1}, -1.5f), 0, {{2.0f, -1.5f}}, {}, 0.5f},
        {2.0f, false, 112, withFloat({0}, 0.0004f), 15, {}, {}, 2.0f},  // the neighbour's millisecond
        {2.0f, false, 112, withFloat({0}, 9.0f), 0, {{2.0f, 7.0f}}, {}, 9.0f},
        {2.0f, true, 112, withFloat({0}, 4.0f), 15, {}, {}, 2.0f},
        {4.0f, true, 112, withFloat({0}, 3.0f), 0, {{4.0f, -1.0f}}, {}, 3.0f},
        {0.0f, false, 112, withFloat({0}, 1.0f), 0, {}, {{1.0f, 0.0f}}, 0.0f},
        {0.0f, false, 112, withFloat({1}, 1.0f), 0, {}, {{1.0f, 1.0f}}, 0.0f},
        {0.0f, true, 112, withFloat({0}, 1.0f), 0, {{0.0f, 1.0f}}, {}, 1.0f},
        {1.0f, false, 112, withFloat({0}, 1.5f), 10, {}, {}, 1.0f},
        {2.0f, false, 112, withFloat({2}, 1.0f), 0, {}, {}, 2.0f},
        {2.0f, false, 113, withFloat({0}, 1.5f), 0, {}, {{1.5f, 0.0f}}, 2.0f},
        {2.0f, false, 113, withFloat({1}, -0.5f), 0, {}, {{-0.5f, 1.0f}}, 2.0f},
        {2.0f, false, 113, withFloat({0}, -0.0014f), 0, {}, {{-0.0014f, 0.0f}}, 2.0f},
        {2.0f, false, 113, withFloat({0}, -0.0015f), 20, {}, {}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.cursor << " sub " << int(c.data[0]));
        Fixture f;
        ObjMap registry;
        MoveRecorder sublevel(registry);
        // The level is handed the address of a local that is destroyed before the fixture, so each
        // round has to unregister it at the end.
        f.master->levelAt(0)->registerSublevel(&sublevel);
        f.t().getConstantDurationParam().set(c.constant);
        f.cursorAt(c.cursor);
        // These are EXPECT and not ASSERT checks: an early return would skip the unregistering
        // below.
        EXPECT_EQ(f.send(c.id, c.data), c.result);
        EXPECT_EQ(sublevel.moves, c.moves);
        EXPECT_EQ(sublevel.starts, c.starts);
        EXPECT_FLOAT_EQ(f.t().getTimeCursor(), c.after);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), c.after);
        f.master->levelAt(0)->unregisterSublevel(&sublevel);
    }
}

// Before the first keyframe with the edit cursor at -2 s: the effect
// starts 2 s later, the keyframe is inserted (or modified) at 0 and the
// cursors go to 0.
TEST(KeyframeEvents, ANegativeEditCursorShiftsTheStart)
{
    for (uint16_t id : {108, 109}) {
        SCOPED_TRACE(id);
        Fixture f;
        ObjMap registry;
        MoveRecorder sublevel(registry);
        f.master->levelAt(0)->registerSublevel(&sublevel);
        projectKeyframes(f.t(), {{1.0f, false}, {3.0f, false}});
        f.cursorAt(-2.0f);
        EXPECT_EQ(f.send(id, {0}), 0u);
        // {2, 1} is a relative start move by 2 s. The outer parentheses keep the macro from
        // splitting the braces at the comma.
        EXPECT_EQ(sublevel.starts, (Moves{{2.0f, 1.0f}}));
        const CEMemLevelOpRecords& ops = f.master->levelAt(0)->getOpRecords();
        EXPECT_FLOAT_EQ(wordFloat(id == 108 ? ops.mKfInsert.mValues[0] : ops.mKfModify.mValues.mA), 0.0f);
        EXPECT_FLOAT_EQ(f.t().getTimeCursor(), 0.0f);
        EXPECT_FLOAT_EQ(f.t().getEditCursor(), 0.0f);
        f.master->levelAt(0)->unregisterSublevel(&sublevel);
    }
}

// A modify-learn is a learn (a store) into the register; its flags are
// traced.
TEST(KeyframeEvents, ModifyLearnLearnsAndTracesItsFlags)
{
    // The second byte holds the flags. 0x83 and 0x82 differ in bit 0 alone, which says whether the
    // float follows: with it clear the event is two bytes long and the trace has no rate.
    struct Case {
        std::vector<uint8_t> data;
        const char* trace;
    } cases[] = {
        {withFloat({3, 0x83}, 2.5f), "kEIDModModAllFrom CP EffDis is present On, Rate:2.5\n"},
        {withFloat({3, 0x01}, 1.0f), "kEIDModModAllFrom Menu EffDis is present Off, Rate:1\n"},
        {{3, 0x82}, "kEIDModModAllFrom CP EffDis is not pres\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.cursorAt(2.0f);
        f.quietly = false;
        std::string text;
        {
            testsupport::StdoutCapture out;
            EXPECT_EQ(f.send(109, c.data, nullptr, true), 0u);
            text = out.text();
        }
        EXPECT_EQ(text, c.trace);
        EXPECT_EQ(f.group->codes, std::vector<uint32_t>{CEMemLearnRequest::kStore});
    }
}

// The registers an edit may change: an insert into a user register or the
// working buffer; the others into any but none.
TEST(KeyframeEvents, RegisterRanges)
{
    // The numbers sit at the edges: 999 takes an insert and 1000 does not, 1001 takes one again,
    // 1002 refuses an insert but allows a delete, and 1023 refuses both. A cursor move (107) is
    // accepted even on 1002.
    struct Case {
        uint16_t reg;
        uint16_t id;
        uint32_t result;
    } cases[] = {
        {0, 108, 0},   {999, 108, 0},  {1001, 108, 0}, {1000, 108, 4}, {1002, 108, 4},
        {1023, 108, 4}, {1002, 110, 0}, {1001, 110, 0}, {1023, 110, 4}, {1002, 107, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " reg " << c.reg);
        Fixture f;
        f.group->getCurRegParam().set(c.reg);
        f.cursorAt(2.0f);
        EXPECT_EQ(f.send(c.id, kGoodData[c.id - 107]), c.result);
        // Checked on refusal alone, as an accepted edit can rebuild the timeline from the levels,
        // which do not hold the projected keyframes.
        if (c.result != 0) { EXPECT_EQ(f.t().getKeyframeCount(), 3u); }
    }
}

// Cut, copy and paste by the edit cursor's place: the time and shift the
// levels are asked for. The listeners are offered the selection in their
// order; what they entered goes with the event, failed or not.
TEST(KeyframeEvents, ClipboardByPositionAndListeners)
{
    // The times follow from keyframes at 0, 2 and 4 s and a duration of 1 s. A paste on the last
    // goes to 4 + 1 = 5 s; one on the first goes to 2 s and pushes the rest by the clipboard's 2
    // s. A cut at 2 s closes up by 2 - 4 = -2 s.
    struct Case {
        float cursor;
        uint8_t sub;
        float time, shift;
    } cases[] = {
        {1.0f, 2, 1.0f, 0.0f},    // between: at E
        {0.0f, 2, 2.0f, 2.0f},    // on the first: at the next, by the clipboard duration
        {4.0f, 2, 5.0f, 0.0f},    // on the last: E + D
        {0.0f, 0, 0.0f, -2.0f},   // cut on the first closes up by the next
        {2.0f, 0, 2.0f, -2.0f},   // cut in the middle
        {1.0f, 1, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sub) << " at " << c.cursor);
        Fixture f;
        f.t().getKeyframeDurationParam().set(1.0f);
        f.t().setClipboardState(false);
        if (c.sub == 2) {
            f.cursorAt(0.0f);
            // The copy at 0 s takes the distance to the next keyframe, 2 - 0, as the clipboard
            // duration, which the paste on the first keyframe uses as its shift.
            ASSERT_EQ(f.send(114, {1}), 0u);  // the clipboard duration: 2 s
            projectKeyframes(f.t(), {{0.0f, false}, {2.0f, false}, {4.0f, false}});
            f.t().setClipboardState(false);
        }
        f.cursorAt(c.cursor);
        EXPECT_EQ(f.send(114, {c.sub}), 0u);
        const uint32_t(&values)[4] = f.master->levelAt(0)->getOpRecords().mKfClipboard.mValues;
        // Indexed by subcommand: cut (0) reaches the level as 2, copy (1) as 1 and paste (2) as 3.
        const uint32_t command[3] = {2, 1, 3};
        EXPECT_EQ(values[0], command[c.sub]);
        EXPECT_FLOAT_EQ(wordFloat(values[1]), c.time);
        EXPECT_FLOAT_EQ(wordFloat(values[2]), c.shift);
    }

    // Enters one keyframe under its own id and notes how many were there before. The second
    // listener finding 1 shows that both are handed the same selection in turn.
    struct Listener : CTimelineListener {
        std::vector<int>* order;
        int id;
        size_t seen = 0;
        void notify(void* source, uint32_t event) override
        {
            auto& selection = *static_cast<CMasterTimeline::CKfSelection*>(source);
            EXPECT_EQ(event, CMasterTimeline::kSelectionEvent);
            seen = selection.size();
            selection[id] = std::make_unique<CMasterTimeline::CSelectedKeyframe>();
            order->push_back(id);
        }
    };
    for (bool fails : {false, true}) {
        Fixture f;
        f.cursorAt(2.0f);
        std::vector<int> order;
        Listener first, second;
        first.order = second.order = &order;
        first.id = 1;
        second.id = 2;
        f.t().getListeners() = {&first, &second};
        // No delegated level takes part: too many keyframes.
        if (fails) f.master->levelAt(0)->setTimelineDelegateGroup(false);
        EXPECT_EQ(f.send(114, {1}), fails ? 15u : 0u);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
        EXPECT_EQ(second.seen, 1u);
        // The listeners are locals declared after the fixture and destroyed before it, so their
        // pointers are taken out first.
        f.t().getListeners().clear();
    }
}
