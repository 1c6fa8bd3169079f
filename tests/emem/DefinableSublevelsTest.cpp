// Which level holds each definable sublevel, as every level of a suite sees
// it: the 31 status tables of the suite's state, their lists for the panels
// (with one change per update), the lookups by pair and by flat index, and
// the console texts of the level's test page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "emem/EMemLevelStatus.h"
#include "nv/ListItemsSublevels.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

CDeviceID levelDID(uint32_t level) { return CDeviceID(kDIDEMemLevels, 1, level, 0); }

// A suite's state with the tables of all 31 levels.
struct Suite {
    Suite()
    {
        for (uint32_t level = 0; level < CDefEMemSublevelsStateMachine::kLevels; ++level) {
            tables.push_back(std::make_unique<CEMemLevelSublevelStatus>(level, levelDID(level)));
            state.addLevelStatusObj(tables.back().get());
        }
    }
    CEMemLevelSublevelStatus& table(uint32_t level) { return *tables[level]; }
    // The status the level's list shows for the pair; -1 when not listed.
    int listed(uint32_t level, uint32_t type, uint16_t instance)
    {
        const CListItemDefinableSublevel* item = table(level).getDefinableList().find(type, instance);
        return item != nullptr ? item->getStatus() : -1;
    }
    uint32_t changes(uint32_t level) { return table(level).getDefinableList().getList().getChangeCount(); }

    std::vector<std::unique_ptr<CEMemLevelSublevelStatus>> tables;
    CDefEMemSublevelsStateMachine state;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

// A definition applies to every level at once: the owner sees it defined,
// the others see it defined in another level; a definition into no level
// frees it everywhere. Each update is one change of each list.
TEST(DefinableSublevels, ADefinitionReachesEveryLevelsTableAndList)
{
    Suite s;
    for (uint32_t level = 0; level < 31; ++level) ASSERT_TRUE(s.table(level).getDefinableList().getList().isEmpty());
    EXPECT_TRUE(s.state.define(2, 0, 3, true));
    for (uint32_t level = 0; level < 31; ++level) {
        SCOPED_TRACE(level);
        const int expected = level == 2 ? 0 : 2;
        EXPECT_EQ(s.table(level).getSublevelStatus(0, 3)->getStatus(), expected);
        EXPECT_EQ(s.listed(level, 0, 3), expected);
        EXPECT_EQ(s.changes(level), 1u);
    }
    std::string text;
    s.table(2).getSublevelStatus(0, 3)->describe(text);
    EXPECT_EQ(text, "AUX 3 Defined & Delegated");
    s.table(7).getSublevelStatus(0, 3)->describe(text);
    EXPECT_EQ(text, "AUX 3 Defined In Other");

    s.state.define(32, 0, 3, false);
    for (uint32_t level = 0; level < 31; ++level) {
        EXPECT_EQ(s.listed(level, 0, 3), 3) << level;
        EXPECT_EQ(s.changes(level), 2u) << level;
    }

    // Delegation turns only in the owner's table; on a free sublevel it
    // changes nothing but still refreshes the list.
    s.state.undelegateInLevel(2, 0, 3);
    EXPECT_EQ(s.listed(2, 0, 3), 3);
    EXPECT_EQ(s.changes(2), 3u);
    EXPECT_EQ(s.changes(4), 2u);
    s.state.define(2, 0, 3, true);
    s.state.undelegateInLevel(2, 0, 3);
    EXPECT_EQ(s.listed(2, 0, 3), 1);
    EXPECT_EQ(s.listed(4, 0, 3), 2);
    s.state.delegateInLevel(2, 0, 3);
    EXPECT_EQ(s.listed(2, 0, 3), 0);

    // A pair without an item answers false and changes no list.
    const uint32_t before = s.changes(2);
    EXPECT_FALSE(s.state.define(2, 130, 0, true));
    EXPECT_FALSE(s.state.makeDefinable(0, 46));
    EXPECT_EQ(s.changes(2), before);
}

// The quiet reports change the tables only; the rebuild brings the lists in
// step, except in the eDPM levels, whose lists only the updates change.
TEST(DefinableSublevels, QuietReportsWaitForTheRebuild)
{
    Suite s;
    s.state.define(6, 1, 4, false);
    s.state.defineQuiet(6, 5, 1, false);
    s.state.sublevelDefinableWO(9, 2);
    s.state.setUndefinableQuiet(1, 4);
    EXPECT_EQ(s.table(6).getSublevelStatus(5, 1)->getStatus(), 1);
    EXPECT_EQ(s.table(8).getSublevelStatus(5, 1)->getStatus(), 2);
    EXPECT_EQ(s.table(8).getSublevelStatus(9, 2)->getStatus(), 3);
    // Still listed, as it was before it became undefinable.
    EXPECT_EQ(s.listed(6, 1, 4), 1);
    EXPECT_EQ(s.listed(6, 5, 1), -1);

    const uint32_t edpm = s.changes(5);
    EXPECT_TRUE(s.state.rebuildLists());
    for (uint32_t level : {6u, 8u}) {
        SCOPED_TRACE(level);
        std::vector<CSublevelPair> pairs = s.table(level).getDefinableList().pairs();
        // Flat order: background generators before match definitions.
        EXPECT_EQ(pairs, (std::vector<CSublevelPair>{{5, 1}, {9, 2}}));
        EXPECT_EQ(s.listed(level, 5, 1), level == 6 ? 1 : 2);
    }
    for (uint32_t level : {5u, 30u}) {
        EXPECT_EQ(s.listed(level, 1, 4), 2) << level;
        EXPECT_EQ(s.listed(level, 5, 1), -1) << level;
    }
    EXPECT_EQ(s.changes(5), edpm);
    EXPECT_EQ(s.changes(6), 2u);
    s.state.makeDefinable(5, 1);
    EXPECT_EQ(s.listed(30, 5, 1), 3);
}

// The lookups by pair and by flat index, with their edges.
TEST(DefinableSublevels, ItemsByPairAndByFlatIndex)
{
    CEMemLevelSublevelStatus table(4, levelDID(4));
    const struct {
        uint32_t type;
        uint16_t instance;
        int index;  // -1: no item
    } pairs[] = {
        {0, 0, 0},     {0, 45, 45},   {0, 46, -1},   {1, 31, 77},  {1, 32, -1},   {2, 7, 85},   {2, 8, -1},
        {3, 0, -1},    {3, 1, 86},    {3, 6, 91},    {3, 7, -1},   {4, 1, 92},    {4, 38, 129}, {4, 39, -1},
        {5, 1, 131},   {5, 2, -1},    {7, 9, 132},   {8, 0, 133},  {9, 15, 149},  {9, 16, -1},  {10, 7, 157},
        {10, 8, -1},   {128, 5, 158}, {144, 0, 159}, {192, 0, 162}, {208, 0, -1}, {12, 3, 163}, {6, 1, 165},
        {6, 2, -1},    {11, 0, -1},   {130, 0, -1},  {255, 0, -1},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p.type << "/" << p.instance);
        CEMemSublevelStatus* item = table.getSublevelStatus(p.type, p.instance);
        uint32_t type = 0;
        uint16_t instance = 0;
        EXPECT_EQ(item, p.index < 0 ? nullptr : table.itemAt(p.index, type, instance));
        if (item != nullptr) { EXPECT_EQ(item->getLevelId(), 4u); }
    }
    {
        StdoutCapture out;
        EXPECT_EQ(table.getSublevelStatus(4, 0), nullptr);
        EXPECT_EQ(out.text(), "getSublevelStatus() kEMemSublevelDev:0 OUT OF RANGE\n");
    }
    uint32_t type = 0;
    uint16_t instance = 9;
    ASSERT_NE(table.itemAt(158, type, instance), nullptr);
    EXPECT_EQ(type, 128u);
    EXPECT_EQ(instance, 0u);
    table.itemAt(161, type, instance);
    EXPECT_EQ(type, 176u);
    EXPECT_EQ(instance, 0u);
    table.itemAt(88, type, instance);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(instance, 3u);
    for (int index : {166, -1}) {
        type = 0;
        EXPECT_EQ(table.itemAt(index, type, instance), nullptr) << index;
        EXPECT_EQ(type, 255u) << index;
    }
}

