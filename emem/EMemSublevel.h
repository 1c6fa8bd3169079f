// The E-MEM part of one E-MEM-able feature (its owner): the object through
// which the E-MEM levels reach the feature's register parameters as a whole.
// It answers which registers hold data of the feature (the empty bits),
// learns, recalls, copies, swaps and clears registers through the owner,
// keeps the per-field interpolation record of a running effect, and writes
// and reads the feature's share of every register in the E-MEM files.
//
// A sublevel is in at most one level at a time. How it finds that level and
// what assignment state it reports belongs to its variants (by the suite
// profile's map, by a provider, by the owner).
//
// No lock of its own: the level's field work, the panel scheduler and the
// file operations serialise their calls; mBusy only keeps the sublevel from
// re-entering itself on one thread while it changes level or loads the
// register its level shows.
#pragma once

#include <atomic>

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTemplates.h"
#include "emem/RegIfaces.h"
#include "emem/EMemLevel.h"
#include "emem/EMemPage.h"
#include "emem/EMemXml.h"
#include "emem/EMemNotifyParam.h"
#include "emem/KeyframeTimeline.h"

class CEMemSublevel;

// The sublevel identifier's name ("AUX" ... "eDPM Wipe"); "???" for 255 (no
// identifier) and "XXX" for any identifier without a name.
const char* getSublevelName(int type);

// How a sublevel finds the E-MEM level it belongs to, and its assignment
// state: 0 not assigned, 1 assigned, 2 definable, 3 part of a fixed level.
class CEMemLevelLookup {
public:
    virtual ~CEMemLevelLookup() = default;
    // None while the lookup names no level.
    virtual CEMemLevel* findLevel() = 0;
    virtual int readAssignState() = 0;
    // The feature's value in the map's second table; 3 for the lookups
    // that do not ask the map.
    virtual uint32_t mappingValue() { return 3; }
};

// Asks another sublevel's lookup (a feature inside a feature that has a
// level of its own).
class CEMemLevelLookupByProvider : public CEMemLevelLookup {
public:
    explicit CEMemLevelLookupByProvider(CEMemLevelLookup* provider) : mProvider(provider) {}
    CEMemLevel* findLevel() override { return mProvider != nullptr ? mProvider->findLevel() : nullptr; }
    int readAssignState() override { return 3; }
    CEMemLevelLookup* getProvider() const { return mProvider; }

private:
    CEMemLevelLookup* mProvider;
};

// Asks the owner (getEMemLevel).
class CEMemLevelLookupByOwner : public CEMemLevelLookup {
public:
    explicit CEMemLevelLookupByOwner(CSublevelFeatureIface* owner) : mOwner(owner) {}
    CEMemLevel* findLevel() override;
    int readAssignState() override { return 3; }

private:
    CSublevelFeatureIface* mOwner;
};

// The level that the suite profile's sublevel map names for the sublevel's
// identifier (32 and 33: none), found in that suite's master E-MEM.
class CEMemLevelLookupByMap : public CEMemLevelLookup {
public:
    explicit CEMemLevelLookupByMap(const CDeviceID& did) : mDID(did) {}
    CEMemLevel* findLevel() override;
    // The map's assignment state, cached.
    int readAssignState() override;
    int getCachedAssignState() const { return mAssignState; }
    // Asked anew and cached sign-extended; 0 when the map has no answer.
    uint32_t mappingValue() override;
    uint32_t getCachedMappingValue() const { return mMappingValue; }

private:
    CDeviceID mDID;
    int mAssignState = 0;
    uint32_t mMappingValue = 0;
};

// What a learn command carries.
struct CSublevelLearnRequest {
    CEMemReg mRegister;
    uint8_t mSkip = 0;
};

// A level command: the level hands one object to every sublevel of its
// enables map; apply (and the second apply) call one sublevel operation
// with the object as the record.
class CSublevelCmd {
public:
    virtual ~CSublevelCmd() = default;
    virtual void apply(CEMemSublevel& sublevel) = 0;
    virtual void apply2(CEMemSublevel&) {}
    int32_t getResult() const { return mResult; }

