#include "emem/EMemLevel.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemSublevel.h"
#include "platform/rtos.h"

namespace {

const char* const kNone = "None";

}  // namespace

const char* getLevelName(uint32_t level)
{
    // The device identifiers' level table, kept as constant texts.
    static const std::vector<std::string> names = [] {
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
        return level == uint32_t(n - 1) || level == uint32_t(24 + n);
    }
    return n == 6;
}

// ---- enables ----

CSublevelEnables::CSublevelEnables() : mMutex(false, nullptr) {}

CSublevelEnableEntry& CSublevelEnables::add(uint32_t key)
{
    CSyncGuard guard(mMutex, INFINITE);
    std::unique_ptr<CSublevelEnableEntry>& entry = mEntries[key];
    if (!entry) {
        entry = std::make_unique<CSublevelEnableEntry>(0, false, false);
    }
    return *entry;
}

CSublevelEnableEntry* CSublevelEnables::find(uint32_t key) const
{
    CSyncGuard guard(mMutex, INFINITE);
    const auto found = mEntries.find(key);
    return found != mEntries.end() ? found->second.get() : nullptr;
}

void CSublevelEnables::set(uint32_t key, bool enabled)
{
    if (CSublevelEnableEntry* entry = find(key)) {
        entry->set(enabled);
    }
}

void CSublevelEnables::setAll(bool enabled)
{
    CSyncGuard guard(mMutex, INFINITE);
    for (auto& entry : mEntries) {
        entry.second->set(enabled);
    }
}

bool CSublevelEnables::isAnyDisabled() const
{
    CSyncGuard guard(mMutex, INFINITE);
    return std::any_of(mEntries.begin(), mEntries.end(), [](const auto& entry) { return !entry.second->get(); });
}

bool CSublevelEnables::isEnabled(uint32_t key) const
{
    const CSublevelEnableEntry* entry = find(key);
    return entry != nullptr && entry->get();
}

void CSublevelEnables::eraseAll()
{
    CSyncGuard guard(mMutex, INFINITE);
    mEntries.clear();
}

// ---- definable-sublevel state ----

void CDefEMemSublevelsStateMachine::reportUndefinable(int type, uint16_t instance)
{
    reportRemoved(type, instance);
    mAllLevels[CSublevelEnables::key(type, instance)] = eDefinableStatus::kUndefinable;
}

void CDefEMemSublevelsStateMachine::reportDefinable(int type, uint16_t instance)
{
    reportRemoved(type, instance);
    mAllLevels[CSublevelEnables::key(type, instance)] = eDefinableStatus::kDefinable;
}

void CDefEMemSublevelsStateMachine::reportDefined(uint32_t level, int type, uint16_t instance, bool delegated)
{
    reportDefinable(type, instance);
    mPerLevel[{level, CSublevelEnables::key(type, instance)}] =
        delegated ? eDefinableStatus::kDefinedDelegated : eDefinableStatus::kDefinedUndelegated;
}

void CDefEMemSublevelsStateMachine::reportEnabled(uint32_t level, int type, uint16_t instance, bool enabled)
{
    ++mReports;
    const eDefinableStatus status = getStatus(level, type, instance);
    eDefinableStatus& entry = mPerLevel[{level, CSublevelEnables::key(type, instance)}];
    if (!enabled) {
        entry = eDefinableStatus::kDefinable;
    } else if (status == eDefinableStatus::kUndefinable) {
        entry = status;
    } else if (status == eDefinableStatus::kDefinable) {
        entry = eDefinableStatus::kDefinedUndelegated;
    } else {
        entry = status;
    }
}

void CDefEMemSublevelsStateMachine::reportDelegated(uint32_t level, int type, uint16_t instance, bool delegated)
{
    ++mReports;
    const auto found = mPerLevel.find({level, CSublevelEnables::key(type, instance)});
    if (found == mPerLevel.end()) {
        return;
    }
    if (delegated && found->second == eDefinableStatus::kDefinedUndelegated) {
        found->second = eDefinableStatus::kDefinedDelegated;
    } else if (!delegated && found->second == eDefinableStatus::kDefinedDelegated) {
        found->second = eDefinableStatus::kDefinedUndelegated;
    }
}

void CDefEMemSublevelsStateMachine::reportRemoved(int type, uint16_t instance)
{
    ++mReports;
    const Key key = CSublevelEnables::key(type, instance);
    mAllLevels.erase(key);
    for (auto it = mPerLevel.begin(); it != mPerLevel.end();) {
        it = it->first.second == key ? mPerLevel.erase(it) : std::next(it);
    }
}

eDefinableStatus CDefEMemSublevelsStateMachine::getStatus(uint32_t level, int type, uint16_t instance) const
{
    const Key key = CSublevelEnables::key(type, instance);
    const auto perLevel = mPerLevel.find({level, key});
    if (perLevel != mPerLevel.end()) {
        return perLevel->second;
    }
    const auto all = mAllLevels.find(key);
    return all != mAllLevels.end() ? all->second : eDefinableStatus::kUndefinable;
}

// ---- level ----

CEMemLevel::CEMemLevel(uint32_t levelID)
    : mLevelID(levelID), mSublevelsMutex(false, nullptr), mTimelineDelegateGroup(kPIDTimelineDelegateGroup, false, false)
{
}

CEMemLevel::~CEMemLevel()
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    for (CEMemSublevel* sublevel : mSublevels) {
        sublevel->levelGone(this);
    }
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
    }
    if (mDefinable != nullptr && !sublevel->isDefinable() && sublevel->isVisible()) {
        mDefinable->reportUndefinable(sublevel->getSublevelType(), sublevel->getSublevelInstance());
    }
}

void CEMemLevel::removeSublevel(CEMemSublevel* sublevel)
{
    bool removed = false;
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        const auto found = std::find(mSublevels.begin(), mSublevels.end(), sublevel);
        if (found != mSublevels.end()) {
            mSublevels.erase(found);
            removed = true;
        }
    }
    if (removed && mDefinable != nullptr && !sublevel->isDefinable()) {
        mDefinable->reportRemoved(sublevel->getSublevelType(), sublevel->getSublevelInstance());
    }
}

void CEMemLevel::forgetSublevel(const CEMemSublevel* sublevel)
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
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
    if (reg.mRegister > 999 && reg.mRegister != kRegWorkingBuffer) {
        return false;
    }
    return !mUnlocked.test(reg.mRegister);
}

void CEMemLevel::setRegisterLocked(uint16_t reg, bool locked)
{
    if (reg < kRegCount) {
        mUnlocked.set(reg, !locked);
    }
}

uint32_t CEMemLevel::querySublevel(const CSublevelEnables& enabledLevels, CEMemSublevel& sublevel)
{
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
    return mEnables.find(CSublevelEnables::key(type, instance));
}

void CEMemLevel::reportDefinition(int type, uint16_t instance, bool defined)
{
    if (mDefinable == nullptr) {
        return;
    }
    if (defined) {
        mDefinable->reportDefined(mLevelID, type, instance, false);
    } else {
        mDefinable->reportDefinable(type, instance);
    }
}
