// A suite's bus links: the approval of a slave, the load check, when a link
// is active, what a policy hands its slave, and the stored element.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "suite/BusLinking.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Checks how one bus is made to follow another, from a panel's choice of slave to the set that the
// slave receives. A panel's set reaches the link through the registry, has to pass the approval,
// and is then announced through the sender. A load puts stored links in without approval, so
// checkLoadedLinks() has to repair them before they are announced. The tests go from a bare
// configuration to a whole profile and then to a policy in a started tree. Throughout, buses are
// numbered 0 to 95 and a slave of 1000 means no link.
constexpr uint16_t F = kPIDBusSourceFront, B = kPIDBusSourceBack;
constexpr uint16_t FF = kPIDBusSourceFillFront, FB = kPIDBusSourceFillBack;

// The kind goes in the top byte and the bus number in the low bits. The links' parameters are
// registered under this identifier, so it is also the key for finding them.
CDeviceID linkDID(uint16_t bus) { return CDeviceID((uint32_t(kDIDBusProfile) << 24) | bus); }

// Keeps a copy of each message, so plain fields can be read after the call, but a pointer in a
// copy may by then point at something gone. Setting answer to a failure code lets a test make the
// announcement fail.
struct Recorder : CMsgDeliveryIface {
    std::vector<CFrameMsg> sent;
    uint32_t answer = kIOCSuccess;
    uint32_t deliver(CFrameMsg& msg) override {
        sent.push_back(msg);
        return answer;
    }
};

class BusLinkConfigTest : public ::testing::Test {
protected:
    void build(uint64_t failLinks = 0) {
        // The old configuration has to go before the registry it was built on is replaced.
        mConfig.reset();
        // Bit n leaves the slot of bus n empty. The mask is static and read during construction,
        // so it is cleared again below to keep later builds whole.
        CBusLinkingConfig::sFailLinks = failLinks;
        StdoutCapture quiet;
        mRegistry.reset(new ObjMap());
        mConfig.reset(new CBusLinkingConfig(CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), *mRegistry, 2));
        CBusLinkingConfig::sFailLinks = 0;
        mConfig->setSender(&mSent);
    }
    void SetUp() override { build(); }
    // The members are destroyed in reverse order, so mSent would go before the configuration that
    // has it as its sender. Dropping the configuration here avoids that.
    void TearDown() override { mConfig.reset(); }
    // Sets a link bypassing the approval, as a file would.
    void put(uint16_t master, int16_t slave) { mConfig->getBusLink(master)->getSlaveBusParam().set(slave); }
    int16_t slaveOf(uint16_t master) { return mConfig->getBusLink(master)->getSlaveBusParam().get(); }
    // A panel's set of the slave bus, through the registry as the profile
    // applies it.
    uint16_t panelSet(uint16_t master, int16_t slave, uint32_t command = kSetCmdAbs) {
        // Gives 1 when the set was taken and 0 when it was refused or nothing is registered. The
        // command picks which of the object's set operations runs, so relative, detent and toggle
        // sets can be tried the same way as absolute ones.
        CPISetData set(kPIDBusLinkSlaveBus, linkDID(master).getIDValue(), command, true);
        set.setInt16(slave);
        CAppObj* object = mRegistry->find(kPIDBusLinkSlaveBus, linkDID(master).getIDValue(), 0);
        EXPECT_NE(object, nullptr);
        return object ? (object->*findSetOperation(command))(&set) : 0;
    }
    // Through the frame's document, as the file operations write it.
    std::string save(CBusLinkingConfig& config) {
        // Only the configuration's own element is returned, without line breaks or indentation, so
        // that results can be compared as whole strings. The document is a single shared instance,
        // and each call starts it afresh.
        CNVXmlDoc& doc = CNVXmlDoc::instance();
        doc.newDocument("NVData");
        xmlBeginObject(doc.getRoot(), config);
        std::ostringstream out;
        doc.getRoot().node().first_child().print(out, "", pugi::format_raw);
        return out.str();
    }
    void load(CBusLinkingConfig& config, const std::string& text) {
        CNVXmlDoc& doc = CNVXmlDoc::instance();
        doc.newDocument("NVData");
        // The text is parsed straight in below the root, where the reader then looks for the
        // configuration's element. Links are taken as they stand; the caller has to run
        // checkLoadedLinks() itself.
        ASSERT_TRUE(doc.getRoot().node().append_buffer(text.data(), text.size()));
        xmlFindObject(doc.getRoot(), config);
    }

    std::unique_ptr<ObjMap> mRegistry;
    std::unique_ptr<CBusLinkingConfig> mConfig;
    Recorder mSent;
};

