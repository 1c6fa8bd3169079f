// The system directory: the control units of the frame and who may reach
// them.
#pragma once

#include "api/cpi/DeviceID.h"

class CSysDirectory {
public:
    // The changed-unit walk: every unit that is not locked. No unit is
    // entered yet, so the walk is empty.
    bool getFirstChangedCU(CDeviceID& unit) { return getNextChangedCU(unit); }
    bool getNextChangedCU(CDeviceID&) { return false; }
};
