/*
 * Carries out copy, cut and paste of keyframes on one register of a timeline. Each execute checks
 * its registers, then edits the trees and value pages while an edit guard lives in an inner block,
 * and leaves page jobs in mJobs. Once that block has closed, handOver passes the record to the
 * owner, whose register parameters call back through CJobRunner to run the jobs. Every failure
 * returns before the hand-over, so the owner does not get a record for a command that gave up.
 */
#include "emem/KfClipboardOps.h"

#include <cmath>
#include <cstdio>

#include "emem/KeyframeTimeline.h"
#include "emem/RegIfaces.h"
#include "platform/rtos.h"

namespace {

bool onKeyframe(eKfCursorPosition p)
{
    return p == kOnFirstKf || p == kOnMiddleKf || p == kOnOnlyKf || p == kOnLastKf;
}

// Each register parameter that handles the record hands its hook here and
// the jobs run with it.
class CJobRunner : public CEMemLearnRequest::CCopyTarget {
public:
    explicit CJobRunner(CKfPageJobs* jobs) : mJobs(jobs) {}
    void addHook(CRegParamHook& hook) override
    {
        if (mJobs != nullptr) mJobs->run(hook);
    }

private:
    CKfPageJobs* mJobs;
};

}  // namespace

void CKfSinglePageJob::run(CRegParamHook& handler) { handler.storeCurrent(mPage); }

void CKfPasteJobs::run(CRegParamHook& handler)
{
    for (const CJob& job : mJobs) handler.copyRegisterValue(job.mPage, job.mClipboard);
}

CKfClipboardOp::CKfClipboardOp(const CEMemReg& edited, const CEMemReg& clipboard)
    : mRecord(CEMemLearnRequest::kCopy, edited, false, gEMemRegNone)
{
    mRecord.mClipboardReg = clipboard;
}

// The record holds a bare pointer to the jobs that mJobs owns, so both are cleared together.
void CKfClipboardOp::dropJobs()
{
    if (mJobs != nullptr) mJobs->discard();
    mJobs.reset();
    mRecord.mPageJobs = nullptr;
}

void CKfClipboardOp::handOver(CKeyframeTimeline& timeline)
{
    // The runner lives in this stack frame, so the record may point at it only while handToOwner
    // runs and is cleared before the return.
    CJobRunner runner(mJobs.get());
    mRecord.mPageJobs = mJobs.get();
    mRecord.mCopyTarget = &runner;
    timeline.handToOwner(mRecord);
    mRecord.mCopyTarget = nullptr;
    dropJobs();
}

int CKfClipboardOp::captureClipboard(CKeyframeTimeline& timeline, float time)
{
    const uint16_t clip = mRecord.mClipboardReg.mRegister;
    CKfTree& c = timeline.tree(clip);
    auto* keyframe = new CListItemRegKeyframe(0.0f, timeline.getPauseAt(time), CEMemReg{clip, 0}, 0.0f);
    if (keyframe == nullptr) return -1;
    bool taken = false;
    // Callers clear the clipboard register first, so this keyframe is its only one, with index 1
    // and page 0. When the tree refuses it, it is still owned here and has to be deleted.
    c.insert(keyframe, true, &taken);
    if (!taken) {
        delete keyframe;
        return -1;
    }
    if (timeline.capturePage(clip, 0) != 0) {
        c.remove(0.0f, true);
        return -1;
    }
    mJobs = std::make_unique<CKfSinglePageJob>(CEMemReg{clip, 0});
    return 0;
}

int CKfCopyOp::execute(CKeyframeTimeline& timeline, float time, float, uint32_t, size_t mapElements, uint32_t)
{
    {
        CKeyframeTimeline::CEditGuard guard(timeline);
        const uint16_t r = mRecord.mRegister.mRegister;
        if (r >= kRegCount || !mRecord.mClipboardReg.holdsValues()) return -1;
        timeline.clearRegister(mRecord.mClipboardReg);
        timeline.editRegister(r);
        // An empty edited register leaves the clipboard cleared and makes no job, so copying
        // nothing empties the clipboard.
        if (mapElements == 0 && !timeline.tree(r).isEmpty()) {
            if (captureClipboard(timeline, time) != 0) return -1;
        } else if (mapElements != 0) {
            timeline.tree(mRecord.mClipboardReg.mRegister).renumberPages();
        }
    }
    handOver(timeline);
    return 0;
}

int CKfCutOp::execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements, uint32_t)
{
    {
        CKeyframeTimeline::CEditGuard guard(timeline);
        const uint16_t r = mRecord.mRegister.mRegister;
        if (r >= kRegCount || !mRecord.mClipboardReg.holdsValues()) return -1;
        timeline.clearRegister(mRecord.mClipboardReg);
        timeline.editRegister(r);
        CKfTree& e = timeline.tree(r);
        if (mapElements == 0) {
            CListItemKeyframe* at = nullptr;
            CListItemKeyframe* next = nullptr;
            e.findBracket(time, at, next);
            const eKfCursorPosition p = e.getPosition(time);
            if (p != kNoKf) {
                if (captureClipboard(timeline, time) != 0) return -1;
                if (onKeyframe(p) && at != nullptr) {
                    // The removal below frees the keyframe, so its time and page are read first.
                    const float atTime = at->mTime;
                    const CListItemRegKeyframe* reg = at->asRegister();
                    const CEMemReg ref{r, reg != nullptr ? reg->mReg.mPage : 0u};
                    if (timeline.getEditList().removeKeyframeAt(atTime, true)) timeline.pages().removePage(ref);
                }
            }
            if (!e.isEmpty()) {
                // With gap -1.0 and the cursor at 2.0, keyframes at 3.0 and 4.0 move to 2.0 and
                // 3.0.
                if (gap != 0.0f) timeline.getEditList().shiftFrom(time, gap, 1.0f);
                mRecord.mAdjustValid = 1;
            } else {
                mRecord.mAdjustValid = 0;
            }
            timeline.getEditList().renumberAndRefresh();
            timeline.fillNeighbours(time, mRecord);
        } else {
            timeline.getEditList().renumberAndRefresh();
        }
        timeline.tree(mRecord.mClipboardReg.mRegister).renumberPages();
    }
    handOver(timeline);
    // The flag counts for this hand-over only; a clone made later copies the record and must not
    // inherit it.
    mRecord.mAdjustValid = 0;
    return 0;
}

