// Helpers of the transform tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "nv/PISetData.h"

namespace tetest {

// A panel set as its bytes arrive: PID, value type + 1, command, DID, value
// (big-endian), decoded and dispatched by the registry; negate asks the set
// data to negate the value once.
inline int16_t panelSet(ObjMap& registry, uint32_t did, uint16_t pid, uint8_t command, float value,
                        bool negate = false)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint8_t bytes[12] = {uint8_t(pid >> 8),   uint8_t(pid),        kParamTypeFloat + 1, command,
                               uint8_t(did >> 24),  uint8_t(did >> 16),  uint8_t(did >> 8),   uint8_t(did),
                               uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8),  uint8_t(bits)};
    CPISetData data;
    data.streamDataIn(bytes, sizeof bytes);
    if (negate) {
        data.setNegate(true);
    }
    return registry.processSetMessage(&data);
}

}  // namespace tetest
