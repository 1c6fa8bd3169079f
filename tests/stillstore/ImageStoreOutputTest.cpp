// A still-store output on its own, with a cache of its own suite and a fake
// channel machine: identity, parameters and their registration, panel sets
// through the registry, events, suite messages, the archive cycle, and the
// playback: transport, loops, following the input, the machine's and the
// pair's operations and the layer record.
#include "stillstore/FrFeatureImageStoreOutput.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevelOps.h"
#include "emem/MemoryCheck.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreLink.h"
#include "tests/stillstore/StillStorePairFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Stands in for everything the output asks of the world around it. The public fields are the
// answers a test wants given, and they may change between two calls because each override reads
// them afresh. The two vectors are the record of what the output asked for, in call order, so a
// test can check both content and sequence.
class FakeOutputLinks : public CImageStoreOutputLinks {
public:
    // Suites are 0 and 1 here. The bound also covers suite 2, which the output reports once it has
    // been released, so that value yields null instead of reading past the array. caches[1] stays
    // null in these tests, which makes suite 1 the case of a suite without a manager.
    CacheManager* cacheManager(uint32_t suite) override { return suite < 2 ? caches[suite] : nullptr; }
    int32_t videoStandard() override { return standard; }
    bool isAspect16x9() override { return wide; }
    // Built anew on each call, so changing scan or fieldIdentity takes effect at the next field
    // step or layer record without rebuilding the output.
    CImageStoreFieldVideo fieldVideo() override {
        CImageStoreFieldVideo video;
        video.standard = standard;
        video.scan = scan;
        video.fieldIdentity = fieldIdentity;
        return video;
    }
    // The default of 0 means no source is on air, because the outputs' source numbers start at
    // 141.
    bool sourceOnAir(uint16_t source) override { return source == onAirSource; }
    // Maps a store to itself unless a test changes the table. Setting logical[2] to 1 makes store
    // 2 the first store of its suite, so its outputs get logical channels 1 and 2 while their real
    // channels stay 3 and 4.
    uint32_t logicalStore(uint32_t store) override { return store < 4 ? logical[store] : store; }
    // The text keeps the argument order: suite, logical channel, channel. Output 2 of store 1
    // assigned to suite 0 therefore reads "assign 0 2 2".
    void channelAssigned(uint32_t suite, int logicalChannel, int channel) override {
        calls.push_back("assign " + std::to_string(suite) + " " + std::to_string(logicalChannel) + " " +
                        std::to_string(channel));
    }
    void channelReleased(int channel) override { calls.push_back("release " + std::to_string(channel)); }
    // Keeps a copy of the message, but a pointer inside it, such as mCustomData, still points at
    // the sender's object. Tests should compare such pointers and not follow them once the output
    // may be gone.
    uint32_t deliver(CFrameMsg& msg) override {
        delivered.push_back(msg);
        return kIOCSuccess;
    }

    CacheManager* caches[2] = {nullptr, nullptr};
    int32_t standard = 0;
    bool wide = false;
    uint32_t scan = 1;
    bool fieldIdentity = false;
    uint16_t onAirSource = 0;
    uint32_t logical[4] = {0, 1, 2, 3};
    std::vector<std::string> calls;
    std::vector<CFrameMsg> delivered;
};

// Records what the output reports to its channel machine and sends nothing back. Each kind of
// report has its own vector, so the order within a kind is visible but not the order between
// kinds. Tests clear a vector just before the action they check and then compare the whole of it,
// which also catches reports sent twice.
class FakeMachine : public CImageStoreOutputMachine {
public:
    void reportTransportStatus(uint16_t code) override { codes.push_back(code); }
    void reportLoopIndicator(bool looping) override { loops.push_back(looping); }
    void showClipText(const CImageStoreMachineLabel& label) override { labels.push_back(label); }
    void refreshTransport(uint16_t request) override { refreshes.push_back(request); }
    void reportSuiteAssignment(bool assigned) override { assignments.push_back(assigned); }

    std::vector<uint16_t> codes;
    std::vector<bool> loops;
    std::vector<CImageStoreMachineLabel> labels;
    std::vector<bool> assignments;
    std::vector<uint16_t> refreshes;
};

// The number of the store and of the output both end up in the identifier: store 1 with output 2
// gives 0x43000021, store 2 with output 1 gives 0x43000012.
CDeviceID outputID(uint32_t store, uint32_t output) {
    return CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, store), output);
}

// Base of all the tests below: one output of store 1, number 2, hence channel 2 and source 142,
// with a cache for suite 0 and a recording machine. Panel sets, events and suite messages go in
// through processMsg, while state a test merely needs as a starting point is written straight to
// the parameter objects, which bypasses the handling under test.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        cache = std::make_unique<CacheManager>(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks);
        links.caches[0] = cache.get();
        // Comes after the cache is entered in the links, so the output can already reach its
        // suite's cache when it is built.
        output = makeOutput(1, 2);
        output->setAttachedMachine(&machine);
    }
    // The new output has no machine attached, so a test that swaps the output and wants reports
    // must call setAttachedMachine again. It joins the shared registry on construction: reset the
    // old output first, as assigning directly would build the new one while the old one's entries
    // are still there.
    std::unique_ptr<CFrFeatureImageStoreOutput> makeOutput(uint32_t store, uint32_t number) {
        return std::make_unique<CFrFeatureImageStoreOutput>(outputID(store, number), CFrameID(CFrameID(), 10),
                                                            registry, &e2e, &links);
    }
    // An image of `length` fields, marks at 3 and length - 2.
    void cacheImage(uint32_t number, int16_t length = 20) {
        // With the default length of 20 the marks are 3 and 18, the numbers most tests rely on. A
        // length of 4 gives marks 3 and 2, which suits the archive tests because the cycle plays
        // by length and not between marks.
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mG[0] = length;
        image.mG[1] = 3;
        image.mG[2] = int16_t(length - 2);
        image.mValueD = 1;
        image.mValueE = 1;
        // A failed ASSERT in a helper returns from the helper only. The calling test runs on, so
        // look at the first failure reported.
        ASSERT_TRUE(cache->addImage(&image));
    }
    void removeImage(uint32_t number) { stillstoretest::removeCachedImage(*cache, number); }
    // A panel's set of the PID through the registry, as the tree delivers it.
    uint32_t set(uint16_t pid, uint32_t value, uint32_t command = kSetCmdAbs) {
        // The value travels as raw bits. A float parameter needs its IEEE pattern, for instance
        // 0x42480000 for 50.0, and a negative speed is passed as its 16-bit pattern, so -1000 goes
        // in as 0xFC18. The message only points to data on this stack frame, which is enough
        // because processMsg has returned before the frame ends.
        CPISetData data(pid, output->getDID().getIDValue(), command, true);
        data.setUInt32(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = output->getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return output->processMsg(msg);
    }
    void event(uint16_t id) {
        // The message itself names no target; the output's identifier is carried by the event
        // data. Success is expected for every event, including one the output does not act on.
        CpiEventData data(id, output->getDID());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mEventData = &data;
        msg.mDataType = kMsgDataEventData;
        EXPECT_EQ(output->processMsg(msg), uint32_t(kIOCSuccess));
    }
    uint32_t iocReady(bool assigned, uint32_t suite) {
        // Here the assigned flag is argument 1 and the suite argument 2, unlike the suite messages
        // below, which carry the suite in argument 0.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeIOCReadySet;
        msg.mDataType = kMsgDataByte;
        msg.mArg[1] = assigned ? 1 : 0;
        msg.mArg[2] = suite;
        StdoutCapture quiet;  // no master E-MEM takes the sublevel's posts
        return output->processMsg(msg);
    }
    uint32_t suiteMessage(uint32_t opType, uint32_t suite = 0) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mArg[0] = suite;
        StdoutCapture quiet;
        return output->processMsg(msg);
    }
    uint32_t display() { return output->getDisplayImage().get(); }
    int16_t status() { return output->getOutputStatus().get(); }

    // The order of these members matters, since they are destroyed from the last to the first. The
    // output goes first, while the machine, the input's item, the registry it takes its entries
    // out of, the links and the cache it points to all still exist. A new member the output refers
    // to belongs above it.
    CStandaloneCacheLinks cacheLinks;
    std::unique_ptr<CacheManager> cache;
    FakeOutputLinks links;
    ObjMap registry;
    // Plays the part of the input's item. The output holds a pointer to it, so tests alter it in
    // place and the output sees the change at its next step or record.
    CListItemImage e2e{-1, 999};
    FakeMachine machine;
    std::unique_ptr<CFrFeatureImageStoreOutput> output;
};

// Standard and aspect are read while the output is built, which is why each case builds a new one.
// The numbers are the raster's half sizes in the units of the crops: for standard 3 the horizontal
// one is 960 / 59 = 16.271187 and the vertical one 270 / 29.5 = 9.152542, the same scales the
// layer record test uses.
TEST_F(OutputTest, CropsFollowTheStandardAndAspectAtConstruction) {
    struct Case {
        int32_t standard;
        bool wide;
        float h, v;
    };
    const Case cases[] = {
        {0, false, 4.0677967f, 3.0375f}, {0, true, 16.271187f, 9.1125f}, {1, false, 4.173913f, 3.0530035f},
        {1, true, 16.695652f, 9.159011f}, {2, false, 16.410257f, 9.230769f}, {3, true, 16.271187f, 9.152542f},
        {5, true, 4.0677967f, 3.0375f},  // beyond 3: the construction values
    };
    for (const Case& c : cases) {
        links.standard = c.standard;
        links.wide = c.wide;
        // Every case uses the same store and number, so the old output must leave the registry
        // before its successor enters it.
        output.reset();
        output = makeOutput(1, 1);
        // Edges 0 and 1 are the horizontal pair and 2 and 3 the vertical pair, the positive side
        // first in each. The other tests index the crops in this order.
        const float expected[4] = {c.h, -c.h, c.v, -c.v};
        for (int edge = 0; edge < 4; ++edge) {
            EXPECT_NEAR(output->getCrop(edge).get(), expected[edge], 1e-5) << c.standard << c.wide << edge;
            // The factory default has to follow the standard as well, because clearing a register
            // brings the default back and not the value the crop happened to hold.
            EXPECT_NEAR(output->getCrop(edge).getFactoryDefault(), expected[edge], 1e-5) << c.standard << edge;
        }
    }
}

