// Heap allocations made by the whole test program so far. A test program
// that asks for the count has the global allocation operators replaced by
// counting ones; tests of per-field and per-datagram paths check the
// difference across their loop.
#pragma once

#include <cstdint>

namespace testsupport {

uint64_t allocations();

}  // namespace testsupport
