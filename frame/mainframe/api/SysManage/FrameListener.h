// The frame listener: the last receiver of a message that nothing in the
// tree resolved.
#pragma once

#include "api/cpi/FrameMsg.h"

class CFrameListener {
public:
    // It holds no mirror parameters yet: every message is not resolved.
    uint32_t processUnresolved(CFrameMsg&) { return kIOCTargetNotResolved; }
    void clearFrameID() { mFrameID = CFrameID(); mFrameID.mTier[0] = 0; }
    const CFrameID& getFrameID() const { return mFrameID; }

private:
    CFrameID mFrameID;
};
