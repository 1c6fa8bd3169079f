#include "suite/EMemSublevelToLevelMap.h"

#include <cstdio>

#include "api/cpi/FrameMsg.h"

uint32_t CEMemSublevelToLevelMap::processMsg(CFrameMsg& msg) const
{
    switch (msg.mCustomAction) {
    case kActionLevel:
        msg.mArg[1] = levelOf(msg.mArg[0]);
        return kIOCSuccess;
    case kActionValue:
        msg.mArg[1] = uint16_t(valueOf(msg.mArg[0]));
        return kIOCSuccess;
    default:
        std::printf("CEMemSublevelToLevelMap::processMsg unknown action %d\n", int(msg.mCustomAction));
        std::fflush(stdout);
        return kIOCFail;
    }
}
