// Diagnostic listings of the switcher application for the frame's Debug
// menu: the field task's timing and the M/E re-entry listing.
#pragma once

#include <string>

class CFieldRateTask;
class CStartupObject;

// The "FldTsk Time: " report of the field task (empty without one); reset
// restarts the statistics, overruns adds the overrun line.
std::string fieldTaskTimingReport(CFieldRateTask* task, bool reset, bool overruns);
// Prints each M/E side's heading and re-entry listing while the resource
// manager facade exists; nothing otherwise.
void showReentries(CStartupObject& startup);
