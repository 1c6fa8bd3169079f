// A level's sequence state machine: thirteen state objects that answer the
// level's events (recall, the working-buffer commands, run, rewind, pause,
// the cancels, the end of an effect) and, once per field, its tick: the
// wait for the switching field, the effects dissolve into the recalled
// register, the run along the timeline and the chaining of a sequence's
// registers. The machine calls its owner back for the register's settings,
// the time cursor and the dissolve, and to publish its state.
//
// Events come on command threads and the tick on the field task, without a
// lock: each field is atomic, so a reader sees a value that was written.
// Field counts compare through their signed difference, so that a dissolve,
// run or delay that straddles the count's wrap ends when it should.
#pragma once

#include <atomic>
#include <cstdint>

#include "emem/EMemReg.h"

// What the machine asks of its level.
class CEMemSeqOwner {
public:
    virtual ~CEMemSeqOwner() = default;
    // "Disolve_Rate" of the register in fields, rounded half away from 0.
    virtual int32_t dissolveFields(const CEMemReg& reg) = 0;
    virtual float dissolveSeconds(const CEMemReg& reg) = 0;
    virtual CEMemReg currentRegister() = 0;
    virtual float timeCursor() = 0;
    virtual void setTimeCursor(float seconds) = 0;
    // Whether switching may happen in this field; invert: the opposite one.
    virtual bool isSwitchingField(bool invert) = 0;
    // The recall that started this asked for a sequence.
    virtual bool isSequenceOn() = 0;
    // "Efx_Disolve_On" of the register, or the recall asked for a dissolve.
    virtual bool hasEffectsDissolve(const CEMemReg& reg) = 0;
    virtual void recallCurrentRegister() = 0;
    virtual bool autoRun() = 0;
    // A sequence is on, a next register exists and "Seq_Delay" is not 0.
    virtual bool hasSequenceDelay() = 0;
    virtual bool hasPauseRecord() = 0;
    virtual bool stopAtNextKeyframe() = 0;
    virtual uint32_t currentKeyframe() = 0;
    virtual uint32_t lastKeyframe() = 0;
    virtual int32_t sequenceDelayFields() = 0;
    // A sequence is on and "Seq_Next_Register" is not 1023.
    virtual bool hasNextSequenceRegister() = 0;
    // Makes the next register the one to recall and wakes the recall task.
    virtual void requestNextSequenceRecall() = 0;
    // The end time of the level's effect in seconds.
    virtual float effectDuration() = 0;
    virtual float keyframeTimeAtCursor() = 0;
    virtual float nextKeyframeTime() = 0;
    virtual void setDissolveChanged(bool changed) = 0;
    virtual void setDissolveStarted(bool started) = 0;
    virtual void setDissolveFinished(bool finished) = 0;
    // 0 at the start of the effects dissolve, 1 at its end.
    virtual void setDissolvePosition(float position) = 0;
    virtual void publishSequenceState(int32_t unused) = 0;
};

// The owner of a machine that is only ever reset: it answers nothing and
// publishes nowhere.
class CEMemSeqResetOnlyOwner final : public CEMemSeqOwner {
public:
    int32_t dissolveFields(const CEMemReg&) override { return 0; }
    float dissolveSeconds(const CEMemReg&) override { return 0.0f; }
    CEMemReg currentRegister() override { return CEMemReg(); }
    float timeCursor() override { return 0.0f; }
    void setTimeCursor(float) override {}
    bool isSwitchingField(bool) override { return false; }
    bool isSequenceOn() override { return false; }
    bool hasEffectsDissolve(const CEMemReg&) override { return false; }
    void recallCurrentRegister() override {}
    bool autoRun() override { return false; }
    bool hasSequenceDelay() override { return false; }
    bool hasPauseRecord() override { return false; }
    bool stopAtNextKeyframe() override { return false; }
    uint32_t currentKeyframe() override { return 0; }
    uint32_t lastKeyframe() override { return 0; }
    int32_t sequenceDelayFields() override { return 0; }
    bool hasNextSequenceRegister() override { return false; }
    void requestNextSequenceRecall() override {}
    float effectDuration() override { return 0.0f; }
    float keyframeTimeAtCursor() override { return 0.0f; }
    float nextKeyframeTime() override { return 0.0f; }
    void setDissolveChanged(bool) override {}
    void setDissolveStarted(bool) override {}
    void setDissolveFinished(bool) override {}
    void setDissolvePosition(float) override {}
    void publishSequenceState(int32_t) override {}
};

