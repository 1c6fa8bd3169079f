/*
 * Keeps the registry of control units: which surfaces of the two suites may reach each unit, and
 * under which logical identifier. Units are added first; initialize() then gives the fixed ones
 * their access and locks them, while assign(), assignRemAux() and release() move units at run
 * time. buildLogicalDIDList() turns that state into one surface's table from logical to physical
 * identifiers, and mapToLogicalDID() goes the other way. mItems owns the units in identifier
 * order, and mIndex points into it for quick lookup. save() and load() carry the assignments
 * through the XML record.
 */
#include "frame/mainframe/api/SysManage/WorkbufferCUBase.h"

#include <iostream>
#include <string>

#include "api/cpi/ControlUnit.h"
#include "nv/NVFile.h"

namespace {

constexpr uint32_t kLowBits = 0xFFFFFFu;
constexpr uint32_t kBit20 = 0x100000u;

// The top byte of an identifier is its kind and the low 24 bits tell units of that kind apart. In
// the ordered map the units of one kind are therefore neighbours, which the searches below rely
// on.
uint32_t kindOf(uint32_t did) { return did >> 24; }
uint32_t makeDID(uint32_t kind, uint32_t low) { return (kind << 24) | (low & kLowBits); }

}  // namespace

const char* getSurfaceDesignationName(uint32_t designation) {
    static const char* const kNames[] = {"NonDef", "WorkBufBase", "1A",    "1B",    "2A",   "2B",
                                         "EIC1A",  "EIC1B",       "EIC2A", "EIC2B", "All"};
    return designation < sizeof kNames / sizeof kNames[0] ? kNames[designation] : "??";
}

// ---- CUAccessState ----

uint32_t CUAccessState::groupState(uint32_t designation) {
    // Both surfaces of a suite and both of its EIC surfaces share one group state, so access is
    // given and taken for the whole suite. Any other designation gives 0, which assign() and
    // release() refuse.
    switch (designation) {
    case kSurface1A:
    case kSurface1B:
    case kSurfaceEIC1A:
    case kSurfaceEIC1B:
        return kSuite1;
    case kSurface2A:
    case kSurface2B:
    case kSurfaceEIC2A:
    case kSurfaceEIC2B:
        return kSuite2;
    default:
        return 0;
    }
}

bool CUAccessState::assign(uint32_t designation) {
    const uint32_t group = groupState(designation);
    // Only a free state can be assigned; a second call fails even for the suite that already has
    // it.
    if (mState != 0 || group == 0) return false;
    mState = group;
    return true;
}

bool CUAccessState::assignRemAux(uint32_t designation) {
    // One entry per designation from 1A to EIC2B. The upper byte is set in all of them; the first
    // four add two bits for their own surface, 0x03 for 1A, 0x0C for 1B, 0x30 for 2A and 0xC0 for
    // 2B.
    static const uint32_t kStates[] = {0xFF03, 0xFF0C, 0xFF30, 0xFFC0, 0xFF00, 0xFF00, 0xFF00, 0xFF00};
    if (designation < kSurface1A || designation > kSurfaceEIC2B) {
        std::cout << "ERROR in CUAccessState::assignRemAux() unsupported surface designation" << std::endl;
        return false;
    }
    // Overwrites whatever was held, unlike assign(), which needs a free state.
    mState = kStates[designation - kSurface1A];
    return true;
}

bool CUAccessState::release(uint32_t designation) {
    const uint32_t group = groupState(designation);
    // A surface of either half of the suite may release, and the whole state goes, including bits
    // that the other suite had.
    if (mState == 0 || (mState & group) == 0) return false;
    mState = 0;
    return true;
}

uint32_t CUAccessState::getAccessPermissions(uint32_t designation) const {
    // The range ends at EIC2B, so the "All" designation is refused here. buildLogicalDIDList()
    // asks permission() directly, with a limit of its own.
    if (designation > kSurfaceEIC2B) {
        std::cout << "ERROR: illegal surfacetype in CUAccessState::getAccessPermissions" << std::endl;
        return 0;
    }
    return permission(designation);
}

uint32_t CUAccessState::controller() const {
    // When several surfaces have the control bit, the first in this order is named: 2 to 5 come
    // first, then 9, 7, 8 and 6. A unit shared by 2 and 4 is thus reported for 2.
    static const uint32_t kOrder[] = {2, 3, 4, 5, 9, 7, 8, 6};
    for (uint32_t designation : kOrder)
        if (permission(designation) & 2u) return designation;
    return 0;
}

// ---- CWorkBufCU ----

