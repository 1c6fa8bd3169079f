// The registries of the master E-MEM: the level groups of each master, the
// program's sublevels (registered once, then assigned to one suite's master
// or released), the walks over a master's sublevels, the definition of a
// sublevel into a level, the register lock and the register-map queries.
//
// The tree is built and torn down again and again (the tests do it), so
// nothing here keeps an object that is gone: a sublevel leaves the map, the
// unassigned list and its master's list when it goes, a group leaves its
// master, and a master that goes hands its sublevels back and clears its
// groups' master.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "emem/MEGroup.h"

namespace {

// The program's sublevels, under "EMEMSublevelsMutex".
struct CSublevelRegistry {
    std::map<uint32_t, CEMemSublevel*> byID;
    std::vector<CEMemSublevel*> unassigned;
    // The master each assigned sublevel is in.
    std::map<const CEMemSublevel*, CFrFeatureMasterEMem*> holders;
};

CSublevelRegistry& sublevelRegistry()
{
    static CSublevelRegistry registry;
    return registry;
}

void eraseFirst(std::vector<CEMemSublevel*>& list, const CEMemSublevel* sublevel)
{
    const auto found = std::find(list.begin(), list.end(), sublevel);
    if (found != list.end()) list.erase(found);
}

bool contains(const std::vector<CEMemSublevel*>& list, const CEMemSublevel* sublevel)
{
    return std::find(list.begin(), list.end(), sublevel) != list.end();
}

void report(const char* text)
{
    std::cout << text << std::endl;
}

// The registered sublevel of the identifier; none, with the text told.
CEMemSublevel* registeredOrTell(uint32_t did, const char* text)
{
    const auto found = sublevelRegistry().byID.find(did);
    if (found != sublevelRegistry().byID.end()) return found->second;
    report(text);
    return nullptr;
}

}  // namespace

CMutex& CFrFeatureMasterEMem::sublevelsMutex()
{
    static CMutex mutex(false, "EMEMSublevelsMutex");
    return mutex;
}

// ---- level groups ----

CFrFeatureMasterEMem* CFrFeatureMasterEMem::registerGroupOfLevels(CEMemLevelBase* group)
{
    // The own level part is being built when it registers: known by its
    // enables.
    if (group == nullptr || group == mMasterLevel.get() || &group->getEnables() == mMasterStatus.get()) return this;
    CSyncGuard guard(mGroupsMutex, INFINITE);
    if (std::find(mGroups.begin(), mGroups.end(), group) != mGroups.end()) {
        report("CFrFeatureMasterEMem::registerGroupOfLevels(): duplicate group pointer!");
        return this;
    }
    mGroups.push_back(group);
    return this;
}

void CFrFeatureMasterEMem::unregisterGroupOfLevels(CEMemLevelBase* group)
{
    if (group == nullptr || group == mMasterLevel.get()) return;
    CSyncGuard guard(mGroupsMutex, INFINITE);
    const auto found = std::find(mGroups.begin(), mGroups.end(), group);
    if (found != mGroups.end()) mGroups.erase(found);
}

bool CFrFeatureMasterEMem::hasGroupOfLevels(const CEMemLevelBase* group) const
{
    CSyncGuard guard(mGroupsMutex, INFINITE);
    return std::find(mGroups.begin(), mGroups.end(), group) != mGroups.end();
}

void CFrFeatureMasterEMem::refreshRegisterStatus()
{
    CSyncGuard command(mCmdMutex, INFINITE);
    ++mStatusRefreshes;
    if (mMasterLevel != nullptr) mMasterLevel->refreshStatus();
}

void CFrFeatureMasterEMem::refreshRegisterLocks()
{
    CSyncGuard command(mCmdMutex, INFINITE);
    ++mLockRefreshes;
    if (mMasterLevel != nullptr) mMasterLevel->refreshRegisterLock();
}

