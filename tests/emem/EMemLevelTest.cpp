// The E-MEM level object: its table, parameters and names, the next-empty
// scan and register status, the notifying parameters and the event entry.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemNotifyParam.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItems.h"
#include "nv/ListItemsSublevels.h"
#include "nv/PIListData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The tests use this identifier both to construct a level and to look it up in the registry, so
// the two always agree.
CDeviceID levelDID(uint32_t level, uint32_t suite) { return CDeviceID(kDIDEMemLevels, 1, level, suite); }

// The panels' recall event.
constexpr uint16_t kRecallEvent = 65;

// Gives the identifier as lower-case hexadecimal with no prefix or padding, the form getXmlIdText
// is compared with in the census.
std::string hex(const CDeviceID& did)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(did.getIDValue()));
    return text;
}

// One master and one level of the same suite, wired together; the suite goes into both
// identifiers. The master is not handed the registry, the level is.
struct MasterLevel {
    explicit MasterLevel(uint32_t index, uint32_t suite = 0)
        : master(CFrFeatureMasterEMem::masterDID(suite), CFrameID()),
          level(&master, index, levelDID(index, suite), CFrameID(), &definable, &registry)
    {
    }
    // The level is built from the addresses of the three members above it, so it has to stay the
    // last one declared: it is then constructed after them and destroyed before them.
    ObjMap registry;
    CDefEMemSublevelsStateMachine definable;
    CFrFeatureMasterEMem master;
    CEMemLevel level;
};

