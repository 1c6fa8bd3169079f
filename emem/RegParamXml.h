// Register values in the E-MEM files: one small element per register
// parameter under the feature's element, for the register that
// gRegisterTarget names:
//
//   <RegParam name="BorderlineSize" datatype="Int16">-5</RegParam>
//
// Values equal to the factory default are not written; a missing element
// loads as the factory default, so the register comes back unchanged.
// Numbers are written in the "C" locale, floats with six significant digits.
#pragma once

#include <type_traits>

#include "emem/RegParamTemplates.h"
#include "nv/NVXmlDoc.h"

template <typename T>
class CRegIntrpParamTemplate;
template <typename T>
class CDRegParamTemplate;

// Header values of a feature's section of a register, or of the register
// itself.
struct CRegHdrTag {
    static constexpr const char* kTag = "RegHdr";
};
// String header values of a register (its name and comment).
struct CRegHdrStrTag {
    static constexpr const char* kTag = "RegHdrStr";
};
// Ordinary register parameters.
struct CRegParamTag {
    static constexpr const char* kTag = "RegParam";
};
// Interpolated floats: the value of the keyframe record, not its tangents.
struct CRegIntrpTag {
    static constexpr const char* kTag = "RegIntrp";
};
// Dual-range floats: for the working buffer both tables, "<4:3>\t<16:9>".
struct CDRegIntrpTag {
    static constexpr const char* kTag = "DRegIntrp";
};

namespace regxml {

// Which parameter kinds each tag is used for.
template <class Tag, class P>
struct Accepts : std::false_type {
};
template <class P>
struct Accepts<CRegHdrTag, P>
    : std::integral_constant<bool, std::is_base_of<CRegParamBaseTemplate<int16_t>, P>::value ||
                                       std::is_base_of<CRegParamBaseTemplate<uint16_t>, P>::value ||
                                       std::is_base_of<CRegParamBaseTemplate<bool>, P>::value ||
                                       std::is_base_of<CRegParamBaseTemplate<float>, P>::value> {
};
template <class P>
struct Accepts<CRegParamTag, P>
    : std::integral_constant<bool, Accepts<CRegHdrTag, P>::value ||
                                       std::is_base_of<CRegParamBaseTemplate<uint32_t>, P>::value> {
};
template <class P>
struct Accepts<CRegIntrpTag, P> : std::is_base_of<CRegIntrpParamTemplate<float>, P> {
};
template <class P>
struct Accepts<CDRegIntrpTag, P> : std::is_base_of<CDRegParamTemplate<float>, P> {
};

template <typename T>
void save(const char* tag, CNVXmlNodeRef parent, CRegParamBaseTemplate<T>& param);
template <typename T>
void load(const char* tag, CNVXmlNodeRef node, CRegParamBaseTemplate<T>& param);
// load's value step, on the text of the element a lookup found (null:
// none).
template <typename T>
void loadText(const char* text, CRegParamBaseTemplate<T>& param);

extern template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<int16_t>&);
extern template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint16_t>&);
extern template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<bool>&);
extern template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint32_t>&);
extern template void save(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<float>&);
extern template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<int16_t>&);
extern template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint16_t>&);
extern template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<bool>&);
extern template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<uint32_t>&);
extern template void load(const char*, CNVXmlNodeRef, CRegParamBaseTemplate<float>&);
extern template void loadText(const char*, CRegParamBaseTemplate<int16_t>&);
extern template void loadText(const char*, CRegParamBaseTemplate<uint16_t>&);
extern template void loadText(const char*, CRegParamBaseTemplate<bool>&);
extern template void loadText(const char*, CRegParamBaseTemplate<uint32_t>&);
extern template void loadText(const char*, CRegParamBaseTemplate<float>&);

}  // namespace regxml

// Appends the parameter's element for the target register under the
// parent unless the value is the factory default; answers the parent, so
// that a feature's saver is one chain of calls.
template <class Tag, class P>
CNVXmlNodeRef saveRegParam(CNVXmlNodeRef parent, P& param)
{
    static_assert(regxml::Accepts<Tag, P>::value, "this tag does not carry this parameter kind");
    regxml::save(Tag::kTag, parent, param);
    return parent;
}

// Reads the parameter's value for the target register from the first
// element of the tag and name under the node. A null node, a missing
// element or one whose text is not a value of the kind gives the factory
// default; a value out of range gives it with the " Outranger " line.
// Answers the node.
template <class Tag, class P>
CNVXmlNodeRef loadRegParam(CNVXmlNodeRef node, P& param)
{
    static_assert(regxml::Accepts<Tag, P>::value, "this tag does not carry this parameter kind");
    regxml::load(Tag::kTag, node, param);
    return node;
}

// The same with the element found in an index of the node's children by
// "name" (a loader that reads many parameters under one large node).
template <class Tag, class P>
void loadRegParam(const CNVChildIndex& children, P& param)
{
    static_assert(regxml::Accepts<Tag, P>::value, "this tag does not carry this parameter kind");
    regxml::loadText(children.text(Tag::kTag, param.getParamName().c_str()), param);
}
