// The start-up of the file operations manager: which NV files load in which
// order, the phases the resource manager reports, the end of the load, the
// memory and disk status, the least background save and the console page.
#include "stillstore/FileOpsManager.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <iostream>
#include <string>

#include "emem/MemoryCheck.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/fileapi.h"

namespace {

constexpr uint16_t kSystemConfigId = 4060;
constexpr uint16_t kNodesId = 6281;
constexpr uint64_t kLeastFreeDiskBytes = 251658240;

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void report(int level, const char* text) {
    if (gVGAReportFacility) gVGAReportFacility->report(level, "%s", text);
}

}  // namespace

void CFileOpsManager::postText(const char* text) {
    if (mResourceMgr) mResourceMgr->postStatusMessage(2, text, 32767, 0);
}

// ---- the start-up loads ----

bool CFileOpsManager::startFileOpsTask() {
    // Without its stored configuration or nodes nothing is waited for.
    if (!addLoadJob(kSystemConfigId, false)) runSwitcher();
    if (!addLoadJob(kNodesId, false) && mResourceMgr) mResourceMgr->releaseConnectionSemaphore();
    if (!startFileOpsLoop()) {
        std::cout << "ERROR:FileOpsTask failed to start" << std::endl;
        return false;
    }
    return true;
}

void CFileOpsManager::queuePersistentLoads() {
    static const uint16_t kFirst[] = {6269, 6270, 6271, 6272, 6263, 6264};
    for (uint16_t id : kFirst) addLoadJob(id, false);
    for (uint16_t id = 4030; id >= 4001; --id) addLoadJob(id, false);
    for (uint16_t id = 4050; id >= 4031; --id) addLoadJob(id, false);
    static const uint16_t kRest[] = {4057, 4058, 4059, 4051, 6275, 6276, 4056, 4052, 4054, 4061, 4062, 6273, 6274};
    for (uint16_t id : kRest) addLoadJob(id, false);
    if (mFileOpsTask) mFileOpsTask->wake();
}

uint16_t CFileOpsManager::queueRegisterWalk(uint16_t first, uint16_t last, int limit) {
    if (first > last) return first;
    // A group's folder is read once: most registers have no file, and a
    // look-up per copy of each would cost the start-up seconds.
    std::set<std::string> present;
    const std::string folder = getDirectoryOfPath(mFileSlots[first].firstCopy);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do present.insert(lowerCase(data.cFileName));
        while (FindNextFileA(search, &data));
        FindClose(search);
    }
    int queued = 0;
    for (uint16_t id = first; id <= last; ++id) {
        FileSlot& slot = mFileSlots[id];
        const std::string name = lowerCase(slot.firstCopy.substr(folder.size() + 1));
        const std::string base = name.substr(0, name.size() - 1);
        if (!present.count(name) && !present.count(base + "b") && !present.count(base)) {
            slot.loaded.store(true);
            continue;
        }
        if (addLoadJob(id, false)) ++queued;
        if (limit >= 0 && queued > limit) return uint16_t(id + 1);
    }
    return uint16_t(last + 1);
}

void CFileOpsManager::queueRegisterLoads() {
    // Pass 1: the first of every group of suite 1.
    const uint16_t cues1 = queueRegisterWalk(4263, 5262, 200);
    const uint16_t emem1 = queueRegisterWalk(1, 1000, 100);
    const uint16_t edpm1 = queueRegisterWalk(2001, 3000, 100);
    queueRegisterWalk(4063, 4162, -1);
    // Pass 2: suite 2's, once a control surface of suite 2 was seen.
    const bool suite2 = mPhase2.load();
    uint16_t cues2 = 5263, emem2 = 1001, edpm2 = 3001;
    if (suite2) {
        cues2 = queueRegisterWalk(5263, 6262, 200);
        emem2 = queueRegisterWalk(1001, 2000, 100);
        edpm2 = queueRegisterWalk(3001, 4000, -1);
        queueRegisterWalk(4163, 4262, -1);
    }
    // Pass 3: the rest.
    queueRegisterWalk(cues1, 5262, -1);
    queueRegisterWalk(emem1, 1000, -1);
    queueRegisterWalk(edpm1, 3000, -1);
    queueRegisterWalk(cues2, 6262, -1);
    queueRegisterWalk(emem2, 2000, -1);
    queueRegisterWalk(edpm2, 4000, -1);
    if (!suite2) queueRegisterWalk(4163, 4262, -1);
    mLoadCompleteArmed.store(true);
    if (mFileOpsTask) mFileOpsTask->wake();
}

