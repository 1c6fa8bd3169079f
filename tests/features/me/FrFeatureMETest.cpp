/*
 * GoogleTest cases for CFrFeatureME and the parts it owns: keyers, backgrounds, complex wipes,
 * partitions and a sublevel. Messages go in by frame tier or by device identifier, and the checks
 * look at the result code, the printed text and the state left in the parts. SpyME and
 * heldElsewhere record whether sets and events ran with the M/E's mutex held. Trace and deliverer
 * hooks, which are global to the process, are used to check the order in which parts are told and
 * must be cleared before the objects they point to go away. Most cases use an M/E on its own; the
 * InTheTree cases build a CSysResourceMgr and reach the M/E through it.
 */
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeaturePartition.h"
#include "features/me/MEMode.h"
#include "features/me/PGMOutput.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureTransition.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/transform/ConnectCode.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "stillstore/FileOpsManager.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts matches that do not overlap: "aa" in "aaaa" is found at 0 and at 2, giving 2. The part
// must not be empty, because its length is what moves the search forward.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Builds the message layout that the keyer float operation expects: the PID in argument 0 and the
// bits of the float in argument 1.
CFrameMsg keyerFloatMsg(uint16_t pid, float value)
{
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeKeyerFloat;
    msg.mArg[0] = pid;
    // The bits are copied, not converted: an assignment would turn 1.5f into the integer 1, while
    // the copy keeps 0x3FC00000 for the receiver to read back as a float.
    std::memcpy(&msg.mArg[1], &value, sizeof value);
    return msg;
}

// The keyer float operation reaches the keyer transforms of all six keyers
// for the eight production-crop PIDs, and nothing else.
TEST(FrFeatureMEKeyerFloat, ProductionCropsReachEveryKeyerTransform)
{
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    // The rows take the first and last PID of both crop ranges. Indices 0 to 3 are the plain left,
    // right, top and bottom limits, and 4 to 7 are the same four for 16by9, so an error at either
    // end of a range shows up here.
    const struct {
        uint16_t pid;
        int index;
        float value;
    } rows[] = {
        {kPIDTEProductionCropLeftPos, 0, 1.5f},   {kPIDTEProductionCropBottomPos, 3, -2.0f},
        {kPIDTEProductionCropLeftPos16by9, 4, -12.0f}, {kPIDTEProductionCropBottomPos16by9, 7, 7.25f},
    };
    for (const auto& row : rows) {
        CFrameMsg msg = keyerFloatMsg(row.pid, row.value);
        // A fresh capture for each row, started before the delivery, ties any printed line to the
        // PID that caused it.
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(msg), uint32_t(kIOCSuccess)) << row.pid;
        EXPECT_EQ(out.text(), "") << row.pid;
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
            EXPECT_EQ(me.getKeyer(k)->getTEChannel().getProductionCrop(row.index), row.value) << row.pid << " " << k;
    }
}

// PIDs between and beside the two crop ranges are reported by every keyer
// and change no crop; a record of another type stops at the M/E.
TEST(FrFeatureMEKeyerFloat, OtherPIDsAndTypesAreReported)
{
    // A different device identifier from the test above, with an empty frame identifier: the
    // messages here carry no target tier, so they are for the M/E itself.
    CFrFeatureME me(CDeviceID(0x02000002u), CFrameID());
    // These four PIDs lie one step outside the ends of the two ranges, where a wrong comparison in
    // the range check would let a value through.
    for (uint16_t pid : {uint16_t(kPIDTEProductionCropBottomPos + 1), uint16_t(kPIDTEProductionCropLeftPos16by9 - 1),
                         uint16_t(kPIDTEProductionCropLeftPos - 1), uint16_t(kPIDTEProductionCropBottomPos16by9 + 1)}) {
        CFrameMsg msg = keyerFloatMsg(pid, 9.0f);
        testsupport::StdoutCapture out;
        // The M/E answers success even though its keyers reject the PID; the rejection is visible
        // in the printed text alone.
        EXPECT_EQ(me.processMsg(msg), uint32_t(kIOCSuccess));
        const std::string text = out.text();
        // Six lines, one from each keyer, show that the operation was passed to them all. The
        // count of line ends below shows that nothing else was printed.
        EXPECT_EQ(countOf(text, "CFrFeatureKeyer::doOp - kSetKeyerFloatPID called with unknown PID\n"), 6u) << pid;
        EXPECT_EQ(countOf(text, "\n"), 6u) << text;
    }

    CConnectCodeRecord record;  // type 0 after construction
    // The PID is a valid one, so the operation type is the one thing that can make the M/E turn
    // the record away.
    record.mPID = kPIDTEProductionCropLeftPos;
    record.mValue = 3.0f;
    testsupport::StdoutCapture out;
    me.doOp(record);
    EXPECT_EQ(out.text(), "CFrFeatureME::doOp called with unknown operation type\n");

    // A keyer ignores other types silently.
    record.mOpType = 3;
    // The first capture has already been compared, so this nested one sees just what the keyer
    // prints when it is called directly.
    testsupport::StdoutCapture keyerOut;
    me.getKeyer(0)->doOp(record);
    EXPECT_EQ(keyerOut.text(), "");

    // The screen limits keep their defaults (left, right, top, bottom).
    const float defaults[] = {-4.0f, 4.0f, 3.0f, -3.0f, -16.0f, 16.0f, 9.0f, -9.0f};
    // Compares 6 keyers with 8 limits each, 48 values, so a rejected record that still wrote to
    // some keyer would be noticed.
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
        for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumProductionCrops; ++i)
            EXPECT_EQ(me.getKeyer(k)->getTEChannel().getProductionCrop(i), defaults[i]) << k << " " << i;
}

// The two identifiers differ in their low digits; 0x0A is what the construction test reads back as
// M/E number 10.
constexpr uint32_t kME1 = 0x02000000u, kEDPM = 0x0200000Au;

// Whether another thread holds the mutex now.
bool heldElsewhere(CSyncObject& object)
{
    // The probe needs a thread of its own. The spy handlers call this on the thread that delivers
    // the message, and a mutex that lets its owner in again would look free if that same thread
    // tried it.
    bool got = false;
    std::thread probe([&] {
        // A zero timeout makes this a try: the probe returns at once when the mutex is taken, so
        // the join below cannot hang on a lock the caller holds.
        got = object.wait(0);
        // A probe that did get the mutex gives it back from the same thread, so asking the
        // question leaves the lock as it was.
        if (got) object.unlock();
    });
    // The join must come before the result is read: the probe writes to a local variable of this
    // function, and the join also makes that write visible here.
    probe.join();
    return !got;
}

