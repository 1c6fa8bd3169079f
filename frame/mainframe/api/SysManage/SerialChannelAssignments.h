// The serial channel assignment table.
#pragma once

#include "api/cpi/FrFeature.h"

class CSerialChannelAssignments : public CFrFeatureBase {
public:
    CSerialChannelAssignments(const CDeviceID& did, const CFrameID& fid);
    ~CSerialChannelAssignments() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;
};
