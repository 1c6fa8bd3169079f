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
    // The numbered requests: 1 and 2 an EIC login of a suite 1 or 2
    // designator, 3 whether the NV load is finished (2 when it is, else 1),
    // 4 the early start-up phase is over, 5 the switcher is fully
    // operational. Other numbers answer 1.
    uint32_t request(uint32_t number);
    // How often request 1 to 5 came (0 for other numbers).
    uint32_t getRequestCount(uint32_t number) const { return number >= 1 && number <= 5 ? mRequests[number].load() : 0u; }
    bool isNVLoadDone() const { return mNVLoadDone.load(); }
    // Set once the stored configuration is loaded (and by tests).
    void setNVLoadDone(bool done) { mNVLoadDone.store(done); }

private:
    // The manager's own tree, not whichever one the facade fronts.
    CSysResourceMgr* mResourceMgr;
    std::atomic<uint32_t> mAbortCount{0};
    std::atomic<uint32_t> mLastAbort{0};
    std::atomic<bool> mNVLoadDone{false};
    std::atomic<uint32_t> mRequests[6] = {};
};

class FileOpsTask {
public:
    // Starts the start-up loads. Nothing is stored to load first yet, so
    // the switcher runs and the connection gate opens at once. False, with
    // "ERROR:FileOpsTask failed to start", without a manager.
    static bool start(CFileOpsManager* manager);
};
