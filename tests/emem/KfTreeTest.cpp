// Keyframe items on the wire, the record pools and the keyframe tree: its
// duplicate refusal by millisecond key, positions, brackets and indexes in
// both comparisons, tie repair, durations, merges, copies, and a random
// run of adds and removes that keeps the tree balanced and ordered.
#include "emem/KfTree.h"
#include "emem/KfLists.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

// The buffer is two bytes longer than the room the item is told about and filled with 0xEE, so a
// write past that room shows up as a changed byte and still lands inside the vector. The item's
// own byte count comes back through answer.
std::vector<uint8_t> streamed(CListItem& item, uint32_t room, uint32_t& answer)
{
    std::vector<uint8_t> buffer(room + 2, 0xEE);
    answer = item.streamDataOut(buffer.data(), room);
    return buffer;
}

// A tree of register keyframes at the times (base times the same).
void fill(CKfTree& tree, const std::vector<float>& times)
{
    // Swallows the line the tree prints when it refuses a duplicate.
    testsupport::StdoutCapture quiet;
    for (float t : times) {
        bool taken = false;
        auto* kf = new CListItemRegKeyframe(t, false);
        tree.add(kf, 0, &taken);
        // An accepted keyframe belongs to the tree from here on; a refused one stays with the
        // caller and has to be freed here.
        if (!taken) delete kf;
    }
    // Numbered once after the last add, so that the index lookups in the tests start from a
    // complete numbering.
    tree.renumber();
}

// Reads the times from the keyframes themselves, in tree order, so it also shows times that a test
// or the tree changed after the add.
std::vector<float> timesOf(const CKfTree& tree)
{
    std::vector<CListItemKeyframe*> all;
    tree.collect(all);
    std::vector<float> out;
    for (auto* kf : all) out.push_back(kf->mTime);
    return out;
}

// Records out of the pool are the total less the free ones. The node and register pools outlive a
// single tree, so callers compare two readings instead of expecting zero.
uint32_t inUse(CKfRecordPool& pool)
{
    const CKfRecordPool::CFigures f = pool.figures();
    return f.mTotal - f.mFree;
}

