#include "frame/mainframe/api/SysManage/ApplicationDiagnostics.h"

#include <cstdio>

#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"

namespace {
const char* const kMESides[] = {"M/E 1A:\n", "M/E 1B:\n", "M/E 2A:\n", "M/E 2B:\n",
                                "M/E 3A:\n", "M/E 3B:\n", "M/E 4A:\n", "M/E 4B:\n"};
}  // namespace

// The field task keeps no timings yet: the report says so.
std::string fieldTaskTimingReport(CFieldRateTask* task, bool, bool overruns) {
    if (!task) return "";
    std::string text = "FldTsk Time: not measured\n";
    if (overruns) text += "  Number of field overruns not available\n";
    return text;
}

// No M/E side keeps re-entries yet: only the headings.
void showReentries(CStartupObject&) {
    if (!ResourceMgr::instance()) return;
    for (const char* side : kMESides) std::printf("%s", side);
    std::fflush(stdout);
}
