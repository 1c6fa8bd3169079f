/*
 * Builds real CFrFeatureMasterEMem objects and checks what construction leaves behind, how the
 * master answers direct calls and messages, and how it is torn down; the last tests do the same
 * for CMasterEMemPost, which turns calls into messages for a suite's master. Some work happens
 * away from the test's thread: arming a next register or waking the recall task lets that task
 * walk, so such tests wait for its effects. Two things reach beyond a single master, the named
 * sync objects and the static sublevel registry. That is why the order in which objects are
 * declared, and so destroyed, matters here.
 */
#include "emem/FrFeatureMasterEMem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/MEGroup.h"
#include "emem/MasterEMemLevel.h"
#include "emem/MasterEMemPost.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/ListItemsResources.h"
#include "platform/rtos.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/support/TestSupport.h"

namespace {

// The suite, 0 or 1 in these tests, goes into the master's identifier through masterDID. The
// caller owns the result, so resetting the pointer or leaving the scope runs the whole teardown.
std::unique_ptr<CFrFeatureMasterEMem> makeMaster(uint32_t suite)
{
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(suite), CFrameID());
}

// Every level, its enable parameter under its identifier and in the master
// level's enables; every sublevel enable under its key; the register maps,
// the names and the empty sets.
TEST(MasterEMem, ConstructionCensus)
{
    // Suite 1 is used so that a suite number left at zero would show up in the level and
    // identifier checks below.
    auto master = makeMaster(1);
    ObjMap& map = master->getObjMap();
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        SCOPED_TRACE(id);
        CEMemLevel* level = master->levelAt(id);
        ASSERT_NE(level, nullptr);
        // levelAt hands out the base type; the cast proves that the master built its own kind of
        // level.
        EXPECT_NE(dynamic_cast<CMasterEMemLevel*>(level), nullptr);
        EXPECT_EQ(master->lookup(id), level);
        EXPECT_EQ(level->getSuite(), 1u);
        CLevelEnableParam* enable = master->getLevelEnable(id);
        ASSERT_NE(enable, nullptr);
        // Names count from one while identifiers count from zero: level 0 has "EmemEnableGroup_1"
        // and level 30 has "EmemEnableGroup_31".
        EXPECT_EQ(enable->getParamName(), "EmemEnableGroup_" + std::to_string(id + 1));
        // These are pointer comparisons: the map, the master level's status and getLevelEnable
        // must lead to one object, because a copy would let a change made through one path go
        // unseen on the others.
        EXPECT_EQ(map.find(kPIDEmemEnableGroup, CDeviceID(kDIDEMemLevels, 1, id, 1).getIDValue(), 0), enable);
        EXPECT_EQ(master->getMasterLevelStatus().find(id), enable);
    }
    // 31 is the first identifier past the last level. Both calls answer null, whereas lookup(31)
    // prints a message and falls back to level 0, so callers that need to notice a bad identifier
    // must not use lookup.
    EXPECT_EQ(master->levelAt(31), nullptr);
    EXPECT_EQ(master->findLevelForSublevel(31), nullptr);

    // 46 + 32 + 8 + 6 + 38 + 2 + 1 + 1 + 1 + 2 + 16 + 8, five M/Es of 27 and
    // the eDPM's 27.
    ASSERT_EQ(master->getSublevelEnableParamCount(), 161u + 5 * 27 + 27);
    // Counts how many parameters share a name. Names are not unique here, so the type and instance
    // pair is the key to rely on.
    std::map<std::string, int> names;
    for (size_t i = 0; i < master->getSublevelEnableParamCount(); ++i) {
        const CSublevelEnableParam& p = master->getSublevelEnableParam(i);
        ++names[p.getParamName()];
        EXPECT_EQ(p.getFlag(), 1u);
        EXPECT_TRUE(p.get());
        EXPECT_EQ(map.find(kPIDEmemEnableGroup, CDeviceID(kDIDEMemSublevel, 6, uint32_t(p.getType()), p.getInstance(), 1)
                                                    .getIDValue(), 0),
                  &p);
        // Holding for all indexes, this also proves that no two parameters share a type and
        // instance: the lookup can return just one object per pair, so the other one would fail.
        EXPECT_EQ(master->getEnableParam(p.getType(), p.getInstance()), &p);
    }
    // The number in a name does not follow from the instance in one fixed way. Type 0 instance 0
    // is "Aux_1", but type 3 instance 1 is "SSOut_1" and type 4 instance 38 is "Dev_38". The M/E
    // number is part of the type: 128 belongs to ME1 and 128 + 64 + 7 = 199 to ME5.
    const struct {
        int type;
        uint16_t instance;
        const char* name;
    } rows[] = {{0, 0, "EmemEnableGroup_Aux_1"},      {0, 45, "EmemEnableGroup_Aux_46"},
                {3, 1, "EmemEnableGroup_SSOut_1"},    {3, 6, "EmemEnableGroup_SSOut_6"},
                {4, 38, "EmemEnableGroup_Dev_38"},    {12, 0, "EmemEnableGroup_Cue_1"},
                {128, 0, "EmemEnableGroup_ME1PB_1"},  {128 + 64 + 7, 3, "EmemEnableGroup_ME5iDPM_4"},
                {213, 0, "EmemEnableGroup_DPM_K_1"},  {212, 4, "EmemEnableGroup_DPM_K_1"},
                {212, 5, "EmemEnableGroup_DPM_K_2"},  {215, 3, "EmemEnableGroup_DPM_iDPM_4"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CSublevelEnableEntry* p = master->getEnableParam(row.type, row.instance);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParamName(), row.name);
    }
    // Type 3 starts at instance 1, so instance 0 has no entry; type 11 has none at instance 0
    // either. A missing pair answers null and callers must be ready for it.
    EXPECT_EQ(master->getEnableParam(3, 0), nullptr);
    EXPECT_EQ(master->getEnableParam(11, 0), nullptr);
    // Two parameters carry this name, type 212 instance 4 and type 213 instance 0 from the rows
    // above, so a search by name could not tell them apart.
    EXPECT_EQ(names["EmemEnableGroup_DPM_K_1"], 2);
    EXPECT_EQ(names["EmemEnableGroup_DPM_K_2"], 2);

    // The five primary levels 0 to 4 and their secondaries 25 to 29 have an entry. The eDPM levels
    // 5 and 30 do not; the map for level 5 is reached through getRegisterMap instead.
    std::vector<uint32_t> mapped;
    for (const auto& entry : master->getRegisterMaps()) mapped.push_back(entry.first);
    EXPECT_EQ(mapped, (std::vector<uint32_t>{0, 1, 2, 3, 4, 25, 26, 27, 28, 29}));
    // Level 27 is 25 + 2, the secondary of level 2, hence ME3 in the name. A register that was
    // never written reads kRegNone.
    EXPECT_EQ(master->getRegisterMaps().at(27)->getParamName(), "VexaMode_ME3_Sec");
    EXPECT_EQ(master->getRegisterMaps().at(27)->getRegisterValue(CEMemReg(500, 0)), kRegNone);
    EXPECT_EQ(master->getRegisterMap(5)->getParamName(), "VexaMode_eDPM_Pri");
    EXPECT_EQ(map.find(0, master->getDID().getIDValue(), 0), nullptr);

    // 1004 items stand for registers 0 to 1003, so 1004 is the first number without one. The
    // change count of 1 shows that filling the list counts as a single change, not one per item.
    EXPECT_EQ(master->getNamesList().count(), 1004);
    EXPECT_EQ(master->getNamesList().getChangeCount(), 1u);
    for (uint32_t r : {0u, 500u, 1003u}) {
        ASSERT_NE(master->getNameItem(r), nullptr);
        EXPECT_EQ(master->getNameItem(r)->getRegNum(), r);
    }
    EXPECT_EQ(master->getNameItem(1004), nullptr);
    // A set bit means an empty register, so a new master starts with all bits set in both sets.
    EXPECT_TRUE(master->getEmptyBits().all());
    EXPECT_TRUE(master->getEdpmBits().all());

    const uint16_t pids[] = {kPIDAutoRun,     kPIDAutoRecall,  kPIDCurRegName,
                             kPIDRegComment,  kPIDEMemDiskLoad, kPIDIndependentRun,
                             kPIDEMemRegDiff, kPIDEMemModeLearnedInRegister, kPIDEffDisRateDefault};
    for (uint16_t pid : pids) EXPECT_NE(map.find(pid, master->getDID().getIDValue(), 0), nullptr) << pid;
    EXPECT_EQ(map.findEventObj(master->getDID().getIDValue()), master.get());
    EXPECT_EQ(master->getSeqNextRegisterParam().getParamName(), "Seq_Next_Register");
    EXPECT_EQ(master->getRegLockedParam().getParamName(), "Reg_Locked");
    EXPECT_EQ(master->levelKind(), 6);
    EXPECT_EQ(master->levelSlot70(), -1);
    EXPECT_TRUE(master->isReady());
    ASSERT_EQ(master->getPairs().size(), 5u);
    // A secondary's identifier is its primary's plus 25, here 4 and 29.
    EXPECT_EQ(master->getPairs()[4], std::make_pair(4u, 29u));
}

