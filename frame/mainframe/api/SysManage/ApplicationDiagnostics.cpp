/*
 * Forwards two diagnostic requests: the timing text comes back as a returned string, while the
 * re-entry listing is left entirely to the startup object.
 */
#include "frame/mainframe/api/SysManage/ApplicationDiagnostics.h"

#include <cstdio>

#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"

std::string fieldTaskTimingReport(CFieldRateTask* task, bool reset, bool overruns) {
    std::string text;
    if (task) task->getTimingReport(text, reset, overruns);
    return text;
}

void showReentries(CStartupObject& startup) { startup.dumpMEReentries(); }
