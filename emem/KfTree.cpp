/*
 * Keeps keyframes ordered by time in a height-balanced tree whose nodes, like the keyframes, come
 * from locked record pools. Nodes are placed by exact time, while add and remove identify a
 * keyframe by its whole-millisecond key. Once add reports a keyframe as taken, the tree owns it
 * and frees it with its node. Lookups by index depend on renumber having run since the last
 * insertion or removal. shiftFrom, setAllKfDurations and mergeFrom alter times in place and end
 * with performConsistencyCheck, which raises times that fail to ascend instead of moving nodes.
 */
#include "emem/KfTree.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <thread>

#include "emem/EMemTimeKey.h"
#include "nv/BufferWriters.h"

#include "platform/sanitizers.h"
#ifdef FRAME_ASAN_BUILD
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under AddressSanitizer a free record is poisoned but for its free-list
// link, so a reader still walking a released keyframe or node is caught as
// it would be after a delete.
void poisonFree(void* record, size_t size)
{
#ifdef FRAME_ASAN_BUILD
    ASAN_POISON_MEMORY_REGION(static_cast<unsigned char*>(record) + sizeof(void*), size - sizeof(void*));
#else
    (void)record;
    (void)size;
#endif
}

void unpoison(void* record, size_t size)
{
#ifdef FRAME_ASAN_BUILD
    ASAN_UNPOISON_MEMORY_REGION(record, size);
#else
    (void)record;
    (void)size;
#endif
}

void printLine(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Rounds up to the strictest fundamental alignment, so that each record in a block is aligned.
// With an alignment of 16, a size of 40 gives (40 + 15) / 16 = 3, and 3 * 16 = 48.
constexpr size_t roundedRecord(size_t size)
{
    const size_t align = alignof(std::max_align_t);
    return (size + align - 1) / align * align;
}

}  // namespace

