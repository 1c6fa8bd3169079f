// The master E-MEM's construction and teardown, its small level slots, the
// recall task and the operations over all of its levels.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/MasterLevelEnables.h"
#include "api/cpi/ListObj.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "emem/MEGroup.h"
#include "emem/MasterEMemLevel.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/Thread.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"

namespace {

// The suite counts from 0 and the names from 1, so base "EMEMCmdMutex" with suite 0 gives
// "EMEMCmdMutex1".
std::string syncName(const char* base, uint32_t suite) { return base + std::to_string(suite + 1); }

// One run of sublevel enables of a single type, covering instances mFirst to mFirst + mCount - 1.
// The number in the name counts from 1 within the run: {3, "SSOut", 1, 6} gives instances 1 to 6
// named SSOut_1 to SSOut_6, while Aux instance 0 is named Aux_1.
struct CEnableRow {
    int mType;
    const char* mLabel;
    uint16_t mFirst;
    uint16_t mCount;
};

// These types stay below 128, where the M/E blocks start. A pair of type and instance must be
// unique over all three tables, because the object map registers each enable under it.
const CEnableRow kPlainRows[] = {
    {0, "Aux", 0, 46}, {1, "Gpi", 0, 32}, {2, "PBus", 0, 8},  {3, "SSOut", 1, 6},  {4, "Dev", 1, 38},
    {5, "Bkgd", 0, 2}, {7, "Macro", 0, 1}, {8, "RMem", 0, 1}, {12, "Cue", 0, 1}, {6, "Dve", 0, 2},
    {9, "MDef", 0, 16}, {10, "SDef", 0, 8},
};
// Per M/E: the type offset from 128 + 16 (m - 1), the label after "ME<m>".
const CEnableRow kMERows[] = {
    {0, "PB", 0, 1}, {1, "BK", 0, 4}, {2, "P", 0, 2},  {4, "W", 0, 4},
    {5, "K", 0, 6},  {3, "Tr", 0, 2}, {6, "KW", 0, 4}, {7, "iDPM", 0, 4},
};
// The block at 208 follows that of M/E 5, which starts at 128 + 16 * 4 = 192. Its offsets differ
// from the M/E rows (W is 8 here and 4 there), so those rows cannot serve it with a sixth base.
const CEnableRow kDpmRows[] = {
    {208, "DPM_PB", 0, 1}, {209, "DPM_BK", 0, 4}, {210, "DPM_P", 0, 2},  {216, "DPM_W", 0, 4},   {213, "DPM_K", 0, 4},
    {212, "DPM_K", 4, 2},  {211, "DPM_Tr", 0, 2}, {214, "DPM_KW", 0, 4}, {215, "DPM_iDPM", 0, 4},
};

struct CMapRow {
    uint32_t mLevel;
    const char* mName;
};
// A secondary level's number is its primary's plus 25: ME1 has 0 and 25, ME5 has 4 and 29. Levels
// 5 and 30 have no row, so no register map is built for them.
const CMapRow kMapRows[] = {
    {0, "VexaMode_ME1_Pri"},  {1, "VexaMode_ME2_Pri"},  {2, "VexaMode_ME3_Pri"}, {25, "VexaMode_ME1_Sec"},
    {26, "VexaMode_ME2_Sec"}, {27, "VexaMode_ME3_Sec"}, {3, "VexaMode_ME4_Pri"}, {28, "VexaMode_ME4_Sec"},
    {4, "VexaMode_ME5_Pri"},  {29, "VexaMode_ME5_Sec"},
};

std::string pidBaseName()
{
    // Only a leading "kPID" is cut off; a shorter name or one that starts otherwise passes through
    // unchanged.
    std::string base = getPIDName(kPIDEmemEnableGroup);
    if (base.compare(0, 4, "kPID") == 0) base.erase(0, 4);
    return base;
}

// The master's own level part: kind 6, which marks the commands it passes
// on as the master's.
class CMasterOwnLevel : public CEMemTimelineLevel {
public:
    using CEMemTimelineLevel::CEMemTimelineLevel;
    uint32_t getLevelKind() const override { return 6; }
    // The external DPM's two levels run on their own time axis.
    bool acceptsLevel(const CEMemLevel& level) const override
    {
        return CFrFeatureMasterEMem::isLevelKindAccepted(level.getLevelID());
    }
    // The master's own level stands for every level group: refreshing it
    // refreshes them.
    void refreshStatus() override
    {
        CEMemTimelineLevel::refreshStatus();
        if (CFrFeatureMasterEMem* master = getMaster()) master->refreshGroupsOfLevels(false);
    }
    void refreshRegisterLock() override
    {
        // The groups come before the master's own part here, the reverse of refreshStatus; the
        // flag tells the master which of the two refreshes is meant.
        if (CFrFeatureMasterEMem* master = getMaster()) master->refreshGroupsOfLevels(true);
        CEMemTimelineLevel::refreshRegisterLock();
    }
    // A master register stores which levels and sublevels it recalls.
    void recallEnables(const CEMemReg& reg) override
    {
        if (CFrFeatureMasterEMem* master = getMaster()) master->recallLevelEnables(reg);
    }
    void learnHook(const CEMemLearnRequest& record) override
    {
        if (CFrFeatureMasterEMem* master = getMaster()) master->learnLevelEnables(record);
    }
    void recallSublevelDefinitions(const CEMemReg& reg) override
    {
        // The statistics object belongs to this level, but the master starts and stops it around
        // each level it recalls.
        if (CFrFeatureMasterEMem* master = getMaster()) master->recallSublevelDefinitions(reg, getDefsRecallStats());
    }
};

}  // namespace

