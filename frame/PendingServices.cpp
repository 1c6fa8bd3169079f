#include "frame/PendingServices.h"

bool startFtpService() { return false; }
int StartWebServer(int) { return 0; }
void initPageHandlerLock() {}
void startNetworkConfigClient() {}
void addDebugMenuItems(CCorvantaFrame&) {}
