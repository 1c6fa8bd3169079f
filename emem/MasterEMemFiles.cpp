// The master E-MEM's register files (E-MEM and eDPM) and its level-names
// list. A save writes one register of the file register (gRegisterTarget);
// a load fills that register and nothing else. Both run on the file job's
// thread and take the command mutex piece by piece, so that commands and
// the field work go on between the pieces.
#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <locale>

#include "api/cpi/PIDDictionary.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/RegParamXml.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "emem/MEGroup.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"

using namespace eMemFileXml;

namespace {

constexpr const char* kSectionName = "MasterEmemLevel";
constexpr const char* kNamesListName = "EmemLevelNamesList";

// A level as the register files see it: its "EmemLevel" element holds the
// level header.
class CLevelXmlNode : public CEMemFeatureLevelOps {
public:
    explicit CLevelXmlNode(CEMemLevel& level) : CEMemFeatureLevelOps(level.getDID(), "EmemLevel"), mLevel(level) {}
    void writeRegisterXml(CNVXmlNodeRef element) override { mLevel.saveRegHeader(element); }
    void readRegisterXml(CNVXmlNodeRef element) override { mLevel.loadRegHeader(element); }
    CDeviceID getXmlOwnerDID() const override { return mLevel.getDID(); }
    bool isOfKind(int kind) override { return mLevel.isLevelKind(kind); }

private:
    CEMemLevel& mLevel;
};

// The eDPM sublevel enables of the eDPM header, in the file's order
// (212 and 216 have none).
struct CEdpmEnableRow {
    int mType;
    uint16_t mCount;
};
constexpr CEdpmEnableRow kEdpmEnableRows[] = {{208, 1}, {209, 4}, {210, 2}, {211, 2}, {213, 4}, {214, 4}, {215, 4}};

// Enable parameters may share a name (the DPM_K pair of 212 and 213). The
// writer writes every parameter of a name once one of them differs from
// its default, so that the reader can give the k-th element of the name to
// the k-th parameter; a file whose count differs (older files) gives its
// first element to all of them.
void saveEnables(CNVXmlNodeRef node, const std::vector<CSublevelEnableEntry*>& entries)
{
    std::set<std::string> changed;
    for (CSublevelEnableEntry* entry : entries) {
        if (!entry->isRegisterDefault()) changed.insert(entry->getParamName());
    }
    for (CSublevelEnableEntry* entry : entries) {
        if (changed.count(entry->getParamName()) == 0) continue;
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::boolalpha;
        if (!entry->writeRegisterValue(out, gRegisterTarget)) continue;
        const uint32_t type = entry->getDataType() == kParamTypeUndefined ? kParamTypeBool : entry->getDataType();
        ParamBasicXML record("RegHdr", entry->getParamName(), out.str(), gParamTypeNames[type], CNVXmlNodeRef());
        xmlWriteParamNode(node, record);
    }
}

void loadEnableText(CSublevelEnableEntry& entry, const char* text)
{
    // The words the writer writes are read without a stream.
    if (text != nullptr && (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0)) {
        if (!entry.storeReadValue(text[0] == 't', gRegisterTarget)) entry.setTargetRegisterToDefault();
        return;
    }
    std::istringstream in(text != nullptr ? text : "");
    in.imbue(std::locale::classic());
    in >> std::boolalpha;
    char extra;
    if (text == nullptr || !entry.readRegisterValue(in, gRegisterTarget) || in >> extra) {
        entry.setTargetRegisterToDefault();
    }
}

// Loaded for every register of a file: names are looked up as views of
// the document's and the parameters' own texts, nothing copied.
void loadEnables(CNVXmlNodeRef node, const std::vector<CSublevelEnableEntry*>& entries)
{
    // Per name: the element texts in document order, and how many entries
    // have it and have taken theirs.
    struct CName {
        std::vector<const char*> texts;
        size_t entries = 0;
        size_t seen = 0;
    };
    std::unordered_map<std::string_view, CName> names;
    names.reserve(entries.size());
    // Each entry's name record (the map's elements stay where they are).
    std::vector<CName*> nameOf;
    nameOf.reserve(entries.size());
    for (CSublevelEnableEntry* entry : entries) {
        CName& name = names[entry->getParamName()];
        ++name.entries;
        nameOf.push_back(&name);
    }
    if (!node.isNull()) {
        for (pugi::xml_node e : node.node().children("RegHdr")) {
            const auto found = names.find(e.attribute("name").value());
            if (found == names.end()) continue;
            const pugi::xml_node text = e.first_child();
            found->second.texts.push_back(text.type() == pugi::node_pcdata ? text.value() : nullptr);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        CSublevelEnableEntry* const entry = entries[i];
        CName& name = *nameOf[i];
        const size_t k = name.seen++;
        if (name.texts.empty()) {
            entry->setTargetRegisterToDefault();
            continue;
        }
        loadEnableText(*entry, name.texts.size() == name.entries ? name.texts[k] : name.texts.front());
    }
}

std::vector<CSublevelEnableEntry*> entriesOf(const CSublevelEnables& enables) { return enables.params(); }

const char* kindText(int kind) { return kind == 2 ? "EDPM" : "EMem"; }

}  // namespace

std::string CFrFeatureMasterEMem::getXmlIdText() const { return eMemObjIdText(mDID); }

bool CFrFeatureMasterEMem::isRegisterLoading(const CEMemReg& reg, int kind) const
{
    if (reg.mRegister == kRegNone) return false;
    return mFileRegisters[kind == 2 ? 1 : 0] == reg.mRegister;
}

bool CFrFeatureMasterEMem::ownsEdpm() const
{
    if (const ResourceMgr* resources = ResourceMgr::instance()) {
        const CMEGroup* group = resources->getEDPMMEGroup();
        return group != nullptr && uint32_t(group->getSuite()) == mSuite;
    }
    // Without a resource manager (a master on its own) the first suite
    // holds the external DPM.
    return mSuite == 0;
}

// ---- save ----

namespace {

bool saveFile(CFrFeatureMasterEMem& master, CNVXmlNodeRef root, const char* type, int kind)
{
    SectionXML section{kSectionName, master.getXmlIdText(), type, {}};
    xmlWriteSection(root, section);
    if (section.node.isNull()) {
        // Nothing written: the old file must stay.
        return false;
    }
    return master.saveRegisterXml(section.node, kind);
}

}  // namespace

bool CFrFeatureMasterEMem::saveEMemFile(CNVXmlNodeRef root) { return saveFile(*this, root, "MEL", 0); }

bool CFrFeatureMasterEMem::saveEdpmFile(CNVXmlNodeRef root) { return saveFile(*this, root, "MED", 2); }

template <typename Visit>
void CFrFeatureMasterEMem::forEachFileSublevel(Visit&& visit)
{
    std::vector<uint32_t> order;
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        order = getAssignedOrder();
    }
    size_t hint = 0;
    for (uint32_t did : order) {
        CSyncGuard guard(mCmdMutex, INFINITE);
        if (!isSublevelAssigned(did, hint)) continue;
        if (CEMemSublevel* sublevel = findRegisteredSublevel(did)) visit(*sublevel);
    }
}