int CWorkBufCU::assign(uint32_t designation) {
    // Results: 0 assigned, 1 refused by the access state, 2 locked, 3 reserved. The registry's
    // assign() tells 1 from the other two to decide whether to print an error.
    if (mLocked) return 2;
    if (mReserved) return 3;
    if (!mAccess.assign(designation)) return 1;
    mChanged = true;
    return 0;
}

int CWorkBufCU::assignRemAux(uint32_t designation) {
    if (mLocked) return 2;
    if (mReserved) return 3;
    // mChanged is not touched here; the registry's assignRemAux() sets it once the whole step has
    // succeeded.
    return mAccess.assignRemAux(designation) ? 0 : 1;
}

// Success is 1 here, not 0 as in assign(). The logical identifier is cleared whichever surface
// asks, so the registry's release() checks the permission before it calls this.
int CWorkBufCU::release(uint32_t designation) {
    if (mLocked) return 2;
    mAccess.release(designation);
    mLogicalDID = 0;
    mChanged = true;
    return 1;
}

void CWorkBufCU::setLogicalDID(uint32_t did) {
    // Ignored on a locked unit, so code that locks a unit has to set the identifier first.
    if (mLocked) return;
    mLogicalDID = did;
    mChanged = true;
}

void CWorkBufCU::resetAccess() {
    if (mLocked) return;
    mAccess.set(0);
    mChanged = true;
}

// ---- CLogicalDIDList ----

bool CLogicalDIDList::add(uint32_t logicalDID, const CFrameID& fid, uint32_t physicalDID) {
    // The first entry for a logical identifier wins; a later one is refused and leaves the list as
    // it was. The index keeps a pointer to the element inside the map, so an erase has to be
    // followed by reindex().
    const auto placed = mMap.emplace(logicalDID, Element{fid, physicalDID});
    if (placed.second) mIndex.insert(logicalDID, &placed.first->second);
    return placed.second;
}

// Removals are rare (a unit released): the index is made again.
void CLogicalDIDList::reindex() {
    mIndex.clear();
    for (const auto& entry : mMap) mIndex.insert(entry.first, &entry.second);
}

uint32_t CLogicalDIDList::getCUFrameID(uint32_t target, bool isSet, CFrameID& fidOut, uint32_t& physicalOut) const {
    uint32_t cu = 0;
    uint32_t mask = 0;
    // Splits the target into the identifier of its control unit and the mask of the bits that name
    // that unit.
    encodeCUDID(target, cu, mask);
    const Element* entry = mIndex.find(cu);
    if (entry == nullptr) return 0;
    fidOut = entry->mFrameID;
    // The unit's bits come from the physical identifier, the rest from the target. With a mask of
    // 0xFFFFFF00, physical 0x20000100 and target 0x20000005 give 0x20000105.
    physicalOut = (entry->mPhysicalDID & mask) | (target & ~mask);
    // 0 means unknown, 1 found, and 2 a set on an entry whose flag is 1, which
    // buildLogicalDIDList() gives to units the surface may only read.
    return isSet && entry->mFrameID.mFlag == 1 ? 2 : 1;
}

bool CLogicalDIDList::remove(uint32_t logicalDID, uint32_t physicalDID) {
    const auto it = mMap.find(logicalDID);
    // The entry goes only if it still names this physical unit, so one that another unit has taken
    // over survives.
    if (it == mMap.end() || it->second.mPhysicalDID != physicalDID) return false;
    mMap.erase(it);
    reindex();
    return true;
}

bool CLogicalDIDList::remove(uint32_t logicalDID) {
    if (mMap.erase(logicalDID) == 0) return false;
    reindex();
    return true;
}

const CLogicalDIDList::Element* CLogicalDIDList::find(uint32_t logicalDID) const { return mIndex.find(logicalDID); }

// ---- CWorkbufferCUBase ----

uint32_t CWorkbufferCUBase::unitClassOf(uint32_t did) {
    const uint32_t kind = kindOf(did);
    const uint32_t low = did & kLowBits;
    switch (kind) {
    case kDIDSystem:
        // Both ranges are continuous, not steps of 0x1000: 0x001003 and 0x002003 give 0, and so
        // does 0x001004, while 0x005003 gives 1.
        return (low >= 0x001003 && low <= 0x004003) || (low >= 0x001103 && low <= 0x004103) ? 0 : 1;
    case kDIDAuxVVK:
    case kDIDGPIOut:
    case kDIDRouterSuite:
    case kDIDBusLinking:
    case kDIDRemAuxPnl:
        return 0;
    case kDIDMachine:
    case kDIDRouterSource:
        return 2;
    default:
        return 1;
    }
}

int CWorkbufferCUBase::addCUElement(uint32_t did, const CFrameID& fid) {
    // 3 for an identifier that is not a control unit's; otherwise the result of addUnchecked(), 1
    // for added and 2 for already there.
    return isControlUnitID(did) ? addUnchecked(did, fid) : 3;
}

