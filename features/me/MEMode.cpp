/*
 * Runs an M/E's transitions and composes what its outputs show. Button events go to the main ramp
 * or to a key's ramp; each field step then advances the key activities, the main ramp and the key
 * ramps, in that order, and writes the layers and background selects into the output records, from
 * which the keys' air states are taken. A register recall leaves flags on the transition and marks
 * it pending, and the next field step reads them before it clears the mark. The normal, clean feed
 * and split modes share these steps and differ in which keys and outputs they apply them to; split
 * does it once per partition with that partition's own ramp and transition.
 */
#include "features/me/MEMode.h"

#include <initializer_list>
#include <iostream>
#include <sstream>

#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/FrFeatureME.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "emem/RegParamLeaves.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "transitions/PromptSelectFeature.h"
#include "nv/PIEventData.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

// The tally values. kHalf is for the edges of a preset black: armed with the transition at its
// end, or in black with the ramp still at 0.
constexpr uint16_t kOff = 0, kHalf = 1, kOn = 2;
// One bit for each of the six keys: 1 + 2 + 4 + 8 + 16 + 32 = 63.
constexpr uint16_t kAllKeys = 63;
// The cut mode of a cut event without data.
constexpr int kDefaultCutMode = 2;

// Values at or beyond either end count as rest: 0 and 1 do, 0.01 doesn't.
bool isRest(float value) { return value <= 0.0f || value >= 1.0f; }

}  // namespace

CMEMode::CMEMode(const CDeviceID& did, ResourceMgr*, ObjMap&, CPGMOutput* const* keyStacks, CFrFeatureME* me,
                 const char* name)
    : CFrFeatureBase(did), CRegFeatureNoValues(did, name), mKeyStacks(keyStacks), mME(me)
{
    mName = name;
    // Without an M/E the ramps and the transition are not taken, which is why the event and tally
    // methods ask isLinked or test a pointer first. With one, this base takes the parts of
    // partition 0 only; the split mode adds those of partition 1.
    if (me == nullptr) return;
    mMainRamp = me->getMainRamp(0);
    mTransition = me->getTransition(0);
    for (uint32_t k = 0; k < kNumKeys; ++k)
        if (CFrFeatureKeyer* keyer = me->getKeyer(int(k))) mKeyRamps[k] = &keyer->getKeyRamp();
}

bool CMEMode::isRecallPending() const { return mTransition != nullptr && mTransition->isRecallPending(); }

void CMEMode::clearRecallPending()
{
    if (mTransition != nullptr) mTransition->setRecallPending(false);
}

// Finds the key by comparing the event's device ID with each key ramp's own. Key 0 is a valid
// answer, so callers must test for a negative result, not for zero.
int CMEMode::keyOfTarget(const CpiEventData& eventData) const
{
    const uint32_t target = eventData.mDeviceID.getIDValue();
    for (uint32_t k = 0; k < kNumKeys; ++k)
        if (mKeyRamps[k] != nullptr && mKeyRamps[k]->getDID().getIDValue() == target) return int(k);
    return -1;
}

// A key out of range or without a ramp reads as off, so callers may pass an index they haven't
// checked.
bool CMEMode::isKeyOn(uint32_t key) const { return key < kNumKeys && mKeyRamps[key] && mKeyRamps[key]->isKeyOn(); }

// ---- buttons ----

void CMEMode::autoTransEvent(CpiEventData* eventData)
{
    record(67);
    // The link test must come before the device comparison, which dereferences the main ramp.
    // While a recall is pending the press is dropped, not kept for later.
    if (eventData == nullptr || !isLinked() || isRecallPending()) return;
    if (eventData->mDeviceID == mMainRamp->getDID()) {
        mMainRamp->autoTransInput();
        return;
    }
    const int k = keyOfTarget(*eventData);
    if (k < 0) return;
    // A key that is part of the running background transition goes with it.
    if (mMainRamp->getElements().isKeyElement(uint32_t(k), false) && mMainRamp->isInProgress()) return;
    mKeyRamps[k]->keyMixPressed();
}

void CMEMode::cutEvent(CpiEventData* eventData)
{
    record(68);
    if (eventData == nullptr || !isLinked() || isRecallPending()) return;
    const uint8_t* data = eventData->getData();
    // The first data byte is read as signed, so 0xFF gives cut mode -1; an event without data
    // gives 2.
    const int cutMode = data != nullptr ? int(int8_t(data[0])) : kDefaultCutMode;
    if (eventData->mDeviceID == mMainRamp->getDID()) {
        mMainRamp->cutInput();
        return;
    }
    const int k = keyOfTarget(*eventData);
    if (k < 0) return;
    // With preset black armed and the ramp away from 0, a key that is off can't be cut on. A key
    // that is on can still be cut off, and at ramp value 0 both directions work.
    if (mMainRamp->getPstBlk().isArmed() && !isKeyOn(uint32_t(k)) && mMainRamp->getValue() != 0.0f) return;
    keyCut(uint32_t(k), cutMode);
}

void CMEMode::presetBlackEvent(CpiEventData* eventData)
{
    record(84);
    if (eventData == nullptr || !isLinked() || isRecallPending()) return;
    // Only the main ramp's button counts here; an event for a key is ignored. So is a press during
    // a preview transition, which doesn't go to program.
    if (!(eventData->mDeviceID == mMainRamp->getDID()) || mMainRamp->isPreviewTransition()) return;
    mMainRamp->getPstBlk().toggle(!mMainRamp->isInProgress());
}

void CMEMode::cancelEvent(CpiEventData* eventData)
{
    record(70);
    // Unlike the other buttons, cancel isn't held back by a pending recall.
    if (eventData == nullptr || !isLinked()) return;
    if (eventData->mDeviceID == mMainRamp->getDID()) {
        mMainRamp->cancel();
    } else if (keyOfTarget(*eventData) < 0) {
        // Neither ramp: ignored like the other buttons.
        return;
    }
    // Reached for the main ramp's button and for a key's button alike: a cancel aimed at one key
    // cancels the key ramps of the others as well, though not the main ramp.
    for (CKeyRamp* ramp : mKeyRamps)
        if (ramp != nullptr) ramp->cancelKey();
}

void CMEMode::keyCut(uint32_t key, int cutMode)
{
    if (key < kNumKeys && mKeyRamps[key] != nullptr) mKeyRamps[key]->keyCutPressed(cutMode);
}

// ---- tallies ----

uint16_t CMEMode::getKeyProgramTally(uint32_t key, uint32_t output) const
{
    // The output is only range checked here; the derived modes narrow the answer to the outputs
    // that carry the key. The air state itself is not worked out on demand but is the one
    // updateKeyAirStates stored in the last field step.
    return output < kNumOutputs ? getKeyAirState(key) : kOff;
}

uint16_t CMEMode::getKeyAirState(uint32_t key) const
{
    return key < kNumKeys && mKeyRamps[key] ? uint16_t(mKeyRamps[key]->getAirState()) : kOff;
}

uint16_t CMEMode::getKeyPreviewTally(uint32_t key, uint32_t output) const
{
    return output < kNumOutputs ? getKeyNextState(key) : kOff;
}

uint16_t CMEMode::getKeyNextState(uint32_t key) const
{
    if (key >= kNumKeys || !isLinked()) return kOff;
    bool on = isKeyOn(key);
    // The next transition flips the keys that are elements of it: a key that is on and selected
    // will be off, one that is off and selected will be on, and an unselected key stays as it is.
    if (mMainRamp->getElements().isKeyElement(key, false)) on = !on;
    return on ? kOn : kOff;
}

uint16_t CMEMode::getBkgdProgramTally(uint32_t bus, uint32_t output) const
{
    return output < kNumOutputs ? getBkgdAirState(bus) : kOff;
}

uint16_t CMEMode::getBkgdAirState(uint32_t bus) const
{
    if (bus > 1 || !isLinked()) return kOff;
    const CPstblkSM& pstBlk = mMainRamp->getPstBlk();
    const float value = mMainRamp->getValue();
    // True at both edges of a preset black: the ramp has run to its end with black armed, or the
    // output is in black and the ramp hasn't left 0 again.
    const bool halfWay = (pstBlk.isArmed() && mMainRamp->getAutoSM().isEndOfTransition()) ||
                         (pstBlk.isInBlack() && value == 0.0f);
    const bool preview = mMainRamp->isPreviewTransition();
    if (bus == 0) {
        if (halfWay) return kHalf;
        if (!pstBlk.isInBlack()) return kOn;
        // In black and past the edge, bus 0 is on its way back only if the background isn't part
        // of the transition. If it is, bus 1 is the one coming up and bus 0 stays off.
        return mMainRamp->getElements().isBkgdElement(false) ? kOff : kOn;
    }
    // Bus 1 reaches the program only through a moving transition that includes the background. A
    // preview transition doesn't reach it, so that yields neither kHalf nor kOn.
    if (halfWay && !preview) return kHalf;
    if (pstBlk.isArmed()) return kOff;
    if (isBkgdInNextTransition() && mMainRamp->isInProgress() && !preview) return kOn;
    return kOff;
}

