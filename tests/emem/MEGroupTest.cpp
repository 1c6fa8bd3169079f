/*
 * Drives a CMEGroup the way a panel does, with events, parameter changes and list data, against a
 * master E-MEM and four levels. The fixture installs a deliverer that runs the master's handler
 * directly on the sender's thread; assignToSuite() finds its master along this path, and without
 * it the group stays unassigned. After that, the enables, names, command status and the master's
 * counters show what a call did. Groups are locals of the tests and register their parameters in
 * the fixture's object map, so they are gone before the map is. Most commands also need the
 * master's disk load cleared first, which the keyframe tests do themselves.
 */
#include "emem/MEGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/Stopwatch.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"

namespace {

// A master E-MEM of suite 0 with the levels of M/E 4 (3, 28) and the
// external DPM (5, 30); messages reach it directly.
CFrFeatureMasterEMem* gMaster = nullptr;

// Takes the place of the message transport: the sender gets the master's answer as its return
// value. A message for another target, or one sent while no master is set, is answered as not
// resolved.
uint32_t deliverToMaster(CFrameMsg& msg)
{
    if (gMaster == nullptr || msg.mTargetDID.getIDValue() != gMaster->getDID().getIDValue())
        return kIOCTargetNotResolved;
    return gMaster->processMsg(msg);
}

// Holds the master and its levels for one test. The levels are members, so the addresses handed to
// the master stay good while the test body runs.
struct MEGroupFixture : ::testing::Test {
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    CEMemLevel levels[4] = {CEMemLevel(3), CEMemLevel(28), CEMemLevel(5), CEMemLevel(30)};
    ObjMap objMap;

    void SetUp() override
    {
        // The master is set before the deliverer is installed, and TearDown() goes the other way
        // round, so the deliverer is not in place without a target.
        gMaster = &master;
        setEMemDeliverer(deliverToMaster);
        for (CEMemLevel& level : levels) master.addLevel(&level);
    }
    void TearDown() override
    {
        setEMemDeliverer(nullptr);
        gMaster = nullptr;
    }
    static CDeviceID meDID(uint32_t index) { return CDeviceID(kDIDME, index, 0, 0, 0); }
    CEMemLevel& level(uint32_t id)
    {
        // The id must be one of the four built above, since the result of the search is
        // dereferenced without a look at the end.
        return *std::find_if(std::begin(levels), std::end(levels), [id](CEMemLevel& l) { return l.getLevelID() == id; });
    }
};

std::string captureCout(const std::function<void()>& body)
{
    std::ostringstream captured;
    // Redirects cout for the whole process while body runs. The old buffer has to come back before
    // this function ends, as cout would otherwise write into a stream that no longer exists.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    body();
    std::cout.rdbuf(old);
    return captured.str();
}

CpiEventData event(uint16_t id, const CDeviceID& did, std::initializer_list<uint8_t> bytes)
{
    CpiEventData e(id, did);
    std::vector<uint8_t> data(bytes);
    // An empty list leaves the event with no data set at all, which is the case the delegation
    // handler reports.
    if (!data.empty()) e.setData(data.data(), data.size());
    return e;
}

}  // namespace

