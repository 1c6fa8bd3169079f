// A suite's master E-MEM.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "api/cpi/KeyedListObj.h"
#include "emem/EMemLevelParams.h"
#include "emem/EMemLevelStatus.h"
#include "emem/EMemReg.h"
#include "emem/EMemRegisterFlags.h"
#include "emem/EMemSeqStateMachine.h"
#include "emem/LevelEnablesOwner.h"
#include "emem/MasterLevelEnables.h"
#include "emem/ProjectedTimeline.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Stopwatch.h"

class CConsoleIO;
class CDefEMemStatusObj;
class CMasterLevelEnables;
class CMasterSublevelEnables;
class CDefEMemSublevelsStateMachine;
class CEMemLevel;
class CEMemLevelBase;
class CEMemRecallTask;
class CEMemSublevel;
class CLevelEnableParam;
class CListItemEMEMNames;
class CMasterEMemLevel;
class CSublevelEnableParam;
class CEMemTimelineLevel;
class CSublevelEnables;
class CSublevelEnableEntry;

// How the E-MEM hands a message to the resource manager (which lives above
// the E-MEM and sets it at start-up); the message's result code.
using EMemMessageDeliverer = uint32_t (*)(CFrameMsg& msg);
void setEMemDeliverer(EMemMessageDeliverer deliverer);
// kIOCTargetNotResolved while no deliverer is set.
uint32_t deliverEMemMessage(CFrameMsg& msg);

// The sequence request of the master level: the register to recall next.
// The field task resets it beside the panel threads' commands.
struct CEMemSeqRequest {
    std::atomic<uint32_t> mRegister{kRegNone};
    std::atomic<bool> mFlag{false};
    uint32_t mThird = 0;
};

// A register header record of the master (the E-MEM files read them).
struct CMasterRegHeader {
    uint8_t mPending = 0;
    uint32_t mNextRegister = kRegNone;
    float mSeqDelay = 0.0f;
    uint8_t mDissolveOn = 0;
    float mDissolveRate = 1.0f;
    uint8_t mFlag = 0;
    std::string mName;
    std::string mComment;
};

