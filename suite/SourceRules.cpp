/*
 * Keeps ten fixed lists of rule items and, beside each item, a packed word that readers load
 * without a lock. The constructor fills and seals the lists, so later code can rely on the item
 * pointers it stored. A panel's edit reaches setList and ends in FixedList::modify, which
 * refreshes the word; a load goes through readXml, which refreshes it itself. One atomic flag
 * tells whether the NV file is behind: edits and user-file loads raise it, a dirty query or an NV
 * save clears it.
 */
#include "suite/SourceRules.h"

#include <string>

#include "api/cpi/ObjMap.h"
#include "nv/ListItems.h"
#include "nv/ListItemsResources.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIListData.h"

namespace {

using Rules = CListItemSourceRules;

const char* const kListName = "SourceRulesList";

}  // namespace

// ---- the fixed lists ----

CListItem* CSourceRules::FixedList::insert(uint32_t key, CListItem* source) {
    // After seal() a caller gets null and the list is unchanged, because mIndex and mPacked have
    // no slot for a further item.
    return mSealed ? nullptr : CKeyedListObj::insert(key, source);
}

bool CSourceRules::FixedList::modify(uint32_t key, CListItem* source) {
    const auto* edit = dynamic_cast<const Rules*>(source);
    auto* entry = dynamic_cast<Rules*>(findItem(key));
    // Both casts also give null for a null pointer. The source number picks the mirror slot below,
    // so its range is tested before anything changes.
    if (!edit || !entry || entry->mAliasID < 1 || entry->mAliasID > kSources) return false;
    Rules changed;
    changed.copyFrom(*edit);
    // The entry's own number goes into the copy: an edit naming source 7, sent to the entry of
    // source 3, changes the rules of 3 and leaves its number at 3.
    changed.mAliasID = entry->mAliasID;
    if (!CKeyedListObj::modify(key, &changed)) return false;
    // Packed from the entry once the base has accepted the edit, so the mirror follows what the
    // list holds.
    mPacked[entry->mAliasID].store(entry->packRules(), std::memory_order_relaxed);
    return true;
}

// mIndex keeps raw pointers that writeXml and readXml use without a lookup, so a sealed list must
// not lose an item.
void CSourceRules::FixedList::remove(uint32_t key) {
    if (!mSealed) CKeyedListObj::remove(key);
}

void CSourceRules::FixedList::clear() {
    if (!mSealed) CKeyedListObj::clear();
}

// ---- construction ----

CSourceRules::CSourceRules(const CDeviceID& did, const CFrameID& fid, ObjMap& profileMap)
    : CFrFeatureXmlBase(did, fid, "SrcRules", "1"), mMap(profileMap) {
    mName = "CSourceRules";
    if (!CListItemFactory::getInstance().hasPrototype(kLIDSourceRules)) registerListItemPrototypes();
    for (uint32_t i = 0; i < kLists; ++i) {
        // The header gives these atomics no initial value; each word, slot 0 included, gets the
        // default before its list can be found through the map.
        for (std::atomic<uint16_t>& word : mPacked[i]) word.store(kDefaultRules, std::memory_order_relaxed);
        mLists[i].reset(new FixedList(uint16_t(i + 1), did, mPacked[i]));
        FixedList& list = *mLists[i];
        mMap.registerList(&list, this);
        // The list is already registered at this point, so it is filled and sealed under its
        // mutex.
        CListGuard lock(list);
        for (uint32_t n = 1; n <= kSources; ++n) {
            Rules item;
            item.mAliasID = uint16_t(n);
            // A failed insertion leaves null here, which the file code passes over.
            mIndex[i][n] = dynamic_cast<Rules*>(list.insert(0, &item));
        }
        list.seal();
    }
}

CSourceRules::~CSourceRules() {
    // Members are destroyed after this body, so the lists are still whole while the map lets go of
    // them.
    for (auto& list : mLists)
        if (list) mMap.unregisterList(list.get());
}

// ---- lookups and panel edits ----

uint16_t CSourceRules::getSourceRules(uint32_t list, uint32_t source) const {
    // The list counts from 0 here, so 0 asks for list 26/1. Source 0 or 251 gets 0x0AAA, in which
    // each of the six two-bit rules is 2.
    if (list >= kLists || source < 1 || source > kSources) return kDefaultRules;
    return mPacked[list][source].load(std::memory_order_relaxed);
}

