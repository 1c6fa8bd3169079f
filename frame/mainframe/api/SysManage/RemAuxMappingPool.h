// The remote aux mapping pool: one button map set per remote aux panel.
#pragma once

#include "api/cpi/FrFeature.h"

class CRemAuxMappingPool : public CFrFeatureBase {
public:
    CRemAuxMappingPool(const CDeviceID& did, const CFrameID& fid);
    ~CRemAuxMappingPool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Hands each remote aux panel's configuration object its map set.
    void connectMaps() {}
};