int CWorkbufferCUBase::addUnchecked(uint32_t did, const CFrameID& fid) {
    CWorkBufCU unit;
    unit.mFrameID = fid;
    unit.mUnitClass = unitClassOf(did);
    // A new unit answers to its own identifier until an assignment gives it another.
    unit.mLogicalDID = did;
    unit.mChanged = true;
    // Remote aux panels start with the upper access byte set and unmarked; other kinds start
    // without access and marked as changed.
    if (kindOf(did) == kDIDRemAuxPnl) {
        unit.mAccess.set(0xFF00);
        unit.mChanged = false;
    }
    const auto placed = mItems.emplace(did, unit);
    // A duplicate keeps the unit already there, with its state, and leaves the index alone.
    if (!placed.second) return 2;
    mIndex.insert(did, &placed.first->second);
    mChanged = true;
    return 1;
}

namespace {

// One row of the fixed assignments: `count` units from `firstUnit` in steps
// of `step`, paired in order with logical identifiers from `firstLogical`
// (kSame: each unit's own identifier). An absent unit is an error unless
// the row is marked as naming a unit that no object of the tree carries.
struct FixedRow {
    uint32_t kind;
    uint32_t firstUnit;
    uint32_t count;
    uint32_t step;
    uint32_t firstLogical;
    uint32_t access;
    bool noObject = false;
};
// Cannot be mistaken for a first logical number, as those have 24 bits at most.
constexpr uint32_t kSame = 0xFFFFFFFFu;

// In the order in which they are applied.
const FixedRow kFixedAssignments[] = {
    {kDIDSystem, 0x000000, 1, 0, kSame, 0x3FFFF, true},  // no object has sub-kind 0
    {kDIDSystem, 0x000007, 1, 0, kSame, 0x3FFFF},
    {kDIDSystem, 0x000005, 1, 0, kSame, 0xFFFF},
    {kDIDSystem, 0x000001, 1, 0, kSame, 0xFFFF},
    {kDIDSystem, 0x000002, 1, 0, kSame, 0x0F0F},
    {kDIDSystem, 0x000003, 1, 0, kSame, 0x30F0F},
    {kDIDSystem, 0x001003, 5, 0x001000, kSame, 0x30F0F},
    {kDIDSuiteSurfaceCtlPoint, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDSurface, 0x000000, 1, 0, kSame, 0x0303},
    {kDIDSurface, 0x000001, 1, 0, 0x000000, 0x0C0C},
    {kDIDMasterEMemLevel, 0x000001, 1, 0, kSame, 0x0F0F},
    {kDIDSystem, 0x000004, 1, 0, kSame, 0x0F0F},
    {kDIDSystem, 0x000006, 1, 0, kSame, 0xFFFF},
    {kDIDSystem, 0x000008, 1, 0, kSame, 0xFFFF},
    {kDIDSystem, 0x000009, 1, 0, kSame, 0xFFFF},
    {kDIDMachineControl, 0x000000, 1, 0, kSame, 0x0303},
    {kDIDMachineControl, 0x000100, 1, 0, 0x000000, 0x0C0C},
    {kDIDMachineControlMapper, 0x001000, 7, 0x001000, kSame, 0x0303},
    {kDIDMachineControlMapper, 0x001100, 7, 0x001000, 0x001000, 0x0C0C},
    {kDIDSystem, 0x00000B, 1, 0, kSame, 0x3FFFF},
    {kDIDAuxBusSuiteGroup, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDSystemConfig, 0x000000, 1, 0, kSame, 0xFF55},
    {kDIDProtocol, 0x000002, 1, 0, kSame, 0x3FFFF},
    {kDIDTallyCalc, 0x000000, 1, 0, kSame, 0x3FFFF},
    {kDIDProtocol, 0x000004, 1, 0, kSame, 0x3FFFF},
    {kDIDRouter, 0x000000, 1, 0, kSame, 0x3FFFF},
    {kDIDRouterSuite, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDMacroMgr, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDCue, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDCacheManager, 0x000000, 1, 0, kSame, 0x0F0F},
    {kDIDMatchDef, 0x000000, 16, 1, kSame, 0xFFFF},
    {kDIDSetDef, 0x000000, 8, 1, kSame, 0xFFFF},
    {kDIDCueDevice, 0x000001, 32, 1, kSame, 0x0F0F},
    {kDIDProtocol, 0x000012, 1, 0, kSame, 0x3FFFF},
    {kDIDSystem, 0x000102, 2, 1, 0x000002, 0xF0F0},
    {kDIDSystem, 0x001103, 5, 0x001000, 0x001003, 0xF0F0},
    {kDIDSuiteSurfaceCtlPoint, 0x000001, 1, 0, 0x000000, 0xF0F0},
    {kDIDSurface, 0x000002, 1, 0, 0x000000, 0x3030},
    {kDIDSurface, 0x000003, 1, 0, 0x000000, 0xC0C0},
    {kDIDMasterEMemLevel, 0x800001, 1, 0, 0x000001, 0xF0F0},
    {kDIDSystem, 0x000104, 1, 0, 0x000004, 0xF0F0},
    {kDIDMachineControl, 0x000200, 1, 0, 0x000000, 0x3030},
    {kDIDMachineControl, 0x000300, 1, 0, 0x000000, 0xC0C0},
    {kDIDMachineControlMapper, 0x001200, 7, 0x001000, 0x001000, 0x3030},
    {kDIDMachineControlMapper, 0x001300, 7, 0x001000, 0x001000, 0xC0C0},
    {kDIDAuxBusSuiteGroup, 0x100000, 1, 0, 0x000000, 0xF0F0},
    {kDIDRouterSuite, 0x100000, 1, 0, 0x000000, 0xF0F0},
    {kDIDMacroMgr, 0x100000, 1, 0, 0x000000, 0xF0F0},
    {kDIDCue, 0x000100, 1, 0, 0x000000, 0xF0F0},
    {kDIDCueDevice, 0x000101, 32, 1, 0x000001, 0xF0F0},
    {kDIDCacheManager, 0x000010, 1, 0, 0x000000, 0xF0F0},
};

}  // namespace

