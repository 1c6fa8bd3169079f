// An M/E feature (M/E 1 to 5 and the external DPM).
#pragma once

#include "api/cpi/FrFeature.h"
#include "frame/SyncObjects.h"

class CFrFeatureME : public CFrFeatureBase {
public:
    CFrFeatureME(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureME() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // One step of the program-output mode each field.
    void fieldRoutine() {}
    // "MEMutex%x" with the device identifier: taken by the field task.
    CMutex& getMutex() { return mMutex; }

private:
    CMutex mMutex;
};