uint16_t CMEMode::getBkgdPreviewTally(uint32_t bus, uint32_t output) const
{
    return output < kNumOutputs ? getBkgdNextState(bus) : kOff;
}

uint16_t CMEMode::getBkgdNextState(uint32_t bus) const
{
    if (bus > 1) return kOff;
    const bool next = isBkgdInNextTransition();
    // An exclusive or: without a background transition bus 0 stays and gives kOn while bus 1 gives
    // kOff; with one the two answers change places.
    return (bus == 0) != next ? kOn : kOff;
}

bool CMEMode::isKeyDropAllowed(uint32_t key, uint32_t bus) const
{
    if (key >= kNumKeys || bus > 1 || !isLinked() || mKeyRamps[key] == nullptr) return false;
    const CKeyRamp& ramp = *mKeyRamps[key];
    // The key must be fully on air and neither its ramp nor the main ramp may be on the way. The
    // bus is only required not to be off, so a bus at kHalf passes too.
    return getBkgdAirState(bus) != kOff && ramp.getAirState() == kOn && ramp.isAtRest() &&
           isRest(mMainRamp->getValue());
}

bool CMEMode::normalBkgdInNextTransition() const
{
    if (!isLinked()) return false;
    const CMETransitionElements& elements = mMainRamp->getElements();
    // While a recall is pending two things must agree: the flag recallEventFor worked out from the
    // ramp positions, and the element bit read with the recall's mask. Without a recall the plain
    // element bit decides.
    if (!isRecallPending()) return elements.isBkgdElement(false);
    if (!mTransition->getRecallFlags().mBkgdInTransition.load(std::memory_order_relaxed)) return false;
    return elements.isBkgdElement(true);
}

// ---- composition ----

void CMEMode::updateKeyAirStates(CPGMOutput* const* records, uint32_t count, bool normalKind)
{
    if (isLinked()) updateKeyAirStates(*mMainRamp, records, count, normalKind, kAllKeys);
}

// Judges each key in keyMask by the records given: one active layer with the key on any of them is
// enough. The ramp passed in must be the one that moves those keys, since its position decides
// whether a preview layer already counts as on air. Keys outside the mask keep their air state.
void CMEMode::updateKeyAirStates(const CMainRamp& mainRamp, CPGMOutput* const* records, uint32_t count,
                                 bool normalKind, uint16_t keyMask)
{
    const CPstblkSM& pstBlk = mainRamp.getPstBlk();
    const bool atEnd = mainRamp.getAutoSM().isEndOfTransition();
    const float value = mainRamp.getValue();
    // In the normal kind a preview transition moves on preview only, so its preview layers must
    // not count as on air however far the ramp has gone.
    const bool previewHeld = normalKind && mainRamp.isPreviewTransition();
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        if (mKeyRamps[k] == nullptr || (keyMask & (1u << k)) == 0) continue;
        bool program = false, preview = false;
        for (uint32_t r = 0; r < count; ++r) {
            const CPGMOutput* record = records[r];
            if (record == nullptr) continue;
            for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
                if (record->getKey(CPGMOutput::kProgram, i) == k && record->isLayerActive(CPGMOutput::kProgram, i))
                    program = true;
                if (record->getKey(CPGMOutput::kPreview, i) == k && record->isLayerActive(CPGMOutput::kPreview, i))
                    preview = true;
            }
        }
        int16_t air = int16_t(kOff);
        // A program layer counts until the transition has ended, a preview layer as soon as the
        // ramp leaves 0. A key on preview only is thus off at value 0 and on at 0.3. In black at
        // value 0 it is kHalf, handled below.
        if ((program && !atEnd) || (preview && value != 0.0f && !previewHeld)) {
            air = int16_t(kOn);
        } else if ((program && pstBlk.isArmed() && atEnd) || (preview && pstBlk.isInBlack() && value == 0.0f)) {
            air = int16_t(kHalf);
        }
        mKeyRamps[k]->updateKeyAirState(air);
    }
}

// ---- the transitions' register operations ----

namespace {

// The two sources of a background bus side by side.
struct SourcePair {
    uint16_t mFront;
    uint16_t mBack;
};

// Neither overridden, held nor under its background's source hold.
bool isFree(CFrFeatureBkgd& bkgd)
{
    CFrFeatureBkgdBus& bus = bkgd.getBus();
    return !bus.isXptOverride() && !bkgd.getSourceHold().get() && !bus.isHeld();
}

SourcePair currentPair(CFrFeatureBkgd& bkgd)
{
    return {bkgd.getBus().getFrontSource(), bkgd.getBus().getBackSource()};
}

// Only reads; setPair does the selecting. A caller can therefore fetch the stored pairs of both
// buses before it changes either.
SourcePair storedPair(CFrFeatureBkgd& bkgd, const CEMemReg& reg)
{
    CFrFeatureBkgdBus& bus = bkgd.getBus();
    return {bus.getFrontSourceParam().registerValue(reg), bus.getBackSourceParam().registerValue(reg)};
}

void setPair(CFrFeatureBkgd& bkgd, const SourcePair& pair)
{
    bkgd.getBus().selectFrontSource(pair.mFront, false, false);
    bkgd.getBus().selectBackSource(pair.mBack, false, false);
}

// A recall's sets are no operator changes.
void clearSourceSets(CFrFeatureBkgd& bkgd)
{
    bkgd.getBus().getFrontSourceParam().clearSetState();
    bkgd.getBus().getBackSourceParam().clearSetState();
}

// The page counts as well: one register number on two pages makes two different registers.
bool differs(const CEMemReg& a, const CEMemReg& b) { return a.mRegister != b.mRegister || a.mPage != b.mPage; }

uint32_t fieldCount() { return gFieldCount.load(std::memory_order_relaxed); }

}  // namespace

void CMEMode::transitionRecallFromRequest(uint32_t partition, const CEMemRecallRequest& request)
{
    if (mME == nullptr) return;
    if (partition == 1) {
        // The secondary's backgrounds only: the first partition's mode
        // leaves its transition and ramp alone.
        for (int b : {2, 3})
            if (CFrFeatureBkgd* bkgd = mME->getBkgd(b)) bkgd->applyPendingRecall();
        return;
    }
    recallEventFor(partition, request, false);
}

