// What an E-MEM sublevel sees of the E-MEM level it belongs to: the level
// with its sublevel list and the answers the sublevel asks for, the
// sublevel-enables map, and the definable-sublevel state to which the
// sublevels report.
//
// These are the level layer's objects as far as the sublevels use them
// today. The level's sequencing, its registers' recall and its XML come with
// the master E-MEM's levels; until then the values the sublevel reads (the
// current register, the locks, busy, the command in hand, the sequence
// state) are set by the level's owner.
#pragma once

#include <cstdio>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <atomic>
#include <thread>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemGroupMemberIface.h"
#include "emem/EMemLevelOps.h"
#include "emem/EMemLevelParams.h"
#include "emem/EMemLevelMappedSublevels.h"
#include "emem/EMemLevelStatus.h"
#include "emem/ProjectedTimeline.h"
#include "emem/EMemSeqStateMachine.h"
#include "emem/EMemNotifyParam.h"
#include "emem/EMemReg.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Stopwatch.h"

class CConsoleIO;
class CEMemSublevel;
class CFrFeatureMasterEMem;
class CKeyedListObj;
class CpiEventData;
class ObjMap;

// Level identifiers 0 to 30; 32 and 33 stand for none.
constexpr uint32_t kEMemLevelNone = 32;
constexpr uint32_t kEMemLevelCount = 31;

// The level's name ("ME1 Pri" ... "eDPM Sec"); "None" for every other
// identifier.
const char* getLevelName(uint32_t level);
// n 1 to 5: the level is M/E n's primary (n - 1) or secondary (24 + n)
// level; n 6: true; other n: false.
bool isLevelOfME(uint32_t level, int n);

// One row of the level table: name, mnemonic, and whether the two are fixed
// (read-only). Rows 0 to 32; any other index reads row 31 ("LevelNone").
struct CEMemLevelRow {
    const char* mName;
    const char* mMnemonic;
    bool mFixed;
};
const CEMemLevelRow& getLevelRow(uint32_t index);
// The M/E of the level: 0 to 4 for levels 0 to 4 and 25 to 29, 10 for the
// eDPM levels 5 and 30, -1 for the others.
int32_t getLevelMEIndex(uint32_t index);

// What an enables map asks of its entries.
class CEnableEntry {
public:
    // Sets the entry and tells whoever it reports to; the entry.
    virtual CEnableEntry* setEnable(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Sets the entry and tells nobody.
    virtual void setEnableQuiet(bool enabled) = 0;

protected:
    CEnableEntry() = default;
    ~CEnableEntry() = default;
};

// A plain enable: one flag that tells nobody (a level's entry for itself
// in its own map).
class CEnableFlag : public CEnableEntry {
public:
    explicit CEnableFlag(bool enabled) : mEnabled(enabled) {}
    CEnableEntry* setEnable(bool enabled) override
    {
        mEnabled = enabled;
        return this;
    }
    bool isEnabled() const override { return mEnabled; }
    void setEnableQuiet(bool enabled) override { mEnabled = enabled; }

private:
    // Walks on other threads read it.
    std::atomic<bool> mEnabled;
};

// An enable entry: a bool register parameter, so that the flag is learned
// and recalled per register.
class CSublevelEnableEntry : public CRegParamTemplateB<bool>, public CEnableEntry {
public:
    using CRegParamTemplateB<bool>::CRegParamTemplateB;

    CEnableEntry* setEnable(bool enabled) override
    {
        set(enabled);
        return this;
    }
    bool isEnabled() const override { return get(); }
    void setEnableQuiet(bool enabled) override { set(enabled); }
};

// A map of enable entries by key: (sublevel type, instance) in a level's
// sublevel-enables map, the level identifier in the master's map of enabled
// levels. Entries live as long as the map.
//
// The set operations run under the map's mutex, so a set from another
// thread waits for a walk in hand and is then applied. A set that an
// entry's own hook makes on the walking thread is refused: it would walk
// the map it is in the middle of.
class CSublevelEnables {
public:
    using EntryRef = std::shared_ptr<CEnableEntry>;
    using Entry = std::pair<uint32_t, EntryRef>;
    // The keys and entries of one moment, in key order. It holds the
    // entries, so they stay valid when they are removed meanwhile; the map
    // hands every walk the same one until an entry comes or goes.
    class Snapshot {
    public:
        explicit Snapshot(std::shared_ptr<const std::vector<Entry>> entries) : mEntries(std::move(entries)) {}
        std::vector<Entry>::const_iterator begin() const { return mEntries->begin(); }
        std::vector<Entry>::const_iterator end() const { return mEntries->end(); }
        size_t size() const { return mEntries->size(); }
        bool empty() const { return mEntries->empty(); }
        const Entry& operator[](size_t i) const { return (*mEntries)[i]; }

    private:
        std::shared_ptr<const std::vector<Entry>> mEntries;
    };

    // A walk's place in one moment's keys and entries (begin's snapshot);
    // the end position is the one past the last entry.
    class Position {
    public:
        Position() = default;
        explicit Position(std::shared_ptr<const std::vector<Entry>> entries) : mEntries(std::move(entries)) {}
        const Entry& operator*() const { return (*mEntries)[mIndex]; }
        const Entry* operator->() const { return &(*mEntries)[mIndex]; }
        Position& operator++()
        {
            ++mIndex;
            return *this;
        }
        bool operator==(const Position& other) const
        {
            return atEnd() == other.atEnd() && (atEnd() || mIndex == other.mIndex);
        }
        bool operator!=(const Position& other) const { return !(*this == other); }

    private:
        bool atEnd() const { return mEntries == nullptr || mIndex >= mEntries->size(); }
        std::shared_ptr<const std::vector<Entry>> mEntries;
        size_t mIndex = 0;
    };

    static uint32_t key(int type, uint16_t instance) { return uint32_t(type & 0xffff) << 16 | instance; }

    // Unnamed: a private mutex.
    CSublevelEnables();
    // Under "EnablesMutex<map name>S<suite>": named objects are shared, so
    // each map takes a name of its own.
    CSublevelEnables(const std::string& mapName, uint32_t suite);
    virtual ~CSublevelEnables();

