// The count of worked fields: the field time base that features, ramps and
// machines read. The field task counts it; it is declared here, below them.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> gFieldCount;