// The order of steps carries the result. The flags are worked out first from where the ramp stands
// and what the registers hold, then the ramp gets its own recall, and last the buses are set
// according to the flags. With the ramp recalled first, the flags could describe the new position
// instead of the one the picture comes from.
void CMEMode::recallEventFor(uint32_t p, const CEMemRecallRequest& request, bool split)
{
    CFrFeatureTransition* transition = mME != nullptr ? mME->getTransition(p) : nullptr;
    CMainRamp* mainRamp = mME != nullptr ? mME->getMainRamp(p) : nullptr;
    CFrFeatureBkgd* bkgdA = mME != nullptr ? mME->getBkgd(int(2 * p)) : nullptr;
    CFrFeatureBkgd* bkgdB = mME != nullptr ? mME->getBkgd(int(2 * p + 1)) : nullptr;
    // Partition p works on backgrounds 2p and 2p + 1. If one of the four parts is missing nothing
    // is recalled, so there is no half recalled pair.
    if (transition == nullptr || mainRamp == nullptr || bkgdA == nullptr || bkgdB == nullptr) return;
    CFrFeatureTransition& t = *transition;
    CMainRamp& ramp = *mainRamp;
    CFrFeatureBkgd& a = *bkgdA;
    CFrFeatureBkgd& b = *bkgdB;
    const int first = int(2 * p);
    CFrFeatureTransition::RecallFlags& flags = t.getRecallFlags();
    constexpr auto relaxed = std::memory_order_relaxed;

    a.checkRecallEnabled();
    b.checkRecallEnabled();
    // With mLeave set only the ramp gets the request: the transition isn't marked pending, the
    // flags stay, and the method returns before the sources.
    const bool values = !request.mLeave;
    const CEMemReg target = values ? request.mTarget : CEMemReg{0, 0};
    if (values) {
        t.setRecallPending(true);
        t.recallFromRequestMembers(p, request);
    }
    // Three cases run through the rest of the method: mTransition with mCut2 (ended), mTransition
    // alone, and no mTransition. In the second one the flags aren't stored here, so the steps
    // below read them as they stand.
    const bool dissolve = request.mTransition;
    const bool ended = dissolve && request.mCut2;
    const CEMemReg& recalled = request.mSource;
    const CMETransitionElements& elements = ramp.getElements();

    if (values) {
        const float main = ramp.getValue();
        const float storedT = t.getStoredRampValue(target);
        if (ended) {
            // For example, with frontSwap set, the ramp at 0.4, a stored value of 0 and the
            // background an element in the target register, the background counts as changed, in
            // transition, moved and swapped to rest. With the ramp at 0 as well, neither in
            // transition nor moved is set.
            const bool frontSwap = mME->pairFlag0(first);
            flags.mFrontSwap.store(frontSwap, relaxed);
            flags.mBkgdUnchanged.store((mME->pairSameSourceReady(first) && main == 0.0f && storedT == 0.0f) ||
                                           !elements.isBkgdElementInRegister(target, true),
                                       relaxed);
            flags.mBkgdInTransition.store(frontSwap && (main != 0.0f || storedT != 0.0f), relaxed);
            flags.mRampMoved.store(storedT != 0.0f || main != 0.0f, relaxed);
            flags.mSwapToRest.store(frontSwap && storedT == 0.0f, relaxed);
        } else if (!dissolve) {
            // Here the start point is the value stored in the recalled register, not the ramp's
            // present one, since the move runs from one register to the other.
            const float storedQ = t.getStoredRampValue(recalled);
            flags.mBkgdUnchanged.store((mME->pairSameRegisterReady(first) && storedQ == 0.0f && storedT == 0.0f) ||
                                           !elements.isBkgdElement(true),
                                       relaxed);
            // Recalling the same register again keeps the earlier answer. This compares with the
            // register noted at the end of the previous recall, so that note must not be updated
            // before this line.
            if (differs(recalled, t.getLastRegister()))
                flags.mRampMoved.store(storedT != 0.0f || main != 0.0f, relaxed);
            // mOptionA rules a swap out, and with it the two flags below that depend on it.
            const bool frontSwap = !request.mOptionA && mME->pairFlag1(first);
            flags.mFrontSwap.store(frontSwap, relaxed);
            flags.mBkgdInTransition.store(frontSwap && (storedQ != 0.0f || storedT != 0.0f), relaxed);
            flags.mSwapToRest.store(frontSwap && storedT == 0.0f, relaxed);
        }
    }

    t.rampRecallFromRequest(request);
    if (!values) return;

    // Both present pairs are taken before either bus is set. Some branches give one bus the
    // other's sources, and reading them later would return what has just been written.
    const SourcePair curA = currentPair(a), curB = currentPair(b);
    const bool freeA = isFree(a), freeB = isFree(b);
    const bool frontSwap = flags.mFrontSwap.load(relaxed);
    const bool bkgdBit = elements.isBkgdElement(true);
    const bool storedTAtRest = t.getStoredRampValue(target) == 0.0f;
    // Stored pairs are used only if both backgrounds take part and both hold a register with
    // content; one alone isn't enough, because the branches below may cross the pairs over.
    const bool bothReady = a.mSublevelEnabled && b.mSublevelEnabled && !a.isCurrentRegisterEmpty() &&
                           !b.isCurrentRegisterEmpty();
    if (ended) {
        if (frontSwap && bkgdBit && storedTAtRest) {
            // The recalled state lies across the background transition:
            // each bus takes the other's stored pair.
            if (bothReady) {
                const SourcePair toA = storedPair(b, b.mPendingRecall.mTarget);
                const SourcePair toB = storedPair(a, a.mPendingRecall.mTarget);
                if (freeA) {
                    setPair(a, toA);
                    traceBkgdEMemToggle(fieldCount());
                }
                if (freeB) setPair(b, toB);
            }
        } else {
            // No swap at rest: each background applies its own pending recall, with no test of
            // freeA or freeB here.
            a.applyPendingRecall();
            b.applyPendingRecall();
            if (!split) traceBkgdEMemToggle(fieldCount());
        }
    } else if (dissolve) {
        // While the transition runs, the sources stay as they are unless mOptionB asks for them
        // and both stored pairs can be used.
        if (!request.mOptionB || !bothReady) return;
        const SourcePair pairA = storedPair(a, a.mPendingRecall.mTarget);
        const SourcePair pairB = storedPair(b, b.mPendingRecall.mTarget);
        if (frontSwap && bkgdBit && storedTAtRest) {
            // Bus A takes its stored pair only if both buses are free, otherwise what B showed.
            // With A held and B free, A gets B's former sources and B its own stored pair. With
            // both held, the two exchange what they showed.
            setPair(a, freeA && freeB ? pairA : curB);
            traceBkgdEMemToggle(fieldCount());
            if (freeB) {
                setPair(b, pairB);
            } else if (!freeA) {
                setPair(b, curA);
            }
        } else {
            if (freeA) {
                setPair(a, pairA);
                traceBkgdEMemToggle(fieldCount());
            }
            if (freeB) setPair(b, pairB);
        }
    } else {
        // Neither register changed, so there is nothing new to select; the pending recalls are
        // applied again only if mOptionD or mOptionE asks for it.
        if (!a.mRegisterChanged && !b.mRegisterChanged) {
            if (request.mOptionD || request.mOptionE) {
                a.applyPendingRecall();
                b.applyPendingRecall();
                if (!split) traceBkgdEMemToggle(fieldCount());
            }
        } else {
            // This case reads the source registers of the pending recalls, where the two cases
            // above read their targets.
            const SourcePair pairA = storedPair(a, a.mPendingRecall.mSource);
            const SourcePair pairB = storedPair(b, b.mPendingRecall.mSource);
            const bool bothFromLast = mME->bkgdFlag2(first) && mME->bkgdFlag2(first + 1);
            const bool atRest = !ramp.isInProgress();
            const bool moved = request.mFraction != 0.0f;
            // mOptionD settles the matter without crossing: each free bus takes its own stored
            // pair, and a bus that isn't free keeps its sources.
            if (request.mOptionD) {
                if (freeA) {
                    setPair(a, pairA);
                    if (split) traceBkgdEMemToggle(fieldCount());
                }
                if (freeB) setPair(b, pairB);
            } else if (bothFromLast && bkgdBit && atRest && moved && request.mOptionC) {
                // Each bus follows the other's state, not its own.
                setPair(a, freeB ? pairA : curB);
                traceBkgdEMemToggle(fieldCount());
                setPair(b, freeA ? pairB : curA);
            } else {
                // Only a bus whose front differs from the last recall is touched. If it is free it
                // takes its stored pair, otherwise the pair the other bus showed before this
                // recall began.
                if (a.mFrontDiffersFromLast) {
                    setPair(a, freeA ? pairA : curB);
                    traceBkgdEMemToggle(fieldCount());
                }
                if (b.mFrontDiffersFromLast) {
                    setPair(b, freeB ? pairB : curA);
                    traceBkgdEMemToggle(fieldCount());
                }
            }
            // Done for both buses, even if the branches above set only one or neither.
            clearSourceSets(a);
            clearSourceSets(b);
        }
        // Noted last, because the flags above needed the previous register to tell a new recall
        // from a repeated one.
        if (differs(recalled, t.getLastRegister())) t.setLastRegister(recalled);
    }
}

// ---- traces and the test page ----

void CMEMode::traceBkgdEMemToggle(uint32_t count)
{
    // The field is remembered whether or not monitoring is on, so the last transitions can still
    // be displayed later; only the printed line depends on the switch.
    mLastBkgdToggleField = count;
    if (mMonitor) std::cout << "   Field Cnt:" << count << " Bkgd EMem Toggle" << std::endl;
}

void CMEMode::printLastTransitions(std::ostream& out) const
{
    out << "Last Bkgnd Trans in field Cnt:" << mLastBkgdToggleField << '\n';
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        out << " Key" << k + 1 << ":\n";
        if (mKeyRamps[k] != nullptr) mKeyRamps[k]->printLastTrace(out);
    }
}