    virtual uint32_t makeKey(uint32_t type, uint16_t instance) { return key(int(type), instance); }
    virtual uint32_t keyOf(uint32_t id) { return id; }
    virtual void setEnableQuietById(uint32_t id, bool value) { setEnableQuiet(keyOf(id), value); }
    virtual void setEnableQuiet(uint32_t key, bool value);
    virtual void setEnableById(uint32_t id, bool value) { setEnable(keyOf(id), value); }
    // The entry that was set; null for an absent key or a refused nested
    // set.
    virtual CEnableEntry* setEnable(uint32_t key, bool value);
    virtual void setAll(bool enabled);
    virtual void entryChanged(uint32_t id, bool value, bool fromRecall)
    {
        (void)fromRecall;
        keyEnableChanged(keyOf(id), value);
    }
    // Hooks for the maps that report their changes; nothing here.
    virtual void sublevelEnableChanged(uint32_t type, uint16_t instance, bool value)
    {
        (void)type;
        (void)instance;
        (void)value;
    }
    virtual void keyEnableChanged(uint32_t key, bool value)
    {
        (void)key;
        (void)value;
    }
    virtual void linkedEnableChanged(uint32_t id, bool value)
    {
        (void)id;
        (void)value;
    }
    virtual void linkEnables(uint32_t firstId, uint32_t secondId)
    {
        (void)firstId;
        (void)secondId;
    }
    virtual void unlinkEnable(uint32_t id) { (void)id; }

    // The key's parameter entry; made (disabled) when the key is new,
    // otherwise the existing one. A key that holds a plain entry keeps it,
    // and the answer is a detached parameter that reaches nothing.
    CSublevelEnableEntry& add(uint32_t key);
    // Puts an entry the caller owns under the key; a key already present
    // keeps its entry. Answers the key's entry.
    CEnableEntry& insert(uint32_t key, CEnableEntry& entry);
    // Takes the key's entry out of the map; null when absent. An entry the
    // caller inserted stays the caller's.
    EntryRef remove(uint32_t key);
    std::vector<uint32_t> keys() const;
    // The parameter entries in key order, under one take of the mutex.
    std::vector<CSublevelEnableEntry*> params() const;
    // Keys and entries in key order, under one take of the mutex: a walk
    // asks the snapshot, whose entries stay valid when they are removed
    // meanwhile.
    Snapshot entries() const;
    // A walk from the first key: it starts once a pending add or remove is
    // done, and keeps what it started with.
    Position begin() const { return Position(takeSnapshot()); }
    Position end() const { return Position(); }
    // The key's entry as a parameter; null when absent or plain.
    CSublevelEnableEntry* find(uint32_t key) const;
    // The key's entry, of any kind; null when absent.
    CEnableEntry* findEntry(uint32_t key) const;
    void set(uint32_t key, bool enabled) { setEnable(key, enabled); }
    void clearAll() { setAll(false); }
    // Some entry is disabled; false for an empty map.
    bool anyDisabled() const;
    bool isAnyDisabled() const { return anyDisabled(); }
    // Some entry under another key is enabled.
    bool anyOtherEnabled(uint32_t key) const;
    // false for a key without entry.
    bool isEnabled(uint32_t key) const;
    void eraseAll();
    // Change notification: nothing to notify yet.
    void changed() {}
    // The level indices whose timelines are delegated to the group (the
    // master's map of enabled levels).
    void setDelegated(uint32_t levelIndex, bool delegated);
    bool isDelegated(uint32_t levelIndex) const;

    CSublevelEnables(const CSublevelEnables&) = delete;
    CSublevelEnables& operator=(const CSublevelEnables&) = delete;

protected:
    CMutex& enablesMutex() const { return mMutex; }

private:
    // Marks this thread as the one walking the set operations; false, and
    // nothing marked, when it is walking already. The caller holds the
    // mutex.
    bool enterSet();
    void leaveSet();
    std::shared_ptr<const std::vector<Entry>> takeSnapshot() const;

    // An entry, and the same entry as a parameter (null for a plain one).
    struct Slot {
        EntryRef mEntry;
        CSublevelEnableEntry* mParam = nullptr;
    };
    mutable CMutex mMutex;
    // Shared only so that entries the caller owns sit beside the map's own.
    std::map<uint32_t, Slot> mEntries;
    std::unique_ptr<CSublevelEnableEntry> mDetached;
    // The last snapshot handed out; dropped when an entry comes or goes.
    mutable std::shared_ptr<const std::vector<Entry>> mSnapshot;
    std::set<uint32_t> mDelegated;
    bool mBusy = false;
    std::thread::id mBusyThread;
};

// A sublevel pair's enable parameter in the master's "Sublevel Enables"
// (PID 5028, one flag per register): every register enables the sublevel
// until a panel says otherwise.
class CSublevelEnableParam : public CSublevelEnableEntry {
public:
    CSublevelEnableParam(int type, uint16_t instance, uint16_t pid, uint32_t flag, std::string name)
        : CSublevelEnableEntry(pid, false, true), mType(type), mInstance(instance), mFlag(flag)
    {
        mParamName = std::move(name);
        for (uint16_t r = 0; r < kRegCount; ++r) setRegisterValue(CEMemReg{r, 0}, true);
        setEnableQuiet(true);
    }
    int getType() const { return mType; }
    uint16_t getInstance() const { return mInstance; }
    uint32_t getFlag() const { return mFlag; }
    uint32_t getKey() const { return CSublevelEnables::key(mType, mInstance); }
    // Told (type, instance, value) after every panel set: the owner passes
    // the enable on to its sublevel. Installed once while the owner builds.
    using Handler = std::function<void(int, uint16_t, bool)>;
    void setChangeHandler(Handler handler) { mHandler = std::move(handler); }

    uint16_t setAbs(CPISetData* setData) override { return reported(CSublevelEnableEntry::setAbs(setData)); }
    uint16_t setRel(CPISetData* setData) override { return reported(CSublevelEnableEntry::setRel(setData)); }
    uint16_t setDetent(CPISetData* setData) override { return reported(CSublevelEnableEntry::setDetent(setData)); }
    uint16_t setToFactoryDefault(CPISetData* setData) override
    {
        return reported(CSublevelEnableEntry::setToFactoryDefault(setData));
    }
    uint16_t setToggle(CPISetData* setData) override { return reported(CSublevelEnableEntry::setToggle(setData)); }
    CEnableEntry* setEnable(bool enabled) override
    {
        set(enabled);
        reported(0);
        return this;
    }
    void recallRegister(const CEMemReg& reg) override
    {
        CSublevelEnableEntry::recallRegister(reg);
        reported(0);
    }
    void swapCurrentWithUserDefault() override
    {
        CSublevelEnableEntry::swapCurrentWithUserDefault();
        reported(0);
    }

private:
    uint16_t reported(uint16_t result)
    {
        if (mHandler) mHandler(mType, mInstance, get());
        return result;
    }
    Handler mHandler;
    int mType;
    uint16_t mInstance;
    uint32_t mFlag;
};

// The master's definable-sublevel status objects ("MasterEMem", whose keys
// are level identifiers, and "Sublevel Enables"): an enable map that also
// records which sublevels are defined and which M/E levels pair.
class CDefEMemStatusObj : public CSublevelEnables {
public:
    using CSublevelEnables::CSublevelEnables;

