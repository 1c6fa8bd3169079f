/*
 * Keeps the settings of one remote aux slot and ties them to the resource manager, which decides
 * the control surface the slot belongs to. Sets of the surface and of the configured flag come
 * through setAbs(), and both can end in assignRemoteAuxInstance(), which sends a request and
 * stores the surface only when it is granted. Messages bring in the button maps, which
 * getButtonBus() then reads through atomic pointers. Loading a file fills the parameters directly
 * and asks for the loaded surface again.
 */
#include "config/RemAuxDevice.h"

#include <iostream>
#include <new>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "suite/RemAuxButtonToBusPrefs.h"

CRemAuxDevice::CRemAuxDevice(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CPeripheralSetup* setup,
                             uint16_t slot, const uint16_t* loadOptions)
    : CRemAuxDeviceBase(did, fid, "RemAuxIF", std::to_string(slot)),
      mSlot(slot),
      mHostParams(did, &registry),
      mPanelType(kPIDRemAuxPanelType, false, 1, 0, 1),
      mPanelName(kPIDRemAuxPanelName, false, ""),
      mPanelID(kPIDRemAuxPanelID, false, -1, -1, 31),
      mIPAddr(kPIDRemAuxIPAddr, false, ""),
      mDestinationType(kPIDRemDestinationType, false, 0, 0, 1),
      mConfigured(kPIDRemAuxConfigured, false, false),
      mCtrlSurface(kPIDCtrlSurfaceNumber, false, 0, 0, 1),
      mShiftBusPrefsOn(kPIDShiftBusPrefsOn, false, false),
      mPanelOnline(kPIDRemAuxPanelOnline, false, false),
      mLoadOptions(loadOptions),
      mRegistry(registry),
      mSetup(setup) {
    mName = "CRemAuxDevice";
    for (CParam* param : {static_cast<CParam*>(&mPanelType), static_cast<CParam*>(&mPanelName),
                          static_cast<CParam*>(&mPanelID), static_cast<CParam*>(&mDestinationType),
                          static_cast<CParam*>(&mIPAddr), static_cast<CParam*>(&mPanelOnline)})
        mRegistry.registerObj(mDID, param, this);
    // The two parameters registered through registerFeatureObj() are the two that setAbs()
    // handles, because setting them takes more than storing a value.
    mRegistry.registerFeatureObj(mDID, &mConfigured, this);
    mRegistry.registerObj(mDID, &mShiftBusPrefsOn, this);
    mRegistry.registerFeatureObj(mDID, &mCtrlSurface, this);
    mMutex.reset(new (std::nothrow) CMutex(false, frfeature::mutexName("RemAux", mDID).c_str()));
}

CRemAuxDevice::~CRemAuxDevice() {
    // The registry was given the addresses of this object's members, so this list must name every
    // parameter the constructor registers.
    for (uint16_t pid : {kPIDRemAuxPanelType, kPIDRemAuxPanelName, kPIDRemAuxPanelID, kPIDRemDestinationType,
                         kPIDRemAuxIPAddr, kPIDRemAuxPanelOnline, kPIDRemAuxConfigured, kPIDShiftBusPrefsOn,
                         kPIDCtrlSurfaceNumber})
        mRegistry.unregisterObj(pid, mDID);
}

// ---- sets ----

uint16_t CRemAuxDevice::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->getPID()) {
        case kPIDCtrlSurfaceNumber:
            // The value is not stored here: it changes only if the request is granted.
            return uint16_t(assignRemoteAuxInstance(setData->getUInt16()));
        case kPIDRemAuxConfigured:
            return setConfigured(setData);
        default:
            return 0;
    }
}

uint16_t CRemAuxDevice::setConfigured(CPISetData* setData) {
    // Read before the set, because the branch below needs the change from on to off and not just
    // the new value.
    const bool wasConfigured = mConfigured.get();
    const uint16_t result = mConfigured.setAbs(setData);
    // Any change of the flag sends the panel offline; the controllers bring
    // it back when it answers.
    mPanelOnline.set(false);
    if (result != 0) return result;
    // Only switching off a configured slot clears it. Setting the flag on, or off when it was off
    // already, asks for the current surface again.
    if (wasConfigured && !mConfigured.get()) {
        resetPanel();
        return 0;
    }
    return uint16_t(assignRemoteAuxInstance(mCtrlSurface.get()));
}

