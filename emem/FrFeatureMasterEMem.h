// A suite's master E-MEM.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureMasterEMem : public CFrFeatureBase {
public:
    CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureMasterEMem() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The start step of the second start phase.
    void startStep() {}
    // The per-field E-MEM routine.
    void fieldRoutine() {}
};
