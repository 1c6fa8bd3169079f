#include "stillstore/FileOpsManager.h"

#include <exception>
#include <iomanip>
#include <iostream>

#include "api/cpi/ListChange.h"
#include "emem/EMemReg.h"
#include "frame/runtime/ReportFacility.h"
#include "nv/ListItems.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/fileapi.h"
#include "stillstore/FileKinds.h"

using namespace filekind;

namespace {

constexpr int kJobReportLevel = 4;

void reportJobError(const char* format, const char* text = "") {
    if (gVGAReportFacility) gVGAReportFacility->report(kJobReportLevel, format, text);
}

}  // namespace

// ---- tasks ----

CFileOpsTask::CFileOpsTask(CFileOpsManager* manager)
    : CTask(kTaskNames[kTaskFileOps], 3, 0, kThreadStackSize, 100, 5000, 5000), mManager(manager) {}

CFileOpsTask::~CFileOpsTask() {
    requestExit();
    killAndWait();
}

void CFileOpsTask::requestExit() {
    mExit.store(true);
    wake();
}

void CFileOpsTask::run() {
    confirmStart();
    while (!mExit.load()) {
        // After a drain the task only idles: no job is taken again, so it
        // waits for its end rather than waking to find nothing.
        mWakeEvent.wait(mManager->isDrainDone() ? INFINITE : mRunWait);
        if (mExit.load()) break;
        // A stop request (the drain's) is confirmed; the task stays idle.
        confirmStop();
        while (!mExit.load() && mManager->processNextJob()) {
        }
    }
}

void CFileOpsTask::setPriority(int priority) {
    mPriority = priority;
    if (HANDLE h = mHandle.load()) SetThreadPriority(h, priority);
}

CNVDirtyTask::CNVDirtyTask(CFileOpsManager* manager)
    : CTask(kTaskNames[kTaskNVDirty], -11, 0, kThreadStackSize, 5000, 5000, 5000), mManager(manager) {}

CNVDirtyTask::~CNVDirtyTask() {
    requestExit();
    killAndWait();
}

void CNVDirtyTask::requestExit() {
    mExit.store(true);
    wake();
}

void CNVDirtyTask::run() {
    confirmStart();
    while (!mExit.load()) {
        mWakeEvent.wait(mRunWait);
        if (mExit.load()) break;
        // Panel file requests come with their own work; the stored objects
        // are asked only once the start-up load is over.
        if (mManager->getNonVolatileSavesEnabled().get()) mManager->updateNVFlags();
        mManager->processUserRequests();
    }
}

// ---- construction ----

void FileSlot::setNames(const std::string& basePath, bool withCopies) {
    if (!withCopies) {
        firstCopy = basePath;
        return;
    }
    firstCopy = basePath + "a";
    secondCopy = basePath + "b";
    tempName = basePath + "t";
    hasCopies = true;
}

CFileOpsManager::CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CFileOpsOwner* resourceMgr)
    : CFrFeatureContainer(did, fid),
      mFileSlots(new FileSlot[kFileSlotCount]),
      mResourceMgr(resourceMgr),
      mNonVolatileSavesEnabled(kPIDNonVolatileSavesEnabled, true, false),
      mSwitcherFullyOperational(kPIDSwitcherFullyOperational, true, false),
      mFrameCDriveFreeSpace(kPIDFrameCDriveFreeSpace, true, 0, 0, 0xFFFFFFFFu),
      mDiskOperationMemoryStatus(kPIDDiskOperationMemoryStatus, false, kAnyOperationPermitted, 0, 3),
      mJobs(kLIDFileOpsJobs, 1, did),
      mNVLoadJobs(kLIDFileOpsJobs, 2, did) {
    mName = "CFileOpsManager";
    // The job lists make their items from the list item factory.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDFileOpsJobs)) registerListItemPrototypes();
    CParam* const params[] = {&mNonVolatileSavesEnabled, &mFrameCDriveFreeSpace, &mDiskOperationMemoryStatus,
                              &mSwitcherFullyOperational};
    for (CParam* param : params) mObjMap.registerObj(mDID, param, this);
    mObjMap.registerList(&mJobs, this);
    mObjMap.registerList(&mNVLoadJobs, this);
    buildNVFileSet();
    const uint64_t freeBytes = getFreeDiskSpace();
    mFrameCDriveFreeSpace.set(freeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(freeBytes));
    mNVDirtyTask.reset(new (std::nothrow) CNVDirtyTask(this));
    if (mNVDirtyTask) mFileOpsTask.reset(new (std::nothrow) CFileOpsTask(this));
}

