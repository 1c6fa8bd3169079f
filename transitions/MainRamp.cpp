#include "transitions/MainRamp.h"

#include "transitions/KeyRamp.h"

std::atomic<int32_t> gLeverArmSmoothingPeriod{3};

bool CMainRamp::anyRampInProgress() const
{
    if (isInProgress()) return true;
    for (const CKeyRamp* ramp : mKeyRamps)
        if (ramp != nullptr && ramp->isInProgress()) return true;
    return false;
}
