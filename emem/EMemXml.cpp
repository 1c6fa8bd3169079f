/*
 * Writes E-MEM levels, sublevels and other register objects as XML sections and reads them back,
 * along with named flags and strings. A section's ID is the object's device identifier, translated
 * to a logical one by an installed mapper where that succeeds, so the mapper must be in place
 * before a save or load. Level and sublevel operations go through shared helpers that take a kind
 * and a set of texts; the eDPM wrappers differ from the plain operations in those two. The object
 * itself writes and reads the contents of its element. The flag and string helpers leave default
 * values out of the file, so each save relies on how its reader treats an absent element.
 */
#include "emem/EMemXml.h"

#include "api/cpi/NumberText.h"
#include "api/cpi/PIDDictionary.h"
#include "nv/NVParamXml.h"

#include <atomic>
#include <cctype>
#include <iostream>

namespace {

// While this is null, identifiers are written untranslated and getLogicalDID() answers
// kDIDNoneValue.
std::atomic<EMemLogicalDIDMapper> gMapper{nullptr};

// The texts of one level or sublevel operation.
struct COpTexts {
    // Ends inside an open quote, which reportMissing() closes after the name.
    const char* missing;
    // Printed when the element cannot be written; null in the load records, since loading never
    // prints it.
    const char* problem;
    const char* type;
    // The element's tag; none: the object's register name.
    const char* tag = nullptr;
};
const COpTexts kLevelSave{"saving CEMemFeatureLevelOps. Logical Device ID for '", "Problem writing '", "EL"};
const COpTexts kLevelLoad{"loading CEMemFeatureLevelOps. Logical Device ID for '", nullptr, "EL"};
const COpTexts kEdpmLevelSave{"saving CEMemEdpmLevelWrapper. Logical Device ID for '", "Problem writing eDPM level'",
                              "EL"};
const COpTexts kEdpmLevelLoad{"loading CEMemEdpmLevelWrapper. Logical Device ID for '", nullptr, "EL"};
const COpTexts kSublevelSave{"saving CEMemFeatureSubLevelOps. Logical Device ID for '", "Problem writing '", "ESL",
                              "EmemSublevel"};
const COpTexts kSublevelLoad{"loading CEMemFeatureSubLevelOps. Logical Device ID for '", nullptr, "ESL"};
const COpTexts kEdpmSublevelSave{"saving CEMemEdpmSublevelWrapper. Logical Device ID for '",
                                 "Problem writing eDPM level'", "ESL", "EmemSublevel"};
const COpTexts kEdpmSublevelLoad{"loading CEMemEdpmSublevelWrapper. Logical Device ID for '", nullptr, "ESL"};

// The element name of a level or sublevel. A sublevel's name is its
// identifier in hex, and an XML name cannot begin with a digit: the file
// would not parse back. Such a name gets a leading '_' (the file reader
// finds sublevels by "ID", not by name).
std::string elementName(const CRegXmlNode& object)
{
    const std::string& name = object.getRegName();
    // Saving and loading a level both build its name here, so the prefix matches: a level named 1A
    // is written as _1A and looked up as _1A. The cast is needed because isdigit is undefined for
    // negative char values.
    return !name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) ? "_" + name : name;
}

void reportMissing(const COpTexts& texts, const std::string& what)
{
    std::cout << texts.missing << what << "' does not exist." << std::endl;
}

// The level and sublevel save: skipped without a logical identifier or in
// the other file's kind; the element's contents are the object's.
void saveElement(CNVXmlNodeRef parent, CEMemXmlElementIface& object, int kind, const COpTexts& texts)
{
    // The ID text comes from getRegDID(), while the check below tests getXmlOwnerDID(), so the two
    // may concern different identifiers. The check precedes the kind test, so an object of the
    // other kind is still reported when its owner has no logical identifier.
    const std::string id = logicalDIDText(object);
    if (!hasLogicalDID(object.getXmlOwnerDID())) {
        reportMissing(texts, id);
        return;
    }
    if (!object.isOfKind(kind)) {
        return;
    }
    SectionXML section{texts.tag != nullptr ? std::string(texts.tag) : elementName(object), id, texts.type, {}};
    xmlWriteSection(parent, section);
    // A null node after the write means that the element was not created. The contents are then
    // skipped and the message is the only sign of it, since the callers answer the parent either
    // way.
    if (section.node.isNull()) {
        std::cout << texts.problem << object.getRegName() << ": DID " << id << std::endl;
        return;
    }
    object.writeRegisterXml(section.node);
}

// The level load: always loaded, with no element when the file has none.
// find(name, id) answers the level's element.
template <typename Find>
void loadLevelElement(CEMemFeatureLevelOps& level, int kind, const COpTexts& texts, Find&& find)
{
    const std::string id = logicalDIDText(level);
    if (!hasLogicalDID(level.getXmlOwnerDID())) {
        reportMissing(texts, id);
        return;
    }
    if (!level.isOfKind(kind)) {
        return;
    }
    // The node may be null, so readRegisterXml() must cope with that; a level skipped by the
    // checks above keeps its state instead.
    level.readRegisterXml(find(elementName(level), id));
}

