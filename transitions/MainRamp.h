// The main (background) ramp of a partition as far as its M/E and the
// program-output modes reach it: the position of the background
// transition, its rate, its machines (auto transition, preset black), the
// transition elements, the current and next key priorities, the lever
// arm's ramp status, the next-transition key mask and the source-rules
// hold. The ramp's own motion, rates and register operations come with the
// transition feature: until then a transition ends in the field after the
// auto machine reached its end state, and the background buses are not
// exchanged.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "transitions/RampMachines.h"

class CKeyRamp;
class ResourceMgr;

class CMainRamp {
public:
    static constexpr int kNumKeys = 6;
    // Answers whether the current mode suppresses the background swap of a
    // partition (the M/E installs it; none: never suppressed).
    using SwapQuery = bool (*)(void* context, uint32_t partition);

    CMainRamp() : CMainRamp(CDeviceID(), 0) {}
    // did: the partition's identifier (the transition buttons address it).
    // The machines, elements, priority lists and lever arm register their
    // parameters in the owner's registry (without one: in the ramp's own);
    // the lever arm follows the resource manager's connections.
    CMainRamp(const CDeviceID& did, uint32_t partition, ObjMap* registry = nullptr,
              ResourceMgr* resourceMgr = nullptr);
    virtual ~CMainRamp() = default;
    CMainRamp(const CMainRamp&) = delete;
    CMainRamp& operator=(const CMainRamp&) = delete;

    const CDeviceID& getDID() const { return mDID; }
    uint32_t getPartitionIndex() const { return mPartition; }

    // Key 0 to 31; other keys change nothing.
    void setKeyBit(uint32_t key)
    {
        if (key < 32) mKeyMask.fetch_or(1u << key, std::memory_order_relaxed);
    }
    void clearKeyBit(uint32_t key)
    {
        if (key < 32) mKeyMask.fetch_and(~(1u << key), std::memory_order_relaxed);
    }
    uint32_t getKeyMask() const { return mKeyMask.load(std::memory_order_relaxed); }

    CParamBool& getRulesHoldParam() { return mRulesHold; }
    bool getRulesHold() const { return mRulesHold.get(); }

    // kPIDMainRamp: 0.0 to 1.0.
    float getValue() const { return mValue.get(); }
    void setValue(float value) { mValue.set(value); }
    bool isInProgress() const
    {
        const float v = getValue();
        return v > 0.0f && v < 1.0f;
    }
    CParamUInt16& getRateParam() { return mRate; }
    // A preview transition is running.
    bool isPreviewTransition() const { return mPreviewTransition.load(std::memory_order_relaxed); }
    void setPreviewTransition(bool on) { mPreviewTransition.store(on, std::memory_order_relaxed); }
    // The ramp's own recall flag: set by its recall, cleared by its step.
    bool isRecallFlag() const { return mRecallFlag.load(std::memory_order_relaxed); }
    void setRecallFlag(bool on) { mRecallFlag.store(on, std::memory_order_relaxed); }

    MainAutoSM& getAutoSM() { return mAutoSM; }
    const MainAutoSM& getAutoSM() const { return mAutoSM; }
    CPstblkSM& getPstBlk() { return mPstBlk; }
    const CPstblkSM& getPstBlk() const { return mPstBlk; }
    CMETransitionElements& getElements() { return mElements; }
    const CMETransitionElements& getElements() const { return mElements; }
    CPriorityKeyList& getCurrentPriority() { return mCurrentPriority; }
    const CPriorityKeyList& getCurrentPriority() const { return mCurrentPriority; }
    CPriorityKeyList& getNextPriority() { return mNextPriority; }
    const CPriorityKeyList& getNextPriority() const { return mNextPriority; }
    // The word the preview side is filled from: the next priorities when
    // the key-priority bit of the elements is set, else the current ones.
    uint32_t getPreviewPriorityWord() const
    {
        return mElements.isPriorityElement() ? mNextPriority.getWord() : mCurrentPriority.getWord();
    }
    CTransLeverArm& getLeverArm() { return mLeverArm; }

