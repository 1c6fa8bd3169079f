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

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "api/cpi/ParamTemplates.h"
#include "api/cpi/RegParamLeaves.h"
#include "emem/EMemReg.h"
#include "frame/SyncObjects.h"

class CEMemSublevel;

// Level identifiers 0 to 30; 32 and 33 stand for none.
constexpr uint32_t kEMemLevelNone = 32;
constexpr uint32_t kEMemLevelCount = 31;

// The level's name ("ME1 Pri" ... "eDPM Sec"); "None" for every other
// identifier.
const char* getLevelName(uint32_t level);
// n 1 to 5: the level is M/E n's primary (n - 1) or secondary (24 + n)
// level; n 6: true; other n: false.
bool isLevelOfME(uint32_t level, int n);

// An enable entry: a bool register parameter, so that the flag is learned
// and recalled per register.
using CSublevelEnableEntry = CRegParamTemplateB<bool>;

// A map of enable entries by key: (sublevel type, instance) in a level's
// sublevel-enables map, the level identifier in the master's map of enabled
// levels. Entries live as long as the map.
class CSublevelEnables {
public:
    static uint32_t key(int type, uint16_t instance) { return uint32_t(type & 0xffff) << 16 | instance; }

    CSublevelEnables();
    // The key's entry; made (disabled) when the key is new, otherwise the
    // existing one.
    CSublevelEnableEntry& add(uint32_t key);
    CSublevelEnableEntry* find(uint32_t key) const;
    void set(uint32_t key, bool enabled);
    void setAll(bool enabled);
    bool isAnyDisabled() const;
    // false for a key without entry.
    bool isEnabled(uint32_t key) const;
    void eraseAll();
    // Change notification: nothing to notify yet.
    void changed() {}

    CSublevelEnables(const CSublevelEnables&) = delete;
    CSublevelEnables& operator=(const CSublevelEnables&) = delete;

private:
    mutable CMutex mMutex;
    std::map<uint32_t, std::unique_ptr<CSublevelEnableEntry>> mEntries;
};

// What the definable-sublevel state holds for one (type, instance) in one
// level.
enum class eDefinableStatus : uint8_t {
    kUndefinable,
    kDefinable,
    kDefinedDelegated,
    kDefinedUndelegated,
};

// The definable-sublevel state: per (sublevel type, instance) a status for
// every level, and per level the status that a definition there gives it.
class CDefEMemSublevelsStateMachine {
public:
    // Not definable in any level.
    void reportUndefinable(int type, uint16_t instance);
    // Definable in every level.
    void reportDefinable(int type, uint16_t instance);
    // Defined in that level (and undefined in the others).
    void reportDefined(uint32_t level, int type, uint16_t instance, bool delegated);
    // Enabled: defined in the level unless undefinable; disabled: definable.
    void reportEnabled(uint32_t level, int type, uint16_t instance, bool enabled);
    // Turns a definition in the level delegated or undelegated.
    void reportDelegated(uint32_t level, int type, uint16_t instance, bool delegated);
    // The sublevel left the level: nothing is kept for it any more.
    void reportRemoved(int type, uint16_t instance);

    // Undefinable for a (type, instance) never reported.
    eDefinableStatus getStatus(uint32_t level, int type, uint16_t instance) const;
    uint32_t getReportCount() const { return mReports; }

private:
    using Key = uint32_t;
    std::map<Key, eDefinableStatus> mAllLevels;
    std::map<std::pair<uint32_t, Key>, eDefinableStatus> mPerLevel;
    uint32_t mReports = 0;
};

// What the master E-MEM level sets while it recalls one of its registers:
// it collects the sublevels that a query reaches.
class CEMemSublevelCollector {
public:
    virtual ~CEMemSublevelCollector() = default;
    virtual uint32_t collect(CEMemSublevel& sublevel) = 0;
};

class CEMemLevel {
public:
    explicit CEMemLevel(uint32_t levelID);
    // Its sublevels are left in no level.
    virtual ~CEMemLevel();

    uint32_t getLevelID() const { return mLevelID; }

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

    // 1023 when none.
    CEMemReg getCurrentRegister() const { return mCurrentRegister; }
    void setCurrentRegister(const CEMemReg& reg) { mCurrentRegister = reg; }
    // Registers above 999 other than 1001 are never locked.
    bool isRegisterLocked(const CEMemReg& reg) const;
    void setRegisterLocked(uint16_t reg, bool locked);
    bool isBusy() const { return mBusy; }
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
    // The master E-MEM's definable-sublevel state (none: nothing reported).
    void setDefinableState(CDefEMemSublevelsStateMachine* state) { mDefinable = state; }
    CDefEMemSublevelsStateMachine* getDefinableState() const { return mDefinable; }
    void reportDefinition(int type, uint16_t instance, bool defined);

    CParamBool2& getTimelineDelegateGroup() { return mTimelineDelegateGroup; }
    float getForcedDurScaler() const { return mForcedDurScaler; }
    void setForcedDurScaler(float scaler) { mForcedDurScaler = scaler; }

    // The sequence state machine's state (0 "Seq Idle" ... 12 "Seq
    // Rewind"); 5 is "Seq Eff Dis".
    int getSequenceState() const { return mSequenceState; }
    void setSequenceState(int state) { mSequenceState = state; }
    // Back to "Seq Idle".
    void resetSequence() { mSequenceState = 0; }

    CEMemLevel(const CEMemLevel&) = delete;
    CEMemLevel& operator=(const CEMemLevel&) = delete;

private:
    uint32_t mLevelID;
    mutable CMutex mSublevelsMutex;
    std::vector<CEMemSublevel*> mSublevels;
    uint32_t mRefreshCount = 0;
    CEMemReg mCurrentRegister;
    CBitset<kRegCount> mUnlocked;
    bool mBusy = false;
    bool mCommandActive = false;
    CEMemSublevelCollector* mCollector = nullptr;
    CSublevelEnables* mMasterLevels = nullptr;
    CSublevelEnables mEnables;
    CDefEMemSublevelsStateMachine* mDefinable = nullptr;
    CParamBool2 mTimelineDelegateGroup;
    float mForcedDurScaler = 1.0f;
    int mSequenceState = 0;
};
