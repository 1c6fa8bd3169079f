// A partition's transition as far as the M/E reaches it: its two transition
// wipes (each with its path group, flip-flop and direction) and
// kPIDTransitionComplete, which the M/E toggles when a transition is done.
// The transition type is the partition's main ramp's. The transition
// feature adds the ramps' behaviour, the wipe patterns and their
// registration.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/subfeatures/MEPgmOutKeyEnableList.h"
#include "features/subfeatures/SubFeature.h"
#include "features/subfeatures/SubFeatureMembers.h"
#include "transitions/CustomActionSender.h"
#include "transitions/MainRampRegs.h"

class CConsoleIO;
class CEMemLevelLookup;
class CFrFeatureComplexWipe;
class CFrFeatureME;
class CMainRamp;
class ResourceMgr;

// The lever-arm smoothing dialog of the transition's and the partition's
// test pages, under the page's title: "1" asks for a period (greater than
// 1 to take effect), "x" leaves, and so does a console that fails.
bool runSmoothingPage(CConsoleIO& console, const char* title);

// A transition wipe's border, softness, direction and source settings:
// nine register parameters (the four floats interpolated in the wipe's
// path group), registered under the wipe's identifier, with a wash
// generator (tier 1) and a matte generator (tier 2). Its combined path
// group summarises the path settings of the wipe's path group, the matte's
// colour 0, the wash and the main ramp. Copy/swap copies the whole wipe or,
// under a 16-bit mask, parts of it with the M/E's first two complex wipes,
// and recalls register 1003 from recallFromScratch.
class CFrFeatureTransWipe : public CFrSubFeature {
public:
    // Combined and wipe path groups, the nine parameters, wash and matte.
    static constexpr int kNumRegMembers = 13;
    static constexpr int kNumPathMembers = 4;
    static constexpr uint16_t kNumChildTiers = 3;

    // did: kDIDMEPartitionTransWipe (M/E, partition, wipe); fid: the
    // partition's with tier 1 or 2. rampPath: the main ramp's path group
    // (none, until setRampPath: the combined path summarises the other
    // three).
    CFrFeatureTransWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                        CFrFeatureME* me = nullptr, CKfPathGroup* rampPath = nullptr);
    ~CFrFeatureTransWipe() override;

    // The factory wipe source: wipe 1, 2 of the primary partition 1, 2;
    // of the secondary 5, 6; any other identifier 1.
    static int16_t defaultWipeSource(const CDeviceID& did);

    // Tier 1 the wash generator, 2 the matte generator.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 registers; 9 the custom actions 1, 2, 6, 8, 10, 16, 17 (others 0);
    // any other type 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // What the last copy/swap load left pending, from register 1003.
    void recallFromScratch() override;
    // The masked recall of the register under the mask (kept as the
    // recall mask).
    void recallWithMask(const CEMemReg& reg, uint16_t mask);
    // The combined path's hold (holds) or type from its four members.
    void updateCombinedPath(bool holds);
    void combinePathTypes();
    void combinePathHolds();

    // Modes 0, 1, 2 and 5 reach every member, others the path groups only.
    void workingBuffer(int mode) override;
    // The nine parameters, wash, matte, combined and wipe path groups.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // By the action code: 1/2 the whole wipe, 16/17 the masked parts,
    // 26/27 matte and wash; one value a line.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    static const CSubFeatureTable<CFrFeatureTransWipe, kNumRegMembers> kMembers;

    // The combined path group (the one the M/E's path table lists).
    CKfPathGroup& getPathGroup() { return mCombinedPath; }
    CKfPathGroup& getWipePathGroup() { return mWipePath; }
    CFrFWashGen& getWashGen() { return mWashGen; }
    CFrFMatteGen& getMatteGen() { return mMatteGen; }
    CRegParamBool& getBorderOn() { return mBorderOn; }
    CRegIntrpParamSPercent& getBorderWidth() { return mBorderWidth; }
    CRegIntrpParamSPercent& getBorderOffset() { return mBorderOffset; }
    CRegIntrpParamSPercent& getBorderSoftnessSymmetry() { return mBorderSoftnessSymmetry; }
    CRegRangeParamTemplate<int16_t>& getDirection() { return mDirection; }
    CRegParamBool& getFlipFlop() { return mFlipFlop; }
    CRegParamBool& getSoftnessOn() { return mSoftnessOn; }
    CRegIntrpParamPercent& getGainSoftness() { return mGainSoftness; }
    // kPIDWipeTransitionSource (1-6, wrapping).
    CRegRangeParamTemplate<int16_t>& getTransitionSource() { return mTransitionSource; }
    uint16_t getRecallMask() const { return mRecallMask; }
    bool isMaskedRecallPending() const { return mMaskedPending; }
    bool isWashRecallPending() const { return mWashPending; }
    bool isWashOnRecallPending() const { return mWashOnPending; }
    // The transition's E-MEM store takes the values (once).
    void attachRegisters(CEMemPageStore& pages) { kMembers.attach(*this, pages); }
    // A path type (hold 0) or path hold of a member group changed: the
    // combined path follows.
    void pathChange(uint8_t hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }
    // The main ramp's path group, for a ramp built after the wipe.
    void setRampPath(CKfPathGroup* path) { mPathMembers[kNumPathMembers - 1] = path; }

    // One row per custom action the wipe answers (others: 0).
    struct CAction {
        int16_t mCode;
        uint32_t (CFrFeatureTransWipe::*mRun)(CFrameMsg& msg);
    };