TEST_F(OutputTest, IdentityAndChannelOfEveryOutput) {
    // The fixture's output has the identifier of the second case, so it must be gone before that
    // one is made.
    output.reset();
    // Pair 2 is suite 2's first store.
    links.logical[2] = 1;
    struct Case {
        uint32_t store, number;
        uint32_t value;
        int channel, logical;
    };
    // The channel is (store - 1) * 2 + number, so store 3 with output 2 is channel 6 and source
    // 146. The logical channel uses the mapped store in the same sum: store 2 is mapped to 1,
    // which turns channel 4 into logical channel 2.
    const Case cases[] = {
        {1, 1, 0x43000011u, 1, 1}, {1, 2, 0x43000021u, 2, 2}, {2, 1, 0x43000012u, 3, 1},
        {2, 2, 0x43000022u, 4, 2}, {3, 1, 0x43000013u, 5, 5}, {3, 2, 0x43000023u, 6, 6},
    };
    for (const Case& c : cases) {
        output = makeOutput(c.store, c.number);
        EXPECT_EQ(output->getDID().getIDValue(), c.value);
        EXPECT_EQ(output->getChannel(), c.channel);
        EXPECT_EQ(output->getSourceNumber(), 140 + c.channel);
        EXPECT_EQ(output->getLogicalChannel(), c.logical);
        std::string label;
        output->getLabel(label);
        EXPECT_EQ(label, "ISChannel " + std::to_string(c.logical));
        EXPECT_EQ(output->getSublevelType(), 3);
        EXPECT_EQ(output->getRegName(), "SSOutput");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", c.value);
        EXPECT_EQ(output->getSecondText(), hex);
        EXPECT_STREQ(output->getName(), "CFrFeatureImageStoreOutput");
        output.reset();
    }
}

TEST_F(OutputTest, RegistersItsParametersButNotTheUnloadedColours) {
    const CDeviceID did = output->getDID();
    const uint16_t registered[] = {5981, 5982, 4861, 6518, 5964, 5970, 5984, 4857, 5972, 5973, 5974, 5936, 5971, 5941,
                                   5978, 5976, 5975, 5977, 5980, 5979, 5991, 5992, 5993, 5994, 5995, 5996, 5983};
    std::vector<uint16_t> own;
    // Collects by identifier and not by PID, so a parameter registered without being listed above
    // is caught too.
    registry.forEachObject([&](uint16_t pid, uint32_t value, CParam*) {
        if (value == did.getIDValue()) own.push_back(pid);
    });
    // The count and the lookups need each other: the lookups show that nothing in the list is
    // missing, and the equal count that nothing beyond it was registered.
    EXPECT_EQ(own.size(), sizeof registered / sizeof registered[0]);
    for (uint16_t pid : registered) EXPECT_NE(registry.getAppParamObject(pid, did.getIDValue(), 0), nullptr) << pid;
    for (uint16_t pid : {5997, 5998, 5999}) EXPECT_EQ(registry.find(pid, did.getIDValue(), 0), nullptr) << pid;
    EXPECT_EQ(registry.findEventObj(did.getIDValue()), output.get());
    EXPECT_EQ(output->getMarkBegin().getParamName(), "MarkBegin");
    EXPECT_EQ(output->getCrop(0).getParamName(), "CropRight");
    // A panel set of an unloaded colour is a PID the output does not have.
    EXPECT_EQ(set(kPIDStillStoreUnloadedY, 200), uint32_t(kIOCFail));
    // The rejected set left the colour at its construction value. The parameter exists and takes
    // part in the registers, it just cannot be reached by a panel.
    EXPECT_EQ(output->getUnloaded(0).get(), 128);
    // A registered parameter the output ignores: success, no change.
    EXPECT_EQ(set(kPIDStillStoreTransportMode, 1), uint32_t(kIOCSuccess));
    EXPECT_EQ(output->getTransportMode().get(), 2);
    // Destroying the output is what takes its parameters and its event entry out of the registry.
    // An entry left behind would point at freed memory.
    output.reset();
    EXPECT_EQ(registry.objectCount(), 0u) << "the sublevel's entry goes with it too";
    EXPECT_EQ(registry.findEventObj(did.getIDValue()), nullptr);
}

TEST_F(OutputTest, DisplayImageSetsLoadFromTheCacheOrShowNoStill) {
    cacheImage(7);
    // The mode is 2 from construction, so it is moved to 1 first. Otherwise the stop expected
    // below would hold without the output having done anything.
    output->getTransportMode().set(1);
    // Asking for an image the cache lacks still answers success. The outcome shows only in the
    // display image, which reads 0, and in the text sent to the machine.
    EXPECT_EQ(set(kPIDStillStoreDisplayImageID, 8), uint32_t(kIOCSuccess));
    EXPECT_EQ(display(), 0u);
    EXPECT_EQ(output->getTransportMode().get(), 2);
    ASSERT_FALSE(machine.labels.empty());
    EXPECT_EQ(machine.labels.back().text, "* NO STILL *");

    set(kPIDStillStoreDisplayImageID, 7);
    EXPECT_EQ(display(), 7u);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 7u);
    // The list key tells a loaded item from an empty one: it is nonzero for an item copied from
    // the cache and 0 when nothing is loaded. Later lookups go by this key and not by the image
    // number.
    EXPECT_NE(output->getLoadedItem().getKey(), 0u);
    EXPECT_EQ(output->getPosition().get(), 3.0f) << "at mark in";
    EXPECT_EQ(output->getMarkEnd().get(), 18);
    EXPECT_EQ(output->getEmemFreeze().get(), 1);
    EXPECT_TRUE(output->getSourcesShaped().get());
    EXPECT_EQ(machine.labels.back().text, "0007");
    EXPECT_TRUE(machine.labels.back().flagA);
    EXPECT_EQ(machine.labels.back().displayImage, 7u);
    // Covers both ends of the number range, 0 and 10000. The first pass unloads image 7, the
    // second shows that nothing is loaded afterwards either.
    for (uint32_t bad : {0u, 10000u}) {
        set(kPIDStillStoreDisplayImageID, bad);
        EXPECT_EQ(display(), 0u) << bad;
        EXPECT_EQ(output->getLoadedItem().getKey(), 0u);
    }
}

TEST_F(OutputTest, StatusSetsByTheirBranchAndTheStateRange) {
    cacheImage(7);
    cacheImage(9);
    set(kPIDStillStoreDisplayImageID, 7);
    struct Case {
        int16_t from;
        uint32_t value;
        int16_t stored;
    };
    // The outcome can depend on the status before the set. The value 5 stores 4 when coming from
    // 0, but 0 when coming from 3. The order of the cases matters as well: the first set of 5
    // follows a status 2, so it is the one that has a running archive cycle to end.
    const Case cases[] = {{0, 1, 1}, {3, 1, 1}, {0, 2, 2}, {3, 2, 2}, {0, 5, 4}, {3, 5, 0}};
    for (const Case& c : cases) {
        // Writes the starting status directly, so none of the work attached to a panel's set runs
        // before the set that is being checked.
        output->getOutputStatus().set(c.from);
        set(kPIDStillStoreOutputStatus, c.value);
        EXPECT_EQ(status(), c.stored) << c.from << " " << c.value;
        if (c.value == 1) {
            // The hold starts at 1 and is counted on by the field steps. Until it has run out the
            // current item is still the output's own, even though the status already reads 1.
            EXPECT_EQ(output->getE2EHoldCount(), 1);
            EXPECT_EQ(output->getArchiveItem(), nullptr);
            EXPECT_EQ(output->currentItem(), &output->getLoadedItem()) << "the hold count keeps the own item";
        } else if (c.value == 2) {
            // Status 2 starts the archive cycle at once, without waiting for a field step. The
            // cycle plays its own item, so the display image stays 7, and the cycle count goes
            // from -1, no cycle, to 0, no pass finished yet.
            ASSERT_NE(output->getArchiveItem(), nullptr);
            EXPECT_EQ(output->getArchiveItem()->mItemNumber, 7u) << "the first cached image";
            EXPECT_EQ(display(), 7u);
            EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
            EXPECT_TRUE(output->getArchiveCursor().isCycling());
        } else {
            EXPECT_EQ(output->getArchiveItem(), nullptr);
            EXPECT_FALSE(output->getArchiveCursor().isCycling());
            EXPECT_EQ(output->getArchiveCycleCount().get(), -1);
        }
    }
}

TEST_F(OutputTest, PositionSetsStayWithinTheItem) {
    // Status 4 is the state in which currentItem returns null, a short way to have no item without
    // unloading anything.
    output->getOutputStatus().set(4);  // no current item
    output->getPosition().set(5.0f);
    set(kPIDStillStorePosition, 0x42480000u);  // 50.0
    EXPECT_EQ(output->getPosition().get(), 5.0f) << "ignored without an item";

    output->getOutputStatus().set(0);
    cacheImage(7);
    set(kPIDStillStoreDisplayImageID, 7);
    struct Case {
        uint32_t command;
        uint32_t value;
        float expected;
    };
    // The cases build on each other, as a relative set starts from the position the one before
    // left: 11 - 3 = 8, then 8 + 5 = 13. Relative values are signed 16-bit numbers, so 0xFFFD is
    // -3 and 0x8000 is -32768, which ends at the minimum of 1.
    const Case cases[] = {
        {kSetCmdAbs, 0x42480000u, 20.0f},  // 50.0 limited to the length
        {kSetCmdAbs, 0x41300000u, 11.0f},  // 11.0
        {kSetCmdRel, 0xFFFDu, 8.0f},       // -3 fields
        {kSetCmdRel, 0x0005u, 13.0f},
        {kSetCmdRel, 0x8000u, 1.0f},       // far below: the range's minimum
        {kSetCmdAbs, 0xC2480000u, 1.0f},   // -50.0
    };
    for (const Case& c : cases) {
        set(kPIDStillStorePosition, c.value, c.command);
        EXPECT_EQ(output->getPosition().get(), c.expected) << std::hex << c.value;
    }
    // Relative without an item: the delta, not limited to any item.
    output->getOutputStatus().set(4);
    // The cached image is only 20 fields long, so a result of 34 shows that its length played no
    // part.
    output->getPosition().set(30.0f);
    set(kPIDStillStorePosition, 0x0004u, kSetCmdRel);
    EXPECT_EQ(output->getPosition().get(), 34.0f);
}

