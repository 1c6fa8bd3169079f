// The main (background) ramp of a partition: the transition's settings
// (type, auto transition rate, the mix transition points), the preview
// transition and preset-black parameters panels see, the auto-transition
// machine with the position and the lever arm, the transition elements,
// the current and next key priorities, six user transition key maps and
// the preset-black machine. The program-output mode steps it once per
// field (fieldStep) and presses its buttons; the hardware reads it through
// the ramp query interface. No lock of its own: its callers hold the M/E's
// mutex (field task, panel scheduler).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemPage.h"
#include "emem/MemoryCheck.h"
#include "transitions/MainRampME.h"
#include "transitions/MainRampRegs.h"
#include "transitions/RampIface.h"
#include "transitions/RampMachines.h"
#include "transitions/UserTransitionKeyMap.h"

class CKeyRamp;
class ResourceMgr;

// The main ramp's query interface: the common ramp queries, then the
// transition points the hardware reads for the user transition types.
class CMainRampIface : public CRampIface {
public:
    virtual float getTransPt1() const = 0;
    virtual float getTransPt2() const = 0;
    virtual float getFamTransPt1() const = 0;
    virtual float getFamTransPt2() const = 0;
    virtual float getNamTransPt1() const = 0;
    virtual float getNamTransPt2() const = 0;
    virtual float getNamTransSoftness() const = 0;
    virtual float getFadeThruMatteTransPt() const = 0;
    virtual bool getFadeThruMatteFullBkgd() const = 0;
};

// A page-stored float transition point without a PID, known by its name.
class CTransPointRegParam : public CRegRangeParamTemplate<float> {
public:
    CTransPointRegParam(const char* name, float def, uint32_t valueType = kParamTypeFloat);
};

// A page-stored bool without a PID, known by its name.
class CNamedRegBool : public CRegParamLinkedTemplate<bool> {
public:
    explicit CNamedRegBool(const char* name) : CRegParamLinkedTemplate<bool>(0, false, false)
    {
        mParamName = name;
        CMemoryCheck::countBool96(sizeof *this);
    }
};

class CMainRamp : public CMainRampIface, public CFrFeatureBase, public CMainRampRegs, public CTextStateIface {
public:
    static constexpr int kNumKeys = 6;
    static constexpr int kNumUserMaps = 6;
    // Transition types 5 to 10 select user maps 0 to 5.
    static constexpr int16_t kFirstUserType = 5;
    static constexpr int16_t kMaxType = 10;

    CMainRamp() : CMainRamp(CDeviceID(), 0) {}
    // did: the partition's identifier (M/E bits 0-3, partition bits 4-7;
    // the transition buttons address it). The ramp's parameters and those
    // of its members go into the owner's registry (without one: the ramp's
    // own); the lever arm follows the resource manager's connections. fid:
    // its place in the tree (the partition's tier 3).
    CMainRamp(const CDeviceID& did, uint32_t partition, ObjMap* registry = nullptr,
              ResourceMgr* resourceMgr = nullptr, const CFrameID& fid = CFrameID());
    ~CMainRamp() override;
    CMainRamp(const CMainRamp&) = delete;
    CMainRamp& operator=(const CMainRamp&) = delete;

    // The M/E the ramp reaches for its end-of-transition work and its keys.
    void setME(CMainRampMEIface* me) { mME = me; }
    CMainRampMEIface* getME() const { return mME; }

    uint32_t getPartitionIndex() const { return mPartition; }
    uint32_t getMENumber() const { return mMENumber; }

    // ---- the ramp query interface ----
    float getRampLevel() const override { return getValue(); }
    // The effective type: the selected map's user type for 5 to 10.
    int getRampInfo() const override;
    // kPIDPstBlkOn := preset black armed or in black; the new value.
    bool getRampFlag() const override;
    float getTransPt1() const override { return mTransPt1.get(); }
    float getTransPt2() const override { return mTransPt2.get(); }
    float getFamTransPt1() const override { return mFamTransPt1.get(); }
    float getFamTransPt2() const override { return mFamTransPt2.get(); }
    float getNamTransPt1() const override { return mNamTransPt1.get(); }
    float getNamTransPt2() const override { return mNamTransPt2.get(); }
    float getNamTransSoftness() const override { return mNamTransSoftness.get(); }
    float getFadeThruMatteTransPt() const override { return 0.5f; }
    bool getFadeThruMatteFullBkgd() const override { return mFadeThruMatteFullBkgd.get(); }

    // ---- the feature part ----
    // A leaf: its own tier to processMsg, any tier below out of bounds.
    uint32_t deliver(CFrameMsg& msg) override;
    // Sets of kPIDTransitionType (the ramp is its delegate); any other PID
    // is reported and answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    // 1 register, 10 the changed flag, 12/14 save and 13/15 load the user
    // maps; others reported, 7.
    uint32_t processMsg(CFrameMsg& msg) override;

