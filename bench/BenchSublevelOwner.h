// A sublevel owner for the benchmarks: every register operation does
// nothing, so that a benchmark overrides only what it measures.
#pragma once

#include "emem/RegIfaces.h"

class BenchSublevelOwner : public CRegNoValues<CSublevelFeatureIface> {
public:
    using CRegNoValues::CRegNoValues;
    CEMemSublevel* getSublevel() override { return nullptr; }
};
