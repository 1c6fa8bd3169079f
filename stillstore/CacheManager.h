// A suite's still-store cache manager as the suite hub holds it: an
// addressable child (2) of the hub. The cache itself is not built yet: it
// answers registration only, and its per-field service and command calls do
// nothing.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"

class CacheManager : public CFrFeatureBase {
public:
    CacheManager(const CDeviceID& did, const CFrameID& fid);
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void fieldRoutine() {}
    void command(uint32_t argument) { (void)argument; }
};
