// The PCI interrupt line that the CPU board's interrupt block and the
// bridge's DMA-completion interrupts share: asserted while either asks.
#pragma once

#include <mutex>

namespace sim {

class CpuBoardControl;
class Plx9056;

class PciInterruptLine {
public:
    // Hooks itself into both devices; irq is the platform's line.
    PciInterruptLine(CpuBoardControl& cpu, Plx9056& plx, int irq);
    ~PciInterruptLine();
    // Drives the line from both devices now.
    void update();
    bool asserted() const;

private:
    CpuBoardControl& mCpu;
    Plx9056& mPlx;
    int mIrq;
    // One evaluation at a time, so that a stale level never follows a
    // fresh one.
    mutable std::mutex mLock;
    bool mAsserted = false;
};

}  // namespace sim