void CFrFeatureMasterEMem::refreshGroupsOfLevels(bool locksOnly)
{
    CSyncGuard guard(mGroupsMutex, INFINITE);
    for (CEMemLevelBase* group : mGroups) {
        if (locksOnly) {
            group->refreshRegisterLock();
        } else {
            group->refreshStatus();
        }
    }
}

std::vector<CEMemLevelBase*> CFrFeatureMasterEMem::getGroupsOfLevels() const
{
    CSyncGuard guard(mGroupsMutex, INFINITE);
    return mGroups;
}

void CFrFeatureMasterEMem::releaseRegistry()
{
    {
        CSyncGuard command(mCmdMutex, INFINITE);
        CSyncGuard guard(sublevelsMutex(), INFINITE);
        CSublevelRegistry& registry = sublevelRegistry();
        for (CEMemSublevel* sublevel : mAssignedSublevels) {
            registry.holders.erase(sublevel);
            if (!contains(registry.unassigned, sublevel)) registry.unassigned.push_back(sublevel);
        }
        mAssignedSublevels.clear();
    }
    CSyncGuard guard(mGroupsMutex, INFINITE);
    for (CEMemLevelBase* group : mGroups) group->clearMaster();
    mGroups.clear();
}

// ---- the program's sublevels ----

bool CFrFeatureMasterEMem::registerSublevel2(CEMemSublevel* sublevel)
{
    if (sublevel == nullptr) return false;
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    CSublevelRegistry& registry = sublevelRegistry();
    const uint32_t did = sublevel->getDID().getIDValue();
    if (!registry.byID.emplace(did, sublevel).second) {
        std::cout << "CFrFeatureMasterEMem::registerSublevel2()  FAILED: duplicate device ID '"
                  << CDeviceID::toString(sublevel->getDID()) << "'!" << std::endl;
        return false;
    }
    registry.unassigned.push_back(sublevel);
    return true;
}

// The sublevel goes: out of the map (when it holds the entry), the
// unassigned list and its master's list. The walks of a master's list hold
// the same mutex, so none is under way over it.
void CFrFeatureMasterEMem::unregisterSublevel2(CEMemSublevel* sublevel)
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    CSublevelRegistry& registry = sublevelRegistry();
    for (auto it = registry.byID.begin(); it != registry.byID.end(); ++it) {
        if (it->second == sublevel) {
            registry.byID.erase(it);
            break;
        }
    }
    eraseFirst(registry.unassigned, sublevel);
    const auto holder = registry.holders.find(sublevel);
    if (holder != registry.holders.end()) {
        eraseFirst(holder->second->mAssignedSublevels, sublevel);
        registry.holders.erase(holder);
    }
}

CEMemSublevel* CFrFeatureMasterEMem::findRegisteredSublevel(uint32_t did)
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    const auto found = sublevelRegistry().byID.find(did);
    return found != sublevelRegistry().byID.end() ? found->second : nullptr;
}

std::vector<CEMemSublevel*> CFrFeatureMasterEMem::unassignedSublevels()
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    return sublevelRegistry().unassigned;
}

std::vector<CEMemSublevel*> CFrFeatureMasterEMem::assignedSublevels() const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    return mAssignedSublevels;
}

bool CFrFeatureMasterEMem::isSublevelAssigned(uint32_t sublevelDID) const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    for (const CEMemSublevel* sublevel : mAssignedSublevels) {
        if (sublevel->getDID().getIDValue() == sublevelDID) return true;
    }
    return false;
}