int CWorkbufferCUBase::assignAndLock(uint32_t logicalDID, uint32_t access, uint32_t unitDID) {
    CWorkBufCU* unit = findUnit(unitDID);
    if (!unit) return 1;
    // The order matters: setLogicalDID() does nothing once the unit is locked, and it sets
    // mChanged, which is cleared last so that a fixed assignment does not show up as a change.
    unit->setLogicalDID(logicalDID);
    unit->mLocked = true;
    unit->mAccess.set(access);
    unit->mChanged = false;
    return 0;
}

// Run after the units have been added: a row whose unit is absent only raises the error count,
// which is printed once at the end, and the remaining rows are still applied.
void CWorkbufferCUBase::initialize() {
    int errors = 0;
    for (const FixedRow& row : kFixedAssignments) {
        for (uint32_t i = 0; i < row.count; ++i) {
            const uint32_t unit = makeDID(row.kind, row.firstUnit + i * row.step);
            // Unit and logical number advance by the same step. The kDIDSystem row from 0x001103
            // with logical 0x001003 pairs 0x001103 with 0x001003, then 0x002103 with 0x002003, so
            // the second suite addresses its units by the first suite's numbers.
            const uint32_t logical = row.firstLogical == kSame ? unit : makeDID(row.kind, row.firstLogical + i * row.step);
            if (assignAndLock(logical, row.access, unit) != 0 && !row.noObject) ++errors;
        }
    }
    if (errors != 0)
        std::cout << "ERROR: CWorkbufferCUBase::initialize() failed with errorcount=" << errors << " assignments"
                  << std::endl;
}

// Takes the exact identifier of a control unit. findUnitOf() accepts an identifier of anything
// within the unit and reduces it first.
CWorkBufCU* CWorkbufferCUBase::findUnit(uint32_t did) { return mIndex.find(did); }

const CWorkBufCU* CWorkbufferCUBase::findUnit(uint32_t did) const { return mIndex.find(did); }

const CWorkBufCU* CWorkbufferCUBase::findUnitOf(uint32_t did) const {
    uint32_t cu = 0;
    uint32_t mask = 0;
    encodeCUDID(did, cu, mask);
    return findUnit(cu);
}

CWorkBufCU* CWorkbufferCUBase::findUnitOf(uint32_t did) {
    uint32_t cu = 0;
    uint32_t mask = 0;
    encodeCUDID(did, cu, mask);
    return findUnit(cu);
}

CWorkbufferCUBase::ItemMap::iterator CWorkbufferCUBase::findHolder(ItemMap::iterator start, uint32_t logicalDID,
                                                                   uint32_t designation) {
    // Looks for the unit that already serves this logical identifier to the surface, upwards from
    // start and then downwards, staying within the kind. A start of another kind ends both loops
    // unless a neighbour below it fits.
    const uint32_t kind = kindOf(logicalDID);
    const auto holds = [&](const CWorkBufCU& unit) {
        return unit.mAccess.get() != 0 && unit.mLogicalDID == logicalDID && unit.getAccessPermissions(designation) > 0;
    };
    for (auto it = start; it != mItems.end() && kindOf(it->first) == kind; ++it)
        if (holds(it->second)) return it;
    for (auto it = start; it != mItems.begin();) {
        // Stepping back before the test keeps start from being looked at twice and never goes
        // below begin().
        --it;
        if (kindOf(it->first) != kind) break;
        if (holds(it->second)) return it;
    }
    return mItems.end();
}

