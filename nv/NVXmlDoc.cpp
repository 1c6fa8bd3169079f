/*
 * Keeps an XML document in memory with one byte per character and reads, edits and writes it
 * through node handles. Loading lets the library parse ISO-8859-1 into its UTF-8 form, then a tree
 * walk turns the strings back to single bytes, so lookups and edits work on those. Writing goes
 * the other way: the tree is serialized into a string, which then goes to a replacing file. create
 * and open stamp the CNVFile with the current generation, and close raises that number as it frees
 * the tree, so handles must not outlive it. The free functions at the end work on the shared
 * instance and hand back the node they were given.
 */
#include "nv/NVXmlDoc.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <ostream>
#include <utility>

#include "nv/NVFile.h"
#include "platform/drive.h"
#include "platform/fileapi.h"
#include "platform/replacefile.h"

// Written by create as the root's xmlns. open only copies what the file has into mNamespace and
// does not compare it with this text.
const char* const CNVXmlDoc::kNamespace = "urn:nv.example.org:SOLVANE:nv:V1.5.3";

namespace {

// UTF-8 (the library's form after reading ISO-8859-1) back to one byte per
// character; code points above 255 (only reachable through character
// references) become '?'. Bytes that are not valid UTF-8 stay as they are.
bool toLatin1(const char* text, std::string& out)
{
    // Read as unsigned: with a signed char the bytes from 0x80 up would be negative and the
    // comparisons below would miss them.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    bool high = false;
    for (const unsigned char* p = s; *p != 0; ++p) {
        if (*p >= 0x80) {
            high = true;
            break;
        }
    }
    // Pure ASCII is the same in both forms. False leaves out untouched and tells the walker to
    // keep the string as it is.
    if (!high) {
        return false;
    }
    out.clear();
    while (*s != 0) {
        const unsigned char c = *s;
        size_t length = 0;
        uint32_t cp = 0;
        // The lead byte gives the length and the top bits of the code point. Bytes C3 A9: length
        // 2, cp = 3, then (3 << 6) | 0x29 = 0xE9, one byte out. Bytes E2 82 AC give 0x20AC, which
        // is above 255 and becomes '?'.
        if (c < 0x80) {
            length = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        }
        bool valid = length != 0;
        // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // string stops here and nothing past the zero is read.
        for (size_t i = 1; valid && i < length; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (s[i] & 0x3F);
            }
        }
        // Only the lead byte is copied and stepped over. The bytes after it are looked at afresh,
        // so a valid character that follows a broken one is still converted.
        if (!valid) {
            out.push_back(static_cast<char>(c));
            ++s;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        s += length;
    }
    return true;
}

// Visits the nodes below the document and rewrites names, values and attributes in place. The
// library copies the text it is given, so one mText buffer can serve the whole walk.
class CLatin1Walker : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override
    {
        if (toLatin1(node.name(), mText)) {
            node.set_name(mText.c_str());
        }
        if (toLatin1(node.value(), mText)) {
            node.set_value(mText.c_str());
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (toLatin1(a.name(), mText)) {
                a.set_name(mText.c_str());
            }
            if (toLatin1(a.value(), mText)) {
                a.set_value(mText.c_str());
            }
        }
        // False would end the traversal and leave the rest of the tree in UTF-8.
        return true;
    }

private:
    std::string mText;
};

// Converts only a tree that parsed without error and passes the result on unchanged, so callers
// test it as they would the library's own.
pugi::xml_parse_result toSingleBytes(pugi::xml_document& doc, pugi::xml_parse_result result)
{
    if (result) {
        CLatin1Walker walker;
        doc.traverse(walker);
    }
    return result;
}

// Collects the output in memory. The caller has the complete text before a file is opened for it.
// The string is held by reference and must outlive the writer.
class CStringWriter : public pugi::xml_writer {
public:
    explicit CStringWriter(std::string& out) : mOut(out) {}
    void write(const void* data, size_t size) override { mOut.append(static_cast<const char*>(data), size); }

private:
    std::string& mOut;
};

// The document's bytes: the library's own form is written unchanged, which
// keeps every text byte one byte.
std::string serialize(const pugi::xml_document& doc, const char* indent, unsigned int flags)
{
    std::string bytes;
    CStringWriter writer(bytes);
    // With encoding_latin1 the library would decode the tree's strings as UTF-8 first, and a lone
    // byte such as 0xE9 is not valid UTF-8.
    doc.save(writer, indent, flags, pugi::encoding_utf8);
    return bytes;
}

