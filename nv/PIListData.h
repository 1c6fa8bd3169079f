// The list data of a panel message (panel data type 32): which list, what
// change, and the item the change carries.
//
// Payload: u16 list identifier (signed), u16 list number, u32 device
// identifier, u32 key, u16 list operation (signed), u16 item length (signed;
// 0 or negative: no item), then the item in its own layout.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ListChange.h"
#include "nv/ListItem.h"
#include "nv/PIData.h"

// The list identifier, number, device identifier, command and key are the
// CListChange fields that the object registry reads.
class CpiListData : public CpiData, public CListChange {
public:
    static constexpr uint32_t kFixedSize = 16;

    explicit CpiListData(int32_t listID = 0) : CpiData(kCpiTypeList), CListChange(listID) {}
    CpiListData(int32_t listID, uint16_t listNumber, const CDeviceID& did, int32_t command, int32_t index)
        : CpiData(kCpiTypeList), CListChange(listID, listNumber, did, command, index)
    {
    }
    CpiListData(const CpiListData&) = delete;
    CpiListData& operator=(const CpiListData&) = delete;

    // The item of the change: the one held, else one made on first request
    // by the list item factory for the list identifier and kept. Null when
    // the factory has no prototype for it.
    CListItem* getItem() override;
    // The item held, without making one.
    CListItem* heldItem() const { return mItem.get(); }
    // Takes the item (null drops the one held).
    void setItem(CListItem* item) { mItem.reset(item); }
    void setDID(const CDeviceID& did) { mDeviceID = did; }
    uint32_t getItemLength() const { return mItemLength; }

    // The item reads at most the bytes that follow the fixed fields; an item
    // that refuses them is dropped.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    // 0 when room is below the fixed fields; an item that does not fit the
    // rest is written as none.
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override;
    // False without an item; true without a call for no handler; otherwise
    // hands itself to the handler's list operation and answers true.
    virtual bool applyListTo(ObjMapBase* handler);

private:
    std::unique_ptr<CListItem> mItem;
    uint32_t mItemLength = 0;
};
