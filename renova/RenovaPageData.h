// What the update program's status pages show: no application, so no frame
// name of its own (the titles stay the default), only this program's
// version, no panels, and a new frame name written to the chassis EEPROM.
#pragma once

struct CFrameProgram;
class CStatusPageData;

// The update program's page data, its version row that of the program.
CStatusPageData* updateStatusPageData(const CFrameProgram& program);
// Installs it for the status pages (setStatusPageData).
void installUpdateStatusPageData(const CFrameProgram& program);
