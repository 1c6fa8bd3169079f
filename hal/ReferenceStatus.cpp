/*
 * Holds the shared reference rate, atomic for reads across tasks.
 */
#include "hal/ReferenceStatus.h"

std::atomic<uint32_t> gReferenceRate{60};
