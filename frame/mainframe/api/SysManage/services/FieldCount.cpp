/*
 * Defines the one shared field counter, zero before dynamic initialization runs.
 */
#include "frame/mainframe/api/SysManage/services/FieldCount.h"

std::atomic<uint32_t> gFieldCount{0};
