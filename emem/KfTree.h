// Keyframes as list items, their record pools, and the keyframe tree of one
// register: a height-balanced tree ordered by time whose lookups compare
// millisecond keys (emem/EMemTimeKey.h), so that float noise within one
// millisecond never splits a keyframe in two.
//
// Keyframes and nodes come from three fixed-size record pools that grow 256
// records at a time and never shrink, so edits in the field task allocate
// only when a pool runs dry. The pools are shared by both suites' panel
// threads, "FileOps" and the field task, so each takes its own lock. Trees
// take none: their owners serialise them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emem/EMemReg.h"
#include "emem/MemoryCheck.h"
#include "nv/ListItem.h"

enum eKfPauseState : uint32_t {
    kKfPauseNone = 0,
    kKfPauseMixed = 1,
    kKfPauseOn = 2,
};

enum eKfCursorPosition : uint32_t {
    kNoKf = 0,
    kBeforeFirstKf = 1,
    kOnFirstKf = 2,
    kBetweenKfs = 3,
    kOnMiddleKf = 4,
    kOnOnlyKf = 5,
    kOnLastKf = 6,
    kAfterLastKf = 7,
};

// The millisecond key of a time as a signed 32-bit number: saturates at the
// ends, NaN counts as 0.
int32_t kfKey(float time);

// A pool of fixed-size records on a free list. Thread-safe.
class CKfRecordPool {
public:
    static constexpr uint32_t kBlockRecords = 256;
    explicit CKfRecordPool(size_t recordSize);
    // The program's pools are never destroyed; a pool of its own (a test's)
    // gives its blocks back.
    ~CKfRecordPool();
    CKfRecordPool(const CKfRecordPool&) = delete;
    CKfRecordPool& operator=(const CKfRecordPool&) = delete;

    // A record; a new block from the heap when none is free (null when the
    // heap has none).
    void* take();
    void giveBack(void* record);

    struct CFigures {
        uint32_t mFree = 0;
        uint32_t mTotal = 0;
        uint32_t mBlocks = 0;
    };
    CFigures figures() const;

private:
    struct CFreeRecord {
        CFreeRecord* mNext;
    };
    void lock() const;
    void unlock() const;
    bool grow();

    const size_t mRecordSize;
    CFreeRecord* mFree = nullptr;
    uint32_t mFreeCount = 0;
    uint32_t mTotal = 0;
    uint32_t mBlocks = 0;
    std::vector<void*> mBlockList;
    // A spin lock: it is held for a few instructions, and a waiter yields.
    mutable std::atomic<bool> mLocked{false};
};

// The three pools, made on first use and kept for the program's life.
CKfRecordPool& kfPlainPool();
CKfRecordPool& kfRegisterPool();
CKfRecordPool& kfNodePool();
// The pools' figures for the E-MEM memory accounting
// (CMemoryCheck::setPoolFiguresSource).
CEMemPoolFigures kfPoolFigures();

class CListItemRegKeyframe;

// A point on an effect's timeline (list ID 3): 5 bytes on the wire, the
// time big-endian and the pause state.
class CListItemKeyframe : public CListItem {
public:
    explicit CListItemKeyframe(float time = 0.0f, bool pause = false);
    ~CListItemKeyframe() override = default;

    static void* operator new(size_t size);
    static void operator delete(void* record);

    // Keyframe items carry nothing in from panels: the frame writes them.
    void copyFrom(const CListItem&) override {}
    CListItem* create() const override { return nullptr; }
    uint32_t getStreamSize() const override { return kStreamSize; }
    uint32_t streamDataIn(const uint8_t*, uint32_t) override { return kStreamSize; }
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;

    // The register keyframe this is, or null for a plain one.
    virtual CListItemRegKeyframe* asRegister() { return nullptr; }
    virtual const CListItemRegKeyframe* asRegister() const { return nullptr; }

    static constexpr uint32_t kStreamSize = 5;

    float mTime;
    uint32_t mPause;
    uint8_t mFlags = 0;

protected:
    // The five bytes, the length already checked.
    void writeBytes(uint8_t* destination) const;
    friend class CKfTreeNode;
};

// The keyframe of a register: its page, and its time before the level's
// forced-duration scale.
class CListItemRegKeyframe final : public CListItemKeyframe {
public:
    CListItemRegKeyframe(float time, bool pause, const CEMemReg& reg, float baseTime);
    explicit CListItemRegKeyframe(float time = 0.0f, bool pause = false) : CListItemRegKeyframe(time, pause, CEMemReg(), time) {}
    ~CListItemRegKeyframe() override = default;

    static void* operator new(size_t size);
    static void operator delete(void* record);

    CListItemRegKeyframe* asRegister() override { return this; }
    const CListItemRegKeyframe* asRegister() const override { return this; }

    CEMemReg mReg;
    float mBaseTime;
};

// A tree node (list ID 4): its keyframe, 1-based index, source mask and
// balance. 6 bytes on the wire: the keyframe's five and the source mask.
class CKfTreeNode final : public CListItem {
public:
    CKfTreeNode(CListItemKeyframe* keyframe, uint32_t sources);
    ~CKfTreeNode() override = default;

