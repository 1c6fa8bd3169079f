#include "frame/PendingServices.h"

void addDebugMenuItems(CCorvantaFrame&) {}
