/*
 * Keeps the device identifier; the other constructor arguments are not used.
 */
#include "devices/RemoteAux32.h"

CRemoteAux32::CRemoteAux32(const CDeviceID& defaultDID, ResourceMgr*, CSystemConfig*) : mDID(defaultDID) {}

CRemoteAux32::~CRemoteAux32() = default;
