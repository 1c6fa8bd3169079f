#include "features/me/MEMode.h"

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/FrFeatureME.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "nv/PIEventData.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint16_t kOff = 0, kHalf = 1, kOn = 2;
constexpr uint16_t kAllKeys = 63;
// The cut mode of a cut event without data.
constexpr int kDefaultCutMode = 2;

bool isRest(float value) { return value <= 0.0f || value >= 1.0f; }

}  // namespace

CMEMode::CMEMode(const CDeviceID& did, ResourceMgr*, ObjMap&, CPGMOutput* const* keyStacks, CFrFeatureME* me,
                 const char* name)
    : CFrFeatureBase(did), CRegFeatureNoValues(did, name), mKeyStacks(keyStacks), mME(me)
{
    mName = name;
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

int CMEMode::keyOfTarget(const CpiEventData& eventData) const
{
    const uint32_t target = eventData.mDeviceID.getIDValue();
    for (uint32_t k = 0; k < kNumKeys; ++k)
        if (mKeyRamps[k] != nullptr && mKeyRamps[k]->getDID().getIDValue() == target) return int(k);
    return -1;
}

bool CMEMode::isKeyOn(uint32_t key) const { return key < kNumKeys && mKeyRamps[key] && mKeyRamps[key]->isKeyOn(); }

// ---- buttons ----

void CMEMode::autoTransEvent(CpiEventData* eventData)
{
    record(67);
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
    const int cutMode = data != nullptr ? int(int8_t(data[0])) : kDefaultCutMode;
    if (eventData->mDeviceID == mMainRamp->getDID()) {
        mMainRamp->cutInput();
        return;
    }
    const int k = keyOfTarget(*eventData);
    if (k < 0) return;
    if (mMainRamp->getPstBlk().isArmed() && !isKeyOn(uint32_t(k)) && mMainRamp->getValue() != 0.0f) return;
    keyCut(uint32_t(k), cutMode);
}

void CMEMode::presetBlackEvent(CpiEventData* eventData)
{
    record(84);
    if (eventData == nullptr || !isLinked() || isRecallPending()) return;
    if (!(eventData->mDeviceID == mMainRamp->getDID()) || mMainRamp->isPreviewTransition()) return;
    mMainRamp->getPstBlk().toggle(!mMainRamp->isInProgress());
}

void CMEMode::cancelEvent(CpiEventData* eventData)
{
    record(70);
    if (eventData == nullptr || !isLinked()) return;
    if (eventData->mDeviceID == mMainRamp->getDID()) {
        mMainRamp->cancel();
    } else if (keyOfTarget(*eventData) < 0) {
        // Neither ramp: ignored like the other buttons.
        return;
    }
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
    const bool halfWay = (pstBlk.isArmed() && mMainRamp->getAutoSM().isEndOfTransition()) ||
                         (pstBlk.isInBlack() && value == 0.0f);
    const bool preview = mMainRamp->isPreviewTransition();
    if (bus == 0) {
        if (halfWay) return kHalf;
        if (!pstBlk.isInBlack()) return kOn;
        return mMainRamp->getElements().isBkgdElement(false) ? kOff : kOn;
    }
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
    return (bus == 0) != next ? kOn : kOff;
}

bool CMEMode::isKeyDropAllowed(uint32_t key, uint32_t bus) const
{
    if (key >= kNumKeys || bus > 1 || !isLinked() || mKeyRamps[key] == nullptr) return false;
    const CKeyRamp& ramp = *mKeyRamps[key];
    return getBkgdAirState(bus) != kOff && ramp.getAirState() == kOn && ramp.isAtRest() &&
           isRest(mMainRamp->getValue());
}

bool CMEMode::normalBkgdInNextTransition() const
{
    if (!isLinked()) return false;
    const CMETransitionElements& elements = mMainRamp->getElements();
    if (!isRecallPending()) return elements.isBkgdElement(false);
    if (!mTransition->getRecallFlags().mBkgdInTransition.load(std::memory_order_relaxed)) return false;
    return elements.isBkgdElement(true);
}

// ---- composition ----

void CMEMode::updateKeyAirStates(CPGMOutput* const* records, uint32_t count, bool normalKind)
{
    if (!isLinked()) return;
    const CPstblkSM& pstBlk = mMainRamp->getPstBlk();
    const bool atEnd = mMainRamp->getAutoSM().isEndOfTransition();
    const float value = mMainRamp->getValue();
    const bool previewHeld = normalKind && mMainRamp->isPreviewTransition();
    for (uint32_t k = 0; k < kNumKeys; ++k) {
        if (mKeyRamps[k] == nullptr) continue;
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
        if ((program && !atEnd) || (preview && value != 0.0f && !previewHeld)) {
            air = int16_t(kOn);
        } else if ((program && pstBlk.isArmed() && atEnd) || (preview && pstBlk.isInBlack() && value == 0.0f)) {
            air = int16_t(kHalf);
        }
        mKeyRamps[k]->updateKeyAirState(air);
    }
}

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
            const bool active = i < 4 && key < kNumKeys && (mask & (1u << key)) != 0 && isKeyServed(key, partition);
            record->setLayer(CPGMOutput::kProgram, i, active);
            record->setLayer(CPGMOutput::kPreview, i, active);
            if (i < 4) record->setKeyOnFlag(key, isKeyOn(key));
        }
        record->setBkgdSelect(CPGMOutput::kProgram, CPGMOutput::kBkgdBlack, false);
        record->setBkgdSelect(CPGMOutput::kPreview, CPGMOutput::kBkgdBlack, false);
    }
    updateKeyAirStates(mKeyStacks, kNumOutputs, false);
}