    CEMemReg mRegister;
    // The working-buffer mode; the keyframe mode of store (2: pause).
    uint32_t mMode = 0;
    int32_t mResult = 0;
    // Effect steps.
    bool mSegmentStart = false;
    bool mSegmentEnd = false;
    bool mValid = false;
    bool mInterpolating = false;
    bool mEnd1 = false;
    bool mEnd2 = false;
    // The tick asks for the interpolation record's reset.
    bool mResetInterp = false;
    float mEffectTime = 0.0f;
    float mFraction = 1.0f;
    // Keyframe commands.
    float mTime = 0.0f;
    float mShift = 0.0f;
    float mLast = 0.0f;
    uint8_t mFlag0 = 0;
    uint8_t mFlag1 = 0;
    uint32_t mWord = 0;
    uint32_t mClipboardCommand = 0;
    CEMemReg mClipboardRegister;
    CSublevelLearnRequest mLearn;
};

class CStepCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
    void apply2(CEMemSublevel& sublevel) override;
};
class CLearnCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CTickCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
    void apply2(CEMemSublevel& sublevel) override;
};
class CSwapDefaultCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CUndoCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CWorkingBufferCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
    void apply2(CEMemSublevel& sublevel) override;
};
class CStoreCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CStoreIfSetCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CClearCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CClearKeyframesCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};
class CResetInterpCmd : public CSublevelCmd {
public:
    void apply(CEMemSublevel& sublevel) override;
};

class CEMemSublevel : public CEMemFeatureSubLevelOps, public CFrFeatureBase {
public:
    static constexpr uint8_t kKind = 0x45;

    CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner);
    ~CEMemSublevel() override;

    // Hands a register operation record to the owner.
    void handToOwner(const CEMemLearnRequest& op) { sendToOwner(op); }

    // One register's XML, the register and mode from gRegisterTarget.
    void writeRegisterXml(CNVXmlNodeRef node) override { saveRegisterXml(node); }
    void readRegisterXml(CNVXmlNodeRef node) override { doEMemLoad(node); }
    virtual void saveRegisterXml(CNVXmlNodeRef node);
    virtual void doEMemLoad(CNVXmlNodeRef node);

    bool isKind(int kind) { return getKind() == kind; }
    bool isOfKind(int kind) override { return isKind(kind); }
    // The owner's identifier decides whether the sublevel is stored.
    CDeviceID getXmlOwnerDID() const override { return mOwner != nullptr ? mOwner->getRegDID() : getDID(); }
    int getKind() { return mOwner != nullptr ? mOwner->getKind() : 0; }
    void requestLevelRefresh();
    uint32_t levelQuery(const CSublevelEnables& enabledLevels);
    uint32_t levelQueryIfDelegated(const CSublevelEnables& enabledLevels);
    CDeviceID getDeviceID() const { return getDID(); }

    // Finds the level anew and moves into it; true when the level changed.
    virtual bool relinkLevel();
    CEMemLevel* getLevel() const { return mLevel; }
    bool isInMELevel(int n) const { return mLevel != nullptr && isLevelOfME(mLevel->getLevelID(), n); }
    bool detachFromLevel(uint32_t levelID);
    bool attachToLevel(CEMemLevel* level);
    // The level is going: the sublevel is in none.
    void levelGone(const CEMemLevel* level);
    void publishDefinableStatus(CDefEMemSublevelsStateMachine* state);
    virtual void refreshAssignState() = 0;
    virtual int getAssignState() = 0;
    virtual bool isDefinable() = 0;
    void setStatusTarget(CDefEMemSublevelsStateMachine* target) { mStatusTarget = target; }
    void clearStatusTarget() { setStatusTarget(nullptr); }
    CDefEMemSublevelsStateMachine* getStatusTarget() const { return mStatusTarget; }
    void definitionChanged(bool defined);
    void setTimelineDelegate(bool delegated);
    void publishEnableStatus();
    void setEnable(bool enable);
    bool isEnabledInActiveLevel() const { return isEnabled() && isLevelEnabled(); }
    bool isLevelEnabled() const { return mLevel != nullptr && mLevel->isEnabledInMaster(); }
    bool isEnabled() const {
        CSublevelEnableEntry* const entry = mEnableEntry.load(std::memory_order_acquire);
        return entry != nullptr && entry->get();
    }
    bool refreshEnableEntry();
    bool isTimelineDelegated() const;
    bool getTimelineDelegate() const { return mTimelineDelegate.get(); }
    CSublevelNotifyParam& getTimelineDelegateParam() { return mTimelineDelegate; }
    // A panel changed kPIDTimelineDelegate: the definable state hears of it.
    void timelineDelegateChanged(bool delegated);
    // Registers outside 0-1003 read as empty.
    bool isRegisterEmpty(const CEMemReg& reg) const;
    // Copy/swap loaded the register: it holds values now.
    void markRegisterLoaded(const CEMemReg& reg) { setRegisterEmpty(reg, false); }
    const CBitset<kRegCount>& getEmptyRegisters() const { return mEmpty; }
    void learnInto(const CEMemReg& reg, bool skip);
    bool isVisible() { return mOwner == nullptr || mOwner->isVisible(); }
    void refreshOwner();
    int getSublevelType() { return mOwner != nullptr ? mOwner->getSublevelType() : 255; }
    uint16_t getSublevelInstance() { return mOwner != nullptr ? mOwner->getSublevelInstance() : 0; }
    virtual void clearRegister(const CEMemReg& reg, bool flag);
    void getLabel(std::string& label);
    // The diagnostic line of the E-MEM test menus.
    std::string& describe(std::string& line);
    std::string& describeRegister(std::string& line, const CEMemReg& reg);
    bool hasLevel() const { return mLevel != nullptr; }
    void notifyEnable(bool enabled);
    virtual void learnRequest(const CSublevelLearnRequest& request);
    void clearRange(uint32_t from, uint32_t to);
    virtual void copyRegister(const CEMemReg& from, const CEMemReg& to);
    virtual void shiftKeyframes(float, float) {}
    virtual int moveCurrentKeyframe(float, bool) { return 0; }
    // The edited register's effect starts at the time (or moves by it).
    virtual void moveEffectStart(float, bool) {}
    virtual void selectTimelineRegister(const CEMemReg&) {}
    // The per-register enable flag of the sublevel in its level (none
    // outside a level).
    CSublevelEnableEntry* getEnableEntry() const { return mEnableEntry.load(std::memory_order_acquire); }
    // The keyframe-list operations 0 and 1 of an edit, for a sublevel that
    // is active in its level.
    virtual bool isKeyframeListActive() { return isEnabled(); }
    virtual void keyframeListOp(int, uint32_t, uint32_t) {}
    // The level's keyframe edits on a register (the values as the level's
    // records carry them); nothing for a sublevel without keyframes.
    virtual void insertKeyframe(const CEMemReg&, const uint32_t (&)[4]) {}
    virtual void modifyKeyframe(const CEMemReg&, const CEMemKfModifyValues&) {}
    virtual void deleteKeyframe(const CEMemReg&, const uint32_t (&)[2]) {}
    virtual int32_t clipboardKeyframes(const CEMemReg&, const uint32_t (&)[4], size_t selected = 0)
    {
        (void)selected;
        return 0;
    }
    virtual CEMemLevelLookup& getLookup() = 0;

    // Level commands (CSublevelCmd).
    // A level's operation record: form 1 when a command dispatches it, form
    // 2 when the field work applies the pending one. Each form runs the
    // sublevel's handler for the record's kind; every call is counted.
    virtual void applyLevelOp(const CEMemLevelOp& op, int form);
    uint32_t getLevelOpsApplied(int form) const { return mLevelOpsApplied[form == 1 ? 0 : 1]; }

    virtual void prepareStep(CSublevelCmd& cmd);
    virtual void applyStep(CSublevelCmd& cmd);
    virtual void startStep(CSublevelCmd& cmd);
    virtual void recallStep(CSublevelCmd& cmd);
    // The per-field recall of a register at an effect time, no dissolve.
    virtual void recallAtTime(CSublevelCmd& cmd);
    virtual void swapWithUserDefault(CSublevelCmd& cmd);
    void undo(CSublevelCmd& cmd);
    void keyframeHook(CSublevelCmd&) {}
    virtual void workingBuffer(CSublevelCmd& cmd);
    virtual int32_t store(CSublevelCmd& cmd);
    virtual int32_t storeIfSet(CSublevelCmd& cmd);
    virtual void clearRequest(CSublevelCmd& cmd);
    virtual void clearKeyframes(CSublevelCmd&) {}
    virtual int32_t resetInterpolation(CSublevelCmd& cmd);
    void listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const;
    CEMemReg getCurrentKeyframeRegister() const { return mTimeline.getCurrentKeyframeRegister(); }

    // The enable entry learns with the register.
    void applyToEnableEntry(const CEMemLearnRequest& op);
    void recallEnableEntry(const CEMemReg& reg);
    CEMemReg getCurrentRegister() const { return mLevel != nullptr ? mLevel->getCurrentRegister() : gEMemRegNone; }
    float getForcedDurScaler() const { return mLevel != nullptr ? mLevel->getForcedDurScaler() : 1.0f; }
    bool isLevelInEffectDissolve() const { return mLevel != nullptr && mLevel->getSequenceState() == 5; }
    bool isLevelActive() const { return mLevel != nullptr && (mLevel->isCommandActive() || mLevel->isBusy()); }
    bool isLevelBusy() const { return mLevel != nullptr && mLevel->isBusy(); }
    // The level's time cursor has reached the end of its effect (whole
    // milliseconds); false without a level.
    bool isEffectAtEnd() const
    {
        if (mLevel == nullptr) return false;
        CLevelTimeline& timeline = mLevel->getTimeline();
        return eMemWholeMs(timeline.getTimeCursor()) >= eMemWholeMs(timeline.getEndTime());
    }
    void resetLevelSequence();

    // Messages: registration and IOC ready (op 20: mArg[1] the assigned
    // flag, mArg[2] the suite index); the sublevel has no children.
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Posts the assignment to the suite's master E-MEM; the owner then takes
    // its values back from the working buffer.
    void suiteAssign(uint32_t suite);
    // Posts the release and clears registers 0 to 999.
    void suiteRelease(uint32_t suite);

    CSublevelFeatureIface* getOwner() const { return mOwner; }
    ObjMap& getObjMap() const { return *mObjMap; }
    CEMemPageStore& getPages() { return mPages; }
    CKeyframeTimeline& getTimeline() { return mTimeline; }
    const CEMemRecallRequest& getInterp() const { return mInterp; }
    bool isBusy() const { return mBusy != 0; }