void CFileOpsManager::reloadSourceMemories(uint32_t me) {
    if (me >= 5) return;
    mReloadRequests.fetch_add(1);
    if (!mSwitcherFullyOperational.get()) return;
    for (uint16_t id = uint16_t(4001 + 6 * me); id <= 4006 + 6 * me && id <= 4030; ++id) addLoadJob(id, false);
    for (uint16_t id = uint16_t(4031 + 4 * me); id <= 4034 + 4 * me && id <= 4050; ++id) addLoadJob(id, false);
    if (mFileOpsTask) mFileOpsTask->wake();
}

void CFileOpsManager::markFileChanged(uint32_t fileKind, bool suite2, uint32_t number) {
    const uint16_t id = getFileId(fileKind, suite2, number);
    if (id < 1 || id > kLastFileId) return;
    CSyncGuard guard(mChangeMutex, INFINITE);
    if (mSavesEnabled.load()) {
        mPendingChanges.push_back(id);
    } else if (mTrackChanges.load()) {
        (mFileSlots[id].loaded.load() ? mPendingChanges : mDeferredChanges).push_back(id);
    }
}

size_t CFileOpsManager::getQueuedChanges() {
    CSyncGuard guard(mChangeMutex, INFINITE);
    return mDeferredChanges.size() + mPendingChanges.size();
}

void CFileOpsManager::takeChange(std::deque<uint16_t>& queue, std::vector<uint16_t>& ids) {
    CSyncGuard guard(mChangeMutex, INFINITE);
    ids.assign(queue.begin(), queue.end());
    queue.clear();
}

// ---- the NV load selection ----

void CFileOpsManager::selectNVLoadJob(int16_t status) {
    mHasJob = false;
    if ((status & kLoadPermitted) == 0) return;
    bool empty;
    {
        CListGuard guard(mNVLoadJobs);
        empty = mNVLoadJobs.isEmpty();
    }
    if (empty) {
        if (mLoadCompleteArmed.load()) announceLoadComplete();
        return;
    }
    if (mTrackChanges.load()) {
        std::vector<uint16_t> deferred;
        takeChange(mDeferredChanges, deferred);
        for (uint16_t id : deferred) promoteNVLoadJob(id);
    }
    const bool iocReady = mResourceMgr == nullptr || mResourceMgr->isIOCReady();
    CListGuard guard(mNVLoadJobs);
    while (auto* job = dynamic_cast<CFileOpsJob*>(mNVLoadJobs.first())) {
        const uint32_t id = job->getFileId();
        if (id <= kLastFileId && mFileSlots[id].loaded.load()) {
            mNVLoadJobs.remove(job->getKey());
            continue;
        }
        // Before the tree takes messages only the configuration and the
        // nodes load; the others wait in place.
        if (!iocReady && id != kSystemConfigId && id != kNodesId) break;
        mCurrentJob.copyFrom(*job);
        mCurrentJob.setState(1);
        mHasJob = true;
        mNVLoadJobs.remove(job->getKey());
        break;
    }
}

bool CFileOpsManager::promoteNVLoadJob(uint16_t fileId) {
    CListGuard guard(mNVLoadJobs);
    if (mNVLoadJobs.count() < 2) return false;
    CListItem* front = mNVLoadJobs.first();
    for (CListItem* item = mNVLoadJobs.next(front); item; item = mNVLoadJobs.next(item)) {
        auto* job = dynamic_cast<CFileOpsJob*>(item);
        if (!job || job->getFileId() != fileId) continue;
        CFileOpsJob copy;
        copy.copyFrom(*job);
        mNVLoadJobs.remove(item->getKey());
        mNVLoadJobs.insert(front->getKey(), &copy);
        return true;
    }
    return false;
}

void CFileOpsManager::announceLoadComplete() {
    if (mLoadAnnounced.exchange(true)) return;
    static const char kEnabled[] = "NON VOLATILE SAVES ENABLED";
    std::cout << (std::string(kEnabled) + "\n") << std::flush;
    postText(kEnabled);
    mNonVolatileSavesEnabled.set(true);
    mSavesEnabled.store(true);
    // Every register is loaded: a recall no longer has a load to bring
    // forward.
    std::vector<uint16_t> spent;
    takeChange(mDeferredChanges, spent);
}

// ---- phases and the operational state ----

uint32_t CFileOpsManager::notifyStartupPhase(uint32_t phase) {
    switch (phase) {
    case 1:
        mPhase1.store(true);
        return 1;
    case 2:
        mPhase2.store(true);
        return 1;
    case 3:
        return mSavesEnabled.load(std::memory_order_relaxed) ? 2 : 1;
    case 4:
        mTrackChanges.store(true);
        return mSavesEnabled.load() ? 2 : 1;
    case 5:
        // Made on the FileOps task, which starts the NVDirty task and may
        // wait for it; the field task only asks.
        mOperationalRequested.store(true);
        if (mFileOpsTask && mFileOpsTask->isRunning() && !mDrainRequested.load())
            mFileOpsTask->wake();
        else
            setSwitcherFullyOperational();
        return 1;
    default:
        return 1;
    }
}

