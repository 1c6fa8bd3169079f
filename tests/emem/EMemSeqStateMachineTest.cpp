// The sequence state machine on a scripted owner and a field count the
// test sets: the state table at 60 and 50 fields per second, the cancels,
// the operator's run and rewind, pause, the trace and the field count's
// wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emem/EMemSeqStateMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

struct Clock : CEMemSeqClock {
    uint32_t now() const override { return count; }
    uint32_t rate() const override { return fps; }
    uint32_t count = 1000;
    uint32_t fps = 60;
};

// The level as the machine sees it: settings the test sets, and what the
// machine did to it.
struct Owner : CEMemSeqOwner {
    int32_t dissolveFields(const CEMemReg&) override { return dissolve; }
    float dissolveSeconds(const CEMemReg&) override { return 0.0f; }
    CEMemReg currentRegister() override { return CEMemReg(reg, 0); }
    float timeCursor() override { return cursor; }
    void setTimeCursor(float seconds) override { cursor = seconds; }
    bool isSwitchingField(bool invert) override { return invert ? oppositeField : switchingField; }
    bool isSequenceOn() override { return sequence; }
    bool hasEffectsDissolve(const CEMemReg&) override { return effectsDissolve; }
    void recallCurrentRegister() override {}
    bool autoRun() override { return run; }
    bool hasSequenceDelay() override { return hasNextSequenceRegister() && delayFields != 0; }
    bool hasPauseRecord() override { return false; }
    bool stopAtNextKeyframe() override { return false; }
    uint32_t currentKeyframe() override { return 0; }
    uint32_t lastKeyframe() override { return 0; }
    int32_t sequenceDelayFields() override { return delayFields; }
    bool hasNextSequenceRegister() override { return sequence && next != 1023; }
    // The recall task looks for the machine in "Seq Recall Reg": it must be
    // there when the request wakes the task.
    void requestNextSequenceRecall() override
    {
        requested.push_back(next);
        if (machine != nullptr) requestedIn.push_back(machine->getState());
    }
    float effectDuration() override { return duration; }
    float keyframeTimeAtCursor() override { return 0.0f; }
    float nextKeyframeTime() override { return 0.0f; }
    void setDissolveChanged(bool) override {}
    void setDissolveStarted(bool) override { ++dissolveStarts; }
    void setDissolveFinished(bool finished) override { this->finished = finished; }
    void setDissolvePosition(float position) override { positions.push_back(position); }
    void publishSequenceState(int32_t) override { ++publishes; }

    uint16_t reg = 1;
    uint16_t next = 1023;
    int32_t dissolve = 0;
    int32_t delayFields = 0;
    bool effectsDissolve = false;
    bool run = false;
    bool sequence = false;
    bool switchingField = true;
    bool oppositeField = true;
    float cursor = 0.0f;
    float duration = 0.0f;
    bool finished = false;
    int dissolveStarts = 0;
    int publishes = 0;
    std::vector<float> positions;
    std::vector<uint16_t> requested;
    const CEMemSeqStateMachine* machine = nullptr;
    std::vector<eSeqState> requestedIn;
};

struct Machine {
    explicit Machine(uint32_t fps = 60, uint32_t start = 1000) : seq(&owner, 0)
    {
        owner.machine = &seq;
        clock.fps = fps;
        clock.count = start;
        seq.setClock(&clock);
    }
    // The next field's tick; the action it leaves, taken back to 0 as the
    // level does.
    uint32_t field(bool* jumped = nullptr, bool* runStarted = nullptr)
    {
        ++clock.count;
        bool j = false, r = false;
        seq.tick(j, r);
        if (jumped) *jumped = j;
        if (runStarted) *runStarted = r;
        const uint32_t action = seq.getAction();
        seq.setAction(0);
        return action;
    }
    // Fields while the state stays; the number of them.
    int fieldsIn(eSeqState state, int limit = 10000)
    {
        int n = 0;
        while (seq.getState() == state && n < limit) {
            field();
            ++n;
        }
        return n;
    }
    Clock clock;
    Owner owner;
    CEMemSeqStateMachine seq;
};

TEST(EMemSeqStateMachine, PlainRecallWaitsForTheSwitchingFieldAndEnds)
{
    Machine m;
    m.owner.switchingField = false;
    m.seq.recall(false);
    EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEMem);
    EXPECT_FALSE(m.seq.isOutsideStartDelays());
    EXPECT_EQ(m.field(), 0u);
    EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEMem);
    m.owner.switchingField = true;
    m.field();
    EXPECT_EQ(m.seq.getState(), eSeqState::kStart);
    EXPECT_EQ(m.field(), 2u);
    EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
    EXPECT_TRUE(m.seq.isOutsideStartDelays());
    EXPECT_EQ(m.owner.publishes, 4);
}