// The message names the master's bus, which is why each row of the approval table proposes a slave
// for bus 5.
const std::string kRefused =
    "ERROR: BusLinkingForABus.setAbs does not approve of bus relationship " + CDeviceID::toString(linkDID(5)) +
    " PID=5342\n";

TEST_F(BusLinkConfigTest, ApprovalTable) {
    struct Row {
        const char* what;
        std::vector<std::pair<uint16_t, int16_t>> links;  // set before, unapproved
        int16_t proposed;                                  // for bus 5
        bool approved;
    };
    // A link may be only one level deep, and a bus may have only one master. With 3 -> 5 in place,
    // 5 -> 7 would make a chain and is refused. Proposing the present slave again is refused too,
    // since 7 already has a master, even though that master is bus 5 itself. Past 95 only 1000 is
    // taken, as the value for no link.
    const Row rows[] = {
        {"clearing a free bus", {}, 1000, true},
        {"clearing a link", {{5, 7}}, 1000, true},
        {"a free bus", {}, 7, true},
        {"bus 0", {}, 0, true},
        {"bus 95", {}, 95, true},
        {"itself", {}, 5, false},
        {"a bus with a master", {{3, 7}}, 7, false},
        {"a bus with a slave", {{7, 8}}, 7, false},
        {"the same slave again", {{5, 7}}, 7, false},
        {"the master is a slave", {{3, 5}}, 7, false},
        {"moving the slave on", {{5, 7}}, 8, true},
        {"96", {}, 96, false},
        {"999", {}, 999, false},
        {"-1", {}, -1, false},
        {"32767", {}, 32767, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        build();
        for (const auto& link : r.links) put(link.first, link.second);
        const int16_t before = slaveOf(5);
        StdoutCapture out;
        EXPECT_EQ(panelSet(5, r.proposed), r.approved ? 1 : 0);
        EXPECT_EQ(slaveOf(5), r.approved ? r.proposed : before);
        EXPECT_EQ(out.text(), r.approved ? "" : kRefused);
        // Each approved set is announced exactly once, even one that clears a bus with nothing to
        // clear; a refused one sends nothing.
        ASSERT_EQ(mSent.sent.size(), r.approved ? 1u : 0u);
        if (r.approved) {
            const CFrameMsg& msg = mSent.sent[0];
            EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
            EXPECT_EQ(msg.mCustomAction, 151);
            EXPECT_EQ(msg.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 7, 0, 0).getIDValue());
            EXPECT_EQ(msg.mCPID, 2) << "the suite's surface";
        }
        // build() makes a new configuration but keeps the recorder, so without this the messages
        // of earlier rows would add to the count.
        mSent.sent.clear();
    }

    // B is free again once its master moved on to C.
    build();
    put(5, 7);
    EXPECT_EQ(panelSet(5, 8), 1);
    EXPECT_EQ(panelSet(9, 7), 1);

    // An empty slot is a bus without a link.
    build(uint64_t(1) << 7);
    EXPECT_EQ(mConfig->getBusLink(7), nullptr);
    EXPECT_EQ(mConfig->getBusLink(1000), nullptr);
    EXPECT_EQ(mConfig->getBusLink(96), nullptr);
    // The approval looks at the slave's own link and at the other buses' links, so it has to pass
    // over the empty slot. Bus 7 counts as having no slave and can be taken.
    EXPECT_EQ(panelSet(5, 7), 1);
}

