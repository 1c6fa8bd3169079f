// A keyframe sublevel's timeline over a page store that counts (and can
// refuse) pages and an owner that records its records and runs their page
// jobs: keyframes and pages change together, the edit list follows, and
// the clipboard commands take back what they did when a step fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "emem/EMemSublevel.h"
#include "emem/KfClipboardOps.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Runs a keyframe timeline and its page store through adds, deletes, learns, copies, clipboard
// operations and interpolation, and checks keyframe times against pages. A wrapper stands between
// timeline and store: it counts page work and can refuse a chosen page, which produces a failure
// half way. The owner records learn requests and hangs a hook on copy targets, so their page jobs
// can be read back as lists. Outside the working buffer a register has one page per keyframe,
// numbered in time order. The wrapper is installed before the first keyframe and taken out before
// it is destroyed.
CEMemReg reg(uint32_t r, uint32_t page = 0) { return CEMemReg{r, page}; }

// The store's page work, counted; the k-th page added (from 1) is refused.
struct CountingPages : CKfPageOps {
    explicit CountingPages(CEMemPageStore& store) : mInner(&store) {}
    uint16_t pageCount(uint16_t r) override { return mInner.pageCount(r); }
    int addPage(const CEMemReg& ref) override
    {
        // adds goes up before the comparison, so pages count from 1 and the initial failAt of 0
        // refuses none. A refused page is counted but neither listed in added nor passed to the
        // store.
        if (++adds == failAt) return -1;
        added.push_back(ref);
        return mInner.addPage(ref);
    }
    void removePage(const CEMemReg& ref) override
    {
        ++removes;
        mInner.removePage(ref);
    }
    void clearPages(uint16_t r) override { mInner.clearPages(r); }
    void mirrorPages(const CEMemReg& from, const CEMemReg& to) override { mInner.mirrorPages(from, to); }
    CKfStorePageOps mInner;
    int adds = 0;
    int removes = 0;
    int failAt = 0;
    std::vector<CEMemReg> added;
};

// What the owner's register parameters did with a record's page jobs.
struct JobHook : CRegParamHook {
    void copyFromRequestSource(const CEMemReg&, const CEMemRecallRequest&) override {}
    // Kept as {to, from}, so first is the destination in the checks.
    void copyRegisterValue(const CEMemReg& to, const CEMemReg& from) override { copies.push_back({to, from}); }
    void storeCurrent(const CEMemReg& r) override { captures.push_back(r); }
    void updateKeyframes(const CKeyframeRefList&) override {}
    std::vector<std::pair<CEMemReg, CEMemReg>> copies;
    std::vector<CEMemReg> captures;
};

struct JobOwner : RecordingOwner {
    // The base class records the request, then a copy that has a target gets the hook. Without it
    // a test would see that a copy was asked for but not which pages it touched.
    void learnRegister(const CEMemLearnRequest& op) override
    {
        RecordingOwner::learnRegister(op);
        if (op.mCode == CEMemLearnRequest::kCopy && op.mCopyTarget != nullptr) op.mCopyTarget->addHook(hook);
    }
    JobHook hook;
};