// The key by which two times count as the same place: whole milliseconds, held at the int32_t
// limits. Anything beyond 2147483647 ms shares the top key instead of wrapping round to a negative
// one.
int32_t kfKey(float time)
{
    const int64_t ms = eMemWholeMs(time);
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

// ---- pools ----

CKfRecordPool::CKfRecordPool(size_t recordSize)
    : mRecordSize(roundedRecord(recordSize < sizeof(CFreeRecord) ? sizeof(CFreeRecord) : recordSize))
{
}

CKfRecordPool::~CKfRecordPool()
{
    for (void* block : mBlockList) {
        unpoison(block, mRecordSize * kBlockRecords);
        ::operator delete(block);
    }
}

void CKfRecordPool::lock() const
{
    while (mLocked.exchange(true, std::memory_order_acquire)) {
        while (mLocked.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
}

void CKfRecordPool::unlock() const { mLocked.store(false, std::memory_order_release); }

// Runs with the pool locked, as take calls it. Returns false when no memory is left, with the free
// list and the figures unchanged.
bool CKfRecordPool::grow()
{
    // Blocks are never given back: records live for the program.
    auto* block = static_cast<unsigned char*>(::operator new(mRecordSize * kBlockRecords, std::nothrow));
    if (block == nullptr) return false;
    mBlockList.push_back(block);
    // Records are linked from the last to the first, so a new block is handed out in rising
    // address order.
    for (uint32_t i = kBlockRecords; i-- > 0;) {
        auto* record = reinterpret_cast<CFreeRecord*>(block + i * mRecordSize);
        record->mNext = mFree;
        mFree = record;
        poisonFree(record, mRecordSize);
    }
    mFreeCount += kBlockRecords;
    mTotal += kBlockRecords;
    ++mBlocks;
    return true;
}

void* CKfRecordPool::take()
{
    lock();
    if (mFree == nullptr && !grow()) {
        unlock();
        return nullptr;
    }
    CFreeRecord* record = mFree;
    mFree = record->mNext;
    --mFreeCount;
    unlock();
    unpoison(record, mRecordSize);
    return record;
}

void CKfRecordPool::giveBack(void* record)
{
    if (record == nullptr) return;
    auto* free = static_cast<CFreeRecord*>(record);
    // Poisoned before it is linked in: once it is on the list another thread could take it, and
    // poisoning it then would hit a live record.
    poisonFree(record, mRecordSize);
    lock();
    free->mNext = mFree;
    mFree = free;
    ++mFreeCount;
    unlock();
}

CKfRecordPool::CFigures CKfRecordPool::figures() const
{
    lock();
    CFigures f;
    f.mFree = mFreeCount;
    f.mTotal = mTotal;
    f.mBlocks = mBlocks;
    unlock();
    return f;
}

// Never destroyed: trees in static objects give their records back after
// every static destructor order.
CKfRecordPool& kfPlainPool()
{
    static CKfRecordPool* const pool = new CKfRecordPool(sizeof(CListItemKeyframe));
    return *pool;
}

CKfRecordPool& kfRegisterPool()
{
    static CKfRecordPool* const pool = new CKfRecordPool(sizeof(CListItemRegKeyframe));
    return *pool;
}

CKfRecordPool& kfNodePool()
{
    static CKfRecordPool* const pool = new CKfRecordPool(sizeof(CKfTreeNode));
    return *pool;
}

CEMemPoolFigures kfPoolFigures()
{
    CEMemPoolFigures out;
    const CKfRecordPool* pools[CEMemPoolFigures::kPoolCount];
    pools[CEMemPoolFigures::kRkf] = &kfRegisterPool();
    pools[CEMemPoolFigures::kKfN] = &kfNodePool();
    pools[CEMemPoolFigures::kPkf] = &kfPlainPool();
    for (int p = 0; p < CEMemPoolFigures::kPoolCount; ++p) {
        const CKfRecordPool::CFigures f = pools[p]->figures();
        out.mAllocated[p] = f.mTotal;
        out.mFree[p] = f.mFree;
    }
    return out;
}

namespace {

void* takeRecord(CKfRecordPool& pool)
{
    void* record = pool.take();
    if (record == nullptr) throw std::bad_alloc();
    return record;
}

}  // namespace

// ---- items ----

CListItemKeyframe::CListItemKeyframe(float time, bool pause)
    : CListItem(kLIDKFData), mTime(time), mPause(pause ? kKfPauseOn : kKfPauseNone)
{
}

// The size is ignored because the pool's records are made for this class; a derived class needs
// its own operators, as CListItemRegKeyframe has.
void* CListItemKeyframe::operator new(size_t) { return takeRecord(kfPlainPool()); }
void CListItemKeyframe::operator delete(void* record) { kfPlainPool().giveBack(record); }

void CListItemKeyframe::writeBytes(uint8_t* destination) const
{
    putFloat(destination, mTime);
    putU8(destination, uint8_t(mPause));
}

uint32_t CListItemKeyframe::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize) {
        printLine("CListItemKeyframe::streamDataOut(): buffer not big enough.\n");
        return 0;
    }
    writeBytes(destination);
    return kStreamSize;
}

CListItemRegKeyframe::CListItemRegKeyframe(float time, bool pause, const CEMemReg& reg, float baseTime)
    : CListItemKeyframe(time, pause), mReg(reg.mRegister, reg.mPage), mBaseTime(baseTime)
{
}

void* CListItemRegKeyframe::operator new(size_t) { return takeRecord(kfRegisterPool()); }
void CListItemRegKeyframe::operator delete(void* record) { kfRegisterPool().giveBack(record); }

CKfTreeNode::CKfTreeNode(CListItemKeyframe* keyframe, uint32_t sources)
    : CListItem(kLIDProjectedKFData), mKeyframe(keyframe), mSources(sources)
{
}

void* CKfTreeNode::operator new(size_t) { return takeRecord(kfNodePool()); }
void CKfTreeNode::operator delete(void* record) { kfNodePool().giveBack(record); }

uint32_t CKfTreeNode::streamDataOut(uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length < kStreamSize || mKeyframe == nullptr) {
        printLine("CKfTreeNode::streamDataOut(): buffer not big enough.\n");
        return 0;
    }
    mKeyframe->writeBytes(destination);
    // writeBytes got the pointer by value, so the step past the keyframe's bytes is made here.
    destination += CListItemKeyframe::kStreamSize;
    putU8(destination, uint8_t(mSources));
    return kStreamSize;
}

bool CKfTreeNode::exchangeChangeCount(uint32_t& counter)
{
    bool changed = mSeenOwnCount != getChangeCount();
    mSeenOwnCount = getChangeCount();
    if (!changed && mKeyframe != nullptr) changed = mKeyframe->exchangeChangeCount(mSeenKfCount);
    if (changed) ++counter;
    return changed;
}

// ---- tree ----