TEST_F(BusLinkConfigTest, WhatTheLinkRefusesAndAFailedAnnouncement) {
    CBusLinkingForABus& link = *mConfig->getBusLink(5);
    {
        // Only the slave bus is the delegate's.
        CPISetData other(kPIDBusLinkIsLinkEnabled, linkDID(5).getIDValue(), kSetCmdAbs, true);
        // The flag starts as true, so a false that got through would show in the check below.
        other.setBool(false);
        StdoutCapture out;
        EXPECT_EQ(link.setAbs(&other), 0);
        EXPECT_EQ(out.text(), "ERROR: unsupported BusLinkingForABus.setAbs call with device " +
                                  CDeviceID::toString(linkDID(5)) + " PID=5341\n");
        EXPECT_TRUE(link.getEnabledParam().get());
    }
    for (uint32_t command : {kSetCmdRel, kSetCmdDetent, kSetCmdToggle}) {
        // No way round the approval: the frame's defaults answer.
        StdoutCapture out;
        EXPECT_EQ(panelSet(5, 5, command), 0);
        EXPECT_EQ(slaveOf(5), 1000);
        EXPECT_TRUE(mSent.sent.empty());
    }
    // The announcement comes after the slave is stored, and its failure is only printed: the panel
    // still gets 1 and the link stays.
    mSent.answer = kIOCFail;
    StdoutCapture out;
    EXPECT_EQ(panelSet(5, 7), 1);
    EXPECT_EQ(slaveOf(5), 7) << "the new slave stays set";
    EXPECT_EQ(out.text(), "ERROR: CSuiteProfile::merovanDoLoad() attempt to deliver kBusLinkForceSuiteAssign failed\n");
}

