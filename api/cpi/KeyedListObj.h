// The general list object: items in list order, each with a unique key, made
// by the list item factory for the list's ID and owned by the list. The order
// is a chain through the items' own links and the key index an open table,
// so adding, removing and stepping cost the same at any length, with no
// allocation per item.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "api/cpi/ListObj.h"
#include "nv/ListItem.h"

class CKeyedListObj : public CListObj {
public:
    CKeyedListObj(int32_t listID, uint16_t listNumber, const CDeviceID& did);
    // Destroys every item.
    ~CKeyedListObj() override;

    CListItem* first() override;
    // Null for the last item and for an item that is not in the list.
    CListItem* next(CListItem* item) override;
    // Null for the first item; the last item for one that is not in the list.
    CListItem* prev(CListItem* item) override;
    CListItem* last() override;
    // Counted from 0; null at or beyond the end.
    CListItem* itemAt(uint16_t position) override;
    int32_t count() override;
    bool isEmpty() override;
    // A new item of the list's class before the item with that key (at the
    // end for key 0 or a key no item has), with a fresh key and the source's
    // contents when a source is given. Null, and nothing changed, when the
    // factory has no class for the list ID.
    CListItem* insert(uint32_t key, CListItem* source) override;
    // Takes the items, in order, to the end of the list, each with a fresh
    // key: as insert at the end with each as source, without the factory's
    // item and the copy. Every item must be of the list's ID and have no
    // owner; none is taken, and the count answered is 0, otherwise or when
    // the factory has no class for the list ID. Answers the items taken.
    size_t append(std::vector<std::unique_ptr<CListItem>>& items);
    // Copies the source into the item with that key; false, and nothing
    // changed, for a missing key or a null source. The item keeps its key.
    bool modify(uint32_t key, CListItem* source) override;
    // Destroys the item with that key; a missing key changes nothing.
    void remove(uint32_t key) override;
    // Destroys every item; an empty list is left as it is.
    void clear() override;
    // The items in list order until the visitor answers true (then true).
    template <class Visit>
    bool visitInOrder(Visit visit) {
        for (CListItem* item = mHead; item != nullptr; item = item->mListLinks.next)
            if (visit(*item)) return true;
        return false;
    }

private:
    bool holds(const CListItem* item) const { return item != nullptr && item->mListLinks.list == this; }
    // Links the item in before the other one (at the end for null).
    void link(CListItem* item, CListItem* before);
    void unlink(CListItem* item);
    // Copies the source's contents into the item without its key, which
    // stays the item's own so that the key index stays true.
    static void copyContents(CListItem& item, const CListItem& source);

    CListItem* mHead = nullptr;
    CListItem* mTail = nullptr;
    size_t mCount = 0;
};
