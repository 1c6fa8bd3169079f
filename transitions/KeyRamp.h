// The key ramp of a keyer: whether the key is on (Key_On), the key's mix
// position from 0 (off) to 1 (fully on), the key transition rate, and the
// key mix and key activity machines that run a key mix or cut field by
// field. The program-output mode steps it once per field (doTrans) and
// forwards the key buttons; the hardware reads the level through
// CRampIface. It has no lock of its own: its callers hold the M/E's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemPage.h"
#include "nv/NVTextFile.h"
#include "transitions/RampIface.h"
#include "transitions/RampMachines.h"

class ObjMap;
class ResourceMgr;

// Key_On and Alt_Key_On: page-stored bools without a PID, named for the
// register XML.
class CKeyOnRegParam : public CRegParamLinkedTemplate<bool> {
public:
    explicit CKeyOnRegParam(const char* name) : CRegParamLinkedTemplate<bool>(0, false, false) { mParamName = name; }
};

class CKeyRamp : public CRampIface, public CFrFeatureBase, public CRegFeatureIface, public CTextStateIface {
public:
    // From this physical M/E index on (the external DPM channel) the key is
    // always on.
    static constexpr uint32_t kAlwaysOnIndex = 5;
    static constexpr float kDefaultRate = 0.25f;

    // An owner that keeps the ramp's register values in its own pages (the
    // keyer) passes false and attaches them with attachRegisters.
    CKeyRamp(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint32_t meIndex, uint32_t keyIndex,
             bool ownRegisters = true);
    void attachRegisters(CEMemPageStore& pages);
    ~CKeyRamp() override;
    CKeyRamp(const CKeyRamp&) = delete;
    CKeyRamp& operator=(const CKeyRamp&) = delete;

    // ---- CRampIface ----
    float getRampLevel() const override { return isShowKeyOn() || isPreviewHold() ? 1.0f : getValue(); }
    int getRampInfo() const override { return isShowKeyOn() ? 1 : 0; }
    bool getRampFlag() const override { return isLayered(); }

    // ---- the per-field step and the buttons ----
    // True in the field in which a key mix or cut reaches its end.
    bool doTrans();
    void keyMixPressed();
    // 0 cuts the key off, 1 on, any other value toggles; nothing on the
    // always-on channel.
    void keyCutPressed(int mode);
    // Ends the key's transition state and turns the key off.
    void cancelKey();
    // 0: off; 1 or 2: that value while the position is above 0; other: no change.
    void updateKeyAirState(int mode);
    // Key_On := on (true on the always-on channel).
    void setKeyOn(bool on);

    // ---- queries ----
    bool isKeyOn() const { return mMEIndex >= kAlwaysOnIndex || mKeyOn.get(); }
    uint16_t getKeyActivity() const { return mActivity.get(); }
    bool isMixInProcess() const { return mKeyMix.isInProcess(); }
    bool isKeyChangePending() const { return mKeyChangePending.load(std::memory_order_relaxed); }
    float getValue() const { return mValue.get(); }
    // The position as a panel would set it (limit step, counted).
    void setValue(float value) { mValue.set(value); }
    bool isInProgress() const
    {
        const float v = getValue();
        return v > 0.0f && v < 1.0f;
    }
    bool isAtRest() const { return !isInProgress(); }
    uint16_t getAirState() const { return mAirState.get(); }
    CParamUInt16& getAirStateParam() { return mAirState; }
    bool getKeyCutState() const { return mKeyCutState.get(); }
    CParamPercent& getPositionParam() { return mValue; }
    CRateRegParam& getRateParam() { return mRate; }
    CRateRegParam& getEffectiveRateParam() { return mEffectiveRate; }
    CRegParamLinkedTemplate<bool>& getKeyOnParam() { return mKeyOn; }
    CRegParamLinkedTemplate<bool>& getAltKeyOnParam() { return mAltKeyOn; }
    CKeyActivitySM& getActivity() { return mActivity; }
    const CKeyActivitySM& getActivity() const { return mActivity; }
    CEMemPageStore& getPages() { return mPages; }
    CKeyMixSM& getKeyMix() { return mKeyMix; }
    const CKeyMixSM& getKeyMix() const { return mKeyMix; }

