// The NV XML document: one process-wide document that the objects' XML
// savers write into and their loaders read from, element by element.
//
// Texts are held as single bytes exactly as the files store them
// (ISO-8859-1): a loaded file's bytes 0x80 to 0xFF, and character references
// up to 255, reach the readers as one byte each, and the writers' bytes go
// to the file unchanged.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pugixml.hpp"

class CNVFile;

// A reference to one node of the document (or to none). It must not be
// used after the document was closed or replaced.
class CNVXmlNodeRef {
public:
    CNVXmlNodeRef() = default;
    explicit CNVXmlNodeRef(pugi::xml_node node) : mNode(node) {}
    bool isNull() const { return !mNode; }
    // Clears the reference (the node stays in the document).
    void release() { mNode = pugi::xml_node(); }
    // Refers to another node, or to none.
    void reset(pugi::xml_node node = pugi::xml_node()) { mNode = node; }
    pugi::xml_node node() const { return mNode; }

private:
    pugi::xml_node mNode;
};

// The children of one node by name and the value of one attribute, for a
// loader that looks many of them up under a node with many children: the
// children are walked once, at the first lookup, not at every one. A
// lookup answers what CNVXmlDoc's findChildByAttribute finds (the first
// such child in document order). Used on one thread, while the node's
// children stay as they are.
class CNVChildIndex {
public:
    // The attribute text is the caller's and must outlive the index.
    CNVChildIndex(CNVXmlNodeRef parent, const char* attr) : mParent(parent), mAttr(attr) {}
    CNVXmlNodeRef parent() const { return mParent; }
    bool isNull() const { return mParent.isNull(); }
    // The first child of the name whose attribute has the value; null when
    // there is none or the parent is null.
    CNVXmlNodeRef find(const char* name, const char* value) const;
    // The text of that child as CNVXmlDoc's paramText gives it (an index by
    // "name"): null when there is none or its first child is no text.
    const char* text(const char* name, const char* value) const;
    // Every child of the name, in document order.
    const std::vector<pugi::xml_node>& children(const char* name) const;

private:
    struct CName {
        std::vector<pugi::xml_node> children;
        // Made at the first lookup of a value.
        bool valued = false;
        std::unordered_map<std::string_view, pugi::xml_node> byValue;
    };
    // The name's children; null when it has none.
    CName* named(const char* name) const;

    CNVXmlNodeRef mParent;
    const char* mAttr;
    mutable bool mWalked = false;
    // Keyed by the names' texts in the document.
    mutable std::unordered_map<std::string_view, CName> mNames;
};

// The nodes of an XPath selection, or none.
class CNVXmlNodeSet {
public:
    size_t size() const { return mSet ? mSet->size() : 0; }
    // false when no set is held or the index is not below the size.
    bool at(size_t index, CNVXmlNodeRef& out) const;
    void release() { mSet.reset(); }
    void assign(const pugi::xpath_node_set& set) { mSet = std::make_unique<pugi::xpath_node_set>(set); }

private:
    std::unique_ptr<pugi::xpath_node_set> mSet;
};

// <tag>text</tag>; done tells whether it was written or read.
struct SimpleStringXML {
    std::string tag;
    std::string text;
    bool done = false;
};
using NVXmlTextElement = SimpleStringXML;

// <name ID="id" nType="type">...</name>
struct SectionXML {
    std::string name;
    std::string id;
    std::string type;
    CNVXmlNodeRef node;
};

// <List Name="name" Count="countText" ID="id">...</List>
struct ListXML {
    std::string name;
    std::string id;
    uint16_t count = 0;
    std::string countText;
    CNVXmlNodeRef node;
};

// <tag ID="id">...</tag>, one per list item; the number is only printed.
struct ListNodeXML {
    std::string tag;
    std::string id;
    uint32_t number = 0;
    CNVXmlNodeRef node;
};

// <tag ID="id">text</tag>
struct IdTextXML {
    std::string tag;
    std::string text;
    std::string id;
    bool done = false;
    CNVXmlNodeRef node;
};

// One parameter element: <tag name="..." datatype="...">value</tag>.
struct ParamBasicXML {
    ParamBasicXML() = default;
    // A "param" element.
    ParamBasicXML(std::string paramName, std::string type, std::string valueText)
        : tag("param"), name(std::move(paramName)), value(std::move(valueText)), typeName(std::move(type))
    {
    }
    ParamBasicXML(std::string elementTag, std::string paramName, std::string valueText, std::string type,
                  CNVXmlNodeRef ref)
        : tag(std::move(elementTag)), name(std::move(paramName)), value(std::move(valueText)),
          typeName(std::move(type)), node(ref)
    {
    }

    std::string tag;
    std::string name;
    std::string value;
    std::string typeName;
    CNVXmlNodeRef node;
};

class CNVXmlDoc {
public:
    // "urn:<domain>:SOLVANE:nv:V1.5.3", the root's xmlns of every new file.
    static const char* const kNamespace;

    // The program's document, made (empty, closed) on first use.
    static CNVXmlDoc& instance();

    // Closes an open document (with a console warning) and starts a new one
    // whose root element is the file's root name with the xmlns attribute;
    // the document's and the file's root handles refer to it.
    bool create(CNVFile& file, std::ostream& err);
    // Closes an open document (with a console warning) and loads the file;
    // on success the root handles refer to its root element and the file's
    // root name and namespace text are filled. Failures go to err.
    bool open(const char* path, std::ostream& err, CNVFile& file);
    // Removes empty objects, writes the declaration and the document and
    // closes it. The file is replaced in one step: a failure or a crash
    // leaves the old file as it was. Failures go to err (the document then
    // stays open).
    bool save(const char* path, std::ostream& err);
    // Drops the document (handles into it become invalid).
    void close();
    bool isOpen() const { return !mRoot.isNull(); }
    // Counts the documents dropped; a handle taken before a change of the
    // count refers to freed nodes.
    uint32_t generation() const { return mGeneration; }

