/*
 * Carries objects and typed parameters to and from the NV XML document. xmlBeginObject and
 * xmlFindObject handle the element of an object and call its writeXml or readXml, which can use
 * the per-type functions below for its parameters. Those pass through writeParam and readParam,
 * which choose the text conversion by type at compile time. Writers leave out a value equal to its
 * default and readers restore the default for a missing element, so the two sides must agree on
 * which default is meant. gNVLoadMode must be set before objects are looked up.
 */
#include "nv/NVParamXml.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>

#include "api/cpi/PIDDictionary.h"

// Starts at 0, so until setUserFileFlag is called, objects missing from a file are left as they
// are.
int gNVLoadMode = 0;

void setUserFileFlag(uint32_t fileId) { gNVLoadMode = fileId == 0 ? 1 : 0; }

std::string int16ToString(int16_t value) { return std::to_string(static_cast<int>(value)); }

CNVXmlNodeRef xmlBeginObject(CNVXmlNodeRef parent, CXmlStateIface& object, const std::string& xmlName,
                             const std::string& idText)
{
    SectionXML section{xmlName, idText, "obj", {}};
    xmlWriteSection(parent, section);
    // A null node means the element could not be made; the object is then skipped and the parent
    // still returned, so the caller goes on with the next object.
    if (!section.node.isNull()) {
        object.writeXml(section.node);
    }
    section.node.release();
    return parent;
}

CNVXmlNodeRef xmlFindObject(CNVXmlNodeRef parent, CXmlStateIface& object, const std::string& xmlName,
                            const std::string& idText)
{
    if (parent.isNull()) {
        // The object is handed a null node, on which parameter readers such as the dual-float and
        // string ones below fall back to their defaults. In other modes it is not called at all.
        if (gNVLoadMode == 1) {
            object.readXml(CNVXmlNodeRef());
        }
        return parent;
    }
    SectionXML section{xmlName, idText, "obj", {}};
    xmlReadSection(parent, section);
    // In mode 1 the node passed on may be null, so a readXml must cope with that.
    if (!section.node.isNull() || gNVLoadMode == 1) {
        object.readXml(section.node);
    }
    section.node.release();
    return parent;
}

namespace nvxml {

namespace {

// The text without surrounding blanks; false when nothing is left.
bool trimmed(const std::string& text, std::string& out)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return false;
    }
    // For " 12 " the first non-blank is at 1 and the last at 2, so 2 - 1 + 1 = 2 characters are
    // kept. The second search cannot fail, because the first one found a character.
    out = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    return true;
}

// Decimal digits with an optional sign, within [lo, hi]; blanks around
// them are allowed. Read in place (no copy): every integer a load reads
// passes here.
bool parseInteger(const char* text, size_t size, int64_t lo, int64_t hi, int64_t& value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t i = 0;
    size_t end = size;
    while (i < end && blank(text[i])) {
        ++i;
    }
    while (end > i && blank(text[end - 1])) {
        --end;
    }
    if (i == end) {
        return false;
    }
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    // A sign with no digits after it is no number.
    if (i == end) {
        return false;
    }
    int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10 + (text[i] - '0');
        // 2^33 lies above the largest limit a caller passes (4294967295), so no acceptable value
        // is lost. Stopping here keeps a long run of digits from overflowing v.
        if (v > (int64_t(1) << 33)) {
            return false;
        }
    }
    // The sign is applied after the digits, so "-32768" is built as 32768 and negated before it
    // meets the limits. Leading zeros are accepted: "007" is 7.
    v = negative ? -v : v;
    if (v < lo || v > hi) {
        return false;
    }
    value = v;
    return true;
}

bool parseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    return parseInteger(text.data(), text.size(), lo, hi, value);
}

}  // namespace

// Case counts: "True" and "1" are refused, and value is then left alone, as in the other parsers
// here.
bool parseBool(const std::string& text, bool& value)
{
    std::string t;
    if (!trimmed(text, t) || (t != "true" && t != "false")) {
        return false;
    }
    value = t == "true";
    return true;
}

bool parseBool(const char* text, bool& value)
{
    // In place: a register file reads one from every sublevel.
    const std::string_view blanks = " \t\r\n";
    // A null text becomes an empty view and fails the search for a first non-blank.
    std::string_view t = text != nullptr ? std::string_view(text) : std::string_view();
    const size_t first = t.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return false;
    }
    t = t.substr(first, t.find_last_not_of(blanks) - first + 1);
    if (t != "true" && t != "false") {
        return false;
    }
    value = t == "true";
    return true;
}

int indexText(const char* text, int count)
{
    // "0" passes but "07" does not, so an index has one spelling only. The second character is
    // looked at only when the first is '0', and is then at worst the ending NUL.
    if (text == nullptr || *text < '0' || *text > '9' || (text[0] == '0' && text[1] != '\0')) {
        return -1;
    }
    int64_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return -1;
        }
        value = value * 10 + (*text - '0');
        // Checked after each digit, which also keeps value from overflowing. With count 17, "16"
        // gives 16 and "17" gives -1; with count 0 even "0" gives -1.
        if (value >= count) {
            return -1;
        }
    }
    return int(value);
}