// Text, comments and other nodes that are not elements are passed over. The result is a null
// handle when no element is found, which also ends the loops of the callers.
pugi::xml_node lastElementChild(pugi::xml_node node)
{
    pugi::xml_node c = node.last_child();
    while (c && c.type() != pugi::node_element) {
        c = c.previous_sibling();
    }
    return c;
}

pugi::xml_node previousElement(pugi::xml_node node)
{
    pugi::xml_node c = node.previous_sibling();
    while (c && c.type() != pugi::node_element) {
        c = c.previous_sibling();
    }
    return c;
}

// Follows the last element child down to a node that has none. A node without element children is
// returned itself, so for a bare root the loop in removeEmpty does not run.
pugi::xml_node deepestLast(pugi::xml_node node)
{
    for (pugi::xml_node c = lastElementChild(node); c; c = lastElementChild(node)) {
        node = c;
    }
    return node;
}

// Children before parents, last child first, without recursion (a file may
// nest deeply): an "obj" element left without children is removed, so a
// chain of empty objects collapses in one pass. The root itself stays.
void removeEmpty(pugi::xml_node root)
{
    pugi::xml_node node = deepestLast(root);
    while (node != root) {
        // Both neighbours are fetched before the removal, because remove_child destroys the node
        // and its links.
        const pugi::xml_node previous = previousElement(node);
        pugi::xml_node parent = node.parent();
        // Attributes do not save an element: an "obj" with only an ID goes. A child of whatever
        // kind, text included, keeps it.
        if (std::strcmp(node.attribute("nType").value(), "obj") == 0 && !node.first_child() && *node.value() == 0 &&
            parent) {
            parent.remove_child(node);
        }
        // Next comes the deepest last element of the previous sibling, or the parent once no
        // sibling is left, so a parent is judged after its children. Root > A > B with A and B
        // empty objects: B is removed, A then has no children and is removed, and the walk ends at
        // the root.
        node = previous ? deepestLast(previous) : parent;
    }
}

void consoleLine(const char* text) { std::cout << text << std::endl; }

}  // namespace

// An index past the end, or a set that was never assigned, gives false and leaves out unchanged.
bool CNVXmlNodeSet::at(size_t index, CNVXmlNodeRef& out) const
{
    if (!mSet || index >= mSet->size()) {
        return false;
    }
    out.reset((*mSet)[index].node());
    return true;
}

namespace nvxml {

pugi::xml_parse_result loadLatin1(pugi::xml_document& doc, const char* winPath)
{
    return toSingleBytes(doc, platform::drive::loadXml(doc, winPath, pugi::parse_default, pugi::encoding_latin1));
}

// The encoding is passed explicitly, so it is not detected from the data. A byte E9 becomes C3 A9
// in the parser and E9 again in toSingleBytes. The library parses a copy, so data may be freed
// afterwards.
pugi::xml_parse_result parseLatin1(pugi::xml_document& doc, const void* data, size_t size)
{
    return toSingleBytes(doc, doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_latin1));
}

void removeEmptyObjects(pugi::xml_node root) { removeEmpty(root); }

// The empty indent puts elements on lines of their own without leading blanks. The flag stops the
// library from adding its default declaration; a declaration node in the tree is still written.
std::string serialize(const pugi::xml_document& doc)
{
    // The leading :: is needed: inside nvxml the plain name would find this one-argument function,
    // which hides the other.
    return ::serialize(doc, "", pugi::format_indent | pugi::format_no_declaration);
}

bool writeFileReplacing(const char* winPath, const std::string& bytes)
{
    if (winPath == nullptr || *winPath == 0) {
        return false;
    }
    platform::CReplacingFile file;
    // The order matters: commit is reached only when the file opened and all bytes were written.
    return file.open(winPath) && file.write(bytes.data(), bytes.size()) && file.commit();
}

}  // namespace nvxml

// Built on the first call and never deleted. No destructor runs at exit, so destructors of other
// static objects can still use it.
CNVXmlDoc& CNVXmlDoc::instance()
{
    static CNVXmlDoc* doc = new CNVXmlDoc();  // lives for the program
    return *doc;
}

// Node handles and text pointers taken from the tree are invalid after this. The generation goes
// up even when nothing was open, so the copy a CNVFile got from create or open no longer equals
// it.
void CNVXmlDoc::close()
{
    mRoot.release();
    mDoc.reset();
    ++mGeneration;
}