// Builds a new level for each table row and checks what its index and suite decide: names, kind,
// ME index, mutex name and registration. The defaults checked further down are the same for every
// row.
TEST(EMemLevel, CensusOfLevels)
{
    // The mutex name ends in the suite followed by the level index, without padding: level 27 of
    // suite 0 gives "027", level 12 of suite 1 gives "112".
    const struct {
        uint32_t index, suite;
        const char* name;
        const char* mnemonic;
        bool fixed;
        // Counts from zero in the ME rows, so ME1 is 0 and ME3 is 2. Both EDPM levels answer 10,
        // and BKGD answers -1.
        int32_t me;
        const char* mutex;
    } cases[] = {
        {0, 0, "ME1 Pri", "ME1", true, 0, "SublevelsMutex00"},
        {5, 0, "EDPM Pri", "EDPMP", true, 10, "SublevelsMutex05"},
        {12, 1, "BKGD", "BKGD", false, -1, "SublevelsMutex112"},
        {30, 1, "EDPM Sec", "EDPS", true, 10, "SublevelsMutex130"},
        {27, 0, "ME3 Sec", "ME3S", true, 2, "SublevelsMutex027"},
    };
    // The PIDs in the order the level registers its parameters; moving a registration in the level
    // means moving its entry here. The entry 0 is a parameter without a PID: its place in the
    // order is checked, but it is not looked up in the registry.
    const uint16_t order[] = {kPIDAutoRun,       kPIDCurRegNum,        kPIDRegisterLock,  kPIDCurRegName,
                              kPIDRegComment,    kPIDEMemCmdStatus,    kPIDTimelineDelegateGroup,
                              kPIDName,          kPIDMnemonic,         kPIDCurRegValid,   kPIDNextAvailEMemReg,
                              kPIDSequenceState, kPIDEffDisState,      kPIDEffectRunState,
                              kPIDOnlyAssignedSublevelsEnbaled,        kPIDCurrEffDisRate, kPIDEMemDiskLoad,
                              0,                 kPIDForcedDurationOn};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        MasterLevel m(c.index, c.suite);
        CEMemLevel& level = m.level;
        EXPECT_STREQ(level.getName(), "CEMemLevel");
        EXPECT_EQ(level.getLevelID(), c.index);
        EXPECT_EQ(level.getSuite(), c.suite);
        EXPECT_EQ(level.getMEIndex(), c.me);
        EXPECT_STREQ(level.getSublevelsMutex().getName(), c.mutex);
        EXPECT_EQ(level.getXmlIdText(), hex(levelDID(c.index, c.suite)));
        EXPECT_EQ(level.getLevelKind(), c.index == 5 || c.index == 30 ? 2 : 0);
        EXPECT_EQ(level.getNameParam().get(), c.name);
        EXPECT_EQ(level.getMnemonicParam().get(), c.mnemonic);
        // The parameter name carries the level index but not the suite: level 12 of suite 1 is
        // "Name_lvl_12". The suites are told apart by the identifier.
        EXPECT_EQ(level.getNameParam().getParamName(), "Name_lvl_" + std::to_string(c.index));
        EXPECT_EQ(level.getMnemonicParam().getParamName(), "Mnemonic_lvl_" + std::to_string(c.index));

        // A panel renames the levels whose names are free; fixed ones answer 2.
        CPISetData data;
        // A writable name takes all 300 characters, so this row fails if the text is ever cut to a
        // shorter buffer.
        data.setString(std::string(300, 'N'));
        EXPECT_EQ(level.getNameParam().setAbs(&data), c.fixed ? 2 : 0);
        EXPECT_EQ(level.getMnemonicParam().setAbs(&data), c.fixed ? 2 : 0);
        // A refusal has to leave the old text in place as well as answer 2, so the value is read
        // back for both kinds of level.
        EXPECT_EQ(level.getNameParam().get(), c.fixed ? c.name : std::string(300, 'N'));

        // Defaults.
        EXPECT_EQ(level.getCurRegNum().get(), kRegNone);
        EXPECT_EQ(level.getNextAvailParam().get(), 0);
        EXPECT_EQ(level.getDiskLoad().get(), 1);
        EXPECT_FLOAT_EQ(level.getDissolveRate().get(), 1.0f);
        EXPECT_FLOAT_EQ(level.getForcedDurScaler(), 1.0f);
        EXPECT_EQ(level.getSeqNextRegister().get(), kRegNone);
        // These names are compared letter for letter, the single s in "Disolve" included, so a
        // change of spelling on either side fails here.
        EXPECT_EQ(level.getSeqDelay().getParamName(), "Seq_Delay");
        EXPECT_EQ(level.getDissolveRate().getParamName(), "Disolve_Rate");
        EXPECT_EQ(level.getEfxDissolveOn().getParamName(), "Efx_Disolve_On");
        EXPECT_EQ(level.getForcedDurScalerParam().getParamName(), "Forced_Dur_Scaler");
        // Read-only is reported as some non-zero value, not necessarily 1. It does not stop the
        // program's own set(): the register tests below change the current register through
        // getCurRegNum().set().
        EXPECT_NE(level.getCurRegNum().isReadOnly(), 0u);
        EXPECT_NE(level.getCurRegValid().isReadOnly(), 0u);
        EXPECT_EQ(level.getTimelineDelegateGroup().isReadOnly(), 0u);

        // Registered in the order of the table above under the level's identifier, and
        // the level is the identifier's event object.
        const std::vector<CParam*>& registered = level.getRegisteredParams();
        // The sizes must match before the loop starts, because it indexes the expected order with
        // the position in the registered list; hence an assertion that ends the test.
        ASSERT_EQ(registered.size(), sizeof order / sizeof order[0]);
        for (size_t i = 0; i < registered.size(); ++i) {
            EXPECT_EQ(registered[i]->getPID(), order[i]) << i;
            if (order[i] != 0) {
                EXPECT_EQ(m.registry.find(order[i], levelDID(c.index, c.suite).getIDValue(), 0), registered[i]) << i;
            }
        }
        EXPECT_EQ(m.registry.findEventObj(levelDID(c.index, c.suite).getIDValue()), &level);
        EXPECT_EQ(m.registry.findList(27, 1, levelDID(c.index, c.suite), 0), level.getAssignedList());
        EXPECT_EQ(m.registry.findList(29, 1, levelDID(c.index, c.suite), 0), level.getDefinableList());
        // Its status table is the suite's state's for its level.
        EXPECT_EQ(m.definable.getLevelStatus(c.index), &level.getSublevelStatus());
        // Its own enable map names the level, enabled.
        EXPECT_TRUE(level.isEnabledIn(level.getLevelEnables()));
        // No operation in hand, no start ID, the sequence idle.
        EXPECT_EQ(level.getCurrentOp(), nullptr);
        EXPECT_EQ(level.getPendingOp(), nullptr);
        EXPECT_EQ(level.getStartID(), 0u);
        EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
        EXPECT_EQ(level.getSeqMachine().getLevelId(), int32_t(c.index));
    }
}

