/*
 * Runs one memory level: its list of sublevels, its map of enables, the summary of which registers
 * are empty, and the parameters it publishes in the object registry. Events come in through
 * enjoyEvent, pass one at a time to the level's command handler, and leave their result in the
 * command status of the sending control point. Sublevels register themselves, and
 * refreshRegisterStatus combines their empty-register bits, which findNextEmpty then searches. The
 * enables map and the sublevel list each have their own mutex, and both are locked again by the
 * thread that already holds them. The destructor undoes the registrations before it tells the
 * sublevels that the level is gone.
 */
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "hal/MainHal.h"
#include "nv/PIEventData.h"
#include "platform/rtos.h"

namespace {

const char* const kNone = "None";

// The position in the table is the level index, so the rows must keep their order even where the
// numbering jumps: ISTORE 2 is row 22, ME1 Sec row 25, LevelNone row 31.
const CEMemLevelRow kLevelRows[] = {
    {"ME1 Pri", "ME1", true},        {"ME2 Pri", "ME2", true},       {"ME3 Pri", "ME3", true},
    {"PGM/PST Pri", "P/P", true},    {"ME4 Pri", "ME4", true},       {"EDPM Pri", "EDPMP", true},
    {"MISC 1", "MSC1", false},       {"MISC 2", "MSC2", false},      {"MISC 3", "MSC3", false},
    {"MISC 4", "MSC4", false},       {"MISC 5", "MSC5", false},      {"MISC 6", "MSC6", false},
    {"BKGD", "BKGD", false},         {"MACRO", "MCRO", false},       {"PART", "PART", false},
    {"AUX", "AUX", false},           {"GPI", "GPI", false},          {"PBUS", "PBUS", false},
    {"ISTORE 1", "IS-1", false},     {"ISTORE 3", "IS-3", false},    {"ISTORE 5", "IS-5", false},
    {"EXT DEV", "EXT", false},       {"ISTORE 2", "IS-2", false},    {"ISTORE 4", "IS-4", false},
    {"ISTORE 6", "IS-6", false},     {"ME1 Sec", "ME1S", true},      {"ME2 Sec", "ME2S", true},
    {"ME3 Sec", "ME3S", true},       {"PGM/PST Sec", "P/PS", true},  {"ME4 Sec", "ME4S", true},
    {"EDPM Sec", "EDPS", true},      {"LevelNone", "None", true},    {"Unassignable", "UASN", true},
};
constexpr uint32_t kLevelRowCount = sizeof kLevelRows / sizeof kLevelRows[0];

std::string paramName(const char* pidName, uint32_t index)
{
    return std::string(pidName) + "_lvl_" + std::to_string(index);
}

// Lower-case digits without prefix or padding: 255 gives "ff". Eight digits and the terminator fit
// easily.
std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

const CEMemLevelRow& getLevelRow(uint32_t index)
{
    // An index past the last row gets the LevelNone row, so the reference is valid for any input.
    return kLevelRows[index < kLevelRowCount ? index : 31];
}

int32_t getLevelMEIndex(uint32_t index)
{
    // Primary rows 0-4 are their own index, and secondary rows 25-29 fold onto the same five: 27
    // gives 2. Both EDPM rows share 10, and other levels have no index, shown by -1.
    if (index <= 4) return int32_t(index);
    if (index >= 25 && index <= 29) return int32_t(index - 25);
    if (index == 5 || index == 30) return 10;
    return -1;
}

const char* getLevelName(uint32_t level)
{
    // The device identifiers' level table, kept as constant texts.
    static const std::vector<std::string> names = [] {
        // Built on the first call and kept for the life of the program, so the returned text
        // pointers stay valid.
        std::vector<std::string> table;
        for (uint32_t id = 0; id < kEMemLevelCount; ++id) {
            table.push_back(levelIdName(int32_t(id)));
        }
        return table;
    }();
    return level < names.size() ? names[level].c_str() : kNone;
}

bool isLevelOfME(uint32_t level, int n)
{
    if (n >= 1 && n <= 5) {
        // n counts from 1, the levels from 0: n = 2 matches level 1 and its secondary, 26.
        return level == uint32_t(n - 1) || level == uint32_t(24 + n);
    }
    // 6 accepts every level; any other number outside 1-5 accepts none.
    return n == 6;
}

// ---- enables ----

CSublevelEnables::CSublevelEnables() : mMutex(false, nullptr) {}

CSublevelEnables::CSublevelEnables(const std::string& mapName, uint32_t suite)
    : mMutex(false, ("EnablesMutex" + mapName + "S" + std::to_string(suite)).c_str())
{
}

CSublevelEnables::~CSublevelEnables() = default;

CSublevelEnableEntry& CSublevelEnables::add(uint32_t key)
{
    CSyncGuard guard(mMutex, INFINITE);
    // The lookup creates an empty slot for a new key, and only an empty slot is filled, so adding
    // a key twice gives back the first entry.
    Slot& slot = mEntries[key];
    if (!slot.mEntry) {
        auto entry = std::make_shared<CSublevelEnableEntry>(0, false, false);
        slot.mParam = entry.get();
        slot.mEntry = std::move(entry);
        // Dropping the cached snapshot makes the next entries() build a new one. Holders of the
        // old snapshot keep their list.
        mSnapshot.reset();
    }
    // mParam is null when insert() put another kind of entry under this key. The caller then gets
    // one spare entry, shared by such keys, whose state is not part of the map.
    if (slot.mParam != nullptr) return *slot.mParam;
    if (!mDetached) mDetached = std::make_unique<CSublevelEnableEntry>(0, false, false);
    return *mDetached;
}

CEnableEntry& CSublevelEnables::insert(uint32_t key, CEnableEntry& entry)
{
    CSyncGuard guard(mMutex, INFINITE);
    Slot& slot = mEntries[key];
    if (!slot.mEntry) {
        // The empty deleter leaves ownership with the caller, so the entry must outlive its place
        // in the map and the snapshots that refer to it.
        slot.mEntry = EntryRef(&entry, [](CEnableEntry*) {});
        slot.mParam = dynamic_cast<CSublevelEnableEntry*>(&entry);
        mSnapshot.reset();
    }
    // When the key was already taken this is the earlier entry, not the one passed in.
    return *slot.mEntry;
}

CSublevelEnables::EntryRef CSublevelEnables::remove(uint32_t key)
{
    CSyncGuard guard(mMutex, INFINITE);
    const auto found = mEntries.find(key);
    if (found == mEntries.end()) return nullptr;
    // Moved out before the erase, so the caller can go on using an entry the map owned after its
    // slot is gone.
    EntryRef entry = std::move(found->second.mEntry);
    mEntries.erase(found);
    mSnapshot.reset();
    return entry;
}

std::vector<uint32_t> CSublevelEnables::keys() const
{
    CSyncGuard guard(mMutex, INFINITE);
    std::vector<uint32_t> result;
    result.reserve(mEntries.size());
    for (const auto& entry : mEntries) result.push_back(entry.first);
    return result;
}

std::vector<CSublevelEnableEntry*> CSublevelEnables::params() const
{
    CSyncGuard guard(mMutex, INFINITE);
    std::vector<CSublevelEnableEntry*> result;
    result.reserve(mEntries.size());
    for (const auto& entry : mEntries) {
        if (entry.second.mParam != nullptr) result.push_back(entry.second.mParam);
    }
    return result;
}

std::shared_ptr<const std::vector<CSublevelEnables::Entry>> CSublevelEnables::takeSnapshot() const
{
    CSyncGuard guard(mMutex, INFINITE);
    // Built on the first request after a change, then shared until the next one. It fixes which
    // entries are listed, not their state: the entries are the live ones, so a later setEnable
    // shows through an old snapshot.
    if (!mSnapshot) {
        auto entries = std::make_shared<std::vector<Entry>>();
        entries->reserve(mEntries.size());
        for (const auto& slot : mEntries) entries->emplace_back(slot.first, slot.second.mEntry);
        mSnapshot = std::move(entries);
    }
    return mSnapshot;
}

CSublevelEnables::Snapshot CSublevelEnables::entries() const { return Snapshot(takeSnapshot()); }

CSublevelEnableEntry* CSublevelEnables::find(uint32_t key) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const auto found = mEntries.find(key);
    // Null means either that the key is missing or that its entry is not a sublevel enable;
    // findEntry tells the two apart.
    return found != mEntries.end() ? found->second.mParam : nullptr;
}

