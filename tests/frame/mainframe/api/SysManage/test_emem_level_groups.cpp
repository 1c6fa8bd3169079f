// The suite's E-MEM level groups: which level learns each sublevel, the
// coupling of a sublevel's level and association state, the notice to the
// master E-MEM, the stored element, and the sublevels finding their level
// through the running tree.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "suite/EMemSublevelToLevelMap.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Exercises the suite's sublevel-to-level map in two settings: alone in a LooseMap, whose notices
// land in a recorder, and inside a whole resource manager tree, where sets arrive through a
// suite's hub. The table-driven coupling test lays down a starting pair, makes one set and
// compares the pair, the answer, the console text and the recorded notice. The tree tests look at
// the far end instead, at the level object a sublevel points to. Identifiers come in two forms:
// the plain device identifier, with its kind in the top byte, and the suite-profile form wrapped
// around it.
CDeviceID did(uint32_t kind, uint32_t low) { return CDeviceID(kind << 24 | low); }
// The form under which the suite profile's registry lists a sublevel's two parameters. The map's
// lookups do not take it: getLevelGroup of the wrapped aux 35 is expected to be 32, the answer for
// an unknown sublevel, while the plain identifier gives 15.
CDeviceID wrapped(const CDeviceID& device) { return CDeviceID(kDIDSuiteProfileForDevice, device); }

const CDeviceID kME1 = did(kDIDME, 0x10), kME3 = did(kDIDME, 0x12);
// The last hex digit is the M/E number and the one before it the partition, counted from zero. So
// 0x110 is partition 2 of M/E 1, and the 0x11A used below is partition 2 of M/E number 10, whose
// group is named ME_6.
const CDeviceID kME1Part1 = did(kDIDMEPartition, 0x100), kME1Part2 = did(kDIDMEPartition, 0x110);
const CDeviceID kBkgd1 = did(kDIDBkgdGen, 0x10);
// Aux instances count from zero above 0x100: 0x122 is 0x100 + 34, so aux 35, and 0x12D is aux 46,
// the last with a group. The tree tests pass the same zero-based number, 35, to hcGetAuxVVKBus for
// aux 36.
const CDeviceID kAux35 = did(kDIDAuxVVK, 0x122), kAux36 = did(kDIDAuxVVK, 0x123);

// The master E-MEM as the map's notices reach it.
struct RecordingMaster : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg& msg) override {
        // Kept by value, so a test can read the notice after the set that sent it has returned.
        messages.push_back(msg);
        return kIOCSuccess;
    }
    std::vector<CFrameMsg> messages;
};

struct LooseMap {
    // The final 4 comes back as mCPID in the notices, where the coupling and element tests check
    // it.
    LooseMap() : map(CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0), CFrameID(), registry, nullptr, 4) {
        map.setSender(&master);
    }
    // The pair as it stands.
    std::pair<int, int> pair(const CDeviceID& sublevel) const {
        return {map.getLevelGroup(sublevel), map.getAssociationState(sublevel)};
    }
    // Calls the map directly, so neither a registry lookup nor a hub takes part. The return value
    // is the map's own answer: 0 for a set made, 2 for a read-only parameter, 0xFFFF when the PID
    // and identifier name no parameter.
    uint16_t set(uint16_t pid, const CDeviceID& target, int16_t value, uint32_t command = kSetCmdAbs) {
        CPISetData set(pid, target.getIDValue(), command, true);
        set.setInt16(value);
        return command == kSetCmdRel ? map.setRel(&set) : map.setAbs(&set);
    }
    // The registry and the master stand before the map because the map is built with the one and
    // given a pointer to the other; this order also destroys the map first.
    ObjMap registry;
    RecordingMaster master;
    CEMemSublevelToLevelMap map;
};

// ---- inventory ----

