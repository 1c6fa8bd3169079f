/*
 * Holds the emergency bypass settings: two direct switches, three router destination names, two
 * mix rates, an enable flag and a video frame rate. All nine are registered when the object is
 * built, and all but the frame rate are saved and loaded. The code here only keeps the values and
 * does not act on them.
 */
#include "config/EmergencyBypass.h"

#include <new>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/NVParamXml.h"

// The registry is a reference, so unlike the device classes this one has no unregistered form. The
// mix rates start at 0 and range to 240; the frame rate starts at 60 and is kept between 50 and
// 60.
CEmergencyBypass::CEmergencyBypass(const CDeviceID& did, ObjMap& registry)
    : CFrFeatureXmlBase(did, "EmrgBypass", "1"),
      mKey1Direct(kPIDEbsKey1Direct, false, false),
      mKey2Direct(kPIDEbsKey2Direct, false, false),
      mBkgdDestName(kPIDEbsRouterBkgdDestName, false, ""),
      mKey1DestName(kPIDEbsRouterKey1DestName, false, ""),
      mKey2DestName(kPIDEbsRouterKey2DestName, false, ""),
      mKey1MixRate(kPIDEbsKey1MixRate, false, 0.0f, 0.0f, 240.0f),
      mKey2MixRate(kPIDEbsKey2MixRate, false, 0.0f, 0.0f, 240.0f),
      mEnabled(kPIDEbsEnabled, false, false),
      mMutex(new (std::nothrow) CMutex(false, frfeature::mutexName("EB", did).c_str())),
      mVideoFrameRate(kPIDVideoFrameRate, false, 60, 50, 60) {
    mName = "CEmergencyBypass";
    // The parameters are entered under registryID(), not directly under the identifier passed in,
    // so a lookup has to use that one.
    const CDeviceID at = registryID();
    for (CParam* param : std::initializer_list<CParam*>{&mKey1Direct, &mKey2Direct, &mBkgdDestName, &mKey1DestName,
                                                        &mKey2DestName, &mKey1MixRate, &mKey2MixRate, &mEnabled,
                                                        &mVideoFrameRate})
        registry.registerObj(at, param, this);
}

// Defined in this file because SyncObjects.h is included here, which makes CMutex a complete type
// when the members are destroyed.
CEmergencyBypass::~CEmergencyBypass() = default;

void CEmergencyBypass::writeXml(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mKey1Direct);
    writeBoolParamXML(element, mKey2Direct);
    saveParamNode(element, mBkgdDestName);
    saveParamNode(element, mKey1DestName);
    saveParamNode(element, mKey2DestName);
    writeFloatParamXML(element, mKey1MixRate);
    writeFloatParamXML(element, mKey2MixRate);
    // The last element stored. The frame rate is left out here and in readXml, so a load leaves it
    // as it was.
    writeBoolParamXML(element, mEnabled);
}

void CEmergencyBypass::readXml(CNVXmlNodeRef element) {
    // No listener is silenced around the load, as these parameters are built without one.
    readBoolParamXML(element, mKey1Direct);
    readBoolParamXML(element, mKey2Direct);
    loadParamNode(element, mBkgdDestName);
    loadParamNode(element, mKey1DestName);
    loadParamNode(element, mKey2DestName);
    readFloatParamXML(element, mKey1MixRate);
    readFloatParamXML(element, mKey2MixRate);
    readBoolParamXML(element, mEnabled);
}
