// The CPU board's broadcast configuration port (0xA08E0000): the select
// register takes a slot mask (slot 2 bit 0 ... slot 6 bit 4), the DONE
// register reads each slot's host-interface FPGA, a cleared bit of the
// reset register holds that FPGA in reset and clears its DONE, and each
// byte written to the data register reaches every selected slot whose
// board is present and powered: its host-interface FPGA until that is
// DONE, and the slot's configuration block as a byte of its own data
// register. Device n of the port is the host-interface FPGA of slot n + 2.
#pragma once

#include "sim/FpgaConfigBlock.h"

namespace sim {

class SlotBoards;

class ConfigBroadcastPort : public FpgaConfigBlock {
public:
    static constexpr uint32_t kBase = 0xA08E0000;
    static constexpr int kSlots = 5;

    // The boards whose lines decide who receives; blocks by slot 2 to 6.
    ConfigBroadcastPort(const SlotBoards& boards, FpgaConfigBlock* const (&blocks)[kSlots]);

protected:
    bool takes(int device, const Fpga& fpga) const override;
    void forward(uint8_t byte, uint32_t select) override;

private:
    bool reachable(int device) const;
    const SlotBoards& mBoards;
    FpgaConfigBlock* mBlocks[kSlots];
};

}  // namespace sim
