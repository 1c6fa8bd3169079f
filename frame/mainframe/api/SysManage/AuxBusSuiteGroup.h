// A suite's group of aux buses.
#pragma once

#include "api/cpi/FrFeature.h"

class CAuxBusSuiteGroup : public CFrFeatureBase {
public:
    CAuxBusSuiteGroup(const CDeviceID& did, const CFrameID& fid, int suite);
    ~CAuxBusSuiteGroup() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    int getSuite() const { return mSuite; }

private:
    int mSuite;
};
