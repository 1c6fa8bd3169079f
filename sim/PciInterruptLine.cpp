#include "sim/PciInterruptLine.h"

#include "platform/interrupts.h"
#include "sim/CpuBoard.h"
#include "sim/Plx9056.h"

namespace sim {

PciInterruptLine::PciInterruptLine(CpuBoardControl& cpu, Plx9056& plx, int irq) : mCpu(cpu), mPlx(plx), mIrq(irq) {
    mCpu.setInterruptChanged([this] { update(); });
    mPlx.setInterruptChanged([this] { update(); });
}

PciInterruptLine::~PciInterruptLine() {
    mCpu.setInterruptChanged(nullptr);
    mPlx.setInterruptChanged(nullptr);
    std::lock_guard<std::mutex> g(mLock);
    if (mAsserted) platform::setIrqLine(mIrq, false);
}

void PciInterruptLine::update() {
    std::lock_guard<std::mutex> g(mLock);
    mAsserted = mCpu.interruptAsks() || mPlx.interruptAsks();
    platform::setIrqLine(mIrq, mAsserted);
}

bool PciInterruptLine::asserted() const {
    std::lock_guard<std::mutex> g(mLock);
    return mAsserted;
}

}  // namespace sim