CFileOpsManager::~CFileOpsManager() {
    stopTasks();
    mObjMap.unregisterList(&mNVLoadJobs);
    mObjMap.unregisterList(&mJobs);
    CParam* const params[] = {&mNonVolatileSavesEnabled, &mFrameCDriveFreeSpace, &mDiskOperationMemoryStatus,
                              &mSwitcherFullyOperational};
    for (CParam* param : params) mObjMap.unregisterObj(param->getPID(), mDID);
}

bool CFileOpsManager::startFileOpsLoop() {
    if (!mFileOpsTask) return false;
    if (mFileOpsStarted.exchange(true)) return true;
    mFileOpsHandshake.mDone = false;
    mFileOpsHandshake.mEvent.reset();
    mFileOpsTask->startWithHandshake(&mFileOpsHandshake);
    return mFileOpsHandshake.mEvent.wait(mFileOpsHandshake.mTimeout);
}

bool CFileOpsManager::stopTasks(bool lastPass) {
    bool ended = true;
    lastPass = lastPass && mFileOpsTask && mFileOpsTask->isRunning() && mNonVolatileSavesEnabled.get() &&
                          mSwitcherFullyOperational.get() && !mDrainRequested.load();
    // The FileOps task first: becoming fully operational on it starts the
    // NVDirty task, which would otherwise outlive this stop.
    if (mFileOpsTask && mFileOpsTask->isRunning()) {
        mFileOpsTask->requestExit();
        ended = mFileOpsTask->joinOrReport(mFileOpsTask->getStopTimeout()) && ended;
    }
    if (mNVDirtyTask && mNVDirtyTask->isRunning()) {
        mNVDirtyTask->requestExit();
        ended = mNVDirtyTask->joinOrReport(mNVDirtyTask->getStopTimeout()) && ended;
    }
    // An orderly end saves what changed since the last poll, here, with
    // both tasks gone and the tree still whole. Bounded: one save per
    // dirty slot.
    if (lastPass && ended) {
        updateNVFlags(true);
        while (processNextJob()) {
        }
    }
    return ended;
}

uint32_t CFileOpsManager::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFileOpsManager::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList: {
        // The job lists are the manager's own: a panel only subscribes to
        // them. An added or changed job would run any path and action.
        CListChange* change = msg.getListData();
        if (change && change->mListID == kLIDFileOpsJobs &&
            (change->mListCommand == kListCmdInsert || change->mListCommand == kListCmdModify))
            return kIOCFail;
        return setListValue(msg);
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = dynamic_cast<CParam*>(mObjMap.find(msg.mPID, msg.mTargetDID.getIDValue(), 0));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID, 0);
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeIOCReadySet:
        return kIOCFail;
    default:
        framemsg::reportUnsupportedOpType(getName());
        return kIOCFail;
    }
}

uint32_t CFileOpsManager::abortFileKind(uint32_t fileKind, uint32_t suite) {
    mLastAbort.store((suite << 24) | (fileKind & 0xFFFFFFu));
    mAbortCount.fetch_add(1);
    return cancelUserJobs(fileKind, suite);
}

void CFileOpsManager::runSwitcher() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 125;
    msg.mArg[0] = 1;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mSenderDID = mDID;
    // Addressed to the resource manager itself, which every position sees.
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess)
        std::cout << "FATAL ERROR:CFileOpsManager::runSwitcher() deliver() failed with result " << result << std::endl;
    lowerFileOpsPriority();
}

void CFileOpsManager::ReconfigureFrameAfterSysConfigLoad() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 126;
    msg.mSenderDID = mDID;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess)
        std::cout << "ERROR:CFileOpsManager::ReconfigureFrameAfterSysConfigLoad() deliver() failed with result "
                  << result << std::endl;
}

// ---- texts ----