    // The modes' three inputs to the auto machine: the next state is
    // recorded with the label, then the lever arm follows the ramp value.
    void autoTransInput()
    {
        applyInput(mAutoSM.autoTransInput(float(mRate.get())), "autoTransPressed");
    }
    void cutInput() { applyInput(mAutoSM.cutInput(), "cutPressed"); }
    void doneInput() { applyInput(mAutoSM.endInput(), "done"); }

    // One field of the background transition; true in the field in which a
    // transition that is not a preview transition ended (then the current
    // and next key priorities are exchanged unless the mode suppresses the
    // swap). Clears the ramp's recall flag.
    virtual bool fieldStep()
    {
        mAutoSM.countField();
        setRecallFlag(false);
        if (!mAutoSM.isEndOfTransition() || isPreviewTransition()) return false;
        if (mEndReported) return false;
        mEndReported = true;
        if (!(mSwapQuery && mSwapQuery(mSwapContext, mPartition))) {
            const uint32_t current = mCurrentPriority.getWord();
            mCurrentPriority.setWord(mNextPriority.getWord());
            mNextPriority.setWord(current);
        }
        return true;
    }
    // Cancels the running transition: the auto machine takes its cancel
    // input ("cancel") and the lever arm follows.
    void cancel() { applyInput(mAutoSM.cancelInput(), "cancel"); }

    // Key k's ramp and its keyer's preview-hold and show-key-on parameters
    // (the M/E links them once it has built its keyers).
    void linkKey(int k, const CKeyRamp* ramp, const CParamBool* previewHold, const CParamBool* showKeyOn)
    {
        if (k < 0 || k >= kNumKeys) return;
        mKeyRamps[k] = ramp;
        mPreviewHold[k] = previewHold;
        mShowKeyOn[k] = showKeyOn;
    }
    void setSwapQuery(SwapQuery query, void* context)
    {
        mSwapQuery = query;
        mSwapContext = context;
    }
    // The keyer's value for key 0-5; false for another key, while this ramp
    // or a key ramp is in progress, and while the recall flag is set.
    bool getPreviewHold(uint32_t key) const { return keyerFlag(key, mPreviewHold); }
    bool getShowKeyOn(uint32_t key) const { return keyerFlag(key, mShowKeyOn); }

private:
    void applyInput(MainAutoSM::State next, const char* label)
    {
        if (next != MainAutoSM::kEOT && next != MainAutoSM::kInSyncEOT) mEndReported = false;
        mAutoSM.changeState(next, label);
        mLeverArm.updateRampStatus(getValue());
    }
    bool anyRampInProgress() const;
    bool keyerFlag(uint32_t key, const CParamBool* const* params) const
    {
        if (key >= uint32_t(kNumKeys) || params[key] == nullptr) return false;
        if (isRecallFlag() || anyRampInProgress()) return false;
        return params[key]->get();
    }

    CDeviceID mDID;
    uint32_t mPartition;
    std::atomic<uint32_t> mKeyMask{0};
    CParamBool mRulesHold;
    CParamFloat mValue;
    CParamUInt16 mRate;
    std::atomic<bool> mPreviewTransition{false};
    std::atomic<bool> mRecallFlag{false};
    MainAutoSM mAutoSM;
    ObjMap mOwnRegistry;
    ObjMap& mRegistry;
    CPstblkSM mPstBlk;
    CMETransitionElements mElements;
    CPriorityKeyList mCurrentPriority;
    CPriorityKeyList mNextPriority;
    CTransLeverArm mLeverArm;
    // The end state of the auto machine is reported once.
    bool mEndReported = false;
    const CKeyRamp* mKeyRamps[kNumKeys] = {};
    const CParamBool* mPreviewHold[kNumKeys] = {};
    const CParamBool* mShowKeyOn[kNumKeys] = {};
    SwapQuery mSwapQuery = nullptr;
    void* mSwapContext = nullptr;
};