namespace {

using Node = CKfTreeNode;

int32_t keyOf(const Node* n) { return kfKey(n->mKeyframe->mTime); }

// Frees keyframes along with nodes, as the tree owns both. The children go before the node that
// holds the links to them, and the balance of the tree keeps the recursion shallow.
void releaseAll(Node* n)
{
    if (n == nullptr) return;
    releaseAll(n->mLeft);
    releaseAll(n->mRight);
    delete n->mKeyframe;
    delete n;
}

// A subtree whose left side is two higher than its right: one or two
// rotations. True when the subtree's height fell (always on insertion;
// not when the left child was balanced, which only removal sees).
bool fixLeftHeavy(Node*& p)
{
    // mBalance is the right height minus the left height and stays within -1 to 1 between
    // operations. A left child that is level or leans left needs one rotation; one that leans
    // right needs two, and its right child becomes the top.
    Node* l = p->mLeft;
    if (l->mBalance <= 0) {
        p->mLeft = l->mRight;
        l->mRight = p;
        const bool fell = l->mBalance != 0;
        if (fell) {
            p->mBalance = 0;
            l->mBalance = 0;
        } else {
            p->mBalance = -1;
            l->mBalance = 1;
        }
        p = l;
        return fell;
    }
    Node* lr = l->mRight;
    l->mRight = lr->mLeft;
    p->mLeft = lr->mRight;
    lr->mLeft = l;
    lr->mRight = p;
    // The subtrees of lr are shared out, the left one to l and the right one to p. If lr leaned
    // left, p receives the shorter one and ends at 1; if lr leaned right, l ends at -1.
    p->mBalance = lr->mBalance == -1 ? 1 : 0;
    l->mBalance = lr->mBalance == 1 ? -1 : 0;
    lr->mBalance = 0;
    p = lr;
    return true;
}

// The mirror image of fixLeftHeavy with sides and signs exchanged, so a change to one has to be
// matched in the other.
bool fixRightHeavy(Node*& p)
{
    Node* r = p->mRight;
    if (r->mBalance >= 0) {
        p->mRight = r->mLeft;
        r->mLeft = p;
        const bool fell = r->mBalance != 0;
        if (fell) {
            p->mBalance = 0;
            r->mBalance = 0;
        } else {
            p->mBalance = 1;
            r->mBalance = -1;
        }
        p = r;
        return fell;
    }
    Node* rl = r->mLeft;
    r->mLeft = rl->mRight;
    p->mRight = rl->mLeft;
    rl->mRight = r;
    rl->mLeft = p;
    p->mBalance = rl->mBalance == 1 ? -1 : 0;
    r->mBalance = rl->mBalance == -1 ? 1 : 0;
    rl->mBalance = 0;
    p = rl;
    return true;
}

// Insertion by exact time (equal goes right); true when the subtree grew.
bool insertNode(Node*& p, Node* n)
{
    if (p == nullptr) {
        p = n;
        return true;
    }
    if (n->mKeyframe->mTime < p->mKeyframe->mTime) {
        if (!insertNode(p->mLeft, n)) return false;
        // The left side grew. A node that leaned right becomes level and keeps its height; a level
        // one now leans left and is higher, which the parent must learn. One that already leaned
        // left is rotated, which brings back the height it had before the insertion.
        if (p->mBalance == 1) {
            p->mBalance = 0;
            return false;
        }
        if (p->mBalance == 0) {
            p->mBalance = -1;
            return true;
        }
        fixLeftHeavy(p);
        return false;
    }
    if (!insertNode(p->mRight, n)) return false;
    if (p->mBalance == -1) {
        p->mBalance = 0;
        return false;
    }
    if (p->mBalance == 0) {
        p->mBalance = 1;
        return true;
    }
    fixRightHeavy(p);
    return false;
}

// After the left (right) subtree of p fell by one: true when p's fell.
bool leftFell(Node*& p)
{
    // A loss on the longer side lowers the subtree, a loss from a level node only tilts it, and a
    // loss on the shorter side calls for a rotation.
    if (p->mBalance == -1) {
        p->mBalance = 0;
        return true;
    }
    if (p->mBalance == 0) {
        p->mBalance = 1;
        return false;
    }
    return fixRightHeavy(p);
}

bool rightFell(Node*& p)
{
    if (p->mBalance == 1) {
        p->mBalance = 0;
        return true;
    }
    if (p->mBalance == 0) {
        p->mBalance = -1;
        return false;
    }
    return fixLeftHeavy(p);
}

bool unlinkLeftmost(Node*& p, Node*& leftmost)
{
    if (p->mLeft == nullptr) {
        leftmost = p;
        p = p->mRight;
        return true;
    }
    // The short circuit matters: leftFell may run only when the subtree below really lost height.
    return unlinkLeftmost(p->mLeft, leftmost) && leftFell(p);
}

// Finds the node by key and unlinks it without freeing it; CKfTree::remove does that. False means
// that the height stayed, which is also the answer for a missing key, so it is removed that tells
// whether a node was found.
bool removeNode(Node*& p, int32_t key, Node*& removed)
{
    if (p == nullptr) return false;
    const int32_t k = keyOf(p);
    if (key < k) return removeNode(p->mLeft, key, removed) && leftFell(p);
    if (key > k) return removeNode(p->mRight, key, removed) && rightFell(p);
    removed = p;
    if (p->mRight == nullptr) {
        p = p->mLeft;
        return true;
    }
    Node* successor = nullptr;
    // A local link, because unlinking may change the top of the right subtree, and p itself is
    // about to be replaced.
    Node* right = p->mRight;
    const bool fell = unlinkLeftmost(right, successor);
    successor->mLeft = p->mLeft;
    successor->mRight = right;
    // The successor takes over the place, links and balance of the removed node. No contents are
    // copied between nodes, so pointers to the remaining nodes stay valid.
    successor->mBalance = p->mBalance;
    p = successor;
    return fell && rightFell(p);
}

template <class Visit>
void inOrder(Node* n, Visit& visit)
{
    // Recurses to the left and loops to the right. The right link is read after the visit, so a
    // visitor may change times and indexes but must not free or relink the node.
    while (n != nullptr) {
        inOrder(n->mLeft, visit);
        visit(n);
        n = n->mRight;
    }
}

Node* leftmost(Node* n)
{
    while (n != nullptr && n->mLeft != nullptr) n = n->mLeft;
    return n;
}

Node* rightmost(Node* n)
{
    while (n != nullptr && n->mRight != nullptr) n = n->mRight;
    return n;
}

// Comparison of a node with a time: <0 earlier, 0 at, >0 later.
struct ByKey {
    int32_t key;
    int operator()(const Node* n) const
    {
        const int32_t k = keyOf(n);
        return k < key ? -1 : (k > key ? 1 : 0);
    }
};

struct ByFloat {
    float time;
    int operator()(const Node* n) const
    {
        const float t = n->mKeyframe->mTime;
        return t < time ? -1 : (t > time ? 1 : 0);
    }
};

struct Descent {
    // Without a match, lastEarlier and lastLater are the direct neighbours of the time. With one,
    // they are merely the nearest ancestors on either side, and the subtrees of the match may hold
    // closer nodes.
    Node* found = nullptr;
    Node* lastEarlier = nullptr;
    Node* lastLater = nullptr;
};

template <class Compare>
Descent descend(Node* n, Compare compare)
{
    Descent d;
    while (n != nullptr) {
        const int c = compare(n);
        if (c == 0) {
            d.found = n;
            return d;
        }
        if (c < 0) {
            d.lastEarlier = n;
            n = n->mRight;
        } else {
            d.lastLater = n;
            n = n->mLeft;
        }
    }
    return d;
}

template <class Compare>
eKfCursorPosition positionOf(Node* root, Compare compare)
{
    if (root == nullptr) return kNoKf;
    const Descent d = descend(root, compare);
    if (d.found == nullptr) {
        if (d.lastEarlier == nullptr) return kBeforeFirstKf;
        return d.lastLater != nullptr ? kBetweenKfs : kAfterLastKf;
    }
    // A neighbour lies either below the match or among the ancestors passed. For times 1, 2 and 3
    // with 2 at the root, a search for 3 passes 2 and has nothing later, so the answer is
    // kOnLastKf.
    const bool before = d.lastEarlier != nullptr || d.found->mLeft != nullptr;
    const bool after = d.lastLater != nullptr || d.found->mRight != nullptr;
    if (before && after) return kOnMiddleKf;
    if (after) return kOnFirstKf;
    if (before) return kOnLastKf;
    return kOnOnlyKf;
}

template <class Compare>
void bracketOf(Node* root, Compare compare, Node*& atOrBefore, Node*& next)
{
    const Descent d = descend(root, compare);
    if (d.found != nullptr) {
        atOrBefore = d.found;
        next = d.found->mRight != nullptr ? leftmost(d.found->mRight) : d.lastLater;
    } else {
        atOrBefore = d.lastEarlier;
        next = d.lastLater;
    }
}

uint32_t absorbSources(uint32_t have, uint32_t code)
{
    // An empty mask takes the code whole. Sources 1 and 2 join to 3, and 3 absorbs either: 1 with
    // 2 gives 3, and 3 with 1 stays 3.
    if (have == 0) return code;
    if ((have == 1 && (code == 2 || code == 3)) || (have == 2 && (code == 1 || code == 3))) return 3;
    return have;
}

}  // namespace