namespace {

CFrameMsg suiteStateText(int16_t action, const std::string& text, uint32_t low, uint32_t high) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mResolveTarget = 1;
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    msg.mArg[1] = low;
    msg.mArg[2] = high;
    msg.mArgType = 4;
    return msg;
}

}  // namespace

void CFileOpsManager::sendProgressText(int16_t surface, const std::string& text, uint32_t low, uint32_t high) {
    CFrameMsg msg = suiteStateText(4, text, low, high);
    msg.mSenderDID = CDeviceID(0xFFFFFFFFu);
    msg.mCPID = surface;
    if (mResourceMgr) mResourceMgr->deliver(msg);
}

void CFileOpsManager::sendDeviceStatusText(const CDeviceID& device, const std::string& text, uint32_t low,
                                           uint32_t high) {
    CFrameMsg msg = suiteStateText(3, text, low, high);
    msg.mSenderDID = device;
    if (mResourceMgr) mResourceMgr->deliver(msg);
}

// ---- jobs ----

bool CFileOpsManager::addJob(uint16_t fileId, uint32_t action, const std::string& path, CKeyedListObj& list,
                             bool countChange) {
    const FileSlot& slot = getSlot(fileId);
    CFileOpsJob job;
    job.mFileKind = slot.fileKind;
    job.setNumber(slot.number);
    job.setFirstQualifier(slot.suite);
    job.setTarget(slot.owner);
    job.setSurface(slot.surface);
    job.setMessageQualifier(slot.messageQualifier);
    job.setFileId(fileId);
    job.mAction = action;
    job.setText(path.c_str());
    CListGuard guard(list);
    // The keyed list raises its change count with every insertion.
    (void)countChange;
    return list.insert(0, &job) != nullptr;
}

bool CFileOpsManager::addSaveJob(uint16_t fileId, bool countChange) {
    if (fileId == 0 || fileId > kLastFileId) return false;
    return addJob(fileId, kFileActionSave, selectSaveCopy(fileId), mJobs, countChange);
}

bool CFileOpsManager::addLoadJob(uint16_t fileId, bool countChange) {
    if (fileId == 0 || fileId > kLastFileId) return false;
    std::string path = selectLoadCopy(fileId);
    FileSlot& slot = getSlot(fileId);
    if (path.empty() && slot.hasCopies) {
        // A drive of before the two copies holds the file under its base
        // name: it becomes the first copy, so its state is kept.
        const std::string base = slot.firstCopy.substr(0, slot.firstCopy.size() - 1);
        if (fileExists(base) && MoveFileA(base.c_str(), slot.firstCopy.c_str())) path = selectLoadCopy(fileId);
    }
    if (path.empty()) {
        getSlot(fileId).loaded.store(true);
        return false;
    }
    return addJob(fileId, kFileActionLoad, path, mNVLoadJobs, countChange);
}

bool CFileOpsManager::takeFront(CKeyedListObj& list) {
    CListGuard guard(list);
    CListItem* front = list.first();
    auto* job = dynamic_cast<CFileOpsJob*>(front);
    if (!job) return false;
    mCurrentJob.copyFrom(*job);
    list.remove(front->getKey());
    mCurrentJob.setState(1);
    mHasJob = true;
    return true;
}

void CFileOpsManager::selectNextJob(int16_t status) {
    mHasJob = false;
    if (status == kNoOperationPermitted) return;
    // Phase 5 only asked: the switcher becomes fully operational here, on
    // this task, so the field task never waits for the NVDirty task.
    if (mOperationalRequested.load() && !mSwitcherFullyOperational.get()) setSwitcherFullyOperational();
    if (!mSwitcherFullyOperational.get()) {
        selectNVLoadJob(status);
        if (!mHasJob && mSavesEnabled.load()) setSwitcherFullyOperational();
        return;
    }
    bool empty;
    {
        CListGuard guard(mJobs);
        empty = mJobs.isEmpty();
    }
    std::vector<uint16_t> changed;
    takeChange(mPendingChanges, changed);
    if (empty) {
        // No queued load to bring forward: the reports are spent.
        if (!mSavesEnabled.load()) {
            selectNVLoadJob(status);
            return;
        }
        if (!queueNextDirtySave(status)) return;
    } else if ((status & kLoadPermitted) != 0) {
        for (uint16_t id : changed) promoteUserLoadJob(id);
    } else {
        // Kept for a step that permits loads.
        CSyncGuard guard(mChangeMutex, INFINITE);
        mPendingChanges.insert(mPendingChanges.begin(), changed.begin(), changed.end());
    }
    if (frontPermittedJob(status)) takeFront(mJobs);
}

