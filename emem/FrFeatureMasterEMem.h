// A suite's master E-MEM.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegParamLeaves.h"
#include "emem/EMemReg.h"
#include "frame/SyncObjects.h"

class CEMemLevel;
class CEMemSublevel;
class CEMemTimelineLevel;
class CSublevelEnables;
template <typename T>
class CRegParamTemplateB;
using CSublevelEnableEntry = CRegParamTemplateB<bool>;

// How the E-MEM hands a message to the resource manager (which lives above
// the E-MEM and sets it at start-up); the message's result code.
using EMemMessageDeliverer = uint32_t (*)(CFrameMsg& msg);
void setEMemDeliverer(EMemMessageDeliverer deliverer);
// kIOCTargetNotResolved while no deliverer is set.
uint32_t deliverEMemMessage(CFrameMsg& msg);

class CFrFeatureMasterEMem : public CFrFeatureBase {
public:
    CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureMasterEMem() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, and the suite assignment and release of sublevels.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The start step of the second start phase.
    void startStep() {}
    // The per-field E-MEM routine: every level steps (in level order), the
    // sublevels apply what their levels posted, every level ends its field,
    // and the field's start IDs are dropped.
    void fieldRoutine();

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
    bool isSublevelAssigned(uint32_t sublevelDID) const { return mAssigned.count(sublevelDID) != 0; }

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
    bool hasTimelineLevel(const CEMemTimelineLevel* level) const;
    // A level that goes while registered: out at once, without a message.
    void forgetTimelineLevel(const CEMemTimelineLevel* level) { mTimelineLevels.erase(level); }

    // The global group list, whose timelines the masters run once per
    // field (each the groups of its own suite). Entered once; a group that
    // goes leaves it.
    static void addToGroupList(CEMemTimelineLevel* level);
    static void removeFromGroupList(CEMemTimelineLevel* level);
    static std::vector<CEMemTimelineLevel*> groupList();

    // Taken around keyframe edits; waited without limit.
    CMutex& getMutex() { return mMutex; }
    // The suite's E-MEM command mutex ("EMEMCmdMutex1", "EMEMCmdMutex2"):
    // recursive, waited without limit; held by a whole copy or swap and by
    // the E-MEM commands.
    CMutex& getCmdMutex() { return mCmdMutex; }

    // Register names (empty for a register without one).
    std::string getRegisterName(const CEMemReg& reg) const
    {
        const auto found = mRegisterNames.find(reg.mRegister);
        return found != mRegisterNames.end() ? found->second : std::string();
    }
    void setRegisterName(const CEMemReg& reg, const std::string& name) { mRegisterNames[reg.mRegister] = name; }
    // A register operation of a group whose register has no name yet.
    void registerOperationDone(const CEMemLearnRequest&, const CEMemReg&) { ++mNamingRequests; }
    uint32_t getNamingRequestCount() const { return mNamingRequests; }
    // The register status list; counted until it exists.
    void refreshRegisterStatus() { ++mStatusRefreshes; }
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
    CParamBool2& getStopNextKF() { return mStopNextKF; }
    // A level's register changed (the eDPM form for the eDPM levels).
    // Recorded until the register status list exists.
    struct RegisterChange {
        uint16_t mRegister;
        bool mMark;
        bool mEdpm;
    };
    void registerChanged(const CEMemReg& reg, bool mark) { recordChange(reg, mark, false); }
    void edpmRegisterChanged(const CEMemReg& reg, bool mark) { recordChange(reg, mark, true); }
    const std::vector<RegisterChange>& getRegisterChanges() const { return mRegisterChanges; }
    void clearRegisterChanges() { mRegisterChanges.clear(); }
    // Offers the current operations of the levels to every sublevel
    // assigned to this suite that belongs to a level.
    void checkRegisteredSublevels(CSublevelEnables& enables);
    // The sublevel of the pair among those assigned to this suite; none.
    CEMemSublevel* findSublevel(int type, uint16_t instance) const;
    // The recall task's wake event; counted until the task exists.
    void wakeRecallTask() { mRecallWakes.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getRecallWakeCount() const { return mRecallWakes.load(std::memory_order_relaxed); }
    // The timeline update after a level's recall; counted.
    void updateTimeline() { ++mTimelineUpdates; }
    uint32_t getTimelineUpdateCount() const { return mTimelineUpdates; }
    // The suite's "Sublevel Enables": the enable entry of every sublevel
    // pair of the suite. Entries are made by their owners.
    CSublevelEnables& getSublevelEnableSet() { return *mSublevelEnableSet; }
    CSublevelEnableEntry* getEnableParam(int type, uint16_t instance) const;
    // The set's entry of the pair (none: nothing), then the refresh of the
    // levels' displays.
    void setSublevelEnable(int type, uint16_t instance, bool enabled);
    // The levels' displays refresh; counted until the levels show more than
    // their parameters.
    void refreshLevels() { ++mLevelRefreshes; }
    uint32_t getLevelRefreshCount() const { return mLevelRefreshes; }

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
    // The mapped register: the map parameter's current value (at a
    // register: its value stored for it); 1023 for a level without one.
    uint32_t getMappedRegister(uint32_t level) const;
    uint32_t getMappedRegisterAt(uint32_t level, const CEMemReg& reg) const;
    CRegParamLevelTemplate<uint16_t>* getRegisterMap(uint32_t level);
    // The register locks of all groups (refreshed; counted until the
    // status list exists).
    void refreshRegisterLocks() { ++mLockRefreshes; }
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

private:
    uint32_t processCustomAction(CFrameMsg& msg);
    void recordChange(const CEMemReg& reg, bool mark, bool edpm);

    // Sublevels assigned to this suite.
    std::set<uint32_t> mAssigned;
    std::map<uint32_t, CEMemLevel*> mLevels;
    uint32_t mSuite;
    std::set<const CEMemTimelineLevel*> mTimelineLevels;
    CMutex mMutex;
    CMutex mCmdMutex;
    std::map<uint16_t, std::string> mRegisterNames;
    uint32_t mNamingRequests = 0;
    uint32_t mStatusRefreshes = 0;
    std::vector<uint16_t> mRefreshedEntries;
    CMutex mStartIDMutex;
    static constexpr size_t kStartIDCapacity = 64;
    uint32_t mStartIDs[kStartIDCapacity] = {};
    size_t mStartIDCount = 0;
    CParamState mDiskLoad;
    CParamBool2 mStopNextKF;
    std::vector<RegisterChange> mRegisterChanges;
    std::atomic<uint32_t> mRecallWakes{0};
    uint32_t mTimelineUpdates = 0;
    std::atomic<uint32_t> mStartCounter{0};
    CRegParamLevelTemplate<uint16_t> mEdpmMapPri{0, false, kRegNone, 0, 65535, "VexaMode_eDPM_Pri"};
    CRegParamLevelTemplate<uint16_t> mEdpmMapSec{0, false, kRegNone, 0, 65535, "VexaMode_eDPM_Sec"};
    uint32_t mLockRefreshes = 0;
    std::vector<FileChange> mFileChanges;
    std::unique_ptr<CSublevelEnables> mSublevelEnableSet;
    uint32_t mLevelRefreshes = 0;
};

// The assignment (release) of a sublevel to (from) suite index 0 or 1,
// posted to that suite's master E-MEM; the result of the delivery.
uint32_t postSuiteAssign(const CDeviceID& sublevel, uint32_t suite);
uint32_t postSuiteRelease(const CDeviceID& sublevel, uint32_t suite);
