/*
 * Keeps a suite's table from logical source numbers to physical ones, with the names that go with
 * them. The entries are built once in the constructor and the list is then sealed, so mIndex can
 * point straight at them. The mapping is held twice, in mEngSrcID under the list guard and in the
 * atomic mPhysical for lookups without the guard, so code that changes one must store the other.
 * Name changes of physical sources are flagged in suite 0's table, and the refresh calls later
 * write them into the tables of both suites.
 */
#include "suite/SourceAliases.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ListChange.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "emem/SublevelMapQuery.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/NVFile.h"
#include "nv/NVXmlDoc.h"

using Names = CListItemSourceAliasNames;

std::atomic<CSourceAliases*> CSourceAliases::sRegistry[2] = {{nullptr}, {nullptr}};

namespace {

constexpr const char* kListName = "LogicalSourceList";
constexpr uint32_t kGroupSize = 6;
constexpr uint32_t kFirstBackground = 242;
// Channels count from 1, so channel 1 is logical 245 and, with the source base below, output 1 is
// source 141.
constexpr uint32_t kImageStoreBase = 244;
constexpr uint16_t kFirstBackgroundSource = 138;
constexpr uint16_t kImageStoreSourceBase = 140;
// Passed as an output, this value removes a channel's mapping; real outputs are 1 to 6.
constexpr int kImageStoreUnmap = 11;

// Indexed by logical number minus kFirstInternal, so the order is fixed. The empty string at index
// 43 holds the place of logical 244, the image-store base; without it the "IS" names would shift
// by one.
const char* const kFixedNames[CSourceAliases::kMaxLogical - CSourceAliases::kLastNamed] = {
    "M1 A", "M1 B", "M1 C", "M1 D", "M1pA", "M1p2", "M2 A", "M2 B", "M2 C", "M2 D", "M2pA", "M2p2", "M3 A",
    "M3 B", "M3 C", "M3 D", "M3pA", "M3p2", "M4 A", "M4 B", "M4 C", "M4 D", "M4pA", "M4p2", "Pg A", "Pg B",
    "Pg C", "Pg D", "PgpA", "Pgp2", "eDA",  "eDAk", "eDB",  "eDBk", "eDC",  "eDCk", "eDD",  "eDDk", "Test",
    "Blk",  "Wht",  "Bg 1", "Bg 2", "",     "IS 1", "IS 2", "IS 3", "IS 4", "IS 5", "IS 6",
};

// Each ME has six consecutive sources: 0 starts at 97, 4 at 121 and ends at 126.
uint16_t firstMESource(int me) { return uint16_t(97 + 6 * me); }

}  // namespace

// ---- the fixed list ----

CListItem* CSourceAliases::FixedList::insert(uint32_t key, CListItem* source) {
    // Once sealed, the list refuses to grow, shrink or be cleared, because mIndex keeps plain
    // pointers to its entries. Changing an entry's content through modify() is still possible.
    return mSealed ? nullptr : CKeyedListObj::insert(key, source);
}

void CSourceAliases::FixedList::remove(uint32_t key) {
    if (!mSealed) CKeyedListObj::remove(key);
}

void CSourceAliases::FixedList::clear() {
    if (!mSealed) CKeyedListObj::clear();
}

// ---- construction ----

CSourceAliases::CSourceAliases(const CDeviceID& did, int suite, const CFrameID& fid, ObjMap& objMap)
    : CFrFeatureXmlBase(did, fid, "SourceAlias", "1"),
      mSuite(suite),
      mList(kLIDSourceAliasNames, kListNumber, did),
      mObjMap(objMap) {
    mName = "CSourceAliases";
    if (!CListItemFactory::getInstance().hasPrototype(kLIDSourceAliasNames)) registerListItemPrototypes();
    objMap.registerList(&mList, this);
    // A table with any other suite number works, but forSuite() and the name refresh don't reach
    // it.
    if (suite == 0 || suite == 1) sRegistry[suite].store(this);
    {
        CListGuard lock(mList);
        for (std::atomic<bool>& flag : mSourceChanged) flag.store(false);
        for (uint32_t n = 1; n <= kMaxLogical; ++n) {
            Names entry;
            setDefaultEntry(n, entry);
            // A failed insert leaves a null pointer here, which is why the other methods test
            // mIndex before using it.
            mIndex[n] = dynamic_cast<Names*>(mList.insert(0, &entry));
            mPhysical[n].store(mIndex[n] ? entry.mEngSrcID : 0, std::memory_order_relaxed);
        }
        mList.seal();
    }
    // setDefaultEntry() leaves these internal sources at 0. The one-to-one mappings here bring
    // them to the numbers defaultPhysical() gives; 244 stays at 0.
    for (int group = 0; group < 5; ++group) setMappingToWBME(group, group);
    for (int background = 0; background < 2; ++background) setMappingToBackground(background, background);
    for (int channel = 1; channel <= 6; ++channel) setMappingToImageStore(channel, channel);
}

