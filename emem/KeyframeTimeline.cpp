/*
 * Keeps one tree of keyframes for each register and edits, copies, rescales and interpolates them.
 * An edit list shows one of these trees at a time, and that tree's register is the edited one;
 * changes made directly on a tree must be followed by a refresh when it is the one shown. Each
 * register keyframe carries a reference to a page in the store, so inserting or deleting changes
 * the tree and the pages together and then renumbers. Edits fill the request with the place of the
 * change and the neighbouring keyframes. Edits run under an edit guard, queries under the mutex.
 */
#include "emem/KeyframeTimeline.h"

#include <cmath>
#include <cstdio>

#include "api/cpi/ObjMap.h"
#include "emem/EMemPage.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimeKey.h"
#include "emem/KfClipboardOps.h"
#include "platform/rtos.h"

namespace {

bool onKeyframe(eKfCursorPosition p)
{
    return p == kOnFirstKf || p == kOnMiddleKf || p == kOnOnlyKf || p == kOnLastKf;
}

// Expects the position as it was before the new keyframe went in: 3 is an empty list, 1 before the
// first, 2 after the last, and 0 anything else.
uint32_t placeBeforeInsertion(eKfCursorPosition p)
{
    switch (p) {
    case kNoKf:
        return 3;
    case kBeforeFirstKf:
        return 1;
    case kAfterLastKf:
        return 2;
    default:
        return 0;
    }
}

// Expects the position after the deletion, when a later keyframe may have closed up onto the time.
// With keyframes at 0, 2 and 5, deleting 2 with a gap of 3 brings 5 to 2, now the last one, which
// gives 2.
uint32_t placeAfterDeletion(eKfCursorPosition p)
{
    switch (p) {
    case kOnFirstKf:
        return 1;
    case kOnOnlyKf:
        return 3;
    case kOnLastKf:
        return 2;
    default:
        return 0;
    }
}

CEMemReg referenceOf(const CListItemKeyframe* keyframe)
{
    // A null keyframe, or one that is not a register keyframe, gives the none reference, so
    // callers need no test of their own.
    const CListItemRegKeyframe* reg = keyframe != nullptr ? keyframe->asRegister() : nullptr;
    return reg != nullptr ? reg->mReg : gEMemRegNone;
}

}  // namespace

// ---- the page store's page work ----

uint16_t CKfStorePageOps::pageCount(uint16_t reg) { return mStore != nullptr ? mStore->getPageCount(reg) : 0; }

int CKfStorePageOps::addPage(const CEMemReg& ref)
{
    // Without a store, adding counts as success and the other page operations do nothing, so a
    // timeline without a sublevel still works on keyframe times.
    if (mStore == nullptr) return 0;
    // The new page is added from the working buffer's page.
    return mStore->holder(ref.mRegister).addPage(ref, mStore->getPage(gEMemRegWorkingBuffer));
}

void CKfStorePageOps::removePage(const CEMemReg& ref)
{
    if (mStore != nullptr) mStore->holder(ref.mRegister).removePage(ref);
}

void CKfStorePageOps::clearPages(uint16_t reg)
{
    if (mStore != nullptr) mStore->holder(reg).clearPages();
}

void CKfStorePageOps::mirrorPages(const CEMemReg& from, const CEMemReg& to)
{
    if (mStore != nullptr) mStore->mirrorPages(from, to);
}

// ---- construction ----

CKeyframeTimeline::CKeyframeTimeline(CEMemSublevel* sublevel, const CDeviceID& did, ResourceMgr* manager,
                                     ObjMap& registry)
    : CFrFeatureBase(did), mSublevel(sublevel), mObjMap(&registry), mMutex(false, nullptr),
      mEditList(did, manager, registry), mTrees(new CKfTree[kRegCount]),
      mStorePages(sublevel != nullptr ? &sublevel->getPages() : nullptr), mPageOps(&mStorePages)
{
    mName = "CKeyframeTimeline";
    // The edit list needs a tree from the start, because editedTree and editedRegister work from
    // the one it shows. Register 0 is the first.
    mEditList.showTree(&mTrees[0]);
}

