/*
 * Keeps a list's items in two structures at once: a chain through the items' own links, which
 * gives the order, and the base class's key index, which finds an item by its key. Adding and
 * removing update both, and the item count has to match the chain, because lookups and bounds
 * checks rely on it. The list owns the items it links, so they are deleted here and not in the
 * base.
 */
#include "api/cpi/KeyedListObj.h"

CKeyedListObj::CKeyedListObj(int32_t listID, uint16_t listNumber, const CDeviceID& did)
    : CListObj(listID, listNumber, did)
{
}

CKeyedListObj::~CKeyedListObj()
{
    for (CListItem* item = mHead; item != nullptr;) {
        CListItem* next = item->mListLinks.next;
        delete item;
        item = next;
    }
}

void CKeyedListObj::link(CListItem* item, CListItem* before)
{
    CListItem::ListLinks& links = item->mListLinks;
    links.list = this;
    links.next = before;
    // Reads the old tail before the lines below replace it. With a chain A, B and before = B, prev
    // becomes A, then A's next and B's prev become the item; in an empty list the item becomes
    // both head and tail.
    links.prev = before != nullptr ? before->mListLinks.prev : mTail;
    (links.prev != nullptr ? links.prev->mListLinks.next : mHead) = item;
    (before != nullptr ? before->mListLinks.prev : mTail) = item;
    ++mCount;
}

void CKeyedListObj::unlink(CListItem* item)
{
    CListItem::ListLinks& links = item->mListLinks;
    (links.prev != nullptr ? links.prev->mListLinks.next : mHead) = links.next;
    (links.next != nullptr ? links.next->mListLinks.prev : mTail) = links.prev;
    // With the list pointer cleared, holds() answers false for the item.
    links.list = nullptr;
    links.prev = links.next = nullptr;
    --mCount;
}

void CKeyedListObj::copyContents(CListItem& item, const CListItem& source)
{
    item.copyFrom(source);
}

CListItem* CKeyedListObj::first() { return mHead; }

CListItem* CKeyedListObj::last() { return mTail; }

CListItem* CKeyedListObj::next(CListItem* item) { return holds(item) ? item->mListLinks.next : nullptr; }

CListItem* CKeyedListObj::prev(CListItem* item) { return holds(item) ? item->mListLinks.prev : mTail; }

CListItem* CKeyedListObj::itemAt(uint16_t position)
{
    if (position >= mCount) {
        return nullptr;
    }
    CListItem* item = mHead;
    for (uint16_t i = 0; i < position; ++i) {
        item = item->mListLinks.next;
    }
    return item;
}

int32_t CKeyedListObj::count() { return static_cast<int32_t>(mCount); }

bool CKeyedListObj::isEmpty() { return mCount == 0; }

CListItem* CKeyedListObj::insert(uint32_t key, CListItem* source)
{
    CListItem* before = key != 0 ? findItem(key) : nullptr;
    if (!holds(before)) {
        before = nullptr;
    }
    CListItem* item = CListItemFactory::getInstance().createItem(static_cast<uint32_t>(mListID));
    if (item == nullptr) {
        return nullptr;
    }
    link(item, before);
    item->setOwner(this);  // so that the item's touch reaches this list's change count
    // Key 0 makes setKey take a fresh key; the base call then files the item under that key and
    // ignores its own key argument.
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
    // Every item is checked before the first one is released, so a refusal leaves the caller's
    // vector whole.
    for (const auto& item : items) {
        if (item == nullptr || item->getListID() != static_cast<uint32_t>(mListID) || item->getOwner() != nullptr) {
            return 0;
        }
    }
    mKeyIndex.reserve(mKeyIndex.size() + items.size());
    // Keys run on from the value returned: three items starting at 50 get 50, 51 and 52.
    uint32_t key = CListItem::takeFreshKeys(static_cast<uint32_t>(items.size()));
    for (auto& owned : items) {
        CListItem* item = owned.release();
        link(item, nullptr);
        item->setOwner(this);
        // Should the counter wrap to 0 here, setKey takes the next one.
        mKeyIndex.insert(item->setKey(key++), item);
        item->touch(true);
        ++mChangeCount;
    }
    // Released pointers stay in the vector as nulls, so its size is still the number of items
    // taken.
    const size_t taken = items.size();
    items.clear();
    return taken;
}

bool CKeyedListObj::modify(uint32_t key, CListItem* source)
{
    CListItem* item = mCount == 0 ? nullptr : findItem(key);
    if (item == nullptr || source == nullptr) {
        return false;
    }
    copyContents(*item, *source);
    ++mChangeCount;
    return true;
}

void CKeyedListObj::remove(uint32_t key)
{
    CListItem* item = mCount == 0 ? nullptr : findItem(key);
    if (!holds(item)) {
        return;
    }
    // The key leaves the index while the item still exists; otherwise the index would go on
    // pointing at a deleted item.
    CListObj::remove(key);
    unlink(item);
    delete item;
    ++mChangeCount;
}

void CKeyedListObj::clear()
{
    if (mCount == 0) {
        return;
    }
    CListObj::clear();
    for (CListItem* item = mHead; item != nullptr;) {
        CListItem* next = item->mListLinks.next;
        delete item;
        item = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
    // One change is counted for the whole clear, on top of any the items raise themselves.
    ++mChangeCount;
}
