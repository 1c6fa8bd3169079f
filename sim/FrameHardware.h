// The whole simulated frame: the bus with every device model mapped.
#pragma once

#include "sim/CpuBoard.h"
#include "sim/Genlock.h"
#include "sim/SimBus.h"

namespace sim {

class FrameHardware {
public:
    FrameHardware();
    ~FrameHardware();
    // Makes this the bus of every register access (and undoes it on
    // destruction).
    void install();

    SimBus bus;
    CpuBoardControl cpuControl;
    CpuBoardStatus cpuStatus;
    Genlock genlock;
};

// The program's simulated hardware, made and installed on first call, with
// the chassis EEPROMs backed by their files.
FrameHardware& installFrameHardware();

}  // namespace sim
