// The machine-control objects a suite hub holds as its children 3 to 5: the
// cue and the two machine-control panel managers. The cue is not built yet:
// it answers registration only.
#pragma once

#include "api/cpi/FrFeature.h"
#include "machinecontrol/MachineControlPanelManager.h"

class CCue : public CFrFeatureBase {
public:
    CCue(const CDeviceID& did, const CFrameID& fid);
    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
};