    // The pair's enable parameter; none when the pair has no entry.
    // Type 255 stands for no sublevel: said on the console, nothing looked up.
    CSublevelEnableEntry* getEnableParam(int type, uint16_t instance) const
    {
        if (type == 255) {
            std::printf("getEnableParam() sublevelType out of range\n");
            return nullptr;
        }
        return find(key(type, instance));
    }
    // Marks (type, instance) as defined (or no longer defined).
    void markDefined(int type, uint16_t instance, bool defined)
    {
        CSyncGuard guard(enablesMutex(), INFINITE);
        if (defined) {
            mDefined.insert(key(type, instance));
        } else {
            mDefined.erase(key(type, instance));
        }
    }
    bool isDefined(int type, uint16_t instance) const
    {
        CSyncGuard guard(enablesMutex(), INFINITE);
        return mDefined.count(key(type, instance)) != 0;
    }
    // Pairs an M/E's primary level with its secondary level; made on the
    // start-up thread only. A primary paired again keeps its first partner.
    void pairLevels(uint32_t primary, uint32_t secondary)
    {
        if (secondaryOf(primary) == kEMemLevelNone) mPairs.emplace_back(primary, secondary);
    }
    // kEMemLevelNone for a level that is not a paired primary.
    uint32_t secondaryOf(uint32_t primary) const
    {
        for (const auto& pair : mPairs) {
            if (pair.first == primary) return pair.second;
        }
        return kEMemLevelNone;
    }
    const std::vector<std::pair<uint32_t, uint32_t>>& getPairs() const { return mPairs; }

private:
    std::set<uint32_t> mDefined;
    std::vector<std::pair<uint32_t, uint32_t>> mPairs;
};

// What the master E-MEM level sets while it recalls one of its registers:
// it collects the sublevels that a query reaches.
class CEMemSublevelCollector {
public:
    virtual ~CEMemSublevelCollector() = default;
    virtual uint32_t collect(CEMemSublevel& sublevel) = 0;
};

// The steps of a register clear: the master's clear runs the first five,
// the event handler the total around a whole clear-register event.
struct CEMemClearTimers {
    CStopwatch mClearEnablesTime;
    CStopwatch mClearLevelsTime;
    CStopwatch mClearLevelPostTime;
    CStopwatch mCleanUpTime;
    CStopwatch mClearResetTime;
    CStopwatch mClearRegTotalTime;
};

// The level's command base: the event-debug flag and the clear timings.
struct CEMemLevelCmdTimers : CEMemClearTimers {
    uint8_t mEventDebug = 0;
};

class CEMemLevel : public CFrFeatureBase, public CEMemGroupMemberIface {
public:
    // A level without a master or registry (suite 0, sub-index 1): its
    // parameters exist but are registered nowhere.
    explicit CEMemLevel(uint32_t levelID);
    // The master E-MEM's level: its parameters and its event object are
    // registered in the master's registry under the level's identifier
    // (kDIDEMemLevels: sub-index, level index, suite).
    CEMemLevel(CFrFeatureMasterEMem* master, uint32_t levelIndex, const CDeviceID& did, const CFrameID& fid,
               CDefEMemSublevelsStateMachine* definable, ObjMap* registry);
    // Its sublevels are left in no level; its parameters and event object
    // leave the registry.
    ~CEMemLevel() override;

    // ---- identity ----
    uint32_t getSuite() const { return mSuite; }
    int32_t getMEIndex() const { return mMEIndex; }
    CFrFeatureMasterEMem* getMaster() const { return mMaster; }
    // The master E-MEM level this level maps to, through its master; none
    // without a master or for a level number of 32 ("Unassignable").
    CEMemLevel* getMasterLevel() const;
    // The register-header node: "EmemLevel", id the identifier in hex.
    const char* getXmlNodeName() const { return "EmemLevel"; }
    const std::string& getXmlIdText() const { return mXmlIdText; }
    // 2 for the eDPM levels (5 and 30), 0 for the others.
    int getLevelKind() const { return mLevelID == 5 || mLevelID == 30 ? 2 : 0; }
    bool isLevelKind(int kind) const { return getLevelKind() == kind; }
    CMutex& getSublevelsMutex() { return mSublevelsMutex; }
    // The level's operation records and sequence state: the field task's
    // tick and a command's setting up of an operation each hold it, so a
    // command on a panel's thread never writes a record the tick is
    // rewriting. Never held while waiting for a field.
    CMutex& getOpsMutex() { return mOpsMutex; }
    CSublevelEnables& getLevelEnables() { return mLevelEnables; }
    // Whether the map enables this level's index.
    bool isEnabledIn(const CSublevelEnables& map) const { return map.isEnabled(mLevelID); }
    // The parameters in the order of their registration.
    const std::vector<CParam*>& getRegisteredParams() const { return mRegistered; }
    CEMemLevelCmdTimers& getCmdTimers() { return mCmdTimers; }

    // ---- status ----
    // The first empty user register from start in cyclic order over the
    // registers (1023 when none); start 1023 reads as 0, any other start
    // above 1003 as 999.
    uint16_t findNextEmpty(uint32_t start) const;
    // The search from the current register (0 when it is 1023).
    uint16_t getNextAvailable() const { return findNextEmpty(mCurRegNum.get()); }
    const CBitset<kRegCount>& getEmptyRegisters() const { return mEmptyRegs; }
    // The empty registers from the assigned and mapped sublevels, then the
    // next available register, the only-assigned flag and whether the
    // current register is valid.
    void refreshRegisterStatus();
    // The registers that map no sublevel to the level.
    CBitset<kRegCount>& getMappedEmptyRegisters() { return mMapped.getEmptyRegisters(); }

    // ---- events ----
    // Command status 19 while the handler runs under the master's command
    // mutex, then the memory limits and the handler's status.
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureBase::enjoyEvent;
    // The level event handler on the level's own commands; status starts
    // 0.
    virtual void handleLevelEvent(CpiEventData& eventData, int16_t& status);
    CEMemCmdStatus& getCmdStatus() { return mCmdStatus; }

    // kPIDTimelineDelegateGroup was set (by a panel or the program).
    virtual void timelineDelegateGroupChanged(bool delegated);
    uint32_t getDelegateGroupNotices() const { return mDelegateGroupNotices; }

    // ---- parameters ----
    CParamUInt16& getCurRegNum() { return mCurRegNum; }
    CParamUInt16& getNextAvailParam() { return mNextAvail; }
    CParamBool2& getCurRegValid() { return mCurRegValid; }
    CParamBool2& getOnlyAssigned() { return mOnlyAssigned; }
    CParamString& getNameParam() { return mLevelName; }
    CParamString& getMnemonicParam() { return mLevelMnemonic; }
    CRegParamCurRegString& getRegNameParam() { return mCurRegName; }
    CRegParamCurRegString& getRegCommentParam() { return mRegComment; }
    CParamState& getDiskLoad() { return mDiskLoad; }
    CRegParamLevelTemplate<uint16_t>& getSeqNextRegister() { return mSeqNextRegister; }
    CRegParamShadowFloat& getSeqDelay() { return mSeqDelay; }
    CRegParamLevelTemplate<bool>& getEfxDissolveOn() { return mEfxDissolveOn; }
    CRegParamShadowFloat& getDissolveRate() { return mDissolveRate; }
    CRegParamLevelTemplate<float>& getForcedDurScalerParam() { return mForcedDurScalerParam; }
    CParamBool2& getForcedDurationOn() { return mForcedDurationOn; }
    CRegParamCurRegBool& getRegisterLockParam() { return mRegisterLock; }
    CParamBool& getSequenceStateParam() { return mSequenceStateParam; }
    CParamBool& getEffDisState() { return mEffDisState; }
    CParamBool& getEffectRunState() { return mEffectRunState; }