// Brings its own object map for use without a registry. The edit list takes that map during
// initialisation, so mOwnMap has to stay declared before mEditList in the class.
CKeyframeTimeline::CKeyframeTimeline(CEMemSublevel* sublevel)
    : CFrFeatureBase(CDeviceID()), mSublevel(sublevel), mObjMap(nullptr), mMutex(false, nullptr),
      mOwnMap(new ObjMap()), mEditList(CDeviceID(), nullptr, *mOwnMap), mTrees(new CKfTree[kRegCount]),
      mStorePages(sublevel != nullptr ? &sublevel->getPages() : nullptr), mPageOps(&mStorePages)
{
    mObjMap = mOwnMap.get();
    mName = "CKeyframeTimeline";
    mEditList.showTree(&mTrees[0]);
}

// Detaches the edit list first, so that it does not hold on to a tree while the members are being
// destroyed.
CKeyframeTimeline::~CKeyframeTimeline() { mEditList.showTree(nullptr); }

int64_t CKeyframeTimeline::wholeMs(float time) { return eMemWholeMs(time); }

float CKeyframeTimeline::rawScale() const { return mSublevel != nullptr ? mSublevel->getForcedDurScaler() : 1.0f; }

float CKeyframeTimeline::scale() const
{
    const float s = rawScale();
    // Times are divided by this value to get their unscaled form, so a zero or non-finite scaler
    // counts as 1.
    return s == 0.0f || !std::isfinite(s) ? 1.0f : s;
}

uint16_t CKeyframeTimeline::editedRegister() const
{
    // The register number is the shown tree's place in the array, so the edit list must be showing
    // one of mTrees.
    return uint16_t(mEditList.getTree() - &mTrees[0]);
}

void CKeyframeTimeline::editRegister(uint16_t reg)
{
    CSyncGuard guard(mMutex, INFINITE);
    CKfTree* wanted = &tree(reg);
    // Makes no refresh call itself, unlike selectRegister; an edit that switches here brings the
    // list up to date when it is done.
    if (mEditList.getTree() != wanted) mEditList.showTree(wanted);
}

void CKeyframeTimeline::handToOwner(const CEMemLearnRequest& op)
{
    if (mSublevel != nullptr) mSublevel->handToOwner(op);
}

void CKeyframeTimeline::refreshIfShown(const CKfTree& shown)
{
    // Trees are compared by address. An edit of a register that is not shown leaves the list
    // alone.
    if (mEditList.getTree() == &shown) mEditList.refresh();
}

void CKeyframeTimeline::takeBack(CKfTree& t, float time, float gap, float s)
{
    // Undoes an insertion whose page could not be made. With a new keyframe at 2 and a gap of 3, a
    // keyframe from 4 now stands at 7: the new one is removed, then everything from 5 on goes back
    // by 3, which returns it to 4.
    t.remove(time, true);
    if (gap > 0.0f) t.shiftFrom(time + gap, -gap, s);
    refreshIfShown(t);
}

// ---- pauses and durations ----

bool CKeyframeTimeline::resolvePause(float time, uint32_t pauseMode) const
{
    // Mode 1 takes over the pause of the keyframe at or before the time, 2 sets a pause, and
    // anything else sets none.
    switch (pauseMode) {
    case 1:
        return getPauseAt(time);
    case 2:
        return true;
    default:
        return false;
    }
}

bool CKeyframeTimeline::getPauseAt(float time) const
{
    CSyncGuard guard(mMutex, INFINITE);
    CListItemKeyframe* at = nullptr;
    // Looks in the edited register's tree. Before the first keyframe there is nothing to take over
    // and the answer is false.
    return editedTree().findAtOrBefore(time, at) == 0 && at->mPause != kKfPauseNone;
}

void CKeyframeTimeline::setLastDuration(CKfTree& t, float time, float duration)
{
    // A duration of 0 means none was given. The value belongs to the last keyframe, which has no
    // successor to measure to, so it is stored just for a time on or after that one.
    if (duration == 0.0f) return;
    const eKfCursorPosition p = t.getPosition(time);
    if (p == kOnOnlyKf || p == kOnLastKf || p == kAfterLastKf) t.mLastDuration = duration;
}

// ---- add, learn, delete ----

