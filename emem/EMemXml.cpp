#include "emem/EMemXml.h"

#include "nv/NVParamXml.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<EMemLogicalDIDMapper> gMapper{nullptr};

std::string hexText(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

void setEMemLogicalDIDMapper(EMemLogicalDIDMapper mapper)
{
    gMapper.store(mapper, std::memory_order_release);
}

std::string eMemObjIdText(const CDeviceID& did)
{
    uint32_t value = did.getIDValue();
    const EMemLogicalDIDMapper mapper = gMapper.load(std::memory_order_acquire);
    uint32_t logical = 0;
    if (value > 0xff && mapper != nullptr && mapper(value, logical)) {
        value = logical;
    }
    return hexText(value);
}

CNVXmlNodeRef saveObjNode(CNVXmlNodeRef node, CRegXmlNode& object)
{
    SectionXML section{object.getRegName(), eMemObjIdText(object.getRegDID()), "obj", {}};
    xmlWriteSection(node, section);
    if (!section.node.isNull()) {
        object.writeRegisterXml(section.node);
    }
    section.node.release();
    return node;
}

CNVXmlNodeRef loadObjNode(CNVXmlNodeRef node, CRegXmlNode& object)
{
    SectionXML section{object.getRegName(), eMemObjIdText(object.getRegDID()), "obj", {}};
    if (!node.isNull()) {
        xmlReadSection(node, section);
    }
    if (!section.node.isNull() || gNVLoadMode == 1) {
        object.readRegisterXml(section.node);
    }
    section.node.release();
    return node;
}