CEnableEntry* CSublevelEnables::findEntry(uint32_t key) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const auto found = mEntries.find(key);
    return found != mEntries.end() ? found->second.mEntry.get() : nullptr;
}

bool CSublevelEnables::enterSet()
{
    // Call with the mutex held. If setting an entry leads back into a set on this map, the same
    // thread gets through the mutex, and this test refuses the nested set so that the outer one
    // finishes undisturbed.
    if (mBusy && mBusyThread == std::this_thread::get_id()) return false;
    mBusy = true;
    mBusyThread = std::this_thread::get_id();
    return true;
}

void CSublevelEnables::leaveSet() { mBusy = false; }

// Under the mutex: another thread may erase the entry, and another thread's
// set waits for this one instead of being dropped.
void CSublevelEnables::setEnableQuiet(uint32_t key, bool value)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!enterSet()) return;
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) found->second.mEntry->setEnableQuiet(value);
    leaveSet();
}

CEnableEntry* CSublevelEnables::setEnable(uint32_t key, bool value)
{
    CSyncGuard guard(mMutex, INFINITE);
    // The null result therefore covers a refused nested set as well as a missing key.
    if (!enterSet()) return nullptr;
    CEnableEntry* result = nullptr;
    const auto found = mEntries.find(key);
    if (found != mEntries.end()) result = found->second.mEntry->setEnable(value);
    leaveSet();
    return result;
}

