// The frame's message of subscribed values and list changes to a panel
// (panel data type 16).
//
// Payload: u16 subscription number, u16 echo word, u16 kind (signed: 3
// parameters, 4 lists), u16 entry count, the data part, then zero bytes up
// to a multiple of 4.
#pragma once

#include <cstdint>

#include "nv/PIData.h"

class CpiIssueData : public CpiData {
public:
    static constexpr uint32_t kFixedSize = 8;
    // What reserveData allocates: a 1024-byte message less its header, the
    // four fields and the largest padding.
    static constexpr uint32_t kReservedData = 1004;

    CpiIssueData() : CpiData(kCpiTypeIssue) {}
    ~CpiIssueData() override;
    CpiIssueData(const CpiIssueData&) = delete;
    CpiIssueData& operator=(const CpiIssueData&) = delete;

    // A payload under 8 bytes reads nothing (answers 0); otherwise the data
    // part becomes what follows the fields, padding included.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return kFixedSize + mDataLength + padding(); }

    // A copy of length bytes becomes the data part (0: nothing copied, the
    // buffer kept).
    void setData(const uint8_t* bytes, uint32_t length);
    // A fresh 1004-byte data buffer, empty, for the caller to write into
    // before it sets the data length.
    uint8_t* reserveData();
    uint8_t* getData() const { return mData; }
    uint32_t getDataLength() const { return mDataLength; }
    uint32_t getDataCapacity() const { return mCapacity; }
    // Up to the capacity.
    void setDataLength(uint32_t length) { mDataLength = length <= mCapacity ? length : mCapacity; }
    uint32_t getFillCount() const { return mFillCount; }

    uint16_t mSubscription = 0;
    uint16_t mEcho = 0;
    int32_t mKind = 0;
    uint16_t mEntryCount = 0;

private:
    uint32_t padding() const { return (4 - mDataLength % 4) % 4; }

    uint8_t* mData = nullptr;
    uint32_t mDataLength = 0;
    uint32_t mCapacity = 0;
    uint32_t mFillCount = 0;
};