CWorkbufferCUBase::ItemMap::iterator CWorkbufferCUBase::findFree(ItemMap::iterator start) {
    // start is dereferenced, so it must not be end().
    const uint32_t kind = kindOf(start->first);
    const auto isFree = [](const CWorkBufCU& unit) {
        return !unit.mLocked && !unit.mReserved && unit.mAccess.get() == 0;
    };
    // For still-store outputs the lowest free unit is taken, wherever start is. The other kinds
    // take the next free one at or above start, then the nearest below.
    if (kind == kDIDStillStoreOutput) {
        for (auto it = mItems.lower_bound(makeDID(kind, 0)); it != mItems.end() && kindOf(it->first) == kind; ++it)
            if (isFree(it->second)) return it;
        return mItems.end();
    }
    for (auto it = start; it != mItems.end() && kindOf(it->first) == kind; ++it)
        if (isFree(it->second)) return it;
    for (auto it = start; it != mItems.begin();) {
        --it;
        if (kindOf(it->first) != kind) break;
        if (isFree(it->second)) return it;
    }
    return mItems.end();
}

CWorkBufCU* CWorkbufferCUBase::assign(uint32_t logicalDID, uint32_t designation, uint32_t& unitDID) {
    // With no unit named, the search begins at the unit whose own identifier is the logical one,
    // and the choice is written back to unitDID. A named unit is used or refused, with no
    // substitute.
    if (unitDID == kDIDNoneValue) {
        const auto it = mItems.find(logicalDID);
        if (it == mItems.end()) {
            std::cout << "ERROR: CWorkbufferCUBase::assign() Unable to find logical Device in mDIDtoCUItemMap"
                      << std::endl;
            return nullptr;
        }
        // A surface may have only one unit per logical identifier; otherwise its table could hold
        // just one of them.
        if (findHolder(it, logicalDID, designation) != mItems.end()) return nullptr;
        auto chosen = it;
        if (chosen->second.assign(designation) != 0) {
            chosen = findFree(it);
            if (chosen == mItems.end()) return nullptr;
            // findFree() has ruled out locked, reserved and assigned units, so a refusal here
            // means a designation that belongs to no suite.
            if (chosen->second.assign(designation) != 0) {
                std::cout << "ERROR: CWorkbufferCUBase::assign() failed!" << std::endl;
                return nullptr;
            }
        }
        chosen->second.setLogicalDID(logicalDID);
        unitDID = chosen->first;
        mChanged = true;
        return &chosen->second;
    }
    const auto it = mItems.find(unitDID);
    if (it == mItems.end()) {
        std::cout << "ERROR: CWorkbufferCUBase::assign() Unable to find wbCUDevice in mDIDtoCUItemMap" << std::endl;
        return nullptr;
    }
    if (findHolder(it, logicalDID, designation) != mItems.end()) return nullptr;
    switch (it->second.assign(designation)) {
    // 0 is success; 1 means that the unit is already assigned or the designation has no suite.
    case 0:
        it->second.setLogicalDID(logicalDID);
        mChanged = true;
        return &it->second;
    case 1:
        std::cout << "ERROR: CWorkbufferCUBase::assign() failed! 2" << std::endl;
        return nullptr;
    default:  // locked or reserved
        return nullptr;
    }
}

CWorkBufCU* CWorkbufferCUBase::assignRemAux(uint32_t logicalDID, uint32_t designation) {
    CWorkBufCU* unit = findUnit(logicalDID);
    if (!unit) {
        std::cout << "ERROR: CWorkbufferCUBase::assignRemAux() failed to find DID=" << std::hex << logicalDID
                  << std::dec << std::endl;
        return nullptr;
    }
    // A refused assignment leaves the unit as it was: access state, logical
    // identifier and lock.
    const CWorkBufCU before = *unit;
    // Both release() and assignRemAux() refuse a locked unit, so the lock is lifted for the two
    // calls and put back afterwards. The designation passed to release() does not decide the
    // outcome, since assignRemAux() replaces the whole state.
    unit->mLocked = false;
    unit->release(kSurfaceEIC1A);
    const bool done = unit->assignRemAux(designation) == 0;
    unit->mLocked = before.mLocked;
    if (!done) {
        *unit = before;
        std::cout << "ERROR: CWorkbufferCUBase::assignRemAux() failed!" << std::endl;
        return nullptr;
    }
    // Set past the lock: the release above cleared it even on a locked unit.
    unit->mLogicalDID = logicalDID;
    unit->mChanged = true;
    mChanged = true;
    return unit;
}