// Both suites at once: their sync objects are their own.
TEST(MasterEMem, SuitesHaveTheirOwnSyncObjects)
{
    auto first = makeMaster(0);
    auto second = makeMaster(1);
    // The suffix is the suite plus one. Both masters live at the same time, and with equal names
    // they would meet in the same sync objects.
    EXPECT_STREQ(first->getCmdMutex().getName(), "EMEMCmdMutex1");
    EXPECT_STREQ(second->getCmdMutex().getName(), "EMEMCmdMutex2");
    EXPECT_STREQ(first->getCmdWaitEvent().getName(), "EMEMCmdWaitEvent1");
    EXPECT_STREQ(second->getStartIDMutex().getName(), "EMEMStartIDMutex2");
    EXPECT_TRUE(first->hasCmdMutex() && first->hasCmdWaitEvent() && first->hasStartIDMutex());
    EXPECT_NE(first->levelAt(3), second->levelAt(3));
    // The master can also be found by suite number while it lives, and the answer is the very
    // object built for that suite.
    EXPECT_EQ(CFrFeatureMasterEMem::forSuite(1), second.get());
}

// A name taken by another kind of object: the texts, and construction goes
// on; the recall walk that needs the missing mutex is refused.
TEST(MasterEMem, SyncObjectThatCannotBeMade)
{
    // An event takes the mutex's name and, below, a mutex takes the event's name, so neither can
    // be created as the kind the master wants. Both are declared before the master: they must hold
    // the names while it is built, and they outlive it.
    CEvent squatter("EMEMCmdMutex1");
    ASSERT_TRUE(squatter.create(false));
    CMutex squatter2(false, "EMEMCmdWaitEvent1");
    std::unique_ptr<CFrFeatureMasterEMem> master;
    {
        // The capture lives in its own block so that it takes in the construction and ends before
        // the later checks. The texts are searched for, not compared whole, since construction may
        // print other lines.
        testsupport::StdoutCapture out;
        master = makeMaster(0);
        EXPECT_NE(out.text().find("Master E-MEM: cannot create cmd mutex!\n"), std::string::npos);
        EXPECT_NE(out.text().find("Master E-MEM: cannot create wait event!\n"), std::string::npos);
    }
    EXPECT_FALSE(master->hasCmdMutex());
    EXPECT_FALSE(master->hasCmdWaitEvent());
    // The last level exists, so the failure did not cut the building of the levels short.
    EXPECT_NE(master->levelAt(30), nullptr);
    master->recallWalk();
    EXPECT_EQ(master->getRecallWalkCount(), 0u);
}