void loadLevelElement(CNVXmlNodeRef parent, CEMemFeatureLevelOps& level, int kind, const COpTexts& texts)
{
    loadLevelElement(level, kind, texts, [&](const std::string& name, const std::string& id) {
        SectionXML section{name, id, texts.type, {}};
        // A null parent leaves the section's node null, which the level then reads as an absent
        // element.
        if (!parent.isNull()) {
            xmlReadSection(parent, section);
        }
        return section.node;
    });
}

void loadLevelElement(const CNVChildIndex& parent, CEMemFeatureLevelOps& level, int kind, const COpTexts& texts)
{
    loadLevelElement(level, kind, texts, [&](const std::string& name, const std::string& id) {
        return parent.find(name.c_str(), id.c_str());
    });
}

}  // namespace

void setEMemLogicalDIDMapper(EMemLogicalDIDMapper mapper)
{
    // The release store pairs with the acquire loads below: whatever was set up before the mapper
    // was installed is visible to a thread that calls it.
    gMapper.store(mapper, std::memory_order_release);
}

std::string eMemObjIdText(const CDeviceID& did)
{
    uint32_t value = did.getIDValue();
    const EMemLogicalDIDMapper mapper = gMapper.load(std::memory_order_acquire);
    uint32_t logical = 0;
    // Values up to 0xff are written as they are, without asking the mapper. Above that, a value
    // the mapper does not know keeps its own number: 0x1234 mapped to 0x20 gives the text of 0x20,
    // unmapped that of 0x1234. The separate result variable keeps a failed call from altering the
    // value.
    if (value > 0xff && mapper != nullptr && mapper(value, logical)) {
        value = logical;
    }
    return toHexString(value);
}

CNVXmlNodeRef saveObjNode(CNVXmlNodeRef node, CRegXmlNode& object)
{
    SectionXML section{object.getRegName(), eMemObjIdText(object.getRegDID()), "obj", {}};
    xmlWriteSection(node, section);
    if (!section.node.isNull()) {
        object.writeRegisterXml(section.node);
    }
    section.node.release();
    return node;
}

CNVXmlNodeRef loadObjNode(CNVXmlNodeRef node, CRegXmlNode& object)
{
    // The section reader's search, without the record's copies: a file
    // load finds one for every feature.
    CNVXmlNodeRef found;
    if (!node.isNull()) {
        const std::string id = eMemObjIdText(object.getRegDID());
        CNVXmlDoc::instance().findChildByAttribute(node, object.getRegName().c_str(), "ID", id.c_str(), found);
    }
    // Without an element the object is normally left untouched; in load mode 1 it is still called,
    // with a null node, so its reader must accept one.
    if (!found.isNull() || gNVLoadMode == 1) {
        object.readRegisterXml(found);
    }
    return node;
}

std::string logicalDIDText(const CRegXmlNode& object)
{
    return eMemObjIdText(object.getRegDID());
}

uint32_t getLogicalDID(const CDeviceID& owner)
{
    const EMemLogicalDIDMapper mapper = gMapper.load(std::memory_order_acquire);
    uint32_t logical = kDIDNoneValue;
    // Unlike eMemObjIdText(), this asks the mapper for small values too and does not fall back to
    // the physical identifier. On failure whatever the mapper left in the result is dropped.
    if (mapper == nullptr || !mapper(owner.getIDValue(), logical)) {
        return kDIDNoneValue;
    }
    return logical;
}

CNVXmlNodeRef CEMemFeatureLevelOps::save(CNVXmlNodeRef parent, CEMemFeatureLevelOps& level)
{
    saveElement(parent, level, 0, kLevelSave);
    return parent;
}

CNVXmlNodeRef CEMemFeatureLevelOps::load(CNVXmlNodeRef parent, CEMemFeatureLevelOps& level)
{
    loadLevelElement(parent, level, 0, kLevelLoad);
    return parent;
}

void CEMemFeatureLevelOps::load(const CNVChildIndex& parent, CEMemFeatureLevelOps& level)
{
    loadLevelElement(parent, level, 0, kLevelLoad);
}

CNVXmlNodeRef CEMemEdpmLevelWrapper::save(CNVXmlNodeRef parent, CEMemEdpmLevelWrapper& wrapper)
{
    // An empty wrapper is skipped silently. Kind 2 selects the levels that belong in the eDPM
    // file, where the plain operations pass 0.
    if (wrapper.mLevel != nullptr) {
        saveElement(parent, *wrapper.mLevel, 2, kEdpmLevelSave);
    }
    return parent;
}

CNVXmlNodeRef CEMemEdpmLevelWrapper::load(CNVXmlNodeRef parent, CEMemEdpmLevelWrapper& wrapper)
{
    if (wrapper.mLevel != nullptr) {
        loadLevelElement(parent, *wrapper.mLevel, 2, kEdpmLevelLoad);
    }
    return parent;
}

void CEMemEdpmLevelWrapper::load(const CNVChildIndex& parent, CEMemEdpmLevelWrapper& wrapper)
{
    if (wrapper.mLevel != nullptr) {
        loadLevelElement(parent, *wrapper.mLevel, 2, kEdpmLevelLoad);
    }
}

