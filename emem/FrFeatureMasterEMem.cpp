/*
 * Serves as the suite master's shared look-up and bookkeeping code: it posts sublevel assignments
 * as messages, finds masters by suite, and keeps the level tables, the timeline group list and the
 * set of finished start IDs. The level map is the source for the walk list, so a change to the map
 * is followed by a rebuild of that list, while a separate array gives direct access by identifier.
 * The group list is shared by both suites and has a mutex of its own; the start IDs belong to one
 * master and have another. Messages reach their target only after a deliverer has been set.
 */
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/MasterEMemLevel.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/rtos.h"

namespace {

std::atomic<EMemMessageDeliverer> gDeliverer{nullptr};

// Assignment and release share one message: the sublevel is the sender, the suite's master the
// target, and mArg[0] tells them apart. Releasing from suite 1 gives mArg[0] = 0 and mArg[1] = 1.
// The message lives on this stack frame, so it is gone once the delivery returns.
uint32_t postAssignment(const CDeviceID& sublevel, uint32_t suite, bool assign)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSuiteAssignment;
    msg.mSenderDID = sublevel;
    msg.mTargetDID = CFrFeatureMasterEMem::masterDID(suite);
    msg.mResolveTarget = 1;
    msg.mArg[0] = assign ? 1 : 0;
    msg.mArg[1] = suite;
    return deliverEMemMessage(msg);
}

}  // namespace

void setEMemDeliverer(EMemMessageDeliverer deliverer)
{
    gDeliverer.store(deliverer, std::memory_order_release);
}

uint32_t deliverEMemMessage(CFrameMsg& msg)
{
    // The pointer is loaded once, so the null test and the call use the same deliverer even if
    // another thread stores a new one in between.
    const EMemMessageDeliverer deliverer = gDeliverer.load(std::memory_order_acquire);
    return deliverer != nullptr ? deliverer(msg) : uint32_t(kIOCTargetNotResolved);
}

uint32_t postSuiteAssign(const CDeviceID& sublevel, uint32_t suite)
{
    return postAssignment(sublevel, suite, true);
}

uint32_t postSuiteRelease(const CDeviceID& sublevel, uint32_t suite)
{
    return postAssignment(sublevel, suite, false);
}

std::atomic<CFrFeatureMasterEMem*>* CFrFeatureMasterEMem::gMasters()
{
    static std::atomic<CFrFeatureMasterEMem*> masters[2] = {{nullptr}, {nullptr}};
    return masters;
}

CFrFeatureMasterEMem* CFrFeatureMasterEMem::forSuite(uint32_t suite) {
    // The range test comes first because the table has just two slots; suite 2 or above answers
    // null without touching it.
    return suite < 2 ? gMasters()[suite].load(std::memory_order_acquire) : nullptr;
}

// A level put in place of the master's own (tests and benches): the master's
// comes back when it goes.
void CFrFeatureMasterEMem::addLevel(CEMemLevel* level) {
    if (level == nullptr) return;
    // An entry already under this identifier is replaced. The map takes any identifier, the array
    // only 0 to 30, hence the bound on the next line.
    mLevels[level->getLevelID()] = level;
    if (level->getLevelID() < kLevelCount) mLevelArray[level->getLevelID()] = level;
    listLevels();
}

void CFrFeatureMasterEMem::removeLevel(CEMemLevel* level) {
    if (level == nullptr) return;
    const uint32_t id = level->getLevelID();
    const auto found = mLevels.find(id);
    // Only the level entered at present can be taken out. One that another level has since
    // replaced leaves the tables as they are.
    if (found == mLevels.end() || found->second != level) return;
    CEMemLevel* own = id < mOwnedLevels.size() ? mOwnedLevels[id].get() : nullptr;
    if (own != nullptr && own != level) {
        found->second = own;
    } else {
        mLevels.erase(found);
    }
    if (id < kLevelCount) mLevelArray[id] = own;
    listLevels();
}

void CFrFeatureMasterEMem::listLevels()
{
    // The map is ordered by key, so the list runs by ascending level identifier. It holds the same
    // pointers and owns none of them.
    mLevelList.clear();
    for (const auto& entry : mLevels) mLevelList.push_back(entry.second);
}

CEMemLevel* CFrFeatureMasterEMem::lookup(uint32_t levelID) const {
    const auto found = mLevels.find(levelID);
    if (found != mLevels.end()) return found->second;
    std::printf("CFrFeatureMasterEMem::lookup(): cannot find '%d'!\n", int(levelID));
    std::fflush(stdout);
    const auto first = mLevels.find(0);
    return first != mLevels.end() ? first->second : nullptr;
}

CDeviceID CFrFeatureMasterEMem::masterDID(uint32_t suite) {
    return CDeviceID(kDIDMasterEMemLevel, 1, suite);
}

// deliver, processMsg and the custom actions: MasterEMemMessages.cpp.

bool CFrFeatureMasterEMem::hasTimelineLevel(const CEMemTimelineLevel* level) const {
    return hasGroupOfLevels(level);
}

namespace {

CMutex& groupListMutex()
{
    static CMutex mutex(false, nullptr);
    return mutex;
}

std::vector<CEMemTimelineLevel*>& groups()
{
    static std::vector<CEMemTimelineLevel*> list;
    return list;
}

}  // namespace