TEST_F(MEGroupFixture, ConstructionByMEIndex)
{
    struct Case {
        uint32_t index;
        uint32_t primary, secondary;
        int kind;
        // In the rows with levels the secondary id is the primary plus 25, as in 3 and 28 or 5 and
        // 30. Indexes 5 and 12 get 32 for both. The kind is the index plus one except for 10 and
        // 12, and delegation is split in the last three rows.
        bool split;
    } cases[] = {{0, 0, 25, 1, false},  {3, 3, 28, 4, false},   {4, 4, 29, 5, false}, {5, 32, 32, 6, true},
                 {10, 5, 30, 7, true}, {12, 32, 32, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CMEGroup group(nullptr, meDID(c.index), CFrameID(), objMap, CMEGroup::kNoSuite);
        EXPECT_STREQ(group.getName(), "CMEGroup");
        EXPECT_EQ(group.primaryLevelId(), c.primary);
        EXPECT_EQ(group.secondaryLevelId(), c.secondary);
        EXPECT_EQ(group.getGroupKind(), c.kind);
        EXPECT_EQ(group.isSplitDelegation(), c.split);
        EXPECT_FALSE(group.isInGroupList());
        EXPECT_EQ(group.getMaster(), nullptr);
        // Both flags are named before any level is known.
        EXPECT_EQ(group.getPrimaryEnable().getParamName(), "EmemEnableGroup_33");
        EXPECT_EQ(group.getSecondaryEnable().getParamName(), "EmemEnableGroup_33");
        // The enable flags are kept per register and start as true, here shown for register 7.
        EXPECT_TRUE(group.getPrimaryEnable().registerValue(CEMemReg(7, 0)));
        EXPECT_TRUE(group.getGroupEnable().get());
        EXPECT_TRUE(group.getAutoRecall().get());
        EXPECT_FALSE(group.getAutoRunParam().get());
        EXPECT_EQ(group.getPrimaryCurReg().get(), 1023);
        // One parameter ID serves several objects, told apart by device ID: the primary and
        // secondary E-MEM identifiers lead to the level flags, the M/E's own identifier to the
        // group's indicator.
        EXPECT_EQ(objMap.getAppParamObject(kPIDCurRegNum, group.getPrimaryEMemDID().getIDValue(), 0),
                  &group.getPrimaryCurReg());
        EXPECT_EQ(objMap.getAppParamObject(kPIDEmemEnableGroup, group.getSecondaryEMemDID().getIDValue(), 0),
                  &group.getSecondaryEnable());
        EXPECT_EQ(objMap.getAppParamObject(kPIDEmemEnableGroup, meDID(c.index).getIDValue(), 0),
                  &group.getGroupEnable());
        // Of these groups, index 10 alone keeps a list of register names.
        EXPECT_EQ(group.getNameItem(1003) != nullptr, c.index == 10);
        if (c.index == 10) {
            EXPECT_EQ(group.getRegNames().count(), 1004);
            // Filling the list with its 1004 entries, 0 to 1003, counts as a single change. The
            // entries exist from the start but are not valid until something names them.
            EXPECT_EQ(group.getRegNames().getChangeCount(), 1u);
            EXPECT_EQ(group.getNameItem(17)->getRegNum(), 17u);
            EXPECT_FALSE(group.getNameItem(17)->isValid());
        }
    }
    // Every registration left with its group.
    EXPECT_EQ(objMap.getAppParamObject(kPIDCurRegNum, CDeviceID(kDIDME, 3, 0, 1, 0).getIDValue(), 0), nullptr);
}

TEST_F(MEGroupFixture, AssignReassignUnassign)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    // Assigning finds the master through the deliverer, enters the group there and in the shared
    // group list, and connects both levels.
    group.assignToSuite(0);
    EXPECT_EQ(group.getMaster(), &master);
    EXPECT_EQ(group.getProjectedMaster(), &master);
    EXPECT_TRUE(master.hasTimelineLevel(&group));
    EXPECT_EQ(group.getSuite(), 0);
    EXPECT_EQ(group.getPrimaryLevel(), &level(3));
    EXPECT_EQ(group.getSecondaryLevel(), &level(28));
    // The suffix is the level id plus one: 3 gives 4 and 28 gives 29. Before the assignment both
    // flags carried 33.
    EXPECT_EQ(group.getPrimaryEnable().getParamName(), "EmemEnableGroup_4");
    EXPECT_EQ(group.getSecondaryEnable().getParamName(), "EmemEnableGroup_29");
    EXPECT_TRUE(group.getEnables().isEnabled(3));
    EXPECT_TRUE(group.getEnables().isEnabled(28));
    const auto first = CFrFeatureMasterEMem::groupList();
    // The list holds pointers to the timeline base class, so the group is cast before it is
    // counted.
    EXPECT_EQ(std::count(first.begin(), first.end(), static_cast<CEMemTimelineLevel*>(&group)), 1);

    // Both enables are switched off first, to show that a second assignment turns them on again.
    // It must also keep the same flag objects and not enter the group in the list twice.
    group.setDelegation(false, false);
    group.assignToSuite(0);
    EXPECT_TRUE(group.getEnables().isEnabled(3));
    EXPECT_TRUE(group.getEnables().isEnabled(28));
    EXPECT_EQ(group.getEnables().find(3), &group.getPrimaryEnable());
    const auto list = CFrFeatureMasterEMem::groupList();
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<CEMemTimelineLevel*>(&group)), 1);

    group.unassignFromSuite();
    // The unassigned group reports suite 3, drops its levels and empties its enables, yet it keeps
    // its place in the group list.
    EXPECT_EQ(group.getSuite(), 3);
    EXPECT_EQ(group.getMaster(), nullptr);
    EXPECT_EQ(group.getProjectedMaster(), nullptr);
    EXPECT_FALSE(master.hasTimelineLevel(&group));
    EXPECT_EQ(group.getPrimaryLevel(), nullptr);
    EXPECT_TRUE(group.getEnables().keys().empty());
    EXPECT_TRUE(group.isInGroupList());
    // Without a master the event is dropped with a line, and the dissolve query answers false with
    // a line of its own.
    const std::string out = captureCout([&] {
        CpiEventData e = event(2, meDID(3), {0});
        group.enjoyEvent(&e);
        EXPECT_FALSE(group.isEffectsDissolveOn(CEMemReg(5, 0)));
    });
    EXPECT_EQ(out, "CMEGroup is not assigned to a suite, event ignored!\nCMEGroup is not assigned to a suite!\n");

    // No master: the group stays unassigned.
    setEMemDeliverer(nullptr);
    group.assignToSuite(0);
    EXPECT_EQ(group.getMaster(), nullptr);
    EXPECT_EQ(group.getPrimaryLevel(), nullptr);
}