TEST_F(OutputTest, SpeedSetsPlayOrCueToTheEnd) {
    cacheImage(7);
    set(kPIDStillStoreDisplayImageID, 7);
    // At mark end, forward play would have nowhere to go, so a speed set first moves the position
    // back to mark begin, from 18 to 3. Compare the reverse event in the next test, which leaves
    // the position alone.
    output->getPosition().set(18.0f);
    set(kPIDStillStoreSpeed, 50);
    EXPECT_EQ(output->getTransportMode().get(), 1);
    EXPECT_EQ(output->getPosition().get(), 3.0f) << "at mark end: back to mark begin";
    set(kPIDStillStoreSpeed, uint16_t(-1000));
    // Speeds of -1000 and -9999 are not played here. They cue to the end and leave the transport
    // stopped: mark end 18 while the marks count, the last field 20 once they are disabled.
    EXPECT_EQ(output->getTransportMode().get(), 2);
    EXPECT_EQ(output->getPosition().get(), 18.0f);
    EXPECT_TRUE(output->getCued().get());
    set(kPIDStillStoreMarksDisabled, 1);
    set(kPIDStillStoreSpeed, uint16_t(-9999));
    EXPECT_EQ(output->getPosition().get(), 20.0f) << "marks disabled: the last field";
    set(kPIDStillStoreSpeed, 0);
    EXPECT_EQ(output->getTransportMode().get(), 2);
    EXPECT_EQ(machine.codes.back(), 2);
}

TEST_F(OutputTest, EventsOfTheTransportCropsAndTake) {
    cacheImage(7);
    set(kPIDStillStoreDisplayImageID, 7);
    // A position between the marks shows that the play and reverse events change speed and mode
    // only. The move to a mark belongs to a panel's speed set.
    output->getPosition().set(10.0f);
    event(CFrFeatureImageStoreOutput::kEventReverse);
    EXPECT_EQ(output->getSpeed().get(), -100);
    EXPECT_EQ(output->getTransportMode().get(), 1);
    EXPECT_EQ(output->getPosition().get(), 10.0f) << "no speed handling";
    event(CFrFeatureImageStoreOutput::kEventPlay);
    EXPECT_EQ(output->getSpeed().get(), 100);
    event(CFrFeatureImageStoreOutput::kEventStop);
    EXPECT_EQ(output->getSpeed().get(), 0);
    EXPECT_EQ(output->getTransportMode().get(), 2);
    // These two events go to the ends of the item, 20 and 1, and not to its marks at 18 and 3.
    event(CFrFeatureImageStoreOutput::kEventGotoEnd);
    EXPECT_EQ(output->getPosition().get(), 20.0f);
    event(CFrFeatureImageStoreOutput::kEventGotoStart);
    EXPECT_EQ(output->getPosition().get(), 1.0f);

    // The crop events read the standard when they run, so changing it here is enough. The output
    // was built under standard 0 and keeps those crops until an event replaces them.
    links.standard = 1;
    output->getPosnVert().set(3.0f);
    output->getPosnHoriz().set(-2.0f);
    // Centring writes the positions without raising the set count, so anything that watches the
    // count does not see a change here.
    const uint32_t counted = output->getPosnVert().getSetCount();
    event(CFrFeatureImageStoreOutput::kEventCentre);
    EXPECT_EQ(output->getPosnVert().get(), 0.0f);
    EXPECT_EQ(output->getPosnHoriz().get(), 0.0f);
    EXPECT_EQ(output->getPosnVert().getSetCount(), counted) << "no change counted";
    // The picture crop uses whole numbers, 4 by 3 for standard 1 and 16 by 9 for standard 3
    // further down. The raster crop reaches slightly beyond that, to 4.173913 for standard 1.
    event(CFrFeatureImageStoreOutput::kEventCropPicture);
    EXPECT_EQ(output->getCrop(0).get(), 4.0f);
    EXPECT_EQ(output->getCrop(3).get(), -3.0f);
    event(CFrFeatureImageStoreOutput::kEventCropRaster);
    EXPECT_NEAR(output->getCrop(0).get(), 4.173913f, 1e-5);
    links.standard = 7;  // anything else: as 525
    event(CFrFeatureImageStoreOutput::kEventCropRaster);
    EXPECT_NEAR(output->getCrop(2).get(), 3.0375f, 1e-5);
    links.standard = 3;
    event(CFrFeatureImageStoreOutput::kEventCropPicture);
    EXPECT_EQ(output->getCrop(1).get(), -16.0f);
    EXPECT_EQ(output->getCrop(2).get(), 9.0f);
    event(1259);  // others are ignored
    EXPECT_EQ(output->getCrop(2).get(), 9.0f);
}

TEST_F(OutputTest, TakeSwapsDisplayAndPresetUntilThePresetLeavesTheCache) {
    cacheImage(7);
    cacheImage(9);
    set(kPIDStillStoreDisplayImageID, 7);
    set(kPIDStillStorePresetImageID, 12);
    EXPECT_EQ(output->getPresetImage().get(), 0u) << "not cached";
    set(kPIDStillStorePresetImageID, 9);
    EXPECT_EQ(output->getPresetImage().get(), 9u);
    // Display and preset run 7/9, then 9/7 after this take. With image 7 removed the next take
    // gives 0/9, and the one after that 9/0. The missing image turns into 0 as it is brought to
    // the display, while the one leaving the display still becomes the preset, so the output
    // recovers with one more take.
    event(CFrFeatureImageStoreOutput::kEventTake);
    EXPECT_EQ(display(), 9u);
    EXPECT_EQ(output->getPresetImage().get(), 7u);
    removeImage(7);
    event(CFrFeatureImageStoreOutput::kEventTakeToo);
    EXPECT_EQ(display(), 0u) << "the preset had left the cache";
    EXPECT_EQ(output->getPresetImage().get(), 9u);
    EXPECT_EQ(machine.labels.back().text, "* NO STILL *");
    event(CFrFeatureImageStoreOutput::kEventTake);
    EXPECT_EQ(display(), 9u);
    EXPECT_EQ(output->getPresetImage().get(), 0u);
}

TEST_F(OutputTest, IOCReadyAssignmentAndRelease) {
    // The IOC-ready message assigns the output, tells the links the channel and sends one notice
    // to machine control. The notice carries a pointer to the output and its source number, 140 +
    // 2 = 142.
    EXPECT_EQ(iocReady(true, 1), uint32_t(kIOCSuccess));
    EXPECT_FALSE(output->isUnassigned());
    EXPECT_EQ(output->getSuite(), 1);
    EXPECT_EQ(links.calls, std::vector<std::string>{"assign 1 2 2"});
    ASSERT_EQ(links.delivered.size(), 1u);
    const CFrameMsg& notice = links.delivered[0];
    EXPECT_EQ(notice.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
    EXPECT_EQ(notice.mCustomAction, 3);
    EXPECT_EQ(notice.mTargetDID.getIDValue(), CDeviceID(kDIDMachineControl, 0, 0).getIDValue());
    EXPECT_EQ(notice.mSenderDID.getIDValue(), output->getDID().getIDValue());
    EXPECT_EQ(notice.mCustomDataType, 11u);
    EXPECT_EQ(notice.mCustomData, output.get());
    EXPECT_EQ(notice.mArg[1], 142u);

    links.calls.clear();
    EXPECT_EQ(iocReady(false, 1), uint32_t(kIOCSuccess));
    EXPECT_TRUE(output->isUnassigned());
    EXPECT_EQ(links.calls, std::vector<std::string>{"release 2"});
    // Released this way, the output tells the links but sends machine control nothing, so the
    // count stays at the one notice of the assignment.
    EXPECT_EQ(links.delivered.size(), 1u) << "no announcement";

    links.calls.clear();
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, 0), uint32_t(kIOCSuccess));
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, 0), uint32_t(kIOCSuccess));
    EXPECT_EQ(links.calls, std::vector<std::string>{"assign 0 2 2"}) << "the same suite twice: nothing";
    // Only the suite-assignment message reported to the machine. The assignment and release by
    // IOC-ready above left this vector empty, and so did the repeated message for the same suite.
    EXPECT_EQ(machine.assignments, std::vector<bool>{true});

    // Gives the release something to clear: a loaded image, a preset and a running archive cycle.
    // Without them the zeros expected below would already hold.
    cacheImage(7);
    cacheImage(9);
    set(kPIDStillStoreDisplayImageID, 7);
    set(kPIDStillStorePresetImageID, 9);
    set(kPIDStillStoreOutputStatus, 2);
    links.calls.clear();
    EXPECT_EQ(suiteMessage(kIOCOpTypeLogicalDIDAssigned), uint32_t(kIOCSuccess));
    EXPECT_TRUE(output->isUnassigned());
    // Suite 2 stands for no suite, as the real ones are 0 and 1. Code that uses this number as an
    // index has to check it first.
    EXPECT_EQ(output->getSuite(), 2);
    EXPECT_EQ(links.calls, std::vector<std::string>{"release 2"});
    EXPECT_EQ(machine.assignments, (std::vector<bool>{true, false}));
    EXPECT_EQ(display(), 0u);
    EXPECT_EQ(output->getPresetImage().get(), 0u);
    EXPECT_EQ(output->getArchiveCycleCount().get(), -1);
    EXPECT_EQ(output->getArchiveItem(), nullptr);
    // A move to the other suite releases first.
    links.calls.clear();
    suiteMessage(kIOCOpTypeSuiteAssignment, 0);
    suiteMessage(kIOCOpTypeSuiteAssignment, 1);
    // The release has to come before the second assignment, or the channel would for a moment
    // belong to both suites.
    EXPECT_EQ(links.calls, (std::vector<std::string>{"assign 0 2 2", "release 2", "assign 1 2 2"}));
    CFrameMsg other;
    other.mOpType = 99;
    StdoutCapture out;
    EXPECT_EQ(output->processMsg(other), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_NE(out.text().find("ERROR: CFrFeatureImageStoreOutput::processMsg() called with un-supported optype."),
              std::string::npos);
}

// ---- the archive cycle ----

