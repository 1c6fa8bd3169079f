#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItemsSublevels.h"
#include "nv/NVParamXml.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

CEMemReg reg(uint32_t r, uint32_t page = 0) { return CEMemReg{r, page}; }

// A sublevel whose assignment state the test sets; its level comes from
// the lookup it is given.
class TestSublevel : public CEMemSublevel {
public:
    TestSublevel(const CDeviceID& did, ObjMap& registry, CSublevelFeatureIface* owner, int state = 2)
        : CEMemSublevel(did, CFrameID(), registry, owner), mState(state)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return mState; }
    bool isDefinable() override { return mState == 2; }
    CEMemLevelLookup& getLookup() override { return mLookup; }
    bool relinkLevel() override { return relinkWith(mLookup); }

    struct Lookup : CEMemLevelLookup {
        CEMemLevel* level = nullptr;
        CEMemLevel* findLevel() override { return level; }
        int readAssignState() override { return 3; }
    } mLookup;
    int mState;
};

struct Fixture {
    ObjMap registry;
    RecordingOwner owner;
    TestSublevel sublevel{CDeviceID(0x84000010u), registry, &owner};
};

TEST(EMemSublevel, EmptyBitsAcrossRegisterOperations)
{
    Fixture f;
    for (uint32_t r = 0; r < kRegCount; ++r) ASSERT_TRUE(f.sublevel.isRegisterEmpty(reg(r))) << r;
    // The none register reads as empty and is never a bit position.
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(gEMemRegNone));
    f.sublevel.learnInto(gEMemRegNone, false);
    f.sublevel.clearRegister(gEMemRegNone, false);
    f.sublevel.copyRegister(reg(3), gEMemRegNone);
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(gEMemRegNone));
    f.owner.ops.clear();

    // Learn: code 3 into a target counted empty, the bit cleared; skipping
    // sends code 0 and leaves the bit.
    f.sublevel.learnInto(reg(5), false);
    f.sublevel.learnInto(reg(6), true);
    ASSERT_EQ(codes(f.owner), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(f.owner.ops[0].mWasEmpty, 1);
    EXPECT_EQ(f.owner.ops[0].mRegister2.mRegister, kRegNone);
    EXPECT_FALSE(f.sublevel.isRegisterEmpty(reg(5)));
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(reg(6)));

    // Store: was-empty from the bit, the time in the op; store-if-set copies
    // the command's flags and word and leaves the bits.
    f.owner.ops.clear();
    CStoreCmd store;
    store.mRegister = reg(5);
    store.mTime = 1.5f;
    store.apply(f.sublevel);
    CStoreIfSetCmd storeIfSet;
    storeIfSet.mRegister = reg(7);
    storeIfSet.mFlag0 = 1;
    storeIfSet.mFlag1 = 1;
    storeIfSet.mWord = 0x55;
    storeIfSet.apply(f.sublevel);
    ASSERT_EQ(codes(f.owner), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(f.owner.ops[0].mWasEmpty, 0);
    EXPECT_EQ(f.owner.ops[0].mStoreArg.mTime, 1.5f);
    EXPECT_EQ(store.getResult(), 0);
    EXPECT_EQ(f.owner.ops[1].mStoreIfSet, 1);
    EXPECT_EQ(f.owner.ops[1].mAltUpdate, 1);
    EXPECT_EQ(f.owner.ops[1].mCommandWord, 0x55u);
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(reg(7)));

    // Clear: the bit set, code 6 with the batch flag; the working buffer
    // resets to the factory defaults (code 2) and keeps its bit.
    f.owner.ops.clear();
    CWorkingBufferCmd capture;
    capture.mMode = 1;
    capture.apply2(f.sublevel);
    EXPECT_FALSE(f.sublevel.isRegisterEmpty(gEMemRegWorkingBuffer));
    f.sublevel.clearRegister(reg(5), true);
    f.sublevel.clearRegister(gEMemRegWorkingBuffer, true);
    ASSERT_EQ(codes(f.owner), (std::vector<uint32_t>{6, 2}));
    EXPECT_EQ(f.owner.ops[0].mBatch, 1);
    EXPECT_EQ(f.owner.ops[1].mRegister.mRegister, kRegNone);
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(reg(5)));
    EXPECT_FALSE(f.sublevel.isRegisterEmpty(gEMemRegWorkingBuffer));
    EXPECT_EQ(f.owner.workingBufferModes, (std::vector<int>{1}));

    // Copy: an empty source empties the target without the owner.
    f.sublevel.learnInto(reg(9), false);
    f.sublevel.learnInto(reg(10), false);
    f.sublevel.copyRegister(reg(5), reg(9));
    EXPECT_TRUE(f.sublevel.isRegisterEmpty(reg(9)));
    EXPECT_TRUE(f.owner.copies.empty());
    f.sublevel.copyRegister(reg(10), reg(11));
    EXPECT_FALSE(f.sublevel.isRegisterEmpty(reg(11)));
    EXPECT_EQ(f.owner.copies, (std::vector<std::pair<uint16_t, uint16_t>>{{10, 11}}));

    // Working-buffer mode 2 takes the values back and leaves the bits.
    f.sublevel.clearRegister(gEMemRegWorkingBuffer, false);
    CWorkingBufferCmd restore;
    restore.mMode = 2;
    restore.apply2(f.sublevel);
    EXPECT_EQ(f.owner.workingBufferModes.back(), 2);
}

