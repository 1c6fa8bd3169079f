/*
 * Counts scan calls in one relaxed atomic, so threads need no lock.
 */
#include "suite/SourceNameChanges.h"

#include <atomic>

namespace {
std::atomic<uint32_t> sScans{0};
}

void scanSourceNameChanges() { sScans.fetch_add(1, std::memory_order_relaxed); }

uint32_t getSourceNameScans() { return sScans.load(std::memory_order_relaxed); }