int CKeyframeTimeline::addKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode, float gap,
                                   float lastDuration)
{
    CEditGuard guard(*this);
    if (!validRegister(op.mRegister) || !std::isfinite(time) || !std::isfinite(gap)) return -1;
    const uint16_t r = op.mRegister.mRegister;
    CKfTree& t = tree(r);
    // The limit is tested on the pages, and before anything has been changed.
    if (mPageOps->pageCount(r) + 1u > kMaxKeyframes) return -1;
    // The user default gets the tree as it is before this keyframe is added.
    if (op.mCopyToDefault != 0 && r != kRegUserDefault) tree(kRegUserDefault).assign(t);
    op.mRegister = CEMemReg{r, 0};
    const float s = scale();
    // The keyframe holds both its shown time and its time at scale 1. At scale 2, a keyframe at 6
    // has a base time of 3, from which it can be rescaled later without adding up rounding errors.
    const float base = time / s;
    auto* keyframe = new CListItemRegKeyframe(base * s, resolvePause(time, pauseMode), CEMemReg{r, 0}, base);
    if (keyframe == nullptr) return -1;
    // A keyframe at the time is looked for before the gap opens: the gap
    // would move it away from the time and let the new one in beside it.
    if (t.findNode(kfKey(time)) != nullptr) {
        std::fputs("Attempted to add a keyframe where one already exists!\n", stdout);
        std::fflush(stdout);
        delete keyframe;
        return -1;
    }
    if (gap > 0.0f) t.shiftFrom(time, gap, s);
    // Position, emptiness and page are all taken after the gap has opened and before the
    // insertion, since the new keyframe would change each of them.
    const eKfCursorPosition position = t.getPosition(time);
    const bool wasEmpty = t.isEmpty();
    CListItemKeyframe* before = nullptr;
    uint32_t index = 0;
    uint32_t page = 0;
    // Keyframes count from 1 and pages from 0, so the index of the keyframe before is the new
    // one's page: after the second keyframe it is page 2. Before the first one it stays 0.
    if (t.findAtOrBeforeWithIndex(time, before, index) == 0) page = index;
    setLastDuration(t, time, lastDuration);
    bool taken = false;
    t.insert(keyframe, true, &taken);
    if (!taken) {
        // The tree did not take the keyframe, so it is still owned here. The gap opened above is
        // closed again.
        delete keyframe;
        if (gap > 0.0f) t.shiftFrom(time + gap, -gap, s);
        return -1;
    }
    // Without its page the keyframe cannot stay; the tree goes back to the times it had before the
    // gap.
    if (capturePage(r, page) != 0) {
        takeBack(t, keyframe->mTime, gap, s);
        return -1;
    }
    if (op.mNoEditList == 0) {
        editRegister(r);
        // An insertion in the middle moves the pages behind it up by one, so the references have
        // to be renumbered. Without the edit list the same is done on the tree directly.
        mEditList.renumberAndRefresh();
    } else {
        t.renumberPages();
        refreshIfShown(t);
    }
    op.mMode = placeBeforeInsertion(position);
    op.mAdjustValid = 1;
    // Comes after the renumbering, because it copies page references into the request. It also
    // replaces op.mRegister with the reference of the keyframe found.
    fillNeighboursOf(t, time, op);
    op.mWasEmpty = wasEmpty ? 1 : 0;
    return 0;
}