TEST(MasterEMem, SequenceDelayInFields)
{
    const struct {
        double seconds;
        uint32_t rate;
        int64_t fields;
    } cases[] = {{0.75, 50, 38},   {-0.75, 50, -38}, {0.01, 50, 1},   {0.5, 60, 30}, {0.0, 50, 0},
                 {1e30, 50, std::numeric_limits<int64_t>::max()},
                 {-1e30, 60, std::numeric_limits<int64_t>::min()},
                 {std::nan(""), 50, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CFrFeatureMasterEMem::secondsToFieldsRounded(c.seconds, c.rate), c.fields);
    }
}

// Slots 16 and 17: a next register only in sequence mode and when set; the
// arm writes the request and wakes the task, whose walk leaves the hold
// released and recall done set.
TEST(MasterEMem, ArmWakesTheRecallWalk)
{
    auto master = makeMaster(0);
    const CEMemReg reg(12, 0);
    master->getMasterRegisterParam().set(12);
    // The next register is stored per register: the entry of register 12, the current one, names
    // 40. With sequence mode off it is ignored, so both calls below answer false although the
    // value is set.
    master->getSeqNextRegisterParam().setRegisterValue(reg, 40);
    EXPECT_FALSE(master->hasNextSequenceRegister());
    EXPECT_FALSE(master->armNextSequenceRegister());
    master->setSequenceMode(true);
    EXPECT_TRUE(master->hasNextSequenceRegister());
    // The delay is also looked up under the current register. Register 12 has none until the next
    // line stores two seconds for it.
    EXPECT_FALSE(master->hasSequenceDelay());
    master->getSeqDelayParam().setRegisterValue(reg, 2.0f);
    EXPECT_TRUE(master->hasSequenceDelay());
    // The walk's one refresh puts both cursors back at the start.
    master->getMasterTimeline().setTimeCursor(2.5f);
    // Setting the time cursor moves the edit cursor too. Without this check the zeros expected
    // after the walk would prove nothing, as the cursor might have been at zero all along.
    ASSERT_FLOAT_EQ(master->getMasterTimeline().getEditCursor(), 2.5f);
    // The cursors are set before the arm because from here on the task may walk at any moment, and
    // a later set could undo its reset.
    EXPECT_TRUE(master->armNextSequenceRegister());
    EXPECT_EQ(master->getSequenceRequest().mRegister, 40u);
    EXPECT_FALSE(master->getSequenceRequest().mFlag);
    // The walk runs on the master's task, so the results below can be read only after its count
    // has moved. One arm must lead to exactly one walk.
    testsupport::waitUntil([&] { return master->getRecallWalkCount() != 0; });
    ASSERT_EQ(master->getRecallWalkCount(), 1u);
    EXPECT_FALSE(master->getMasterTimeline().isHeld());
    EXPECT_FLOAT_EQ(master->getMasterTimeline().getTimeCursor(), 0.0f);
    EXPECT_FLOAT_EQ(master->getMasterTimeline().getEditCursor(), 0.0f);
    EXPECT_TRUE(master->getMasterSeqMachine().isRecallDone());
    EXPECT_TRUE(master->isReady());
}

