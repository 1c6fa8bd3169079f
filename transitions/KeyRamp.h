// The key ramp of a keyer: whether the key is on (Key_On), the level of
// its key mix, its activity and mix machines, the air state it publishes
// and the flags the program-output mode writes every field. The ramp's own
// motion and rates come with the key-ramp feature: until then a mix or cut
// press is recorded and a key transition ends in the field in which the
// mix machine stands at its end state.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegParamTemplates.h"
#include "transitions/RampMachines.h"

class ObjMap;
class ResourceMgr;

class CKeyRamp {
public:
    // Keyers from this index on count as always on.
    static constexpr uint32_t kAlwaysOnKeyer = 5;

    CKeyRamp(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint32_t meNumber,
             uint32_t keyerIndex)
        : mDID(did),
          mMENumber(meNumber),
          mKeyerIndex(keyerIndex),
          mKeyOn(0, false, false),
          mAltKeyOn(0, false, false),
          mAirState(kPIDKeyAirState, true, 0, 0, 2),
          mValue(kPIDKeyRamp, true, 0.0f, 0.0f, 1.0f),
          mActivity(did, resourceMgr, registry),
          mKeyMix(did, resourceMgr, registry, int32_t(meNumber), int32_t(keyerIndex))
    {
    }
    virtual ~CKeyRamp() = default;
    CKeyRamp(const CKeyRamp&) = delete;
    CKeyRamp& operator=(const CKeyRamp&) = delete;

    // While set, the ramp's level reads 1.0.
    void setHold(bool hold) { mHold = hold; }
    bool isHold() const { return mHold; }
    // Written by the chroma keyer: while set the ramp stands at 1.0.
    void setChromaCursor(bool on) { mChromaCursor.store(on, std::memory_order_relaxed); }
    bool isChromaCursor() const { return mChromaCursor.load(std::memory_order_relaxed); }

    // The key is on: Key_On, or always for the keyers from kAlwaysOnKeyer.
    bool isKeyOn() const { return mKeyerIndex >= kAlwaysOnKeyer || mKeyOn.get(); }
    // Key_On := on (true for the always-on keyers).
    void setKeyOn(bool on) { mKeyOn.set(mKeyerIndex >= kAlwaysOnKeyer ? true : on); }
    CRegParamLinkedTemplate<bool>& getKeyOnParam() { return mKeyOn; }
    CRegParamLinkedTemplate<bool>& getAltKeyOnParam() { return mAltKeyOn; }

    // The key mix level, 0.0 to 1.0.
    float getValue() const { return mValue.get(); }
    void setValue(float value) { mValue.set(value); }
    bool isInProgress() const
    {
        const float v = getValue();
        return v > 0.0f && v < 1.0f;
    }
    bool isAtRest() const { return !isInProgress(); }

    CKeyActivitySM& getActivity() { return mActivity; }
    const CKeyActivitySM& getActivity() const { return mActivity; }
    CKeyMixSM& getKeyMix() { return mKeyMix; }
    const CKeyMixSM& getKeyMix() const { return mKeyMix; }
    int16_t getAirState() const { return mAirState.get(); }
    CParamState& getAirStateParam() { return mAirState; }

    // Written by the mode every field.
    void setPreviewHold(bool on) { mPreviewHold.store(on, std::memory_order_relaxed); }
    bool isPreviewHold() const { return mPreviewHold.load(std::memory_order_relaxed); }
    void setShowKeyOn(bool on) { mShowKeyOn.store(on, std::memory_order_relaxed); }
    bool isShowKeyOn() const { return mShowKeyOn.load(std::memory_order_relaxed); }
    void setLayered(bool on) { mLayered.store(on, std::memory_order_relaxed); }
    bool isLayered() const { return mLayered.load(std::memory_order_relaxed); }

    // One field of the key's own transition; true in the field in which it
    // ended.
    virtual bool stepRamp() { return mKeyMix.isEOT(); }
    // Publishes the air value (0, 1 or 2) as kPIDKeyAirState: 0 whenever
    // the ramp value is 0.0 or less.
    void fieldStep(int16_t air) { mAirState.set(getValue() <= 0.0f ? int16_t(0) : air); }
    // The key's auto-mix press (counted until the ramp's motion exists).
    void keyMixPressed() { mMixPresses.fetch_add(1, std::memory_order_relaxed); }
    // The key cut press with its cut mode; 1 also sets the first state flag.
    void keyCutPressed(int cutMode)
    {
        mLastCutMode.store(int8_t(cutMode), std::memory_order_relaxed);
        mCutPresses.fetch_add(1, std::memory_order_relaxed);
        if (cutMode == 1) mStateFlags[0] = true;
    }
    // Cancel: the mix ends ("Done"), the key leaves the transition and
    // Key_On and Alt_Key_On go off (Key_On stays on for the always-on keyers).
    void done()
    {
        mKeyMix.done();
        mActivity.keyNotSelected();
        setKeyOn(false);
        mAltKeyOn.set(false);
    }
    uint32_t getMixPresses() const { return mMixPresses.load(std::memory_order_relaxed); }
    uint32_t getCutPresses() const { return mCutPresses.load(std::memory_order_relaxed); }
    int getLastCutMode() const { return mLastCutMode.load(std::memory_order_relaxed); }
    bool getStateFlag(int index) const { return mStateFlags[index]; }

    const CDeviceID& getDID() const { return mDID; }
    uint32_t getMENumber() const { return mMENumber; }
    uint32_t getKeyerIndex() const { return mKeyerIndex; }

private:
    CDeviceID mDID;
    uint32_t mMENumber;
    uint32_t mKeyerIndex;
    bool mHold = false;
    std::atomic<bool> mChromaCursor{false};
    bool mStateFlags[5] = {false, false, false, false, false};
    CRegParamLinkedTemplate<bool> mKeyOn;
    CRegParamLinkedTemplate<bool> mAltKeyOn;
    CParamState mAirState;
    CParamFloat mValue;
    CKeyActivitySM mActivity;
    CKeyMixSM mKeyMix;
    std::atomic<bool> mPreviewHold{false};
    std::atomic<bool> mShowKeyOn{false};
    std::atomic<bool> mLayered{false};
    std::atomic<uint32_t> mMixPresses{0};
    std::atomic<uint32_t> mCutPresses{0};
    std::atomic<int8_t> mLastCutMode{0};
};