    // ---- operations ----
    // The record a running command dispatches, and the one the field work
    // applies; null when none. The field task reads them while a command
    // sets them.
    CEMemLevelOpRecords& getOpRecords() { return mOps; }
    CEMemLevelOp* getCurrentOp() const { return mCurrentOp.load(std::memory_order_acquire); }
    void setCurrentOp(CEMemLevelOp* op) { mCurrentOp.store(op, std::memory_order_release); }
    CEMemLevelOp* getPendingOp() const { return mPendingOp.load(std::memory_order_acquire); }
    void setPendingOp(CEMemLevelOp* op)
    {
        // The count rises before an operation is posted and falls after one
        // is taken away: it never reads 0 while some level holds one.
        if (op != nullptr) sPendingOpLevels.fetch_add(1);
        if (mPendingOp.exchange(op) != nullptr) sPendingOpLevels.fetch_sub(1);
    }
    // Some level (of any master) holds a pending operation: the field's
    // walk over the assigned sublevels has nothing to apply without one.
    static bool anyPendingOp() { return sPendingOpLevels.load() != 0; }
    uint32_t getStartID() const { return mStartID.load(std::memory_order_relaxed); }
    void setStartID(uint32_t id) { mStartID.store(id, std::memory_order_relaxed); }
    CEMemSeqStateMachine& getSeqMachine() { return mSeqMachine; }
    // The assigned-sublevel list (27/1), registered as a list with the level.
    CKeyedListObj* getAssignedList() const { return &mAssignedList->getList(); }
    CKeyedListObj* getDefinableList() const { return &mStatusTable->getDefinableList().getList(); }

    // ---- sequence machine reads ----
    // Seconds as fields at the frame's field rate, rounded half away from
    // zero; saturates, and NaN counts as 0.
    static int32_t secondsToFields(float seconds);
    // "Disolve_Rate" of the register in fields.
    int32_t getDissolveFields(const CEMemReg& reg) const;
    // "Seq_Delay" of the current register in fields.
    int32_t getSequenceDelayFields() const;

    uint32_t getLevelID() const { return mLevelID; }

    // ---- field tick (the field task) ----
    // One step of the sequence machine and the operation it asks for; true
    // when a running effect paused at a keyframe.
    bool tick();
    // The end-of-field reset: retires the applied operation, drops a listed
    // start ID and leaves "Seq End Of Effect".
    void resetEndOfEffect();
    // A running effect stops at the time.
    void pause(float time);
    // The sublevel applies the pending operation of this field.
    void applyPendingOp(CEMemSublevel& sublevel);
    // The field work of the level's sublevels: each enabled one that is
    // not changing level applies the pending operation.
    void applyPendingToSublevels();
    // A command moves the cursor; the next tick recalls the current register
    // there.
    void setTimeCursor(float time, bool moved);
    bool isCursorMoved() const { return mCursorMoved.load(std::memory_order_relaxed); }
    // In "Seq Recall Reg": the sequence's next register is recalled (the
    // "EMemRecall" task).
    bool recallNextSequenceRegister(CSublevelEnables& enables);
    // kPIDSequenceState, kPIDEffDisState, kPIDEffectRunState (and the
    // current keyframe of an M/E or eDPM level); the argument is unused.
    void publishSequenceStatus(uint32_t unused = 0);
    // A sequence step is due: the next register is noted and the recall task
    // woken.
    void prepareSequenceRecall();
    // The master marks the register changed.
    void notifyRegisterChanged(const CEMemReg& reg);
    // False in the start phase (states 1 to 4).
    bool isOutsideStartPhase() const { return mSeqMachine.isOutsideStartDelays(); }
    static bool isMEOrEdpmLevel(uint32_t id) { return id <= 5 || (id >= 25 && id <= 30); }
    bool isMEOrEdpmLevel() const { return isMEOrEdpmLevel(mLevelID); }
    // The resource manager's switching field for the level (true without
    // one, as with no switching control every field switches).
    virtual bool isSwitchingField(bool invert) const;
    CLevelTimeline& getTimeline() { return mTimeline; }
    // The level as its sequence machine sees it.
    CEMemSeqOwner& getSeqOwner() { return mSeqOwner; }
    CLevelTimeline& getLevelTimeline() { return mTimeline; }
    // The level timeline anew: the current register's keyframes of every
    // enabled sublevel (none unless the register is 0-999 or 1001).
    void rebuildTimeline();
    // What a rebuild merges beside the sublevels: nothing for a plain level.
    virtual void mergeFurtherTimelines() {}
    // The register the sequence goes to next (set by the sequence commands).
    uint32_t getSequenceNextRegister() const { return mSequenceNext.load(std::memory_order_relaxed); }
    void setSequenceNextRegister(uint32_t reg) { mSequenceNext.store(reg, std::memory_order_relaxed); }
    // Set by the last recall command: the sequence dissolves.
    void setForcedDissolve(bool on) { mForcedDissolve = on; }
    // The sequence continues through "Seq_Next_Register".
    void setSequenceMode(bool on) { mSequenceMode = on; }
    // The sublevel applies the current operation (first form) when this
    // level is enabled in the enables; the operation's query, else 0.
    uint32_t dispatchCurrentOp(const CSublevelEnables& enables, CEMemSublevel& sublevel);

    // ---- services to the sublevels and the lock walks ----
    // The level table's name for 0 to 32, "None" above.
    static const char* levelName(uint32_t index);
    // M/E n (1 to 5) holds this level; 6: every level.
    bool isOnME(int n) const { return isLevelOfME(mLevelID, n); }
    bool isStopNextKf() const;
    // The scaler times a / b (nothing when b is 0 or the result is not a
    // number), stored for the current register, and kPIDForcedDurationOn.
    void scaleForcedDuration(float a, float b);
    void clearForcedDuration();
    // Locks (unlocks) the registers first to last, wrapping after 999 when
    // first > last, and reports each one.
    void setLockRange(uint32_t first, uint32_t last, bool lock);
    // The same for the registers that hold something, unreported.
    void setLockRangeOfUsed(uint32_t first, uint32_t last, bool lock);
    // Tier 0 the level, tier 1 the mapped sublevels (none yet).
    uint32_t deliver(CFrameMsg& msg) override;