TEST_F(MEGroupFixture, DelegationBytesAndEventTexts)
{
    CMEGroup me(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    CMEGroup dpm(nullptr, meDID(10), CFrameID(), objMap, CMEGroup::kNoSuite);
    me.assignToSuite(0);
    dpm.assignToSuite(0);
    struct Case {
        uint8_t byte;
        // The lowest bit decides for an M/E group: clear means the primary is delegated, as for 0
        // and 2, set means it is not, as for 1 and 3. The next bit makes no difference here.
        bool primary;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        // Set to the opposite of the expected state, so the event has to change it.
        me.setDelegation(!c.primary, !c.primary);
        dpm.setDelegation(true, false);
        // The delegation is the second byte here. The leading 9 is odd, so reading that byte
        // instead would fail on 0 and 2.
        CpiEventData e = event(1240, meDID(3), {9, c.byte});
        me.enjoyEvent(&e);
        // M/E groups: both keys follow the primary delegation.
        EXPECT_EQ(me.getEnables().isEnabled(3), c.primary);
        EXPECT_EQ(me.getEnables().isEnabled(28), c.primary);
        CpiEventData d = event(1240, meDID(10), {c.byte});
        // The external DPM's group has split delegation, so its two keys keep the separate states
        // set above whatever byte arrives.
        dpm.enjoyEvent(&d);
        EXPECT_TRUE(dpm.getEnables().isEnabled(5));
        EXPECT_FALSE(dpm.getEnables().isEnabled(30));
    }

    // No data: the line, and the rest of the handling goes on.
    CpiEventData bare = event(64, meDID(3), {});
    // Counters are noted before the event and compared after it, since the assignment and the
    // events above may have raised them already.
    const uint16_t before = me.getCmdStatus().getChangeCount(0);
    const uint32_t refreshes = master.getStatusRefreshCount();
    std::string out = captureCout([&] { me.enjoyEvent(&bare); });
    EXPECT_EQ(out, "CMEGroup::updatePriSecDelegation() expected delegation field in Event Msg\n");
    // The handler answered the sending control point: the master's
    // start-up disk load refuses a learn.
    EXPECT_GT(me.getCmdStatus().getChangeCount(0), before);
    EXPECT_EQ(me.getCmdStatus().get(0), 12);
    EXPECT_EQ(master.getStatusRefreshCount(), refreshes + 1);

    CpiEventData foreign = event(64, meDID(2), {0});
    CpiEventData unknown = event(500, meDID(3), {0});
    out = captureCout([&] {
        me.enjoyEvent(&foreign);
        me.enjoyEvent(&unknown);
    });
    // A known event for another M/E and an unknown event for this one are refused with different
    // lines: the first names the foreign identifier, the second the event.
    EXPECT_EQ(out, "CMEGroup kDIDME000003 can't handle event 64 for " + std::to_string(meDID(2).getIDValue()) +
                       "\nCMEGroup kDIDME000003 can't handle EID 500\n");
}

TEST_F(MEGroupFixture, EnableToggleAndCurrentRegisterDisplays)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    group.assignToSuite(0);
    // One disabled member is enough to turn the group's indicator off.
    group.getEnables().set(28, false);
    group.refreshGroupEnable();
    EXPECT_FALSE(group.getGroupEnable().get());
    // Addressed to the primary E-MEM identifier: toggles.
    group.onParameterChange(kPIDEmemEnableGroup, group.getPrimaryEMemDID());
    EXPECT_TRUE(group.getEnables().isEnabled(3));
    EXPECT_TRUE(group.getEnables().isEnabled(28));
    EXPECT_TRUE(group.getGroupEnable().get());
    group.onParameterChange(kPIDEmemEnableGroup, group.getPrimaryEMemDID());
    EXPECT_FALSE(group.getEnables().isEnabled(3));
    EXPECT_FALSE(group.getGroupEnable().get());
    // The secondary identifier only refreshes the indicator.
    group.onParameterChange(kPIDEmemEnableGroup, group.getSecondaryEMemDID());
    EXPECT_FALSE(group.getEnables().isEnabled(3));

    // Both levels are delegated first, so both displays take the group's current register.
    group.setDelegation(true, true);
    group.getCurRegParam().set(42);
    group.refreshCurRegDisplays();
    EXPECT_EQ(group.getPrimaryCurReg().get(), 42);
    EXPECT_EQ(group.getSecondaryCurReg().get(), 42);

    group.getAutoRunParam().set(true);
    // The flag is set first and the notification then passes it on to both levels.
    group.onParameterChange(kPIDAutoRun, meDID(3));
    EXPECT_TRUE(level(3).getAutoRun().get());
    EXPECT_TRUE(level(28).getAutoRun().get());
    EXPECT_TRUE(group.isAutoRun());
}