bool CMEMode::runFeatureTests(CConsoleIO& console)
{
    // The code of the letter x, which the page offers as its exit.
    constexpr int kExitChoice = 120;
    for (;;) {
        std::ostringstream page;
        page << "phyME" << (mME != nullptr ? mME->getMENumber() + 1 : 1) << " MEMode Feature Tests-Monitoring is "
             << (mMonitor ? "On " : "Off") << '\n';
        for (uint32_t k = 0; k < kNumKeys; ++k) {
            const bool on = mKeyRamps[k] != nullptr && mKeyRamps[k]->isMonitor();
            page << " [ " << k + 1 << "] Key" << k + 1 << " Ramp -Mon  " << (on ? "On " : "Off");
            // Ends the row after keys 3 and 6, which gives two rows of three.
            if (k == 2 || k == 5) page << '\n';
        }
        // Item 9 names what choosing it does.
        const bool autoMonitor = mMainRamp != nullptr && mMainRamp->getAutoSM().isMonitor();
        page << " [ 7] Toggle Monitoring " << " [ 8] Display Last Trans\n"
             << " [ 9] Set PriRamp-Mon " << (autoMonitor ? "Off" : "On") << " [ x] Exit\n";
        // A console that has gone could never choose exit.
        if (!console.print(page.str().c_str())) return true;
        bool read = false;
        const int choice = promptSelectFeature(console, &read);
        // A failed read ends the page like a chosen exit; otherwise the loop would redraw it
        // without end.
        if (!read || choice == kExitChoice) return true;
        if (choice >= 1 && choice <= int(kNumKeys)) {
            if (CKeyRamp* ramp = mKeyRamps[choice - 1]) ramp->runFeatureTests(console);
        } else if (choice == 7) {
            mMonitor = !mMonitor;
        } else if (choice == 8) {
            // On the console that asked, not the frame's own.
            std::ostringstream text;
            text << "\nLast Transition FCs:\n";
            printLastTransitions(text);
            if (!console.print(text.str().c_str())) return true;
        } else if (choice == 9 && mMainRamp != nullptr) {
            // Uses the state read when the page was built, so the choice does what item 9
            // announced even if the monitoring was switched in the meantime.
            mMainRamp->getAutoSM().setMonitor(!autoMonitor);
        }
    }
}

// Like the copy, swap and working buffer calls further down, this hands the work to the
// partition's transition and does nothing if the M/E or the transition is missing.
void CMEMode::transitionLearnRegister(uint32_t partition, const CEMemLearnRequest& request)
{
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr)
        t->learnRegisterMembers(partition, request);
}

// Partition 1 gets its transition's members and its two backgrounds, 2 and 3, without the swap
// rule and the trace of recallRegisterFor. Other partitions go through that method. The split mode
// overrides this and sends both partitions there.
void CMEMode::transitionRecallRegister(uint32_t partition, const CEMemReg& reg)
{
    if (partition != 1) {
        recallRegisterFor(partition, reg, false);
        return;
    }
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr) t->recallRegisterMembers(partition, reg);
    if (mME == nullptr) return;
    for (int b : {2, 3})
        if (CFrFeatureBkgd* bkgd = mME->getBkgd(b)) bkgd->applyPendingRegister();
}

// The transition's members are recalled first and even if the ramp or a background is missing; the
// test for an ended effect below asks the transition after that. The swap flag it reads is the one
// recallEventFor stores.
void CMEMode::recallRegisterFor(uint32_t p, const CEMemReg& reg, bool split)
{
    CFrFeatureTransition* t = mME != nullptr ? mME->getTransition(p) : nullptr;
    if (t == nullptr) return;
    t->recallRegisterMembers(p, reg);
    CMainRamp* ramp = mME->getMainRamp(p);
    CFrFeatureBkgd* a = mME->getBkgd(int(2 * p));
    CFrFeatureBkgd* b = mME->getBkgd(int(2 * p + 1));
    if (ramp == nullptr || a == nullptr || b == nullptr) return;
    if (t->isEffectAtEnd() && t->getRecallFlags().mFrontSwap.load(std::memory_order_relaxed) &&
        ramp->getElements().isBkgdElement(true)) {
        // A swapping effect ended: A shows what B showed before B takes
        // its register.
        if (isFree(*a)) setPair(*a, currentPair(*b));
    } else {
        // Without an ended swap each background simply applies its own pending register.
        a->applyPendingRegister();
    }
    b->applyPendingRegister();
    if (!split) traceBkgdEMemToggle(fieldCount());
}

void CMEMode::transitionCopyRegister(uint32_t partition, const CEMemReg& from, const CEMemReg& to)
{
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr)
        t->copyRegisterMembers(partition, from, to);
}

void CMEMode::transitionSwapWithUserDefault(uint32_t partition, const CEMemReg& reg)
{
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr)
        t->swapWithUserDefaultMembers(partition, reg);
}

void CMEMode::transitionSwapCurrentWithUserDefault(uint32_t partition)
{
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr)
        t->swapCurrentWithUserDefaultMembers(partition);
}

void CMEMode::transitionWorkingBuffer(uint32_t partition, int mode)
{
    if (CFrFeatureTransition* t = mME ? mME->getTransition(partition) : nullptr)
        t->workingBufferMembers(partition, mode);
}

// Composes a partition's records straight from the enable masks, without stepping a ramp or
// looking at a transition: program and preview get the same layers. The split mode uses it in
// place of its field step when the avatar parameter is 1. Outputs that belong to the other
// partition keep their records.
void CMEMode::rebuildFromEnableLists(uint32_t partition)
{
    if (mME == nullptr || mKeyStacks == nullptr || partition >= kNumPartitions) return;
    CFrFeatureTransition* transition = mME->getTransition(partition);
    CMainRamp* ramp = mME->getMainRamp(partition);
    if (transition == nullptr || ramp == nullptr) return;
    const uint32_t current = ramp->getCurrentPriority().getWord();
    for (uint32_t s = 0; s < kNumOutputs; ++s) {
        CPGMOutput* record = mKeyStacks[s];
        if (record == nullptr || !isOutputServed(s, partition)) continue;
        record->fillFromPriorities(current, ramp->getPreviewPriorityWord());
        record->setOutputWord(0);
        const uint16_t mask = transition->getPgmOutKeyMask(s);
        for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
            const uint32_t key = CPriorityKeyList::keyAt(current, i);
            // A layer is active if it is one of the first four, names a real key, and that key is
            // enabled for this output and served by this partition. The key range is tested before
            // the shift. A mask of 5, for example, enables keys 0 and 2.
            const bool active = i < 4 && key < kNumKeys && (mask & (1u << key)) != 0 && isKeyServed(key, partition);
            record->setLayer(CPGMOutput::kProgram, i, active);
            record->setLayer(CPGMOutput::kPreview, i, active);
            if (i < 4) record->setKeyOnFlag(key, isKeyOn(key));
        }
        // Both sides select black here, so no background bus is taken from an earlier composition.
        record->setBkgdSelect(CPGMOutput::kProgram, CPGMOutput::kBkgdBlack, false);
        record->setBkgdSelect(CPGMOutput::kPreview, CPGMOutput::kBkgdBlack, false);
    }
    updateKeyAirStates(mKeyStacks, kNumOutputs, false);
}

// ---- the steps of the normal kind ----

void CMEMode::stepKeyActivity(uint32_t key, bool masked) { stepKeyActivity(*mMainRamp, key, masked); }

// Feeds the key's activity one of three inputs: selected while its own mix runs, selected, or not
// selected. It must run before stepMainRamp, which flips the keys whose activity it finds active.
// The masked argument is the pending recall, passed on to the element test.
void CMEMode::stepKeyActivity(const CMainRamp& mainRamp, uint32_t key, bool masked)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr) return;
    CKeyActivitySM& activity = ramp->getActivity();
    if (mainRamp.getElements().isKeyElement(key, masked)) {
        if (ramp->getKeyMix().isInProcess()) {
            activity.keySelectedInMix();
        } else {
            activity.keySelected();
        }
    } else {
        activity.keyNotSelected();
    }
}

void CMEMode::stepMainRamp() { stepMainRamp(*mMainRamp, kAllKeys); }

// Does more than step the ramp only in the field where fieldStep reports the end of the
// transition. The selected keys then change their state, preset black moves on, and the ramp is
// told that it is done. The result tells the caller of that end; the split mode uses it to close
// an aux transition. Keys outside the mask belong to another ramp and aren't touched.
bool CMEMode::stepMainRamp(CMainRamp& mainRamp, uint16_t keyMask)
{
    if (!mainRamp.fieldStep()) return false;
    CPstblkSM& pstBlk = mainRamp.getPstBlk();
    // Read once before the loop, so the keys are judged by the state the transition ended in and
    // not by the one bkgdTransComplete may bring.
    const bool black = pstBlk.isInBlack();
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        CKeyRamp* ramp = mKeyRamps[k];
        if (ramp == nullptr || (keyMask & (1u << k)) == 0) continue;
        const bool mixing = ramp->getKeyMix().isInProcess();
        if (black) {
            // A transition that ended in black leaves the keys' on state alone; only the activity
            // is told, and not while the key runs a mix of its own.
            if (!mixing) ramp->getActivity().bkgdTransEndedInBlack();
            continue;
        }
        // An active key flips: one that was off is now on. This must come before keyNotSelected,
        // which is given to the same activity and would take away what is tested here.
        if (ramp->getActivity().get() == CKeyActivityShared::kActive) ramp->setKeyOn(!ramp->isKeyOn());
        if (!mixing) ramp->getActivity().keyNotSelected();
    }
    pstBlk.bkgdTransComplete();
    mainRamp.doneInput();
    return true;
}

void CMEMode::stepKeyRamp(uint32_t key) { stepKeyRamp(*mMainRamp, key); }