class ArchiveTest : public OutputTest {
protected:
    CImageStoreArchiveCursor& cursor() { return output->getArchiveCursor(); }
    // Steps in play until the archive item changes; the fields it took.
    int playThrough() {
        // Receives whether the step ran at normal speed. The tests that count fields have no use
        // for it, but stepCycle wants somewhere to put it.
        bool normal = false;
        // Copied by value, because the cursor refills one and the same item in place. Holding a
        // reference here would compare the number with itself.
        const uint32_t shown = cursor().getArchiveItem().mItemNumber;
        // The bound keeps a cycle that does not move on from hanging the test, which then gets -1.
        // Images played by this helper must be shorter than 100 fields. The result equals the
        // image's length: with 10 fields, nine steps lead from 1 to 10 and the tenth moves on.
        for (int field = 1; field < 100; ++field) {
            cursor().stepCycle(1, normal);
            if (cursor().getArchiveItem().mItemNumber != shown) return field;
        }
        return -1;
    }
    // Images 1, 2 and 3 of 4 fields each, the pass played on to 2.
    CListItemImage& cycleToTheSecondOfThree() {
        cacheImage(1, 4);
        cacheImage(2, 4);
        cacheImage(3, 4);
        // The returned reference is the cursor's own item and stays good for the whole test. It
        // holds a copy of the cached image, so reading it needs no access to the list.
        CListItemImage& item = cursor().startCycle(0, output->getDID(), 2);
        EXPECT_EQ(playThrough(), 4);
        return item;
    }
};

TEST_F(ArchiveTest, ThreeImagesMakeOnePassWhenTheThirdHasPlayedThrough) {
    cacheImage(1, 10);
    cacheImage(2, 4);
    cacheImage(3, 6);
    CListItemImage& item = cursor().startCycle(0, output->getDID(), 2);
    EXPECT_EQ(item.mItemNumber, 1u);
    EXPECT_EQ(item.mG[0], 10);
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
    bool normal = false;
    // A step with mode 2 does not advance and reports no normal speed. The same call with mode 1
    // at the end of this test reports it.
    cursor().stepCycle(2, normal);
    EXPECT_FALSE(normal);
    EXPECT_EQ(output->getPosition().get(), 1.0f) << "stopped: stays at the range's minimum";
    // Shown while the position runs 1 to 10; the next step moves on.
    EXPECT_EQ(playThrough(), 10);
    EXPECT_EQ(item.mItemNumber, 2u);
    EXPECT_EQ(output->getPosition().get(), 1.0f);
    EXPECT_EQ(playThrough(), 4);
    EXPECT_EQ(item.mItemNumber, 3u);
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
    EXPECT_EQ(playThrough(), 6);
    EXPECT_EQ(item.mItemNumber, 1u);
    // One pass is 10 + 4 + 6 = 20 fields. It is counted when the cycle comes round to the image it
    // began with, not when the last image starts.
    EXPECT_EQ(output->getArchiveCycleCount().get(), 1);
    cursor().stepCycle(1, normal);
    EXPECT_TRUE(normal);

    // Resetting brings back -1, the value for no cycle, while a pass that ends because an image
    // went keeps its count. The difference lets a caller tell a stopped cycle from one that ran
    // dry.
    cursor().resetCycle();
    EXPECT_EQ(output->getArchiveCycleCount().get(), -1);
    EXPECT_EQ(item.mItemNumber, 0u);
    EXPECT_EQ(item.mG[3], -1);
    EXPECT_FALSE(cursor().isCycling());
}

// The cursor holds list keys: an image deleted while it is played ends the
// pass as an empty cache does, and a renumbered one is followed.
TEST_F(ArchiveTest, AnImageDeletedMidPassEndsIt) {
    CListItemImage& item = cycleToTheSecondOfThree();
    ASSERT_EQ(item.mItemNumber, 2u);
    removeImage(2);
    cacheImage(40, 4);  // the list's memory is reused
    // The deleted image still plays for its 4 fields, because the cursor works on a copy. Only
    // when it looks for the next image does it find the key gone, and the item is emptied instead
    // of moving to 3.
    EXPECT_EQ(playThrough(), 4);
    EXPECT_EQ(item.mItemNumber, 0u);
    EXPECT_EQ(item.mG[0], 0);
    EXPECT_FALSE(cursor().isCycling());
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
    bool normal = false;
    for (int f = 0; f < 5; ++f) cursor().stepCycle(1, normal);
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0) << "no current image: the count stays";

    // The first image gone ends the pass too.
    cursor().startCycle(0, output->getDID(), 2);
    ASSERT_EQ(item.mItemNumber, 1u);
    removeImage(1);
    EXPECT_EQ(playThrough(), 4);
    EXPECT_EQ(item.mItemNumber, 0u);

    // Renumbered by an edit: the cursor goes on from the image's new place.
    cursor().startCycle(0, output->getDID(), 2);
    ASSERT_EQ(item.mItemNumber, 3u);
    // Only the number changes, not the key. The playing copy keeps number 3 to its end, so the
    // helper sees the first change after 4 fields, and the search for the next image starts from
    // the new place at 30 and finds 40.
    cache->moveImage(3, 30);
    EXPECT_EQ(playThrough(), 4);
    EXPECT_EQ(item.mItemNumber, 40u);
    EXPECT_TRUE(cursor().isCycling());
}

// The pass's first image removed while another plays, and a new image made
// at the list's end, which the allocator may build in the first's freed
// memory: the pass ends once the image playing is through, and no pass is
// counted at the newcomer.
TEST_F(ArchiveTest, AFirstImageThatWentEndsThePassAndIsNotCountedInANewcomer) {
    CListItemImage& item = cycleToTheSecondOfThree();
    ASSERT_EQ(item.mItemNumber, 2u);
    // The cursor is playing 2, so what goes is not the current image but the one that marks the
    // start of the pass. Without it the end of a pass could not be recognised, so the cycle ends
    // instead of running on uncounted.
    removeImage(1);
    cacheImage(40, 6);
    EXPECT_EQ(playThrough(), 4);
    EXPECT_EQ(item.mItemNumber, 0u);
    EXPECT_EQ(item.mG[0], 0);
    // Fields enough for three passes over 2, 3 and 40.
    bool normal = false;
    // A pass over 2, 3 and 40 would take 4 + 4 + 6 = 14 fields, three of them 42, so 50 steps
    // would show a count had the cycle gone on.
    for (int f = 0; f < 50; ++f) cursor().stepCycle(1, normal);
    EXPECT_EQ(item.mItemNumber, 0u);
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
}

TEST_F(ArchiveTest, AnEmptyCacheOrNoManagerCyclesNothing) {
    CListItemImage& item = cursor().startCycle(0, output->getDID(), 3);
    EXPECT_EQ(item.mItemNumber, 0u);
    // The third argument of startCycle ends up in mValueD even when the cache is empty. Without a
    // cache manager it stays 0, as the second start shows.
    EXPECT_EQ(item.mValueD, 3);
    EXPECT_FALSE(cursor().isCycling());
    cacheImage(5);
    cursor().startCycle(1, output->getDID(), 2);  // suite 2 has no manager here
    EXPECT_EQ(item.mItemNumber, 0u);
    EXPECT_EQ(item.mValueD, 0);
    bool normal = false;
    cursor().stepCycle(1, normal);
    cursor().stepCycle(1, normal);
    // With no image to play the position stays at the minimum, even though the steps ask for play.
    EXPECT_EQ(output->getPosition().get(), 1.0f);
    EXPECT_EQ(output->getArchiveCycleCount().get(), 0);
}

// ---- playback ----

class PlaybackTest : public OutputTest {
protected:
    // A clip of `length` fields with its marks, loop and freeze mode.
    void cacheClip(uint32_t number, int16_t length, int16_t markIn, int16_t markOut, int16_t loopFrom = 0,
                   int16_t loopTo = 0, int16_t loopCount = 0, int32_t freeze = 0) {
        // The loop jumps at loopFrom and lands on loopTo when playing forwards, and the other way
        // round when playing backwards. With all three loop values left at 0 the clip plays
        // straight from mark to mark.
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mG[0] = length;
        image.mG[1] = markIn;
        image.mG[2] = markOut;
        image.mG[6] = loopFrom;
        image.mG[7] = loopTo;
        image.mG[8] = loopCount;
        image.mValueD = freeze;
        ASSERT_TRUE(cache->addImage(&image));
    }
    // The position after each of `fields` field steps.
    std::vector<float> run(int fields, uint32_t frame = 0) {
        // Each entry is the position after a step, so the starting position is not part of the
        // trace. The frame number matters only while the output follows the input.
        std::vector<float> trace;
        for (int f = 0; f < fields; ++f) {
            output->fieldStep(frame);
            trace.push_back(output->getPosition().get());
        }
        return trace;
    }
    CImageStoreLayerRecord& record(bool keyFill = false) {
        // All calls fill the same record, so the age carries over from one to the next as it does
        // for a real layer. It also means a reference kept from an earlier call shows the newest
        // contents.
        output->writeLayerRecord(layer, keyFill);
        return layer;
    }
    int16_t mode() { return output->getTransportMode().get(); }

    CImageStoreLayerRecord layer;
};

// from, from + step, ... to (inclusive), appended.
void ramp(std::vector<float>& trace, float from, float to, float step) {
    // Rounding the count keeps the last value from being lost to float error, and each value is
    // computed from the start instead of being summed up. The traces use steps of 0.5, which
    // floats hold exactly, so they can be compared for equality.
    const int n = int(std::lround((to - from) / step));
    for (int i = 0; i <= n; ++i) trace.push_back(from + float(i) * step);
}

