// The keyframe lists: the walk over a tree in its keyframe and node views,
// stopping at a pair of equal times; the edit list and the projected list
// in their registry; panels' list changes refused; a removal at a time
// that holds no keyframe.
#include "emem/KfLists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "nv/PIListData.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kDev = 0x84000101u;

// Adding comes first and renumbering last, so that the one pass covers the whole tree. Callers
// rely on this and use the lists without numbering the tree again.
void fill(CKfTree& tree, const std::vector<float>& times)
{
    for (float t : times) tree.add(new CListItemRegKeyframe(t, false), 1);
    tree.renumber();
}

// An item that does not convert to a keyframe gives -1, a time no test here uses, so it shows up
// as a wrong entry in the compared vector instead of a null access.
float timeOf(CKfsListBase& list, CListItem* item)
{
    const CListItemKeyframe* kf = list.toKeyframe(item);
    return kf != nullptr ? kf->mTime : -1.0f;
}

// Follows next until it returns null, which means either the end of the list or a stop at equal
// times; a walk that broke off therefore shows as a shorter vector.
std::vector<float> forwards(CKfsListBase& list)
{
    std::vector<float> out;
    for (CListItem* item = list.first(); item != nullptr; item = list.next(item)) out.push_back(timeOf(list, item));
    return out;
}

std::vector<float> backwards(CKfsListBase& list)
{
    std::vector<float> out;
    for (CListItem* item = list.last(); item != nullptr; item = list.prev(item)) out.push_back(timeOf(list, item));
    return out;
}