TEST(KfItems, WireBytesAndShortBuffers)
{
    CListItemKeyframe plain(1.5f, true);
    CListItemRegKeyframe reg(1.5f, true, CEMemReg(12, 3), 0.75f);
    // The node refers to this keyframe without owning it: the test deletes it at the end while the
    // node is still alive.
    auto* nodeKf = new CListItemKeyframe(1.5f, true);
    CKfTreeNode node(nodeKf, 3);
    struct Case {
        CListItem* item;
        uint32_t room;
        uint32_t answer;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // 1.5f is 0x3FC00000 and goes out highest byte first, followed by one more byte, 2. The
    // register keyframe sends the same five bytes as the plain one, so neither its register nor
    // its 0.75 travels. The node appends its own 3 as a sixth byte. With one byte too little room
    // the answer is 0 and a line is printed.
    const std::vector<Case> cases = {
        {&plain, 5, 5, {0x3F, 0xC0, 0, 0, 2}, ""},
        {&reg, 8, 5, {0x3F, 0xC0, 0, 0, 2}, ""},
        {&node, 6, 6, {0x3F, 0xC0, 0, 0, 2, 3}, ""},
        {&plain, 4, 0, {}, "CListItemKeyframe::streamDataOut(): buffer not big enough.\n"},
        {&node, 5, 0, {}, "CKfTreeNode::streamDataOut(): buffer not big enough.\n"},
    };
    for (const Case& c : cases) {
        testsupport::StdoutCapture out;
        uint32_t answer = 99;
        const std::vector<uint8_t> buffer = streamed(*c.item, c.room, answer);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(c.item->getStreamSize(), c.item == &node ? 6u : 5u);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
        // For a refused item bytes is empty, so this looks at buffer[0] and proves that not even a
        // part of the item was written.
        EXPECT_EQ(buffer[c.bytes.size()], 0xEE) << "nothing past the item";
        if (c.answer == 0) {
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }
    // Panels never make keyframes: nothing read, no clone.
    uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    // The answer is the item's own size, 5 or 6, although six bytes are offered both times, while
    // the time stays 1.5.
    EXPECT_EQ(plain.streamDataIn(in, 6), 5u);
    EXPECT_EQ(node.streamDataIn(in, 6), 6u);
    EXPECT_EQ(plain.mTime, 1.5f);
    EXPECT_EQ(plain.create(), nullptr);
    EXPECT_EQ(node.create(), nullptr);
    delete nodeKf;
}

TEST(KfTree, DuplicatesByMillisecondKeyAndNonFiniteTimesAreRefused)
{
    CKfTree tree;
    struct Case {
        float time;
        bool taken;
        const char* text;
    };
    const char* dup = "ERROR: CKfTree::add(): attempt to add a duplicate kf entry.\n";
    // Keys are times rounded to whole milliseconds: 1.0 and 1.0004 both give 1000 and collide,
    // 1.0006 gives 1001 and is taken. NaN and the infinities are turned away without a line.
    // 3.0e12 and 4.0e12 seconds both exceed the 32-bit key, end at the same highest value and so
    // count as duplicates.
    const std::vector<Case> cases = {
        {1.0f, true, ""},
        {1.0004f, false, dup},
        {1.0006f, true, ""},
        {NAN, false, ""},
        {INFINITY, false, ""},
        {-INFINITY, false, ""},
        {3.0e12f, true, ""},  // its key saturates
        {4.0e12f, false, dup},
    };
    for (const Case& c : cases) {
        testsupport::StdoutCapture out;
        // Starts as the opposite of what is expected, so add() must write the flag both when it
        // takes and when it refuses.
        bool taken = !c.taken;
        auto* kf = new CListItemKeyframe(c.time, false);
        // The return value is 0 for taken and refused keyframes alike; the flag is what tells the
        // caller who owns the keyframe.
        EXPECT_EQ(tree.add(kf, 0, &taken), 0u) << c.time;
        EXPECT_EQ(taken, c.taken) << c.time;
        EXPECT_EQ(out.text(), c.text) << c.time;
        if (!taken) delete kf;
    }
    // The three taken are 1.0, 1.0006 and 3.0e12.
    EXPECT_EQ(tree.renumber(), 3u);
    EXPECT_EQ(kfKey(3.0e12f), 2147483647);
    // The lowest key is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(kfKey(-3.0e12f), -2147483647 - 1);
}

TEST(KfTree, PositionsInBothComparisons)
{
    CKfTree empty, one, three;
    fill(one, {1.0f});
    fill(three, {1.0f, 2.0f, 3.0f});
    struct Case {
        const CKfTree* tree;
        float time;
        eKfCursorPosition byKey;
        eKfCursorPosition exact;
    };
    // By key, 2.0004 rounds to 2000 and sits on the middle keyframe, while the exact comparison
    // finds it between the second and the third. 0.9996 and 3.0003 show the same at the two ends.
    // A lone keyframe has a position of its own, neither first nor last, and an empty tree answers
    // kNoKf in both comparisons.
    const std::vector<Case> cases = {
        {&three, 0.5f, kBeforeFirstKf, kBeforeFirstKf}, {&three, 1.0f, kOnFirstKf, kOnFirstKf},
        {&three, 1.5f, kBetweenKfs, kBetweenKfs},       {&three, 2.0f, kOnMiddleKf, kOnMiddleKf},
        {&three, 3.0f, kOnLastKf, kOnLastKf},           {&three, 4.0f, kAfterLastKf, kAfterLastKf},
        {&three, 2.0004f, kOnMiddleKf, kBetweenKfs},    {&three, 0.9996f, kOnFirstKf, kBeforeFirstKf},
        {&three, 3.0003f, kOnLastKf, kAfterLastKf},     {&one, 1.0f, kOnOnlyKf, kOnOnlyKf},
        {&one, 0.0f, kBeforeFirstKf, kBeforeFirstKf},   {&empty, 1.0f, kNoKf, kNoKf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tree->getPosition(c.time), c.byKey) << c.time;
        EXPECT_EQ(c.tree->getPositionExact(c.time), c.exact) << c.time;
    }
}

TEST(KfTree, BracketsAndIndexesInBothComparisons)
{
    CKfTree tree, empty;
    fill(tree, {1.0f, 2.0f, 3.0f});
    struct Case {
        float time;
        int32_t found;
        float at;    // 0: none
        float next;  // 0: none
        uint32_t index;
        bool exact;
    };
    // The bracket is the last keyframe at or before the time and the one after it; the index
    // belongs to the former, counts from 1 and is 0 when there is none. 1.9996 has key 2000, so by
    // key it stands on 2.0 with index 2 and 3.0 next; compared exactly it still belongs to 1.0
    // with index 1. Past the end the last keyframe is kept and next is null.
    const std::vector<Case> cases = {
        {0.5f, -1, 0, 1.0f, 0, false}, {1.0f, 0, 1.0f, 2.0f, 1, false},  {1.5f, 0, 1.0f, 2.0f, 1, false},
        {3.0f, 0, 3.0f, 0, 3, false},  {9.0f, 0, 3.0f, 0, 3, false},     {1.9996f, 0, 2.0f, 3.0f, 2, false},
        {1.9996f, 0, 1.0f, 2.0f, 1, true}, {0.9996f, -1, 0, 1.0f, 0, true}, {2.0f, 0, 2.0f, 3.0f, 2, true},
    };
    for (const Case& c : cases) {
        CListItemKeyframe *at = nullptr, *next = nullptr;
        const int32_t found = c.exact ? tree.findBracketExact(c.time, at, next) : tree.findBracket(c.time, at, next);
        EXPECT_EQ(found, c.found) << c.time;
        // A null pointer is compared as 0, which is unambiguous because the tree holds no keyframe
        // at time 0.
        EXPECT_EQ(at ? at->mTime : 0.0f, c.at) << c.time;
        EXPECT_EQ(next ? next->mTime : 0.0f, c.next) << c.time;
        uint32_t index = 99;
        EXPECT_EQ(c.exact ? tree.findIndexAtOrBeforeExact(c.time, index) : tree.findIndexAtOrBefore(c.time, index),
                  c.found);
        EXPECT_EQ(index, c.index) << c.time;
    }
    CListItemKeyframe *at = nullptr, *next = nullptr;
    EXPECT_EQ(empty.findBracket(1.0f, at, next), -1);
    EXPECT_EQ(next, nullptr);
    float time = 7.0f;
    EXPECT_EQ(tree.getTimeAt(2, time), 0);
    EXPECT_EQ(time, 2.0f);
    // Indexes run from 1 to the count, here 3, so -1 and 4 are refused.
    EXPECT_EQ(tree.getTimeAt(-1, time), -1);
    EXPECT_EQ(tree.getTimeAt(4, time), -1);
    CListItemKeyframe* kf = nullptr;
    uint32_t index = 0;
    EXPECT_EQ(tree.getLast(kf, index), 0);
    EXPECT_EQ(index, 3u);
    // kf still points at the last keyframe of the other tree; on an empty tree getFirst() has to
    // clear it as well as answer -1.
    EXPECT_EQ(empty.getFirst(kf, index), -1);
    EXPECT_EQ(kf, nullptr);
}

// Three keyframes brought onto one time end 1/300 s apart each, so that a
// list walks all three.
TEST(KfTree, TiesAreRaisedAboveThePreviousRaisedTime)
{
    CKfTree tree;
    fill(tree, {1.0f, 2.0f, 3.0f});
    std::vector<CListItemKeyframe*> all;
    tree.collect(all);
    // The times are written straight into the keyframes, behind the tree's back: the nodes keep
    // their places while three of them now share 1.0.
    all[1]->mTime = 1.0f;
    all[2]->mTime = 1.0f;
    testsupport::StdoutCapture out;
    // The answer is 1 and one line is printed, although two keyframes are moved.
    EXPECT_EQ(tree.performConsistencyCheck(), 1u);
    EXPECT_EQ(out.text(), "CKfTree::performConsistencyCheck() found two kfs with same time; 2nd kf was adjusted!\n");
    // The second keyframe goes to 1.00333. The third, at 1.0, is compared with that raised time,
    // not with the old 1.0, and goes one step above it to 1.00667. Measured against the old time,
    // both would land on 1.00333 and still be tied.
    EXPECT_EQ(timesOf(tree), (std::vector<float>{1.0f, 1.0f + CKfTree::kTieStep, 1.0f + 2 * CKfTree::kTieStep}));
    EXPECT_NEAR(all[2]->mTime, 1.00667f, 1e-5f);
    // A moved keyframe counts a change; the first one, which kept its time, does not.
    EXPECT_EQ(all[1]->getChangeCount(), 1u);
    EXPECT_EQ(all[0]->getChangeCount(), 0u);
    EXPECT_EQ(tree.performConsistencyCheck(), 0u);
    CKfsListBase list(CKfsListBase::kKeyframeView, &tree, kLIDKFData, 1, CDeviceID());
    // In milliseconds the repaired times are 1000, 1003 and 1007, so the step is wide enough to
    // keep the keys distinct after rounding.
    list.reindex();
    EXPECT_EQ(list.findItem(all[2]->getKey()), all[2]) << "the walk reaches the last keyframe";
}

TEST(KfTree, AllDurations)
{
    CKfTree tree;
    fill(tree, {0.5f, 0.7f, 10.0f});
    // The first keyframe stays at 0.5 and the others follow 2.0 apart, whatever their spacing was
    // before.
    EXPECT_EQ(tree.setAllKfDurations(2.0f, 1.0f), 0u);
    EXPECT_EQ(timesOf(tree), (std::vector<float>{0.5f, 2.5f, 4.5f}));
    std::vector<CListItemKeyframe*> all;
    tree.collect(all);
    EXPECT_EQ(all[2]->asRegister()->mBaseTime, 4.5f);
    {
        testsupport::StdoutCapture out;
        // A zero duration also answers 0, like a successful call; the printed line is the
        // difference.
        EXPECT_EQ(tree.setAllKfDurations(0.0f, 1.0f), 0u);
        EXPECT_EQ(out.text(), "CKfTree::setAllKfDurations(): duration is zero and illegal!\n");
    }
    // The base times become 0.5, 1.5 and 2.5, one duration apart. The later keyframes take their
    // base time times 2, giving 3.0 and 5.0, while the first keeps 0.5 unscaled. The reset below
    // brings the base times into view.
    tree.setAllKfDurations(1.0f, 2.0f);
    EXPECT_EQ(timesOf(tree), (std::vector<float>{0.5f, 3.0f, 5.0f}));
    tree.resetToBaseTimes();
    EXPECT_EQ(timesOf(tree), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    tree.rescale(3.0f);
    EXPECT_EQ(timesOf(tree), (std::vector<float>{1.5f, 4.5f, 7.5f}));
    // Keyframes from 4.5 onwards move by 1.0, and 1.5 lies before that and stays. The base time
    // follows the new time: 5.5 divided by 2 is 2.75.
    tree.shiftFrom(4.5f, 1.0f, 2.0f);
    EXPECT_EQ(timesOf(tree), (std::vector<float>{1.5f, 5.5f, 8.5f}));
    EXPECT_EQ(all[1]->asRegister()->mBaseTime, 2.75f);
}

TEST(KfTree, MergeTable)
{
    struct Case {
        const char* name;
        float destTime;
        uint32_t destPause;
        uint32_t destMask;
        float srcTime;
        uint32_t srcPause;
        uint32_t code;
        size_t count;
        float time;
        uint32_t pause;
        uint32_t mask;
    };
    // In the first five rows both times have key 2000, so the keyframes merge: the later time
    // survives, differing pauses become mixed, and the code is or-ed into the source mask, as 1
    // and 2 give 3. In the last row the keys differ, so the source keyframe is added with the code
    // as its mask.
    const std::vector<Case> cases = {
        {"later destination stays", 2.0004f, kKfPauseNone, 1, 2.0001f, kKfPauseOn, 2, 1, 2.0004f, kKfPauseMixed, 3},
        {"same pauses stay", 2.0004f, kKfPauseOn, 1, 2.0001f, kKfPauseOn, 2, 1, 2.0004f, kKfPauseOn, 3},
        {"later source wins", 2.0001f, kKfPauseNone, 2, 2.0004f, kKfPauseNone, 1, 1, 2.0004f, kKfPauseNone, 3},
        {"mixed stays mixed", 2.0f, kKfPauseMixed, 1, 2.0f, kKfPauseNone, 1, 1, 2.0f, kKfPauseMixed, 1},
        {"empty mask takes the code", 2.0f, kKfPauseNone, 0, 2.0f, kKfPauseNone, 2, 1, 2.0f, kKfPauseNone, 2},
        {"apart: a new keyframe", 1.0f, kKfPauseNone, 1, 2.0f, kKfPauseOn, 2, 2, 2.0f, kKfPauseOn, 2},
    };
    for (const Case& c : cases) {
        CKfTree dest, src;
        auto* d = new CListItemKeyframe(c.destTime, false);
        d->mPause = c.destPause;
        dest.add(d, c.destMask);
        auto* s = new CListItemKeyframe(c.srcTime, false);
        s->mPause = c.srcPause;
        // Added with mask 0, so the bits that reach the destination come from the code passed to
        // mergeFrom().
        src.add(s, 0);
        src.mLastDuration = 3.0f;
        dest.mergeFrom(src, true, c.code);
        ASSERT_EQ(dest.renumber(), c.count) << c.name;
        CListItemKeyframe* kf = nullptr;
        uint32_t index = 0;
        dest.getLast(kf, index);
        // The mask sits on the node and the pause on the keyframe, so the node is looked up by the
        // keyframe's key.
        CKfTreeNode* node = dest.findNode(kfKey(kf->mTime));
        EXPECT_EQ(kf->mTime, c.time) << c.name;
        EXPECT_EQ(kf->mPause, c.pause) << c.name;
        EXPECT_EQ(node->mSources, c.mask) << c.name;
        EXPECT_EQ(dest.mLastDuration, 3.0f) << c.name;
    }
    // The earliest start by code: 2 takes the source's first keyframe, 0
    // its earliest start, 1 neither.
    for (uint32_t code : {0u, 1u, 2u}) {
        CKfTree dest, src;
        // No flag is asked for: an empty tree has no key to collide with, so the keyframe is
        // taken.
        src.add(new CListItemKeyframe(5.0f, false), 0);
        src.mEarliestStart = 4.0f;
        dest.mergeFrom(src, false, code);
        EXPECT_EQ(dest.mEarliestStart, code == 2 ? 5.0f : (code == 0 ? 4.0f : CKfTree::kNoTime)) << code;
    }
}

TEST(KfTree, RemovingTheLastKeyframeResetsTheDurations)
{
    CKfTree tree;
    fill(tree, {1.0f, 2.0f});
    tree.mLastDuration = 4.0f;
    tree.mEarliestStart = 1.0f;
    // No keyframe has key 1500, so nothing is removed. 1.0004 rounds to 1000 and removes the
    // keyframe at 1.0; one is left, so the last duration is kept until that goes too.
    EXPECT_FALSE(tree.remove(1.5f, true));
    EXPECT_TRUE(tree.remove(1.0004f, true));
    EXPECT_EQ(tree.mLastDuration, 4.0f);
    EXPECT_TRUE(tree.remove(2.0f, true));
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.mLastDuration, 1.0f);
    EXPECT_EQ(tree.mEarliestStart, CKfTree::kNoTime);
}

TEST(KfTree, CopiesPagesAndLookupsAtATime)
{
    CKfTree source;
    fill(source, {1.0f, 2.0f, 3.0f, 4.0f});
    source.renumberPages();
    std::vector<CListItemKeyframe*> all;
    source.collect(all);
    // Pages count from 0, unlike the tree's indexes: the fourth keyframe gets page 3.
    EXPECT_EQ(all[3]->asRegister()->mReg.mPage, 3u);
    all[2]->mPause = kKfPauseOn;

    CKfTree copy;
    copy.copyFrom(source, CEMemReg(1500, 0));  // clamped to 999
    std::vector<CListItemKeyframe*> copied;
    copy.collect(copied);
    ASSERT_EQ(copied.size(), 4u);
    EXPECT_EQ(copied[2]->asRegister()->mReg.mRegister, 999u);
    // The register comes from the argument, but the page is the source keyframe's own, 2, not the
    // argument's 0.
    EXPECT_EQ(copied[2]->asRegister()->mReg.mPage, 2u);
    EXPECT_EQ(copied[2]->mPause, uint32_t(kKfPauseOn));
    // The balance and the index come over with the copy; no renumbering is called on it here.
    EXPECT_EQ(copy.getRoot()->mBalance, source.getRoot()->mBalance);
    EXPECT_EQ(copy.getRoot()->mIndex, source.getRoot()->mIndex);

    CKfTree plain;
    plain.assign(source);
    std::vector<CListItemKeyframe*> assigned;
    plain.collect(assigned);
    ASSERT_EQ(assigned.size(), 4u);
    // assign() makes plain keyframes even from register ones, and still carries the pause over.
    EXPECT_EQ(assigned[0]->asRegister(), nullptr);
    EXPECT_EQ(assigned[2]->mPause, uint32_t(kKfPauseOn));

    // Two keyframes brought within one millisecond: the first and last at it.
    all[1]->mTime = 1.0003f;
    source.renumber();
    CKfTreeNode* first = source.findFirstAt(1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mIndex, 1u);
    CListItemKeyframe* kf = nullptr;
    uint32_t index = 0;
    EXPECT_TRUE(source.findLastAt(1.0f, kf, index));
    EXPECT_EQ(index, 2u);
    // Reaches both keyframes that share key 1000. The third was paused earlier in this test, so
    // the fourth is the one that shows the others are left alone.
    source.setPauseAt(1.0f, true);
    EXPECT_EQ(all[0]->mPause, uint32_t(kKfPauseOn));
    EXPECT_EQ(all[1]->mPause, uint32_t(kKfPauseOn));
    EXPECT_EQ(all[3]->mPause, uint32_t(kKfPauseNone));
    EXPECT_FALSE(source.findLastAt(0.5f, kf, index));
}

// Height, balance fields and order of a subtree; -1 when broken.
int checkedHeight(const CKfTreeNode* n, float low, float high, size_t& count)
{
    if (n == nullptr) return 0;
    ++count;
    const float t = n->mKeyframe->mTime;
    // The bounds are inclusive, so equal times pass here; distinct keys are checked separately by
    // the caller.
    if (t < low || t > high) return -1;
    const int l = checkedHeight(n->mLeft, low, t, count);
    const int r = checkedHeight(n->mRight, t, high, count);
    // A broken subtree's -1 is handed up to the root. The balance is right height less left: with
    // 2 on the left and 1 on the right the node must hold -1, and its own height is 3.
    if (l < 0 || r < 0 || r - l != n->mBalance || std::abs(r - l) > 1) return -1;
    return 1 + std::max(l, r);
}

TEST(KfTree, RandomAddsAndRemovesKeepBalanceOrderNumbersAndPools)
{
    const uint32_t nodesBefore = inUse(kfNodePool());
    const uint32_t keyframesBefore = inUse(kfRegisterPool());
    // A fixed seed, so that a failing step comes up again when the test is rerun with the same
    // library.
    std::mt19937 random(161);
    // Times run from 0 to 0.4009, so the keys are 0 to 401. With at most 402 of them in 4000
    // steps, refused adds and successful removes both come up often.
    std::uniform_int_distribution<int> ms(0, 400);
    std::uniform_int_distribution<int> noise(0, 9);
    // The reference for the tree: a sorted set of the keys that should be in it.
    std::set<int32_t> keys;
    {
        CKfTree tree;
        testsupport::StdoutCapture quiet;
        for (int step = 0; step < 4000; ++step) {
            // Times on tenths of a millisecond: many share a key.
            const float time = float(ms(random)) / 1000.0f + float(noise(random)) / 10000.0f;
            const int32_t key = kfKey(time);
            // One step in three removes, so the tree grows on balance while its nodes keep being
            // taken out.
            if (step % 3 == 2) {
                EXPECT_EQ(tree.remove(time, false), keys.erase(key) == 1) << step;
            } else {
                bool taken = false;
                auto* kf = new CListItemRegKeyframe(time, false);
                tree.add(kf, 0, &taken);
                EXPECT_EQ(taken, keys.insert(key).second) << step;
                if (!taken) delete kf;
            }
            // The complete check walks the tree, so it runs at intervals. 97 is not a multiple of
            // 3, so the checks fall after removes as well as adds, and the last step is checked
            // too.
            if (step % 97 == 0 || step == 3999) {
                size_t count = 0;
                ASSERT_GE(checkedHeight(tree.getRoot(), -1.0f, 1.0f, count), 0) << step;
                ASSERT_EQ(count, keys.size());
                ASSERT_EQ(tree.renumber(), keys.size());
                std::vector<CListItemKeyframe*> all;
                tree.collect(all);
                size_t i = 0;
                for (int32_t k : keys) {
                    ASSERT_EQ(kfKey(all[i]->mTime), k);
                    CListItemKeyframe* at = nullptr;
                    // The tree counts from 1 and the vector from 0: i is raised here, so all[i]
                    // names the keyframe before this line and all[i - 1] after it.
                    ASSERT_EQ(tree.getKeyframeAt(uint32_t(++i), at), 0);
                    ASSERT_EQ(at, all[i - 1]);
                }
                // One node and one register keyframe are out per key, so refused and removed
                // keyframes must have gone back to the pools.
                EXPECT_EQ(inUse(kfNodePool()) - nodesBefore, keys.size());
                EXPECT_EQ(inUse(kfRegisterPool()) - keyframesBefore, keys.size());
            }
        }
    }
    // Read after the inner block has destroyed the tree, whose remaining records must be back as
    // well.
    EXPECT_EQ(inUse(kfNodePool()), nodesBefore);
    EXPECT_EQ(inUse(kfRegisterPool()), keyframesBefore);
    const CKfRecordPool::CFigures figures = kfNodePool().figures();
    EXPECT_EQ(figures.mTotal, figures.mBlocks * CKfRecordPool::kBlockRecords);
}

// Both suites' panel threads, "FileOps" and the field task share the pools.
TEST(KfPools, TwoThreadsTakeAndGiveBackAMillionRecords)
{
    // A pool of its own, so that the counts belong to these two threads alone.
    CKfRecordPool pool(40);
    auto work = [&pool] {
        void* held[4];
        // Each thread holds at most four records at a time and takes 250000 times 4, a million in
        // all.
        for (int i = 0; i < 250000; ++i) {
            for (void*& record : held) record = pool.take();
            for (void* record : held) pool.giveBack(record);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    const CKfRecordPool::CFigures figures = pool.figures();
    EXPECT_EQ(figures.mFree, figures.mTotal);
    EXPECT_EQ(figures.mTotal, figures.mBlocks * CKfRecordPool::kBlockRecords);
    // Every free record is distinct: the free list is whole.
    std::set<void*> records;
    std::vector<void*> taken;
    // Takes exactly as many records as the pool owns. A record linked twice would give fewer
    // distinct pointers, and a lost one would force a new block, which the block count below would
    // show.
    for (uint32_t i = 0; i < figures.mTotal; ++i) taken.push_back(pool.take());
    records.insert(taken.begin(), taken.end());
    EXPECT_EQ(records.size(), figures.mTotal);
    EXPECT_EQ(pool.figures().mBlocks, figures.mBlocks);
    for (void* record : taken) pool.giveBack(record);
}

}  // namespace