// doTrans reports the field in which the key's own mix ends. The activity is told of it only if
// the main ramp is at rest; during a main transition it stays with that transition. The mix itself
// is closed in either case.
void CMEMode::stepKeyRamp(const CMainRamp& mainRamp, uint32_t key)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr || !ramp->doTrans()) return;
    if (isRest(mainRamp.getValue())) ramp->getActivity().keyMixFinished();
    ramp->getKeyMix().done();
}

void CMEMode::stepKeyFlags(uint32_t key) { stepKeyFlags(*mMainRamp, key, false); }

// Copies the main ramp's answers for this key into the key ramp, so that composeOutput can take
// them from there when it is called with flagsStepped.
void CMEMode::stepKeyFlags(const CMainRamp& mainRamp, uint32_t key, bool layered)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr) return;
    ramp->setPreviewHold(mainRamp.getPreviewHold(key));
    ramp->setShowKeyOn(mainRamp.getShowKeyOn(key));
    ramp->setLayered(layered);
}

// Decides whether a key's preview layer is active, that is, whether the key belongs to the picture
// the next transition leads to. It dereferences the key ramp untested, so callers must have
// checked the key's range and its ramp.
bool CMEMode::previewEntryActive(const CMainRamp& mainRamp, const CFrFeatureTransition& transition, uint32_t key,
                                 bool recallPending) const
{
    const CKeyRamp& ramp = *mKeyRamps[key];
    const CPstblkSM& pstBlk = mainRamp.getPstBlk();
    const int16_t activity = ramp.getActivity().get();
    const bool on = ramp.isKeyOn();
    const bool inProgress = mainRamp.isInProgress();
    // In black a key is left out of preview only if it is active and off.
    if (pstBlk.isInBlack()) return activity != CKeyActivityShared::kActive || on;
    // With black armed the transition leads to black: once the ramp moves, no key remains on
    // preview. At rest an idle key stays, and an active one shows if it is off now.
    if (pstBlk.isArmed()) {
        if (activity == CKeyActivityShared::kOff) return !inProgress;
        if (activity == CKeyActivityShared::kActive) return !on && !inProgress;
        return false;
    }
    if (activity == CKeyActivityShared::kOff) return true;
    if (activity != CKeyActivityShared::kActive) return false;
    const bool moving = recallPending && inProgress;
    // The usual case: an active key appears on preview in the opposite of its present state, which
    // is what the transition will make of it.
    if (!moving) return !on;
    // During a pending recall with the ramp in motion, the key flips only if the ramp has moved
    // and the key is an element under the recall's mask. A key that is on then leaves preview if
    // both hold and stays otherwise; a key that is off appears only if both hold.
    const bool movedWithKey = transition.getRecallFlags().mRampMoved.load(std::memory_order_relaxed) &&
                              mainRamp.getElements().isKeyElement(key, recallPending);
    return on ? !movedWithKey : movedWithKey;
}

// Writes one output's record for this field from the ramps' present state, so the stepping must be
// finished. The enable mask holds a bit for each key this output may show. Output 0 must be
// composed before the others, which copy its background selects.
void CMEMode::composeOutput(uint32_t output, bool recallPending, uint16_t enableMask, bool flagsStepped)
{
    CPGMOutput* record = mKeyStacks != nullptr ? mKeyStacks[output] : nullptr;
    if (record == nullptr) return;
    const CPriorityKeyList& currentList = mMainRamp->getCurrentPriority();
    const CMETransitionElements& elements = mMainRamp->getElements();
    // Program follows the current priority; preview follows the next one only if the priority
    // itself is part of the transition. A key can therefore sit on layer i of program and on
    // another layer j of preview.
    const CPriorityKeyList& previewList =
        elements.isPriorityElement() ? mMainRamp->getNextPriority() : mMainRamp->getCurrentPriority();
    const uint32_t current = currentList.getWord();
    record->fillFromPriorities(current, mMainRamp->getPreviewPriorityWord());
    record->setOutputWord(0);
    record->setPreviewTransition(mMainRamp->isPreviewTransition());
    const CPstblkSM& pstBlk = mMainRamp->getPstBlk();
    for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
        const uint32_t key = CPriorityKeyList::keyAt(current, i);
        // A priority field beyond the six keys names no key: inactive.
        if (key >= kNumKeys || mKeyRamps[key] == nullptr) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            continue;
        }
        const CKeyRamp& ramp = *mKeyRamps[key];
        const uint32_t j = previewList.getLayer(key);
        const bool on = ramp.isKeyOn();
        if ((enableMask & (1u << key)) == 0) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            record->setLayer(CPGMOutput::kPreview, j, false);
            // A key not enabled for this output loses both layers, its hold and its show flag, but
            // the record still reports its true on state.
            record->setKeyFlags(key, false, false, ramp.isChromaCursor(), on);
            continue;
        }
        // Black hides the keys on program. Otherwise only an active key that is still off is
        // missing there: it is coming in and is carried by its preview layer.
        const bool programOff =
            pstBlk.isInBlack() || (ramp.getActivity().get() == CKeyActivityShared::kActive && !on);
        record->setLayer(CPGMOutput::kProgram, i, !programOff);
        record->setLayer(CPGMOutput::kPreview, j, previewEntryActive(*mMainRamp, *mTransition, key, recallPending));
        // Stepped: the key ramp holds the main ramp's answers of this field.
        const bool hold = flagsStepped ? ramp.isPreviewHold() : mMainRamp->getPreviewHold(key);
        const bool show = flagsStepped ? ramp.isShowKeyOn() : mMainRamp->getShowKeyOn(key);
        record->setKeyFlags(key, hold, show, ramp.isChromaCursor(), on);
    }
    // The loop above walks the program order, so preview entries that name no real key are not
    // reached by it and are switched off here.
    for (uint32_t j = 0; j < CPGMOutput::kNumLayers; ++j)
        if (record->getKey(CPGMOutput::kPreview, j) >= kNumKeys) record->setLayer(CPGMOutput::kPreview, j, false);
    if (output == 0) {
        record->setBkgdSelect(CPGMOutput::kProgram, pstBlk.isInBlack() ? CPGMOutput::kBkgdBlack : CPGMOutput::kBkgdA,
                              true);
        uint32_t preview;
        // The preview select shows where the transition leads. A moving transition with black
        // armed goes to black; during a recall the flag from recallEventFor decides, since the
        // plain element bit may not describe the recalled state yet; otherwise that bit chooses B
        // or A.
        if (pstBlk.isArmed() && mMainRamp->isInProgress()) {
            preview = CPGMOutput::kBkgdBlack;
        } else if (recallPending) {
            preview = mTransition->getRecallFlags().mBkgdUnchanged.load(std::memory_order_relaxed)
                          ? CPGMOutput::kBkgdA
                          : CPGMOutput::kBkgdB;
        } else {
            preview = elements.isBkgdElement(false) ? CPGMOutput::kBkgdB : CPGMOutput::kBkgdA;
        }
        record->setBkgdSelect(CPGMOutput::kPreview, preview, true);
    } else if (mKeyStacks[0] != nullptr) {
        record->copyBkgdSelects(*mKeyStacks[0]);
    }
    // Comes last, when the layers, key flags and background selects of both sides are in the
    // record.
    record->resolvePreviewSide();
}

// Gives an output the background without keys. It copies the selects of output 0, which must
// already be composed for this field.
void CMEMode::composeBackgroundOnly(uint32_t output)
{
    CPGMOutput* record = mKeyStacks != nullptr ? mKeyStacks[output] : nullptr;
    if (record == nullptr) return;
    record->fillFromPriorities(mMainRamp->getCurrentPriority().getWord(), mMainRamp->getPreviewPriorityWord());
    record->setOutputWord(0);
    record->setPreviewTransition(mMainRamp->isPreviewTransition());
    for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
        record->setLayer(CPGMOutput::kProgram, i, false);
        record->setLayer(CPGMOutput::kPreview, i, false);
    }
    if (mKeyStacks[0] != nullptr) record->copyBkgdSelects(*mKeyStacks[0]);
}

// ---- normal ----

void CMEModeNormal::fieldStep()
{
    if (!isLinked() || mKeyStacks == nullptr) return;
    // Read once, so the steps of this field agree on whether a recall is pending.
    const bool recall = isRecallPending();
    // A full pass over the keys for each step: the main ramp must find the activities up to date
    // when it ends a transition, and each key ramp must see the main ramp after its step.
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyActivity(k, recall);
    stepMainRamp();
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyRamp(k);
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyFlags(k);
    // Every key's flags were set after every ramp's step: the record takes
    // them from the key ramps rather than asking the main ramp again.
    composeOutput(0, recall, kAllKeys, true);
    for (uint32_t s = 1; s < kNumOutputs; ++s) composeBackgroundOnly(s);
    // Only output 0 carries keys in this mode, so one record is enough to judge the air states.
    updateKeyAirStates(mKeyStacks, 1, true);
    // Cleared at the very end: the composition still needs the recall's flags, and the buttons are
    // refused while the mark is set.
    clearRecallPending();
}

