/*
 * Keeps, for each outside device, a table of 251 registered parameters that turn its source
 * numbers into switcher sources. The base class creates and registers the entries with itself as
 * delegate; the derived classes add their on/off flags, register for events once those are in
 * place, and supply the default table. An event comes in through enjoyEvent and rewrites entries
 * by way of setEntry. Saving and loading handle the derived class's flags first, then the entries.
 */
#include "suite/ExtDeviceSrcMaps.h"

#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "suite/PreferenceFrame.h"

namespace {

constexpr uint32_t kTypeDpm = 1, kTypeEditor = 2;

// The maps and their flags are registered under this wrapped form, while the single entries use
// plain identifiers.
CDeviceID wrapped(const CDeviceID& device) { return CDeviceID(kDIDSuiteProfileForDevice, device); }

}  // namespace

// Type 2, instance 1 gives 0x12 below the top byte; the masks keep one field from spilling into
// the next.
CDeviceID CExtDevSrcMap::interfaceID(uint32_t type, uint32_t instance) {
    return CDeviceID((uint32_t(kDIDExternalIF) << 24) | ((instance & 0xFFFFu) << 4) | (type & 0xFu));
}

CExtDevSrcMap::CExtDevSrcMap(uint32_t type, uint32_t instance, ObjMap& registry, const char* className,
                             const char* typeName, const char* idText)
    : CFrFeatureXmlBase(wrapped(interfaceID(type, instance)), typeName, idText), mRegistry(registry) {
    mName = className;
    // The table starts straight, i to i. An external DPM's map stays so until setDefaultMap is
    // called, because its constructor does not call it.
    for (uint32_t i = 0; i < kEntries; ++i) {
        mEntries[i].reset(new CParamUInt16(kPIDExtDevSwitcherSrcID, false, uint16_t(i), 0, kMaxSource,
                                           preferences::elementName(kPIDExtDevSwitcherSrcID, std::to_string(i)).c_str()));
        // All entries share one parameter number, so the index has to be part of the identifier:
        // entry 250 of DPM 1 gets 0xFA11 below the top byte.
        mEntryDID[i] = (uint32_t(kDIDExtDeviceSource) << 24) | (i << 8) | ((instance & 0xFu) << 4) | (type & 0xFu);
        mRegistry.registerObj(CDeviceID(mEntryDID[i]), mEntries[i].get(), this);
    }
}

// The registry was given raw pointers, so they are taken out here, before the members that own the
// entries are destroyed.
CExtDevSrcMap::~CExtDevSrcMap() {
    for (uint32_t i = 0; i < kEntries; ++i) mRegistry.unregisterObj(kPIDExtDevSwitcherSrcID, CDeviceID(mEntryDID[i]));
    mRegistry.unregisterEvent(getDID().getIDValue());
}

// Left to the derived constructors: during base construction an event would meet the pure virtual
// setDefaultMap.
void CExtDevSrcMap::registerAsEventObject() { mRegistry.registerEvent(getDID().getIDValue(), this); }

uint16_t CExtDevSrcMap::getEntry(uint32_t i) const { return i < kEntries ? mEntries[i]->get() : uint16_t(0); }

void CExtDevSrcMap::setEntry(uint32_t i, uint16_t value) {
    if (i < kEntries) mEntries[i]->set(value);
}

void CExtDevSrcMap::setStraight(uint32_t first) {
    for (uint32_t i = first; i < kEntries; ++i) setEntry(i, uint16_t(i));
}

void CExtDevSrcMap::enjoyEvent(CpiEventData* eventData) {
    if (!eventData || eventData->mDeviceID.getIDValue() != getDID().getIDValue()) return;
    if (eventData->mEventID == kEventDefaultMap)
        setDefaultMap();
    else if (eventData->mEventID == kEventStraightMap)
        setStraight(1);
}

void CExtDevSrcMap::writeXml(CNVXmlNodeRef element) {
    writeFlags(element);
    for (uint32_t i = 1; i < kEntries; ++i) writeUInt16ParamXML(element, *mEntries[i]);
}

void CExtDevSrcMap::readXml(CNVXmlNodeRef element) {
    readFlags(element);
    for (uint32_t i = 1; i < kEntries; ++i) readUInt16ParamXML(element, *mEntries[i]);
}

// ---- the edit controller's map ----

