// A suite's aux bus group: tier routing to its 46 buses, the changed poll,
// the one-bus-per-call service, the IOC-ready pass-on and the NV element.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds a suite's aux bus group and drives it mostly through deliver(), the way a frame message
// reaches it, checking both the returned code and the printed text. A message either stops at the
// group, goes down one tier to a bus, or finds a bus's parameter through the group's registry. The
// buses' change flags are state shared by the set, poll, load and save tests: a poll both reads
// and clears them, so the order of the calls in a test is part of what it checks. The last test
// takes the fill lists through a document and back.
std::unique_ptr<CAuxBusSuiteGroup> makeGroup(int suite) {
    return std::make_unique<CAuxBusSuiteGroup>(CDeviceID(kDIDAuxBusSuiteGroup, 0, uint32_t(suite)),
                                               CFrameID(CFrameID(), uint16_t(8 + suite)), suite);
}

// A busTier of 0 addresses the group itself. Any other value is added as one more tier below the
// group's frame identifier, counted from 1, so bus 0 is tier 1 and cannot be confused with the
// default.
CFrameMsg messageTo(const CAuxBusSuiteGroup& group, uint32_t opType, uint16_t busTier = 0) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = busTier ? CFrameID(group.getFrameID(), busTier) : group.getFrameID();
    msg.mTargetDID = group.getDID();
    return msg;
}

// Custom action 120's answer.
bool poll(CAuxBusSuiteGroup& group) {
    // The answer comes back in the same message, in mArg[0]. Asking also clears the flags, so a
    // second call without a change between gives false.
    CFrameMsg msg = messageTo(group, kIOCOpTypeOpActionCustom);
    msg.mCustomAction = CAuxBusSuiteGroup::kActionPollChanged;
    EXPECT_EQ(group.deliver(msg), kIOCSuccess);
    EXPECT_EQ(msg.mArgType, 6u);
    return msg.mArg[0] != 0;
}

// A panel set of bus n's crosspoint-override flag through the group.
uint32_t setOverride(CAuxBusSuiteGroup& group, int n, bool value) {
    // Bus n must exist, since its pointer is used unchecked. The frame identifier stays the
    // group's own; only the device identifier, the bus's registration one, says which bus is
    // meant. The message points at the local data, which therefore has to live until deliver()
    // returns.
    CPISetData data;
    data.mPID = kPIDIsXptOverride;
    data.mSetCommand = kSetCmdAbs;
    data.setBool(value);
    data.setDID(group.getAuxBus(int16_t(n))->getRegistrationDID().getIDValue());
    CFrameMsg msg = messageTo(group, kIOCOpTypeSetParam);
    msg.mTargetDID = data.mDeviceID;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &data;
    return group.deliver(msg);
}

TEST(AuxBusSuiteGroup, BusesAreNumberedAndRoutedByTier) {
    auto group = makeGroup(1);
    CFrFeatureAuxVVKBus* bus5 = group->getAuxBus(5);
    ASSERT_NE(bus5, nullptr);
    EXPECT_EQ(bus5->getDID().getKind(), uint32_t(kDIDAuxVVK));
    // The suite sits in bits 20 to 23 of the identifier and the bus number in the low byte, so bus
    // 5 of suite 1 gives 1 and 5 here.
    EXPECT_EQ((bus5->getDID().getIDValue() >> 20) & 0xFu, 1u);
    EXPECT_EQ(bus5->getDID().getIDValue() & 0xFFu, 5u);
    EXPECT_EQ(bus5->getBusNumber(), 5u);
    EXPECT_TRUE(bus5->isVideoKey());
    EXPECT_EQ(group->getAuxBus(46), nullptr);
    EXPECT_EQ(group->getAuxBus(-1), nullptr);

    // Tier n + 1 reaches bus n: the register answer is the bus's identifier.
    for (uint16_t tier : {uint16_t(1), uint16_t(46)}) {
        // The two ends of the range: tier 1 is bus 0 and tier 46 is bus 45.
        CFrameMsg reg = messageTo(*group, kIOCOpTypeRegister, tier);
        EXPECT_EQ(group->deliver(reg), kIOCSuccess);
        EXPECT_TRUE(reg.mTargetDID == group->getAuxBus(int16_t(tier - 1))->getDID());
    }
    testsupport::StdoutCapture out;
    // Tier 47 would be bus 46, one past the end. Both messages get the same code, but only the set
    // prints an error.
    CFrameMsg reg = messageTo(*group, kIOCOpTypeRegister, 47);
    EXPECT_EQ(group->deliver(reg), kIOCTargetTIDOutOfBounds);
    CFrameMsg set = messageTo(*group, kIOCOpTypeSetParam, 47);
    EXPECT_EQ(group->deliver(set), kIOCTargetTIDOutOfBounds);
    const std::string text = out.text();
    EXPECT_EQ(text.find("ERROR: Message target TID out of bounds"), 0u) << text;
    EXPECT_NE(text.find("CAuxBusSuiteGroup::deliver()"), std::string::npos);
    // In the first message "TID out of bounds" begins at position 22, so a search from 30 passes
    // over it and would find only a second report.
    EXPECT_EQ(text.find("TID out of bounds", 30), std::string::npos) << "the register message is silent";
}

