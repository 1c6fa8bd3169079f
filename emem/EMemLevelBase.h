// The level base of every group of E-MEM levels: its master, suite,
// sublevel-enables map, current register, command status per control
// point, state parameters, empty registers and event trace; the commands
// it runs over its enabled levels, and the queries and hooks that the
// groups built on it replace.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cfloat>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelForward.h"
#include "emem/EMemReg.h"

class CFrFeatureMasterEMem;
class ObjMap;
class CpiEventData;
class ResourceMgr;
class CConsoleIO;
class CMasterTimeline;

// The steps of the master's effect run and rewind, each a stopwatch of
// its last command; the sublevel statistic is the master's.
struct CEMemEffectTimers {
    CStopwatch mRunTotal;
    CStopwatch mRunPrep;
    CStopwatch mIterLevelsRun;
    CStopwatch mSetCursor;
    CStopwatch mRunStatus;
    CStopwatch mInitLevel;
    CStopwatch mIterSublevelRun;
    CStopwatch mLevelsPostRun;
    CStopwatch mRunCleanup;
    CStopwatch mRewindTotal;
    CStopwatch mRewindPrep;
    CStopwatch mIterLevelsRewind;
    CStopwatch mIterSublevelRewind;
    CStopwatch mLevelsPostRewind;
    CStopwatch mRewindCleanup;
};

class CEMemLevelBase {
public:
    // The suite of a base without a master.
    static constexpr int kNoSuite = 3;

    // With a master the base registers with it as a group of levels, and
    // leaves it when it goes; its suite is the master's (none without
    // one). enables: the creator's, never null, kept and deleted by the
    // creator after the base. resourceMgr: its connections give each panel
    // its own command status (none: only the common one). objMap: where the
    // base's parameters are registered under did (none: nowhere); it must
    // outlive the base.
    CEMemLevelBase(CFrFeatureMasterEMem* master, CSublevelEnables* enables, const CDeviceID& did,
                   ResourceMgr* resourceMgr, ObjMap* objMap);
    virtual ~CEMemLevelBase();

    CFrFeatureMasterEMem* getMaster() const { return mMaster; }
    virtual void setMaster(CFrFeatureMasterEMem* master) { mMaster = master; }
    virtual void clearMaster() { mMaster = nullptr; }
    int getLevelSuite() const { return mSuite; }
    CSublevelEnables& getEnables() { return mEnables; }
    const CDeviceID& getLevelDID() const { return mLevelDID; }
    ResourceMgr* getResourceMgr() const { return mResourceMgr; }

    CParamUInt16& getCurRegParam() { return mCurReg; }
    // 1004 or more, other than 1023, is 999.
    CEMemReg getCurrentRegister() const { return CEMemReg(mCurReg.get(), 0); }
    CEMemCmdStatus& getCmdStatus() { return mCmdStatus; }
    CParamBoolEveryChange& getSequenceStateParam() { return mSequenceState; }
    CParamBoolEveryChange& getEffDisStateParam() { return mEffDisState; }
    CParamBoolEveryChange& getEffectRunStateParam() { return mEffectRunState; }
    CParamBool2& getRegisterLockParam() { return mRegisterLock; }
    // ---- the level interface's queries and hooks ----
    // With no master each answers as a level with nothing loaded, nothing
    // running and every register empty; the derived groups replace what
    // they do differently.
    // The lock the panels see: some enabled level has the current register
    // locked (as the last refresh found it).
    virtual bool isCurrentRegisterLocked() { return mRegisterLock.get(); }

