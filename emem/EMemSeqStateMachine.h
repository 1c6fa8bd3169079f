// A level's sequence state machine: its thirteen states, the current and
// previous state (read by the field task while a command resets it), the
// request code the field tick turns into an operation, the per-field step,
// the pause and end-of-effect transitions, the reset with its trace, and the
// monitor flag. The sequence events (recall, run, rewind, cancel) come with
// the level commands; until then a command sets the state and the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>

#include "emem/EMemLevelTimeline.h"

enum class eSeqState : uint8_t {
    kIdle,
    kDelay,
    kDelayRunEff,
    kDelayRunEMem,
    kStart,
    kEffDis,
    kRunEff,
    kSeqDelay,
    kEndOfEffect,
    kManEffRun,
    kRecallReg,
    kPause,
    kRewind,
    kStateCount,
};

class CEMemSeqStateMachine {
public:
    // level: the owner's level index (32 for the master); name: the text
    // the trace prints for it.
    CEMemSeqStateMachine(uint32_t level, const char* name) : mLevel(level), mLevelName(name) {}

    static const char* stateName(eSeqState state)
    {
        static const char* const kNames[] = {
            "Seq Idle",  "Delay",   "Seq Delay Run Eff", "Seq Delay Run EMem", "Seq Start",
            "Seq Eff Dis", "Seq Run Eff", "Seq Delay", "Seq End Of Effect", "Seq Man Ef fRun",
            "Seq Recall Reg", "Seq Pause", "Seq Rewind",
        };
        const auto index = static_cast<uint8_t>(state);
        return index < static_cast<uint8_t>(eSeqState::kStateCount) ? kNames[index] : "";
    }

    eSeqState getState() const { return mState.load(std::memory_order_relaxed); }
    eSeqState getPrevious() const { return mPrevious.load(std::memory_order_relaxed); }
    uint32_t getLevel() const { return mLevel; }
    bool isMonitorOn() const { return mMonitor.load(std::memory_order_relaxed); }
    void setMonitor(bool on) { mMonitor.store(on, std::memory_order_relaxed); }

    // A change of state for the cause ("Rset", "Recall", "Tick", ...),
    // traced while the monitor is on.
    void moveTo(eSeqState state, const char* cause, uint32_t fieldCount = 0)
    {
        const eSeqState old = mState.exchange(state, std::memory_order_relaxed);
        mPrevious.store(old, std::memory_order_relaxed);
        mLastCause.store(cause, std::memory_order_relaxed);
        traceTransition(cause, old, state, fieldCount);
    }
    // Back to "Seq Idle", the delay and the request flags cleared.
    void reset(uint32_t fieldCount = 0)
    {
        mDelayEnd.store(0, std::memory_order_relaxed);
        mActive.store(false, std::memory_order_relaxed);
        moveTo(eSeqState::kIdle, "Rset", fieldCount);
    }
    bool isActive() const { return mActive.load(std::memory_order_relaxed); }
    void setActive(bool active) { mActive.store(active, std::memory_order_relaxed); }

    // Request codes: 1 and 4 recall the current register at the cursor, 2
    // starts a sequence step on it.
    uint32_t getRequest() const { return mRequest.load(std::memory_order_relaxed); }
    void setRequest(uint32_t code) { mRequest.store(code, std::memory_order_relaxed); }
    bool isReverse() const { return mReverse.load(std::memory_order_relaxed); }
    void setReverse(bool reverse) { mReverse.store(reverse, std::memory_order_relaxed); }
    bool isRecallDone() const { return mRecallDone.load(std::memory_order_relaxed); }
    void setRecallDone(bool done) { mRecallDone.store(done, std::memory_order_relaxed); }

    // The run of an effect in "Seq Run Eff": from the start time at the
    // start field count to the end field count.
    void setRun(float startTime, uint32_t startField, uint32_t endField)
    {
        mRunStartTime = startTime;
        mRunStartField = startField;
        mRunEndField = endField;
    }

    static bool isRunning(eSeqState state)
    {
        return state == eSeqState::kDelayRunEff || state == eSeqState::kRunEff || state == eSeqState::kEndOfEffect ||
               state == eSeqState::kManEffRun;
    }
    bool isRunning() const { return isRunning(getState()); }
    // False in the start phase (states 1 to 4).
    bool isReady() const
    {
        const eSeqState state = getState();
        return state < eSeqState::kDelay || state > eSeqState::kStart;
    }