// Read when a recall task is constructed. While true, the event is not created, so hasEvent() is
// false and the master does not start the task.
bool CFrFeatureMasterEMem::sFailRecallEvent = false;

// The recall task: it waits on its manual-reset event and resets it before
// each walk, so that a request posted during a walk gives one more walk and
// requests posted before the reset share one. A stop ends it.
class CEMemRecallTask : public CTask {
public:
    explicit CEMemRecallTask(CFrFeatureMasterEMem& master)
        : CTask("EMemRecall", 6, 0, 100000, INFINITE, 1000, 1000), mMaster(master),
          mRecallEvent(("RecallEvent" + suiteName(master.getDID())).c_str())
    {
        if (!CFrFeatureMasterEMem::sFailRecallEvent) mRecallEvent.create(true, false);
    }
    ~CEMemRecallTask() override
    {
        // The thread uses mMaster and mRecallEvent, so it has to end here, before the members are
        // destroyed.
        stop();
        // Written into the master after the thread has ended, so the master must outlive its task;
        // its destructor resets the task while its own members still exist.
        mMaster.mRecallStopped.store(true, std::memory_order_release);
    }

    // Without its event the task's wait would fail at once and its loop
    // would walk without end under the command mutex.
    bool hasEvent() const { return mRecallEvent.getHandle() != nullptr; }
    // A wait of zero only polls. The event is manual-reset, so asking does not use up the request.
    bool isRequestPending() { return mRecallEvent.wait(0); }

    void run() override
    {
        confirmStart();
        for (;;) {
            mRecallEvent.wait(INFINITE);
            // Tested before the reset and the walk, so a stop seen on waking starts no further
            // walk over the levels.
            if (mStopping.load(std::memory_order_acquire)) break;
            mRecallEvent.reset();
            mMaster.recallWalk();
        }
        confirmStop();
    }
    void wake() override { mRecallEvent.set(); }
    // Ends the task and waits for it (bounded); a task that does not end is
    // killed at its next wait.
    void stop()
    {
        // The flag must be set before the first wake, or the task could wake, still read false and
        // go back to waiting after one more walk.
        mStopping.store(true, std::memory_order_release);
        // The event is named per suite: another master of the same suite in
        // this process waits on it too and may reset it before this task
        // sees the set, so the set is repeated until the task has ended.
        for (int i = 0; i < 100; ++i) {
            // Repeating also covers a set that falls between the task's test of mStopping and its
            // reset, which would wipe it out; the next round sets the event again.
            wake();
            // At most 100 rounds, each waiting up to 50, so a task in the middle of a walk has
            // time to finish it and leave the command mutex.
            if (waitUntilEnded(50)) return;
        }
        if (!joinOrReport(0)) killAndWait();
    }

private:
    CFrFeatureMasterEMem& mMaster;
    // Set by stop() and not cleared again, so a task object serves for one run.
    std::atomic<bool> mStopping{false};
    CEvent mRecallEvent;
};