protected:
    // A keyframe sublevel's: its timeline's edit list is registered (list 3).
    CEMemSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner,
                  bool keyframed);
    // Every empty-bit access: a register outside 0-1003 reads as empty and
    // is never written.
    void setRegisterEmpty(const CEMemReg& reg, bool empty);
    void sendToOwner(const CEMemLearnRequest& op);
    // Relinks through the variant's lookup (relinkLevel of every variant).
    bool relinkWith(CEMemLevelLookup& lookup);
    // Attaches the owner's storage, resets its working buffer and makes the
    // user-default and scratch pages.
    void allocateUserDefaultStorage();
    void copyStepFlags(const CSublevelCmd& cmd);
    // The interpolation record's no-keyframes flag while interpolating:
    // applying sets it (a plain sublevel has none), preparing keeps it.
    virtual bool noKeyframes(bool preparing) const { return preparing ? mInterp.mLeave : true; }
    // "RegEmpty" of a register element; missing or no bool text: empty.
    static bool readRegEmpty(CNVXmlNodeRef node);
    // What every sublevel writes first: the working buffer's element alone,
    // nothing for an empty register, else "RegEmpty" false; true when the
    // register's own data follows.
    bool saveRegisterHead(CNVXmlNodeRef node, const CEMemReg& reg);
    // Busy while the register is the one the level shows; the working
    // buffer reads the owner's element alone (true: the load is done).
    bool loadWorkingBuffer(CNVXmlNodeRef node, const CEMemReg& reg);
    // Sends the op when the timeline took it, else code 8 for the register;
    // the timeline's answer.
    int32_t sendUnlessRefused(const CEMemLearnRequest& op, int answer);

    CSublevelNotifyParam mTimelineDelegate;
    // Found again on the recall task while the field work reads it.
    std::atomic<CSublevelEnableEntry*> mEnableEntry{nullptr};
    CDefEMemSublevelsStateMachine* mStatusTarget = nullptr;
    CSublevelFeatureIface* mOwner;
    CBitset<kRegCount> mEmpty;
    uint32_t mLevelOpsApplied[2] = {0, 0};
    CEMemRecallRequest mInterp;
    CEMemLevel* mLevel = nullptr;
    CKeyframeTimeline mTimeline;
    CEMemPageStore mPages;
    ObjMap* mObjMap;
    uint8_t mBusy = 0;
    bool mStarted = false;  // registered and its storage made
};

// The keyframe sublevel: every learn, store and clear also acts on the
// register's keyframes, and a register's XML holds its keyframes, each with
// its duration, pause flag and the owner's values of its page.
class CEMemSublevelKfs : public CEMemSublevel {
public:
    // At most this many keyframes are read for one register.
    static constexpr uint32_t kMaxLoadedKeyframes = CKeyframeTimeline::kMaxKeyframes;

    CEMemSublevelKfs(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner);