// The texts of the level's test page and the lines of the failures.
TEST(DefinableSublevels, ThePrintsOfATable)
{
    Suite s;
    CEMemLevelSublevelStatus& table = s.table(2);
    const std::string objects = table.printStatusObjects();
    EXPECT_EQ(objects.rfind("-Sublevel Status Objects\n\t0) AUX 0 Undefinable\t1) AUX 1 Undefinable\n", 0), 0u)
        << objects;
    EXPECT_EQ(count(objects, "\n"), 1u + 83u);
    EXPECT_NE(objects.find("\t158) ME1 Part Boundary 0 Undefinable\t159) ME2 Part Boundary 1 Undefinable\n"),
              std::string::npos)
        << objects;

    EXPECT_EQ(table.printDefinableList(), "-Definable Sublevel List\n");
    s.state.define(2, 0, 3, true);
    s.state.define(7, 12, 0, false);
    EXPECT_EQ(table.printDefinableList(),
              "-Definable Sublevel List\n  AUX 3 Defined & Delegated\n  Cue 0 Defined In Other\n");
    EXPECT_EQ(table.describeDefinable(1, 2), "GPI 2 Is not in Definable Sublevel List");
    EXPECT_EQ(table.definableListId(), levelDID(2).getIDValue());

    StdoutCapture out;
    EXPECT_FALSE(s.table(3).sublevelDefinableWO(11, 1));
    CEMemLevelSublevelStatus beyond(31, levelDID(31));
    EXPECT_FALSE(s.state.addLevelStatusObj(&beyond));
    EXPECT_EQ(out.text(), "sublevelDefinableWO() Sublevel: UNUSED 1 NOT FOUND!\n"
                          "CDefEMemSublevelsStateMachine::addLevelStatusObj() LevelID(31) out of range >= 31\n");
}

// The assigned list holds each pair once, in the order added, in a list
// the panels read (27).
TEST(DefinableSublevels, TheAssignedListKeepsEachPairOnce)
{
    CAssignedSublevelList assigned(levelDID(15));
    EXPECT_EQ(assigned.getList().getListID(), 27);
    EXPECT_TRUE(assigned.add(0, 35));
    EXPECT_FALSE(assigned.add(0, 35));
    EXPECT_TRUE(assigned.add(1, 2));
    EXPECT_TRUE(assigned.contains(1, 2));
    EXPECT_EQ(assigned.getList().count(), 2);
    EXPECT_EQ(assigned.printAssigned(), "-Assigned Sublevel List\n  AUX 35\n  GPI 2\n");
    EXPECT_TRUE(assigned.remove(0, 35));
    EXPECT_FALSE(assigned.remove(0, 35));
    EXPECT_EQ(assigned.pairs(), (std::vector<CSublevelPair>{{1, 2}}));
    assigned.clear();
    EXPECT_TRUE(assigned.getList().isEmpty());
}