// An M/E at tier 1 of the root (as M/E 1 is built) whose panel-set and
// event handlers record whether the M/E's mutex was held while they ran.
class SpyME : public CFrFeatureME {
public:
    explicit SpyME(uint32_t did = kME1) : CFrFeatureME(CDeviceID(did), rootTier(1)) {}
    // Makes a frame identifier one level below an empty one. Tier 1 is where M/E 1 sits under the
    // root.
    static CFrameID rootTier(uint16_t tier)
    {
        return CFrameID(CFrameID(), tier);
    }
    uint32_t setParamValue(CFrameMsg& msg) override
    {
        // Sampled before the base class runs, so it shows the lock taken by the caller of this
        // handler and not one the base method might take itself.
        setUnderLock = heldElsewhere(getMutex());
        return CFrFeatureME::setParamValue(msg);
    }
    void enjoyEvent(CpiEventData* eventData) override
    {
        eventUnderLock = heldElsewhere(getMutex());
        // Counted as well, so a test can tell an event that did not arrive from one that arrived
        // without the lock.
        ++events;
        CFrFeatureME::enjoyEvent(eventData);
    }
    // Opens the protected parameter registry to the tests, which look up parameters and event
    // objects in it directly.
    ObjMap& registry() { return mObjMap; }
    bool setUnderLock = false;
    bool eventUnderLock = false;
    int events = 0;
};

// Addresses a message to a tier below the M/E: tier 0 is the M/E itself, 1 to 17 are its parts.
// For the M/E at root tier 1, tier 18 gives the frame identifier printed as 1:1:18:0:0:0:0 in the
// routing test. The device identifier keeps its default.
CFrameMsg messageAt(const CFrFeatureME& me, uint32_t opType, uint16_t tier)
{
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = CFrameID(me.getFrameID(), tier);
    return msg;
}

TEST(FrFeatureMEConstruction, ParametersPartsAndIdentity)
{
    // Covers both constructors, which must print nothing: a part that reported a problem while
    // being built would fail the check below.
    testsupport::StdoutCapture out;
    CFrFeatureME me(CDeviceID(kME1), SpyME::rootTier(1));
    // A second M/E of another kind, alive at the same time, shows that names and sublevel numbers
    // come from the identifier and are not shared.
    CFrFeatureME dpm(CDeviceID(kEDPM), SpyME::rootTier(96));
    EXPECT_EQ(out.text(), "");

    EXPECT_EQ(me.getModeParam().get(), 0);
    EXPECT_EQ(me.getModeParam().getMax(), 4);
    EXPECT_EQ(me.getAvatarParam().get(), 0);
    EXPECT_EQ(me.getAvatarParam().getMax(), 2);
    EXPECT_TRUE(me.getAvatarParam().isReadOnly());
    EXPECT_EQ(me.getSecondPreview().get(), 2);
    EXPECT_EQ(me.getSecondPreview().getMin(), 1);
    EXPECT_EQ(me.getSecondPreview().getMax(), 3);
    ASSERT_NE(me.getCurrentMode(), nullptr);
    EXPECT_STREQ(me.getCurrentMode()->getName(), "NORMAL_MODE");
    const char* names[] = {"NORMAL_MODE", "PROG_CLEAN_FEED_MODE", "MIX_MINUS_MODE", "SPLIT_MODE"};
    for (int m = 0; m < 4; ++m) EXPECT_STREQ(me.getModeObject(m)->getName(), names[m]);
    EXPECT_EQ(me.getPreviewSource().mSource, 229);
    EXPECT_EQ(me.getCopySourceType(), 0u);
    EXPECT_EQ(me.getLastMode(), 0);
    EXPECT_EQ(me.getFieldStepIndex(), 0);
    EXPECT_EQ(me.getRecallHold().load(), 0);
    // Holds until a suite assignment or a ready notice gives the M/E a suite.
    EXPECT_TRUE(me.isUnassigned());
    EXPECT_EQ(me.getPartition(1)->getME(), &me);
    EXPECT_EQ(me.getComplexWipe(0)->getME(), &me);
    EXPECT_EQ(me.getBusPair(0)->getME(), &me);
    EXPECT_EQ(me.getRegName(), "MixEffects");
    EXPECT_EQ(me.getSecondText(), "2000000");
    // The mutex name ends in the device identifier in lower-case hex without leading zeros,
    // 0x0200000A giving "200000a", so two M/Es have different lock names.
    EXPECT_STREQ(me.getMutex().getName(), "MEMutex2000000");
    EXPECT_STREQ(dpm.getMutex().getName(), "MEMutex200000a");

    EXPECT_EQ(me.getSublevelBase(), 128);
    EXPECT_EQ(me.getLevelKind(), 0);
    EXPECT_EQ(dpm.getSublevelBase(), 208);
    EXPECT_EQ(dpm.getLevelKind(), 2);
    EXPECT_EQ(dpm.getMENumber(), 10u);

    // Parts by tier, with their identifiers.
    for (int k = 0; k < 6; ++k) {
        // Tiers count from 1 and part numbers from 0, so keyer index 2 answers at tier 3. Messages
        // are routed by these numbers: keyers 1 to 6, backgrounds 7 to 10, complex wipes 11 to 14,
        // the sublevel 15 and the partitions 16 and 17.
        EXPECT_EQ(me.getChildByTier(uint32_t(1 + k)), me.getKeyer(k));
        EXPECT_EQ(me.getKeyer(k)->getFrameID().mTier[2], 1 + k);
    }
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(me.getChildByTier(uint32_t(7 + b)), me.getBkgd(b));
        EXPECT_EQ(me.getBkgd(b)->getDID().getIDValue(), CDeviceID::makeBkgdID(CDeviceID(kME1), b).getIDValue());
    }
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(me.getChildByTier(uint32_t(11 + w)), me.getComplexWipe(w));
        // The generator and its wipe are separate objects for one number; the generator carries
        // the frame tier and must point back to the wipe of the same index.
        EXPECT_EQ(me.getComplexWipeGen(w)->getWipe(), me.getComplexWipe(w));
        EXPECT_EQ(me.getComplexWipeGen(w)->getFrameID().mTier[2], 11 + w);
    }
    // The cast gives the address of the mailbox base, which is the one the child table can hold;
    // in a class with several bases it may differ from the address of the object.
    EXPECT_EQ(me.getChildByTier(15), static_cast<CIOCMailBox*>(&me.getMESublevel()));
    EXPECT_EQ(me.getMESublevel().getDID().getIDValue(), 0x02000010u);
    EXPECT_EQ(me.getChildByTier(16), me.getPartition(0));
    EXPECT_EQ(me.getChildByTier(17), me.getPartition(1));
    // Tier 0 means the M/E itself and 18 is one past the last partition, so neither has a child.
    EXPECT_EQ(me.getChildByTier(0), nullptr);
    EXPECT_EQ(me.getChildByTier(18), nullptr);
    // Pair AB holds A then B, pair U1U2 U1 then U2.
    EXPECT_EQ(me.getBusPair(0)->getFirst(), me.getBkgd(0));
    EXPECT_EQ(me.getBusPair(0)->getSecond(), me.getBkgd(1));
    EXPECT_EQ(me.getBusPair(1)->getFirst(), me.getBkgd(2));
    // The summaries read these 24 slots, so none may be empty.
    for (int i = 0; i < 24; ++i) EXPECT_NE(me.getPathMember(i), nullptr) << i;
    // The checks below pin the slot order at its turning points. The four backgrounds are not all
    // side by side: background 0 is in slot 12, but background 3 comes in slot 21, after the last
    // complex wipe and before the end of partition 1's slots.
    EXPECT_EQ(me.getPathMember(0), &me.getKeyer(0)->getPathGroup(0));
    EXPECT_EQ(me.getPathMember(12), &me.getBkgd(0)->getPathGroup());
    EXPECT_EQ(me.getPathMember(15), &me.getPartition(0)->getTransition().getTransWipe(0)->getPathGroup());
    EXPECT_EQ(me.getPathMember(16), &me.getPartition(0)->getTETransform().getPathGroup(1));
    EXPECT_EQ(me.getPathMember(20), &me.getComplexWipe(3)->getPathGroup());
    EXPECT_EQ(me.getPathMember(21), &me.getBkgd(3)->getPathGroup());
    EXPECT_EQ(me.getPathMember(23), &me.getPartition(1)->getTETransform().getPathGroup(1));
}

