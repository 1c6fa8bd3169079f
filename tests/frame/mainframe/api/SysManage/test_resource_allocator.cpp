// The suite's resource allocator in the tree: panel requests lend M/E
// partitions as aux transitions and ARC channels, the aux and keyer buses
// take them from the pools, and the M/E's field step ends a transition.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBus.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItemsResources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint16_t kEIDBusSourceSelectEvent = kEIDBusSourceSelect;

class ResourceAllocatorTest : public ::testing::Test {
protected:
    // Each root on a drive of its own: a root's orderly end stores files
    // that the next one's start would load.
    void SetUp() override {
        mDrive.reset();
        mDrive.reset(new testsupport::TempDrive());
        StdoutCapture out;
        mRoot.reset(new CSysResourceMgr());
        mRoot->startSystem();
    }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
    }
    CSuiteResourceAllocator& allocator() { return mRoot->getSuiteProfile(0)->getResourceAllocator(); }
    CFrFeatureME* me(int n) { return mRoot->getME(int16_t(n)); }
    CListItemSuiteResourceAllocation* item(int n) { return allocator().item(n); }
    // Event 1212 as the suite profile receives it.
    void request(std::vector<uint8_t> bytes) {
        CpiEventData event(CSuiteResourceAllocator::kEventAllocation, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0));
        event.setData(bytes.data(), bytes.size());
        StdoutCapture out;
        mRoot->getSuiteProfile(0)->enjoyEvent(&event);
    }
    CFrFeatureBus& auxBus(int n) { return mRoot->getAuxBusSuiteGroup(0)->getAuxBus(int16_t(n))->getFillBus(); }
    // Aux bus n on a mapped output, so that a source select with a
    // transition type runs as a transition.
    void mapAuxBus(int n, uint32_t output) {
        CMappedOutput* mapped = mRoot->getSystemConfig()->getMappedOutput(output);
        mapped->setOutputOrigin(CMappedOutput::kOutputAuxBus);
        mapped->setOutputAuxBus(uint32_t(n));
        mapped->setOutputIsSideA(true);
        mapped->setOutputOriginSuite(0);
    }
    void select(CFrFeatureBus& bus, uint16_t source, uint8_t type) {
        const uint8_t data[] = {uint8_t(source >> 8), uint8_t(source), type, 1};  // front
        CpiEventData event(kEIDBusSourceSelectEvent, bus.getDID());
        event.setData(data, sizeof data);
        StdoutCapture out;
        bus.enjoyEvent(&event);
    }
    uint16_t store(CFrFeatureBus& bus, uint16_t source) {
        if (!bus.getSuiteProfile()) bus.bindSuiteProfile(0);
        CPISetData set(kPIDBusSourceFront, bus.getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt16(source);
        StdoutCapture out;
        return bus.setSourceParam(&set);
    }
    // Field steps of M/E 0 until the condition holds (at most a few
    // thousand fields).
    template <class F>
    bool fieldsUntil(F&& done) {
        for (int n = 0; n < 5000; ++n) {
            if (done()) return true;
            StdoutCapture out;
            me(0)->fieldRoutine();
        }
        return done();
    }

    std::unique_ptr<testsupport::TempDrive> mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

// (attached, other partition Normal, request) -> the entry, the M/E's mode,
// the keyers, the pools, the counts and the services. One tree per case, each
// case a test of its own (a start is slow under the sanitizers).
struct StateCase {
    bool attached, otherNormal;
    int request;
    uint16_t allocation;
    int16_t mode;
    uint8_t otherKeyers;  // bit k: keyer k + 1 works for partition 0
    size_t auxRecords;
    uint16_t auxAvailable;
    int16_t services;
};
const StateCase kStateCases[] = {
    {true, true, 2, 2, 3, 0x3F, 1, 1, 2},  {true, false, 2, 2, 3, 0, 1, 1, 2},
    {true, true, 0, 0, 0, 0, 0, 0, 0},     {true, true, 1, 1, 0, 0, 0, 0, 0},
    {true, true, 3, 3, 3, 0x17, 0, 0, 0},  {true, true, 6, 6, 3, 0x30, 0, 0, 0},
    {true, true, 7, 0, 0, 0, 0, 0, 0},     {true, true, -1, 0, 0, 0, 0, 0, 0},
    {true, true, 9, 0, 0, 0, 0, 0, 0},     {false, true, 2, 0, 0, 0, 0, 0, 0},
    {false, true, 4, 0, 0, 0, 0, 0, 0},
};

class ResourceAllocatorStateTable : public ResourceAllocatorTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ResourceAllocatorStateTable, Case) {
    const StateCase& c = kStateCases[GetParam()];
    SCOPED_TRACE(testing::Message() << "attached " << c.attached << " other normal " << c.otherNormal
                                    << " request " << c.request);
    ASSERT_TRUE(item(1)->mAcquired) << "the start attaches suite 1's M/Es";
    if (!c.attached) allocator().attachME(0, nullptr);
    if (!c.otherNormal) me(0)->getPartition(0)->getAppAllocation().set(1);
    const uint32_t before = allocator().getList().getChangeCount();
    request({0, 1, uint8_t(int8_t(c.request))});
    EXPECT_GT(allocator().getList().getChangeCount(), before);
    EXPECT_EQ(item(1)->mAcquired, c.attached);
    EXPECT_EQ(item(1)->mAllocation, c.allocation);
    EXPECT_EQ(me(0)->getModeParam().get(), c.mode);
    for (int k = 0; k < 6; ++k) {
        const bool other = (c.otherKeyers >> k) & 1;
        EXPECT_EQ(item(0)->getFlag(size_t(k)), other) << "keyer " << k;
        if (c.otherKeyers) {
            EXPECT_EQ(me(0)->getKeyer(k)->getSplitAssign(), other ? 0 : 1) << "keyer " << k;
        }
    }
    EXPECT_EQ(allocator().auxTransitionCount(), c.auxRecords);
    EXPECT_EQ(allocator().getAuxTransAvailable().get(), c.auxAvailable);
    EXPECT_EQ(allocator().getAuxTransServices().get(), c.services);
    EXPECT_EQ(me(0)->getPartition(1)->getAppAllocation().get(), int16_t(c.allocation == 1 ? 0 : c.allocation));
}

