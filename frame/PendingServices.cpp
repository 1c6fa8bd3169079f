#include "frame/PendingServices.h"

void startNetworkConfigClient() {}
void addDebugMenuItems(CCorvantaFrame&) {}