CKfTreeNode* CKfTree::findNode(int32_t key) const { return descend(mRoot, ByKey{key}).found; }

CKfTreeNode* CKfTree::nodeAt(uint32_t index) const
{
    // The descent by index works only while indexes rise from left to right, as renumber leaves
    // them; after an insertion without renumbering, a node can be missed.
    Node* n = mRoot;
    while (n != nullptr && n->mIndex != index) n = index < n->mIndex ? n->mLeft : n->mRight;
    return n;
}

CKfTreeNode* CKfTree::firstNode() const { return leftmost(mRoot); }
CKfTreeNode* CKfTree::lastNode() const { return rightmost(mRoot); }

void CKfTree::bracketNodes(float time, bool exact, CKfTreeNode*& atOrBefore, CKfTreeNode*& next) const
{
    if (exact) {
        bracketOf(mRoot, ByFloat{time}, atOrBefore, next);
    } else {
        bracketOf(mRoot, ByKey{kfKey(time)}, atOrBefore, next);
    }
}

uint32_t CKfTree::add(CListItemKeyframe* keyframe, uint32_t source, bool* taken)
{
    // taken settles the ownership: when true, the tree will free the keyframe; when false, the
    // caller still holds it. The return value cannot tell, as it is 0 both for a refusal and for
    // an insertion that needed no repair.
    if (taken != nullptr) *taken = false;
    // A NaN compares false with every time and would have no place in the order.
    if (keyframe == nullptr || !std::isfinite(keyframe->mTime)) return 0;
    if (findNode(kfKey(keyframe->mTime)) != nullptr) {
        printLine("ERROR: CKfTree::add(): attempt to add a duplicate kf entry.\n");
        return 0;
    }
    insertNode(mRoot, new CKfTreeNode(keyframe, source));
    noteRoot();
    if (taken != nullptr) *taken = true;
    return performConsistencyCheck();
}