TEST(FrFeatureMEConstruction, AccessorsAndRegistrations)
{
    SpyME me;
    // Only the low 16 bits select the partition; others are reported.
    EXPECT_EQ(me.getPartition(65537), me.getPartition(1));
    {
        testsupport::StdoutCapture out;
        // An illegal number is reported and answered with partition 0, so the caller still gets an
        // object and not null.
        EXPECT_EQ(me.getPartition(2), me.getPartition(0));
        EXPECT_EQ(out.text(), "ERROR: CFrFeatureME::getPartition called with illegal partition 2\n");
    }
    EXPECT_EQ(me.getTransition(1), &me.getPartition(1)->getTransition());
    // Key 3 is set and then cleared on partition 1, which leaves the bit of key 0, the value 1.
    // Partition 0's mask must stay 0.
    me.setTransitionKey(3, 1);
    me.setTransitionKey(0, 1);
    me.clearTransitionKey(3, 1);
    EXPECT_EQ(me.getMainRamp(1)->getKeyMask(), 1u);
    EXPECT_EQ(me.getMainRamp(0)->getKeyMask(), 0u);
    // The hold is set on partition 0's main ramp and read back through the M/E, which shows that
    // getRulesHold goes by partition.
    me.getPartition(0)->getMainRamp().getRulesHoldParam().set(true);
    EXPECT_TRUE(me.getRulesHold(0));
    EXPECT_FALSE(me.getRulesHold(1));

    // Keyer parameters are found through the M/E; the M/E is the event
    // object of itself, its partitions and keyers.
    ObjMap& registry = me.registry();
    EXPECT_NE(registry.find(kPIDKeyerGain, CDeviceID::makeKeyerID(CDeviceID(kME1), 2).getIDValue(), 0), nullptr);
    EXPECT_EQ(registry.find(kPIDMEMode, kME1, 0), &me.getModeParam());
    EXPECT_EQ(registry.find(kPIDMEavatar, kME1, 0), &me.getAvatarParam());
    // The second preview has an accessor but no registry entry under its PID, unlike the mode and
    // avatar parameters above.
    EXPECT_EQ(registry.find(kPIDME2ndPreview, kME1, 0), nullptr);
    EXPECT_EQ(registry.findEventObj(kME1), &me);
    EXPECT_EQ(registry.findEventObj(CDeviceID::makePartitionID(CDeviceID(kME1), 1).getIDValue()), &me);
    EXPECT_EQ(registry.findEventObj(CDeviceID::makeKeyerID(CDeviceID(kME1), 5).getIDValue()), &me);

    // An event for keyer 3 is handed to the M/E.
    CFrameMsg msg = messageAt(me, kIOCOpTypeEvent, 0);
    // makeKeyerID counts from 0, so index 2 is the third keyer.
    CpiEventData event(999, CDeviceID::makeKeyerID(CDeviceID(kME1), 2));
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    // The class name is needed: SpyME declares an enjoyEvent that takes event data, and that hides
    // the overload taking a message.
    EXPECT_EQ(me.CFrFeatureContainer::enjoyEvent(msg), uint32_t(kIOCEventSuccess));
    // The spy's counter shows that the container's lookup ended in the M/E's own virtual handler.
    EXPECT_EQ(me.events, 1);
}

TEST(FrFeatureMERouting, TiersAndTypes)
{
    SpyME me;
    // Three kinds of operation are tried at the M/E itself, at a keyer, at a partition and one
    // tier past the end. At tier 18 a registration is refused silently, while the other two also
    // print the target. These messages carry no set data, which is why the set at tier 0 fails.
    const struct Row {
        uint16_t tier;
        uint32_t op;
        uint32_t result;
        const char* text;
    } rows[] = {
        {0, kIOCOpTypeRegister, kIOCSuccess, ""},
        {0, kIOCOpTypeSetParam, kIOCFail, "ERROR: Unexpected null data ptr in CFrFeatureME::processMsg\n"},
        {0, kIOCOpTypeOpActionCustom, kIOCFail, ""},
        {3, kIOCOpTypeRegister, kIOCRegisterSubMapOnly, ""},
        {3, kIOCOpTypeSetParam, kIOCOpTypeNotSupported,
         "ERROR: CFrFeatureKeyer::processMsg() called with un-supported optype.\n"},
        // A keyer's custom action without a copy stream is not its to answer.
        {3, kIOCOpTypeOpActionCustom, kIOCFail, ""},
        {17, kIOCOpTypeRegister, kIOCRegisterSubMapOnly, ""},
        {17, kIOCOpTypeSetParam, kIOCOpTypeNotSupported,
         "ERROR: CFrFeaturePartition::processMsg() called with un-supported optype.\n"},
        {17, kIOCOpTypeOpActionCustom, kIOCOpTypeNotSupported,
         "ERROR: CFrFeaturePartition::processMsg() called with un-supported optype.\n"},
        {18, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, ""},
        {18, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCFrFeatureME::deliver()\n"
         "DID = kDID?ffffffff, PID = 0, FID=1:1:18:0:0:0:0:\n"},
        {18, kIOCOpTypeOpActionCustom, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCFrFeatureME::deliver()\n"
         "DID = kDID?ffffffff, PID = 0, FID=1:1:18:0:0:0:0:\n"},
    };
    // One M/E serves all rows, so what the registrations leave behind is still there for the
    // lookups after the loop.
    for (const Row& row : rows) {
        CFrameMsg msg = messageAt(me, row.op, row.tier);
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(msg), row.result) << row.tier << "/" << row.op;
        EXPECT_EQ(out.text(), row.text) << row.tier << "/" << row.op;
    }

    // The registrations through tiers 3 and 17 were recorded: a message
    // addressed only by the keyer's identifier reaches it.
    const CDeviceID keyer3 = me.getKeyer(2)->getDID();
    CFrameID fid;
    ASSERT_TRUE(me.findFrameID(keyer3.getIDValue(), fid));
    EXPECT_EQ(fid.mTier[2], 3);
    EXPECT_TRUE(me.findFrameID(me.getPartition(1)->getDID().getIDValue(), fid));
    // An operation that the keyer does not know, addressed to tier 0. The keyer's own error line
    // is then the proof that the identifier, not the tier, decided where it went.
    CFrameMsg byDID = messageAt(me, kIOCOpTypeRegister + 100, 0);
    byDID.mTargetDID = keyer3;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(byDID), uint32_t(kIOCOpTypeNotSupported));
        EXPECT_EQ(out.text(), "ERROR: CFrFeatureKeyer::processMsg() called with un-supported optype.\n");
    }
    // The delivery filled in the tier in the message itself, from 0 to the keyer's 3; a caller
    // that reuses the message has to expect this.
    EXPECT_EQ(byDID.mTargetFID.mTier[2], 3);
    // An identifier never registered.
    CFrameMsg unknown = messageAt(me, kIOCOpTypeRegister + 100, 0);
    // Keyer index 4 was not registered by any row. The result code is the same as above, so the
    // empty output is what shows that no keyer was reached.
    unknown.mTargetDID = me.getKeyer(4)->getDID();
    testsupport::StdoutCapture out;
    EXPECT_EQ(me.deliver(unknown), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "");
}

