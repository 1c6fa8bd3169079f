// The format conversion feature of one SetDef, bound to the system
// configuration's SetDef scaler of the same index.
#pragma once

#include "api/cpi/FrFeature.h"

class CSetDefConfig;

class CFrFeatureSetDef : public CFrFeatureBase {
public:
    CFrFeatureSetDef(const CDeviceID& did, const CFrameID& fid, CSetDefConfig* scaler);
    ~CFrFeatureSetDef() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    CSetDefConfig* getScaler() const { return mScaler; }

private:
    CSetDefConfig* mScaler;
};