private:
    static const CAction kActions[];

    uint32_t wholeState(CFrameMsg& msg);
    uint32_t washOnValue(CFrameMsg& msg);
    uint32_t washSave(CFrameMsg& msg);
    uint32_t wipesSave(CFrameMsg& msg);
    uint32_t maskedState(CFrameMsg& msg);
    // Custom action 1 (save) or 2 (load) to complex wipes 0 and 1; a load
    // remembers the wipes that answered.
    void sendComplexWipes(const CFrameMsg& msg, bool load);
    void maskedRecall(const CEMemReg& reg, uint16_t mask);
    void writeMasked(std::ostream& out, uint16_t mode);
    bool readMasked(std::istream& in, uint16_t mode);
    void writeMatteWash(std::ostream& out, uint16_t mode);
    bool readMatteWash(std::istream& in, uint16_t mode);
    // A masked load's wipe source into register 1003, converted unless
    // bit 15 of the mask is set.
    bool readConvertedSource(std::istream& in, uint16_t mask);
    CFrFeatureComplexWipe* complexWipe(int index) const;

    ObjMap& mRegistry;
    CCustomActionSender mSender;
    CFrFWashGen mWashGen;
    CFrFMatteGen mMatteGen;
    CFrFeatureME* mME;
    CKfPathGroup mCombinedPath;
    CKfPathGroup mWipePath;
    CRegParamBool mBorderOn;
    CRegIntrpParamSPercent mBorderWidth;
    CRegIntrpParamSPercent mBorderOffset;
    CRegIntrpParamSPercent mBorderSoftnessSymmetry;
    CRegRangeParamTemplate<int16_t> mDirection;
    CRegParamBool mFlipFlop;
    CRegParamBool mSoftnessOn;
    CRegIntrpParamPercent mGainSoftness;
    CRegRangeParamTemplate<int16_t> mTransitionSource;
    CFrFeatureComplexWipe* mRememberedWipes[2] = {nullptr, nullptr};
    bool mWashPending = false;
    bool mWashOnPending = false;
    bool mMaskedPending = false;
    uint16_t mRecallMask = 0;
    CRegParamBool& mWashOn;
    CIOCMailBox* mChildren[kNumChildTiers];
    CKfPathGroup* mPathMembers[kNumPathMembers];
    uint32_t mPathChanges = 0;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers;
};

class CFrFeatureTransition : public CMEPartShell, public CTextStateIface {
public:
    static constexpr int kNumWipes = 2;
    static constexpr int kNumPgmOutputs = 4;