TEST(FrFeatureMELock, SetsAndEventsRunUnderTheMutex)
{
    SpyME me;
    // A set of keyer 2's gain through the M/E.
    CPISetData set(kPIDKeyerGain, me.getKeyer(1)->getDID().getIDValue(), kSetCmdAbs, false);
    set.setFloat(0.5f);
    CFrameMsg msg = messageAt(me, kIOCOpTypeSetParam, 0);
    // The frame identifier names the M/E and the device identifier names the keyer. The keyer's
    // parameter is in the M/E's registry, so the M/E applies the set itself, under its own lock.
    msg.mTargetDID = me.getKeyer(1)->getDID();
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    EXPECT_EQ(me.deliver(msg), uint32_t(kIOCSuccess));
    EXPECT_TRUE(me.setUnderLock);
    // The lock must be free again after a successful delivery, or the next set or event would
    // block.
    EXPECT_FALSE(heldElsewhere(me.getMutex()));

    CpiEventData event(67, CDeviceID(kME1));
    CFrameMsg ev = messageAt(me, kIOCOpTypeEvent, 0);
    ev.mTargetDID = CDeviceID(kME1);
    ev.mDataType = kMsgDataEventData;
    ev.mEventData = &event;
    EXPECT_EQ(me.deliver(ev), uint32_t(kIOCEventSuccess));
    EXPECT_TRUE(me.eventUnderLock);
    // The M/E hands event 67 on to its current mode object, which keeps the number of the last
    // one.
    EXPECT_EQ(me.getCurrentMode()->getLastEvent(), 67);
    EXPECT_FALSE(heldElsewhere(me.getMutex()));
    // The hub's panel events come as type 7.
    me.eventUnderLock = false;
    // The same message and event are sent again under the other type, so the mode object has
    // counted two events in the end.
    ev.mOpType = kIOCOpTypeGetEventObject;
    EXPECT_EQ(me.deliver(ev), uint32_t(kIOCEventSuccess));
    EXPECT_TRUE(me.eventUnderLock);
    EXPECT_EQ(me.getCurrentMode()->getEventCount(), 2u);
    // Without event data: 0.
    ev.mEventData = nullptr;
    EXPECT_EQ(me.deliver(ev), uint32_t(kIOCFail));

    // A set without its data is refused before the registry is asked and
    // leaves the mutex free.
    me.setUnderLock = false;
    CFrameMsg empty = messageAt(me, kIOCOpTypeSetParam, 0);
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(empty), uint32_t(kIOCFail));
        EXPECT_EQ(out.text(), "ERROR: Unexpected null data ptr in CFrFeatureME::processMsg\n");
    }
    // The spy was not entered, so the refusal came before setParamValue was called.
    EXPECT_FALSE(me.setUnderLock);
    EXPECT_FALSE(heldElsewhere(me.getMutex()));
}

TEST(FrFeatureMELock, ASetAndAnEventWaitForTheFieldsHold)
{
    SpyME me;
    CPISetData set(kPIDMEMode, kME1, kSetCmdAbs, false);
    set.setUInt16(2);
    CFrameMsg msg = messageAt(me, kIOCOpTypeSetParam, 0);
    msg.mTargetDID = CDeviceID(kME1);
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    // Written by the worker and read here while it runs, hence atomic.
    std::atomic<bool> done{false};
    // The lock has to be taken before the thread starts; otherwise the set could finish before the
    // checks below.
    ASSERT_TRUE(me.getMutex().wait(INFINITE));
    // The thread uses the message, its set data and the flag by reference, so the join below must
    // come before any of them is destroyed.
    std::thread panel([&] {
        me.deliver(msg);
        done = true;
    });
    // Held here: the set cannot have applied its value.
    EXPECT_EQ(me.getModeParam().get(), 0);
    // These checks are valid whether or not the worker has reached the mutex yet, so no delay is
    // needed before them.
    EXPECT_FALSE(done.load());
    // Unlock before the join: the worker needs the mutex to finish, and joining while still
    // holding it would hang.
    me.getMutex().unlock();
    panel.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(me.getModeParam().get(), 2);

    // So does a panel event.
    CpiEventData event(68, CDeviceID(kME1));
    CFrameMsg ev = messageAt(me, kIOCOpTypeGetEventObject, 0);
    ev.mTargetDID = CDeviceID(kME1);
    ev.mDataType = kMsgDataEventData;
    ev.mEventData = &event;
    // Cleared while no worker runs, since the flag is still true from the first half.
    done = false;
    ASSERT_TRUE(me.getMutex().wait(INFINITE));
    std::thread button([&] {
        me.deliver(ev);
        done = true;
    });
    // The mode object counts the events it gets, so 0 here means the handler has not run. After
    // the unlock the event number 68 shows that it did.
    EXPECT_EQ(me.getCurrentMode()->getEventCount(), 0u);
    EXPECT_FALSE(done.load());
    me.getMutex().unlock();
    button.join();
    EXPECT_EQ(me.getCurrentMode()->getLastEvent(), 68);
}