CNVXmlNodeRef CEMemFeatureSubLevelOps::save(CNVXmlNodeRef parent, CEMemFeatureSubLevelOps& sublevel)
{
    saveElement(parent, sublevel, 0, kSublevelSave);
    return parent;
}

CNVXmlNodeRef CEMemFeatureSubLevelOps::load(CNVXmlNodeRef element, CEMemFeatureSubLevelOps& sublevel)
{
    // The caller has already found the element, so nothing is searched for here and the name and
    // ID are not compared again.
    if (hasLogicalDID(sublevel.getXmlOwnerDID())) {
        sublevel.readRegisterXml(element);
    } else {
        // The sublevel's name, not its identifier text.
        reportMissing(kSublevelLoad, sublevel.getRegName());
    }
    return element;
}

CNVXmlNodeRef CEMemEdpmSublevelWrapper::save(CNVXmlNodeRef parent, CEMemEdpmSublevelWrapper& wrapper)
{
    if (wrapper.mSublevel != nullptr) {
        saveElement(parent, *wrapper.mSublevel, 2, kEdpmSublevelSave);
    }
    return parent;
}

CNVXmlNodeRef CEMemEdpmSublevelWrapper::load(CNVXmlNodeRef element, CEMemEdpmSublevelWrapper& wrapper)
{
    CEMemFeatureSubLevelOps* sublevel = wrapper.mSublevel;
    if (sublevel == nullptr) {
        return element;
    }
    // As in the saves, the missing identifier is reported before the kind is tested; a sublevel of
    // another kind is then skipped without a message.
    if (!hasLogicalDID(sublevel->getXmlOwnerDID())) {
        reportMissing(kEdpmSublevelLoad, logicalDIDText(*sublevel));
    } else if (sublevel->isOfKind(2)) {
        sublevel->readRegisterXml(element);
    }
    return element;
}

namespace eMemFileXml {

namespace {

// The text of the node's first <tag name="name"> child; null when the
// node is null, there is none, or it holds no text.
const char* elementText(CNVXmlNodeRef node, const char* tag, const char* name)
{
    return node.isNull() ? nullptr : CNVXmlDoc::instance().paramText(node, tag, name);
}

bool flagOf(const char* text)
{
    bool value = true;
    // Both an absent text and one that does not parse read as true, matching saveFlag(), which
    // writes nothing for true.
    if (text != nullptr && nvxml::parseBool(text, value)) {
        return value;
    }
    return true;
}

bool regHdrBoolOf(const char* text, bool& value)
{
    // Parsed into a local, so the caller's value stays as it was when the text is absent or
    // malformed.
    bool parsed = false;
    if (text == nullptr || !nvxml::parseBool(text, parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// The null test is required: building a std::string from a null pointer is undefined.
std::string regHdrStrOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void writeElement(CNVXmlNodeRef node, const char* tag, const char* name, const char* type, const std::string& text)
{
    ParamBasicXML record(tag, name, text, type, CNVXmlNodeRef());
    // Reports a failure itself; the save goes on.
    xmlWriteParamNode(node, record);
}

}  // namespace

void saveFlag(CNVXmlNodeRef node, const char* name, bool value)
{
    // Only false is stored. A flag that was true leaves no element, and loadFlag() turns that
    // absence back into true.
    if (!value) {
        writeElement(node, "param", name, "adtParam", "false");
    }
}

bool loadFlag(CNVXmlNodeRef node, const char* name) { return flagOf(elementText(node, "param", name)); }

bool loadFlag(const CNVChildIndex& children, const char* name) { return flagOf(children.text("param", name)); }

void saveRegHdrBool(CNVXmlNodeRef node, const char* name, bool value)
{
    // The reverse of saveFlag(): only true is stored. After a saved false, readRegHdrBool()
    // answers false and leaves its output alone, so the caller must set the default beforehand.
    if (value) {
        writeElement(node, "RegHdr", name, gParamTypeNames[kParamTypeBool], "true");
    }
}

bool readRegHdrBool(CNVXmlNodeRef node, const char* name, bool& value)
{
    return regHdrBoolOf(elementText(node, "RegHdr", name), value);
}

bool readRegHdrBool(const CNVChildIndex& children, const char* name, bool& value)
{
    return regHdrBoolOf(children.text("RegHdr", name), value);
}

void saveRegHdrStr(CNVXmlNodeRef node, const char* name, const std::string& value)
{
    // An empty string needs no element, because loadRegHdrStr() answers an empty string when none
    // is found; a reader cannot tell the two apart.
    if (!value.empty()) {
        writeElement(node, "RegHdrStr", name, gParamTypeNames[kParamTypeString], value);
    }
}

std::string loadRegHdrStr(CNVXmlNodeRef node, const char* name)
{
    return regHdrStrOf(elementText(node, "RegHdrStr", name));
}

std::string loadRegHdrStr(const CNVChildIndex& children, const char* name)
{
    return regHdrStrOf(children.text("RegHdrStr", name));
}

}  // namespace eMemFileXml