uint32_t CRemAuxDevice::assignRemoteAuxInstance(uint16_t surface) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionAssignSurface;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = mDID;
    msg.mRouteLocal = 1;
    msg.mArg[0] = surface;
    msg.mArg[1] = panelID(mSlot).getIDValue();
    msg.mArgType = kMsgArgTypeRequest;
    // Stands as the result when there is neither a sender nor a resource manager, so that case
    // takes the failure path below. A sender, when set, is used instead of the manager.
    uint32_t rc = kIOCTargetNotResolved;
    if (mSender) {
        rc = mSender(msg);
    } else if (ResourceMgr* rm = ResourceMgr::instance()) {
        rc = rm->deliver(msg);
    }
    if (rc != kIOCSuccess) {
        std::cout << "CRemAuxDevice::assignRemoteAuxInstance() failed to deliver msg." << std::endl;
        return rc;
    }
    // A refusal (status 1) keeps the surface, without a report.
    if (msg.mHandlerStatus == 0) mCtrlSurface.set(uint16_t(msg.mArg[0]));
    return rc;
}

void CRemAuxDevice::resetPanel() {
    // Type 1 and address -1 are the constructor's values as well, so a cleared slot looks like a
    // new one in these fields. The flag is set directly and not through setConfigured(), which
    // would come back here.
    mPanelType.set(1);
    mConfigured.set(false);
    mPanelOnline.set(false);
    mPanelName.setValueLocked("");
    mPanelID.set(-1);
    mDestinationType.set(0);
    mIPAddr.setValueLocked("");
    // Surface 0 has to be asked for like any other; a refused or failed request leaves the old
    // number in place.
    assignRemoteAuxInstance(0);
}

// ---- messages ----

uint32_t CRemAuxDevice::deliver(CFrameMsg& msg) {
    // No child table is passed: a slot has nothing below it, and processMsg() is its only handler.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemAuxDevice::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeGetParamValue:
            if (msg.mPID == kPIDCtrlSurfaceNumber) {
                msg.mArg[0] = mCtrlSurface.get();
                msg.mArgType = kMsgArgTypeRequest;
                msg.mHandlerStatus = 0;
            } else {
                // Other parameters are refused through the status, while the return value still
                // reports that the message was delivered.
                msg.mHandlerStatus = 1;
            }
            return kIOCSuccess;
        case kIOCOpTypeOpActionCustom:
            // A connect without a map set keeps the maps it had.
            if (msg.mCustomAction != kActionConnectMaps || msg.mCustomDataType != kTypeMapSet || !msg.mCustomData)
                return kIOCOpTypeNotSupported;
            connectMaps(static_cast<const CRemAuxMapSet*>(msg.mCustomData));
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

void CRemAuxDevice::connectMaps(const CRemAuxMapSet* maps) {
    // Only pointers are kept, so the map set must outlive its use here. The release stores pair
    // with the acquire load in getButtonBus(), so a reader that sees a new pointer also sees the
    // contents written before it was stored.
    mMapSet.store(maps, std::memory_order_release);
    mButtonToSource.store(maps->getButtonToSourceMap(), std::memory_order_release);
    mJsoToSource.store(maps->getJsoToSourceMap(), std::memory_order_release);
    for (int b = 0; b < kButtons; ++b) mButtonBus[b].store(maps->getButtonBusMap(b), std::memory_order_release);
}

uint16_t CRemAuxDevice::getButtonBus(uint16_t button) const {
    // Buttons outside the table answer 0, the same as a button without a map.
    if (button >= kButtons) return 0;
    // Before the pool connects, or a map it could not make: no bus.
    const CRemAuxButtonToBusPrefs* map = mButtonBus[button].load(std::memory_order_acquire);
    return map ? uint16_t(map->getAuxBusID()) : 0;
}

// ---- files ----

void CRemAuxDevice::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mConfigured);
    writeUInt16ParamXML(element, mCtrlSurface);
    writeInt16ParamXML(element, mPanelType);
    saveParamNode(element, mPanelName);
    writeInt16ParamXML(element, mPanelID);
    writeUInt16ParamXML(element, mDestinationType);
    saveParamNode(element, mIPAddr);
    xmlBeginObject(element, mHostParams);
}

void CRemAuxDevice::readXml(CNVXmlNodeRef element) {
    // With the keep option set, nothing is read and no surface is asked for, so the slot stays as
    // it was. Without an options word the load goes ahead.
    if (mLoadOptions && (*mLoadOptions & kLoadKeepRemAux)) return;
    readBoolParamXML(element, mConfigured);
    readUInt16ParamXML(element, mCtrlSurface);
    // The resource manager learns the loaded assignment.
    assignRemoteAuxInstance(mCtrlSurface.get());
    readInt16ParamXML(element, mPanelType);
    loadParamNode(element, mPanelName);
    readInt16ParamXML(element, mPanelID);
    readUInt16ParamXML(element, mDestinationType);
    loadParamNode(element, mIPAddr);
    xmlFindObject(element, mHostParams);
}