bool CNVXmlDoc::create(CNVFile& file, std::ostream& err)
{
    if (isOpen()) {
        consoleLine("Warning: Former XML document still opened, closing it before to create new one.");
    }
    close();  // also drops what a document of its own left behind
    pugi::xml_node root = mDoc.append_child(pugi::node_element);
    // An element without a name would make a file that no one can read.
    if (!root || file.mRootName.empty() || !root.set_name(file.mRootName.c_str())) {
        err << "Cannot set root name: " << file.mRootName << "\n";
        close();
        return false;
    }
    // To the library xmlns is an ordinary attribute. It does not resolve namespaces, so lookups
    // use the plain tag names.
    pugi::xml_attribute ns = root.append_attribute("xmlns");
    if (!ns) {
        err << "Cannot add root attribute\n";
        close();
        return false;
    }
    if (!ns.set_value(kNamespace)) {
        err << "Cannot set root attribute\n";
        close();
        return false;
    }
    // The root is published only after all steps have succeeded; each failure above closes the
    // document instead. The generation is read after the close at the top, so the file's stamp
    // belongs to this tree.
    mRoot.reset(root);
    file.mRoot.reset(root);
    file.mGeneration = mGeneration;
    return true;
}

bool CNVXmlDoc::open(const char* path, std::ostream& err, CNVFile& file)
{
    if (isOpen()) {
        consoleLine("Warning: Former XML document still opened, closing it before to open new one.");
        close();
    }
    // Released before loading, so after a failure the file has no root. Its mRootName and
    // mNamespace keep their former values then.
    file.mRoot.release();
    // Streaming a null char pointer is undefined, so the messages use an empty text instead.
    const char* shown = path != nullptr ? path : "";
    try {
        const pugi::xml_parse_result result = nvxml::loadLatin1(mDoc, path);
        if (!result) {
            err << "Could not load/parse file " << shown << " . Error= " << result.description() << "\n";
            close();
            return false;
        }
    } catch (const std::exception& e) {
        err << "Exception while loading/parsing: " << shown << "\n" << e.what() << "\n";
        close();
        return false;
    }
    pugi::xml_node root = mDoc.document_element();
    if (!root) {
        // Well-formed text without any element (only comments, say).
        err << "Could not load/parse file " << shown << " . Error= No document element found\n";
        close();
        return false;
    }
    mRoot.reset(root);
    file.mRoot.reset(root);
    file.mGeneration = mGeneration;
    file.mRootName = root.name();
    // A root without xmlns yields an empty string here, not an error.
    file.mNamespace = root.attribute("xmlns").value();
    return true;
}

// On success the document is closed, so handles into it end with this call. On failure it stays
// open and the call can be repeated, but the empty objects are already gone from the tree.
bool CNVXmlDoc::save(const char* path, std::ostream& err)
{
    if (!isOpen()) {
        consoleLine("Warning: root is NULL, nothing to write.");
        return false;
    }
    removeEmpty(mRoot.node());
    // A failed save may be retried: one declaration only.
    if (mDoc.first_child().type() == pugi::node_declaration) {
        mDoc.remove_child(mDoc.first_child());
    }
    // XML allows the declaration only at the very start, so it is put before the root and before
    // anything else in the document.
    pugi::xml_node decl = mDoc.prepend_child(pugi::node_declaration);
    if (!decl) {
        consoleLine("Error: cannot add XML header");
        return false;
    }
    decl.set_name("xml");
    decl.append_attribute("version").set_value("1.0");
    // Has to agree with the bytes written: the tree holds one byte per character, and a reader
    // that assumed UTF-8 would stumble over those above 0x7F.
    decl.append_attribute("encoding").set_value("ISO-8859-1");
    decl.append_attribute("standalone").set_value("yes");
    const char* shown = path != nullptr ? path : "";
    try {
        if (!nvxml::writeFileReplacing(path, nvxml::serialize(mDoc))) {
            err << "Could not save file " << shown << "\n";
            return false;
        }
    } catch (const std::exception& e) {
        err << "Exception while saving: " << shown << "\n" << e.what() << "\n";
        return false;
    }
    close();
    return true;
}