    // ---- the five flags ----
    // Show-key hold (the keyer sets it for its channel avatar; the mode
    // every field from the main ramp), preview hold, split flag.
    void setShowKeyOn(bool on) { mShowKeyOn.store(on, std::memory_order_relaxed); }
    bool isShowKeyOn() const { return mShowKeyOn.load(std::memory_order_relaxed); }
    void setHold(bool hold) { setShowKeyOn(hold); }
    bool isHold() const { return isShowKeyOn(); }
    void setPreviewHold(bool on) { mPreviewHold.store(on, std::memory_order_relaxed); }
    bool isPreviewHold() const { return mPreviewHold.load(std::memory_order_relaxed); }
    void setLayered(bool on) { mLayered.store(on, std::memory_order_relaxed); }
    bool isLayered() const { return mLayered.load(std::memory_order_relaxed); }
    // Written by the chroma keyer: while its cursor shows, the key stands at 1.0.
    void setChromaCursor(bool on) { mChromaCursor.store(on, std::memory_order_relaxed); }
    bool isChromaCursor() const { return mChromaCursor.load(std::memory_order_relaxed); }

    // Presses received (a diagnostic count) and the last cut mode.
    uint32_t getMixPresses() const { return mMixPresses.load(std::memory_order_relaxed); }
    uint32_t getCutPresses() const { return mCutPresses.load(std::memory_order_relaxed); }
    int getLastCutMode() const { return mLastCutMode.load(std::memory_order_relaxed); }

    // ---- register operations, XML, text ----
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // ---- console ----
    bool runFeatureTests(CConsoleIO& console) override;
    // The two trace records, whatever the monitor.
    void printLastTrace() const;
    void printLastTrace(std::ostream& out) const;
    bool isMonitor() const { return mKeyMix.isMonitor(); }
    void setMonitor(bool on) { mKeyMix.setMonitor(on); }

    const CDeviceID& getDID() const { return CFrFeatureBase::mDID; }
    uint32_t getMENumber() const { return mMEIndex; }
    uint32_t getKeyerIndex() const { return mKeyIndex; }

private:
    bool onRule(bool value) const { return mMEIndex >= kAlwaysOnIndex ? true : value; }
    void tracePosition(const char* label);
    void traceKeyOn(const char* label);

    uint32_t mMEIndex;
    uint32_t mKeyIndex;
    ObjMap& mRegistry;
    CParamPercent mValue;
    CEMemPageStore mPages;
    CKeyOnRegParam mKeyOn;
    CKeyOnRegParam mAltKeyOn;
    CRateRegParam mEffectiveRate;
    CParamUInt16 mAirState;
    CParamBool mKeyCutState;
    CRateRegParam mRate;
    std::atomic<bool> mShowKeyOn{false};
    std::atomic<bool> mPreviewHold{false};
    std::atomic<bool> mLayered{false};
    std::atomic<bool> mChromaCursor{false};
    std::atomic<bool> mKeyChangePending{false};
    CKeyMixSM mKeyMix;
    CKeyActivitySM mActivity;
    // Trace records.
    float mTracedPosition = 0.0f;
    const char* mPositionLabel = "";
    uint32_t mPositionField = 0;
    bool mTracedKeyOn = false;
    const char* mKeyOnLabel = "";
    uint32_t mKeyOnField = 0;
    bool mTracedActive = false;
    std::atomic<uint32_t> mMixPresses{0};
    std::atomic<uint32_t> mCutPresses{0};
    std::atomic<int8_t> mLastCutMode{0};
};
