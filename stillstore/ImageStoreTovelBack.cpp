/*
 * Runs a small state machine over one mode value: each backup or restore event starts or ends an
 * operation, and the start and stop methods write the mode, output 1's status and the input's
 * orders. The constructor enters three parameters in the pair's registry and the destructor takes
 * them out again, so that registry must outlive the recorder. Messages enter through processMsg,
 * which answers lookups from the same registry and passes events on to enjoyEvent.
 */
#include "stillstore/ImageStoreTovelBack.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/FrFeatureImageStoreInput.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

CImageStoreTovelBack::CImageStoreTovelBack(const CDeviceID& did, const CFrameID& fid,
                                           CFrFeatureImageStoreOutput& output1, CFrFeatureImageStoreOutput& output2,
                                           CFrFeatureImageStoreInput& input, ObjMap* registry)
    : CFrFeatureXmlContainer(did, fid, "IMAGESTORE_TOVELBACK", ""),
      mOwnerMap(registry),
      mOutput1(output1),
      mOutput2(output2),
      mInput(input),
      mMode(kPIDSSTovelBackMode, true, kModeOff, kModeOff, kModeBackingUp),
      mBackupAuto(kPIDSSTovelBackBackupAuto, true, false),
      mRestoreAuto(kPIDSSTovelBackRestoreAuto, true, false) {
    mName = "CImageStoreTovelBack";
    (void)mOutput2;
    // Without a registry the parameters still work as members but are entered nowhere. The
    // destructor makes the same test, so it takes out only what was entered.
    if (!mOwnerMap) return;
    mOwnerMap->registerObj(mDID, &mMode, this);
    mOwnerMap->registerObj(mDID, &mBackupAuto, this);
    mOwnerMap->registerObj(mDID, &mRestoreAuto, this);
}

// The body runs before the members are destroyed, so the registry drops its entries while the
// parameters behind them still exist.
CImageStoreTovelBack::~CImageStoreTovelBack() {
    if (!mOwnerMap) return;
    for (uint16_t pid : {kPIDSSTovelBackMode, kPIDSSTovelBackBackupAuto, kPIDSSTovelBackRestoreAuto})
        mOwnerMap->unregisterObj(pid, mDID);
}

// The fallback is the inherited map. The constructor puts nothing into it, so lookups there do not
// find the three parameters through this class.
ObjMap& CImageStoreTovelBack::getObjMap() { return mOwnerMap ? *mOwnerMap : mObjMap; }

uint32_t CImageStoreTovelBack::processMsg(CFrameMsg& msg) {
    ObjMap& registry = getObjMap();
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        // The parameters refuse a panel's set themselves (read-only).
        if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
        CAppObj* object = registry.find(msg.mSetData->mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        const SetOperation operation = findSetOperation(msg.mSetData->mSetCommand);
        // The missing object is tested first, so a set with both an unknown PID and an unknown
        // command answers kIOCParamPIDNotInFeature.
        if (!object) return kIOCParamPIDNotInFeature;
        if (!operation) return kIOCFail;
        (object->*operation)(msg.mSetData);
        // Success means that the operation was called, not that the value changed.
        return kIOCSuccess;
    }
    case kIOCOpTypeSetList:
        if (msg.mDataType != kMsgDataListData || !msg.mListData) return kIOCFail;
        return registry.processListMessage(msg.mListData) == 0 ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = registry.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // Only the low 16 bits of the first argument count: 0x12345 looks for list 0x2345.
        msg.mResultList = registry.findList(int32_t(msg.mArg[0] & 0xFFFFu), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                            uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = registry.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeEvent:
        // A missing payload shows only in mHandlerStatus; the result code is success either way.
        if (msg.mDataType == kMsgDataEventData && msg.mEventData)
            enjoyEvent(msg.mEventData);
        else
            msg.mHandlerStatus = 1;
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// The present mode decides between start and stop. While a restore runs, 1292 still goes to
// startBackup, because only kModeBackingUp leads to the stop.
void CImageStoreTovelBack::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    switch (eventData->mEventID) {
    case kEventBackup:
        if (mMode.get() == kModeBackingUp)
            stopBackup();
        else
            startBackup();
        return;
    case kEventRestore:
        if (mMode.get() == kModeRestoring)
            stopRestore();
        else
            startRestore();
        return;
    case kEventBackupAuto:
    case kEventRestoreAuto: {
        // A bool's own write does not count: count it, so panels see it.
        CParamBool& flag = eventData->mEventID == kEventBackupAuto ? mBackupAuto : mRestoreAuto;
        flag.set(!flag.get());
        flag.countChange();
        return;
    }
    default:
        return;
    }
}

// Either start keeps the status output 1 has now: after the other
// operation, the one that operation set.
void CImageStoreTovelBack::startBackup() {
    // Has to be read before setOutputStatus replaces it. Ending a backup does not put it back; it
    // stays readable through getSavedStatus until the next start.
    mSavedStatus = uint16_t(mOutput1.getOutputStatus().get());
    mMode.set(kModeBackingUp);
    setOutputStatus(uint16_t(CFrFeatureImageStoreOutput::kStatusE2E));
    mInput.requestClearAndRecord();
}

// Output 1 stays as the backup left it.
void CImageStoreTovelBack::stopBackup() {
    // Stop goes ahead of the store, and the mode turns to off only after both calls have returned.
    tellInput(CFrFeatureImageStoreInput::kEventStop);
    tellInput(CFrFeatureImageStoreInput::kEventStoreAs);
    mMode.set(kModeOff);
}

// Example: output 1 has status 0 and a backup sets it to 1. A restore started from there saves 1
// and sets 2, and ending the restore gives back 1, not 0.
void CImageStoreTovelBack::startRestore() {
    mSavedStatus = uint16_t(mOutput1.getOutputStatus().get());
    mMode.set(kModeRestoring);
    setOutputStatus(uint16_t(CFrFeatureImageStoreOutput::kStatusArchive));
}

void CImageStoreTovelBack::stopRestore() {
    mMode.set(kModeOff);
    setOutputStatus(mSavedStatus);
}

// The set is addressed to output 1's own identifier and lives only for this call.
void CImageStoreTovelBack::setOutputStatus(uint16_t status) {
    CPISetData set(kPIDStillStoreOutputStatus, mOutput1.getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt16(status);
    mOutput1.applyOwnSet(set);
}

// The event is a local, so the pointer is valid only until enjoyEvent returns.
void CImageStoreTovelBack::tellInput(uint16_t eventID) {
    CpiEventData event(eventID, mInput.getDID());
    mInput.enjoyEvent(&event);
}