// The suite is bit 23 of the device identifier, 0 or 1, and indexes gMasters(). Members are
// initialised in the order of their declaration, so mSuite must stay declared ahead of the enables
// and the named mutexes and events, which are built from it.
CFrFeatureMasterEMem::CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid), mSuite(did.getIDValue() >> 23 & 1),
      mMasterStatus(std::make_unique<CMasterLevelEnables>(this, "MasterEMem", mSuite, &mObjMap, did, this)), mMutex(false, nullptr),
      mCmdMutex(false, syncName("EMEMCmdMutex", mSuite).c_str()),
      mCmdWaitEvent(syncName("EMEMCmdWaitEvent", mSuite).c_str()),
      mStartIDMutex(false, syncName("EMEMStartIDMutex", mSuite).c_str()),
      mDiskLoad(kPIDEMemDiskLoad, true, 1, -32768, 32767),
      mSublevelEnableSet(std::make_unique<CMasterSublevelEnables>(this, "Sublevel Enables", mSuite, &mObjMap,
                                                                 CDeviceID(kDIDEMemSublevel, 6, 255, 0, mSuite), this)),
      mAutoRecall(kPIDAutoRecall, false, true), mModeLearned(kPIDEMemModeLearnedInRegister, 0, 0, 1, "EMemModeLearnedInRegister"),
      mSeqNextRegister(0, kRegNone, 0, 65535, "Seq_Next_Register"),
      mSeqDelay(0, 0.0f, -FLT_MAX, FLT_MAX, "Seq_Delay"), mEfxDissolveOn(0, false, false, "Efx_Disolve_On"),
      mDissolveRate(0, 1.0f, -FLT_MAX, FLT_MAX, "Disolve_Rate"),
      mEffDisRateDefault(kPIDEffDisRateDefault, true, 1.0f, -FLT_MAX, FLT_MAX),
      mCurRegName(kPIDCurRegName, false, std::string()), mRegComment(kPIDRegComment, false, std::string()),
      mNamesMutex(false, nullptr), mNames(int32_t(kLIDEMEMNames), 1, did),
      mRegLocked(nullptr, 0, false, false, "Reg_Locked"), mIndependentRun(kPIDIndependentRun, false, false),
      mRegDiff(kPIDEMemRegDiff, true, false), mAutoRun(kPIDAutoRun, false, false),
      mTimeline(this, nullptr, did, ResourceMgr::instance(), &mObjMap)
{
    sublevelsMutex();
    mName = "CFrFeatureMasterEMem";
    // A set bit means the register is empty. Merging only clears bits, so the start state has to
    // be all set.
    mEmptyBits.set();
    if (!hasCmdMutex()) std::printf("Master E-MEM: cannot create cmd mutex!\n");
    // Set by the destructor as well, to release a command that is waiting for a field.
    if (!mCmdWaitEvent.create(false, false)) std::printf("Master E-MEM: cannot create wait event!\n");
    std::fflush(stdout);
    // Its parameters are the master's own: panels read them at the master.
    mMasterLevel = std::make_unique<CMasterOwnLevel>(this, mMasterStatus.get(), did, ResourceMgr::instance(), &mObjMap,
                                                     this);
    // The level and the timeline point at each other, so both links are made only once the level
    // exists.
    mMasterLevel->setMasterTimeline(&mTimeline);
    mTimeline.setLevel(mMasterLevel.get());
    // The lock flag is kept per register and is constructed without a current register, because
    // the parameter it follows belongs to the master level made above.
    mRegLocked.setCurrentRegister(&mMasterLevel->getCurRegParam());
    mDefinable = std::make_unique<CDefEMemSublevelsStateMachine>();
    registerMasterParams();
    // The slot holds one master per suite; a later master of the same suite replaces this one,
    // which the destructor allows for.
    gMasters()[mSuite].store(this, std::memory_order_release);
    buildLevels(fid);
    buildSublevelEnables();
    buildRegisterMaps();
    // All registers of levels 5 and 30 count as empty until refreshMasterStatus() works the bits
    // out.
    mEdpmBits.set();
    // Needs the levels from buildLevels(); with mLevels still empty every register would stay
    // marked empty.
    mergeRegisterSets();
    checkEndOfEffect(0);
    buildNames();
    // Made after the levels, since a started task may walk them as soon as a request is posted.
    mRecallTask = std::make_unique<CEMemRecallTask>(*this);
    if (mRecallTask->hasEvent()) {
        mRecallTask->start();
    } else {
        // A sequence then ends after its settle time, its next register
        // never confirmed.
        std::printf("Master E-MEM: cannot create recall event, sequences stop at their first link!\n");
        std::fflush(stdout);
    }
    // Each M/E's primary and secondary level are switched in and out together.
    for (uint32_t m = 1; m <= 5; ++m) {
        // For m = 1 this joins levels 0 and 25, for m = 5 levels 4 and 29. Levels 5 and 30 are
        // left out and switch separately.
        mMasterStatus->pairLevels(m - 1, 24 + m);
        mMasterStatus->linkEnables(m - 1, 24 + m);
    }
    fillLevelArray();
}