TEST(EMemLevelGroups, BothSuitesHoldEveryGroupOnce) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    std::string built;
    {
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
        // Read before the capture ends with this block, so the build's console text can still be
        // searched below.
        built = build.text();
    }
    EXPECT_EQ(testsupport::occurrences(built, "ObjMap::Dup"), 0u) << built;
    // Samples every kind but the cue, which is checked on its own above the loop over these rows.
    // Most groups range over 0 to 33, where 33 means no level; partitions stop at 32 and their
    // state is fixed at 3 by equal bounds and the read-only mark.
    const struct {
        CDeviceID sublevel;
        const char* suffix;
        int level, levelMax, state, stateMin, stateMax;
        bool readOnly;
    } groups[] = {
        {kME1, "ME_1", 14, 33, 1, 0, 2, false},
        {did(kDIDME, 0x1A), "ME_6", 14, 33, 1, 0, 2, false},
        {kME1Part1, "ME_1_Part_1", 0, 32, 3, 3, 3, true},
        {did(kDIDMEPartition, 0x11A), "ME_6_Part_2", 30, 32, 3, 3, 3, true},
        {did(kDIDDve, 0x11), "DVE_2", 33, 33, 2, 0, 2, false},
        {kBkgd1, "Bkgd_1", 12, 33, 1, 0, 2, false},
        {did(kDIDStillStoreOutput, 0x122), "SS_4", 23, 33, 1, 0, 2, false},
        {did(kDIDMachine, 0x1262), "Ostrela_38", 21, 33, 1, 0, 2, false},
        {kAux35, "Aux_35", 15, 33, 1, 0, 2, false},
        {did(kDIDAuxVVK, 0x12D), "Aux_46", 33, 33, 0, 0, 2, false},
        {did(kDIDGPIOut, 0x11F), "GPI_32", 16, 33, 1, 0, 2, false},
        {did(kDIDPBus2Device, 0x17), "PBus_8", 17, 33, 1, 0, 2, false},
        {did(kDIDMatchDef, 0x1F), "MatchDef_16", 33, 33, 0, 0, 0, false},
        {did(kDIDSetDef, 0x17), "SetDef_8", 33, 33, 0, 0, 0, false},
        {did(kDIDRouterSuite, 0x10), "Rmem", 33, 33, 0, 0, 2, false},
        {did(kDIDMacroMgr, 0x1000), "Macro", 13, 33, 1, 0, 2, false},
    };
    for (int suite = 0; suite < 2; ++suite) {
        CSuiteProfile& profile = *root->getSuiteProfile(suite);
        CEMemSublevelToLevelMap& map = profile.getLevelGroups();
        const std::vector<CDeviceID> sublevels = map.sublevels();
        ASSERT_EQ(sublevels.size(), 179u);
        std::set<uint32_t> distinct;
        std::map<uint32_t, int> perKind;
        for (const CDeviceID& s : sublevels) {
            distinct.insert(s.getIDValue());
            ++perKind[s.getKind()];
            for (uint16_t pid : {uint16_t(kPIDEMemLevel), uint16_t(kPIDSublevelAssociationState)}) {
                const uint32_t form = wrapped(s).getIDValue();
                // Both PIDs on one identifier must lead to the map of the suite in this pass, so a
                // registration that pointed at the other suite's map would fail here.
                EXPECT_EQ(profile.getObjMap().find(pid, form, 0), &map) << s;
                EXPECT_NE(profile.getObjMap().getAppParamObject(pid, form, 0), nullptr) << s;
            }
        }
        // As many distinct identifiers as list entries means that none is listed twice. The counts
        // per kind below add up to the same 179, and comparing whole maps also catches a kind that
        // should not be there.
        EXPECT_EQ(distinct.size(), 179u);
        const std::map<uint32_t, int> expectedKinds = {
            {kDIDME, 6},          {kDIDMEPartition, 12}, {kDIDDve, 2},        {kDIDBkgdGen, 2},
            {kDIDStillStoreOutput, 6}, {kDIDMachine, 38}, {kDIDAuxVVK, 46},   {kDIDGPIOut, 32},
            {kDIDPBus2Device, 8}, {kDIDMatchDef, 16},    {kDIDSetDef, 8},     {kDIDRouterSuite, 1},
            {kDIDMacroMgr, 1},    {kDIDCue, 1}};
        EXPECT_EQ(perKind, expectedKinds);
        // The cue carries the suite in its second byte.
        EXPECT_EQ(sublevels.back(), did(kDIDCue, 0x01u | uint32_t(suite) << 8));
        EXPECT_EQ(map.getLevelGroup(sublevels.back()), 21);
        for (const auto& g : groups) {
            SCOPED_TRACE(g.suffix);
            CParamState* level = map.findLevelParam(g.sublevel);
            CParamState* state = map.findAssociationParam(g.sublevel);
            ASSERT_NE(level, nullptr);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(level->getParamName(), std::string("EMemLevel_") + g.suffix);
            EXPECT_EQ(state->getParamName(), std::string("SublevelAssociationState_") + g.suffix);
            EXPECT_EQ(level->get(), g.level);
            EXPECT_EQ(level->getMin(), 0);
            EXPECT_EQ(level->getMax(), g.levelMax);
            EXPECT_EQ(state->get(), g.state);
            EXPECT_EQ(state->getMin(), g.stateMin);
            EXPECT_EQ(state->getMax(), g.stateMax);
            EXPECT_EQ(state->isReadOnly() != 0, g.readOnly);
            EXPECT_FALSE(level->isReadOnly());
        }
    }
    // Locals are destroyed in reverse order, so leaving the tree to its own destructor would tear
    // it down after this capture had ended. Hence the explicit reset.
    StdoutCapture teardown;
    root.reset();
}

