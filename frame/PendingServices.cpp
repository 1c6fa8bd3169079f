#include "frame/PendingServices.h"

bool startFtpService() { return false; }
void startNetworkConfigClient() {}
void addDebugMenuItems(CCorvantaFrame&) {}