void CFrFeatureMasterEMem::addMEGroup(CEMemTimelineLevel* level) {
    CSyncGuard guard(groupListMutex(), INFINITE);
    // The search and the insertion share one hold of the mutex, so two threads adding the same
    // group cannot both enter it.
    if (level != nullptr && std::find(groups().begin(), groups().end(), level) == groups().end())
        groups().push_back(level);
}

void CFrFeatureMasterEMem::removeFromGroupList(CEMemTimelineLevel* level) {
    CSyncGuard guard(groupListMutex(), INFINITE);
    // A group that is not listed, or null, changes nothing.
    groups().erase(std::remove(groups().begin(), groups().end(), level), groups().end());
}

std::vector<CEMemTimelineLevel*> CFrFeatureMasterEMem::groupList() {
    CSyncGuard guard(groupListMutex(), INFINITE);
    // The copy is made while the guard is held. Its pointers do not keep the groups alive; a walk
    // that needs them to stay uses forEachMEGroup, which holds the lock throughout.
    return groups();
}

// ---- what the levels ask of their master ----

bool CFrFeatureMasterEMem::addStartID(uint32_t id) {
    CSyncGuard guard(mStartIDMutex, INFINITE);
    uint32_t* const end = mStartIDs + mStartIDCount;
    // Finds the first entry not below the ID, which is its sorted place. With 3 and 8 listed,
    // adding 5 points at 8; 8 moves up one, 5 takes its place and the count becomes 3.
    uint32_t* const at = std::lower_bound(mStartIDs, end, id);
    // Tested before the capacity, so an ID already listed is accepted even when the set is full.
    if (at != end && *at == id) return true;
    // Must precede the shift, which writes one element past the current end: with 64 entries that
    // would be outside the array.
    if (mStartIDCount == kStartIDCapacity) return false;
    std::copy_backward(at, end, end + 1);
    *at = id;
    ++mStartIDCount;
    return true;
}

void CFrFeatureMasterEMem::clearStartIDs() {
    CSyncGuard guard(mStartIDMutex, INFINITE);
    // The old values stay in the array; the count alone bounds the searches.
    mStartIDCount = 0;
}

bool CFrFeatureMasterEMem::isStartIDListed(uint32_t id) {
    CSyncGuard guard(mStartIDMutex, INFINITE);
    return std::binary_search(mStartIDs, mStartIDs + mStartIDCount, id);
}

bool CFrFeatureMasterEMem::takeRegisterUnsaved(const CEMemReg& reg) { return mMasterLevel->takeRegisterUnsaved(reg) != 0; }

bool CFrFeatureMasterEMem::takeDpmRegisterUnsaved(const CEMemReg& reg) {
    return mMasterLevel->takeDpmRegisterUnsaved(reg) != 0;
}

CParamBool2& CFrFeatureMasterEMem::getStopNextKF() { return mMasterLevel->getStopNextKeyframeParam(); }

CRegParamLevelTemplate<uint16_t>* CFrFeatureMasterEMem::getRegisterMap(uint32_t level) {
    // The two eDPM maps are plain members and not in mRegisterMaps, so they are answered before
    // the search.
    if (level == 5) return &mEdpmMapPri;
    if (level == 30) return &mEdpmMapSec;
    const auto found = mRegisterMaps.find(level);
    return found != mRegisterMaps.end() ? found->second.get() : nullptr;
}

uint32_t CFrFeatureMasterEMem::getMappedRegister(uint32_t level) const {
    const auto* map = const_cast<CFrFeatureMasterEMem*>(this)->getRegisterMap(level);
    return map != nullptr ? CEMemReg(map->get(), 0).mRegister : kRegNone;
}

uint32_t CFrFeatureMasterEMem::getMappedRegisterAt(uint32_t level, const CEMemReg& reg) const {
    const auto* map = const_cast<CFrFeatureMasterEMem*>(this)->getRegisterMap(level);
    return map != nullptr ? CEMemReg(map->getRegisterValue(reg), 0).mRegister : kRegNone;
}

void CFrFeatureMasterEMem::notifyFileChanged(uint32_t fileType, uint32_t number) {
    // Recorded even when there is no resource manager to tell.
    mFileChanges.push_back({fileType, mSuite, number});
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->notifyFileChanged(fileType, mSuite, number);
}

CSublevelEnableEntry* CFrFeatureMasterEMem::getEnableParam(int type, uint16_t instance) const {
    return mSublevelEnableSet->getEnableParam(type, instance);
}

void CFrFeatureMasterEMem::applySublevelEnable(int type, uint16_t instance, bool enabled) {
    (void)enabled;  // the sublevel reads its entry
    // Held to the end of the method, so the test of mRecallingEnables below cannot overlap a
    // recall that sets the flag under the same mutex.
    CSyncGuard guard(mCmdMutex, INFINITE);
    if (CEMemSublevel* sublevel = findSublevel(type, instance)) sublevel->refreshEnableEntry();
    // Not while a recall takes the enables back: its status comes at its end.
    if (!mRecallingEnables) getCmdStatus().resetAll();
}

void CFrFeatureMasterEMem::setSublevelEnable(int type, uint16_t instance, bool enabled) {
    mSublevelEnableSet->set(CSublevelEnables::key(type, instance), enabled);
    refreshLevels();
}

CMutex& CFrFeatureMasterEMem::groupListLock() { return groupListMutex(); }

// Hands out the list itself, not a copy: the caller holds groupListLock() for as long as it uses
// the reference.
const std::vector<CEMemTimelineLevel*>& CFrFeatureMasterEMem::groupListUnlocked() { return groups(); }