CFrFeatureMasterEMem::~CFrFeatureMasterEMem()
{
    // A command waiting for a field gives up, and one under the command
    // mutex has left before anything goes.
    mGoing.store(true, std::memory_order_release);
    // mGoing is stored first, so a command woken by this finds it set and gives up instead of
    // waiting again.
    mCmdWaitEvent.set();
    {
        // Taken and released at once: getting the mutex shows that the command which held it has
        // left.
        CSyncGuard command(mCmdMutex, INFINITE);
    }
    // The task may be walking the levels: it ends before anything goes.
    mRecallTask.reset();
    releaseRegistry();
    CFrFeatureMasterEMem* self = this;
    // The slot is cleared only if it still holds this master; one of the same suite built later
    // keeps its entry.
    gMasters()[mSuite].compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    unregisterMasterParams();
    // Each enable leaves the object map and then the enable set before its storage goes, as both
    // refer to it without owning it.
    for (const auto& param : mSublevelEnableParams) {
        mObjMap.unregisterObj(kPIDEmemEnableGroup,
                              CDeviceID(kDIDEMemSublevel, 6, uint32_t(param->getType()), param->getInstance(), mSuite));
    }
    mSublevelEnableSet->eraseAll();
    mSublevelEnableParams.clear();
    for (uint32_t id = 0; id < kLevelCount; ++id) mObjMap.unregisterObj(kPIDEmemEnableGroup, CDeviceID(kDIDEMemLevels, 1, id, mSuite));
    mMasterStatus->eraseAll();
    mLevelEnableParams.clear();
    mRegisterMaps.clear();
    mLevelArray.fill(nullptr);
    // These containers hold plain pointers into mOwnedLevels, so they are emptied before the
    // levels are destroyed.
    mLevels.clear();
    mLevelList.clear();
    mOwnedLevels.clear();
    // The master level was built before the levels and goes after them.
    mMasterLevel.reset();
}

void CFrFeatureMasterEMem::registerMasterParams()
{
    CParam* const params[] = {&mAutoRun,  &mAutoRecall,     &mCurRegName,  &mRegComment,       &mDiskLoad,
                              &mIndependentRun, &mRegDiff, &mModeLearned, &mEffDisRateDefault};
    // All of these are addressed by the master's own identifier and differ in their PID alone. A
    // parameter added here needs its PID in unregisterMasterParams() too, or the object map keeps
    // a pointer to a destroyed member.
    for (CParam* param : params) mObjMap.registerObj(mDID, param, this);
    mObjMap.registerEvent(mDID.getIDValue(), this);
    mObjMap.registerList(&mNames, this);
}

void CFrFeatureMasterEMem::unregisterMasterParams()
{
    const uint16_t pids[] = {kPIDAutoRun,       kPIDAutoRecall,   kPIDCurRegName,
                             kPIDRegComment,    kPIDEMemDiskLoad, kPIDIndependentRun,
                             kPIDEMemRegDiff,   kPIDEMemModeLearnedInRegister, kPIDEffDisRateDefault};
    for (uint16_t pid : pids) mObjMap.unregisterObj(pid, mDID);
    mObjMap.unregisterEvent(mDID.getIDValue());
    mObjMap.unregisterList(&mNames);
}

void CFrFeatureMasterEMem::buildLevels(const CFrameID& fid)
{
    mOwnedLevels.reserve(kLevelCount);
    mLevelEnableParams.reserve(kLevelCount);
    for (uint32_t id = 0; id < kLevelCount; ++id) {
        const CDeviceID levelDID(kDIDEMemLevels, 1, id, mSuite);
        mOwnedLevels.push_back(std::make_unique<CMasterEMemLevel>(this, id, levelDID, CFrameID(fid, uint16_t(id)),
                                                                  mDefinable.get(), &mObjMap));
        // mOwnedLevels owns the level; mLevels and mLevelArray borrow the pointer, which stays
        // valid when the vector moves its elements because each level has its own allocation.
        mLevels[id] = mOwnedLevels.back().get();
        mLevelArray[id] = mOwnedLevels.back().get();
        // Added in the order of the identifiers, so the position equals the level's number;
        // getLevelEnable() depends on it.
        mLevelEnableParams.push_back(std::make_unique<CLevelEnableParam>(id, mMasterStatus.get()));
        CLevelEnableParam& enable = *mLevelEnableParams.back();
        mObjMap.registerObj(levelDID, &enable, this);
        mMasterStatus->insert(id, enable);
    }
    listLevels();
}

