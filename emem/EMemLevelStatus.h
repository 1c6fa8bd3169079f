// What a level keeps about the sublevels beside its vector of assigned ones:
// the assigned-sublevel list (27) and the definable-sublevel status table
// with its list (29) that panels read, the one state machine per suite that
// applies a change of definition to every level's table, and the record
// levels fold their state into. The mapped sublevels are an object of their
// own (EMemLevelMappedSublevels.h).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/KeyedListObj.h"
#include "emem/RegIfaces.h"
#include "emem/EMemReg.h"
#include "emem/EMemTimeKey.h"
#include "frame/runtime/SyncObjects.h"

class CListItemDefinableSublevel;

// A (sublevel type, instance) pair as the level's lists hold it.
using CSublevelPair = std::pair<int, uint16_t>;

// A list the level alone writes: panels read it, and their list messages
// are refused.
class CLevelWrittenList : public CKeyedListObj {
public:
    using CKeyedListObj::CKeyedListObj;
    bool panelWritable() const override { return false; }
};

// The status of a definable sublevel in one level's table.
enum class eDefinableStatus : int32_t {
    kDefinedDelegated = 0,
    kDefinedUndelegated = 1,
    kDefinedInOther = 2,
    kDefinable = 3,
    kUndefinable = 4,
};

// The owner level that stands for none: a definition into it frees the
// sublevel.
constexpr uint32_t kNoOwnerLevel = 32;

// The level's assigned sublevels as panels read them: keyed list 27, number
// 1, under the list's own mutex.
class CAssignedSublevelList {
public:
    explicit CAssignedSublevelList(const CDeviceID& did);
    // False when the pair is there already.
    bool add(int type, uint16_t instance);
    // True when it was there.
    bool remove(int type, uint16_t instance);
    bool contains(int type, uint16_t instance);
    void clear();
    // The pairs in list order.
    std::vector<CSublevelPair> pairs();
    // "-Assigned Sublevel List" and one line per item.
    std::string printAssigned();
    CKeyedListObj& getList() { return mList; }

private:
    CListItem* findLocked(int type, uint16_t instance);
    CLevelWrittenList mList;
};

// One definable sublevel in one level's table; "Undefinable" at first.
class CEMemSublevelStatus {
public:
    CEMemSublevelStatus(uint32_t levelId, uint32_t type, uint16_t instance)
        : mLevelId(levelId), mType(type), mInstance(instance)
    {
    }
    virtual ~CEMemSublevelStatus() = default;

    // Owned by this table's level: delegated or not; by no level (32):
    // definable; by another level: defined in other.
    int32_t define(uint32_t ownerLevel, bool delegated);
    void setDefinable() { mStatus.store(int32_t(eDefinableStatus::kDefinable), std::memory_order_relaxed); }
    void setUndefinable() { mStatus.store(int32_t(eDefinableStatus::kUndefinable), std::memory_order_relaxed); }
    // Only a definition in this level turns.
    void delegate();
    void undelegate();
    // Type name, instance and status name.
    bool describe(std::string& out) const;
    static const char* statusName(int32_t status);

    uint32_t getLevelId() const { return mLevelId; }
    uint32_t getSublevelType() const { return mType; }
    uint16_t getInstance() const { return mInstance; }
    int32_t getStatus() const { return mStatus.load(std::memory_order_relaxed); }

private:
    uint32_t mLevelId;
    uint32_t mType;
    uint16_t mInstance;
    // Unlocked: written on the command paths, read by the console pages.
    std::atomic<int32_t> mStatus{int32_t(eDefinableStatus::kUndefinable)};
};

// The level's definable-sublevel list that panels read: keyed list 29,
// number 1. Every operation runs under the list's own mutex (recursive).
class CDefinableSublevelList {
public:
    explicit CDefinableSublevelList(const CDeviceID& did);
    virtual ~CDefinableSublevelList() = default;
    void lock();
    void unlock();
    void clear();
    void add(uint32_t type, uint16_t instance, int32_t status);
    bool contains(uint32_t type, uint16_t instance);
    void addIfAbsent(uint32_t type, uint16_t instance, int32_t status);
    // The item of the pair and its position, or null.
    CListItemDefinableSublevel* find(uint32_t type, uint16_t instance, int* index = nullptr);
    // The pairs in list order.
    std::vector<CSublevelPair> pairs();
    CKeyedListObj& getList() { return mList; }
    const CKeyedListObj& getList() const { return mList; }

private:
    CLevelWrittenList mList;
};

