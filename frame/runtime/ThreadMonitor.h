// The thread monitor's lock, the named mutex "ThreadMonitorMutex", made
// during static initialisation and closed once at exit. The fatal-exception
// handler waits for it and releases it at once.
#pragma once

#include "platform/win32.h"

extern const HANDLE ThreadMonitorMutex;
