// The list object base: a list published to the panels, addressed by list
// ID, list number and device identifier, with a key index over its items.
//
// The registry applies the panels' changes under the list's mutex; the
// operations themselves take no lock.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/KeyIndex.h"
#include "platform/win32.h"

class CAppObj;
class CListItem;

class CListObj {
public:
    // Key index empty, owner null, change counter 0, an unnamed mutex not
    // owned.
    CListObj(int32_t listID, uint16_t listNumber, const CDeviceID& did);
    // Closes the mutex and releases the key index (not the items).
    virtual ~CListObj();

    virtual CListItem* first() = 0;
    virtual CListItem* next(CListItem* item) = 0;
    virtual CListItem* prev(CListItem* item) = 0;
    virtual CListItem* last() = 0;
    virtual CListItem* itemAt(uint16_t position) = 0;
    virtual int32_t count() = 0;
    virtual bool isEmpty() = 0;
    virtual int32_t reserved(uint32_t a, uint32_t b, uint32_t c);
    // Adds the item itself to the key index, giving it a fresh key first
    // when it has none; the key argument is not used. Answers the item (null
    // for a null item, which is not indexed).
    virtual CListItem* insert(uint32_t key, CListItem* source);
    // The base changes nothing and answers false.
    virtual bool modify(uint32_t key, CListItem* source);
    // Removes the key from the key index.
    virtual void remove(uint32_t key);
    // Empties the key index.
    virtual void clear();
    // Whether panels' list changes apply to the list; lists that the frame
    // alone writes answer false and the registry refuses the change.
    virtual bool panelWritable() const { return true; }

    // The item the key index holds for the key, or null.
    CListItem* findItem(uint32_t key) const;
    // Rebuilds the key index from the items in list order; items without a
    // key receive one. For lists whose items were rearranged directly.
    void reindex();

    int32_t getListID() const { return mListID; }
    uint16_t getListNumber() const { return mListNumber; }
    const CDeviceID& getDID() const { return mDID; }
    CAppObj* getOwner() const { return mOwner; }
    void setOwner(CAppObj* owner) { mOwner = owner; }
    uint32_t getChangeCount() const { return mChangeCount; }
    // Raised by an item of the list that changed (CListItem::touch).
    void touch() { ++mChangeCount; }
    // For an owner that changes several items as one change: back to the
    // count before them, plus one when any of them changed.
    void touchOnceSince(uint32_t before)
    {
        if (mChangeCount != before) mChangeCount = before + 1;
    }
    HANDLE getMutex() const { return mMutex; }

    CListObj(const CListObj&) = delete;
    CListObj& operator=(const CListObj&) = delete;

protected:
    CKeyIndex<CListItem> mKeyIndex;
    int32_t mListID;
    uint16_t mListNumber;
    CDeviceID mDID;
    CAppObj* mOwner = nullptr;
    uint32_t mChangeCount = 0;
    HANDLE mMutex;
};

// The list's own mutex, waited without limit.
class CListGuard {
public:
    explicit CListGuard(CListObj& list) : mHandle(list.getMutex())
    {
        if (mHandle) WaitForSingleObject(mHandle, INFINITE);
    }
    ~CListGuard()
    {
        if (mHandle) ReleaseMutex(mHandle);
    }
    CListGuard(const CListGuard&) = delete;
    CListGuard& operator=(const CListGuard&) = delete;

private:
    HANDLE mHandle;
};