// A file edited by hand: each link the approval would refuse goes back to
// none, in bus order, so that every link left is one level deep.
TEST_F(BusLinkConfigTest, ALoadRepairsLoopsAndChains) {
    struct Row {
        const char* what;
        std::vector<std::pair<uint16_t, int16_t>> stored;
        std::vector<std::pair<uint16_t, int16_t>> loaded;  // the links left
    };
    // The walk goes up by bus number and sees the resets already made, so the later link tends to
    // survive. For 3 -> 4 and 4 -> 3, bus 3 is reset because its slave has a slave; bus 4 then
    // finds bus 3 free and keeps it. For two masters of 5, bus 3 sees the other master and gives
    // way, and bus 4 is left alone with the slave.
    const Row rows[] = {
        {"A -> B, B -> A", {{3, 4}, {4, 3}}, {{4, 3}}},
        {"A -> B -> C", {{3, 4}, {4, 5}}, {{4, 5}}},
        {"C <- B <- A", {{4, 5}, {3, 4}}, {{4, 5}}},
        {"two masters", {{3, 5}, {4, 5}}, {{4, 5}}},
        {"itself", {{6, 6}}, {}},
        {"not a bus", {{6, 300}, {7, -1}}, {}},
        {"sound links", {{1, 2}, {3, 4}, {50, 0}}, {{1, 2}, {3, 4}, {50, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        build();
        for (const auto& link : r.stored) put(link.first, link.second);
        // The links go through a file into a new configuration, so the repair works on what a load
        // really brings in.
        const std::string file = save(*mConfig);
        build();
        load(*mConfig, file);
        StdoutCapture out;
        const int reset = mConfig->checkLoadedLinks();
        EXPECT_EQ(size_t(reset), r.stored.size() - r.loaded.size());
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: BusLinkingConfig load resets the slave of bus "),
                  size_t(reset))
            << out.text();
        // Every bus is checked, not just those in the row, so a repair that touched an unrelated
        // link would show.
        for (int n = 0; n < CBusLinkingConfig::kNumBuses; ++n) {
            int16_t want = 1000;
            for (const auto& link : r.loaded)
                if (link.first == n) want = link.second;
            EXPECT_EQ(slaveOf(uint16_t(n)), want) << "bus " << n;
        }
        EXPECT_TRUE(mSent.sent.empty()) << "the load itself sends nothing";
    }
}

TEST_F(BusLinkConfigTest, WhenALinkIsActive) {
    CBusLinkingForABus& link = *mConfig->getBusLink(5);
    put(5, 7);
    // Source 9 is mapped to 0, which means that the slave does not follow for it, and source 4 to
    // 12. Sources not set here keep their own number.
    link.getSlaveSourceParam(9)->set(0);
    link.getSlaveSourceParam(4)->set(12);
    enum Setup { kNone, kInhibit, kDisabled, kNoSlave };
    struct Row {
        Setup setup;
        eDIDType kind;
        uint16_t source;
        bool active;
        uint16_t mapped;
    };
    // A link is active when it is enabled, not inhibited, has a slave, the change comes from one
    // of the accepted kinds of device, and the source lies in 1 to 250 with a mapping other than
    // 0. The mapped source is given whether or not the link is active: a disabled link still turns
    // 4 into 12. Numbers outside the table, such as 251, come back unchanged.
    const Row rows[] = {
        {kNone, kDIDMEBkgd, 4, true, 12},     {kNone, kDIDMEKeyer, 4, true, 12},
        {kNone, kDIDAuxVVK, 4, true, 12},     {kNone, kDIDAuxVVKBus, 1, true, 1},
        {kNone, kDIDAuxVVKBus, 250, true, 250},
        {kNone, kDIDME, 4, false, 12},        {kNone, kDIDMEKeyer, 9, false, 0},
        {kNone, kDIDMEKeyer, 0, false, 0},    {kNone, kDIDMEKeyer, 251, false, 251},
        {kNone, kDIDMEKeyer, 0xFFFF, false, 0xFFFF},
        {kInhibit, kDIDMEKeyer, 4, false, 12}, {kDisabled, kDIDMEKeyer, 4, false, 12},
        {kNoSlave, kDIDMEKeyer, 4, false, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.setup << " kind " << r.kind << " source " << r.source);
        // All three conditions are set anew for each row, so none carries over from the row
        // before.
        mConfig->getInhibitAllLinks().set(r.setup == kInhibit);
        link.getEnabledParam().set(r.setup != kDisabled);
        put(5, r.setup == kNoSlave ? 1000 : 7);
        CPISetData change(FF, uint32_t(r.kind) << 24, kSetCmdAbs, true);
        change.setUInt16(r.source);
        EXPECT_EQ(link.isLinkActive(change), r.active);
        const CPISetData mapped = link.getMappedSlaveSource(change);
        EXPECT_EQ(mapped.getUInt16(), r.mapped);
        // Only the source is replaced. The parameter and device are still the master's; turning
        // them into the slave's is the policy's work.
        EXPECT_EQ(mapped.getPID(), FF);
        EXPECT_EQ(mapped.getDeviceID().getIDValue(), change.getDeviceID().getIDValue());
    }
    // The null link.
    CPISetData change(FF, uint32_t(kDIDMEKeyer) << 24, kSetCmdAbs, true);
    // Stands in where there is no link: never active, no slave, and the source handed back as it
    // came. Only the mapping call prints, as the exact text below shows.
    change.setUInt16(4);
    StdoutCapture out;
    EXPECT_FALSE(CBusLinkInterface::nullLink().isLinkActive(change));
    EXPECT_EQ(CBusLinkInterface::nullLink().getMappedSlaveSource(change).getUInt16(), 4);
    EXPECT_EQ(CBusLinkInterface::nullLink().getSlaveBus(), 1000);
    EXPECT_EQ(out.text(), "ERR: CBusLinkInterface::getMappedSlaveSource base method called.\n");
}

TEST_F(BusLinkConfigTest, AFreshElementAndARoundTrip) {
    // Values at their defaults are not written, so a fresh configuration is 96 empty bus elements.
    std::string fresh = "<BusLinkingConfig ID=\"1\" nType=\"obj\">";
    for (int n = 0; n < 96; ++n) fresh += "<BusLinkingBus ID=\"" + std::to_string(n) + "\" nType=\"obj\"/>";
    fresh += "</BusLinkingConfig>";
    EXPECT_EQ(save(*mConfig), fresh);

    mConfig->getInhibitAllLinks().set(true);
    mConfig->getDoesBusHoldInhibitBusLinking().set(true);
    put(10, 20);
    mConfig->getBusLink(10)->getEnabledParam().set(false);
    // The default for source 7 is 7, so even a 0 differs from it and has to be written, or the
    // load would bring the 7 back.
    mConfig->getBusLink(10)->getSlaveSourceParam(7)->set(0);
    mConfig->getBusLink(95)->getSlaveSourceParam(250)->set(3);
    const std::string file = save(*mConfig);
    EXPECT_NE(file.find("<param name=\"BusLinkSlaveSrc_7\" datatype=\"UInt16\">0</param>"), std::string::npos)
        << file;
    build();
    load(*mConfig, file);
    // Saving the loaded configuration has to give the same text, which covers every stored value
    // at once; the checks below read a few of them directly.
    EXPECT_EQ(save(*mConfig), file);
    EXPECT_TRUE(mConfig->allLinksInhibited());
    EXPECT_EQ(slaveOf(10), 20);
    EXPECT_EQ(mConfig->getBusLink(95)->getSlaveSourceParam(250)->get(), 3);
    EXPECT_EQ(mConfig->getBusLink(95)->getSlaveSourceParam(249)->get(), 249);

    // Loading a fresh element brings every default back.
    load(*mConfig, fresh);
    EXPECT_EQ(save(*mConfig), fresh);
}

// The profile's load: a loop and a chain in the file are repaired before
// the profile announces the links (custom action 150, also when the mask
// leaves the bus linking out).
TEST(BusLinkProfileLoad, LinksAreRepairedBeforeTheyAreAnnounced) {
    std::unique_ptr<CSuiteProfile> profile;
    {
        StdoutCapture quiet;
        profile.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0),
                                        CFrameID(CFrameID(), 58), 4));
    }
    CBusLinkingConfig& config = profile->getBusLinkingConfig();
    // Reads the links at the moment the announcement arrives. Looking at them after the load would
    // not show whether the repair came before or after the message.
    struct Announcements : CMsgDeliveryIface {
        CBusLinkingConfig* config = nullptr;
        std::vector<std::vector<int16_t>> linksSeen;  // buses 3 to 6 at each 150
        std::vector<int16_t> surfaces;
        uint32_t deliver(CFrameMsg& msg) override {
            // The profile's other members tell their own devices on a load.
            if (msg.mOpType != kIOCOpTypeOpActionCustom || msg.mCustomAction != 150) return kIOCSuccess;
            EXPECT_EQ(msg.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 7, 0, 0).getIDValue());
            surfaces.push_back(msg.mCPID);
            std::vector<int16_t> links;
            for (uint16_t n = 3; n <= 6; ++n) links.push_back(config->getBusLink(n)->getSlaveBusParam().get());
            linksSeen.push_back(links);
            return kIOCSuccess;
        }
    } told;
    told.config = &config;
    profile->setSender(&told);
    // Gives the stored parameter itself, so the sets below go past the approval and can make the
    // chain that a panel could not.
    const auto slave = [&](uint16_t n) -> CParamState& { return config.getBusLink(n)->getSlaveBusParam(); };
    // 3 -> 4 -> 5, and 6 -> 3 makes 3 a slave too.
    slave(3).set(4);
    slave(4).set(5);
    slave(6).set(3);
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    doc.newDocument("NVData");
    CNVXmlNodeRef root = doc.getRoot();
    // Save and load use the same root, so a load reads what the save before it wrote. mArg[0] is
    // the mask of what a load leaves out; 0 leaves nothing out.
    const auto deliver = [&](uint32_t op, uint32_t mask) {
        CFrameMsg msg;
        msg.mOpType = op;
        msg.mTargetFID = profile->getFrameID();
        msg.mTargetDID = profile->getDID();
        msg.mXmlElement = &root;
        msg.mArg[0] = mask;
        return profile->deliver(msg);
    };
    ASSERT_EQ(deliver(kIOCOpTypeNVSave, 0), kIOCSuccess);
    EXPECT_TRUE(told.linksSeen.empty()) << "a save announces nothing";
    StdoutCapture out;
    ASSERT_EQ(deliver(kIOCOpTypeNVLoad, 0), kIOCSuccess);
    ASSERT_EQ(told.linksSeen.size(), 1u);
    // Bus 3's slave has a slave of its own: bus 3 goes back to none, and
    // then 4 -> 5 and 6 -> 3 are each one level deep.
    EXPECT_EQ(told.linksSeen[0], (std::vector<int16_t>{1000, 5, 1000, 3}));
    EXPECT_EQ(told.surfaces[0], 4);
    EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: BusLinkingConfig load resets the slave of bus "), 1u)
        << out.text();

    // Left out by the mask: the links stay as they are, and still 150.
    slave(5).set(5);
    ASSERT_EQ(deliver(kIOCOpTypeUserFileLoad, CSuiteProfile::kLoadSkipsBusLinking), kIOCSuccess);
    ASSERT_EQ(told.linksSeen.size(), 2u);
    EXPECT_EQ(slave(5).get(), 5);
    // The recorder is declared after the profile and so is destroyed first; the profile must not
    // be left pointing at it.
    profile->setSender(nullptr);
}