// Dissolve, run and sequence delay in fields at both field rates; the
// dissolve's positions climb to 1 and never fall below 0.
TEST(EMemSeqStateMachine, TimingAtBothFieldRates)
{
    struct Case {
        uint32_t fps;
        float dissolveSeconds;
        float runSeconds;
        uint32_t runFields;
        int delayFields;
        int settle;
    } const cases[] = {
        {60, 0.5f, 1.0f, 60, 30, 6},   {60, 0.5f, 0.9917f, 60, 30, 6}, {60, 0.5f, 0.99f, 60, 30, 6},
        {50, 0.5f, 1.0f, 50, 25, 5},   {50, 0.5f, 0.99f, 50, 25, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " " + std::to_string(c.runSeconds));
        {
            // A 0.5 s dissolve from F ends at F + 0.5 R.
            Machine m(c.fps);
            m.owner.effectsDissolve = true;
            m.owner.dissolve = int32_t(c.dissolveSeconds * float(c.fps));
            m.seq.recall(false);
            m.field();
            const uint32_t f = m.clock.count + 1;
            EXPECT_EQ(m.field(), 1u);
            EXPECT_EQ(m.seq.getState(), eSeqState::kEffDis);
            EXPECT_EQ(m.seq.getStartField(), f);
            EXPECT_EQ(m.seq.getDissolveTerminator(), f + uint32_t(m.owner.dissolve));
            const int fields = m.fieldsIn(eSeqState::kEffDis);
            EXPECT_EQ(fields, m.owner.dissolve);
            ASSERT_EQ(m.owner.positions.size(), size_t(m.owner.dissolve));
            for (size_t k = 0; k < m.owner.positions.size(); ++k)
                EXPECT_FLOAT_EQ(m.owner.positions[k], float(k + 1) / float(m.owner.dissolve));
            EXPECT_TRUE(m.owner.finished);
            EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
        }
        {
            // An auto run from cursor 0: the time has always passed at its end.
            Machine m(c.fps);
            m.owner.run = true;
            m.owner.duration = c.runSeconds;
            m.seq.recall(false);
            m.field();
            bool started = false;
            m.field(nullptr, &started);
            EXPECT_TRUE(started);
            EXPECT_EQ(m.seq.getState(), eSeqState::kRunEff);
            EXPECT_EQ(m.seq.getDissolveTerminator() - m.seq.getStartField(), c.runFields);
            int ticks = 0;
            while (m.seq.getState() == eSeqState::kRunEff && ticks < 1000) {
                m.field();
                ++ticks;
                if (ticks == int(c.runFields)) {
                    EXPECT_FLOAT_EQ(m.owner.cursor, c.runSeconds);
                }
            }
            EXPECT_EQ(ticks, int(c.runFields) + 1);
            EXPECT_EQ(m.seq.getState(), eSeqState::kEndOfEffect);
            m.seq.resetEndOfEffect();
            EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
        }
        {
            // A -> B, A's delay 0.5 s: the delay less the settle time, then
            // the settle time for the recall of B, whose start comes in
            // that same field.
            Machine m(c.fps);
            m.owner.sequence = true;
            m.owner.next = 2;
            m.owner.delayFields = c.delayFields;
            m.seq.recall(false);
            EXPECT_TRUE(m.seq.isSequenceActive());
            m.field();
            m.field();
            EXPECT_EQ(m.seq.getState(), eSeqState::kSeqDelay);
            EXPECT_EQ(m.fieldsIn(eSeqState::kSeqDelay), c.delayFields - c.settle);
            EXPECT_EQ(m.owner.requested, std::vector<uint16_t>{2});
            EXPECT_EQ(m.owner.requestedIn, std::vector<eSeqState>{eSeqState::kRecallReg});
            EXPECT_EQ(m.seq.getState(), eSeqState::kRecallReg);
            // The recall task recalls B (no next register) and confirms.
            m.owner.reg = 2;
            m.owner.next = 1023;
            m.seq.setRecallDone(true);
            EXPECT_EQ(m.fieldsIn(eSeqState::kRecallReg), c.settle);
            EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
            EXPECT_FALSE(m.seq.isRecallDone());
        }
    }
}