// On an existing keyframe this adjusts durations and pauses and sets kStoreIfSet. Elsewhere it
// inserts a new keyframe with its page and sets kStore.
int CKeyframeTimeline::learnKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode, bool, bool keepNextGap,
                                     float duration)
{
    CEditGuard guard(*this);
    if (!validRegister(op.mRegister) || !std::isfinite(time)) return -1;
    const uint16_t r = op.mRegister.mRegister;
    CKfTree& t = tree(r);
    if (op.mNoEditList == 0) editRegister(r);
    const float s = scale();
    const float base = time / s;
    setLastDuration(t, time, duration);
    CListItemKeyframe* at = nullptr;
    uint32_t index = 0;
    t.findLastAt(time, at, index);
    CListItemKeyframe* next = nullptr;
    t.getKeyframeAt(index + 1, next);
    if (op.mDuration == 0.0f && keepNextGap && next != nullptr && std::isfinite(duration)) {
        const float e = next->mTime - time;
        // Makes the gap to the next keyframe equal to the wanted duration by moving that one and
        // all after it. At 2 with the next at 5 and a duration of 4, the gap is 3 and they move by
        // 1. Times with equal keys are left alone.
        if (kfKey(e) != kfKey(duration)) {
            t.shiftFrom(next->mTime, duration - e, s);
            refreshIfShown(t);
        }
    }
    if (at != nullptr && kfKey(at->mTime) == kfKey(time)) {
        op.mCode = CEMemLearnRequest::kStoreIfSet;
        if (op.mDuration > 0.0f && std::isfinite(op.mDuration)) {
            t.setAllKfDurations(op.mDuration, s);
            t.mLastDuration = op.mDuration;
            // Setting all durations can move this keyframe too, so the steps below must go on with
            // its new time.
            time = at->mTime;
        }
        // Mode 1 means that the pause stays as it is, for this keyframe or for all of them.
        if (pauseMode != 1) {
            const bool pause = resolvePause(time, pauseMode);
            if (op.mAllKfs != 0) {
                t.setPauseAll(pause);
            } else {
                t.setPauseAt(time, pause);
            }
        }
        if (op.mNoEditList == 0) mEditList.getList().touch();
        op.mRegister = referenceOf(at);
        op.mMode = placeBeforeInsertion(t.getPosition(time));
        if (op.mAllKfs != 0) {
            op.mAllKfsListed = 1;
            // listKeyframes appends, so leftovers from an earlier use of the request have to go
            // first.
            op.mParams.clear();
            listKeyframes(CEMemReg{r, 0}, op.mParams);
        } else {
            op.mAdjustValid = 1;
            fillNeighboursOf(t, at->mTime, op);
        }
        return 0;
    }
    // Tested here and not at the top, because learning on an existing keyframe adds no page.
    if (mPageOps->pageCount(r) + 1u > kMaxKeyframes) return -1;
    op.mCode = CEMemLearnRequest::kStore;
    op.mRegister = CEMemReg{r, 0};
    auto* keyframe = new CListItemRegKeyframe(base * s, resolvePause(time, pauseMode), CEMemReg{r, 0}, base);
    if (keyframe == nullptr) return -1;
    op.mMode = placeBeforeInsertion(t.getPosition(time));
    CListItemKeyframe* before = nullptr;
    uint32_t page = 0;
    if (t.findAtOrBeforeWithIndex(time, before, index) == 0) page = index;
    bool taken = false;
    t.insert(keyframe, true, &taken);
    if (!taken) {
        delete keyframe;
        return -1;
    }
    if (capturePage(r, page) != 0) {
        // No gap was opened for this keyframe, hence the 0.
        takeBack(t, keyframe->mTime, 0.0f, s);
        return -1;
    }
    if (op.mNoEditList == 0) {
        mEditList.renumberAndRefresh();
    } else {
        t.renumberPages();
        refreshIfShown(t);
    }
    op.mAdjustValid = 1;
    fillNeighboursOf(t, time, op);
    return 0;
}

// Works on the edited register, whatever register the request names, and returns the placement
// code that it also stores in mMode. An empty register or a non-finite time returns 0 and leaves
// the request untouched.
int CKeyframeTimeline::deleteKeyframe(CEMemLearnRequest& op, float time, float gap)
{
    CEditGuard guard(*this);
    CKfTree& e = editedTree();
    if (e.isEmpty() || !std::isfinite(time)) return 0;
    const uint16_t r = editedRegister();
    // More than one keyframe can stand at the same time, so the loop goes on until the time is
    // free. The position test makes sure that the lookup finds one at the time and not merely
    // before it; a failed step ends the loop.
    while (onKeyframe(e.getPosition(time))) {
        CListItemKeyframe* at = nullptr;
        if (e.findAtOrBefore(time, at) != 0) break;
        const CEMemReg ref = referenceOf(at);
        // The reference is read and the page removed while the keyframe still exists, as its page
        // number is known from there.
        mPageOps->removePage(CEMemReg{r, ref.mPage});
        if (!mEditList.removeKeyframeAt(time, true)) break;
    }
    // Runs after the removal, so just the remaining keyframes from this time on move earlier.
    if (gap > 0.0f && std::isfinite(gap)) mEditList.shiftFrom(time, -gap, scale());
    if (mEditList.renumberAndRefresh() >= 1) {
        op.mRegister = CEMemReg{r, 0};
        op.mAdjustValid = 1;
        fillNeighboursOf(e, time, op);
    }
    op.mMode = placeAfterDeletion(e.getPosition(time));
    return int(op.mMode);
}

