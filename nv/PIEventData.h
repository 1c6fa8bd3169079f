// The event data of a panel message: the event, the device it is for and a
// copy of its data blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/cpi/DeviceID.h"

class CpiEventData {
public:
    CpiEventData() = default;
    // Copies count bytes; a null or empty blob leaves no data.
    void setData(const void* bytes, size_t count);
    // The data, or null when there is none.
    const uint8_t* getData() const { return mData.empty() ? nullptr : mData.data(); }
    size_t getDataSize() const { return mData.size(); }

    uint16_t mEventID = 0;
    // A container may overwrite it with the message's target before passing
    // the event on.
    CDeviceID mDeviceID;

private:
    std::vector<uint8_t> mData;
};
