// The CPU board's boundary-scan port: a JTAG pin writer that packs eight TCK
// cycles into one 16-bit write of the data register (bit n TDI, bit 8 + n
// TMS of cycle n); the control/status register follows it.
#pragma once

#include <cstdint>

namespace cpuboard {
constexpr uint32_t kBoundaryScanData = 0xA08A0200;
constexpr uint32_t kBoundaryScanControl = 0xA08A0202;
constexpr uint16_t kBoundaryScanBusy = 1u << 1;
}  // namespace cpuboard

struct BscPort {
    uint32_t dataAddress;
    uint16_t shadow;  // the next write
    int cycles;       // collected in it, 0 to 8
    int lastTck;
};

// null for a zero address; the second value is not used.
BscPort* bscportOpen(uint32_t address, uint32_t unused);
// The pin writer (the context is the port); TRST does not reach the port.
void bscportWritePins(int trst, int tck, int tms, int tdi, void* port);
// The port cannot read TDO: always 0.
int bscportReadTdo(void* port);
// Writes what was collected, then frees the port.
void bscportClose(BscPort* port);