CSourceAliases::~CSourceAliases() {
    mObjMap.unregisterList(&mList);
    if (mSuite == 0 || mSuite == 1) {
        CSourceAliases* self = this;
        // Clears the slot only if it still holds this object, so a newer table registered for the
        // same suite stays reachable.
        sRegistry[mSuite].compare_exchange_strong(self, nullptr);
    }
}

void CSourceAliases::setDefaultEntry(uint32_t logical, Names& entry) {
    entry.mAliasID = uint16_t(logical);
    entry.mDpmSrcID = uint16_t(logical);
    entry.setText(Names::kName, std::to_string(logical).c_str());
    entry.setText(Names::kNickname, "");
    entry.setText(Names::kModuleName, "");
    entry.setText(Names::kMenuName, "");
    // Three ranges: external sources start mapped to their own number, the remaining named ones
    // start unassigned with "---", and internal ones take a fixed name.
    if (logical <= kLastExternal) {
        entry.mEngSrcID = uint16_t(logical);
        entry.setText(Names::kText3, getPhysicalSourceName(logical).c_str());
    } else if (logical <= kLastNamed) {
        entry.mEngSrcID = 0;
        entry.setText(Names::kText3, "---");
    } else {
        // Only 231 to 241 get their source here, such as 239 with 135; the constructor maps the
        // groups, backgrounds and image-store channels afterwards.
        entry.mEngSrcID = logical >= 231 && logical <= 241 ? uint16_t(logical - 104) : 0;
        entry.setText(Names::kText3, kFixedNames[logical - kFirstInternal]);
    }
}

// ---- tables ----

uint32_t CSourceAliases::groupFirstLogical(int group) {
    // Groups 3 and 4 don't follow the logical order: group 3 starts at 225, named "Pg A", and
    // group 4 at 219, named "M4 A".
    static const uint32_t kFirst[] = {201, 207, 213, 225, 219};
    return group >= 0 && group <= 4 ? kFirst[group] : 0;
}

uint32_t CSourceAliases::defaultPhysical(uint32_t logical) {
    if (logical < kFirstInternal || logical > kMaxLogical) return 0;
    for (int group = 0; group < 5; ++group) {
        const uint32_t first = groupFirstLogical(group);
        // Logical 226 is the second of group 3, so it gives 97 + 18 + 1 = 116, not 226 - 104 =
        // 122. That is why the groups are tested before the plain subtraction.
        if (logical >= first && logical < first + kGroupSize) return 97 + 6 * uint32_t(group) + (logical - first);
    }
    // The image-store channels count from 244 + 1: the base itself has no
    // source. 231 to 243 and 245 to 250: 127 to 146.
    return logical == kImageStoreBase ? 0 : logical - 104;
}

const char* CSourceAliases::getAssignmentStateName(int state) { return getAssignStateName(state); }

CSourceAliases* CSourceAliases::forSuite(int suite) {
    return suite == 0 || suite == 1 ? sRegistry[suite].load() : nullptr;
}

// ---- lookups ----

std::string CSourceAliases::getPhysicalSourceName(uint32_t physical) {
    // Source 0 stands for no assignment. For other numbers the number itself is the fallback when
    // there is no router, no name parameter or an empty name.
    if (physical == 0) return "---";
    ResourceMgr* router = ResourceMgr::instance();
    CParamString* name = router ? router->getSourceVideo(physical) : nullptr;
    std::string text = name ? name->get() : std::string();
    return text.empty() ? std::to_string(physical) : text;
}

