// The machines of the main and key ramps that the program-output modes
// drive and read, from their own headers: the main auto-transition machine,
// preset black, the transition elements, the key priority lists, the key
// activity and key mix machines and the lever arm.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "transitions/KeyMachines.h"
#include "transitions/MainAutoSM.h"
#include "transitions/TransitionElements.h"
#include "transitions/TransLeverArm.h"

// The lever-arm smoothing period in fields, process-wide: 3 at start, set
// only to values above 1 by the partition's and the transition's console
// pages, read by every lever arm.
extern std::atomic<int32_t> gLeverArmSmoothingPeriod;