    // ---- register bookkeeping and the summary of the levels ----
    // The enables key under which the master stands for itself among its
    // levels.
    static constexpr uint32_t kMasterLevelKey = 32;
    // Empty in every level of the group, as the last rebuild found it;
    // 1023 (none) holds nothing and answers empty.
    virtual bool isRegisterEmpty(const CEMemReg& reg) const;
    // False for a current register of 1023.
    virtual bool isCurrentRegisterEmpty() const;
    // The empty set from all bits set: the enabled levels ANDed in (key 32
    // too), then the next empty register (not counted).
    virtual void updateEmptyRegisters();
    // The same over every entry, enabled or not; key 32 is looked up but
    // not merged.
    virtual void rebuildEmptyRegisters();
    virtual void mergeEmptyRegisters(const CEMemLevel& level);
    // The next free register as the panels see it (kPIDNextAvailEMemReg).
    CEMemReg getNextEmptyRegister() const { return CEMemReg(mNextAvail.get(), 0); }
    // The first empty user register after the current one, cyclic (from 0
    // when the current one is 1023); 1023 when none.
    CEMemReg& getNextEmptyRegister(CEMemReg& out) const;
    // The first empty user register from start, one lap over 0 to 999 (a
    // special register starts at 0); 1023 when none or when start is 1023.
    CEMemReg& findNextEmptyRegister(CEMemReg& out, const CEMemReg& start) const;
    // No E-MEM file is being loaded (true with no master).
    virtual bool isDiskLoadDone() const;
    // The master is loading the register from a file: an E-MEM file, or
    // for the external DPM's group (kind 7) an external DPM file.
    bool isRegisterUnavailable(const CEMemReg& reg) const;
    // The register changed since its file was saved (the external DPM's
    // flags for kind 7); 1023 and a base without a master: nothing.
    void markRegisterChanged(const CEMemReg& reg);
    // mRegisterLock := some enabled level has the current register locked.
    virtual void refreshRegisterLock();
    // No enabled level has a keyframe to run (also when none is enabled).
    bool isEffectEmpty();
    // After a command: the status reset, the empty set over every entry
    // (key 32 aside), the next empty register, and for a current register
    // that holds values (0 to 999, 1001) whether it does, its lock and
    // the forced durations of the enabled levels.
    virtual void refreshStatus();
    // The folded states of the enabled levels into the base's parameters.
    virtual void applyLevelStatus(CEMemLevelStatus& status, uint32_t flag);
    // A record for the current register folded and applied; the current
    // register then follows the levels when they agree on another one.
    virtual void resetLevelStatus(uint32_t flag);
    // Every enabled entry's level (every entry's with includeDisabled)
    // folds its state into the record.
    void forwardLevelStatus(CEMemLevelStatus& status, bool includeDisabled);
    // The master's second sublevel query: -1 when a sublevel answered
    // non-zero, else 0 (0 without a master).
    virtual int8_t querySublevels(uint32_t value);
    // The run state the field work keeps (the timed commands set it).
    bool isRunActive() const { return mRunActive.load(std::memory_order_relaxed); }
    float getRunTime() const { return mRunTime.load(std::memory_order_relaxed); }
    bool getRunOption() const { return mRunOption.load(std::memory_order_relaxed); }
    bool isEffectRunning() const { return mEffectRunState.get(); }
    bool getEffectsDissolveState() const { return mEffDisState.get(); }
    virtual bool isAutoRunOn() const { return false; }
    virtual bool clearAutoRun() { return isAutoRunOn(); }
    virtual void setAutoRun(bool on) { (void)on; }
    // 0: a plain group; 1 to 7: the M/E groups (7 the external DPM's); 6:
    // the master E-MEM, whose flag the commands pass on.
    virtual uint32_t getLevelKind() const { return 0; }
    virtual void recallEmptyRegister(const CEMemReg& reg) { (void)reg; }
    // The master offers the enables to every sublevel of its suite: -1 when
    // one of them answered non-zero, else 0 (0 without a master). Every
    // command over the enabled levels dispatches through it.
    virtual int8_t notifySublevels(CSublevelEnables* enables);
    virtual void prepareLearn(CEMemLearnRequest& op, const CEMemReg& reg)
    {
        (void)op;
        (void)reg;
    }
    // Runs before every learn that is not a hold-down learn; false stops it.
    virtual bool beforeLearn() { return true; }
    // The learn record for the group's own register values, after
    // prepareLearn and before the levels learn; the base keeps none.
    virtual void applyRegisterOperation(const CEMemLearnRequest& op) { (void)op; }
    virtual void advanceCursor() {}
    virtual void updateEffectsDissolveRate(const CEMemReg& reg) { (void)reg; }
    virtual void setEffectsDissolveRate(float rate) { (void)rate; }
    // The register's effects-dissolve length in fields.
    virtual uint32_t getDissolveFields(const CEMemReg& reg) const
    {
        (void)reg;
        return 0;
    }
    virtual void afterRegisterRecall() {}
    // The recall of the group's own register parameters (names and the
    // like), before afterRegisterRecall; the base keeps none.
    virtual void recallOwnRegister(const CEMemReg& reg) { (void)reg; }
    virtual void recallEnables(const CEMemReg& reg) { (void)reg; }
    virtual void recallSublevelDefinitions(const CEMemReg& reg) { (void)reg; }
    virtual void setTimeCursor(float time) { (void)time; }

