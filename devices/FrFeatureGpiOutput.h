// One of the 32 GPI outputs.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureGpiOutput : public CFrFeatureBase {
public:
    CFrFeatureGpiOutput(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureGpiOutput() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration, and the suite that holds the output: assigned (op type
    // 17, suite index in the first value) or released (op type 18).
    uint32_t processMsg(CFrameMsg& msg) override;

    // 0 none, 1 suite 1, 2 suite 2.
    int getSuite() const { return mSuite; }

private:
    int mSuite = 0;
};