void CSublevelEnables::setAll(bool enabled)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (!enterSet()) return;
    // One busy mark covers the whole walk, so a set triggered by one entry cannot change another
    // halfway through.
    for (auto& entry : mEntries) entry.second.mEntry->setEnable(enabled);
    leaveSet();
}

bool CSublevelEnables::anyDisabled() const
{
    CSyncGuard guard(mMutex, INFINITE);
    // An empty map has nothing disabled and gives false.
    return std::any_of(mEntries.begin(), mEntries.end(),
                       [](const auto& entry) { return !entry.second.mEntry->isEnabled(); });
}

bool CSublevelEnables::anyOtherEnabled(uint32_t key) const
{
    CSyncGuard guard(mMutex, INFINITE);
    return std::any_of(mEntries.begin(), mEntries.end(),
                       [key](const auto& entry) { return entry.first != key && entry.second.mEntry->isEnabled(); });
}

bool CSublevelEnables::isEnabled(uint32_t key) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const auto found = mEntries.find(key);
    // A missing key counts as disabled here, although anyDisabled does not see it.
    return found != mEntries.end() && found->second.mEntry->isEnabled();
}

void CSublevelEnables::eraseAll()
{
    CSyncGuard guard(mMutex, INFINITE);
    mEntries.clear();
    mSnapshot.reset();
}

// ---- level ----

CEMemLevel::CEMemLevel(uint32_t levelID)
    : CEMemLevel(nullptr, levelID, CDeviceID(kDIDEMemLevels, 1, levelID, 0), CFrameID(), nullptr, nullptr)
{
}

