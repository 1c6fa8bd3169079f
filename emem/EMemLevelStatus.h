// What a level keeps about the sublevels beside its vector of assigned ones:
// the pairs panels see as assigned, the level's sublevel-status list, its
// mapped sublevels, and the record levels fold their state into.
//
// The panel-facing lists (keyed list 27, the status object's registered
// list) come later; until then these hold the pairs the level's registry
// keeps in step. The mapped sublevels are an object of their own
// (EMemLevelMappedSublevels.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "emem/RegIfaces.h"
#include "emem/EMemReg.h"
#include "emem/EMemTimeKey.h"
#include "frame/runtime/SyncObjects.h"

// A (sublevel type, instance) pair as the level's lists hold it.
using CSublevelPair = std::pair<int, uint16_t>;

// The level's assigned-sublevel pairs, in the order they were added.
class CAssignedSublevelList {
public:
    // False when the pair is there already.
    bool add(int type, uint16_t instance)
    {
        const CSublevelPair pair(type, instance);
        if (std::find(mPairs.begin(), mPairs.end(), pair) != mPairs.end()) return false;
        mPairs.push_back(pair);
        return true;
    }
    void remove(int type, uint16_t instance)
    {
        mPairs.erase(std::remove(mPairs.begin(), mPairs.end(), CSublevelPair(type, instance)), mPairs.end());
    }
    void clear() { mPairs.clear(); }
    const std::vector<CSublevelPair>& pairs() const { return mPairs; }

private:
    std::vector<CSublevelPair> mPairs;
};

// The level's sublevel-status list: the sublevels definable in the level,
// under the list's own mutex. Its owner fills it; the rebuild (nothing for
// the eDPM levels) is counted until the definable list it is rebuilt from
// exists.
class CSublevelStatusObj {
public:
    CSublevelStatusObj(uint32_t levelIndex, bool edpm) : mLevelIndex(levelIndex), mEdpm(edpm), mMutex(false, nullptr)
    {
    }
    uint32_t getLevelIndex() const { return mLevelIndex; }
    CMutex& getListMutex() { return mMutex; }
    // Read and written with the list mutex held.
    std::vector<CSublevelPair>& entries() { return mEntries; }
    void setEntries(std::vector<CSublevelPair> entries)
    {
        CSyncGuard guard(mMutex, INFINITE);
        mEntries = std::move(entries);
    }
    void rebuild()
    {
        if (!mEdpm) ++mRebuilds;
    }
    uint32_t getRebuildCount() const { return mRebuilds; }

private:
    uint32_t mLevelIndex;
    bool mEdpm;
    CMutex mMutex;
    std::vector<CSublevelPair> mEntries;
    uint32_t mRebuilds = 0;
};

// The summary of a group's levels: the commanding level builds one for its
// current register, each level concerned folds its own state into it, and
// the commanding level takes the result into its parameters. Built on the
// stack; no allocation.
struct CEMemLevelStatus {
    // The time that stands for none: a record built with it and never
    // lowered by a running level carries no time.
    static constexpr float kNoTime = 100000.0f;

    CEMemLevelStatus() = default;
    CEMemLevelStatus(const uint32_t& expected, float initialTime, uint8_t sequence = 0, uint8_t effectsDissolve = 0,
                     uint8_t running = 0)
        : sequenceActive(sequence), effectsDissolveActive(effectsDissolve), effectRunning(running),
          expectedRegister(expected), earliestTime(initialTime)
    {
    }
    // ORs the states in; only a level whose effect runs can lower the
    // earliest time, and only by a whole millisecond.
    void mergeStates(uint8_t sequence, uint8_t effectsDissolve, uint8_t running, float timeCursor, bool atEnd)
    {
        sequenceActive |= sequence;
        effectsDissolveActive |= effectsDissolve;
        effectRunning |= running;
        allAtEnd = allAtEnd && atEnd;
        if (running != 0 && eMemWholeMs(timeCursor) < eMemWholeMs(earliestTime)) earliestTime = timeCursor;
    }
    // The first usable report (a user register or the working buffer)
    // fixes the common register; a later different one marks disagreement.
    void noteRegister(const uint32_t& reg)
    {
        if (reg == expectedRegister) {
            sawExpected = true;
            return;
        }
        if (commonRegister != kRegNone) {
            if (reg != commonRegister) sawDifferent = true;
            return;
        }
        if (reg >= kRegUserDefault && reg != kRegWorkingBuffer) return;
        commonRegister = reg;
    }
    // The register the commanding level shows next: its own unless every
    // level that reported a usable register agrees on another.
    const uint32_t& selectedRegister() const
    {
        if (sawExpected || commonRegister == kRegNone || sawDifferent) return expectedRegister;
        return commonRegister;
    }

    uint8_t sequenceActive = 0;
    uint8_t effectsDissolveActive = 0;
    uint8_t effectRunning = 0;
    uint32_t expectedRegister = kRegNone;
    uint32_t commonRegister = kRegNone;
    bool sawExpected = false;
    bool sawDifferent = false;
    float earliestTime = kNoTime;
    bool allAtEnd = true;
    uint32_t delegatedCount = 0;
    uint32_t undelegatedCount = 0;
    float longestDuration = 0.0f;
};
