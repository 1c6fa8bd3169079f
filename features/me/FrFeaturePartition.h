// A partition of an M/E (primary or secondary): one half of the bank's
// background transition path. It owns the transition with its two
// transition wipes, the main ramp, a transform engine feature and a
// keyframe sublevel that makes its own values E-MEM-able, and holds its
// application allocation, its layered mode and the source-rules hold.
// Layered mode keys the partition's internal program source in the system
// configuration while the M/E runs split.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemSublevel.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/transform/FrFeatureTETransform.h"
#include "nv/NVTextFile.h"
#include "transitions/MainRamp.h"

class CAutoTransSourceHold;
class CAuxTransition;
class CFrFeatureComplexWipe;
class CFrFeatureME;
class CFrFeaturePartition;
class ResourceMgr;

// kPIDMEIsLayered: a bool register parameter whose panel sets and recalls
// (from an event and of a register) end in the partition's
// layeredModeChanged; its other register operations are the parameter's own.
class CLayeredParam : public CRegParamLinkedTemplate<bool> {
public:
    explicit CLayeredParam(CFrFeaturePartition& owner);

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;

private:
    uint16_t changed(uint16_t result);

    CFrFeaturePartition& mOwner;
};

class CFrFeaturePartition : public CMEPartShell, public CTextStateIface {
public:
    // Message children by tier: 1 and 2 the transition wipes, 3 the main
    // ramp, 4 the sublevel, 5 the transition.
    enum : uint16_t { kTierWipe1 = 1, kTierWipe2 = 2, kTierMainRamp = 3, kTierSublevel = 4, kTierTransition = 5,
                      kNumTiers = 6 };

    // did: kDIDMEPartition (M/E in bits 0-3, index 0 or 1 in bits 4-7). The
    // partition's parameters and its transform engine's are entered in the
    // M/E's registry under it.
    CFrFeaturePartition(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                        ObjMap& registry, uint32_t index);
    ~CFrFeaturePartition() override;

    CFrFeatureTransition& getTransition() { return mTransition; }
    CMainRamp& getMainRamp() { return mMainRamp; }
    CFrFeatureTETransform& getTETransform() { return mTETransform; }
    // The partition's state flag as the hardware takes it from its
    // transform's state: the picture shows its back.
    bool getTransformStateFlag() const { return mTETransform.isBackFacing(); }
    CEMemSublevelKfsByMap& getSublevel() { return mSublevel; }
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }
    // The lookup of the partition's sublevel: the level the suite's sublevel
    // map names (none until the map is read).
    CEMemLevelLookup& getLevelLookup() { return mSublevel.getLookup(); }
    uint32_t getIndex() const { return mIndex; }
    CFrFeatureME* getME() const { return mME; }

    // kPIDAppAllocation: 0 ("kAppNormal") while no application holds the
    // partition; the M/E's modes other than split need both at 0.
    CParamState& getAppAllocation() { return mAppAllocation; }
    // Read by the split mode's fixed composition; nothing sets it.
    uint32_t getLayoutValue() const { return 0; }
    // The ARC configuration (0 to 9) the suite's allocator gave the
    // partition.
    int16_t getArcConfiguration() const { return mArcConfiguration.load(std::memory_order_relaxed); }
    void setArcConfiguration(int16_t c) { mArcConfiguration.store(c, std::memory_order_relaxed); }
    // The aux transition the partition runs now (null: none); set and
    // cleared by the transition itself.
    void setRunningAuxTransition(CAuxTransition* transition);
    CAuxTransition* getRunningAuxTransition();
    // The field step's report that the partition's transition has ended:
    // the running aux transition is done.
    void auxTransitionEnded();
    // Ends the transition now when it still runs here; afterwards the
    // partition no longer reaches it.
    void finishAuxTransition(CAuxTransition& transition);
    // The pending auto-transition source hold (null: none); the hold
    // enters itself and leaves when it finishes.
    void setPendingSourceHold(std::shared_ptr<CAutoTransSourceHold> hold);
    std::shared_ptr<CAutoTransSourceHold> getPendingSourceHold() const;
    // Empties the slot when it holds this hold.
    void releasePendingSourceHold(const CAutoTransSourceHold* hold);

    // ---- layered mode ----
    CLayeredParam& getIsLayered() { return mIsLayered; }
    bool isLayered() const { return mIsLayered.get(); }
    // The value stored directly (one counted change), then layeredModeChanged.
    void setLayered(bool on);
    // The value kept while the M/E is out of split, and its return.
    void rememberLayered() { mRememberedLayered = mIsLayered.get(); }
    void restoreLayered() { setLayered(mRememberedLayered); }
    bool getRememberedLayered() const { return mRememberedLayered; }
    // Keys the partition's layered source by its key source (luminance)
    // while the current mode keeps this partition layered, else no key;
    // nothing on the external DPM.
    void layeredModeChanged();
    uint16_t getLayeredSource() const { return mLayeredSource; }
    uint16_t getLayeredKeySource() const { return mLayeredKeySource; }

    // kPIDSourceRulesHold (the main ramp's parameter, which the M/E reads).
    bool isSourceRulesHold() const { return mMainRamp.getRulesHold(); }

    // 1 (the external DPM's partitions): the layered flag becomes read-only
    // with the factory default false.
    void setAvatar(uint32_t avatar);
    uint32_t getAvatar() const { return mAvatar; }

    // ---- messages and events ----
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Event 16 (clear working buffer) for this identifier.
    void enjoyEvent(CpiEventData* eventData) override;
    // The sublevel's suite assignment and release.
    void assignSuite(uint32_t suite) override;
    void releaseSuite(uint32_t suite) override;
    // The page that sets the lever-arm smoothing period.
    bool runFeatureTests(CConsoleIO& console) override;

    // ---- the transform step ----
    // 0 before the engines compute (the first call also connects the
    // transform to the TE manager), 1 after.
    void TEFeatureFieldCalc(int action);
    bool isConnectPending() const { return mConnectPending; }

    // ---- E-MEM ----
    // kPIDMEIsLayered, then the transform feature.
    void recallFromRequest(const CEMemRecallRequest& request);
    void learnRegister(const CEMemLearnRequest& request);
    void recallRegister(const CEMemReg& reg);
    void copyRegister(const CEMemReg& from, const CEMemReg& to);
    void swapWithUserDefault(const CEMemReg& reg);
    void swapCurrentWithUserDefault();
    // Modes 0, 1, 2 and 5 only.
    void workingBuffer(int mode);
    // "RegHdr" of kPIDMEIsLayered, then the transform's "obj".
    void writeRegisterXml(CNVXmlNodeRef element);
    void readRegisterXml(CNVXmlNodeRef element);
    // 130 + 16 w for work buffers 0-4, 210 on the external DPM.
    uint16_t getSublevelId() const;
    // "MEwb:<M/E+1> log:<wb+1> Part  Pri|Sec", or "EDPM Part  Pri|Sec".
    void getLevelLabel(std::string& label) const;
    // 2 on the external DPM.
    int getExternalDpmCode() const { return getSublevelId() == 210 ? 2 : 0; }
    CEMemLevel* getLevel() { return getLevelLookup().findLevel(); }

    // Copy/swap text: the layered value, the transform's section, the
    // transition's section (with this record's kind and operation).
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // ---- copying ----
    // This partition takes the source's wipe settings: its complex wipes
    // (0, 1 primary; 2, 3 secondary), its first transition wipe, and the
    // transition source translated between primary and secondary. Under
    // the suite's E-MEM command mutex.
    void copyFrom(CFrFeaturePartition& source);
    void copyComplexWipe(CFrFeatureComplexWipe& from, CFrFeatureComplexWipe& to);
    void copyTransWipe(CFrFeatureTransWipe& from, CFrFeatureTransWipe& to);
    // The M/E's complex wipe 0-3; null outside.
    CFrFeatureComplexWipe* getComplexWipe(int index) const;

    // The process-wide table of the partitions' internal sources: layered
    // source and key source of M/E 0-4 and 10 (other M/Es: none).
    static uint16_t layeredSourceOf(uint32_t me, uint32_t index);
    static uint16_t layeredKeySourceOf(uint32_t me, uint32_t index);

