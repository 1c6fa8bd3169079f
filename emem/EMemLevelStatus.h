// What a level keeps about the sublevels beside its vector of assigned ones:
// the pairs panels see as assigned, the level's sublevel-status list, its
// mapped sublevels, and the record levels add their state to.
//
// The panel-facing lists (keyed list 27, the status object's registered
// list) and the mapped sublevels' own storage come with their issues; until
// then these hold the pairs and the marks the level's registry keeps in step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "emem/RegIfaces.h"
#include "emem/EMemReg.h"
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

// The level's mapped sublevels: which pairs are mapped to the level and
// the registers they leave empty. They keep no register values yet: the
// level's register operations reach them (counted per operation) and
// change nothing, and every register reads as empty.
class CEMemLevelMappedSublevels : public CRegOpsIface {
public:
    enum eOp { kRecallFromRequest, kLearn, kRecall, kCopy, kSwap, kSwapCurrent, kWorkingBuffer, kOpCount };

    bool isMapped(int type, uint16_t instance) const { return mMapped.count({type, instance}) != 0; }
    // True when the pair's mark changed.
    bool setMapped(int type, uint16_t instance, bool mapped)
    {
        return mapped ? mMapped.insert({type, instance}).second : mMapped.erase({type, instance}) != 0;
    }
    const CBitset<kRegCount>& getEmptyRegisters() const { return mEmpty; }
    CBitset<kRegCount>& getEmptyRegisters() { return mEmpty; }

    void recallFromRequest(const CEMemRecallRequest&) override { ++mOps[kRecallFromRequest]; }
    void learnRegister(const CEMemLearnRequest&) override { ++mOps[kLearn]; }
    void recallRegister(const CEMemReg&) override { ++mOps[kRecall]; }
    void copyRegister(const CEMemReg&, const CEMemReg&) override { ++mOps[kCopy]; }
    void swapWithUserDefault(const CEMemReg&) override { ++mOps[kSwap]; }
    void swapCurrentWithUserDefault() override { ++mOps[kSwapCurrent]; }
    void workingBuffer(int) override { ++mOps[kWorkingBuffer]; }
    uint32_t getOpCount(eOp op) const { return mOps[op]; }

private:
    std::set<CSublevelPair> mMapped;
    CBitset<kRegCount> mEmpty;
    uint32_t mOps[kOpCount] = {};
};

// The record levels add their state to (the master E-MEM level, the
// master's run effect): the last level's states and register, the counts of
// delegated and undelegated levels and the greatest end time of the
// delegated ones.
struct CLevelStatusRecord {
    void set(bool sequenceState, bool effDisState, bool effectRunState, float timeCursor, bool atEnd)
    {
        mSequenceState = sequenceState;
        mEffDisState = effDisState;
        mEffectRunState = effectRunState;
        mTimeCursor = timeCursor;
        mAtEnd = atEnd;
    }
    void setRegister(uint32_t reg) { mRegister = reg; }

    bool mSequenceState = false;
    bool mEffDisState = false;
    bool mEffectRunState = false;
    float mTimeCursor = 0.0f;
    bool mAtEnd = true;
    uint32_t mRegister = kRegNone;
    uint32_t mDelegated = 0;
    uint32_t mUndelegated = 0;
    float mMaxEndTime = 0.0f;
};
