/*
 * Each object registers its switches in the object map under its own device ID when built and
 * takes them out when destroyed; in between, the XML calls save and restore the same switches. The
 * map is held by reference and must outlive the object.
 */
#include "suite/SuiteSwitchPrefs.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

CMaskDimPrefs::CMaskDimPrefs(const CDeviceID& did, ObjMap& map)
    : CFrFeatureXmlBase(did, "MaskDimPrefs", ""),
      mMap(map),
      mAllKeysOn(kPIDMaskDimAllKeysOn, false, false),
      mInhibit(kPIDMaskInhibit, false, false) {
    mName = "CMaskDimPrefs";
    mMap.registerObj(did, &mAllKeysOn, this);
    mMap.registerObj(did, &mInhibit, this);
}

CMaskDimPrefs::~CMaskDimPrefs() {
    // The map knows these members by address, so they leave it here, before they are destroyed,
    // under the same device ID they were registered with.
    mMap.unregisterObj(kPIDMaskDimAllKeysOn, getDID());
    mMap.unregisterObj(kPIDMaskInhibit, getDID());
}

void CMaskDimPrefs::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mAllKeysOn);
    writeBoolParamXML(element, mInhibit);
}

void CMaskDimPrefs::readXml(CNVXmlNodeRef element) {
    readBoolParamXML(element, mAllKeysOn);
    readBoolParamXML(element, mInhibit);
}

CGpiOutputs::CGpiOutputs(const CDeviceID& did, ObjMap& map)
    : CFrFeatureXmlBase(did, "GpiOutput", ""), mMap(map), mEnable(kPIDGpiOutEnable) {
    mName = "CGpiOutputs";
    mMap.registerObj(did, &mEnable, this);
}

CGpiOutputs::~CGpiOutputs() { mMap.unregisterObj(kPIDGpiOutEnable, getDID()); }

void CGpiOutputs::writeXml(CNVXmlNodeRef element) { writeBoolParamXML(element, mEnable); }

void CGpiOutputs::readXml(CNVXmlNodeRef element) { readBoolParamXML(element, mEnable); }
