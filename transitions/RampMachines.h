// The small machines of the main and key ramps that the program-output
// modes drive and read: the main auto-transition machine (the least the
// modes need until the ramp's own machine is built), and, from their own
// headers, preset black, the transition elements, the key priority lists,
// the key activity and key mix machines and the lever arm.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "transitions/KeyMachines.h"
#include "transitions/TransitionElements.h"
#include "transitions/TransLeverArm.h"

// The main ramp's auto-transition machine. Each input is answered by the
// current state with the next state; the caller records it through
// changeState. Until the ramp's own machine is built: auto from a resting
// state starts the transition, cut ends it at once, the end input and
// cancel bring it back in sync; other inputs keep the state.
class MainAutoSM {
public:
    enum State : uint8_t {
        kInSync,
        kOutOfSync,
        kInProcess,
        kDelayInProcess,
        kPaused,
        kEOT,
        kDelayEOT,
        kInSyncEOT,
        kInterpolate,
        kNumStates
    };

    static const char* stateName(State state)
    {
        static const char* const kNames[kNumStates] = {
            "MainRampInSyncState",  "MainRampOutOfSyncState", "MainRampInProcessState",
            "MainRampDelayInProcessState", "MainRampPausedState", "MainRampEOTState",
            "MainRampDelayEOTState", "MainRampInSyncEOTState", "MainRampInterpolateState"};
        return state < kNumStates ? kNames[state] : "?";
    }

    State getState() const { return State(mState.load(std::memory_order_relaxed)); }
    bool isAtRest() const
    {
        const State s = getState();
        return s == kInSync || s == kOutOfSync || s == kEOT || s == kInSyncEOT;
    }
    State autoTransInput(float /*rate*/) const { return isAtRest() ? kInProcess : getState(); }
    State cutInput() const { return isAtRest() ? kEOT : getState(); }
    State endInput() const { return isEndOfTransition() ? kInSync : getState(); }
    State cancelInput() const { return kInSync; }
    State interpolateInput(bool) const { return getState(); }
    // True only in "MainRampEOTState" and "MainRampInSyncEOTState".
    bool isEndOfTransition() const
    {
        const State s = getState();
        return s == kEOT || s == kInSyncEOT;
    }

    // Records the new state; traced with the label while monitored.
    void changeState(State next, const char* label)
    {
        const State old = getState();
        mState.store(next, std::memory_order_relaxed);
        if (mMonitor && old != next) {
            std::cout << "MainAutoSM: " << stateName(old) << " -> " << stateName(next) << " (" << label
                      << ") field " << mFields << std::endl;
        }
    }
    void setMonitor(bool on) { mMonitor = on; }
    bool isMonitor() const { return mMonitor; }
    // The field count shown in the trace (the ramp counts its steps).
    void countField() { ++mFields; }

private:
    std::atomic<uint8_t> mState{kInSync};
    bool mMonitor = false;
    uint32_t mFields = 0;
};

// The lever-arm smoothing period in fields, process-wide: 3 at start, set
// only to values above 1 by the partition's and the transition's console
// pages, read by every lever arm.
extern std::atomic<int32_t> gLeverArmSmoothingPeriod;
