/*
 * Lets list readers walk a keyframe tree that the list itself does not own. CKfsListBase turns
 * tree nodes into list items and finds each neighbour again from the item's time, while a separate
 * index is rebuilt by reindex. CKeyframesList and CKfProjected change the tree and that index
 * together under a CListGuard. Order matters where keyframes are freed: clearing and single
 * removal take the index entries out before the tree releases what they refer to.
 */
#include "emem/KfLists.h"

#include <cstdio>

#include "api/cpi/ObjMap.h"
#include "nv/ListItem.h"

namespace {

void printLine(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Registers the list when no other holds its keys; true when it did.
bool registerView(ObjMap& registry, CListObj& list, CAppObj* owner)
{
    if (registry.findList(list.getListID(), list.getListNumber(), list.getDID(), 0) != nullptr) {
        registry.registerList(&list, owner);  // prints the duplicate
        return false;
    }
    registry.registerList(&list, owner);
    // The second lookup tells whether the registry really took the list.
    return registry.findList(list.getListID(), list.getListNumber(), list.getDID(), 0) == &list;
}

void unregisterView(ObjMap& registry, CListObj& list)
{
    // A list refused as a duplicate shares its keys with the registered one; comparing the pointer
    // keeps it from taking that other list out.
    if (registry.findList(list.getListID(), list.getListNumber(), list.getDID(), 0) == &list)
        registry.unregisterList(&list);
}

}  // namespace

// ---- the view ----

CKfsListBase::CKfsListBase(eView view, CKfTree* tree, int32_t listID, uint16_t listNumber, const CDeviceID& did)
    : CListObj(listID, listNumber, did), mView(view), mTree(tree)
{
}

CListItem* CKfsListBase::toItem(CKfTreeNode* node) const
{
    if (node == nullptr) return nullptr;
    return mView == kNodeView ? static_cast<CListItem*>(node) : static_cast<CListItem*>(node->mKeyframe);
}

CListItemKeyframe* CKfsListBase::toKeyframe(CListItem* item) const
{
    if (item == nullptr) return nullptr;
    if (mView == kNodeView) return static_cast<CKfTreeNode*>(item)->mKeyframe;
    return static_cast<CListItemKeyframe*>(item);
}

CListItem* CKfsListBase::first() { return mTree != nullptr ? toItem(mTree->firstNode()) : nullptr; }
CListItem* CKfsListBase::last() { return mTree != nullptr ? toItem(mTree->lastNode()) : nullptr; }

CListItem* CKfsListBase::next(CListItem* item)
{
    const CListItemKeyframe* kf = toKeyframe(item);
    if (kf == nullptr || mTree == nullptr) return nullptr;
    CKfTreeNode *at = nullptr, *later = nullptr;
    // The place is found by exact time, not by pointer. With two nodes at one time the search
    // could keep leading to the same node and the walk would not end, hence the stop at equal
    // times.
    mTree->bracketNodes(kf->mTime, true, at, later);
    if (at == nullptr || later == nullptr) return nullptr;
    if (later->mKeyframe->mTime == at->mKeyframe->mTime) {
        printLine("CKfsListBase::getNext(): duplicate times on kfs! Aborting iteration.\n");
        return nullptr;
    }
    return toItem(later);
}

CListItem* CKfsListBase::prev(CListItem* item)
{
    const CListItemKeyframe* kf = toKeyframe(item);
    if (kf == nullptr || mTree == nullptr) return nullptr;
    CKfTreeNode *at = nullptr, *later = nullptr;
    mTree->bracketNodes(kf->mTime, false, at, later);
    // Of keyframes sharing the key, the last: a pair stops the walk wherever
    // the descent met it.
    while (at != nullptr && at->mIndex != 0) {
        CKfTreeNode* following = mTree->nodeAt(at->mIndex + 1);
        if (following == nullptr || kfKey(following->mKeyframe->mTime) != kfKey(at->mKeyframe->mTime)) break;
        at = following;
    }
    // Indexes start at 1, so 1 is the first keyframe, and 0 is a node without a number; the walk
    // ends at either.
    if (at == nullptr || at->mIndex <= 1) return nullptr;
    CKfTreeNode* previous = mTree->nodeAt(at->mIndex - 1);
    if (previous == nullptr) return nullptr;
    if (kfKey(previous->mKeyframe->mTime) == kfKey(at->mKeyframe->mTime)) {
        printLine("CKfsListBase::getPrev(): duplicate times on kfs! Aborting iteration.\n");
        return nullptr;
    }
    return toItem(previous);
}

int32_t CKfsListBase::count()
{
    // Relies on the last renumbering: after an insertion without one, the count is stale.
    const CKfTreeNode* last = mTree != nullptr ? mTree->lastNode() : nullptr;
    return last != nullptr ? int32_t(last->mIndex) : 0;
}

bool CKfsListBase::isEmpty() { return mTree == nullptr || mTree->isEmpty(); }

// ---- the edit list ----

CKeyframesList::CKeyframesList(const CDeviceID& did, ResourceMgr*, ObjMap& registry)
    : CFrFeatureBase(did), mTree(&mOwnTree),
      mList(CKfsListBase::kKeyframeView, &mOwnTree, kLIDKFData, 1, did), mObjMap(registry), mRegistered(false)
{
    mName = "CKeyframesList";
    if (did.getIDValue() != CDeviceID().getIDValue()) mRegistered = registerView(mObjMap, mList, this);
}

CKeyframesList::~CKeyframesList()
{
    // Taken off the registry first, so that no new reader finds the list there while it empties.
    // Only the list's own tree is cleared; a tree given to showTree is left to its holder.
    if (mRegistered) unregisterView(mObjMap, mList);
    CListGuard guard(mList);
    mList.clear();
    mOwnTree.clear();
}

void CKeyframesList::showTree(CKfTree* tree)
{
    CListGuard guard(mList);
    // Only the pointers change here; refresh or renumberAndRefresh brings the index into line with
    // the new tree.
    mTree = tree != nullptr ? tree : &mOwnTree;
    mList.setTree(mTree);
}

bool CKeyframesList::removeKeyframeAt(float time, bool renumber)
{
    CListGuard guard(mList);
    // Only a keyframe at the time itself goes, and its index entry with it:
    // an earlier keyframe found in its place stays listed.
    CKfTreeNode* node = mTree->findNode(kfKey(time));
    if (node == nullptr) return false;
    // The key is read from the keyframe, which the tree frees in the next step, so the index entry
    // has to go first.
    mList.remove(node->mKeyframe->getKey());
    mTree->remove(time, renumber);
    // Without renumbering the list is not touched, so a caller removing several keyframes can
    // finish with one renumberAndRefresh.
    if (renumber) mList.touch();
    return true;
}

void CKeyframesList::copyFrom(const CKfTree& source, const CEMemReg& reg)
{
    CListGuard guard(mList);
    mTree->copyFrom(source, reg);
    mList.reindex();
    mList.touch();
}

void CKeyframesList::clearTree()
{
    CListGuard guard(mList);
    mList.clear();
    mTree->clear();
    mList.touch();
}

uint32_t CKeyframesList::renumberAndRefresh()
{
    CListGuard guard(mList);
    const uint32_t count = mTree->renumberPages();
    mList.reindex();
    mList.touch();
    return count;
}

void CKeyframesList::refresh()
{
    CListGuard guard(mList);
    mList.reindex();
    mList.touch();
}

void CKeyframesList::shiftFrom(float time, float delta, float scale)
{
    CListGuard guard(mList);
    // No keyframe enters or leaves, so the index is not rebuilt.
    mTree->shiftFrom(time, delta, scale);
    mList.touch();
}

// ---- the projected list ----

CKfProjected::CKfProjected(int32_t listID, uint16_t listNumber, const CDeviceID& did, uint32_t, ObjMap& registry)
    : CFrFeatureBase(did), mList(CKfsListBase::kNodeView, &mTree, listID, listNumber, did), mObjMap(registry)
{
    mName = "CKfProjected";
    // The result is not kept, since unregisterView checks for itself whose list the registry
    // holds.
    registerView(mObjMap, mList, this);
}

CKfProjected::~CKfProjected()
{
    unregisterView(mObjMap, mList);
    CListGuard guard(mList);
    mList.clear();
    mTree.clear();
}

uint32_t CKfProjected::mergeFrom(const CKfTree& source, bool renumber, uint32_t code)
{
    CListGuard guard(mList);
    const uint32_t result = mTree.mergeFrom(source, renumber, code);
    // Several sources can be merged with renumber false and the index rebuilt once at the end.
    if (renumber) {
        mList.reindex();
        mList.touch();
    }
    return result;
}

void CKfProjected::clear()
{
    CListGuard guard(mList);
    mList.clear();
    mTree.clear();
    mList.touch();
}

uint32_t CKfProjected::renumberAndRefresh()
{
    CListGuard guard(mList);
    // The merged tree holds plain keyframes without pages, so only the indexes are renewed.
    const uint32_t count = mTree.renumber();
    mList.reindex();
    mList.touch();
    return count;
}
