// The file operations manager, and the task that loads the stored
// configuration at start-up.
#pragma once

#include <atomic>
#include <cstdint>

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

    // Removes the queued file jobs of that file kind and suite index. No
    // jobs are queued yet: the request is recorded. Answers the jobs
    // removed.
    uint32_t abortFileKind(uint32_t fileKind, uint32_t suite);
    uint32_t getAbortCount() const { return mAbortCount.load(); }
    // The file kind and suite of the last abort (kind and suite in one
    // word, suite in the top byte).
    uint32_t getLastAbort() const { return mLastAbort.load(); }

private:
    // The manager's own tree, not whichever one the facade fronts.
    CSysResourceMgr* mResourceMgr;
    std::atomic<uint32_t> mAbortCount{0};
    std::atomic<uint32_t> mLastAbort{0};
};

class FileOpsTask {
public:
    // Starts the start-up loads. Nothing is stored to load first yet, so
    // the switcher runs and the connection gate opens at once. False, with
    // "ERROR:FileOpsTask failed to start", without a manager.
    static bool start(CFileOpsManager* manager);
};