std::string CSourceAliases::getSourceName(uint32_t logical) const {
    if (logical == 0 || logical > kMaxLogical || !mIndex[logical]) return "#";
    // The texts are copied under the guard because an edit or refresh can replace them; the choice
    // is then made on the copies. The first that isn't empty wins: nickname, kText3, module name,
    // name.
    std::string texts[4];
    {
        CListGuard lock(const_cast<FixedList&>(mList));
        const Names& entry = *mIndex[logical];
        texts[0] = entry.getText(Names::kNickname);
        texts[1] = entry.getText(Names::kText3);
        texts[2] = entry.getText(Names::kModuleName);
        texts[3] = entry.getText(Names::kName);
    }
    for (std::string& text : texts)
        if (!text.empty()) return std::move(text);
    return std::to_string(logical);
}

uint32_t CSourceAliases::mapLogicalToPhysical(uint32_t logical) const {
    // Reads the atomic copy, so no guard is taken. An unassigned entry returns 0; the arithmetic
    // below serves only numbers whose entry is missing.
    if (logical >= 1 && logical <= kMaxLogical && mIndex[logical])
        return mPhysical[logical].load(std::memory_order_relaxed);
    if (logical >= 1 && logical <= kLastExternal) return logical;
    if (logical >= kFirstInternal && logical <= kMaxLogical) return logical - 104;
    return kNoSource;
}

uint32_t CSourceAliases::findLogicalForPhysical(uint32_t physical) const {
    CListGuard lock(const_cast<FixedList&>(mList));
    // Several logicals may share a source, and the lowest one wins: if 3 and 7 both use 5, the
    // answer is 3. Asking for 0 finds the first unassigned entry.
    for (uint32_t n = 1; n <= kMaxLogical; ++n)
        if (mIndex[n] && mIndex[n]->mEngSrcID == physical) return n;
    return kNoSource;
}

// ---- name changes of the physical sources ----

void CSourceAliases::flagSourceChanged(uint32_t physical) {
    // Suite 0's table holds the flags for both suites; while it doesn't exist, changes aren't
    // recorded.
    CSourceAliases* first = sRegistry[0].load();
    if (first && physical >= 1 && physical <= kNumSources) first->mSourceChanged[physical].store(true);
}

bool CSourceAliases::isSourceChanged(uint32_t physical) const {
    return physical >= 1 && physical <= kNumSources && mSourceChanged[physical].load();
}

bool CSourceAliases::takeSourceChanged(uint32_t physical) {
    return physical >= 1 && physical <= kNumSources && mSourceChanged[physical].exchange(false);
}

void CSourceAliases::refreshChangedSources() {
    for (uint32_t physical = 1; physical <= kNumSources; ++physical) refreshPhysicalSource(physical);
}

// Both issue tasks run this: the exchange lets one of them take the flag.
void CSourceAliases::refreshPhysicalSource(uint32_t physical) {
    CSourceAliases* first = sRegistry[0].load();
    // The flag is taken before the name is read. A change arriving in between sets it again and is
    // handled on the next pass; clearing it afterwards could lose that change.
    if (!first || !first->takeSourceChanged(physical)) return;
    const std::string name = getPhysicalSourceName(physical);
    for (std::atomic<CSourceAliases*>& slot : sRegistry) {
        CSourceAliases* table = slot.load();
        if (!table) continue;
        CListGuard lock(table->mList);
        // Stops at kLastNamed because internal sources keep their fixed names whatever they are
        // mapped to.
        for (uint32_t n = 1; n <= kLastNamed; ++n) {
            Names* entry = table->mIndex[n];
            if (!entry || entry->mEngSrcID != physical) continue;
            Names renamed;
            renamed.copyFrom(*entry);
            renamed.setText(Names::kText3, name.c_str());
            // mIndex isn't updated afterwards, so this relies on modify() changing the entry in
            // place.
            table->mList.modify(entry->getKey(), &renamed);
        }
    }
}

// ---- panel edits ----