uint32_t CKfTree::insert(CListItemKeyframe* keyframe, bool renumberAfter, bool* taken)
{
    const uint32_t result = add(keyframe, 0, taken);
    if (renumberAfter) renumber();
    return result;
}

bool CKfTree::remove(float time, bool renumberAfter)
{
    Node* removed = nullptr;
    removeNode(mRoot, kfKey(time), removed);
    noteRoot();
    if (removed != nullptr) {
        delete removed->mKeyframe;
        delete removed;
        if (mRoot == nullptr) {
            mLastDuration = 1.0f;
            mEarliestStart = kNoTime;
        }
    }
    if (renumberAfter) renumber();
    return removed != nullptr;
}

void CKfTree::clear()
{
    releaseAll(mRoot);
    mRoot = nullptr;
    noteRoot();
    mLastDuration = 1.0f;
    mEarliestStart = kNoTime;
}

uint32_t CKfTree::renumber()
{
    uint32_t index = 0;
    auto visit = [&](Node* n) { n->mIndex = ++index; };
    inOrder(mRoot, visit);
    return index;
}

uint32_t CKfTree::renumberPages()
{
    const uint32_t count = renumber();
    auto visit = [](Node* n) {
        // Pages count from 0 and indexes from 1, so index 3 goes with page 2. The page is cast to
        // 8 bits, so pages stay distinct for up to 256 keyframes. Plain keyframes have no page and
        // are passed over.
        if (CListItemRegKeyframe* reg = n->mKeyframe->asRegister()) reg->mReg.mPage = uint8_t(n->mIndex - 1);
    };
    inOrder(mRoot, visit);
    return count;
}

void CKfTree::setPauseAll(bool pause)
{
    auto visit = [&](Node* n) {
        n->mKeyframe->mPause = pause ? kKfPauseOn : kKfPauseNone;
        n->mKeyframe->touch(false);
    };
    inOrder(mRoot, visit);
}

void CKfTree::setPauseAt(float time, bool pause)
{
    const int32_t key = kfKey(time);
    Node* n = findFirstAt(time);
    // findFirstAt may return an earlier keyframe; the key test then ends the loop at once and
    // nothing changes.
    while (n != nullptr && keyOf(n) == key) {
        n->mKeyframe->mPause = pause ? kKfPauseOn : kKfPauseNone;
        n->mKeyframe->touch(false);
        if (n->mIndex == 0) break;
        n = nodeAt(n->mIndex + 1);
    }
}

uint32_t CKfTree::shiftFrom(float time, float delta, float scale)
{
    // A non-finite time never enters a tree, so no edit makes one.
    if (!std::isfinite(delta)) return 0;
    const int32_t key = kfKey(time);
    auto visit = [&](Node* n) {
        CListItemRegKeyframe* reg = n->mKeyframe->asRegister();
        if (reg == nullptr || keyOf(n) < key) return;
        // Nodes keep their places even if a negative delta carries them past an earlier keyframe.
        // Shifting 1.0, 2.0, 3.0 from 2.0 by -1.5 gives 1.0, 0.5, 1.5, and the check at the end
        // lifts 0.5 to 1.0 + kTieStep.
        reg->mTime += delta;
        reg->touch(false);
        // The base time is the time before scaling: a keyframe moved to 3.0 at scale 2.0 gets 1.5.
        // A scale of 0 leaves it alone and so avoids the division.
        if (scale != 0.0f) reg->mBaseTime = reg->mTime / scale;
    };
    inOrder(mRoot, visit);
    return performConsistencyCheck();
}

