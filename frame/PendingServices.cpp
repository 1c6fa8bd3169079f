#include "frame/PendingServices.h"

bool startReportLog() { return false; }
bool createVgaFacility() { return false; }
void prepareSystemDump() {}
void startConsoleCapture(uintptr_t) {}
bool startFtpService() { return false; }
int StartWebServer(int) { return 0; }
void initPageHandlerLock() {}
void startNetworkConfigClient() {}
void addDebugMenuItems(CCorvantaFrame&) {}