// The M/E sublevels of a suite stand in table order whatever the order of
// assignment; others follow as assigned; a release takes the entry out.
TEST(MasterEMem, AssignedSublevelsFollowTheOrderTable)
{
    const auto& table = CFrFeatureMasterEMem::meSublevelOrder();
    // A set drops duplicates, so an equal size proves that the table has no identifier twice; a
    // duplicate would make an entry's position ambiguous.
    std::set<uint32_t> distinct(table.begin(), table.end());
    EXPECT_EQ(distinct.size(), CFrFeatureMasterEMem::kMESublevelOrderCount);
    EXPECT_EQ(distinct.count(0xFFFFFFFFu), 0u);
    EXPECT_EQ(table[0], CDeviceID(kDIDME, 0, 1, 0, 0).getIDValue());
    EXPECT_EQ(table[5], CDeviceID(kDIDMEKeyer, 0, 0, 1).getIDValue());
    EXPECT_EQ(table[24], CDeviceID(kDIDMETransition, 0, 1, 0, 1).getIDValue());
    EXPECT_EQ(table[125], CDeviceID(kDIDME, 10, 1, 0, 0).getIDValue());
    // The table runs in blocks of 25: index 2 * 25 + 20 = 70 lies in the third block. An
    // identifier that is not in the table gives -1.
    EXPECT_EQ(CFrFeatureMasterEMem::meSublevelOrderIndex(CDeviceID(kDIDKeyerWipes, 2, 5, 0, 1).getIDValue()), 2 * 25 + 20);
    EXPECT_EQ(CFrFeatureMasterEMem::meSublevelOrderIndex(CDeviceID(kDIDMEKeyer, 0, 0, 0).getIDValue()), -1);

    auto master = makeMaster(0);
    const uint32_t other = 0x84000200u;
    // The master takes registered sublevels only.
    ObjMap registry;
    // Declared after the registry and the master, so the sublevels are destroyed first, while both
    // still exist.
    std::vector<std::unique_ptr<PlainSublevel>> sublevels;
    // The order is deliberately mixed and differs from the table's; otherwise plain appending
    // would pass the test as well.
    for (size_t i : {24u, 130u, 5u, 0u, 149u, 6u, 7u}) sublevels.push_back(std::make_unique<PlainSublevel>(table[i], registry));
    sublevels.push_back(std::make_unique<PlainSublevel>(other, registry));
    for (auto& sublevel : sublevels) ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(sublevel.get()));
    // Goes through processMsg as a real request would. The sender's identifier names the sublevel,
    // and the first argument chooses between assigning (1) and releasing (0).
    auto post = [&](uint32_t did, bool assign) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mSenderDID = CDeviceID(did);
        msg.mArg[0] = assign ? 1 : 0;
        EXPECT_EQ(master->processMsg(msg), kIOCSuccess);
    };
    // Entry 7 is held back until after the sublevel outside the table. It must still land between
    // 6 and 24, ahead of that outsider. Entry 5 is posted twice and must appear once.
    for (size_t i : {24u, 130u, 5u, 0u, 149u, 6u}) post(table[i], true);
    post(other, true);
    post(table[7], true);
    post(table[5], true);
    EXPECT_EQ(master->getAssignedOrder(),
              (std::vector<uint32_t>{table[0], table[5], table[6], table[7], table[24], table[130], table[149], other}));
    post(table[6], false);
    {
        // The second release changes nothing and prints a text, yet the message is still answered
        // with kIOCSuccess, as post checks. A sender cannot learn from the answer that nothing was
        // released.
        testsupport::StdoutCapture out;
        post(table[6], false);
        EXPECT_EQ(out.text(), "CFrFeatureMasterEMem::releaseSublevel(): sublevel is not in this Master E-MEM.\n");
    }
    EXPECT_FALSE(master->isSublevelAssigned(table[6]));
    EXPECT_EQ(master->getAssignedOrder(),
              (std::vector<uint32_t>{table[0], table[5], table[7], table[24], table[130], table[149], other}));
}

