// The mapped sublevels of a level: the entry table and its registration,
// the set delegate and its message to the master, the register operations
// and the register header.
#include "emem/EMemLevelMappedSublevels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemXml.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "frame/runtime/MenuTree.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// This level number goes into each identifier the tests build and into the mapped object itself,
// so both sides address the same level.
constexpr uint32_t kLevel = 6;

// A global, since the deliverer is installed as a plain function and has no object to write to.
// Each new Fixture empties it, so the counts below start from zero.
std::vector<CFrameMsg> gPosted;
// Keeps a copy of the message for the checks and reports success to the sender; nothing is passed
// on to a real master.
uint32_t recordPost(CFrameMsg& msg)
{
    gPosted.push_back(msg);
    return kIOCSuccess;
}

// Printed raw, without indentation or line breaks, so that a node can be compared with one exact
// string.
std::string text(CNVXmlNodeRef node)
{
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// The registry is declared before the mapped object because that object is given its address: it
// must exist first and be destroyed last. The deliverer is process-wide, so the destructor takes
// it out again and no later test posts into this recorder.
struct Fixture {
    explicit Fixture(uint32_t suite = 1)
        : mapped(CDeviceID(kDIDDefEMemLevels, kLevel, 0, 0, suite), CFrameID(CFrameID(), 1), kLevel, &registry)
    {
        gPosted.clear();
        setEMemDeliverer(recordPost);
    }
    ~Fixture() { setEMemDeliverer(nullptr); }
    // The suite can differ from the object's own, which lets a test address an entry the way a
    // panel of the other suite would.
    CDeviceID did(uint32_t type, uint32_t instance, uint32_t suite = 1) const
    {
        return CDeviceID(kDIDDefEMemLevels, kLevel, type, instance, suite);
    }
    // Takes the path of a parameter set: the command picks a member function, the registry names
    // the object that owns the identifier, and the function is called on it. The lookup uses suite
    // 1 whatever the data carries, so a set with suite 0 still reaches the object. Where nothing
    // is registered, setAbs() is called directly, so the object itself has to refuse the
    // identifier.
    uint16_t set(uint32_t type, uint32_t instance, bool value, uint32_t command = kSetCmdAbs, uint32_t suite = 1)
    {
        CPISetData data(kPIDEMemLevel, did(type, instance, suite).getIDValue(), command, true);
        data.setBool(value);
        const SetOperation op = findSetOperation(command);
        CAppObj* owner = registry.find(kPIDEMemLevel, did(type, instance, 1).getIDValue(), 0);
        return owner != nullptr ? (owner->*op)(&data) : mapped.setAbs(&data);
    }
    ObjMap registry;
    CEMemLevelMappedSublevels mapped;
};

// First and last member of every group, with the name, type and instance
// that panels address.
TEST(EMemLevelMappedSublevels, EntryTableAndRegistration)
{
    // Read before the fixture exists, because the counters are static and may already hold other
    // objects. Only the difference belongs to this fixture.
    const CMemoryCheck::CStat before = CMemoryCheck::get(CMemoryCheck::kBool96);
    Fixture f;
    EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kBool96).mObjects - before.mObjects, 168u);
    EXPECT_EQ(f.registry.objectCount(), 167u);
    const struct {
        uint32_t type;
        uint32_t instance;
        const char* name;
    } cases[] = {
        {6, 0, "EMemLevel_Dve_1"},         {6, 1, "EMemLevel_Dve_2"},
        {3, 1, "EMemLevel_SS_1"},          {3, 6, "EMemLevel_SS_6"},
        {5, 0, "EMemLevel_Bkgd_1"},        {5, 1, "EMemLevel_Bkgd_2"},
        {4, 1, "EMemLevel_Ostrela_1"},     {4, 38, "EMemLevel_Ostrela_38"},
        {0, 0, "EMemLevel_Aux_1"},         {0, 45, "EMemLevel_Aux_46"},
        {1, 0, "EMemLevel_Gpi_1"},         {1, 31, "EMemLevel_Gpi_32"},
        {2, 0, "EMemLevel_PBus2_1"},       {2, 7, "EMemLevel_PBus2_8"},
        {8, 0, "EMemLevel_Rmem"},          {7, 0, "EMemLevel_Macro"},
        {12, 0, "EMemLevel_Cue"},          {9, 0, "EMemLevel_Match_Def_1"},
        {9, 15, "EMemLevel_Match_Def_16"}, {10, 0, "EMemLevel_Set_Def_1"},
        {10, 7, "EMemLevel_Set_Def_8"},    {128, 0, "EMemLevel_ME1"},
        {160, 0, "EMemLevel_ME3"},         {192, 0, "EMemLevel_ME5"},
        {208, 0, "EMemLevel_Dpm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMappedSublevelEntry* entry = f.mapped.findEntry(c.type, c.instance);
        // An assertion, since the lines after it dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getParamName(), c.name);
        EXPECT_EQ(entry->getPID(), kPIDEMemLevel);
        EXPECT_EQ(entry->getDataType(), uint32_t(kParamTypeBool));
        // Sets come to the object; reads reach the entry.
        EXPECT_EQ(f.registry.find(kPIDEMemLevel, f.did(c.type, c.instance).getIDValue(), 0), &f.mapped);
        EXPECT_EQ(f.registry.getAppParamObject(kPIDEMemLevel, f.did(c.type, c.instance).getIDValue(), 0), entry);
    }
    // Beyond the groups: no entry.
    for (const auto& pair : std::vector<std::pair<uint32_t, uint32_t>>{{11, 0}, {0, 46}, {3, 0}, {4, 39}, {144, 1}})
        EXPECT_EQ(f.mapped.findEntry(pair.first, pair.second), nullptr);
    EXPECT_EQ(f.mapped.getDefinitionEmpty().getParamName(), "EMemLevel_DfMT");
    // The marker starts out true: a new object has nothing mapped.
    EXPECT_TRUE(f.mapped.getDefinitionEmpty().get());
}