struct Timeline {
    Timeline()
    {
        f = store().attach(kMemberFloat);
        EXPECT_EQ(store().createUserDefaultPage(), 0);
        *store().writableMember<float>(gEMemRegWorkingBuffer, f) = 4.0f;
        // Installed last, so the user default page is not among the counted ones.
        timeline().setPageOps(&pages);
    }
    // pages is declared after the sublevel and so destroyed before it; the timeline has to let go
    // of it first.
    ~Timeline() { timeline().setPageOps(nullptr); }
    CEMemPageStore& store() { return sublevel.getPages(); }
    CKeyframeTimeline& timeline() { return sublevel.getTimeline(); }
    int add(uint16_t r, float time, float gap = 0.0f, uint32_t pause = 0)
    {
        CEMemLearnRequest op(CEMemLearnRequest::kStore, reg(r), false, gEMemRegNone);
        last = op;
        const int answer = timeline().addKeyframe(op, time, pause, gap, 0.0f);
        last = op;
        return answer;
    }
    void fill(uint16_t r, const std::vector<float>& times)
    {
        // ASSERT returns from fill alone; the calling test runs on with the keyframes added so
        // far.
        for (float t : times) ASSERT_EQ(add(r, t), 0) << t;
    }
    std::vector<float> times(uint16_t r)
    {
        std::vector<float> out;
        CKeyframe k;
        // Keyframes count from 1, and the first number that is not found ends the list.
        for (uint32_t n = 1; timeline().findKeyframe(reg(r), n, k); ++n) out.push_back(k.mTime);
        return out;
    }
    std::vector<uint16_t> keyframePages(uint16_t r)
    {
        std::vector<CEMemReg> list;
        timeline().listKeyframes(reg(r), list);
        std::vector<uint16_t> out;
        for (const CEMemReg& k : list) out.push_back(k.mPage);
        return out;
    }
    // The float of each keyframe's own page, in time order.
    std::vector<float> values(uint16_t r)
    {
        std::vector<CEMemReg> list;
        timeline().listKeyframes(reg(r), list);
        std::vector<float> out;
        for (const CEMemReg& k : list) out.push_back(store().readMember<float>(k, f));
        return out;
    }
    // number is the place in time, from 1. The page comes from the keyframe found there and not
    // from the number, so the value lands on the keyframe's own page.
    void write(uint16_t r, uint32_t number, float v)
    {
        CKeyframe k;
        ASSERT_TRUE(timeline().findKeyframe(reg(r), number, k));
        *store().writableMember<float>(reg(r, k.mPage), f) = v;
    }
    int clipboard(CKfClipboardOp& op, float time, float gap)
    {
        return timeline().applyOp(op, time, gap, 0, 0, 0);
    }

    // The order of these members matters: the sublevel is built from the registry and the owner,
    // and pages from the sublevel's store.
    ObjMap registry;
    JobOwner owner;
    CEMemSublevelKfsByMap sublevel{CDeviceID(0x84000030u), CFrameID(), registry, &owner};
    CountingPages pages{sublevel.getPages()};
    CEMemLearnRequest last{CEMemLearnRequest::kStore, reg(0), false, gEMemRegNone};
    uint16_t f = 0;
};