CWorkBufCU* CWorkbufferCUBase::release(uint32_t logicalDID, uint32_t designation, uint32_t& unitDID, int& result) {
    // 3 stands until a matching unit is found; then it becomes 1 for released or 2 for locked.
    // With 2 the caller gets null although unitDID has been written.
    result = 3;
    auto it = mItems.find(logicalDID);
    CWorkBufCU* released = nullptr;
    // The unit with the same number is tried first, and only if it really serves this identifier
    // to the surface; a substitute may be doing so instead.
    if (it != mItems.end() && it->second.mLogicalDID == logicalDID &&
        it->second.getAccessPermissions(designation) > 0) {
        unitDID = logicalDID;
        result = it->second.release(designation);
        released = &it->second;
    }
    if (result != 1) {
        auto start = it;
        if (start == mItems.end()) {
            // No unit has that identifier: from the highest one of its kind.
            const uint32_t kind = kindOf(logicalDID);
            // upper_bound gives the first unit past this kind, and one step back is the highest of
            // the kind. If the kind has no units, that step lands on a lower kind and findHolder()
            // finds nothing.
            start = mItems.upper_bound(makeDID(kind, kLowBits));
            if (start != mItems.begin()) --start;
        }
        const auto holder = start == mItems.end() ? mItems.end() : findHolder(start, logicalDID, designation);
        if (holder != mItems.end()) {
            unitDID = holder->first;
            result = holder->second.release(designation);
            released = &holder->second;
        }
    }
    if (result != 1) return nullptr;
    mChanged = true;
    return released;
}

void CWorkbufferCUBase::buildLogicalDIDList(uint32_t designation, CLogicalDIDList& list) const {
    list.clear();
    for (const auto& entry : mItems) {
        const CWorkBufCU& unit = entry.second;
        CFrameID fid = unit.mFrameID;
        // The work buffer base sees each unit under its own identifier with flag 0, whatever its
        // assignment or lock.
        if (designation == kSurfaceWorkBufBase) {
            fid.mFlag = 0;
            list.add(entry.first, fid, entry.first);
            continue;
        }
        const uint32_t permission = designation < kNumSurfaceDesignations ? unit.mAccess.permission(designation) : 0;
        // Permission 3 gives flag 0 and permission 1 gives flag 1, on which getCUFrameID() answers
        // 2 to a set. Units with 0 or 2 are left out. If two units share a logical identifier, the
        // one with the lower physical number stays, as add() keeps the first.
        if (permission != 3 && permission != 1) continue;
        fid.mFlag = permission == 1 ? 1 : 0;
        list.add(unit.mLogicalDID, fid, entry.first);
    }
}

uint32_t CWorkbufferCUBase::lookupControlUnit(uint32_t did, uint32_t& logicalOut) const {
    const CWorkBufCU* unit = findUnitOf(did);
    if (!unit) {
        logicalOut = kDIDNoneValue;
        return 0;
    }
    logicalOut = unit->mLogicalDID;
    // 0 stands for both an unknown unit and one without a controller; logicalOut tells them apart,
    // being kDIDNoneValue only in the first case unless a unit stores that value itself.
    return unit->mAccess.get() != 0 ? unit->mAccess.controller() : 0;
}

uint32_t CWorkbufferCUBase::mapToLogicalDID(uint32_t did) const {
    uint32_t cu = 0;
    uint32_t mask = 0;
    encodeCUDID(did, cu, mask);
    const CWorkBufCU* unit = findUnit(cu);
    if (!unit) return kDIDNoneValue;
    // A unit without access returns its stored identifier alone, without the bits of did outside
    // the mask; after a release that is 0.
    if (unit->mAccess.get() == 0) return unit->mLogicalDID;
    // Bit 20 is cleared even where the mask leaves it out, since second-suite units such as
    // 0x100000 map to 0x000000. It comes back only if the logical identifier has it within the
    // mask.
    return (did & ~(mask | kBit20)) | (unit->mLogicalDID & mask);
}

bool CWorkbufferCUBase::setUnitClass(uint32_t did, uint32_t unitClass) {
    CWorkBufCU* unit = findUnit(did);
    if (!unit) return false;
    unit->mUnitClass = unitClass;
    return true;
}