uint32_t CKfTree::setAllKfDurations(float duration, float scale)
{
    if (duration == 0.0f) {
        printLine("CKfTree::setAllKfDurations(): duration is zero and illegal!\n");
        return 0;
    }
    if (!std::isfinite(duration) || !std::isfinite(scale)) return 0;
    bool first = true;
    float running = 0.0f;
    auto visit = [&](Node* n) {
        CListItemRegKeyframe* reg = n->mKeyframe->asRegister();
        if (reg == nullptr) return;
        // The first register keyframe anchors the rest and keeps both its times. From base 1.0,
        // with duration 2.0 and scale 0.5, the next two get bases 3.0 and 5.0 and times 1.5 and
        // 2.5.
        if (first) {
            first = false;
            running = reg->mBaseTime;
            return;
        }
        running += duration;
        reg->mBaseTime = running;
        reg->mTime = scale * reg->mBaseTime;
    };
    inOrder(mRoot, visit);
    return performConsistencyCheck();
}

void CKfTree::rescale(float scale)
{
    if (!std::isfinite(scale)) return;
    auto visit = [&](Node* n) {
        // Worked out from the base time and not from the present time, so repeated rescaling does
        // not pile up rounding errors.
        if (CListItemRegKeyframe* reg = n->mKeyframe->asRegister()) reg->mTime = scale * reg->mBaseTime;
    };
    inOrder(mRoot, visit);
}

void CKfTree::resetToBaseTimes()
{
    auto visit = [](Node* n) {
        if (CListItemRegKeyframe* reg = n->mKeyframe->asRegister()) reg->mTime = reg->mBaseTime;
    };
    inOrder(mRoot, visit);
}

namespace {

Node* copyShape(const Node* s, const CEMemReg& reg)
{
    if (s == nullptr) return nullptr;
    const CListItemKeyframe* from = s->mKeyframe;
    const CListItemRegKeyframe* fromReg = from->asRegister();
    auto* kf = new CListItemRegKeyframe(from->mTime, false, CEMemReg(reg.mRegister, fromReg ? fromReg->mReg.mPage : 0),
                                        fromReg ? fromReg->mBaseTime : from->mTime);
    // Set directly because the constructor takes a bool and could not pass on kKfPauseMixed.
    kf->mPause = from->mPause;
    kf->mFlags = from->mFlags;
    Node* n = new CKfTreeNode(kf, 0);
    n->mIndex = s->mIndex;
    n->mBalance = s->mBalance;
    n->mLeft = copyShape(s->mLeft, reg);
    n->mRight = copyShape(s->mRight, reg);
    return n;
}

Node* assignShape(const Node* s)
{
    if (s == nullptr) return nullptr;
    // Plain keyframes are made whatever the source holds, so register, page and base time are left
    // behind while the source masks are kept.
    auto* kf = new CListItemKeyframe(s->mKeyframe->mTime, s->mKeyframe->mPause != 0);
    Node* n = new CKfTreeNode(kf, s->mSources);
    n->mIndex = s->mIndex;
    n->mBalance = s->mBalance;
    n->mLeft = assignShape(s->mLeft);
    n->mRight = assignShape(s->mRight);
    return n;
}

}  // namespace

uint32_t CKfTree::copyFrom(const CKfTree& source, const CEMemReg& reg)
{
    // Releasing the old nodes first would destroy the source of a self-copy before it is read.
    if (&source == this) return performConsistencyCheck();
    releaseAll(mRoot);
    mRoot = copyShape(source.mRoot, reg);
    noteRoot();
    return performConsistencyCheck();
}

void CKfTree::assign(const CKfTree& other)
{
    if (&other == this) return;
    releaseAll(mRoot);
    mRoot = assignShape(other.mRoot);
    noteRoot();
    mLastDuration = other.mLastDuration;
    mEarliestStart = other.mEarliestStart;
    renumber();
}