// Speed 50, marks 10 to 20, loop from 18 to 12, count 2: forwards one jump
// back, then on to mark end; backwards two jumps, then down to mark begin.
TEST_F(PlaybackTest, LoopPlayGoldenTracesBothWays) {
    cacheClip(7, 30, 10, 20, 18, 12, 2);
    set(kPIDStillStoreDisplayImageID, 7);
    ASSERT_EQ(output->getPosition().get(), 10.0f);
    set(kPIDStillStoreSpeed, 50);
    // The forward run takes 16 steps from 10.5 to 18, one for the jump to 12 and 16 more to 20,
    // which makes 33. The remaining entries up to 60 must repeat 20, proving that the output stays
    // put once it has stopped.
    std::vector<float> forwards;
    ramp(forwards, 10.5f, 18.0f, 0.5f);
    forwards.push_back(12.0f);
    ramp(forwards, 12.5f, 20.0f, 0.5f);
    forwards.resize(60, 20.0f);
    EXPECT_EQ(run(60), forwards);
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(output->getSpeed().get(), 0);
    EXPECT_EQ(output->getLoopPassCount(), 1);

    set(kPIDStillStoreSpeed, uint16_t(-50));
    EXPECT_EQ(output->getPosition().get(), 20.0f);
    EXPECT_EQ(output->getLoopPassCount(), 0) << "play from the stopped state";
    // Backwards it is 16 steps down to 12, two loops of 13 entries from 18 to 12, and 4 steps to
    // mark begin, 46 in all. The count of 2 is used up by two jumps here, whereas forwards it
    // allows one jump and so two runs through the section.
    std::vector<float> backwards;
    ramp(backwards, 19.5f, 12.0f, -0.5f);
    for (int pass = 0; pass < 2; ++pass) ramp(backwards, 18.0f, 12.0f, -0.5f);
    ramp(backwards, 11.5f, 10.0f, -0.5f);
    backwards.resize(60, 10.0f);
    EXPECT_EQ(run(60), backwards);
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(output->getLoopPassCount(), 2);
}

TEST_F(PlaybackTest, LoopCountsJumpAsOftenAsTheyShould) {
    struct Case {
        int16_t count;
        int16_t speed;
        int jumps;
        bool playing;  // after 60 fields
    };
    const Case cases[] = {{-1, 50, 4, true}, {-1, -50, 4, true}, {0, 50, 0, false}, {0, -50, 0, false},
                          {1, 50, 0, false}, {1, -50, 1, false}, {2, 50, 1, false}, {2, -50, 2, false}};
    // Each case caches its clip under a new number, so no case loads a clip that still has
    // another's loop count.
    uint32_t number = 1;
    for (const Case& c : cases) {
        cacheClip(number, 30, 10, 20, 18, 12, c.count);
        set(kPIDStillStoreDisplayImageID, number++);
        // Loading puts the position at mark begin 10, where backward play would have nothing to
        // run through. Starting at 20 makes both directions cover the same stretch.
        if (c.speed < 0) output->getPosition().set(20.0f);
        set(kPIDStillStoreSpeed, uint16_t(c.speed));
        // The endless cases jump at steps 17, 30, 43 and 56: 16 steps to the loop point, then one
        // jump in every 13. The next would be step 69, so 60 fields give exactly 4.
        const std::vector<float> trace = run(60);
        int jumps = 0;
        // A jump is a move against the direction of play, so the product with the speed is
        // negative: -6 at speed 50 or +6 at speed -50. Fields after the stop differ by 0 and are
        // not counted.
        for (size_t f = 1; f < trace.size(); ++f)
            if ((trace[f] - trace[f - 1]) * float(c.speed) < 0) ++jumps;
        EXPECT_EQ(jumps, c.jumps) << c.count << " " << c.speed;
        EXPECT_EQ(mode() == 1, c.playing) << c.count << " " << c.speed;
    }
}

// Between the marks (4 and 8) and with the marks off (1), to an end point
// and stop; an item of 2 fields or less is not played at all.
TEST_F(PlaybackTest, PlayStepRunsToItsEndPointsAndStops) {
    struct Case {
        uint16_t code;
        bool marksDisabled;
        int16_t speed;
        float start;
        int stopField;  // the field step that stops it
        float end;
    };
    const Case cases[] = {
        {4, false, 50, 10.0f, 20, 20.0f},  {8, false, -50, 20.0f, 20, 10.0f},
        {1, true, 50, 10.0f, 40, 30.0f},   {1, true, -50, 20.0f, 38, 1.0f},  // a low end of 0: field 1
        {1, true, -100, 3.0f, 2, 1.0f},
    };
    cacheClip(7, 30, 10, 20);
    for (const Case& c : cases) {
        set(kPIDStillStoreDisplayImageID, 7);
        set(kPIDStillStoreMarksDisabled, c.marksDisabled ? 1 : 0);
        output->getPosition().set(c.start);
        // Speed and transport code are written directly. A panel's speed set would choose the code
        // and could move the position, and the codes 4 and 8 need to be tried as given.
        output->getSpeed().set(c.speed);
        output->setTransportMode(c.code);
        int stopped = 0;
        // Ends at the first stopped step, so the field number is exact: from 10 to 20 at 0.5 a
        // field is step 20, from 20 down to 1 it is step 38. If the output does not stop, the
        // result is 0 and fails the comparison.
        for (int f = 1; f <= 60 && !stopped; ++f) {
            output->fieldStep(0);
            if (mode() == 2) stopped = f;
        }
        EXPECT_EQ(stopped, c.stopField) << c.code << " " << c.speed;
        EXPECT_EQ(output->getPosition().get(), c.end) << c.code << " " << c.speed;
    }
    cacheClip(8, 2, 1, 2);
    set(kPIDStillStoreDisplayImageID, 8);
    set(kPIDStillStoreSpeed, 50);
    // The speed set does start play on the two-field clip. It is the field step that refuses it,
    // stopping the output and putting the position back to 1.
    ASSERT_EQ(mode(), 1);
    output->getPosition().set(2.0f);
    run(1);
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(output->getSpeed().get(), 0);
    EXPECT_EQ(output->getPosition().get(), 1.0f);
}

// Status 1 keeps the own item for the step that counts the hold to 2 and the
// next, and shows the input from the third, delayed by the monitor delay.
TEST_F(PlaybackTest, E2EHoldsTheOwnItemTwoStepsThenFollowsTheInput) {
    cacheClip(7, 30, 10, 20);
    cacheClip(5, 100, 1, 100);
    set(kPIDStillStoreDisplayImageID, 7);
    ASSERT_TRUE(cache->copyImage(5, e2e));  // the input's item, as cached
    set(kPIDStillStoreMonitorDelay, 5);
    set(kPIDStillStoreOutputStatus, 1);
    // The hold count started at 1 with the status set. These two steps bring it to 2 and 3, and
    // the next one clears it and switches to the input's item. The frame number passed in has no
    // effect until then.
    for (int16_t hold : {2, 3}) {
        output->fieldStep(3);
        EXPECT_EQ(output->getE2EHoldCount(), hold);
        EXPECT_EQ(output->currentItem(), &output->getLoadedItem());
        EXPECT_EQ(output->getPosition().get(), 10.0f) << "stopped on its own item";
    }
    output->fieldStep(3);
    EXPECT_EQ(output->getE2EHoldCount(), 0);
    EXPECT_EQ(output->currentItem(), &e2e);
    // The position is the input's frame less the delay, wrapped by the item's length: 3 - 5 = -2,
    // and -2 + 100 = 98.
    EXPECT_EQ(output->getPosition().get(), 98.0f);
    struct Case {
        uint16_t delay;
        uint32_t frame;
        float position;
    };
    // The delay counts at most as the item's length, so 9999 acts as 100 and frame 40 gives 40. A
    // difference of exactly 0, as with delay 5 at frame 5, becomes field 1 and does not wrap to
    // 100.
    const Case cases[] = {{100, 3, 3.0f}, {9999, 40, 40.0f}, {99, 3, 4.0f}, {5, 50, 45.0f}, {0, 7, 7.0f}, {5, 5, 1.0f}};
    for (const Case& c : cases) {
        set(kPIDStillStoreMonitorDelay, c.delay);
        output->fieldStep(c.frame);
        EXPECT_EQ(output->getPosition().get(), c.position) << c.delay << " " << c.frame;
    }
    EXPECT_EQ(record().mFieldIndex, 1u) << "the position as it stands";
}

TEST_F(PlaybackTest, DisplayFieldByScanFreezeModeAndFieldBit) {
    struct Case {
        uint32_t scan;
        int32_t freeze;
        bool fieldBit;
        float position;
        uint32_t field;
    };
    // Interlaced scans choose a parity. Freeze mode 1 shows odd fields, so 4 becomes 5, and mode 2
    // even ones, so 5 becomes 6. Mode 3 follows the field bit, even for false and odd for true. At
    // 20 the result is 19, which is still odd. Progressive scan only drops the fraction, 5.5 to 5.
    const Case cases[] = {
        {0, 1, false, 4.0f, 4},  {0, 3, true, 5.5f, 5},                           // progressive: as it is
        {1, 1, false, 4.0f, 5},  {1, 1, false, 5.0f, 5},  {1, 1, false, 20.0f, 19},  // past mark out 18: back
        {1, 2, false, 5.0f, 6},  {1, 2, false, 4.0f, 4},  {1, 3, false, 4.0f, 4},  {1, 3, false, 5.0f, 6},
        {1, 3, true, 4.0f, 5},   {1, 3, true, 5.0f, 5},   {1, 0, true, 5.0f, 5},   {2, 1, false, 4.0f, 5},
    };
    uint32_t number = 1;
    for (const Case& c : cases) {
        links.scan = c.scan;
        links.fieldIdentity = c.fieldBit;
        cacheClip(number, 30, 3, 18, 0, 0, 0, c.freeze);
        set(kPIDStillStoreDisplayImageID, number++);
        output->getPosition().set(c.position);
        EXPECT_EQ(record().mFieldIndex, c.field) << c.scan << " " << c.freeze << " " << c.fieldBit << " " << c.position;
    }
    // Forwards at exactly 100 % sets the normal-speed flag: interlaced, the
    // effective freeze mode is then 3 whatever the item's.
    links.scan = 1;
    links.fieldIdentity = false;
    // Freeze mode 1 is chosen because it would give field 5 at position 5. The 6 expected below
    // can only come from the effective mode 3 with a field bit of 0.
    cacheClip(number, 30, 3, 18, 0, 0, 0, 1);
    set(kPIDStillStoreDisplayImageID, number);
    output->getPosition().set(4.0f);
    set(kPIDStillStoreSpeed, 100);
    run(1);
    EXPECT_TRUE(output->isNormalSpeed());
    EXPECT_EQ(output->effectiveFreezeMode(true), 3);
    EXPECT_EQ(output->effectiveFreezeMode(false), 0);
    EXPECT_EQ(record().mFieldIndex, 6u) << "field 5, bit 0";
    set(kPIDStillStoreSpeed, 0);
    run(1);
    EXPECT_FALSE(output->isNormalSpeed());
    EXPECT_EQ(record().mFieldIndex, 5u) << "freeze mode 1 again";
}

