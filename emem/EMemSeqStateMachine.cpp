/*
 * Times a level's recalls, dissolves, effect runs and register sequence as a state machine driven
 * by events and by a regular tick. An event goes through deliver, which calls the current state's
 * handler, installs the state it returns, then posts a pending recall request, traces and
 * publishes. The state objects keep their working data in the machine: the field window of a
 * dissolve or run, the delay deadline and the sequence flags. A tick handler may tick its
 * successor directly, so one tick can pass through several states. Time is counted in fields and
 * compared across the counter's wrap.
 */
#include "emem/EMemSeqStateMachine.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "api/cpi/DeviceIDNames.h"
#include "emem/EMemTimeKey.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"

namespace {

// A run's cursor closer than this to the effect's end, in seconds, is put exactly on the end, so
// float rounding cannot leave it just short.
constexpr float kSnapMargin = 0.0001f;
// Fixed at start-up as 6 fields at 60 fields per second.
constexpr float kSettleSeconds = 6.0f / 60.0f;

// Seconds as fields, rounded half away from zero; saturates, NaN is 0.
int64_t toFields(double seconds, uint32_t rate)
{
    const double fields = seconds * double(rate);
    // Only NaN differs from itself; it has to be caught before the conversion to an integer, which
    // is undefined for it.
    if (!(fields == fields)) return 0;
    const double rounded = std::round(fields);
    // The limits are tested before the cast and lie inside the int32 range, so each result fits an
    // int32_t. Example: 0.1 s at 60 fields per second gives 6, at 50 it gives 5.
    if (rounded >= 2.0e9) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2.0e9) return std::numeric_limits<int32_t>::min();
    return int64_t(rounded);
}

// A negative field count (a negative rate or delay) counts as 0.
uint32_t nonNegative(int32_t fields) { return fields > 0 ? uint32_t(fields) : 0u; }

// Whether field count a has reached b, across the count's wrap.
bool reached(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; }

}  // namespace

uint32_t CEMemSeqClock::now() const { return CFieldInterrupt::currentFieldCount(); }
uint32_t CEMemSeqClock::rate() const { return fieldsPerSecond(); }
const CEMemSeqClock& CEMemSeqClock::frame()
{
    // One clock without state of its own serves the machines; being static, it outlives the
    // pointer a machine keeps to it.
    static const CEMemSeqClock clock;
    return clock;
}

// ---- the defaults ----

CEMemSeqState* CEMemSeqState::recall(bool) { return this; }
CEMemSeqState* CEMemSeqState::clearWorkingBuffer() { return this; }
CEMemSeqState* CEMemSeqState::restoreWorkingBuffer() { return this; }
CEMemSeqState* CEMemSeqState::tick(bool*, bool*) { return this; }
// Unless a state overrides them, pause and the cancels drop what is going on: the sequence flags
// are cleared and the machine goes idle. A clear or restore still waiting in CSeqDelay is thereby
// abandoned, because its action is only handed over in that state's tick.
CEMemSeqState* CEMemSeqState::pause() { return mMachine.toIdle(); }
CEMemSeqState* CEMemSeqState::cancelSequence() { return mMachine.toIdle(); }
CEMemSeqState* CEMemSeqState::cancelDissolve() { return mMachine.toIdle(); }
CEMemSeqState* CEMemSeqState::cancelRun() { return mMachine.toIdle(); }
// Only CSeqIdle starts a run. In any other state the same event stops the activity and leaves the
// machine idle, so a second event is needed to start.
CEMemSeqState* CEMemSeqState::runEffect(bool) { return mMachine.toIdle(); }
// No state overrides this, so a rewind works from all of them. The cursor moves here at once; the
// jump is reported by the tick of CSeqRewind that follows.
CEMemSeqState* CEMemSeqState::rewindEffect(bool reverse)
{
    CEMemSeqStateMachine& m = mMachine;
    m.clear();
    m.mReverse = reverse;
    m.mOwner->setTimeCursor(reverse ? m.mOwner->effectDuration() : 0.0f);
    return m.state(eSeqState::kRewind);
}
// Only CSeqEndOfEffect reacts to this event; elsewhere it leaves the state as it is.
CEMemSeqState* CEMemSeqState::resetEndOfEffect() { return this; }
bool CEMemSeqState::isRunning() const { return false; }

