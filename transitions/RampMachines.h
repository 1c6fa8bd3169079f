// The small machines of the main and key ramps that the program-output
// modes drive and read: the main auto-transition machine, preset black,
// the transition elements, the key priority lists, the key activity and
// key mix machines and the lever arm's ramp status. The values panels
// read are parameters; the machines' own transition tables are the least
// the modes need until the ramps' own behaviour is built.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"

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

// Preset black: Off (0), Armed (1), Black (3), published as kPIDPstBlkState.
class CPstblkShared {
public:
    static constexpr int16_t kPstBlkOff = 0, kPstBlkArmed = 1, kPstBlkBlack = 3;

    CPstblkShared() : mState(kPIDPstBlkState, true, kPstBlkOff, 0, 3) {}

    // Off -> Armed only when allowed; Armed and Black -> Off.
    void buttonInput(bool allowed)
    {
        const int16_t s = mState.get();
        if (s == kPstBlkOff) {
            if (allowed) mState.set(kPstBlkArmed);
        } else {
            mState.set(kPstBlkOff);
        }
    }
    // Armed -> Black; Black -> Off, or Armed again when the repeat count is 0.
    void endOfTransitionInput()
    {
        const int16_t s = mState.get();
        if (s == kPstBlkArmed) {
            mState.set(kPstBlkBlack);
        } else if (s == kPstBlkBlack) {
            mState.set(mRepeatCount.load(std::memory_order_relaxed) != 0 ? kPstBlkOff : kPstBlkArmed);
        }
    }
    int16_t getState() const { return mState.get(); }
    bool isArmed() const { return mState.get() == kPstBlkArmed; }
    bool isBlack() const { return mState.get() == kPstBlkBlack; }
    bool isOff() const { return mState.get() == kPstBlkOff; }
    CParamState& getStateParam() { return mState; }
    void setRepeatCount(uint16_t count) { mRepeatCount.store(count, std::memory_order_relaxed); }

private:
    CParamState mState;
    std::atomic<uint16_t> mRepeatCount{1};
};

// The kPIDTransitionElements word: bit 0 background, bits 1-4 keys 1-4,
// bit 5 key priority, bits 7 and 8 keys 5 and 6; masked questions AND the
// word with the recall mask.
class CMETransitionElements {
public:
    static constexpr uint16_t kBkgdBit = 1u << 0, kKeyPriorityBit = 1u << 5;

    CMETransitionElements() : mWord(kPIDTransitionElements, false, kBkgdBit, 0, 0x1FF) {}

    // The bit of key k (0-5); 0 for any other key.
    static uint16_t keyBit(uint32_t k)
    {
        if (k < 4) return uint16_t(1u << (k + 1));
        if (k < 6) return uint16_t(1u << (k + 3));
        return 0;
    }
    uint16_t getWord(bool masked = false) const
    {
        const uint16_t word = mWord.get();
        return masked ? uint16_t(word & mRecallMask.load(std::memory_order_relaxed)) : word;
    }
    bool isBkgdInTransition(bool masked = false) const { return (getWord(masked) & kBkgdBit) != 0; }
    bool isKeyInTransition(uint32_t k, bool masked = false) const { return (getWord(masked) & keyBit(k)) != 0; }
    bool isKeyPriorityChange(bool masked = false) const { return (getWord(masked) & kKeyPriorityBit) != 0; }
    // The background bit of a word as a register stored it.
    bool isBkgdInStoredElements(uint16_t stored, bool masked) const
    {
        const uint16_t word = masked ? uint16_t(stored & mRecallMask.load(std::memory_order_relaxed)) : stored;
        return (word & kBkgdBit) != 0;
    }

    CParamUInt16& getParam() { return mWord; }
    void setWord(uint16_t word) { mWord.set(word); }
    void setRecallMask(uint16_t mask) { mRecallMask.store(mask, std::memory_order_relaxed); }
    uint16_t getRecallMask() const { return mRecallMask.load(std::memory_order_relaxed); }

private:
    CParamUInt16 mWord;
    std::atomic<uint16_t> mRecallMask{0x1FF};
};

// A key priority list: six 4-bit fields, field i the key at layer i.
class CPriorityKeyList {
public:
    static constexpr uint32_t kNumLayers = 6;
    // getLayer's answer for a key the list does not hold.
    static constexpr uint32_t kNotFound = kNumLayers;
    static constexpr uint32_t kIdentity = 0x543210;

