// The suite's P-Bus II device profiles: the one-to-one mapping, the
// multi-suite forcing, the enable's write-through, start, save and load.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Plays the profile's host: it records what the profile tells it and answers with a preset result.
// A test picks the mode through multi and the reply to a write-through through answer, then reads
// the two vectors.
struct Host : IPBus2ProfileHost {
    bool multi = false;
    uint32_t answer = kIOCSuccess;
    std::vector<std::pair<int, int>> mapped;
    std::vector<CFrameMsg> sent;
    bool isMultiSuitesOn() override { return multi; }
    // Calls are kept in the order they arrive, because the tests also check that a device giving
    // way is reported, as m = -1, before the new holder.
    void mapPBus2Device(int k, int m) override { mapped.emplace_back(k, m); }
    uint32_t deliver(CFrameMsg& msg) override {
        // Stored by value, so the fields can still be checked after the profile's own message has
        // gone out of scope.
        sent.push_back(msg);
        return answer;
    }
};

class PBus2Profiles : public ::testing::Test {
protected:
    PBus2Profiles() {
        StdoutCapture quiet;
        // The final 4 comes back in the write-through test as the message's mCPID.
        mProfile.reset(new CSuiteProfile(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1u, 0u, 0u),
                                         CFrameID(CFrameID(), 58), 4));
        mProfile->setPBus2Host(&mHost);
    }
    CDeviceID device(int k) const { return mProfile->getPBus2Profiles()->getDevice(k)->getDID(); }
    // Delivers one parameter set straight to the profile, without a hub or a byte stream. The
    // message only points at the local data, so the set must be carried out before deliver
    // returns.
    uint32_t set(int k, uint16_t pid, int16_t value, uint32_t command = kSetCmdAbs) {
        CPISetData data(pid, device(k).getIDValue(), command, true);
        // The enable is a boolean parameter, so any value but 0 turns it on; the mapping is sent
        // as a 16-bit number, where -1 means no device.
        if (pid == kPIDPBus2DeviceEnable)
            data.setBool(value != 0);
        else
            data.setInt16(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetFID = mProfile->getFrameID();
        msg.mTargetDID = device(k);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return mProfile->deliver(msg);
    }
    int mapping(int k) const { return mProfile->getPBus2MappedConfigDevice(k); }

    // Declared before the profile, so it is destroyed after it and the pointer given to
    // setPBus2Host stays valid for the profile's whole life.
    Host mHost;
    std::unique_ptr<CSuiteProfile> mProfile;
};

TEST_F(PBus2Profiles, MappingStaysOneToOneInASingleSuiteAndIsForcedInMultiSuites) {
    using Calls = std::vector<std::pair<int, int>>;
    // The rows run on one profile and build on each other, so a new row changes the starting point
    // of those below it. In the first, device 6 holds 5 when device 2 asks for it: the host hears
    // (6, -1), then (2, 5), and the mappings end at 5 and -1. In multi-suite mode the set still
    // answers success, but nothing is told and each device reads back its own index.
    const struct {
        const char* what;
        bool multi;
        int device;
        int16_t to;
        Calls told;
        int mapping2, mapping6;
    } cases[] = {
        {"2 takes 6's device", false, 2, 5, {{6, -1}, {2, 5}}, 5, -1},
        {"the same value again tells nothing", false, 2, 5, {}, 5, -1},
        {"back to none", false, 2, -1, {{2, -1}}, -1, -1},
        {"6 back to its own", false, 6, 6, {{6, 6}}, -1, 6},
        {"multi-suite: a set leaves the index", true, 2, 3, {}, 2, 6},
        {"multi-suite: the index stays", true, 6, 1, {}, 2, 6},
    };
    // Device 6 is moved off its own number onto 5, so that the first row has a holder to displace.
    mProfile->getPBus2Profiles()->getDevice(6)->clearMapping();
    mProfile->getPBus2Profiles()->getDevice(6)->setMapping(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mHost.multi = c.multi;
        // Also drops whatever the preparation above reported, so each row compares its own calls
        // alone.
        mHost.mapped.clear();
        EXPECT_EQ(set(c.device, kPIDPBus2MappedConfigDevice, c.to), kIOCSuccess);
        EXPECT_EQ(mHost.mapped, c.told);
        EXPECT_EQ(mapping(2), c.mapping2);
        EXPECT_EQ(mapping(6), c.mapping6);
    }
    // The sent list is not cleared between rows, so this covers all six sets.
    EXPECT_TRUE(mHost.sent.empty()) << "a mapping writes nothing through";
    // The last row left multi-suite mode on, so these lookups see the forced one-to-one mapping; 8
    // and -1 lie just outside the devices 0 to 7.
    EXPECT_EQ(mProfile->findPBus2ProfileIndex(6), 6);
    EXPECT_EQ(mProfile->findPBus2ProfileIndex(8), -1);
    EXPECT_EQ(mProfile->getPBus2MappedConfigDevice(-1), -1);
    EXPECT_EQ(mProfile->getPBus2MappedConfigDevice(8), -1);
}