TEST(KfLists, BothViewsWalkTheTreeAndStopAtEqualTimes)
{
    for (CKfsListBase::eView view : {CKfsListBase::kKeyframeView, CKfsListBase::kNodeView}) {
        CKfTree tree;
        // Built while the tree is still empty and never rebuilt, so the counts of 0 and then 3
        // show that the list reads the tree live.
        CKfsListBase list(view, &tree, view == CKfsListBase::kNodeView ? kLIDProjectedKFData : kLIDKFData, 1,
                          CDeviceID(kDev));
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.first(), nullptr);
        fill(tree, {1.0f, 2.0f, 3.0f});
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(forwards(list), (std::vector<float>{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(backwards(list), (std::vector<float>{3.0f, 2.0f, 1.0f}));
        EXPECT_EQ(list.first()->getListID(), view == CKfsListBase::kNodeView ? 4u : 3u);
        // Filling the tree did not go through the list, so its index is brought up to date before
        // the lookup by key.
        list.reindex();
        EXPECT_EQ(list.findItem(list.last()->getKey()), list.last());

        // Two keyframes on one time (exact floats going on, one key back).
        std::vector<CListItemKeyframe*> all;
        tree.collect(all);
        // Writes the time straight into the third keyframe, so the tree does not reorder and holds
        // 1, 2, 2. Forwards, the walk yields 1 and 2 and stops before the third; backwards, it
        // yields the third and stops at once, leaving a single 2.
        all[2]->mTime = 2.0f;
        testsupport::StdoutCapture out;
        EXPECT_EQ(forwards(list), (std::vector<float>{1.0f, 2.0f}));
        EXPECT_EQ(backwards(list), (std::vector<float>{2.0f}));
        const std::string text = out.text();
        EXPECT_EQ(testsupport::occurrences(text, "CKfsListBase::getNext(): duplicate times on kfs! Aborting iteration.\n"), 1u);
        EXPECT_EQ(testsupport::occurrences(text, "CKfsListBase::getPrev(): duplicate times on kfs! Aborting iteration.\n"), 1u);
    }
}

TEST(KfLists, ListsInTheRegistry)
{
    // Declared outside the inner block to outlive the lists, which leave the registry as they are
    // destroyed; the last line of the test checks that.
    ObjMap registry;
    {
        CKeyframesList edit(CDeviceID(kDev), nullptr, registry);
        // A default device id keeps a list out of the registry: three lists are made here, and the
        // count below is 2.
        CKeyframesList unnamed(CDeviceID(), nullptr, registry);
        CKfProjected projected(kLIDProjectedKFData, 2, CDeviceID(kDev), 0, registry);
        EXPECT_STREQ(edit.getName(), "CKeyframesList");
        EXPECT_STREQ(projected.getName(), "CKfProjected");
        EXPECT_EQ(registry.listCount(), 2u);
        EXPECT_EQ(registry.findList(kLIDKFData, 1, CDeviceID(kDev), 0), &edit.getList());
        EXPECT_EQ(registry.findList(kLIDProjectedKFData, 2, CDeviceID(kDev), 0), &projected.getList());
        EXPECT_EQ(edit.getList().getOwner(), &edit);

        // The edit list shows its owner's tree.
        CKfTree reg;
        fill(reg, {0.5f, 1.5f});
        edit.showTree(&reg);
        EXPECT_EQ(edit.renumberAndRefresh(), 2u);
        EXPECT_EQ(edit.getList().getChangeCount(), 1u);
        EXPECT_EQ(forwards(edit.getList()), (std::vector<float>{0.5f, 1.5f}));

        // Merging the same times again adds no nodes: the count stays at 2, and the 3 in mSources
        // shows both merges on one node.
        projected.mergeFrom(reg, true, 2);
        projected.mergeFrom(reg, true, 1);
        EXPECT_EQ(projected.getList().count(), 2);
        EXPECT_EQ(static_cast<CKfTreeNode*>(projected.getList().first())->mSources, 3u);
        projected.clear();
        EXPECT_TRUE(projected.getList().isEmpty());
        EXPECT_EQ(projected.getList().getChangeCount(), 3u);
        edit.showTree(nullptr);
        EXPECT_TRUE(edit.getList().isEmpty());
    }
    EXPECT_EQ(registry.listCount(), 0u);
}

// A time that holds no keyframe removes nothing: not the earlier keyframe
// from the tree, nor its entry from the index.
TEST(KfLists, RemovalAtATimeWithoutAKeyframeKeepsTheIndex)
{
    ObjMap registry;
    CKeyframesList edit(CDeviceID(kDev), nullptr, registry);
    CKfTree tree;
    fill(tree, {1.0f, 2.0f});
    edit.showTree(&tree);
    edit.refresh();
    CListItem* first = edit.getList().first();
    ASSERT_NE(first, nullptr);
    // The key is kept by value because the item may be gone after the successful removal; from
    // then on the old pointer must not be followed.
    const uint32_t key = first->getKey();
    EXPECT_FALSE(edit.removeKeyframeAt(1.5f, true));
    EXPECT_EQ(edit.getList().findItem(key), first);
    EXPECT_EQ(tree.renumber(), 2u);
    // A time 0.0004 off still finds the keyframe at 1.0, while 1.5 above found none: the match
    // allows a small difference but does not fall back to a neighbour.
    EXPECT_TRUE(edit.removeKeyframeAt(1.0004f, true));
    EXPECT_EQ(edit.getList().findItem(key), nullptr);
    EXPECT_EQ(forwards(edit.getList()), std::vector<float>{2.0f});
}

// A panel's insert, modify, remove and clear of a keyframe list, as the
// panel's bytes carry them: -1, and the index keeps every keyframe.
TEST(KfLists, PanelChangesAreRefused)
{
    ObjMap registry;
    CKeyframesList edit(CDeviceID(kDev), nullptr, registry);
    CKfProjected projected(kLIDProjectedKFData, 1, CDeviceID(kDev), 0, registry);
    CKfTree tree;
    fill(tree, {1.0f, 2.0f});
    edit.showTree(&tree);
    edit.refresh();
    projected.mergeFrom(tree, true, 1);
    for (CKfsListBase* list : {&edit.getList(), &projected.getList()}) {
        const uint32_t key = list->first()->getKey();
        for (int32_t command : {kListCmdInsert, kListCmdModify, kListCmdRemove, kListCmdClear}) {
            CpiListData sent(list->getListID(), 1, CDeviceID(kDev), command, int32_t(key));
            if (command == kListCmdInsert || command == kListCmdModify) sent.setItem(new CListItemKeyframe(5.0f, true));
            std::vector<uint8_t> wire(64);
            wire.resize(sent.streamOut(wire.data(), uint32_t(wire.size())));
            CpiListData received;
            testsupport::StdoutCapture quiet;
            received.streamIn(wire.data(), uint32_t(wire.size()));
            // Makes sure the command survived the trip through the bytes; otherwise the -1 below
            // could come from a garbled message and prove nothing about the refusal.
            ASSERT_EQ(received.mListCommand, command);
            EXPECT_EQ(registry.processListMessage(&received), -1) << list->getListID() << " " << command;
            EXPECT_EQ(list->findItem(key), list->first());
            EXPECT_EQ(list->count(), 2);
        }
    }
}

}  // namespace