    // The current state's per-field step: the next state, and whether the
    // cursor jumped (repositioned) or must be checked for a keyframe stop.
    eSeqState step(CEMemLevelTimeline& timeline, uint32_t fieldCount, uint32_t fieldsPerSecond, bool& repositioned,
                   bool& checkKeyframe)
    {
        (void)checkKeyframe;
        const eSeqState state = getState();
        switch (state) {
        case eSeqState::kRewind:
            repositioned = true;
            setRequest(1);
            return eSeqState::kIdle;
        case eSeqState::kStart:
            return startStep();
        case eSeqState::kRunEff: {
            if (mRunEndField == mRunStartField || int32_t(fieldCount - mRunEndField) > 0) {
                return eSeqState::kEndOfEffect;
            }
            const float end = timeline.getEndTime();
            float t = mRunStartTime + float(fieldCount - mRunStartField) / float(fieldsPerSecond ? fieldsPerSecond : 60);
            if (t > end - 0.0001f) t = end;
            timeline.setTimeCursor(t);
            setRequest(1);
            return state;
        }
        default:
            return state;
        }
    }
    // A running effect pauses; any other state goes back to idle.
    eSeqState pauseTransition()
    {
        const eSeqState state = getState();
        if (state == eSeqState::kRunEff || state == eSeqState::kManEffRun) return eSeqState::kPause;
        mDelayEnd.store(0, std::memory_order_relaxed);
        mActive.store(false, std::memory_order_relaxed);
        return eSeqState::kIdle;
    }
    eSeqState endOfEffectTransition() const
    {
        const eSeqState state = getState();
        return state == eSeqState::kEndOfEffect ? eSeqState::kIdle : state;
    }

    // ---- the command events: each answers the next state ----
    // A recall, a restore of the working buffer: the start state, whose
    // step asks the level for a sequence recall (2) or a recall at the
    // cursor (4) of the current register.
    eSeqState recallEvent(uint32_t cause)
    {
        (void)cause;
        mStartRequest.store(2, std::memory_order_relaxed);
        return eSeqState::kStart;
    }
    eSeqState restoreWorkingBufferEvent()
    {
        mStartRequest.store(4, std::memory_order_relaxed);
        return eSeqState::kStart;
    }
    // The clear itself is dispatched by the command: the machine stays.
    eSeqState clearWorkingBufferEvent() const { return getState(); }
    eSeqState runEvent(uint32_t arg) const
    {
        (void)arg;
        return eSeqState::kRunEff;
    }
    eSeqState rewindEvent(uint32_t arg) const
    {
        (void)arg;
        return eSeqState::kRewind;
    }
    // A running effect stops where it is.
    eSeqState cancelRunEvent() const { return isRunning() ? eSeqState::kPause : getState(); }
    eSeqState cancelSequenceEvent() const
    {
        const eSeqState state = getState();
        return state == eSeqState::kSeqDelay || state == eSeqState::kRecallReg || state == eSeqState::kDelay
                   ? eSeqState::kIdle
                   : state;
    }
    eSeqState cancelDissolveEvent() const
    {
        return getState() == eSeqState::kEffDis ? eSeqState::kIdle : getState();
    }
    // The start state's step: the request the event left, then idle.
    eSeqState startStep()
    {
        setRequest(mStartRequest.exchange(0, std::memory_order_relaxed));
        return eSeqState::kIdle;
    }
    uint32_t getDelayedRequest() const { return mDelayedRequest.load(std::memory_order_relaxed); }
    void setDelayedRequest(uint32_t code) { mDelayedRequest.store(code, std::memory_order_relaxed); }
    // The cause of the last change of state ("Rset", "Recall", ...).
    const char* getLastCause() const { return mLastCause.load(std::memory_order_relaxed); }

    void traceTransition(const char* cause, eSeqState from, eSeqState to, uint32_t fieldCount) const
    {
        if (!isMonitorOn()) return;
        std::cout << "FldCnt:" << fieldCount << ' ' << mLevelName << ' ' << cause << ' ' << stateName(from)
                  << " -> " << stateName(to) << std::endl;
    }

private:
    std::atomic<eSeqState> mState{eSeqState::kIdle};
    std::atomic<eSeqState> mPrevious{eSeqState::kIdle};
    std::atomic<uint32_t> mDelayEnd{0};
    std::atomic<bool> mActive{false};
    std::atomic<bool> mMonitor{false};
    std::atomic<uint32_t> mRequest{0};
    std::atomic<bool> mReverse{false};
    std::atomic<bool> mRecallDone{false};
    float mRunStartTime = 0.0f;
    uint32_t mRunStartField = 0;
    uint32_t mRunEndField = 0;
    uint32_t mLevel;
    const char* mLevelName;
    std::atomic<uint32_t> mStartRequest{0};
    std::atomic<uint32_t> mDelayedRequest{0};
    std::atomic<const char*> mLastCause{"Rset"};
};
