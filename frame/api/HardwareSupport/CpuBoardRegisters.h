// Physical addresses of the CPU board's 16-bit registers.
#pragma once

#include <cstdint>


namespace cpuboard {
constexpr uint32_t kControl = 0xA08E0400;
constexpr uint32_t kReset = 0xA08E0402;
constexpr uint32_t kStatusIndicator = 0xA08E0408;
constexpr uint32_t kInterrupt = 0xA08E0410;
constexpr uint32_t kSerialControl = 0xA08E0414;
constexpr uint32_t kBootSwitches = 0xA08F0000;
constexpr uint32_t kSlotStatus = 0xA08F0002;
constexpr uint32_t kLeds = 0xA08F0004;
constexpr uint32_t kSerialController = 0xA08F0080;
constexpr uint32_t kGenlockA = 0xA08A1000;
constexpr uint32_t kGenlockB = 0xA08A1040;
constexpr uint16_t kResetCode = 0x1234;
// Status word bits beside the boot switches S1 to S8.
constexpr uint16_t kLargeFrame = 1u << 11;
constexpr uint16_t kNoFanBoard = 1u << 12;
// Power supply unit u (0 to 2) is not fitted while bit 8 + u is set.
constexpr uint16_t kSupplyAbsentShift = 8;
}  // namespace cpuboard

// The status indicator and the eight LEDs. The LED register cannot be read
// back: one program-wide shadow keeps the bits last written (0 at start),
// and every change writes its low eight bits. Holds no data; build one
// wherever it is needed.
class CCpuBoardRegisters {
public:
    void setStatusIndicator();
    void clearStatusIndicator();
    uint16_t getLedCount() const { return 8; }
    // Set or clear LED n; answers the bits written.
    uint16_t setLedBit(uint8_t n);
    uint16_t clearLedBit(uint8_t n);
    // LED n follows bit n of the mask, n from 0 to 7 in order: eight writes.
    void setLeds(uint32_t mask);
    static uint16_t ledShadow();
};