// Only the reported error depends on the host's answer: success and an unresolved target pass
// quietly, while other codes such as 5 are printed. Device 3 is already off after the first row,
// yet each row expects a message, so the write-through must not be skipped for an unchanged value.
TEST_F(PBus2Profiles, TheEnableIsWrittenThroughToTheTrigger) {
    const struct {
        uint32_t answer;
        bool complains;
    } cases[] = {{kIOCFail, true}, {kIOCSuccess, false}, {kIOCTargetNotResolved, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        mHost.answer = c.answer;
        mHost.sent.clear();
        StdoutCapture out;
        set(3, kPIDPBus2DeviceEnable, 0);
        // An assertion rather than an expectation, since the next line reads the first element.
        ASSERT_EQ(mHost.sent.size(), 1u);
        const CFrameMsg& msg = mHost.sent[0];
        EXPECT_EQ(msg.mOpType, kIOCOpTypeOpActionCustom);
        EXPECT_EQ(msg.mCustomAction, 5199);
        // The trigger's identifier is 0x3C000000 with the device number in the low bits, so device
        // 3 gives 0x3C000003.
        EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x3C000003u);
        EXPECT_EQ(msg.mLogicalSenderDID.getIDValue(), 0xFFFFFFFFu);
        EXPECT_EQ(msg.mCPID, 4);
        EXPECT_EQ(msg.mArg[0], 0u);
        EXPECT_EQ(msg.mArgType, uint32_t(kMsgArgTypeBool));
        EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: write thru to CFrFeaturePBus2 failed in "
                                                       "CFrFeaturePBus2DeviceProfile::sendDeviceEnabledVal(). "
                                                       "..continuing\n"),
                  c.complains ? 1u : 0u);
        EXPECT_FALSE(mProfile->getPBus2Profiles()->getDevice(3)->isEnabled()) << "the value stays set";
    }
}