    // The sequence-recall request that only the master fills and serves.
    struct CPendingRecall {
        uint32_t mRegister = 0;
        bool mFlag = false;
        uint32_t mValue = 0;
    };
    CPendingRecall& getPendingRecall() { return mPendingRecall; }
    CParamBool2& getCurRegValidParam() { return mCurRegValid; }
    CParamLevelUShort& getNextAvailParam() { return mNextAvail; }
    CParamBool2& getForcedDurationOnParam() { return mForcedDurationOn; }
    CParamBool2& getEditDelegationIsOnParam() { return mEditDelegationIsOn; }
    CParamFloat& getDelegatedEffectDurationParam() { return mDelegatedEffectDuration; }
    bool isEventTraceOn() const { return mEventTrace; }
    void setEventTrace(bool on) { mEventTrace = on; }

    // ---- the commands over the enabled levels (EMemLevelBase.cpp) ----
    // Each walks the levels the enable map enables (in key order;
    // identifiers outside 0 to 30, the owner level and a level already on
    // the way are skipped): a complete walk with the command step, then one
    // with the end step, the master offered the map between them where the
    // command asks it. Without a master every command does nothing. Recall,
    // run, rewind and the working-buffer commands post and then wait, field
    // after field, until every enabled level is done.
    void setOwnerLevel(CEMemLevel* level) { mOwnerLevel = level; }
    // holdDown: no beforeLearn. fromPanel is the caller's business.
    virtual void learn(const CEMemReg& reg, bool effectsDissolve, float& rate, bool fromPanel = false,
                       bool holdDown = false, uint32_t reserved = 0);
    // Always 0.
    virtual uint32_t recall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t reverse);
    // The current register into target.
    void copyCurrentToRegister(const CEMemReg& target);
    // source into the current register; masterOut: the master flag.
    void copyRegisterToCurrent(const CEMemReg& source, bool& masterOut);
    void registerUndo() {}
    void clearWorkingBuffer(uint32_t mode);
    void restoreWorkingBuffer();
    void addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay);
    void removeSequenceLink(const CEMemReg& reg);
    // includeDisabled: the levels of disabled entries get the command step
    // too (the end step stays with the enabled ones).
    void clearRegisters(const CEMemReg& first, const CEMemReg& last, bool includeDisabled = false);
    // Marks the registers changed since their file was saved, at the
    // master (its E-DPM flags for the external DPM's group).
    void markRegisterRangeChanged(uint32_t first, uint32_t last);
    // The sequence links of the range; no status refresh.
    void removeSequenceLinks(const CEMemReg& first, const CEMemReg& last);
    void lockRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t state);
    void runEffect(uint32_t reverse);
    void rewindEffect(uint32_t reverse);
    // Stop takes a command identifier, entered once both walks are done.
    void cancelRun();
    void cancelSequence();
    void cancelEffectsDissolve();
    // The sequence reset of every enabled level.
    void allStop();

    // ---- the posts: the commands without their wait ----
    // Each takes a command identifier from the master, runs its walks and
    // then enters the identifier (0 is not entered) under the master's
    // start-ID mutex.
    virtual void postRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t reverse,
                            bool isMaster);
    virtual void postRun(uint32_t reverse);
    virtual void postRewind(uint32_t reverse);
    // Modes 0 and 1 (the user defaults) give the command step to every
    // entry's level, enabled or not.
    void postClearWorkingBuffer(uint32_t mode);
    void postRestoreWorkingBuffer();
    // A lock request over first..last (first above last wraps past 999):
    // state 0 toggles (a range unlocks; a single register locks when
    // currentLocked is false, otherwise unless every enabled level has it
    // empty or locked already), 1 and 3 lock, 2 unlocks; above 3 is refused on the console and no
    // level is told. The decision goes into lock; the answer is whether the
    // current register lies in the range. No master: false, lock untouched.
    bool lockRegister(bool& lock, const CEMemReg& first, const CEMemReg& last, uint32_t state, bool currentLocked);
    // Some level of the map is enabled (the walk's skips apply).
    bool hasEnabledLevel();
    // The flag the commands pass to the levels: the base is the master's.
    bool isMasterFlag() const { return getLevelKind() == 6; }
    // The master timeline whose time the level reports; none: time 0.
    void setMasterTimeline(CMasterTimeline* timeline) { mMasterTimeline = timeline; }
    CMasterTimeline* getMasterTimeline() const { return mMasterTimeline; }
    float getMasterTime() const;
    // Moves the master timeline's time cursor (none: nothing).
    void setMasterTime(float time);
    // Every enabled level has its command under way (isCommandDone); every
    // one is asked. True with no enabled level.
    bool areEnabledLevelsDone();
    // The base's own register-lock test: some enabled level has the
    // register locked.
    bool isRegisterLocked(const CEMemReg& reg);
    // The end-of-effect check the master forwards each field while its
    // effect runs: the status reset of the base.
    virtual void checkEndOfEffect(uint32_t flag);
    uint32_t getEndOfEffectChecks() const { return mEndOfEffectChecks.load(std::memory_order_relaxed); }
    // The enabled levels, with the skips above; false from visit stops.
    template <typename Visit>
    void forEachLevel(Visit&& visit);
    // Each enabled level prints the recall times of its mapped sublevels.
    void printLevelRecallTiming(CConsoleIO& console);

    // The E-MEM event handler on the base's commands over the enabled
    // levels; the caller holds the command mutex. Answers true.
    bool handleEMemEvent(const CpiEventData& event, uint32_t& status);
    // A panel's level event: under the master's command mutex the handler
    // runs, and its status goes to the sending control point (counted as a
    // change even when equal). Without a master nothing runs.
    void handleEvent(CpiEventData& event);
    CEMemClearTimers& getClearTimers() { return mClearTimers; }
    CEMemEffectTimers& getEffectTimers() { return mEffectTimers; }
    // The run and rewind steps (the sublevel line: the master's statistic
    // of its sublevel notifications), each report in one print.
    void printRunTiming(CConsoleIO& console);
    void printRewindTiming(CConsoleIO& console);
    // The recall's steps and the two sublevel-definition statistics, in
    // one print.
    void printRecallTiming(CConsoleIO& console);

    // ---- the recall's timing ----
    // The recall's stopwatches in the order of the timing report, each
    // named by the report line that prints it: postRecall runs those from
    // "Recall Init" to "Master Status Update" (kRecallLevelsEnd, its end
    // walk, no report prints), the master's own recall the others.
    enum eRecallTime : size_t {
        kRecallTotalTime,
        kRecallPrep,
        kRecallInit,
        kRecallEnables,
        kSublevelDefsRecall,
        kApplySublevelDefs,
        kRecallReg,
        kIterLevelsRecall,
        kIterSublevelRecall,
        kRecallLevelsEnd,
        kMasterStatusUpdate,
        kRecallPost,
        kRecallTimeCount
    };
    // The report line's name; empty for kRecallLevelsEnd.
    static const char* recallTimeName(eRecallTime which);
    CStopwatch& getRecallTime(eRecallTime which) { return mRecallTimes[which]; }
    // The master's sublevel-definition recalls and applies of one recall:
    // every postRecall starts both afresh.
    CStopwatchStats& getDefsRecallStats() { return mDefsRecalls; }
    CStopwatchStats& getDefsApplyStats() { return mDefsApplys; }

