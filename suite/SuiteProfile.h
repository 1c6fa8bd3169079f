// A suite's profile and its preferences.
#pragma once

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

    // A control unit whose resources the suite may want; nothing is kept
    // for it yet.
    void addDesiredResourceItem(const CDeviceID&) {}

    // The suite's logical source list.
    CSourceAliases& getSourceAliases() { return mSourceAliases; }
    // The suite's bus links (custom action 2 answers one by bus number).
    CBusLinkingConfig& getBusLinkingConfig() { return mBusLinking; }

private:
    CSourceAliases mSourceAliases;
    CBusLinkingConfig mBusLinking;
};
