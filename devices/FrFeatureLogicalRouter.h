// The router feature: one per program.
#pragma once

#include "api/cpi/FrFeature.h"

class CSystemConfig;

class CFrFeatureLogicalRouter : public CFrFeatureBase {
public:
    // Creates the singleton on the first call; later calls answer it
    // unchanged. Null when it cannot be allocated.
    static CFrFeatureLogicalRouter* createInstance(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
    static CFrFeatureLogicalRouter* instance();
    // Deletes the singleton (its owner's teardown).
    static void destroyInstance();

    ~CFrFeatureLogicalRouter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

private:
    CFrFeatureLogicalRouter(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
};
