// What an effects send asks of the rest of the frame: engine requests,
// releases and locks for its owner's connection in the engine allocation,
// and delivery of its refusal texts. The resource manager facade in the
// running program.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"

class CFrameMsg;

class CEfxSendLinks {
public:
    virtual ~CEfxSendLinks() = default;
    // Recorded for the engine manager's next field (engine 20: any).
    virtual void requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) = 0;
    virtual void queueRelease(CDeviceID controller, uint32_t value) = 0;
    // 0 done; anything else refused.
    virtual uint32_t setTELock(bool lock, CDeviceID controller) = 0;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
};