bool CWorkbufferCUBase::advance(ItemMap::iterator& cursor, uint32_t previous) {
    // Normally the cursor still stands on the unit returned last and one step is enough. If the
    // caller passes another identifier, the place is searched for again.
    if (cursor == mItems.end() || cursor->first != previous) {
        // Placed on the previous unit, or past where it would be.
        cursor = mItems.lower_bound(previous);
        // Steps on only from an exact match: if previous is gone, lower_bound already stands on
        // the next unit, which would otherwise be skipped.
        if (cursor != mItems.end() && cursor->first == previous) ++cursor;
    } else {
        ++cursor;
    }
    while (cursor != mItems.end() && cursor->second.mLocked) ++cursor;
    return cursor != mItems.end();
}

namespace {

// Both walks start at unit 0 of kind kDIDME, so lower kinds are not visited. It is looked up
// exactly: without that unit, the first call returns false.
constexpr uint32_t kFirstEnumerated = uint32_t(kDIDME) << 24;

void report(const CWorkBufCU& unit, uint8_t& access, uint32_t& logical, uint32_t& unitClass, bool& changed) {
    // Only the low byte is passed on, so 0xFF03 is reported as 0x03 and the bits above are lost to
    // the caller.
    access = uint8_t(unit.mAccess.get() & 0xFF);
    logical = unit.mLogicalDID;
    unitClass = unit.mUnitClass;
    changed = unit.mChanged;
}

}  // namespace

bool CWorkbufferCUBase::firstUnit(uint32_t& did, uint8_t& access, uint32_t& logical, uint32_t& unitClass,
                                  bool& changed) {
    mUnitCursor = mItems.find(kFirstEnumerated);
    if (mUnitCursor == mItems.end()) return false;
    while (mUnitCursor != mItems.end() && mUnitCursor->second.mLocked) ++mUnitCursor;
    if (mUnitCursor == mItems.end()) return false;
    did = mUnitCursor->first;
    report(mUnitCursor->second, access, logical, unitClass, changed);
    // Reading the unit clears its mark, so a change is reported once, to whichever walk comes
    // first.
    mUnitCursor->second.mChanged = false;
    return true;
}

bool CWorkbufferCUBase::nextUnit(uint32_t& did, uint8_t& access, uint32_t& logical, uint32_t& unitClass,
                                 bool& changed) {
    if (!advance(mUnitCursor, did)) return false;
    did = mUnitCursor->first;
    report(mUnitCursor->second, access, logical, unitClass, changed);
    mUnitCursor->second.mChanged = false;
    return true;
}

// Uses a cursor of its own, so this walk can run in between firstUnit() and nextUnit() calls, and
// it leaves mChanged alone. Unlocked units without access are visited too, with the suite that
// suite() derives from their state.
bool CWorkbufferCUBase::firstAssignedUnit(uint32_t& did, uint32_t& suite) {
    mAssignedCursor = mItems.find(kFirstEnumerated);
    while (mAssignedCursor != mItems.end() && mAssignedCursor->second.mLocked) ++mAssignedCursor;
    if (mAssignedCursor == mItems.end()) return false;
    did = mAssignedCursor->first;
    suite = mAssignedCursor->second.mAccess.suite();
    return true;
}

bool CWorkbufferCUBase::nextAssignedUnit(uint32_t& did, uint32_t& suite) {
    if (!advance(mAssignedCursor, did)) return false;
    did = mAssignedCursor->first;
    suite = mAssignedCursor->second.mAccess.suite();
    return true;
}

void CWorkbufferCUBase::giveAllToSuite1() {
    for (auto& entry : mItems) {
        CWorkBufCU& unit = entry.second;
        if (unit.mLocked) continue;
        // The state must be cleared first, as CUAccessState::assign() accepts only a free one.
        if (unit.mAccess.get() != 0) unit.resetAccess();
        unit.assign(kSurface1A);
        unit.setLogicalDID(entry.first);
    }
}

void CWorkbufferCUBase::setMultiSuites(bool on) {
    if (on == mMultiSuites) return;
    // Switching in either direction drops the present assignments: unlocked units go back to their
    // own identifiers before the flag changes.
    giveAllToSuite1();
    if (on) {
        mMultiSuites = true;
        std::cout << "****  MULTISUITES IS ON!  ****" << std::endl;
    } else {
        std::cout << "\n\nWARNING: System does not yet fully support dynamic conversion back to non-suites mode\n"
                  << std::endl;
        mMultiSuites = false;
        std::cout << "****  MULTISUITES IS OFF  ****" << std::endl;
    }
    mChanged = true;
}

void CWorkbufferCUBase::setMultiSuitesFlag(bool on) {
    // Sets the flag alone; unlike setMultiSuites(), it leaves the units and the registry's change
    // mark as they are.
    mMultiSuites = on;
    std::cout << (on ? "****  MULTISUITES IS ON!  ****" : "****  MULTISUITES IS OFF  ****") << std::endl;
}

// ---- the "SuiteAssignmentState" record ----

