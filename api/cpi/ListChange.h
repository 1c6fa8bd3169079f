// What the object registry reads of a panel's list change: which list,
// what change, and the item it carries. The list data of a panel message
// is one; the registry needs no more of it.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

class CListItem;

enum eListCommand : int32_t {
    kListCmdInsert = 1,
    kListCmdModify = 2,
    kListCmdRemove = 3,
    kListCmdClear = 4,
};

class CListChange {
public:
    virtual ~CListChange() = default;
    // The item of the change; null when there is none.
    virtual CListItem* getItem() = 0;

    int32_t mListID = 0;
    uint16_t mListNumber = 0;
    CDeviceID mDeviceID;
    // One of eListCommand; any other value is refused by the registry.
    int32_t mListCommand = 0;
    // The key of the item the change addresses.
    int32_t mIndex = 0;

protected:
    explicit CListChange(int32_t listID = 0, uint16_t listNumber = 0, const CDeviceID& did = CDeviceID(),
                         int32_t command = 0, int32_t index = 0)
        : mListID(listID), mListNumber(listNumber), mDeviceID(did), mListCommand(command), mIndex(index)
    {
    }
    CListChange(const CListChange&) = default;
    CListChange& operator=(const CListChange&) = default;
};
