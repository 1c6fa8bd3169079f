// Bus linking's program-wide lock, "BusLinkingMutex": a bus takes it for at
// most 50 ms when it hands a linked change to its slave bus, and the field
// task holds it across a field's work. The switch is the bus-linking
// policy: while it is off nobody takes the lock.
#pragma once

#include <atomic>

#include "frame/SyncObjects.h"

extern CMutex gBusLinkingMutex;
extern std::atomic<bool> gBusLinkingEnabled;  // on at start
