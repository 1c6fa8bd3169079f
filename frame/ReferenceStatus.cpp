#include "frame/ReferenceStatus.h"

uint32_t gReferenceRate = 60;