int CKeyframeTimeline::applyOp(CKfClipboardOp& op, float time, float gap, uint32_t word, size_t mapElements,
                               uint32_t word2)
{
    return op.execute(*this, time, gap, word, mapElements, word2);
}

// ---- registers ----

void CKeyframeTimeline::clearRegister(const CEMemReg& reg)
{
    CEditGuard guard(*this);
    if (!validRegister(reg)) return;
    CKfTree& t = tree(reg.mRegister);
    // The edit list's index holds the shown tree's keyframes: they leave
    // the index with the tree, whichever register is current.
    if (mEditList.getTree() == &t) {
        mEditList.clearTree();
    } else {
        t.clear();
    }
    // The working buffer keeps its pages when its keyframes are cleared; copyRegister counts on
    // that and adds the ones it lacks.
    if (reg.mRegister != kRegWorkingBuffer) mPageOps->clearPages(reg.mRegister);
}

void CKeyframeTimeline::selectRegister(const CEMemReg& reg)
{
    if (!validRegister(reg)) return;
    CSyncGuard guard(mMutex, INFINITE);
    CKfTree* wanted = &tree(reg.mRegister);
    // The field work selects the register it recalls on every field: the
    // index is rebuilt only when the list shows another tree.
    if (mEditList.getTree() == wanted) return;
    mEditList.showTree(wanted);
    mEditList.refresh();
}

CEMemReg CKeyframeTimeline::getSelectedRegister() const
{
    CSyncGuard guard(mMutex, INFINITE);
    return CEMemReg{editedRegister(), 0};
}

CEMemReg CKeyframeTimeline::getKeyframeTiming() const
{
    CSyncGuard guard(mMutex, INFINITE);
    CListItemKeyframe* first = nullptr;
    uint32_t index = 0;
    // The reference of the first keyframe in the edited register; register 0, page 0 when there is
    // none.
    if (editedTree().getFirst(first, index) != 0) return CEMemReg{0, 0};
    return CEMemReg{editedRegister(), referenceOf(first).mPage};
}

int CKeyframeTimeline::findKeyframe(uint16_t reg, uint32_t index, const CEMemReg*& out) const
{
    CSyncGuard guard(mMutex, INFINITE);
    out = nullptr;
    if (reg >= kRegCount) return -1;
    CListItemKeyframe* keyframe = nullptr;
    if (tree(reg).getKeyframeAt(index, keyframe) != 0 || keyframe->asRegister() == nullptr) return -1;
    // Points into the keyframe itself, so it holds for as long as that keyframe stays in the tree.
    // On failure it is null.
    out = &keyframe->asRegister()->mReg;
    return 0;
}

bool CKeyframeTimeline::findKeyframe(const CEMemReg& reg, uint32_t number, CKeyframe& out) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!validRegister(reg)) return false;
    CListItemKeyframe* keyframe = nullptr;
    // Numbers start at 1. On failure the caller's keyframe is left unchanged.
    if (number == 0 || tree(reg.mRegister).getKeyframeAt(number, keyframe) != 0) return false;
    const CListItemRegKeyframe* r = keyframe->asRegister();
    out.mTime = keyframe->mTime;
    out.mUnscaledTime = r != nullptr ? r->mBaseTime : keyframe->mTime;
    out.mPause = keyframe->mPause != kKfPauseNone;
    out.mPage = r != nullptr ? r->mReg.mPage : 0;
    return true;
}

void CKeyframeTimeline::shiftKeyframes(float time, float delta)
{
    CEditGuard guard(*this);
    mEditList.shiftFrom(time, delta, rawScale());
}

void CKeyframeTimeline::moveKeyframes(float time, bool relative)
{
    CEditGuard guard(*this);
    CListItemKeyframe* first = nullptr;
    uint32_t index = 0;
    if (!std::isfinite(time) || editedTree().getFirst(first, index) != 0) return;
    const float t0 = first->mTime;
    float delta = relative ? time : time - t0;
    // The first keyframe cannot go below 0: at 2 with a step of -5, the step becomes -2 and it
    // ends at 0. All the others move by the same amount, so their distances stay.
    if (kfKey(t0 + delta) < 0) delta = -t0;
    mEditList.shiftFrom(t0, delta, rawScale());
}