    // ---- the sublevel registry beside register/remove ----
    // Out of the vector and, unless it is an eDPM sublevel, out of the
    // assigned list; an absent sublevel changes nothing.
    void unregisterSublevel(CEMemSublevel* sublevel);
    // Empties the vector and the assigned list, then reports.
    void releaseAllSublevels();
    // Every sublevel reports to the definable-sublevel state; the status
    // list is rebuilt.
    void reportSublevelStatus();
    // Releases the definable sublevels from the level (and their mapped
    // marks), then lets the others take the level again.
    void reconcileMappedSublevels();
    // Walks the status list: mapped pairs join the level, unmapped ones
    // leave it; true when anything moved.
    bool reconcileWithStatusList();
    // The sublevel joins (mapped) or leaves (unmapped) the level; true when
    // it did.
    bool applyMappingToSublevel(CEMemSublevel* sublevel);
    // The pair is no longer mapped when reg is the current register.
    bool clearMappedIfCurrent(int type, uint16_t instance, uint32_t reg);
    // A register is empty in the level when every assigned sublevel and the
    // mapped sublevels leave it empty.
    void rebuildEmptyRegisterSet();
    // The master's "Sublevel Enables" entry of the pair (none without a
    // master), and its set followed by the master's refresh of its levels.
    CSublevelEnableEntry* findEnableParam(int type, uint16_t instance) const;
    void setSublevelEnable(int type, uint16_t instance, bool enabled);
    // The master's command mutex; none without a master.
    CMutex* getMasterCmdMutex() const;
    // kPIDTimelineDelegateGroup through its clamp, the change counted; the
    // group-table form also runs timelineDelegateGroupChanged.
    void setTimelineDelegateGroup(bool delegated);
    void setTimelineDelegateGroupOfGroup(bool delegated);
    // Folds this level's states, time cursor and end, delegation, effect
    // duration and current register into the record.
    void foldLevelStatus(CEMemLevelStatus& status);
    CEMemLevelMappedSublevels& getMappedSublevels() { return mMapped; }
    // The recall times of the level's mapped sublevels.
    void printRecallTiming(CConsoleIO& console) { mMapped.printRecallTiming(console); }
    // The level's definable-sublevel status table (its list is 29).
    CEMemLevelSublevelStatus& getSublevelStatus() { return *mStatusTable; }
    CAssignedSublevelList& getAssignedPairs() { return *mAssignedList; }
    // The register before the current one (1023 at first).
    uint16_t getLastRegister() const { return mLastRegister.load(std::memory_order_relaxed); }
    void setLastRegister(uint16_t reg) { mLastRegister.store(reg, std::memory_order_relaxed); }

    // Appends the sublevel unless it is there ("registerSublevel: duplicate
    // entry."); a sublevel that is not definable and is visible is reported
    // undefinable.
    void registerSublevel(CEMemSublevel* sublevel);
    // A sublevel that is not definable is reported removed.
    void removeSublevel(CEMemSublevel* sublevel);
    // A sublevel that goes: out of the list, nothing reported (it can no
    // longer answer).
    void forgetSublevel(const CEMemSublevel* sublevel);
    // Brings the sublevel up to date from the level's sequence state.
    void refreshSublevel(CEMemSublevel* sublevel);
    bool hasSublevel(const CEMemSublevel* sublevel) const;
    size_t getSublevelCount() const;
    uint32_t getRefreshCount() const { return mRefreshCount; }

    // 1023 when none (kPIDCurRegNum; a number above 1003 other than 1023
    // reads as 999).
    CEMemReg getCurrentRegister() const { return CEMemReg(mCurRegNum.get(), mCurrentPage.load()); }
    void setCurrentRegister(const CEMemReg& reg)
    {
        mCurrentPage = reg.mPage;
        mCurRegNum.set(reg.mRegister);
    }
    // Registers above 999 other than 1001 are never locked.
    bool isRegisterLocked(const CEMemReg& reg) const;
    void setRegisterLocked(uint16_t reg, bool locked);
    bool isBusy() const { return mBusy.load(std::memory_order_relaxed); }
    void setBusy(bool busy) { mBusy = busy; }
    // The command in hand or the sublevel collector.
    bool isCommandActive() const { return mCommandActive || mCollector != nullptr; }
    void setCommandActive(bool active) { mCommandActive = active; }
    void setCollector(CEMemSublevelCollector* collector) { mCollector = collector; }
    // 0 unless a collector is set and the map enables this level; otherwise
    // the collector's answer for the sublevel.
    uint32_t querySublevel(const CSublevelEnables& enabledLevels, CEMemSublevel& sublevel);

    // The suite master E-MEM's map of enabled levels (none: not enabled).
    void setMasterLevels(CSublevelEnables* levels) { mMasterLevels = levels; }
    bool isEnabledInMaster() const;
    CSublevelEnables& getSublevelEnables() { return mEnables; }
    CSublevelEnableEntry* findEnableEntry(int type, uint16_t instance) const;
    // The master E-MEM's definable-sublevel state (none: nothing reported);
    // the level's table moves into it.
    void setDefinableState(CDefEMemSublevelsStateMachine* state);
    CDefEMemSublevelsStateMachine* getDefinableState() const { return mDefinable; }
    void reportDefinition(int type, uint16_t instance, bool defined);

    CLevelNotifyParam& getTimelineDelegateGroup() { return mTimelineDelegateGroup; }
    float getForcedDurScaler() const { return mForcedDurScalerParam.get(); }
    void setForcedDurScaler(float scaler) { mForcedDurScalerParam.set(scaler); }

    // The sequence state machine's state (0 "Seq Idle" ... 12 "Seq
    // Rewind"); 5 is "Seq Eff Dis".
    int getSequenceState() const { return int(mSeqMachine.getState()); }
    void setSequenceState(int state)
    {
        if (state >= 0 && state < int(eSeqState::kStateCount)) mSeqMachine.enter(eSeqState(state));
    }
    // Back to "Seq Idle" (traced "Rset").
    void resetSequence() { mSeqMachine.reset(); }