// Path settings of parts that do not exist change nothing.
TEST(FrFeatureMEPaths, IllegalFieldsAreReportedAndIgnored)
{
    SpyME me;
    // In these identifiers the second field is the number of the part, and each row puts it past
    // the last one: keyer 9 of 6, wipe 7 of 4, partition 2 of 2. The last kind has a fourth field
    // because a transition wipe is named by partition and wipe.
    const struct {
        uint32_t did;
        const char* text;
    } rows[] = {
        {CDeviceID::encode(kDIDMEKeyerPath, std::array<uint32_t, 3>{0, 9, 1}.data(), 3),
         "ERROR: CFrFeatureME path change for illegal keyer 9\n"},
        {CDeviceID::encode(kDIDMEWipeGenPath, std::array<uint32_t, 3>{0, 7, 0}.data(), 3),
         "ERROR: CFrFeatureME path change for illegal wipe 7\n"},
        {CDeviceID::encode(kDIDMEPartitionTEPath, std::array<uint32_t, 3>{0, 2, 0}.data(), 3),
         "Illegal partition ID '2' for kDIDMEPartitionTEPath!\n"},
        {CDeviceID::encode(kDIDMEPartitionTransWipePath, std::array<uint32_t, 4>{0, 2, 0, 0}.data(), 4),
         "ERROR: CFrFeatureME path change for illegal partition 2 wipe 0\n"},
    };
    for (const auto& row : rows) {
        // All ones is also what a message carries by default as its device identifier (printed as
        // kDID?ffffffff above), so such a row would not name a path.
        ASSERT_NE(row.did, 0xFFFFFFFFu);
        // Type and hold changes take the same checks, so both must print the same line and give
        // the same result.
        for (uint16_t pid : {uint16_t(kPIDPathType), uint16_t(kPIDPathHoldOn)}) {
            CPISetData set(pid, row.did, kSetCmdAbs, false);
            set.setUInt16(1);
            CFrameMsg msg = messageAt(me, kIOCOpTypeSetParam, 0);
            msg.mTargetDID = CDeviceID(row.did);
            msg.mDataType = kMsgDataSetData;
            msg.mSetData = &set;
            testsupport::StdoutCapture out;
            EXPECT_EQ(me.deliver(msg), uint32_t(kIOCParamPIDNotInFeature));
            EXPECT_EQ(out.text(), row.text);
        }
    }
    // Rejected changes must not cause the M/E to work out its path summaries again.
    EXPECT_EQ(me.getPathTypeSummaryCount(), 0u);
    EXPECT_EQ(me.getPathHoldSummaryCount(), 0u);
}

TEST(FrFeatureMEPaths, RoutedToTheOwningPart)
{
    SpyME me;
    const CDeviceID own(kME1);
    // Builds a path identifier from its three fields and hands it straight to the router, without
    // a message; the flag tells a hold change from a type change.
    auto route = [&](eDIDType kind, std::array<uint32_t, 3> fields, bool hold) {
        me.routePathChange(CDeviceID(CDeviceID::encode(kind, fields.data(), 3)), hold);
    };
    route(kDIDMEWipeGenPath, {0, 2, 0}, false);
    EXPECT_EQ(me.getComplexWipe(2)->getPathChangeCount(), 1u);
    me.routePathChange(CDeviceID::makeVideoProcPathID(me.getBkgd(1)->getDID(), 0), true);
    EXPECT_EQ(me.getBkgd(1)->getPathChangeCount(), 1u);
    me.routePathChange(CDeviceID(CDeviceID::makeVideoProcPathID(me.getBkgd(1)->getDID(), 0).getIDValue() + 0x50),
                       true);  // path 12: no part
    me.routePathChange(CDeviceID(CDeviceID::makeVideoProcPathID(me.getBkgd(0)->getDID(), 0).getIDValue() - 0x70),
                       true);  // path 0: no part
    // Neither of the two identifiers without a part may count anywhere: background 1 keeps the one
    // change from its real path and background 0 has none.
    EXPECT_EQ(me.getBkgd(1)->getPathChangeCount(), 1u);
    EXPECT_EQ(me.getBkgd(0)->getPathChangeCount(), 0u);
    me.routePathChange(CDeviceID(CDeviceID::encode(kDIDMEPartitionTransWipePath,
                                                   std::array<uint32_t, 4>{0, 1, 1, 0}.data(), 4)),
                       false);
    // The fields 0, 1, 1, 0 name partition 1 and its wipe 1; the check of wipe 0 shows that the
    // wipe number is used and not just the partition.
    EXPECT_EQ(me.getPartition(1)->getTransition().getTransWipe(1)->getPathChangeCount(), 1u);
    EXPECT_EQ(me.getPartition(1)->getTransition().getTransWipe(0)->getPathChangeCount(), 0u);
}

TEST(FrFeatureMEPaths, SummaryOverTheTwentyFourMembers)
{
    SpyME me;
    // With 24 equal types the summary takes that type; a single different one turns it into the
    // mixed value.
    for (int i = 0; i < CFrFeatureME::kNumPathMembers; ++i) me.getPathMember(i)->getPathType()->set(1);
    me.summarizePathTypes();
    EXPECT_EQ(me.getPathGroup().getPathType()->get(), 1);
    // The last slot is changed because a loop that stopped one short would miss it.
    me.getPathMember(23)->getPathType()->set(2);
    me.summarizePathTypes();
    EXPECT_EQ(me.getPathGroup().getPathType()->get(), CFrFeatureME::kMixedPathTypes);

    for (int i = 0; i < CFrFeatureME::kNumPathMembers; ++i) me.getPathMember(i)->getPathHold()->set(true);
    me.summarizePathHolds();
    EXPECT_TRUE(me.getPathGroup().getPathHold()->get());
    // A hold summary works like a logical and: one member off among 24 is enough to turn it off.
    me.getPathMember(5)->getPathHold()->set(false);
    me.summarizePathHolds();
    EXPECT_FALSE(me.getPathGroup().getPathHold()->get());
}

TEST(FrFeatureMEMessages, EDPMRegisterCommand)
{
    SpyME me;
    SpyME dpm(kEDPM);
    // M/E 1 has another level kind than the E-DPM and refuses this operation, whatever register it
    // names.
    CFrameMsg msg = messageAt(me, 35, 0);
    msg.mArg[0] = 2000;
    EXPECT_EQ(me.deliver(msg), uint32_t(kIOCDeliverOpNotSupported));
    // Without a suite the group has no levels to clear: taken all the same.
    for (uint32_t reg : {2000u, 1023u, 17u}) {
        CFrameMsg cmd = messageAt(dpm, 35, 0);
        cmd.mArg[0] = reg;
        EXPECT_EQ(dpm.deliver(cmd), uint32_t(kIOCSuccess));
    }
}

