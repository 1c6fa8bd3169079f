#include "suite/RemAuxButtonToBusPrefs.h"

#include <cstdio>

#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

CRemAuxButtonToBusPrefs::CRemAuxButtonToBusPrefs(const CDeviceID& did) : mDID(did) {
    char id[16];
    std::snprintf(id, sizeof id, "%x", did.getIDValue());
    mIDText = id;
}

void CRemAuxButtonToBusPrefs::writeXml(CNVXmlNodeRef element) {
    pugi::xml_node node = element.node();
    if (!node) return;
    pugi::xml_node p = node.append_child("param");
    p.append_attribute("name") = "Bus";
    p.append_attribute("datatype") = "uint16";
    p.text() = std::to_string(mBus).c_str();
}

void CRemAuxButtonToBusPrefs::readXml(CNVXmlNodeRef element) {
    pugi::xml_node p = element.node().find_child_by_attribute("param", "name", "Bus");
    uint16_t bus = 0;
    if (p && nvxml::parseUInt16(p.text().get(), bus)) mBus = bus;
}
