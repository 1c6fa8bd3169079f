// The base of the plain state records that features keep per source (key
// settings, colour correction, video processing) and the machine-control
// cue keeps: a type name (the XML tag and the text section's tag), an
// instance name (the XML "ID" and the section's description), the XML form
// through xmlBeginObject/xmlFindObject and the copy/swap text form.
//
// Records are kept by the hundred per feature, so the values live apart in
// small inline structs; a CStateRecordOf<R> binds one such struct to its
// names for one save, load or copy. A record kind R provides, next to its
// values struct:
//   const char* stateTypeName(const R*);
//   void stateWriteXml(CNVXmlNodeRef, const R&);
//   void stateReadXml(CNVXmlNodeRef, R&);
//   void stateWriteText(std::ostream&, const R&, const CTextStateIface&);
//   bool stateReadText(std::istream&, R&, const CTextStateIface&);
// (the text interface carries the copy/swap kind and operation).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

#include "emem/AdtParam.h"
#include "api/cpi/FrFeature.h"
#include "nv/NVParamXml.h"
#include "nv/NVTextFile.h"

class CStateRecord : public CXmlStateIface, public CTextStateIface {
public:
    CStateRecord(const char* typeName, std::string instanceName)
        : mTextSection{typeName, std::move(instanceName), 0}
    {
        mSection = &mTextSection;
    }
    ~CStateRecord() override = default;
    CStateRecord(const CStateRecord&) = delete;
    CStateRecord& operator=(const CStateRecord&) = delete;

    const std::string& getTypeName() const { return mTextSection.tag; }
    const std::string& getIDText() const { return mTextSection.description; }
    void setInstanceName(std::string name) { mTextSection.description = std::move(name); }
    // The copy/swap kind and operation the service stored before the call.
    uint16_t copySwapKind() const { return mValueA; }
    uint32_t copySwapOp() const { return mValueB; }

private:
    TextSection mTextSection;
};

template <class R>
class CStateRecordOf final : public CStateRecord {
public:
    CStateRecordOf(R& values, std::string instanceName)
        : CStateRecord(stateTypeName(static_cast<const R*>(nullptr)), std::move(instanceName)), mValues(values)
    {
    }

    void writeXml(CNVXmlNodeRef element) override { stateWriteXml(element, mValues); }
    void readXml(CNVXmlNodeRef element) override { stateReadXml(element, mValues); }
    void writeText(std::ostream& out) override { stateWriteText(out, mValues, *this); }
    bool readText(std::istream& in) override { return stateReadText(in, mValues, *this); }

private:
    R& mValues;
};

namespace staterecord {

// One field of a record kind: its name and its member; the default is the
// member's value in the kind's default record.
template <class R>
struct Field {
    enum Kind : uint8_t { kFloat, kBool, kInt16, kUInt16 };
    constexpr Field(const char* n, float R::*m) : name(n), kind(kFloat), f(m) {}
    constexpr Field(const char* n, bool R::*m) : name(n), kind(kBool), b(m) {}
    constexpr Field(const char* n, int16_t R::*m) : name(n), kind(kInt16), s(m) {}
    constexpr Field(const char* n, uint16_t R::*m) : name(n), kind(kUInt16), u(m) {}