// Without the recall task's confirmation the sequence ends after the
// settle time, in state 0.
TEST(EMemSeqStateMachine, UnconfirmedNextRegisterEndsTheSequence)
{
    Machine m(50);
    m.owner.sequence = true;
    m.owner.next = 9;
    m.seq.recall(false);
    m.field();
    m.field();
    EXPECT_EQ(m.seq.getState(), eSeqState::kRecallReg);
    EXPECT_EQ(m.fieldsIn(eSeqState::kRecallReg), 5);
    EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
    EXPECT_FALSE(m.seq.isSequenceActive());
}

// A cancel during A's dissolve: the dissolve and A's run finish, then the
// machine stops in state 8 without asking for B.
TEST(EMemSeqStateMachine, CancelledSequenceFinishesTheDissolveAndTheRun)
{
    Machine m;
    m.owner.sequence = true;
    m.owner.next = 2;
    m.owner.effectsDissolve = true;
    m.owner.dissolve = 10;
    m.owner.run = true;
    m.owner.duration = 0.5f;
    m.seq.recall(false);
    m.field();
    m.field();
    m.field();
    ASSERT_EQ(m.seq.getState(), eSeqState::kEffDis);
    m.seq.cancelSequence();
    EXPECT_EQ(m.seq.getState(), eSeqState::kEffDis);
    EXPECT_FALSE(m.seq.isSequenceActive());
    EXPECT_TRUE(m.seq.isSequenceCancelled());
    m.fieldsIn(eSeqState::kEffDis);
    EXPECT_TRUE(m.owner.finished);
    EXPECT_EQ(m.seq.getState(), eSeqState::kRunEff);
    m.fieldsIn(eSeqState::kRunEff);
    EXPECT_EQ(m.seq.getState(), eSeqState::kEndOfEffect);
    EXPECT_TRUE(m.owner.requested.empty());
}

// The operator's run from the far end wraps the cursor first, and its
// first tick reports the jump; it starts in the field opposite to the
// switching field, a recall in the switching field.
TEST(EMemSeqStateMachine, ManualRunWrapsAndStartsInTheOppositeField)
{
    struct Case {
        bool reverse;
        float cursor;
        float wrapped;
        bool jumps;
    } const cases[] = {
        {false, 2.0f, 0.0f, true}, {true, 0.0f, 2.0f, true}, {false, 0.5f, 0.5f, false}, {true, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reverse) + " " + std::to_string(c.cursor));
        Machine m;
        m.owner.duration = 2.0f;
        m.owner.cursor = c.cursor;
        m.owner.switchingField = true;
        m.owner.oppositeField = false;
        m.seq.runEffect(c.reverse);
        EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEff);
        EXPECT_TRUE(m.seq.isRunning());
        m.field();
        EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEff);
        m.owner.oppositeField = true;
        m.field();
        ASSERT_EQ(m.seq.getState(), eSeqState::kManEffRun);
        EXPECT_FLOAT_EQ(m.owner.cursor, c.wrapped);
        bool jumped = false;
        EXPECT_EQ(m.field(&jumped), 1u);
        EXPECT_EQ(jumped, c.jumps);
        m.field(&jumped);
        EXPECT_FALSE(jumped);
        const float expected = c.wrapped + (c.reverse ? -2.0f : 2.0f) / 60.0f;
        EXPECT_NEAR(m.owner.cursor, expected, 1e-5);
        m.fieldsIn(eSeqState::kManEffRun);
        EXPECT_EQ(m.seq.getState(), eSeqState::kEndOfEffect);
    }
    // A recall in the same fields waits for the switching field instead.
    Machine m;
    m.owner.switchingField = false;
    m.owner.oppositeField = true;
    m.seq.recall(false);
    m.field();
    EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEMem);
}

TEST(EMemSeqStateMachine, RewindRunEffectAndPause)
{
    {
        SCOPED_TRACE("reverse rewind");
        Machine m;
        m.owner.duration = 3.0f;
        m.owner.cursor = 1.0f;
        m.seq.rewindEffect(true);
        EXPECT_EQ(m.seq.getState(), eSeqState::kRewind);
        EXPECT_FLOAT_EQ(m.owner.cursor, 3.0f);
        bool jumped = false;
        EXPECT_EQ(m.field(&jumped), 1u);
        EXPECT_TRUE(jumped);
        EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
    }
    {
        SCOPED_TRACE("run while busy stops; a second run starts");
        Machine m;
        m.owner.duration = 3.0f;
        m.owner.run = true;
        m.seq.recall(false);
        m.field();
        m.field();
        ASSERT_EQ(m.seq.getState(), eSeqState::kRunEff);
        m.seq.runEffect(false);
        EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
        m.seq.runEffect(false);
        EXPECT_EQ(m.seq.getState(), eSeqState::kDelayRunEff);
    }
    // A pause in a run passes through "Seq Pause" for one field; in any
    // other state it goes straight to 0.
    for (int s = 0; s < int(eSeqState::kStateCount); ++s) {
        SCOPED_TRACE(CEMemSeqStateMachine::stateName(eSeqState(s)));
        Machine m;
        m.seq.enter(eSeqState(s));
        m.seq.pause();
        const bool run = s == int(eSeqState::kRunEff) || s == int(eSeqState::kManEffRun);
        EXPECT_EQ(m.seq.getState(), run ? eSeqState::kPause : eSeqState::kIdle);
        m.field();
        EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
    }
}