// ---- the thirteen states ----

class CSeqIdle : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    // The only state that accepts a recall; in the others the default handler returns the same
    // state and the recall has no effect.
    CEMemSeqState* recall(bool reverse) override
    {
        if (mMachine.mOwner->isSequenceOn()) mMachine.mSequenceActive = true;
        mMachine.mReverse = reverse;
        return mMachine.state(eSeqState::kDelayRunEMem);
    }
    CEMemSeqState* clearWorkingBuffer() override
    {
        // The action waits in mPendingAction and reaches mAction only in the switching field: 3
        // for a clear, 4 for a restore.
        mMachine.mPendingAction = 3;
        return mMachine.state(eSeqState::kDelay);
    }
    CEMemSeqState* restoreWorkingBuffer() override
    {
        mMachine.mPendingAction = 4;
        return mMachine.state(eSeqState::kDelay);
    }
    CEMemSeqState* runEffect(bool reverse) override
    {
        mMachine.mReverse = reverse;
        return mMachine.state(eSeqState::kDelayRunEff);
    }
};

// A clear or restore of the working buffer waits for the switching field.
class CSeqDelay : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool*, bool*) override
    {
        if (!mMachine.mOwner->isSwitchingField(false)) return this;
        mMachine.mAction = mMachine.mPendingAction.load();
        return mMachine.state(eSeqState::kIdle);
    }
};

// A manual run starts in the field opposite to the switching field.
class CSeqDelayRunEff : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool*, bool*) override
    {
        CEMemSeqStateMachine& m = mMachine;
        CEMemSeqOwner& owner = *m.mOwner;
        if (!owner.isSwitchingField(true)) return this;
        // Both sides of the end test go through eMemWholeMs, so integers are compared and not
        // floats.
        const int64_t cursor = eMemWholeMs(owner.timeCursor());
        if (m.mReverse) {
            // A run that would start where it ends starts from the other side: in reverse a cursor
            // at 0 goes to the end, forwards a cursor at the end goes to 0. This must come before
            // startRun, which reads the cursor to size the window.
            if (cursor <= 0) {
                owner.setTimeCursor(owner.effectDuration());
                // This tick does not use its output flags, so the jump is remembered for the first
                // tick of CSeqManEffRun to report.
                m.mCursorJumped = true;
            }
        } else if (cursor >= eMemWholeMs(owner.effectDuration())) {
            owner.setTimeCursor(0.0f);
            m.mCursorJumped = true;
        }
        m.startRun(true);
        return m.state(eSeqState::kManEffRun);
    }
    bool isRunning() const override { return true; }
};

// A recall waits here for the switching field. The machine counts as running meanwhile only if the
// register will run by itself, unlike the wait for a manual run, which always counts.
class CSeqDelayRunEMem : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool*, bool*) override
    {
        return mMachine.mOwner->isSwitchingField(false) ? mMachine.state(eSeqState::kStart) : this;
    }
    bool isRunning() const override { return mMachine.mOwner->autoRun(); }
};

