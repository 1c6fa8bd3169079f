// The keyframe lists that panels read: a list view over one keyframe tree,
// the edit list of a sublevel's timeline (list 3, the keyframes of the
// register being edited) and the projected list of a level timeline (list
// 4, the nodes of the merged tree with their source masks).
//
// The views are the frame's to write: a panel's insert, modify, remove or
// clear is refused, since hiding a keyframe from the index would hide it
// from every panel until the next refresh. Every list operation holds the
// list's mutex, so readers of the index never see it half built.
#pragma once

#include <cstdint>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ListObj.h"
#include "emem/KfTree.h"

class ObjMap;
class ResourceMgr;

class CKfsListBase : public CListObj {
public:
    // What the list hands out: the keyframes or the tree nodes.
    enum eView : uint8_t { kKeyframeView, kNodeView };

    CKfsListBase(eView view, CKfTree* tree, int32_t listID, uint16_t listNumber, const CDeviceID& did);

    CListItem* first() override;
    // Null at the end, and at a pair of equal times (with a console line).
    CListItem* next(CListItem* item) override;
    CListItem* prev(CListItem* item) override;
    CListItem* last() override;
    // Keyframe lists are read by walking: no item by position.
    CListItem* itemAt(uint16_t) override { return nullptr; }
    // The index of the last keyframe (0 when empty).
    int32_t count() override;
    bool isEmpty() override;
    bool panelWritable() const override { return false; }

    CListItem* toItem(CKfTreeNode* node) const;
    // The keyframe whose time places the item.
    CListItemKeyframe* toKeyframe(CListItem* item) const;

    CKfTree* getTree() const { return mTree; }
    void setTree(CKfTree* tree) { mTree = tree; }

private:
    eView mView;
    CKfTree* mTree;
};

// The edit list of a sublevel's keyframe timeline (list 3, number 1).
class CKeyframesList : public CFrFeatureBase {
public:
    // Registered in the map unless the identifier is the default (all ones).
    CKeyframesList(const CDeviceID& did, ResourceMgr* manager, ObjMap& registry);
    ~CKeyframesList() override;

    // The tree the list shows and edits (its own, empty one when null).
    void showTree(CKfTree* tree);
    // Removes the keyframe at the time (its millisecond key) with its index
    // entry; false when the time holds none.
    bool removeKeyframeAt(float time, bool renumber);
    void copyFrom(const CKfTree& source, const CEMemReg& reg);
    // Releases every keyframe of the shown tree, the index emptied first.
    void clearTree();
    uint32_t renumberAndRefresh();
    void refresh();
    void shiftFrom(float time, float delta, float scale);

    CKfsListBase& getList() { return mList; }
    CKfTree* getTree() const { return mTree; }

private:
    CKfTree mOwnTree;
    CKfTree* mTree;
    CKfsListBase mList;
    ObjMap& mObjMap;
    bool mRegistered;
};

// The projected list of a level timeline: its own merged tree, shown by
// node (list 4).
class CKfProjected : public CFrFeatureBase {
public:
    CKfProjected(int32_t listID, uint16_t listNumber, const CDeviceID& did, uint32_t reserved, ObjMap& registry);
    ~CKfProjected() override;

    uint32_t mergeFrom(const CKfTree& source, bool renumber, uint32_t code);
    void clear();
    uint32_t renumberAndRefresh();

    CKfsListBase& getList() { return mList; }
    CKfTree& getTree() { return mTree; }

private:
    CKfTree mTree;
    CKfsListBase mList;
    ObjMap& mObjMap;
};