// The reset traces "Rset" from any state, idle included, and publishes.
TEST(MasterEMem, ResetMasterSequence)
{
    auto master = makeMaster(0);
    CEMemSeqStateMachine& seq = master->getMasterSeqMachine();
    // State and action are both moved away from their idle values so that the reset has something
    // to undo.
    seq.enter(eSeqState::kRunEff);
    seq.setAction(2);
    master->resetMasterSequence();
    EXPECT_EQ(seq.getState(), eSeqState::kIdle);
    EXPECT_EQ(seq.getPrevious(), eSeqState::kRunEff);
    EXPECT_FALSE(seq.isSequenceActive());
    EXPECT_EQ(seq.getAction(), 0u);
    EXPECT_EQ(master->getSequenceStatusPublishCount(), 1u);
    seq.cancelRun();
    // This reset starts from idle. The previous state becoming kIdle instead of kRunEff shows that
    // the transition is recorded even when the state does not change, and the publish count goes
    // up again.
    master->resetMasterSequence();
    EXPECT_EQ(seq.getPrevious(), eSeqState::kIdle);
    EXPECT_STREQ(seq.getLastCause(), "Rset");
    EXPECT_EQ(master->getSequenceStatusPublishCount(), 2u);
}

// Slot 53 keeps the run flag while an enabled level runs and clears it
// once none does; a disabled level's run does not count.
TEST(MasterEMem, EndOfEffectCheck)
{
    auto master = makeMaster(0);
    master->getMasterRegisterParam().set(12);
    // Level 3 with its linked secondary, 28, which runs nothing.
    CSublevelEnables& enables = master->getMasterLevelStatus();
    // Leaves exactly levels 3 and 28 enabled, whatever the defaults are. Level 4 runs below but
    // stays disabled.
    for (uint32_t id : enables.keys()) enables.set(id, id == 3 || id == 28);
    CEMemSeqStateMachine& seq3 = master->levelAt(3)->getSeqMachine();
    CEMemSeqStateMachine& seq4 = master->levelAt(4)->getSeqMachine();
    seq3.enter(eSeqState::kRunEff);
    seq4.enter(eSeqState::kRunEff);
    // With the flag off, a running level does not switch it on: the check can keep or clear the
    // flag but does not start an effect.
    master->checkEndOfEffect(0);
    EXPECT_FALSE(master->isEffectRun());
    master->setEffectRun(true);
    master->checkEndOfEffect(0);
    EXPECT_TRUE(master->isEffectRun());
    EXPECT_EQ(master->getLastStatus().selectedRegister(), 12u);
    // The two counts together cover the enabled levels, 3 and 28. Level 4 appears in neither,
    // although it runs.
    EXPECT_EQ(master->getLastStatus().delegatedCount + master->getLastStatus().undelegatedCount, 2u);
    // Level 4 is still in kRunEff when the flag drops, so the clearing depends on enabled levels
    // alone.
    seq3.reset();
    master->checkEndOfEffect(0);
    EXPECT_FALSE(master->isEffectRun());
}