// A set that changes an entry tells the master once, with the identifier,
// the value and the current register in the slots its mapping change reads.
TEST(EMemLevelMappedSublevels, SetDelegateTellsTheMaster)
{
    Fixture f;
    // Makes 42 the current register, so that the value in the fourth argument slot can be told
    // from a default. The recall posts nothing: the set after it gives the first message.
    f.mapped.recallRegister(CEMemReg(42, 0));
    EXPECT_EQ(f.set(1, 4, true), 1u);
    EXPECT_TRUE(f.mapped.isMapped(1, 4));
    // Must stop the test on failure, as the next line indexes the vector.
    ASSERT_EQ(gPosted.size(), 1u);
    // A reference into the vector, good only until the next post may move its storage. The later
    // checks therefore index gPosted afresh.
    const CFrameMsg& msg = gPosted[0];
    EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
    EXPECT_EQ(msg.mCustomAction, 16u);
    EXPECT_EQ(msg.mSenderDID, f.mapped.getDID());
    EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), kDIDNoneValue);
    EXPECT_EQ(msg.mTargetDID, CDeviceID(kDIDMasterEMemLevel, 1, 1));
    EXPECT_EQ(msg.mArg[0], f.did(1, 4).getIDValue());
    EXPECT_EQ(msg.mArg[1], 1u);
    EXPECT_EQ(msg.mArg[3], 42u);

    // The same value, a relative set and a toggle: no change, no message.
    StdoutCapture quiet;
    // The result 1 says that the entry was found, not that its value changed. Compare 0xFFFF below
    // for an identifier without an entry.
    EXPECT_EQ(f.set(1, 4, true), 1u);
    EXPECT_EQ(f.set(1, 4, false, kSetCmdRel), 1u);
    EXPECT_EQ(f.set(1, 4, false, kSetCmdToggle), 1u);
    EXPECT_TRUE(f.mapped.isMapped(1, 4));
    EXPECT_EQ(gPosted.size(), 1u);
    // The panel's suite bit gives way to the object's.
    EXPECT_EQ(f.set(1, 4, false, kSetCmdAbs, 0), 1u);
    EXPECT_FALSE(f.mapped.isMapped(1, 4));
    ASSERT_EQ(gPosted.size(), 2u);
    // The set carried suite 0, yet the message names the entry with suite 1, so the master sees
    // one identifier per entry.
    EXPECT_EQ(gPosted[1].mArg[0], f.did(1, 4).getIDValue());
    EXPECT_EQ(gPosted[1].mArg[1], 0u);
    // No entry: 0xFFFF and nothing else.
    EXPECT_EQ(f.set(11, 0, true), 0xFFFFu);
    EXPECT_EQ(f.set(0, 46, true), 0xFFFFu);
    EXPECT_EQ(gPosted.size(), 2u);

    // The level's own clear: no message, true only on a change.
    EXPECT_TRUE(f.mapped.setMapped(0, 2, true));
    EXPECT_FALSE(f.mapped.setMapped(0, 2, true));
    EXPECT_FALSE(f.mapped.setMapped(11, 0, true));
    EXPECT_EQ(gPosted.size(), 2u);
}

