/*
 * Builds the router link's settings, publishes the two addresses in the registry, and saves and
 * loads everything as XML. The addresses share one parameter ID, so their separate device
 * identifiers keep the registry entries apart, and the destructor withdraws them by the same
 * pairs.
 */
#include "config/RouterDevice.h"

#include <new>

#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVParamXml.h"

CRouterDevice::CRouterDevice(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "RouterIF", ""),
      mProtocol(kPIDRouterIfProtocol, false, kVendric, kVendric, kRouterProtocol5),
      mRouterIfOn(kPIDPeripheralSetupRouterIfOn, false, false),
      mHostParams(did, &registry),
      mPrimary(kPIDRouterTypeRouterIPAddress, false, ""),
      mSecondary(kPIDRouterTypeRouterIPAddress, false, "", "RouterTypeRouterIPAddressSec"),
      mRegistry(registry) {
    mName = "CRouterDevice";
    // The registry receives pointers to members of this object, so each entry added here needs its
    // counterpart in the destructor.
    mRegistry.registerObj(primaryAddressID(), &mPrimary, this);
    mRegistry.registerObj(secondaryAddressID(), &mSecondary, this);
    mMutex.reset(new (std::nothrow) CMutex(false, frfeature::mutexName("Router", mDID).c_str()));
}

CRouterDevice::~CRouterDevice() {
    mRegistry.unregisterObj(kPIDRouterTypeRouterIPAddress, primaryAddressID());
    mRegistry.unregisterObj(kPIDRouterTypeRouterIPAddress, secondaryAddressID());
}

void CRouterDevice::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mProtocol);
    writeBoolParamXML(element, mRouterIfOn);
    saveParamNode(element, mPrimary);
    saveParamNode(element, mSecondary);
    xmlBeginObject(element, mHostParams);
}

// Mirrors writeXml call for call: a setting saved with saveParamNode is loaded with loadParamNode.
// A new setting belongs in both methods.
void CRouterDevice::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mProtocol);
    readBoolParamXML(element, mRouterIfOn);
    loadParamNode(element, mPrimary);
    loadParamNode(element, mSecondary);
    xmlFindObject(element, mHostParams);
}
