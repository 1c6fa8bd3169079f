// The file operations manager, and the task that loads the stored
// configuration at start-up.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "nv/ListItemsJobs.h"

// What the file operations manager asks of the resource manager that made
// it, which sits above it and implements this.
class CFileOpsOwner {
public:
    virtual ~CFileOpsOwner() = default;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
    virtual void releaseConnectionSemaphore() = 0;
};

class CFileOpsManager : public CFrFeatureBase {
public:
    CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CFileOpsOwner* resourceMgr);
    ~CFileOpsManager() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The stored configuration is loaded: sends its resource manager custom
    // action 125; "FATAL ERROR:CFileOpsManager::runSwitcher() deliver()
    // failed with result <n>" when it does not answer 1.
    void runSwitcher();
    CFileOpsOwner* getResourceMgr() const { return mResourceMgr; }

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

    // ---- what the application asks of it ----
    // No job queue is kept yet: the loads and jobs below are counted.
    void queueStartupLoads() { ++mStartupLoadRequests; }
    void queueStoredItemLoads() { ++mItemLoadRequests; }
    // The 16-bit value of panel event 600; the last one is kept.
    bool handleEvent(uint16_t value) {
        mLastEvent = value;
        return true;
    }
    uint16_t getLastEvent() const { return mLastEvent; }
    // kPIDSwitcherFullyOperational.
    uint64_t getSwitcherFullyOperational() const { return mFullyOperational; }
    bool isNVDrainFlagSet() const { return mNVDrained; }
    uint8_t getFlagByte() const { return mFlagByte; }
    // Index below 5; others do nothing.
    void startSuiteFileJobs(uint32_t index) {
        if (index < 5) ++mSuiteJobStarts;
    }
    // M/E 0 to 4 changed its suite; its per-M/E items come with the
    // manager's M/E file jobs: counted.
    void notifyME(uint32_t me) {
        if (me < 5) ++mMENotifications;
    }
    uint32_t getMENotifications() const { return mMENotifications; }
    void notifyFileChanged(uint32_t fileType, uint32_t variant, uint32_t number) {
        mChangedFile[0] = fileType;
        mChangedFile[1] = variant;
        mChangedFile[2] = number;
        ++mFileChanges;
    }
    // The disk state (the third value is 5 from the resource manager).
    bool setDiskStatus(uint32_t first, uint32_t second, uint32_t third) {
        mDiskStatus[0] = first;
        mDiskStatus[1] = second;
        mDiskStatus[2] = third;
        return true;
    }
    uint32_t getDiskStatus(int index) const { return index >= 0 && index < 3 ? mDiskStatus[index] : 0; }
    uint32_t getStartupLoadRequests() const { return mStartupLoadRequests; }
    uint32_t getItemLoadRequests() const { return mItemLoadRequests; }
    uint32_t getSuiteJobStarts() const { return mSuiteJobStarts; }
    uint32_t getFileChanges() const { return mFileChanges; }

    // ---- file jobs ----
    // The job the FileOps task runs. Of its fields the file jobs read the
    // file kind, the number (mValueB), the target identifier (mValueF), the
    // file id (mValueI, 0 for a user file) and the path (the text).
    void setCurrentJob(const CFileOpsJob& job);
    const CFileOpsJob& getCurrentJob() const { return mCurrentJob; }
    // Run the current job on the calling thread (the FileOps task). Only
    // the register files of kinds 2 (Emem) and 17 (Edpm) are built: any
    // other kind says so and fails. A save writes the file only after the
    // master reported success, so a failed save keeps the old file.
    bool processFileSave();
    bool processFileLoad();
    // The file register of a job number: 1004 and above (other than 1023)
    // become 999.
    static uint16_t fileRegisterNumber(uint32_t number);

private:
    bool streamRegisterFile(bool save);
    CFileOpsJob mCurrentJob;
    bool mHasJob = false;
    // The manager's own tree, not whichever one the facade fronts.
    CFileOpsOwner* mResourceMgr;
    std::atomic<uint32_t> mAbortCount{0};
    std::atomic<uint32_t> mLastAbort{0};
    std::atomic<bool> mNVLoadDone{false};
    std::atomic<uint32_t> mRequests[6] = {};
    std::atomic<bool> mNVDrained{false};
    uint64_t mFullyOperational = 0;
    uint8_t mFlagByte = 0;
    uint16_t mLastEvent = 0;
    uint32_t mStartupLoadRequests = 0;
    std::atomic<uint32_t> mMENotifications{0};
    uint32_t mItemLoadRequests = 0;
    uint32_t mSuiteJobStarts = 0;
    uint32_t mFileChanges = 0;
    uint32_t mChangedFile[3] = {0, 0, 0};
    uint32_t mDiskStatus[3] = {0, 0, 0};
};

class FileOpsTask {
public:
    // Starts the start-up loads. Nothing is stored to load first yet, so
    // the switcher runs and the connection gate opens at once. False, with
    // "ERROR:FileOpsTask failed to start", without a manager.
    static bool start(CFileOpsManager* manager);
};