CEditorSrcMappingPrefs::CEditorSrcMappingPrefs(ObjMap& registry)
    : CExtDevSrcMap(kTypeEditor, 0, registry, "CEditorSrcMappingPrefs", "EditorSrcMappingPrefs", "1"),
      mEditorIfOn(kPIDPeripheralSetupEditorIfOn, false, false),
      mInstanceOneDID(wrapped(interfaceID(kTypeEditor, 1))) {
    mEditorIfOn.setRange(false, true);
    // Either editor interface instance addresses the one flag.
    mRegistry.registerObj(mInstanceOneDID, &mEditorIfOn, this);
    mRegistry.registerObj(getDID(), &mEditorIfOn, this);
    registerAsEventObject();
    // Needs the entries the base has already made. It also gives entry 0 its lasting 240, since
    // readXml does not touch that entry.
    setDefaultMap();
}

CEditorSrcMappingPrefs::~CEditorSrcMappingPrefs() {
    mRegistry.unregisterObj(kPIDPeripheralSetupEditorIfOn, mInstanceOneDID);
    mRegistry.unregisterObj(kPIDPeripheralSetupEditorIfOn, getDID());
}

// Sources 1 to 48 stay as they are, 49 to 84 go through the table (49 gives 201; 74, 83 and 84
// give 240, no source), and from 85 on the number drops by 36, so 85 gives 49 and 250 gives 214.
void CEditorSrcMappingPrefs::setDefaultMap() {
    static constexpr uint16_t kInternal[36] = {201, 207, 213, 225, 205, 211, 217, 229, 202, 208, 214, 226,
                                               203, 209, 215, 227, 204, 210, 216, 228, 206, 212, 218, 230,
                                               239, 240, 242, 243, 245, 246, 247, 248, 249, 250, 240, 240};
    setEntry(0, kNoSource);
    for (uint32_t i = 1; i <= 48; ++i) setEntry(i, uint16_t(i));
    for (uint32_t i = 49; i <= 84; ++i) setEntry(i, kInternal[i - 49]);
    for (uint32_t i = 85; i < kEntries; ++i) setEntry(i, uint16_t(i - 36));
}

void CEditorSrcMappingPrefs::writeFlags(CNVXmlNodeRef element) { writeBoolParamXML(element, mEditorIfOn); }

void CEditorSrcMappingPrefs::readFlags(CNVXmlNodeRef element) { readBoolParamXML(element, mEditorIfOn); }

// ---- an external DPM's map ----

CExtDPMSrcMappingPrefs::CExtDPMSrcMappingPrefs(uint32_t dpm, ObjMap& registry)
    : CExtDevSrcMap(kTypeDpm, dpm, registry, "CExtDPMSrcMappingPrefs", "DpmSrcMappingPrefs",
                    std::to_string(dpm).c_str()),
      mDpm(dpm),
      mDveIfOn(kPIDPeripheralSetupDveIfOn, false, true),
      mControllingAuxBuses(kPIDIsDPMControllingAuxBuses, false, true) {
    mDveIfOn.setRange(false, true);
    mControllingAuxBuses.setRange(false, true);
    mRegistry.registerFeatureObj(getDID(), &mDveIfOn, this);
    mRegistry.registerObj(getDID(), &mControllingAuxBuses, this);
    registerAsEventObject();
}

CExtDPMSrcMappingPrefs::~CExtDPMSrcMappingPrefs() {
    mRegistry.unregisterObj(kPIDPeripheralSetupDveIfOn, getDID());
    mRegistry.unregisterObj(kPIDIsDPMControllingAuxBuses, getDID());
}

// Answers 0 whether or not the set was taken, also for null.
uint16_t CExtDPMSrcMappingPrefs::setAbs(CPISetData* set) {
    if (set && set->getPID() == kPIDPeripheralSetupDveIfOn) mDveIfOn.setAbs(set);
    return 0;
}

// In modes 0, 3 and 6 entry 0 becomes 136 and entries 58 to 63 come from the table, so source 60
// gives 97. Mode 2 only turns entry 0 into 128. A new mode changes nothing in the table until this
// runs again.
void CExtDPMSrcMappingPrefs::setDefaultMap() {
    static constexpr uint16_t kMode0[6] = {141, 142, 97, 103, 109, 115};
    const uint32_t mode = getMappingMode();
    const bool converted = mode == 0 || mode == 3 || mode == 6;
    setEntry(0, mode == 2 ? 128 : converted ? 136 : 0);
    for (uint32_t i = 1; i < kEntries; ++i)
        setEntry(i, converted && i >= 58 && i <= 63 ? kMode0[i - 58] : uint16_t(i));
}

void CExtDPMSrcMappingPrefs::writeFlags(CNVXmlNodeRef element) {
    writeBoolParamXML(element, mDveIfOn);
    writeBoolParamXML(element, mControllingAuxBuses);
}

void CExtDPMSrcMappingPrefs::readFlags(CNVXmlNodeRef element) {
    readBoolParamXML(element, mDveIfOn);
    readBoolParamXML(element, mControllingAuxBuses);
}
