// The clip name of a machine E-MEM sublevel: a text per register and page,
// kept in the sublevel's pages like its other register values, and in the
// E-MEM files its own element:
//
//   <RegStr name="ExtDevClipName" datatype="String">"clip1"</RegStr>
//
// The value is written between double quotes as it is (a quote inside
// stays a quote); it is read back as everything between the first and the
// last quote of the element's text, so a clip name holding a quote comes
// back whole. A text that does not begin with a quote reads as empty.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "emem/RegParamLeaves.h"
#include "nv/NVXmlDoc.h"

class CRegStrParam : public CRegParamLinkedTemplate<std::string> {
public:
    static constexpr const char* kTag = "RegStr";

    CRegStrParam(uint16_t pid, const std::string& def);

    // The value for the target (current when live), between quotes.
    bool writeRegisterValue(std::ostream& out, const CRegisterTarget& target) override;
    // The quoted text up to a tab (the separator of a streamed state) or the
    // end; true whenever the target is this parameter's (a malformed text
    // stores the empty text).
    bool readRegisterValue(std::istream& in, const CRegisterTarget& target) override;
    // The same for a whole text (an element's).
    bool readQuoted(const std::string& text, const CRegisterTarget& target);
    // The current text, through constrain: a different text is a change.
    void setValue(const std::string& text) { apply(text); }
    // The text as it is, for the register gRegisterTarget names (the
    // current text when the target is live), counters untouched like a
    // read value.
    void setFromString(const std::string& text) { storeReadValue(text, gRegisterTarget); }

    // What lies between the first and the last double quote, after leading
    // blanks; empty when the text does not begin with a quote or has no
    // closing one.
    static std::string unquote(const std::string& text);
};

// The parameter's element under the parent for the register gRegisterTarget
// names, unless the value is the default; answers the parent.
CNVXmlNodeRef saveRegStr(CNVXmlNodeRef parent, CRegStrParam& param);
// The value from the node's element of the tag and name; a null node or a
// missing element restores the default. Answers the node.
CNVXmlNodeRef loadRegStr(CNVXmlNodeRef node, CRegStrParam& param);