    const char* name;
    Kind kind;
    float R::*f = nullptr;
    bool R::*b = nullptr;
    int16_t R::*s = nullptr;
    uint16_t R::*u = nullptr;
};

// The fields' "param" elements under the node, each only when it differs
// from the default record's.
template <class R, size_t N>
void writeFields(CNVXmlNodeRef node, const R& values, const R& defaults, const Field<R> (&fields)[N])
{
    for (const Field<R>& field : fields) {
        switch (field.kind) {
        case Field<R>::kFloat: writeParamXML(node, field.name, values.*field.f, defaults.*field.f); break;
        case Field<R>::kBool: writeParamXML(node, field.name, values.*field.b, defaults.*field.b); break;
        case Field<R>::kInt16: writeParamXML(node, field.name, values.*field.s, defaults.*field.s); break;
        case Field<R>::kUInt16: writeParamXML(node, field.name, values.*field.u, defaults.*field.u); break;
        }
    }
}

// Every field from its element; a missing or unreadable one (or an empty
// node) gives the default.
template <class R, size_t N>
void readFields(CNVXmlNodeRef node, R& values, const R& defaults, const Field<R> (&fields)[N])
{
    // An empty node gives every default: copied without the name lookups,
    // as a load in the object mode meets this for each absent memory.
    if (node.isNull()) {
        for (const Field<R>& field : fields) {
            switch (field.kind) {
            case Field<R>::kFloat: values.*field.f = defaults.*field.f; break;
            case Field<R>::kBool: values.*field.b = defaults.*field.b; break;
            case Field<R>::kInt16: values.*field.s = defaults.*field.s; break;
            case Field<R>::kUInt16: values.*field.u = defaults.*field.u; break;
            }
        }
        return;
    }
    for (const Field<R>& field : fields) {
        switch (field.kind) {
        case Field<R>::kFloat: readParamXML(node, field.name, values.*field.f, defaults.*field.f); break;
        case Field<R>::kBool: readParamXML(node, field.name, values.*field.b, defaults.*field.b); break;
        case Field<R>::kInt16: readParamXML(node, field.name, values.*field.s, defaults.*field.s); break;
        case Field<R>::kUInt16: readParamXML(node, field.name, values.*field.u, defaults.*field.u); break;
        }
    }
}

// The values TAB-separated with a newline after the last.
template <class R, size_t N>
void writeLine(std::ostream& out, const R& values, const Field<R> (&fields)[N])
{
    for (size_t i = 0; i < N; ++i) {
        const Field<R>& field = fields[i];
        switch (field.kind) {
        case Field<R>::kFloat: out << values.*field.f; break;
        case Field<R>::kBool: out << values.*field.b; break;
        case Field<R>::kInt16: out << values.*field.s; break;
        case Field<R>::kUInt16: out << values.*field.u; break;
        }
        out << (i + 1 == N ? '\n' : '\t');
    }
}

// A value of the stream's kind into the field, which keeps its value when
// the text is none (the stream's extraction would store 0 or a limit).
template <class T>
void readValue(std::istream& in, T& field)
{
    T value{};
    if (in >> value) field = value;
}

// The same values in the same order, white space skipped after each; the
// stream tells whether they were read. The fields read before a failure
// keep what they read, the others their values.
template <class R, size_t N>
std::istream& readLine(std::istream& in, R& values, const Field<R> (&fields)[N])
{
    for (const Field<R>& field : fields) {
        switch (field.kind) {
        case Field<R>::kFloat: readValue(in, values.*field.f); break;
        case Field<R>::kBool: readValue(in, values.*field.b); break;
        case Field<R>::kInt16: readValue(in, values.*field.s); break;
        case Field<R>::kUInt16: readValue(in, values.*field.u); break;
        }
        in >> std::ws;
    }
    return in;
}

// A sub-record as an "obj" element of its own, or as a text section or
// inline text with the given kind and operation.
// (Writers bind the record for its text interface; they change nothing.)
template <class R>
void writeObject(CNVXmlNodeRef node, const R& values, const char* instance)
{
    CStateRecordOf<R> record(const_cast<R&>(values), instance);
    xmlBeginObject(node, record);
}
template <class R>
void readObject(CNVXmlNodeRef node, R& values, const char* instance)
{
    // Under an absent parent xmlFindObject only gives the defaults in the
    // object load mode: done here without the record and its names, as a
    // load meets this for every part of every memory the file lacks.
    if (node.isNull()) {
        if (gNVLoadMode == 1) stateReadXml(node, values);
        return;
    }
    CStateRecordOf<R> record(values, instance);
    xmlFindObject(node, record);
}
template <class R>
void writeSection(std::ostream& out, const R& values, const char* instance, uint16_t kind, uint32_t op)
{
    CStateRecordOf<R> record(const_cast<R&>(values), instance);
    copySwapSave(out, CopySwapItem{&record, kind, op, 0, 0});
}
template <class R>
void readSection(std::istream& in, R& values, const char* instance, uint16_t kind, uint32_t op)
{
    CStateRecordOf<R> record(values, instance);
    copySwapLoad(in, CopySwapItem{&record, kind, op, 0, 0});
}
template <class R>
void writeInline(std::ostream& out, const R& values)
{
    CStateRecordOf<R> record(const_cast<R&>(values), "1");
    copySwapParamsOnlySave(out, CopySwapItem{&record, 0, 0, 0, 0});
}
template <class R>
void readInline(std::istream& in, R& values)
{
    CStateRecordOf<R> record(values, "1");
    copySwapParamsOnly(in, CopySwapItem{&record, 0, 0, 0, 0});
}

}  // namespace staterecord