    // What an M/E group asks of its master levels. Until the master's
    // levels keep registers and sequences, their owner sets the answers.
    CParamBool2& getAutoRun() { return mAutoRun; }
    // Registers without data (all of them at first).
    bool isRegisterEmpty(const CEMemReg& reg) const { return !reg.holdsValues() || mEmptyRegs.test(reg.mRegister); }
    void setRegisterEmpty(uint16_t reg, bool empty)
    {
        if (reg < kRegCount) mEmptyRegs.set(reg, empty);
    }
    // The level's own settings of the register: the sequence link and
    // delay, the effects dissolve and its rate, and the forced-duration
    // scaler, which turns kPIDForcedDurationOn on when it is not 1.0.
    // Counted.
    void recallRegister(const CEMemReg& reg);
    // Puts the sequence back to idle, and nothing else.
    void clearWorkingBuffer(uint32_t mode);
    // Learns the level's settings into the request's register (the dissolve
    // settings only with withDissolve; a learned register is unlocked) and
    // reports it. The sequence is reset unless onlyIfCurrent names another
    // register than the current one.
    void learnRegister(const CEMemLearnRequest& request, bool withDissolve, bool onlyIfCurrent);
    // Reset the sequence; the settings follow; the destination (the
    // register) is reported.
    void copyRegister(const CEMemReg& from, const CEMemReg& to);
    void swapWithUndo(const CEMemReg& reg);
    // The sequence link and delay, name, comment, lock and the dissolve
    // settings from an interpolation request; no reset, no report.
    void recallFromRequest(const CEMemRecallRequest& request);
    // Reset the sequence; the last and the current register change places
    // and every setting swaps its current value with the undo register.
    void swapCurrentWithUndo();
    uint32_t getRecallCount() const { return mRecallCount; }
    CEMemReg getLastRecall() const { return mLastRecall; }
    // The last value posted to the level's status object.
    void postStatus(bool value) { mLastStatus = int(value); }
    int getLastStatus() const { return mLastStatus; }
    struct SequenceAnswers {
        bool effectsDissolveOn = false;
        bool dissolvePending = false;
        uint32_t dissolveFields = 0;
        bool nextRegisterSpecified = false;
    };
    SequenceAnswers& sequenceAnswers() { return mAnswers; }
    const SequenceAnswers& sequenceAnswers() const { return mAnswers; }
    // The level's text description: "<name> En|Dis" by the group's flag.
    std::string describe(bool enabled) const;


    // ---- console test page (MasterEMemPages.cpp) ----
    // "EMem Level Tests" until "x" (true); false when the console fails.
    bool runFeatureTests(CConsoleIO& console) override;
    // " Reg: <r> Kfs: <keyframes> Time Cursor: <cursor>".
    std::string levelRegisterLine(uint32_t reg) const;
    // " Eff Dis:On:|Off:On:|Off:<rate> " (dissolve, forced dissolve).
    std::string levelDissolveLine() const;
    // The level's block of the level list: name, enables, register,
    // dissolve, then its assigned sublevels (under the sublevels mutex);
    // enabled null: whether the master enables the level.
    std::string levelDisplay(const bool* enabled = nullptr);