// Moves all keyframes of the edited register, through moveKeyframes, and adds the answer that
// there were none.
int CKeyframeTimeline::moveCurrentKeyframe(float time, bool relative)
{
    if (isEmpty()) return -1;
    moveKeyframes(time, relative);
    return 0;
}

void CKeyframeTimeline::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    CEditGuard guard(*this);
    if (!validRegister(from) || !validRegister(to) || from.mRegister == to.mRegister) return;
    const CKfTree& source = tree(from.mRegister);
    CKfTree& target = tree(to.mRegister);
    const CEMemReg destination{to.mRegister, 0};
    // The shown tree is replaced through the edit list, whose index would otherwise still hold the
    // old keyframes.
    if (mEditList.getTree() == &target) {
        mEditList.copyFrom(source, destination);
    } else {
        target.copyFrom(source, destination);
    }
    if (to.mRegister != kRegWorkingBuffer) {
        mPageOps->mirrorPages(from, to);
        return;
    }
    // The working buffer keeps its pages: it gets only the pages it lacks,
    // so that keyframe k finds its own page at k.
    CListItemKeyframe* last = nullptr;
    uint32_t count = 0;
    target.getLast(last, count);
    // If the buffer has 2 pages and 5 keyframes were copied, pages 2, 3 and 4 are added. Surplus
    // pages stay, and a failed page ends the filling.
    for (uint16_t p = mPageOps->pageCount(kRegWorkingBuffer); p < count; ++p) {
        if (mPageOps->addPage(CEMemReg{kRegWorkingBuffer, p}) != 0) break;
    }
    if (mEditList.getTree() == &target) {
        mEditList.renumberAndRefresh();
    } else {
        target.renumberPages();
    }
}

int CKeyframeTimeline::keyframeCount(const CEMemReg& reg) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!validRegister(reg)) return -1;
    CListItemKeyframe* last = nullptr;
    uint32_t index = 0;
    // Numbering starts at 1, so the last keyframe's number is the count; an empty register leaves
    // it at 0. An unknown register gives -1.
    tree(reg.mRegister).getLast(last, index);
    return int(index);
}

CListItemKeyframe* CKeyframeTimeline::getLastKeyframe(uint16_t reg) const
{
    CSyncGuard guard(mMutex, INFINITE);
    CListItemKeyframe* last = nullptr;
    uint32_t index = 0;
    if (reg < kRegCount) tree(reg).getLast(last, index);
    // The keyframe still belongs to the tree and the lock ends with this call, so the pointer must
    // not be kept across an edit. It is null for an empty or unknown register.
    return last;
}

CListItemKeyframe* CKeyframeTimeline::getKeyframeAt(uint16_t reg, uint32_t index) const
{
    CSyncGuard guard(mMutex, INFINITE);
    CListItemKeyframe* keyframe = nullptr;
    if (reg < kRegCount) tree(reg).getKeyframeAt(index, keyframe);
    return keyframe;
}

void CKeyframeTimeline::collectKeyframes(const CEMemReg& reg, std::vector<CListItemKeyframe*>& list) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (validRegister(reg)) tree(reg.mRegister).collect(list);
}

bool CKeyframeTimeline::isEmpty() const
{
    CSyncGuard guard(mMutex, INFINITE);
    return editedTree().isEmpty();
}

bool CKeyframeTimeline::isRegisterEmpty(const CEMemReg& reg) const
{
    CSyncGuard guard(mMutex, INFINITE);
    // An invalid register counts as empty.
    return !validRegister(reg) || tree(reg.mRegister).isEmpty();
}

void CKeyframeTimeline::listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!validRegister(reg)) return;
    // Walks by index in time order and appends to the caller's list without clearing it.
    for (CKfTreeNode* n = tree(reg.mRegister).firstNode(); n != nullptr; n = tree(reg.mRegister).nodeAt(n->mIndex + 1)) {
        list.push_back(referenceOf(n->mKeyframe));
    }
}

int CKeyframeTimeline::deleteKeyframeAt(CEMemLearnRequest& op, float time)
{
    CEditGuard guard(*this);
    if (!validRegister(op.mRegister) || !std::isfinite(time)) return -1;
    const CKfTree& t = tree(op.mRegister.mRegister);
    // Asked before the edited register is switched, so a time without a keyframe leaves the
    // selection as it was. The gap of 0 below keeps the later keyframes in place.
    if (t.findNode(kfKey(time)) == nullptr) return -1;
    editRegister(op.mRegister.mRegister);
    deleteKeyframe(op, time, 0.0f);
    return 0;
}

