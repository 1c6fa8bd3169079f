#include "frame/api/HardwareSupport/StatusLeds.h"

#include <atomic>

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"

namespace {
std::atomic<uint16_t> gLedShadow{0};
}

void CCpuBoardStatusLeds::setLeds(uint32_t mask) {
    uint16_t v = static_cast<uint16_t>(mask & 0xFF);
    gLedShadow.store(v);
    hw::write16(cpuboard::kLeds, v);
}

uint16_t CCpuBoardStatusLeds::shadow() { return gLedShadow.load(); }
