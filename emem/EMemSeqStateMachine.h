// A level's sequence state machine as far as it exists now: its thirteen
// states, the current and previous state (read by the field task while a
// command resets it), the reset with its trace, and the monitor flag. The
// per-field steps come with the level's field tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>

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
    uint32_t mLevel;
    const char* mLevelName;
};
