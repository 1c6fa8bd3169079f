// A panel's connection request and the frame's reply (panel data type 31).
//
// Payload: u16 request type (signed), u16 value, then the block. The reply
// has request type 2, the port of the new connection as the value and the
// frame's name with its NUL as the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nv/PIData.h"
#include "platform/sockets.h"

class CpiConnectData : public CpiData {
public:
    static constexpr int32_t kRequestReply = 2;

    CpiConnectData() : CpiData(kCpiTypeConnect) {}
    CpiConnectData(int32_t requestType, uint16_t value)
        : CpiData(kCpiTypeConnect), mRequestType(requestType), mValue(value)
    {
    }

    // Keeps a copy of length bytes (none for 0), releasing the old block.
    void setBlock(const uint8_t* bytes, uint32_t length);
    const uint8_t* getBlock() const { return mBlock.empty() ? nullptr : mBlock.data(); }
    uint32_t getBlockLength() const { return static_cast<uint32_t>(mBlock.size()); }

    // Fields that do not fit are not read; the block is what follows them.
    uint32_t streamDataIn(const uint8_t* payload, uint32_t payloadLength) override;
    uint32_t streamDataOut(uint8_t* payload, uint32_t room) override;
    uint32_t getPayloadSize() const override { return getBlockLength() + 4; }

    // The name the block carries: up to its first NUL, or all of it.
    std::string getName() const;

    int32_t mRequestType = 0;
    uint16_t mValue = 0;
    // The socket address of the panel that sent the request; not on the
    // wire.
    ws::sockaddr_in mSender{};

private:
    std::vector<uint8_t> mBlock;
};