TEST(FrFeatureMEMessages, CustomActions)
{
    SpyME me;
    // Builds a custom action marked as a request; an action that has an answer writes it back into
    // the same message.
    auto action = [&](int16_t code) {
        CFrameMsg msg = messageAt(me, kIOCOpTypeOpActionCustom, 0);
        msg.mTargetDID = CDeviceID(kME1);
        msg.mCustomAction = code;
        msg.mArgType = kMsgArgTypeRequest;
        return msg;
    };
    // Output in use: M/E 3's output is 109, which nothing shows. (A source
    // a background shows: FrFeatureBkgdInTheTree, where buses have suites.)
    CFrameMsg inUse = action(5);
    // M/E numbers count from 0 here, so 2 stands for M/E 3.
    inUse.mArg[0] = 2;
    EXPECT_EQ(me.deliver(inUse), uint32_t(kIOCSuccess));
    // The answer replaces the question: argument 0 goes from the M/E number 2 to 0 for "not in
    // use", and the argument type changes from request to bool.
    EXPECT_EQ(inUse.mArg[0], 0u);
    EXPECT_EQ(inUse.mArgType, kMsgArgTypeBool);

    // Copy/swap save: nothing without a marked stream; with one, a section
    // and the M/E as the result object.
    CFrameMsg save = action(1);
    EXPECT_EQ(me.deliver(save), uint32_t(kIOCFail));
    std::stringstream stream;
    save.mCustomData = &stream;
    // The stream pointer alone is not enough: the handler relies on the type mark to know what the
    // pointer refers to.
    EXPECT_EQ(me.deliver(save), uint32_t(kIOCFail)) << "unmarked";
    save.mCustomDataType = kMsgCustomTextStream;
    EXPECT_EQ(me.deliver(save), uint32_t(kIOCSuccess));
    // The inner cast matters. A void pointer keeps no type, so sender and receiver have to agree
    // that it holds the address of the CFrFeatureBase part.
    EXPECT_EQ(save.mReturnData, static_cast<void*>(static_cast<CFrFeatureBase*>(&me)));
    EXPECT_EQ(save.mReturnType, kMsgReturnFeature);
    EXPECT_NE(stream.str().find("MixEffects"), std::string::npos);
    CFrameMsg load = action(2);
    // Loads from the stream that the save above filled, so the save has to succeed first.
    load.mCustomData = &stream;
    load.mCustomDataType = kMsgCustomTextStream;
    EXPECT_EQ(me.deliver(load), uint32_t(kIOCSuccess));

    // Actions 6 to 15 for the M/E itself do nothing; 4 and 12 nothing.
    for (int16_t code : {4, 6, 12, 15, 40}) {
        CFrameMsg msg = action(code);
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(msg), uint32_t(kIOCFail)) << code;
        EXPECT_EQ(out.text(), "") << code;
    }
    // The register's level: no keyframe, no levels yet: partition 2's.
    CEMemLevel* level = reinterpret_cast<CEMemLevel*>(&me);
    // Both pointers start with a value other than null that is not followed, so finding null
    // afterwards proves that the handler wrote to them.
    CEMemLevel* second = level;
    CMERegisterLevelQuery query;
    query.mRegister = CEMemReg(5, 0);
    // The query carries the addresses of the caller's variables, and the answer comes back through
    // them; they must live until the delivery returns.
    query.mLevel = &level;
    query.mSecondLevel = &second;
    CFrameMsg levelMsg = action(3);
    levelMsg.mReturnData = &query;
    levelMsg.mReturnType = kMsgReturnFeature;
    // Starts at 1 so that the 0 checked below must have been written by the handler.
    levelMsg.mHandlerStatus = 1;
    EXPECT_EQ(me.deliver(levelMsg), uint32_t(kIOCSuccess));
    EXPECT_EQ(level, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(levelMsg.mHandlerStatus, 0);
}

TEST(FrFeatureMEMessages, AspectRatioAndIOCReadyReachTheParts)
{
    SpyME me;
    CFrameMsg aspect = messageAt(me, kIOCOpTypeAspectRatioChange, 0);
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(aspect), uint32_t(kIOCSuccess));
    }
    // Assigned to suite index 1: the suite goes to the M/E group; every
    // part is told (the keyers' own handling comes with their messages).
    CFrameMsg ready = messageAt(me, kIOCOpTypeIOCReadySet, 0);
    ready.mArg[1] = 1;
    ready.mArg[2] = 1;
    testsupport::StdoutCapture out;
    EXPECT_EQ(me.deliver(ready), uint32_t(kIOCSuccess));
    EXPECT_FALSE(me.isUnassigned());
    EXPECT_EQ(me.getSuite(), 1u);
    EXPECT_EQ(me.getMEGroup().getSuite(), 1);
    const std::string text = out.text();
    // These are the ends of the "Resend of msg" lines. The leading "to " is needed here:
    // "EMemLevel failed" on its own would also match the lines of the bus pairs and wipes.
    EXPECT_EQ(text.find("to EMemLevel failed"), std::string::npos);
    EXPECT_EQ(text.find("BkgdAB-EMemLevel failed"), std::string::npos);
    EXPECT_EQ(text.find("CWipe4-EMemLevel failed"), std::string::npos);
}

// Through the running program's tree: the resource manager routes to the
// M/E by its tier, the M/E to its keyers.
TEST(FrFeatureMEInTheTree, KeyerFloatAndSetsThroughTheRoot)
{
    // Declared before the root, so the temporary drive is destroyed after it.
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    // getME counts from 0, so this is the second M/E and the first one can serve as the untouched
    // neighbour.
    CFrFeatureME* me2 = root->getME(1);
    ASSERT_NE(me2, nullptr);
    CFrameMsg msg = keyerFloatMsg(kPIDTEProductionCropRightPos16by9, 4.5f);
    msg.mRouteLocal = 1;
    msg.mTargetFID = me2->getFrameID();
    msg.mTargetDID = me2->getDID();
    EXPECT_EQ(root->deliver(msg), uint32_t(kIOCSuccess));
    // Index 5 is the right limit of the 16by9 group, 4 + 1. M/E 1 must still have the default 16.0
    // there.
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
        EXPECT_EQ(me2->getKeyer(k)->getTEChannel().getProductionCrop(5), 4.5f) << k;
    EXPECT_EQ(root->getME(0)->getKeyer(0)->getTEChannel().getProductionCrop(5), 16.0f);

    CPISetData set(kPIDMEMode, me2->getDID().getIDValue(), kSetCmdAbs, false);
    set.setUInt16(3);
    CFrameMsg setMsg;
    setMsg.mOpType = kIOCOpTypeSetParam;
    setMsg.mRouteLocal = 1;
    setMsg.mTargetFID = me2->getFrameID();
    setMsg.mTargetDID = me2->getDID();
    setMsg.mDataType = kMsgDataSetData;
    setMsg.mSetData = &set;
    EXPECT_EQ(root->deliver(setMsg), uint32_t(kIOCSuccess));
    EXPECT_EQ(me2->getModeParam().get(), 3);

    // A keyer's parameter, addressed by the keyer's identifier alone: the
    // system directory takes the frame identifier of its control unit, the
    // M/E, which finds the parameter in its registry.
    CFrFeatureKeyer* keyer = me2->getKeyer(3);
    CPISetData gain(kPIDKeyerInvertOn, keyer->getDID().getIDValue(), kSetCmdAbs, false);
    gain.setBool(true);
    CFrameMsg byDID;
    byDID.mOpType = kIOCOpTypeSetParam;
    // No frame identifier is filled in; this flag asks the root to find one from the device
    // identifier.
    byDID.mResolveTarget = 1;
    byDID.mTargetDID = keyer->getDID();
    byDID.mDataType = kMsgDataSetData;
    byDID.mSetData = &gain;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(root->deliver(byDID), uint32_t(kIOCSuccess)) << out.text();
    }
    EXPECT_EQ(byDID.mTargetFID.mTier[1], me2->getFrameID().mTier[1]);
    // Tier 2 stays 0, which addresses the M/E itself. The keyer's own tier would have been 4, and
    // in the routing test a keyer does not accept sets at its tier.
    EXPECT_EQ(byDID.mTargetFID.mTier[2], 0);
    CParam* param = me2->getObjMap().getAppParamObject(kPIDKeyerInvertOn, keyer->getDID().getIDValue(), 0);
    ASSERT_NE(param, nullptr);
    // The registry returns the parameter as a plain CParam, so its value is read through a second
    // set-data object of the same PID.
    CPISetData read(kPIDKeyerInvertOn, keyer->getDID().getIDValue(), kSetCmdAbs, false);
    param->getValue(&read);
    EXPECT_TRUE(read.getBool());
}

