// The links of the transform-engine allocation table to the rest of the
// frame, declared below the features so that the resource manager facade can
// implement them.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

class CFrameMsg;

// What the allocation table tells the rest of the frame: its controllers,
// the engine manager and the suite state. The resource manager facade in
// the running program.
class CTEAllocationLinks {
public:
    virtual ~CTEAllocationLinks() = default;
    virtual void notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t engine, uint32_t suite) = 0;
    virtual void notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t suite) = 0;
    virtual void attachTE(CDeviceID controller, uint32_t engine, uint32_t suite) = 0;
    virtual void detachTE(CDeviceID controller, uint32_t engine, uint32_t suite) = 0;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
};
