// A power supply's status port: an 8-bit input port read by address alone.
// Bit 0 shutdown warning (1), bit 1 output not good (1), bit 2 temperature
// not good (1), bits 3 to 5 the left, centre and right fans good (1), bit 7
// no general alarm (1). A healthy unit reads 0xB8; tests set the byte.
#pragma once

#include <atomic>

#include "sim/I2CLines.h"

namespace sim {

class I2CPortChip : public I2CChip {
public:
    static constexpr uint8_t kHealthy = 0xB8;
    explicit I2CPortChip(uint8_t address) : I2CChip(address) {}
    void setPort(uint8_t value) { mPort = value; }
    uint8_t port() const { return mPort; }
    uint8_t give() override { return mPort; }

protected:
    bool receive(uint8_t) override { return true; }

private:
    std::atomic<uint8_t> mPort{kHealthy};
};

}  // namespace sim
