// The background saves' side of the file operations manager: every NVDirty
// cycle asks the stored objects whether they changed since they were last
// asked and marks the changed NV files dirty; the FileOps task then writes
// them one per step (queueNextDirtySave). Also the cancelling of queued
// panel jobs of an aborted file kind.
#include <iostream>
#include <set>

#include "api/cpi/PIDs.h"
#include "emem/MEGroup.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "platform/fileapi.h"
#include "stillstore/FileKinds.h"
#include "stillstore/FileOpsManager.h"

using namespace filekind;

namespace {

constexpr uint32_t kWorkingBuffer = 1001;
constexpr uint16_t kSystemConfigId = 4060;
constexpr uint16_t kNodesId = 6281;
constexpr uint16_t kRemAuxId = 4062;
constexpr uint32_t kRemAuxPanels = 40;
// The aux buses' source memories answer custom action 120, the still-store
// inputs' custom action 10.
constexpr int16_t kAuxChangedAction = 120;
constexpr int16_t kStillStoreInputChangedAction = 10;

bool isRegisterKind(uint32_t kind) {
    return kind == kKindEmem || kind == kKindRmem || kind == kKindCueMem || kind == kKindEdpm;
}

// The suite whose master owns the external DPM's registers: that of the
// external DPM's group, none without one; the first without a resource
// manager, as the master takes it.
int edpmSuite() {
    const ResourceMgr* resources = ResourceMgr::instance();
    if (resources == nullptr) return 0;
    const CMEGroup* group = resources->getEDPMMEGroup();
    return group != nullptr ? group->getSuite() : -1;
}

// The progress group of a cancelled kind; -1 for a kind without counters.
int progressGroupOf(uint32_t kind) {
    switch (kind) {
    case kKindEmem: return CFileOpsManager::kGroupEMem;
    case kKindEdpm: return CFileOpsManager::kGroupEdpm;
    case kKindRmem: return CFileOpsManager::kGroupRMem;
    case kKindCueMem: return CFileOpsManager::kGroupCue;
    case kKindMacro: return CFileOpsManager::kGroupMacro;
    default: return -1;
    }
}

void deleteIfExists(const std::string& path) {
    if (!path.empty() && CFileOpsManager::fileExists(path)) DeleteFileA(path.c_str());
}

}  // namespace

bool CFileOpsManager::askChanged(const ChangeQuestion& question) {
    CFrameMsg msg;
    msg.mOpType = question.opType;
    msg.mCustomAction = question.customAction;
    msg.mTargetDID = question.target;
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    if (question.surface >= 0) {
        msg.mCPID = question.surface;
        msg.mLogicalSenderDID = CDeviceID();
    } else {
        msg.mRouteLocal = 1;
    }
    msg.mArg[1] = question.number;
    msg.mArgType = kMsgArgTypeRequest;
    // A fresh message with the answer cleared for every question: an owner
    // that leaves it, or a delivery that fails, is no change rather than
    // the last owner's answer.
    msg.mArg[0] = 0;
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    return result == kIOCSuccess && msg.mArg[0] != 0;
}

bool CFileOpsManager::pollOwnerChanged(uint16_t fileId, uint32_t opType) {
    if (fileId == 0 || fileId > kLastFileId) return false;
    FileSlot& slot = mFileSlots[fileId];
    // All-ones names no device: a question to it could reach owners that
    // would give their change away to the wrong slot.
    if (slot.owner == 0 || slot.owner == 0xFFFFFFFFu || !slot.hasCopies) return false;
    // As the slot's file is streamed: both suites' source rules share one
    // identifier, so each is asked as from its suite's surface.
    if (askChanged({CDeviceID(slot.owner), opType, 0, ownerSurface(fileId), slot.number})) setDirtyFile(fileId);
    return slot.dirty.load();
}

bool CFileOpsManager::pollOwnerAction(uint16_t fileId, int16_t customAction) {
    FileSlot& slot = mFileSlots[fileId];
    if (slot.owner == 0 || slot.owner == 0xFFFFFFFFu) return false;
    if (askChanged({CDeviceID(slot.owner), kIOCOpTypeOpActionCustom, customAction, ownerSurface(fileId), 0}))
        setDirtyFile(fileId);
    return slot.dirty.load();
}

void CFileOpsManager::setDirtyFile(int fileId) {
    if (fileId < 0 || fileId > kLastFileId) {
        std::cout << "Error CFileOpsManager::setDirtyFile. id = " << fileId << std::endl;
        return;
    }
    FileSlot& slot = mFileSlots[fileId];
    bool suite2 = false;
    uint32_t number = 0;
    // The working buffer is saved whatever its empty bit says, as the
    // master saves it: its stored copies are the state a restart resumes.
    if (isRegisterKind(slot.fileKind) && getFileIdRegister(uint16_t(fileId), suite2, number) &&
        number != kWorkingBuffer && isRegisterEmpty(uint16_t(fileId), number)) {
        // An emptied register leaves no NV file to load it back.
        deleteIfExists(slot.firstCopy);
        deleteIfExists(slot.secondCopy);
        slot.dirty.store(false);
        return;
    }
    slot.dirty.store(true);
}

