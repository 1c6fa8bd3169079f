// A suite's macro manager.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureMacroMgr : public CFrFeatureBase {
public:
    CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureMacroMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field play countdown.
    void fieldRoutine() {}
};
