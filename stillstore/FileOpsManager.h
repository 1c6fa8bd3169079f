// The file operations manager: the one object that reads and writes the
// switcher's files on drive C. It keeps the table of NV file slots, queues
// file jobs in two lists and runs them one at a time on its "FileOps" task.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/Thread.h"
#include "nv/ListItemsJobs.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIFileData.h"

// What the file operations manager asks of the resource manager that made
// it, which sits above it and implements this.
class CFileOpsOwner {
public:
    virtual ~CFileOpsOwner() = default;
    virtual uint32_t deliver(CFrameMsg& msg) = 0;
    virtual void releaseConnectionSemaphore() = 0;
    // A text for the panels of a target (0 and 1 a suite, 2 both).
    virtual void postStatusMessage(int target, const std::string& text, int16_t seconds, int mode) = 0;
    // Whether the object tree takes messages yet: before it does only the
    // system configuration and the nodes load.
    virtual bool isIOCReady() const = 0;
    // The physical identifier a logical one names for a sending surface;
    // false when the surface cannot reach it. Through the resource manager
    // by default.
    virtual bool resolveForSurface(const CDeviceID& logical, int16_t surface, CDeviceID& resolved) const;
};

// The memory and disk status: bit value 1 permits saves, 2 loads.
enum MemoryCheckResult : int16_t {
    kNoOperationPermitted = 0,
    kSavePermitted = 1,
    kLoadPermitted = 2,
    kAnyOperationPermitted = 3,
};

enum eFileAction : uint32_t {
    kFileActionLoad = 0,
    kFileActionSave = 1,
    kFileActionNone = 2,
};

// One record of the slot table, indexed by file id.
struct FileSlot {
    // Shared by the FileOps task and the callers that queue or mark files.
    std::atomic<bool> dirty{false};
    uint32_t fileKind = 0;
    std::atomic<bool> loaded{false};
    // A save of the slot failed: its owner's change was already taken, so
    // the next poll marks the slot again.
    std::atomic<bool> saveFailed{false};
    uint32_t suite = 0;
    std::string firstCopy;
    std::string secondCopy;
    std::string tempName;
    bool hasCopies = false;
    uint32_t number = 0;
    uint32_t owner = 0;
    uint16_t surface = 0;
    uint16_t messageQualifier = 0;

    // The three names from a base path ("C:\NV\SysConfg.nv" gives .nva,
    // .nvb and .nvt); without copies the base path is the first name.
    void setNames(const std::string& basePath, bool withCopies);
    void setOwner(uint32_t deviceIdValue) { owner = deviceIdValue; }
};

class CFileOpsManager;

class CFileOpsTask : public CTask {
public:
    explicit CFileOpsTask(CFileOpsManager* manager);
    ~CFileOpsTask() override;
    void run() override;
    // Ends the loop at its next wait, so that the task can be joined.
    void requestExit();
    // The task and its running thread to that priority.
    void setPriority(int priority);

private:
    CFileOpsManager* mManager;
    std::atomic<bool> mExit{false};
};

// Started when the switcher is fully operational: every run wait (5 s) it
// asks the stored objects whether they changed.
class CNVDirtyTask : public CTask {
public:
    explicit CNVDirtyTask(CFileOpsManager* manager);
    ~CNVDirtyTask() override;
    void run() override;
    void requestExit();

private:
    CFileOpsManager* mManager;
    std::atomic<bool> mExit{false};
};

class CFileOpsManager : public CFrFeatureContainer {
public:
    static constexpr uint16_t kFileSlotCount = 6283;
    static constexpr uint16_t kLastFileId = 6281;
    static constexpr int16_t kFirstDirtyScanSlot = 4030;

    CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CFileOpsOwner* resourceMgr);
    // Stops and joins both tasks before anything they use goes.
    ~CFileOpsManager() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // The registration operation only.
    // Register, set parameter, set list (refused on the job lists: jobs
    // are queued by the manager alone), get parameter and list object; IOC
    // ready does nothing; any other the un-supported line. Answers 0 where
    // it did nothing.
    uint32_t processMsg(CFrameMsg& msg) override;

    // The stored configuration is loaded: sends its resource manager custom
    // action 125; "FATAL ERROR:CFileOpsManager::runSwitcher() deliver()
    // failed with result <n>" when it does not answer 1.
    void runSwitcher();
    // A user system configuration loaded: custom action 126 to the
    // resource manager, which rebuilds the frame around it.
    void ReconfigureFrameAfterSysConfigLoad();
    CFileOpsOwner* getResourceMgr() const { return mResourceMgr; }

    // The suite state's abort: records it and cancels the queued panel
    // jobs of that file kind and suite index (cancelUserJobs). Answers the
    // jobs removed.
    uint32_t abortFileKind(uint32_t fileKind, uint32_t suite);
    // Removes every queued panel job (no file id) of the kind and suite
    // index from mJobs under its mutex, however few are queued; the kind's
    // progress count of each surface that lost jobs starts again. Answers
    // the jobs removed.
    uint32_t cancelUserJobs(uint32_t fileKind, uint32_t suite);
    uint32_t getAbortCount() const { return mAbortCount.load(); }
    // The file kind and suite of the last abort (kind and suite in one
    // word, suite in the top byte).
    uint32_t getLastAbort() const { return mLastAbort.load(); }
    uint8_t getFlagByte() const { return mFlagByte; }

    // ---- the start-up ----
    // End of tree building: queues SysConfg.nv and Nodes.nv (their absence
    // runs the switcher and releases the connection semaphore at once) and
    // starts the FileOps task; "ERROR:FileOpsTask failed to start" when it
    // does not confirm or does not exist.
    bool startFileOpsTask();
    // The profiles, source memories, caches, working buffers, user
    // transitions, remote aux and source rules.
    void queuePersistentLoads();
    // The registers in three passes; arms the load-complete announcement.
    void queueRegisterLoads();
    // The source memories of M/E 0 to 4, once fully operational.
    void reloadSourceMemories(uint32_t me);
    // Reload requests taken (M/E index below 5), queued or not.
    uint32_t getReloadRequests() const { return mReloadRequests.load(); }
    // A recalled register (E-MEM, E-DPM, R-MEM, cue): its load comes next.
    void markFileChanged(uint32_t fileKind, bool suite2, uint32_t number);
    // Recall reports waiting for the job selection.
    size_t getQueuedChanges();
    // Phases 1 to 5 of the start-up; 2 to phases 3 and 4 once NV saves are
    // enabled, else 1.
    uint32_t notifyStartupPhase(uint32_t phase);
    // Once only, whichever thread comes first: change tracking, 6087, the
    // NVDirty task and "SWITCHER FULLY OPERATIONAL".
    void setSwitcherFullyOperational();
    // kPIDSwitcherFullyOperational.
    uint64_t getSwitcherFullyOperational() const { return mSwitcherFullyOperational.get() ? 1 : 0; }
    // The FileOps task to priority -10, the first time only.
    void lowerFileOpsPriority();
    bool isTrackingChanges() const { return mTrackChanges.load(); }
    bool isLoadCompleteArmed() const { return mLoadCompleteArmed.load(); }
    bool hasSuitePhase(int suite) const { return suite == 2 ? mPhase2.load() : mPhase1.load(); }
    // The NV load job of mNVLoadJobs, or the end of the load.
    void selectNVLoadJob(int16_t status);
    // That file's NV load job to the front; false when none behind it.
    bool promoteNVLoadJob(uint16_t fileId);
    // The background save's poll (every run wait of the NVDirty task, and
    // once more at an orderly end, in FileOpsDirty.cpp): unless a panel
    // file request waits in a hub (custom action 2 to the system resource
    // manager), asks the owner of every polled NV file whether it changed
    // since it was last asked and marks the changed slots dirty; the
    // FileOps task then saves them one per step. Slots whose save failed
    // are marked again first. The orderly end's pass (lastPass) asks every
    // owner, the partitions' user transitions too, whatever waits in a
    // hub: nothing comes after it.
    void updateNVFlags(bool lastPass = false);
    // The change question (op 10, or 11 for an E-DPM register) to the
    // slot's owner with the slot's number; a changed one goes to
    // setDirtyFile. An unanswered or undelivered question is no change.
    // Answers whether the slot is dirty afterwards.
    bool pollOwnerChanged(uint16_t fileId, uint32_t opType = kIOCOpTypeNVDirtyQuery);
    // The surface a slot's owner is addressed from (suite 2's source rules
    // and aux source memories as from surface 4); -1 for the local route.
    static int16_t ownerSurface(uint16_t fileId);
    // The system configuration's change question: its first answer marks
    // SysConfg.nv, and so does every fourteenth answered question in a row
    // that reported no change; its second answer marks Nodes.nv. Answers
    // whether either is dirty afterwards.
    bool pollSystemConfig();
    static constexpr uint32_t kQuietQueriesPerSave = 14;
    // Marks the slot for saving; a register slot whose register is empty
    // loses both stored copies and stays clean instead. "Error
    // CFileOpsManager::setDirtyFile. id = <id>" outside 0 to 6281.
    void setDirtyFile(int fileId);
    // ---- register questions and clears (FileOpsMacros.cpp) ----
    // Asks the slot's owner whether the register is empty (op 36, 37 for
    // an E-DPM slot); false when the owner cannot tell, so the register is
    // saved.
    bool isRegisterEmpty(uint16_t fileId, uint32_t reg);
    // The same question to an owner by its identifier, for a register
    // without a slot.
    bool isOwnerRegisterEmpty(uint32_t owner, uint32_t kind, uint32_t reg);
    // The macro manager's answer (op 36); false when it cannot tell.
    bool isMacroRegisterEmpty(uint32_t macroMgr, uint32_t macro);
    // Has the slot's owner clear first to last (op 34, 35 for an E-DPM
    // slot), then deletes the slot's two stored copies whatever it
    // answered; true when it answered success.
    bool clearRegister(uint16_t fileId, uint32_t first, uint32_t last);
    bool clearMacroRegister(uint32_t macroMgr, uint32_t macro);
    // The E-MEM memory budget still free (0 to 1).
    virtual float availableMemoryFraction();
    // The console page: the NV and E-MEM NV switches.
    bool runFeatureTests(CConsoleIO& console) override;
    bool isNVSwitchOn() const { return mNVSwitch; }
    bool isEMemNVSwitchOn() const { return mEMemNVSwitch; }

    // The suite state's disk status of a code (custom action 5 to 21) for
    // the suite of the surface: 0 when the last job of the kind ended
    // well, 1 when it failed or the request was refused. Whether the suite
    // state took it.
    bool setDiskStatus(uint32_t surface, uint32_t value, uint32_t code);
    // The last call's surface, value and code (0 to 2).
    uint32_t getDiskStatus(int index) const { return index >= 0 && index < 3 ? mDiskStatus[index] : 0; }

    // ---- panel file requests and their progress (FileOpsUserRequests.cpp) ----
    // The NVDirty task's every wake: once NV saves are enabled, fetches the
    // hubs' queued requests one by one (custom action 1 to the system
    // resource manager) and turns each into jobs, while mJobs holds fewer
    // than 200.
    void processUserRequests();
    static constexpr int32_t kUserJobCap = 200;
    // mUserRequest into jobs on mJobs; checks, folders, owners' questions
    // and clears as the kind asks.
    void addUserFileJobs();
    CPIFileData& getUserRequest() { return mUserRequest; }
    bool checkRegisterRange(int16_t surface, int32_t first, int32_t last, int32_t offset);
    // "Save " or "Load ", "Complete" or "%02d% done", " with error".
    static std::string makeProgressSuffix(int percent, bool isSave, bool withError);
    // The counted groups: E-MEM, E-DPM, R-MEM, cue, macro.
    enum ProgressGroup { kGroupEMem, kGroupEdpm, kGroupRMem, kGroupCue, kGroupMacro, kGroupCount };
    // A group's progress text for the surface, and at its end (done
    // reaching queued) the disk status. Every surface is counted; a
    // negative one names none and is not reported.
    void reportGroupProgress(int group, int16_t surface, bool isSave, bool withError);
    void reportEMemProgress(int16_t s, bool save, bool error) { reportGroupProgress(kGroupEMem, s, save, error); }
    void reportEdpmProgress(int16_t s, bool save, bool error) { reportGroupProgress(kGroupEdpm, s, save, error); }
    void reportRMemProgress(int16_t s, bool save, bool error) { reportGroupProgress(kGroupRMem, s, save, error); }
    void reportCueProgress(int16_t s, bool save, bool error) { reportGroupProgress(kGroupCue, s, save, error); }
    void reportMacroProgress(int16_t s, bool save, bool error) { reportGroupProgress(kGroupMacro, s, save, error); }
    // The current user job ended: its group's count and text, or its
    // kind's status and completion text.
    void reportJobComplete(bool withError);
    void rejectDiskRequest(int16_t surface, const std::string& text);
    int16_t getProgressTotal(int group, int16_t surface) const;
    int16_t getProgressDone(int group, int16_t surface) const;

    // ---- the job loop ----
    // Runs at most one job; answers whether the task should call again at
    // once.
    bool processNextJob();
    // A job for the slot into mJobs (save) or mNVLoadJobs (load). A load
    // without any copy marks the slot loaded and answers false.
    bool addSaveJob(uint16_t fileId, bool countChange);
    bool addLoadJob(uint16_t fileId, bool countChange);
    // Makes the current job from the lists as the status permits, or none.
    void selectNextJob(int16_t status);
    // Moves the first job of mJobs with the action the status permits to
    // the front; false when there is none.
    bool frontPermittedJob(int16_t status);
    // A queued panel load of that slot's register to the front of mJobs.
    bool promoteUserLoadJob(uint16_t fileId);
    // Queues the save of the next dirty slot in cyclic order from the scan
    // cursor; false when saves are not permitted or no slot is dirty.
    bool queueNextDirtySave(int16_t status);
    // Ends the current job: a failed NV copy goes to the reject folder and
    // its load is retried; the slot's flags follow a success.
    void finishJob(bool succeeded);
    // The memory and disk status, measured once change tracking is on;
    // each warning is said once while its condition lasts.
    virtual int16_t checkMemoryAndDisk();
    bool hasCurrentJob() const { return mHasJob; }

    CKeyedListObj& getJobs() { return mJobs; }
    CKeyedListObj& getNVLoadJobs() { return mNVLoadJobs; }
    FileSlot& getSlot(uint16_t fileId) { return mFileSlots[fileId < kFileSlotCount ? fileId : 0]; }
    int16_t getNextSlot() const { return mNextSlot; }
    CParamBool& getNonVolatileSavesEnabled() { return mNonVolatileSavesEnabled; }
    CParamBool& getSwitcherFullyOperationalParam() { return mSwitcherFullyOperational; }
    CParamUInt32& getFrameCDriveFreeSpace() { return mFrameCDriveFreeSpace; }
    CParamState& getDiskOperationMemoryStatus() { return mDiskOperationMemoryStatus; }
    CFileOpsTask* getFileOpsTask() const { return mFileOpsTask.get(); }
    CNVDirtyTask* getNVDirtyTask() const { return mNVDirtyTask.get(); }
    // Starts the FileOps task (once); false when it did not confirm.
    bool startFileOpsLoop();
    // Stops and joins both tasks; then, once fully operational and with
    // lastPass, the changed objects are saved a last time on the calling
    // thread. False when a task did not end in time.
    bool stopTasks(bool lastPass = true);

    // Texts of the suite state: action 4 to a surface's panels, 3 to all as
    // from a device; the values are the display time in seconds, low word
    // first.
    void sendProgressText(int16_t surface, const std::string& text, uint32_t low, uint32_t high);
    void sendDeviceStatusText(const CDeviceID& device, const std::string& text, uint32_t low, uint32_t high);

    // ---- names, file ids, copies, folders and the drain ----
    static void makeEMemFileName(uint32_t reg, std::string& path, const std::string& extension);
    static void makeMacroFileName(int16_t macro, std::string& path, const std::string& extension);
    static void makeEdpmFileName(uint32_t number, std::string& path, const std::string& extension);
    static void makeRMemFileName(uint32_t number, std::string& path, const std::string& extension);
    static void makeCueFileName(uint32_t number, std::string& path, const std::string& extension);
    static std::string getDirectoryOfPath(const std::string& path);
    static std::string getRegisterDirectory(uint32_t reg, const std::string& path);
    static bool canOpenFile(const std::string& path);
    static bool fileExists(const std::string& path);
    // The file into C:\DUMP\XFiles under its own name, replacing an older
    // reject of that name; deleted when it cannot go there.
    static bool moveToRejectFolder(const std::string& path);
    // "Unsupported file type" and 0 for a kind without ids.
    static uint16_t getFileId(uint32_t kind, bool suite2, uint32_t number);
    bool getFileIdRegister(uint16_t id, bool& suite2, uint32_t& number) const;
    // 3 when the second copy exists, else 1 for the first, else 0.
    static int findCopies(const std::string& first, const std::string& second);
    // 1 when the first copy is strictly newer, else 2.
    static int compareCopyAges(const std::string& first, const std::string& second);
    std::string selectLoadCopy(uint16_t id);
    std::string selectSaveCopy(uint16_t id);
    void requestNVDrain(uint16_t groups);
    void drainFileGroups();
    void drainMacroNVFiles();
    bool isDrainRequested() const { return mDrainRequested.load(); }
    bool isDrainDone() const { return mDrainDone.load(); }
    uint16_t getDrainGroups() const { return mDrainGroups.load(); }
    // The inclusive id range of one drain bit; any other value 6280 alone.
    static void getFileGroupRange(uint16_t bit, uint16_t& first, uint16_t& last);
    static bool findOrCreateDirectory(const std::string& path);
    static bool enterDirectory(const std::string& path);
    static bool setFrameDirectoryToRoot();
    // Deletes every file of the folder; nothing when it cannot be entered.
    static void loadDirectory(const std::string& path);
    // Free bytes of drive C (64-bit: a large disk never wraps to full).
    static uint64_t getFreeDiskSpace();

    // ---- file jobs ----
    // The job the FileOps task runs. Of its fields the file jobs read the
    // file kind, the number, the target identifier, the file id (0 for a
    // user file) and the path (the text).
    void setCurrentJob(const CFileOpsJob& job);
    const CFileOpsJob& getCurrentJob() const { return mCurrentJob; }
    // Run the current job on the calling thread (the FileOps task), by its
    // file kind; both first set the user-file flag. A save writes the file
    // only after its owner streamed into the document, so a failed save
    // keeps the old file; an unsupported kind is said and counts as saved,
    // and fails as a load.
    bool processFileSave();
    bool processFileLoad();
    // One message to the job's owner with the file's document (ops 12 to
    // 15, 30 to 33 for E-DPM registers); the owner's stream-error field
    // decides. A save writes the document when disk and memory permit and
    // then deletes the slot's older copy kept aside.
    bool streamDataForSave();
    bool streamDataForLoad();
    // A Macro job: the macro of the job's number streamed by the job's
    // target (a suite's macro manager) into or out of the text file of the
    // job's path, after the text header. An empty macro deletes the file.
    bool processMacroSave();
    bool processMacroLoad();
    // The file register of a job number: 1004 and above (other than 1023)
    // become 999.
    static uint16_t fileRegisterNumber(uint32_t number);

    // ---- the files spread over many owners ----
    // The manager walks the owners itself, each streaming its part into or
    // out of one element of the current job's document: the keyer source
    // memories of every M/E the requesting surface reaches (with the aux
    // buses' and a still-store input's) and the backgrounds' (user files
    // only), the 40 remote aux panels' assignments and the ten partitions'
    // user transitions (NV and user files). False without a current job.
    bool processKeyerSourceMemUserSave();
    bool processKeyerSourceMemUserLoad();
    bool processBkgdSourceMemUserSave();
    bool processBkgdSourceMemUserLoad();
    bool streamDataForSaveForRemAux();
    bool streamDataForLoadForRemAux();
    bool saveUserTransitions();
    bool loadUserTransitions();
    // Asks the ten partitions whether their user transitions changed; a
    // change marks UserTrns.nv dirty. Whether the last question was
    // answered with success. Every 29th poll of updateNVFlags runs it.
    bool checkUserTransitionsChanged();
    // The M/E index (0 to 15) of a stored M/E element's ID: hexadecimal,
    // upper or lower case, with or without "0x"; a character that is no
    // hexadecimal digit counts as 0 and more than 8 digits read as 0. -1
    // for a missing or empty ID.
    static int meIndexOfIdText(const char* text);

