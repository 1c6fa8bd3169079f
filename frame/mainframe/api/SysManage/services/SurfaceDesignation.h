// Which control-surface designations are the B side of a split panel (3, 5,
// 7 and 9): the communications hub and the macro recorder both ask.
#pragma once

#include <cstdint>

inline bool isBSideSurfaceDesignation(uint32_t designation) {
    return designation == 3 || designation == 5 || designation == 7 || designation == 9;
}
