// The P-Bus II peripheral bus feature (eight devices).
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeaturePeripheralBus : public CFrFeatureBase {
public:
    CFrFeaturePeripheralBus(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeaturePeripheralBus() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;
};