// The field count and the field rate the machine runs on: the field
// interrupt's and the frame's, unless a test gives its own.
class CEMemSeqClock {
public:
    virtual ~CEMemSeqClock() = default;
    virtual uint32_t now() const;
    virtual uint32_t rate() const;
    static const CEMemSeqClock& frame();
};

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

class CEMemSeqStateMachine;

// One state: each event answers the state that follows.
class CEMemSeqState {
public:
    CEMemSeqState(CEMemSeqStateMachine& machine, uint32_t number) : mMachine(machine), mNumber(number) {}
    virtual ~CEMemSeqState() = default;
    virtual CEMemSeqState* recall(bool reverse);
    virtual CEMemSeqState* clearWorkingBuffer();
    virtual CEMemSeqState* restoreWorkingBuffer();
    virtual CEMemSeqState* tick(bool* jumped, bool* runStarted);
    virtual CEMemSeqState* pause();
    virtual CEMemSeqState* cancelSequence();
    virtual CEMemSeqState* cancelDissolve();
    virtual CEMemSeqState* cancelRun();
    virtual CEMemSeqState* runEffect(bool reverse);
    virtual CEMemSeqState* rewindEffect(bool reverse);
    virtual CEMemSeqState* resetEndOfEffect();
    virtual bool isRunning() const;
    uint32_t number() const { return mNumber; }

    CEMemSeqState(const CEMemSeqState&) = delete;
    CEMemSeqState& operator=(const CEMemSeqState&) = delete;

protected:
    CEMemSeqStateMachine& mMachine;
    uint32_t mNumber;
};

class CEMemSeqStateMachine {
public:
    static constexpr int32_t kMasterLevel = 32;

    CEMemSeqStateMachine(CEMemSeqOwner* owner, int32_t levelId);
    ~CEMemSeqStateMachine();

    static const char* stateName(eSeqState state);
    static const char* stateName(uint32_t number);

    // ---- the events: each traced and published ----
    void recall(bool reverse);
    void clearWorkingBuffer();
    void restoreWorkingBuffer();
    // One per field. jumped: the cursor jumped (a rewind, or the wrap at
    // the start of a manual run); runStarted: a run of the recalled
    // register started. Neither is cleared here.
    void tick(bool& jumped, bool& runStarted);
    void pause();
    void cancelSequence();
    void cancelDissolve();
    void cancelRun();
    void runEffect(bool reverse);
    void rewindEffect(bool reverse);
    void resetEndOfEffect();
    // Abandons whatever is in progress: cleared, "Seq Idle", traced "Rset".
    void reset();

    eSeqState getState() const { return eSeqState(current()->number()); }
    bool isRunning() const { return current()->isRunning(); }
    // False in states 1 to 4: a deferred start has not happened yet.
    bool isOutsideStartDelays() const;
    bool isSequenceActive() const { return mSequenceActive.load(std::memory_order_relaxed); }
    bool isSequenceCancelled() const { return mSequenceCancelled.load(std::memory_order_relaxed); }
    bool isReverse() const { return mReverse.load(std::memory_order_relaxed); }
    // What the owner is to do after the event just handled: 0 nothing, 1
    // apply the new cursor or dissolve position, 2 the register "Seq Start"
    // examined has no effects dissolve, 3 clear the working buffer now, 4
    // restore it now. The owner sets it back to 0.
    uint32_t getAction() const { return mAction.load(std::memory_order_relaxed); }
    void setAction(uint32_t action) { mAction.store(action, std::memory_order_relaxed); }
    bool isRecallDone() const { return mRecallDone.load(std::memory_order_relaxed); }
    void setRecallDone(bool done) { mRecallDone.store(done, std::memory_order_relaxed); }
    bool isMonitorOn() const { return mMonitor.load(std::memory_order_relaxed); }
    void setMonitor(bool on) { mMonitor.store(on, std::memory_order_relaxed); }
    int32_t getLevelId() const { return mLevelId; }
    // The cause of the last event ("Rset", "Recall", "Tick", ...) and the
    // state it left.
    const char* getLastCause() const { return mLastCause.load(std::memory_order_relaxed); }
    eSeqState getPrevious() const { return eSeqState(mPrevious.load(std::memory_order_relaxed)); }
    uint32_t getDelayEndField() const { return mDelayEndField.load(std::memory_order_relaxed); }
    uint32_t getStartField() const { return mStartField.load(std::memory_order_relaxed); }
    uint32_t getDissolveTerminator() const { return mDissolveTerminator.load(std::memory_order_relaxed); }
    // The two lines of the last manual run's end.
    void printLastRun() const;