    // ---- level commands (EMemLevelCmds.cpp) ----
    // Each resets the sequence first unless said otherwise; the record in
    // hand reaches the level's enabled sublevels through the master.
    virtual void learn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration);
    // 5 for register 1023 (nothing done, no start ID), else 0.
    virtual uint32_t recall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                            uint32_t cause);
    virtual void copyCurrentToRegister(const CEMemReg& to);
    // Nothing but the reset when the master maps the level's registers.
    virtual void copyRegisterToCurrent(const CEMemReg& from, uint8_t& mapping);
    virtual void clearWorkingBufferCommand(int32_t mode);
    virtual void restoreWorkingBuffer();
    // A negative or NaN delay is stored as 0.
    virtual void addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay);
    virtual void removeSequenceLink(const CEMemReg& reg);
    virtual void clearRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t unused);
    // first > last wraps after 999 (999 included).
    virtual void removeSequenceLinks(const CEMemReg& first, const CEMemReg& last);
    // Modes 1 and 3 lock, every other mode unlocks.
    virtual void lockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode);
    virtual void runEffect(uint32_t arg);
    virtual void rewindEffect(uint32_t arg);
    virtual void cancelRun();
    virtual void cancelSequence();
    virtual void cancelEffectsDissolve();
    // A time or delay from a panel: a negative one or NaN is 0.
    static float nonNegativeSeconds(float seconds) { return seconds >= 0.0f ? seconds : 0.0f; }
    bool isCurrentRegisterLocked() const { return isRegisterLocked(getCurrentRegister()); }
    bool hasNoEffect() const { return mTimeline.isEmpty(); }
    // The sequence reset alone (all stop).
    void allStop() { resetSequenceStep(); }
    bool isNoDiskLoadRunning() const { return mDiskLoad.get() == 0; }
    bool isEffectRunning() const { return mSeqMachine.isRunning(); }
    bool isSequenceMode() const { return mSequenceMode; }
    bool isForcedDissolve() const { return mForcedDissolve; }
    bool isRestorePending() const { return mRestorePending.load(std::memory_order_relaxed); }
    void setRestorePending(bool pending) { mRestorePending.store(pending, std::memory_order_relaxed); }

    // ---- level-group forms (EMemLevelGroupOps.cpp) ----
    // What a level base runs on each enabled level: the caller supplies the
    // start ID and the mapping flag, dispatches once for all levels and then
    // calls the closing form. A master level hands each on to its own
    // enabled levels after doing it itself.
    void groupLearn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration, bool mapping);
    void groupRecall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun, uint32_t cause,
                     uint32_t startID, bool mapping);
    void groupCopyMapped(const CEMemReg& from, const CEMemReg& to, bool mapping);
    void groupCopy(const CEMemReg& from, const CEMemReg& to);
    void groupClearWorkingBuffer(int32_t mode, uint32_t startID);
    void groupRestoreWorkingBuffer(uint32_t startID);
    void groupAddSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay, bool mapping);
    void groupRemoveSequenceLink(const CEMemReg& reg);
    void groupClearRegisters(const CEMemReg& first, const CEMemReg& last, bool mapping);
    void groupRemoveSequenceLinks(const CEMemReg& first, const CEMemReg& last);
    void groupLockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode);
    // NaN counts as 0 and huge times saturate.
    void groupPrepareRun(float time, bool limit, uint32_t startID);
    void groupRunEffect(uint32_t arg, bool force);
    void groupRewindEffect(uint32_t arg, uint32_t startID);
    void groupCancelRun();
    void groupCancelSequence();
    void groupCancelEffectsDissolve();
    void groupAllStop();
    void groupStoreDissolve(const CEMemReg& reg, bool dissolveOn, bool set, float dissolveDuration);
    // The closing forms.
    void groupClearCurrentOp();
    void groupClearBusy();
    void groupClearCurrentOpAndBusy();
    // A group's learn has reached the sublevels: this level's and its
    // enabled levels' empty sets follow what their sublevels now hold.
    void groupLearnEnd();
    // ---- the group-member steps: the group forms above, with the
    // closing form as the end step where the command has one ----
    void memberLearn(const CEMemReg& reg, bool effectsDissolve, float& rate, uint32_t reserved) override;
    // Before a group's learn: each assigned sublevel reads its association
    // state anew, so that the learn stores what the level groups say now.
    void prepareForLearn();
    void memberLearnEnd() override { groupLearnEnd(); }
    // A panel's modify-learn of the edited register: with a rate, the
    // level's effects-dissolve setting and rate become the register's; the
    // level's own settings are stored, its sublevels' values stay.
    void memberModifyKeyframeLearn(const CEMemReg& reg, bool fromPanel, bool effectsDissolve, bool ratePresent,
                                   float rate)
    {
        (void)fromPanel;
        groupStoreDissolve(reg, effectsDissolve, ratePresent, rate);
    }
    void memberModifyKeyframeLearnEnd() { groupClearCurrentOpAndBusy(); }
    void memberRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t reverse,
                      uint32_t commandId, bool isMaster) override;
    void memberRecallEnd() override { groupClearCurrentOp(); }
    void memberPutRegister(const CEMemReg& source, const CEMemReg& target, bool master) override;
    void memberPutEnd() override { groupClearBusy(); }
    void memberGetRegister(const CEMemReg& source, const CEMemReg& target, bool master) override;
    void memberGetEnd() override { groupClearBusy(); }
    void memberClearWorkingBuffer(uint32_t mode, uint32_t commandId) override;
    void memberClearWorkingBufferEnd(uint32_t) override { groupClearCurrentOp(); }
    void memberRestoreWorkingBuffer(uint32_t commandId) override { groupRestoreWorkingBuffer(commandId); }
    void memberRestoreWorkingBufferEnd() override { groupClearCurrentOp(); }
    void memberAddLink(const CEMemReg& reg, const CEMemReg& link, float delay, bool master) override;
    void memberAddLinkEnd() override {}
    void memberRemoveLink(const CEMemReg& reg, bool master) override;
    void memberRemoveLinkEnd() override {}
    void memberClearRegisters(const CEMemReg& first, const CEMemReg& last, bool master) override;
    void memberClearRegistersEnd() override { groupClearBusy(); }
    void memberClearRegisterSequence(const CEMemReg& first, const CEMemReg& last) override;
    void memberClearRegisterSequenceEnd() override { groupClearBusy(); }
    void memberLockRegisters(const CEMemReg& first, const CEMemReg& last, bool lock) override;
    void memberLockEnd() override {}
    void memberRunPrepare(float runTime, bool flag, uint32_t commandId) override;
    // With every level at its effect's end the run starts all the same.
    void memberRunEffect(uint32_t reverse, bool allAtEnd) override;
    void memberRunEnd() override { groupClearCurrentOp(); }
    void memberRewindEffect(uint32_t reverse, uint32_t commandId) override;
    void memberRewindEnd() override { groupClearCurrentOp(); }
    void memberStop(uint32_t commandId) override;
    void memberStopEnd() override { groupClearCurrentOp(); }
    void memberCancelSequence() override { groupCancelSequence(); }
    void memberCancelSequenceEnd() override {}
    void memberCancelEffectsDissolve(uint32_t commandId) override;
    void memberCancelEffectsDissolveEnd() override { groupClearCurrentOp(); }
    void memberAllStop() override { groupAllStop(); }
    void memberAllStopEnd() override {}
    // Outside the start delays of its sequence, and so is every level it
    // hands its commands on to: a command the level was given has started.
    virtual bool isCommandDone();

    // The assigned sublevels' per-register enable flags (only with
    // withDissolve for the learn).
    void learnAssignedEnables(const CEMemLearnRequest& request, bool withDissolve);
    void recallAssignedEnables(const CEMemReg& reg);
    // The merged answers of a master level: this level and its enabled
    // levels.
    bool isRegisterLockedInGroup(const CEMemReg& reg);
    bool isCurrentRegisterLockedInGroup() { return isRegisterLockedInGroup(getCurrentRegister()); }
    bool isSequenceReadyInGroup();
    void refreshGroupRegisterStatus();
    void publishGroupSequenceStatus();
    bool recallNextSequenceInGroup();
    void groupPause(float time);
    void groupFoldLevelStatus(CEMemLevelStatus& status);
    void groupScaleForcedDuration(float a, float b);
    void groupClearForcedDuration();
    void groupSetTimeCursor(float time, bool moved);

    // ---- keyframe edits (EMemLevelGroupOps.cpp): on the current register;
    // nothing and 0 while it is 1023 ----
    void keyframeListOpA(uint32_t a, uint32_t b);
    void keyframeListOpB(uint32_t a, uint32_t b);
    int32_t insertKeyframe(uint32_t ignored, const uint32_t (&values)[4]);
    int32_t modifyKeyframe(uint32_t ignored, const CEMemKfModifyValues& values);
    int32_t beginKeyframeClipboard(const CEMemKeyframeEditRequest& request, const uint32_t (&values)[4], uint8_t flag,
                                   uint32_t startID);
    void endKeyframeClipboard();
    int32_t deleteKeyframe(uint32_t ignored, uint32_t startID, const uint32_t (&values)[2]);
    // The assigned sublevels' keyframes at or after oldTime move by delta;
    // the start of their effect to value (by it, relative).
    void memberMoveKeyframe(float oldTime, float delta);
    void memberShiftStart(float value, bool relative);

    // The levels a master level hands its operations on to; none here.
    class CEnabledLevelVisitor {
    public:
        virtual ~CEnabledLevelVisitor() = default;
        // false stops the walk.
        virtual bool visit(CEMemLevel& level) = 0;
    };
    virtual void visitEnabledLevels(CEnabledLevelVisitor&) {}
    template <typename Visit>
    void forEachEnabledLevel(Visit&& visit);

    // ---- register files ----
    // The level header of the file register (gRegisterTarget) in the
    // level's "EmemLevel" element; nothing for 1001. A null node loads
    // every value of the register back to its default.
    void saveRegHeader(CNVXmlNodeRef node);
    void loadRegHeader(CNVXmlNodeRef node);
    // Set while a file load fills the level's current register.
    bool isCurrentRegisterLoading() const { return mCurrentLoading.load(std::memory_order_relaxed); }
    // The names list hooks: the name and then the mnemonic as "param"
    // elements (only when changed).
    CNVXmlNodeRef saveNameParams(CNVXmlNodeRef node);
    CNVXmlNodeRef loadNameParams(CNVXmlNodeRef node);

    CEMemLevel(const CEMemLevel&) = delete;
    CEMemLevel& operator=(const CEMemLevel&) = delete;

