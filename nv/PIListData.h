// The list data of a panel message: which list, what change, and the item
// the change carries.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "nv/ListItem.h"

enum eListCommand : int32_t {
    kListCmdInsert = 1,
    kListCmdModify = 2,
    kListCmdRemove = 3,
    kListCmdClear = 4,
};

class CpiListData {
public:
    CpiListData() = default;
    CpiListData(int32_t listID, uint16_t listNumber, const CDeviceID& did, int32_t command, int32_t index)
        : mListID(listID), mListNumber(listNumber), mDeviceID(did), mListCommand(command), mIndex(index)
    {
    }

    // The item of the change: the one given with setItem, else one made on
    // first request by the list item factory for the list ID and kept. Null
    // when the factory has no class for the list ID.
    CListItem* getItem();
    // Takes the item (null drops the one held).
    void setItem(CListItem* item) { mItem.reset(item); }

    int32_t mListID = 0;
    uint16_t mListNumber = 0;
    CDeviceID mDeviceID;
    // One of eListCommand; any other value is refused by the registry.
    int32_t mListCommand = 0;
    // The key of the item the change addresses.
    int32_t mIndex = 0;

private:
    std::unique_ptr<CListItem> mItem;
};