// ---- the steps of the normal kind ----

void CMEMode::stepKeyActivity(uint32_t key, bool masked)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr) return;
    CKeyActivitySM& activity = ramp->getActivity();
    if (mMainRamp->getElements().isKeyElement(key, masked)) {
        if (ramp->getKeyMix().isInProcess()) {
            activity.keySelectedInMix();
        } else {
            activity.keySelected();
        }
    } else {
        activity.keyNotSelected();
    }
}

void CMEMode::stepMainRamp()
{
    if (!mMainRamp->fieldStep()) return;
    CPstblkSM& pstBlk = mMainRamp->getPstBlk();
    const bool black = pstBlk.isInBlack();
    for (CKeyRamp* ramp : mKeyRamps) {
        if (ramp == nullptr) continue;
        const bool mixing = ramp->getKeyMix().isInProcess();
        if (black) {
            if (!mixing) ramp->getActivity().bkgdTransEndedInBlack();
            continue;
        }
        if (ramp->getActivity().get() == CKeyActivityShared::kActive) ramp->setKeyOn(!ramp->isKeyOn());
        if (!mixing) ramp->getActivity().keyNotSelected();
    }
    pstBlk.bkgdTransComplete();
    mMainRamp->doneInput();
}

void CMEMode::stepKeyRamp(uint32_t key)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr || !ramp->doTrans()) return;
    if (isRest(mMainRamp->getValue())) ramp->getActivity().keyMixFinished();
    ramp->getKeyMix().done();
}

void CMEMode::stepKeyFlags(uint32_t key)
{
    CKeyRamp* ramp = mKeyRamps[key];
    if (ramp == nullptr) return;
    ramp->setPreviewHold(mMainRamp->getPreviewHold(key));
    ramp->setShowKeyOn(mMainRamp->getShowKeyOn(key));
    ramp->setLayered(false);
}

