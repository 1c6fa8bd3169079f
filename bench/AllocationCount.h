// Heap allocations made by the whole benchmark program so far: the
// benchmarks of per-field and per-datagram paths report the difference
// across their loop, which must stay 0.
#pragma once

#include <cstdint>

uint64_t benchAllocations();