int CSourceRules::listIndexOf(const CListObj* list) const {
    for (uint32_t i = 0; i < kLists; ++i)
        if (list && list == mLists[i].get()) return int(i);
    return -1;
}

bool CSourceRules::setList(CListObj* list, CListChange* listData) {
    const int i = listIndexOf(list);
    if (i < 0 || !listData) return false;
    bool changed = false;
    {
        CListGuard lock(*mLists[i]);
        changed = mLists[i]->modify(uint32_t(listData->mIndex), listData->getItem());
    }
    // A refused edit does not raise the flag here; the message path in processMsg raises it for
    // the attempt as well.
    if (changed) mNVChanged.store(true);
    return changed;
}

// ---- messages ----

uint32_t CSourceRules::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSourceRules::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return mMap.processSetMessage(msg.mSetData) == 0 ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeSetList: {
        const int32_t result = mMap.processListMessage(msg.mListData);
        // A panel's attempt counts as a change whatever it did.
        mNVChanged.store(true);
        // The comparison looks at the low 16 bits, so -1 and 65535 both count as failure.
        return uint16_t(result) != 0xFFFF ? kIOCSuccess : kIOCFail;
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                        uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mMap.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeNVDirtyQuery:
        // One exchange: a panel's edit between the read and the clear is
        // not lost.
        msg.mArg[0] = mNVChanged.exchange(false) ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        return kIOCSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        if (!msg.mXmlElement) return kIOCFail;
        xmlBeginObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        // A user file is a separate copy: writing one leaves the NV file as far behind as it was,
        // so the flag stays.
        if (msg.mOpType == kIOCOpTypeNVSave) mNVChanged.store(false);
        return kIOCSuccess;
    case kIOCOpTypeNVLoad:
    case kIOCOpTypeUserFileLoad:
        if (!msg.mXmlElement) return kIOCFail;
        xmlFindObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        // A user file brings in values the NV file lacks; an NV load leaves the flag as it was.
        if (msg.mOpType == kIOCOpTypeUserFileLoad) mNVChanged.store(true);
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return kIOCSuccess;
    default:
        return kIOCFail;
    }
}

// ---- stored form ----

void CSourceRules::writeXml(CNVXmlNodeRef element) {
    for (uint32_t i = 0; i < kLists; ++i) {
        CListGuard lock(*mLists[i]);
        ListXML list;
        list.name = kListName;
        // File IDs count from 0: list 26/1 is stored as "0" and 26/10 as "9", and readXml looks
        // for the same texts.
        list.id = std::to_string(i);
        list.count = uint16_t(kSources);
        list.countText = std::to_string(kSources);
        xmlWriteList(element, list);
        // Without a list element the save stops here, and the lists after this one are not written
        // either.
        if (list.node.isNull()) return;
        for (uint32_t n = 1; n <= kSources; ++n) {
            if (!mIndex[i][n]) continue;
            ListNodeXML item{"Item", std::to_string(n), n, {}};
            xmlWriteListNode(list.node, item);
            mIndex[i][n]->writeXml(item.node);
        }
    }
}

void CSourceRules::readXml(CNVXmlNodeRef element) {
    if (element.isNull()) return;
    for (uint32_t i = 0; i < kLists; ++i) {
        ListXML list;
        list.name = kListName;
        list.id = std::to_string(i);
        xmlReadList(element, list);
        if (list.node.isNull()) continue;
        CListGuard lock(*mLists[i]);
        for (uint32_t n = 1; n <= kSources; ++n) {
            Rules* entry = mIndex[i][n];
            ListNodeXML item{"Item", std::to_string(n), n, {}};
            if (!entry) continue;
            xmlReadListNode(list.node, item);
            if (item.node.isNull()) continue;
            entry->readXml(item.node);
            // The entry is read directly and not through FixedList::modify, so the mirror must be
            // refreshed here; otherwise getSourceRules would go on giving the rules from before
            // the load.
            mPacked[i][n].store(entry->packRules(), std::memory_order_relaxed);
        }
    }
}