namespace {

const char* const kSectionName = "SuiteAssignmentState";

SectionXML assignmentSection() {
    SectionXML section;
    section.name = kSectionName;
    section.id = "1";
    section.type = "obj";
    return section;
}

// Identifiers from 0x80000000 up are written as negative numbers: 0x8D000001 becomes -1929379839,
// which parseWord() turns back. load() builds its item ids with the same function, so the two must
// stay alike.
std::string signedText(uint32_t value) { return std::to_string(int32_t(value)); }

// Decimal digits with an optional leading minus, taken as an unsigned
// conversion takes it (negated modulo 2^32). False for anything else.
bool parseWord(const std::string& text, uint32_t& value) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    // Refuses an empty text and a lone minus sign.
    if (at >= text.size()) return false;
    uint64_t number = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint64_t(c - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the text is.
        // On any failure value keeps what it had, which load() relies on.
        if (number > 0xFFFFFFFFull) return false;
    }
    value = negative ? uint32_t(0u - uint32_t(number)) : uint32_t(number);
    return true;
}

}  // namespace

void CWorkbufferCUBase::save(CNVXmlNodeRef parent) const {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    SectionXML section = assignmentSection();
    if (!doc.writeSection(parent, section)) {
        std::cout << "FileOps Error: " << getFileOpsResultText(1005) << "\n error Message: Error in SuiteAssignmentState"
                  << std::endl;
        return;
    }
    // Without multi-suites the section is written with no items, and load() then stops at its
    // first unit.
    if (!mMultiSuites) return;
    for (const auto& entry : mItems) {
        const CWorkBufCU& unit = entry.second;
        ListNodeXML item;
        item.tag = "Item";
        item.id = signedText(entry.first);
        if (!doc.writeListNode(section.node, item)) {
            std::cout << "could not create node in CWorkbufferCUBase." << std::endl;
            // A unit that cannot be written is skipped, and the rest are still saved.
            continue;
        }
        SimpleStringXML children[] = {{"status", signedText(unit.mAccess.get()), false},
                                      {"logicalDID", signedText(unit.mLogicalDID), false},
                                      {"locked", unit.mLocked ? "true" : "false", false}};
        for (SimpleStringXML& child : children)
            if (!doc.writeSimpleString(item.node, child))
                std::cout << "error writing SimpleParamXML - " << child.tag << std::endl;
    }
}

void CWorkbufferCUBase::load(CNVXmlNodeRef parent) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    SectionXML section = assignmentSection();
    if (!doc.readSection(parent, section)) return;
    for (auto& entry : mItems) {
        ListNodeXML item;
        item.tag = "Item";
        item.id = signedText(entry.first);
        // The first unit without an item ends the restoring; it and the units after it keep their
        // present state.
        if (!doc.readListNode(section.node, item)) break;
        // Remote aux panel assignments are never restored.
        if (kindOf(entry.first) == kDIDRemAuxPnl) continue;
        CWorkBufCU& unit = entry.second;
        // The present values serve as defaults, so an absent or unreadable child leaves its part
        // of the unit unchanged.
        uint32_t status = unit.mAccess.get();
        uint32_t logical = unit.mLogicalDID;
        bool locked = unit.mLocked;
        SimpleStringXML child{"status", "", false};
        if (doc.readSimpleString(item.node, child)) parseWord(child.text, status);
        child = SimpleStringXML{"logicalDID", "", false};
        if (doc.readSimpleString(item.node, child)) parseWord(child.text, logical);
        child = SimpleStringXML{"locked", "", false};
        if (doc.readSimpleString(item.node, child)) {
            if (child.text == "true") locked = true;
            else if (child.text == "false") locked = false;
        }
        // Written straight to the members, because the unit's setters would ignore a unit that is
        // already locked.
        unit.mAccess.set(status);
        // Status 0 clears the logical identifier, as a release does. Otherwise the stored one is
        // taken, unless the top byte of the present one has all bits of 0x8D set, in which case
        // the present one stays.
        if (status == 0) unit.mLogicalDID = 0;
        else if (((unit.mLogicalDID >> 24) & 0x8Du) != 0x8Du) unit.mLogicalDID = logical;
        unit.mLocked = locked;
        unit.mChanged = true;
    }
    // Only the registry's mark is cleared; the restored units keep theirs, so the next walk by
    // firstUnit() and nextUnit() reports those it visits as changed.
    mChanged = false;
}

void SuiteAssignmentState::save(CNVXmlNodeRef parent, const CWorkbufferCUBase& registry) { registry.save(parent); }

void SuiteAssignmentState::load(CNVXmlNodeRef parent, CWorkbufferCUBase& registry) { registry.load(parent); }