private:
    void registerParams();

    CEMemLevelCmdTimers mCmdTimers;
    std::string mXmlIdText;
    int32_t mMEIndex = -1;
    CParamBool2 mOnlyAssigned;
    CFrFeatureMasterEMem* mMaster = nullptr;
    ObjMap* mRegistry = nullptr;
    CParamBool2 mAutoRun;
    CParamUInt16 mCurRegNum;
    CRegParamLevelTemplate<uint16_t> mSeqNextRegister;
    CRegParamShadowFloat mSeqDelay;
    CRegParamLevelTemplate<bool> mEfxDissolveOn;
    CRegParamShadowFloat mDissolveRate;
    CParamBool2 mCurRegValid;
    CBitset<kRegCount> mEmptyRegs;
    // The current register's lock, and every register's.
    CRegParamCurRegBool mRegisterLock;
    // The registers' names and comments; the current values are the
    // current register's.
    CRegParamCurRegString mCurRegName;
    CRegParamCurRegString mRegComment;
    CEMemCmdStatus mCmdStatus;
    CParamUInt16 mNextAvail;
    CParamBool mSequenceStateParam;
    CParamBool mEffDisState;
    CParamBool mEffectRunState;
    CParamState mDiskLoad;
    CLevelNotifyParam mTimelineDelegateGroup;
    std::atomic<uint32_t> mStartID{0};
    CRegParamLevelTemplate<float> mForcedDurScalerParam;
    CParamBool2 mForcedDurationOn;
    uint32_t mLevelID;
    uint32_t mSuite = 0;
    // The level's own entry in its enable map, enabled when made.
    CEnableFlag mSelfEnable{true};
    CSublevelEnables mLevelEnables;
    CParamString mLevelName;
    CParamString mLevelMnemonic;
    mutable CMutex mSublevelsMutex;
    CMutex mOpsMutex{false, nullptr};
    CEMemLevelOpRecords mOps;
    std::atomic<CEMemLevelOp*> mCurrentOp{nullptr};
    std::atomic<CEMemLevelOp*> mPendingOp{nullptr};
    // The levels whose mPendingOp is set (setPendingOp keeps it).
    static inline std::atomic<uint32_t> sPendingOpLevels{0};
    // The machine's view of the level: its answers come from the level's
    // register settings and timeline.
    class SeqOwner final : public CEMemSeqOwner {
    public:
        explicit SeqOwner(CEMemLevel& level) : mLevel(level) {}
        int32_t dissolveFields(const CEMemReg& reg) override;
        float dissolveSeconds(const CEMemReg& reg) override;
        CEMemReg currentRegister() override;
        float timeCursor() override;
        void setTimeCursor(float seconds) override;
        bool isSwitchingField(bool invert) override;
        bool isSequenceOn() override;
        bool hasEffectsDissolve(const CEMemReg& reg) override;
        void recallCurrentRegister() override;
        bool autoRun() override;
        bool hasSequenceDelay() override;
        bool hasPauseRecord() override;
        bool stopAtNextKeyframe() override;
        uint32_t currentKeyframe() override;
        uint32_t lastKeyframe() override;
        int32_t sequenceDelayFields() override;
        bool hasNextSequenceRegister() override;
        void requestNextSequenceRecall() override;
        float effectDuration() override;
        float keyframeTimeAtCursor() override;
        float nextKeyframeTime() override;
        void setDissolveChanged(bool changed) override;
        void setDissolveStarted(bool started) override;
        void setDissolveFinished(bool finished) override;
        void setDissolvePosition(float position) override;
        void publishSequenceState(int32_t unused) override;

    private:
        CEMemLevel& mLevel;
    };
    SeqOwner mSeqOwner{*this};
    CEMemSeqStateMachine mSeqMachine;
    std::unique_ptr<CAssignedSublevelList> mAssignedList;
    std::vector<CParam*> mRegistered;
    uint32_t mDelegateGroupNotices = 0;

    std::vector<CEMemSublevel*> mSublevels;
    CLevelTimeline mTimeline;
    std::atomic<bool> mCursorMoved{false};
    // The effects dissolve reached its end in the last tick.
    std::atomic<bool> mDissolveFinished{false};
    template <typename Visit>
    void walkRegisters(uint32_t from, uint32_t to, Visit&& visit);
    void lockRange(uint32_t first, uint32_t last, bool lock, bool usedOnly);
    // The sublevel's pair: mapped to the level (join) or not (leave); true
    // when it moved. Under the sublevels mutex or the status list's.
    bool followMapping(CEMemSublevel& sublevel, bool mapped, bool report);
    // kPIDRegisterLock takes the register's stored lock.
    void recallLock(const CEMemReg& reg);
    CEMemLevelMappedSublevels mMapped;
    std::unique_ptr<CEMemLevelSublevelStatus> mStatusTable;
    std::atomic<uint16_t> mLastRegister{kRegNone};
    std::atomic<uint32_t> mSequenceNext{kRegNone};
    bool mForcedDissolve = false;
    bool mSequenceMode = false;
    uint32_t mRefreshCount = 0;
    std::atomic<uint16_t> mCurrentPage{0};
    std::atomic<bool> mBusy{false};
    bool mCommandActive = false;
    CEMemSublevelCollector* mCollector = nullptr;
    CSublevelEnables* mMasterLevels = nullptr;
    CSublevelEnables mEnables;
    CDefEMemSublevelsStateMachine* mDefinable = nullptr;
    CEMemReg mLastRecall;
    uint32_t mRecallCount = 0;
    int mLastStatus = -1;
    SequenceAnswers mAnswers;

    // ---- the level commands' steps ----
    void resetSequenceStep();
    uint32_t takeNewStartID();
    void registerStartID();
    void dispatchToSublevels();
    void refreshMaster();
    template <typename Op>
    void forEachAssigned(Op&& op);
    void learnSettings(const CEMemReg& reg, bool dissolveOn, float dissolveDuration);
    bool recallSettings(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun, uint32_t cause);
    void copyRegisters(const CEMemReg& from, const CEMemReg& to);
    void setupRestore();
    void setupRunRecall();
    void clearLinks(uint32_t first, uint32_t last, bool report);
    // The link written (removed) after the reset, the current values
    // following; the register it went to.
    CEMemReg writeSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay, bool mapEdpm);
    CEMemReg writeNoSequenceLink(const CEMemReg& reg, bool mapEdpm);
    // A current register that is none or empty: cursor to 0, lock off.
    void releaseEmptyCurrent();
    CEMemReg mapEdpmRegister(const CEMemReg& reg) const;
    bool isMappedFor(bool mapping) const;
    void reportEmptyEdpmRegister(const CEMemReg& reg);
    void startRun(bool reverse);
    std::atomic<bool> mRestorePending{false};
    std::unique_ptr<CEMemKeyframeEditRequest> mClipboardRequest;
    std::atomic<bool> mCurrentLoading{false};
};

template <typename Visit>
void CEMemLevel::forEachEnabledLevel(Visit&& visit)
{
    struct Adapter : CEnabledLevelVisitor {
        explicit Adapter(Visit& v) : mVisit(v) {}
        bool visit(CEMemLevel& level) override { return mVisit(level); }
        Visit& mVisit;
    } adapter(visit);
    visitEnabledLevels(adapter);
}

// Under the sublevels mutex for the whole walk.
template <typename Op>
void CEMemLevel::forEachAssigned(Op&& op)
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    for (CEMemSublevel* sublevel : mSublevels) op(*sublevel);
}