// One object goes through all the operations, and each block starts from the registers and bits
// the one before it left. Moving a block changes what the later ones check.
TEST(EMemLevelMappedSublevels, RegisterOperations)
{
    Fixture f;
    CEMemLevelMappedSublevels& m = f.mapped;
    CMappedSublevelEntry& aux = *m.findEntry(0, 2);
    CMappedSublevelEntry& dpm = *m.findEntry(208, 0);
    CMappedSublevelEntry& empty = m.getDefinitionEmpty();
    const CEMemReg r7(7, 0);

    // A clear keeps the current register, marks the register empty
    // whatever the entries hold.
    m.recallRegister(CEMemReg(3, 0));
    aux.set(true);
    m.learnRegister(CEMemLearnRequest(CEMemLearnRequest::kClear, r7, true, gEMemRegNone));
    EXPECT_EQ(m.getCurrentRegister(), 3u);
    EXPECT_TRUE(m.getEmptyRegisters().test(7));
    EXPECT_TRUE(empty.get());
    // A store takes the register and marks it by what the entries hold.
    m.learnRegister(CEMemLearnRequest::learn(r7, false));
    EXPECT_EQ(m.getCurrentRegister(), 7u);
    EXPECT_TRUE(aux.registerValue(r7));
    EXPECT_FALSE(m.getEmptyRegisters().test(7));
    EXPECT_FALSE(empty.get());
    EXPECT_FALSE(empty.registerValue(r7));
    // With Aux 3 off nothing is mapped, so register 8 is stored as empty. Register 7 keeps its
    // true value for the recall below.
    aux.set(false);
    m.learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), false));
    EXPECT_TRUE(m.getEmptyRegisters().test(8));
    EXPECT_TRUE(empty.get());

    // Recall: the stored mapping, the bits and the marker's value stay.
    dpm.set(true);
    m.recallRegister(r7);
    EXPECT_TRUE(aux.get());
    EXPECT_TRUE(dpm.get());
    // The marker still shows what the store into register 8 wrote, although register 7 does hold a
    // mapping. After a recall, the empty bit tells whether the register is empty, not the marker.
    EXPECT_TRUE(empty.get());
    EXPECT_FALSE(m.getEmptyRegisters().test(7));
    EXPECT_EQ(m.getCurrentRegister(), 7u);

    // Copy carries the bit; the swaps keep both bits.
    m.copyRegister(r7, CEMemReg(9, 0));
    EXPECT_TRUE(aux.registerValue(CEMemReg(9, 0)));
    EXPECT_FALSE(m.getEmptyRegisters().test(9));
    // Register 9 held true and the user default false; the values change places. The empty bit of
    // 9 stays off even though Aux 3 is now false there, so after a swap the bit need not match the
    // values.
    m.swapWithUserDefault(CEMemReg(9, 0));
    EXPECT_FALSE(aux.registerValue(CEMemReg(9, 0)));
    EXPECT_TRUE(aux.registerValue(gEMemRegUserDefault));
    EXPECT_FALSE(m.getEmptyRegisters().test(9));
    // Current false against user default true, so the swap is visible on both sides.
    aux.set(false);
    m.swapCurrentWithUserDefault();
    EXPECT_TRUE(aux.get());
    EXPECT_FALSE(aux.registerValue(gEMemRegUserDefault));
    EXPECT_TRUE(dpm.get());

    // Clear ranges: across 999 to 0; each register takes the working
    // buffer's values and is marked empty.
    aux.setRegisterValue(gEMemRegWorkingBuffer, true);
    for (uint16_t r : {998, 999, 0, 1, 2, 997}) {
        aux.setRegisterValue(CEMemReg(r, 0), false);
        m.getEmptyRegisters().set(r, false);
    }
    // First above last wraps round: 998, 999, 0 and 1 are cleared, while the neighbours 997 and 2
    // keep their values and bits.
    m.clearRegisterRange(CEMemReg(998, 0), CEMemReg(1, 0));
    for (uint16_t r : {998, 999, 0, 1}) {
        EXPECT_TRUE(aux.registerValue(CEMemReg(r, 0))) << r;
        EXPECT_TRUE(m.getEmptyRegisters().test(r)) << r;
    }
    for (uint16_t r : {2, 997}) {
        EXPECT_FALSE(aux.registerValue(CEMemReg(r, 0))) << r;
        EXPECT_FALSE(m.getEmptyRegisters().test(r)) << r;
    }
    // Equal ends mean one register, not a full turn.
    m.clearRegisterRange(CEMemReg(5, 0), CEMemReg(5, 0));
    EXPECT_TRUE(aux.registerValue(CEMemReg(5, 0)));
    EXPECT_TRUE(m.getEmptyRegisters().test(5));
    // The working buffer: one reset to the defaults.
    m.clearRegisterRange(gEMemRegWorkingBuffer, gEMemRegWorkingBuffer);
    EXPECT_FALSE(aux.registerValue(gEMemRegWorkingBuffer));
}