// Bit 23 of the device ID value is the suite: 0x800000 set gives suite 1. The same bit goes into
// the mutex names and the mapped level's ID, which keeps the two suites' levels apart.
CEMemLevel::CEMemLevel(CFrFeatureMasterEMem* master, uint32_t levelIndex, const CDeviceID& did, const CFrameID& fid,
                       CDefEMemSublevelsStateMachine* definable, ObjMap* registry)
    : CFrFeatureBase(did, fid), mOnlyAssigned(kPIDOnlyAssignedSublevelsEnbaled, true, false), mMaster(master),
      mRegistry(registry), mAutoRun(kPIDAutoRun, false, false), mCurRegNum(kPIDCurRegNum, true, kRegNone, 0, 65535),
      mSeqNextRegister(0, false, kRegNone, 0, 65535, "Seq_Next_Register"), mSeqDelay(0, false, 0.0f, "Seq_Delay"),
      mEfxDissolveOn(0, false, false, "Efx_Disolve_On"), mDissolveRate(kPIDCurrEffDisRate, false, 1.0f, "Disolve_Rate"),
      mCurRegValid(kPIDCurRegValid, true, false), mRegisterLock(&mCurRegNum, kPIDRegisterLock, true, false),
      mCurRegName(this, &mCurRegNum, kPIDCurRegName, std::string()),
      mRegComment(this, &mCurRegNum, kPIDRegComment, std::string()),
      mNextAvail(kPIDNextAvailEMemReg, false, kRegNone, 0, 65535), mSequenceStateParam(kPIDSequenceState, true, false),
      mEffDisState(kPIDEffDisState, true, false), mEffectRunState(kPIDEffectRunState, true, false),
      mDiskLoad(kPIDEMemDiskLoad, true, 1, -32768, 32767), mTimelineDelegateGroup(this),
      mForcedDurScalerParam(0, true, 1.0f, -FLT_MAX, FLT_MAX, "Forced_Dur_Scaler"),
      mForcedDurationOn(kPIDForcedDurationOn, true, false), mLevelID(levelIndex),
      mSuite(did.getIDValue() >> 23 & 1),
      mLevelEnables(std::string("EMemLevel") + getLevelName(levelIndex), did.getIDValue() >> 23 & 1),
      mLevelName(kPIDName, getLevelRow(levelIndex).mFixed, getLevelRow(levelIndex).mName,
                 paramName(getPIDName(kPIDName), levelIndex).c_str()),
      mLevelMnemonic(kPIDMnemonic, getLevelRow(levelIndex).mFixed, getLevelRow(levelIndex).mMnemonic,
                     paramName(getPIDName(kPIDMnemonic), levelIndex).c_str()),
      mSublevelsMutex(false, ("SublevelsMutex" + std::to_string(did.getIDValue() >> 23 & 1) +
                              std::to_string(levelIndex)).c_str()),
      mSeqMachine(&mSeqOwner, int32_t(levelIndex)),
      mAssignedList(std::make_unique<CAssignedSublevelList>(did)), mTimeline(this, did, nullptr, registry),
      mMapped(CDeviceID(kDIDDefEMemLevels, levelIndex, 0, 0, did.getIDValue() >> 23 & 1), CFrameID(fid, 1), levelIndex,
              registry),
      mStatusTable(std::make_unique<CEMemLevelSublevelStatus>(levelIndex, did))
{
    mName = "CEMemLevel";
    mXmlIdText = hexText(did.getIDValue());
    // A set bit means empty. Starting from all ones lets each sublevel clear bits by AND.
    mEmptyRegs.fill(~uint32_t(0));
    registerParams();
    // The level's own entry in its enable map: a command of this level
    // reaches its own sublevels.
    mLevelEnables.insert(mLevelEnables.keyOf(mLevelID), mSelfEnable);
    mMEIndex = getLevelMEIndex(mLevelID);
    setDefinableState(definable);
    mNextAvail.set(getNextAvailable());
}

void CEMemLevel::setDefinableState(CDefEMemSublevelsStateMachine* state)
{
    // The old state lets go of the status table before the new one takes it. Passing null only
    // detaches, which the destructor needs because the table dies with the level.
    if (mDefinable != nullptr) mDefinable->removeLevelStatusObj(mStatusTable.get());
    mDefinable = state;
    if (mDefinable != nullptr) mDefinable->addLevelStatusObj(mStatusTable.get());
}

void CEMemLevel::registerParams()
{
    // The list is kept as a member so that the destructor can walk the same parameters. It is
    // filled even without a registry.
    mRegistered = {&mAutoRun,        &mCurRegNum,          &mRegisterLock,     &mCurRegName,
                   &mRegComment,     &mCmdStatus.getDefaultEntry(),          &mTimelineDelegateGroup, &mLevelName,
                   &mLevelMnemonic,  &mCurRegValid,        &mNextAvail,        &mSequenceStateParam,
                   &mEffDisState,    &mEffectRunState,     &mOnlyAssigned,     &mDissolveRate,
                   &mDiskLoad,       &mForcedDurScalerParam, &mForcedDurationOn};
    if (mRegistry == nullptr) {
        return;
    }
    for (CParam* param : mRegistered) {
        mRegistry->registerObj(mDID, param, this);
    }
    mRegistry->registerEvent(mDID.getIDValue(), this);
    mRegistry->registerList(getAssignedList(), this);
    mRegistry->registerList(getDefinableList(), this);
}

