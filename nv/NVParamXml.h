// Objects and typed parameters in the NV XML document: an object is an
// "obj" element named by its XML name with its ID text; each parameter that
// differs from its factory default is a "param" element, and a parameter
// that is missing (or whose text does not read as its type) returns to its
// factory default on load.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DualParam.h"
#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTemplates.h"
#include "api/cpi/ParamTypes.h"
#include "nv/NVXmlDoc.h"

// 1: objects missing from the file return to their defaults; any other
// value leaves them as they are. Set by the file operations before each job.
extern int gNVLoadMode;
// The user-file flag: gNVLoadMode 1 for an operator's file (file id 0),
// 0 for an NV copy. The file operations call it before every job.
void setUserFileFlag(uint32_t fileId);

// "-32768" ... "32767".
std::string int16ToString(int16_t value);

// Writes <xmlName ID="idText" nType="obj"> under the parent and lets the
// object write its state under it.
CNVXmlNodeRef xmlBeginObject(CNVXmlNodeRef parent, CXmlStateIface& object, const std::string& xmlName,
                             const std::string& idText);
// Finds the object's element (by name and ID) and lets the object read it;
// see gNVLoadMode for a missing element.
CNVXmlNodeRef xmlFindObject(CNVXmlNodeRef parent, CXmlStateIface& object, const std::string& xmlName,
                            const std::string& idText);

// The persistent bases carry their XML name and ID text themselves.
template <class T>
CNVXmlNodeRef xmlBeginObject(CNVXmlNodeRef parent, T& object)
{
    return xmlBeginObject(parent, object, object.getTypeName(), object.getIDText());
}
template <class T>
CNVXmlNodeRef xmlFindObject(CNVXmlNodeRef parent, T& object)
{
    return xmlFindObject(parent, object, object.getTypeName(), object.getIDText());
}

// Per-type writers and readers; the first argument is the object's element.
CNVXmlNodeRef writeBoolParamXML(CNVXmlNodeRef node, CParamBaseTemplate<bool>& param);
CNVXmlNodeRef readBoolParamXML(CNVXmlNodeRef node, CParamBaseTemplate<bool>& param);
// evenAtDefault: written though the value is the default, which a load
// reads as any stored value.
CNVXmlNodeRef writeInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<int16_t>& param, bool evenAtDefault = false);
CNVXmlNodeRef readInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<int16_t>& param);
CNVXmlNodeRef writeUInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint16_t>& param);
CNVXmlNodeRef readUInt16ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint16_t>& param);
CNVXmlNodeRef writeUInt32ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint32_t>& param);
CNVXmlNodeRef readUInt32ParamXML(CNVXmlNodeRef node, CParamBaseTemplate<uint32_t>& param);
// Six significant digits, as the stream writes a float ("0.333333").
CNVXmlNodeRef writeFloatParamXML(CNVXmlNodeRef node, CParamBaseTemplate<float>& param);
CNVXmlNodeRef readFloatParamXML(CNVXmlNodeRef node, CParamBaseTemplate<float>& param);

// Two-range floats compare with one factory default: range 1's whichever
// range is selected (the scalers' files), or the selected range's (the
// preview preferences, whose defaults follow the aspect ratio). The writer
// skips that value; the reader gives it back, unconstrained and uncounted,
// for a null node or a missing element, and otherwise sets the stored value
// through the selected range (counted). Both answer the node.
enum class DualDefault { kFirst, kInForce };
CNVXmlNodeRef writeDualFloatParamXML(CNVXmlNodeRef node, CParamDualTemplate<float>& param,
                                     DualDefault which = DualDefault::kFirst);
CNVXmlNodeRef readDualFloatParamXML(CNVXmlNodeRef node, CParamDualTemplate<float>& param,
                                    DualDefault which = DualDefault::kFirst);

namespace nvxml {

// The value texts of the readers: false for a text that is not exactly a
// value of the type (blanks around it are allowed).
bool parseBool(const std::string& text, bool& value);
// The same on a text in place; a null text is none.
bool parseBool(const char* text, bool& value);
bool parseInt16(const std::string& text, int16_t& value);
bool parseInt16(const char* text, int16_t& value);
// The index an object's ID text names when it is written as the writers
// write it ("0", "17": no sign, blank or leading zero) and below count;
// -1 for any other text or a null one.
int indexText(const char* text, int count);
bool parseUInt16(const std::string& text, uint16_t& value);
bool parseUInt32(const std::string& text, uint32_t& value);
// A 32-bit word in either stored form: "-2147483648" to "-1" are the same
// bits as "2147483648" to "4294967295". Counts keep parseUInt32, which
// refuses a minus.
bool parseUInt32Bits(const std::string& text, uint32_t& value);
bool parseFloat(const std::string& text, float& value);

}  // namespace nvxml

// A stored directory entry ("param" elements of type "dAdt", a signed
// 32-bit decimal text). The reader parses the text as an unsigned 32-bit
// number ("-1" is 0xFFFFFFFF) into value; an absent element, or a text that
// is no number, leaves value as it was. Both answer the node.
struct DAdtParamXML {
    uint32_t value = 0;
    ParamBasicXML param;
};
CNVXmlNodeRef readDAdtParamXML(CNVXmlNodeRef node, DAdtParamXML& entry);
CNVXmlNodeRef writeDAdtParamXML(CNVXmlNodeRef node, const std::string& name, uint32_t value);

// A configuration object's string parameter as <param name=".."
// datatype="String">text</param>: written only when the text differs from
// the text the parameter was built with; on load a missing element (or one
// without text, or a null node) gives that text back. "datatype" is not
// compared. Both answer the node.
CNVXmlNodeRef saveParamNode(CNVXmlNodeRef node, CParamString& param);
CNVXmlNodeRef loadParamNode(CNVXmlNodeRef node, CParamString& param);