bool parseInt16(const char* text, int16_t& value)
{
    int64_t v = 0;
    if (text == nullptr || !parseInteger(text, std::strlen(text), std::numeric_limits<int16_t>::min(),
                                         std::numeric_limits<int16_t>::max(), v)) {
        return false;
    }
    value = static_cast<int16_t>(v);
    return true;
}

bool parseInt16(const std::string& text, int16_t& value)
{
    int64_t v = 0;
    if (!parseInteger(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), v)) {
        return false;
    }
    value = static_cast<int16_t>(v);
    return true;
}

bool parseUInt16(const std::string& text, uint16_t& value)
{
    int64_t v = 0;
    // The lower limit 0 already refuses "-5"; the search for a minus is there for "-0", which
    // would otherwise read as 0.
    if (text.find('-') != std::string::npos || !parseInteger(text, 0, std::numeric_limits<uint16_t>::max(), v)) {
        return false;
    }
    value = static_cast<uint16_t>(v);
    return true;
}

bool parseUInt32(const std::string& text, uint32_t& value)
{
    int64_t v = 0;
    if (text.find('-') != std::string::npos || !parseInteger(text, 0, std::numeric_limits<uint32_t>::max(), v)) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseUInt32Bits(const std::string& text, uint32_t& value)
{
    int64_t v = 0;
    // The limits span both the signed and the unsigned range, and the cast wraps modulo 2^32: "-1"
    // and "4294967295" both give 0xFFFFFFFF. valueText writes these words signed, so the reader
    // must take the minus.
    if (!parseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), v)) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseFloat(const std::string& text, float& value)
{
    std::string t;
    if (!trimmed(text, t)) {
        return false;
    }
    // The classic locale keeps '.' as the decimal point whatever locale the program runs in;
    // valueText writes with the same one.
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    double d = 0.0;
    in >> d;
    // The whole text must be used up: "1.5x" stops before the end and is refused. That is why the
    // blanks are trimmed first. The size is checked as a double, before the narrowing to float.
    if (in.fail() || !in.eof() || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        return false;
    }
    value = static_cast<float>(d);
    return true;
}

}  // namespace nvxml

namespace {

// Must stay the counterpart of parseValue: a text written here has to be readable there, or the
// parameter returns to its default on load. The last branch serves uint16_t.
template <typename T>
std::string valueText(T value)
{
    if constexpr (std::is_same<T, bool>::value) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same<T, int16_t>::value) {
        return int16ToString(value);
    } else if constexpr (std::is_same<T, uint32_t>::value) {
        // The stored form of a 32-bit word is signed: all ones is "-1".
        return std::to_string(static_cast<int32_t>(value));
    } else if constexpr (std::is_same<T, float>::value) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        return out.str();
    } else {
        return std::to_string(value);
    }
}

template <typename T>
bool parseValue(const std::string& text, T& value)
{
    // The final branch takes whatever type is not listed as a float, so a new parameter type needs
    // a branch of its own here and in valueText.
    if constexpr (std::is_same<T, bool>::value) {
        return nvxml::parseBool(text, value);
    } else if constexpr (std::is_same<T, int16_t>::value) {
        return nvxml::parseInt16(text, value);
    } else if constexpr (std::is_same<T, uint16_t>::value) {
        return nvxml::parseUInt16(text, value);
    } else if constexpr (std::is_same<T, uint32_t>::value) {
        return nvxml::parseUInt32Bits(text, value);
    } else {
        return nvxml::parseFloat(text, value);
    }
}

// The stored text of a parameter: a 16-bit integer is read where it lies.
template <typename T>
bool parseText(const char* text, T& value)
{
    // The other types build a std::string, which needs a non-null text; readParam checks that
    // before it calls.
    if constexpr (std::is_same<T, int16_t>::value) {
        return nvxml::parseInt16(text, value);
    } else {
        return parseValue(std::string(text), value);
    }
}

template <typename T>
CNVXmlNodeRef writeParam(CNVXmlNodeRef node, CParamBaseTemplate<T>& param, bool evenAtDefault = false)
{
    const T value = param.get();
    // A skipped value is stored nowhere and comes back as the factory default in force at load
    // time. Changing a factory default therefore also changes what existing files load, unless
    // evenAtDefault had the value written.
    if (!evenAtDefault && value == param.getFactoryDefault()) {
        return node;
    }
    ParamBasicXML xml(param.getParamName(), gParamTypeNames[param.getDataType()], valueText(value));
    xmlWriteParamNode(node, xml);
    return node;
}

// Missing, empty or unreadable: the factory default, the set counter kept.
template <typename T>
CNVXmlNodeRef readParam(CNVXmlNodeRef node, CParamBaseTemplate<T>& param)
{
    // Read in place: a suite load reads hundreds of these.
    const char* text = CNVXmlDoc::instance().paramText(node, "param", param.getParamName().c_str());
    T value{};
    // A missing element and an unreadable text take the same way to the default; an out-of-range
    // "40000" for an int16_t parameter counts as unreadable and is not clamped.
    if (text != nullptr && parseText(text, value)) {
        param.set(value);
    } else {
        param.apply(param.getFactoryDefault());
    }
    return node;
}

}  // namespace

