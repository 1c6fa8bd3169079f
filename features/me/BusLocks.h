// The program-wide locks of the bus features: "AuxVVKBusMutex" (the field
// task only, around a field's work, without time-out), "KeyDropMutex" (at
// most 50 ms, around a plain bus's source store) and "mSourceRulesMutex"
// (at most 50 ms, around a background bus's source store).
#pragma once

#include "frame/runtime/SyncObjects.h"

extern CMutex gAuxVVKBusMutex;
extern CMutex gKeyDropMutex;
extern CMutex gSourceRulesMutex;