    static void* operator new(size_t size);
    static void operator delete(void* record);

    void copyFrom(const CListItem&) override {}
    CListItem* create() const override { return nullptr; }
    uint32_t getStreamSize() const override { return kStreamSize; }
    uint32_t streamDataIn(const uint8_t*, uint32_t) override { return kStreamSize; }
    uint32_t streamDataOut(uint8_t* destination, uint32_t length) override;
    // Changed when the node or its keyframe changed since the last exchange;
    // then the counter is raised by one.
    bool exchangeChangeCount(uint32_t& counter) override;

    static constexpr uint32_t kStreamSize = 6;

    CListItemKeyframe* mKeyframe;
    uint32_t mIndex = 0;
    uint32_t mSources;
    int32_t mBalance = 0;
    CKfTreeNode* mLeft = nullptr;
    CKfTreeNode* mRight = nullptr;
    uint32_t mSeenOwnCount = 0;
    uint32_t mSeenKfCount = 0;
};

// The keyframes of one register. Results 0 / -1 are found / not found.
class CKfTree {
public:
    static constexpr float kNoTime = 100000.0f;
    static constexpr float kTieStep = 0.0033333334f;

    CKfTree() = default;
    ~CKfTree() { clear(); }
    CKfTree(const CKfTree&) = delete;
    CKfTree& operator=(const CKfTree&) = delete;

    // Takes the keyframe unless its millisecond key is present ("ERROR:
    // CKfTree::add(): attempt to add a duplicate kf entry.") or its time is
    // not finite: then 0, and the caller keeps it (taken says which).
    // Otherwise the consistency check's answer.
    uint32_t add(CListItemKeyframe* keyframe, uint32_t source, bool* taken = nullptr);
    uint32_t insert(CListItemKeyframe* keyframe, bool renumber, bool* taken = nullptr);
    // True when a keyframe of the time's key was removed.
    bool remove(float time, bool renumber);
    void clear();
    uint32_t renumber();
    uint32_t renumberPages();
    void setPauseAll(bool pause);
    void setPauseAt(float time, bool pause);
    uint32_t shiftFrom(float time, float delta, float scale);
    uint32_t setAllKfDurations(float duration, float scale);
    void rescale(float scale);
    void resetToBaseTimes();
    uint32_t copyFrom(const CKfTree& source, const CEMemReg& reg);
    void assign(const CKfTree& other);
    uint32_t mergeFrom(const CKfTree& source, bool renumber, uint32_t code);
    // Separates keyframes whose times do not rise: each is raised to the
    // previous (raised) time + kTieStep. 1 when any was raised.
    uint32_t performConsistencyCheck();

    eKfCursorPosition getPosition(float time) const;
    eKfCursorPosition getPositionExact(float time) const;
    int32_t findIndexAtOrBefore(float time, uint32_t& index) const;
    int32_t findIndexAtOrBeforeExact(float time, uint32_t& index) const;
    int32_t findAtOrBefore(float time, CListItemKeyframe*& keyframe) const;
    int32_t findAtOrBeforeWithIndex(float time, CListItemKeyframe*& keyframe, uint32_t& index) const;
    // The keyframe at or before the time and the next one; both touched.
    int32_t findBracket(float time, CListItemKeyframe*& atOrBefore, CListItemKeyframe*& next) const;
    int32_t findBracketExact(float time, CListItemKeyframe*& atOrBefore, CListItemKeyframe*& next) const;
    int32_t getTimeAt(int32_t index, float& time) const;
    int32_t getKeyframeAt(uint32_t index, CListItemKeyframe*& keyframe) const;
    int32_t getFirst(CListItemKeyframe*& keyframe, uint32_t& index) const;
    int32_t getLast(CListItemKeyframe*& keyframe, uint32_t& index) const;
    CKfTreeNode* findFirstAt(float time) const;
    bool findLastAt(float time, CListItemKeyframe*& keyframe, uint32_t& index) const;
    void collect(std::vector<CListItemKeyframe*>& out) const;

    // The node of the key (null when absent), by index, and the ends.
    CKfTreeNode* findNode(int32_t key) const;
    CKfTreeNode* nodeAt(uint32_t index) const;
    CKfTreeNode* firstNode() const;
    CKfTreeNode* lastNode() const;
    // The node at or before the time and the next later one, by exact
    // floats or by keys, touching nothing.
    void bracketNodes(float time, bool exact, CKfTreeNode*& atOrBefore, CKfTreeNode*& next) const;

    CKfTreeNode* getRoot() const { return mRoot; }
    bool isEmpty() const { return mRoot == nullptr; }
    // Whether the tree holds a keyframe, for a reader that does not hold the
    // owner's lock: the field asks every level's empty projection each
    // field, and an empty tree answers nothing else.
    bool hasNodes() const { return mHasNodes.load(std::memory_order_acquire); }

    float mLastDuration = 1.0f;
    float mEarliestStart = kNoTime;

private:
    // After every step that can change the root.
    void noteRoot() { mHasNodes.store(mRoot != nullptr, std::memory_order_release); }

    CKfTreeNode* mRoot = nullptr;
    std::atomic<bool> mHasNodes{false};
};
