// Fields of plain state records (colour corrector, video processing, keyer
// states, E-MEM file headers): a value with its default, saved as a
// "param" element with the data type "adtParam" unless it equals the
// default, and streamed as text. Also the streaming of typed and register
// parameters through gRegStreamContext, with which features copy their
// whole state as tab-separated text.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "api/cpi/NumberText.h"
#include "emem/RegParamTemplates.h"
#include "nv/NVXmlDoc.h"

template <typename T>
struct AdtParam {
    AdtParam(T def, const char* fieldName)
        : value(def), name(fieldName != nullptr ? fieldName : ""), defaultValue(def), type("adtParam")
    {
    }

    T value;
    // Also the element's "name" attribute.
    std::string name;
    // Not saved; a missing element restores it.
    T defaultValue;
    // The element's "datatype" attribute.
    std::string type;
};

// Six significant digits.
std::string toString(float value);
// Decimal (the unsigned kinds are in NumberText.h).
std::string toString(int16_t value);
// "true" or "false".
std::string toString(bool value);
// The text itself; a null text gives "".
inline std::string toString(const std::string& value) { return value; }
inline std::string toString(const char* value) { return value != nullptr ? value : ""; }

// Appends the field's element under the parent unless the value equals the
// default; a failure prints "error writing paramNode - <name>". Answers the
// parent.
template <typename T>
CNVXmlNodeRef writeParamXML(CNVXmlNodeRef parent, AdtParam<T>& field);
// The field's value from the first "param" element of its name (whatever
// its data type); a null parent, a missing element or a text that is not a
// value of the kind gives the default. No range check. Answers the parent.
template <typename T>
CNVXmlNodeRef readParamXML(CNVXmlNodeRef parent, AdtParam<T>& field);

// The same for a value held apart from its name and default: records keep
// only their values; names and defaults live in one table per record kind.
template <typename T>
CNVXmlNodeRef writeParamXML(CNVXmlNodeRef parent, const char* name, const T& value, const T& defaultValue);
template <typename T>
CNVXmlNodeRef readParamXML(CNVXmlNodeRef parent, const char* name, T& value, const T& defaultValue);

// Extracts one value (bools as the stream's bool mode has it).
template <typename T>
std::istream& readFromStream(std::istream& in, T& value)
{
    return in >> value;
}

// A parameter's current value into or out of the stream (alphabetic bools)
// through the streaming record, whose live flag the caller has set.
template <class P>
std::ostream& writeParamValue(std::ostream& out, P& param)
{
    out << std::boolalpha;
    param.writeRegisterValue(out, gRegStreamContext);
    return out;
}
template <class P>
std::istream& readParamValue(std::istream& in, P& param)
{
    in >> std::boolalpha;
    param.readRegisterValue(in, gRegStreamContext);
    return in;
}

#define ADT_PARAM_KINDS(X) X(float) X(bool) X(int16_t) X(uint16_t) X(uint32_t)
#define ADT_PARAM_EXTERN(T)                                                                              \
    extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, const char*, const T&, const T&);         \
    extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, const char*, T&, const T&);
ADT_PARAM_KINDS(ADT_PARAM_EXTERN)
#undef ADT_PARAM_EXTERN
extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<int16_t>&);
extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<int16_t>&);
extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<float>&);
extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<bool>&);
extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<float>&);
extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<bool>&);
extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<uint16_t>&);
// Unsigned decimal; a sign or a text beyond 4294967295 reads as the default.
extern template CNVXmlNodeRef writeParamXML(CNVXmlNodeRef, AdtParam<uint32_t>&);
extern template CNVXmlNodeRef readParamXML(CNVXmlNodeRef, AdtParam<uint32_t>&);