// The trace: one line per change of state, none for a tick that stays.
TEST(EMemSeqStateMachine, TraceOnlyOnAChange)
{
    Machine m;
    m.owner.switchingField = false;
    m.seq.setMonitor(true);
    m.seq.recall(false);
    {
        StdoutCapture out;
        m.field();
        EXPECT_EQ(out.text(), "");
    }
    m.owner.switchingField = true;
    m.owner.effectsDissolve = true;
    m.owner.dissolve = 5;
    m.field();
    StdoutCapture out;
    m.clock.count = 1233;
    m.field();
    EXPECT_EQ(out.text(), "FldCnt:1234 ME1 Pri Tick : Seq Start -> Seq Eff Dis\n");
}

// A dissolve, a run and a sequence delay started 10 fields before the
// field count wraps end when their time is up, not at once and not never.
TEST(EMemSeqStateMachine, FieldCountWrap)
{
    const uint32_t beforeWrap = 0xFFFFFFFFu - 10;
    {
        SCOPED_TRACE("dissolve");
        Machine m(60, beforeWrap - 2);
        m.owner.effectsDissolve = true;
        m.owner.dissolve = 30;
        m.seq.recall(false);
        m.field();
        m.field();
        ASSERT_EQ(m.seq.getStartField(), beforeWrap);
        EXPECT_EQ(m.fieldsIn(eSeqState::kEffDis), 30);
        for (float p : m.owner.positions) {
            EXPECT_GE(p, 0.0f);
            EXPECT_LE(p, 1.0f);
        }
    }
    {
        SCOPED_TRACE("run");
        Machine m(60, beforeWrap - 2);
        m.owner.run = true;
        m.owner.duration = 1.0f;
        m.seq.recall(false);
        m.field();
        m.field();
        ASSERT_EQ(m.seq.getState(), eSeqState::kRunEff);
        EXPECT_EQ(m.fieldsIn(eSeqState::kRunEff), 61);
        EXPECT_FLOAT_EQ(m.owner.cursor, 1.0f);
    }
    {
        SCOPED_TRACE("sequence delay");
        Machine m(60, beforeWrap - 2);
        m.owner.sequence = true;
        m.owner.next = 4;
        m.owner.delayFields = 30;
        m.seq.recall(false);
        m.field();
        m.field();
        ASSERT_EQ(m.seq.getState(), eSeqState::kSeqDelay);
        EXPECT_EQ(m.fieldsIn(eSeqState::kSeqDelay), 24);
        EXPECT_EQ(m.fieldsIn(eSeqState::kRecallReg), 6);
    }
}

// A negative dissolve rate (-38 fields at 50 Hz) counts as 0: the dissolve
// ends at once at position 1.
TEST(EMemSeqStateMachine, NegativeDissolveCountsAsZero)
{
    Machine m(50);
    m.owner.effectsDissolve = true;
    m.owner.dissolve = -38;
    m.seq.recall(false);
    m.field();
    m.field();
    ASSERT_EQ(m.seq.getState(), eSeqState::kEffDis);
    EXPECT_EQ(m.seq.getDissolveTerminator(), m.seq.getStartField());
    m.field();
    EXPECT_EQ(m.seq.getState(), eSeqState::kIdle);
    ASSERT_EQ(m.owner.positions.size(), 1u);
    EXPECT_FLOAT_EQ(m.owner.positions[0], 1.0f);
}

// The operator's run's end is kept for the level's test page.
TEST(EMemSeqStateMachine, PrintLastRun)
{
    Machine m;
    m.owner.duration = 0.05f;
    m.seq.runEffect(false);
    m.field();
    m.fieldsIn(eSeqState::kManEffRun);
    StdoutCapture out;
    m.seq.printLastRun();
    EXPECT_EQ(out.text(),
              "(mDissolveTerminator{1004} - mStartField{1001}) > 0) &&(LastFieldCount{1005} <= "
              "mDissolveTerminator{1004}))\nThe Levels' Effect Durration was: 0.05\n");
}

}  // namespace