class CFrFeatureMasterEMem : public CFrFeatureContainer, public CLevelEnablesOwner {
public:
    // The suite's effects memory whole: its 31 master levels (level
    // identifiers 0 to 30), the level and sublevel enables, the register
    // maps, the register names list, the sync objects and the recall task
    // "EMemRecall", built on the start-up thread.
    CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid);
    // The recall task is stopped and joined before anything it walks goes.
    ~CFrFeatureMasterEMem() override;

    static constexpr uint32_t kLevelCount = 31;
    static constexpr uint32_t kNameCount = 1004;
    // The level's enable parameter (EmemEnableGroup_<id + 1>); none beyond 30.
    CLevelEnableParam* getLevelEnable(uint32_t levelID) const;
    // The enables of the master level: key = level identifier.
    CMasterLevelEnables& getMasterLevelStatus() { return *mMasterStatus; }
    // The master's own level (the level base over the master level status).
    CEMemLevelBase& getMasterLevel();
    CEMemTimelineLevel& getMasterTimelineLevel() const { return *mMasterLevel; }
    // Null while the master builds or takes down its own level.
    CEMemTimelineLevel* findMasterTimelineLevel() const { return mMasterLevel.get(); }
    size_t getSublevelEnableParamCount() const { return mSublevelEnableParams.size(); }
    const CSublevelEnableParam& getSublevelEnableParam(size_t i) const { return *mSublevelEnableParams[i]; }
    // The "VexaMode_" parameter of levels 0 to 4 and 25 to 29 (the eDPM two
    // through getRegisterMap).
    const std::map<uint32_t, std::unique_ptr<CRegUShortArrayParam>>& getRegisterMaps() const
    {
        return mRegisterMaps;
    }
    CKeyedListObj& getNamesList() { return mNames; }
    CListItemEMEMNames* getNameItem(uint32_t reg) const { return reg < kNameCount ? mNameItems[reg] : nullptr; }
    CDefEMemSublevelsStateMachine* getDefinableState() const { return mDefinable.get(); }
    const std::bitset<kNameCount>& getEmptyBits() const { return mEmptyBits; }
    const std::bitset<kNameCount>& getEdpmBits() const { return mEdpmBits; }
    // The level by direct index (per-field code); none beyond 30.
    CEMemLevel* levelAt(uint32_t levelID) const { return levelID < kLevelCount ? mLevelArray[levelID] : nullptr; }

    // ---- the small slots ----
    CParamBool2& getAutoRunParam() { return mAutoRun; }
    // kPIDAutoRecall: a master register's recall also takes its enables.
    CParamBool2& getAutoRecallParam() { return mAutoRecall; }
    CRegUShortArrayParam& getSeqNextRegisterParam() { return mSeqNextRegister; }
    CRegFloatArrayParam& getSeqDelayParam() { return mSeqDelay; }
    CRegParamLevelTemplate<bool>& getEfxDissolveOnParam() { return mEfxDissolveOn; }
    CRegFloatArrayParam& getDissolveRateParam() { return mDissolveRate; }
    CRegParamCurRegBool& getRegLockedParam() { return mRegLocked; }
    // No disk load in progress.
    bool isNoDiskLoad() const { return mDiskLoad.get() == 0; }
    bool getAutoRunValue() const { return mAutoRun.get(); }
    // Sets auto run (through the parameter's limits) and answers the
    // parameter's set counter.
    uint32_t setAutoRunValue(bool on);
    int32_t levelKind() const { return 6; }
    int32_t levelSlot70() const { return -1; }
    void setReady(bool ready) { mReady.store(ready, std::memory_order_relaxed); }
    bool isReady() const { return mReady.load(std::memory_order_relaxed); }
    // The master's sequence flag: its own level's, which the master's
    // recall sets from the panel's sequence option (off while the master
    // builds or takes down its level).
    void setSequenceMode(bool on);
    bool isSequenceMode() const;
    // The master's current register.
    // The own level's kPIDCurRegNum: the register panels see as the master's.
    CEMemReg getMasterRegister() const;
    CParamUInt16& getMasterRegisterParam();
    bool hasSequenceDelay() const;
    // "Seq_Delay" of the current register in fields (rounded half away from
    // zero, saturated; NaN counts as 0).
    int64_t sequenceDelayFields() const;
    static int64_t secondsToFieldsRounded(double seconds, uint32_t fieldRate);
    bool hasNextSequenceRegister() const;
    // Arms the sequence request with the next register and wakes the recall
    // task; false when there is no next register.
    bool armNextSequenceRegister();
    const CEMemSeqRequest& getSequenceRequest() const { return mSeqRequest; }
    CEMemSeqStateMachine& getMasterSeqMachine() { return mMasterSeq; }
    // The suite's master timeline: the master's own level's.
    CMasterTimeline& getMasterTimeline() { return mTimeline; }
    // One walk of the recall task: under the command mutex, the timeline held
    // while every level recalls its next sequence register.
    void recallWalk();
    uint32_t getRecallWalkCount() const { return mRecallWalks.load(std::memory_order_acquire); }
    // True once the recall task has been ended (asked from other threads
    // while the master goes).
    bool isRecallTaskStopped() const { return mRecallStopped.load(std::memory_order_acquire); }
    // The task runs only when its event could be made.
    bool isRecallTaskRunning() const;
    // A wake that no walk has taken yet.
    bool isRecallRequestPending();
    // Test hook: the recall task's event cannot be made.
    static bool sFailRecallEvent;
    // The sync objects; a missing one (null handle) refuses what needs it.
    bool hasCmdMutex() const { return mCmdMutex.getHandle() != nullptr; }
    bool hasCmdWaitEvent() const { return mCmdWaitEvent.getHandle() != nullptr; }
    bool hasStartIDMutex() const { return mStartIDMutex.getHandle() != nullptr; }
    CEvent& getCmdWaitEvent() { return mCmdWaitEvent; }
    CMutex& getNamesMutex() { return mNamesMutex; }
    // Header records: action 3 (M/E index 0 to 4; false otherwise, nothing
    // changed) and action 4 (the last record).
    bool setMEHeader(uint32_t meIndex, const CMasterRegHeader& record);
    void setLastHeader(const CMasterRegHeader& record);
    const CMasterRegHeader& getMEHeader(uint32_t meIndex) const { return mMEHeaders[meIndex % 5]; }
    const CMasterRegHeader& getLastHeader() const { return mLastHeader; }
    const CMasterRegHeader& getDefaultHeader() const { return mDefaultHeader; }
    bool getHeaderFailure() const { return mHeaderFailure; }
    // Register-set merges without the eDPM levels (5 and 30).
    void mergeRegisterSets();
    void mergeLevelRegisterSet(uint32_t levelID);
    // Primary level m - 1 with its secondary 24 + m, for the five M/Es.
    const std::vector<std::pair<uint32_t, uint32_t>>& getPairs() const;
    // Empty in both eDPM levels.
    bool isEdpmRegisterEmpty(const CEMemReg& reg) const;
    // The recall gate: no enabled level maps the register to 1023 (5 and 30
    // aside).
    bool isRecallAllowed(const CEMemReg& reg) const;
    // Some enabled level that enables the (mapped) register holds it.
    bool isRegisterInUse(const CEMemReg& reg) const;
    // The level of a sublevel (custom action 8): none for identifiers
    // outside 0 to 30.
    CEMemLevel* findLevelForSublevel(uint32_t levelID) const;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, and the suite assignment and release of sublevels.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The start step of the second start phase.
    void startStep() {}

    // The master E-MEM of suite index 0 or 1.
    static CDeviceID masterDID(uint32_t suite);
    // The master E-MEM of suite index 0 or 1 that exists now; none.
    static CFrFeatureMasterEMem* forSuite(uint32_t suite);

    // The levels by level identifier (the levels enter themselves as the
    // master's levels are made).
    void addLevel(CEMemLevel* level);
    void removeLevel(CEMemLevel* level);
    // The level of the identifier; "CFrFeatureMasterEMem::lookup(): cannot
    // find '<id>'!" and the level of identifier 0 (none without one) when
    // it is missing.
    CEMemLevel* lookup(uint32_t levelID) const;
    bool isSublevelAssigned(uint32_t sublevelDID) const;
    // The same, looking first just after where the last call found one
    // (hint), as a file lists the sublevels in their assigned order.
    bool isSublevelAssigned(uint32_t sublevelDID, size_t& hint) const;
    // The registered sublevel of the identifier (none when there is none)
    // and, as the call above finds it, whether it is assigned here: one
    // hold of "EMEMSublevelsMutex" for both answers.
    CEMemSublevel* findFileSublevel(uint32_t did, size_t& hint, bool& assigned) const;
    // The device identifiers of the suite's assigned sublevels in list
    // order: the M/E sublevels in the order of the M/E sublevel order
    // table, the others as assigned.
    std::vector<uint32_t> getAssignedOrder() const;
    // Enters the sublevel in the assigned list at its ordered place (once);
    // the command mutex and "EMEMSublevelsMutex" held.
    void insertSublevelOrdered(CEMemSublevel* sublevel);
    static constexpr size_t kMESublevelOrderCount = 150;
    // The M/E sublevel order table: 25 identifiers for each of M/Es 0 to
    // 4 and the eDPM (10), built once.
    static const std::array<uint32_t, kMESublevelOrderCount>& meSublevelOrder();
    // The position in that table; -1 when the identifier is not there.
    static int meSublevelOrderIndex(uint32_t did);
    // Slot 22: the master's sequence back to "Seq Idle" (traced "Rset"
    // even from idle), the delay and request cleared, the status published
    // (counted until the status list exists).
    void resetMasterSequence();
    uint32_t getSequenceStatusPublishCount() const { return mSeqStatusPublishes.load(std::memory_order_relaxed); }
    // The master's effect run flag: set while a run of the master's levels
    // is under way.
    void setEffectRun(bool on) { mEffectRun.store(on, std::memory_order_relaxed); }
    bool isEffectRun() const { return mEffectRun.load(std::memory_order_relaxed); }
    // Slot 67: every level enabled in the master's enables folds its status
    // into the record.
    void collectLevelStatus(CEMemLevelStatus& status);
    // Slot 53, the end-of-effect check: while the run flag is set, every
    // level group resets its level status, the enabled levels' status for
    // the master's current register is folded (getLastStatus) and the flag
    // is cleared once none of them runs an effect.
    void checkEndOfEffect(uint32_t arg);
    const CEMemLevelStatus& getLastStatus() const { return mLastStatus; }
    // Slot 83, the status refresh: the empty set merged again from the
    // levels (5 and 30 aside) and the eDPM set from levels 5 and 30.
    void refreshMasterStatus();
    // The name-edit gate: a register that holds values and is not locked.
    bool admitsNameEdit(const CEMemReg& reg) const;

    // The program-wide registry of sublevels by device identifier: false,
    // and "CFrFeatureMasterEMem::registerSublevel2()  FAILED: duplicate
    // device ID '<id>'!", for an identifier taken already.
    static bool registerSublevel2(CEMemSublevel* sublevel);
    // A sublevel that goes leaves the registry.
    static void unregisterSublevel2(CEMemSublevel* sublevel);
    static CEMemSublevel* findRegisteredSublevel(uint32_t did);

    // Custom actions of the timeline levels (the M/E groups): 12 registers
    // the level in mCustomData and answers the master in mReturnData, 13
    // removes it.
    static constexpr int16_t kActionRegisterTimelineLevel = 12;
    static constexpr int16_t kActionRemoveTimelineLevel = 13;
    // 8: the level of mArg[0] into the result word (mReturnData, a
    // CEMemLevel*; data type 11).
    static constexpr int16_t kActionFindLevel = 8;
    // 9: a register operation record (mCustomData) for the master's own
    // timeline level. 17 and 18: an M/E (its index in mArg[0]) switched
    // its second level off or on.
    static constexpr int16_t kActionTimelineRegisterOp = 9;
    static constexpr int16_t kActionSecondLevelOff = 17, kActionSecondLevelOn = 18;
    bool hasTimelineLevel(const CEMemTimelineLevel* level) const;

    // The global M/E group list, whose timelines the masters run once per
    // field (each the groups of its own suite). Entered once; a group that
    // goes leaves it.
    static void addMEGroup(CEMemTimelineLevel* level);
    static void removeFromGroupList(CEMemTimelineLevel* level);
    static std::vector<CEMemTimelineLevel*> groupList();

    // Taken around keyframe edits; waited without limit.
    CMutex& getMutex() { return mMutex; }
    // The suite's E-MEM command mutex ("EMEMCmdMutex1", "EMEMCmdMutex2"):
    // recursive, waited without limit; held by a whole copy or swap and by
    // the E-MEM commands.
    CMutex& getCmdMutex() { return mCmdMutex; }

    // Register names (empty for a register without one).
    std::string getRegisterName(const CEMemReg& reg) const { return mCurRegName.getRegisterValue(reg); }
    void setRegisterName(const CEMemReg& reg, const std::string& name) { mCurRegName.setRegisterValue(reg, name); }
    // kPIDCurRegName, kPIDRegComment and kPIDEMemModeLearnedInRegister: the
    // current register's values, and one per register.
    CRegParamLevelTemplate<std::string>& getCurRegNameParam() { return mCurRegName; }
    CRegParamLevelTemplate<std::string>& getRegCommentParam() { return mRegComment; }
    CRegParamLevelState& getModeLearnedParam() { return mModeLearned; }
    // A register operation of a group whose register has no name yet.
    void registerOperationDone(const CEMemLearnRequest&, const CEMemReg&) { ++mNamingRequests; }
    uint32_t getNamingRequestCount() const { return mNamingRequests; }
    // After a command: under the command mutex the master's own level
    // refreshes its status and that of every level group (counted).
    void refreshRegisterStatus();
    void refreshRegisterEntry(const CEMemReg& reg, bool) { mRefreshedEntries.push_back(reg.mRegister); }
    uint32_t getStatusRefreshCount() const { return mStatusRefreshes; }
    const std::vector<uint16_t>& getRefreshedEntries() const { return mRefreshedEntries; }
    void clearRefreshedEntries() { mRefreshedEntries.clear(); }

    // ---- what the levels ask of their master ----
    // The start IDs of the level commands that finished: a small sorted
    // set, looked up under "EMEMStartIDMutex<suite>" and emptied at the end
    // of every field. Full: the ID is refused (false).
    CMutex& getStartIDMutex() { return mStartIDMutex; }
    bool addStartID(uint32_t id);
    void clearStartIDs();
    // Under the start-ID mutex, held just for the look-up.
    bool isStartIDListed(uint32_t id);
    CParamState& getDiskLoad() { return mDiskLoad; }
    // kPIDStopNextKF of the master's own level.
    CParamBool2& getStopNextKF();
    // Whether the register changed since its file was last saved (the
    // E-MEM kind, and the eDPM kind), as the master's own level marks it;
    // the answer clears the flag. The file job asks with message
    // operations 10 and 11.
    bool takeRegisterUnsaved(const CEMemReg& reg);
    bool takeDpmRegisterUnsaved(const CEMemReg& reg);
    // Offers the enables to every sublevel assigned to this suite, in list
    // order (each that belongs to a level passes them to its level's
    // current operation), every call timed; -1 when any answered
    // non-zero, else 0.
    int32_t checkRegisteredSublevels(CSublevelEnables& enables);
    // The first sublevel assigned to this suite of the type whose instance
    // matches in its low 16 bits; none.
    CEMemSublevel* findSublevel(int type, uint32_t instance) const;
    // A panel's change of a sublevel's enable parameter: the sublevel takes
    // the enable again and every panel's command status of the master reads
    // OK. Under "EMEMCmdMutex", as recalls and file loads walk the same
    // sublevels under it.
    void applySublevelEnable(int type, uint16_t instance, bool enabled);
    // ---- what the enables tell the master ----
    CMutex& enablesCommandMutex() override { return mCmdMutex; }
    // A level switched in or out: the level's enable is the entry itself;
    // the master's empty-register set is merged again (under "EMEMCmdMutex":
    // the recall task and file loads rebuild the same set) and every
    // panel's command status of the master reads OK again; neither while a
    // recall takes the enables back.
    void levelEnableChanged(uint32_t level, bool enabled) override;
    // The master level's recall: with auto recall on, every level that
    // takes part now takes the enable stored in the register (a level
    // switched out stays out), then the sublevels of the enabled levels
    // take theirs; one status refresh at the end.
    void recallLevelEnables(const CEMemReg& reg);
    // Each level the master enables recalls its sublevel definitions (its
    // mapped sublevels) for the register, each recall one measurement of
    // the statistic.
    void recallSublevelDefinitions(const CEMemReg& reg, CStopwatchStats& recalls);
    // A learn that asks for the level settings: with auto recall on, the
    // level enables learn into its register; unless it is an attach (code
    // 1), the sublevel enables of the enabled levels do too.
    void learnLevelEnables(const CEMemLearnRequest& request);
    // The master's current register follows the level's (not for 5 and 30).
    void onlyEnabledLevel(uint32_t level) override;
    void setEnablesRefreshEnabled(bool on) override;
    void refreshEnablesStatus() override;
    bool isEnablesRegisterLocked(uint32_t reg) override;
    void sublevelEnableChanged(int type, uint16_t instance, bool enabled) override
    {
        applySublevelEnable(type, instance, enabled);
    }
    uint32_t getLevelEnableChangeCount() const { return mLevelEnableChanges.load(std::memory_order_relaxed); }
    // Wakes the recall task (counted).
    void wakeRecallTask();
    uint32_t getRecallWakeCount() const { return mRecallWakes.load(std::memory_order_relaxed); }
    // The timeline update after a level's recall; counted.
    void updateTimeline() { ++mTimelineUpdates; }
    uint32_t getTimelineUpdateCount() const { return mTimelineUpdates; }
    // The suite's "Sublevel Enables": the enable entry of every sublevel
    // pair of the suite. Entries are made by their owners.
    CMasterSublevelEnables& getSublevelEnableSet() { return *mSublevelEnableSet; }
    CSublevelEnableEntry* getEnableParam(int type, uint16_t instance) const;
    // The set's entry of the pair (none: nothing), then the refresh of the
    // levels' displays.
    void setSublevelEnable(int type, uint16_t instance, bool enabled);
    // The levels' displays refresh; counted until the levels show more than
    // their parameters.
    // Counted from the threads that post action 15 and from the field task.
    void refreshLevels() { mLevelRefreshes.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getLevelRefreshCount() const { return mLevelRefreshes.load(std::memory_order_relaxed); }

    // ---- the level commands' services ----
    // The start counter: raised only by the level commands (under the
    // command mutex); never 0.
    uint32_t newStartID()
    {
        uint32_t id = mStartCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        if (id == 0) id = mStartCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }
    // The register map: with the flag, the eDPM levels (5 and 30) go
    // through their "VexaMode_eDPM_" parameter; the register-map mode of the
    // other levels is always off.
    bool isMappedLevel(uint32_t level, bool flag) const { return flag && (level == 5 || level == 30); }
    // The same; for a level other than 5 and 30 the register would also
    // have to be learned in register-map mode, which is never on.
    bool isMappedLevelRegister(uint32_t level, const CEMemReg& reg, bool flag) const;
    // The mapped register: the map parameter's current value (at a
    // register: its value stored for it); 1023 for a level without one.
    uint32_t getMappedRegister(uint32_t level) const;
    uint32_t getMappedRegisterAt(uint32_t level, const CEMemReg& reg) const;
    CRegParamLevelTemplate<uint16_t>* getRegisterMap(uint32_t level);
    // The register locks of every level group and of the master's own
    // level (counted).
    void refreshRegisterLocks();
    // The status refresh (or only the lock refresh) of every level group in
    // registration order; the master's own level runs it after its own.
    void refreshGroupsOfLevels(bool locksOnly);
    uint32_t getLockRefreshCount() const { return mLockRefreshes; }
    // A file of the suite changed: the resource manager, when there is one.
    struct FileChange {
        uint32_t mType;
        uint32_t mVariant;
        uint32_t mNumber;
    };
    void notifyFileChanged(uint32_t fileType, uint32_t number);
    const std::vector<FileChange>& getFileChanges() const { return mFileChanges; }
    uint32_t getSuite() const { return mSuite; }

    // ---- registry of level groups and sublevels ----
    // The level groups (level bases) of this master in registration order.
    // The master's own level part is ignored; a group listed already stays
    // once ("CFrFeatureMasterEMem::registerGroupOfLevels(): duplicate group
    // pointer!"). The answer is the master, which an M/E group takes as its
    // own at suite assignment.
    CFrFeatureMasterEMem* registerGroupOfLevels(CEMemLevelBase* group);
    void unregisterGroupOfLevels(CEMemLevelBase* group);
    bool hasGroupOfLevels(const CEMemLevelBase* group) const;
    std::vector<CEMemLevelBase*> getGroupsOfLevels() const;
    // "EMEMSublevelsMutex": the program's sublevel map and unassigned list,
    // and the changes of every master's assigned list; taken after a
    // command mutex, never before one.
    static CMutex& sublevelsMutex();
    // The registered sublevels that belong to no master, in arrival order.
    static std::vector<CEMemSublevel*> unassignedSublevels();
    // The suite's assigned sublevels in list order.
    std::vector<CEMemSublevel*> assignedSublevels() const;
    // Moves the registered sublevel of the identifier from the unassigned
    // list into this master (ordered), or back; failures are told on the
    // console and change nothing.
    void assignSublevel(uint32_t sublevelDID);
    void releaseSublevel(uint32_t sublevelDID);
    // Every assigned sublevel's field work (in list order): one that is
    // enabled and held by a level applies that level's pending operation.
    void notifyRegisteredSublevels();
    // Level-interface slot 32: every assigned sublevel that belongs to a
    // level is queried with the enables; -1 when any answered non-zero.
    int32_t queryRegisteredSublevels(CSublevelEnables& enables);
    // A panel puts a sublevel into a level (a kDIDDefEMemLevels identifier:
    // level bits 16-22, type 8-15, instance 1-7, suite 23); always true.
    bool defineSublevel(uint32_t definableDID, bool onlyIfElsewhere, uint32_t value, uint32_t meNumber);
    void moveSublevel(uint32_t level, int type, uint32_t instance, bool onlyIfElsewhere, uint32_t value,
                      uint32_t meNumber);
    // The primary and secondary level of M/E m (1 to 5; 6 the eDPM)
    // reconcile their sublevels with their status lists.
    void dropSublevelFromLevels(uint32_t meNumber);
    // Every level the status object enables is offered the assigned
    // sublevels that may join a level (the eDPM kind); then the levels
    // rebuild their empty-register sets.
    void applyLevelEnables(CSublevelEnables& status);
    // Level-interface slot 18: an invalid register (other than 0 to 999 and
    // 1001) counts as locked, with "CFrFeatureMasterEMem::isRegLocked(reg):
    // specified register is invalid!"; otherwise "Reg_Locked" or the
    // master level's own test.
    bool isRegLocked(uint32_t reg) const;
    CStopwatchStats& getSublevelStopwatch() { return mSublevelStopwatch; }
    CStopwatchStats& getDropStopwatch() { return mDropStopwatch; }

    // ---- sequence queries ----
    // Slot 19: the time of the master level's master timeline.
    float getMasterTime() const;
    // Slot 22: the master's sequence reset, then the master level's all stop
    // (every enabled level's sequence back to idle).
    void allStop();
    // "Disolve_Rate" stored for the register, in seconds and in fields
    // (rounded half away from zero; signed and saturated, NaN counts as 0).
    float dissolveSeconds(const CEMemReg& reg) const;
    int32_t dissolveFields(const CEMemReg& reg) const;
    // "Efx_Disolve_On" stored for the register, or the forced dissolve.
    bool dissolveOn(const CEMemReg& reg) const;
    void setForcedDissolve(bool on) { mForcedDissolve.store(on, std::memory_order_relaxed); }
    bool isForcedDissolve() const { return mForcedDissolve.load(std::memory_order_relaxed); }
    // The master's current register follows the level's (counted as a
    // change); the eDPM levels (5 and 30) and identifiers outside 0 to 30
    // never move it.
    void showLevelRegister(uint32_t levelID);
    // The level a level base of this master is linked to: none for 32
    // (unassignable) and every other identifier outside 0 to 30.
    CEMemLevel* linkedLevel(uint32_t levelIndex) const;

    // ---- per-field work and command synchronisation ----
    // One field of the suite's E-MEM work (the field task, while the
    // resource manager holds "ResourceAssign Mutex"): the master and M/E
    // timelines advance, every level ticks, changed timelines reach their
    // sublevels, the sublevels apply what their levels posted, the levels
    // end their field, the start-ID set is emptied and the command wait
    // event is signalled. Never takes the command mutex; allocates nothing.
    void DoEMem();
    uint32_t getDoEMemCount() const { return mDoEMemCount.load(std::memory_order_acquire); }
    // Resets the command wait event, then waits for it (0xFFFFFFFF: without
    // limit); false, with "MasterEMem::waitForSync() timeout!", when the
    // wait fails (a timeout, or no event).
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
    bool waitForSync(uint32_t timeoutMs);
    // Post-and-wait: field after field until the level base's enabled
    // levels are done; false, at once, when a wait fails or the master is
    // going. On the field task, whose field routine alone sets the event,
    // it says so and returns false without waiting. A deadline (ms) other
    // than kWaitForever ends the wait with false once it has passed.
    bool postAndWait(CEMemLevelBase& level, uint32_t deadlineMs = kWaitForever);
    // The calling thread is the field task's (the task marks its thread).
    static void markFieldTaskThread(bool isFieldTask);
    static bool isFieldTaskThread();
    // The switcher's fully-operational answer that ends a pending disk load
    // (the resource manager's; operational without one). Tests set their
    // own; null restores the default.
    using OperationalQuery = bool (*)();
    void setOperationalQuery(OperationalQuery query) { mOperationalQuery = query; }
    // Slots 12 to 16 of the master's level interface: run effect (an
    // effect already running is stopped and the command returns at once),
    // rewind effect, stop (does not wait), cancel sequence, cancel effects
    // dissolve, each over the levels the master's enables enable.
    void runMasterEffect(uint32_t arg);
    void rewindMasterEffect(uint32_t arg);
    void stopMasterEffect();
    void cancelMasterSequence();
    void cancelMasterEffectsDissolve();
    // Slot 27 of the master level: some level it enables runs an effect.
    bool isMasterEffectRunning() const;
    // The run direction of the last run effect (the status record's
    // at-end answer).
    bool getMasterRunDirection() const { return mRunDirection; }
    // The level array from the level map (null for an identifier without a
    // level).
    void fillLevelArray();
    // Under the command mutex: every level's definition refresh, then
    // every assigned sublevel's definition update and its report to the
    // definable-sublevel state, then the levels' displays.
    void refreshSublevelDefinitions();
    // The suite's level groups changed: every assigned sublevel asks its
    // level again and moves to it, then the definitions are refreshed.
    void placeSublevelsAgain();
    // Only association states changed: each assigned sublevel reads its own.
    void refreshAssociationStates();
    // The walk over the assigned sublevels, in list order, that reports
    // each to the definable-sublevel state.
    void reportSublevelsToDefinable();
    // The start IDs listed now (tests and the test pages).
    size_t getStartIDCount();
    // The M/E group list walked under its own lock, so that a group that
    // goes waits for the walk and is never met freed.
    template <typename Visit>
    static void forEachMEGroup(Visit&& visit)
    {
        CSyncGuard guard(groupListLock(), INFINITE);
        for (CEMemTimelineLevel* group : groupListUnlocked()) visit(*group);
    }
    static CMutex& groupListLock();
    static const std::vector<CEMemTimelineLevel*>& groupListUnlocked();

    // ---- register files and the names list ----
    // The register files of the file register (gRegisterTarget) under the
    // document's root: kind 0 the E-MEM file ("MasterEmemLevel", "MEL"),
    // kind 2 the eDPM file ("MED"). A save answers false when the section
    // could not be added (the caller then keeps the old file).
    bool saveEMemFile(CNVXmlNodeRef root);
    bool saveEdpmFile(CNVXmlNodeRef root);
    // A root that is not the kind's ("Emem", "Edpm") is refused with one
    // "FileOps Error: " line before anything changes; false then and when
    // memory is short.
    bool loadEMemFile(CNVXmlNodeRef root);
    bool loadEdpmFile(CNVXmlNodeRef root);
    bool saveRegisterXml(CNVXmlNodeRef section, int kind);
    // The loader; false only when memory is short.
    bool loadRegisterXml(CNVXmlNodeRef section, int kind);
    void saveMasterHeader(CNVXmlNodeRef section);
    // The header loads take an index of the section's children by "name".
    void loadMasterHeader(const CNVChildIndex& section, const CEMemReg& reg);
    void loadEnableHeaders(const CNVChildIndex& section);
    void saveEdpmHeader(CNVXmlNodeRef section, const CEMemReg& reg);
    void loadEdpmHeader(const CNVChildIndex& section, const CEMemReg& reg);
    // True while a file load of the kind fills the register; 1023 never.
    bool isRegisterLoading(const CEMemReg& reg, int kind) const;
    // The identifier text of an "EmemSublevel" element: upper-cased, a
    // leading "0X" skipped, more than eight digits give 0, a character
    // that is no hex digit counts as 0.
    static uint32_t parseSublevelIdText(std::string_view text);
    // The device identifier of this suite's sublevel that a file names
    // (aux identifiers remade for the second suite); kDIDNoneValue.
    uint32_t findSublevelDID(uint32_t id) const;
    // Whether this suite owns the external DPM: the facade's E-DPM M/E
    // group is of this suite; without a resource manager the first suite.
    // The file code and the messages ask this one question.
    bool ownsEdpm() const;
    // The level names as a configuration object: the list
    // "EmemLevelNamesList" with each level's changed name and mnemonic.
    CNVXmlNodeRef saveLevelNames(CNVXmlNodeRef node);
    CNVXmlNodeRef loadLevelNames(CNVXmlNodeRef node);
    // The ID text of the master's section (its logical identifier).
    std::string getXmlIdText() const;

    // ---- messages, events and master commands ----
    // The master's E-MEM event entry (panel scheduler): the source's
    // command status is 19 for the whole event, under "EMEMCmdMutex".
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    // The register names list edit: false for a list other than 23.
    bool setList(CListObj* list, CListChange* listData) override;
    // kPIDEMemCmdStatus of the master level, per control point.
    CEMemCmdStatus& getCmdStatus();
    // The master's level commands. recall answers 5 for 1023, 24 when the
    // recall gate is closed with auto-recall on, 8 for an empty register,
    // else 0; it waits until the field work applied it.
    void learnRegister(const CEMemReg& reg, bool dissolveOn, float dissolveRate);
    uint32_t recallRegister(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                            uint32_t cause);
    // Clears first to last (wrapping past 999 to 0 when last < first) in
    // the enabled levels (every level with all), the eDPM maps, the level
    // storage and the names; a register outside 0 to 999 clears only itself.
    void clearRegisters(uint32_t first, uint32_t last, bool all);
    // The names of the same range: an empty register's name and comment.
    void clearNameInfo(uint32_t first, uint32_t last);
    // Slot 40: a learn with the level settings names the register "E%03d".
    void applyNamesOp(const CEMemLearnRequest& op, const CEMemReg& reg);
    // Slot 71: the level-set operation; with flag 1 the register's name
    // item is marked changed and the list counts a change.
    void registerSetOp(const CEMemReg& reg, uint32_t flag);
    // The register operations (register-operations slots 1 to 4).
    void regOpRecallFromRequest(const CEMemRecallRequest& request);
    void regOpLearn(const CEMemLearnRequest& request);
    void regOpRecall(const CEMemReg& reg);
    void regOpCopy(const CEMemReg& from, const CEMemReg& to);
    // Level slot 20 of the master: 1023 (and anything that holds no
    // values) is empty.
    bool isMasterRegisterEmpty(const CEMemReg& reg) const;
    // The register's stored name is not empty (none for 1023).
    bool hasRegisterName(uint32_t reg) const;
    // An M/E's second level off (its secondary level enable follows the
    // primary's again) or on (split: each level is switched on its own).
    // Nothing for an index outside 0 to 4.
    void pairSecondLevel(uint32_t meIndex, bool paired);
    // The trace points of the last recall ("Recall start", "Recall wait",
    // "Recall end  ").
    const std::vector<const char*>& getRecallTrace() const { return mRecallTrace; }
    // The further level commands, each over the levels the master's enables
    // enable (MasterEMemCommands.cpp). A register that holds no values
    // (1023) changes nothing.
    // Slots 2 and 3: the current state into the register, and back.
    void putRegister(const CEMemReg& reg);
    void getRegister(const CEMemReg& reg);
    // Slot 5: holds the sender until the field work has cleared it.
    void clearWorkingBuffer(int32_t mode);
    // Slots 7 and 8: the master's own link ("Seq_Next_Register" and
    // "Seq_Delay" of the register), then the levels'; no hold.
    void addLink(const CEMemReg& reg, const CEMemReg& next, float delay);
    void removeLink(const CEMemReg& reg);
    // Slot 10: no link from first to last (wrapping past 999 to 0 when last
    // < first); the current register's link is read again.
    void clearRegisterSequence(uint32_t first, uint32_t last);
    // Slot 11: the levels lock (states 1 and 3) or unlock the registers
    // first to last, and "Reg_Locked" of the master's current register
    // follows; false for a register that holds no values.
    bool registerLock(const CEMemReg& first, const CEMemReg& last, int32_t state, uint32_t source);
    // Slot 82: every level but the eDPM two (5 and 30).
    static bool isLevelKindAccepted(uint32_t levelID) { return levelID != 5 && levelID != 30; }

    // ---- console test pages ----
    // "Master EMem Tests" until "x" (true); false when the console fails.
    bool runFeatureTests(CConsoleIO& console) override;
    // " Reg:<r> Kfs:<keyframes> Time Cursor: <cursor>".
    std::string masterRegisterLine(uint32_t reg) const;
    // " EffDis:On:|Off:<rate> portal[<current dissolve rate>]".
    std::string masterDissolveLine() const;

private:
    static std::atomic<CFrFeatureMasterEMem*>* gMasters();
    void buildLevels(const CFrameID& fid);
    void buildSublevelEnables();
    void buildRegisterMaps();
    void buildNames();
    void registerMasterParams();
    void unregisterMasterParams();
    uint32_t processCustomAction(CFrameMsg& msg);

    std::atomic<uint32_t> mSeqStatusPublishes{0};
    std::atomic<bool> mForcedDissolve{false};
    std::atomic<bool> mEffectRun{false};
    CEMemLevelStatus mLastStatus;
    std::map<uint32_t, CEMemLevel*> mLevels;
    // mLevels' levels in its order, for the walks of every field; made
    // again wherever the map changes (listLevels).
    std::vector<CEMemLevel*> mLevelList;
    void listLevels();
    uint32_t mSuite;
    std::unique_ptr<CMasterLevelEnables> mMasterStatus;
    std::atomic<uint32_t> mLevelEnableChanges{0};
    bool mEnablesRefreshOn = true;
    // Set while a recall takes the enables back (under the command mutex).
    bool mRecallingEnables = false;
    CMutex mMutex;
    CMutex mCmdMutex;
    CEvent mCmdWaitEvent;
    // Set first by the destructor: a command still waiting gives up.
    std::atomic<bool> mGoing{false};
    uint32_t mNamingRequests = 0;
    uint32_t mStatusRefreshes = 0;
    std::vector<uint16_t> mRefreshedEntries;
    CMutex mStartIDMutex;
    static constexpr size_t kStartIDCapacity = 64;
    uint32_t mStartIDs[kStartIDCapacity] = {};
    size_t mStartIDCount = 0;
    CParamState mDiskLoad;
    std::atomic<uint32_t> mRecallWakes{0};
    uint32_t mTimelineUpdates = 0;
    std::atomic<uint32_t> mStartCounter{0};
    CRegParamLevelTemplate<uint16_t> mEdpmMapPri{0, false, kRegNone, 0, 65535, "VexaMode_eDPM_Pri"};
    CRegParamLevelTemplate<uint16_t> mEdpmMapSec{0, false, kRegNone, 0, 65535, "VexaMode_eDPM_Sec"};
    uint32_t mLockRefreshes = 0;
    std::vector<FileChange> mFileChanges;
    std::unique_ptr<CMasterSublevelEnables> mSublevelEnableSet;
    std::atomic<uint32_t> mLevelRefreshes{0};

    std::atomic<bool> mReady{true};
    std::atomic<uint32_t> mFileRegisters[2] = {{kRegNone}, {kRegNone}};
    CParamBool2 mAutoRecall;
    std::bitset<kNameCount> mEmptyBits;
    std::bitset<kNameCount> mEdpmBits;
    CRegParamLevelState mModeLearned;
    CRegUShortArrayParam mSeqNextRegister;
    CRegFloatArrayParam mSeqDelay;
    CRegParamLevelTemplate<bool> mEfxDissolveOn;
    CRegFloatArrayParam mDissolveRate;
    CParamFloat mEffDisRateDefault;
    CRegParamLevelTemplate<std::string> mCurRegName;
    CRegParamLevelTemplate<std::string> mRegComment;
    CMutex mNamesMutex;
    CKeyedListObj mNames;
    std::array<CListItemEMEMNames*, kNameCount> mNameItems{};
    CRegParamCurRegBool mRegLocked;
    CParamBool2 mIndependentRun;
    CParamBool2 mRegDiff;
    CParamBool2 mAutoRun;
    CEMemSeqResetOnlyOwner mMasterSeqOwner;
    CEMemSeqStateMachine mMasterSeq{&mMasterSeqOwner, CEMemSeqStateMachine::kMasterLevel};
    CEMemSeqRequest mSeqRequest;
    CMasterTimeline mTimeline;
    CMasterRegHeader mDefaultHeader;
    CMasterRegHeader mSecondHeader;
    CMasterRegHeader mMEHeaders[5];
    CMasterRegHeader mLastHeader;
    bool mHeaderFailure = false;
    std::unique_ptr<CDefEMemSublevelsStateMachine> mDefinable;
    std::vector<std::unique_ptr<CMasterEMemLevel>> mOwnedLevels;
    std::vector<std::unique_ptr<CLevelEnableParam>> mLevelEnableParams;
    std::vector<std::unique_ptr<CSublevelEnableParam>> mSublevelEnableParams;
    std::map<uint32_t, std::unique_ptr<CRegUShortArrayParam>> mRegisterMaps;
    std::array<CEMemLevel*, kLevelCount> mLevelArray{};
    std::unique_ptr<CEMemTimelineLevel> mMasterLevel;
    std::atomic<uint32_t> mRecallWalks{0};
    std::atomic<bool> mRecallStopped{false};  // set by the task's end
    friend class CEMemRecallTask;
    std::unique_ptr<CEMemRecallTask> mRecallTask;

    // registry state
    // The level groups; changed and walked under their own mutex (the
    // field work walks them).
    mutable CMutex mGroupsMutex{false, nullptr};
    std::vector<CEMemLevelBase*> mGroups;
    // The sublevels assigned to this suite, in list order; changed under
    // the command mutex and "EMEMSublevelsMutex".
    std::vector<CEMemSublevel*> mAssignedSublevels;
    CStopwatchStats mSublevelStopwatch;
    CStopwatchStats mDropStopwatch;
    // Every assigned sublevel back to the unassigned list and every group
    // without its master, when the master goes.
    void releaseRegistry();

    // per-field state
    std::atomic<uint32_t> mDoEMemCount{0};
    OperationalQuery mOperationalQuery = nullptr;
    bool mRunDirection = true;
    bool isSwitcherOperational() const;
    void completeOnEnabledLevels();
    // The sublevels' field work (sublevel operation 5 over the assigned
    // list).
    void notifySublevelsOfField();

    // file state
    // Walks of the file pass over the sublevels and levels.
    template <typename Visit>
    void forEachFileSublevel(Visit&& visit);
    // The same over the identifiers that pick(did) takes.
    template <typename Pick, typename Visit>
    void forEachFileSublevel(Pick&& pick, Visit&& visit);
    template <typename Visit>
    void forEachFileLevel(Visit&& visit);
    void loadSublevelElements(int kind, const CEMemReg& reg);
    void updateNameItem(const CEMemReg& reg);
    std::string mLoadedName;
    std::string mLoadedComment;

    // message state
    uint32_t processFileOp(CFrameMsg& msg);
    // The master's register parameters, then the register maps (of the
    // levels in the master's enables only, when asked) and the eDPM two.
    template <typename Op>
    void forEachRegParam(Op&& op, bool enabledMapsOnly);
    void markRegisterUsed(const CEMemReg& reg);
    void commandPrologue();
    void commandEpilogue();
    uint32_t mMarker = 0;
    std::vector<const char*> mRecallTrace;

    // test page state
    // The level list of the master page; false when the console fails.
    bool runLevelListPage(CConsoleIO& console);
    std::string levelListText() const;
    void printAllLevels(CConsoleIO& console);
};

// The assignment (release) of a sublevel to (from) suite index 0 or 1,
// posted to that suite's master E-MEM; the result of the delivery.
uint32_t postSuiteAssign(const CDeviceID& sublevel, uint32_t suite);
uint32_t postSuiteRelease(const CDeviceID& sublevel, uint32_t suite);
