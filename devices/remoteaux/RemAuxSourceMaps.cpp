/*
 * Keeps a table of button entries, each owning one source parameter, and loads, saves and searches
 * it. The base class builds the entries from slot 1 upwards and reaches them through the virtual
 * getEntry, which the JSO map overrides to wrap its index. Reading accepts two XML forms and picks
 * one by looking at the param names before any value is stored.
 */
#include "devices/remoteaux/RemAuxSourceMaps.h"

#include <iostream>
#include <new>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "suite/PreferenceFrame.h"

// ---- CRemAuxButtonSourceID ----

CRemAuxButtonSourceID::CRemAuxButtonSourceID(const CDeviceID& did, ObjMap* registry, CAppObj* owner,
                                             uint16_t entry)
    : CFrFeatureXmlBase(did, "RemAuxSrcId", ""),
      mRegistry(registry),
      mSource(kPIDButtonSourceID, false, 0, 0, kMaxSource,
              preferences::elementName(kPIDButtonSourceID, std::to_string(entry)).c_str()) {
    mName = "CRemAuxButtonSourceID";
    // The registry receives the address of a member, so the destructor has to unregister it before
    // the entry goes away.
    if (mRegistry) mRegistry->registerObj(did, &mSource, owner);
}

CRemAuxButtonSourceID::~CRemAuxButtonSourceID() {
    if (mRegistry) mRegistry->unregisterObj(kPIDButtonSourceID, getDID());
}

void CRemAuxButtonSourceID::writeXml(CNVXmlNodeRef element) { writeUInt16ParamXML(element, mSource); }

void CRemAuxButtonSourceID::readXml(CNVXmlNodeRef element) { readUInt16ParamXML(element, mSource); }

// ---- CRemAuxSourceMapBase ----

CRemAuxSourceMapBase::CRemAuxSourceMapBase(const CDeviceID& did, const char* typeName, const char* className,
                                           const char* errorTag, uint16_t entries, uint16_t slots,
                                           ObjMap* registry, CAppObj* owner)
    : CFrFeatureXmlBase(did, typeName, ""), mEntries(entries), mSlot(slots) {
    mName = className;
    // Both bounds apply: 64 entries in 65 slots fill 1 to 64, and 14 in 16 fill 1 to 14, leaving 0
    // and 15 null. A failed allocation also leaves a null slot, which the other methods skip.
    for (uint16_t n = 1; n <= entries && n < slots; ++n) {
        mSlot[n].reset(new (std::nothrow)
                           CRemAuxButtonSourceID(CDeviceID::makeMappingButtonID(did, n), registry, owner, n));
        if (!mSlot[n]) std::cout << "Error: new failed on mpButtonSource " << n << errorTag << std::endl;
    }
}

CRemAuxSourceMapBase::~CRemAuxSourceMapBase() = default;

void CRemAuxSourceMapBase::setDefault() {
    // Indexes the table directly, so the entry count must stay below the slot count.
    for (uint16_t n = 1; n <= mEntries; ++n)
        if (CRemAuxButtonSourceID* entry = mSlot[n].get()) entry->getSourceParam().set(n);
}

CRemAuxButtonSourceID* CRemAuxSourceMapBase::getEntry(uint16_t n) const {
    return n < mSlot.size() ? mSlot[n].get() : nullptr;
}

uint16_t CRemAuxSourceMapBase::getSource(uint16_t n) const {
    const CRemAuxButtonSourceID* entry = getEntry(n);
    return entry ? entry->getSource() : 0;
}

bool CRemAuxSourceMapBase::setSource(uint16_t n, uint16_t source) {
    CRemAuxButtonSourceID* entry = getEntry(n);
    if (!entry) return false;
    entry->getSourceParam().set(source);
    return true;
}

void CRemAuxSourceMapBase::writeXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    for (auto& entry : mSlot)
        if (entry) entry->writeXml(element);
}

void CRemAuxSourceMapBase::readXml(CNVXmlNodeRef element) {
    pugi::xml_node node = element.node();
    if (!node) return;
    // The older form names its params by the bare entry number and always
    // wrote every entry; the current one leaves out entries of 0, so only
    // an element without a single numbered param is read the current way.
    bool older = false;
    // One name that parses as a number settles the form, so the scan stops there.
    for (pugi::xml_node p = node.child("param"); p && !older; p = p.next_sibling("param")) {
        uint16_t entry = 0;
        older = nvxml::parseUInt16(p.attribute("name").value(), entry);
    }
    if (!older) {
        for (auto& entry : mSlot)
            if (entry) entry->readXml(element);
        return;
    }
    for (pugi::xml_node p = node.child("param"); p; p = p.next_sibling("param")) {
        uint16_t entry = 0;
        uint16_t value = 0;
        if (!nvxml::parseUInt16(p.attribute("name").value(), entry) || !nvxml::parseUInt16(p.text().get(), value))
            continue;
        // Values above the maximum are skipped here instead of reaching the clamp, so the entry
        // keeps what it had. The range check on the number also keeps the JSO map's wrapping from
        // turning 17 into entry 1.
        if (entry < 1 || entry > mEntries || value > CRemAuxButtonSourceID::kMaxSource) continue;
        setSource(entry, value);
    }
}

// ---- the two maps ----

uint16_t CRemAuxButtonToSourceMappingPrefs::findEntry(uint16_t source) const {
    // Names the base getEntry to index the table without the virtual call. Searching for source 0
    // finds the first entry that holds 0.
    for (uint16_t n = 1; n <= getEntryCount(); ++n)
        if (const CRemAuxButtonSourceID* entry = CRemAuxSourceMapBase::getEntry(n))
            if (entry->getSource() == source) return n;
    return 0;
}

CRemAuxButtonSourceID* CRemAuxJsoToSourceMappingPrefs::getEntry(uint16_t n) const {
    return CRemAuxSourceMapBase::getEntry(uint16_t(n % 16));
}
