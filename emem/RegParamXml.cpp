#include "emem/RegParamXml.h"

#include <cstring>
#include <locale>
#include <sstream>

#include "api/cpi/PIDDictionary.h"

namespace regxml {

namespace {

// The value type of a register parameter whose own type is not set: the
// type of its storage ("RegHdr" elements always name one).
// A stream over one element's text, in the classic locale with bools as
// words, as a new one would be; made once per thread, since a file load
// reads a value from every element.
std::istringstream& valueStream(const char* text)
{
    thread_local std::istringstream in = [] {
        std::istringstream made;
        made.imbue(std::locale::classic());
        return made;
    }();
    // The stream's text is a copy; this keeps its room from one to the next.
    thread_local std::string copy;
    copy.assign(text);
    in.clear();
    in.str(copy);
    in.flags(std::ios_base::skipws | std::ios_base::dec | std::ios_base::boolalpha);
    in.width(0);
    in.precision(6);
    return in;
}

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
    loadText(CNVXmlDoc::instance().paramText(node, tag, param.getParamName().c_str()), param);
}

template <typename T>
void loadText(const char* text, CRegParamBaseTemplate<T>& param)
{
    if (text == nullptr) {
        param.setTargetRegisterToDefault();
        return;
    }
    std::istringstream& in = valueStream(text);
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
template void loadText(const char*, CRegParamBaseTemplate<int16_t>&);
template void loadText(const char*, CRegParamBaseTemplate<uint16_t>&);
template void loadText(const char*, CRegParamBaseTemplate<bool>&);
template void loadText(const char*, CRegParamBaseTemplate<uint32_t>&);
template void loadText(const char*, CRegParamBaseTemplate<float>&);

}  // namespace regxml
