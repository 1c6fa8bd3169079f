#include "frame/mainframe/api/SysManage/ApplicationDiagnostics.h"

#include <cstdio>

#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"

// The field task keeps no timings yet: the report says so.
std::string fieldTaskTimingReport(CFieldRateTask* task, bool, bool overruns) {
    if (!task) return "";
    std::string text = "FldTsk Time: not measured\n";
    if (overruns) text += "  Number of field overruns not available\n";
    return text;
}

void showReentries(CStartupObject& startup) { startup.dumpMEReentries(); }