std::string CEMemLevel::describe(bool enabled) const
{
    return std::string(getLevelName(mLevelID)) + (enabled ? " En" : " Dis");
}

CEMemLevel::~CEMemLevel()
{
    setPendingOp(nullptr);
    if (mRegistry != nullptr) {
        for (CParam* param : mRegistered) {
            // Only what is still this level's entry (PID 0 never registered).
            if (param->getPID() != 0 && mRegistry->find(param->getPID(), mDID.getIDValue(), 0) == param) {
                mRegistry->unregisterObj(param->getPID(), mDID);
            }
        }
        // Another object may have been registered under this ID since, and its entry must stay.
        if (mRegistry->findEventObj(mDID.getIDValue()) == this) {
            mRegistry->unregisterEvent(mDID.getIDValue());
        }
        for (CKeyedListObj* list : {getAssignedList(), getDefinableList()}) {
            if (mRegistry->findList(list->getListID(), 1, mDID, 0) == list) mRegistry->unregisterList(list);
        }
    }
    // The suite's state keeps no pointer to the table that goes with the
    // level.
    setDefinableState(nullptr);
    // The map refers to mSelfEnable without owning it, so the reference is dropped while that
    // member still exists.
    mLevelEnables.eraseAll();
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    // The loop needs mSublevels unchanged, so levelGone must not call forgetSublevel or
    // removeSublevel on this level.
    for (CEMemSublevel* sublevel : mSublevels) {
        sublevel->levelGone(this);
    }
}

// Finds the first empty user register at or after the start, then wraps round to the low numbers.
// kRegNone starts at 0, and a start beyond the bit set at 999. kRegNone as the result means that
// no user register is empty.
uint16_t CEMemLevel::findNextEmpty(uint32_t startIn) const
{
    // A number from a sequence or a panel may lie anywhere in 0-65535; the
    // bit set takes 0-1003 only.
    const uint32_t start = startIn == kRegNone ? 0 : startIn >= kRegCount ? 999 : startIn;
    constexpr uint32_t kWords = (kRegCount + 31) / 32;
    const uint32_t startWord = start / 32;
    uint32_t word = startWord;
    uint32_t firstBit = start % 32;
    bool wrapped = false;
    // One pass more than there are words, because the start word is visited twice: first for the
    // bits from the start upwards, at the end for the bits below it.
    for (uint32_t n = 0; n < kWords + 1; ++n) {
        // Start 40 is word 1, bit 8, so the mask hides registers 32-39 on the first visit.
        uint32_t bits = mEmptyRegs.getWord(word) & (~uint32_t(0) << firstBit);
        if (wrapped && word == startWord) {
            const uint32_t last = start % 32;
            // On the second visit only the bits up to the start remain: for start 40 the mask is
            // 0x1FF. Bit 31 is handled apart because shifting a 32-bit value by 32 is undefined.
            bits &= last == 31 ? ~uint32_t(0) : (uint32_t(1) << (last + 1)) - 1;
        }
        if (bits != 0) {
            // The count of trailing zeros is undefined for 0, hence the test above. Word 1 with
            // lowest bit 9 gives register 41.
            const uint32_t reg = word * 32 + uint32_t(__builtin_ctz(bits));
            if (reg < kRegUserDefault) {
                return uint16_t(reg);
            }
            // A special register ends the scan: the lowest empty user
            // register from 0, if any.
            if (start != 0) {
                for (uint32_t w = 0; w < kWords; ++w) {
                    const uint32_t any = mEmptyRegs.getWord(w);
                    // The first word with a bit set holds the lowest empty register of all. If
                    // even that one is special, no user register is empty.
                    if (any != 0) {
                        const uint32_t lowest = w * 32 + uint32_t(__builtin_ctz(any));
                        return lowest < kRegUserDefault ? uint16_t(lowest) : kRegNone;
                    }
                }
            }
            return kRegNone;
        }
        if (wrapped && word == startWord) {
            break;
        }
        firstBit = 0;
        word = word + 1 == kWords ? 0 : word + 1;
        if (word == startWord) {
            wrapped = true;
        }
    }
    return kRegNone;
}

