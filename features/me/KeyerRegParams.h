// Register parameter leaves shared by the keyer and its chroma keyer.
#pragma once

#include <cstdint>

#include "emem/RegParamLeaves.h"
#include "emem/MemoryCheck.h"

// A bool register parameter (value type Bool), counted.
class CKeyerRegBool : public CRegParamLinkedTemplate<bool> {
public:
    CKeyerRegBool(uint16_t pid, bool def);
};

// An interpolated float of value type Clock on a path group.
class CRegIntrpParamClock
    : public CRegIntrpParamLeaf<CRegIntrpParamClock, kParamTypeClock, CMemoryCheck::kIntrpClock, false> {
public:
    using CRegIntrpParamLeaf::CRegIntrpParamLeaf;
};
