// A sublevel owner for the benchmarks: every register operation does
// nothing, so that a benchmark overrides only what it measures.
#pragma once

#include "api/cpi/RegIfaces.h"

class BenchSublevelOwner : public CRegNoValues<CSublevelFeatureIface> {
public:
    BenchSublevelOwner(const CDeviceID& did, const char* regName) : CRegNoValues(did, regName) {}
    CEMemSublevel* getSublevel() override { return nullptr; }
};