int CKeyframeTimeline::modifyKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode)
{
    CEditGuard guard(*this);
    if (!validRegister(op.mRegister) || !std::isfinite(time)) return -1;
    CKfTree& t = tree(op.mRegister.mRegister);
    CKfTreeNode* node = t.findNode(kfKey(time));
    if (node == nullptr) return -1;
    // 2 sets the pause and any other value clears it; the keyframe's time does not change.
    t.setPauseAt(time, pauseMode == 2);
    refreshIfShown(t);
    op.mAdjustValid = 1;
    fillNeighboursOf(t, node->mKeyframe->mTime, op);
    return 0;
}

// ---- interpolation ----

void CKeyframeTimeline::getInterpolation(CEMemRecallRequest& request) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const CKfTree& e = editedTree();
    const float t = request.mEffectTime;
    request.mLeave = false;
    bool atKeyframe = false;
    CKfTreeNode* a = nullptr;
    CKfTreeNode* b = nullptr;
    switch (e.getPositionExact(t)) {
    case kNoKf: {
        // With no keyframes there is nothing to blend: the request is told to leave, and both ends
        // name the current register's page 0.
        request.mLeave = true;
        const CEMemReg current{mSublevel != nullptr ? mSublevel->getCurrentRegister().mRegister : kRegNone, 0};
        request.mSource = current;
        request.mTarget = current;
        return;
    }
    case kBeforeFirstKf:
        // Outside the keyframes both ends are the same one, so the distance below is 0 and so is
        // the weight.
        a = b = e.firstNode();
        break;
    case kOnOnlyKf:
        atKeyframe = true;
        a = b = e.firstNode();
        break;
    case kOnFirstKf:
    case kOnMiddleKf:
        atKeyframe = true;
        // On a keyframe that has a successor, the pair is that keyframe and the next, and the
        // weight comes out as 0.
        e.bracketNodes(t, true, a, b);
        break;
    case kBetweenKfs:
        e.bracketNodes(t, true, a, b);
        break;
    case kOnLastKf:
        atKeyframe = true;
        a = b = e.lastNode();
        break;
    case kAfterLastKf:
    default:
        a = b = e.lastNode();
        break;
    }
    if (a == nullptr) a = b;
    if (b == nullptr) b = a;
    if (a == nullptr) return;
    // The two end flags are saved and put back, so they keep the caller's values whatever
    // setKeyframes does to them.
    const bool end1 = request.mEnd1;
    const bool end2 = request.mEnd2;
    request.setKeyframes(referenceOf(a->mKeyframe), referenceOf(b->mKeyframe));
    request.mEnd1 = end1;
    request.mEnd2 = end2;
    request.mAtKeyframe = atKeyframe;
    const float d = b->mKeyframe->mTime - a->mKeyframe->mTime;
    // The weight is how far the time has gone from the first to the second: with keyframes at 2
    // and 6, time 3 gives 0.25. Two keyframes at one time give 0 and no division.
    request.keyframeWeights(d != 0.0f ? (t - a->mKeyframe->mTime) / d : 0.0f);
}

void CKeyframeTimeline::fillNeighbours(float time, CEMemLearnRequest& op) const
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!validRegister(op.mRegister)) return;
    fillNeighboursOf(tree(op.mRegister.mRegister), time, op);
}

