// The router feature: one per program.
#pragma once

#include "api/cpi/FrFeature.h"

class CSystemConfig;

class CFrFeatureLogicalRouter : public CFrFeatureBase {
public:
    // Creates the singleton on the first call; later calls answer it
    // unchanged. Null when it cannot be allocated.
    static CFrFeatureLogicalRouter* createInstance(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
    static CFrFeatureLogicalRouter* instance();
    // Deletes the singleton (its owner's teardown).
    static void destroyInstance();

    ~CFrFeatureLogicalRouter() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // Passes the IOC-ready notification on to its members (none yet).
    void notifyIOCReady() { mIOCReady = true; }
    bool isIOCReady() const { return mIOCReady; }
    // The router threads; no router protocol runs yet, so none is started.
    void startThreads() { mThreadsStarted = true; }
    bool areThreadsStarted() const { return mThreadsStarted; }

private:
    bool mIOCReady = false;
    bool mThreadsStarted = false;
    CFrFeatureLogicalRouter(const CDeviceID& did, CSystemConfig* config, const CFrameID& fid);
};