TEST_F(MEGroupFixture, SequenceQueriesOverMemberLevels)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    group.assignToSuite(0);
    // The answers are planted in the levels, so the queries below depend on how the group combines
    // them and not on register contents.
    level(3).sequenceAnswers().nextRegisterSpecified = true;
    level(28).sequenceAnswers().nextRegisterSpecified = false;
    level(28).sequenceAnswers().dissolvePending = true;
    level(28).sequenceAnswers().dissolveFields = 30;
    level(3).sequenceAnswers().dissolveFields = 60;
    bool next = true;
    const std::string out = captureCout([&] { next = group.isNextRegisterSpecified(); });
    EXPECT_EQ(out, "CMEGroup::isNextRegisterSpecified() \n");
    // One member level without a next register: false.
    EXPECT_FALSE(next);
    level(28).sequenceAnswers().nextRegisterSpecified = true;
    captureCout([&] { EXPECT_TRUE(group.isNextRegisterSpecified()); });
    // A dissolve pending in one member is enough, whereas the next register has to be specified in
    // both.
    EXPECT_TRUE(group.isDissolvePending());
    // 30 comes from level 28, which has the smaller figure and the pending dissolve.
    EXPECT_EQ(group.getDissolveFields(), 30u);
    group.setDelegation(false, false);
    // With no level enabled the answer is false, not the true that a plain check of all members
    // would give for none.
    captureCout([&] { EXPECT_FALSE(group.isNextRegisterSpecified()); });
    EXPECT_EQ(captureCout([&] { group.prepNextRegister(); }), "CMEGroup::prepNextRegister() Should not happen\n");
}

TEST_F(MEGroupFixture, EDPMNamesItsRegisters)
{
    CMEGroup dpm(nullptr, meDID(10), CFrameID(), objMap, CMEGroup::kNoSuite);
    dpm.assignToSuite(0);
    const CEMemReg r5(5, 0);
    // Gives the register data in one member level, which the rename below needs before it takes
    // effect.
    level(5).setRegisterEmpty(5, false);
    dpm.getCurRegParam().set(5);
    CKeyedListObj& names = dpm.getRegNames();

    uint32_t count = names.getChangeCount();
    dpm.registerOperationDone(CEMemLearnRequest::learn(r5, false), r5);
    // A learn names the register D plus three digits, so 5 becomes D005. The name goes into both
    // places that hold it, the current name parameter and the name list, and the list counts one
    // change for it.
    EXPECT_EQ(dpm.getCurRegName().get(), "D005");
    EXPECT_EQ(dpm.getCurRegName().getRegisterValue(r5), "D005");
    EXPECT_EQ(dpm.getNameItem(5)->getName(), "D005");
    EXPECT_EQ(dpm.getNameItem(5)->getComment(), "");
    EXPECT_EQ(names.getChangeCount(), count + 1);

    // A panel renames it: list data as a panel sends it.
    CpiListData rename(23, 1, meDID(10), kListCmdModify, 0);
    // The list data keeps this pointer and not a copy, so later edits through item change what the
    // same message carries.
    auto* item = new CListItemEMEMNames();
    item->setRegNum(5);
    item->setName("Opening");
    item->setComment("wide");
    rename.setItem(item);
    EXPECT_TRUE(dpm.setList(&names, &rename));
    EXPECT_EQ(dpm.getCurRegName().get(), "Opening");
    EXPECT_EQ(dpm.getNameItem(5)->getName(), "Opening");
    EXPECT_TRUE(dpm.getNameItem(5)->isValid());
    // The rename also asks the master to refresh the entry of register 5.
    EXPECT_EQ(master.getRefreshedEntries().back(), 5);

    count = names.getChangeCount();
    // A new learn puts the default name back over the panel's name and empties the comment.
    dpm.registerOperationDone(CEMemLearnRequest::learn(r5, false), r5);
    EXPECT_EQ(dpm.getNameItem(5)->getName(), "D005");
    EXPECT_EQ(dpm.getNameItem(5)->getComment(), "");
    EXPECT_EQ(names.getChangeCount(), count + 1);

    // 1500 names 999; a register without data in any member answers true
    // and changes nothing; another list ID is refused.
    item->setRegNum(1500);
    EXPECT_TRUE(dpm.setList(&names, &rename));
    EXPECT_EQ(dpm.getNameItem(999)->getName(), "");
    // Data in one member is enough, and it may be the secondary level: the message that changed
    // nothing a moment ago is now taken.
    level(30).setRegisterEmpty(999, false);
    EXPECT_TRUE(dpm.setList(&names, &rename));
    EXPECT_EQ(dpm.getNameItem(999)->getName(), "Opening");
    EXPECT_EQ(dpm.getCurRegName().getRegisterValue(CEMemReg(999, 0)), "Opening");
    CpiListData other(24, 1, meDID(10), kListCmdModify, 0);
    auto* otherItem = new CListItemEMEMNames();
    otherItem->setRegNum(999);
    other.setItem(otherItem);
    EXPECT_FALSE(dpm.setList(&names, &other));

    // Clearing 10-12: 11 holds data in a master level and keeps its name;
    // one counter rise in all.
    for (uint16_t r = 10; r <= 12; ++r) {
        dpm.getNameItem(r)->setName(("N" + std::to_string(r)).c_str());
        // The name is stored twice, in the list entry and as a register value of the current name,
        // and a clear has to empty both.
        dpm.getCurRegName().setRegisterValue(CEMemReg(r, 0), "N");
    }
    level(5).setRegisterEmpty(11, false);
    // Two names go in the clear below, but the list must count it as one change, so the counter is
    // read after the names have been planted.
    count = names.getChangeCount();
    dpm.clearRegisterNames(10, 12);
    EXPECT_EQ(dpm.getNameItem(10)->getName(), "");
    EXPECT_EQ(dpm.getNameItem(11)->getName(), "N11");
    EXPECT_EQ(dpm.getNameItem(12)->getName(), "");
    EXPECT_EQ(dpm.getCurRegName().getRegisterValue(CEMemReg(12, 0)), "");
    EXPECT_EQ(names.getChangeCount(), count + 1);
}

