// The file operations manager, and the task that loads the stored
// configuration at start-up.
#pragma once

#include "api/cpi/FrFeature.h"

class CSysResourceMgr;

class CFileOpsManager : public CFrFeatureBase {
public:
    CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* resourceMgr);
    ~CFileOpsManager() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The stored configuration is loaded: sends its resource manager custom
    // action 125; "FATAL ERROR:CFileOpsManager::runSwitcher() deliver()
    // failed with result <n>" when it does not answer 1.
    void runSwitcher();
    CSysResourceMgr* getResourceMgr() const { return mResourceMgr; }

private:
    // The manager's own tree, not whichever one the facade fronts.
    CSysResourceMgr* mResourceMgr;
};

class FileOpsTask {
public:
    // Starts the start-up loads. Nothing is stored to load first yet, so
    // the switcher runs and the connection gate opens at once. False, with
    // "ERROR:FileOpsTask failed to start", without a manager.
    static bool start(CFileOpsManager* manager);
};