// The recalled register: a dissolve into it, its run, or the sequence.
class CSeqStart : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool* runStarted) override
    {
        CEMemSeqStateMachine& m = mMachine;
        CEMemSeqOwner& owner = *m.mOwner;
        const CEMemReg reg = owner.currentRegister();
        if (owner.hasEffectsDissolve(reg)) {
            // The count is read once, so start and end are measured from the same field. With a
            // dissolve of 0 fields both are equal, and the next tick sets position 1 and finishes.
            const uint32_t now = m.now();
            m.mStartField = now;
            m.mDissolveTerminator = now + nonNegative(owner.dissolveFields(reg));
            owner.setDissolveStarted(true);
            m.mAction = 1;
            owner.setDissolveChanged(true);
            return m.state(eSeqState::kEffDis);
        }
        m.mAction = 2;
        // Without a dissolve the run starts in this very tick, and RunEff is first ticked in the
        // next one. With neither dissolve nor run, the sequence moves on at once, or the machine
        // goes idle if nothing follows.
        if (owner.autoRun()) {
            m.startRun(false);
            *runStarted = true;
            return m.state(eSeqState::kRunEff);
        }
        return m.continueSequence(jumped, runStarted, eSeqState::kIdle);
    }
    bool isRunning() const override { return mMachine.mOwner->autoRun(); }
};

// Moves the dissolve position along the window set by CSeqStart, then goes on to the register's
// run or to the sequence.
class CSeqEffDis : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool* runStarted) override
    {
        CEMemSeqStateMachine& m = mMachine;
        CEMemSeqOwner& owner = *m.mOwner;
        const uint32_t now = m.now();
        const uint32_t start = m.mStartField;
        const uint32_t end = m.mDissolveTerminator;
        const bool ended = reached(now, end);
        // The unsigned differences stay right when the field count wraps. Example: start 100 and
        // end 130 give position 0.5 in field 115, and 32/30 if the next tick comes only in field
        // 132.
        const int32_t length = int32_t(end - start);
        const int32_t elapsed = int32_t(now - start);
        // Never below 0; above 1 when fields were skipped.
        owner.setDissolvePosition(length <= 0 ? 1.0f : float(elapsed > 0 ? elapsed : 0) / float(length));
        if (ended) owner.setDissolveFinished(true);
        m.mAction = 1;
        owner.setDissolveChanged(true);
        if (!ended) return this;
        // The run goes ahead even after the sequence was cancelled: startRun leaves
        // mSequenceCancelled alone, and CSeqRunEff tests it when the run is over.
        if (owner.autoRun()) {
            m.startRun(false);
            *runStarted = true;
            return m.state(eSeqState::kRunEff);
        }
        if (m.mSequenceCancelled) return m.toIdle();
        return m.continueSequence(jumped, runStarted, eSeqState::kIdle);
    }
    // Cancelling the sequence does not cut the dissolve short. It is noted here and takes effect
    // at the end, where the next register is not requested.
    CEMemSeqState* cancelSequence() override
    {
        mMachine.mSequenceActive = false;
        mMachine.mSequenceCancelled = true;
        return this;
    }
};

// The recalled register's effect runs forwards along the timeline.
class CSeqRunEff : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool* runStarted) override
    {
        CEMemSeqStateMachine& m = mMachine;
        CEMemSeqOwner& owner = *m.mOwner;
        const uint32_t now = m.now();
        const uint32_t start = m.mStartField;
        const uint32_t end = m.mDissolveTerminator;
        // The end field still belongs to the run. Example: 1 s at 60 fields per second from field
        // 100 ends at 160; the tick in 160 puts the cursor on the end and the one in 161 leaves
        // the state. An empty window leaves at once.
        if (end != start && !reached(now, end + 1)) {
            const float t = m.mStartTime + float(int32_t(now - start)) / float(m.rate());
            const float duration = owner.effectDuration();
            // The window is rounded up to whole fields, so the computed time can pass the
            // duration; the cursor is held at the duration then.
            owner.setTimeCursor(t <= duration - kSnapMargin ? t : duration);
            m.mAction = 1;
            return this;
        }
        // A cancelled sequence still passes through EndOfEffect, as a run without a successor
        // does, but skips the sequence delay and the next register.
        if (m.mSequenceCancelled) {
            m.clear();
            return m.state(eSeqState::kEndOfEffect);
        }
        return m.continueSequence(jumped, runStarted, eSeqState::kEndOfEffect);
    }
    CEMemSeqState* cancelSequence() override
    {
        mMachine.mSequenceActive = false;
        mMachine.mSequenceCancelled = true;
        return this;
    }
    // The cursor stays where the last tick put it, and a later run measures its window from there.
    CEMemSeqState* pause() override
    {
        mMachine.clear();
        return mMachine.state(eSeqState::kPause);
    }
    bool isRunning() const override { return true; }
};

