// For tree tests that start the application on the simulated frame without
// a HAL: the interrupt controller attached to the CPU board's interrupt
// block, so that the frame's free-running fields reach the field task's
// interrupt as in the program. Detaches when it goes.
#pragma once

#include <memory>

#include "hal/InterruptCtrl.h"

namespace testsupport {

class FieldInterrupts {
public:
    FieldInterrupts() : mCtrl(new CInterruptCtrl()) { mCtrl->init(0xA08E0410); }

private:
    std::unique_ptr<CInterruptCtrl> mCtrl;
};

}  // namespace testsupport