// ---- lookups ----

TEST(EMemLevelGroups, LookupsByKindAndInstance) {
    LooseMap f;
    // The answer for an identifier without a slot is {32, 0}. It differs from the pair of a free
    // sublevel, which is {33, 0} as for aux 36. Machine numbers sit in the two hex digits before
    // the last: 0x1012 is machine 1 and 0x1272 is 0x27, machine 39, one past the end.
    const struct {
        CDeviceID sublevel;
        int level, state;
    } cases[] = {
        {kME3, 14, 1},
        {did(kDIDME, 0x15), 32, 0},  // M/E number 5: no slot
        {did(kDIDME, 0x1A), 14, 1},  // the eDPM
        {kME1Part1, 0, 3},
        {kME1Part2, 25, 3},
        {did(kDIDMEPartition, 0x11A), 30, 3},
        {did(kDIDMEPartition, 0x120), 32, 0},  // partition 2
        {did(kDIDStillStoreOutput, 0x112), 19, 1},  // output 3
        {did(kDIDStillStoreOutput, 0x122), 23, 1},
        {did(kDIDStillStoreOutput, 0x104), 32, 0},
        {kAux35, 15, 1},
        {kAux36, 33, 0},
        {did(kDIDAuxVVK, 0x12E), 32, 0},  // aux 47
        {did(kDIDMachine, 0x1012), 21, 1},
        {did(kDIDMachine, 0x1002), 32, 0},  // machine 0
        {did(kDIDMachine, 0x1272), 32, 0},  // machine 39
        {did(kDIDDve, 0x12), 32, 0},
        {did(kDIDMatchDef, 0x10), 33, 0},
        {did(kDIDSetDef, 0x18), 32, 0},
        {did(kDIDCue, 0x101), 21, 1},
        {did(kDIDSource, 0x10), 32, 0},
        {wrapped(kAux35), 32, 0},  // the lookups take device identifiers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sublevel.getIDValue());
        EXPECT_EQ(f.pair(c.sublevel), std::make_pair(c.level, c.state));
        // The sublevels' actions, keyed by the logical sender.
        for (int16_t action : {int16_t(0), int16_t(7)}) {
            // Action 0 asks for the level and 7 for the state. The map answers in mArg[0] of the
            // same message and sets the data type to none. An identifier without a slot still gets
            // kIOCSuccess, with 32 or 0 as the answer, so the result code does not tell whether
            // the sublevel exists.
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeOpActionCustom;
            msg.mCustomAction = action;
            msg.mSenderDID = c.sublevel;
            msg.mLogicalSenderDID = c.sublevel;
            msg.mDataType = kMsgDataByte;
            StdoutCapture out;
            EXPECT_EQ(f.map.processMsg(msg), kIOCSuccess);
            EXPECT_EQ(msg.mArg[0], uint32_t(action == 0 ? c.level : c.state));
            EXPECT_EQ(msg.mDataType, kMsgDataNone);
            EXPECT_EQ(out.text(), "");
        }
    }
    CDeviceID back;
    // The call takes the wrapper off and reports whether there was one. A plain identifier is
    // refused, and back still holds aux 35 afterwards.
    EXPECT_TRUE(CEMemSublevelToLevelMap::resolveDeviceID(wrapped(kAux35), back));
    EXPECT_EQ(back, kAux35);
    EXPECT_FALSE(CEMemSublevelToLevelMap::resolveDeviceID(kAux35, back));
    EXPECT_EQ(back, kAux35);
    // Each pair is an M/E number and its slot. Numbers 0 and 4 keep their own, 10 takes slot 5,
    // and 5 and 11 give 6, one past the last of the six slots, which means none. That is why 0x15
    // has no group above while 0x1A has one.
    for (const auto& [me, slot] : std::vector<std::pair<uint32_t, int>>{{0, 0}, {4, 4}, {5, 6}, {10, 5}, {11, 6}})
        EXPECT_EQ(CEMemSublevelToLevelMap::meSlot(me), slot) << me;

    // Other actions and operations: their texts, nothing answered.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 3;
    {
        StdoutCapture out;
        EXPECT_EQ(f.map.processMsg(msg), uint32_t(kIOCFail));
        EXPECT_EQ(out.text(), "CEMemSublevelToLevelMap::processMsg unknown action 3\n");
    }
    // This request fails although aux 35 does have a level parameter: the map does not hand it out
    // by message. An operation outside its set gets a different answer, kIOCOpTypeNotSupported,
    // with a console line.
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDEMemLevel;
    msg.mTargetDID = wrapped(kAux35);
    EXPECT_EQ(f.map.processMsg(msg), uint32_t(kIOCFail));
    msg.mOpType = kIOCOpTypeEvent;
    StdoutCapture out;
    EXPECT_EQ(f.map.processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CEMemSublevelToLevelMap::processMsg() called with un-supported optype.\n");
    // Neither the lookups nor the refused messages may send the master anything.
    EXPECT_TRUE(f.master.messages.empty());
}

// ---- coupling ----

TEST(EMemLevelGroups, EverySetKeepsThePairAndTellsTheMasterOnce) {
    LooseMap f;
    // The said-once flag is static and so shared by every map in the process. Clearing it keeps
    // the plain-identifier check at the end independent of tests that ran earlier; the rows of the
    // table use wrapped identifiers and leave it alone.
    CEMemSublevelToLevelMap::resetSawPlainDID();
    const struct {
        const char* name;
        CDeviceID sublevel;
        std::pair<int, int> before;
        uint16_t pid;
        int16_t value;
        uint32_t command;
        std::pair<int, int> after;
        uint16_t answer;
        // The expected mArg[1] of the notice. It is 1 in the rows that set the state absolutely to
        // 1 and 0 in the other rows with a notice. The refused set of a partition's state still
        // sends its notice, although the pair stays {0, 3}.
        int flag;  // -1: no notice
    } cases[] = {
        {"aux 36 given a level", kAux36, {33, 0}, kPIDEMemLevel, 15, kSetCmdAbs, {15, 1}, 0, 0},
        {"no level makes it not assigned", kBkgd1, {12, 1}, kPIDEMemLevel, 33, kSetCmdAbs, {33, 0}, 0, 0},
        {"unassignable makes it definable", kBkgd1, {33, 0}, kPIDEMemLevel, 32, kSetCmdAbs, {32, 2}, 0, 0},
        {"unassignable keeps definable", kBkgd1, {33, 2}, kPIDEMemLevel, 32, kSetCmdAbs, {32, 2}, 0, 0},
        {"unassignable keeps a partition", kME1Part1, {0, 3}, kPIDEMemLevel, 32, kSetCmdAbs, {32, 3}, 0, 0},
        {"definable takes the level away", kME1, {14, 1}, kPIDSublevelAssociationState, 2, kSetCmdAbs, {32, 2}, 0, 0},
        {"assigned changes nothing else", kME1, {14, 1}, kPIDSublevelAssociationState, 1, kSetCmdAbs, {14, 1}, 0, 1},
        {"not assigned, no level", kAux36, {33, 1}, kPIDSublevelAssociationState, 0, kSetCmdAbs, {32, 0}, 0, 0},
        {"assigned keeps no level", kAux36, {33, 0}, kPIDSublevelAssociationState, 1, kSetCmdAbs, {33, 1}, 0, 1},
        {"a partition's state is read-only", kME1Part1, {0, 3}, kPIDSublevelAssociationState, 1, kSetCmdAbs,
         {0, 3}, 2, 1},
        {"a level wraps", kAux36, {33, 0}, kPIDEMemLevel, 1, kSetCmdRel, {0, 1}, 0, 0},
        {"a partition's level wraps in 0-32", kME1Part2, {32, 3}, kPIDEMemLevel, 1, kSetCmdRel, {0, 3}, 0, 0},
        {"a state wraps", kBkgd1, {12, 2}, kPIDSublevelAssociationState, 1, kSetCmdRel, {32, 0}, 0, 0},
        {"another PID", kAux36, {33, 0}, kPIDMEKeyChain, 1, kSetCmdAbs, {33, 0}, 0xFFFF, -1},
        {"aux 47", did(kDIDAuxVVK, 0x12E), {32, 0}, kPIDEMemLevel, 1, kSetCmdAbs, {32, 0}, 0xFFFF, -1},
        {"machine 39", did(kDIDMachine, 0x1272), {32, 0}, kPIDEMemLevel, 1, kSetCmdAbs, {32, 0}, 0xFFFF, -1},
        {"M/E number 5", did(kDIDME, 0x15), {32, 0}, kPIDEMemLevel, 1, kSetCmdAbs, {32, 0}, 0xFFFF, -1},
        {"partition 3", did(kDIDMEPartition, 0x120), {32, 0}, kPIDEMemLevel, 1, kSetCmdAbs, {32, 0}, 0xFFFF, -1},
    };
    // Cleared by a row that reaches the notice checks, so the expectation after the loop fails if
    // every row left early through continue.
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing each parameter with apply goes round the map's coupling. A pair such as {33, 2}
        // needs that, since setting state 2 through the map turns the level to 32. Rows without a
        // slot have no parameters to write and must already read {32, 0}.
        if (CParamState* level = f.map.findLevelParam(c.sublevel)) level->apply(int16_t(c.before.first));
        if (CParamState* state = f.map.findAssociationParam(c.sublevel)) state->apply(int16_t(c.before.second));
        ASSERT_EQ(f.pair(c.sublevel), c.before);
        // Cleared after the starting pair is laid down, so that only the set under test is
        // counted.
        f.master.messages.clear();
        CPISetData set(c.pid, wrapped(c.sublevel).getIDValue(), c.command, true);
        set.setInt16(c.value);
        StdoutCapture out;
        const uint16_t answer = c.command == kSetCmdRel ? f.map.setRel(&set) : f.map.setAbs(&set);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(f.pair(c.sublevel), c.after);
        // Only the read-only refusal speaks. A set that finds no parameter is silent and sends no
        // notice.
        EXPECT_EQ(out.text(), c.answer == 2 ? "tried to setAbs to non writable parameter\n" : "");
        if (c.flag < 0) {
            EXPECT_TRUE(f.master.messages.empty());
            continue;
        }
        // One notice even when the set changes both halves of the pair, as when aux 36 goes from
        // {33, 0} to {15, 1}.
        ASSERT_EQ(f.master.messages.size(), 1u);
        const CFrameMsg& notice = f.master.messages[0];
        EXPECT_EQ(notice.mOpType, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(notice.mCustomAction, 0);
        EXPECT_EQ(notice.mTargetDID, CDeviceID(kDIDMasterEMemLevel, 1, 0));
        EXPECT_EQ(notice.mCPID, 4);
        EXPECT_EQ(notice.mDataType, kMsgDataByte);
        EXPECT_EQ(notice.mArg[0], 1u);
        EXPECT_EQ(notice.mArg[1], uint32_t(c.flag));
        first = false;
    }
    EXPECT_FALSE(first);

    // A plain identifier finds the same parameter; the first one since
    // start says so, once for both suites.
    LooseMap other;
    const auto plainSet = [](LooseMap& m, int16_t value) {
        CPISetData set(kPIDEMemLevel, kAux35.getIDValue(), kSetCmdAbs, true);
        set.setInt16(value);
        StdoutCapture out;
        EXPECT_EQ(m.map.setAbs(&set), 0);
        return out.text();
    };
    EXPECT_EQ(plainSet(f, 3), "CEMemSublevelToLevelMap::getCPIParam saw DID " +
                                  (std::ostringstream() << kAux35).str() + "\n");
    EXPECT_EQ(plainSet(other, 4), "");
    // The two maps share the said-once flag but not their values: each keeps the level set on it,
    // and both are assigned.
    EXPECT_EQ(f.pair(kAux35), std::make_pair(3, 1));
    EXPECT_EQ(other.pair(kAux35), std::make_pair(4, 1));
}

// ---- stored element ----

std::string text(pugi::xml_node node) {
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the element can be compared as one string.
    node.print(out, "", pugi::format_raw);
    return out.str();
}

TEST(EMemLevelGroups, TheElementHoldsWhatDiffersAndLoadsAsStored) {
    LooseMap f;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    // The document is a single shared instance, so the test starts a new one here and closes it at
    // the end.
    doc.newDocument("Suite");
    CNVXmlNodeRef root = doc.getRoot();
    xmlBeginObject(root, f.map);
    pugi::xml_node fresh = root.node().child("EmemLevelGroups");
    // A map still at its starting values writes no parameters, only the bare element. Writing also
    // notifies the master, with action 10; reading uses 11.
    EXPECT_EQ(text(fresh), "<EmemLevelGroups ID=\"1\" nType=\"obj\"/>");
    ASSERT_EQ(f.master.messages.size(), 1u);
    EXPECT_EQ(f.master.messages[0].mCustomAction, 10);
    EXPECT_EQ(f.master.messages[0].mCPID, 4);
    // child() returns the first element of that name, so leaving this one in place would hide the
    // second writing from the lookup below.
    root.node().remove_child(fresh);

    f.set(kPIDEMemLevel, wrapped(kAux36), 15);
    // One set, two stored values: state 2 also takes M/E 1's level from 14 to 32, so both differ
    // from their starting values. The element lists M/E 1 before aux 36, in the map's order and
    // not in the order of the sets.
    f.set(kPIDSublevelAssociationState, wrapped(kME1), 2);
    f.set(kPIDEMemLevel, wrapped(kME1Part1), 7);  // partitions are not stored
    xmlBeginObject(root, f.map);
    const std::string changed = text(root.node().child("EmemLevelGroups"));
    EXPECT_EQ(changed,
              "<EmemLevelGroups ID=\"1\" nType=\"obj\">"
              "<param name=\"EMemLevel_ME_1\" datatype=\"State\">32</param>"
              "<param name=\"SublevelAssociationState_ME_1\" datatype=\"State\">2</param>"
              "<param name=\"EMemLevel_Aux_36\" datatype=\"State\">15</param>"
              "<param name=\"SublevelAssociationState_Aux_36\" datatype=\"State\">1</param>"
              "</EmemLevelGroups>");

    // A file pairing no level with assigned, and a partition element that
    // is not read.
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string("<EmemLevelGroups ID=\"1\" nType=\"obj\">"
                                 "<param name=\"SublevelAssociationState_Aux_36\" datatype=\"State\">1</param>"
                                 "<param name=\"EMemLevel_ME_1_Part_1\" datatype=\"State\">9</param>"
                                 "<param name=\"EMemLevel_Bkgd_2\" datatype=\"State\">35</param>"
                                 "</EmemLevelGroups>"));
    f.master.messages.clear();
    f.map.readXml(CNVXmlNodeRef(file.first_child()));
    // Loading does not couple the pair. The file gives only the state, so the level returns from
    // 15 to its starting 33 and the stored 1 stays beside it, where a level set to 33 would have
    // made the state 0.
    EXPECT_EQ(f.pair(kAux36), std::make_pair(33, 1));
    // Absence from the file means the starting value: M/E 1 held {32, 2} until this read.
    EXPECT_EQ(f.pair(kME1), std::make_pair(14, 1));
    // The 7 set earlier survives: the read neither takes the file's 9 nor puts the partition back
    // to its starting 0.
    EXPECT_EQ(f.pair(kME1Part1), std::make_pair(7, 3));
    // The range 0 to 33 has 34 values, so 35 becomes 35 - 34 = 1.
    EXPECT_EQ(f.pair(did(kDIDBkgdGen, 0x11)), std::make_pair(1, 1));  // wrapped
    // The whole load sends two notices in this order, with a single action 0 at the end however
    // many values were read.
    ASSERT_EQ(f.master.messages.size(), 2u);
    EXPECT_EQ(f.master.messages[0].mCustomAction, 11);
    EXPECT_EQ(f.master.messages[1].mCustomAction, 0);
    EXPECT_EQ(f.master.messages[1].mArg[1], 0u);
    doc.close();
}