// Waits out the delay between two registers of a sequence, less the settle time that CSeqRecallReg
// adds afterwards.
class CSeqSeqDelay : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool* runStarted) override
    {
        CEMemSeqStateMachine& m = mMachine;
        if (!reached(m.now(), m.mDelayEndField)) return this;
        // Whether a register follows is asked only now, after the delay. If none does, the machine
        // goes idle, even when the delay came after a run whose fallback was EndOfEffect.
        if (m.mOwner->hasNextSequenceRegister()) return m.requestNext(jumped, runStarted);
        return m.toIdle();
    }
};

// Ticks do not leave this state. It counts as running until resetEndOfEffect, or an event whose
// default handler goes idle or rewinds, ends it.
class CSeqEndOfEffect : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* resetEndOfEffect() override { return mMachine.state(eSeqState::kIdle); }
    bool isRunning() const override { return true; }
};

// The operator's run, forwards or in reverse, from the cursor.
class CSeqManEffRun : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool*) override
    {
        CEMemSeqStateMachine& m = mMachine;
        CEMemSeqOwner& owner = *m.mOwner;
        // Reported once, in the first tick of the run, then cleared so that later ticks do not
        // repeat the jump.
        if (m.mCursorJumped) {
            *jumped = true;
            m.mCursorJumped = false;
        }
        const uint32_t now = m.now();
        // This is the machine's field, written in each tick; the member of the same name in this
        // class is written only when the run is over.
        m.mLastFieldCount = now;
        const uint32_t start = m.mStartField;
        const uint32_t end = m.mDissolveTerminator;
        if (end != start && !reached(now, end + 1)) {
            float elapsed = float(int32_t(now - start)) / float(m.rate());
            // In reverse the time counts down from the start cursor: from 2 s, 30 fields at 60 per
            // second lead to 1.5 s.
            if (m.mReverse) elapsed = -elapsed;
            const float t = m.mStartTime + elapsed;
            const float duration = owner.effectDuration();
            mDuration.store(duration, std::memory_order_relaxed);
            owner.setTimeCursor(t > duration - kSnapMargin ? duration : t);
            m.mAction = 1;
            return this;
        }
        // Kept for printLastRun when a run reaches its end. A paused run leaves these three counts
        // as they were, while mDuration follows each tick that moves the cursor.
        mLastFieldCount.store(now, std::memory_order_relaxed);
        mTerminator.store(end, std::memory_order_relaxed);
        mStart.store(start, std::memory_order_relaxed);
        m.clear();
        return m.state(eSeqState::kEndOfEffect);
    }
    CEMemSeqState* pause() override
    {
        mMachine.clear();
        return mMachine.state(eSeqState::kPause);
    }
    bool isRunning() const override { return true; }

    // The values are atomics, so this can be called on another thread while ticks write them. They
    // are loaded one by one and are not a joint snapshot.
    void printLastRun() const
    {
        const std::string first = "(mDissolveTerminator{" + std::to_string(mTerminator.load()) + "} - mStartField{" +
                                  std::to_string(mStart.load()) + "}) > 0) &&(LastFieldCount{" +
                                  std::to_string(mLastFieldCount.load()) + "} <= mDissolveTerminator{" +
                                  std::to_string(mTerminator.load()) + "}))\n";
        std::cout << first << std::flush;
        std::cout << ("The Levels' Effect Durration was: " + formatDuration() + "\n") << std::flush;
    }

private:
    std::string formatDuration() const
    {
        std::ostringstream text;
        // Stream formatting drops trailing zeros: 1.5 prints as 1.5, where std::to_string would
        // give 1.500000.
        text << mDuration.load();
        return text.str();
    }
    std::atomic<uint32_t> mLastFieldCount{0};
    std::atomic<uint32_t> mTerminator{0};
    std::atomic<uint32_t> mStart{0};
    std::atomic<float> mDuration{0.0f};
};

