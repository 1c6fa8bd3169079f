/*
 * Holds one network address parameter, with 1 as both default and lowest value, and passes it to
 * the XML helpers.
 */
#include "config/HostParams.h"

#include <new>

#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "frame/runtime/SyncObjects.h"

CHostParams::CHostParams(const CDeviceID& did, ObjMap*)
    : CFrFeatureXmlBase(did, "HostParams", "1"),
      mHostIpAddressLocal(kPIDHostIpAddressLocal, false, 1, 1, 4294967295u) {
    mName = "CHostParams";
    mMutex.reset(new (std::nothrow) CMutex(false, frfeature::mutexName("HostParams", mDID).c_str()));
}

// Defined here because the header only forward-declares CMutex, and unique_ptr needs the complete
// type to delete it.
CHostParams::~CHostParams() { mMutex.reset(); }

void CHostParams::writeXml(CNVXmlNodeRef element) { writeUInt32ParamXML(element, mHostIpAddressLocal); }

void CHostParams::readXml(CNVXmlNodeRef element) { readUInt32ParamXML(element, mHostIpAddressLocal); }
