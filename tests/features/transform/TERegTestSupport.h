// Helpers of the transform E-MEM tests: a register XML document, the
// register and stream targets set for one test.
#pragma once

#include <cstring>
#include <sstream>
#include <string>

#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "nv/NVXmlDoc.h"
#include "tests/emem/PathGroupXml.h"

namespace teregtest {

// The program's document with an empty root element "TE".
class Document {
public:
    Document() { CNVXmlDoc::instance().newDocument("TE"); }
    ~Document() { CNVXmlDoc::instance().close(); }
    CNVXmlNodeRef element() const { return CNVXmlDoc::instance().getRoot(); }
    // Children parsed from the text.
    void append(const char* body)
    {
        if (*body != '\0') {
            element().node().append_buffer(body, std::strlen(body));
        }
    }
    // One node a line.
    std::string text() const
    {
        std::ostringstream out;
        element().node().print(out, "", pugi::format_indent);
        return out.str();
    }
};

// gRegisterTarget names the register (page 0, mode 1) for the test.
class TargetRegister {
public:
    explicit TargetRegister(uint16_t reg) : mSaved(gRegisterTarget)
    {
        gRegisterTarget = CRegisterTarget();
        gRegisterTarget.set(reg, 0, 0);
    }
    ~TargetRegister() { gRegisterTarget = mSaved; }

private:
    CRegisterTarget mSaved;
};

// The stream record of a copy for the test: current values (live, as a
// copy writes them) or register 1003 (as a copy reads them).
class StreamTarget {
public:
    explicit StreamTarget(bool live) : mSaved(gRegStreamContext)
    {
        gRegStreamContext = CRegisterTarget{};
        gRegStreamContext.mLive = live ? 1 : 0;
        gRegStreamContext.set(kRegScratch, 0, 0);
    }
    ~StreamTarget() { gRegStreamContext = mSaved; }

private:
    CRegisterTarget mSaved;
};

// The stream record live (current values) for the test.
class LiveStream {
public:
    LiveStream() : mSaved(gRegStreamContext) { gRegStreamContext.mLive = 1; }
    ~LiveStream() { gRegStreamContext = mSaved; }

private:
    CRegisterTarget mSaved;
};

// The element names of the node's children, each with its "name"
// attribute after a colon when it has one, each followed by a space.
inline std::string childNames(CNVXmlNodeRef node)
{
    std::string names;
    for (pugi::xml_node e : node.node().children()) {
        names += std::string(e.name()) + (e.attribute("name") ? std::string(":") + e.attribute("name").value() : "") +
                 " ";
    }
    return names;
}

// The empty elements of path groups 2 to 12 and 1, as a feature with all
// path settings at their defaults writes them.
template <class Feature>
std::string pathGroupElements(Feature& feature)
{
    std::string text;
    for (int n = 0; n < 12; ++n) {
        const int g = n < 11 ? n + 2 : 1;
        text += "" + defaultPathGroupXml(eMemObjIdText(feature.getPathGroup(g).getDID())) + "";
    }
    return text;
}

}  // namespace teregtest
