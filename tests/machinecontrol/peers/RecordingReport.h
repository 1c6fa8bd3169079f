// A report channel that keeps every text it is given, for tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "frame/runtime/ReportFacility.h"

namespace amptest {

// Report channel double that may be called from several threads. Each report is formatted first,
// then stored under the lock, so the list holds texts in the order they were added.
class RecordingReport : public CReportInterface {
public:
    void report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
        // A longer message is cut to its first 511 characters, since vsnprintf keeps the last byte
        // for the NUL.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> l(mMutex);
        // Level 3 with "late" is kept as "3 late".
        mTexts.push_back(std::to_string(level) + " " + text);
    }
    // Returns a copy, so a test can walk it while other threads still report.
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> l(mMutex);
        return mTexts;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mTexts;
};

}  // namespace amptest
