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

    // Which control unit holds an M/E (0 to 4, 10) in which suite (0 none,
    // 1, 2).
    void setMEOwner(int16_t me, const CDeviceID& unit, int suite);
    int getMESuite(int16_t me) const;

private:
    struct MEOwner {
        CDeviceID unit;
        int suite = 0;
    };
    static int meSlot(int16_t me) { return me >= 0 && me <= 4 ? me : me == 10 ? 5 : -1; }
    MEOwner mOwners[6];
};