bool CFileOpsManager::promoteUserLoadJob(uint16_t fileId) {
    if (fileId == 0 || fileId > kLastFileId) return false;
    const FileSlot& slot = mFileSlots[fileId];
    CListGuard guard(mJobs);
    if (mJobs.count() < 2) return false;
    CListItem* front = mJobs.first();
    for (CListItem* item = mJobs.next(front); item; item = mJobs.next(item)) {
        auto* job = dynamic_cast<CFileOpsJob*>(item);
        if (!job || job->mAction != kFileActionLoad || job->mFileKind != slot.fileKind ||
            job->getNumber() != slot.number || job->getFirstQualifier() != slot.suite)
            continue;
        CFileOpsJob copy;
        copy.copyFrom(*job);
        mJobs.remove(item->getKey());
        mJobs.insert(front->getKey(), &copy);
        return true;
    }
    return false;
}

bool CFileOpsManager::queueNextDirtySave(int16_t status) {
    if ((status & kSavePermitted) == 0) return false;
    if (mNextSlot == 0) mNextSlot = 1;
    int16_t i = mNextSlot;
    for (;;) {
        if (mFileSlots[i].dirty.exchange(false)) {
            mNextSlot = int16_t((i + 1) % (kLastFileId + 1));
            return addSaveJob(uint16_t(i), true);
        }
        i = int16_t((i + 1) % (kLastFileId + 1));
        if (i == 0) i = 1;
        if (i == mNextSlot) return false;
    }
}

bool CFileOpsManager::frontPermittedJob(int16_t status) {
    CListGuard guard(mJobs);
    if (mJobs.isEmpty()) return false;
    if (status == kAnyOperationPermitted) return true;
    if (status == kNoOperationPermitted) return false;
    const uint32_t wanted = status == kSavePermitted ? kFileActionSave : kFileActionLoad;
    auto* front = dynamic_cast<CFileOpsJob*>(mJobs.first());
    if (!front) return false;
    if (front->mAction == wanted) return true;
    for (CListItem* item = mJobs.next(front); item; item = mJobs.next(item)) {
        auto* job = dynamic_cast<CFileOpsJob*>(item);
        if (!job || job->mAction != wanted) continue;
        CFileOpsJob copy;
        copy.copyFrom(*job);
        mJobs.remove(item->getKey());
        mJobs.insert(front->getKey(), &copy);
        return true;
    }
    return false;
}

void CFileOpsManager::finishJob(bool succeeded) {
    if (!mHasJob) return;
    const uint16_t fileId = uint16_t(mCurrentJob.getFileId() <= kLastFileId ? mCurrentJob.getFileId() : 0);
    // A panel's file: its progress or completion text.
    if (mCurrentJob.getFileId() == 0) reportJobComplete(!succeeded);
    // Only an NV copy goes aside: an operator's own file stays where it is
    // whatever became of the job.
    if (!succeeded && fileId != 0) moveToRejectFolder(mCurrentJob.getText());
    if (fileId != 0) {
        FileSlot& slot = mFileSlots[fileId];
        const bool load = mCurrentJob.mAction == kFileActionLoad;
        if (!succeeded) {
            // The failed copy is gone: the retry reads the other one, or
            // finds none and marks the slot loaded.
            if (load && !slot.loaded.load()) addLoadJob(fileId, false);
            if (mCurrentJob.mAction == kFileActionSave) slot.saveFailed.store(true);
        } else {
            if (load) slot.dirty.store(false);
            if (load || mCurrentJob.mAction == kFileActionSave) slot.loaded.store(true);
        }
    }
    mHasJob = false;
}

bool CFileOpsManager::runCurrentJob() {
    switch (mCurrentJob.mAction) {
    case kFileActionLoad:
        return processFileLoad();
    case kFileActionSave:
        return processFileSave();
    default:
        reportJobError("Error while processing file: Incorrect Action.%s");
        return false;
    }
}

