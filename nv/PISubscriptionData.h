// Subscription and unsubscription requests of a panel (panel data types 8
// and 10; the panel link reads both with CpiSubscriptionData).
//
// Payload: 16 key bytes, u16 tag 1, u16 tag 2, u16 tag 3 (signed),
// u16 request kind, u16 list flag, u16 spare (into the header's spare word,
// written as 0), then the block of subscribed items.
#pragma once

#include <cstdint>
#include <vector>

#include "nv/PIData.h"

class CpiSubscriptionData : public CpiData {
public:
    static constexpr uint32_t kKeySize = 16;
    static constexpr uint32_t kFixedSize = 28;

    CpiSubscriptionData() : CpiData(kCpiTypeSubscribe) {}

    // Keeps a copy of length bytes (none for 0), releasing the old block.
    void setBlock(const uint8_t* bytes, uint32_t length);
    const uint8_t* getBlock() const { return mBlock.empty() ? nullptr : mBlock.data(); }
    uint32_t getBlockLength() const { return static_cast<uint32_t>(mBlock.size()); }

    // Fields that do not fit are not read; the block is what follows them.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return getBlockLength() + kFixedSize; }

    uint8_t mKey[kKeySize] = {};
    // Copied into the first three fields of every issue message of the
    // subscription.
    uint16_t mTag1 = 0;
    uint16_t mTag2 = 0;
    int32_t mTag3 = 0;
    // 1 to 4.
    uint16_t mRequestKind = 0;
    // The list selector: 0 puts a subscription in the issue manager's
    // active list, any other value parks it (registered, never issued).
    // The kind (mTag3) tells parameters from lists.
    uint16_t mListFlag = 0;

protected:
    explicit CpiSubscriptionData(uint16_t type) : CpiData(type) {}

private:
    std::vector<uint8_t> mBlock;
};

class CpiUnsubscribeData : public CpiSubscriptionData {
public:
    CpiUnsubscribeData() : CpiSubscriptionData(kCpiTypeUnsubscribe) {}
};