private:
    void buildNVFileSet();
    void fillNVFileSet();
    // The end of the load: the text, 6085.
    void announceLoadComplete();
    // Queues a limited walk of one register group from first to last;
    // answers where it stopped (last + 1 when it reached the end).
    uint16_t queueRegisterWalk(uint16_t first, uint16_t last, int limit);
    void takeChange(std::deque<uint16_t>& queue, std::vector<uint16_t>& ids);
    void postText(const char* text);
    bool addJob(uint16_t fileId, uint32_t action, const std::string& path, CKeyedListObj& list, bool countChange);
    // Copies the front job of a list into the current job and removes it.
    bool takeFront(CKeyedListObj& list);
    bool runCurrentJob();
    void finishDrain();
    void deleteDrainGroups();
    // The file register of the current job's number, page 0.
    void setFileRegisterTarget() const;
    void buildStreamMessage(CFrameMsg& msg, bool save, CNVXmlNodeRef* root) const;
    // Delivers a register question or clear; the IOC error line of the
    // operation when it was not answered with success.
    bool askRegisterOwner(CFrameMsg& msg, const char* operation);
    // The kinds that walk many owners, and the walk of the current job.
    bool isWalkedKind() const;
    bool walkFile(bool save);
    // One owner's part of a walk: its answer, the message as it came back.
    uint32_t askOwner(CFrameMsg& msg, uint32_t opType, const CDeviceID& target, CNVXmlNodeRef* element,
                      int16_t surface, bool physical);
    // Writes a walk's document; a job with a file id then deletes the copy
    // its slot kept aside.
    bool writeWalkedDocument();
    // updateNVFlags's step: advances the poll counter and on every 29th
    // poll (or now) asks the partitions. Whether UserTrns.nv is dirty.
    bool pollUserTransitions(bool now);
    // One change question; true only when delivered with success and
    // answered "changed". Custom action 0 for none; surface -1 for the
    // local route.
    struct ChangeQuestion {
        CDeviceID target;
        uint32_t opType;
        int16_t customAction;
        int16_t surface;
        uint32_t number;
    };
    bool askChanged(const ChangeQuestion& question);
    // A custom action's change question to the slot's owner; whether the
    // slot is dirty afterwards.
    bool pollOwnerAction(uint16_t fileId, int16_t customAction);
    // The hubs' file queues are empty; false, with the failure line, when
    // the question was not delivered.
    bool fileQueuesEmpty();
    // The polls of one cycle in their order; whether any slot is dirty.
    bool pollOwners(bool lastPass);
    // The configuration places remote aux panel 0 to 39 on a surface.
    bool remAuxSurfaceKnown(uint32_t panel);

    CFileOpsJob mCurrentJob;
    // Read by callers waiting for the task to be idle.
    std::atomic<bool> mHasJob{false};
    int16_t mNextSlot = kFirstDirtyScanSlot;
    std::unique_ptr<CNVDirtyTask> mNVDirtyTask;
    CTaskHandshake mNVDirtyHandshake{60};
    std::unique_ptr<FileSlot[]> mFileSlots;
    // Where each panel file request is fetched to.
    CPIFileData mUserRequest{2};
    // The jobs of the request being turned, before they reach mJobs; kept
    // between requests, so that a range does not allocate its batch anew.
    std::vector<std::unique_ptr<CListItem>> mPendingJobs;
    // The manager's own tree, not whichever one the facade fronts.
    CFileOpsOwner* mResourceMgr;
    std::unique_ptr<CFileOpsTask> mFileOpsTask;
    CTaskHandshake mFileOpsHandshake{60};
    std::atomic<bool> mFileOpsStarted{false};
    std::atomic<bool> mDrainRequested{false};
    std::atomic<bool> mDrainDone{false};
    bool mDrainMacros = false;
    std::atomic<uint16_t> mDrainGroups{0};
    // Filled by recalling threads, emptied by the FileOps task.
    CMutex mChangeMutex{false, nullptr};
    std::deque<uint16_t> mDeferredChanges;
    std::deque<uint16_t> mPendingChanges;
    std::atomic<bool> mPhase1{false};
    std::atomic<bool> mPhase2{false};
    std::atomic<bool> mTrackChanges{false};
    std::atomic<bool> mLoadCompleteArmed{false};
    std::atomic<bool> mOperationalTaken{false};
    std::atomic<bool> mOperationalRequested{false};
    // 6085 for the per-field phase 3: one relaxed read.
    std::atomic<bool> mSavesEnabled{false};
    std::atomic<bool> mLoadAnnounced{false};
    std::atomic<bool> mPriorityLowered{false};
    std::atomic<uint32_t> mReloadRequests{0};
    bool mMemoryWarning = false;
    bool mDiskWarning = false;
    bool mNVSwitch = false;
    bool mEMemNVSwitch = false;
    std::map<std::string, uint32_t> mDirectoryMap;
    CParamBool mNonVolatileSavesEnabled;
    CParamBool mSwitcherFullyOperational;
    CParamUInt32 mFrameCDriveFreeSpace;
    CParamState mDiskOperationMemoryStatus;
    CKeyedListObj mJobs;
    CKeyedListObj mNVLoadJobs;

    std::atomic<uint32_t> mAbortCount{0};
    std::atomic<uint32_t> mLastAbort{0};
    uint8_t mFlagByte = 0;
    // Per group and requesting surface: files queued by the surface's
    // current request and files finished. Kept for the surfaces that asked,
    // whatever their number. Written by the NVDirty and FileOps tasks both.
    class ProgressCounts {
    public:
        struct Counts {
            int16_t total = 0;
            int16_t done = 0;
        };
        Counts get(int group, int16_t surface) const;
        // Both counts; 0 and 0 forgets the surface's entry.
        void set(int group, int16_t surface, int16_t total, int16_t done);
        void addTotal(int group, int16_t surface, int16_t files);
        void addDone(int group, int16_t surface);

    private:
        mutable std::mutex mMutex;
        std::map<std::pair<int, int16_t>, Counts> mCounts;
    };
    ProgressCounts mProgress;
    uint32_t mDiskStatus[3] = {0, 0, 0};

    // Answered system configuration questions without a change since
    // SysConfg.nv was last marked; the poll's thread only.
    uint32_t mQuietConfigQueries = 0;
    // updateNVFlags's polls since the user transitions were last asked.
    uint16_t mUserTransitionCycles = 0;
};