uint16_t CMEModeNormal::getKeyProgramTally(uint32_t key, uint32_t output) const
{
    // Matches the field step, which composes the keys on output 0 only.
    return output == 0 ? getKeyAirState(key) : kOff;
}

uint16_t CMEModeNormal::getKeyPreviewTally(uint32_t key, uint32_t output) const
{
    return output == 0 ? getKeyNextState(key) : kOff;
}

// ---- clean feed ----

void CMEModeCleanFeed::fieldStep()
{
    if (!isLinked() || mKeyStacks == nullptr) return;
    const bool recall = isRecallPending();
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyActivity(k, recall);
    stepMainRamp();
    // Key by key: an activity the end of the transition changed is judged
    // again in this field, and each key's flags follow its own ramp step.
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        stepKeyActivity(k, recall);
        stepKeyRamp(k);
        stepKeyFlags(k);
    }
    // The outputs differ only in their key masks. They run upwards from 0 because the later ones
    // copy the background selects of output 0. The last argument makes the composition ask the
    // main ramp for hold and show, as each key's stored flags were taken before the later keys had
    // stepped.
    for (uint32_t s = 0; s < kNumOutputs; ++s) composeOutput(s, recall, mTransition->getPgmOutKeyMask(s), false);
    updateKeyAirStates(mKeyStacks, kNumOutputs, false);
    clearRecallPending();
}

// The ranges are tested before the mask is fetched and the bit is shifted.
bool CMEModeCleanFeed::isEnabled(uint32_t key, uint32_t output) const
{
    return key < kNumKeys && output < kNumOutputs && mTransition != nullptr &&
           (mTransition->getPgmOutKeyMask(output) & (1u << key)) != 0;
}

uint16_t CMEModeCleanFeed::getKeyProgramTally(uint32_t key, uint32_t output) const
{
    return isEnabled(key, output) ? getKeyAirState(key) : kOff;
}

uint16_t CMEModeCleanFeed::getKeyPreviewTally(uint32_t key, uint32_t output) const
{
    return isEnabled(key, output) ? getKeyNextState(key) : kOff;
}

// The background is the same on each output of this mode, so the output number isn't looked at,
// not even for its range.
uint16_t CMEModeCleanFeed::getBkgdProgramTally(uint32_t bus, uint32_t) const { return getBkgdAirState(bus); }

uint16_t CMEModeCleanFeed::getBkgdPreviewTally(uint32_t bus, uint32_t) const { return getBkgdNextState(bus); }

// ---- split ----

namespace {

// The keyer of a key through the M/E; an index beyond the six keyers is
// reported and answered by keyer 0.
CFrFeatureKeyer* keyerOf(const CFrFeatureME* me, uint32_t key)
{
    if (me == nullptr) return nullptr;
    if (key >= CMEMode::kNumKeys) {
        // Only the low 16 bits are printed: 0xFFFFFFFF appears as 65535.
        std::cout << "CFrFeatureME::CFrFeatureKeyer called with illegal argument " << int32_t(uint16_t(key))
                  << std::endl;
        key = 0;
    }
    return me->getKeyer(int(key));
}

// The fixed composition of a partition given to an application: for each
// layout value (bit v of mLayouts) and output, the keys of the program and
// preview entries (-1 none) and the program select (-1 stays black).
struct FixedRow {
    uint16_t mLayouts;
    uint8_t mOutput;
    int8_t mProgram[2];
    int8_t mPreview[2];
    int8_t mSelect;
};

// Sets one bit per layout value: 2 and 4 give 4 + 16 = 20. The values must lie in 0 to 15, since
// the result has 16 bits.
constexpr uint16_t layouts(std::initializer_list<int> values)
{
    uint16_t bits = 0;
    for (int v : values) bits = uint16_t(bits | (1u << v));
    return bits;
}

// Read a row like the fourth one for output 0 and layouts 2 and 4: key 2 on program, keys 2 and 4
// on preview, program select 0. One layout matches a row for each output it uses; an output
// without a row stays without keys and black.
constexpr FixedRow kFixedRows[] = {
    {layouts({0}), 0, {0, -1}, {0, 1}, 0},
    {layouts({0}), 1, {0, -1}, {-1, -1}, 1},
    {layouts({1}), 2, {4, -1}, {4, 5}, 2},
    {layouts({1}), 3, {4, -1}, {-1, -1}, 3},
    {layouts({2, 4}), 0, {2, -1}, {2, 4}, 0},
    {layouts({2, 4}), 1, {2, -1}, {-1, -1}, 1},
    {layouts({2, 3, 4, 5}), 2, {3, -1}, {3, 5}, 2},
    {layouts({2, 3, 4, 5}), 3, {3, -1}, {-1, -1}, 3},
    {layouts({6}), 0, {5, 0}, {-1, -1}, -1},
    {layouts({6, 7}), 2, {4, 1}, {4, 3}, -1},
    {layouts({6, 7}), 3, {4, 2}, {-1, -1}, -1},
    {layouts({8, 9}), 2, {0, 1}, {0, 3}, -1},
    {layouts({8, 9}), 3, {0, 2}, {-1, -1}, -1},
};

bool isFixedAllocation(int32_t allocation) { return allocation >= 3 && allocation <= 6; }

}  // namespace

CMEModeSplit::CMEModeSplit(const CDeviceID& did, ResourceMgr* rm, ObjMap& registry, CPGMOutput* const* stacks,
                           CFrFeatureME* me)
    : CMEMode(did, rm, registry, stacks, me, "SPLIT_MODE")
{
    if (me == nullptr) return;
    // The base constructor has taken partition 0's ramp and transition; these are their
    // counterparts for partition 1.
    mSecondaryMainRamp = me->getMainRamp(1);
    mSecondaryTransition = me->getTransition(1);
}

// Asked per partition, so a recall pending in one half doesn't block the buttons of the other.
bool CMEModeSplit::isBlocked(uint32_t partition) const { return transitionOf(partition).isRecallPending(); }

// The rule of the base mode's cut, applied to one partition: with black armed and its ramp away
// from 0, a key that is off can't be cut on.
bool CMEModeSplit::isKeyCutHeld(uint32_t partition, uint32_t key) const
{
    const CMainRamp& ramp = rampOf(partition);
    return ramp.getPstBlk().isArmed() && !isKeyOn(key) && ramp.getValue() != 0.0f;
}

// Dereferences both main ramps, so callers test isSplitLinked first.
int CMEModeSplit::partitionOfTarget(const CpiEventData& eventData) const
{
    if (eventData.mDeviceID == mMainRamp->getDID()) return 0;
    if (eventData.mDeviceID == mSecondaryMainRamp->getDID()) return 1;
    return -1;
}

void CMEModeSplit::autoTransEvent(CpiEventData* eventData)
{
    record(67);
    if (eventData == nullptr || !isSplitLinked()) return;
    const int p = partitionOfTarget(*eventData);
    if (p >= 0) {
        if (!isBlocked(uint32_t(p))) rampOf(uint32_t(p)).autoTransInput();
        return;
    }
    const int k = keyOfTarget(*eventData);
    if (k < 0) return;
    // A key's mix follows its level assignment, which names a single half: 1 is partition 1 and
    // any other value partition 0. The cut below goes by the split assignment instead, where 2
    // means both halves.
    const uint32_t q = getSourceRuleBus(uint32_t(k)) == 1 ? 1 : 0;
    if (isBlocked(q)) return;
    const CMainRamp& ramp = rampOf(q);
    // A key that is part of its level's running transition goes with it.
    if (ramp.getElements().isKeyElement(uint32_t(k), false) && ramp.isInProgress()) return;
    mKeyRamps[k]->keyMixPressed();
}

void CMEModeSplit::cutEvent(CpiEventData* eventData)
{
    record(68);
    if (eventData == nullptr || !isSplitLinked()) return;
    const uint8_t* data = eventData->getData();
    const int cutMode = data != nullptr ? int(int8_t(data[0])) : kDefaultCutMode;
    const int p = partitionOfTarget(*eventData);
    if (p >= 0) {
        if (!isBlocked(uint32_t(p))) rampOf(uint32_t(p)).cutInput();
        return;
    }
    const int k = keyOfTarget(*eventData);
    if (k < 0) return;
    const uint32_t key = uint32_t(k);
    uint32_t s = getKeySplitAssign(key);
    // A key of both partitions is cut once, under the first partition whose
    // conditions allow it: a second press would toggle it back.
    if (s == 2) {
        if (!isBlocked(0) && !isKeyCutHeld(0, key)) {
            keyCut(key, cutMode);
            return;
        }
        // The first partition refused, so the second gets its turn. A key of both halves with a
        // recall pending in partition 0 is still cut if partition 1 has none and doesn't hold it.
        s = 1;
    }
    if (s > 1 || isBlocked(s) || isKeyCutHeld(s, key)) return;
    keyCut(key, cutMode);
}

