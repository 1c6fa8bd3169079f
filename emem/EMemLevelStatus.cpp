/*
 * Tracks for each E-MEM level which sublevels it may define, which it has defined and which belong
 * to another level. A level's table holds one status object per sublevel in a fixed flat order,
 * and flatIndex() turns a type and instance into the place in that order. Most changes set the
 * status object first and then bring the definable list into line; the quiet ones skip the list,
 * which stays behind until rebuildList() fills it again. The suite's state machine passes each
 * change to every registered table, so that one level's definition shows up as defined elsewhere
 * in the others. The assigned list stands apart from this and keeps a set of pairs without
 * duplicates.
 */
#include "emem/EMemLevelStatus.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/DeviceIDNames.h"
#include "nv/ListItems.h"
#include "nv/ListItemsSublevels.h"

namespace {

// The list items are made by the factory for the list's ID; a level built
// before the frame registered the prototypes registers them itself.
void ensureSublevelItems()
{
    // The check for both IDs avoids registering again when an earlier list or the frame has
    // already done so.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDDefinableSublevelData) ||
        !CListItemFactory::getInstance().hasPrototype(kLIDSublevelData)) {
        registerListItemPrototypes();
    }
}

// Exactly one change per update, however many item operations it took.
class COneChange {
public:
    // Must be made after the list's guard. Locals are destroyed in reverse order, so the
    // destructor then settles the change count while the list is still locked.
    explicit COneChange(CListObj& list) : mList(list), mBefore(list.getChangeCount()) {}
    ~COneChange()
    {
        mList.touchOnceSince(mBefore);
        // An update that counted nothing still gets one change, for example clearing and refilling
        // a list that ends up empty.
        if (mList.getChangeCount() == mBefore) mList.touch();
    }

private:
    CListObj& mList;
    uint32_t mBefore;
};

// The part boundaries of M/E 1 to 5: one item each, at flat index 158 on.
constexpr uint32_t kPartBoundaryFirst = 128;
// Gives the five types 128, 144, 160, 176 and 192.
constexpr uint32_t kPartBoundaryStep = 16;
constexpr int kPartBoundaryIndex = 158;

bool isPartBoundary(uint32_t type)
{
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller types. 176 passes as 128 + 3 * 16, while 136 fails on the remainder.
    return type >= kPartBoundaryFirst && type <= kPartBoundaryFirst + 4 * kPartBoundaryStep &&
           (type - kPartBoundaryFirst) % kPartBoundaryStep == 0;
}

// The 166 items in flat order: (type, first instance, count).
struct CStatusRange {
    uint32_t type;
    uint16_t first;
    uint16_t count;
};
// The order fixes every flat index. The rows before {128, 0, 5} must add up to kPartBoundaryIndex
// (46 + 32 + 8 + 6 + 38 + 2 + 1 + 1 + 16 + 8 = 158), and that row stands for five types with one
// item each.
const CStatusRange kRanges[] = {
    {0, 0, 46}, {1, 0, 32}, {2, 0, 8},  {3, 1, 6},  {4, 1, 38},  {5, 0, 2},
    {7, 0, 1},  {8, 0, 1},  {9, 0, 16}, {10, 0, 8}, {128, 0, 5}, {12, 0, 1}, {6, 0, 2},
};

// The flat index of the pair, or -1.
int flatIndex(uint32_t type, uint16_t instance)
{
    // The instance plays no part here, since the type alone names the M/E: 176 gives 158 + 3 =
    // 161.
    if (isPartBoundary(type)) return kPartBoundaryIndex + int((type - kPartBoundaryFirst) / kPartBoundaryStep);
    if (type == 7 || type == 8 || type == 12) instance = 0;  // one item, whatever the instance
    int index = 0;
    for (const CStatusRange& range : kRanges) {
        if (range.type == type) {
            // Instances count from the row's first one. Type 3, instance 2 gives 46 + 32 + 8 + 1 =
            // 87, while type 3, instance 0 lies below the row and gives -1.
            if (instance < range.first || instance >= range.first + range.count) return -1;
            return index + (instance - range.first);
        }
        index += range.count;
    }
    return -1;
}

}  // namespace

// ---- assigned list ----