// The level alone writes its assigned-sublevel list (27) and its
// definable-sublevel list (29): a panel's insert, modify, remove and clear,
// as its bytes carry them, are refused and each list keeps its item.
TEST(EMemLevel, PanelListMessagesForTheAssignedListAreRefused)
{
    // The item factory is a shared instance that outlives a single test, so the prototypes are
    // registered here unless something before this test has done it. Type 27 is the one probed for
    // the whole set.
    if (!CListItemFactory::getInstance().hasPrototype(27)) registerListItemPrototypes();
    MasterLevel m(3);
    m.level.getDefinableState()->define(3, 0, 3, true);
    for (CKeyedListObj* listed : {m.level.getAssignedList(), m.level.getDefinableList()}) {
        CKeyedListObj& list = *listed;
        SCOPED_TRACE(list.getListID());
        // Both lists have to start with exactly one item: a remove or clear that got through would
        // then leave 0 and an insert 2, while a refusal leaves 1. The braces keep the if inside
        // the assertion macro apart from this one.
        if (list.isEmpty()) { ASSERT_NE(list.insert(0, nullptr), nullptr); }
        ASSERT_EQ(list.count(), 1);
        ASSERT_EQ(m.registry.findList(list.getListID(), 1, levelDID(3, 0), 0), &list);
        // The messages name the key of the item really in the list, so a remove is refused because
        // of who sends it and not because nothing matches.
        const uint32_t key = list.first()->getKey();
        for (int32_t command : {kListCmdInsert, kListCmdModify, kListCmdRemove, kListCmdClear}) {
            CpiListData sent(list.getListID(), 1, levelDID(3, 0), command, int32_t(key));
            // Insert and modify carry an item, whose class has to fit the list it is sent to;
            // remove and clear travel without one.
            if (command == kListCmdInsert || command == kListCmdModify) {
                if (list.getListID() == 27) {
                    sent.setItem(new ListItemSublevels(1, 2));
                } else {
                    sent.setItem(new CListItemDefinableSublevel(1, 2));
                }
            }
            // The message goes through its byte form. The buffer starts at 64 bytes and is cut to
            // the length streamOut reports, and the reader must consume exactly that many before
            // the registry gets the message.
            std::vector<uint8_t> wire(64);
            wire.resize(sent.streamOut(wire.data(), uint32_t(wire.size())));
            CpiListData received;
            ASSERT_EQ(received.streamIn(wire.data(), uint32_t(wire.size())), wire.size()) << command;
            int32_t answer = 0;
            {
                // Swallows whatever the refusal prints; the text is not checked, only the answer
                // and the item count.
                testsupport::StdoutCapture quiet;
                answer = m.registry.processListMessage(&received);
            }
            EXPECT_EQ(answer, -1) << command;
            EXPECT_EQ(list.count(), 1) << command;
        }
    }
}

// A reset from state 5 must return the machine to idle, remember the state it left and print one
// trace line with the level's name in it.
TEST(EMemLevel, SequenceResetIsTraced)
{
    CEMemLevel level(25);
    level.setSequenceState(5);
    EXPECT_STREQ(CEMemSeqStateMachine::stateName(level.getSeqMachine().getState()), "Seq Eff Dis");
    // The monitor goes on after the state has been set and the capture opens just before the
    // reset, so the expected text holds the single transition back to idle.
    level.getSeqMachine().setMonitor(true);
    // A clock fixed at 0 makes the "FldCnt:0" at the start of the trace line predictable.
    struct : CEMemSeqClock {
        uint32_t now() const override { return 0; }
    } fieldZero;
    level.getSeqMachine().setClock(&fieldZero);
    StdoutCapture out;
    level.resetSequence();
    EXPECT_EQ(level.getSequenceState(), 0);
    EXPECT_EQ(level.getSeqMachine().getPrevious(), eSeqState::kEffDis);
    EXPECT_EQ(out.text(), "FldCnt:0 ME1 Sec Rset : Seq Eff Dis -> Seq Idle\n");
}

