#include "machinecontrol/cue/LogicalChannels.h"

#include <ctime>

#include "api/cpi/ObjMap.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/cue/StillStoreMachineIface.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"

namespace {

constexpr uint16_t kModeEjected = 16;

}  // namespace

// ---- the disk-recorder channel ----

CLogicalOstrelaChannel::CLogicalOstrelaChannel(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                               ObjMap* objMap, uint16_t machineNumber,
                                               CLogicalSrcMachine* logicalMachine, COstrelaControlEMemLevel* level)
    : CLogicalChannelControl(did, fid, resourceMgr, objMap, machineNumber, logicalMachine), mLevel(level) {
    mClassName = "CLogicalOstrelaChannel";
    if (mObjMap) mObjMap->registerEvent(did.getIDValue(), this);
}

CLogicalOstrelaChannel::~CLogicalOstrelaChannel() {
    if (mObjMap) mObjMap->unregisterEvent(mDID.getIDValue());
}

void CLogicalOstrelaChannel::enjoyEvent(CpiEventData* event) {
    if (handlePanelEvent(event)) return;
    if (mLevel) mLevel->enjoyEvent(event);
}

// ---- the still-store channel ----

CLogicalImageStoreChannel::CLogicalImageStoreChannel(const CDeviceID& did, const CFrameID& fid,
                                                     ResourceMgr* resourceMgr, ObjMap* objMap, uint16_t machineNumber,
                                                     CLogicalSrcMachine* logicalMachine, uint8_t)
    : CLogicalChannelControl(did, fid, resourceMgr, objMap, machineNumber, logicalMachine) {
    mClassName = "CLogicalImageStoreChannel";
    if (mObjMap) mObjMap->registerEvent(did.getIDValue(), this);
}

CLogicalImageStoreChannel::~CLogicalImageStoreChannel() {
    if (mObjMap) mObjMap->unregisterEvent(mDID.getIDValue());
}

void CLogicalImageStoreChannel::enjoyEvent(CpiEventData* event) { handlePanelEvent(event); }

std::string CLogicalImageStoreChannel::getStillName() const {
    std::lock_guard<std::mutex> guard(mStillNameLock);
    return mStillName;
}

CStillStoreMachineIface* CLogicalImageStoreChannel::stillStore(std::shared_ptr<CSourceMachineBase>& hold) const {
    hold = deviceRef();
    return dynamic_cast<CStillStoreMachineIface*>(hold.get());
}

// A device that is not a still-store machine (none is, but a test's or a
// misconfigured one) keeps the base channel's clip handling.
bool CLogicalImageStoreChannel::otherDevice() const {
    std::shared_ptr<CSourceMachineBase> hold;
    return stillStore(hold) == nullptr && hold != nullptr;
}

void CLogicalImageStoreChannel::refreshStill(bool displayedQuery) {
    mRefreshSeconds.store(int64_t(std::time(nullptr)));
    std::shared_ptr<CSourceMachineBase> hold;
    if (CStillStoreMachineIface* still = stillStore(hold)) {
        const std::string name = displayedQuery ? still->getDisplayedStillName() : still->getLoadedStillName();
        {
            std::lock_guard<std::mutex> guard(mStillNameLock);
            mStillName = name;
        }
        mClipCursor = still->getDisplayedStillPosition();
        notify(kNotifyText, 0, 0, &name);
    }
    publishClipPosition();
}

void CLogicalImageStoreChannel::refreshClipList() {
    if (otherDevice()) return CLogicalChannelControl::refreshClipList();
    refreshStill(false);
}

void CLogicalImageStoreChannel::refreshAll(const char* arg) {
    if (otherDevice()) return CLogicalChannelControl::refreshAll(arg);
    refreshStill(true);
}

void CLogicalImageStoreChannel::loadSelected() {
    if (otherDevice()) return CLogicalChannelControl::loadSelected();
    loadClip(getStillName());
}

uint32_t CLogicalImageStoreChannel::getClipCount() {
    std::shared_ptr<CSourceMachineBase> hold;
    if (CStillStoreMachineIface* still = stillStore(hold)) return still->getStillCount();
    return hold ? CLogicalChannelControl::getClipCount() : 0;
}

void CLogicalImageStoreChannel::syncCurrentClip(const std::string& name) {
    if (otherDevice()) return CLogicalChannelControl::syncCurrentClip(name);
    if (mDeviceTransportMode.get() == kModeEjected) return;
    if (mCueData) mCueData->setLoadedClipName(name);
    notify(kNotifyText, 0, 0, &name);
    std::shared_ptr<CSourceMachineBase> hold;
    if (CStillStoreMachineIface* still = stillStore(hold)) {
        mLoadedClipIndex = still->getLoadedStillPosition();
        mClipCursor = still->getDisplayedStillPosition();
    }
    publishClipPosition();
}