CAssignedSublevelList::CAssignedSublevelList(const CDeviceID& did) : mList(kLIDSublevelData, 1, did)
{
    ensureSublevelItems();
}

// The caller must hold the list's guard, for the search and for as long as it uses the returned
// item. Items of another class are passed over.
CListItem* CAssignedSublevelList::findLocked(int type, uint16_t instance)
{
    CListItem* found = nullptr;
    mList.visitInOrder([&](CListItem& item) {
        const auto* pair = dynamic_cast<const ListItemSublevels*>(&item);
        if (pair == nullptr || !pair->matches(type, instance)) return false;
        found = &item;
        return true;
    });
    return found;
}

bool CAssignedSublevelList::add(int type, uint16_t instance)
{
    // One guard spans the search and the insert, so two threads cannot both find the pair absent
    // and add it twice. False means a duplicate or a failed insert.
    CListGuard guard(mList);
    if (findLocked(type, instance) != nullptr) return false;
    ListItemSublevels source(type, instance);
    return mList.insert(0, &source) != nullptr;
}

bool CAssignedSublevelList::remove(int type, uint16_t instance)
{
    // The guard also covers the removal, so the item found cannot disappear before its key is
    // read.
    CListGuard guard(mList);
    CListItem* item = findLocked(type, instance);
    if (item == nullptr) return false;
    mList.remove(item->getKey());
    return true;
}

bool CAssignedSublevelList::contains(int type, uint16_t instance)
{
    CListGuard guard(mList);
    return findLocked(type, instance) != nullptr;
}

void CAssignedSublevelList::clear()
{
    CListGuard guard(mList);
    mList.clear();
}

std::vector<CSublevelPair> CAssignedSublevelList::pairs()
{
    // Returns a copy taken under the guard, so that callers such as printAssigned() can go through
    // the pairs without holding the lock.
    std::vector<CSublevelPair> out;
    CListGuard guard(mList);
    mList.visitInOrder([&](CListItem& item) {
        if (const auto* pair = dynamic_cast<const ListItemSublevels*>(&item))
            out.emplace_back(pair->getSublevel(), pair->getCompanion());
        return false;
    });
    return out;
}

std::string CAssignedSublevelList::printAssigned()
{
    std::string text = "-Assigned Sublevel List\n";
    for (const CSublevelPair& pair : pairs())
        text += "  " + sublevelTypeName(pair.first) + " " + std::to_string(pair.second) + "\n";
    return text;
}

// ---- one status ----

int32_t CEMemSublevelStatus::define(uint32_t ownerLevel, bool delegated)
{
    // Gives this level's view of the owner. In the table of level 2, owner 2 gives delegated or
    // undelegated, owner 3 gives defined in other whatever the delegated flag says, and
    // kNoOwnerLevel gives definable.
    eDefinableStatus status = eDefinableStatus::kDefinedInOther;
    if (ownerLevel == mLevelId) {
        status = delegated ? eDefinableStatus::kDefinedDelegated : eDefinableStatus::kDefinedUndelegated;
    } else if (ownerLevel == kNoOwnerLevel) {
        status = eDefinableStatus::kDefinable;
    }
    // The old status is overwritten without a look, undefinable included; defineIfDefinable() is
    // the way in that respects it. Relaxed order is enough for a single number that publishes no
    // other data.
    mStatus.store(int32_t(status), std::memory_order_relaxed);
    return int32_t(status);
}

void CEMemSublevelStatus::delegate()
{
    // Only a defined, undelegated pair moves. With a plain store, a pair that is definable or
    // defined in another level would turn into one owned here.
    int32_t expected = int32_t(eDefinableStatus::kDefinedUndelegated);
    mStatus.compare_exchange_strong(expected, int32_t(eDefinableStatus::kDefinedDelegated), std::memory_order_relaxed);
}

void CEMemSublevelStatus::undelegate()
{
    // The mirror of delegate(): any status other than defined and delegated stays as it is.
    int32_t expected = int32_t(eDefinableStatus::kDefinedDelegated);
    mStatus.compare_exchange_strong(expected, int32_t(eDefinableStatus::kDefinedUndelegated), std::memory_order_relaxed);
}

