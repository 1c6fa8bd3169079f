/*
 * Writes and reads single values as bare text elements, reporting the outcome in the record's done
 * flag. The bool functions go through the number functions with a temporary record and use only
 * its text.
 */
#include "api/cpi/SimpleParamXml.h"

#include <iostream>

#include "api/cpi/NumberText.h"
#include "nv/NVParamXml.h"

SimpleParamXML::SimpleParamXML(const char* elementTag, uint16_t number)
    : value(number), tag(elementTag != nullptr ? elementTag : ""), text(toString(number))
{
}

CNVXmlNodeRef writeSimpleParamXML(CNVXmlNodeRef parent, SimpleParamXML& record)
{
    SimpleStringXML element;
    element.tag = record.tag;
    element.text = record.text;
    // The text is what gets written: changing the record's value after construction does not
    // change the output.
    record.done = !parent.isNull() && CNVXmlDoc::instance().writeSimpleString(parent, element);
    if (!record.done) {
        std::cout << "error writing SimpleParamXML - " << record.tag << std::endl;
    }
    return parent;
}

CNVXmlNodeRef readSimpleParamXML(CNVXmlNodeRef parent, SimpleParamXML& record)
{
    record.done = false;
    // Drops the element of an earlier read, so that a reused record cannot keep it when nothing is
    // found.
    record.node.release();
    if (parent.isNull()) {
        return parent;
    }
    pugi::xml_node element = parent.node().child(record.tag.c_str());
    if (!element) {
        return parent;
    }
    record.node.reset(element);
    // Found counts as done, even if the element turns out to be empty or its text no number.
    record.done = true;
    pugi::xml_node first = element.first_child();
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) {
        return parent;
    }
    record.text = first.value();
    uint16_t number;
    // A text such as 70000 exceeds 16 bits: the record keeps that text but its old value.
    if (nvxml::parseUInt16(record.text, number)) {
        record.value = number;
    }
    return parent;
}

bool writeSimpleBoolXML(CNVXmlNodeRef parent, const SimpleBoolXML& record)
{
    // The 0 is a filler; its text is replaced before writing.
    SimpleParamXML text(record.tag.c_str(), 0);
    text.text = record.value ? "true" : "false";
    writeSimpleParamXML(parent, text);
    return text.done;
}

CNVXmlNodeRef readSimpleBoolXML(CNVXmlNodeRef parent, SimpleBoolXML& record)
{
    SimpleParamXML text(record.tag.c_str(), 0);
    text.text.clear();
    readSimpleParamXML(parent, text);
    // The comparison is exact, so "True" or "1" leaves the value alone.
    if (text.done && (text.text == "true" || text.text == "false")) record.value = text.text == "true";
    return parent;
}