// Register 1023 (none) in any operation leaves the empty bits alone and
// throws nothing; the others beyond 1003 read as 999.
TEST(EMemLevelMappedSublevels, RegisterNoneLeavesTheBitsAlone)
{
    Fixture f;
    CEMemLevelMappedSublevels& m = f.mapped;
    m.findEntry(0, 0)->set(true);
    CBitset<kRegCount> before = m.getEmptyRegisters();
    before.set(999, false);
    // Off in the object and in the expected copy, so a clear that took 1023 for 999 would switch
    // this bit on and be found by the loop at the end.
    m.getEmptyRegisters().set(999, false);
    const CEMemReg none = gEMemRegNone;
    for (uint32_t code : {CEMemLearnRequest::kResetWorkingBuffer, CEMemLearnRequest::kStore,
                          CEMemLearnRequest::kClear}) {
        SCOPED_TRACE(code);
        EXPECT_NO_THROW(m.learnRegister(CEMemLearnRequest(code, none, false, none)));
    }
    EXPECT_NO_THROW(m.copyRegister(none, CEMemReg(5, 0)));
    EXPECT_NO_THROW(m.copyRegister(CEMemReg(5, 0), none));
    EXPECT_NO_THROW(m.recallRegister(none));
    EXPECT_NO_THROW(m.swapWithUserDefault(none));
    // readRegisterXml() has no register argument; it takes the register from this global. With the
    // null node it would reset that register, here none.
    gRegisterTarget.set(kRegNone, 0, 0);
    EXPECT_NO_THROW(m.readRegisterXml(CNVXmlNodeRef()));
    // The global outlives the test, so it is put back to its default.
    gRegisterTarget = CRegisterTarget();
    for (uint16_t r = 0; r < kRegCount; ++r) ASSERT_EQ(m.getEmptyRegisters().test(r), before.test(r)) << r;
    // A register field beyond the set's range reads as 999.
    CEMemReg beyond(5, 0);
    // Written to the field after construction, so that 1010 arrives whatever the constructor does
    // with its argument.
    beyond.mRegister = 1010;
    m.learnRegister(CEMemLearnRequest(CEMemLearnRequest::kClear, beyond, true, none));
    // The loop above has just shown this bit off, so it is this clear that set it.
    EXPECT_TRUE(m.getEmptyRegisters().test(999));
}

// Saving and loading share two globals: the target register, here 7, and the one XML document.
// Each test starts a new document and resets the target afterwards.
class MappedXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRegisterTarget.set(7, 0, 0);
        gRegisterTarget.mKeyframe = 1;
        CNVXmlDoc::instance().newDocument("EMem");
        header = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("EmemLevel"));
    }
    void TearDown() override { gRegisterTarget = CRegisterTarget(); }
    // Looked up on each call, because the tests remove the element and create it again.
    CNVXmlNodeRef element() { return CNVXmlNodeRef(header.node().child("MappedSublevels")); }

    Fixture f;
    CNVXmlNodeRef header;
};

