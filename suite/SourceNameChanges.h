// The issue cycle's scan of the sources whose names changed: each changed
// name is handed to the objects of both suites that show it.
#pragma once

#include <cstdint>

// Sources 1 to 146 are scanned. No source keeps a name-changed flag yet, so
// a scan finds nothing to hand on; it only counts itself.
void scanSourceNameChanges();
uint32_t getSourceNameScans();