// The next register of the sequence is being recalled by the recall task.
class CSeqRecallReg : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool* runStarted) override
    {
        CEMemSeqStateMachine& m = mMachine;
        // The full settle time is waited even when the recall is confirmed early, which keeps the
        // spacing of the sequence constant.
        if (!reached(m.now(), m.mDelayEndField)) return this;
        // Not confirmed within the settle time: the sequence ends.
        if (!m.mRecallDone) return m.toIdle();
        m.mRecallDone = false;
        // The recalled register starts in this same tick. If it has neither dissolve nor run,
        // control can come back here through requestNext; that clears mRecallDone and sets a new
        // deadline, so the chain cannot go round endlessly.
        return m.state(eSeqState::kStart)->tick(jumped, runStarted);
    }
};

// Lasts for one tick and then goes idle; the time cursor is not touched.
class CSeqPause : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool*, bool*) override { return mMachine.toIdle(); }
};

// The cursor was already moved by rewindEffect. This state exists for one tick, to report the jump
// and the changed time.
class CSeqRewind : public CEMemSeqState {
public:
    using CEMemSeqState::CEMemSeqState;
    CEMemSeqState* tick(bool* jumped, bool*) override
    {
        mMachine.clear();
        *jumped = true;
        mMachine.mAction = 1;
        return mMachine.state(eSeqState::kIdle);
    }
};

// ---- the machine ----

CEMemSeqStateMachine::CEMemSeqStateMachine(CEMemSeqOwner* owner, int32_t levelId)
    : mOwner(owner), mClock(&CEMemSeqClock::frame()), mLevelId(levelId)
{
    // The index, the number passed to the state and its eSeqState value have to agree: the number
    // selects the name in the trace, and printLastRun casts the kManEffRun state to CSeqManEffRun.
    mStates[0] = new CSeqIdle(*this, 0);
    mStates[1] = new CSeqDelay(*this, 1);
    mStates[2] = new CSeqDelayRunEff(*this, 2);
    mStates[3] = new CSeqDelayRunEMem(*this, 3);
    mStates[4] = new CSeqStart(*this, 4);
    mStates[5] = new CSeqEffDis(*this, 5);
    mStates[6] = new CSeqRunEff(*this, 6);
    mStates[7] = new CSeqSeqDelay(*this, 7);
    mStates[8] = new CSeqEndOfEffect(*this, 8);
    mStates[9] = new CSeqManEffRun(*this, 9);
    mStates[10] = new CSeqRecallReg(*this, 10);
    mStates[11] = new CSeqPause(*this, 11);
    mStates[12] = new CSeqRewind(*this, 12);
    mCurrent = mStates[0];
}

CEMemSeqStateMachine::~CEMemSeqStateMachine()
{
    // The machine owns its states but not the owner object, which is left alone.
    for (CEMemSeqState*& s : mStates) {
        delete s;
        s = nullptr;
    }
}

const char* CEMemSeqStateMachine::stateName(uint32_t number)
{
    // The order follows the state numbers, so a new state needs its name at the same position.
    static const char* const kNames[] = {
        "Seq Idle",    "Delay",       "Seq Delay Run Eff", "Seq Delay Run EMem", "Seq Start",
        "Seq Eff Dis", "Seq Run Eff", "Seq Delay",         "Seq End Of Effect",  "Seq Man Ef fRun",
        "Seq Recall Reg", "Seq Pause", "Seq Rewind",
    };
    return number < uint32_t(eSeqState::kStateCount) ? kNames[number] : "none";
}

const char* CEMemSeqStateMachine::stateName(eSeqState state) { return stateName(uint32_t(state)); }

