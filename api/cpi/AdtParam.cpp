#include "api/cpi/AdtParam.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace {

// The value text of a field's element: false when it is not exactly one
// value of the kind (blanks around it allowed).
template <typename T>
bool parseField(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::boolalpha;
    if constexpr (std::is_same<T, uint16_t>::value) {
        long long wide;
        if (!(in >> wide) || wide < 0 || wide > 0xFFFF) {
            return false;
        }
        value = static_cast<uint16_t>(wide);
    } else if constexpr (std::is_same<T, float>::value) {
        if (!(in >> value) || !std::isfinite(value)) {
            return false;
        }
    } else if (!(in >> value)) {
        return false;
    }
    char extra;
    return !(in >> extra);
}

template <typename T>
std::string valueText(T value)
{
    return toString(value);
}

}  // namespace

std::string toString(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string toString(bool value) { return value ? "true" : "false"; }

template <typename T>
CNVXmlNodeRef writeParamXML(CNVXmlNodeRef parent, AdtParam<T>& field)
{
    if (field.value == field.defaultValue) {
        return parent;
    }
    ParamBasicXML record("param", field.name, valueText(field.value), field.type, CNVXmlNodeRef());
    // Prints its own failure line.
    xmlWriteParamNode(parent, record);
    return parent;
}

template <typename T>
CNVXmlNodeRef readParamXML(CNVXmlNodeRef parent, AdtParam<T>& field)
{
    field.value = field.defaultValue;
    if (parent.isNull()) {
        return parent;
    }
    ParamBasicXML record;
    record.tag = "param";
    record.name = field.name;
    xmlReadParamNode(parent, record);
    T value;
    if (!record.node.isNull() && parseField(record.value, value)) {
        field.value = value;
    }
    return parent;
}

template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<float>&);
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<bool>&);
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<float>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<bool>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