// Slot 83 follows the levels' registers both ways; the eDPM set needs
// both eDPM levels empty; the name-edit gate refuses locked registers.
TEST(MasterEMem, StatusRefreshAndNameEditGate)
{
    auto master = makeMaster(0);
    // Three levels each fill a different register. 7 and 9 are ordinary levels and clear bits in
    // the general set; 5 is an eDPM level and clears its bit in the eDPM set only.
    master->levelAt(7)->setRegisterEmpty(20, false);
    master->levelAt(5)->setRegisterEmpty(21, false);
    master->levelAt(9)->setRegisterEmpty(1003, false);
    master->refreshMasterStatus();
    EXPECT_FALSE(master->getEmptyBits().test(20));
    EXPECT_TRUE(master->getEmptyBits().test(21));
    EXPECT_FALSE(master->getEmptyBits().test(1003));
    // Exactly two bits have gone, 20 and 1003, so the refresh touched no other register.
    EXPECT_EQ(master->getEmptyBits().count(), CFrFeatureMasterEMem::kNameCount - 2);
    EXPECT_TRUE(master->getEdpmBits().test(20));
    EXPECT_FALSE(master->getEdpmBits().test(21));
    // The way back matters too: a refresh that could only clear bits would leave 20 and 21 marked
    // as filled for good.
    master->levelAt(7)->setRegisterEmpty(20, true);
    master->levelAt(5)->setRegisterEmpty(21, true);
    master->refreshMasterStatus();
    EXPECT_TRUE(master->getEmptyBits().test(20));
    EXPECT_TRUE(master->getEdpmBits().test(21));

    EXPECT_TRUE(master->admitsNameEdit(CEMemReg(30, 0)));
    master->getRegLockedParam().setRegisterValue(CEMemReg(30, 0), true);
    EXPECT_FALSE(master->admitsNameEdit(CEMemReg(30, 0)));
    // 1003 is the last register with a name and passes the gate; kRegNone names no register and is
    // refused.
    EXPECT_TRUE(master->admitsNameEdit(CEMemReg(1003, 0)));
    EXPECT_FALSE(master->admitsNameEdit(CEMemReg(kRegNone, 0)));
}

// The task woken again and again while the master goes: it is joined
// before the levels are freed (AddressSanitizer watches).
TEST(MasterEMem, TornDownWhileTheRecallTaskIsWoken)
{
    for (int i = 0; i < 3; ++i) {
        // The suites alternate 0, 1, 0, so the third master takes the place and the sync object
        // names of the first. It can do so only if that one gave them up.
        auto master = makeMaster(uint32_t(i & 1));
        // Nothing waits for a walk here, so the reset may meet the task asleep, just woken or in
        // the middle of its work.
        for (int w = 0; w < 20; ++w) master->wakeRecallTask();
        master.reset();
    }
    // The first level's teardown waits while this thread holds its
    // sublevels mutex: by then the task must have been stopped.
    auto master = makeMaster(0);
    // The reset in the other thread empties the unique_ptr before the destructor runs, so polling
    // needs a plain pointer. The held mutex keeps the destructor from finishing, and with it the
    // object in being, while it is polled.
    CFrFeatureMasterEMem* const raw = master.get();
    CMutex& firstLevel = raw->levelAt(0)->getSublevelsMutex();
    // Taken before the teardown thread starts; later, the levels might already be gone.
    ASSERT_TRUE(firstLevel.wait(INFINITE));
    EXPECT_FALSE(raw->isRecallTaskStopped());
    std::thread teardown([&] { master.reset(); });
    // If the levels were freed before the task is stopped, the flag would never rise while the
    // mutex is held. The deadline turns that hang into a failed check.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!raw->isRecallTaskStopped() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    // Read before the unlock, because afterwards the destructor can finish and raw no longer
    // points to a master.
    const bool stoppedFirst = raw->isRecallTaskStopped();
    // The unlock must come before the join: the teardown thread waits for this mutex, and joining
    // first would block both for ever.
    firstLevel.unlock();
    teardown.join();
    EXPECT_TRUE(stoppedFirst);
}