void CKeyframeTimeline::fillNeighboursOf(const CKfTree& t, float time, CEMemLearnRequest& op) const
{
    uint32_t k = 0;
    // A time before the first keyframe uses the first. On an empty tree that is not found either,
    // and the request gets no neighbours and even factors of 1.
    if (t.findIndexAtOrBeforeExact(time, k) != 0) k = 1;
    CKfTreeNode* at = t.nodeAt(k);
    if (at == nullptr) {
        op.mPrev2 = op.mPrev = op.mRegister2 = op.mNext2 = gEMemRegNone;
        op.mPrevIn = op.mPrevOut = op.mRegIn = op.mRegOut = op.mReg2In = op.mReg2Out = 1.0f;
        return;
    }
    op.mRegister = referenceOf(at->mKeyframe);
    const float t2 = at->mKeyframe->mTime;
    float t0 = 0.0f, t1 = 0.0f, t3 = 0.0f, t4 = 0.0f;
    CKfTreeNode* next = t.nodeAt(k + 1);
    if (next != nullptr) {
        op.mRegister2 = referenceOf(next->mKeyframe);
        t3 = next->mKeyframe->mTime;
        CKfTreeNode* next2 = t.nodeAt(k + 2);
        op.mNext2 = next2 != nullptr ? referenceOf(next2->mKeyframe) : gEMemRegNone;
        // A missing outer keyframe is put at an equal distance beyond the known one: with t2 at 2
        // and t3 at 5, t4 becomes 8.
        t4 = next2 != nullptr ? next2->mKeyframe->mTime : 2.0f * t3 - t2;
    } else {
        op.mRegister2 = op.mNext2 = gEMemRegNone;
    }
    CKfTreeNode* prev = k > 1 ? t.nodeAt(k - 1) : nullptr;
    if (prev != nullptr) {
        op.mPrev = referenceOf(prev->mKeyframe);
        t1 = prev->mKeyframe->mTime;
        CKfTreeNode* prev2 = k > 2 ? t.nodeAt(k - 2) : nullptr;
        op.mPrev2 = prev2 != nullptr ? referenceOf(prev2->mKeyframe) : gEMemRegNone;
        t0 = prev2 != nullptr ? prev2->mKeyframe->mTime : 2.0f * t1 - t2;
    } else {
        op.mPrev = op.mPrev2 = gEMemRegNone;
    }
    if (next == nullptr && prev != nullptr) {
        // After the last keyframe the previous interval is repeated twice: with t1 at 1 and t2 at
        // 4, t3 is 7 and t4 is 10.
        t3 = 2.0f * t2 - t1;
        t4 = 3.0f * t2 - 2.0f * t1;
    } else if (next == nullptr) {
        // A lone keyframe gets neighbours one second apart, which makes all six factors 1.
        t0 = t2 - 2.0f;
        t1 = t2 - 1.0f;
        t3 = t2 + 1.0f;
        t4 = t2 + 2.0f;
    } else if (prev == nullptr) {
        // Before the first keyframe the following interval is mirrored; t0 is built on t1, so t1
        // has to come first. With t2 at 0 and t3 at 3 they are -3 and -6.
        t1 = 2.0f * t2 - t3;
        t0 = 2.0f * t1 - t2;
    }
    // A zero interval (keyframes a consistency check has not separated yet)
    // gives the even factor rather than a division by zero.
    auto ratio = [](float part, float whole) { return whole != 0.0f ? 2.0f * part / whole : 1.0f; };
    // Each pair splits the span around a keyframe and adds up to 2. With t1, t2 and t3 at 0, 1 and
    // 4, mRegIn is 0.5 and mRegOut 1.5; equal intervals give 1 and 1.
    op.mPrevIn = ratio(t1 - t0, t2 - t0);
    op.mPrevOut = ratio(t2 - t1, t2 - t0);
    op.mRegIn = ratio(t2 - t1, t3 - t1);
    op.mRegOut = ratio(t3 - t2, t3 - t1);
    op.mReg2In = ratio(t3 - t2, t4 - t2);
    op.mReg2Out = ratio(t4 - t3, t4 - t2);
}

// ---- the forced-duration scale ----

void CKeyframeTimeline::rescaleCurrentRegister(float s)
{
    if (mSublevel != nullptr) assignRegister(mSublevel->getCurrentRegister(), s);
}

void CKeyframeTimeline::assignRegister(const CEMemReg& reg, float s)
{
    // Registers from the user default upwards keep their times, except for the working buffer.
    if (!(reg.mRegister < kRegUserDefault || reg.mRegister == kRegWorkingBuffer)) return;
    CEditGuard guard(*this);
    CKfTree& t = tree(reg.mRegister);
    t.rescale(s);
    refreshIfShown(t);
}

void CKeyframeTimeline::resetCurrentRegisterTimes()
{
    if (mSublevel == nullptr) return;
    const CEMemReg reg = mSublevel->getCurrentRegister();
    if (!(reg.mRegister < kRegUserDefault || reg.mRegister == kRegWorkingBuffer)) return;
    CEditGuard guard(*this);
    // Puts each keyframe back to its time at scale 1, for the same range of registers that
    // assignRegister rescales.
    tree(reg.mRegister).resetToBaseTimes();
}