// ---- the running tree ----

constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;

class LevelGroupsInTheTree : public ::testing::Test {
protected:
    LevelGroupsInTheTree() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        CSuiteDefinition* node = mRoot->getSystemConfig()->getSuiteDefinition(1);
        // The parameter takes the address with its bytes reversed, 0x0100000A for 0x0A000001,
        // while getCPID below is given the unreversed number.
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = mRoot->getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        // Puts the second panel in the second suite; suite numbers count from zero, as in
        // getSuiteProfile(1).
        node->getSuiteNumberParam().set(1);
        mRoot->getSysDirectory()->setMultiSuites(true);
        uint32_t suite = 9;
        mPanel1 = int16_t(mRoot->getCPID(kPanel1Address, suite, "panel 1"));
        mPanel2 = int16_t(mRoot->getCPID(kPanel2Address, suite, "panel 2"));
        mRoot->startSystem();
    }
    ~LevelGroupsInTheTree() override {
        // Declared before the reset so that the tree's teardown text is captured as well.
        StdoutCapture teardown;
        mRoot.reset();
    }
    // The set as a panel's bytes, handed to the panel's hub.
    uint32_t panelSet(int16_t cpid, int suite, CPISetData& set) {
        uint8_t bytes[256];
        // The set goes through its byte form and back, so the hub handles a received object and
        // not the caller's own, and streamIn must use exactly the bytes written. The control point
        // is then filled in on the received copy to name the sending panel.
        const uint32_t length = set.streamOut(bytes, sizeof bytes);
        CPISetData received;
        EXPECT_EQ(received.streamIn(bytes, length), length);
        received.mControlPoint = uint16_t(cpid);
        StdoutCapture out;
        const uint32_t result = mRoot->getSuiteComm(suite)->handleCplMessage(&received, false);
        // Kept so that a failing expectation can print what the hub said.
        mText = out.text();
        return result;
    }

    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel1 = -1;
    int16_t mPanel2 = -1;
    std::string mText;
};