template <typename Visit>
void CFrFeatureMasterEMem::forEachFileLevel(Visit&& visit)
{
    for (const auto& entry : mLevels) {
        CSyncGuard guard(mCmdMutex, INFINITE);
        CLevelXmlNode level(*entry.second);
        visit(level);
    }
}

bool CFrFeatureMasterEMem::saveRegisterXml(CNVXmlNodeRef section, int kind)
{
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        mMasterSeq.reset();
        const CEMemReg reg = gRegisterTarget.getRegRef();
        if (kind == 2) {
            saveEdpmHeader(section, reg);
        } else {
            saveMasterHeader(section);
        }
    }
    forEachFileSublevel([&](CEMemSublevel& sublevel) {
        if (kind == 2) {
            CEMemEdpmSublevelWrapper wrapper(&sublevel);
            CEMemEdpmSublevelWrapper::save(section, wrapper);
        } else {
            CEMemFeatureSubLevelOps::save(section, sublevel);
        }
    });
    forEachFileLevel([&](CLevelXmlNode& level) {
        if (kind == 2) {
            CEMemEdpmLevelWrapper wrapper(&level);
            CEMemEdpmLevelWrapper::save(section, wrapper);
        } else {
            CEMemFeatureLevelOps::save(section, level);
        }
    });
    return true;
}

