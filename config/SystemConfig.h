// The system configuration, as far as the frame runtime uses it: the frame
// name parameter kPIDFrameName, set by a set-parameter message.
#pragma once

#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"

class CSystemConfig : public CFrFeatureContainer {
public:
    explicit CSystemConfig(const CFrameID& fid);
    ~CSystemConfig() override;

    // Set-parameter messages (op type 3) through the registry; any other op
    // type is reported and refused.
    uint32_t processMsg(CFrameMsg& msg) override;
    uint32_t deliver(CFrameMsg& msg) override { return processMsg(msg); }

    CParamString& getFrameNameParam() { return mFrameName; }

    // The identifier the configuration answers to.
    static CDeviceID deviceID();

private:
    CParamString mFrameName;
};
