// The machine-control objects a suite hub holds as its children 3 to 5: the
// cue and the two machine-control panel managers.
#pragma once

#include "machinecontrol/Cue.h"
#include "machinecontrol/MachineControlPanelManager.h"
