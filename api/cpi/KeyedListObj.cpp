#include "api/cpi/KeyedListObj.h"

#include <algorithm>

#include "nv/ListItem.h"

CKeyedListObj::CKeyedListObj(int32_t listID, uint16_t listNumber, const CDeviceID& did)
    : CListObj(listID, listNumber, did)
{
}

CKeyedListObj::~CKeyedListObj()
{
    for (CListItem* item : mItems) {
        delete item;
    }
}

CKeyedListObj::Sequence::iterator CKeyedListObj::locate(const CListItem* item)
{
    auto found = mPositions.find(item);
    return found != mPositions.end() ? found->second : mItems.end();
}

void CKeyedListObj::copyContents(CListItem& item, const CListItem& source)
{
    item.copyFrom(source);
}

CListItem* CKeyedListObj::first() { return mItems.empty() ? nullptr : mItems.front(); }

CListItem* CKeyedListObj::last() { return mItems.empty() ? nullptr : mItems.back(); }

CListItem* CKeyedListObj::next(CListItem* item)
{
    auto it = locate(item);
    if (it == mItems.end() || ++it == mItems.end()) {
        return nullptr;
    }
    return *it;
}

CListItem* CKeyedListObj::prev(CListItem* item)
{
    auto it = locate(item);
    if (it == mItems.begin()) {
        return nullptr;
    }
    return *--it;
}

CListItem* CKeyedListObj::itemAt(uint16_t position)
{
    if (position >= mItems.size()) {
        return nullptr;
    }
    return *std::next(mItems.begin(), position);
}

int32_t CKeyedListObj::count() { return static_cast<int32_t>(mItems.size()); }

bool CKeyedListObj::isEmpty() { return mItems.empty(); }

CListItem* CKeyedListObj::insert(uint32_t key, CListItem* source)
{
    auto position = mItems.end();
    if (key != 0) {
        if (CListItem* before = findItem(key)) {
            position = locate(before);
        }
    }
    CListItem* item = CListItemFactory::getInstance().createItem(static_cast<uint32_t>(mListID));
    if (item == nullptr) {
        return nullptr;
    }
    mPositions[item] = mItems.insert(position, item);
    item->setOwner(this);  // so that the item's touch reaches this list's change count
    item->setKey(0);
    CListObj::insert(0, item);
    if (source != nullptr) {
        copyContents(*item, *source);
    }
    ++mChangeCount;
    return item;
}

size_t CKeyedListObj::append(std::vector<std::unique_ptr<CListItem>>& items)
{
    if (items.empty() || !CListItemFactory::getInstance().hasPrototype(static_cast<uint32_t>(mListID))) {
        return 0;
    }
    for (const auto& item : items) {
        if (item == nullptr || item->getListID() != static_cast<uint32_t>(mListID) || item->getOwner() != nullptr) {
            return 0;
        }
    }
    mPositions.reserve(mPositions.size() + items.size());
    for (auto& owned : items) {
        CListItem* item = owned.release();
        mPositions.emplace(item, mItems.insert(mItems.end(), item));
        item->setOwner(this);
        // Fresh keys rise: each goes to the key index's end unless a key was
        // set by hand above the counter.
        mKeyIndex.emplace_hint(mKeyIndex.end(), item->setKey(0), item);
        item->touch(true);
        ++mChangeCount;
    }
    const size_t taken = items.size();
    items.clear();
    return taken;
}

bool CKeyedListObj::modify(uint32_t key, CListItem* source)
{
    CListItem* item = mItems.empty() ? nullptr : findItem(key);
    if (item == nullptr || source == nullptr) {
        return false;
    }
    copyContents(*item, *source);
    ++mChangeCount;
    return true;
}

void CKeyedListObj::remove(uint32_t key)
{
    CListItem* item = mItems.empty() ? nullptr : findItem(key);
    if (item == nullptr) {
        return;
    }
    auto it = locate(item);
    if (it == mItems.end()) {
        return;
    }
    CListObj::remove(key);
    mPositions.erase(item);
    mItems.erase(it);
    delete item;
    ++mChangeCount;
}

void CKeyedListObj::clear()
{
    if (mItems.empty()) {
        return;
    }
    CListObj::clear();
    for (CListItem* item : mItems) {
        delete item;
    }
    mItems.clear();
    mPositions.clear();
    ++mChangeCount;
}