INSTANTIATE_TEST_SUITE_P(Rows, ResourceAllocatorStateTable,
                         ::testing::Range(size_t(0), sizeof kStateCases / sizeof kStateCases[0]));

TEST_F(ResourceAllocatorTest, ArcConfigurationsRowsAndARebuild) {
    struct C {
        bool avatar;
        uint32_t index;
        int16_t allocation, c;
    };
    for (const C& c : {C{true, 0, 3, 0}, C{true, 1, 6, 1}, C{false, 0, 3, 2}, C{false, 1, 3, 3}, C{false, 0, 5, 4},
                       C{false, 1, 5, 5}, C{false, 0, 4, 6}, C{false, 1, 4, 7}, C{false, 0, 6, 8}, C{false, 1, 6, 9}})
        EXPECT_EQ(CSuiteResourceAllocator::arcConfiguration(c.avatar, c.index, c.allocation), c.c);

    // M/E 0 partition 0, video only: configuration 2, row (3, 7, 8, 5).
    request({0, 0, 3});
    ASSERT_EQ(allocator().arcChannelCount(), 3u);
    CArcChannel ch(allocator(), 0, 0, 0, 0, 0);
    const struct {
        uint16_t keyerB, background, source;
    } rows[] = {{0, 1, 201}, {0, 2, 202}, {5, 0, 205}};
    for (size_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(allocator().arcChannelAt(n, ch));
        EXPECT_EQ(ch.mKeyerA, 3);
        EXPECT_EQ(ch.mKeyerB, rows[n].keyerB);
        EXPECT_EQ(ch.mBackground, rows[n].background);
        EXPECT_EQ(ch.mChannelSource, rows[n].source);
        EXPECT_EQ(ch.mSecondSource, 240);
    }
    EXPECT_EQ(allocator().getArcAvailable().get(), 3);
    EXPECT_EQ(me(0)->getPartition(0)->getArcConfiguration(), 2);
    // Keyers 3 and 5 work for partition 0, the others for partition 1.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(item(0)->getFlag(size_t(k)), k == 2 || k == 4) << k;
        EXPECT_EQ(me(0)->getKeyer(k)->getSplitAssign(), k == 2 || k == 4 ? 0 : 1) << k;
    }

    // Another variant on M/E 1 rebuilds both: configuration 6 has one channel.
    request({1, 0, 4});
    EXPECT_EQ(item(0)->mAllocation, 4);
    EXPECT_EQ(item(2)->mAllocation, 4);
    EXPECT_EQ(allocator().getArcConfiguration().get(), 4);
    ASSERT_EQ(allocator().arcChannelCount(), 2u);
    ASSERT_TRUE(allocator().arcChannelAt(0, ch));
    EXPECT_EQ(ch.mKeyerA, 6);
    EXPECT_EQ(ch.mKeyerB, 1);
    EXPECT_EQ(ch.mChannelSource, 201);
    ASSERT_TRUE(allocator().arcChannelAt(1, ch));
    EXPECT_EQ(ch.mChannelSource, 207);

    // The external DPM entries take no request.
    request({10, 0, 3});
    EXPECT_EQ(item(10)->mAllocation, 0);
    EXPECT_EQ(allocator().arcChannelCount(), 2u);
    // Detaching returns the entries to Normal, not present.
    allocator().attachME(0, nullptr);
    EXPECT_EQ(item(0)->mAllocation, 0);
    EXPECT_FALSE(item(0)->mAcquired);
    EXPECT_EQ(allocator().arcChannelCount(), 1u);
}

