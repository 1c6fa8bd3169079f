// Heap allocations made by the whole benchmark program so far: the
// benchmarks of per-field and per-datagram paths report the difference
// across their loop, which must stay 0.
#pragma once

#include <cstdint>

uint64_t benchAllocations();
// Those the calling thread made: the measured work's own, without those of
// the tasks of a tree built for it.
uint64_t benchThreadAllocations();