// An attribute that is present but empty returns true with an empty value. On false, value keeps
// what it held.
bool CNVXmlDoc::readAttribute(CNVXmlNodeRef node, const char* name, std::string& value) const
{
    if (node.isNull() || name == nullptr) {
        return false;
    }
    const pugi::xml_attribute a = node.node().attribute(name);
    if (!a) {
        return false;
    }
    value = a.value();
    return true;
}

bool CNVXmlDoc::selectNodesByPath(CNVXmlNodeRef node, const char* name, CNVXmlNodeSet& out) const
{
    if (node.isNull() || name == nullptr) {
        return false;
    }
    try {
        // A leading "//" in XPath starts at the document's root, so matches come from the whole
        // tree and not just from below node. The library throws on an expression it cannot parse,
        // which the handler turns into false.
        const pugi::xpath_node_set set = node.node().select_nodes((std::string("//") + name).c_str());
        if (set.empty()) {
            return false;
        }
        out.assign(set);
        return true;
    } catch (const std::exception&) {
        // Not an element name the expression can hold.
        return false;
    }
}

// Looks at direct children only and takes the first of that name. out is written only on success.
bool CNVXmlDoc::findChild(CNVXmlNodeRef node, const char* name, CNVXmlNodeRef& out) const
{
    if (node.isNull() || name == nullptr) {
        return false;
    }
    const pugi::xml_node c = node.node().child(name);
    if (!c) {
        return false;
    }
    out.reset(c);
    return true;
}

bool CNVXmlDoc::findChildByAttribute(CNVXmlNodeRef node, const char* name, const char* attr, const char* value,
                                     CNVXmlNodeRef& out) const
{
    if (node.isNull() || name == nullptr || attr == nullptr || value == nullptr) {
        return false;
    }
    // Direct children only, first match in document order, names and values compared exactly.
    const pugi::xml_node c = node.node().find_child_by_attribute(name, attr, value);
    if (!c) {
        return false;
    }
    out.reset(c);
    return true;
}

bool CNVXmlDoc::findChildByAttributes(CNVXmlNodeRef node, const char* name, const char* attr1, const char* value1,
                                      const char* attr2, const char* value2, CNVXmlNodeRef& out) const
{
    if (node.isNull() || name == nullptr || attr1 == nullptr || value1 == nullptr || attr2 == nullptr ||
        value2 == nullptr) {
        return false;
    }
    for (pugi::xml_node c = node.node().child(name); c; c = c.next_sibling(name)) {
        // The library returns "" for a missing attribute, which would equal an empty value. The
        // test of the attribute itself rules that out: value1 "" matches attr1="" but not an
        // element without attr1.
        if (std::strcmp(c.attribute(attr1).value(), value1) == 0 && c.attribute(attr1) &&
            std::strcmp(c.attribute(attr2).value(), value2) == 0 && c.attribute(attr2)) {
            out.reset(c);
            return true;
        }
    }
    return false;
}

// The first call sorts the parent's children by name in one walk; later calls only look the name
// up. Children appended after that walk are not seen, so the index is for a parent that is no
// longer changing. A null parent has no children and gives an empty index.
CNVChildIndex::CName* CNVChildIndex::named(const char* name) const
{
    if (!mWalked) {
        mWalked = true;
        CName* last = nullptr;
        std::string_view lastName;
        for (pugi::xml_node c = mParent.node().first_child(); c; c = c.next_sibling()) {
            // A text child has no name (the library's "").
            const std::string_view childName = c.name();
            if (childName.empty()) continue;
            // Children of one name mostly follow each other.
            if (last == nullptr || childName != lastName) {
                last = &mNames[childName];
                lastName = childName;
            }
            last->children.push_back(c);
        }
    }
    const auto found = mNames.find(name);
    return found != mNames.end() ? &found->second : nullptr;
}

CNVXmlNodeRef CNVChildIndex::find(const char* name, const char* value) const
{
    if (mParent.isNull() || name == nullptr || value == nullptr) return CNVXmlNodeRef();
    CName* const known = named(name);
    if (known == nullptr) return CNVXmlNodeRef();
    // The value table of a name is built at its first lookup and not refreshed, so attribute
    // values changed later are not noticed.
    if (!known->valued) {
        known->valued = true;
        for (pugi::xml_node c : known->children) {
            // Every attribute of the name counts, as in the library's search.
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                if (std::strcmp(a.name(), mAttr) == 0) known->byValue.emplace(a.value(), c);
            }
        }
    }
    const auto found = known->byValue.find(value);
    return found != known->byValue.end() ? CNVXmlNodeRef(found->second) : CNVXmlNodeRef();
}