    // did: the transition's own, kDIDMETransition (M/E, partition), which
    // a register message answers and its sublevel derives from.
    // partitionDID: the partition's; kPIDTransitionComplete is entered
    // under it (a panel addresses the flag as the partition's) and the
    // wipes and key-enable lists derive their identifiers from it. fid: the
    // partition's (the transition sits at tier 5 below it, the wipes at 1
    // and 2). The main ramp is the partition's (its element mask); the
    // provider is the partition sublevel's level lookup, so both sublevels
    // share one level.
    CFrFeatureTransition(const CDeviceID& did, const CDeviceID& partitionDID, const CFrameID& fid,
                         ResourceMgr* resourceMgr, ObjMap& registry, CFrFeatureME* me = nullptr,
                         CMainRamp* mainRamp = nullptr, CEMemLevelLookup* provider = nullptr);
    ~CFrFeatureTransition() override;

    // Tier 1: the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1 registers, 20 goes to the sublevel, others 7 with their line.
    uint32_t processMsg(CFrameMsg& msg) override;
    bool runFeatureTests(CConsoleIO& console) override;

    // The copy/swap section "Transition": the main ramp, the wipes and the
    // key-enable lists, each with the request's mode word and action code.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    uint32_t getPartitionNumber() const { return mPartition; }
    // The register last learned into or recalled from the sublevel (1023
    // none).
    const CEMemReg& getLastRegister() const { return mLastRegister; }
    void setLastRegister(const CEMemReg& reg) { mLastRegister = reg; }
    CEMemSublevelKfsByProvider& getSublevel() { return mSublevel; }
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }

    // The main ramp's register operations and register XML, which the
    // members operations visit first (none until the ramp has them).
    void setMainRampRegs(CMainRampRegs* ramp) { mRampRegs = ramp; }
    // The ramp's path group, the last member of both wipes' combined paths.
    void setMainRampPath(CKfPathGroup* path)
    {
        for (CFrFeatureTransWipe& wipe : mWipes) wipe.setRampPath(path);
    }
    // What a recall through the mode asks of the ramp: its value held for
    // reg (0.0, the value's default, while the ramp lends no register side)
    // and its own recall event (nothing without one).
    float getStoredRampValue(const CEMemReg& reg) const
    {
        return mRampRegs != nullptr ? mRampRegs->getStoredRampValue(reg) : 0.0f;
    }
    void rampRecallFromRequest(const CEMemRecallRequest& request)
    {
        if (mRampRegs != nullptr) mRampRegs->recallFromRequest(request);
    }
    // Whether the effect of the transition's sublevel has reached its end.
    bool isEffectAtEnd() const { return mSublevel.isEffectAtEnd(); }

    // The transition's part of the seven register operations, which the
    // M/E's program-output mode calls back: the main ramp (not for a recall
    // from a request), wipes 1 and 2, key-enable lists 0-3; then the last
    // register. The partition number is the mode's and not used here.
    void recallFromRequestMembers(uint32_t partition, const CEMemRecallRequest& request);
    void learnRegisterMembers(uint32_t partition, const CEMemLearnRequest& request);
    void recallRegisterMembers(uint32_t partition, const CEMemReg& reg);
    void copyRegisterMembers(uint32_t partition, const CEMemReg& from, const CEMemReg& to);
    void swapWithUserDefaultMembers(uint32_t partition, const CEMemReg& reg);
    void swapCurrentWithUserDefaultMembers(uint32_t partition);
    // Modes 0, 1, 2 and 5 only.
    void workingBufferMembers(uint32_t partition, int mode);

    // The element bit of a keyer's or bus pair's sublevel (type, index)
    // set or cleared in the main ramp's element mask; 0 for a pair outside
    // the table, which changes nothing.
    static uint16_t transitionElementBit(uint16_t sublevelType, uint32_t index);
    void setTransitionElement(bool on, uint16_t sublevelType, uint32_t index);

    // 131 + 16 w for logical M/E w 0-4, 211 on the external DPM, else 255.
    uint16_t getSublevelId() const;
    void getSublevelLabel(std::string& label) const;

    // Wipe 0 or 1; null outside.
    CFrFeatureTransWipe* getTransWipe(int index) { return index >= 0 && index < kNumWipes ? &mWipes[index] : nullptr; }
    CParamBool& getTransitionComplete() { return mComplete; }
    // One counted change of kPIDTransitionComplete (entered in the
    // registry under the partition's identifier).
    void toggleComplete() { mComplete.set(!mComplete.get()); }
    void toggleTransitionComplete() { toggleComplete(); }

    // The key-enable list of program output 0-3; null outside.
    CMEPgmOutKeyEnableList* getPgmOutKeyEnables(uint32_t output)
    {
        return output < uint32_t(kNumPgmOutputs) ? &mEnableLists[output] : nullptr;
    }
    // The mask of output 0-3; 0 (no key) outside.
    uint16_t getPgmOutKeyMask(uint32_t output) const
    {
        return output < uint32_t(kNumPgmOutputs) ? mEnableLists[output].getMask() : 0;
    }

    // Flags a recall of the transition writes for the next field step of
    // the program-output mode (which clears the pending flag).
    struct RecallFlags {
        std::atomic<bool> mPending{false};
        std::atomic<bool> mFrontSwap{false};
        std::atomic<bool> mBkgdUnchanged{false};
        std::atomic<bool> mBkgdInTransition{false};
        std::atomic<bool> mRampMoved{false};
        std::atomic<bool> mSwapToRest{false};
    };
    RecallFlags& getRecallFlags() { return mRecall; }
    const RecallFlags& getRecallFlags() const { return mRecall; }
    bool isRecallPending() const { return mRecall.mPending.load(std::memory_order_relaxed); }
    void setRecallPending(bool on) { mRecall.mPending.store(on, std::memory_order_relaxed); }