TEST(AuxBusSuiteGroup, OperationTable) {
    auto group = makeGroup(0);
    testsupport::StdoutCapture quiet;
    CFrameMsg custom = messageTo(*group, kIOCOpTypeOpActionCustom);
    // An unknown custom action fails without printing, unlike the unsupported operation types
    // below, which have a code and a message of their own.
    custom.mCustomAction = 7;
    EXPECT_EQ(group->deliver(custom), kIOCFail);
    EXPECT_EQ(quiet.text(), "");
    testsupport::StdoutCapture out;
    for (uint32_t op : {0u, 2u, 10u, 16u, 20u, 21u, 23u}) {
        CFrameMsg msg = messageTo(*group, op);
        EXPECT_EQ(group->deliver(msg), kIOCOpTypeNotSupported) << op;
    }
    EXPECT_NE(out.text().find("ERROR: CAuxBusSuiteGroup::processMsg() called with un-supported optype.\n"),
              std::string::npos);

    // Lookups find the buses' registrations in the group's registry.
    CFrameMsg get = messageTo(*group, kIOCOpTypeGetParamObject);
    get.mPID = kPIDAuxBusIsVideoKey;
    get.mTargetDID = group->getAuxBus(3)->getRegistrationDID();
    EXPECT_EQ(group->deliver(get), kIOCSuccess);
    EXPECT_NE(get.mResultParam, nullptr);
    // The message is used again with its result still filled from the lookup before, so the null
    // check also proves that a failed lookup clears the old pointer.
    get.mPID = kPIDFrameName;
    EXPECT_EQ(group->deliver(get), kIOCFail);
    EXPECT_EQ(get.mResultParam, nullptr);
    // These types are known to the group but find nothing here, hence a plain failure and not the
    // "not supported" code.
    for (uint32_t op : {uint32_t(kIOCOpTypeGetListObject), uint32_t(kIOCOpTypeGetEventObject),
                        uint32_t(kIOCOpTypeEvent)}) {
        CFrameMsg none = messageTo(*group, op);
        EXPECT_EQ(group->deliver(none), kIOCFail);
    }
}

TEST(AuxBusSuiteGroup, ChangedPollFollowsSetsTrackingAndTheSaveCycle) {
    testsupport::TempDrive drive;
    auto group = makeGroup(0);
    EXPECT_FALSE(poll(*group));
    EXPECT_EQ(setOverride(*group, 7, true), kIOCSuccess);
    EXPECT_TRUE(poll(*group));
    EXPECT_FALSE(poll(*group)) << "a poll clears every flag";

    CFrameMsg tracking = messageTo(*group, CAuxBusSuiteGroup::kOpTypeSetChangeTracking);
    // With tracking off a set is still accepted but raises no flag. The set below really changes
    // the value, from true to false, so the quiet poll is due to the tracking alone. Tracking has
    // to go back on before the later steps, which count on flags.
    tracking.mArg[0] = 0;
    EXPECT_EQ(group->deliver(tracking), kIOCSuccess);
    EXPECT_EQ(setOverride(*group, 7, false), kIOCSuccess);
    EXPECT_FALSE(poll(*group));
    tracking.mArg[0] = 1;
    group->deliver(tracking);

    CNVXmlDoc& doc = CNVXmlDoc::instance();
    // The document holds no element for the group. The load still succeeds with status 0 and still
    // counts as a change.
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    CFrameMsg load = messageTo(*group, kIOCOpTypeUserFileLoad);
    load.mXmlElement = &root;
    EXPECT_EQ(group->deliver(load), kIOCSuccess);
    EXPECT_EQ(load.mHandlerStatus, 0);
    EXPECT_TRUE(poll(*group)) << "a user-file load counts as a change";

    setOverride(*group, 12, true);
    CFrameMsg userSave = messageTo(*group, kIOCOpTypeUserFileSave);
    userSave.mXmlElement = &root;
    group->deliver(userSave);
    EXPECT_TRUE(poll(*group)) << "a user-file save keeps the flags";
    // The poll just above cleared the flag, so another change is needed for the configuration save
    // to have something to clear.
    setOverride(*group, 12, false);
    CFrameMsg save = messageTo(*group, kIOCOpTypeNVSave);
    save.mXmlElement = &root;
    EXPECT_EQ(group->deliver(save), kIOCSuccess);
    EXPECT_FALSE(poll(*group)) << "a configuration save clears them";
}