    // The root element; null while no document is open.
    CNVXmlNodeRef getRoot() const { return mRoot; }

    bool readAttribute(CNVXmlNodeRef node, const char* name, std::string& value) const;
    // "//<name>" from the node: every element of that name in the document.
    bool selectNodesByPath(CNVXmlNodeRef node, const char* name, CNVXmlNodeSet& out) const;
    bool findChild(CNVXmlNodeRef node, const char* name, CNVXmlNodeRef& out) const;
    bool findChildByAttribute(CNVXmlNodeRef node, const char* name, const char* attr, const char* value,
                              CNVXmlNodeRef& out) const;
    bool findChildByAttributes(CNVXmlNodeRef node, const char* name, const char* attr1, const char* value1,
                               const char* attr2, const char* value2, CNVXmlNodeRef& out) const;
    bool hasChild(CNVXmlNodeRef node, const char* name) const;

    // The element writers and readers without console output (the free
    // functions below print their failures).
    bool writeSection(CNVXmlNodeRef parent, SectionXML& section);
    bool readSection(CNVXmlNodeRef parent, SectionXML& section) const;
    bool writeParamNode(CNVXmlNodeRef parent, ParamBasicXML& param);
    bool readParamNode(CNVXmlNodeRef parent, ParamBasicXML& param) const;
    // The text of the first <tag name="name"> child, as readParamNode finds
    // it, without copying anything; null when there is none.
    const char* paramText(CNVXmlNodeRef parent, const char* tag, const char* name) const;
    bool writeList(CNVXmlNodeRef parent, ListXML& list);
    bool readList(CNVXmlNodeRef parent, ListXML& list) const;
    bool writeListNode(CNVXmlNodeRef parent, ListNodeXML& item);
    bool readListNode(CNVXmlNodeRef parent, ListNodeXML& item) const;
    // Appends <tag>text</tag> under the parent; the record's done flag (also
    // the result) says whether it was written. A null parent writes nothing.
    bool writeSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element);
    // The text of the parent's first child element named by the tag, when
    // that element's first child is text; false otherwise.
    bool readSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element) const;
    bool writeIdText(CNVXmlNodeRef parent, IdTextXML& element);
    bool readIdText(CNVXmlNodeRef parent, IdTextXML& element) const;

    // A document of its own without a file descriptor: empties the document
    // and gives it a root element of that name (open).
    void newDocument(const char* rootTag);
    // Reads a file through the drive mapping. A missing or malformed file is
    // printed and answers false; the document then keeps what it held.
    bool load(const char* winPath);
    // Writes the document as it is (no declaration, nothing removed), in
    // one step as save above; false when the file cannot be written.
    bool save(const char* winPath) const;

    CNVXmlDoc(const CNVXmlDoc&) = delete;
    CNVXmlDoc& operator=(const CNVXmlDoc&) = delete;

private:
    CNVXmlDoc() = default;
    pugi::xml_document mDoc;
    CNVXmlNodeRef mRoot;
    uint32_t mGeneration = 0;
};

namespace nvxml {

// Reads an NV XML file's bytes as ISO-8859-1 into doc; texts stay single
// bytes. A failure answers the library's result; nothing is thrown.
pugi::xml_parse_result loadLatin1(pugi::xml_document& doc, const char* winPath);
// Same, from bytes in memory (the fuzz and test entry).
pugi::xml_parse_result parseLatin1(pugi::xml_document& doc, const void* data, size_t size);
// Removes, children first, every "obj" element below the root that has no
// child node left; the root itself stays.
void removeEmptyObjects(pugi::xml_node root);
// The document's bytes as save writes them (indentation "", one node a
// line, the declaration only when the document holds one).
std::string serialize(const pugi::xml_document& doc);
// Writes bytes to a temporary file next to the path, syncs it and renames
// it over the path; on any failure the temporary file is removed and the
// path keeps what it held.
bool writeFileReplacing(const char* winPath, const std::string& bytes);

}  // namespace nvxml

// The free writers print their failure text (flushed) and answer the parent
// they were given; the readers print nothing and answer the parent.
CNVXmlNodeRef xmlWriteSection(CNVXmlNodeRef parent, SectionXML& section);
CNVXmlNodeRef xmlReadSection(CNVXmlNodeRef parent, SectionXML& section);
// Without a document root or a parent nothing is written and
// "error writing paramNode - <name>" printed.
CNVXmlNodeRef xmlWriteParamNode(CNVXmlNodeRef parent, ParamBasicXML& param);
CNVXmlNodeRef writeParamBasicXML(CNVXmlNodeRef parent, ParamBasicXML& param);
// Finds the node's first child element of the record's tag whose "name" is
// the record's name; when its first child is text, the record's value and
// node reference take it, otherwise the node reference is null.
CNVXmlNodeRef xmlReadParamNode(CNVXmlNodeRef node, ParamBasicXML& param);
CNVXmlNodeRef xmlWriteList(CNVXmlNodeRef parent, ListXML& list);
CNVXmlNodeRef xmlReadList(CNVXmlNodeRef parent, ListXML& list);
CNVXmlNodeRef xmlWriteListNode(CNVXmlNodeRef parent, ListNodeXML& item);
CNVXmlNodeRef xmlReadListNode(CNVXmlNodeRef parent, ListNodeXML& item);
CNVXmlNodeRef xmlWriteSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element);
// A missing element gives an empty text, reported as done all the same.
CNVXmlNodeRef xmlReadSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element);