void CEMemLevel::refreshRegisterStatus()
{
    const uint32_t current = mCurRegNum.get();
    // Also keeps kRegNone away from the bit test below, which takes valid register numbers only.
    const bool userOrDefault = current < kRegUserDefault || current == kRegWorkingBuffer;
    mEmptyRegs.fill(~uint32_t(0));
    bool onlyAssigned = true;
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        for (CEMemSublevel* sublevel : mSublevels) {
            // A register stays empty only if it is empty in every sublevel: 1 from one and 0 from
            // another gives 0, so it counts as used.
            mEmptyRegs.andWith(sublevel->getEmptyRegisters());
            // A single disabled sublevel, or one of kind 2, clears the flag; a level without
            // sublevels keeps it set.
            if (sublevel->isKind(2) || !sublevel->isEnabled()) {
                onlyAssigned = false;
            }
        }
    }
    mOnlyAssigned.set(onlyAssigned);
    mOnlyAssigned.countChange();
    mEmptyRegs.andWith(mMapped.getEmptyRegisters());
    // This and the validity below need the finished bits, so they come after the mapped level's
    // AND.
    mNextAvail.set(getNextAvailable());
    mCurRegValid.set(userOrDefault && !mEmptyRegs.test(current));
    mCurRegValid.countChange();
}

void CEMemLevel::enjoyEvent(CpiEventData* eventData)
{
    if (eventData == nullptr) {
        return;
    }
    const uint16_t source = eventData->mControlPoint;
    // Set before the lock is taken, so the control point already reads in progress while its event
    // waits behind another one.
    mCmdStatus.set(source, CEMemCmdStatus::kInProgress);
    int16_t status = int16_t(CEMemCmdStatus::kOK);
    {
        // One event at a time reaches the levels of a suite.
        CSyncGuard guard(mMaster != nullptr ? mMaster->getCmdMutex() : mSublevelsMutex, INFINITE);
        // The guard is the master's command mutex, shared by its levels. A level without a master
        // locks its own sublevel mutex instead.
        handleLevelEvent(*eventData, status);
        CMemoryCheck::checkLimits();
        mCmdStatus.set(source, uint16_t(status));
        mCmdStatus.touch(source);
    }
}

void CEMemLevel::handleLevelEvent(CpiEventData& eventData, int16_t& status)
{
    uint32_t result = CEMemLevelCmdIface::kEMemCmdOK;
    CEMemLevelCommands(*this).handleEMemEvent(eventData, result);
    // Keeps the low 16 bits. The signed detour loses nothing, since enjoyEvent casts back: 0xFFFF
    // becomes -1 and then 0xFFFF again.
    status = int16_t(uint16_t(result));
}

void CEMemLevel::timelineDelegateGroupChanged(bool delegated)
{
    ++mDelegateGroupNotices;
    // Only delegation is passed on to the master's map here; the end of it is not.
    if (delegated && mMasterLevels != nullptr) mMasterLevels->setDelegated(mLevelID, true);
    // The level's own timeline is rebuilt first, so that the master's update finds it current.
    rebuildTimeline();
    if (mMaster != nullptr) mMaster->updateTimeline();
    reportSublevelStatus();
}

int32_t CEMemLevel::secondsToFields(float seconds)
{
    const double fields = double(seconds) * double(fieldsPerSecond());
    if (std::isnan(fields)) {
        return 0;
    }
    // Halves round away from zero: 0.25 s at 50 fields per second is 12.5 and gives 13.
    const double rounded = std::round(fields);
    // Casting a double outside the integer's range is undefined, so such values, infinities
    // included, stop at the limits.
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

int32_t CEMemLevel::getDissolveFields(const CEMemReg& reg) const
{
    // A register that can hold values supplies its stored rate; any other reference falls back to
    // the current rate.
    return secondsToFields(reg.holdsValues() ? mDissolveRate.getRegisterValue(reg) : mDissolveRate.get());
}

int32_t CEMemLevel::getSequenceDelayFields() const
{
    const CEMemReg current = getCurrentRegister();
    return secondsToFields(current.holdsValues() ? mSeqDelay.getRegisterValue(current) : mSeqDelay.get());
}

void CEMemLevel::registerSublevel(CEMemSublevel* sublevel)
{
    if (sublevel == nullptr) {
        return;
    }
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        if (std::find(mSublevels.begin(), mSublevels.end(), sublevel) != mSublevels.end()) {
            std::cout << "registerSublevel: duplicate entry." << std::endl;
            return;
        }
        mSublevels.push_back(sublevel);
        // Sublevels of kind 2 and invisible ones stay in mSublevels but are left out of the
        // published list.
        if (!sublevel->isKind(2) && sublevel->isVisible()) {
            mAssignedList->add(sublevel->getSublevelType(), sublevel->getSublevelInstance());
        }
    }
    // Done after the block above has released the sublevel mutex, so the suite's state is not
    // called with it held.
    if (mDefinable != nullptr && !sublevel->isDefinable() && sublevel->isVisible()) {
        mDefinable->setUndefinableQuiet(sublevel->getSublevelType(), sublevel->getSublevelInstance());
    }
}

