// The custom action that puts a control unit's stored directory entry back:
// the one place where sender and root agree on its three values.
#pragma once

#include <cstdint>

#include "api/cpi/FrameMsg.h"

namespace cuentry {

constexpr int16_t kActionRestoreEntry = 16;

inline void fill(CFrameMsg& msg, uint32_t accessMap, uint32_t logicalDID, uint32_t device)
{
    msg.mArg[0] = accessMap;
    msg.mArg[1] = logicalDID;
    msg.mArg[3] = device;
    msg.mArgType = 3;
}
inline uint32_t accessMap(const CFrameMsg& msg) { return msg.mArg[0]; }
inline uint32_t logicalDID(const CFrameMsg& msg) { return msg.mArg[1]; }
inline uint32_t device(const CFrameMsg& msg) { return msg.mArg[3]; }

}  // namespace cuentry
