/*
 * Gives list items their keys, change counts and printable list names, and makes new items by list
 * identifier. Drawn keys come from one atomic counter shared by the whole process. The factory
 * holds one prototype per identifier and asks it for a new item, so a prototype must be registered
 * before createItem is called for its identifier.
 */
#include "nv/ListItem.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "api/cpi/ListObj.h"

namespace {

// Panel connections and tasks make items concurrently: the counter is atomic
// so that keys never repeat.
std::atomic<uint32_t> gNextKey{1};
// Set once the factory is made and cleared when it is destroyed, so exists can answer without
// making one.
std::atomic<CListItemFactory*> gFactory{nullptr};

struct ListIDName {
    uint32_t id;
    const char* name;
};

// Searched by id rather than indexed, because the numbers have gaps such as 18, 21 and 22.
constexpr ListIDName kListIDNames[] = {
    {0, "kLIDundefined"},
    {1, "kLIDNames"},
    {2, "kLIDPhysicalResources"},
    {3, "kLIDKFData"},
    {4, "kLIDProjectedKFData"},
    {5, "kLIDSuitePhysicalAssignment"},
    {6, "kLIDExtDevEvent"},
    {7, "kLIDJobsList"},
    {8, "kLIDPanelConnections"},
    {9, "kLIDFrameBoardStatus"},
    {10, "kLIDUInt32Pair"},
    {11, "kLIDUInt32"},
    {12, "kLIDSourceAliasNames"},
    {13, "kLIDSourceAliasIcons"},
    {14, "kLIDSBRegister"},
    {15, "kLIDButtonSrcMap"},
    {16, "kLIDEngSource"},
    {17, "kLIDMacroAttach"},
    {19, "kLIDRtrSrcAndExtDev"},
    {20, "kLIDImageList"},
    {23, "kLIDEMEMNames"},
    {24, "kLIDSourceAliasSourceColor"},
    {25, "kLIDBusLinkingList"},
    {26, "kLIDSourceRules"},
    {27, "kLIDSublevelData"},
    {28, "kLIDSuiteResourceAllocation"},
    {29, "kLIDDefinableSublevelData"},
};

}  // namespace

const char* listIDName(uint32_t listID)
{
    for (const ListIDName& entry : kListIDNames) {
        if (entry.id == listID) {
            return entry.name;
        }
    }
    return "????";
}

bool CListItem::exchangeChangeCount(uint32_t& lastSeen)
{
    // Compared for inequality, so a count that has wrapped still shows as changed. Each watcher
    // keeps its own lastSeen, and one's look does not hide a change from another.
    const bool changed = lastSeen != mChangeCount;
    lastSeen = mChangeCount;
    return changed;
}

uint32_t CListItem::setKey(uint32_t key)
{
    mKey = key != 0 ? key : gNextKey.fetch_add(1);
    return mKey;
}

// fetch_add answers the value before the addition: with the counter at 7 and a count of 3 the
// caller gets 7, 8 and 9.
uint32_t CListItem::takeFreshKeys(uint32_t count) { return gNextKey.fetch_add(count); }

void CListItem::touch(bool tellOwner)
{
    ++mChangeCount;
    if (tellOwner && mOwner != nullptr) {
        mOwner->touch();
    }
}

CListItemFactory& CListItemFactory::getInstance()
{
    static CListItemFactory* factory = [] {
        auto* made = new CListItemFactory();  // lives for the program
        gFactory.store(made);
        return made;
    }();
    return *factory;
}

bool CListItemFactory::exists() { return gFactory.load() != nullptr; }

CListItemFactory::~CListItemFactory()
{
    for (auto& entry : mPrototypes) {
        delete entry.second;
    }
    mPrototypes.clear();
    gFactory.store(nullptr);
}

uint32_t CListItemFactory::registerPrototype(CListItem* item)
{
    if (item == nullptr) {
        return 1;
    }
    // emplace never overwrites, so the first prototype stays. On 0 the factory owns the item and
    // its destructor deletes it.
    auto inserted = mPrototypes.emplace(item->getListID(), item);
    return inserted.second ? 0 : 1;
}

CListItem* CListItemFactory::createItem(uint32_t listID) const
{
    auto it = mPrototypes.find(listID);
    if (it != mPrototypes.end()) {
        return it->second->create();
    }
    std::printf("CListItemFactory unregistered ListID %u\n", listID);
    std::fflush(stdout);
    return nullptr;
}

bool CListItemFactory::hasPrototype(uint32_t listID) const { return mPrototypes.count(listID) != 0; }
