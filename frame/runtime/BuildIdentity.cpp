#include "frame/runtime/BuildIdentity.h"

const char* gSoftwareVersionText = "V1.5.3";
const char* gBuildDateText = __DATE__;
const char* gBuildTimeText = __TIME__;