// The inner block ends the level while the registry and the master live on. The count falling back
// to 0 shows that the level's destructor takes out its parameters, both lists and its event
// object, leaving no pointer to a dead level behind.
TEST(EMemLevel, LevelLeavesTheRegistry)
{
    ObjMap registry;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    {
        CEMemLevel level(&master, 3, levelDID(3, 0), CFrameID(), nullptr, &registry);
        EXPECT_GT(registry.objectCount(), 0u);
    }
    EXPECT_EQ(registry.objectCount(), 0u);
    EXPECT_EQ(registry.findList(27, 1, levelDID(3, 0), 0), nullptr);
    EXPECT_EQ(registry.findList(29, 1, levelDID(3, 0), 0), nullptr);
    EXPECT_EQ(registry.findEventObj(levelDID(3, 0).getIDValue()), nullptr);
}

// An assigned sublevel that finds no level by itself.
struct Sublevel : CEMemSublevel {
    Sublevel(ObjMap& registry, CSublevelFeatureIface* owner)
        : CEMemSublevel(CDeviceID(0x84000010u), CFrameID(), registry, owner)
    {
    }
    // Does nothing, so the assignment state stays at the fixed answer below whatever happens
    // around the sublevel.
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return false; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    // Relinks through the local lookup, which finds no level, so the sublevel is in a level only
    // when a test registers it there.
    bool relinkLevel() override { return relinkWith(lookup); }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } lookup;
};

// Marks the registers from..to, both ends included, as used by clearing their bits in the
// mapped-empty set. A range such as 1 to 0 marks nothing, which the tables use for "all empty".
// The upper end must stay below kRegCount. The level's status is refreshed afterwards, before a
// result is read.
void markUsed(CEMemLevel& level, uint32_t from, uint32_t to)
{
    CBitset<kRegCount>& mapped = level.getMappedEmptyRegisters();
    for (uint32_t r = from; r <= to; ++r) mapped.set(r, false);
}