// One level's view of the 166 definable sublevels: a status each and the
// definable list, which holds every pair whose status is not
// "Undefinable". The per-level operations are what the suite's state
// machine broadcasts; each answers false and changes nothing for a pair
// without an item.
class CEMemLevelSublevelStatus {
public:
    static constexpr int kItemCount = 166;

    CEMemLevelSublevelStatus(uint32_t levelId, const CDeviceID& did);
    virtual ~CEMemLevelSublevelStatus() = default;

    uint32_t getLevelId() const { return mLevelId; }
    CDefinableSublevelList& getDefinableList() { return mDefinable; }

    CEMemSublevelStatus* getSublevelStatus(uint32_t type, uint16_t instance);
    // In flat order; type 255 and null outside 0 to 165.
    CEMemSublevelStatus* itemAt(int index, uint32_t& type, uint16_t& instance);

    bool makeDefinable(uint32_t type, uint16_t instance);
    bool setUndefinableQuiet(uint32_t type, uint16_t instance);
    bool sublevelDefinableWO(uint32_t type, uint16_t instance);
    // Nothing for the eDPM levels (5 and 30).
    bool rebuildList();
    bool define(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated);
    bool defineIfDefinable(uint32_t ownerLevel, uint32_t type, uint16_t instance);
    bool defineQuiet(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated);
    bool makeDefinableForLevel(uint32_t level, uint32_t type, uint16_t instance);
    bool delegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance);
    bool undelegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance);
    // The pair's list item follows the status (status 4 removes it); the
    // list's change count rises by one.
    bool updateList(int32_t status, uint32_t type, uint16_t instance);

    uint32_t definableListId() const;
    // The console texts of the level's test page.
    std::string printStatusObjects();
    std::string printDefinableList();
    std::string describeDefinable(uint32_t type, uint16_t instance);

private:
    uint32_t mLevelId;
    CDefinableSublevelList mDefinable;
    std::vector<std::unique_ptr<CEMemSublevelStatus>> mItems;
};

// The suite's definable-sublevel state: the status tables of its 31
// levels, by level identifier. Each broadcast runs its per-level operation
// on every registered table, level 0 to 30, and answers the last table's
// answer (false when none is registered). The levels own their tables and
// take them out again when they go.
class CDefEMemSublevelsStateMachine {
public:
    static constexpr uint32_t kLevels = 31;

    CDefEMemSublevelsStateMachine() { mLevelStatus.fill(nullptr); }
    virtual ~CDefEMemSublevelsStateMachine() = default;

    // False, with a line on the console, for a level of 31 or more.
    bool addLevelStatusObj(CEMemLevelSublevelStatus* table);
    void removeLevelStatusObj(const CEMemLevelSublevelStatus* table);
    CEMemLevelSublevelStatus* getLevelStatus(uint32_t level) const
    {
        return level < kLevels ? mLevelStatus[level] : nullptr;
    }
    // Undefinable for a level without a table or a pair without an item.
    eDefinableStatus getStatus(uint32_t level, uint32_t type, uint16_t instance) const;

    bool makeDefinable(uint32_t type, uint16_t instance);
    bool setUndefinableQuiet(uint32_t type, uint16_t instance);
    bool sublevelDefinableWO(uint32_t type, uint16_t instance);
    bool rebuildLists();
    bool define(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated);
    bool defineIfDefinable(uint32_t ownerLevel, uint32_t type, uint16_t instance);
    bool defineQuiet(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated);
    bool makeDefinableForLevel(uint32_t level, uint32_t type, uint16_t instance);
    bool delegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance);
    bool undelegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance);

private:
    template <typename Op>
    bool broadcast(Op&& op);
    std::array<CEMemLevelSublevelStatus*, kLevels> mLevelStatus;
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
