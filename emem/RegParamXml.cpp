#include "emem/RegParamXml.h"

#include <cstring>
#include <locale>
#include <sstream>

#include "api/cpi/PIDDictionary.h"

namespace regxml {

namespace {

// The value type of a register parameter whose own type is not set: the
// type of its storage ("RegHdr" elements always name one).
template <typename T>
eParamType storageType();
template <>
eParamType storageType<int16_t>() { return kParamTypeInt16; }
template <>
eParamType storageType<uint16_t>() { return kParamTypeUInt16; }
template <>
eParamType storageType<uint32_t>() { return kParamTypeUInt32; }
template <>
eParamType storageType<bool>() { return kParamTypeBool; }
template <>
eParamType storageType<float>() { return kParamTypeFloat; }

}  // namespace

template <typename T>
void save(const char* tag, CNVXmlNodeRef parent, CRegParamBaseTemplate<T>& param)
{
    if (param.isRegisterDefault()) {
        return;
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::boolalpha;
    if (!param.writeRegisterValue(out, gRegisterTarget)) {
        return;
    }
    ParamBasicXML record;
    record.tag = tag;
    record.name = param.getParamName();
    record.value = out.str();
    uint32_t type = param.getDataType();
    if (type == kParamTypeUndefined && std::strcmp(tag, CRegHdrTag::kTag) == 0) type = storageType<T>();
    record.typeName = gParamTypeNames[type];
    // Reports a failure itself; saving goes on with the next parameter.
    xmlWriteParamNode(parent, record);
}

template <typename T>
void load(const char* tag, CNVXmlNodeRef node, CRegParamBaseTemplate<T>& param)
{
    if (node.isNull()) {
        param.setTargetRegisterToDefault();
        return;
    }
    ParamBasicXML record;
    record.tag = tag;
    record.name = param.getParamName();
    xmlReadParamNode(node, record);
    if (record.node.isNull()) {
        param.setTargetRegisterToDefault();
        return;
    }
    std::istringstream in(record.value);
    in.imbue(std::locale::classic());
    in >> std::boolalpha;
    // Text that is no value of the kind (or more than one value) counts as
    // a missing element.
    char extra;
    if (!param.readRegisterValue(in, gRegisterTarget) || in >> extra) {
        param.setTargetRegisterToDefault();
    }
}

template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<int16_t>&);
template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint16_t>&);
template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<bool>&);
template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint32_t>&);
template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<float>&);
template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<int16_t>&);
template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint16_t>&);
template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<bool>&);
template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint32_t>&);
template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<float>&);

}  // namespace regxml
