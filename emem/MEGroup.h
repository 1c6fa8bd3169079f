// The E-MEM level group of an M/E bank: it drives the bank's primary and
// secondary master levels together. It is itself a timeline level whose
// enables map holds the two master levels, keyed by their level
// identifiers; the map's flags (the delegation) decide which of them the
// group's commands and queries reach.
//
// The external DPM's group also names its registers ("D%03d"), keeps their
// names and comments in a list of 1004 items and stores both delegation
// flags in every register.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "nv/NVXmlDoc.h"

class CConsoleIO;
class CListItemEMEMNames;
class CStopwatchStats;
class CpiEventData;

class CMasterLevelEnables;

// An enable-group flag (5028): a bool kept per register that is also the
// enable entry of its level in an enables map. Every register starts true.
// In the master's map it reports its changes and may be linked to a
// partner that follows it; an M/E group's two flags keep no map.
class CLevelEnableParam : public CSublevelEnableEntry {
public:
    explicit CLevelEnableParam(uint32_t levelID, CMasterLevelEnables* enables = nullptr);

    uint32_t getLevelID() const { return mLevelID; }
    // The name follows the level: "EmemEnableGroup_<level + 1>".
    void setLevelID(uint32_t levelID);
    // The name both flags had while no level was known; older headers
    // carry it.
    static std::string legacyName();

    CEnableEntry* setEnable(bool enabled) override;
    void setEnableQuiet(bool enabled) override;
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;

    // Range check, current value, set counter + 1; nothing reported.
    void setBoolValue(bool value);
    // The partner takes the value; the map hears of the partner's change.
    void propagate(bool value);
    void attach(CLevelEnableParam* partner);
    // Both point to each other and hold this one's value.
    void link(CLevelEnableParam* partner);
    void unlink();
    CLevelEnableParam* getPartner() const { return mPartner.load(std::memory_order_acquire); }

private:
    uint16_t reported(uint16_t result);
    static std::string nameFor(uint32_t levelID);
    CMasterLevelEnables* mEnables;
    std::atomic<CLevelEnableParam*> mPartner{nullptr};
    uint32_t mLevelID;
};

class CMEGroup : public CFrFeatureBase, public CEMemTimelineLevel {
public:
    enum : int { kKindNone = 0, kKindEDPM = 7 };
    static constexpr int kEDPMIndex = 10;

    // master: none from the M/E feature (the master comes at suite
    // assignment). objMap: the owner's, in which the group registers its
    // parameters.
    CMEGroup(CFrFeatureMasterEMem* master, const CDeviceID& did, const CFrameID& fid, ObjMap& objMap, int suite);
    ~CMEGroup() override;

    // ---- suite membership ----
    void assignToSuite(uint32_t suite);
    // The master's levels go with the master.
    void clearMaster() override
    {
        CEMemTimelineLevel::clearMaster();
        mPrimaryLevel = nullptr;
        mSecondaryLevel = nullptr;
    }
    void unassignFromSuite();
    int getSuite() const { return mSuite; }
    bool isInGroupList() const { return mInGroupList; }
    CEMemLevel* getPrimaryLevel() const { return mPrimaryLevel; }
    CEMemLevel* getSecondaryLevel() const { return mSecondaryLevel; }

    // Whether the bank's mode uses the second level (the M/E sets it).
    void enableSecondaryLevel() { mSecondaryLevelOn = true; }
    void disableSecondaryLevel() { mSecondaryLevelOn = false; }
    bool isSecondaryLevelOn() const { return mSecondaryLevelOn; }

    // A set of 5006 or 5028 that the M/E handled, with its identifier.
    void onParameterChange(uint16_t pid, const CDeviceID& did);

    // ---- identifiers and kinds ----
    int getMEIndex() const { return mMeIndex; }
    int groupMEIndex() const override { return mMeIndex; }
    // M/E index of the logical identifier (the own one while none is
    // recorded).
    int meIndex() const;
    int getGroupKind() const;
    uint32_t getLevelKind() const override { return uint32_t(getGroupKind()); }
    uint32_t primaryLevelId() const;
    uint32_t secondaryLevelId() const;
    const CDeviceID& getPrimaryEMemDID() const { return mPrimaryDID; }
    const CDeviceID& getSecondaryEMemDID() const { return mSecondaryDID; }
    bool isSplitDelegation() const { return mSplitDelegation; }

    // ---- delegation ----
    void updatePriSecDelegation(const CpiEventData& event);
    void setDelegation(bool primary, bool secondary);
    void toggleAllEnables();
    void refreshGroupEnable();
    void propagateAutoRun(bool value);
    void refreshCurRegDisplays();
    bool isAutoRun() const;
    bool isAutoRunOn() const override { return isAutoRun(); }
    bool refreshAutoRun();
    void setAutoRun(bool on) override;
    CLevelEnableParam& getPrimaryEnable() { return *mPrimaryEnable; }
    CLevelEnableParam& getSecondaryEnable() { return *mSecondaryEnable; }
    CParamBool2& getGroupEnable() { return mGroupEnable; }
    CParamBool2& getAutoRecall() { return mAutoRecall; }
    CParamBool2& getAutoRunParam() { return mAutoRun; }
    CParamUInt16& getPrimaryCurReg() { return mPrimaryCurReg; }
    CParamUInt16& getSecondaryCurReg() { return mSecondaryCurReg; }

