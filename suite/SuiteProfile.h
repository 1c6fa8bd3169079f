// A suite's profile and its preferences.
#pragma once

#include <vector>

#include "api/cpi/FrFeature.h"
#include "suite/BusLinking.h"
#include "suite/SourceAliases.h"

class CFrFeatureMacroMgr;
class CFrFeatureMasterEMem;

class CSuiteProfile : public CFrFeatureBase {
public:
    CSuiteProfile(CFrFeatureMasterEMem* masterEMem, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                  const CFrameID& fid, int suiteMask);
    ~CSuiteProfile() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The desired-device list: every control unit the suite may want, with
    // whether it wants it (desired until told otherwise).
    struct DesiredResource {
        CDeviceID did;
        bool desired;
    };
    void addDesiredResourceItem(const CDeviceID& did) { mDesired.push_back({did, true}); }
    // False when the device is not in the list.
    bool setResourceDesired(const CDeviceID& did, bool desired);
    const std::vector<DesiredResource>& getDesiredResources() const { return mDesired; }

    // The suite's logical source list.
    CSourceAliases& getSourceAliases() { return mSourceAliases; }
    // The suite's bus links (custom action 2 answers one by bus number).
    CBusLinkingConfig& getBusLinkingConfig() { return mBusLinking; }

private:
    CSourceAliases mSourceAliases;
    std::vector<DesiredResource> mDesired;
    CBusLinkingConfig mBusLinking;
};