bool CEMemSublevelStatus::describe(std::string& out) const
{
    out = sublevelTypeName(int32_t(mType)) + " " + std::to_string(mInstance) + " " + statusName(getStatus());
    return true;
}

const char* CEMemSublevelStatus::statusName(int32_t status)
{
    // Takes the raw number as the status objects and list items hold it, so a value outside the
    // enumeration still gives printable text.
    switch (status) {
    case 0:
        return "Defined & Delegated";
    case 1:
        return "Defined & Undelegated";
    case 2:
        return "Defined In Other";
    case 3:
        return "Definable";
    case 4:
        return "Undefinable";
    default:
        return "unknown";
    }
}

// ---- definable list ----

CDefinableSublevelList::CDefinableSublevelList(const CDeviceID& did) : mList(kLIDDefinableSublevelData, 1, did)
{
    ensureSublevelItems();
}

void CDefinableSublevelList::lock()
{
    // Waits without a time limit, and does nothing for a list that has no mutex. A Win32 mutex
    // belongs to the thread that took it, so the same thread has to call unlock(), once for each
    // lock().
    if (mList.getMutex()) WaitForSingleObject(mList.getMutex(), INFINITE);
}

void CDefinableSublevelList::unlock()
{
    if (mList.getMutex()) ReleaseMutex(mList.getMutex());
}

void CDefinableSublevelList::clear()
{
    CListGuard guard(mList);
    mList.clear();
}

// Does not look for an existing entry. Callers check first, as addIfAbsent() and updateList() do,
// or start from an emptied list, as rebuildList() does.
void CDefinableSublevelList::add(uint32_t type, uint16_t instance, int32_t status)
{
    CListGuard guard(mList);
    CListItemDefinableSublevel source(int32_t(type), instance);
    source.setStatus(status);
    mList.insert(0, &source);
}

bool CDefinableSublevelList::contains(uint32_t type, uint16_t instance) { return find(type, instance) != nullptr; }

void CDefinableSublevelList::addIfAbsent(uint32_t type, uint16_t instance, int32_t status)
{
    // Held across the test and the insert to make them one step. contains() and add() take the
    // guard again inside, so the lock must allow nesting on one thread.
    CListGuard guard(mList);
    if (!contains(type, instance)) add(type, instance, status);
}

// The guard taken here ends with the call, so a caller that uses the returned item must hold its
// own guard around both, as updateList() and describeDefinable() do.
CListItemDefinableSublevel* CDefinableSublevelList::find(uint32_t type, uint16_t instance, int* index)
{
    CListGuard guard(mList);
    CListItemDefinableSublevel* found = nullptr;
    int position = 0;
    mList.visitInOrder([&](CListItem& item) {
        auto* definable = dynamic_cast<CListItemDefinableSublevel*>(&item);
        if (definable != nullptr && definable->getSublevel() == int32_t(type) && definable->getCompanion() == instance) {
            found = definable;
            return true;
        }
        // Counts the items passed before the match, those of another class included; a match on
        // the first item gives index 0.
        ++position;
        return false;
    });
    if (index != nullptr) *index = found != nullptr ? position : -1;
    return found;
}

std::vector<CSublevelPair> CDefinableSublevelList::pairs()
{
    std::vector<CSublevelPair> out;
    CListGuard guard(mList);
    mList.visitInOrder([&](CListItem& item) {
        if (const auto* definable = dynamic_cast<const CListItemDefinableSublevel*>(&item))
            out.emplace_back(definable->getSublevel(), definable->getCompanion());
        return false;
    });
    return out;
}

// ---- one level's table ----

CEMemLevelSublevelStatus::CEMemLevelSublevelStatus(uint32_t levelId, const CDeviceID& did)
    : mLevelId(levelId), mDefinable(did)
{
    // Items are made in the order of kRanges and never moved afterwards, which is what lets
    // flatIndex() serve as the index into mItems.
    mItems.reserve(kItemCount);
    for (const CStatusRange& range : kRanges) {
        for (uint16_t i = 0; i < range.count; ++i) {
            // The part boundaries are one type per M/E, stored with the
            // M/E's index.
            const bool parts = range.type == kPartBoundaryFirst;
            // For the part boundaries, i = 3 gives type 128 + 3 * 16 = 176 with instance 3.
            const uint32_t type = parts ? kPartBoundaryFirst + i * kPartBoundaryStep : range.type;
            const uint16_t instance = parts ? i : uint16_t(range.first + i);
            mItems.push_back(std::make_unique<CEMemSublevelStatus>(levelId, type, instance));
        }
    }
}