// There is one header record per M/E, indexes 0 to 4, and storing one marks it pending. Index 5 is
// refused: the call answers false, the failure flag rises and the other four records stay as they
// were. The last and default headers are separate records.
TEST(MasterEMem, HeaderRecords)
{
    auto master = makeMaster(0);
    CMasterRegHeader record;
    record.mNextRegister = 7;
    record.mName = "Open";
    EXPECT_TRUE(master->setMEHeader(4, record));
    EXPECT_EQ(master->getMEHeader(4).mPending, 1);
    EXPECT_EQ(master->getMEHeader(4).mName, "Open");
    EXPECT_FALSE(master->getHeaderFailure());
    EXPECT_FALSE(master->setMEHeader(5, record));
    EXPECT_TRUE(master->getHeaderFailure());
    for (uint32_t me = 0; me < 4; ++me) EXPECT_EQ(master->getMEHeader(me).mPending, 0);
    master->setLastHeader(record);
    EXPECT_EQ(master->getLastHeader().mNextRegister, 7u);
    EXPECT_EQ(master->getLastHeader().mPending, 1);
    EXPECT_EQ(master->getDefaultHeader().mNextRegister, kRegNone);
}

TEST(MasterEMem, RegisterNumbersOfTheArrayParameters)
{
    CRegUShortArrayParam p(0, kRegNone, 0, 65535, "x");
    for (uint16_t r : {0, 999, 1003}) EXPECT_EQ(p.getRegisterValue(CEMemReg(r, 0)), kRegNone);
    const struct {
        uint16_t value, reg;
    } cases[] = {{1003, 1003}, {1004, 999}, {1023, 1023}, {65535, 999}, {0, 0}};
    // 1003 is still a register and comes back as it is, while 1004 and 65535 become 999. 1023 is
    // let through although it lies above 1003, so the conversion is not a plain clamp.
    for (const auto& c : cases) {
        p.set(c.value);
        EXPECT_EQ(p.getAsRegister(), c.reg) << c.value;
    }
    CRegFloatArrayParam f(0, 1.5f, -10.0f, 10.0f, "f");
    EXPECT_EQ(f.getRegisterValue(CEMemReg(1003, 0)), 1.5f);
    EXPECT_EQ(f.getDataType(), kParamTypeFloat);
    EXPECT_EQ(p.getDataType(), kParamTypeUInt16);
}

}  // namespace

