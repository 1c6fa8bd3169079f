// Simple value elements: one number under a tag, beside a saver's
// parameter elements (an identifier, an index):
//
//   <aliasID>250</aliasID>
//
// A missing element leaves the owner's value as it is.
#pragma once

#include <cstdint>
#include <string>

#include "nv/NVXmlDoc.h"

struct SimpleParamXML {
    // The tag and the value's decimal text.
    SimpleParamXML(const char* elementTag, uint16_t number);

    uint16_t value;
    std::string tag;
    std::string text;
    // Written, or found by a read.
    bool done = false;
    // The element a read found.
    CNVXmlNodeRef node;
};

// Appends <tag>text</tag> under the parent; under a null parent (or without
// a document) prints "error writing SimpleParamXML - <tag>". Answers the
// parent, so that a saver chains its calls.
CNVXmlNodeRef writeSimpleParamXML(CNVXmlNodeRef parent, SimpleParamXML& record);
// The parent's first child element with the tag: when its first child is
// text, the record takes the text and, when the text is an unsigned 16-bit
// decimal number, its value. Otherwise the value stays. Answers the parent.
CNVXmlNodeRef readSimpleParamXML(CNVXmlNodeRef parent, SimpleParamXML& record);

// A simple element holding "true" or "false".
struct SimpleBoolXML {
    bool value;
    std::string tag;
};

// Appends <tag>true</tag> or <tag>false</tag>; reported as the number
// writer reports. Answers whether it was written.
bool writeSimpleBoolXML(CNVXmlNodeRef parent, const SimpleBoolXML& record);
// A text of exactly "true" or "false" sets the value; a missing element or
// any other text leaves it. Answers the parent.
CNVXmlNodeRef readSimpleBoolXML(CNVXmlNodeRef parent, SimpleBoolXML& record);
