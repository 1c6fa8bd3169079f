#include "hal/FieldInterrupt.h"

std::atomic<CFieldInterrupt*> CFieldInterrupt::sInstance{nullptr};