// These named functions are the way in from other files, as the templates behind them are local to
// this one.
CNVXmlNodeRef writeBoolParamXML(CNVXmlNodeRef node, CParamBaseTemplate<bool>& param) { return writeParam(node, param); }
CNVXmlNodeRef readBoolParamXML(CNVXmlNodeRef node, CParamBaseTemplate<bool>& param) { return readParam(node, param); }
CNVXmlNodeRef writeInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<int16_t>& param, bool evenAtDefault)
{
    return writeParam(node, param, evenAtDefault);
}
CNVXmlNodeRef readInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<int16_t>& param)
{
    return readParam(node, param);
}
CNVXmlNodeRef writeUInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint16_t>& param)
{
    return writeParam(node, param);
}
CNVXmlNodeRef readUInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint16_t>& param)
{
    return readParam(node, param);
}
CNVXmlNodeRef writeUInt32ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint32_t>& param)
{
    return writeParam(node, param);
}
CNVXmlNodeRef readUInt32ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint32_t>& param)
{
    return readParam(node, param);
}
CNVXmlNodeRef writeFloatParamXML(CNVXmlNodeRef node, CParamBaseTemplate<float>& param) { return writeParam(node, param); }
CNVXmlNodeRef readFloatParamXML(CNVXmlNodeRef node, CParamBaseTemplate<float>& param) { return readParam(node, param); }

CNVXmlNodeRef writeDualFloatParamXML(CNVXmlNodeRef node, CParamDualTemplate<float>& param, DualDefault which)
{
    const float value = param.get();
    // For kFirst this is false whichever range is selected, so the comparison uses the first
    // range's default. The reader must be given the same choice, or a skipped value would come
    // back as the other range's default.
    const bool inForce = which == DualDefault::kInForce && param.selectedRange();
    if (value == param.getTriple(inForce).mDefault) {
        return node;
    }
    ParamBasicXML xml(param.getParamName(), gParamTypeNames[param.getDataType()], valueText(value));
    xmlWriteParamNode(node, xml);
    return node;
}

CNVXmlNodeRef readDualFloatParamXML(CNVXmlNodeRef node, CParamDualTemplate<float>& param, DualDefault which)
{
    ParamBasicXML xml("param", param.getParamName(), "", "", {});
    float value = 0.0f;
    // A text that is present but no number also ends in the resets below, as a missing element
    // does.
    if (!node.isNull() && CNVXmlDoc::instance().readParamNode(node, xml) && nvxml::parseFloat(xml.value, value)) {
        param.set(value);
    } else if (which == DualDefault::kInForce) {
        param.resetToSelectedDefault();
    } else {
        param.resetToFirstDefault();
    }
    return node;
}

CNVXmlNodeRef saveParamNode(CNVXmlNodeRef node, CParamString& param)
{
    const std::string value = param.get();
    // Compared with the text given at construction, which is also what loadParamNode restores; the
    // two must keep using the same reference.
    if (value == param.getConstructionDefault()) {
        return node;
    }
    ParamBasicXML record(param.getParamName(), gParamTypeNames[param.getDataType()], value);
    // The layer reports a failure itself; the caller goes on.
    xmlWriteParamNode(node, record);
    return node;
}

CNVXmlNodeRef loadParamNode(CNVXmlNodeRef node, CParamString& param)
{
    ParamBasicXML record;
    record.tag = "param";
    record.name = param.getParamName();
    // With a null node the lookup is skipped and record.node stays null, which leads to the
    // default below.
    if (!node.isNull()) {
        xmlReadParamNode(node, record);
    }
    if (record.node.isNull()) {
        // The default text counts no change.
        param.setRaw(param.getConstructionDefault());
    } else {
        param.setValueLocked(record.value);
    }
    return node;
}

CNVXmlNodeRef readDAdtParamXML(CNVXmlNodeRef node, DAdtParamXML& entry)
{
    ParamBasicXML record;
    record.tag = "param";
    record.name = entry.param.name;
    // A null node leaves the entry wholly untouched, its param record included.
    if (node.isNull()) {
        return node;
    }
    xmlReadParamNode(node, record);
    uint32_t value = 0;
    if (!record.node.isNull() && nvxml::parseUInt32Bits(record.value, value)) {
        entry.value = value;
    }
    // Replaced even when nothing was found, so a null entry.param.node afterwards tells the caller
    // that the element was absent. The name survives, since the record was given it for the
    // search.
    entry.param = record;
    return node;
}

CNVXmlNodeRef writeDAdtParamXML(CNVXmlNodeRef node, const std::string& name, uint32_t value)
{
    // Written whatever the value, with no default to compare. The signed form turns 0xFFFFFFFF
    // into "-1", which readDAdtParamXML reads back to the same bits.
    ParamBasicXML record(name, "dAdt", std::to_string(int32_t(value)));
    xmlWriteParamNode(node, record);
    return node;
}