TEST_F(MappedXml, GoldenHeaderAndRoundTrip)
{
    const CEMemReg r7(7, 0);
    CEMemLevelMappedSublevels& m = f.mapped;
    // Nothing is stored yet: each value is at its default, and the element comes out without
    // children.
    saveObjNode(header, m);
    const std::string id = logicalDIDText(m);
    EXPECT_EQ(text(header), "<EmemLevel><MappedSublevels ID=\"" + id + "\" nType=\"obj\"/></EmemLevel>");

    m.findEntry(0, 2)->setRegisterValue(r7, true);
    m.findEntry(12, 0)->setRegisterValue(r7, true);
    // Stored as true but absent from the expected text, so this entry is not written to the
    // header.
    m.findEntry(208, 0)->setRegisterValue(r7, true);
    // False is written because the marker's default is true. The other entries default to false
    // and appear only when true.
    m.getDefinitionEmpty().setRegisterValue(r7, false);
    // element() returns the first child of that name, so the earlier, empty one has to go before
    // the second save.
    header.node().remove_child("MappedSublevels");
    saveObjNode(header, m);
    EXPECT_EQ(text(element()), "<MappedSublevels ID=\"" + id +
                                   "\" nType=\"obj\">"
                                   "<RegHdr name=\"EMemLevel_Aux_3\" datatype=\"Bool\">true</RegHdr>"
                                   "<RegHdr name=\"EMemLevel_Cue\" datatype=\"Bool\">true</RegHdr>"
                                   "<RegHdr name=\"EMemLevel_DfMT\" datatype=\"Bool\">false</RegHdr>"
                                   "</MappedSublevels>");

    // Into another register of a fresh object: the values and the bit.
    Fixture other;
    gRegisterTarget.set(7, 0, 0);
    other.mapped.readRegisterXml(element());
    EXPECT_TRUE(other.mapped.findEntry(0, 2)->registerValue(r7));
    EXPECT_TRUE(other.mapped.findEntry(12, 0)->registerValue(r7));
    EXPECT_FALSE(other.mapped.findEntry(208, 0)->registerValue(r7));
    EXPECT_FALSE(other.mapped.getEmptyRegisters().test(7));
}

// Load cases: a null node resets; a missing child gives its default; an
// unknown name is ignored; the first of two duplicates counts; a text other
// than "true"/"false" gives the default.
TEST_F(MappedXml, LoadCases)
{
    const CEMemReg r7(7, 0);
    CEMemLevelMappedSublevels& m = f.mapped;
    CMappedSublevelEntry& gpi2 = *m.findEntry(1, 1);
    CMappedSublevelEntry& aux1 = *m.findEntry(0, 0);
    // Builds the element from name and text pairs in the given order, then loads it into register
    // 7 after preparing that register.
    auto load = [&](const std::vector<std::pair<const char*, const char*>>& children) {
        header.node().remove_child("MappedSublevels");
        pugi::xml_node e = header.node().append_child("MappedSublevels");
        for (const auto& c : children) {
            pugi::xml_node child = e.append_child("RegHdr");
            child.append_attribute("name") = c.first;
            child.append_attribute("datatype") = "Bool";
            child.append_child(pugi::node_pcdata).set_value(c.second);
        }
        // Each value is set opposite to its default before the load, so a value the load failed to
        // write would remain and be noticed.
        gpi2.setRegisterValue(r7, true);
        aux1.setRegisterValue(r7, true);
        m.getDefinitionEmpty().setRegisterValue(r7, false);
        m.getEmptyRegisters().set(7, false);
        m.readRegisterXml(CNVXmlNodeRef(e));
    };
    load({{"EMemLevel_Aux_1", "true"}, {"EMemLevel_Nothing", "true"}, {"EMemLevel_DfMT", "false"}});
    EXPECT_FALSE(gpi2.registerValue(r7));
    EXPECT_TRUE(aux1.registerValue(r7));
    EXPECT_FALSE(m.getEmptyRegisters().test(7));
    // Three cases in one load: the first Aux 1 text, false, wins over the later true; "yes" is not
    // a valid text, so Gpi 2 drops from true to false; and the marker has no child.
    load({{"EMemLevel_Aux_1", "false"}, {"EMemLevel_Aux_1", "true"}, {"EMemLevel_Gpi_2", "yes"}});
    EXPECT_FALSE(aux1.registerValue(r7));
    EXPECT_FALSE(gpi2.registerValue(r7));
    // No "_DfMT": the register maps nothing.
    EXPECT_TRUE(m.getEmptyRegisters().test(7));

    // The load before left defaults behind, so the entry and the bit are set against them again;
    // otherwise the reset by a null node could not be seen.
    gpi2.setRegisterValue(r7, true);
    m.getEmptyRegisters().set(7, false);
    m.readRegisterXml(CNVXmlNodeRef());
    EXPECT_FALSE(gpi2.registerValue(r7));
    EXPECT_TRUE(m.getDefinitionEmpty().registerValue(r7));
    EXPECT_TRUE(m.getEmptyRegisters().test(7));
}