CEMemSublevelStatus* CEMemLevelSublevelStatus::getSublevelStatus(uint32_t type, uint16_t instance)
{
    // Instances of type 4 start at 1. flatIndex() would refuse 0 as well, so this branch only adds
    // the message.
    if (type == 4 && instance == 0) {
        std::cout << "getSublevelStatus() kEMemSublevelDev:" << instance << " OUT OF RANGE" << std::endl;
        return nullptr;
    }
    // Null for a pair outside the table; the methods below turn that into a false answer and
    // change nothing.
    const int index = flatIndex(type, instance);
    return index < 0 ? nullptr : mItems[size_t(index)].get();
}

CEMemSublevelStatus* CEMemLevelSublevelStatus::itemAt(int index, uint32_t& type, uint16_t& instance)
{
    // Out of range sets type to 255 and leaves the caller's instance as it was.
    if (index < 0 || index >= kItemCount) {
        type = 255;
        return nullptr;
    }
    CEMemSublevelStatus* item = mItems[size_t(index)].get();
    type = item->getSublevelType();
    // A part boundary reports instance 0 although its item stores the M/E's index: index 161 comes
    // back as type 176, instance 0. Passing that pair to getSublevelStatus() finds the same item
    // again.
    instance = isPartBoundary(type) ? 0 : item->getInstance();
    return item;
}

bool CEMemLevelSublevelStatus::makeDefinable(uint32_t type, uint16_t instance)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    item->setDefinable();
    updateList(item->getStatus(), type, instance);
    return true;
}

// Changes the status object only. An entry for the pair stays in the definable list until
// rebuildList() or a later updateList() for the same pair.
bool CEMemLevelSublevelStatus::setUndefinableQuiet(uint32_t type, uint16_t instance)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    item->setUndefinable();
    return true;
}

// Sets the pair definable without touching the list, and reports a pair that the table does not
// have on the console.
bool CEMemLevelSublevelStatus::sublevelDefinableWO(uint32_t type, uint16_t instance)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) {
        std::cout << "sublevelDefinableWO() Sublevel: " << sublevelTypeName(int32_t(type)) << " " << instance
                  << " NOT FOUND!" << std::endl;
        return false;
    }
    item->setDefinable();
    return true;
}

bool CEMemLevelSublevelStatus::rebuildList()
{
    // The lists of levels 5 and 30 are left as they are, and this still counts as success.
    if (mLevelId == 5 || mLevelId == 30) return true;
    CKeyedListObj& list = mDefinable.getList();
    // Held from the clear to the last add, so that a reader who takes the lock never finds the
    // list half filled.
    CListGuard guard(list);
    COneChange change(list);
    list.clear();
    for (const auto& item : mItems) {
        // Undefinable pairs have no entry in the list; all other statuses are listed, including
        // those defined in another level.
        if (item->getStatus() != int32_t(eDefinableStatus::kUndefinable))
            mDefinable.add(item->getSublevelType(), item->getInstance(), item->getStatus());
    }
    return true;
}

bool CEMemLevelSublevelStatus::define(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    updateList(item->define(ownerLevel, delegated), type, instance);
    return true;
}

bool CEMemLevelSublevelStatus::defineIfDefinable(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    // The answer says that the pair exists, not that it was defined: an undefinable pair is left
    // alone and still gives true.
    if (item->getStatus() == int32_t(eDefinableStatus::kUndefinable)) return true;
    // Passes true for delegated, so a pair that this level owns always comes out delegated.
    updateList(item->define(ownerLevel, true), type, instance);
    return true;
}

bool CEMemLevelSublevelStatus::defineQuiet(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated)
{
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    // Defining as delegated first gives undelegate() the one status it acts on, whatever the pair
    // was before. For another owner the status is already final here, and the delegated argument
    // has no effect.
    item->define(ownerLevel, true);
    if (ownerLevel == mLevelId) {
        if (delegated) {
            item->delegate();
        } else {
            item->undelegate();
        }
    }
    return true;
}