private:
    class CEMemPart : public CSublevelFeatureIface {
    public:
        CEMemPart(CFrFeaturePartition& partition, const CDeviceID& did);
        void recallFromRequest(const CEMemRecallRequest& request) override { mP.recallFromRequest(request); }
        void learnRegister(const CEMemLearnRequest& request) override { mP.learnRegister(request); }
        void recallRegister(const CEMemReg& reg) override { mP.recallRegister(reg); }
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mP.copyRegister(from, to); }
        void swapWithUserDefault(const CEMemReg& reg) override { mP.swapWithUserDefault(reg); }
        void swapCurrentWithUserDefault() override { mP.swapCurrentWithUserDefault(); }
        void workingBuffer(int mode) override { mP.workingBuffer(mode); }
        void writeRegisterXml(CNVXmlNodeRef element) override { mP.writeRegisterXml(element); }
        void readRegisterXml(CNVXmlNodeRef element) override { mP.readRegisterXml(element); }
        CEMemSublevel* getSublevel() override { return &mP.mSublevel; }
        CEMemLevel* getEMemLevel() override { return mP.getLevel(); }
        uint16_t getSublevelType() override { return mP.getSublevelId(); }
        uint16_t getSublevelInstance() override { return uint16_t(mP.mIndex); }
        void getLabel(std::string& label) override { mP.getLevelLabel(label); }
        int getKind() override { return mP.getExternalDpmCode(); }

    private:
        CFrFeaturePartition& mP;
    };

    ObjMap& mRegistry;
    CEMemPart mEMemPart;
    CFrFeatureME* mME;
    uint32_t mIndex;
    uint32_t mAvatar = 0;
    CParamState mAppAllocation;
    std::atomic<int16_t> mArcConfiguration{0};
    // Guards the slot: the field step, the bus that starts the transition
    // and the allocator's release reach it on their own threads.
    std::recursive_mutex mAuxSlotMutex;
    CAuxTransition* mRunningAuxTransition = nullptr;
    // Never held while a hold is called: the hold's finish empties the slot.
    mutable std::mutex mSourceHoldMutex;
    std::shared_ptr<CAutoTransSourceHold> mPendingSourceHold;
    CEMemSublevelKfsByMap mSublevel;
    CFrFeatureTransition mTransition;
    CMainRamp mMainRamp;
    CFrFeatureTETransform mTETransform;
    bool mConnectPending = true;
    CLayeredParam mIsLayered;
    bool mRememberedLayered = false;
    uint16_t mLayeredSource;
    uint16_t mLayeredKeySource;
    TextSection mTextSection;
    TextSection mTETextSection;
    CIOCMailBox* mChildren[kNumTiers] = {};
};