void CFrFeatureMasterEMem::saveMasterHeader(CNVXmlNodeRef section)
{
    saveEnables(section, entriesOf(*mMasterStatus));
    saveEnables(section, entriesOf(*mSublevelEnableSet));
    const CEMemReg reg = gRegisterTarget.getRegRef();
    if (reg.mRegister != kRegWorkingBuffer) {
        saveRegParam<CRegHdrTag>(section, mSeqNextRegister);
        saveRegParam<CRegHdrTag>(section, mSeqDelay);
        saveRegParam<CRegHdrTag>(section, mEfxDissolveOn);
        saveRegParam<CRegHdrTag>(section, mDissolveRate);
        saveRegParam<CRegHdrTag>(section, mRegLocked);
        // The register's name and comment live in its names-list item.
        if (const CListItemEMEMNames* item = getNameItem(reg.mRegister)) {
            CSyncGuard names(mNamesMutex, INFINITE);
            saveRegHdrStr(section, "CurRegName", item->getName());
            saveRegHdrStr(section, "RegComment", item->getComment());
        }
        saveFlag(section, "Empty_Bits", reg.mRegister < kNameCount ? mEmptyBits.test(reg.mRegister) : true);
        saveRegParam<CRegHdrTag>(section, mModeLearned);
    }
    for (uint32_t level : {0u, 25u, 1u, 26u, 2u, 27u, 3u, 28u, 4u, 29u}) {
        const auto found = mRegisterMaps.find(level);
        if (found != mRegisterMaps.end()) saveRegParam<CRegHdrTag>(section, *found->second);
    }
    saveRegParam<CRegHdrTag>(section, mEdpmMapPri);
    saveRegParam<CRegHdrTag>(section, mEdpmMapSec);
    saveFlag(section, "EDPM_Bits", reg.mRegister < kNameCount ? mEdpmBits.test(reg.mRegister) : true);
}

namespace {

std::vector<CSublevelEnableEntry*> edpmEnables(const CFrFeatureMasterEMem& master)
{
    std::vector<CSublevelEnableEntry*> entries;
    for (const CEdpmEnableRow& row : kEdpmEnableRows) {
        for (uint16_t i = 0; i < row.mCount; ++i) {
            if (CSublevelEnableEntry* entry = master.getEnableParam(row.mType, i)) entries.push_back(entry);
        }
    }
    return entries;
}

}  // namespace

void CFrFeatureMasterEMem::saveEdpmHeader(CNVXmlNodeRef section, const CEMemReg& reg)
{
    if (ResourceMgr* resources = ResourceMgr::instance()) {
        if (CMEGroup* group = resources->getEDPMMEGroup()) group->writeRegHdr(section, reg);
    }
    saveEnables(section, edpmEnables(*this));
}

// ---- load ----

namespace {

bool loadFile(CFrFeatureMasterEMem& master, CNVXmlNodeRef root, int kind)
{
    const CEMemReg reg = gRegisterTarget.getRegRef();
    const char* rootName = nvFileKindName(kind == 2 ? 17 : 2);
    const std::string found = root.isNull() ? std::string() : std::string(root.node().name());
    if (found != rootName) {
        std::cout << "FileOps Error: " << kindText(kind) << " reg:" << reg.mRegister << " root '" << found
                  << "' is not '" << rootName << "'; nothing loaded" << std::endl;
        return false;
    }
    SectionXML section{kSectionName, master.getXmlIdText(), "", {}};
    xmlReadSection(root, section);
    if (section.node.isNull()) {
        std::cout << "FileOps Error: " << kindText(kind) << " reg:" << reg.mRegister << " has no " << kSectionName
                  << " of ID " << section.id << "; the register takes its defaults" << std::endl;
    }
    return master.loadRegisterXml(section.node, kind);
}

}  // namespace