bool CFileOpsManager::processNextJob() {
    if (!mDrainRequested.load()) {
        selectNextJob(checkMemoryAndDisk());
        if (!mHasJob) return false;
        bool succeeded = false;
        try {
            succeeded = runCurrentJob();
        } catch (const std::string& text) {
            reportJobError("Exception while processing file: %s", text.c_str());
        } catch (const char* text) {
            reportJobError("Exception while processing file: %s", text ? text : "");
        } catch (const std::exception& e) {
            reportJobError("Exception while processing file: %s", e.what());
        } catch (...) {
            reportJobError("Exception while processing file.%s");
        }
        finishJob(succeeded);
        return true;
    }
    if (!mDrainDone.load()) {
        finishDrain();
        return true;
    }
    // Drained: no job is taken again, and nothing to call again for.
    return false;
}

void CFileOpsManager::finishDrain() {
    deleteDrainGroups();
    if (mFileOpsTask) mFileOpsTask->stopWithHandshake(&mNVDirtyHandshake);
    static const char kDrained[] = "NV RAM has been drained.";
    std::cout << kDrained << std::endl;
    if (mResourceMgr) mResourceMgr->postStatusMessage(2, kDrained, 32767, 0);
    // Last: whoever waits for the drain sees it only once it was said.
    mDrainDone.store(true);
}

// ---- file jobs ----

void CFileOpsManager::setCurrentJob(const CFileOpsJob& job) {
    mCurrentJob.copyFrom(job);
    mHasJob = true;
}

uint16_t CFileOpsManager::fileRegisterNumber(uint32_t number) {
    return number < kRegCount || number == kRegNone ? uint16_t(number) : uint16_t(999);
}

namespace {

// Kinds streamed whole by one message, save and load alike. The source
// memories of keyers and backgrounds only as NV copies: their user files,
// the user transitions and the remote aux assignments are walked over
// their owners (isWalkedKind); macros are text files (processMacroSave).
bool isStreamedKind(uint32_t kind, uint32_t fileId) {
    switch (kind) {
    case kKindSystemConfig: case kKindUserProfile: case kKindEmem: case kKindSuiteProfile: case kKindRmem:
    case kKindExtDevEventList: case kKindPersistentNodes: case kKindSSInSrcMem: case kKindPanelProfile:
    case kKindCueMem: case kKindSourceRules: case kKindEdpm: case kKindCacheMgr:
        return true;
    case kKindKeyerSrcMem: case kKindBkgdSrcMem:
        return fileId != 0;
    default:
        return false;
    }
}

// The loads that read a register of the file register.
bool loadsRegister(uint32_t kind) {
    return kind == kKindEmem || kind == kKindRmem || kind == kKindCueMem || kind == kKindEdpm;
}

}  // namespace

void CFileOpsManager::setFileRegisterTarget() const {
    gRegisterTarget.set(fileRegisterNumber(mCurrentJob.getNumber()), 0, 0);
}

int16_t CFileOpsManager::ownerSurface(uint16_t fileId) {
    // The second suite's profile goes by its own identifier: a surface
    // names a suite only with multiple suites on, so surface 4 would reach
    // the first suite's profile, which takes any profile's file.
    if (fileId == 6274 || fileId == 4056) return 4;
    if (fileId == 6273) return 2;
    return -1;
}

void CFileOpsManager::buildStreamMessage(CFrameMsg& msg, bool save, CNVXmlNodeRef* root) const {
    const uint32_t kind = mCurrentJob.mFileKind;
    const uint32_t fileId = mCurrentJob.getFileId();
    const bool user = fileId == 0;
    if (kind == kKindEdpm) {
        msg.mOpType = save ? (user ? 30 : 32) : (user ? 31 : 33);
    } else {
        msg.mOpType = save ? (user ? 14 : 12) : (user ? 15 : 13);
    }
    msg.mTargetDID = CDeviceID(mCurrentJob.getTarget());
    msg.mArg[0] = mCurrentJob.getMessageQualifier();
    msg.mArgType = kMsgArgTypeRequest;
    msg.mXmlElement = root;
    // The owner is known by its device identifier only.
    msg.mResolveTarget = 1;
    int16_t surface = user ? int16_t(-1) : ownerSurface(uint16_t(fileId));
    // A suite profile's job names its suite's profile itself (a surface
    // would reach the first suite's); the source rules and event lists go
    // by the requesting surface.
    if (user && (kind == kKindSourceRules || kind == kKindExtDevEventList))
        surface = int16_t(mCurrentJob.getSurface());
    if (surface >= 0) {
        msg.mCPID = surface;
        msg.mLogicalSenderDID = CDeviceID();
    } else {
        msg.mRouteLocal = 1;
    }
}