TEST_F(ResourceAllocatorTest, BusesTakeChannelsInPoolOrder) {
    mRoot->getSystemConfig()->getSource(30)->getVideoAspectParam().set(2);  // needs a channel
    mRoot->getSystemConfig()->getSource(12)->getVideoAspectParam().set(1);
    request({0, 0, 3});
    const uint16_t expected[] = {201, 202, 205, 30};
    for (int n = 0; n < 4; ++n) {
        store(auxBus(n), 30);
        EXPECT_EQ(auxBus(n).getFrontSource(), expected[n]) << n;
    }
    EXPECT_EQ(auxBus(3).getHeldConverter(), nullptr);
    EXPECT_EQ(allocator().getArcAvailable().get(), 0);
    store(auxBus(1), 12);
    EXPECT_EQ(allocator().getArcAvailable().get(), 1);
    EXPECT_EQ(auxBus(1).getFrontSource(), 12);
}

// A bus that holds a channel across a rebuild holds nothing afterwards: its
// release leaves the channel another bus took.
TEST_F(ResourceAllocatorTest, AHandleOfADestroyedChannelCountsAsNone) {
    mRoot->getSystemConfig()->getSource(30)->getVideoAspectParam().set(2);
    mRoot->getSystemConfig()->getSource(12)->getVideoAspectParam().set(1);
    request({0, 0, 3});
    store(auxBus(0), 30);
    ASSERT_NE(auxBus(0).getHeldConverter(), nullptr);
    request({1, 0, 4});  // rebuilds every channel
    store(auxBus(1), 30);
    EXPECT_EQ(auxBus(1).getFrontSource(), 201);
    const uint16_t free = allocator().getArcAvailable().get();
    store(auxBus(0), 12);
    EXPECT_EQ(allocator().getArcAvailable().get(), free) << "the stale handle released nothing";
    CArcChannel ch(allocator(), 0, 0, 0, 0, 0);
    ASSERT_TRUE(allocator().arcChannelAt(0, ch));
    EXPECT_EQ(ch.mUses, 1);
}

TEST_F(ResourceAllocatorTest, ModeTwoPrefersATransitionWithoutTheAvatarFlag) {
    me(0)->getAvatarParam().set(1);
    allocator().attachME(0, me(0));
    request({0, 1, 2});
    request({1, 1, 2});
    EXPECT_EQ(allocator().getAuxTransServices().get(), 1);
    auto taken = allocator().findAuxTransition(2);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getME(), me(1));
    auto next = allocator().findAuxTransition(2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getME(), me(0)) << "the avatar one when no other is left";
    EXPECT_EQ(allocator().findAuxTransition(1), nullptr);
    EXPECT_EQ(allocator().getAuxTransAvailable().get(), 0);
}

