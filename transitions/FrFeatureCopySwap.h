// A suite's copy/swap container.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureMasterEMem;
class ResourceMgr;

class CFrFeatureCopySwap : public CFrFeatureBase {
public:
    CFrFeatureCopySwap(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem* masterEMem, ResourceMgr* router,
                       int suite);
    ~CFrFeatureCopySwap() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field copy/swap service.
    void serviceCopySwap() {}
    int getSuite() const { return mSuite; }

private:
    int mSuite;
};
