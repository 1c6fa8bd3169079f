/*
 * Collects JTAG clock cycles in a shadow word and writes it to the boundary-scan port after eight
 * cycles, or earlier when the port is closed.
 */
#include "frame/api/HardwareSupport/BscPort.h"

#include <cstdio>
#include <cstdlib>

#include "platform/hwio.h"

namespace {

constexpr int kBusyPolls = 11;

void flush(BscPort* p) {
    if (p->cycles == 0) return;
    // The control register is found relative to the opened data address, so a port at another base
    // works too.
    uint32_t control = p->dataAddress + (cpuboard::kBoundaryScanControl - cpuboard::kBoundaryScanData);
    bool busy = true;
    for (int i = 0; i < kBusyPolls && busy; ++i) busy = (hw::read16(control) & cpuboard::kBoundaryScanBusy) != 0;
    if (busy) std::printf("timeout !!\n");
    hw::write16(p->dataAddress, p->shadow);
    p->shadow = 0;
    p->cycles = 0;
}

}  // namespace

BscPort* bscportOpen(uint32_t address, uint32_t /*unused*/) {
    if (address == 0) return nullptr;
    auto* p = static_cast<BscPort*>(std::calloc(1, sizeof(BscPort)));
    if (!p) return nullptr;
    p->dataAddress = address;
    return p;
}

void bscportWritePins(int /*trst*/, int tck, int tms, int tdi, void* port) {
    auto* p = static_cast<BscPort*>(port);
    // Only a rising TCK edge counts as a cycle. TMS and TDI both high in the third cycle set bits
    // 10 and 2.
    if (tck && !p->lastTck) {
        if (tms) p->shadow = static_cast<uint16_t>(p->shadow | (1u << (8 + p->cycles)));
        if (tdi) p->shadow = static_cast<uint16_t>(p->shadow | (1u << p->cycles));
        if (++p->cycles == 8) flush(p);
    }
    p->lastTck = tck;
}

int bscportReadTdo(void* /*port*/) { return 0; }

void bscportClose(BscPort* port) {
    if (!port) return;
    flush(port);
    std::free(port);
}
