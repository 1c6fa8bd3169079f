// For fuzz targets whose code reports: the reports would only fill the
// report log. Once per process.
#pragma once

#include <iostream>

#include "frame/runtime/ReportFacility.h"

inline void quietReports() {
    static const bool quiet = [] {
        for (int level = 0; level < kNumReportLevels; ++level) GlobalMerovanReportFacility.setMask(level, 0);
        return true;
    }();
    (void)quiet;
}

// For fuzz targets whose loaders print a console line for each bad value
// (hundreds an input): writing them cost more than the input itself, and
// nobody reads them. Without a buffer the stream drops every line unformatted.
// Once per process.
inline void quietConsoleLines() {
    static const bool quiet = [] {
        std::cout.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;
}
