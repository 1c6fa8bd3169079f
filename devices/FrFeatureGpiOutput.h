// One of the 32 GPI outputs.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureGpiOutput : public CFrFeatureBase {
public:
    CFrFeatureGpiOutput(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureGpiOutput() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;
};
