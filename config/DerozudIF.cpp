/*
 * Holds the connection settings of one machine or of the whole system, and lets them be changed by
 * parameter identifier, saved and loaded. The constructor decides once whether the object appears
 * in a registry, and the destructor relies on the same pointer. setAbs and setToFactoryDefault
 * pick the parameter from the request's mPID and pass the request on to it. Changes to the channel
 * name made through them are serialized by the object's mutex.
 */
#include "config/DerozudIF.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"

namespace {

uint16_t machineOf(const CDeviceID& did) {
    const uint32_t value = did.getIDValue();
    // The machine number is the eight bits above the lowest four: low bits 0x050 give machine 5.
    // The "none" identifier and those of another kind give 0.
    return value != kDIDNoneValue && (value >> 24) == kDIDMachine ? uint16_t((value >> 4) & 0xFFu) : 0;
}

}  // namespace

CDerozudIF::CDerozudIF(const CDeviceID& did, ObjMap* registry)
    : CFrFeatureXmlBase(did, "DerozudIF", ""),
      mMachine(machineOf(did)),
      mOwnRegistry(did.getIDValue() == kDIDNoneValue ? nullptr : registry),
      mMutex(false, frfeature::mutexName("Omni", did).c_str()),
      mDeviceIPAddress(kPIDDerozudDeviceIPAddress, false, 0u, 0u, 0xFFFFFFFFu),
      mChannelName(kPIDDerozudDeviceChannelName, false, ""),
      mDeviceStatus(kPIDDeviceStatus, false, 0, 0, 0xFFFF),
      mExtDevEnable(kPIDExtDevEnable, false, true),
      mControlDelay(kPIDDveControlDelay, false, 0, 0, 60) {
    mName = "CDerozudIF";
    // Null for the "none" identifier as well as when no registry was passed; either way nothing is
    // registered and the destructor has nothing to remove.
    if (!mOwnRegistry) return;
    mOwnRegistry->registerFeatureObj(mDID, &mExtDevEnable, this);
    mOwnRegistry->registerFeatureObj(mDID, &mDeviceIPAddress, this);
    mOwnRegistry->registerFeatureObj(mDID, &mChannelName, this);
    // The delay is entered with registerObj, the three above with registerFeatureObj, and only
    // those three are handled by setAbs and setToFactoryDefault. The device status is not
    // registered.
    mOwnRegistry->registerObj(mDID, &mControlDelay, this);
}

CDerozudIF::~CDerozudIF() {
    if (mOwnRegistry)
        for (uint16_t pid : {kPIDExtDevEnable, kPIDDerozudDeviceIPAddress, kPIDDerozudDeviceChannelName,
                             kPIDDveControlDelay})
            mOwnRegistry->unregisterObj(pid, mDID);
}

uint16_t CDerozudIF::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->mPID) {
        case kPIDExtDevEnable: return mExtDevEnable.setAbs(setData);
        case kPIDDerozudDeviceIPAddress: return mDeviceIPAddress.setAbs(setData);
        case kPIDDerozudDeviceChannelName: {
            // Held until the return, so a new name and a reset to the default cannot overlap.
            CSyncGuard guard(mMutex, INFINITE);
            return mChannelName.setAbs(setData);
        }
        // A parameter not handled here gives 0, the same answer as a null request; that includes
        // the control delay.
        default: return 0;
    }
}

uint16_t CDerozudIF::setToFactoryDefault(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->mPID) {
        case kPIDExtDevEnable: return mExtDevEnable.setToFactoryDefault(setData);
        case kPIDDerozudDeviceIPAddress: return mDeviceIPAddress.setToFactoryDefault(setData);
        case kPIDDerozudDeviceChannelName: {
            CSyncGuard guard(mMutex, INFINITE);
            return mChannelName.setToFactoryDefault(setData);
        }
        default: return 0;
    }
}

void CDerozudIF::writeXml(CNVXmlNodeRef element) {
    writeUInt32ParamXML(element, mDeviceIPAddress);
    saveParamNode(element, mChannelName);
    writeUInt16ParamXML(element, mControlDelay);
}

void CDerozudIF::readXml(CNVXmlNodeRef element) {
    readUInt32ParamXML(element, mDeviceIPAddress);
    loadParamNode(element, mChannelName);
    readUInt16ParamXML(element, mControlDelay);
}