// The pointer belongs to the tree and lasts only as long as that text node does. An element that
// is empty, or whose first child is another element or CDATA, gives null just like a missing one.
const char* CNVChildIndex::text(const char* name, const char* value) const
{
    const CNVXmlNodeRef e = find(name, value);
    const pugi::xml_node text = e.node().first_child();
    return !e.isNull() && text.type() == pugi::node_pcdata ? text.value() : nullptr;
}

const std::vector<pugi::xml_node>& CNVChildIndex::children(const char* name) const
{
    // The function returns a reference, so an unknown or null name needs an empty list that
    // outlives the call.
    static const std::vector<pugi::xml_node> none;
    const CName* const known = name != nullptr ? named(name) : nullptr;
    return known != nullptr ? known->children : none;
}

bool CNVXmlDoc::hasChild(CNVXmlNodeRef node, const char* name) const
{
    return !node.isNull() && name != nullptr && node.node().child(name);
}

// Appends without looking for an existing section, so writing the same one twice leaves two
// siblings, of which readSection finds the first. A section of type "obj" that gets no children is
// dropped by the save that takes an error stream.
bool CNVXmlDoc::writeSection(CNVXmlNodeRef parent, SectionXML& section)
{
    section.node.release();
    if (!isOpen() || parent.isNull()) {
        return false;
    }
    pugi::xml_node e = parent.node().append_child(section.name.c_str());
    if (!e) {
        return false;
    }
    e.append_attribute("ID").set_value(section.id.c_str());
    e.append_attribute("nType").set_value(section.type.c_str());
    section.node.reset(e);
    return true;
}

// Matches tag and ID; the type is neither compared nor filled in. section.node is null when
// nothing matches.
bool CNVXmlDoc::readSection(CNVXmlNodeRef parent, SectionXML& section) const
{
    section.node.release();
    return findChildByAttribute(parent, section.name.c_str(), "ID", section.id.c_str(), section.node);
}

bool CNVXmlDoc::writeParamNode(CNVXmlNodeRef parent, ParamBasicXML& param)
{
    param.node.release();
    if (!isOpen() || parent.isNull()) {
        return false;
    }
    pugi::xml_node e = parent.node().append_child(param.tag.c_str());
    if (!e) {
        return false;
    }
    e.append_attribute("name").set_value(param.name.c_str());
    e.append_attribute("datatype").set_value(param.typeName.c_str());
    // After writing, param.node is the text node inside the element, whereas readParamNode sets it
    // to the element itself.
    param.node.reset(e.append_child(pugi::node_pcdata));
    param.node.node().set_value(param.value.c_str());
    return true;
}

bool CNVXmlDoc::readParamNode(CNVXmlNodeRef parent, ParamBasicXML& param) const
{
    param.node.release();
    CNVXmlNodeRef e;
    if (!findChildByAttribute(parent, param.tag.c_str(), "name", param.name.c_str(), e)) {
        return false;
    }
    const pugi::xml_node text = e.node().first_child();
    // An element without text reads as not found and leaves param.value as it was. That includes
    // one saved with an empty value, since the parser makes no text node for it.
    if (text.type() != pugi::node_pcdata) {
        return false;
    }
    param.value = text.value();
    param.node = e;
    return true;
}

// The lookup of readParamNode without copying strings: the result points into the tree and must be
// copied if it is to survive a change or a close.
const char* CNVXmlDoc::paramText(CNVXmlNodeRef parent, const char* tag, const char* name) const
{
    if (parent.isNull() || tag == nullptr || name == nullptr) {
        return nullptr;
    }
    const pugi::xml_node e = parent.node().find_child_by_attribute(tag, "name", name);
    const pugi::xml_node text = e.first_child();
    return e && text.type() == pugi::node_pcdata ? text.value() : nullptr;
}

bool CNVXmlDoc::writeList(CNVXmlNodeRef parent, ListXML& list)
{
    list.node.release();
    if (!isOpen() || parent.isNull()) {
        return false;
    }
    pugi::xml_node e = parent.node().append_child("List");
    e.append_attribute("Name").set_value(list.name.c_str());
    // The attribute's text comes from countText while count only decides whether it is written, so
    // the caller keeps the two in step. A list of zero items has no Count, which readList takes as
    // 0.
    if (list.count > 0) {
        e.append_attribute("Count").set_value(list.countText.c_str());
    }
    if (!list.id.empty()) {
        e.append_attribute("ID").set_value(list.id.c_str());
    }
    list.node.reset(e);
    return true;
}