uint32_t CKfTree::mergeFrom(const CKfTree& source, bool renumberAfter, uint32_t code)
{
    if (&source == this) return 0;
    // The walk remembers the source node it last came up from the right of:
    // the nearest earlier ancestor of the node it handles.
    struct Walk {
        CKfTree& tree;
        uint32_t code;
        void run(const Node* s, const Node* rightAncestor)
        {
            while (s != nullptr) {
                run(s->mLeft, rightAncestor);
                handle(s, rightAncestor);
                rightAncestor = s;
                s = s->mRight;
            }
        }
        void handle(const Node* s, const Node* rightAncestor)
        {
            // Code 0 is for a source whose nodes bring their own masks; any other code stands for
            // the whole source.
            const uint32_t effective = code != 0 ? code : s->mSources;
            const CListItemKeyframe* from = s->mKeyframe;
            Node* d = tree.findNode(kfKey(from->mTime));
            if (d == nullptr) {
                auto* kf = new CListItemKeyframe(from->mTime, false);
                kf->mPause = from->mPause;
                kf->mFlags = from->mFlags;
                bool taken = false;
                tree.add(kf, effective, &taken);
                if (!taken) delete kf;
                return;
            }
            CListItemKeyframe* to = d->mKeyframe;
            d->mSources = absorbSources(d->mSources, effective);
            // The later of two times within one key wins. The key stays the same, so the node need
            // not move.
            if (to->mTime < from->mTime) {
                to->mTime = from->mTime;
                to->touch(false);
            }
            // Mixed is final here. If both sides pause, or neither does, the state is kept;
            // another pair, such as kKfPauseOn with kKfPauseNone, becomes mixed.
            if (to->mPause != kKfPauseMixed) {
                const bool stays = (to->mPause == kKfPauseNone && from->mPause == kKfPauseNone) ||
                                   (to->mPause == kKfPauseOn && from->mPause == kKfPauseOn);
                if (!stays) {
                    to->mPause = kKfPauseMixed;
                    to->touch(false);
                }
            }
            if (code == 0) {
                to->mFlags |= from->mFlags;
            } else if (rightAncestor != nullptr && keyOf(rightAncestor) == kfKey(to->mTime)) {
                // Flag 1 is set when the nearest earlier ancestor in the source has this key too,
                // so that one source brought two keyframes to the same millisecond.
                to->mFlags |= 1;
            }
        }
    };
    Walk walk{*this, code};
    walk.run(source.mRoot, nullptr);
    if (source.mLastDuration > mLastDuration) mLastDuration = source.mLastDuration;
    // Only codes 2 and 0 can move the earliest start: 2 takes the time of the source's first
    // keyframe, 0 the start which the source already carries. Both compare by key, and a later
    // start does not replace an earlier one.
    if (code == 2) {
        if (const Node* first = leftmost(source.mRoot)) {
            if (kfKey(first->mKeyframe->mTime) < kfKey(mEarliestStart)) mEarliestStart = first->mKeyframe->mTime;
        }
    } else if (code == 0) {
        if (kfKey(source.mEarliestStart) < kfKey(mEarliestStart)) mEarliestStart = source.mEarliestStart;
    }
    const uint32_t repaired = performConsistencyCheck();
    if (renumberAfter) renumber();
    return repaired;
}

uint32_t CKfTree::performConsistencyCheck()
{
    bool first = true;
    float previous = 0.0f;
    bool raised = false;
    auto visit = [&](Node* n) {
        CListItemKeyframe* kf = n->mKeyframe;
        // Written as a negated less-than, so equal and falling times are both caught. previous
        // holds the raised time, so of three keyframes at 1.0 the second is lifted by one kTieStep
        // and the third to one step above the second.
        if (!first && !(previous < kf->mTime)) {
            kf->mTime = previous + kTieStep;
            kf->touch(false);
            raised = true;
        }
        first = false;
        previous = kf->mTime;
    };
    inOrder(mRoot, visit);
    if (!raised) return 0;
    printLine("CKfTree::performConsistencyCheck() found two kfs with same time; 2nd kf was adjusted!\n");
    return 1;
}

eKfCursorPosition CKfTree::getPosition(float time) const { return positionOf(mRoot, ByKey{kfKey(time)}); }
eKfCursorPosition CKfTree::getPositionExact(float time) const { return positionOf(mRoot, ByFloat{time}); }

int32_t CKfTree::findIndexAtOrBefore(float time, uint32_t& index) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, false, at, next);
    // Index 0 with -1 means that the time lies before the first keyframe or that the tree is
    // empty. With keyframes at 1.0 and 2.0, a time of 1.5 gives index 1 and 0, and 0.5 gives index
    // 0 and -1.
    index = at != nullptr ? at->mIndex : 0;
    return at != nullptr ? 0 : -1;
}

int32_t CKfTree::findIndexAtOrBeforeExact(float time, uint32_t& index) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, true, at, next);
    index = at != nullptr ? at->mIndex : 0;
    return at != nullptr ? 0 : -1;
}