void CEMemLevel::removeSublevel(CEMemSublevel* sublevel)
{
    bool removed = false;
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        // Asked before the removal, because afterwards the answer would be false. hasSublevel
        // takes the same mutex again, so it has to be one that its owner can lock twice.
        removed = hasSublevel(sublevel);
        unregisterSublevel(sublevel);
    }
    if (removed && mDefinable != nullptr && !sublevel->isDefinable()) {
        mDefinable->setUndefinableQuiet(sublevel->getSublevelType(), sublevel->getSublevelInstance());
    }
}

void CEMemLevel::forgetSublevel(const CEMemSublevel* sublevel)
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    // Compares addresses without reading the sublevel. The assigned list and the definable state
    // are left as they are.
    mSublevels.erase(std::remove(mSublevels.begin(), mSublevels.end(), sublevel), mSublevels.end());
}

void CEMemLevel::refreshSublevel(CEMemSublevel*)
{
    ++mRefreshCount;
}

bool CEMemLevel::hasSublevel(const CEMemSublevel* sublevel) const
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    return std::find(mSublevels.begin(), mSublevels.end(), sublevel) != mSublevels.end();
}

size_t CEMemLevel::getSublevelCount() const
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    return mSublevels.size();
}

bool CEMemLevel::isRegisterLocked(const CEMemReg& reg) const
{
    // Numbers above 999 other than the working buffer report unlocked, kRegNone included, without
    // a lookup.
    if (reg.mRegister > 999 && reg.mRegister != kRegWorkingBuffer) {
        return false;
    }
    return mRegisterLock.getRegisterValue(reg);
}

void CEMemLevel::setRegisterLocked(uint16_t reg, bool locked)
{
    // Numbers outside the register range are ignored; the lock is stored on page 0.
    if (reg < kRegCount) {
        mRegisterLock.setRegisterValue(CEMemReg(reg, 0), locked);
    }
}

uint32_t CEMemLevel::querySublevel(const CSublevelEnables& enabledLevels, CEMemSublevel& sublevel)
{
    // The map passed in decides whether the level takes part, not the level's own. 0 is also the
    // answer when there is no collector.
    if (mCollector == nullptr || !enabledLevels.isEnabled(mLevelID)) {
        return 0;
    }
    return mCollector->collect(sublevel);
}

bool CEMemLevel::isEnabledInMaster() const
{
    return mMasterLevels != nullptr && mMasterLevels->isEnabled(mLevelID);
}

CSublevelEnableEntry* CEMemLevel::findEnableEntry(int type, uint16_t instance) const
{
    // A pair the level's own map holds stays the level's; any other is the
    // master's per-register enable.
    if (CSublevelEnableEntry* own = mEnables.find(CSublevelEnables::key(type, instance))) return own;
    // A sublevel without a feature has no type: the master holds no entry
    // for it, and asking would put a line on the console at every relink.
    if (type == CSublevelFeatureIface::kNoSublevelType) return nullptr;
    return findEnableParam(type, instance);
}

void CEMemLevel::reportDefinition(int type, uint16_t instance, bool defined)
{
    if (mDefinable == nullptr) {
        return;
    }
    // A definition is entered under this level's ID, while taking it back names only the type and
    // instance.
    if (defined) {
        mDefinable->define(mLevelID, type, instance, false);
    } else {
        mDefinable->makeDefinable(type, instance);
    }
}