// Suite assignment (17) and release (18) through the resource manager's
// facade: the same suite again assigns nothing anew but still updates the
// work-buffer mapping and tells the file operations.
TEST(FrFeatureMEInTheTree, SuiteAssignmentAndRelease)
{
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture out;
        root.reset(new CSysResourceMgr());
    }
    CFrFeatureME* me2 = root->getME(1);
    CFileOpsManager* fileOps = root->getFileOpsManager();
    ASSERT_NE(fileOps, nullptr);
    // The root's start may already have asked for reloads, so the later check counts from this
    // number.
    const uint32_t notified = fileOps->getReloadRequests();
    // Sends the operation straight to the M/E, not through the root, and returns what was printed
    // so that the caller can search it.
    auto assign = [&](uint32_t op, uint32_t suite) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mArg[0] = suite;
        msg.mTargetFID = me2->getFrameID();
        testsupport::StdoutCapture out;
        EXPECT_EQ(me2->deliver(msg), uint32_t(kIOCSuccess));
        return out.text();
    };
    const uint16_t avatarCount = me2->getAvatarParam().getChangeCount();
    // M/E 2's unit is a work buffer's from the start: its sources follow
    // the directory without the non-assigned line.
    const std::string mapped = "ERR: CSysResourceMgr::updateWBSo... called for non-assigned M/E 1\n";
    EXPECT_EQ(assign(kIOCOpTypeSuiteAssignment, 1).find(mapped), std::string::npos);
    EXPECT_EQ(root->getRemappedSource(207, 1), 103u);
    EXPECT_FALSE(me2->isUnassigned());
    EXPECT_EQ(me2->getSuite(), 1u);
    EXPECT_EQ(me2->getMEGroup().getSuite(), 1);
    EXPECT_EQ(me2->getPartition(1)->getAssignCount(), 1u);
    EXPECT_EQ(me2->getComplexWipeGen(3)->getSuite(), 1);
    EXPECT_EQ(me2->getBusPair(1)->getSuite(), 1);
    // The sum is an int, so it is cut back to 16 bits to compare correctly with a counter that
    // wraps from 65535 to 0.
    EXPECT_EQ(me2->getAvatarParam().getChangeCount(), uint16_t(avatarCount + 1));
    EXPECT_FALSE(me2->getMEGroup().isSecondaryLevelOn());

    EXPECT_EQ(assign(kIOCOpTypeSuiteAssignment, 1).find(mapped), std::string::npos);
    EXPECT_EQ(me2->getPartition(1)->getAssignCount(), 1u) << "the same suite is not assigned again";
    // Two assignments have been sent, and the second one asks for a reload too although no part
    // was assigned again.
    EXPECT_EQ(fileOps->getReloadRequests(), notified + 2);

    // Another suite: released from the old one first.
    assign(kIOCOpTypeSuiteAssignment, 0);
    EXPECT_EQ(me2->getPartition(1)->getAssignCount(), 2u);
    // Suite 0 is a real suite, which is why the released state below has to be marked by other
    // values such as -1.
    EXPECT_EQ(me2->getSuite(), 0u);

    assign(18, 0);
    EXPECT_TRUE(me2->isUnassigned());
    EXPECT_EQ(me2->getMEGroup().getSuite(), CMEGroup::kNoSuite);
    EXPECT_EQ(me2->getPartition(0)->getSuite(), -1);
    EXPECT_EQ(me2->getComplexWipeGen(0)->getSuite(), -1);
}

TEST(FrFeatureMEEvents, RoutedByIdentifierAndEvent)
{
    SpyME me;
    // Calls the handler directly, so there is no lookup or lock, and the event on the stack lives
    // as long as the call.
    auto send = [&](uint16_t id, const CDeviceID& did) {
        CpiEventData event(id, did);
        me.enjoyEvent(&event);
    };
    const CDeviceID own(kME1);
    send(68, own);
    EXPECT_EQ(me.getCurrentMode()->getLastEvent(), 68);
    send(84, own);
    send(70, own);
    EXPECT_EQ(me.getCurrentMode()->getLastEvent(), 70);
    // Events 68, 84 and 70 all went to the mode object, which makes three.
    EXPECT_EQ(me.getCurrentMode()->getEventCount(), 3u);
    // 135 and 136: the complex wipe of that identifier, or nobody.
    send(135, me.getComplexWipe(2)->getDID());
    send(136, own);
    EXPECT_EQ(me.getComplexWipe(2)->getEventCount(), 1u);
    // The events up to here were either taken by the mode object or a wipe, or dropped; none of
    // them fell through to the group.
    EXPECT_EQ(me.getMEGroup().getEventCount(), 0u);
    // Others: the part the identifier names; the M/E's own to its group.
    send(1000, own);
    EXPECT_EQ(me.getMEGroup().getEventCount(), 1u);
    send(1000, me.getComplexWipe(1)->getDID());
    EXPECT_EQ(me.getComplexWipe(1)->getEventCount(), 0u);
}

