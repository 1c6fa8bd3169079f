// What building something adds to the E-MEM memory statistics, family by
// family (only the families that gained objects, by their names).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "emem/MemoryCheck.h"

namespace memoryfamilies {

using Gains = std::map<std::string, uint32_t>;

template <class Build>
Gains gainsOf(Build&& build)
{
    uint32_t before[CMemoryCheck::kCounterCount];
    for (int f = 0; f < CMemoryCheck::kCounterCount; ++f) {
        before[f] = CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects;
    }
    build();
    Gains gains;
    for (int f = 0; f < CMemoryCheck::kCounterCount; ++f) {
        const uint32_t now = CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects;
        if (now != before[f]) gains[CMemoryCheck::name(CMemoryCheck::eCounter(f))] = now - before[f];
    }
    return gains;
}

}  // namespace memoryfamilies
