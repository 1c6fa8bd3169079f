// A match definition, bound to the system configuration's MatchDef source of
// the same index.
#pragma once

#include "api/cpi/FrFeature.h"

class CMatchDefSource;

class CFrFeatureMatchDef : public CFrFeatureBase {
public:
    CFrFeatureMatchDef(const CDeviceID& did, const CFrameID& fid, CMatchDefSource* source);
    ~CFrFeatureMatchDef() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    CMatchDefSource* getSource() const { return mSource; }

private:
    CMatchDefSource* mSource;
};