bool CSourceAliases::setList(CListObj* list, CListChange* listData) {
    if (!listData || listData->mListID != kLIDSourceAliasNames || list != &mList) return false;
    const auto* edit = dynamic_cast<const Names*>(listData->getItem());
    if (!edit) return false;
    {
        CListGuard lock(mList);
        auto* entry = dynamic_cast<Names*>(mList.findItem(uint32_t(listData->mIndex)));
        if (!entry) return false;
        // The logical number comes from the stored entry, not from the panel's item, which
        // therefore can't renumber an entry or choose the mPhysical slot.
        const uint32_t logical = entry->mAliasID;
        Names changed;
        changed.copyFrom(*edit);
        changed.mAliasID = entry->mAliasID;
        // A source number out of range keeps the current assignment, while the other edited fields
        // are still taken.
        if (changed.mEngSrcID > kNumSources) changed.mEngSrcID = entry->mEngSrcID;
        // The panel's own kText3 is dropped: it is derived from the new source, or stays as it was
        // for internal entries.
        changed.setText(Names::kText3, logical <= kLastNamed ? getPhysicalSourceName(changed.mEngSrcID).c_str()
                                                             : entry->getText(Names::kText3).c_str());
        mList.modify(entry->getKey(), &changed);
        mPhysical[logical].store(changed.mEngSrcID, std::memory_order_relaxed);
    }
    // Sent after the guard's block has ended, so the list isn't held while the message is
    // delivered.
    notifyEdited();
    return true;
}

void CSourceAliases::notifyEdited() {
    CFrameMsg msg;
    msg.mOpType = kOpSourceAliasChanged;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mSenderDID = getDID();
    msg.mLogicalSenderDID = CDeviceID(0xFFFFFFFFu);
    msg.mResolveTarget = 1;
    // Without a router the edit stands and no message goes out.
    if (ResourceMgr* router = ResourceMgr::instance()) router->deliver(msg);
}

// ---- stored form ----

void CSourceAliases::writeXml(CNVXmlNodeRef element) {
    CListGuard lock(mList);
    ListXML list;
    list.name = kListName;
    list.count = uint16_t(kMaxLogical);
    list.countText = std::to_string(kMaxLogical);
    xmlWriteList(element, list);
    if (list.node.isNull()) return;
    // Items are numbered by logical source, the same number readXml() looks them up by. Writing
    // ends at the first missing entry.
    for (uint32_t n = 1; n <= kMaxLogical && mIndex[n]; ++n) {
        ListNodeXML item{"Item", std::to_string(n), n, {}};
        xmlWriteListNode(list.node, item);
        mIndex[n]->writeXml(item.node);
    }
}

void CSourceAliases::readXml(CNVXmlNodeRef element) {
    CListGuard lock(mList);
    ListXML list;
    list.name = kListName;
    if (!element.isNull()) xmlReadList(element, list);
    // A missing list is reported and leaves the entries as they are.
    if (list.node.isNull()) {
        std::cout << "FileOps Error: " << getFileOpsResultText(1006) << std::endl;
        std::cout << " error Message: " << " CSourceAliases list: LogicalSourceList" << std::endl;
    } else {
        for (uint32_t n = 1; n <= kMaxLogical; ++n) {
            Names* entry = mIndex[n];
            ListNodeXML item{"Item", std::to_string(n), n, {}};
            // An item absent from the stored list leaves its entry unchanged.
            if (!entry || xmlReadListNode(list.node, item).isNull()) continue;
            Names stored;
            // Reading goes into a copy, so a source number out of range can be replaced by the
            // current one before the live entry is touched.
            stored.copyFrom(*entry);
            stored.readXml(item.node);
            if (n <= kLastNamed) {
                if (stored.mEngSrcID > kNumSources) stored.mEngSrcID = entry->mEngSrcID;
                stored.setText(Names::kText3, getPhysicalSourceName(stored.mEngSrcID).c_str());
                entry->copyFrom(stored);
                mPhysical[n].store(entry->mEngSrcID, std::memory_order_relaxed);
            } else {
                // Internal entries take only these texts and mDpmSrcID. Their stored source and
                // kText3 are ignored, so a load doesn't undo the current mapping.
                entry->setText(Names::kNickname, stored.getText(Names::kNickname).c_str());
                entry->setText(Names::kModuleName, stored.getText(Names::kModuleName).c_str());
                entry->setText(Names::kMenuName, stored.getText(Names::kMenuName).c_str());
                entry->mDpmSrcID = stored.mDpmSrcID;
            }
        }
    }
    mList.touch();
}

