// What one GPI input does for one suite when it fires: select a source on
// a bus, recall or run E-MEM, trigger a cut or an auto transition, or play
// a macro. The input is at the same time a group of E-MEM levels of the
// suite's master, so that a recall reaches the levels it enables.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelBase.h"
#include "suite/SuiteSwitchPrefs.h"

class CFrFeatureMacroMgr;
class CFrFeatureMasterEMem;
class CMsgDeliveryIface;
class CPISetData;
class CpiEventData;
class ObjMap;
class ResourceMgr;

class CGPIInput : public CFrFeatureXmlBase, public CEMemLevelBase {
public:
    enum eGpiInAction : int16_t {
        kGpiInActionNone = 0,
        kGpiInActionSelectSource = 1,
        kGpiInActionRecallEmem = 2,
        kGpiInActionTriggerTrans = 3,
        kGpiInActionRecallMacro = 6,
        kGpiInActionRunEmem = 8,
    };
    enum eTriggerTransitionGroup : int16_t { kTriggerCut = 0, kTriggerAuto = 1 };
    static constexpr uint32_t kKind = 59;
    static constexpr uint32_t kLevels = 31;
    // How long an E-MEM recall may take before the input gives up waiting
    // and lets the suite's other E-MEM commands run again.
    static constexpr uint32_t kRecallDeadlineMs = 10000;

    static uint32_t inputID(uint32_t input) { return kKind << 24 | (input & 0xFFFFFFu); }

    CGPIInput(CFrFeatureMasterEMem* master, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
              ResourceMgr* resourceMgr, ObjMap& objMap, int16_t surface);
    ~CGPIInput() override;
    CGPIInput(const CGPIInput&) = delete;
    CGPIInput& operator=(const CGPIInput&) = delete;

    // One firing, on the set's command thread; nothing while disabled.
    void doAction();

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // Where the input's messages go; null: the resource manager.
    void setSender(CMsgDeliveryIface* sender) { mSender.store(sender, std::memory_order_release); }
    // For tests: the recall's deadline (kRecallDeadlineMs unless set).
    void setRecallDeadline(uint32_t ms) { mRecallDeadlineMs.store(ms, std::memory_order_relaxed); }

    CParamState& getAction() { return mAction; }
    CParamString& getTriggerName() { return mTriggerName; }
    CParamEnable& getEnable() { return mEnable; }
    CParamUInt32& getSelectSourceResource() { return mSelectSourceResource; }
    CParamUInt32& getSelectSourceInput() { return mSelectSourceInput; }
    CParamUInt32& getTriggerTransResource() { return mTriggerTransResource; }
    CParamState& getTriggerTransAction() { return mTriggerTransAction; }
    CParamUInt16& getRecallEmemRegister() { return mRecallEmemRegister; }
    CParamUInt32& getEnabledLevels() { return mEnabledLevels; }
    CParamBool& getAutoRun() { return mAutoRun; }
    CParamUInt16& getMacroRegister() { return mMacroRegister; }
    // The on/off pattern the last recall left; false for a key outside 0
    // to 30.
    bool isLevelEnabled(uint32_t level) const;

private:
    void selectSource();
    void recallEmemRegister();
    void triggerTransition();
    void playMacro();
    void runEmemEffect();
    void sendSetData(CPISetData& set);
    void sendEventData(CpiEventData& event);
    bool isBackSourceSelected(uint32_t bus);
    uint32_t send(CFrameMsg& msg);

    CFrFeatureMacroMgr* mMacroMgr;
    ObjMap& mMap;
    const int16_t mSurface;
    std::atomic<CMsgDeliveryIface*> mSender{nullptr};
    std::atomic<uint32_t> mRecallDeadlineMs{kRecallDeadlineMs};
    std::unique_ptr<CSublevelEnables> mEnablesOwned;
    std::unique_ptr<CEnableFlag> mFlags[kLevels];

    CParamState mAction;
    CParamString mTriggerName;
    // Its factory default is true, so an enabled input is not written.
    CParamEnable mEnable;
    CParamUInt32 mSelectSourceResource;
    CParamUInt32 mSelectSourceInput;
    CParamUInt32 mTriggerTransResource;
    CParamState mTriggerTransAction;
    CParamUInt16 mRecallEmemRegister;
    CParamUInt32 mEnabledLevels;
    CParamBool mAutoRun;
    CParamUInt16 mMacroRegister;
};