namespace {

// The hint's search of an assigned list; the caller holds its mutex.
bool isInAssigned(const std::vector<CEMemSublevel*>& assigned, uint32_t sublevelDID, size_t& hint)
{
    const size_t count = assigned.size();
    for (size_t n = 0; n < count; ++n) {
        const size_t at = (hint + n) % count;
        if (assigned[at]->getDID().getIDValue() == sublevelDID) {
            hint = at + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

bool CFrFeatureMasterEMem::isSublevelAssigned(uint32_t sublevelDID, size_t& hint) const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    return isInAssigned(mAssignedSublevels, sublevelDID, hint);
}

CEMemSublevel* CFrFeatureMasterEMem::findFileSublevel(uint32_t did, size_t& hint, bool& assigned) const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    const auto found = sublevelRegistry().byID.find(did);
    if (found == sublevelRegistry().byID.end()) return nullptr;
    assigned = isInAssigned(mAssignedSublevels, did, hint);
    return found->second;
}

std::vector<uint32_t> CFrFeatureMasterEMem::getAssignedOrder() const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    std::vector<uint32_t> order;
    order.reserve(mAssignedSublevels.size());
    for (const CEMemSublevel* sublevel : mAssignedSublevels) order.push_back(sublevel->getDID().getIDValue());
    return order;
}

void CFrFeatureMasterEMem::assignSublevel(uint32_t sublevelDID)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    CSublevelRegistry& registry = sublevelRegistry();
    CEMemSublevel* const sublevel =
        registeredOrTell(sublevelDID, "CFrFeatureMasterEMem::assignSublevel(): sublevel is not in map.");
    if (sublevel == nullptr) return;
    // A sublevel in two suites would take both suites' operations.
    const auto holder = registry.holders.find(sublevel);
    if (holder != registry.holders.end() && holder->second != this) {
        report("CFrFeatureMasterEMem::assignSublevel(): sublevel is in the other Master E-MEM.");
        return;
    }
    eraseFirst(registry.unassigned, sublevel);
    insertSublevelOrdered(sublevel);
    registry.holders[sublevel] = this;
}

void CFrFeatureMasterEMem::releaseSublevel(uint32_t sublevelDID)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    CSublevelRegistry& registry = sublevelRegistry();
    CEMemSublevel* const sublevel =
        registeredOrTell(sublevelDID, "CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in map.");
    if (sublevel == nullptr) return;
    if (!contains(mAssignedSublevels, sublevel)) {
        report("CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in this Master E-MEM.");
        return;
    }
    eraseFirst(mAssignedSublevels, sublevel);
    registry.holders.erase(sublevel);
    if (contains(registry.unassigned, sublevel)) {
        report("CFrFeatureMasterEMem::releaseSublevel(): sublevel was already in unassigned list.");
        eraseFirst(registry.unassigned, sublevel);
    }
    registry.unassigned.push_back(sublevel);
}

// ---- walks over the assigned sublevels ----
// Each holds "EMEMSublevelsMutex", so that a sublevel that goes waits until
// the walk is over; the sublevels' operations take no command mutex.

CEMemSublevel* CFrFeatureMasterEMem::findSublevel(int type, uint32_t instance) const
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    for (CEMemSublevel* sublevel : mAssignedSublevels) {
        if (sublevel->getSublevelType() == type && sublevel->getSublevelInstance() == uint16_t(instance))
            return sublevel;
    }
    return nullptr;
}

void CFrFeatureMasterEMem::notifyRegisteredSublevels()
{
    // A level applies only its pending operation: with none posted anywhere
    // the walk would serve no sublevel.
    if (!CEMemLevel::anyPendingOp()) return;
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    for (CEMemSublevel* sublevel : mAssignedSublevels) {
        CEMemLevel* const level = sublevel->getLevel();
        if (level != nullptr && sublevel->isEnabled() && !sublevel->isBusy()) level->applyPendingOp(*sublevel);
    }
}

int32_t CFrFeatureMasterEMem::checkRegisteredSublevels(CSublevelEnables& enables)
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    int32_t result = 0;
    uint32_t number = 0;
    for (CEMemSublevel* sublevel : mAssignedSublevels) {
        mSublevelStopwatch.start();
        CEMemLevel* const level = sublevel->getLevel();
        const uint32_t answer =
            level != nullptr && sublevel->isEnabled() ? level->dispatchCurrentOp(enables, *sublevel) : 0;
        mSublevelStopwatch.stop(number++);
        if (answer != 0) result = -1;
    }
    return result;
}

