// For fuzz targets whose code reports: the reports would only fill the
// report log. Once per process.
#pragma once

#include "frame/runtime/ReportFacility.h"

inline void quietReports() {
    static const bool quiet = [] {
        for (int level = 0; level < kNumReportLevels; ++level) GlobalMerovanReportFacility.setMask(level, 0);
        return true;
    }();
    (void)quiet;
}