TEST_F(PBus2Profiles, ALoadSendsTheEnablesOnlyOnceStarted) {
    set(1, kPIDPBus2DeviceEnable, 0);
    set(4, kPIDPBus2MappedConfigDevice, 7);
    CNVXmlDoc::instance().newDocument("Suite");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    // Writes the profile with device 1 disabled and device 4 mapped to 7, the two differences the
    // loads below have to bring back.
    xmlBeginObject(root, *mProfile);

    StdoutCapture quiet;
    CSuiteProfile loaded(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1u, 0u, 0u), CFrameID(CFrameID(), 58),
                         4);
    Host host;
    loaded.setPBus2Host(&host);
    EXPECT_FALSE(loaded.getPBus2Profiles()->getDevice(0)->isReady());
    // Loading before the start restores the values and applies the mappings, but holds back the
    // enables because no device is ready.
    xmlFindObject(root, loaded);
    EXPECT_TRUE(host.sent.empty()) << "not ready: nothing sent";
    EXPECT_FALSE(loaded.getPBus2Profiles()->getDevice(1)->isEnabled());
    EXPECT_EQ(loaded.getPBus2MappedConfigDevice(4), 7);
    EXPECT_EQ(loaded.getPBus2MappedConfigDevice(7), -1) << "7 gave way to 4";
    // In device order: 4 takes 7, so 7 is left with -1, and the other six keep their own numbers.
    const std::vector<std::pair<int, int>> applied = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {7, -1}};
    EXPECT_EQ(host.mapped, applied) << "all eight applied again";

    EXPECT_EQ(loaded.startPBus2Profiles(), 8);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(loaded.getPBus2Profiles()->getDevice(k)->isReady());
    // Drops anything sent during the start, so the eight messages counted next come from the load
    // alone.
    host.sent.clear();
    xmlFindObject(root, loaded);
    ASSERT_EQ(host.sent.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(host.sent[k].mTargetDID.getIDValue(), 0x3C000000u | k);
        // Device 1 was saved as disabled and sends 0; the others send 1, including those whose
        // enable was never changed.
        EXPECT_EQ(host.sent[k].mArg[0], k == 1 ? 0u : 1u);
    }

    // Multi-suite: the file's mapping is not read.
    host.multi = true;
    // The file still says 7 for device 4, but the forced mapping gives 4.
    xmlFindObject(root, loaded);
    EXPECT_EQ(loaded.getPBus2MappedConfigDevice(4), 4);
}

// Through the frame's root: a panel set of a mapping reaches the P-Bus II
// feature, and an enable set reaches the configuration's trigger.
TEST(PBus2ProfilesInTree, AMappingSetReachesThePeripheralBus) {
    testsupport::FrameProgramHooks hooks;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    // Multi-suite mode would force the mapping and the set below would have no effect, so it is
    // switched off explicitly.
    root->getSystemConfig()->getMultiSuitesParam().set(false);
    CFrFeaturePeripheralBus* bus = root->getPeripheralBus();
    ASSERT_NE(bus, nullptr);
    CSuiteProfile* profile = root->getSuiteProfile(1);
    const CDeviceID device2 = profile->getPBus2Profiles()->getDevice(2)->getDID();
    CPISetData data(kPIDPBus2MappedConfigDevice, device2.getIDValue(), kSetCmdAbs, true);
    data.setInt16(5);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetFID = profile->getFrameID();
    msg.mTargetDID = device2;
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    ASSERT_EQ(profile->deliver(msg), kIOCSuccess);
    // Suites count from 0 here, so this is the second one. Its device 2 moves from 2 to 5, and its
    // device 5, which held 5, drops to -1.
    EXPECT_EQ(bus->getSuiteMapping(1, 2), 5);
    EXPECT_EQ(bus->getSuiteMapping(1, 5), -1) << "5 gave way";
    EXPECT_EQ(bus->getSuiteMapping(0, 2), 2) << "the other suite keeps its own";

    testsupport::StdoutCapture out;
    root->startSystem();
    EXPECT_EQ(testsupport::occurrences(out.text(), "ERROR: write thru to CFrFeaturePBus2"), 0u);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(profile->getPBus2Profiles()->getDevice(k)->isReady());
    // Taken down here while the capture is still active; left to the end of the scope, the tree
    // would outlive the capture and its output would reach the console.
    root.reset();
}

}  // namespace

namespace {

// What a suite profile sends, passed on to the running tree as the profile
// would send it itself.
struct SentTap : CMsgDeliveryIface {
    struct Sent {
        uint32_t target;
        int16_t action;
        uint32_t arg;
        int16_t cpid;
        uint32_t answer;
    };
    std::vector<Sent> sent;
    // Passes the message on first and records it afterwards, so the tree's real answer is kept
    // with it. Only custom actions are recorded; other traffic goes through unnoticed. Without a
    // resource manager the answer is an unresolved target.
    uint32_t deliver(CFrameMsg& msg) override {
        ResourceMgr* resources = ResourceMgr::instance();
        const uint32_t answer = resources ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
        if (msg.mOpType == kIOCOpTypeOpActionCustom)
            sent.push_back({msg.mTargetDID.getIDValue(), msg.mCustomAction, msg.mArg[0], msg.mCPID, answer});
        return answer;
    }
    size_t count(int16_t action) const {
        return size_t(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.action == action; }));
    }
};

constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;

// A panel of each suite, known by its address, sending through its suite's
// hub as the panel connection hands its bytes on.
class PBus2ProfilesThroughTheHub : public ::testing::Test {
protected:
    PBus2ProfilesThroughTheHub() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        CSuiteDefinition* node = mRoot->getSystemConfig()->getSuiteDefinition(1);
        // The parameter takes the address with its bytes reversed, 0x0A000001 as 0x0100000A, while
        // getCPID below is given the plain value.
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = mRoot->getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        node->getSuiteNumberParam().set(1);
        mRoot->getSysDirectory()->setMultiSuites(true);
        uint32_t suite = 9;
        mPanel2 = int16_t(mRoot->getCPID(kPanel2Address, suite, "panel 2"));
        mRoot->startSystem();
    }
    ~PBus2ProfilesThroughTheHub() override {
        StdoutCapture teardown;
        // The taps are locals of the test body and are already gone when this destructor runs, so
        // the profiles must let go of them before the tree is taken down.
        for (int s = 0; s < 2; ++s) mRoot->getSuiteProfile(s)->setSender(nullptr);
        mRoot.reset();
    }
    // Sends the set through its byte form and back, so the hub receives what a panel's connection
    // would hand it. The control point is filled in after reading, and the printed text is left in
    // mText for the caller.
    uint32_t panelSet(int16_t cpid, int suite, CPISetData& set) {
        uint8_t bytes[256];
        const uint32_t length = set.streamOut(bytes, sizeof bytes);
        CPISetData received;
        EXPECT_EQ(received.streamIn(bytes, length), length);
        received.mControlPoint = uint16_t(cpid);
        StdoutCapture out;
        const uint32_t result = mRoot->getSuiteComm(suite)->handleCplMessage(&received, false);
        mText = out.text();
        return result;
    }

    testsupport::TempDrive mDrive;
    // Constructed before the tree is built in the constructor body and destroyed after it.
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel2 = -1;
    std::string mText;
};

TEST_F(PBus2ProfilesThroughTheHub, APanelsEnableOffIsWrittenThroughOnce) {
    CSuiteProfile* two = mRoot->getSuiteProfile(1);
    CSuiteProfile* one = mRoot->getSuiteProfile(0);
    SentTap tap2, tap1;
    // Both suites are tapped, so that a write-through leaving by the wrong suite would show up in
    // tap1.
    two->setSender(&tap2);
    one->setSender(&tap1);
    const CDeviceID device2 = two->getPBus2Profiles()->getDevice(2)->getDID();
    CPISetData set(kPIDPBus2DeviceEnable, device2.getIDValue(), kSetCmdAbs, true);
    set.setBool(false);
    EXPECT_EQ(panelSet(mPanel2, 1, set), kIOCSuccess) << mText;

    EXPECT_FALSE(two->getPBus2Profiles()->getDevice(2)->isEnabled());
    EXPECT_TRUE(one->getPBus2Profiles()->getDevice(2)->isEnabled()) << "the other suite keeps its own";
    // Exactly one match also guarantees that front() below has an element.
    ASSERT_EQ(tap2.count(int16_t(kPIDPBus2DeviceEnable)), 1u);
    const SentTap::Sent& sent = tap2.sent.front();
    EXPECT_EQ(sent.target, 0x3C000002u);
    EXPECT_EQ(sent.arg, 0u);
    EXPECT_EQ(sent.cpid, two->getSurface());
    // No trigger owner answers in this tree yet: the write-through is taken
    // quietly.
    EXPECT_EQ(sent.answer, uint32_t(kIOCTargetNotResolved));
    EXPECT_EQ(testsupport::occurrences(mText, "ERROR: write thru"), 0u) << mText;
    EXPECT_TRUE(tap1.sent.empty());
}

}  // namespace
