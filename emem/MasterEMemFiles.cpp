// The master E-MEM's register files (E-MEM and eDPM) and its level-names
// list. A save writes one register of the file register (gRegisterTarget);
// a load fills that register and nothing else. Both run on the file job's
// thread and take the command mutex piece by piece, so that commands and
// the field work go on between the pieces.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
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
// the document's and the parameters' own texts, nothing copied. A file
// holds elements only of the names with an entry off its default, so the
// entries are looked up among the file's few names.
void loadEnables(const CNVChildIndex& section, const std::vector<CSublevelEnableEntry*>& entries)
{
    // Per name of the file: its element texts in document order, and how
    // many entries have it and have taken theirs.
    struct CName {
        std::vector<const char*> texts;
        size_t entries = 0;
        size_t seen = 0;
    };
    const std::vector<pugi::xml_node>& elements = section.children("RegHdr");
    std::unordered_map<std::string_view, CName> names;
    names.reserve(elements.size());
    for (pugi::xml_node e : elements) {
        const pugi::xml_node text = e.first_child();
        names[e.attribute("name").value()].texts.push_back(text.type() == pugi::node_pcdata ? text.value() : nullptr);
    }
    // Each entry's name record; none when the file has no element of it.
    std::vector<CName*> nameOf(names.empty() ? 0 : entries.size(), nullptr);
    for (size_t i = 0; i < nameOf.size(); ++i) {
        const auto found = names.find(entries[i]->getParamName());
        if (found == names.end()) continue;
        ++found->second.entries;
        nameOf[i] = &found->second;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        CSublevelEnableEntry* const entry = entries[i];
        CName* const name = i < nameOf.size() ? nameOf[i] : nullptr;
        if (name == nullptr) {
            entry->setTargetRegisterToDefault();
            continue;
        }
        const size_t k = name->seen++;
        loadEnableText(*entry, name->texts.size() == name->entries ? name->texts[k] : name->texts.front());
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

template <typename Pick, typename Visit>
void CFrFeatureMasterEMem::forEachFileSublevel(Pick&& pick, Visit&& visit)
{
    std::vector<uint32_t> order;
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        order = getAssignedOrder();
    }
    size_t hint = 0;
    for (uint32_t did : order) {
        if (!pick(did)) continue;
        CSyncGuard guard(mCmdMutex, INFINITE);
        bool assigned = false;
        CEMemSublevel* sublevel = findFileSublevel(did, hint, assigned);
        if (sublevel != nullptr && assigned) visit(*sublevel);
    }
}

template <typename Visit>
void CFrFeatureMasterEMem::forEachFileSublevel(Visit&& visit)
{
    forEachFileSublevel([](uint32_t) { return true; }, visit);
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
    // A register file holds one for each sublevel of the suite.
    found.reserve(256);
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

uint32_t CFrFeatureMasterEMem::parseSublevelIdText(std::string_view text)
{
    const auto upper = [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); };
    const size_t start = text.size() >= 2 && text[0] == '0' && upper(text[1]) == 'X' ? 2 : 0;
    if (text.size() - start > 8) return 0;
    uint32_t value = 0;
    for (size_t i = start; i < text.size(); ++i) value = value << 4 | nvHexDigitValue(upper(text[i]));
    return value;
}

namespace {

// This suite's sublevels by the logical identifier a file names them by,
// in the order of the logical identifiers; of two with one logical
// identifier the first assigned.
using CLogicalIDs = std::vector<std::pair<uint32_t, uint32_t>>;

CLogicalIDs sublevelsByLogicalID(const std::vector<uint32_t>& assigned)
{
    CLogicalIDs byLogical;
    byLogical.reserve(assigned.size());
    for (uint32_t did : assigned) byLogical.emplace_back(did <= 0xff ? did : getLogicalDID(CDeviceID(did)), did);
    const auto logicalLess = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(byLogical.begin(), byLogical.end(), logicalLess);
    const auto sameLogical = [](const auto& a, const auto& b) { return a.first == b.first; };
    byLogical.erase(std::unique(byLogical.begin(), byLogical.end(), sameLogical), byLogical.end());
    return byLogical;
}

uint32_t mapFileSublevelID(uint32_t id, uint32_t suite, const CLogicalIDs& byLogical)
{
    if (id >> 24 == kDIDAuxVVK) {
        // Aux buses follow the suite that loads the file.
        return suite == 0 ? id : (id & ~0x00F00000u) | 1u << 20;
    }
    if (id == 0xFFFFFFFFu || id == 0xFFFFFFFEu) return kDIDNoneValue;
    const auto found = std::lower_bound(byLogical.begin(), byLogical.end(), id,
                                        [](const auto& entry, uint32_t logical) { return entry.first < logical; });
    return found != byLogical.end() && found->first == id ? found->second : kDIDNoneValue;
}

}  // namespace

uint32_t CFrFeatureMasterEMem::findSublevelDID(uint32_t id) const
{
    return mapFileSublevelID(id, mSuite, sublevelsByLogicalID(getAssignedOrder()));
}

void CFrFeatureMasterEMem::loadEnableHeaders(const CNVChildIndex& section)
{
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        loadEnables(section, entriesOf(*mMasterStatus));
    }
    CSyncGuard guard(mCmdMutex, INFINITE);
    loadEnables(section, entriesOf(*mSublevelEnableSet));
}