TEST(AuxBusSuiteGroup, ServiceTakesOneBusPerCallAndSkipsMissingBuses) {
    auto group = makeGroup(0);
    // 47 calls over 46 buses go round once and begin again, which gives bus 0 its second turn.
    for (int i = 0; i < 47; ++i) group->serviceNextAuxBus();
    EXPECT_EQ(group->getAuxBus(0)->getServiceCount(), 2u);
    for (int16_t n = 1; n < 46; ++n) EXPECT_EQ(group->getAuxBus(n)->getServiceCount(), 1u) << n;

    // Bit n of the mask keeps bus n from being made. The mask is static, so it goes back to 0
    // straight after the construction, or later groups would lack the same buses.
    CAuxBusSuiteGroup::sFailBuses = (uint64_t(1) << 0) | (uint64_t(1) << 45);
    auto sparse = makeGroup(1);
    CAuxBusSuiteGroup::sFailBuses = 0;
    ASSERT_EQ(sparse->getAuxBus(0), nullptr);
    // An empty slot uses up its call: 92 calls are two rounds of 46 slots, so bus 1 is served
    // twice. If the 44 buses present shared all the calls, bus 1 would get a third turn.
    for (int i = 0; i < 92; ++i) sparse->serviceNextAuxBus();
    EXPECT_EQ(sparse->getAuxBus(1)->getServiceCount(), 2u);
    sparse->notifyIOCReady();
    EXPECT_FALSE(sparse->pollChanged());
    testsupport::StdoutCapture out;
    // Tier 1 is within range but its slot is empty. This has its own code, and here even a
    // register message prints.
    CFrameMsg reg = messageTo(*sparse, kIOCOpTypeRegister, 1);
    EXPECT_EQ(sparse->deliver(reg), kIOCTargetPointerNULL);
    EXPECT_EQ(out.text().find("ERROR: Message target pointer NULL CAuxBusSuiteGroup::deliver()"), 0u);
}

TEST(AuxBusSuiteGroup, IOCReadyReachesEveryBusWithTheSuite) {
    // A bus starts with suite 0, so only a group of suite 1 can show that the number was passed
    // on.
    auto group = makeGroup(1);
    EXPECT_EQ(group->getAuxBus(9)->getAssignedSuite(), 0);
    group->notifyIOCReady();
    for (int16_t n = 0; n < 46; ++n) EXPECT_EQ(group->getAuxBus(n)->getAssignedSuite(), 1) << n;
}