bool CFileOpsManager::fileQueuesEmpty() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 2;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = mDID;
    msg.mRouteLocal = 1;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = 0;
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess) {
        std::cout << "ERROR:CFileOpsManager::updateNVFlags deliver() failed with result " << result << std::endl;
        return false;
    }
    return msg.mArg[0] != 0;
}

void CFileOpsManager::updateNVFlags(bool lastPass) {
    bool any = false;
    // A failed save's change is no longer the owner's to answer.
    for (uint16_t id = 1; id <= kLastFileId; ++id)
        if (mFileSlots[id].saveFailed.exchange(false)) {
            setDirtyFile(id);
            any = true;
        }
    // A panel's request still waiting in a hub comes first: no owner is
    // asked in this cycle.
    if (lastPass || fileQueuesEmpty()) any = pollOwners(lastPass) || any;
    if (any && mFileOpsTask) mFileOpsTask->wake();
}

bool CFileOpsManager::pollOwners(bool lastPass) {
    bool any = false;
    const auto range = [&](uint16_t first, uint16_t last, uint32_t opType) {
        for (uint32_t id = first; id <= last; ++id) any = pollOwnerChanged(uint16_t(id), opType) || any;
    };
    // The E-DPM registers of the suite that owns the external DPM only.
    const int dpmSuite = edpmSuite();
    range(1, 1000, kIOCOpTypeNVDirtyQuery);
    if (dpmSuite == 0) range(2001, 3000, 11);
    range(1001, 2000, kIOCOpTypeNVDirtyQuery);
    if (dpmSuite == 1) range(3001, 4000, 11);
    range(6273, 6274, kIOCOpTypeNVDirtyQuery);
    range(6275, 6276, kIOCOpTypeNVDirtyQuery);
    range(4052, 4052, kIOCOpTypeNVDirtyQuery);
    range(4054, 4054, kIOCOpTypeNVDirtyQuery);
    range(4063, 4262, kIOCOpTypeNVDirtyQuery);
    range(4263, 6262, kIOCOpTypeNVDirtyQuery);
    range(4001, 4050, kIOCOpTypeNVDirtyQuery);
    any = pollSystemConfig() || any;
    range(6269, 6272, kIOCOpTypeNVDirtyQuery);
    // Not the user profiles (6277 to 6280): a panel saves and loads them on
    // request, and a background save would replace what a user saved.
    any = pollUserTransitions(lastPass) || any;
    range(6263, 6264, kIOCOpTypeNVDirtyQuery);
    any = pollOwnerAction(4051, kAuxChangedAction) || any;
    any = pollOwnerAction(4056, kAuxChangedAction) || any;
    // A panel's change counts only for a panel the configuration places on
    // a control surface.
    for (uint32_t panel = 0; panel < kRemAuxPanels; ++panel) {
        const CDeviceID did((uint32_t(kDIDRemAuxPnl) << 24) | (panel << 4));
        if (askChanged({did, kIOCOpTypeNVDirtyQuery, 0, -1, 0}) && remAuxSurfaceKnown(panel)) setDirtyFile(kRemAuxId);
    }
    any = mFileSlots[kRemAuxId].dirty.load() || any;
    for (uint16_t id = 4057; id <= 4059; ++id) any = pollOwnerAction(id, kStillStoreInputChangedAction) || any;
    return any;
}

bool CFileOpsManager::remAuxSurfaceKnown(uint32_t panel) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDCtrlSurfaceNumber;
    msg.mTargetDID = CDeviceID(kDIDExternalIF, 7, panel);
    msg.mSenderDID = mDID;
    msg.mRouteLocal = 1;
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    return result == kIOCSuccess && msg.mResultParam != nullptr;
}

bool CFileOpsManager::pollSystemConfig() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVDirtyQuery;
    msg.mTargetDID = CDeviceID(mFileSlots[kSystemConfigId].owner);
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = 0;
    msg.mArg[1] = 0;
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result == kIOCSuccess) {
        if (msg.mArg[0] != 0 || ++mQuietConfigQueries >= kQuietQueriesPerSave) {
            setDirtyFile(kSystemConfigId);
            mQuietConfigQueries = 0;
        }
        if (msg.mArg[1] != 0) setDirtyFile(kNodesId);
    }
    return mFileSlots[kSystemConfigId].dirty.load() || mFileSlots[kNodesId].dirty.load();
}

uint32_t CFileOpsManager::cancelUserJobs(uint32_t fileKind, uint32_t suite) {
    uint32_t removed = 0;
    std::set<int16_t> surfaces;
    {
        CListGuard guard(mJobs);
        for (CListItem* item = mJobs.first(); item;) {
            CListItem* next = mJobs.next(item);
            auto* job = dynamic_cast<CFileOpsJob*>(item);
            // The operator's jobs only: an NV save of that kind is no
            // request of the aborting suite's panels.
            if (job && job->mFileKind == fileKind && job->getFirstQualifier() == suite && job->getFileId() == 0) {
                surfaces.insert(int16_t(job->getSurface()));
                mJobs.remove(item->getKey());
                ++removed;
            }
            item = next;
        }
    }
    // The group's count of every surface that lost jobs starts again with
    // its next request.
    const int group = progressGroupOf(fileKind);
    if (group >= 0)
        for (int16_t surface : surfaces)
            if (surface >= 0) mProgress.set(group, surface, 0, 0);
    return removed;
}