// The scan starts at the current register itself and goes up; if it meets no empty user register
// before 1000, it takes the lowest empty one from 0. With 10-999 used and 500 current, nothing is
// found up to 999 and the answer is 0. With 0-500 used and 1003 current, it is 501. Empty special
// registers are never offered: with 0-999 used the answer is kRegNone.
TEST(EMemLevel, NextEmptyRegister)
{
    struct Case {
        const char* what;
        uint32_t usedFrom, usedTo;  // used (not empty) registers
        uint32_t current;
        uint16_t next;
    } const cases[] = {
        {"new level", 1, 0, kRegNone, 0},
        {"current itself", 1, 0, 17, 17},
        {"meets 1000, lowest from 0", 997, 999, 997, 0},
        {"none empty", 0, 999, 5, kRegNone},
        {"none empty from 0", 0, 999, 0, kRegNone},
        {"wraps to the lowest", 10, 999, 500, 0},
        {"a sequence's 2000 reads as 999", 1, 0, 2000, 999},
        {"65535", 0, 998, 65535, 999},
        {"1003", 0, 500, 1003, 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEMemLevel level(4);
        markUsed(level, c.usedFrom, c.usedTo);
        // 0-999 used and special ones empty means none: 1000 ends the scan.
        level.getCurRegNum().set(uint16_t(c.current));
        // The refresh runs the scan and stores its result, so the parameter the panels read and
        // getNextAvailable must give the same register.
        level.refreshRegisterStatus();
        EXPECT_EQ(level.getNextAvailParam().get(), c.next);
        EXPECT_EQ(level.getNextAvailable(), c.next);
    }
    // A scan wholly within the user registers: 997-999 used and 1000-1003
    // used as well, so the scan wraps to register 0 by itself.
    CEMemLevel level(4);
    markUsed(level, 995, 1003);
    level.refreshRegisterStatus();
    EXPECT_EQ(level.findNextEmpty(996), 0);
    // Now register 0 is used too, so the wrapped scan also ends without a find and must answer
    // kRegNone instead of going round again.
    markUsed(level, 0, 1003);
    level.refreshRegisterStatus();
    EXPECT_EQ(level.findNextEmpty(996), kRegNone);
}

// The current register is valid when it is a user register and not empty. Register 5 is valid
// while only 1001 is empty, and invalid once 5 is the empty one. Register 1002 is used in its row
// and still invalid, because it is not a user register.
TEST(EMemLevel, RefreshRegisterStatus)
{
    struct Case {
        const char* what;
        uint32_t current;
        uint32_t onlyEmpty;  // the one empty register (1023: all used but 1001)
        bool valid;
    } const cases[] = {
        {"only 1001 empty and current", kRegWorkingBuffer, kRegWorkingBuffer, false},
        {"current user register used", 5, kRegWorkingBuffer, true},
        {"current user register empty", 5, 5, false},
        {"current 1002", kRegKeyframeClipboard, kRegWorkingBuffer, false},
        {"current none", kRegNone, kRegWorkingBuffer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEMemLevel level(7);
        markUsed(level, 0, kRegCount - 1);
        // Has to follow markUsed, which has just cleared every bit, this one included.
        level.getMappedEmptyRegisters().set(c.onlyEmpty, true);
        level.getCurRegNum().set(uint16_t(c.current));
        const uint16_t changes = level.getCurRegValid().getChangeCount();
        level.refreshRegisterStatus();
        EXPECT_EQ(level.getCurRegValid().get(), c.valid);
        // The count rises in every row. All rows start from a new level and the results differ, so
        // in some of them the flag keeps its value: the refresh counts as a change even then.
        EXPECT_GT(level.getCurRegValid().getChangeCount(), changes);
        EXPECT_TRUE(level.getOnlyAssigned().get());
    }

    // A register is empty in the level only when every assigned sublevel
    // has it empty; a disabled sublevel clears the only-assigned flag.
    ObjMap registry;
    RecordingOwner owner;
    Sublevel sublevel(registry, &owner);
    CEMemLevel level(7);
    StdoutCapture out;
    level.registerSublevel(&sublevel);
    // Register 3 is learned as not empty, so the level must call it used although its mapped-empty
    // set still has it empty. The scan from current register 3 then moves on to 4.
    sublevel.learnInto(CEMemReg{3, 0}, false);
    level.getCurRegNum().set(3);
    level.refreshRegisterStatus();
    EXPECT_FALSE(level.getEmptyRegisters().test(3));
    EXPECT_TRUE(level.getEmptyRegisters().test(4));
    EXPECT_TRUE(level.getCurRegValid().get());
    EXPECT_EQ(level.getNextAvailParam().get(), 4);
    EXPECT_FALSE(level.getOnlyAssigned().get());
    level.forgetSublevel(&sublevel);
}

TEST(EMemLevel, NotifyingParameters)
{
    // The level's kind tells after every set, equal and refused ones too.
    CEMemLevel level(12);
    CLevelNotifyParam& group = level.getTimelineDelegateGroup();
    EXPECT_EQ(group.getPID(), kPIDTimelineDelegateGroup);
    EXPECT_EQ(group.getParamName(), "TimelineDelegateGroup");
    CPISetData data;
    data.setBool(false);
    EXPECT_EQ(group.setAbs(&data), 0);
    EXPECT_EQ(level.getDelegateGroupNotices(), 1u);
    {
        StdoutCapture out;
        group.setToggle(&data);
        group.setRel(&data);
        group.setDetent(&data);
        group.setToFactoryDefault(&data);
    }
    // One notice from setAbs and one each from the four calls in the block make 5, although the
    // first set sent the value the flag already had.
    EXPECT_EQ(level.getDelegateGroupNotices(), 5u);
    EXPECT_FALSE(group.get());

    // The sublevel's kind: setAbs tells only on a change, the others every
    // time, setQuiet never.
    ObjMap registry;
    RecordingOwner owner;
    Sublevel sublevel(registry, &owner);
    CSublevelNotifyParam& delegate = sublevel.getTimelineDelegateParam();
    EXPECT_EQ(delegate.getPID(), kPIDTimelineDelegate);
    // Counting starts from here, so reports made while the sublevel was being built do not disturb
    // the numbers: told, then told + 1 after the real change, and told + 2 after the toggle.
    const size_t told = owner.enableChanges.size();
    data.setBool(false);
    EXPECT_EQ(delegate.setAbs(&data), 0);
    EXPECT_EQ(owner.enableChanges.size(), told);
    data.setBool(true);
    EXPECT_EQ(delegate.setAbs(&data), 0);
    EXPECT_EQ(owner.enableChanges.size(), told + 1);
    delegate.setToggle(&data);
    // The flag was true before the toggle and is true after it, so the second report came without
    // a change of value.
    EXPECT_TRUE(delegate.get());
    EXPECT_EQ(owner.enableChanges.size(), told + 2);
    const uint16_t changes = delegate.getChangeCount();
    delegate.setQuiet(false);
    EXPECT_FALSE(delegate.get());
    // The counter is 16 bits wide and wraps from 65535 to 0. The sum is computed as int, so the
    // cast is needed to make the expected value wrap the same way.
    EXPECT_EQ(delegate.getChangeCount(), uint16_t(changes + 1));
    EXPECT_EQ(owner.enableChanges.size(), told + 2);
}

// The shadow is a second copy of the value, so every way of changing the parameter has to update
// it. The test goes through setting, recalling, the factory default and reset, and compares the
// copy after each.
TEST(EMemLevel, ShadowFloatFollowsEveryOperation)
{
    CEMemLevel level(2);
    CRegParamShadowFloat& rate = level.getDissolveRate();
    CPISetData data;
    data.setFloat(2.5f);
    rate.setAbs(&data);
    EXPECT_FLOAT_EQ(rate.getShadow(), 2.5f);
    // Writes what register 8 stores; it is the recall on the next line that makes 4.0 the current
    // value and takes the shadow along.
    rate.setRegisterValue(CEMemReg{8, 0}, 4.0f);
    rate.recallRegister(CEMemReg{8, 0});
    EXPECT_FLOAT_EQ(rate.get(), 4.0f);
    EXPECT_FLOAT_EQ(rate.getShadow(), 4.0f);
    rate.setToFactoryDefault(&data);
    EXPECT_FLOAT_EQ(rate.getShadow(), 1.0f);
    // Moves the value away from 1.0, where the factory default left it, so that the reset has
    // something to undo.
    rate.set(3.0f);
    rate.reset();
    EXPECT_FLOAT_EQ(rate.get(), 1.0f);
    EXPECT_FLOAT_EQ(rate.getShadow(), 1.0f);
}

// A second is 60 fields. 1e30 seconds lies far beyond int32_t, and converting such a float, or a
// NaN, straight to an integer is undefined in C++, so the function must settle these cases before
// the cast: the limits for large values and infinity, 0 for NaN.
TEST(EMemLevel, SecondsToFieldsSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float seconds;
        int32_t fields;
    } cases[] = {
        {1.0f, 60},
        {0.5f / 60.0f, 1},  // half a field rounds away from zero
        {-0.5f / 60.0f, -1},
        {nan, 0},
        {1e30f, std::numeric_limits<int32_t>::max()},
        {-1e30f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(CEMemLevel::secondsToFields(c.seconds), c.fields) << c.seconds;
    CEMemLevel level(9);
    // FLT_MAX times 60 is beyond the range of float, so the largest storable rate must still come
    // out as the upper limit. The value is read from register 6 directly, without a recall.
    level.getDissolveRate().setRegisterValue(CEMemReg{6, 0}, FLT_MAX);
    EXPECT_EQ(level.getDissolveFields(CEMemReg{6, 0}), std::numeric_limits<int32_t>::max());
    level.getSeqDelay().set(nan);  // refused: the value stays 0
    EXPECT_EQ(level.getSequenceDelayFields(), 0);
}

// A level whose handler the test scripts: it looks at the command status
// and the master's command mutex while it runs.
class ScriptedLevel : public CEMemLevel {
public:
    using CEMemLevel::CEMemLevel;
    // Runs inside the event entry and records what holds at that moment. The status it sets is an
    // output: the entry stores it as the command status of the event's control point once the
    // handler returns.
    void handleLevelEvent(CpiEventData& event, int16_t& status) override
    {
        seenStatus = getCmdStatus().get(event.mControlPoint);
        seenEvent = event.mEventID;
        // The mutex is tried from another thread, because the thread running the handler may be
        // the one that holds it and could be let in again. A wait of 0 does not block, and the
        // join makes the result safe to read afterwards.
        std::thread other([&] { mutexFree = getMaster()->getCmdMutex().wait(0); });
        other.join();
        status = 7;
    }
    // The starting values are the opposite of what the test expects, so a handler that was never
    // called fails the checks instead of passing them.
    int seenStatus = -1;
    int seenEvent = -1;
    bool mutexFree = true;
};

// Follows an event from its bytes through the registry to the level registered under its
// identifier. While the handler runs, the command status reads 19 and the master's command mutex
// is held; afterwards the status is the handler's 7 and the mutex is free.
TEST(EMemLevel, EventEntryEndToEnd)
{
    ObjMap registry;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(1), CFrameID());
    ScriptedLevel level(&master, 14, levelDID(14, 1), CFrameID(), nullptr, &registry);

    // The panel's bytes, read back by the event reader.
    CpiEventData sent(kRecallEvent, levelDID(14, 1));
    const uint8_t payload[] = {0, 5};
    sent.setData(payload, sizeof payload);
    uint8_t bytes[32] = {};
    const uint32_t size = sent.streamDataOut(bytes, sizeof bytes);
    ASSERT_GT(size, 0u);
    CpiEventData received;
    received.streamDataIn(bytes, size);
    // This 0 is the registry's answer for delivering the event; the handler's own 7 appears in the
    // command status instead.
    EXPECT_EQ(registry.processEventMessage(&received), 0);
    EXPECT_EQ(level.seenEvent, int(kRecallEvent));
    EXPECT_EQ(level.seenStatus, 19);
    EXPECT_FALSE(level.mutexFree);
    EXPECT_EQ(level.getCmdStatus().get(0), 7);
    // A successful wait takes the mutex, so it has to be unlocked again before further events are
    // sent to a level of the same master.
    EXPECT_TRUE(master.getCmdMutex().wait(0));
    master.getCmdMutex().unlock();

    // The level's own handler: an unknown event answers 0; a run finds no
    // keyframe to run.
    CEMemLevel plain(&master, 15, levelDID(15, 1), CFrameID(), nullptr, &registry);
    StdoutCapture out;
    CpiEventData unknown(5, levelDID(15, 1));
    plain.enjoyEvent(&unknown);
    EXPECT_EQ(plain.getCmdStatus().get(0), 0);
    CpiEventData run(2, levelDID(15, 1));
    plain.enjoyEvent(&run);
    EXPECT_EQ(plain.getCmdStatus().get(0), 8);
    // A null event must be accepted without a crash.
    plain.enjoyEvent(nullptr);
    EXPECT_EQ(out.sofar().find("Unknown EMem Event!"), std::string::npos);
    // The unknown-event text is printed only with this debug value set: the same event went
    // through silently above. It is set for one event and cleared again at once.
    plain.getCmdTimers().mEventDebug = 1;
    plain.enjoyEvent(&unknown);
    plain.getCmdTimers().mEventDebug = 0;
    EXPECT_NE(out.text().find("EMem Event 5 Unknown EMem Event! \n"), std::string::npos);
}

}  // namespace