int32_t CKfTree::findAtOrBefore(float time, CListItemKeyframe*& keyframe) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, false, at, next);
    keyframe = at != nullptr ? at->mKeyframe : nullptr;
    return at != nullptr ? 0 : -1;
}

int32_t CKfTree::findAtOrBeforeWithIndex(float time, CListItemKeyframe*& keyframe, uint32_t& index) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, false, at, next);
    keyframe = at != nullptr ? at->mKeyframe : nullptr;
    index = at != nullptr ? at->mIndex : 0;
    return at != nullptr ? 0 : -1;
}

namespace {

int32_t bracketAnswer(Node* root, Node* at, Node* next, CListItemKeyframe*& atOrBefore, CListItemKeyframe*& after)
{
    // Before the first keyframe the answer is -1, yet after still receives the first one, so a
    // caller learns what lies ahead.
    if (at == nullptr) {
        atOrBefore = nullptr;
        Node* first = leftmost(root);
        after = first != nullptr ? first->mKeyframe : nullptr;
        return -1;
    }
    atOrBefore = at->mKeyframe;
    atOrBefore->touch(false);
    after = next != nullptr ? next->mKeyframe : nullptr;
    if (after != nullptr) after->touch(false);
    return 0;
}

}  // namespace

int32_t CKfTree::findBracket(float time, CListItemKeyframe*& atOrBefore, CListItemKeyframe*& next) const
{
    Node *at = nullptr, *later = nullptr;
    bracketNodes(time, false, at, later);
    return bracketAnswer(mRoot, at, later, atOrBefore, next);
}

int32_t CKfTree::findBracketExact(float time, CListItemKeyframe*& atOrBefore, CListItemKeyframe*& next) const
{
    Node *at = nullptr, *later = nullptr;
    bracketNodes(time, true, at, later);
    return bracketAnswer(mRoot, at, later, atOrBefore, next);
}

int32_t CKfTree::getTimeAt(int32_t index, float& time) const
{
    Node* n = index < 0 ? nullptr : nodeAt(uint32_t(index));
    time = n != nullptr ? n->mKeyframe->mTime : 0.0f;
    return n != nullptr ? 0 : -1;
}

int32_t CKfTree::getKeyframeAt(uint32_t index, CListItemKeyframe*& keyframe) const
{
    Node* n = nodeAt(index);
    keyframe = n != nullptr ? n->mKeyframe : nullptr;
    return n != nullptr ? 0 : -1;
}

int32_t CKfTree::getFirst(CListItemKeyframe*& keyframe, uint32_t& index) const
{
    Node* n = firstNode();
    keyframe = n != nullptr ? n->mKeyframe : nullptr;
    index = n != nullptr ? n->mIndex : 0;
    return n != nullptr ? 0 : -1;
}

int32_t CKfTree::getLast(CListItemKeyframe*& keyframe, uint32_t& index) const
{
    Node* n = lastNode();
    keyframe = n != nullptr ? n->mKeyframe : nullptr;
    index = n != nullptr ? n->mIndex : 0;
    return n != nullptr ? 0 : -1;
}

CKfTreeNode* CKfTree::findFirstAt(float time) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, false, at, next);
    const int32_t key = kfKey(time);
    // Steps back by index through nodes with the asked key, which needs a numbered tree. When the
    // search found merely an earlier keyframe, the one before it does not have the asked key
    // either and the earlier one is returned, so callers compare the key themselves.
    while (at != nullptr && at->mIndex > 1) {
        Node* previous = nodeAt(at->mIndex - 1);
        if (previous == nullptr || keyOf(previous) != key) break;
        at = previous;
    }
    return at;
}

bool CKfTree::findLastAt(float time, CListItemKeyframe*& keyframe, uint32_t& index) const
{
    Node *at = nullptr, *next = nullptr;
    bracketNodes(time, false, at, next);
    const int32_t key = kfKey(time);
    while (at != nullptr && at->mIndex != 0 && keyOf(at) == key) {
        Node* following = nodeAt(at->mIndex + 1);
        if (following == nullptr || keyOf(following) != key) break;
        at = following;
    }
    keyframe = at != nullptr ? at->mKeyframe : nullptr;
    index = at != nullptr ? at->mIndex : 0;
    // True also for a keyframe before the time, so a caller that wants one at the time itself has
    // to compare keys.
    return at != nullptr;
}

void CKfTree::collect(std::vector<CListItemKeyframe*>& out) const
{
    // Appends in time order without emptying out first. The tree still owns the keyframes, so the
    // pointers last only as long as it keeps them.
    auto visit = [&](Node* n) { out.push_back(n->mKeyframe); };
    inOrder(mRoot, visit);
}