TEST_F(PlaybackTest, LayerRecordOfA1080LayerAndOfNothingShown) {
    links.standard = 3;
    links.wide = true;
    output.reset();
    // Crops are fixed when the output is built, so switching the links to standard 3 would not
    // have changed those of the fixture's output. The new one has no machine until the next line
    // attaches it.
    output = makeOutput(1, 2);  // the crops of 1080
    output->setAttachedMachine(&machine);
    cacheClip(7, 30, 4, 18);
    {
        // The guard covers this block alone. It is released before the set below, which looks the
        // image up in the same list.
        CListGuard guard(cache->getImages());
        cache->getImages().find(7)->mValueC = 1;  // fence: a third of the height
    }
    set(kPIDStillStoreDisplayImageID, 7);
    set(kPIDStillStorePosnVert, 0x40000000u);   // 2.0
    set(kPIDStillStorePosnHoriz, 0x40800000u);  // 4.0
    // Starts off zero so that the reset to 0 for a shown image can be seen.
    layer.mAge = 2;
    const CImageStoreLayerRecord& r = record();
    EXPECT_EQ(r.mAge, 0);
    EXPECT_EQ(r.mStandard, 3);
    EXPECT_EQ(r.mSuite, 0);
    EXPECT_EQ(r.mImageNumber, 7u);
    EXPECT_EQ(r.mFieldIndex, 4u);
    EXPECT_EQ(r.mKey, 0);
    // Lines 270 - 29.5 y, pixels 960 + 59 x; the area unclamped, the crop
    // clamped to 540 x 1920.
    EXPECT_EQ(std::vector<int32_t>(r.mPosition, r.mPosition + 4), (std::vector<int32_t>{121, 236, 301, 2156}));
    EXPECT_EQ(std::vector<uint32_t>(r.mCrop, r.mCrop + 4), (std::vector<uint32_t>{1920, 236, 0, 481}));
    EXPECT_EQ(std::vector<uint32_t>(r.mMaskColour, r.mMaskColour + 3), (std::vector<uint32_t>{64, 512, 512}));
    EXPECT_EQ(std::vector<uint32_t>(r.mBorderColour, r.mBorderColour + 3), (std::vector<uint32_t>{512, 512, 512}));
    // Both iterators point into the one record of the fixture, since record returns a reference to
    // layer. It does not matter which argument is evaluated first, as the colours are read only
    // after the record has been filled.
    EXPECT_EQ(std::vector<uint32_t>(record(true).mMaskColour, layer.mMaskColour + 3),
              (std::vector<uint32_t>{940, 512, 512}))
        << "key fill: the key colour";

    // Nothing shown: defaults, the key colour with key fill, else the
    // unloaded colour; the age grows.
    set(kPIDStillStoreDisplayImageID, 0);
    EXPECT_EQ(record(true).mAge, 1);
    EXPECT_EQ(std::vector<uint32_t>(layer.mMaskColour, layer.mMaskColour + 3), (std::vector<uint32_t>{940, 512, 512}));
    EXPECT_EQ(layer.mImageNumber, 0u);
    EXPECT_EQ(std::vector<int32_t>(layer.mPosition, layer.mPosition + 4), (std::vector<int32_t>{0, 0, 540, 1920}));
    EXPECT_EQ(std::vector<uint32_t>(layer.mCrop, layer.mCrop + 4), (std::vector<uint32_t>{1920, 0, 0, 540}));
    EXPECT_EQ(record().mAge, 2);
    EXPECT_EQ(std::vector<uint32_t>(layer.mMaskColour, layer.mMaskColour + 3), (std::vector<uint32_t>{128, 640, 512}));
    // The age grows with each record while nothing is shown. At the largest value it must stay
    // put, because one more would overflow a signed integer.
    layer.mAge = INT32_MAX;  // years of nothing shown
    EXPECT_EQ(record().mAge, INT32_MAX);
}

// The loaded item follows its cached image by list key: renumbered by an
// edit it reaches the output, deleted it leaves no still; a preset that
// leaves the cache is cleared; an input item the cache does not hold shows
// nothing and ends E2E.
TEST_F(PlaybackTest, LayerRecordFollowsTheCache) {
    cacheClip(7, 30, 4, 18);
    cacheClip(9, 30, 4, 18);
    set(kPIDStillStoreDisplayImageID, 7);
    set(kPIDStillStorePresetImageID, 9);
    // Renumbering keeps the list key, so the loaded item can still be found. The output picks up
    // the new number while writing the layer record, not at the moment of the move.
    cache->moveImage(7, 30);
    EXPECT_EQ(record().mImageNumber, 30u);
    EXPECT_EQ(display(), 30u);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 30u);
    {
        // Edits the cached image in place under the guard, then lets the guard go before the
        // record reads the list. The output has its own copy of the item and learns of the new
        // mark end only through that record.
        CListGuard guard(cache->getImages());
        cache->getImages().find(30)->mG[2] = 25;
    }
    record();
    EXPECT_EQ(output->getMarkEnd().get(), 25) << "an edited mark reaches the output";

    // The same look-up now fails, so the output drops the item and tells the machine. The preset
    // is checked on its own and keeps 9 until that image goes too.
    removeImage(30);
    EXPECT_EQ(record().mImageNumber, 0u);
    EXPECT_EQ(layer.mAge, 1);
    EXPECT_EQ(display(), 0u);
    EXPECT_EQ(machine.labels.back().text, "* NO STILL *");
    EXPECT_EQ(output->getPresetImage().get(), 9u);
    removeImage(9);
    record();
    EXPECT_EQ(output->getPresetImage().get(), 0u);

    cacheClip(11, 30, 4, 18);
    set(kPIDStillStoreDisplayImageID, 11);
    e2e.mItemNumber = 12;  // being recorded: not cached
    set(kPIDStillStoreOutputStatus, 1);
    // Three steps use up the hold, after which the output shows the input's item. The item's
    // number 12 is not in the cache, so the next record ends status 1 and leaves display image 0,
    // although image 11 was loaded before and is still cached.
    run(3);
    ASSERT_EQ(output->currentItem(), &e2e);
    EXPECT_EQ(record().mImageNumber, 0u);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(display(), 0u);
}

// The code sent to the machine is the one given and kept as the raw code;
// the transport mode holds its base action, so flagged plays and shuttles
// play at their speed, and the record code reads as stopped.
TEST_F(PlaybackTest, MachineTransportCodesPlayAtTheirSpeed) {
    cacheClip(7, 100, 1, 100);
    set(kPIDStillStoreDisplayImageID, 7);
    set(kPIDStillStoreMarksDisabled, 1);
    struct Case {
        bool shuttle;
        float speed;
        uint16_t sent;
        float perField;
    };
    // The code is made of flags on top of play, 1: 0x8000 for backwards, 0x1000 for a play speed
    // other than 100 either way, and 0x2000 for a shuttle. Play at -30 is thus 0x8000 + 0x1000 + 1
    // = 0x9001, and a shuttle at -20 is 0xA001.
    const Case cases[] = {{false, 100.0f, 0x0001, 1.0f},  {false, -100.0f, 0x8001, -1.0f},
                          {false, 50.0f, 0x1001, 0.5f},   {false, -30.0f, 0x9001, -0.3f},
                          {true, -20.0f, 0xA001, -0.2f},  {true, 40.0f, 0x2001, 0.4f}};
    for (const Case& c : cases) {
        output->getPosition().set(50.0f);
        machine.codes.clear();
        if (c.shuttle)
            output->machineShuttle(c.speed);
        else
            output->machinePlay(c.speed);
        EXPECT_EQ(machine.codes, std::vector<uint16_t>{c.sent}) << c.speed;
        EXPECT_EQ(output->getRawTransportCode(), c.sent);
        EXPECT_EQ(mode(), 1) << std::hex << c.sent;
        EXPECT_EQ(output->getSpeed().get(), int16_t(c.speed));
        run(10);
        // Fractions such as 0.3 are not exact in a float and ten steps add up the error, hence the
        // tolerance. Play at -30 goes from 50 to 47.
        EXPECT_NEAR(output->getPosition().get(), 50.0f + 10.0f * c.perField, 1e-3) << std::hex << c.sent;
        EXPECT_EQ(mode(), 1);
    }
    // Any float: through the speed's range, NaN as 0 (which stops).
    output->machinePlay(std::nanf(""));
    EXPECT_EQ(output->getSpeed().get(), 0);
    output->machineShuttle(1e30f);
    EXPECT_EQ(output->getSpeed().get(), 9999);
    output->machinePlay(-1e30f);
    EXPECT_EQ(output->getSpeed().get(), -9999);

    // The machine's record code, then its stop.
    machine.codes.clear();
    output->setTransportMode(CFrFeatureImageStoreOutput::kModeRecord);
    EXPECT_EQ(output->getRawTransportCode(), 0x20);
    EXPECT_EQ(mode(), 2);
    output->setTransportMode(2);
    EXPECT_EQ(output->getRawTransportCode(), 2);
    EXPECT_EQ(machine.codes, (std::vector<uint16_t>{0x20, 2}));
    machine.codes.clear();
    // A refresh passes the request 3 to the machine and then sends the current code again,
    // although nothing has changed. A machine attached late gets its state this way.
    output->refreshMachineTransport();
    EXPECT_EQ(machine.refreshes, std::vector<uint16_t>{3});
    EXPECT_EQ(machine.codes, std::vector<uint16_t>{2});
}