    // ---- register operations ("MainRamp") ----
    // Members in order: the elements, 4433, 4432, the machine (path group,
    // position), both priority lists, the eight points.
    // The per-field step of an E-MEM recall or effect.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    // Register 1003 on an external DPM (kPIDMEavatar 2) leaves the points;
    // the selected user map then takes the ramp's points.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    float getStoredRampValue(const CEMemReg& reg) const override
    {
        return mAutoSM.getShared().getPositionParam().registerValue(reg);
    }
    // One line: type and rate, the sections of the machine, the elements
    // and both lists, the eight points; then the six user maps' sections
    // "1" to "6".
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // ---- the field step and the buttons ----
    // One field; true when a transition that is not a preview transition
    // reached its end in this field.
    bool fieldStep();
    void cancel();
    void autoTransInput() { mAutoSM.autoTransPressed(mRate); }
    void cutInput() { mAutoSM.cutPressed(); }
    void doneInput() { mAutoSM.done(); }
    // Row 0 the current key layer order, row 1 the order after the
    // transition.
    void unpackNibbleWord(CKeyRecordTable& current, CKeyRecordTable& next) const;
    bool isPreviewHoldActive(uint32_t key) const;
    bool isShowKeyOnActive(uint32_t key) const;
    bool getPreviewHold(uint32_t key) const { return isPreviewHoldActive(key); }
    bool getShowKeyOn(uint32_t key) const { return isShowKeyOnActive(key); }
    // Through the value step (0-10), counted; no user-map load.
    void setTransitionType(uint16_t type);
    int16_t getTransitionType() const { return mTransitionType.get(); }
    void addTransitionElementKey(uint32_t key);
    void removeTransitionElementKey(uint32_t key);
    void setTransitionElementMask(bool on, uint16_t bits) { mElements.setElementMask(on, bits); }
    // Map n into the ramp when it is the selected user transition; the
    // ramp into the selected map.
    void loadUserTransitionPoints(uint32_t n);
    void storeUserTransitionPoints();
    // Transition-element bit of keyer k (0 outside 0-5).
    static uint16_t keyElementBit(uint32_t key);

    // ---- state ----
    // kPIDMainRamp: 0.0 to 1.0.
    float getValue() const { return mAutoSM.getShared().getPosition(); }
    void setValue(float value) { mAutoSM.getShared().setPosition(value); }
    bool isInProgress() const
    {
        const float v = getValue();
        return v > 0.0f && v < 1.0f;
    }
    CRateRegParam& getRateParam() { return mRate; }
    // The preview-armed flag: the running transition is a preview transition.
    bool isPreviewTransition() const { return mPreviewArmed.load(std::memory_order_relaxed); }
    void setPreviewTransition(bool on) { mPreviewArmed.store(on, std::memory_order_relaxed); }
    // Set by the recall from an event, cleared by every field step.
    bool isRecallFlag() const { return mRecallFlag.load(std::memory_order_relaxed); }
    void setRecallFlag(bool on) { mRecallFlag.store(on, std::memory_order_relaxed); }
    CParamBool& getPvwTransOnParam() { return mPvwTransOn; }
    CParamBool& getPstBlkOnParam() { return mPstBlkOn; }
    CRegParamShort& getTransitionTypeParam() { return mTransitionType; }
    CTransPointRegParam& getTransPt1Param() { return mTransPt1; }
    CTransPointRegParam& getNamTransSoftnessParam() { return mNamTransSoftness; }
    CEMemPageStore& getPages() { return mPages; }
    CUserTransitionKeyMap* getUserMap(uint32_t n) const { return n < uint32_t(kNumUserMaps) ? mUserMaps[n].get() : nullptr; }
    // The selected map (types 5-10), else null.
    CUserTransitionKeyMap* getSelectedUserMap() const;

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
    CTransLeverArm& getLeverArm() { return mAutoSM.getShared().getLeverArm(); }

    // The M/E's next-transition key mask (key 0 to 31; other keys change
    // nothing) and the source-rules hold.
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

private:
    template <class F>
    void forEachPoint(F&& f);
    // The members before the points, in order.
    template <class F>
    void forEachFront(F&& f);
    // The position's step: d false the parameter's own; d true towards 1.0.
    void stepPosition(const CEMemRecallRequest& request, bool direct);
    // The nested sections' identities.
    void nameSections();

    // The rate parameter the rate element names (the background's or key
    // k's), null for none.
    CRateRegParam* rateSource();
    void endOfTransition(bool& result);
    // The ramp's eight points into the map, each through its value step.
    void copyPointsTo(CUserTransitionKeyMap& map);
    bool keyerQuery(uint32_t key, bool showKeyOn) const;
    bool anyRampInProgress() const;

    uint32_t mPartition;
    uint32_t mMENumber;
    CMainRampMEIface* mME = nullptr;
    ObjMap mOwnRegistry;
    ObjMap& mRegistry;
    CEMemPageStore mPages;
    CTransPointRegParam mTransPt1;
    CTransPointRegParam mTransPt2;
    CNamedRegBool mFadeThruMatteFullBkgd;
    CTransPointRegParam mFamTransPt1;
    CTransPointRegParam mFamTransPt2;
    CTransPointRegParam mNamTransPt1;
    CTransPointRegParam mNamTransPt2;
    CTransPointRegParam mNamTransSoftness;
    CParamBool mPvwTransOn;
    // Written by the const flag query.
    mutable CParamBool mPstBlkOn;
    CRateRegParam mRate;
    MainAutoSM mAutoSM;
    CPstblkSM mPstBlk;
    CPriorityKeyList mCurrentPriority;
    CPriorityKeyList mNextPriority;
    CMETransitionElements mElements;
    CRegParamShort mTransitionType;
    std::unique_ptr<CUserTransitionKeyMap> mUserMaps[kNumUserMaps];
    TextSection mTextSection{"MainRamp", "", 0};
    TextSection mMemberSections[3];
    TextSection mMapSections[kNumUserMaps];
    std::atomic<bool> mPreviewArmed{false};
    std::atomic<bool> mRecallFlag{false};
    uint8_t mChanged = 0;
    std::atomic<uint32_t> mKeyMask{0};
    CParamBool mRulesHold;
};