    void saveRegisterXml(CNVXmlNodeRef node) override;
    void doEMemLoad(CNVXmlNodeRef node) override;
    void clearRegister(const CEMemReg& reg, bool flag) override;
    void learnRequest(const CSublevelLearnRequest& request) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void shiftKeyframes(float time, float delta) override;
    int moveCurrentKeyframe(float time, bool relative) override;
    void moveEffectStart(float time, bool relative) override { mTimeline.moveKeyframes(time, relative); }
    void selectTimelineRegister(const CEMemReg& reg) override { mTimeline.selectRegister(reg); }
    void startStep(CSublevelCmd& cmd) override;
    void recallStep(CSublevelCmd& cmd) override;
    void recallAtTime(CSublevelCmd& cmd) override;
    int32_t store(CSublevelCmd& cmd) override;
    int32_t storeIfSet(CSublevelCmd& cmd) override;
    void clearRequest(CSublevelCmd& cmd) override;
    void clearKeyframes(CSublevelCmd& cmd) override { mTimeline.clearRegister(cmd.mRegister); }
    int32_t resetInterpolation(CSublevelCmd& cmd) override;
    // Register 0 shown first; the edit list then follows the register named.
    void keyframeListOp(int which, uint32_t a, uint32_t b) override;
    void insertKeyframe(const CEMemReg& reg, const uint32_t (&values)[4]) override;
    void modifyKeyframe(const CEMemReg& reg, const CEMemKfModifyValues& values) override;
    void deleteKeyframe(const CEMemReg& reg, const uint32_t (&values)[2]) override;
    // Operation 1 copy, 2 cut, 3 paste at the time with the gap: 0, or -1.
    int32_t clipboardKeyframes(const CEMemReg& reg, const uint32_t (&values)[4], size_t selected = 0) override;

protected:
    bool noKeyframes(bool) const override { return mTimeline.isEmpty(); }

private:
    void loadKeyframes(CNVXmlNodeRef node, const CEMemReg& reg);
    // The duplicate-time correction's message to the suite state.
    void postTimelineAdjusted(uint16_t reg);
};

// The assignment-state part of the provider and owner variants: part of a
// fixed level, never definable.
template <class Base, class Lookup>
class CEMemFixedLevelSublevel : public Base {
public:
    template <class... LookupArgs>
    CEMemFixedLevelSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                            CSublevelFeatureIface* owner, LookupArgs... args)
        : Base(did, fid, registry, owner), mLookup(args...)
    {
    }
    bool relinkLevel() override { return this->relinkWith(mLookup); }
    void refreshAssignState() override {}
    int getAssignState() override { return 3; }
    bool isDefinable() override { return false; }
    CEMemLevelLookup& getLookup() override { return mLookup; }

protected:
    Lookup mLookup;
};

// The by-map part: the map's assignment state, cached.
template <class Base>
class CEMemMapSublevel : public Base {
public:
    CEMemMapSublevel(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CSublevelFeatureIface* owner)
        : Base(did, fid, registry, owner), mLookup(did)
    {
    }
    bool relinkLevel() override { return this->relinkWith(mLookup); }
    void refreshAssignState() override { mLookup.readAssignState(); }
    int getAssignState() override { return mLookup.getCachedAssignState(); }
    bool isDefinable() override { return getAssignState() == 2; }
    CEMemLevelLookup& getLookup() override { return mLookup; }

protected:
    CEMemLevelLookupByMap mLookup;
};

class CEMemSublevelKfsByProvider : public CEMemFixedLevelSublevel<CEMemSublevelKfs, CEMemLevelLookupByProvider> {
public:
    CEMemSublevelKfsByProvider(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                               CSublevelFeatureIface* owner, CEMemLevelLookup* provider)
        : CEMemFixedLevelSublevel(did, fid, registry, owner, provider)
    {
    }
    CEMemLevelLookup* getProvider() const { return mLookup.getProvider(); }
};

class CEMemSublevelKfsByOwner : public CEMemFixedLevelSublevel<CEMemSublevelKfs, CEMemLevelLookupByOwner> {
public:
    CEMemSublevelKfsByOwner(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                            CSublevelFeatureIface* owner)
        : CEMemFixedLevelSublevel(did, fid, registry, owner, owner)
    {
    }
};

class CEMemSublevelKfsByMap : public CEMemMapSublevel<CEMemSublevelKfs> {
public:
    using CEMemMapSublevel::CEMemMapSublevel;
};

// A plain (keyframe-less) sublevel placed by the sublevel map.
class CEMemSublevelByMap : public CEMemMapSublevel<CEMemSublevel> {
public:
    using CEMemMapSublevel::CEMemMapSublevel;
};