namespace {

constexpr const char* kSublevelElementName = "EmemSublevel";

// Every element of the name in the document of `anywhere`, in document
// order (what the path //name selects), without the path machinery.
std::vector<pugi::xml_node> elementsNamed(CNVXmlNodeRef anywhere, const char* name)
{
    std::vector<pugi::xml_node> found;
    if (anywhere.isNull()) return found;
    const pugi::xml_node top = anywhere.node().root();
    pugi::xml_node n = top.first_child();
    while (n) {
        if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0) found.push_back(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        if (n == top) break;
        n = n.next_sibling();
    }
    return found;
}

}  // namespace

bool CFrFeatureMasterEMem::loadEMemFile(CNVXmlNodeRef root) { return loadFile(*this, root, 0); }

bool CFrFeatureMasterEMem::loadEdpmFile(CNVXmlNodeRef root) { return loadFile(*this, root, 2); }

uint32_t CFrFeatureMasterEMem::parseSublevelIdText(const std::string& text)
{
    std::string upper;
    upper.reserve(text.size());
    for (char c : text) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    size_t start = upper.compare(0, 2, "0X") == 0 ? 2 : 0;
    if (upper.size() - start > 8) return 0;
    uint32_t value = 0;
    for (size_t i = start; i < upper.size(); ++i) value = value << 4 | nvHexDigitValue(upper[i]);
    return value;
}

namespace {

// This suite's sublevels by the logical identifier a file names them by.
std::map<uint32_t, uint32_t> sublevelsByLogicalID(const std::vector<uint32_t>& assigned)
{
    std::map<uint32_t, uint32_t> byLogical;
    for (uint32_t did : assigned) byLogical.emplace(did <= 0xff ? did : getLogicalDID(CDeviceID(did)), did);
    return byLogical;
}

uint32_t mapFileSublevelID(uint32_t id, uint32_t suite, const std::map<uint32_t, uint32_t>& byLogical)
{
    if (id >> 24 == kDIDAuxVVK) {
        // Aux buses follow the suite that loads the file.
        return suite == 0 ? id : (id & ~0x00F00000u) | 1u << 20;
    }
    if (id == 0xFFFFFFFFu || id == 0xFFFFFFFEu) return kDIDNoneValue;
    const auto found = byLogical.find(id);
    return found != byLogical.end() ? found->second : kDIDNoneValue;
}

}  // namespace

uint32_t CFrFeatureMasterEMem::findSublevelDID(uint32_t id) const
{
    return mapFileSublevelID(id, mSuite, sublevelsByLogicalID(getAssignedOrder()));
}

void CFrFeatureMasterEMem::loadEnableHeaders(CNVXmlNodeRef section)
{
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        loadEnables(section, entriesOf(*mMasterStatus));
    }
    CSyncGuard guard(mCmdMutex, INFINITE);
    loadEnables(section, entriesOf(*mSublevelEnableSet));
}

void CFrFeatureMasterEMem::loadMasterHeader(CNVXmlNodeRef section, const CEMemReg& reg)
{
    if (reg.mRegister != kRegWorkingBuffer) {
        loadRegParam<CRegHdrTag>(section, mSeqNextRegister);
        loadRegParam<CRegHdrTag>(section, mSeqDelay);
        loadRegParam<CRegHdrTag>(section, mEfxDissolveOn);
        loadRegParam<CRegHdrTag>(section, mDissolveRate);
        bool locked = false;
        readRegHdrBool(section, "Reg_Locked", locked);
        mRegLocked.setRegisterValue(reg, locked);
        mLoadedName = loadRegHdrStr(section, "CurRegName");
        mLoadedComment = loadRegHdrStr(section, "RegComment");
        if (reg.mRegister < kNameCount) mEmptyBits.set(reg.mRegister, loadFlag(section, "Empty_Bits"));
        // Older files have no learned mode: it reads as its default.
        loadRegParam<CRegHdrTag>(section, mModeLearned);
        if (reg.mRegister == getMasterRegisterParam().get()) {
            mRegLocked.set(locked);
            mRegLocked.countChange();
        }
    }
    for (auto& entry : mRegisterMaps) loadRegParam<CRegHdrTag>(section, *entry.second);
    loadRegParam<CRegHdrTag>(section, mEdpmMapPri);
    loadRegParam<CRegHdrTag>(section, mEdpmMapSec);
    if (reg.mRegister < kNameCount) mEdpmBits.set(reg.mRegister, loadFlag(section, "EDPM_Bits"));
}