// The preview entry of a key by preset black, its activity and whether it
// is on (the table of the normal step).
bool CMEMode::previewEntryActive(uint32_t key, bool recallPending) const
{
    const CKeyRamp& ramp = *mKeyRamps[key];
    const CPstblkSM& pstBlk = mMainRamp->getPstBlk();
    const int16_t activity = ramp.getActivity().get();
    const bool on = ramp.isKeyOn();
    const bool inProgress = mMainRamp->isInProgress();
    if (pstBlk.isInBlack()) return activity != CKeyActivityShared::kActive || on;
    if (pstBlk.isArmed()) {
        if (activity == CKeyActivityShared::kOff) return !inProgress;
        if (activity == CKeyActivityShared::kActive) return !on && !inProgress;
        return false;
    }
    if (activity == CKeyActivityShared::kOff) return true;
    if (activity != CKeyActivityShared::kActive) return false;
    const bool moving = recallPending && inProgress;
    if (!moving) return !on;
    const bool movedWithKey = mTransition->getRecallFlags().mRampMoved.load(std::memory_order_relaxed) &&
                              mMainRamp->getElements().isKeyElement(key, recallPending);
    return on ? !movedWithKey : movedWithKey;
}

void CMEMode::composeOutput(uint32_t output, bool recallPending, uint16_t enableMask)
{
    CPGMOutput* record = mKeyStacks != nullptr ? mKeyStacks[output] : nullptr;
    if (record == nullptr) return;
    const CPriorityKeyList& currentList = mMainRamp->getCurrentPriority();
    const CMETransitionElements& elements = mMainRamp->getElements();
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
            record->setKeyFlags(key, false, false, ramp.isChromaCursor(), on);
            continue;
        }
        const bool programOff =
            pstBlk.isInBlack() || (ramp.getActivity().get() == CKeyActivityShared::kActive && !on);
        record->setLayer(CPGMOutput::kProgram, i, !programOff);
        record->setLayer(CPGMOutput::kPreview, j, previewEntryActive(key, recallPending));
        record->setKeyFlags(key, mMainRamp->getPreviewHold(key), mMainRamp->getShowKeyOn(key), ramp.isChromaCursor(),
                            on);
    }
    for (uint32_t j = 0; j < CPGMOutput::kNumLayers; ++j)
        if (record->getKey(CPGMOutput::kPreview, j) >= kNumKeys) record->setLayer(CPGMOutput::kPreview, j, false);
    if (output == 0) {
        record->setBkgdSelect(CPGMOutput::kProgram, pstBlk.isInBlack() ? CPGMOutput::kBkgdBlack : CPGMOutput::kBkgdA,
                              true);
        uint32_t preview;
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
    record->resolvePreviewSide();
}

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
    const bool recall = isRecallPending();
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyActivity(k, recall);
    stepMainRamp();
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyRamp(k);
    for (uint32_t k = 0; k < kNumKeys; ++k) stepKeyFlags(k);
    composeOutput(0, recall, kAllKeys);
    for (uint32_t s = 1; s < kNumOutputs; ++s) composeBackgroundOnly(s);
    updateKeyAirStates(mKeyStacks, 1, true);
    clearRecallPending();
}

uint16_t CMEModeNormal::getKeyProgramTally(uint32_t key, uint32_t output) const
{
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
    for (uint32_t s = 0; s < kNumOutputs; ++s) composeOutput(s, recall, mTransition->getPgmOutKeyMask(s));
    updateKeyAirStates(mKeyStacks, kNumOutputs, false);
    clearRecallPending();
}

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

uint16_t CMEModeCleanFeed::getBkgdProgramTally(uint32_t bus, uint32_t) const { return getBkgdAirState(bus); }

uint16_t CMEModeCleanFeed::getBkgdPreviewTally(uint32_t bus, uint32_t) const { return getBkgdNextState(bus); }

bool CMEModeSplit::isBkgdSwapSuppressed(uint32_t partition) const
{
    const CFrFeaturePartition* p = mME != nullptr && partition < kNumPartitions ? mME->getPartition(partition) : nullptr;
    return p != nullptr && p->isLayered();
}