TEST_F(LevelGroupsInTheTree, SublevelsLearnTheirLevelAndFollowAPanelsChange) {
    // A by-map sublevel finds its suite's level through the groups.
    CFrFeaturePartition& partition = *mRoot->getME(0)->getPartition(0);
    // Partition 1 starts in group 0 and partition 2 in group 25, so each lookup must give that
    // very level object of suite 0's master.
    EXPECT_EQ(partition.getLevelLookup().findLevel(), mRoot->getMasterEMem(0)->levelAt(0));
    EXPECT_EQ(mRoot->getME(0)->getPartition(1)->getLevelLookup().findLevel(),
              mRoot->getMasterEMem(0)->levelAt(25));

    auto* aux36 = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 1));
    ASSERT_NE(aux36, nullptr);
    CEMemSublevel& sublevel = aux36->getAuxSublevel();
    // Aux 36 starts at 33, which names no level object, so the sublevel holds a null level and
    // state 0.
    EXPECT_EQ(sublevel.getLevel(), nullptr);
    EXPECT_EQ(sublevel.getAssignState(), 0);

    // Suite 2's panel names the aux sublevel by its plain identifier.
    CPISetData set(kPIDEMemLevel, kAux36.getIDValue(), kSetCmdAbs, true);
    set.setInt16(15);
    EXPECT_EQ(panelSet(mPanel2, 1, set), kIOCSuccess) << mText;
    CEMemSublevelToLevelMap& two = mRoot->getSuiteProfile(1)->getLevelGroups();
    CEMemSublevelToLevelMap& one = mRoot->getSuiteProfile(0)->getLevelGroups();
    EXPECT_EQ(two.getLevelGroup(kAux36), 15);
    EXPECT_EQ(two.getAssociationState(kAux36), 1);
    // Both suites have a group under this same identifier, so the change must stay with the suite
    // whose hub received it.
    EXPECT_EQ(one.getLevelGroup(kAux36), 33);
    EXPECT_EQ(one.getAssociationState(kAux36), 0);
    // Suite 2's master placed the sublevel again.
    EXPECT_EQ(sublevel.getLevel(), mRoot->getMasterEMem(1)->levelAt(15));
    EXPECT_EQ(sublevel.getAssignState(), 1);
    auto* aux36One = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux36One, nullptr);
    // The separation holds for the sublevel objects too: suite 0's aux 36 is a different object
    // and still has no level.
    EXPECT_EQ(aux36One->getAuxSublevel().getLevel(), nullptr);
}

}  // namespace

