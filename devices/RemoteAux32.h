// The network remote aux handler.
#pragma once

#include "api/cpi/DeviceID.h"

class CSystemConfig;
class ResourceMgr;

class CRemoteAux32 {
public:
    CRemoteAux32(const CDeviceID& defaultDID, ResourceMgr* router, CSystemConfig* config);
    ~CRemoteAux32();

    CDeviceID getDID() const { return mDID; }

private:
    CDeviceID mDID;
};