protected:
    // The sequence and effects-dissolve flags of the last recall. The run
    // state is written by the field work's status reset beside the command
    // threads.
    std::atomic<bool> mSequenceMode{false};
    bool mEffectsDissolve = false;
    // An effect run has started or a recall asked for auto-run.
    std::atomic<bool> mRunActive{false};
    // When the next run starts its levels.
    std::atomic<float> mRunTime{0.0f};
    // Every level's time cursor stood at its effect's end.
    std::atomic<bool> mRunOption{false};
    // Set: the register is empty in every level of the group. Written only
    // by the command threads (under the master's command mutex).
    CBitset<kRegCount> mEmptyRegisters;
    CPendingRecall mPendingRecall;
    CFrFeatureMasterEMem* mMaster;
    int mSuite;
    CSublevelEnables& mEnables;
    CDeviceID mLevelDID;
    ResourceMgr* mResourceMgr;
    CParamUInt16 mCurReg;
    CParamBoolEveryChange mSequenceState{kPIDSequenceState, true, false};
    CParamBoolEveryChange mEffDisState{kPIDEffDisState, true, false};
    CParamBoolEveryChange mEffectRunState{kPIDEffectRunState, true, false};
    CParamBool2 mCurRegValid{kPIDCurRegValid, true, false};
    CParamBool2 mRegisterLock{kPIDRegisterLock, true, false};
    CEMemCmdStatus mCmdStatus;
    CParamLevelUShort mNextAvail{this, kPIDNextAvailEMemReg, kRegNone, 0, 65535};
    CParamBool2 mForcedDurationOn{kPIDForcedDurationOn, true, false};
    CParamBool2 mEditDelegationIsOn{kPIDEditDelegationIsOn, true, false};
    CParamFloat mDelegatedEffectDuration{kPIDDelegatedEffectDuration, true, 0.0f, -FLT_MAX, FLT_MAX};
    ObjMap* mObjMap;
    bool mEventTrace = false;
    CEMemClearTimers mClearTimers;
    CEMemEffectTimers mEffectTimers;
    // Written by the command threads under the master's command mutex.
    std::array<CStopwatch, kRecallTimeCount> mRecallTimes;
    CStopwatchStats mDefsRecalls;
    CStopwatchStats mDefsApplys;

