/*
 * Saves single state values as named XML elements, leaving out those at their default, and reads
 * them back so that a missing or malformed element yields the default. Writing turns the value
 * into text with toString; reading fetches the element's text by name and puts it through a strict
 * parser. Floats use the classic locale both ways, so saved text does not depend on the user's
 * decimal separator. The templates are defined here and not in the header, so callers link against
 * the instantiations at the end.
 */
#include "emem/AdtParam.h"

#include <cmath>
#include <limits>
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
    if constexpr (std::is_same<T, uint16_t>::value || std::is_same<T, int16_t>::value ||
                  std::is_same<T, uint32_t>::value) {
        // Read wide: the stream takes "-1" as an unsigned value's maximum.
        long long wide;
        // Rejects what the narrow type cannot hold instead of wrapping it: 70000 for a uint16_t or
        // -1 for an unsigned kind gives false.
        if (!(in >> wide) || wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) {
            return false;
        }
        value = static_cast<T>(wide);
    } else if constexpr (std::is_same<T, float>::value) {
        if (!(in >> value) || !std::isfinite(value)) {
            return false;
        }
    } else if (!(in >> value)) {
        return false;
    }
    char extra;
    // Extraction skips blanks, so "12 " passes, while "12x", "1 2" and, for an integer, "3.5"
    // leave a character behind and fail.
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
std::string toString(int16_t value) { return std::to_string(int(value)); }

template <typename T>
CNVXmlNodeRef writeParamXML(CNVXmlNodeRef parent, const char* name, const T& value, const T& defaultValue)
{
    // Leaving the element out ties saved files to the default in force when they are read:
    // changing a default changes what they load as.
    if (value == defaultValue) {
        return parent;
    }
    ParamBasicXML record("param", name, valueText(value), "adtParam", CNVXmlNodeRef());
    // Prints its own failure line.
    xmlWriteParamNode(parent, record);
    return parent;
}

template <typename T>
CNVXmlNodeRef readParamXML(CNVXmlNodeRef parent, const char* name, T& value, const T& defaultValue)
{
    value = defaultValue;
    if (parent.isNull()) {
        return parent;
    }
    ParamBasicXML record;
    record.tag = "param";
    record.name = name;
    xmlReadParamNode(parent, record);
    T parsed;
    // Parsed into a local because a failed extraction can overwrite its target, for instance with
    // 0, which would wipe out the default set above.
    if (!record.node.isNull() && parseField(record.value, parsed)) {
        value = parsed;
    }
    return parent;
}

template <typename T>
CNVXmlNodeRef writeParamXML(CNVXmlNodeRef parent, AdtParam<T>& field)
{
    if (field.value == field.defaultValue) {
        return parent;
    }
    ParamBasicXML record("param", field.name, valueText(field.value), field.type, CNVXmlNodeRef());
    xmlWriteParamNode(parent, record);
    return parent;
}

template <typename T>
CNVXmlNodeRef readParamXML(CNVXmlNodeRef parent, AdtParam<T>& field)
{
    return readParamXML(parent, field.name.c_str(), field.value, field.defaultValue);
}

#define ADT_PARAM_INSTANCE(T)                                                                   \
    template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, const char*, const T&, const T&);      \
    template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, const char*, T&, const T&);
// A further kind needs its entry in ADT_PARAM_KINDS and, for AdtParam fields, its own lines below
// with matching extern lines in the header.
ADT_PARAM_KINDS(ADT_PARAM_INSTANCE)
#undef ADT_PARAM_INSTANCE
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<int16_t>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<int16_t>&);

template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<float>&);
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<bool>&);
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<float>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<bool>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<uint32_t>&);
template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<uint32_t>&);