TEST(FrFeatureMEMessages, KeyersTakeTheReadyNoticeAndAspectChanges)
{
    SpyME me;
    CFrameMsg ready = messageAt(me, kIOCOpTypeIOCReadySet, 0);
    ready.mArg[1] = 1;
    ready.mArg[2] = 1;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(me.deliver(ready), uint32_t(kIOCSuccess));
        // No keyer part refuses it (the sublevel's own lines carry its
        // "Keyer" label).
        EXPECT_EQ(out.text().find("no defined ops"), std::string::npos) << out.text();
        EXPECT_EQ(out.text().find("CFrFeatureKeyer"), std::string::npos) << out.text();
    }
    // Each keyer must have taken suite 1 from the notice; finding no refusal in the text would not
    // prove that on its own.
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) EXPECT_EQ(me.getKeyer(k)->getSuite(), 1u) << k;
    CFrameMsg aspect = messageAt(me, kIOCOpTypeAspectRatioChange, 0);
    aspect.mArg[0] = 0;  // 16:9
    aspect.mArg[1] = 0;
    testsupport::StdoutCapture out;
    EXPECT_EQ(me.deliver(aspect), uint32_t(kIOCSuccess));
    EXPECT_EQ(out.text(), "");
}

// The order in which the M/E tells its parts of suite assignment, release
// and the ready notice.
TEST(FrFeatureMEMessages, PartsAreToldInOrder)
{
    SpyME me;
    struct Log {
        std::vector<std::string> entries;
    } log;
    // The hook is global and the lambda captures nothing, so the log is handed to it through the
    // context pointer.
    CMEPartShell::setTrace(
        [](const CMEPartShell& part, CMEPartShell::eTrace what, void* context) {
            // Indexed by the trace enum, so the order of these words has to follow its values.
            static const char* const kWhat[] = {"assign ", "release ", "ready "};
            static_cast<Log*>(context)->entries.push_back(kWhat[what] + CDeviceID::toString(part.getDID()));
        },
        &log);
    // Produces the same text as the hook above, so that expected and logged entries can be
    // compared as strings.
    auto name = [](const char* what, CFrFeatureBase* part) { return what + CDeviceID::toString(part->getDID()); };
    auto expectOrder = [&](const char* what, const std::vector<CFrFeatureBase*>& parts) {
        std::vector<std::string> expected;
        for (CFrFeatureBase* p : parts) expected.push_back(name(what, p));
        // Compares the whole list, so an extra or repeated notice fails as much as a wrong order.
        // Clearing it afterwards lets the next step start from an empty log.
        EXPECT_EQ(log.entries, expected);
        log.entries.clear();
    };
    // The M/E's sublevel posts its assignment to the suite's master E-MEM.
    static CFrFeatureMasterEMem* master = nullptr;
    CFrFeatureMasterEMem suiteMaster(CFrFeatureMasterEMem::masterDID(1), CFrameID());
    master = &suiteMaster;
    // The lambda reaches the master through the static pointer, because a static can be used
    // without being captured.
    setEMemDeliverer([](CFrameMsg& m) { return master->deliver(m); });
    const uint32_t sublevelDID = me.getMESublevel().getDID().getIDValue();
    // The master takes registered sublevels only (the ready notice registers
    // them in the running frame).
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&me.getMESublevel()));
    CFrameMsg assign = messageAt(me, kIOCOpTypeSuiteAssignment, 0);
    // The same suite as the master above was built for; the sublevel's assignment is posted to the
    // master of its suite.
    assign.mArg[0] = 1;
    me.deliver(assign);
    expectOrder("assign ", {me.getPartition(0), me.getPartition(1), me.getBusPair(0), me.getBusPair(1),
                            me.getComplexWipeGen(0), me.getComplexWipeGen(1), me.getComplexWipeGen(2),
                            me.getComplexWipeGen(3)});
    EXPECT_TRUE(suiteMaster.isSublevelAssigned(sublevelDID));
    CFrameMsg release = messageAt(me, 18, 0);
    me.deliver(release);
    expectOrder("release ", {me.getPartition(0), me.getPartition(1), me.getBusPair(0), me.getBusPair(1),
                             me.getComplexWipeGen(0), me.getComplexWipeGen(1), me.getComplexWipeGen(2),
                             me.getComplexWipeGen(3)});
    // The release has to reach the master as well, so this check comes before the deliverer is
    // taken away.
    EXPECT_FALSE(suiteMaster.isSublevelAssigned(sublevelDID));
    // The deliverer refers to a local object and has to be removed before that object goes out of
    // scope.
    setEMemDeliverer(nullptr);
    CFrameMsg ready = messageAt(me, kIOCOpTypeIOCReadySet, 0);
    ready.mArg[1] = 1;
    {
        testsupport::StdoutCapture out;
        me.deliver(ready);
    }
    // The partitions pass it on to their transitions, which trace it.
    expectOrder("ready ", {me.getBusPair(0), me.getBusPair(1), me.getComplexWipeGen(0), me.getComplexWipeGen(1),
                           me.getComplexWipeGen(2), me.getComplexWipeGen(3), me.getTransition(0),
                           me.getTransition(1)});
    // The hook still points to the local log; left in place, a later test that told a part
    // something would write to a destroyed object.
    CMEPartShell::setTrace(nullptr, nullptr);
}

// A ready notice that no part takes (it names a tier below them all) is
// reported for each part whose answer the M/E looks at, in its order.
TEST(FrFeatureMEMessages, ReadyNoticeFailuresAreReported)
{
    SpyME me;
    CFrameMsg ready = messageAt(me, kIOCOpTypeIOCReadySet, 0);
    // Tier 3 is one level below the parts, so the notice is addressed to something that none of
    // them has.
    ready.mTargetFID.mTier[3] = 19;
    testsupport::StdoutCapture out;
    EXPECT_EQ(me.deliver(ready), uint32_t(kIOCSuccess));
    const std::string text = out.text();
    const char* const parts[] = {"EMemLevel",        "BkgdAB-EMemLevel", "BkgdU1U2-EMemLevel", "CWipe1-EMemLevel",
                                 "CWipe2-EMemLevel", "CWipe3-EMemLevel", "CWipe4-EMemLevel",   "Keyer1-EMemLevel",
                                 "Keyer2-EMemLevel", "Keyer3-EMemLevel", "Keyer4-EMemLevel",   "Keyer5-EMemLevel",
                                 "Keyer6-EMemLevel"};
    size_t at = 0;
    for (const char* part : parts) {
        const std::string line = std::string("Resend of msg from FrFeatureME:: to ") + part + " failed\n";
        const size_t found = text.find(line, at);
        // Stops the test on a missing line, because the next search position is worked out from
        // this one.
        ASSERT_NE(found, std::string::npos) << part << "\n" << text;
        // Each search starts after the previous match, which checks the order and not just that
        // the lines are there.
        at = found + line.size();
    }
    // 13 is the sublevel, 2 bus pairs, 4 wipes and 6 keyers; a failure reported for any other part
    // would raise the count.
    EXPECT_EQ(countOf(text, "Resend of msg from FrFeatureME::"), 13u);
}

}  // namespace
