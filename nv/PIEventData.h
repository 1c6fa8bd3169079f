// The event data of a panel message (panel data type 5): the event, the
// device it is for and a copy of its data blob.
//
// Payload: u16 event identifier, u16 reserved (0), u32 device identifier,
// then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "nv/PIData.h"

class CpiEventData : public CpiData {
public:
    CpiEventData() : CpiData(kCpiTypeEvent) {}
    CpiEventData(uint16_t eventID, const CDeviceID& did) : CpiData(kCpiTypeEvent), mEventID(eventID), mDeviceID(did) {}
    CpiEventData(uint16_t eventID, uint32_t did) : CpiData(kCpiTypeEvent), mEventID(eventID), mDeviceID(did) {}

    // Copies count bytes; a null or empty blob leaves no data.
    void setData(const void* bytes, size_t count);
    // The data, or null when there is none (an invalid event to handlers).
    const uint8_t* getData() const { return mData.empty() ? nullptr : mData.data(); }
    size_t getDataSize() const { return mData.size(); }
    void setDID(const CDeviceID& did) { mDeviceID = did; }

    // Fields that do not fit are not read; the data is what follows them.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return static_cast<uint32_t>(mData.size()) + 8; }
    // False for event identifier 0 or no handler; otherwise true only when
    // the handler's event operation answers 1.
    bool applyTo(ObjMapBase* handler) override;

    uint16_t mEventID = 0;
    // A container may overwrite it with the message's target before passing
    // the event on.
    CDeviceID mDeviceID;
    // The panel source, the key of the E-MEM's per-source command status;
    // 0 unless the panel side fills it.
    uint16_t mSource = 0;

private:
    std::vector<uint8_t> mData;
};
