// A background generator.
#pragma once

#include "api/cpi/FrFeature.h"

class BackgroundGen : public CFrFeatureBase {
public:
    BackgroundGen(const CDeviceID& did, const CFrameID& fid);
    ~BackgroundGen() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;
};
