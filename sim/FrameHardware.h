// The whole simulated frame: the bus with every device model mapped.
#pragma once

#include "sim/ConfigBroadcastPort.h"
#include "sim/CpuBoard.h"
#include "sim/DdrServers.h"
#include "sim/DspHostPort.h"
#include "sim/FieldGenerator.h"
#include "sim/FpgaConfigBlock.h"
#include "sim/Genlock.h"
#include "sim/HalfMeBlock.h"
#include "sim/ImageStoreMailbox.h"
#include "sim/JtagPort.h"
#include "sim/I2CChassis.h"
#include "sim/PciConfigSpace.h"
#include "sim/PciInterruptLine.h"
#include "sim/Plx9056.h"
#include "sim/SimBus.h"
#include "sim/SlotBoards.h"
#include "sim/SlotWindows.h"
#include "sim/SparseMemory.h"
#include "sim/Uart16550.h"
#include "sim/UartFarEnds.h"
#include "sim/XptMapBlock.h"

namespace sim {

class FrameHardware {
public:
    FrameHardware();
    ~FrameHardware();
    // Makes this the bus of every register access and the PCI
    // configuration space (and undoes both on destruction), and starts the
    // fields free running (a test that steps them stops that first).
    void install();

    // The PCI line the CPU board and the bridge share: it outlives both,
    // which call it on every change.
    PciInterruptLine irqLine{Plx9056::kIrq};
    SimBus bus;
    CpuBoardControl cpuControl;
    CpuBoardStatus cpuStatus;
    // The serial controller's UARTs and line drivers, inside the status
    // window: their registers have side effects, so they stay a device.
    Uart16550Block uarts{cpuControl};
    // Their bridges out of the process: stopped before the UARTs go.
    UartFarEnds farEnds{uarts};
    // The disk recorders the client kit reaches (the program's, from the
    // setting "sim_ddr_servers"; none otherwise).
    std::vector<std::unique_ptr<CSimDdrServer>> ddrServers;
    Genlock genlock;
    JtagPort jtag;
    SlotWindows slots;
    SlotBoards boards{slots};
    // The configuration register block of each slot's board (slot 2 first),
    // and the CPU board's port that reaches them all.
    FpgaConfigBlock slotConfig[5];
    // The host ports of each slot's two transform-engine DSPs (slot 2 first).
    DspHostPort dsp[5][2];
    ConfigBroadcastPort broadcast{boards, {&slotConfig[0], &slotConfig[1], &slotConfig[2], &slotConfig[3], &slotConfig[4]}};
    I2CChassis i2c;
    // The CPU board's own FPGAs: their configuration port (0xA08A0000;
    // device n is the FPGA of select bit n), the crosspoint map, the image
    // store input, the two half-M/E FPGAs and the image store's mailbox.
    static constexpr uint32_t kCpuFpgaPort = 0xA08A0000;
    static constexpr uint32_t kRamInputBase = 0xA08A3000;
    static constexpr uint32_t kRamInputSize = 0x100;
    FpgaConfigBlock cpuFpgas;
    XptMapBlock xpt;
    RegisterFile ramInput{kRamInputSize};
    HalfMeBlock halfMe[2];
    ImageStoreMailbox mailbox{&jtag.tap};
    SparseMemory memory;
    // Last, so that it goes first: its DMA worker writes into the devices
    // above until it is joined.
    PciConfigSpace pci;
    Plx9056 plx{bus};
    // The field timing that raises the vertical blanking: it goes before
    // the devices it drives.
    FieldGenerator fields{cpuControl, genlock};
};

// The program's simulated hardware, made and installed on first call, with
// the chassis EEPROMs backed by their files and the frame and boards of the
// settings "sim_frame" and "sim_boards", and the memory of the setting
// "frame_memory_bytes", the UARTs' far ends of "uart_far_ends" and their
// line rate of "uart_paced", and the disk recorders of "sim_ddr_servers"
// (their requests printed when "sim_ddr_trace" is on).
FrameHardware& installFrameHardware();
// What installFrameHardware does to the program's frame, for a frame of
// one's own (a benchmark of the started program): installed, free running.
void setUpProgramFrame(FrameHardware& hw);

}  // namespace sim