// Runs one event. The handler returns the next state instead of installing it, so states that a
// chained tick merely passes through never become current and are not traced.
template <typename Event>
void CEMemSeqStateMachine::deliver(const char* cause, Event&& event)
{
    CEMemSeqState* const old = current();
    CEMemSeqState* const next = event(*old);
    mCurrent = next;
    // The recall task confirms only a machine it finds in "Seq Recall
    // Reg": woken before the machine is there, it would find nothing to do
    // and the sequence would end at its settle time.
    if (mRecallRequested.exchange(false, std::memory_order_relaxed)) mOwner->requestNextSequenceRecall();
    // From here on the bookkeeping is done for events without a state change too; mPrevious then
    // equals the current number, and the state is published all the same.
    mLastCause = cause;
    mPrevious = old->number();
    traceTransition(cause, old->number(), next);
    mOwner->publishSequenceState(0);
}

void CEMemSeqStateMachine::recall(bool reverse)
{
    deliver("Recall", [&](CEMemSeqState& s) { return s.recall(reverse); });
}
void CEMemSeqStateMachine::clearWorkingBuffer()
{
    deliver("CWB", [](CEMemSeqState& s) { return s.clearWorkingBuffer(); });
}
void CEMemSeqStateMachine::restoreWorkingBuffer()
{
    deliver("RestoreWB", [](CEMemSeqState& s) { return s.restoreWorkingBuffer(); });
}
// The states only ever set these two flags to true, so the caller has to clear them before each
// tick.
void CEMemSeqStateMachine::tick(bool& jumped, bool& runStarted)
{
    deliver("Tick", [&](CEMemSeqState& s) { return s.tick(&jumped, &runStarted); });
}
void CEMemSeqStateMachine::pause()
{
    deliver("Pause", [](CEMemSeqState& s) { return s.pause(); });
}
void CEMemSeqStateMachine::cancelSequence()
{
    deliver("CancelSeq", [](CEMemSeqState& s) { return s.cancelSequence(); });
}
void CEMemSeqStateMachine::cancelDissolve()
{
    deliver("CancelDissolve", [](CEMemSeqState& s) { return s.cancelDissolve(); });
}
void CEMemSeqStateMachine::cancelRun()
{
    deliver("CancelRun", [](CEMemSeqState& s) { return s.cancelRun(); });
}
void CEMemSeqStateMachine::runEffect(bool reverse)
{
    deliver("RunEffect", [&](CEMemSeqState& s) { return s.runEffect(reverse); });
}
void CEMemSeqStateMachine::rewindEffect(bool reverse)
{
    deliver("RewindEffect", [&](CEMemSeqState& s) { return s.rewindEffect(reverse); });
}
void CEMemSeqStateMachine::resetEndOfEffect()
{
    deliver("resetEndOfEffect", [](CEMemSeqState& s) { return s.resetEndOfEffect(); });
}

// Goes idle from any state without asking its handler, but still through deliver, so that the
// change is traced and published like the others.
void CEMemSeqStateMachine::reset()
{
    clear();
    deliver("Rset", [this](CEMemSeqState&) { return state(eSeqState::kIdle); });
}

bool CEMemSeqStateMachine::isOutsideStartDelays() const
{
    // Read once, so that the four comparisons judge the same state.
    const eSeqState s = getState();
    return s != eSeqState::kDelay && s != eSeqState::kDelayRunEff && s != eSeqState::kDelayRunEMem &&
           s != eSeqState::kStart;
}

void CEMemSeqStateMachine::printLastRun() const
{
    static_cast<const CSeqManEffRun*>(state(eSeqState::kManEffRun))->printLastRun();
}

// Installs a state directly, bypassing deliver: no handler runs, and nothing is traced or
// published.
void CEMemSeqStateMachine::enter(eSeqState s) { mCurrent = state(s); }

// Sets the same three values that startRun computes, for a dissolve or run window given from
// outside.
void CEMemSeqStateMachine::setWindow(uint32_t startField, uint32_t endField, float startTime)
{
    mStartField = startField;
    mDissolveTerminator = endField;
    mStartTime = startTime;
}