void CMEModeSplit::presetBlackEvent(CpiEventData* eventData)
{
    record(84);
    if (eventData == nullptr || !isSplitLinked()) return;
    const int p = partitionOfTarget(*eventData);
    if (p < 0 || isBlocked(uint32_t(p))) return;
    CMainRamp& ramp = rampOf(uint32_t(p));
    if (!ramp.isPreviewTransition()) ramp.getPstBlk().toggle(!ramp.isInProgress());
}

void CMEModeSplit::cancelEvent(CpiEventData* eventData)
{
    record(70);
    if (eventData == nullptr || !isSplitLinked()) return;
    const int p = partitionOfTarget(*eventData);
    // Unlike in the base mode, a key's button cancels nothing here. A main ramp's button cancels
    // that ramp and the keys its partition serves, which includes keys assigned to both halves.
    if (p < 0) return;
    rampOf(uint32_t(p)).cancel();
    for (uint32_t k = 0; k < kNumKeys; ++k)
        if (mKeyRamps[k] != nullptr && isKeyServed(k, uint32_t(p))) mKeyRamps[k]->cancelKey();
}

// ---- split: tallies ----

bool CMEModeSplit::isKeyEnabled(uint32_t key, uint32_t output) const
{
    // The range test comes first because the assignment lookup answers an illegal key with keyer
    // 0. A key then counts on an output if it is assigned to that output's half, or to both, and
    // its bit is set in that half's mask for the output.
    if (key >= kNumKeys || output >= kNumOutputs || !isSplitLinked()) return false;
    if (!isOutputServed(output, getKeySplitAssign(key))) return false;
    return (transitionOf(partitionOf(output)).getPgmOutKeyMask(output) & (1u << key)) != 0;
}

uint16_t CMEModeSplit::getKeyProgramTally(uint32_t key, uint32_t output) const
{
    if (!isKeyEnabled(key, output)) return kOff;
    if (getAvatar() != 1) return getKeyAirState(key);
    // A channel of an external DPM: what its transform shows.
    CFrFeatureKeyer* keyer = keyerOf(mME, key);
    if (keyer == nullptr) return kOff;
    CFrFeatureTEKeyerTransform& transform = keyer->getTEChannel();
    // At full raster the transform counts as not showing the key; otherwise its visibility alone
    // decides between on and off.
    if (transform.isFullRasterOn()) return kOff;
    return transform.isVisible() ? kOn : kOff;
}

uint16_t CMEModeSplit::getKeyPreviewTally(uint32_t key, uint32_t output) const
{
    if (!isKeyEnabled(key, output)) return kOff;
    // The flip of getKeyNextState, judged by the ramp of the output's own half and not by the
    // first one.
    const bool inTransition = rampOf(partitionOf(output)).getElements().isKeyElement(key, false);
    return isKeyOn(key) != inTransition ? kOn : kOff;
}

uint16_t CMEModeSplit::getBkgdAirState(uint32_t bus) const
{
    if (bus >= kNumOutputs || !isSplitLinked()) return kOff;
    const uint32_t q = partitionOf(bus);
    // A layered partition selects black in place of its buses (see composeHalfOutput), so neither
    // bus is on air.
    if (isPartitionLayered(q)) return kOff;
    const CMainRamp& ramp = rampOf(q);
    const CPstblkSM& pstBlk = ramp.getPstBlk();
    const bool halfWay =
        (pstBlk.isArmed() && ramp.getAutoSM().isEndOfTransition()) || (pstBlk.isInBlack() && ramp.getValue() == 0.0f);
    const bool preview = ramp.isPreviewTransition();
    // Buses 0 and 2 are the A sides of the two halves and buses 1 and 3 the B sides; each is
    // judged by its own half's ramp with the rules of the base mode.
    if (bus == 0 || bus == 2) {
        if (halfWay) return kHalf;
        if (!pstBlk.isInBlack()) return kOn;
        return isPartitionBkgdInNextTransition(q) ? kOff : kOn;
    }
    if (halfWay && !preview) return kHalf;
    if (pstBlk.isArmed() || !isPartitionBkgdInNextTransition(q)) return kOff;
    return ramp.isInProgress() && !preview ? kOn : kOff;
}

uint16_t CMEModeSplit::getBkgdNextState(uint32_t bus) const
{
    if (bus >= kNumOutputs || !isSplitLinked() || isPartitionLayered(partitionOf(bus))) return kOff;
    const bool next = isPartitionBkgdInNextTransition(partitionOf(bus));
    return (bus == 0 || bus == 2) != next ? kOn : kOff;
}

uint16_t CMEModeSplit::getBkgdProgramTally(uint32_t bus, uint32_t output) const
{
    // A bus of one half gives no tally on an output of the other half.
    if (bus >= kNumOutputs || output >= kNumOutputs || partitionOf(bus) != partitionOf(output)) return kOff;
    return getBkgdAirState(bus);
}

uint16_t CMEModeSplit::getBkgdPreviewTally(uint32_t bus, uint32_t output) const
{
    if (bus >= kNumOutputs || output >= kNumOutputs || partitionOf(bus) != partitionOf(output)) return kOff;
    return getBkgdNextState(bus);
}

bool CMEModeSplit::isKeyDropAllowed(uint32_t key, uint32_t bus) const
{
    if (key >= kNumKeys || mKeyRamps[key] == nullptr || getBkgdAirState(bus) == kOff) return false;
    const uint32_t q = partitionOf(bus);
    const CKeyRamp& ramp = *mKeyRamps[key];
    // The key must be served by the bus's half, and that half's ramp must be idle; the ramp of the
    // other half may be moving.
    return isKeyServed(key, q) && ramp.getAirState() == kOn && ramp.isAtRest() && !rampOf(q).isInProgress();
}

// The base mode's rule for one partition, with that partition's transition, flags and elements.
bool CMEModeSplit::isPartitionBkgdInNextTransition(uint32_t partition) const
{
    if (!isSplitLinked()) return false;
    const CFrFeatureTransition& transition = transitionOf(partition);
    const CMETransitionElements& elements = rampOf(partition).getElements();
    if (!transition.isRecallPending()) return elements.isBkgdElement(false);
    if (!transition.getRecallFlags().mBkgdInTransition.load(std::memory_order_relaxed)) return false;
    return elements.isBkgdElement(true);
}

uint32_t CMEModeSplit::getKeySplitAssign(uint32_t key) const
{
    const CFrFeatureKeyer* keyer = keyerOf(mME, key);
    return keyer != nullptr ? uint32_t(keyer->getSplitAssign()) : 0;
}

uint32_t CMEModeSplit::getSourceRuleBus(uint32_t key) const
{
    const CFrFeatureKeyer* keyer = keyerOf(mME, key);
    return keyer != nullptr ? uint32_t(keyer->getLevelAssign()) : 0;
}

bool CMEModeSplit::isOutputServed(uint32_t output, uint32_t partition) const
{
    // 2 stands for both halves, as in a key's split assignment, so isKeyEnabled can pass an
    // assignment straight in.
    return partition == 2 || partitionOf(output) == partition;
}

bool CMEModeSplit::isKeyServed(uint32_t key, uint32_t partition) const
{
    // Asks the M/E's current mode for the assignment and falls back to this one only if there is
    // no M/E or no current mode. The answer therefore follows the mode in charge.
    const CMEMode* current = mME != nullptr && mME->getCurrentMode() != nullptr ? mME->getCurrentMode() : this;
    const uint32_t assigned = current->getKeySplitAssign(key);
    return assigned == partition || assigned == 2;
}

// ---- split: the field step ----

void CMEModeSplit::fieldStep()
{
    if (!isSplitLinked() || mKeyStacks == nullptr) return;
    // The halves run one after the other, each with its own ramp and transition.
    for (uint32_t p = 0; p < kNumPartitions; ++p) stepPartition(p);
}