int32_t CFrFeatureMasterEMem::queryRegisteredSublevels(CSublevelEnables& enables)
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    int32_t result = 0;
    for (CEMemSublevel* sublevel : mAssignedSublevels) {
        if (sublevel->levelQuery(enables) != 0) result = -1;
    }
    return result;
}

// ---- definitions into levels ----

bool CFrFeatureMasterEMem::defineSublevel(uint32_t definableDID, bool onlyIfElsewhere, uint32_t value,
                                          uint32_t meNumber)
{
    const uint32_t level = definableDID >> 16 & 0x7Fu;
    const int type = int(definableDID >> 8 & 0xFFu);
    const uint32_t instance = definableDID >> 1 & 0x7Fu;
    moveSublevel(level, type, instance, onlyIfElsewhere, value, meNumber);
    return true;
}

void CFrFeatureMasterEMem::moveSublevel(uint32_t level, int type, uint32_t instance, bool onlyIfElsewhere,
                                        uint32_t value, uint32_t meNumber)
{
    bool found = false;
    {
        CSyncGuard command(mCmdMutex, INFINITE);
        // Each definition applied since the last recall is one measurement
        // of the master level's recall report.
        CStopwatchStats* const applies = &mMasterLevel->getDefsApplyStats();
        startStopwatchIfSet(applies);
        CEMemSublevel* const sublevel = findSublevel(type, instance);
        found = sublevel != nullptr;
        CEMemLevel* const holding = found ? sublevel->getLevel() : nullptr;
        if (holding != nullptr && !(onlyIfElsewhere && holding->getLevelID() == level))
            holding->clearMappedIfCurrent(type, uint16_t(instance), value);
        recordStopwatchSample(applies);
    }
    if (found) {
        mSublevelEnableSet->markDefined(type, uint16_t(instance), true);
        dropSublevelFromLevels(meNumber);
    }
    refreshLevels();
}

void CFrFeatureMasterEMem::dropSublevelFromLevels(uint32_t meNumber)
{
    uint32_t primary = kEMemLevelNone;
    uint32_t secondary = kEMemLevelNone;
    if (meNumber >= 1 && meNumber <= 5) {
        primary = meNumber - 1;
        secondary = 24 + meNumber;
    } else if (meNumber == 6) {
        primary = 5;
        secondary = 30;
    }
    CSyncGuard command(mCmdMutex, INFINITE);
    uint32_t number = 0;
    for (const auto& entry : mLevels) {
        mDropStopwatch.start();
        if (entry.first == primary || entry.first == secondary) entry.second->reconcileWithStatusList();
        mDropStopwatch.stop(number++);
    }
}

void CFrFeatureMasterEMem::applyLevelEnables(CSublevelEnables& status)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    {
        CSyncGuard guard(sublevelsMutex(), INFINITE);
        for (uint32_t key : status.keys()) {
            if (!status.isEnabled(key)) continue;
            CEMemLevel* const level = lookup(key);
            if (level == nullptr) continue;
            // Only the eDPM kind joins a level this way.
            for (CEMemSublevel* sublevel : mAssignedSublevels) {
                if (sublevel->isKind(2)) level->applyMappingToSublevel(sublevel);
            }
        }
    }
    fillLevelArray();
    for (const auto& entry : mLevels) entry.second->rebuildEmptyRegisterSet();
}

// ---- register lock and register maps ----

bool CFrFeatureMasterEMem::isRegLocked(uint32_t reg) const
{
    // The user registers and 1001 are valid.
    if (reg > 999 && reg != kRegWorkingBuffer) {
        report("CFrFeatureMasterEMem::isRegLocked(reg): specified register is invalid!");
        return true;
    }
    const CEMemReg r(reg, 0);
    return mRegLocked.getRegisterValue(r) || mMasterLevel->isRegisterLocked(r);
}

bool CFrFeatureMasterEMem::isMappedLevelRegister(uint32_t level, const CEMemReg&, bool flag) const
{
    return isMappedLevel(level, flag);
}