void CFrFeatureMasterEMem::loadEdpmHeader(CNVXmlNodeRef section, const CEMemReg& reg)
{
    if (ResourceMgr* resources = ResourceMgr::instance()) {
        if (CMEGroup* group = resources->getEDPMMEGroup()) {
            CSyncGuard guard(mCmdMutex, INFINITE);
            group->readRegHdr(section, reg);
        }
    }
    for (CSublevelEnableEntry* entry : edpmEnables(*this)) {
        CSyncGuard guard(mCmdMutex, INFINITE);
        loadEnables(section, {entry});
    }
}

void CFrFeatureMasterEMem::loadSublevelElements(int kind, const CEMemReg& reg)
{
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    const std::vector<pugi::xml_node> elements = elementsNamed(doc.getRoot(), kSublevelElementName);
    std::map<uint32_t, uint32_t> byLogical;
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        byLogical = sublevelsByLogicalID(getAssignedOrder());
    }
    std::set<uint32_t> loaded;
    uint32_t skipped = 0;
    size_t assignedHint = 0;
    for (const pugi::xml_node& found : elements) {
        const CNVXmlNodeRef element(found);
        std::string idText;
        if (!doc.readAttribute(element, "ID", idText) || idText.empty()) {
            ++skipped;
            continue;
        }
        const uint32_t did = mapFileSublevelID(parseSublevelIdText(idText), mSuite, byLogical);
        if (did == kDIDNoneValue) {
            ++skipped;
            continue;
        }
        CSyncGuard guard(mCmdMutex, INFINITE);
        CEMemSublevel* sublevel = findRegisteredSublevel(did);
        if (sublevel == nullptr) {
            ++skipped;
            continue;
        }
        loaded.insert(did);
        if (!isSublevelAssigned(did, assignedHint)) continue;
        // Only the file's kind loads: an E-MEM file never rewrites eDPM
        // registers, nor the other way round.
        if (!sublevel->isKind(kind)) {
            ++skipped;
            continue;
        }
        if (kind == 2) {
            CEMemEdpmSublevelWrapper wrapper(sublevel);
            CEMemEdpmSublevelWrapper::load(element, wrapper);
        } else {
            CEMemFeatureSubLevelOps::load(element, *sublevel);
        }
    }
    if (skipped != 0) {
        std::cout << "FileOps Error: " << kindText(kind) << " reg:" << reg.mRegister << " " << skipped
                  << " EmemSublevel elements skipped" << std::endl;
    }
    forEachFileSublevel([&](CEMemSublevel& sublevel) {
        if (sublevel.isKind(kind) && loaded.count(sublevel.getDID().getIDValue()) == 0) {
            sublevel.clearRegister(reg, false);
        }
    });
}

void CFrFeatureMasterEMem::updateNameItem(const CEMemReg& reg)
{
    CListItemEMEMNames* item = getNameItem(reg.mRegister);
    if (item == nullptr) return;
    const bool inUse = isRegisterInUse(reg);
    CListGuard guard(mNames);
    CSyncGuard names(mNamesMutex, INFINITE);
    const uint32_t before = mNames.getChangeCount();
    if (reg.mRegister != kRegWorkingBuffer) {
        item->setName(mLoadedName.c_str());
        item->setComment(mLoadedComment.c_str());
        setRegisterName(reg, mLoadedName);
        mRegComment.setRegisterValue(reg, mLoadedComment);
    }
    item->setValid(inUse);
    // One change for the panels however many fields changed.
    mNames.touchOnceSince(before);
}