bool CFileOpsManager::processFileSave() {
    if (!mHasJob) return false;
    setUserFileFlag(mCurrentJob.getFileId());
    if (isWalkedKind()) return walkFile(true);
    if (mCurrentJob.mFileKind == kKindMacro) return processMacroSave();
    if (isStreamedKind(mCurrentJob.mFileKind, mCurrentJob.getFileId())) return streamDataForSave();
    std::cout << "ERROR: CFileOpsManager::processFileSave()  VFile filetype not supported" << std::endl;
    // Done all the same: the slot is not tried again.
    return true;
}

bool CFileOpsManager::processFileLoad() {
    if (!mHasJob) return false;
    setUserFileFlag(mCurrentJob.getFileId());
    const uint32_t kind = mCurrentJob.mFileKind;
    if (isWalkedKind()) return walkFile(false);
    if (kind == kKindMacro) return processMacroLoad();
    if (!isStreamedKind(kind, mCurrentJob.getFileId())) {
        std::cout << "Error: CFileOpsManager::processFileLoad called unsupported file type = " << kind << std::endl;
        return false;
    }
    if (loadsRegister(kind)) setFileRegisterTarget();
    const bool loaded = streamDataForLoad();
    if (kind == kKindSystemConfig) {
        if (mCurrentJob.getFileId() != 0) {
            // The switcher runs with or without its stored configuration.
            runSwitcher();
        } else if (loaded) {
            ReconfigureFrameAfterSysConfigLoad();
        }
    }
    return loaded;
}

bool CFileOpsManager::streamDataForSave() {
    if (!mHasJob) return false;
    setFileRegisterTarget();
    CNVFile file(int(mCurrentJob.mFileKind));
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) return false;
    CFrameMsg msg;
    buildStreamMessage(msg, true, &root);
    const std::string& path = mCurrentJob.getText();
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess) {
        std::cout << "Error CFileOpsManager::streamDataForSave IOC error = " << result << "; path = " << path
                  << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        std::cout << "Error CFileOpsManager::streamDataForSave data streaming error, DeviceID = " << std::hex
                  << mCurrentJob.getTarget() << std::dec << std::endl;
        return false;
    }
    // Streamed but not written: the older copy stays where it is.
    if ((checkMemoryAndDisk() & kSavePermitted) == 0) return false;
    if (!nvSaveXmlDocument(path.c_str())) return false;
    // The replaced copy was kept aside only while the new one was written.
    const uint32_t fileId = mCurrentJob.getFileId();
    if (fileId != 0 && fileId <= kLastFileId && !mFileSlots[fileId].tempName.empty())
        DeleteFileA(mFileSlots[fileId].tempName.c_str());
    return true;
}

bool CFileOpsManager::streamDataForLoad() {
    if (!mHasJob) return false;
    const std::string& path = mCurrentJob.getText();
    CNVFile file(path.c_str());
    CNVXmlNodeRef root = file.getRoot();
    // Missing, unreadable or of another kind: the caller moves it aside.
    if (root.isNull()) return false;
    CFrameMsg msg;
    buildStreamMessage(msg, false, &root);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    // The resource manager's start waits for the nodes, loaded or not.
    if (mCurrentJob.mFileKind == kKindPersistentNodes && mResourceMgr) mResourceMgr->releaseConnectionSemaphore();
    if (result != kIOCSuccess) {
        std::cout << "Error CFileOpsManager::streamDataForLoad IOC error = " << result << "; path = " << path
                  << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        std::cout << "Error CFileOpsManager::streamDataForLoad data streaming error, path = " << path << std::endl;
        return false;
    }
    return true;
}