// A release while the transition runs ends it first: the aux bus shows the
// target, its mark is off and the partition no longer reaches the record.
TEST_F(ResourceAllocatorTest, AReleaseEndsARunningTransition) {
    request({0, 1, 2});
    mapAuxBus(3, 7);
    CFrFeatureBus& bus = auxBus(3);
    bus.bindSuiteProfile(0);
    select(bus, 12, 2);
    ASSERT_NE(me(0)->getPartition(1)->getRunningAuxTransition(), nullptr);
    EXPECT_EQ(bus.getFrontSource(), 204) << "the partition's output while it runs";
    request({0, 1, 0});
    EXPECT_EQ(me(0)->getPartition(1)->getRunningAuxTransition(), nullptr);
    EXPECT_EQ(bus.getFrontSource(), 12);
    EXPECT_FALSE(mRoot->getAuxBusSuiteGroup(0)->getAuxBus(3)->isTransInProcess());
    for (int n = 0; n < 200; ++n) {
        StdoutCapture out;
        me(0)->fieldRoutine();
    }
    EXPECT_EQ(bus.getFrontSource(), 12);
}

// A client panel of suite 1 lends M/E 1's second partition through its hub; an aux
// bus on an output then changes as that partition's transition.
TEST_F(ResourceAllocatorTest, APanelRequestThenAnAuxTransitionEndsOnTheTarget) {
    uint32_t suite = 0;
    int16_t cpid = -1;
    {
        StdoutCapture quiet;
        cpid = int16_t(mRoot->getCPID(localpanel::kAddress, suite, "client panel"));
    }
    ASSERT_GE(cpid, 0);
    ASSERT_EQ(suite, 0u) << "the first suite's panel";
    const uint8_t bytes[] = {0, 1, 2};
    CpiEventData event(CSuiteResourceAllocator::kEventAllocation, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0));
    event.setData(bytes, sizeof bytes);
    uint8_t stream[64];
    const uint32_t length = event.streamOut(stream, sizeof stream);
    CpiEventData received;
    ASSERT_EQ(received.streamIn(stream, length), length);
    received.mControlPoint = uint16_t(cpid);
    {
        StdoutCapture out;
        received.applyTo(mRoot->getSuiteComm(0));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return item(1)->mAllocation == 2; }));
    EXPECT_EQ(me(0)->getModeParam().get(), 3);
    EXPECT_EQ(allocator().getAuxTransAvailable().get(), 1);

    mapAuxBus(3, 7);
    CFrFeatureBus& bus = auxBus(3);
    bus.bindSuiteProfile(0);
    select(bus, 12, 2);
    CFrFeaturePartition* partition = me(0)->getPartition(1);
    ASSERT_NE(partition->getRunningAuxTransition(), nullptr);
    EXPECT_EQ(bus.getFrontSource(), 204);
    EXPECT_EQ(me(0)->getBkgd(3)->getBus().getFrontSource(), 12) << "the pair's second bus shows the target";
    EXPECT_TRUE(mRoot->getAuxBusSuiteGroup(0)->getAuxBus(3)->isTransInProcess());
    EXPECT_EQ(allocator().getAuxTransAvailable().get(), 0);
    EXPECT_TRUE(fieldsUntil([&] { return partition->getRunningAuxTransition() == nullptr; }));
    EXPECT_EQ(bus.getFrontSource(), 12);
    EXPECT_FALSE(mRoot->getAuxBusSuiteGroup(0)->getAuxBus(3)->isTransInProcess());
    EXPECT_EQ(allocator().getAuxTransAvailable().get(), 1);
}

