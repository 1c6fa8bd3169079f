/*
 * Registers two wrapping settings of a bus and saves both, while a load passes over those that the
 * owner's mask excludes.
 */
#include "suite/BusLatchPrefs.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"

CBusLatchPrefs::CBusLatchPrefs(const CDeviceID& did, ObjMap& registry, const uint16_t& sectionMask)
    : CFrFeatureXmlBase(did, "BusLatchPrefs", ""),
      mLatchMode(kPIDPanelLatchMode, false, 0, 0, 1),
      mDoublePressAction(kPIDCrossbarSourceDoubleClickAction, false, 0, 0, 6),
      mSectionMask(sectionMask) {
    mName = "CBusLatchPrefs";
    registry.registerObj(did, &mLatchMode, this);
    registry.registerObj(did, &mDoublePressAction, this);
}

CBusLatchPrefs::~CBusLatchPrefs() = default;

void CBusLatchPrefs::writeXml(CNVXmlNodeRef element) {
    writeInt16ParamXML(element, mLatchMode);
    writeInt16ParamXML(element, mDoublePressAction);
}

void CBusLatchPrefs::readXml(CNVXmlNodeRef element) {
    // One copy serves both tests. With 0x20 only the double-press action is read, with 0x30
    // neither. The mask is held by reference, so its owner must outlive this object.
    const uint16_t mask = mSectionMask;
    if ((mask & kSkipLatchMode) == 0) readInt16ParamXML(element, mLatchMode);
    if ((mask & kSkipDoublePress) == 0) readInt16ParamXML(element, mDoublePressAction);
}