// ---- remapping of the internal sources ----

void CSourceAliases::mapRange(uint32_t first, uint32_t count, uint16_t start) {
    // Maps consecutive logicals to consecutive sources, or all of them to 0 if start is 0: first
    // 225, count 6, start 115 gives 225 to 230 the sources 115 to 120. The range isn't checked
    // here, so callers must keep it within kMaxLogical.
    CListGuard lock(mList);
    for (uint32_t i = 0; i < count; ++i) {
        Names* entry = mIndex[first + i];
        if (!entry) continue;
        entry->mEngSrcID = start ? uint16_t(start + i) : 0;
        entry->touch(false);
        mPhysical[first + i].store(entry->mEngSrcID, std::memory_order_relaxed);
    }
    mList.touch();
}

void CSourceAliases::setMappingToWBME(int group, int me) {
    // An me of -1 unmaps the group. Two groups may be mapped to the same ME; nothing here removes
    // an earlier mapping.
    if (group < 0 || group > 4 || me < -1 || me > 4) return;
    mapRange(groupFirstLogical(group), kGroupSize, me < 0 ? 0 : firstMESource(me));
}

void CSourceAliases::setMappingToBackground(int background, int generator) {
    if (background < 0 || background > 1 || generator < -1 || generator > 1) return;
    mapRange(kFirstBackground + uint32_t(background), 1,
             generator < 0 ? 0 : uint16_t(kFirstBackgroundSource + generator));
}

void CSourceAliases::setMappingToImageStore(int channel, int output) {
    if (channel < 1 || channel > 6) return;
    // The unmap value lies outside 1 to 6, so it has to be let through before the range test.
    if (output != kImageStoreUnmap && (output < 1 || output > 6)) return;
    mapRange(kImageStoreBase + uint32_t(channel), 1,
             output == kImageStoreUnmap ? 0 : uint16_t(kImageStoreSourceBase + output));
}

void CSourceAliases::removeMappingToWBME(int me) {
    // This value is ignored silently, while others out of range are reported.
    if (me == 10) return;
    if (me < 0 || me > 4) {
        std::cout << "ERR: CSuiteSourceRemapping::removeMappingToWBME " << me << std::endl;
        return;
    }
    const uint16_t first = firstMESource(me);
    for (uint32_t n = kFirstInternal; n <= 230; ++n) {
        // A group is recognised by its first logical holding the ME's first source. The search
        // ends at the lowest hit, so one call unmaps at most one group.
        if (mPhysical[n].load(std::memory_order_relaxed) != first) continue;
        for (int group = 0; group < 5; ++group)
            if (groupFirstLogical(group) == n) setMappingToWBME(group, -1);
        return;
    }
}

void CSourceAliases::removeMappingToBackground(int generator) {
    if (generator < 0 || generator > 1) return;
    // Both backgrounds may use the same generator, so the loop goes on after a hit and unmaps each
    // match.
    for (uint32_t n = kFirstBackground; n <= kFirstBackground + 1; ++n)
        if (mPhysical[n].load(std::memory_order_relaxed) == kFirstBackgroundSource + generator)
            setMappingToBackground(int(n - kFirstBackground), -1);
}

void CSourceAliases::removeMappingToImageStore(int output) {
    if (output < 1 || output > 6) return;
    // Output 2 is source 142; if logical 247 holds it, channel 3 is unmapped. Other channels on
    // the same output are unmapped too.
    for (uint32_t n = kImageStoreBase + 1; n <= kMaxLogical; ++n)
        if (mPhysical[n].load(std::memory_order_relaxed) == kImageStoreSourceBase + output)
            setMappingToImageStore(int(n - kImageStoreBase), kImageStoreUnmap);
}