bool CNVXmlDoc::readList(CNVXmlNodeRef parent, ListXML& list) const
{
    list.node.release();
    CNVXmlNodeRef found;
    // With an empty id the first list of that name is taken, whatever ID it carries.
    if (list.id.empty() ? !findChildByAttribute(parent, "List", "Name", list.name.c_str(), found)
                        : !findChildByAttributes(parent, "List", "Name", list.name.c_str(), "ID", list.id.c_str(),
                                                 found)) {
        return false;
    }
    list.node = found;
    list.count = 0;
    const pugi::xml_attribute count = found.node().attribute("Count");
    if (!count) {
        return true;
    }
    list.countText = count.value();
    // Digits only and at most 65,535; anything else reads as no items.
    uint32_t value = 0;
    bool valid = !list.countText.empty();
    for (char c : list.countText) {
        // The limit is tested before multiplying, so value cannot overflow however long the text
        // is. "70000" stops at its last digit, as 7000 > 6553. "65536" passes the loop, since 6553
        // is allowed, and is caught by the test below it. Both leave count at 0, and the list
        // still counts as found.
        if (c < '0' || c > '9' || value > 6553) {
            valid = false;
            break;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (valid && value <= 0xFFFF) {
        list.count = static_cast<uint16_t>(value);
    }
    return true;
}

bool CNVXmlDoc::writeListNode(CNVXmlNodeRef parent, ListNodeXML& item)
{
    item.node.release();
    if (!isOpen() || parent.isNull()) {
        return false;
    }
    pugi::xml_node e = parent.node().append_child(item.tag.c_str());
    if (!e) {
        return false;
    }
    e.append_attribute("ID").set_value(item.id.c_str());
    item.node.reset(e);
    return true;
}

bool CNVXmlDoc::readListNode(CNVXmlNodeRef parent, ListNodeXML& item) const
{
    item.node.release();
    return findChildByAttribute(parent, item.tag.c_str(), "ID", item.id.c_str(), item.node);
}

// done repeats the return value, for callers that come through the wrapper and get only the parent
// back.
bool CNVXmlDoc::writeSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element)
{
    element.done = false;
    if (parent.isNull()) {
        return false;
    }
    pugi::xml_node child = parent.node().append_child(element.tag.c_str());
    element.done = child && child.append_child(pugi::node_pcdata).set_value(element.text.c_str());
    return element.done;
}

// On failure text and done are left alone; xmlReadSimpleString sets them itself in that case.
bool CNVXmlDoc::readSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element) const
{
    if (parent.isNull()) {
        return false;
    }
    pugi::xml_node child = parent.node().child(element.tag.c_str());
    pugi::xml_node text = child.first_child();
    if (!child || text.type() != pugi::node_pcdata) {
        return false;
    }
    element.text = text.value();
    element.done = true;
    return true;
}

bool CNVXmlDoc::writeIdText(CNVXmlNodeRef parent, IdTextXML& element)
{
    element.done = false;
    element.node.release();
    if (parent.isNull()) {
        return false;
    }
    pugi::xml_node e = parent.node().append_child(element.tag.c_str());
    if (!e) {
        return false;
    }
    e.append_attribute("ID").set_value(element.id.c_str());
    // As with parameters, writing leaves the text node in element.node and reading leaves the
    // element.
    element.node.reset(e.append_child(pugi::node_pcdata));
    element.done = element.node.node().set_value(element.text.c_str());
    return element.done;
}

bool CNVXmlDoc::readIdText(CNVXmlNodeRef parent, IdTextXML& element) const
{
    element.done = false;
    element.node.release();
    CNVXmlNodeRef e;
    if (!findChildByAttribute(parent, element.tag.c_str(), "ID", element.id.c_str(), e)) {
        return false;
    }
    const pugi::xml_node text = e.node().first_child();
    if (text.type() != pugi::node_pcdata) {
        return false;
    }
    element.text = text.value();
    element.node = e;
    element.done = true;
    return true;
}

// Starts a tree with just a root: no namespace, no declaration and no CNVFile tied to it.
void CNVXmlDoc::newDocument(const char* rootTag)
{
    close();
    mRoot.reset(mDoc.append_child(rootTag != nullptr ? rootTag : ""));
}