private:
    // The sublevel's owner: slots 1-7 go to the M/E's current mode.
    class CEMemPart : public CSublevelFeatureIface {
    public:
        CEMemPart(CFrFeatureTransition& t, const CDeviceID& did) : CSublevelFeatureIface(did, "Transition"), mT(t) {}
        void recallFromRequest(const CEMemRecallRequest& request) override;
        void learnRegister(const CEMemLearnRequest& request) override;
        void recallRegister(const CEMemReg& reg) override;
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
        void swapWithUserDefault(const CEMemReg& reg) override;
        void swapCurrentWithUserDefault() override;
        void workingBuffer(int mode) override;
        void writeRegisterXml(CNVXmlNodeRef element) override;
        void readRegisterXml(CNVXmlNodeRef element) override;
        CEMemSublevel* getSublevel() override { return &mT.mSublevel; }
        CEMemLevel* getEMemLevel() override;
        bool isVisible() override { return false; }
        uint16_t getSublevelType() override { return mT.getSublevelId(); }
        uint16_t getSublevelInstance() override { return uint16_t(mT.mPartition); }
        void getLabel(std::string& label) override { mT.getSublevelLabel(label); }
        int getKind() override { return mT.getSublevelId() == kEDpmType ? 2 : 0; }

    private:
        CFrFeatureTransition& mT;
    };
    static constexpr uint16_t kEDpmType = 211;
    static constexpr uint16_t kNumTiers = 2;

    // The members in their order, the main ramp first unless left out.
    template <class F>
    void forEachMember(bool withRamp, F&& f);

    ObjMap& mRegistry;
    CFrFeatureME* mME;
    CMainRamp* mMainRamp;
    CMainRampRegs* mRampRegs = nullptr;
    uint32_t mPartition;
    CDeviceID mPartitionDID;
    CEMemReg mLastRegister{kRegNone, 0};
    CEMemPart mEMemPart;
    CEMemSublevelKfsByProvider mSublevel;
    CIOCMailBox* mChildren[kNumTiers] = {};
    CFrFeatureTransWipe mWipes[kNumWipes];
    CParamBool mComplete;
    CMEPgmOutKeyEnableList mEnableLists[kNumPgmOutputs];
    RecallFlags mRecall;
    TextSection mTextSection;
};
