// A panel profile. The first one keeps the bus that machine control follows
// ("ActiveMachineControlBusID").
#pragma once

#include "api/cpi/FrFeature.h"

class CPanelProfile : public CFrFeatureBase {
public:
    CPanelProfile(const CDeviceID& did, const CFrameID& fid);
    ~CPanelProfile() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; custom action 0 stores the first value as the active
    // machine-control bus, 1 answers it (type code 3), 2 answers whether the
    // first value is it (type code 6).
    uint32_t processMsg(CFrameMsg& msg) override;

    uint32_t getActiveMachineControlBus() const { return mActiveMachineControlBus; }

private:
    uint32_t mActiveMachineControlBus = 0;
};