bool CNVXmlDoc::load(const char* winPath)
{
    // Parsed into a document of its own, so a file that cannot be loaded leaves the current
    // document and its handles as they were.
    pugi::xml_document loaded;
    const pugi::xml_parse_result result = nvxml::loadLatin1(loaded, winPath);
    if (!result || !loaded.document_element()) {
        std::cout << "CNVXmlDoc: cannot load " << (winPath != nullptr ? winPath : "") << ": "
                  << result.description() << std::endl;
        return false;
    }
    close();
    // Moved, not copied: a register file's tree is large.
    mDoc = std::move(loaded);
    // Fetched from mDoc after the move, because loaded has given up its tree by then.
    mRoot.reset(mDoc.document_element());
    return true;
}

// Writes the tree as it stands, indented with tabs. Unlike the save with an error stream it
// removes no empty objects and leaves the document open, so handles stay usable.
bool CNVXmlDoc::save(const char* winPath) const
{
    try {
        return nvxml::writeFileReplacing(winPath, serialize(mDoc, "\t", pugi::format_default));
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Returns the parent, not the new node, so calls can be nested on one parent. A failure shows only
// in the console line and in the state the write left in the caller's struct.
CNVXmlNodeRef printed(CNVXmlNodeRef parent, bool ok, const std::string& text)
{
    if (!ok) {
        std::cout << text << std::endl;
    }
    return parent;
}

}  // namespace

CNVXmlNodeRef xmlWriteSection(CNVXmlNodeRef parent, SectionXML& section)
{
    const bool ok = CNVXmlDoc::instance().writeSection(parent, section);
    return printed(parent, ok, "error writing section - " + section.name + ", tag - " + section.id);
}

CNVXmlNodeRef xmlReadSection(CNVXmlNodeRef parent, SectionXML& section)
{
    CNVXmlDoc::instance().readSection(parent, section);
    return parent;
}

CNVXmlNodeRef xmlWriteParamNode(CNVXmlNodeRef parent, ParamBasicXML& param)
{
    const bool ok = CNVXmlDoc::instance().writeParamNode(parent, param);
    return printed(parent, ok, "error writing paramNode - " + param.name);
}

// The same write as xmlWriteParamNode; only the message differs, naming the tag as well.
CNVXmlNodeRef writeParamBasicXML(CNVXmlNodeRef parent, ParamBasicXML& param)
{
    const bool ok = CNVXmlDoc::instance().writeParamNode(parent, param);
    return printed(parent, ok, "error writing ParamBasicXML - " + param.tag + " tag name: " + param.name);
}

CNVXmlNodeRef xmlReadParamNode(CNVXmlNodeRef node, ParamBasicXML& param)
{
    CNVXmlDoc::instance().readParamNode(node, param);
    return node;
}

CNVXmlNodeRef xmlWriteList(CNVXmlNodeRef parent, ListXML& list)
{
    const bool ok = CNVXmlDoc::instance().writeList(parent, list);
    return printed(parent, ok, "error writing List - " + list.name + ", ID - " + list.id);
}

CNVXmlNodeRef xmlReadList(CNVXmlNodeRef parent, ListXML& list)
{
    CNVXmlDoc::instance().readList(parent, list);
    return parent;
}

CNVXmlNodeRef xmlWriteListNode(CNVXmlNodeRef parent, ListNodeXML& item)
{
    const bool ok = CNVXmlDoc::instance().writeListNode(parent, item);
    // The number serves only this message; the element itself is identified by its ID.
    return printed(parent, ok, "error writing listNode - " + std::to_string(item.number));
}

CNVXmlNodeRef xmlReadListNode(CNVXmlNodeRef parent, ListNodeXML& item)
{
    CNVXmlDoc::instance().readListNode(parent, item);
    return parent;
}

CNVXmlNodeRef xmlWriteSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element)
{
    const bool ok = CNVXmlDoc::instance().writeSimpleString(parent, element);
    return printed(parent, ok, "error writing SimpleStringXML - " + element.tag);
}

CNVXmlNodeRef xmlReadSimpleString(CNVXmlNodeRef parent, SimpleStringXML& element)
{
    // A missing string reads as an empty one and counts as done, so the caller cannot tell the two
    // apart here. Code that must know calls readSimpleString and tests its result.
    if (!CNVXmlDoc::instance().readSimpleString(parent, element)) {
        element.text.clear();
        element.done = true;
    }
    return parent;
}