// Bus sets walk the pool on their own threads while panel requests rebuild
// it: every set ends on a channel of the pool or on its own source.
TEST_F(ResourceAllocatorTest, BusSetsAndRebuildsMeetOnThePool) {
    mRoot->getSystemConfig()->getSource(30)->getVideoAspectParam().set(2);
    mRoot->getSystemConfig()->getSource(12)->getVideoAspectParam().set(1);
    request({0, 0, 3});
    for (int n = 0; n < 2; ++n) auxBus(n).bindSuiteProfile(0);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> buses;
    for (int n = 0; n < 2; ++n) {
        buses.emplace_back([&, n] {
            CFrFeatureBus& bus = auxBus(n);
            for (int i = 0; !stop.load(); ++i) {
                CPISetData set(kPIDBusSourceFront, bus.getDID().getIDValue(), kSetCmdAbs, true);
                set.setUInt16(i % 2 ? 12 : 30);
                bus.setSourceParam(&set);
                const uint16_t shown = bus.getFrontSource();
                if (shown != 12 && shown != 30 && (shown < 201 || shown > 230)) ++odd;
            }
        });
    }
    for (int i = 0; i < 60; ++i) request({uint8_t(1 + i % 2), 0, uint8_t(3 + i % 4)});
    stop = true;
    for (std::thread& t : buses) t.join();
    EXPECT_EQ(odd.load(), 0);
    store(auxBus(0), 12);
    store(auxBus(1), 12);
    EXPECT_EQ(size_t(allocator().getArcAvailable().get()), allocator().arcChannelCount()) << "every channel free again";
}

// Saved: the rate, then the list by ordinal. Loaded: each item found is
// released and applied again; a missing item keeps its state and an
// allocation outside the table is refused.
TEST_F(ResourceAllocatorTest, SaveAndLoadByOrdinal) {
    request({0, 1, 2});
    CPISetData rate(kPIDAutoTransitionRate, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0).getIDValue(), kSetCmdAbs, true);
    rate.setFloat(2.5f);
    allocator().setAbs(&rate);
    CreateDirectoryA("C:\\NV", nullptr);
    {
        CNVFile file(0);
        xmlBeginObject(file.getRoot(), allocator());
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\a.nv"));
    }
    const std::string saved = mDrive->read("NV/a.nv");
    EXPECT_EQ(testsupport::occurrences(saved, "Name=\"ReaourceAllocationList\" Count=\"14\""), 1u) << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "<Item "), 14u) << saved;
    EXPECT_LT(saved.find("AutoTransitionRate"), saved.find("ReaourceAllocationList")) << saved;
    EXPECT_EQ(saved.find("name=\"BusSourceFront\""), std::string::npos) << "only what differs from its default";

    // Item 2 is left out; item 1 asks for 9, item 3 for an aux transition.
    std::string file = saved;
    const auto itemText = [&](int n) {
        const size_t at = file.find("<Item ID=\"" + std::to_string(n) + "\"");
        return std::make_pair(at, file.find("</Item>", at) + 7 - at);
    };
    auto two = itemText(2);
    ASSERT_NE(two.first, std::string::npos) << saved;
    file.erase(two.first, two.second);
    auto one = itemText(1);
    std::string first = file.substr(one.first, one.second);
    const size_t zero = first.find(">0<");
    ASSERT_NE(zero, std::string::npos) << first;
    file.replace(one.first, one.second, first.substr(0, zero) + ">9<" + first.substr(zero + 3));
    auto three = itemText(3);
    std::string third = file.substr(three.first, three.second);
    const size_t z3 = third.find(">0<");
    ASSERT_NE(z3, std::string::npos) << third;
    file.replace(three.first, three.second, third.substr(0, z3) + ">2<" + third.substr(z3 + 3));
    mDrive->write("NV/b.nv", file);
    {
        CNVFile loaded("C:\\NV\\b.nv");
        StdoutCapture out;
        xmlFindObject(loaded.getRoot(), allocator());
    }
    EXPECT_EQ(item(0)->mAllocation, 0) << "9 refused";
    EXPECT_EQ(item(1)->mAllocation, 2) << "missing: kept";
    EXPECT_EQ(item(2)->mAllocation, 2);
    EXPECT_EQ(allocator().auxTransitionCount(), 2u);
    EXPECT_FLOAT_EQ(allocator().getAutoTransitionRate().get(), 2.5f);
}

}  // namespace
