// The tally manager.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureImageStoreChannelPair;
class CSysResourceMgr;

class CFrameTallyMgr : public CFrFeatureBase {
public:
    CFrameTallyMgr(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* resourceMgr,
                   CFrFeatureImageStoreChannelPair* pair);
    ~CFrameTallyMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field step.
    void fieldRoutine() {}
};
