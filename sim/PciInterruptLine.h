// The PCI interrupt line that the CPU board's interrupt block and the
// bridge's DMA-completion interrupts share: asserted while either asks.
#pragma once

#include <mutex>

namespace sim {

class CpuBoardControl;
class Plx9056;

class PciInterruptLine {
public:
    // irq is the platform's line.
    explicit PciInterruptLine(int irq) : mIrq(irq) {}
    // Lowers the line. The devices it is connected to go first.
    ~PciInterruptLine();
    // Hooks itself into both devices, before any access.
    void connect(CpuBoardControl& cpu, Plx9056& plx);
    // Drives the line from both devices now.
    void update();
    bool asserted() const;

private:
    CpuBoardControl* mCpu = nullptr;
    Plx9056* mPlx = nullptr;
    int mIrq;
    // One evaluation at a time, so that a stale level never follows a
    // fresh one.
    mutable std::mutex mLock;
    bool mAsserted = false;
};

}  // namespace sim