void CFileOpsManager::setSwitcherFullyOperational() {
    // One test-and-set: the FileOps task and whoever asks on its behalf
    // may come at once.
    if (mOperationalTaken.exchange(true)) return;
    mTrackChanges.store(true);
    mSwitcherFullyOperational.set(true);
    if (mNVDirtyTask) {
        mNVDirtyHandshake.mDone = false;
        mNVDirtyHandshake.mEvent.reset();
        mNVDirtyTask->startWithHandshake(&mNVDirtyHandshake);
        // A missing confirmation leaves the background saves off, unsaid.
        mNVDirtyHandshake.mEvent.wait(mNVDirtyTask->getStartTimeout());
    }
    static const char kOperational[] = "SWITCHER FULLY OPERATIONAL";
    // One write: another thread's line must not come between the text and
    // its end of line.
    std::cout << (std::string(kOperational) + "\n") << std::flush;
    postText(kOperational);
}

void CFileOpsManager::lowerFileOpsPriority() {
    if (mPriorityLowered.exchange(true)) return;
    if (mFileOpsTask) mFileOpsTask->setPriority(-10);
}

float CFileOpsManager::availableMemoryFraction() { return CMemoryCheck::checkLimits(); }

int16_t CFileOpsManager::checkMemoryAndDisk() {
    int16_t result = kAnyOperationPermitted;
    if (mTrackChanges.load()) {
        const uint64_t freeBytes = getFreeDiskSpace();
        mFrameCDriveFreeSpace.set(freeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(freeBytes));
        const float available = availableMemoryFraction();
        if (available <= 0.05f) {
            if (!(mMemoryWarning && mDiskWarning)) {
                static const char kNoMemory[] =
                    "Not enough Operational Memory available. No File Loads or Saves possible.";
                postText(kNoMemory);
                report(3, kNoMemory);
            }
            mMemoryWarning = mDiskWarning = true;
            mDiskOperationMemoryStatus.set(kNoOperationPermitted);
            return kNoOperationPermitted;
        }
        if (available <= 0.10f) {
            result = kSavePermitted;
            if (!mMemoryWarning) {
                static const char kLowMemory[] = "Not enough User Memory available. No File Loads possible.";
                postText(kLowMemory);
                report(3, kLowMemory);
            }
            mMemoryWarning = true;
        }
        if (freeBytes <= kLeastFreeDiskBytes) {
            result = int16_t(result & ~kSavePermitted);
            if (!mDiskWarning) {
                static const char kNoDisk[] = "There is not enough disk space on the frame to perform file saves.";
                postText(kNoDisk);
                report(4, kNoDisk);
            }
            mDiskWarning = true;
        }
        if (result == kAnyOperationPermitted) {
            if (mMemoryWarning || mDiskWarning) {
                static const char kNormal[] = "File operations have returned to normal.";
                postText(kNormal);
                report(2, kNormal);
            }
            mMemoryWarning = mDiskWarning = false;
        }
    }
    mDiskOperationMemoryStatus.set(result);
    return result;
}

// ---- the console page ----

bool CFileOpsManager::runFeatureTests(CConsoleIO& console) {
    for (;;) {
        std::string head = "\nFileOpsManager FrameID: ";
        const uint16_t depth = mFrameID.mDepth < kFrameIDTiers ? mFrameID.mDepth : kFrameIDMaxDepth;
        for (uint16_t t = 0; t <= depth; ++t) {
            if (t != 0) head += ".";
            head += std::to_string(unsigned(mFrameID.mTier[t]));
        }
        head += std::string("   NV= ") + (mNVSwitch ? "Disabled" : "Enabled") +
                "     EMem NV= " + (mEMemNVSwitch ? "Disabled" : "Enabled") + "\n";
        if (!console.print(head.c_str()) || !console.print(" [1] Toggle NV     [2] Toggle EMem NV\n") ||
            !console.print(" [x] Exit\n"))
            return false;
        char answer[6] = {0};
        if (!console.getString("Select Test", answer, sizeof answer)) return false;
        switch (answer[0]) {
        case '1':
            mNVSwitch = !mNVSwitch;
            break;
        case '2':
            mEMemNVSwitch = !mEMemNVSwitch;
            break;
        case 'x': case 'X':
            return true;
        default:
            break;
        }
    }
}
