/*
 * Holds one button's bus number in a single parameter that stays registered, if a registry was
 * given, from construction to destruction.
 */
#include "suite/RemAuxButtonToBusPrefs.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "suite/PreferenceFrame.h"

CRemAuxButtonToBusPrefs::CRemAuxButtonToBusPrefs(const CDeviceID& did, ObjMap* registry, CAppObj* owner,
                                                 uint16_t button)
    : mDID(did),
      mRegistry(registry),
      mBus(kPIDButtonAuxBusID, false, int16_t(button), kMinBus, kMaxBus,
           preferences::elementName(kPIDButtonAuxBusID, std::to_string(button)).c_str()) {
    if (mRegistry) mRegistry->registerObj(mDID, &mBus, owner);
}

CRemAuxButtonToBusPrefs::~CRemAuxButtonToBusPrefs() {
    // The registry was handed the address of mBus, so the entry must go before that member does.
    if (mRegistry) mRegistry->unregisterObj(kPIDButtonAuxBusID, mDID);
}

bool CRemAuxButtonToBusPrefs::setAuxBusID(int32_t bus) {
    // Limits apply while the value is still 32 bits wide; cast first, 65536 would become 0 instead
    // of 255.
    if (bus < kMinBus) bus = kMinBus;
    if (bus > kMaxBus) bus = kMaxBus;
    mBus.set(int16_t(bus));
    return true;
}

void CRemAuxButtonToBusPrefs::save(CNVXmlNodeRef element) const { writeInt16ParamXML(element, mBus); }

void CRemAuxButtonToBusPrefs::load(CNVXmlNodeRef element) { readInt16ParamXML(element, mBus); }
