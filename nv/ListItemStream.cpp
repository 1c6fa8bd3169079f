#include "nv/ListItemStream.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace listitem {

void writeNumber(CNVXmlNodeRef node, const char* tag, int64_t value)
{
    SimpleStringXML element;
    element.tag = tag;
    element.text = std::to_string(value);
    if (!CNVXmlDoc::instance().writeSimpleString(node, element)) {
        std::cout << "error writing SimpleParamXML - " << tag << std::endl;
    }
}

bool readNumber(CNVXmlNodeRef node, const char* tag, int64_t min, int64_t max, int64_t& value)
{
    SimpleStringXML element;
    element.tag = tag;
    if (!CNVXmlDoc::instance().readSimpleString(node, element)) {
        return false;
    }
    const char* text = element.text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) {
        return false;
    }
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') {
        ++end;
    }
    if (*end != '\0' || read < min || read > max) {
        return false;
    }
    value = read;
    return true;
}

void writeText(CNVXmlNodeRef node, const char* tag, const std::string& text)
{
    SimpleStringXML element;
    element.tag = tag;
    element.text = text;
    xmlWriteSimpleString(node, element);
}

std::string readText(CNVXmlNodeRef node, const char* tag)
{
    SimpleStringXML element;
    element.tag = tag;
    xmlReadSimpleString(node, element);
    return boundedText(element.text);
}

}  // namespace listitem
