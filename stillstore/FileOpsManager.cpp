#include "stillstore/FileOpsManager.h"

#include <iomanip>
#include <iostream>

#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"

CFileOpsManager::CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CFileOpsOwner* resourceMgr)
    : CFrFeatureBase(did, fid), mResourceMgr(resourceMgr) {
    mName = "CFileOpsManager";
}

CFileOpsManager::~CFileOpsManager() = default;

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
    return true;
}

// ---- file jobs ----

namespace {

constexpr uint32_t kFileKindEmem = 2;
constexpr uint32_t kFileKindEdpm = 17;

}  // namespace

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
    const uint16_t reg = fileRegisterNumber(mCurrentJob.mValueB);
    if (reg == kRegNone) {
        std::cout << "Error CFileOpsManager::" << what << " no file of register 1023" << std::endl;
        return false;
    }
    const bool edpm = mCurrentJob.mFileKind == kFileKindEdpm;
    // The job's target names the suite's master (the suite in bit 23).
    const uint32_t target = mCurrentJob.mValueF;
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(target >> 23 & 1);
    if (master == nullptr) {
        std::cout << "Error CFileOpsManager::" << what << " no master E-MEM for DeviceID = " << std::hex << target
                  << std::dec << std::endl;
        return false;
    }
    // The file register and the load mode belong to this job until it ends.
    gRegisterTarget.set(reg, 0, 0);
    gNVLoadMode = mCurrentJob.mValueI == 0 ? 1 : 0;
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
