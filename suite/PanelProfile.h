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
    // first value is it (type code 6). A value query (op type 2) of the
    // surface's colour-corrector preferences answers the value in argument
    // word 0 with its data type (0 the mode, 1 a coupling mask); 8 for any
    // other PID.
    uint32_t processMsg(CFrameMsg& msg) override;

    uint32_t getActiveMachineControlBus() const { return mActiveMachineControlBus; }

    // The colour-corrector preferences: kPIDRGBColorCorrectorMode and the
    // three coupling masks. They take their values with the surface
    // preferences; until then they keep their defaults (0: gain-lift mode,
    // no coupling).
    uint16_t getColorCorrectorPreference(uint16_t pid) const;

private:
    uint32_t mActiveMachineControlBus = 0;
    uint16_t mColorCorrectorMode = 0;
    uint16_t mCoupledWith[3] = {0, 0, 0};
};
