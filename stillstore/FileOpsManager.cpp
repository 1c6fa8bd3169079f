#include "stillstore/FileOpsManager.h"

#include <exception>
#include <iomanip>
#include <iostream>

#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/ReportFacility.h"
#include "nv/ListItems.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/fileapi.h"

namespace {

constexpr uint32_t kFileKindEmem = 2;
constexpr uint32_t kFileKindEdpm = 17;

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

CNVDirtyTask::CNVDirtyTask(CFileOpsManager* manager)
    : CTask(kTaskNames[kTaskNVDirty], -11, 0, kThreadStackSize, 5000, 5000, 5000), mManager(manager) {}

CNVDirtyTask::~CNVDirtyTask() { killAndWait(); }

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

bool CFileOpsManager::startFileOpsTask() {
    if (!mFileOpsTask) return false;
    if (mFileOpsStarted.exchange(true)) return true;
    mFileOpsHandshake.mDone = false;
    mFileOpsHandshake.mEvent.reset();
    mFileOpsTask->startWithHandshake(&mFileOpsHandshake);
    return mFileOpsHandshake.mEvent.wait(mFileOpsHandshake.mTimeout);
}

bool CFileOpsManager::stopTasks() {
    bool ended = true;
    if (mFileOpsTask && mFileOpsTask->isRunning()) {
        mFileOpsTask->requestExit();
        ended = mFileOpsTask->joinOrReport(mFileOpsTask->getStopTimeout()) && ended;
    }
    if (mNVDirtyTask && mNVDirtyTask->isRunning()) {
        mNVDirtyTask->kill();
        ended = mNVDirtyTask->joinOrReport(mNVDirtyTask->getStopTimeout()) && ended;
    }
    return ended;
}

uint32_t CFileOpsManager::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFileOpsManager::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint32_t CFileOpsManager::abortFileKind(uint32_t fileKind, uint32_t suite) {
    mLastAbort.store((suite << 24) | (fileKind & 0xFFFFFFu));
    mAbortCount.fetch_add(1);
    return 0;
}

uint32_t CFileOpsManager::request(uint32_t number) {
    if (number < 1 || number > 5) return 1;
    mRequests[number].fetch_add(1);
    if (number == 3) return mNVLoadDone.load() ? 2 : 1;
    return 1;
}

void CFileOpsManager::runSwitcher() {
    mNVLoadDone.store(true);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 125;
    msg.mSenderDID = mDID;
    // Addressed to the resource manager itself, which every position sees.
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess)
        std::cout << "FATAL ERROR:CFileOpsManager::runSwitcher() deliver() failed with result " << result << std::endl;
}

bool FileOpsTask::start(CFileOpsManager* manager) {
    if (!manager) {
        std::cout << "ERROR:FileOpsTask failed to start" << std::endl;
        return false;
    }
    manager->runSwitcher();
    if (CFileOpsOwner* resourceMgr = manager->getResourceMgr()) resourceMgr->releaseConnectionSemaphore();
    if (!manager->startFileOpsTask()) {
        std::cout << "ERROR:FileOpsTask failed to start" << std::endl;
        return false;
    }
    return true;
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
    const std::string path = selectLoadCopy(fileId);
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
    const bool loadsPermitted = (status & kLoadPermitted) != 0;
    if (!mSwitcherFullyOperational.get()) {
        // The start-up load: NV load jobs in their order. Its end and the
        // switcher's start come with the start-up state.
        if (loadsPermitted) takeFront(mNVLoadJobs);
        return;
    }
    bool empty;
    {
        CListGuard guard(mJobs);
        empty = mJobs.isEmpty();
    }
    if (empty) {
        if (!mNonVolatileSavesEnabled.get()) {
            if (loadsPermitted) takeFront(mNVLoadJobs);
            return;
        }
        if (!queueNextDirtySave(status)) return;
    }
    if (frontPermittedJob(status)) takeFront(mJobs);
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
    case kFileActionSave: {
        const bool saved = processFileSave();
        // The replaced copy was kept aside only while the new one was
        // written.
        const uint32_t fileId = mCurrentJob.getFileId();
        if (saved && fileId != 0 && fileId <= kLastFileId && !mFileSlots[fileId].tempName.empty())
            DeleteFileA(mFileSlots[fileId].tempName.c_str());
        return saved;
    }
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

bool CFileOpsManager::processFileSave() {
    if (!mHasJob) return false;
    if (mCurrentJob.mFileKind == kFileKindEmem || mCurrentJob.mFileKind == kFileKindEdpm) return streamRegisterFile(true);
    std::cout << "ERROR: CFileOpsManager::processFileSave() file kind " << mCurrentJob.mFileKind
              << " jobs are not built yet" << std::endl;
    return false;
}

bool CFileOpsManager::processFileLoad() {
    if (!mHasJob) return false;
    if (mCurrentJob.mFileKind == kFileKindEmem || mCurrentJob.mFileKind == kFileKindEdpm) return streamRegisterFile(false);
    std::cout << "Error: CFileOpsManager::processFileLoad file kind " << mCurrentJob.mFileKind
              << " jobs are not built yet" << std::endl;
    return false;
}

bool CFileOpsManager::streamRegisterFile(bool save) {
    const char* const what = save ? "streamDataForSave" : "streamDataForLoad";
    const uint16_t reg = fileRegisterNumber(mCurrentJob.getNumber());
    if (reg == kRegNone) {
        std::cout << "Error CFileOpsManager::" << what << " no file of register 1023" << std::endl;
        return false;
    }
    const bool edpm = mCurrentJob.mFileKind == kFileKindEdpm;
    // The job's target names the suite's master (the suite in bit 23).
    const uint32_t target = mCurrentJob.getTarget();
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(target >> 23 & 1);
    if (master == nullptr) {
        std::cout << "Error CFileOpsManager::" << what << " no master E-MEM for DeviceID = " << std::hex << target
                  << std::dec << std::endl;
        return false;
    }
    // The file register and the load mode belong to this job until it ends.
    gRegisterTarget.set(reg, 0, 0);
    gNVLoadMode = mCurrentJob.getFileId() == 0 ? 1 : 0;
    const std::string& path = mCurrentJob.getText();
    // The master's save and load are called directly; they wait for the
    // streaming messages (operations 12 to 15 and 30 to 33) of the master's
    // message handling.
    if (save) {
        CNVFile file(int(mCurrentJob.mFileKind));
        const CNVXmlNodeRef root = file.getRoot();
        if (root.isNull()) return false;
        const bool streamed = edpm ? master->saveEdpmFile(root) : master->saveEMemFile(root);
        if (!streamed) {
            std::cout << "Error CFileOpsManager::streamDataForSave data streaming error, DeviceID = " << std::hex
                      << target << std::dec << std::endl;
            return false;
        }
        return nvSaveXmlDocument(path.c_str());
    }
    CNVFile file(path.c_str());
    const CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) return false;
    const bool streamed = edpm ? master->loadEdpmFile(root) : master->loadEMemFile(root);
    if (!streamed) {
        std::cout << "Error CFileOpsManager::streamDataForLoad data streaming error, path = " << path << std::endl;
        return false;
    }
    return true;
}