    // ---- the addressable object ----
    // The E-MEM events the group hands to its level event handler.
    static bool isLevelEvent(uint16_t eventID);
    void enjoyEvent(CpiEventData* eventData) override;
    uint32_t getEventCount() const { return mEvents; }
    bool setList(CListObj* list, CListChange* listData) override;
    bool runFeatureTests(CConsoleIO& console) override;
    void showProjectedTimeline(CConsoleIO& console);

    // ---- register operations ----
    // A learn's record: the external DPM's delegation flags, then the
    // group's levels store their sublevels' enables (learnHook).
    void learnGroupState(const CEMemLearnRequest& record);
    void applyRegisterOperation(const CEMemLearnRequest& op) override
    {
        CEMemTimelineLevel::applyRegisterOperation(op);
        learnGroupState(op);
    }
    // The group's learn asks its levels for their sublevels' enables.
    void prepareLearn(CEMemLearnRequest& op, const CEMemReg& reg) override
    {
        (void)reg;
        op.mLevelSettings = 1;
    }
    void learnHook(const CEMemLearnRequest& record) override;
    // A recall brings the register's delegation (external DPM) and the
    // levels' sublevel enables back, and then the group's own names.
    void recallEnables(const CEMemReg& reg) override;
    void recallOwnRegister(const CEMemReg& reg) override { recallRegister(reg); }
    void recallGroupState(const CEMemReg& reg);
    void recallMemberLevels(const CEMemReg& reg);
    void registerOperationDone(const CEMemLearnRequest& record, const CEMemReg& reg);
    void recallRegister(const CEMemReg& reg);
    void copyRegister(const CEMemReg& from, const CEMemReg& to);
    bool registerHoldsData(const CEMemReg& reg) const;
    void clearRegisterNames(uint32_t first, uint32_t last);
    void refreshRegisterRange(uint32_t first, uint32_t last);
    CRegParamCurRegString& getCurRegName() { return mCurRegName; }
    CRegParamCurRegString& getRegComment() { return mRegComment; }
    CKeyedListObj& getRegNames() { return mRegNames; }
    CListItemEMEMNames* getNameItem(uint32_t reg) const;

    // ---- external DPM register header ----
    uint32_t writeRegHdr(CNVXmlNodeRef node, const CEMemReg& reg);
    uint32_t readRegHdr(CNVXmlNodeRef node, const CEMemReg& reg);

    // ---- sequence queries ----
    bool isEffectsDissolveOn(const CEMemReg& reg);
    bool isDissolvePending();
    uint32_t getDissolveFields();
    using CEMemTimelineLevel::getDissolveFields;
    bool isNextRegisterSpecified();
    void prepNextRegister();

    CMEGroup(const CMEGroup&) = delete;
    CMEGroup& operator=(const CMEGroup&) = delete;

private:
    // The enabled keys' master levels.
    std::vector<CEMemLevel*> memberLevels() const;
    bool checkAssigned() const;
    void keyframeEditEvent(CpiEventData& event);
    std::string identityText() const;
    void setNameAndComment(const CEMemReg& reg, const std::string& name, const std::string& comment);

    // The map the group's base is built on: made before the bases.
    CSublevelEnables* mEnablesOwned;

    bool mSplitDelegation = false;
    CLevelEnableParam* mPrimaryEnable = nullptr;
    CLevelEnableParam* mSecondaryEnable = nullptr;
    uint32_t mPrimaryLevelId = kEMemLevelNone;
    uint32_t mSecondaryLevelId = kEMemLevelNone;
    CParamBool2 mGroupEnable;
    CEMemLevel* mPrimaryLevel = nullptr;
    CEMemLevel* mSecondaryLevel = nullptr;
    int mMeIndex = -1;
    bool mInGroupList = false;
    CParamUInt16 mPrimaryCurReg;
    CParamUInt16 mSecondaryCurReg;
    CParamBool2 mAutoRecall;
    CParamBool2 mAutoRun;
    CKeyedListObj mRegNames;
    CRegParamCurRegString mCurRegName;
    CRegParamCurRegString mRegComment;
    std::vector<CListItemEMEMNames*> mNameItems;
    ObjMap& mObjMap;

    CDeviceID mPrimaryDID;
    CDeviceID mSecondaryDID;
    bool mSecondaryLevelOn = false;
    uint32_t mEvents = 0;
};

// Timing samples on statistics stopwatches; a missing object does nothing.
void startStopwatchIfSet(CStopwatchStats* stats);
// Ends a measurement without a sample.
void stopStopwatchIfSet(CStopwatchStats* stats);
// Stops a running stopwatch and takes the sample in, numbered by the
// sample count.
void recordStopwatchSample(CStopwatchStats* stats);
