#include "frame/ReferenceStatus.h"

std::atomic<uint32_t> gReferenceRate{60};