// Three ways to fill a half's records: from the enable lists if the avatar parameter is 1, from
// the fixed table for allocations 3 to 6, or by stepping the transition. The first two return
// before any ramp is stepped.
void CMEModeSplit::stepPartition(uint32_t p)
{
    if (getAvatar() == 1) {
        rebuildFromEnableLists(p);
        return;
    }
    CFrFeaturePartition* partition = mME->getPartition(p);
    if (partition != nullptr && isFixedAllocation(partition->getAppAllocation().get())) {
        composeFixed(p, partition->getLayoutValue());
        return;
    }
    CMainRamp& ramp = rampOf(p);
    CFrFeatureTransition& transition = transitionOf(p);
    const bool recall = transition.isRecallPending();
    const bool layered = partition != nullptr && partition->isLayered();
    // The keys whose transitions this half runs, and those it shows.
    uint16_t own = 0, served = 0;
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        if (!isKeyServed(k, p)) continue;
        served = uint16_t(served | (1u << k));
        // A key of both halves is served by both but owned only by the one its level names, so its
        // ramp is stepped once per field and not twice.
        if (getSourceRuleBus(k) == p) own = uint16_t(own | (1u << k));
    }
    for (uint32_t k = 0; k < kNumKeys; ++k)
        if ((own & (1u << k)) != 0) stepKeyActivity(ramp, k, recall);
    // An aux transition the partition runs ends with the ramp.
    if (stepMainRamp(ramp, own) && partition != nullptr) partition->auxTransitionEnded();
    // Key by key: the main ramp's answers for a key see the later keys as
    // they stood before this field.
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        if ((own & (1u << k)) == 0) continue;
        stepKeyRamp(ramp, k);
        stepKeyFlags(ramp, k, layered);
    }
    const uint32_t first = p == 0 ? 0 : 2;
    // The half's first output must be composed first; the second copies its background selects.
    composeHalfOutput(p, first, recall, layered, served, own);
    composeHalfOutput(p, first + 1, recall, layered, served, own);
    // Looks at the records of all outputs but updates only the keys this half serves, so keys of
    // the other half aren't judged by this ramp.
    updateKeyAirStates(ramp, mKeyStacks, kNumOutputs, false, served);
    // Last, because the composition above still reads the recall's flags; until then the buttons
    // of this half are blocked.
    transition.setRecallPending(false);
}

void CMEModeSplit::composeHalfOutput(uint32_t p, uint32_t output, bool recallPending, bool layered, uint16_t served,
                                     uint16_t own)
{
    CPGMOutput* record = mKeyStacks[output];
    if (record == nullptr) return;
    const CMainRamp& ramp = rampOf(p);
    const CFrFeatureTransition& transition = transitionOf(p);
    const uint32_t first = p == 0 ? 0 : 2;
    const CMETransitionElements& elements = ramp.getElements();
    const CPriorityKeyList& previewList =
        elements.isPriorityElement() ? ramp.getNextPriority() : ramp.getCurrentPriority();
    const uint32_t current = ramp.getCurrentPriority().getWord();
    record->fillFromPriorities(current, ramp.getPreviewPriorityWord());
    record->setOutputWord(p);
    record->setPreviewTransition(ramp.isPreviewTransition());
    // A layered half shows its first output's keys on both outputs.
    const uint16_t mask = transition.getPgmOutKeyMask(layered ? first : output);
    const CPstblkSM& pstBlk = ramp.getPstBlk();
    for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
        const uint32_t key = CPriorityKeyList::keyAt(current, i);
        if (key >= kNumKeys || mKeyRamps[key] == nullptr) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            continue;
        }
        const CKeyRamp& keyRamp = *mKeyRamps[key];
        const uint32_t j = previewList.getLayer(key);
        // A key of the other half gets no layers here and its key flags aren't written, unlike a
        // key this half serves but the mask leaves out, whose flags are set below.
        if ((served & (1u << key)) == 0) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            record->setLayer(CPGMOutput::kPreview, j, false);
            continue;
        }
        const bool on = keyRamp.isKeyOn();
        if ((mask & (1u << key)) == 0) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            record->setLayer(CPGMOutput::kPreview, j, false);
            record->setKeyFlags(key, false, false, keyRamp.isChromaCursor(), on);
            continue;
        }
        // For its own keys this half applies the rules of composeOutput, since their activity was
        // stepped against its ramp.
        if ((own & (1u << key)) != 0) {
            const bool programOff =
                pstBlk.isInBlack() || (keyRamp.getActivity().get() == CKeyActivityShared::kActive && !on);
            record->setLayer(CPGMOutput::kProgram, i, !programOff);
            record->setLayer(CPGMOutput::kPreview, j, previewEntryActive(ramp, transition, key, recallPending));
        } else {
            // The other half runs its transitions: shown while it moves or on.
            const bool shown = keyRamp.isInProgress() || on;
            record->setLayer(CPGMOutput::kProgram, i, shown);
            record->setLayer(CPGMOutput::kPreview, j, shown);
        }
        record->setKeyFlags(key, ramp.getPreviewHold(key), ramp.getShowKeyOn(key), keyRamp.isChromaCursor(), on);
    }
    for (uint32_t j = 0; j < CPGMOutput::kNumLayers; ++j)
        if (record->getKey(CPGMOutput::kPreview, j) >= kNumKeys) record->setLayer(CPGMOutput::kPreview, j, false);
    if (output == first) {
        // A layered half has no background: both sides stand for black, so the choices below give
        // black whichever way they fall. Otherwise partition 1 counts from 2, and its A and B
        // selects lie two above those of partition 0.
        const uint32_t a = layered ? CPGMOutput::kBkgdBlack : first + CPGMOutput::kBkgdA;
        const uint32_t b = layered ? CPGMOutput::kBkgdBlack : first + CPGMOutput::kBkgdB;
        record->setBkgdSelect(CPGMOutput::kProgram, pstBlk.isInBlack() ? CPGMOutput::kBkgdBlack : a, true);
        uint32_t preview;
        if (pstBlk.isArmed() && ramp.isInProgress()) {
            preview = CPGMOutput::kBkgdBlack;
        } else if (recallPending) {
            preview = transition.getRecallFlags().mBkgdUnchanged.load(std::memory_order_relaxed) ? a : b;
        } else {
            preview = elements.isBkgdElement(false) ? b : a;
        }
        record->setBkgdSelect(CPGMOutput::kPreview, preview, true);
    } else if (mKeyStacks[first] != nullptr) {
        record->copyBkgdSelects(*mKeyStacks[first]);
    }
    record->resolvePreviewSide();
}

// Clears the half's records to no active layers and black, then writes the table rows for this
// layout. In layout 6, output 0 gets keys 5 and 0 on program, and output 2 gets keys 4 and 1 on
// program with 4 and 3 on preview, as far as the masks and assignments allow.
void CMEModeSplit::composeFixed(uint32_t p, uint32_t layout)
{
    const CFrFeatureTransition& transition = transitionOf(p);
    for (uint32_t s = 0; s < kNumOutputs; ++s) {
        CPGMOutput* record = mKeyStacks[s];
        if (record == nullptr || !isOutputServed(s, p)) continue;
        for (uint32_t i = 0; i < CPGMOutput::kNumLayers; ++i) {
            record->setLayer(CPGMOutput::kProgram, i, false);
            record->setLayer(CPGMOutput::kPreview, i, false);
        }
        record->setBkgdSelect(CPGMOutput::kProgram, CPGMOutput::kBkgdBlack, false);
        record->setBkgdSelect(CPGMOutput::kPreview, CPGMOutput::kBkgdBlack, false);
        const uint16_t mask = transition.getPgmOutKeyMask(s);
        auto write = [&](uint32_t side, const int8_t* keys) {
            for (uint32_t e = 0; e < 2; ++e) {
                const int key = keys[e];
                // The sign test must come before the shift, as -1 marks an empty entry. A key that
                // is refused leaves its entry inactive; the next key doesn't move up.
                if (key >= 0 && (mask & (1u << key)) != 0 && isKeyServed(uint32_t(key), p))
                    record->setEntry(side, e, uint32_t(key), true);
            }
        };
        for (const FixedRow& row : kFixedRows) {
            // Layouts above 15 have no bit in a row and must be sorted out before the shift.
            if (row.mOutput != s || layout > 15 || (row.mLayouts & (1u << layout)) == 0) continue;
            write(CPGMOutput::kProgram, row.mProgram);
            write(CPGMOutput::kPreview, row.mPreview);
            // The table only ever gives a program select; the preview select stays black in a
            // fixed composition.
            if (row.mSelect >= 0) record->setBkgdSelect(CPGMOutput::kProgram, uint32_t(row.mSelect), true);
        }
    }
}

bool CMEModeSplit::isBkgdSwapSuppressed(uint32_t partition) const
{
    const CFrFeaturePartition* p = mME != nullptr && partition < kNumPartitions ? mME->getPartition(partition) : nullptr;
    return p != nullptr && p->isLayered();
}

// ---- the transitions' recalls, half by half ----

void CMEModeSplit::transitionRecallFromRequest(uint32_t partition, const CEMemRecallRequest& request)
{
    // Both partitions take the full sequence here, where the base mode gives partition 1 only its
    // backgrounds' recalls.
    recallEventFor(partition, request, true);
}

void CMEModeSplit::transitionRecallRegister(uint32_t partition, const CEMemReg& reg)
{
    // As above, partition 1 isn't treated apart: it follows the same rule for an ended swap, with
    // its own ramp and backgrounds 2 and 3.
    recallRegisterFor(partition, reg, true);
}
