#include "sim/ConfigBroadcastPort.h"

#include "sim/SlotBoards.h"

namespace sim {

ConfigBroadcastPort::ConfigBroadcastPort(const SlotBoards& boards, FpgaConfigBlock* const (&blocks)[kSlots])
    : mBoards(boards) {
    for (int i = 0; i < kSlots; ++i) mBlocks[i] = blocks[i];
}

// Present is active low in bit n, power good high in bit n + 8.
bool ConfigBroadcastPort::reachable(int device) const {
    if (device < 0 || device >= kSlots) return false;
    const uint16_t status = mBoards.statusWord();
    return !((status >> device) & 1) && ((status >> (device + 8)) & 1);
}

// A configured FPGA ignores further data.
bool ConfigBroadcastPort::takes(int device, const Fpga& fpga) const { return reachable(device) && !isDone(fpga); }

void ConfigBroadcastPort::forward(uint8_t byte, uint32_t select) {
    for (int i = 0; i < kSlots; ++i)
        if (((select >> i) & 1) && mBlocks[i] && reachable(i)) mBlocks[i]->write(kData, 2, byte);
}

}  // namespace sim
