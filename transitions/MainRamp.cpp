#include "transitions/MainRamp.h"

#include "transitions/KeyRamp.h"

bool CMainRamp::anyRampInProgress() const
{
    if (isInProgress()) return true;
    for (const CKeyRamp* ramp : mKeyRamps)
        if (ramp != nullptr && ramp->isInProgress()) return true;
    return false;
}