TEST_F(MEGroupFixture, MEGroupsForwardNamingOnlyForAnEmptyName)
{
    CMEGroup me(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    me.assignToSuite(0);
    const CEMemReg r5(5, 0);
    // An M/E group has no names of its own, so it asks the master to name the learned register.
    // Once the master holds a name for it, a further learn sends no request.
    me.registerOperationDone(CEMemLearnRequest::learn(r5, false), r5);
    EXPECT_EQ(master.getNamingRequestCount(), 1u);
    master.setRegisterName(r5, "Intro");
    me.registerOperationDone(CEMemLearnRequest::learn(r5, false), r5);
    EXPECT_EQ(master.getNamingRequestCount(), 1u);
    CpiListData change(23, 1, meDID(3), kListCmdModify, 0);
    // A rename addressed to an M/E group is refused.
    EXPECT_FALSE(me.setList(nullptr, &change));
}

TEST_F(MEGroupFixture, RefreshRangeCoversBothEndsOfAWrappedRange)
{
    CMEGroup dpm(nullptr, meDID(10), CFrameID(), objMap, CMEGroup::kNoSuite);
    dpm.assignToSuite(0);
    // Cleared so that the comparison sees the entries of this call and none from the assignment.
    master.clearRefreshedEntries();
    dpm.refreshRegisterRange(998, 1);
    // Both ends belong to the range. With the last below the first it runs up to 999 and goes on
    // from 0, giving four entries.
    EXPECT_EQ(master.getRefreshedEntries(), (std::vector<uint16_t>{998, 999, 0, 1}));
    master.clearRefreshedEntries();
    dpm.refreshRegisterRange(3, 4);
    EXPECT_EQ(master.getRefreshedEntries(), (std::vector<uint16_t>{3, 4}));
}

// A group's register clear marks its range as changed since the register
// files were saved, at the master: the E-DPM flags for the external DPM's
// group. A range stops after 999, wraps past it when last is below first,
// and a special register first is marked alone.
TEST_F(MEGroupFixture, RegisterClearsMarkTheirRangeUnsaved)
{
    CMEGroup me(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    CMEGroup dpm(nullptr, meDID(10), CFrameID(), objMap, CMEGroup::kNoSuite);
    me.assignToSuite(0);
    dpm.assignToSuite(0);
    ASSERT_EQ(me.getMaster(), &master);
    ASSERT_EQ(dpm.getMaster(), &master);
    // The marked registers as inclusive ranges.
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    // Collects the marked registers and clears them at once, since taking a mark removes it; a
    // second call without a clear in between gives an empty result. It scans up to kRegCount, so
    // special registers such as 1001 are seen as well.
    const auto taken = [&](bool edpm) {
        Ranges marked;
        for (uint32_t r = 0; r < kRegCount; ++r) {
            const CEMemReg reg(r, 0);
            if (!(edpm ? master.takeDpmRegisterUnsaved(reg) : master.takeRegisterUnsaved(reg))) continue;
            // Joins neighbours: with 998 already recorded, 999 extends that range to 998 to 999
            // instead of opening another.
            if (!marked.empty() && marked.back().second + 1 == r) {
                marked.back().second = r;
            } else {
                marked.emplace_back(r, r);
            }
        }
        return marked;
    };
    // Drops marks left from before, so the table starts from nothing.
    taken(false);
    taken(true);
    const struct Case {
        uint32_t first, last;
        Ranges marked;
    } cases[] = {
        {3, 3, {{3, 3}}},
        {998, 999, {{998, 999}}},
        {5, 3, {{0, 3}, {5, 999}}},
        {5, 1001, {{5, 999}}},
        {1001, 1001, {{1001, 1001}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.last));
        me.clearRegisters(CEMemReg(c.first, 0), CEMemReg(c.last, 0));
        EXPECT_EQ(taken(false), c.marked);
        // The two sets of marks are separate: a clear in one group must leave the other's
        // untouched.
        EXPECT_EQ(taken(true), Ranges{});
        dpm.clearRegisters(CEMemReg(c.first, 0), CEMemReg(c.last, 0));
        EXPECT_EQ(taken(true), c.marked);
        EXPECT_EQ(taken(false), Ranges{});
    }
}

TEST_F(MEGroupFixture, RegisterHeaders)
{
    CMEGroup dpm(nullptr, meDID(10), CFrameID(), objMap, CMEGroup::kNoSuite);
    dpm.assignToSuite(0);
    const CEMemReg r7(7, 0);
    CNVXmlDoc::instance().newDocument("EMem");
    pugi::xml_node xml = CNVXmlDoc::instance().getRoot().node();
    CNVXmlNodeRef both(xml.append_child("Hdr"));
    // With both enables true no RegHdr entry is written, just the register number, and the answer
    // is still 2.
    EXPECT_EQ(dpm.writeRegHdr(both, r7), 2u);
    EXPECT_FALSE(both.node().child("RegHdr"));
    EXPECT_TRUE(both.node().child("regNum"));

    // Secondary false in 7: one entry, under its level's name; it reads
    // back into the secondary flag only.
    dpm.getSecondaryEnable().setRegisterValue(r7, false);
    CNVXmlNodeRef one(xml.append_child("Hdr"));
    dpm.writeRegHdr(one, r7);
    // The level id is 30, so the name ends in 31.
    EXPECT_STREQ(one.node().child("RegHdr").attribute("name").value(), "EmemEnableGroup_31");
    EXPECT_FALSE(one.node().child("RegHdr").next_sibling("RegHdr"));
    // Set back to true first, so the false found after the read can come only from the XML.
    dpm.getSecondaryEnable().setRegisterValue(r7, true);
    EXPECT_EQ(dpm.readRegHdr(one, r7), 2u);
    EXPECT_TRUE(dpm.getPrimaryEnable().registerValue(r7));
    EXPECT_FALSE(dpm.getSecondaryEnable().registerValue(r7));
    EXPECT_TRUE(dpm.getNameItem(7)->isValid());

    // An older header with only the common name still loads.
    pugi::xml_document legacy;
    legacy.load_string("<Hdr><RegHdr name=\"EmemEnableGroup_33\" datatype=\"Bool\">false</RegHdr></Hdr>");
    dpm.readRegHdr(CNVXmlNodeRef(legacy.child("Hdr")), CEMemReg(8, 0));
    // The one entry under the common name applies to both flags. Afterwards the primary carries
    // its level's name again, 5 plus one, and not the name it was loaded under.
    EXPECT_FALSE(dpm.getPrimaryEnable().registerValue(CEMemReg(8, 0)));
    EXPECT_FALSE(dpm.getSecondaryEnable().registerValue(CEMemReg(8, 0)));
    EXPECT_EQ(dpm.getPrimaryEnable().getParamName(), "EmemEnableGroup_6");
    // No node: both factory defaults.
    dpm.readRegHdr(CNVXmlNodeRef(), CEMemReg(8, 0));
    // Register 8 was false in both flags after the previous read, so the defaults are really
    // written here and not just left standing.
    EXPECT_TRUE(dpm.getPrimaryEnable().registerValue(CEMemReg(8, 0)));
    EXPECT_TRUE(dpm.getSecondaryEnable().registerValue(CEMemReg(8, 0)));
    // The document is a shared instance, so it is closed here and not left open for the next test.
    CNVXmlDoc::instance().close();
}

TEST_F(MEGroupFixture, KeyframeEditByCurrentRegister)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    group.assignToSuite(0);
    // While the start-up disk load is pending the master refuses commands, so it is cleared to let
    // the edits through.
    if (group.getMaster() != nullptr) group.getMaster()->getDiskLoad().set(0);
    // The status is kept per control point, so the one the events will name is added first.
    group.getCmdStatus().addControlPoint(4);
    struct Case {
        uint16_t reg;
        bool edits;
    } cases[] = {{1002, false}, {1001, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        group.getCurRegParam().set(c.reg);
        // 7 is neither of the expected results, so 0 and 16 must have been written by the event.
        group.getCmdStatus().set(4, 7);
        const uint32_t edits = group.getKeyframeEditCount();
        const uint16_t changes = group.getCmdStatus().getChangeCount(4);
        CpiEventData e = event(108, meDID(3), {0});
        e.mControlPoint = 4;
        group.enjoyEvent(&e);
        EXPECT_EQ(group.getKeyframeEditCount(), edits + (c.edits ? 1 : 0));
        // No level takes the insert: out of storage.
        EXPECT_EQ(group.getCmdStatus().get(4), c.edits ? 16 : 0);
        // 19, the result, one more.
        EXPECT_EQ(group.getCmdStatus().getChangeCount(4), uint16_t(changes + 3));
    }
}

// The edit walks the levels a recall walks: it holds the master's command
// lock, so another thread cannot take it meanwhile.
TEST_F(MEGroupFixture, KeyframeEditHoldsTheCommandLock)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    group.assignToSuite(0);
    ASSERT_NE(group.getMaster(), nullptr);
    group.getMaster()->getDiskLoad().set(0);
    group.getCmdStatus().addControlPoint(4);
    group.getCurRegParam().set(5);
    // Called from inside the edit on the editing thread. It tries the lock from a second thread,
    // because a mutex that admits its owner again would prove nothing from this one.
    struct Probe : CTimelineListener {
        CFrFeatureMasterEMem* master = nullptr;
        int calls = 0;
        bool heldElsewhere = false;
        void notify(void*, uint32_t) override
        {
            ++calls;
            std::thread other([this] {
                // The attempt has to give up and not wait for the lock: the editing thread holds
                // it and is joining this thread, so a lasting wait would hang both.
                CSyncGuard guard(master->getCmdMutex(), 0);
                heldElsewhere = !guard.locked();
            });
            // The join also makes the other thread's result visible before the edit goes on.
            other.join();
        }
    } probe;
    probe.master = group.getMaster();
    group.getMasterTimeline()->getListeners().push_back(&probe);
    CpiEventData e = event(114, meDID(3), {1});
    e.mControlPoint = 4;
    group.enjoyEvent(&e);
    // The list holds the address of a local, so it is emptied before the probe goes out of scope.
    group.getMasterTimeline()->getListeners().clear();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.heldElsewhere);
}

