// The main ramp's register side as its transition and the program-output
// modes reach it: its register operations and XML, and its kPIDMainRamp
// value held for a register.
#pragma once

#include "emem/RegIfaces.h"
#include "emem/EMemReg.h"

class CMainRampRegs : public CRegFeatureIface {
public:
    using CRegFeatureIface::CRegFeatureIface;
    virtual float getStoredRampValue(const CEMemReg& reg) const = 0;
};