TEST(KeyframeTimeline, AddAndDeleteTable)
{
    // answer is what the call returns and place what it leaves in the request's mode. For an add,
    // place is 0 between keyframes, 1 before the first, 2 after the last and 3 on an empty
    // register.
    struct Row {
        const char* name;
        std::vector<float> before;
        bool remove;
        float time;
        float gap;
        int answer;
        std::vector<float> after;
        uint32_t place;
        const char* printed;
    };
    // A gap moves what comes later: adding at 2 s with 0.5 takes 3 to 3.5, deleting at 2 s with 1
    // takes 3 to 2. A delete that finds no keyframe still closes the gap, 3 to 2.5. A refused add
    // leaves it unopened: at 1.0004 s, too near to 1 s, the keyframe at 3 s stays.
    const std::vector<Row> rows = {
        {"add between with a gap", {1.0f, 3.0f}, false, 2.0f, 0.5f, 0, {1.0f, 2.0f, 3.5f}, 0, ""},
        {"add on an empty register", {}, false, 2.0f, 0.0f, 0, {2.0f}, 3, ""},
        {"add first", {1.0f}, false, 0.5f, 0.0f, 0, {0.5f, 1.0f}, 1, ""},
        {"add last", {1.0f}, false, 1.5f, 0.0f, 0, {1.0f, 1.5f}, 2, ""},
        {"add within a millisecond", {1.0f, 3.0f}, false, 1.0004f, 0.5f, -1, {1.0f, 3.0f}, 0,
         "Attempted to add a keyframe where one already exists!\n"},
        {"add at a time that is not a number", {1.0f}, false, NAN, 0.0f, -1, {1.0f}, 0, ""},
        {"delete with a gap", {1.0f, 2.0f, 3.0f}, true, 2.0f, 1.0f, 2, {1.0f, 2.0f}, 2, ""},
        {"delete the first", {1.0f, 2.0f}, true, 1.0f, 0.0f, 0, {2.0f}, 0, ""},
        {"delete where none is", {1.0f, 3.0f}, true, 2.0f, 0.5f, 0, {1.0f, 2.5f}, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Timeline t;
        t.fill(5, row.before);
        const size_t pagesBefore = t.store().getPageCount(5);
        // Forgets the pages that fill added, so the list checked below holds just the row's own.
        t.pages.added.clear();
        CEMemLearnRequest op(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
        StdoutCapture out;
        int answer = 0;
        if (row.remove) {
            t.timeline().selectRegister(reg(5));
            answer = t.timeline().deleteKeyframe(op, row.time, row.gap);
        } else {
            answer = t.timeline().addKeyframe(op, row.time, 0, row.gap, 0.0f);
        }
        EXPECT_EQ(out.text(), row.printed);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(t.times(5), row.after);
        // Pages and keyframes change together, each keyframe on its own.
        ASSERT_EQ(t.store().getPageCount(5), row.after.size());
        // The expected pages are 0 to n-1: after an insert or a delete they are renumbered to
        // match time order, without holes.
        std::vector<uint16_t> inOrder;
        for (uint16_t p = 0; p < row.after.size(); ++p) inOrder.push_back(p);
        EXPECT_EQ(t.keyframePages(5), inOrder);
        if (answer != -1) { EXPECT_EQ(op.mMode, row.place); }
        if (!row.remove && answer == 0) {
            ASSERT_EQ(t.pages.added.size(), 1u);
            // The new page is asked for at the keyframe's place in time and not at the end: 2 s in
            // 1, 2, 3.5 is page 1. Searching by exact value works because the table repeats the
            // same literal.
            EXPECT_EQ(t.pages.added[0].mPage, uint16_t(std::find(row.after.begin(), row.after.end(), row.time) -
                                                        row.after.begin()));
            EXPECT_EQ(op.mWasEmpty, row.before.empty() ? 1 : 0);
        }
        if (answer == -1) { EXPECT_EQ(t.store().getPageCount(5), pagesBefore); }
    }
}

TEST(KeyframeTimeline, RegistersOutsideTheTreesAndTheLimit)
{
    Timeline t;
    EXPECT_EQ(t.add(kRegNone, 1.0f), -1);
    EXPECT_EQ(t.timeline().keyframeCount(reg(kRegNone)), -1);
    // Fills the register to its limit. The times tried afterwards, 200 and 300 s, are free, so it
    // is the number of keyframes that stops the add and the learn.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(t.add(7, float(i)), 0);
    StdoutCapture out;
    EXPECT_EQ(t.add(7, 200.0f), -1);
    CEMemLearnRequest learn(CEMemLearnRequest::kStore, reg(7), false, gEMemRegNone);
    EXPECT_EQ(t.timeline().learnKeyframe(learn, 300.0f, 0, false, false, 0.0f), -1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(t.timeline().keyframeCount(reg(7)), 128);
    EXPECT_EQ(t.store().getPageCount(7), 128u);
}

TEST(KeyframeTimeline, LearnModifiesOrAdds)
{
    Timeline t;
    t.fill(5, {1.0f, 4.0f});
    ASSERT_EQ(t.add(6, 1.0f, 0.0f, 2), 0);
    // On a keyframe with pause mode 1: modified, the pause kept.
    CEMemLearnRequest keep(CEMemLearnRequest::kStore, reg(6), false, gEMemRegNone);
    EXPECT_EQ(t.timeline().learnKeyframe(keep, 1.0f, 1, false, false, 0.0f), 0);
    // The learn rewrites the request's code to match what it did: kStoreIfSet when it modified a
    // keyframe, kStore when it added one, whichever code went in.
    EXPECT_EQ(keep.mCode, uint32_t(CEMemLearnRequest::kStoreIfSet));
    EXPECT_TRUE(t.timeline().getPauseAt(1.0f));
    // At a new time: added.
    CEMemLearnRequest added(CEMemLearnRequest::kStoreIfSet, reg(6), false, gEMemRegNone);
    EXPECT_EQ(t.timeline().learnKeyframe(added, 2.0f, 0, false, false, 0.0f), 0);
    EXPECT_EQ(added.mCode, uint32_t(CEMemLearnRequest::kStore));
    EXPECT_EQ(t.times(6), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(t.store().getPageCount(6), 2u);
    // Keep-next-gap with duration 2: the next keyframe comes 2 s after.
    CEMemLearnRequest gap(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
    EXPECT_EQ(t.timeline().learnKeyframe(gap, 1.0f, 1, false, true, 2.0f), 0);
    EXPECT_EQ(t.times(5), (std::vector<float>{1.0f, 3.0f}));
    // The edit list followed the learn; a move never goes below 0.
    t.timeline().moveKeyframes(-5.0f, true);
    // The shift of -5 s is cut to -1 s, as far as the first keyframe can go, so the 2 s between
    // the keyframes stay.
    EXPECT_EQ(t.times(5), (std::vector<float>{0.0f, 2.0f}));
}

TEST(KeyframeTimeline, ClearAndCopyRegisters)
{
    Timeline t;
    t.fill(5, {0.0f, 1.0f, 2.0f});
    t.timeline().copyRegister(reg(5), reg(6));
    EXPECT_EQ(t.times(6), t.times(5));
    EXPECT_EQ(t.store().getPageCount(6), 3u);
    t.timeline().clearRegister(reg(5));
    EXPECT_EQ(t.times(5), std::vector<float>{});
    EXPECT_EQ(t.store().getPageCount(5), 0u);
    t.fill(kRegWorkingBuffer, {1.0f});
    t.timeline().clearRegister(gEMemRegWorkingBuffer);
    EXPECT_TRUE(t.timeline().isRegisterEmpty(gEMemRegWorkingBuffer));
    // At least one, because the working buffer's first page holds the user defaults and outlives a
    // clear, while register 5 above went down to 0 pages.
    EXPECT_GE(t.store().getPageCount(kRegWorkingBuffer), 1u);
}

TEST(KeyframeTimeline, InterpolationTable)
{
    Timeline t;
    t.fill(5, {1.0f, 3.0f});
    t.timeline().selectRegister(reg(5));
    // from and to are pages. At 1.5 s, between 1 and 3 s, the fraction is 0.5 / 2 = 0.25. On the
    // first keyframe it is 0 with the next one as target; on the last, and outside the range, both
    // ends are the same page. A time outside does not count as being at a keyframe.
    struct Row {
        float time;
        uint16_t from, to;
        float fraction;
        bool atKeyframe;
    };
    for (const Row& row : std::vector<Row>{{1.5f, 0, 1, 0.25f, false},
                                           {1.0f, 0, 1, 0.0f, true},
                                           {3.0f, 1, 1, 0.0f, true},
                                           {0.5f, 0, 0, 0.0f, false},
                                           {4.0f, 1, 1, 0.0f, false}}) {
        SCOPED_TRACE(row.time);
        CEMemRecallRequest r;
        r.mEffectTime = row.time;
        // Set beforehand to show that the call leaves it alone when the register has keyframes.
        r.mEnd1 = true;
        t.timeline().getInterpolation(r);
        EXPECT_FALSE(r.mLeave);
        EXPECT_EQ(r.mSource.mRegister, 5u);
        EXPECT_EQ(r.mSource.mPage, row.from);
        EXPECT_EQ(r.mTarget.mPage, row.to);
        EXPECT_FLOAT_EQ(r.mFraction, row.fraction);
        EXPECT_EQ(r.mAtKeyframe, row.atKeyframe);
        EXPECT_TRUE(r.mEnd1) << "kept as found";
        const float s = row.fraction;
        // These are the cubic Hermite weights of the two end values, which add up to 1: for 0.25
        // they are 0.84375 and 0.15625.
        EXPECT_FLOAT_EQ(r.mWeights[0], 2 * s * s * s - 3 * s * s + 1);
        EXPECT_FLOAT_EQ(r.mWeights[2], -2 * s * s * s + 3 * s * s);
    }
    // No keyframes: the current register (none without a level), both ends.
    t.timeline().selectRegister(reg(8));
    CEMemRecallRequest none;
    none.mEffectTime = 1.0f;
    t.timeline().getInterpolation(none);
    EXPECT_TRUE(none.mLeave);
    EXPECT_EQ(none.mSource.mRegister, kRegNone);
    EXPECT_EQ(none.mTarget.mRegister, kRegNone);
}

TEST(KeyframeTimeline, TangentFactorsTable)
{
    // factors follow the order of got below. The third and fourth weigh the gaps around the
    // keyframe: with 1 s before and 2 s after, 2 * 1 / 3 = 2/3 in and 2 * 2 / 3 = 4/3 out. Equal
    // gaps, or no neighbours, leave them at 1. prev and next are pages, or kRegNone where there is
    // no neighbour.
    struct Row {
        std::vector<float> times;
        float at;
        float factors[6];
        uint16_t prev, next;
    };
    for (const Row& row : std::vector<Row>{
             {{0.0f, 1.0f, 3.0f}, 1.0f, {1.0f, 1.0f, 2.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f}, 0, 2},
             {{1.0f}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, kRegNone, kRegNone},
             {{}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, kRegNone, kRegNone},
             {{0.0f, 1.0f, 2.0f, 3.0f}, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0, 2},
         }) {
        SCOPED_TRACE(row.times.size());
        Timeline t;
        t.fill(5, row.times);
        CEMemLearnRequest op(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
        t.timeline().fillNeighbours(row.at, op);
        const float got[6] = {op.mPrevIn, op.mPrevOut, op.mRegIn, op.mRegOut, op.mReg2In, op.mReg2Out};
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], row.factors[i]) << i;
        // A missing neighbour shows in the register field and a present one is told by its page,
        // so the row's value decides which field is compared.
        EXPECT_EQ(row.prev == kRegNone ? op.mPrev.mRegister : op.mPrev.mPage, row.prev);
        EXPECT_EQ(row.next == kRegNone ? op.mRegister2.mRegister : op.mRegister2.mPage, row.next);
    }
}

TEST(KeyframeClipboard, CopyCutAndPaste)
{
    Timeline t;
    t.fill(5, {1.0f});
    ASSERT_EQ(t.add(5, 2.0f), 0);
    CEMemLearnRequest pause(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
    t.timeline().modifyKeyframe(pause, 1.0f, 2);

    // Copy at 1.5 s: one clipboard keyframe at 0 with the pause at the
    // cursor and a page of its own; the owner's parameters capture it.
    CKfCopyOp copy(reg(5), gEMemRegKfClipboard);
    EXPECT_EQ(t.clipboard(copy, 1.5f, 0.0f), 0);
    EXPECT_EQ(t.times(kRegKeyframeClipboard), (std::vector<float>{0.0f}));
    EXPECT_TRUE(t.timeline().tree(kRegKeyframeClipboard).firstNode()->mKeyframe->mPause != kKfPauseNone);
    EXPECT_EQ(t.store().getPageCount(kRegKeyframeClipboard), 1u);
    EXPECT_EQ(t.times(5), (std::vector<float>{1.0f, 2.0f}));
    ASSERT_EQ(codes(t.owner).back(), uint32_t(CEMemLearnRequest::kCopy));
    ASSERT_EQ(t.owner.hook.captures.size(), 1u);
    EXPECT_EQ(t.owner.hook.captures[0].mRegister, kRegKeyframeClipboard);

    // Cut on the keyframe at 2 s of 1, 2, 3 s with gap -1.
    ASSERT_EQ(t.add(5, 3.0f), 0);
    // Marks the last keyframe, so the check after the cut can tell that its value went with it to
    // page 1.
    t.write(5, 3, 30.0f);
    CKfCutOp cut(reg(5), gEMemRegKfClipboard);
    // The gap is a signed shift here: -1 takes the keyframe at 3 s to 2 s, the place of the one
    // cut. deleteKeyframe closes up by a positive gap instead.
    EXPECT_EQ(t.clipboard(cut, 2.0f, -1.0f), 0);
    EXPECT_EQ(t.times(5), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(t.keyframePages(5), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(t.values(5).back(), 30.0f);
    EXPECT_EQ(t.store().getPageCount(5), 2u);
    // Still one keyframe: the cut replaces what the copy left on the clipboard.
    EXPECT_EQ(t.times(kRegKeyframeClipboard), (std::vector<float>{0.0f}));

    // Paste at 2.5 s with gap 1 on 2 and 3 s.
    Timeline p;
    p.fill(5, {2.0f, 3.0f});
    // The clipboard is filled by hand, so the paste does not depend on a copy or a cut.
    p.fill(kRegKeyframeClipboard, {0.0f});
    CKfPasteOp paste(gEMemRegKfClipboard, reg(5));
    EXPECT_EQ(p.clipboard(paste, 2.5f, 1.0f), 0);
    EXPECT_EQ(p.times(5), (std::vector<float>{2.0f, 2.5f, 4.0f}));
    EXPECT_EQ(p.keyframePages(5), (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(p.owner.hook.copies.size(), 1u);
    EXPECT_EQ(p.owner.hook.copies[0].first.mRegister, 5u);
    EXPECT_EQ(p.owner.hook.copies[0].first.mPage, 1u);
    EXPECT_EQ(p.owner.hook.copies[0].second.mRegister, kRegKeyframeClipboard);
}

TEST(KeyframeClipboard, RefusedPastesChangeNothing)
{
    // The first paste meets the keyframe at 1 s with no gap to make room. The second has a free
    // time and a gap, but 127 + 2 = 129 pages is over the limit; it is refused as a whole, though
    // one more page would fit.
    struct Row {
        const char* name;
        int registerPages;
        int clipboardPages;
        float time;
        float gap;
        const char* printed;
    };
    for (const Row& row : std::vector<Row>{
             {"onto a keyframe without a gap", 2, 1, 1.0f, 0.0f, "Attempted to paste one keyframe on top of another!\n"},
             {"beyond 128 pages", 127, 2, 500.0f, 1.0f, ""},
         }) {
        SCOPED_TRACE(row.name);
        Timeline t;
        for (int i = 0; i < row.registerPages; ++i) ASSERT_EQ(t.add(5, float(i)), 0);
        for (int i = 0; i < row.clipboardPages; ++i) ASSERT_EQ(t.add(kRegKeyframeClipboard, float(i)), 0);
        const std::vector<float> before = t.times(5);
        // Drops whatever the setup recorded, so an empty list means that the paste sent the owner
        // nothing.
        t.owner.ops.clear();
        CKfPasteOp paste(gEMemRegKfClipboard, reg(5));
        StdoutCapture out;
        EXPECT_EQ(t.clipboard(paste, row.time, row.gap), -1);
        EXPECT_EQ(out.text(), row.printed);
        EXPECT_EQ(t.times(5), before);
        EXPECT_EQ(t.store().getPageCount(5), size_t(row.registerPages));
        EXPECT_TRUE(t.owner.ops.empty());
    }
}

// A page refused in the middle of a paste: the keyframes and pages this
// paste added go again and its gap closes; the jobs go with them.
TEST(KeyframeClipboard, APasteThatFailsHalfWayIsTakenBack)
{
    // The clipboard has three keyframes, so the refusal comes on the first, second or third page,
    // with 0, 1 or 2 already added to take back.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        Timeline t;
        t.fill(5, {2.0f, 3.0f});
        // Distinct values show that the pages are back under their own keyframes; times and counts
        // would look right even with two pages swapped.
        t.write(5, 1, 20.0f);
        t.write(5, 2, 30.0f);
        t.fill(kRegKeyframeClipboard, {0.0f, 0.25f, 0.5f});
        t.owner.ops.clear();
        // The setup has already added five pages; counted from 0, failAt refers to the paste's
        // own.
        t.pages.adds = 0;
        t.pages.failAt = failing;
        CKfPasteOp paste(gEMemRegKfClipboard, reg(5));
        EXPECT_EQ(t.clipboard(paste, 2.5f, 1.0f), -1);
        EXPECT_EQ(t.times(5), (std::vector<float>{2.0f, 3.0f}));
        EXPECT_EQ(t.values(5), (std::vector<float>{20.0f, 30.0f}));
        EXPECT_EQ(t.store().getPageCount(5), 2u);
        EXPECT_TRUE(t.owner.ops.empty());
    }
}

// The edit list's index holds the shown register's keyframes: a clear or a
// copy of that register while another is current leaves no freed item in
// it.
TEST(KeyframeEditList, TheShownRegisterLosingKeyframesLeavesNoStaleItem)
{
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "clear");
        Timeline t;
        t.fill(5, {1.0f, 2.0f});
        t.fill(6, {4.0f});
        // Makes 5 the shown register while the sublevel's current register stays none, which is
        // checked below.
        t.timeline().selectRegister(reg(5));
        CKfsListBase& list = t.timeline().getEditList().getList();
        // The key is kept and not the item, because the item is gone after the edit.
        const uint32_t key = list.first()->getKey();
        ASSERT_EQ(list.findItem(key), list.first());
        ASSERT_EQ(t.sublevel.getCurrentRegister().mRegister, kRegNone);
        if (copy) {
            t.sublevel.copyRegister(reg(6), reg(5));
        } else {
            t.sublevel.clearRegister(reg(5), false);
        }
        EXPECT_EQ(list.findItem(key), nullptr);
        EXPECT_EQ(list.count(), copy ? 1 : 0);
    }
}

// A copy into the working buffer: each keyframe interpolates from its own
// page, and copies do not pile pages up.
TEST(KeyframeTimeline, ACopyIntoTheWorkingBufferLinesItsPagesUp)
{
    Timeline t;
    t.fill(5, {0.0f, 1.0f, 2.0f});
    t.write(5, 1, 10.0f);
    t.write(5, 2, 20.0f);
    t.write(5, 3, 30.0f);
    // The second round repeats the copy onto a buffer that already has its three pages; a copy
    // that added to them would leave six.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        t.sublevel.copyRegister(reg(5), gEMemRegWorkingBuffer);
        EXPECT_EQ(t.store().getPageCount(kRegWorkingBuffer), 3u);
        t.timeline().selectRegister(gEMemRegWorkingBuffer);
        const float expected[3] = {10.0f, 20.0f, 30.0f};
        for (int k = 0; k < 3; ++k) {
            CEMemRecallRequest r;
            r.mEffectTime = float(k);
            t.timeline().getInterpolation(r);
            EXPECT_TRUE(r.mAtKeyframe);
            // Reads through the page that the interpolation names, so a keyframe tied to the wrong
            // page shows as a wrong value even when its time is right.
            EXPECT_EQ(t.store().readMember<float>(r.mSource, t.f), expected[k]) << k;
        }
    }
}

// The field task interpolates and a panel reads the edit list while another
// panel edits: each sees whole keyframes (run under TSan too).
TEST(KeyframeTimelineThreads, TheFieldAndAListReaderMeetOnlyWholeEdits)
{
    Timeline t;
    t.fill(5, {0.0f, 10.0f});
    t.timeline().selectRegister(reg(5));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread field([&] {
        while (!stop) {
            CEMemRecallRequest r;
            r.mEffectTime = 5.0f;
            t.timeline().getInterpolation(r);
            // 5 s stays between 0 and 10 s whatever is inserted, so a fraction outside 0 to 1
            // would come from a half-made edit.
            if (r.mFraction < 0.0f || r.mFraction > 1.0f) ADD_FAILURE() << r.mFraction;
            ++reads;
        }
    });
    std::thread panel([&] {
        CKfsListBase& list = t.timeline().getEditList().getList();
        while (!stop) {
            // Held for the whole walk, so that no item goes away between one next and the
            // following one.
            CListGuard guard(list);
            int n = 0;
            for (CListItem* item = list.first(); item != nullptr; item = list.next(item)) ++n;
            if (n < 2) ADD_FAILURE() << n;
        }
    });
    for (int i = 1; i <= 200; ++i) {
        CEMemLearnRequest add(CEMemLearnRequest::kStore, reg(5), false, gEMemRegNone);
        // i % 8 puts the keyframe at 1 to 8 s, including 5 s itself, where the field reads. The
        // round deletes what it added, so the time is free again when it comes back eight rounds
        // later.
        ASSERT_EQ(t.timeline().addKeyframe(add, 1.0f + float(i % 8), 0, 0.0f, 0.0f), 0);
        CEMemLearnRequest removal(CEMemLearnRequest::kClear, reg(5), false, gEMemRegNone);
        t.timeline().deleteKeyframe(removal, 1.0f + float(i % 8), 0.0f);
    }
    // The edits could be over before the field thread has read even once, and the run would then
    // show nothing about it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.load() > 0; }));
    stop = true;
    field.join();
    panel.join();
    EXPECT_EQ(t.times(5), (std::vector<float>{0.0f, 10.0f}));
    EXPECT_EQ(t.store().getPageCount(5), 2u);
}

}  // namespace
