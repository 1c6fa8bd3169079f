/*
 * Keeps a numbered table of sources and saves it as param elements named by entry number. Reading
 * goes through setSource, so a stored entry meets the same range check as a live one.
 */
#include "devices/RemAuxSourceMaps.h"

#include <cstdio>

#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

// One element more than the count lets an entry number index directly: 64 entries make 65
// elements. All are 0 until setDefault or a set.
CRemAuxSourceMapBase::CRemAuxSourceMapBase(const CDeviceID& did, const char* typeName, uint16_t entries)
    : mDID(did), mTypeName(typeName), mEntry(entries + 1u, 0) {
    char id[16];
    std::snprintf(id, sizeof id, "%x", did.getIDValue());
    mIDText = id;
}

void CRemAuxSourceMapBase::setDefault() {
    for (size_t i = 0; i < mEntry.size(); ++i) mEntry[i] = static_cast<uint16_t>(i);
}

uint16_t CRemAuxSourceMapBase::getSource(uint16_t entry) const {
    return entry >= 1 && entry < mEntry.size() ? mEntry[entry] : 0;
}

bool CRemAuxSourceMapBase::setSource(uint16_t entry, uint16_t source) {
    if (entry < 1 || entry >= mEntry.size()) return false;
    mEntry[entry] = source;
    return true;
}

void CRemAuxSourceMapBase::writeXml(CNVXmlNodeRef element) {
    pugi::xml_node node = element.node();
    if (!node) return;
    for (size_t i = 1; i < mEntry.size(); ++i) {
        pugi::xml_node p = node.append_child("param");
        p.append_attribute("name") = std::to_string(i).c_str();
        p.append_attribute("datatype") = "uint16";
        p.text() = std::to_string(mEntry[i]).c_str();
    }
}

void CRemAuxSourceMapBase::readXml(CNVXmlNodeRef element) {
    pugi::xml_node node = element.node();
    if (!node) return;
    for (pugi::xml_node p = node.child("param"); p; p = p.next_sibling("param")) {
        uint16_t entry = 0;
        uint16_t value = 0;
        // Name and text must both parse before anything is stored; an entry such as 65 of 64 is
        // then refused by setSource.
        if (!nvxml::parseUInt16(p.attribute("name").value(), entry) || !nvxml::parseUInt16(p.text().get(), value)) continue;
        setSource(entry, value);
    }
}