// The group's element as the configuration save writes it: one "AuxBus"
// object per bus, "0" to "45", each holding its fill list.
TEST(AuxBusSuiteGroup, SavesTheGoldenElementAndLoadsItBack) {
    testsupport::TempDrive drive;
    auto group = makeGroup(0);
    ASSERT_TRUE(group->getAuxBus(2)->setFrontFill(12, 30));
    ASSERT_TRUE(group->getAuxBus(2)->setBackFill(250, 1));
    // Refused sets: 251 is past the last source, 250, which was accepted above, and 0 is not taken
    // as a fill.
    EXPECT_FALSE(group->getAuxBus(2)->setFrontFill(251, 3));
    EXPECT_FALSE(group->getAuxBus(2)->setFrontFill(3, 0));

    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    CFrameMsg save = messageTo(*group, kIOCOpTypeNVSave);
    save.mXmlElement = &root;
    ASSERT_EQ(group->deliver(save), kIOCSuccess);
    ASSERT_TRUE(doc.save("C:\\aux.xml"));

    // Only pairs that differ from identity are written, as source in ID and fill as text. Bus 2
    // thus has two entries, and every other bus an empty list.
    std::string expected = "<NVData>\n<AuxBusSuiteGroup ID=\"6e000000\" nType=\"obj\">\n";
    for (int n = 0; n < 46; ++n) {
        expected += "<AuxBus ID=\"" + std::to_string(n) + "\" nType=\"obj\">\n";
        if (n == 2)
            expected +=
                "<List Name=\"FrontAndBackFillIDList\">\n<FrontFill ID=\"12\">30</FrontFill>\n"
                "<BackFill ID=\"250\">1</BackFill>\n</List>\n";
        else
            expected += "<List Name=\"FrontAndBackFillIDList\" />\n";
        expected += "</AuxBus>\n";
    }
    expected += "</AuxBusSuiteGroup>\n</NVData>\n";
    std::string saved = drive.read("aux.xml");
    // The tabs go so that indentation does not matter; line breaks are still compared.
    saved.erase(std::remove(saved.begin(), saved.end(), '\t'), saved.end());
    EXPECT_NE(saved.find(expected), std::string::npos) << saved.substr(0, 400);

    // Loading restores the pairing; the other group's element is not its.
    auto loaded = makeGroup(0);
    auto other = makeGroup(1);
    // A value that differs from both identity and the file's 30 shows whether the load touched
    // this group.
    ASSERT_TRUE(other->getAuxBus(2)->setFrontFill(12, 40));
    ASSERT_TRUE(doc.load("C:\\aux.xml"));
    CNVXmlNodeRef loadRoot = doc.getRoot();
    for (CAuxBusSuiteGroup* g : {loaded.get(), other.get()}) {
        CFrameMsg load = messageTo(*g, kIOCOpTypeNVLoad);
        load.mXmlElement = &loadRoot;
        EXPECT_EQ(g->deliver(load), kIOCSuccess);
    }
    EXPECT_EQ(loaded->getAuxBus(2)->getFrontFill(12), 30);
    EXPECT_EQ(loaded->getAuxBus(2)->getBackFill(250), 1);
    // A source without a stored pair is its own fill, so 13 gives 13.
    EXPECT_EQ(loaded->getAuxBus(2)->getFrontFill(13), 13);
    EXPECT_EQ(other->getAuxBus(2)->getFrontFill(12), 40) << "without its element the group keeps its state";
    EXPECT_FALSE(loaded->pollChanged()) << "a configuration load is no change";

    // A bad entry in the file is not taken.
    drive.write("bad.xml",
                "<NVData><AuxBusSuiteGroup ID=\"6e000000\" nType=\"obj\"><AuxBus ID=\"4\" nType=\"obj\">"
                "<List Name=\"FrontAndBackFillIDList\"><FrontFill ID=\"5\">999</FrontFill>"
                "<FrontFill ID=\"6\">x</FrontFill><BackFill ID=\"7\">8</BackFill></List></AuxBus>"
                "</AuxBusSuiteGroup></NVData>");
    ASSERT_TRUE(doc.load("C:\\bad.xml"));
    CNVXmlNodeRef badRoot = doc.getRoot();
    CFrameMsg load = messageTo(*loaded, kIOCOpTypeNVLoad);
    load.mXmlElement = &badRoot;
    loaded->deliver(load);
    // Bad entries are dropped one by one: 999 and "x" leave sources 5 and 6 at identity, while the
    // sound entry for 7 in the same list is still taken.
    EXPECT_EQ(loaded->getAuxBus(4)->getFrontFill(5), 5);
    EXPECT_EQ(loaded->getAuxBus(4)->getFrontFill(6), 6);
    EXPECT_EQ(loaded->getAuxBus(4)->getBackFill(7), 8);
    EXPECT_EQ(loaded->getAuxBus(2)->getFrontFill(12), 12) << "a bus missing from the file returns to identity";
}

}  // namespace