int CKfPasteOp::execute(CKeyframeTimeline& timeline, float time, float gap, uint32_t, size_t mapElements, uint32_t)
{
    {
        CKeyframeTimeline::CEditGuard guard(timeline);
        const uint16_t r = mRecord.mRegister.mRegister;
        const uint16_t clip = mRecord.mClipboardReg.mRegister;
        // Pasting a register into itself is refused because the loop below walks the clipboard
        // tree while it inserts into the edited one.
        if (r >= kRegCount || clip >= kRegCount || r == clip || !std::isfinite(time) || !std::isfinite(gap)) {
            return -1;
        }
        CKfTree& c = timeline.tree(clip);
        if (c.isEmpty()) return 0;
        auto jobs = std::make_unique<CKfPasteJobs>();
        CKfTree& e = timeline.tree(r);
        // A positive gap moves the keyframe under the cursor away first: with the cursor at 2.0
        // and gap 1.5 it goes to 3.5 and frees 2.0.
        if (onKeyframe(e.getPosition(time)) && gap <= 0.0f) {
            std::fputs("Attempted to paste one keyframe on top of another!\n", stdout);
            std::fflush(stdout);
            return -1;
        }
        timeline.editRegister(r);
        if (mapElements == 0) {
            if (timeline.pages().pageCount(r) + timeline.pages().pageCount(clip) > CKeyframeTimeline::kMaxKeyframes) {
                return -1;
            }
            const float s = timeline.scale();
            CKeyframesList& list = timeline.getEditList();
            if (gap > 0.0f) list.shiftFrom(time, gap, 1.0f);
            // What this call added, taken back whole when a step fails: a
            // half paste would leave keyframes whose pages hold the working
            // buffer's values, and the gap open.
            std::vector<float> pasted;
            // Works back from the last pasted keyframe. The page number comes from the tree index,
            // so the page goes before its keyframe. The gap then closes by moving what stands from
            // time + gap onwards back by gap.
            auto takeBack = [&] {
                for (auto t = pasted.rbegin(); t != pasted.rend(); ++t) {
                    uint32_t i = 0;
                    if (e.findIndexAtOrBefore(*t, i) == 0 && i >= 1) timeline.pages().removePage(CEMemReg{r, i - 1});
                    e.remove(*t, true);
                }
                if (gap > 0.0f) list.shiftFrom(time + gap, -gap, 1.0f);
                list.renumberAndRefresh();
            };
            CListItemKeyframe* q = nullptr;
            uint32_t qIndex = 0;
            for (c.getFirst(q, qIndex); q != nullptr; c.getKeyframeAt(++qIndex, q)) {
                const float base = time + q->mTime;
                auto* keyframe = new CListItemRegKeyframe(base * s, q->mPause != kKfPauseNone, CEMemReg{r, 0}, base);
                if (keyframe == nullptr) {
                    takeBack();
                    return -1;
                }
                bool taken = false;
                e.insert(keyframe, true, &taken);
                // A millisecond key already in use refuses the keyframe. At scale 1, with the
                // cursor at 2.0 and gap 1.0, a keyframe from 2.0 now sits at 3.0, so a clipboard
                // keyframe at 1.0 collides with it and the whole paste is undone.
                if (!taken) {
                    delete keyframe;
                    takeBack();
                    return -1;
                }
                // Read back after the insertion, since the tree may have raised the time to part
                // it from a neighbour. The index found from it counts from 1, so the third
                // keyframe has page 2.
                const float at = keyframe->mTime;
                uint32_t i = 0;
                e.findIndexAtOrBefore(at, i);
                const uint32_t page = i >= 1 ? i - 1 : 0;
                if (timeline.capturePage(r, page) != 0) {
                    e.remove(at, true);
                    takeBack();
                    return -1;
                }
                // Noted only once its page is captured, so takeBack handles keyframes that have
                // both; one whose capture failed is removed just above.
                pasted.push_back(at);
                const CListItemRegKeyframe* from = q->asRegister();
                jobs->append(CEMemReg{r, page}, from != nullptr ? from->mReg : CEMemReg{clip, 0});
            }
        }
        if (timeline.getEditList().renumberAndRefresh() >= 1) {
            mRecord.mAdjustValid = 1;
            timeline.fillNeighbours(time, mRecord);
        } else {
            mRecord.mAdjustValid = 0;
        }
        // Stored last, so a failed paste leaves no new jobs in the command.
        mJobs = std::move(jobs);
    }
    handOver(timeline);
    mRecord.mAdjustValid = 0;
    return 0;
}