bool CEMemLevelSublevelStatus::makeDefinableForLevel(uint32_t, uint32_t type, uint16_t instance)
{
    return makeDefinable(type, instance);
}

bool CEMemLevelSublevelStatus::delegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    // The state machine sends the call to every table, so a table of another level has nothing to
    // do and answers true.
    if (ownerLevel != mLevelId) return true;
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    item->delegate();
    // Uses the status as it is after the call, since delegate() does nothing unless the pair was
    // defined and undelegated. The list entry is refreshed either way.
    updateList(item->getStatus(), type, instance);
    return true;
}

bool CEMemLevelSublevelStatus::undelegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    if (ownerLevel != mLevelId) return true;
    CEMemSublevelStatus* item = getSublevelStatus(type, instance);
    if (item == nullptr) return false;
    item->undelegate();
    updateList(item->getStatus(), type, instance);
    return true;
}

bool CEMemLevelSublevelStatus::updateList(int32_t status, uint32_t type, uint16_t instance)
{
    // The list names a pair as its item stores it: a part boundary by its
    // M/E's index, whatever instance the caller gave.
    const int index = flatIndex(type, instance);
    // For example (144, 0) becomes (144, 1), the form rebuildList() also uses; otherwise find()
    // would miss the entry and a second one would be added. A pair outside the table goes on as
    // given.
    if (index >= 0) {
        type = mItems[size_t(index)]->getSublevelType();
        instance = mItems[size_t(index)]->getInstance();
    }
    CKeyedListObj& list = mDefinable.getList();
    CListGuard guard(list);
    COneChange change(list);
    CListItemDefinableSublevel* found = mDefinable.find(type, instance);
    // Statuses 0 to 3 belong in the list, so the entry is updated in place or added. Undefinable
    // removes it, and any other number leaves the entries alone.
    if (status >= 0 && status <= 3) {
        if (found != nullptr) {
            found->setStatus(status);
            found->touch(false);
        } else {
            mDefinable.add(type, instance, status);
        }
    } else if (status == int32_t(eDefinableStatus::kUndefinable) && found != nullptr) {
        list.remove(found->getKey());
    }
    return false;
}

uint32_t CEMemLevelSublevelStatus::definableListId() const
{
    return mDefinable.getList().getDID().getIDValue();
}

std::string CEMemLevelSublevelStatus::printStatusObjects()
{
    std::string text = "-Sublevel Status Objects\n";
    for (size_t i = 0; i < mItems.size(); ++i) {
        std::string line;
        mItems[i]->describe(line);
        text += "\t" + std::to_string(i) + ") " + line;
        // Two items share a line: even indexes open it and odd ones close it. The check after the
        // loop closes a last line with a single item.
        if (i % 2 == 1) text += "\n";
    }
    if (mItems.size() % 2 == 1) text += "\n";
    return text;
}

std::string CEMemLevelSublevelStatus::printDefinableList()
{
    std::string text = "-Definable Sublevel List\n";
    // Goes through the status objects rather than the list, so the output is in flat order. The
    // lock is taken anew for each lookup, so the list can change between two printed lines.
    for (const auto& item : mItems) {
        if (mDefinable.contains(item->getSublevelType(), item->getInstance()))
            text += "  " + describeDefinable(item->getSublevelType(), item->getInstance()) + "\n";
    }
    return text;
}

std::string CEMemLevelSublevelStatus::describeDefinable(uint32_t type, uint16_t instance)
{
    std::string text = sublevelTypeName(int32_t(type)) + " " + std::to_string(instance);
    // Held while the found item is read, because find() gives up its own guard on return.
    CListGuard guard(mDefinable.getList());
    if (const CListItemDefinableSublevel* item = mDefinable.find(type, instance)) {
        text += std::string(" ") + CEMemSublevelStatus::statusName(item->getStatus());
    } else {
        text += " Is not in Definable Sublevel List";
    }
    return text;
}

// ---- the suite's state machine ----

