/*
 * Holds the key index and the mutex that concrete lists build on; the index only points at items,
 * and nothing here deletes one.
 */
#include "api/cpi/ListObj.h"

#include "nv/ListItem.h"

CListObj::CListObj(int32_t listID, uint16_t listNumber, const CDeviceID& did)
    : mListID(listID), mListNumber(listNumber), mDID(did), mMutex(CreateMutexA(nullptr, FALSE, nullptr))
{
}

CListObj::~CListObj()
{
    if (mMutex != nullptr) {
        CloseHandle(mMutex);
    }
}

int32_t CListObj::reserved(uint32_t, uint32_t, uint32_t) { return 0; }

CListItem* CListObj::insert(uint32_t, CListItem* source)
{
    if (source == nullptr) {
        return nullptr;
    }
    if (source->getKey() == 0) {
        source->setKey(0);
    }
    mKeyIndex.insert(source->getKey(), source);
    return source;
}

bool CListObj::modify(uint32_t, CListItem*) { return false; }

void CListObj::remove(uint32_t key) { mKeyIndex.erase(key); }

void CListObj::clear() { mKeyIndex.clear(); }

CListItem* CListObj::findItem(uint32_t key) const
{
    return mKeyIndex.find(key);
}

void CListObj::reindex()
{
    mKeyIndex.clear();
    for (CListItem* item = first(); item != nullptr; item = next(item)) {
        // The qualified call only files the existing item; a derived insert, such as
        // CKeyedListObj's, would create and link a new item during the walk.
        CListObj::insert(0, item);
    }
}