TEST_F(PlaybackTest, MachineStepsLoopsAndStop) {
    cacheClip(7, 30, 4, 18);
    set(kPIDStillStoreDisplayImageID, 7);
    output->machinePlay(100);
    // One field before the end, so the first step reaches 30 and the second is held there. Mark
    // end is 18, so stepping is limited by the item's length and not by the marks. It also stops
    // the play started above.
    output->getPosition().set(29.0f);
    for (float expected : {30.0f, 30.0f}) {
        output->stepFrames(1.0f);
        EXPECT_EQ(output->getPosition().get(), expected) << "within the item";
    }
    EXPECT_EQ(mode(), 2);
    // A step ends on a whole field: 30 - 1.5 would be 28.5, and the position becomes 28.
    output->stepFrames(-1.5f);
    EXPECT_EQ(output->getPosition().get(), 28.0f);
    output->machinePlay(50);
    output->machineStop();
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(output->getSpeed().get(), 0);
    machine.loops.clear();
    output->loopOn();
    // The pass count doubles as the switch: -1 while looping is on, 0 when it is off. The machine
    // is told of each change.
    EXPECT_EQ(output->getLoopPassCount(), -1);
    output->loopOff();
    EXPECT_EQ(output->getLoopPassCount(), 0);
    EXPECT_EQ(machine.loops, (std::vector<bool>{true, false}));
}

TEST_F(PlaybackTest, PairOperations) {
    cacheClip(7, 30, 4, 18);
    cacheClip(9, 40, 4, 18);
    set(kPIDStillStoreDisplayImageID, 7);
    // The output is in status 0 here, and leaving a state it is not in must not load anything.
    output->leaveE2E(9, 12);
    EXPECT_EQ(display(), 7u) << "only in status 1";
    set(kPIDStillStoreOutputStatus, 1);
    output->leaveE2E(9, 12);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(display(), 9u);
    // The position given with the image wins over the load's own cue, which would have put it at
    // mark begin 4.
    EXPECT_EQ(output->getPosition().get(), 12.0f);
    // Makes the input's item the same number as the loaded image. Leaving with image 0 then ends
    // with nothing shown instead of going back to image 9.
    e2e.mItemNumber = 9;  // the input recorded over the loaded image
    set(kPIDStillStoreOutputStatus, 1);
    output->leaveE2E(0, 0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(display(), 0u);

    output->setSlavedOwn();
    // Each leave call ends only its own state. This one belongs to status 4 and so leaves status 3
    // as it is, which lets the pair call it without first asking for the status.
    output->leaveSlavedKey();
    EXPECT_EQ(status(), 3);
    output->leaveSlavedOwn();
    EXPECT_EQ(status(), 0);
    output->setSlavedKey();
    EXPECT_EQ(status(), 4);
    EXPECT_EQ(output->currentItem(), nullptr);
    output->leaveSlavedKey();
    EXPECT_EQ(status(), 0);

    output->machinePlay(100);
    output->setVideoKeyMode(true);
    EXPECT_EQ(mode(), 2);
    EXPECT_TRUE(output->isVideoKeyMode());
    struct Case {
        uint32_t scan;
        int16_t offset;
        int16_t stored;
    };
    // With scan 1 the offset is brought down to an even number, 5 to 4 and -3 to -4, so that key
    // and fill keep the same field parity. Scan 2 keeps an odd offset here, although the choice of
    // the display field treats it as interlaced. Values below the range stop at -9999.
    const Case cases[] = {{1, 5, 4}, {1, -3, -4}, {0, 5, 5}, {0, -12000, -9999}, {2, 7, 7}};
    for (const Case& c : cases) {
        links.scan = c.scan;
        output->setKeyOffset(c.offset);
        EXPECT_EQ(output->getKeyOffset().get(), c.stored) << c.scan << " " << c.offset;
    }
}

TEST_F(PlaybackTest, FieldStepCopiesTheSourcesOnAirFlag) {
    // The output under test is channel 2, so 142 is its own source number and 141 that of its
    // neighbour. The flag is refreshed by the field step, hence a step after each change.
    links.onAirSource = 142;
    run(1);
    EXPECT_TRUE(output->getSourceOnAir().get());
    links.onAirSource = 141;
    run(1);
    EXPECT_FALSE(output->getSourceOnAir().get());
}

// ---- E-MEM registers, through the output's own sublevel ----

class RegisterTest : public OutputTest {
protected:
    // Two images, so that a recall has something to return from. Both have mark begin 3, but they
    // differ in length and mark end. The base set-up must run first, as it makes the cache.
    void SetUp() override {
        OutputTest::SetUp();
        cacheImage(12);
        cacheImage(13, 30);
    }
    CEMemSublevel& sublevel() { return output->getOutputSublevel(); }
    void store(uint16_t reg) {
        CStoreCmd cmd;
        cmd.mRegister = CEMemReg(reg, 0);
        sublevel().store(cmd);
    }
    // A register recall as the sublevel hands it on (a sequence's step).
    void recall(uint16_t reg) { output->recallRegister(CEMemReg(reg, 0)); }
    void clearWorkingBuffer(int mode) {
        CEMemClearWBOp op;
        op.mMode = mode;
        sublevel().applyLevelOp(op, 2);
    }
    // Image 12 with its own crop, position, colour and freeze mode.
    void learnTwelve(uint16_t reg, bool ememPlay) {
        set(kPIDStillStoreDisplayImageID, 12);
        // The values are set after the image is loaded, because the load brings the item's own
        // freeze mode, marks and loop values and would overwrite them. Crop 5.5 and position -1.25
        // are exact in a float, so the tests can compare them for equality.
        output->getCrop(0).set(5.5f);
        output->getPosnHoriz().set(-1.25f);
        output->getMask(0).set(100);
        output->getUnloaded(2).set(300);
        output->getEmemFreeze().set(2);
        output->getLoopCount().set(-1);
        output->getEmemPlay().set(ememPlay);
        // Stored last, once all current values stand, as the register takes what is current at
        // this moment.
        store(reg);
    }
    // Anything else: image 13 playing, other values.
    void moveAway() {
        set(kPIDStillStoreDisplayImageID, 13);
        // Each of these differs from what learnTwelve stored, so a value the recall forgot would
        // be noticed. The status is left at 3 with the transport playing, and the recall has to
        // put both right.
        output->getCrop(0).set(1.0f);
        output->getPosnHoriz().set(3.0f);
        output->getMask(0).set(200);
        output->getUnloaded(2).set(500);
        output->getSpeed().set(50);
        output->setTransportMode(CFrFeatureImageStoreOutput::kModePlay);
        output->getPosition().set(9.0f);
        output->getOutputStatus().set(CFrFeatureImageStoreOutput::kStatusSlavedOwn);
    }
};

// A recall brings back image, crop, position, colours, freeze mode and
// loops over what the load set, and cues to mark begin; E-MEM play starts
// it at 100. An image that left the cache shows no still, the rest applied.
TEST_F(RegisterTest, RecallReloadsTheImageAndPlaysWhenTheRegisterSaysSo) {
    struct Case {
        const char* name;
        bool ememPlay;
        bool imageGone;
        uint32_t display;
        int16_t speed, mode;
    };
    const Case cases[] = {
        {"cued", false, false, 12, 0, 2},
        {"E-MEM play", true, false, 12, 100, 1},
        {"image gone", false, true, 0, 0, 2},
    };
    // Counted up before use, so the cases take registers 6, 7 and 8 and none reads what another
    // stored.
    uint16_t reg = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        learnTwelve(++reg, c.ememPlay);
        moveAway();
        // The image goes after the register was learned, so the register still names 12. This case
        // has to be the last, as nothing puts the image back.
        if (c.imageGone) removeImage(12);
        machine.codes.clear();
        machine.loops.clear();
        recall(reg);
        EXPECT_EQ(display(), c.display);
        EXPECT_EQ(output->getLoadedItem().mItemNumber, c.display);
        EXPECT_EQ(status(), 0);
        EXPECT_EQ(machine.labels.back().text, c.imageGone ? "* NO STILL *" : "0012");
        EXPECT_EQ(output->getCrop(0).get(), 5.5f);
        EXPECT_EQ(output->getPosnHoriz().get(), -1.25f);
        EXPECT_EQ(output->getMask(0).get(), 100);
        EXPECT_EQ(output->getUnloaded(2).get(), 300);
        // The order inside the recall shows here: the image is loaded first, which sets freeze
        // mode 1, and the register's value 2 is applied on top.
        EXPECT_EQ(output->getEmemFreeze().get(), 2) << "the register's, over the item's 1";
        EXPECT_EQ(output->getLoopCount().get(), -1);
        EXPECT_EQ(output->getMarkBegin().get(), 3);
        EXPECT_EQ(output->getPosition().get(), 3.0f) << "cued to mark begin";
        EXPECT_TRUE(output->getCued().get());
        EXPECT_EQ(output->getEmemPlay().get(), c.ememPlay);
        EXPECT_EQ(output->getSpeed().get(), c.speed);
        EXPECT_EQ(output->getTransportMode().get(), c.mode);
        ASSERT_FALSE(machine.codes.empty());
        EXPECT_EQ(machine.codes.back(), uint16_t(c.mode));
        EXPECT_FALSE(machine.loops.empty());
    }
}

// Learn, copy and the exchanges carry all 24 parameters; an exchange
// that changes the display image reloads it.
TEST_F(RegisterTest, CopyAndExchangesCarryTheRegisterAndReloadTheImage) {
    learnTwelve(5, false);
    sublevel().copyRegister(CEMemReg(5, 0), CEMemReg(8, 0));
    moveAway();
    recall(8);
    EXPECT_EQ(display(), 12u);
    EXPECT_EQ(output->getUnloaded(2).get(), 300);

    // Current (12) and register 1000 (13) change places.
    moveAway();
    // Register 1000 now holds image 13 with mask 200, while the next line makes 12 with mask 100
    // current. The two sides differ in both values, so the exchange can be checked each way.
    store(kRegUserDefault);
    learnTwelve(6, false);
    output->swapCurrentWithUserDefault();
    EXPECT_EQ(display(), 13u);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 13u) << "reloaded";
    EXPECT_EQ(output->getMask(0).get(), 200);
    EXPECT_EQ(output->getDisplayImage().registerValue(gEMemRegUserDefault), 12u);
    EXPECT_EQ(output->getMask(0).registerValue(gEMemRegUserDefault), 100);
    // A register and 1000 change places; the current image stays.
    output->swapWithUserDefault(CEMemReg(5, 0));
    EXPECT_EQ(output->getDisplayImage().registerValue(CEMemReg(5, 0)), 12u);
    EXPECT_EQ(display(), 13u);
}