namespace {

// The master's registry keys sublevels by identifier, as the level groups
// do: the still-store bus's sublevel is found under its own, and its
// sub-buses' identifiers name no sublevel.
TEST_F(LevelGroupsInTheTree, TheStillStoreBusSublevelIsNotFoundAsItsCutBus) {
    for (int pair = 0; pair < 3; ++pair) {
        SCOPED_TRACE(pair);
        ASSERT_NE(mRoot->getChannelPair(pair), nullptr);
        CFrFeatureAuxVVKBus& bus = *mRoot->getChannelPair(pair)->getStillStoreBus();
        CEMemSublevel& sublevel = bus.getAuxSublevel();
        // Its pair passes no start-up notice on yet: the sublevel's own.
        CFrameMsg ready;
        // The ready notice registers the sublevel with the master's registry, which the searches
        // below depend on.
        ready.mOpType = kIOCOpTypeIOCReadySet;
        EXPECT_EQ(sublevel.processMsg(ready), kIOCSuccess);
        EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(sublevel.getDID().getIDValue()), &sublevel);
        // Each sub-bus has an identifier of its own, and a search by it must give null rather than
        // the sublevel of the bus that contains it.
        for (const CFrFeatureBase* sub : {&bus.getCutBus(), &bus.getFillBus(), &bus.getVideo2Bus()})
            EXPECT_EQ(CFrFeatureMasterEMem::findRegisteredSublevel(sub->getDID().getIDValue()), nullptr)
                << sub->getDID();
    }
}

}  // namespace