bool CDefEMemSublevelsStateMachine::addLevelStatusObj(CEMemLevelSublevelStatus* table)
{
    if (table == nullptr) return false;
    // The level's ID is the index into mLevelStatus, so it has to be below kLevels.
    if (table->getLevelId() >= kLevels) {
        std::cout << "CDefEMemSublevelsStateMachine::addLevelStatusObj() LevelID(" << table->getLevelId()
                  << ") out of range >= " << kLevels << std::endl;
        return false;
    }
    // Keeps a plain pointer and replaces a table already registered for the level. The table's
    // owner must call removeLevelStatusObj() before destroying it, or the next broadcast would use
    // a dead pointer.
    mLevelStatus[table->getLevelId()] = table;
    return true;
}

void CDefEMemSublevelsStateMachine::removeLevelStatusObj(const CEMemLevelSublevelStatus* table)
{
    // Compares pointers rather than level IDs, so removing a table that has been replaced leaves
    // its successor registered.
    for (auto& entry : mLevelStatus)
        if (entry == table) entry = nullptr;
}

eDefinableStatus CDefEMemSublevelsStateMachine::getStatus(uint32_t level, uint32_t type, uint16_t instance) const
{
    // A level without a table and a pair outside the table both read as undefinable.
    CEMemLevelSublevelStatus* table = getLevelStatus(level);
    const CEMemSublevelStatus* item = table != nullptr ? table->getSublevelStatus(type, instance) : nullptr;
    return item != nullptr ? eDefinableStatus(item->getStatus()) : eDefinableStatus::kUndefinable;
}

// Runs the operation on every registered table in order of level ID, without stopping at a false
// answer. The result is the last table's answer, or false when none is registered.
template <typename Op>
bool CDefEMemSublevelsStateMachine::broadcast(Op&& op)
{
    bool answer = false;
    for (CEMemLevelSublevelStatus* table : mLevelStatus)
        if (table != nullptr) answer = op(*table);
    return answer;
}

bool CDefEMemSublevelsStateMachine::makeDefinable(uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.makeDefinable(type, instance); });
}

// The definable lists do not show the change until rebuildLists() is called, which allows many
// quiet changes with a single refill at the end.
bool CDefEMemSublevelsStateMachine::setUndefinableQuiet(uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.setUndefinableQuiet(type, instance); });
}

bool CDefEMemSublevelsStateMachine::sublevelDefinableWO(uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.sublevelDefinableWO(type, instance); });
}

bool CDefEMemSublevelsStateMachine::rebuildLists()
{
    broadcast([](CEMemLevelSublevelStatus& t) { return t.rebuildList(); });
    return true;
}

// With owner 2, the table of level 2 marks the pair as defined there and every other table marks
// it as defined in other. With kNoOwnerLevel it becomes definable in all of them.
bool CDefEMemSublevelsStateMachine::define(uint32_t ownerLevel, uint32_t type, uint16_t instance, bool delegated)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.define(ownerLevel, type, instance, delegated); });
}

// Each table decides by its own status, so a level in which the pair is undefinable keeps it so
// while the others take the new owner.
bool CDefEMemSublevelsStateMachine::defineIfDefinable(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.defineIfDefinable(ownerLevel, type, instance); });
}

// Sets the status in every table but no list, so rebuildLists() has to follow before the lists
// show it.
bool CDefEMemSublevelsStateMachine::defineQuiet(uint32_t ownerLevel, uint32_t type, uint16_t instance,
                                                bool delegated)
{
    return broadcast(
        [&](CEMemLevelSublevelStatus& t) { return t.defineQuiet(ownerLevel, type, instance, delegated); });
}

bool CDefEMemSublevelsStateMachine::makeDefinableForLevel(uint32_t level, uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.makeDefinableForLevel(level, type, instance); });
}

// Reaches every table, but only the one whose level ID equals ownerLevel changes anything.
bool CDefEMemSublevelsStateMachine::delegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.delegateInLevel(ownerLevel, type, instance); });
}

bool CDefEMemSublevelsStateMachine::undelegateInLevel(uint32_t ownerLevel, uint32_t type, uint16_t instance)
{
    return broadcast([&](CEMemLevelSublevelStatus& t) { return t.undelegateInLevel(ownerLevel, type, instance); });
}
