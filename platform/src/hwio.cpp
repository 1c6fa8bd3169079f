#include "platform/hwio.h"

#include <atomic>

namespace hw {

namespace {
std::atomic<Bus*> gBus{nullptr};

uint32_t readVia(uint32_t address, int width) {
    Bus* b = gBus.load(std::memory_order_acquire);
    return b ? b->read(address, width) : 0xFFFFFFFFu;
}

void writeVia(uint32_t address, int width, uint32_t value) {
    if (Bus* b = gBus.load(std::memory_order_acquire)) b->write(address, width, value);
}
}  // namespace

void installBus(Bus* bus) { gBus.store(bus, std::memory_order_release); }
Bus* installedBus() { return gBus.load(std::memory_order_acquire); }

uint8_t read8(uint32_t a) { return static_cast<uint8_t>(readVia(a, 8)); }
uint16_t read16(uint32_t a) { return static_cast<uint16_t>(readVia(a, 16)); }
uint32_t read32(uint32_t a) { return readVia(a, 32); }
void write8(uint32_t a, uint8_t v) { writeVia(a, 8, v); }
void write16(uint32_t a, uint16_t v) { writeVia(a, 16, v); }
void write32(uint32_t a, uint32_t v) { writeVia(a, 32, v); }

}  // namespace hw