// Routing below the object, and the recall timing print.
TEST(EMemLevelMappedSublevels, RoutingAndRecallTiming)
{
    Fixture f;
    // The index of the tier that picks a target below this object. Zero there means the object
    // itself; 1 and 2 are out of bounds, as it has nothing below it.
    const uint16_t depth = f.mapped.getTierDepth();
    struct {
        uint16_t tier;
        uint32_t opType;
        uint32_t result;
        const char* printed;
    } cases[] = {
        {0, kIOCOpTypeRegister, kIOCSuccess, ""},
        {0, kIOCOpTypeSetParam, kIOCOpTypeNotSupported,
         "ERROR: CEMemLevelMappedSublevels::processMsg() called with un-supported optype.\n"},
        {1, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, ""},
        {2, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCEMemLevelMappedSublevels::deliver()\n"},
    };
    for (const auto& c : cases) {
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mTargetFID.mTier[depth] = c.tier;
        StdoutCapture out;
        EXPECT_EQ(f.mapped.deliver(msg), c.result);
        // Compares only the start of the output, so more text may follow the expected message.
        EXPECT_EQ(out.text().substr(0, std::string(c.printed).size()), c.printed) << out.text();
        // An empty expected text matches the start of anything, so the silent cases need this
        // exact check as well.
        if (c.opType == kIOCOpTypeRegister) {
            EXPECT_EQ(out.text(), "");
        }
    }
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    f.mapped.deliver(reg);
    // The answer comes back in the message itself: deliver() fills in the object's identifier.
    EXPECT_EQ(reg.mTargetDID, f.mapped.getDID());
}

int64_t gNow = 0;
int64_t gStep = 0;
// Each reading moves the clock on by one step, so two readings in a row are exactly gStep ticks
// apart, however fast the machine is.
int64_t steppingCounter() { return gNow += gStep; }

// The recall times itself: a recall of 1234 microseconds prints as that.
TEST(EMemLevelMappedSublevels, RecallTimingPrint)
{
    // The counter source is static, so the previous one is kept and put back at the end; otherwise
    // later stopwatches would run on the stepping clock.
    const CStopwatch::CounterSource previous = CStopwatch::setCounterSource(&steppingCounter);
    // One step is 1234 microseconds. The recall prints 1234 only if it reads the counter once at
    // its start and once at its end; a further reading in between would make it 2468.
    gStep = CStopwatch::microsecondsToTicks(1234);
    Fixture f;
    CMenuTree tree;
    auto print = [&] {
        // A new script for each call, so the returned text holds this print alone.
        testsupport::ConsoleScript s;
        CConsoleIO io(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                      testsupport::ConsoleScript::read, s.context(), 0, &tree);
        EXPECT_EQ(f.mapped.printRecallTiming(io), 3u);
        return s.out;
    };
    // Before the first recall the times are left blank rather than printed as 0.
    EXPECT_EQ(print(), "      DEV Recall: \n      AUX Recall: \n   Recall MISC 1 Sublevel: \n");
    f.mapped.recallRegister(CEMemReg(5, 0));
    EXPECT_EQ(f.mapped.getCurrentRegister(), 5u);
    // This recall fills only the MISC line; the DEV and AUX lines stay blank.
    EXPECT_EQ(print(), "      DEV Recall: \n      AUX Recall: \n   Recall MISC 1 Sublevel:     1234\n");
    CStopwatch::setCounterSource(previous);
}

}  // namespace