    void setClock(const CEMemSeqClock* clock) { mClock = clock != nullptr ? clock : &CEMemSeqClock::frame(); }
    // Places the machine in a state without an event (tests and
    // benchmarks that start from one), with the window of a run or
    // dissolve from start to end field at the start time.
    void enter(eSeqState state);
    void setWindow(uint32_t startField, uint32_t endField, float startTime);

    CEMemSeqStateMachine(const CEMemSeqStateMachine&) = delete;
    CEMemSeqStateMachine& operator=(const CEMemSeqStateMachine&) = delete;

private:
    friend class CEMemSeqState;
    friend class CSeqIdle;
    friend class CSeqDelay;
    friend class CSeqDelayRunEff;
    friend class CSeqDelayRunEMem;
    friend class CSeqStart;
    friend class CSeqEffDis;
    friend class CSeqRunEff;
    friend class CSeqSeqDelay;
    friend class CSeqEndOfEffect;
    friend class CSeqManEffRun;
    friend class CSeqRecallReg;
    friend class CSeqPause;
    friend class CSeqRewind;

    CEMemSeqState* current() const { return mCurrent.load(std::memory_order_relaxed); }
    CEMemSeqState* state(eSeqState s) const { return mStates[size_t(s)]; }
    template <typename Event>
    void deliver(const char* cause, Event&& event);
    void traceTransition(const char* cause, uint32_t oldNumber, const CEMemSeqState* newState) const;

    // ---- the steps the states share ----
    uint32_t now() const { return mClock->now(); }
    uint32_t rate() const;
    // The settle time in fields: 0.1 s at the field rate.
    int32_t settleFields() const;
    void clear();
    CEMemSeqState* toIdle();
    void startRun(bool directional);
    // Steps 2b to 2d of "Seq Start": the delay, the next register, or the
    // end; fallback when neither applies.
    CEMemSeqState* continueSequence(bool* jumped, bool* runStarted, eSeqState fallback);
    CEMemSeqState* requestNext(bool* jumped, bool* runStarted);

    CEMemSeqState* mStates[size_t(eSeqState::kStateCount)] = {};
    CEMemSeqOwner* mOwner;
    const CEMemSeqClock* mClock;
    std::atomic<uint32_t> mDelayEndField{0};
    std::atomic<uint32_t> mStartField{0};
    std::atomic<uint32_t> mDissolveTerminator{0};
    std::atomic<uint32_t> mLastFieldCount{0};
    std::atomic<float> mStartTime{0.0f};
    std::atomic<bool> mReverse{false};
    std::atomic<bool> mSequenceActive{false};
    std::atomic<bool> mSequenceCancelled{false};
    std::atomic<bool> mCursorJumped{false};
    std::atomic<uint32_t> mPendingAction{0};
    std::atomic<uint32_t> mAction{0};
    std::atomic<bool> mRecallDone{false};
    std::atomic<bool> mRecallRequested{false};
    std::atomic<CEMemSeqState*> mCurrent{nullptr};
    int32_t mLevelId;
    std::atomic<bool> mMonitor{false};
    std::atomic<const char*> mLastCause{"Rset"};
    std::atomic<uint32_t> mPrevious{0};
};
