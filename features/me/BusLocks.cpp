/*
 * Defines the three named mutexes that the bus code shares.
 */
#include "features/me/BusLocks.h"

CMutex gAuxVVKBusMutex(false, "AuxVVKBusMutex");
CMutex gKeyDropMutex(false, "KeyDropMutex");
CMutex gSourceRulesMutex(false, "mSourceRulesMutex");