bool CFrFeatureMasterEMem::loadRegisterXml(CNVXmlNodeRef section, int kind)
{
    if (!CMemoryCheck::canAllocate(1)) {
        if (ResourceMgr* resources = ResourceMgr::instance()) {
            resources->setStatusMessage(2, "Not enough User Memory available. No File Loads possible.", 32767, 0);
        }
        std::cout << "FileOps Error: " << getFileOpsResultText(1020) << std::endl;
        std::cout << " error Message: " << std::endl;
        return false;
    }
    const CEMemReg reg = gRegisterTarget.getRegRef();
    const int slot = kind == 2 ? 1 : 0;
    if (kind == 2) {
        if (!ownsEdpm()) return true;
        mFileRegisters[slot] = reg.mRegister;
        // One write: other tasks print while the load runs.
        std::cout << ("Loading EDPM reg:" + std::to_string(reg.mRegister) + " File...\n") << std::flush;
        loadEdpmHeader(section, reg);
    } else {
        mFileRegisters[slot] = reg.mRegister;
        std::cout << ("Loading EMem reg:" + std::to_string(reg.mRegister) + " File...\n") << std::flush;
        {
            CSyncGuard guard(mCmdMutex, INFINITE);
            for (CMasterRegHeader& header : mMEHeaders) header.mPending = 0;
            mLastHeader.mPending = 0;
        }
        loadEnableHeaders(section);
        CSyncGuard guard(mCmdMutex, INFINITE);
        mLoadedName.clear();
        mLoadedComment.clear();
        loadMasterHeader(section, reg);
    }
    if (reg.mRegister != kRegWorkingBuffer) {
        CSyncGuard guard(mCmdMutex, INFINITE);
        CSyncGuard sublevels(sublevelsMutex(), INFINITE);
        for (CEMemSublevel* sublevel : mAssignedSublevels) {
            if (sublevel->isKind(kind)) sublevel->clearRegister(reg, true);
        }
    }
    loadSublevelElements(kind, reg);
    forEachFileLevel([&](CLevelXmlNode& level) {
        if (kind == 2) {
            CEMemEdpmLevelWrapper wrapper(&level);
            CEMemEdpmLevelWrapper::load(section, wrapper);
        } else {
            CEMemFeatureLevelOps::load(section, level);
        }
    });
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        refreshMasterStatus();
        // An operator's load leaves the register unlike its stored file.
        if (gNVLoadMode == 1) {
            if (kind == 2) {
                mMasterLevel->setDpmRegisterUnsaved(reg, 1);
            } else {
                mMasterLevel->setRegisterUnsaved(reg, 1);
            }
        }
        CMemoryCheck::checkLimits();
        if (kind == 0) updateNameItem(reg);
        mFileRegisters[slot] = kRegNone;
    }
    std::cout << "Load Complete" << std::endl;
    return true;
}

// ---- the level names ----

CNVXmlNodeRef CFrFeatureMasterEMem::saveLevelNames(CNVXmlNodeRef node)
{
    ListXML list{kNamesListName, "", 0, "", {}};
    xmlWriteList(node, list);
    if (list.node.isNull()) return node;
    for (const auto& entry : mLevels) entry.second->saveNameParams(list.node);
    return node;
}

CNVXmlNodeRef CFrFeatureMasterEMem::loadLevelNames(CNVXmlNodeRef node)
{
    ListXML list{kNamesListName, "", 0, "", {}};
    if (!node.isNull()) xmlReadList(node, list);
    if (list.node.isNull()) {
        std::cout << "FileOps Error: " << getFileOpsResultText(1006) << std::endl;
        std::cout << " error Message: " << " CFrFeatureMasterEMem list " << kNamesListName << std::endl;
        return node;
    }
    for (const auto& entry : mLevels) entry.second->loadNameParams(list.node);
    return node;
}
