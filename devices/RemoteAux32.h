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
    // The receive and polling threads; no network remote aux panel is
    // served yet, so none is started.
    void startThreads() { mThreadsStarted = true; }
    bool areThreadsStarted() const { return mThreadsStarted; }

private:
    CDeviceID mDID;
    bool mThreadsStarted = false;
};