protected:
    // The folded states of the levels (the disabled ones too, when asked)
    // into the parameters, without the run time.
    void applyFoldedStatus(CEMemLevelStatus& status, bool includeDisabled);
    // The levels of every entry, enabled or not, with the walk's skips.
    template <typename Visit>
    void onEveryEntryLevel(Visit&& visit);
    // The level of an enables entry, enabled or not (the walk's skips).
    CEMemLevel* entryLevel(uint32_t key);

private:
    // The parameters in the order they are registered and unregistered.
    std::array<CParam*, 11> registeredParams();
    bool walkLevel(uint32_t key, CEMemLevel*& level);
    void dispatch();
    // The command identifier's entry at the master once both walks are
    // done (0 is not entered).
    void enterCommandID(uint32_t id);
    template <typename Visit>
    void onEachLevel(Visit&& visit)
    {
        forEachLevel([&](CEMemLevel& level) {
            visit(level);
            return true;
        });
    }
    CEMemLevel* mOwnerLevel = nullptr;
    std::atomic<uint32_t> mEndOfEffectChecks{0};
    CMasterTimeline* mMasterTimeline = nullptr;
};

template <typename Visit>
void CEMemLevelBase::onEveryEntryLevel(Visit&& visit)
{
    if (mMaster == nullptr) return;
    const CEMemLevelForwardGuard onTheWay(mOwnerLevel != nullptr ? static_cast<const void*>(mOwnerLevel) : this);
    for (const auto& entry : mEnables) {
        CEMemLevel* level = nullptr;
        if (walkLevel(entry.first, level)) visit(*level);
    }
}

template <typename Visit>
void CEMemLevelBase::forEachLevel(Visit&& visit)
{
    if (mMaster == nullptr) return;
    const CEMemLevelForwardGuard onTheWay(mOwnerLevel != nullptr ? static_cast<const void*>(mOwnerLevel) : this);
    // One copy of the keys and entries: panels add and remove entries
    // meanwhile, and the walk asks each entry without the map's mutex.
    for (const auto& entry : mEnables) {
        CEMemLevel* level = nullptr;
        if (entry.second->isEnabled() && walkLevel(entry.first, level) && !visit(*level)) return;
    }
}