TEST(EMemSublevel, ClearRangeWrapsAndSkipsLockedRegisters)
{
    Fixture f;
    const auto fillAll = [&] {
        for (uint32_t r = 0; r < 1000; ++r) f.sublevel.learnInto(reg(r), false);
    };
    const auto cleared = [&] {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < 1000; ++r)
            if (f.sublevel.isRegisterEmpty(reg(r))) out.push_back(r);
        return out;
    };
    // Without a level nothing is cleared.
    fillAll();
    f.sublevel.clearRange(995, 3);
    EXPECT_TRUE(cleared().empty());

    CEMemLevel level(3);
    f.sublevel.attachToLevel(&level);
    level.setRegisterLocked(997, true);
    level.setRegisterLocked(2, true);
    f.sublevel.clearRange(995, 3);
    EXPECT_EQ(cleared(), (std::vector<uint32_t>{0, 1, 3, 995, 996, 998, 999}));

    // A wrapping range from above 999 still reaches 999, then wraps.
    const struct {
        uint32_t from, to;
        std::vector<uint32_t> expected;
    } cases[] = {
        {5000, 1, {0, 1, 999}},
        {1500, 998, {}},
        {10, 12, {10, 11, 12}},
        {998, 0xFFFFFFFFu, {998, 999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        fillAll();
        level.setRegisterLocked(997, false);
        level.setRegisterLocked(2, false);
        f.sublevel.clearRange(c.from, c.to);
        std::vector<uint32_t> expected = c.expected;
        if (c.from == 1500) {
            // 999, then 0 to 998: everything.
            for (uint32_t r = 0; r < 1000; ++r) expected.push_back(r);
        }
        EXPECT_EQ(cleared(), expected);
    }
}

TEST(EMemSublevel, RegisterXmlRoundTripAndBusyClearedOnEveryPath)
{
    CNVXmlDoc::instance().newDocument("EMem");
    const CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    Fixture f;
    f.owner.values[7] = "42";
    f.sublevel.learnInto(reg(7), false);

    const auto saveInto = [&](const char* name, uint16_t r) {
        pugi::xml_node node = root.node().append_child(name);
        gRegisterTarget.set(r, 0, 0);
        gRegisterTarget.mMode = 0;
        f.sublevel.saveRegisterXml(CNVXmlNodeRef(node));
        return node;
    };
    // With data: "RegEmpty" "false", then the owner's element in mode 1.
    pugi::xml_node full = saveInto("Full", 7);
    pugi::xml_node first = full.first_child();
    EXPECT_STREQ(first.name(), "param");
    EXPECT_STREQ(first.attribute("name").value(), "RegEmpty");
    EXPECT_STREQ(first.attribute("datatype").value(), "adtParam");
    EXPECT_STREQ(first.child_value(), "false");
    EXPECT_STREQ(first.next_sibling().name(), "Recorder");
    EXPECT_EQ(first.next_sibling().next_sibling(), pugi::xml_node());
    EXPECT_EQ(f.owner.writeModes.back(), 1u);
    // An empty register writes nothing; the working buffer only the element.
    EXPECT_EQ(saveInto("Empty", 8).first_child(), pugi::xml_node());
    pugi::xml_node wb = saveInto("WB", kRegWorkingBuffer);
    EXPECT_STREQ(wb.first_child().name(), "Recorder");
    EXPECT_EQ(wb.first_child().next_sibling(), pugi::xml_node());

    // Load mirrors it: "RegEmpty" missing or no bool reads as empty and
    // reads no parameters.
    RecordingOwner loaded;
    TestSublevel target(CDeviceID(0x84000020u), f.registry, &loaded);
    pugi::xml_node notBool = root.node().append_child("NotBool");
    notBool.append_copy(full.first_child()).text().set("maybe");
    const struct {
        pugi::xml_node node;
        uint16_t reg;
        bool empty;
        size_t reads;
    } cases[] = {{full, 7, false, 1}, {saveInto("Empty2", 8), 8, true, 0}, {notBool, 9, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg);
        loaded.reads.clear();
        gRegisterTarget.set(c.reg, 0, 0);
        target.doEMemLoad(CNVXmlNodeRef(c.node));
        EXPECT_EQ(target.isRegisterEmpty(reg(c.reg)), c.empty);
        EXPECT_EQ(loaded.reads.size(), c.reads);
    }
    EXPECT_EQ(loaded.values[7], "42");

    // Loading the register the level shows holds the sublevel busy for the
    // load only, the working buffer included.
    CEMemLevel level(0);
    target.attachToLevel(&level);
    for (uint16_t current : {uint16_t(7), kRegWorkingBuffer}) {
        level.setCurrentRegister(reg(current));
        gRegisterTarget.set(current, 0, 0);
        target.doEMemLoad(CNVXmlNodeRef(current == 7 ? full : wb));
        EXPECT_FALSE(target.isBusy()) << current;
    }
    loaded.recalls = 0;
    CStepCmd step;
    step.apply(target);
    step.apply2(target);
    EXPECT_EQ(loaded.recalls, 1);
    CNVXmlDoc::instance().close();
}

TEST(EMemSublevel, AttachDetachAndRelink)
{
    Fixture f;
    CDefEMemSublevelsStateMachine definable;
    CEMemLevel level(2), other(4);
    level.setDefinableState(&definable);
    // Background generator 0: a definable sublevel.
    f.owner.type = 5;
    level.getSublevelEnables().add(CSublevelEnables::key(5, 0)).set(true);

    EXPECT_FALSE(f.sublevel.attachToLevel(nullptr));
    f.owner.levelChanges = 0;
    EXPECT_TRUE(f.sublevel.attachToLevel(&level));
    EXPECT_EQ(f.sublevel.getLevel(), &level);
    EXPECT_TRUE(level.hasSublevel(&f.sublevel));
    EXPECT_TRUE(f.sublevel.isEnabled());
    EXPECT_TRUE(f.sublevel.isInMELevel(3));
    EXPECT_EQ(f.owner.levelChanges, 1);
    EXPECT_EQ(definable.getStatus(2, 5, 0), eDefinableStatus::kDefinedUndelegated);
    EXPECT_EQ(level.getSublevelStatus().getDefinableList().find(5, 0)->getStatus(), 1);
    // Already there: false, nothing changes.
    EXPECT_FALSE(f.sublevel.attachToLevel(&level));
    EXPECT_FALSE(f.sublevel.detachFromLevel(4));
    EXPECT_EQ(level.getSublevelCount(), 1u);
    // Moving detaches from the old level first.
    EXPECT_TRUE(f.sublevel.attachToLevel(&other));
    EXPECT_FALSE(level.hasSublevel(&f.sublevel));
    EXPECT_FALSE(f.sublevel.isEnabled());
    EXPECT_TRUE(f.sublevel.detachFromLevel(4));
    EXPECT_EQ(f.sublevel.getLevel(), nullptr);
    EXPECT_EQ(other.getSublevelCount(), 0u);

    // A sublevel that is not definable never attaches.
    f.sublevel.mState = 3;
    EXPECT_FALSE(f.sublevel.attachToLevel(&level));
    // Relink: the level changed, then the same level again (still
    // registered once).
    f.sublevel.mLookup.level = &level;
    EXPECT_TRUE(f.sublevel.relinkLevel());
    StdoutCapture out;
    EXPECT_FALSE(f.sublevel.relinkLevel());
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(level.getSublevelCount(), 1u);
    f.sublevel.mLookup.level = nullptr;
    EXPECT_TRUE(f.sublevel.relinkLevel());
    EXPECT_EQ(level.getSublevelCount(), 0u);
    // Whichever goes first, the other keeps no pointer to it.
    {
        TestSublevel gone(CDeviceID(0x84000040u), f.registry, &f.owner, 3);
        gone.mLookup.level = &level;
        gone.relinkLevel();
        EXPECT_EQ(level.getSublevelCount(), 1u);
    }
    EXPECT_EQ(level.getSublevelCount(), 0u);
    {
        CEMemLevel brief(9);
        f.sublevel.mLookup.level = &brief;
        f.sublevel.relinkLevel();
    }
    EXPECT_EQ(f.sublevel.getLevel(), nullptr);
}

TEST(EMemSublevel, DefinableAndEnableReports)
{
    Fixture f;
    CEMemLevel level(1);
    level.getSublevelEnables().add(CSublevelEnables::key(5, 0)).set(true);
    f.owner.type = 5;
    const struct {
        int state;
        bool inLevel;
        bool delegated;
        eDefinableStatus status;
    } cases[] = {
        {0, false, false, eDefinableStatus::kUndefinable},
        {1, false, false, eDefinableStatus::kUndefinable},
        {2, false, false, eDefinableStatus::kDefinable},
        {2, true, false, eDefinableStatus::kDefinedUndelegated},
        {2, true, true, eDefinableStatus::kDefinedDelegated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << c.inLevel << c.delegated);
        CEMemLevelSublevelStatus table(1, level.getDID());
        CDefEMemSublevelsStateMachine state;
        state.addLevelStatusObj(&table);
        state.makeDefinable(5, 0);
        f.sublevel.mState = 2;
        f.sublevel.detachFromLevel(1);
        if (c.inLevel) f.sublevel.attachToLevel(&level);
        f.sublevel.setTimelineDelegate(c.delegated);
        f.sublevel.mState = c.state;
        f.sublevel.publishDefinableStatus(&state);
        EXPECT_EQ(state.getStatus(1, 5, 0), c.status);
    }
    // Type 4 instance 0 and assignment state 3 report nothing: the table
    // keeps its status and no lookup of the device is made (it would say
    // the instance is out of range).
    for (int type : {4, 5}) {
        CEMemLevelSublevelStatus table(1, level.getDID());
        CDefEMemSublevelsStateMachine state;
        state.addLevelStatusObj(&table);
        state.define(1, 5, 0, true);
        f.owner.type = type;
        f.sublevel.mState = type == 4 ? 0 : 3;
        StdoutCapture out;
        f.sublevel.publishDefinableStatus(&state);
        EXPECT_EQ(out.text(), "") << type;
        EXPECT_EQ(state.getStatus(1, 5, 0), eDefinableStatus::kDefinedDelegated) << type;
    }

    // The enable reports go to the status target: enabled defines, the
    // delegate flag turns the definition, disabled makes it definable.
    f.owner.type = 5;
    f.sublevel.mState = 2;
    CEMemLevelSublevelStatus table(1, level.getDID());
    CDefEMemSublevelsStateMachine target;
    target.addLevelStatusObj(&table);
    target.makeDefinable(5, 0);
    f.sublevel.setStatusTarget(&target);
    f.sublevel.setTimelineDelegate(true);
    f.sublevel.setEnable(true);
    f.sublevel.publishEnableStatus();
    EXPECT_EQ(target.getStatus(1, 5, 0), eDefinableStatus::kDefinedDelegated);
    f.sublevel.setTimelineDelegate(false);
    f.sublevel.publishEnableStatus();
    EXPECT_EQ(target.getStatus(1, 5, 0), eDefinableStatus::kDefinedUndelegated);
    f.sublevel.setEnable(false);
    f.sublevel.publishEnableStatus();
    EXPECT_EQ(target.getStatus(1, 5, 0), eDefinableStatus::kDefinable);
    EXPECT_FALSE(f.owner.enableChanges.empty());
    EXPECT_FALSE(f.owner.enableChanges.back());
    // Delegation in the level needs the level's group flag as well.
    f.sublevel.setTimelineDelegate(true);
    EXPECT_FALSE(f.sublevel.isTimelineDelegated());
    level.getTimelineDelegateGroup().set(true);
    EXPECT_TRUE(f.sublevel.isTimelineDelegated());
}

uint32_t gDeliverResult = kIOCSuccess;
std::vector<std::pair<uint32_t, uint32_t>> gPosted;

uint32_t recordDelivery(CFrameMsg& msg)
{
    gPosted.emplace_back(msg.mOpType, msg.mArg[0] << 8 | msg.mArg[1]);
    return gDeliverResult;
}

TEST(EMemSublevel, IOCReadyAllocatesAndAssigns)
{
    setEMemDeliverer(recordDelivery);
    gPosted.clear();
    gDeliverResult = kIOCSuccess;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeIOCReadySet;
    msg.mArg[1] = 1;
    msg.mArg[2] = 1;

    // No sublevel type: success and nothing else.
    Fixture plain;
    EXPECT_EQ(plain.sublevel.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_TRUE(plain.owner.ops.empty());
    EXPECT_TRUE(gPosted.empty());
    EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(0x84000010u), nullptr);

    // A typed sublevel: registered, attach then reset, the pages of 1003 and
    // 1000 made from the working buffer's, then assigned.
    plain.owner.type = 130;
    plain.owner.defaultValue = 7;
    EXPECT_EQ(plain.sublevel.processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(0x84000010u), &plain.sublevel);
    EXPECT_EQ(codes(plain.owner), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(plain.owner.ops[0].mStoreArg.mStore, &plain.sublevel.getPages());
    CEMemPageStore& pages = plain.sublevel.getPages();
    for (uint16_t r : {kRegScratch, kRegUserDefault}) {
        EXPECT_EQ(pages.getPageCount(r), 1u) << r;
        EXPECT_EQ(pages.readMember<uint16_t>(reg(r), 0), 7) << r;
    }
    EXPECT_EQ(pages.getDefaultPage().mU16s[0].at(0), 7);
    EXPECT_EQ(pages.getUserDefaultPage(), pages.holder(kRegWorkingBuffer).findPage(0));
    EXPECT_EQ(pages.getPageCount(kRegWorkingBuffer), 1u);
    ASSERT_EQ(gPosted.size(), 1u);
    EXPECT_EQ(gPosted[0], std::make_pair(uint32_t(kIOCOpTypeSuiteAssignment), 0x101u));
    EXPECT_EQ(plain.owner.workingBufferModes, (std::vector<int>{2}));

    // A second notice (a control unit that the start-up also notifies on
    // its own) makes nothing twice; its assignment still follows.
    {
        StdoutCapture again;
        EXPECT_EQ(plain.sublevel.processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(again.text(), "");
    }
    EXPECT_EQ(codes(plain.owner), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(pages.getPageCount(kRegWorkingBuffer), 1u);
    EXPECT_EQ(gPosted.size(), 2u);

    // A second sublevel of the same identifier is refused by the registry;
    // a refused assignment prints its two lines, and the working buffer is
    // taken back all the same.
    RecordingOwner twinOwner;
    twinOwner.type = 130;
    twinOwner.label = "ME1 Part";
    twinOwner.overflow = true;
    TestSublevel twin(CDeviceID(0x84000010u), plain.registry, &twinOwner);
    gDeliverResult = kIOCTargetNotResolved;
    StdoutCapture out;
    twin.processMsg(msg);
    EXPECT_EQ(out.text(),
              "CFrFeatureMasterEMem::registerSublevel2()  FAILED: duplicate device ID '" +
                  CDeviceID::toString(CDeviceID(0x84000010u)) +
                  "'!\n"
                  "FATAL: cannot allocate E-MEM user default storage!\n"
                  "ME1 PartERROR: CEMemSublevel::suiteAssign() failed, kIOCTargetNotResolved\n"
                  "   0x84000010 " +
                  CDeviceID::toString(CDeviceID(0x84000010u)) + "\n");
    EXPECT_EQ(twinOwner.workingBufferModes, (std::vector<int>{2}));

    // A release posts and clears the user registers.
    CEMemLevel level(0);
    plain.sublevel.attachToLevel(&level);
    plain.sublevel.learnInto(reg(12), false);
    plain.sublevel.suiteRelease(1);
    EXPECT_EQ(gPosted.back(), std::make_pair(uint32_t(kIOCOpTypeSuiteAssignment), 0x001u));
    EXPECT_TRUE(plain.sublevel.isRegisterEmpty(reg(12)));
    setEMemDeliverer(nullptr);
}

TEST(EMemSublevel, MessagesAndTheMasterAssignment)
{
    Fixture f;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    {
        StdoutCapture out;
        EXPECT_EQ(f.sublevel.deliver(msg), uint32_t(kIOCOpTypeNotSupported));
        EXPECT_EQ(out.text(), "ERROR: CEMemSublevel::processMsg() called with un-supported optype.\n");
    }
    // The sublevel has no children: tier 1 answers 4 with the report.
    msg.mTargetFID = CFrameID(f.sublevel.getFrameID(), 1);
    {
        StdoutCapture out;
        EXPECT_EQ(f.sublevel.deliver(msg), uint32_t(kIOCTargetTIDOutOfBounds));
        EXPECT_NE(out.text().find("ERROR: Message target TID out of bounds" "CEMemSublevel::deliver()"),
                  std::string::npos);
    }
    // The master records the assignments it is posted (of a registered
    // sublevel).
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&f.sublevel));
    CFrameMsg assign;
    assign.mOpType = kIOCOpTypeSuiteAssignment;
    assign.mSenderDID = f.sublevel.getDID();
    assign.mArg[0] = 1;
    EXPECT_EQ(master.deliver(assign), uint32_t(kIOCSuccess));
    EXPECT_TRUE(master.isSublevelAssigned(0x84000010u));
    assign.mArg[0] = 0;
    master.deliver(assign);
    EXPECT_FALSE(master.isSublevelAssigned(0x84000010u));
    // The timeline-delegate flag is in the owner's registry under the
    // sublevel's identifier until the sublevel goes.
    EXPECT_EQ(f.registry.find(kPIDTimelineDelegate, 0x84000010u, 0), &f.sublevel.getTimelineDelegateParam());
    {
        TestSublevel none(CDeviceID(), f.registry, nullptr);
        EXPECT_EQ(f.registry.find(kPIDTimelineDelegate, kDIDNoneValue, 0), nullptr);
    }
}

TEST(EMemSublevel, NamesAndTheDiagnosticLine)
{
    const struct {
        int type;
        const char* name;
    } names[] = {{0, "AUX"},          {10, "SetDef"},           {11, "XXX"},         {12, "Cue"},
                 {13, "XXX"},         {128, "ME1 PartBoundry"}, {136, "XXX"},        {149, "ME2 Keyer"},
                 {199, "ME5 iDPM"},   {208, "eDPM PartBoundry"}, {211, "EDPM1 Transition"},
                 {212, "eDPM Simple Keyer"}, {213, "eDPM Keyer"}, {214, "EDPM Key Wipe"},
                 {215, "EDPM Keyer DPM"}, {216, "eDPM Wipe"},  {217, "XXX"},        {255, "???"},
                 {-1, "XXX"},         {256, "XXX"}};
    for (const auto& n : names) EXPECT_STREQ(getSublevelName(n.type), n.name) << n.type;

    Fixture f;
    f.owner.label = "A label longer than twenty-three";
    f.sublevel.mState = 1;
    std::string line;
    EXPECT_EQ(f.sublevel.describe(line), "A label longer than twe Asgnd     Dis Undel Vis reg:-");
    CEMemLevel level(0);
    f.owner.type = 128;
    level.getSublevelEnables().add(CSublevelEnables::key(128, 0)).set(true);
    f.sublevel.mLookup.level = &level;
    f.sublevel.relinkLevel();
    f.owner.label = "Boundary";
    f.owner.visible = false;
    level.setCurrentRegister(reg(12));
    EXPECT_EQ(f.sublevel.describe(line), "Boundary                Asgnd    ME1 Pri En Undel InV reg:EMPTY");
    f.sublevel.learnInto(reg(12), false);
    f.sublevel.setTimelineDelegate(true);
    f.sublevel.mState = 7;
    EXPECT_EQ(f.sublevel.describe(line), "Boundary                         ME1 Pri En Del InV Reg: 12 Kfs: 0");
}

}  // namespace