// Only clear modes 0, 1, 2 and 5 touch the registers. Mode 0 clears the
// crops to the raster of the standard the frame runs now, not the one the
// output was built in; mode 2 then makes that current, dropping the image.
TEST_F(RegisterTest, WorkingBufferClearsOnlyItsModesAndToTheCurrentRaster) {
    learnTwelve(kRegWorkingBuffer, false);
    // Takes in both registers a clear may touch as well as the current values, so a mode that
    // changes any of them shows up in one comparison.
    auto snapshot = [&] {
        std::vector<float> values;
        for (const CEMemReg& reg : {gEMemRegWorkingBuffer, gEMemRegUserDefault}) {
            values.push_back(float(output->getDisplayImage().registerValue(reg)));
            for (int edge = 0; edge < 4; ++edge) values.push_back(output->getCrop(edge).registerValue(reg));
            values.push_back(output->getMask(0).registerValue(reg));
        }
        values.push_back(float(display()));
        values.push_back(output->getCrop(0).get());
        return values;
    };
    const std::vector<float> before = snapshot();
    for (int mode : {3, 4, 6, 7, 8, 9, -1, 10}) {
        clearWorkingBuffer(mode);
        EXPECT_EQ(snapshot(), before) << mode;
    }
    // Changed after the output was built under standard 0. The clear must look the standard up
    // again, and it renews the factory default of each crop along with the register.
    links.standard = 3;
    clearWorkingBuffer(0);
    const float expected[4] = {16.271187f, -16.271187f, 9.152542f, -9.152542f};
    for (int edge = 0; edge < 4; ++edge) {
        EXPECT_NEAR(output->getCrop(edge).registerValue(gEMemRegWorkingBuffer), expected[edge], 1e-5) << edge;
        EXPECT_NEAR(output->getCrop(edge).getFactoryDefault(), expected[edge], 1e-5) << edge;
    }
    EXPECT_EQ(output->getCrop(0).registerValue(gEMemRegUserDefault), 5.5f) << "the current value kept in 1000";
    EXPECT_EQ(output->getDisplayImage().registerValue(gEMemRegWorkingBuffer), 0u);
    EXPECT_EQ(output->getMarkBegin().registerValue(gEMemRegWorkingBuffer), 3) << "marks take no part";
    EXPECT_EQ(display(), 12u) << "mode 0 changes no current value";

    // Mode 0 has already emptied the working buffer. This clear also makes it current, so the
    // output loads display image 0 and takes the new raster crop and the default mask colour 64.
    clearWorkingBuffer(2);
    EXPECT_EQ(display(), 0u);
    EXPECT_EQ(machine.labels.back().text, "* NO STILL *");
    EXPECT_NEAR(output->getCrop(0).get(), 16.271187f, 1e-5);
    EXPECT_EQ(output->getMask(0).get(), 64);
}

// An effect step between keyframes interpolates crop and position and
// takes the step values of its first keyframe, but loads and starts
// nothing; on a keyframe (or a dissolve's switch) the image is loaded and
// E-MEM play starts it.
TEST_F(RegisterTest, AnEffectStepReloadsAndPlaysOnlyOnAKeyframe) {
    learnTwelve(5, false);
    set(kPIDStillStoreDisplayImageID, 13);
    output->getCrop(0).set(9.5f);
    output->getEmemPlay().set(true);
    store(6);
    recall(5);
    // Cleared after the recall of register 5, whose load sent a label. Whatever arrives from here
    // on comes from the effect step.
    machine.labels.clear();

    // Register 6, the first keyframe, has crop 9.5, image 13 and E-MEM play on, while register 5
    // has 5.5, image 12 and play off. At equal weights the crop lies between the two. Image 12
    // stays loaded and the output stays stopped, as starting play on each step would restart the
    // clip again and again.
    CEMemRecallRequest step;
    step.setKeyframes(CEMemReg(6, 0), CEMemReg(5, 0));
    step.keyframeWeights(0.5f);
    output->recallFromRequest(step);
    EXPECT_GT(output->getCrop(0).get(), 5.5f);
    EXPECT_LT(output->getCrop(0).get(), 9.5f);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 12u) << "nothing reloaded";
    EXPECT_TRUE(machine.labels.empty());
    EXPECT_EQ(output->getTransportMode().get(), 2);
    EXPECT_EQ(output->getSpeed().get(), 0);

    // Weight 0 means fully the first keyframe, so the crop is exactly 9.5. It is the flag and not
    // the weight that allows loading the image and starting it.
    step.keyframeWeights(0.0f);
    step.mAtKeyframe = true;
    output->recallFromRequest(step);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 13u);
    EXPECT_EQ(output->getCrop(0).get(), 9.5f);
    EXPECT_EQ(output->getTransportMode().get(), 1);
    EXPECT_EQ(output->getSpeed().get(), 100);
    EXPECT_EQ(output->getPosition().get(), 3.0f);

    // A dissolve back to register 5: its switch is the keyframe.
    CEMemRecallRequest dissolve;
    dissolve.reset(CEMemReg(5, 0));
    // The cut flag takes the part of the keyframe flag in a dissolve. While it is false the
    // half-way step leaves image 13 loaded. Once it is true, the next request loads image 12.
    dissolve.mCut1 = false;
    dissolve.dissolveStep(0.5f);
    output->recallFromRequest(dissolve);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 13u);
    dissolve.mCut1 = true;
    output->recallFromRequest(dissolve);
    EXPECT_EQ(output->getLoadedItem().mItemNumber, 12u);
    EXPECT_EQ(output->getTransportMode().get(), 2) << "register 5 has E-MEM play off: nothing started";
}

// The register XML of one register, against the golden file: only what
// differs from the factory defaults, in register order, display image,
// video-key mode and E-MEM play by their PID names. Read back into another
// output it gives the same register; a value out of range loads as the
// default.
TEST_F(RegisterTest, RegisterXmlMatchesTheGoldenFileAndReadsBack) {
    output->getVideoKeyModeParam().set(true);
    learnTwelve(3, true);
    // The target register is a global that the XML functions read, so it must be set before
    // writing and reading. It goes back to its default after the last use, or later tests in the
    // same run would work on register 3.
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(3, 0, 0);
    // The document is a single shared one, and nodes are only handles into it. Start the new
    // document before adding the element, and do not start another while the element is still in
    // use.
    CNVXmlDoc::instance().newDocument("EMem");
    CNVXmlNodeRef element(CNVXmlDoc::instance().getRoot().node().append_child("SSOutput"));
    output->writeRegisterXml(element);
    std::ostringstream xml;
    element.node().print(xml, "  ", pugi::format_indent);
    std::ifstream in(std::string(FRAME_TEST_DATA_DIR) + "/still-store/output-register.xml");
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator are needed. Without them the line could be
    // read as the declaration of a function named golden.
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(xml.str(), golden);

    std::unique_ptr<CFrFeatureImageStoreOutput> other = makeOutput(2, 1);
    CEMemReg three(3, 0);
    // Gives the register a value the XML lacks, as it held the default when written. Reading must
    // overwrite 700 with the default 512, so a parameter missing from the file is reset and not
    // skipped.
    other->getMask(1).setRegisterValue(three, 700);
    // The element exists because mask 100 differed from the default 64 when it was written. The
    // new text is changed after the golden comparison, so that one is not affected.
    element.node().find_child_by_attribute("name", "MaskY").text().set("5000");
    {
        StdoutCapture outranger;
        other->readRegisterXml(element);
    }
    gRegisterTarget = CRegisterTarget();
    EXPECT_EQ(other->getDisplayImage().registerValue(three), 12u);
    EXPECT_EQ(other->getEmemFreeze().registerValue(three), 2);
    EXPECT_EQ(other->getCrop(0).registerValue(three), 5.5f);
    EXPECT_EQ(other->getPosnHoriz().registerValue(three), -1.25f);
    EXPECT_EQ(other->getUnloaded(2).registerValue(three), 300);
    EXPECT_EQ(other->getMarkEnd().registerValue(three), 18);
    EXPECT_EQ(other->getLoopCount().registerValue(three), -1);
    EXPECT_TRUE(other->getEmemPlay().registerValue(three));
    EXPECT_TRUE(other->getVideoKeyModeParam().registerValue(three));
    EXPECT_EQ(other->getMask(0).registerValue(three), 64) << "out of range: the default";
    EXPECT_EQ(other->getMask(1).registerValue(three), 512) << "missing: the default";
}

// The sublevel's record of a register, as an E-MEM file holds it, carries
// the output's element under its name and identifier in the register's
// keyframe; an output of the
// same identifier reads it back into its register.
TEST_F(RegisterTest, TheSublevelCarriesTheOutputsElementInTheRegistersRecord) {
    learnTwelve(4, false);
    gRegisterTarget = CRegisterTarget();
    gRegisterTarget.set(4, 0, 0);
    CNVXmlDoc::instance().newDocument("EMem");
    CNVXmlNodeRef record(CNVXmlDoc::instance().getRoot().node().append_child("Sublevel"));
    sublevel().writeRegisterXml(record);
    // An empty node is returned by pugixml when a child is missing, and further calls on it are
    // harmless. A wrong structure therefore fails the checks below instead of crashing.
    const pugi::xml_node element = record.node().child("Keyframe").child("SSOutput");
    EXPECT_STREQ(element.attribute("ID").value(), output->getSecondText().c_str());
    EXPECT_FALSE(element.find_child_by_attribute("name", "StillStoreDisplayImageID").empty());

    // The second output has the same identifier as the fixture's, so it needs a registry of its
    // own. The registry is declared first and thus outlives the output, which removes its entries
    // when it goes.
    ObjMap otherRegistry;
    CFrFeatureImageStoreOutput other(output->getDID(), CFrameID(CFrameID(), 10), otherRegistry, &e2e, &links);
    other.getOutputSublevel().readRegisterXml(record);
    gRegisterTarget = CRegisterTarget();
    const CEMemReg four(4, 0);
    // The sublevel's own note that the register is in use must come back along with the output's
    // values, and both are filled by the one read above.
    EXPECT_FALSE(other.getOutputSublevel().isRegisterEmpty(four));
    EXPECT_EQ(other.getDisplayImage().registerValue(four), 12u);
    EXPECT_EQ(other.getCrop(0).registerValue(four), 5.5f);
}

}  // namespace