// A group's keyframe edits and a master's panel events (recalls, cursor
// moves) walk and rebuild the same levels from two threads: the command
// lock keeps them apart (run under TSan).
TEST_F(MEGroupFixture, KeyframeEditsBesideMasterEvents)
{
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    group.assignToSuite(0);
    ASSERT_NE(group.getMaster(), nullptr);
    master.getDiskLoad().set(0);
    // The two sides use different control points, so their results go to separate status entries.
    // Both are added before the second thread starts.
    group.getCmdStatus().addControlPoint(4);
    master.getCmdStatus().addControlPoint(5);
    group.getCurRegParam().set(12);
    master.getMasterRegisterParam().set(12);
    for (CEMemLevel& l : levels) l.setTimelineDelegateGroup(true);
    constexpr int kRounds = 40;
    // This thread edits keyframes through the group while the test's own thread sends a recall and
    // cursor moves to the master.
    std::thread edits([&] {
        for (int i = 0; i < kRounds; ++i) {
            for (CpiEventData e : {event(108, meDID(3), {0}), event(113, meDID(3), {1, 0x3f, 0, 0, 0}),
                                   event(107, meDID(3), {4}), event(110, meDID(3), {})}) {
                e.mControlPoint = 4;
                group.enjoyEvent(&e);
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        for (CpiEventData e : {event(65, master.getDID(), {0, 0, 0, 1, 0, 12, 0, 0}),
                               event(107, master.getDID(), {2, 0x3f, 0x80, 0, 0}), event(107, master.getDID(), {4})}) {
            e.mControlPoint = 5;
            master.enjoyEvent(&e);
        }
    }
    edits.join();
    // Four edits in each of 40 rounds make 160. The count is read after the join, and a lost edit
    // would show as a smaller number.
    EXPECT_EQ(group.getKeyframeEditCount(), uint32_t(4 * kRounds));
}

TEST_F(MEGroupFixture, TestPage)
{
    // A scripted console: output is collected in one string and input comes from a queue. The
    // callbacks get the script's address as their context value, so the script must outlive the
    // console, which is built after it.
    struct Script {
        std::deque<std::string> answers;
        std::string out;
        static Script& of(uintptr_t c) { return *reinterpret_cast<Script*>(c); }
        static bool print(const char* text, uintptr_t c)
        {
            of(c).out += text;
            return true;
        }
        static bool read(const char*, char* buffer, size_t size, uintptr_t c)
        {
            Script& s = of(c);
            // An empty queue counts as a failed read, which gives the page a way to end without an
            // exit answer.
            if (s.answers.empty()) return false;
            std::snprintf(buffer, size, "%s", s.answers.front().c_str());
            s.answers.pop_front();
            return true;
        }
    };
    CMenuTree tree;
    CMEGroup group(nullptr, meDID(3), CFrameID(), objMap, CMEGroup::kNoSuite);
    Script s;
    // Shows the levels, switches the event trace on, gives an answer the menu does not offer, then
    // leaves with a capital X although the menu shows a small one.
    s.answers = {"1", "2", "3", "X"};
    CConsoleIO io(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s), 1, &tree);
    EXPECT_TRUE(group.runFeatureTests(io));
    EXPECT_NE(s.out.find("\nLocal EMem Tests   Device ID: 0x"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find(" [1] Display Levels    [2] Event Debug On\n [x] Exit\n"), std::string::npos);
    EXPECT_NE(s.out.find("\nLocal EMem Projected Timeline: reg:- Keyframes:0  Current Kf:0\nLocal EMem Levels:\n"),
              std::string::npos);
    // The menu is printed again with the opposite wording once the trace is on.
    EXPECT_NE(s.out.find("[2] Event Debug Off\n"), std::string::npos);
    EXPECT_TRUE(group.isEventTraceOn());

    // Assigned: the two levels; a read that fails ends the page.
    group.assignToSuite(0);
    group.getCurRegParam().set(12);
    // Emptied so that text from the first run cannot satisfy the checks below.
    s.out.clear();
    s.answers = {"1"};
    EXPECT_TRUE(group.runFeatureTests(io));
    EXPECT_NE(s.out.find(" reg:12 Keyframes:0"), std::string::npos);
    EXPECT_NE(s.out.find("Local EMem Levels:\nME4 Pri En\nME4 Sec En\n"), std::string::npos) << s.out;
}

TEST(MEGroupTiming, SamplesOnlyFromARunningStopwatch)
{
    CStopwatchStats stats;
    // The watch was not started, so there is no time to record: the count stays 0 and the
    // statistics stay invalid. A watch that was started and stopped again is treated the same way.
    recordStopwatchSample(&stats);
    EXPECT_FALSE(stats.isValid());
    EXPECT_EQ(stats.getCount(), 0u);
    startStopwatchIfSet(&stats);
    stopStopwatchIfSet(&stats);
    recordStopwatchSample(&stats);
    EXPECT_EQ(stats.getCount(), 0u);
    startStopwatchIfSet(&stats);
    recordStopwatchSample(&stats);
    startStopwatchIfSet(&stats);
    recordStopwatchSample(&stats);
    EXPECT_EQ(stats.getCount(), 2u);
    EXPECT_TRUE(stats.isValid());
    // Which of the two samples was shorter depends on timing, so either sample number, 1 or 2, is
    // accepted.
    EXPECT_LE(stats.getMinNumber(), 2u);
    EXPECT_GE(stats.getMinNumber(), 1u);
    // Without the statistics flag the extremes stay.
    CStopwatchStats plain;
    plain.setStatistics(false);
    startStopwatchIfSet(&plain);
    recordStopwatchSample(&plain);
    // The sample is still counted; it is the number of the longest sample that stays 0.
    EXPECT_EQ(plain.getCount(), 1u);
    EXPECT_EQ(plain.getMaxNumber(), 0u);
    // The three helpers accept a null pointer, so a caller without statistics needs no check of
    // its own.
    startStopwatchIfSet(nullptr);
    recordStopwatchSample(nullptr);
    stopStopwatchIfSet(nullptr);
}
