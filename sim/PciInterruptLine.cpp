/*
 * Drives one platform interrupt line from two devices: connect installs update as their change
 * callback, and update asks both again.
 */
#include "sim/PciInterruptLine.h"

#include "platform/interrupts.h"
#include "sim/CpuBoard.h"
#include "sim/Plx9056.h"

namespace sim {

void PciInterruptLine::connect(CpuBoardControl& cpu, Plx9056& plx) {
    mCpu = &cpu;
    mPlx = &plx;
    cpu.setInterruptChanged([this] { update(); });
    plx.setInterruptChanged([this] { update(); });
}

PciInterruptLine::~PciInterruptLine() {
    std::lock_guard<std::mutex> g(mLock);
    if (mAsserted) platform::setIrqLine(mIrq, false);
}

void PciInterruptLine::update() {
    std::lock_guard<std::mutex> g(mLock);
    // The bridge's interruptAsks takes the bridge's own lock, so its callback must arrive with
    // that lock released.
    mAsserted = mCpu->interruptAsks() || mPlx->interruptAsks();
    platform::setIrqLine(mIrq, mAsserted);
}

bool PciInterruptLine::asserted() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAsserted;
}

}  // namespace sim