void CFrFeatureMasterEMem::buildSublevelEnables()
{
    const std::string base = pidBaseName();
    // Enough for all rows without growing: 161 from the plain rows, 5 * 27 = 135 from the M/Es and
    // 27 from the DPM rows make 323.
    mSublevelEnableParams.reserve(330);
    const auto addRow = [&](int type, const std::string& label, uint16_t first, uint16_t count) {
        for (uint16_t n = 0; n < count; ++n) {
            const uint16_t instance = uint16_t(first + n);
            mSublevelEnableParams.push_back(std::make_unique<CSublevelEnableParam>(
                type, instance, kPIDEmemEnableGroup, 1, base + "_" + label + "_" + std::to_string(n + 1)));
            CSublevelEnableParam& param = *mSublevelEnableParams.back();
            // The handler captures this, so the parameters must not outlive the master. It carries
            // a change of one enable to the set, which works with type and instance.
            param.setChangeHandler([this](int changedType, uint16_t changedInstance, bool enabled) {
                mSublevelEnableSet->sublevelEnableChanged(uint32_t(changedType), changedInstance, enabled);
            });
            mObjMap.registerObj(CDeviceID(kDIDEMemSublevel, 6, uint32_t(type), instance, mSuite), &param, this);
            // Such an enable stays registered and owned but does not join the set. The rows above
            // reach no higher than 216, so this guards against a wrong new row.
            if (type == 255) {
                std::printf("sublevel out of range!\n");
                continue;
            }
            mSublevelEnableSet->insert(param.getKey(), param);
        }
    };
    for (const CEnableRow& row : kPlainRows) addRow(row.mType, row.mLabel, row.mFirst, row.mCount);
    // The types of M/E m start at 128 + 16 * (m - 1). For M/E 2 the "K" row gives 128 + 16 + 5 =
    // 149 with label "ME2K", hence names ending in _ME2K_1 to _ME2K_6. A row type above 15 would
    // run into the next M/E's block.
    for (int m = 1; m <= 5; ++m) {
        for (const CEnableRow& row : kMERows)
            addRow(128 + 16 * (m - 1) + row.mType, "ME" + std::to_string(m) + row.mLabel, row.mFirst, row.mCount);
    }
    for (const CEnableRow& row : kDpmRows) addRow(row.mType, row.mLabel, row.mFirst, row.mCount);
}

void CFrFeatureMasterEMem::buildRegisterMaps()
{
    for (const CMapRow& row : kMapRows)
        mRegisterMaps[row.mLevel] = std::make_unique<CRegUShortArrayParam>(0, kRegNone, 0, 65535, row.mName);
}

void CFrFeatureMasterEMem::buildNames()
{
    // The items come from the list item factory, as the panels' do.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDEMEMNames)) registerListItemPrototypes();
    // The list's guard is taken before the names mutex; code that needs both must keep this order,
    // or two threads can block each other.
    CListGuard guard(mNames);
    CSyncGuard names(mNamesMutex, INFINITE);
    const uint32_t before = mNames.getChangeCount();
    for (uint32_t r = 0; r < kNameCount; ++r) {
        // A failed insert leaves a null entry in mNameItems for that register, so readers of the
        // array must expect one.
        auto* item = static_cast<CListItemEMEMNames*>(mNames.insert(0, nullptr));
        if (item != nullptr) item->setRegNum(r);
        mNameItems[r] = item;
    }
    mNames.touchOnceSince(before);
    // The list is touched if its change count has not moved since before the inserts, so that a
    // reader comparing counts notices the new contents.
    if (mNames.getChangeCount() == before) mNames.touch();
}

CLevelEnableParam* CFrFeatureMasterEMem::getLevelEnable(uint32_t levelID) const
{
    // An identifier past the last level gives null instead of reading outside the vector.
    return levelID < mLevelEnableParams.size() ? mLevelEnableParams[levelID].get() : nullptr;
}

CEMemLevelBase& CFrFeatureMasterEMem::getMasterLevel() { return *mMasterLevel; }
CEMemReg CFrFeatureMasterEMem::getMasterRegister() const { return mMasterLevel->getCurrentRegister(); }
CParamUInt16& CFrFeatureMasterEMem::getMasterRegisterParam() { return mMasterLevel->getCurRegParam(); }

// ---- small slots ----

uint32_t CFrFeatureMasterEMem::setAutoRunValue(bool on)
{
    mAutoRun.set(on);
    mAutoRun.countChange();
    return mAutoRun.getChangeCount();
}

bool CFrFeatureMasterEMem::hasNextSequenceRegister() const
{
    return isSequenceMode() && mSeqNextRegister.getRegisterValue(getMasterRegister()) != kRegNone;
}

bool CFrFeatureMasterEMem::hasSequenceDelay() const
{
    // A delay counts only together with a next register. The test is for exactly zero, so a
    // negative delay counts as one too.
    return isSequenceMode() && hasNextSequenceRegister() && mSeqDelay.getRegisterValue(getMasterRegister()) != 0.0f;
}