// ---- the policy's table, on a bus of the resource manager's tree ----

class BusLinkPolicyTest : public ::testing::Test {
protected:
    // The links are set up only once the tree is started. The drive and the hooks are declared
    // before the root, so they are still there while the tree is taken down.
    void SetUp() override {
        StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mRoot->startSystem();
        ASSERT_TRUE(mRoot->initBusLinking());
    }
    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(BusLinkPolicyTest, EvaluateTable) {
    // Keyer 1 of M/E 1 is bus 46; which kind of master the change names is
    // the change's.
    CBusLinking& policy = mRoot->getME(0)->getKeyer(0)->getBusLink();
    CBusLinkingForABus* link = mRoot->getSuiteProfile(0)->getBusLinkingConfig().getBusLink(46);
    // The policy has to hold the very link that the profile stores for bus 46; otherwise the
    // values set on link below would have no effect on what the policy decides.
    ASSERT_EQ(&policy.getLinkInterface(), static_cast<const CBusLinkInterface*>(link));
    link->getSlaveSourceParam(5)->set(12);
    const CDeviceID bkgd(kDIDMEBkgd, 1, 2, 0), keyer(kDIDMEKeyer, 1, 3, 0);
    const CDeviceID aux1(kDIDAuxVVKBus, 9, 1, 0), aux2(kDIDAuxVVKBus, 9, 2, 0), vvk(kDIDAuxVVK, 9, 1, 0);
    const CDeviceID none;
    struct Row {
        CDeviceID master;
        uint16_t pid;
        int16_t slave;
        bool auxOnly;
        uint16_t wantPID;  // 0: the slave does not follow
        CDeviceID wantDID;
    };
    // Slaves below 46 are aux buses. From there each M/E takes ten numbers, six keyers and then
    // four backgrounds: 88 - 46 = 42 is keyer 2 of M/E 4, and 92 is its background 0. A keyer
    // slave gets the fill parameter, the other kinds the plain one, and front stays front. A keyer
    // master passes on only its fill changes. In these rows auxOnly holds back an aux master's
    // keyer and background slaves, while the background master still reaches bus 95 with it set.
    const Row rows[] = {
        // background master
        {bkgd, F, 0, false, F, CDeviceID(kDIDAuxVVKBus, 0, 1, 0)},
        {bkgd, B, 45, false, B, CDeviceID(kDIDAuxVVKBus, 45, 1, 0)},
        {bkgd, F, 47, false, FF, CDeviceID(kDIDMEKeyer, 0, 1, 0)},
        {bkgd, B, 86, false, FB, CDeviceID(kDIDMEKeyer, 4, 0, 0)},
        {bkgd, kPIDBackSourceSelected, 47, false, 0, none},
        {bkgd, F, 92, false, F, CDeviceID(kDIDMEBkgd, 4, 0, 0)},
        {bkgd, B, 95, true, B, CDeviceID(kDIDMEBkgd, 4, 3, 0)},
        // keyer master
        {keyer, FB, 3, false, B, CDeviceID(kDIDAuxVVKBus, 3, 1, 0)},
        {keyer, FF, 3, false, F, CDeviceID(kDIDAuxVVKBus, 3, 1, 0)},
        {keyer, F, 3, false, 0, none},
        {keyer, FF, 91, false, FF, CDeviceID(kDIDMEKeyer, 4, 5, 0)},
        {keyer, FB, 93, false, B, CDeviceID(kDIDMEBkgd, 4, 1, 0)},
        {keyer, F, 93, false, 0, none},
        // aux masters
        {aux2, F, 5, false, F, CDeviceID(kDIDAuxVVKBus, 5, 2, 0)},
        {aux1, B, 5, true, B, CDeviceID(kDIDAuxVVKBus, 5, 1, 0)},
        {vvk, F, 7, false, F, CDeviceID(kDIDAuxVVKBus, 7, 1, 0)},
        {aux2, F, 50, false, 0, none},
        {aux1, F, 50, false, FF, CDeviceID(kDIDMEKeyer, 0, 4, 0)},
        {aux1, B, 88, false, FB, CDeviceID(kDIDMEKeyer, 4, 2, 0)},
        {aux1, FF, 88, false, 0, none},
        {aux1, F, 88, true, 0, none},
        {aux1, B, 94, false, B, CDeviceID(kDIDMEBkgd, 4, 2, 0)},
        {aux2, F, 94, false, F, CDeviceID(kDIDMEBkgd, 4, 2, 0)},
        {aux1, F, 94, true, 0, none},
        // no slave, or a master of another kind
        {keyer, FF, 1000, false, 0, none},
        {CDeviceID(kDIDME, 1, 0, 0, 0), F, 3, false, 0, none},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << CDeviceID::toString(r.master) << " PID " << r.pid << " slave " << r.slave
                                        << " auxOnly " << r.auxOnly);
        link->getSlaveBusParam().set(r.slave);
        CPISetData change(r.pid, r.master.getIDValue(), kSetCmdAbs, true);
        change.setUInt16(5);
        const CPISetData out = policy.evaluateBusLink(change, r.auxOnly);
        EXPECT_EQ(out.getPID(), r.wantPID);
        // Source 5 becomes 12 even in rows where the slave does not follow. A caller therefore has
        // to go by a parameter of 0, not by the source, to know that there is nothing to set.
        EXPECT_EQ(out.getUInt16(), 12) << "always the mapped source";
        if (r.wantPID != 0) { EXPECT_EQ(CDeviceID::toString(out.getDeviceID()), CDeviceID::toString(r.wantDID)); }
        // The bus features' entry: selector 1 lets only aux slaves follow.
        const CPISetData entry = CBusLinking::evaluateBusLink(policy, change, r.auxOnly ? 1 : 0);
        EXPECT_EQ(entry.getPID(), r.wantPID);
    }
}

}  // namespace
