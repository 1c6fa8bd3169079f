// The NV XML document: one global document that the features' XML savers
// write into and their loaders read from, element by element.
#pragma once

#include <string>

#include "pugixml.hpp"

// A reference to one element of the document (or to none).
class CNVXmlNodeRef {
public:
    CNVXmlNodeRef() = default;
    explicit CNVXmlNodeRef(pugi::xml_node node) : mNode(node) {}
    bool isNull() const { return !mNode; }
    // Clears the reference (the element stays in the document).
    void release() { mNode = pugi::xml_node(); }
    pugi::xml_node node() const { return mNode; }

private:
    pugi::xml_node mNode;
};

// A simple text child: <tag>text</tag>.
struct NVXmlTextElement {
    std::string tag;
    std::string text;
    bool done = false;
};

// One parameter element: <tag name="..." datatype="...">value</tag>.
struct ParamBasicXML {
    std::string tag;
    std::string name;
    std::string value;
    std::string typeName;
    CNVXmlNodeRef node;
};

class CNVXmlDoc {
public:
    // The program's document, made (empty, without a root) on first use.
    static CNVXmlDoc& instance();

    // Empties the document and gives it a root element of that name.
    void newDocument(const char* rootTag);
    // The root element; null while the document has none.
    CNVXmlNodeRef getRoot() const;
    // Reads a file through the drive mapping. A missing or malformed file is
    // printed and answers false; the document then keeps what it held.
    bool load(const char* winPath);
    // Writes the document; false when the file cannot be written.
    bool save(const char* winPath) const;

    // Appends <tag>text</tag> under the parent; the record's done flag (also
    // the result) says whether it was written. A null parent writes nothing.
    bool writeSimpleString(CNVXmlNodeRef parent, NVXmlTextElement& element);
    // The text of the parent's first child element named by the tag, when
    // that element's first child is text; false otherwise.
    bool readSimpleString(CNVXmlNodeRef parent, NVXmlTextElement& element) const;

    CNVXmlDoc(const CNVXmlDoc&) = delete;
    CNVXmlDoc& operator=(const CNVXmlDoc&) = delete;

private:
    CNVXmlDoc() = default;
    pugi::xml_document mDoc;
};

// Appends the record's element under the parent and keeps it in the
// record's node reference; answers the parent. Without a document root or a
// parent nothing is written and "error writing paramNode - <name>" printed.
CNVXmlNodeRef xmlWriteParamNode(CNVXmlNodeRef parent, ParamBasicXML& param);
// Finds the node's first child element of the record's tag whose "name" is
// the record's name; when its first child is text, the record's value and
// node reference take it, otherwise the node reference is null. Answers the
// node.
CNVXmlNodeRef xmlReadParamNode(CNVXmlNodeRef node, ParamBasicXML& param);