int64_t CFrFeatureMasterEMem::secondsToFieldsRounded(double seconds, uint32_t fieldRate)
{
    // At 50 fields per second 0.25 s is 12.5 fields and becomes 13; std::round takes halves away
    // from zero, so -0.25 s becomes -13.
    const double fields = seconds * double(fieldRate);
    // Converting a NaN to an integer is undefined in C++, so it is turned into no delay here.
    if (std::isnan(fields)) return 0;
    const double rounded = std::round(fields);
    // The bound lies just under 2^63, about 9.223e18, so the cast below stays in range. Infinities
    // are caught as well, and so are huge stored delays: the parameter accepts values up to
    // FLT_MAX.
    if (rounded >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (rounded <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(rounded);
}

int64_t CFrFeatureMasterEMem::sequenceDelayFields() const
{
    return secondsToFieldsRounded(double(mSeqDelay.getRegisterValue(getMasterRegister())), fieldsPerSecond());
}

bool CFrFeatureMasterEMem::armNextSequenceRegister()
{
    if (!hasNextSequenceRegister()) return false;
    // The request is filled in before the task is woken, so the walk finds it complete. Without a
    // next register nothing is changed and no walk is asked for.
    mSeqRequest.mRegister = mSeqNextRegister.getRegisterValue(getMasterRegister());
    mSeqRequest.mFlag = false;
    wakeRecallTask();
    return true;
}

bool CFrFeatureMasterEMem::isRecallTaskRunning() const { return mRecallTask && mRecallTask->isRunning(); }

bool CFrFeatureMasterEMem::isRecallRequestPending() { return mRecallTask && mRecallTask->isRequestPending(); }

void CFrFeatureMasterEMem::wakeRecallTask()
{
    // Counts requests, not walks: requests that share a walk each add one, and so does a request
    // made while there is no task.
    mRecallWakes.fetch_add(1, std::memory_order_relaxed);
    if (mRecallTask) mRecallTask->wake();
}

void CFrFeatureMasterEMem::recallWalk()
{
    if (!hasCmdMutex()) return;  // never unguarded
    // Held for the whole walk, so that no other command under this mutex changes the levels or
    // enables in between.
    CSyncGuard guard(mCmdMutex, INFINITE);
    if (!guard.locked()) return;
    // The walk runs with the master not ready and the timeline on hold. Both early returns come
    // before this point, so they leave nothing to undo.
    setReady(false);
    mTimeline.setHold(true);
    for (const auto& entry : mLevels) {
        // The master's own kind of level recalls together with its group; another kind recalls by
        // itself with its own sublevel enables.
        auto* level = dynamic_cast<CMasterEMemLevel*>(entry.second);
        const bool recalled = level != nullptr ? level->recallNextSequenceInGroup()
                                               : entry.second->recallNextSequenceRegister(entry.second->getSublevelEnables());
        if (recalled && isSequenceMode()) {
            // The master's register follows each level that recalled, so the last one in walk
            // order decides: if two levels go to 12 and then 40, the master ends at 40.
            getMasterRegisterParam().set(entry.second->getCurrentRegister().mRegister);
            getMasterRegisterParam().countChange();
        }
    }
    // The hold is dropped before the refresh, and the master is ready again before its levels are
    // refreshed.
    mTimeline.releaseHold();
    mTimeline.refresh(true, true);
    setReady(true);
    refreshLevels();
    mMasterSeq.setRecallDone(true);
    // Counted last and with release order, so a reader that acquires the new count also sees the
    // results of the walk.
    mRecallWalks.fetch_add(1, std::memory_order_release);
}

// ---- header records ----

bool CFrFeatureMasterEMem::setMEHeader(uint32_t meIndex, const CMasterRegHeader& record)
{
    // Five headers exist, indices 0 to 4. Another index changes none of them, and the failure flag
    // stays set afterwards.
    if (meIndex >= 5) {
        mHeaderFailure = true;
        return false;
    }
    mMEHeaders[meIndex] = record;
    // Marked after the copy, which would otherwise overwrite the mark with the record's own value.
    mMEHeaders[meIndex].mPending = 1;
    return true;
}

void CFrFeatureMasterEMem::setLastHeader(const CMasterRegHeader& record)
{
    mLastHeader = record;
    mLastHeader.mPending = 1;
}

// ---- over all levels ----

void CFrFeatureMasterEMem::mergeRegisterSets()
{
    // Merging a level can only clear bits, so a register that has been emptied shows as empty
    // again only after this full restart.
    mEmptyBits.set();
    for (const auto& entry : mLevels) mergeLevelRegisterSet(entry.first);
}

void CFrFeatureMasterEMem::mergeLevelRegisterSet(uint32_t levelID)
{
    // Levels 5 and 30 do not count towards the master's empty bits; isEdpmRegisterEmpty() looks at
    // them separately.
    if (levelID == 5 || levelID == 30) return;
    CEMemLevel* level = levelAt(levelID);
    if (level == nullptr) return;
    static_assert(kNameCount <= kRegCount, "a level keeps a bit for every named register");
    // Word by word: most registers are empty in most levels, and only those
    // a level holds clear a bit (every file load merges all levels).
    const CBitset<kRegCount>& empty = level->getEmptyRegisters();
    for (size_t w = 0; w * 32 < kNameCount; ++w) {
        // Inverting the word turns the held registers into ones. Each round handles the lowest one
        // and removes it with held & (held - 1), so the cost follows the number of held registers.
        for (uint32_t held = ~empty.getWord(w); held != 0; held &= held - 1) {
            // Word 3, bit 4 is register 3 * 32 + 4 = 100. The count of trailing zeros is undefined
            // for 0, which the loop condition rules out.
            const size_t r = w * 32 + size_t(__builtin_ctz(held));
            // The last word can reach past the named registers, and those bits must not be
            // written.
            if (r < kNameCount) mEmptyBits.reset(r);
        }
    }
}

bool CFrFeatureMasterEMem::isEdpmRegisterEmpty(const CEMemReg& reg) const
{
    const CEMemLevel* pri = levelAt(5);
    const CEMemLevel* sec = levelAt(30);
    // Both levels must exist and be empty there; if either is missing the answer is false.
    return pri != nullptr && sec != nullptr && pri->isRegisterEmpty(reg) && sec->isRegisterEmpty(reg);
}

namespace {

uint32_t mappedFor(const CFrFeatureMasterEMem& master, uint32_t level, const CEMemReg& reg)
{
    // A mapped level is asked for the register its map gives; an unmapped one uses the master's
    // number, which may itself be kRegNone.
    return master.isMappedLevel(level, true) ? master.getMappedRegisterAt(level, reg) : reg.mRegister;
}

}  // namespace

bool CFrFeatureMasterEMem::isRecallAllowed(const CEMemReg& reg) const
{
    for (uint32_t id : mMasterStatus->keys()) {
        if (!mMasterStatus->isEnabled(id)) continue;
        // One enabled level without a register is enough to refuse the recall, except for levels 5
        // and 30. With no level enabled the recall is allowed.
        if (mappedFor(*this, id, reg) == kRegNone && id != 5 && id != 30) return false;
    }
    return true;
}

bool CFrFeatureMasterEMem::isRegisterInUse(const CEMemReg& reg) const
{
    for (uint32_t id : mMasterStatus->keys()) {
        if (!mMasterStatus->isEnabled(id)) continue;
        const uint32_t mapped = mappedFor(*this, id, reg);
        const CEMemLevel* level = levelAt(id);
        if (mapped == kRegNone || level == nullptr) continue;
        const CEMemReg at(mapped, 0);
        const CLevelEnableParam* enable = getLevelEnable(id);
        // Level and enable are both looked up at the mapped register: if master register 12 maps
        // to 40, the level must hold data at 40 and its enable must be stored as on at 40. One
        // such level settles it.
        if (enable != nullptr && enable->registerValue(at) && !level->isRegisterEmpty(at)) return true;
    }
    return false;
}

CEMemLevel* CFrFeatureMasterEMem::findLevelForSublevel(uint32_t levelID) const
{
    // Identifiers outside the level range and levels that are not in the map both give null.
    if (levelID >= kLevelCount) return nullptr;
    const auto found = mLevels.find(levelID);
    return found != mLevels.end() ? found->second : nullptr;
}

void CFrFeatureMasterEMem::resetMasterSequence()
{
    mMasterSeq.setAction(0);
    // The pending request's flag goes with the sequence; addLink() and removeLink() call this
    // before they change the link tables.
    mSeqRequest.mFlag = false;
    mMasterSeq.reset();
    mSeqStatusPublishes.fetch_add(1, std::memory_order_relaxed);
}

const std::array<uint32_t, CFrFeatureMasterEMem::kMESublevelOrderCount>& CFrFeatureMasterEMem::meSublevelOrder()
{
    static const std::array<uint32_t, kMESublevelOrderCount> table = [] {
        // Each M/E fills 25 entries: 1 for itself, 4 for the buses, 16 for the keyers and 4 for
        // the partitions. Six of them make 150, which kMESublevelOrderCount must equal, as the
        // fill has no bounds check.
        std::array<uint32_t, kMESublevelOrderCount> ids{};
        size_t n = 0;
        // The sublevels' own identifiers: the last field 1 (the sublevel
        // form of each part).
        for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
            ids[n++] = CDeviceID(kDIDME, me, 1, 0, 0).getIDValue();
            for (uint32_t pair = 0; pair < 2; ++pair) ids[n++] = CDeviceID(kDIDMEBkgdBusPair, me, pair, 1).getIDValue();
            for (uint32_t bus = 0; bus < 2; ++bus) ids[n++] = CDeviceID(kDIDMEBkgdBus, me, bus, 1).getIDValue();
            for (uint32_t keyer = 0; keyer < 6; ++keyer) {
                ids[n++] = CDeviceID(kDIDMEKeyer, me, keyer, 1).getIDValue();
                ids[n++] = CDeviceID(kDIDKeyerWipes, me, keyer, 0, 1).getIDValue();
                // Keyers 4 and 5 have no transform entry.
                if (keyer < 4) ids[n++] = CDeviceID(kDIDTEKeyerTransform, me, keyer, 1).getIDValue();
            }
            for (uint32_t partition = 0; partition < 2; ++partition) {
                ids[n++] = CDeviceID(kDIDMEPartition, me, partition, 1).getIDValue();
                ids[n++] = CDeviceID(kDIDMETransition, me, partition, 0, 1).getIDValue();
            }
        }
        return ids;
    }();
    return table;
}

int CFrFeatureMasterEMem::meSublevelOrderIndex(uint32_t did)
{
    const auto& table = meSublevelOrder();
    const auto found = std::find(table.begin(), table.end(), did);
    return found != table.end() ? int(found - table.begin()) : -1;
}

void CFrFeatureMasterEMem::insertSublevelOrdered(CEMemSublevel* sublevel)
{
    // Null and a sublevel that is already in the list are ignored, so each pointer appears once.
    if (sublevel == nullptr ||
        std::find(mAssignedSublevels.begin(), mAssignedSublevels.end(), sublevel) != mAssignedSublevels.end())
        return;
    const int k = meSublevelOrderIndex(sublevel->getDID().getIDValue());
    // A sublevel that is not in the table goes to the end, behind the ordered ones.
    if (k < 0) {
        mAssignedSublevels.push_back(sublevel);
        return;
    }
    // After every element that matches an earlier table entry in table
    // order, before the first that does not.
    const auto& table = meSublevelOrder();
    auto at = mAssignedSublevels.begin();
    int j = 0;
    // Each step moves either the list or the table forward. With table entries 0 and 3 in the list
    // and k = 2, entry 0 matches, j then runs to 2 while waiting for entry 3, and the new sublevel
    // lands between them. An unlisted element matches nothing, so the insertion happens before it.
    while (at != mAssignedSublevels.end() && j < k) {
        if ((*at)->getDID().getIDValue() == table[size_t(j)]) {
            ++at;
        } else {
            ++j;
        }
    }
    mAssignedSublevels.insert(at, sublevel);
}

void CFrFeatureMasterEMem::collectLevelStatus(CEMemLevelStatus& status)
{
    for (uint32_t id = 0; id < kLevelCount; ++id) {
        CEMemLevel* level = levelAt(id);
        if (level != nullptr && mMasterStatus->isEnabled(id)) level->foldLevelStatus(status);
    }
}

void CFrFeatureMasterEMem::checkEndOfEffect(uint32_t arg)
{
    if (!isEffectRun()) return;
    {
        // Covers the groups alone and is released before the levels are read.
        CSyncGuard guard(mGroupsMutex, INFINITE);
        for (CEMemLevelBase* group : mGroups) group->checkEndOfEffect(arg);
    }
    // Starts without a time and is folded with each enabled level, after the groups have made
    // their own check.
    CEMemLevelStatus record(uint32_t(getMasterRegister().mRegister), CEMemLevelStatus::kNoTime);
    collectLevelStatus(record);
    bool running = false;
    for (uint32_t id = 0; id < kLevelCount; ++id) {
        const CEMemLevel* level = levelAt(id);
        if (level != nullptr && mMasterStatus->isEnabled(id) && level->isEffectRunning()) running = true;
    }
    mLastStatus = record;
    // The effect run ends once no enabled level is running, which is also the case when no level
    // is enabled.
    if (!running) setEffectRun(false);
}

void CFrFeatureMasterEMem::refreshMasterStatus()
{
    mergeRegisterSets();
    // Written both ways for each register, so unlike mEmptyBits these need no reset first.
    for (uint32_t r = 0; r < kNameCount; ++r) mEdpmBits.set(r, isEdpmRegisterEmpty(CEMemReg(r, 0)));
}

bool CFrFeatureMasterEMem::admitsNameEdit(const CEMemReg& reg) const
{
    // The lock is looked up only for a register that can hold values.
    return reg.holdsValues() && !mRegLocked.getRegisterValue(reg);
}
