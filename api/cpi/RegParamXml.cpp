/*
 * Saves register parameters as XML elements and loads them back, one parameter per call. A value
 * passes through a text stream in both directions, with the same locale and bool spelling, so that
 * what save writes load can parse. A parameter at its register default gets no element, and load
 * in turn takes a missing or unusable element as the default.
 */
#include "api/cpi/RegParamXml.h"

#include <locale>
#include <sstream>

#include "api/cpi/PIDDictionary.h"

namespace regxml {

template <typename T>
void save(const char* tag, CNVXmlNodeRef parent, CRegParamBaseTemplate<T>& param)
{
    // Leaving the element out loses nothing: load finds none and sets the default.
    if (param.isRegisterDefault()) {
        return;
    }
    std::ostringstream out;
    // The classic locale keeps the decimal sign a point, whatever the program's global locale is.
    out.imbue(std::locale::classic());
    out << std::boolalpha;
    if (!param.writeRegisterValue(out, gRegisterTarget)) {
        return;
    }
    ParamBasicXML record;
    record.tag = tag;
    record.name = param.getParamName();
    record.value = out.str();
    record.typeName = gParamTypeNames[param.getDataType()];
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
    // The second read skips white space, so trailing blanks pass but any other leftover character
    // fails. By then a value may already have been stored, which the default replaces.
    if (!param.readRegisterValue(in, gRegisterTarget) || in >> extra) {
        param.setTargetRegisterToDefault();
    }
}

// The template bodies are visible only here, so a further value kind needs its own save and load
// line or its callers will not link.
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