void CFrFeatureMasterEMem::loadMasterHeader(const CNVChildIndex& section, const CEMemReg& reg)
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

void CFrFeatureMasterEMem::loadEdpmHeader(const CNVChildIndex& section, const CEMemReg& reg)
{
    if (ResourceMgr* resources = ResourceMgr::instance()) {
        if (CMEGroup* group = resources->getEDPMMEGroup()) {
            CSyncGuard guard(mCmdMutex, INFINITE);
            group->readRegHdr(section.parent(), reg);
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
    CLogicalIDs byLogical;
    {
        CSyncGuard guard(mCmdMutex, INFINITE);
        byLogical = sublevelsByLogicalID(getAssignedOrder());
    }
    // The identifiers of the sublevels the file names, sorted below.
    std::vector<uint32_t> loaded;
    loaded.reserve(elements.size());
    uint32_t skipped = 0;
    size_t assignedHint = 0;
    for (const pugi::xml_node& found : elements) {
        const CNVXmlNodeRef element(found);
        const char* const idText = found.attribute("ID").value();
        if (*idText == 0) {
            ++skipped;
            continue;
        }
        const uint32_t did = mapFileSublevelID(parseSublevelIdText(idText), mSuite, byLogical);
        if (did == kDIDNoneValue) {
            ++skipped;
            continue;
        }
        CSyncGuard guard(mCmdMutex, INFINITE);
        bool assigned = false;
        CEMemSublevel* sublevel = findFileSublevel(did, assignedHint, assigned);
        if (sublevel == nullptr) {
            ++skipped;
            continue;
        }
        loaded.push_back(did);
        if (!assigned) continue;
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
    // The assigned sublevels of the kind that the file does not name are
    // cleared.
    std::sort(loaded.begin(), loaded.end());
    const auto notLoaded = [&](uint32_t did) { return !std::binary_search(loaded.begin(), loaded.end(), did); };
    forEachFileSublevel(notLoaded, [&](CEMemSublevel& sublevel) {
        if (sublevel.isKind(kind)) sublevel.clearRegister(reg, false);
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
    // The section holds every sublevel's element beside the headers and the
    // levels: their elements are found through one walk of its children.
    const CNVChildIndex headers(section, "name");
    const CNVChildIndex levels(section, "ID");
    if (kind == 2) {
        if (!ownsEdpm()) return true;
        mFileRegisters[slot] = reg.mRegister;
        // One write: other tasks print while the load runs.
        std::cout << ("Loading EDPM reg:" + std::to_string(reg.mRegister) + " File...\n") << std::flush;
        loadEdpmHeader(headers, reg);
    } else {
        mFileRegisters[slot] = reg.mRegister;
        std::cout << ("Loading EMem reg:" + std::to_string(reg.mRegister) + " File...\n") << std::flush;
        {
            CSyncGuard guard(mCmdMutex, INFINITE);
            for (CMasterRegHeader& header : mMEHeaders) header.mPending = 0;
            mLastHeader.mPending = 0;
        }
        loadEnableHeaders(headers);
        CSyncGuard guard(mCmdMutex, INFINITE);
        mLoadedName.clear();
        mLoadedComment.clear();
        loadMasterHeader(headers, reg);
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
            CEMemEdpmLevelWrapper::load(levels, wrapper);
        } else {
            CEMemFeatureLevelOps::load(levels, level);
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