namespace {

// Records every message; answers as told, or hands it to a master.
struct RecordingTarget : CMsgDeliveryIface {
    std::vector<CFrameMsg> msgs;
    uint32_t answer = kIOCSuccess;
    // When this is set, answer is ignored and the master's own result goes back to the sender.
    CFrFeatureMasterEMem* master = nullptr;
    uint32_t deliver(CFrameMsg& msg) override
    {
        // The copy is taken before the master sees the message, so the record shows the request as
        // sent, whatever processMsg writes into it.
        msgs.push_back(msg);
        return master != nullptr ? master->processMsg(msg) : answer;
    }
};

// Runs a table of calls, comparing the action number and arguments of the message each one sends.
// The post is made for suite 1, so a target fixed to suite 0 would fail. A null group still sends
// its message, with 0 as the argument.
TEST(MasterEMemPost, EveryActionIsOneMessageToTheSuitesMaster)
{
    RecordingTarget target;
    CMasterEMemPost post(&target, 1);
    const CDeviceID me(kDIDME, 2, 1, 1, 0);
    const struct {
        std::function<uint32_t()> call;
        int16_t action;
        uint32_t a0, a1, a3;
    } cases[] = {
        {[&] { return post.postLevelMapAction0(7, true, false); }, 0, 7, 1, 0},
        {[&] { return post.postSublevelAssign(me); }, 1, me.getIDValue(), 0, 0},
        {[&] { return post.postSublevelRelease(me); }, 2, me.getIDValue(), 0, 0},
        {[&] { return post.postMELevelAction6(me); }, 6, me.getIDValue(), 0, 0},
        {[&] { return post.postMELevelAction7(me); }, 7, me.getIDValue(), 0, 0},
        {[&] { return post.postLevelMapAction10(3); }, 10, 3, 0, 0},
        {[&] { return post.postLevelMapAction11(4); }, 11, 4, 0, 0},
        {[&] { return post.postMEGroupAction12(nullptr); }, 12, 0, 0, 0},
        {[&] { return post.postMEGroupAction13(nullptr); }, 13, 0, 0, 0},
        {[&] { return post.postMELevelAction14(me); }, 14, me.getIDValue(), 2, 6},
        {[&] { return post.postMELevelAction15(me); }, 15, me.getIDValue(), 0, 0},
        {[&] { return post.postMappedSublevelsAction16(me); }, 16, me.getIDValue(), 3, 3},
        {[&] { return post.postMEAction17(9); }, 17, 9, 0, 0},
        {[&] { return post.postMEAction18(10); }, 18, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The failure call at the end of the previous round left its message and its answer
        // behind; without both resets the next round would count too many messages and see the
        // wrong result.
        target.msgs.clear();
        target.answer = kIOCSuccess;
        EXPECT_EQ(c.call(), uint32_t(kIOCSuccess));
        ASSERT_EQ(target.msgs.size(), 1u);
        const CFrameMsg& msg = target.msgs[0];
        EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(msg.mCustomAction, c.action);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), CFrFeatureMasterEMem::masterDID(1).getIDValue());
        EXPECT_EQ(msg.mArg[0], c.a0);
        EXPECT_EQ(msg.mArg[1], c.a1);
        EXPECT_EQ(msg.mArg[3], c.a3);
        // A failed delivery is handed back unchanged.
        target.answer = kIOCTargetNotResolved;
        EXPECT_EQ(c.call(), uint32_t(kIOCTargetNotResolved));
    }
}

// Here the target passes messages on to a live master, so the level pointer makes the full round
// trip: the request goes out as action 8 with the feature's identifier in the second argument, and
// the result comes back through the same delivery.
TEST(MasterEMemPost, FindLevelForSublevel)
{
    auto master = makeMaster(0);
    RecordingTarget target;
    CMasterEMemPost post(&target, 0);
    const CDeviceID feature(kDIDME, 1, 1, 1, 0);
    target.master = master.get();
    EXPECT_EQ(post.findLevelForSublevel(27, feature), master->levelAt(27));
    ASSERT_EQ(target.msgs.size(), 1u);
    EXPECT_EQ(target.msgs[0].mCustomAction, 8);
    EXPECT_EQ(target.msgs[0].mDataType, CMasterEMemPost::kResultWordType);
    EXPECT_EQ(target.msgs[0].mArg[1], feature.getIDValue());
    // Beyond 30: none, and the master is not asked.
    for (uint32_t id : {31u, 32u, 33u, 1000u}) EXPECT_EQ(post.findLevelForSublevel(id, feature), nullptr);
    // The count is still 1 after four more calls, so the range check comes before any message is
    // built and sent.
    EXPECT_EQ(target.msgs.size(), 1u);
    // A failed delivery: none.
    target.master = nullptr;
    target.answer = kIOCTargetNotResolved;
    EXPECT_EQ(post.findLevelForSublevel(3, feature), nullptr);
    // A post without a target is allowed: it finds no level, and posting answers
    // kIOCTargetNotResolved, the same code a failed delivery gives above.
    CMasterEMemPost none(nullptr, 0);
    EXPECT_EQ(none.findLevelForSublevel(3, feature), nullptr);
    EXPECT_EQ(none.postMEAction17(1), uint32_t(kIOCTargetNotResolved));
}

}  // namespace