    explicit CPriorityKeyList(uint16_t pid) : mWord(pid, false, kIdentity, 0, 0xFFFFFF) {}

    uint32_t getWord() const { return mWord.get(); }
    void setWord(uint32_t word) { mWord.set(word); }
    CParamUInt32& getParam() { return mWord; }
    // The key (field value, as stored: may exceed 5) at layer i.
    static uint32_t keyAt(uint32_t word, uint32_t layer) { return (word >> (4 * layer)) & 15u; }
    // The layer holding the key; kNotFound (reported) when none does.
    uint32_t getLayer(uint32_t key) const
    {
        const uint32_t word = getWord();
        for (uint32_t i = 0; i < kNumLayers; ++i)
            if (keyAt(word, i) == key) return i;
        std::cout << "CPriorityKeyList::getLayer: key could not be found in position list!" << std::endl;
        return kNotFound;
    }

private:
    CParamUInt32 mWord;
};

// The key-activity machine (kPIDKeyActiveState): 0 off, 1 selected for the
// next transition, 2 transitioning. Inputs that do not apply keep the state.
class CKeyActivitySM {
public:
    static constexpr int16_t kMEKeyActTypeOff = 0, kSelected = 1, kTransitioning = 2;

    CKeyActivitySM() : mState(kPIDKeyActiveState, true, kMEKeyActTypeOff, 0, 2) {}

    void select() { move(kMEKeyActTypeOff, kSelected); }
    void startMixing() { move(kMEKeyActTypeOff, kTransitioning); }
    void deselect()
    {
        if (mState.get() != kMEKeyActTypeOff) mState.set(kMEKeyActTypeOff);
    }
    void endInput1() { move(kTransitioning, kSelected); }
    void endInput2() { move(kTransitioning, kSelected); }
    int16_t get() const { return mState.get(); }
    void set(int16_t state) { mState.set(state); }
    CParamState& getParam() { return mState; }

private:
    void move(int16_t from, int16_t to)
    {
        if (mState.get() == from) mState.set(to);
    }
    CParamState mState;
};

// The key-mix machine; every state but idle counts as mixing.
class CKeyMixShared {
public:
    enum State : uint8_t { kIdle, kDelayInProcess, kInProcess, kEOT, kNumStates };

    static const char* stateName(State state)
    {
        static const char* const kNames[kNumStates] = {"KeyMixIdleState", "KeyMixDelayInProcessState",
                                                       "KeyMixInProcessState", "KeyMixEOTState"};
        return state < kNumStates ? kNames[state] : "?";
    }
    State getState() const { return State(mState.load(std::memory_order_relaxed)); }
    bool isMixing() const { return getState() != kIdle; }
    // The end input: back to idle, traced with the label while monitored.
    void endInput(const char* label) { changeState(kIdle, label); }
    void changeState(State next, const char* label)
    {
        const State old = getState();
        mState.store(next, std::memory_order_relaxed);
        if (mMonitor && old != next)
            std::cout << "CKeyMixShared: " << stateName(old) << " -> " << stateName(next) << " (" << label << ")"
                      << std::endl;
    }
    void setMonitor(bool on) { mMonitor = on; }

private:
    std::atomic<uint8_t> mState{kIdle};
    bool mMonitor = false;
};

// The lever-arm smoothing period in fields, process-wide: 3 at start, set
// only to values above 1 by the partition's and the transition's console
// pages, read by every lever arm.
extern std::atomic<int32_t> gLeverArmSmoothingPeriod;

// The lever arm as far as the main ramp's inputs reach it: its
// kPIDMainRampStatus follows the ramp value after each input.
class CLeverArmParam {
public:
    CLeverArmParam() : mStatus(kPIDMainRampStatus, true, 0.0f, 0.0f, 1.0f) {}

    void updateRampStatus(float mainRampValue)
    {
        mStatus.set(mainRampValue);
        mUpdates.fetch_add(1, std::memory_order_relaxed);
    }
    float getRampStatus() const { return mStatus.get(); }
    uint32_t getUpdateCount() const { return mUpdates.load(std::memory_order_relaxed); }

private:
    CParamFloat mStatus;
    std::atomic<uint32_t> mUpdates{0};
};
