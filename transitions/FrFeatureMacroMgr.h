// A suite's macro manager.
#pragma once

#include "api/cpi/FrFeature.h"

class CFrFeatureMacroMgr : public CFrFeatureBase {
public:
    CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureMacroMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The per-field play countdown.
    void fieldRoutine() {}

    // Sees every panel set, list and event of the suite before delivery:
    // true lets it be delivered, false holds it back. The recorder is not
    // built yet: it lets everything through (tests may make it hold back).
    bool recordCplMessage(CFrameMsg& msg, bool replay) {
        (void)msg;
        (void)replay;
        return mPassMessages;
    }
    void setPassMessages(bool pass) { mPassMessages = pass; }

private:
    bool mPassMessages = true;
};
