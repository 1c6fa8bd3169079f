/*
 * Defines the one mutex and the one switch that bus linking shares program-wide.
 */
#include "suite/BusLinkingLock.h"

CMutex gBusLinkingMutex(false, "BusLinkingMutex");
std::atomic<bool> gBusLinkingEnabled{true};