void CEMemSeqStateMachine::traceTransition(const char* cause, uint32_t oldNumber, const CEMemSeqState* newState) const
{
    // Ticks that stay in their state print nothing, otherwise each one would add a line.
    if (!isMonitorOn() || oldNumber == newState->number()) return;
    const std::string line = "FldCnt:" + std::to_string(now()) + " " + levelIdName(mLevelId) + " " + cause + " : " +
                             stateName(oldNumber) + " -> " + stateName(newState->number()) + "\n";
    std::cout << line << std::flush;
}

uint32_t CEMemSeqStateMachine::rate() const
{
    const uint32_t r = mClock->rate();
    // A rate of 0 is replaced by 60, since the states and startRun divide by it.
    return r != 0 ? r : 60;
}

int32_t CEMemSeqStateMachine::settleFields() const { return int32_t(toFields(double(kSettleSeconds), rate())); }

// Forgets the delay and the sequence but not the run: the window, the start time and the direction
// keep their values.
void CEMemSeqStateMachine::clear()
{
    mDelayEndField = 0;
    mSequenceActive = false;
    mSequenceCancelled = false;
    mCursorJumped = false;
}

CEMemSeqState* CEMemSeqStateMachine::toIdle()
{
    clear();
    return state(eSeqState::kIdle);
}

// Sizes the window of a run from the cursor to the end, or back to 0 when directional and in
// reverse. The recalled register's run passes false and so ignores mReverse.
void CEMemSeqStateMachine::startRun(bool directional)
{
    const uint32_t start = now();
    const float startTime = mOwner->timeCursor();
    const float duration = mOwner->effectDuration();
    mStartField = start;
    mStartTime = startTime;
    float remaining;
    if (directional && mReverse) {
        // With nothing left in the direction of the run, the window spans the whole duration.
        remaining = startTime > 0.0f ? startTime : duration;
    } else {
        remaining = duration > startTime ? duration - startTime : duration;
    }
    const uint32_t r = rate();
    // Rounding to the nearest field may cut the run short, which the next step makes good: 1.005 s
    // at 60 per second is 60.3 fields, rounded to 60, and since 60 fields last only 1 s it becomes
    // 61.
    int64_t n = toFields(double(remaining), r);
    // The run never ends before its time has passed.
    if (float(n) / float(r) < remaining) ++n;
    // The added field can push a saturated count past the int32 range; without the limit the cast
    // would turn it negative and the window would be empty.
    mDissolveTerminator = start + nonNegative(int32_t(n > std::numeric_limits<int32_t>::max()
                                                          ? std::numeric_limits<int32_t>::max()
                                                          : n));
}

// Chooses what follows a finished register: the delay, the next register, or the fallback state
// when there is neither.
CEMemSeqState* CEMemSeqStateMachine::continueSequence(bool* jumped, bool* runStarted, eSeqState fallback)
{
    if (mOwner->hasSequenceDelay()) {
        // The settle time is taken off because requestNext adds it again: a delay of 30 fields
        // with 6 to settle waits 24 here and 6 there. If the delay is shorter than the settle
        // time, the deadline has already passed and the tick below requests the next register at
        // once.
        mDelayEndField = now() + nonNegative(mOwner->sequenceDelayFields()) - uint32_t(settleFields());
        return state(eSeqState::kSeqDelay)->tick(jumped, runStarted);
    }
    if (mOwner->hasNextSequenceRegister()) return requestNext(jumped, runStarted);
    clear();
    return state(fallback);
}

CEMemSeqState* CEMemSeqStateMachine::requestNext(bool* jumped, bool* runStarted)
{
    // Asked once the machine stands in "Seq Recall Reg" (deliver).
    mRecallRequested.store(true, std::memory_order_relaxed);
    // The deadline and the cleared confirmation must be in place before the recall is asked for,
    // which deliver does after this returns. A confirmation left from an earlier register
    // therefore cannot count for this one.
    mDelayEndField = now() + uint32_t(settleFields());
    mRecallDone = false;
    return state(eSeqState::kRecallReg)->tick(jumped, runStarted);
}
