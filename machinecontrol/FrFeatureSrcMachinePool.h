// The pool of logical source machines.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureSrcMachinePool : public CFrFeatureBase {
public:
    CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureSrcMachinePool() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;
};
