// A still-store record input on its own, with its bus, a cache of its own
// suite and a fake of the video and the sources: the state machine a field
// at a time, the clip length rule, the input record, the fence clamps and
// capture sets, the store-as event and the messages, the NV lists among
// them.
#include "stillstore/FrFeatureImageStoreInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "nv/NVFile.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreLink.h"
#include "platform/fileapi.h"
#include "tests/features/me/EntryHeldElsewhere.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Counts the cache-manager questions: an input without a suite asks none.
class FakeInputLinks : public CImageStoreInputLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override {
        ++questions;
        return suite < 2 ? caches[suite] : nullptr;
    }
    CImageStoreInputVideo video() override { return current; }
    int32_t videoStandard() override { return current.standard; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t source) override { return source == shapedSource; }
    bool sourceHasKeyType(uint16_t source) override { return source == keyedSource; }

    CacheManager* caches[2] = {nullptr, nullptr};
    CImageStoreInputVideo current;
    uint16_t shapedSource = 0;
    uint16_t keyedSource = 0;
    int questions = 0;
};

class FakeInputMachine : public CImageStoreInputMachine {
public:
    void reportRecordState(uint32_t state) override { states.push_back(state); }
    std::vector<uint32_t> states;
};

const CDeviceID kPair(kDIDStillStore, 1);

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        TearDown();
        StdoutCapture quiet;
        cache.reset();
        item.reset();
        links.current = CImageStoreInputVideo();
        links.shapedSource = links.keyedSource = 0;
        machine.states.clear();
        cache = std::make_unique<CacheManager>(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks);
        links.caches[0] = cache.get();
        const CFrameID pair(CFrameID(), 10);
        bus = std::make_unique<CFrFeatureAuxVVKBus>(CDeviceID::makeStillStoreInputBusID(kPair, 46),
                                                    CFrameID(pair, 1), registry, 0, false);
        input = std::make_unique<CFrFeatureImageStoreInput>(CDeviceID::makeStillStoreInputID(kPair, 1),
                                                            CFrameID(pair, 2), registry, *bus, item, &links);
        input->setMachine(CFrFeatureImageStoreInput::kEvenChannel, &machine);
    }
    void TearDown() override {
        input.reset();
        bus.reset();
    }
    void assign(int32_t suite = 0) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mArg[0] = uint32_t(suite);
        StdoutCapture quiet;
        EXPECT_EQ(input->processMsg(msg), uint32_t(kIOCSuccess));
    }
    void video(uint32_t scan, bool fieldBit = true, int32_t standard = 3) {
        links.current.scan = scan;
        links.current.fieldBit = fieldBit;
        links.current.standard = standard;
        links.current.frameRate = 60;
    }
    // An NV save or load of the input's lists at the document's root.
    uint32_t nv(uint32_t opType, CNVXmlNodeRef& root) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mXmlElement = &root;
        return input->processMsg(msg);
    }
    void field(int n = 1) {
        for (int i = 0; i < n; ++i) input->fieldStep();
    }
    uint32_t status() { return input->getRecordStatus(); }
    uint32_t set(uint16_t pid, uint32_t value, uint32_t command = kSetCmdAbs) {
        CPISetData data(pid, input->getDID().getIDValue(), command, true);
        data.setUInt32(value);
        return sendSet(data);
    }
    uint32_t setFloat(uint16_t pid, float value, uint32_t command = kSetCmdAbs) {
        CPISetData data(pid, input->getDID().getIDValue(), command, true);
        data.setFloat(value);
        return sendSet(data);
    }
    uint32_t sendSet(CPISetData& data) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = input->getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return input->processMsg(msg);
    }
    // earlier: data set first, so that its bytes lie in the event's buffer
    // past the data's end.
    void event(uint16_t id, const std::vector<uint8_t>& bytes = {}, const std::vector<uint8_t>& earlier = {}) {
        CpiEventData data(id, input->getDID());
        if (!earlier.empty()) data.setData(earlier.data(), earlier.size());
        if (!bytes.empty()) data.setData(bytes.data(), bytes.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mEventData = &data;
        msg.mDataType = kMsgDataEventData;
        EXPECT_EQ(input->processMsg(msg), uint32_t(kIOCSuccess));
    }
    // Big-endian number, then the name's bytes as given.
    static std::vector<uint8_t> storeAs(uint32_t number, const std::string& name = "") {
        std::vector<uint8_t> out = {uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8),
                                    uint8_t(number)};
        out.insert(out.end(), name.begin(), name.end());
        return out;
    }

    CStandaloneCacheLinks cacheLinks;
    std::unique_ptr<CacheManager> cache;
    FakeInputLinks links;
    FakeInputMachine machine;
    ObjMap registry;
    CListItemImage item{-1, 999};
    // Built in this order; a case's SetUp builds them again.
    std::unique_ptr<CFrFeatureAuxVVKBus> bus;
    std::unique_ptr<CFrFeatureImageStoreInput> input;
};

}  // namespace

namespace {

// One field from a given state: the request, the field's video and the
// suite decide the next status, the field counter, the cached item and the
// pending item; an input without a suite asks no cache manager.
TEST_F(InputTest, StateTableOneFieldFromEachState) {
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t request;
        uint32_t scan;
        bool fieldBit;
        bool assigned;
        uint32_t status;
        uint32_t counter;
        size_t images;  // cached after the field (one cached before)
        bool pending;
        int report;  // the machine's report in the field, -1 none
    };
    const Case cases[] = {
        {"idle, monitor", 0, 3, 0, false, true, 2, 1, 2, false, 1},
        {"idle, clear and record", 0, 2, 0, false, true, 1, 1, 1, false, 2},
        {"idle, grab", 0, 1, 0, false, true, 3, 1, 2, false, 1},
        {"idle, grab, interlaced first field", 0, 1, 1, false, true, 0, 0, 2, false, -1},
        {"idle, grab, interlaced second field", 0, 1, 1, true, true, 3, 1, 2, false, 1},
        {"idle, clear, interlaced first field", 0, 2, 1, false, true, 0, 0, 1, false, -1},
        {"idle, monitor, interlaced first field", 0, 3, 1, false, true, 2, 1, 2, false, 1},
        {"idle, nothing", 0, 0, 0, false, true, 0, 0, 1, false, -1},
        {"idle, monitor, no suite", 0, 3, 0, false, false, 0, 0, 1, false, -1},
        {"idle, grab, no suite", 0, 1, 0, false, false, 0, 0, 1, false, -1},
        {"grabbing, stopped", 3, 0, 0, false, true, 0, 0, 2, true, 0},
        {"grabbing, going on", 3, 1, 0, false, true, 3, 2, 2, false, -1},
        {"recording, stopped", 1, 0, 0, false, true, 0, 0, 1, true, 0},
        {"recording, going on", 1, 2, 0, false, true, 1, 2, 1, false, -1},
        {"monitoring, stopped", 2, 0, 0, false, true, 0, 0, 2, true, 0},
        {"monitoring, grab", 2, 1, 0, false, true, 3, 1, 2, false, 1},
        {"monitoring, grab, interlaced first field", 2, 1, 1, false, true, 2, 0, 2, false, -1},
        {"monitoring, clear and record", 2, 2, 0, false, true, 1, 1, 1, false, 2},
        {"monitoring, going on", 2, 3, 0, false, true, 2, 2, 2, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CListItemImage cached(2, 60);
        cached.mItemNumber = 77;
        ASSERT_TRUE(cache->addImage(&cached));
        ASSERT_EQ(set(kPIDStillStoreClipLength, 10), uint32_t(kIOCSuccess));
        video(0);
        if (c.assigned) assign(0);
        if (c.from != 0) {
            const uint32_t start[] = {0, 2, 3, 1};
            start[c.from] == 2 ? input->requestClearAndRecord()
                               : start[c.from] == 3 ? input->requestMonitor() : input->requestGrab();
            field();
            ASSERT_EQ(status(), c.from);
        }
        switch (c.request) {
        case 0: event(CFrFeatureImageStoreInput::kEventStop); break;
        case 1: event(CFrFeatureImageStoreInput::kEventGrab); break;
        case 2: input->requestClearAndRecord(); break;
        default: event(CFrFeatureImageStoreInput::kEventMonitor); break;
        }
        video(c.scan, c.fieldBit);
        links.questions = 0;
        machine.states.clear();
        field();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(input->getFieldCounter(), c.counter);
        EXPECT_EQ(size_t(cache->getImages().count()), c.images);
        uint32_t number = 0, length = 0;
        EXPECT_EQ(input->takePendingItem(number, length), c.pending);
        if (c.pending) {
            EXPECT_EQ(number, item.mItemNumber);
        }
        if (c.assigned && c.request != 0) {
            EXPECT_NE(item.mItemNumber, 0u) << "the capture has its cache number";
        }
        if (!c.assigned) {
            EXPECT_EQ(links.questions, 0);
            EXPECT_EQ(item.mItemNumber, 0u);
        }
        EXPECT_EQ(machine.states, c.report < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{uint32_t(c.report)});
    }
}

// A grab runs over the clip length in fields: below 2 it is 2 on an
// interlaced or segmented-frame standard and 1 on a progressive one, while
// the parameter keeps what was set. An interlaced grab asked in a first
// field starts in the next; its stored length is one less.
TEST_F(InputTest, GrabsRecordTheClipLengthInFields) {
    struct Case {
        const char* name;
        uint32_t scan;
        uint16_t clip;
        std::vector<uint32_t> fields;  // the record's image while grabbing
        uint32_t pendingLength;
        int16_t itemLength;
    };
    const Case cases[] = {
        {"interlaced, 2", 1, 2, {0, 1, 2}, 1, 2},
        {"interlaced, 1 as 2", 1, 1, {0, 1, 2}, 1, 2},
        {"segmented frame, 1 as 2", 2, 1, {1, 2}, 2, 2},
        {"progressive, 1", 0, 1, {1}, 1, 1},
        {"progressive, 3", 0, 3, {1, 2, 3}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        assign(0);
        set(kPIDStillStoreClipLength, c.clip);
        video(c.scan, false);
        event(CFrFeatureImageStoreInput::kEventGrab);
        CImageStoreInputRecord record(3);
        std::vector<uint32_t> seen;
        uint32_t number = 0, length = 0;
        bool pending = false;
        for (int f = 0; f < 10 && !pending; ++f) {
            field();
            input->fillInputRecord(record);
            if (input->getCaptureRequest() != 0 || status() != 0) seen.push_back(record.mFieldIndex);
            pending = input->takePendingItem(number, length);
            // The genlock's field identity alternates.
            links.current.fieldBit = !links.current.fieldBit;
        }
        ASSERT_TRUE(pending);
        EXPECT_EQ(seen, c.fields);
        EXPECT_EQ(length, c.pendingLength);
        EXPECT_EQ(input->getClipLengthParam().get(), c.clip);
        EXPECT_EQ(input->getRecordedClipLengthParam().get(), uint16_t(c.fields.back()));
        EXPECT_EQ(item.mG[0], c.itemLength);
        EXPECT_EQ(item.mG[3], 1) << "stored: mark thumb 1";
        CListItemImage stored;
        ASSERT_TRUE(cache->copyImage(number, stored));
        EXPECT_EQ(stored.mG[3], 1);
        EXPECT_EQ(input->getCaptureRequest(), 0u) << "a complete clip ends the request";
    }
}

// A release ends a running grab with a store in the next field; the store
// without a cache only hands the item on.
TEST_F(InputTest, ReleaseEndsTheGrabWithAStore) {
    assign(0);
    set(kPIDStillStoreClipLength, 50);
    event(CFrFeatureImageStoreInput::kEventGrab);
    field(3);
    ASSERT_EQ(status(), 3u);
    const uint32_t grabbed = item.mItemNumber;
    CFrameMsg release;
    release.mOpType = kIOCOpTypeLogicalDIDAssigned;
    EXPECT_EQ(input->processMsg(release), uint32_t(kIOCSuccess));
    EXPECT_EQ(input->getAssignedSuite(), CFrFeatureImageStoreInput::kNoSuite);
    links.questions = 0;
    field();
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(links.questions, 0);
    uint32_t number = 0, length = 0;
    ASSERT_TRUE(input->takePendingItem(number, length));
    EXPECT_EQ(number, grabbed);
    EXPECT_EQ(length, 3u);
    EXPECT_FALSE(input->takePendingItem(number, length)) << "taken once";
    CListItemImage cached;
    ASSERT_TRUE(cache->copyImage(grabbed, cached));
    EXPECT_NE(cached.mG[3], 1) << "no cache to store into";
}

// The shared item from the capture settings at construction and when a
// capture begins; the input record by standard and state.
TEST_F(InputTest, SharedItemAndInputRecord) {
    EXPECT_EQ(item.mValueE, 0) << "shaped 0 at construction";
    EXPECT_EQ(item.mG[3], -1);
    EXPECT_EQ(item.mFlagF, 1) << "state";
    struct Raster {
        int32_t standard;
        int32_t bottom;
        int32_t right;
        int32_t freeze;
    };
    for (const Raster& r : {Raster{0, 243, 720, 3}, Raster{1, 288, 720, 3}, Raster{2, 720, 1280, 0},
                            Raster{3, 540, 1920, 3}}) {
        video(0, false, r.standard);
        CImageStoreInputRecord record(r.standard);
        record.mAge = 5;
        record.mCountdown = 4;
        field();
        input->fillInputRecord(record);
        EXPECT_EQ(record.mStandard, r.standard);
        EXPECT_EQ(record.mArea[0], 0);
        EXPECT_EQ(record.mArea[1], 0);
        EXPECT_EQ(record.mArea[2], r.bottom);
        EXPECT_EQ(record.mArea[3], r.right);
        EXPECT_EQ(record.mAge, 5) << "idle: age and hold keep theirs";
        EXPECT_EQ(record.mCountdown, 4u);
        EXPECT_EQ(record.mCaptureMode, 0u);
    }
    video(0, false, 2);
    links.shapedSource = bus->getVideoSource();
    assign(0);
    set(kPIDStillStoreCaptureKey, 1);
    set(kPIDStillStoreSourceOrientation, 1);
    set(kPIDStillStoreClipLength, 7);
    event(CFrFeatureImageStoreInput::kEventMonitor);
    field();
    ASSERT_EQ(status(), 2u);
    EXPECT_EQ(item.mValueB, 2) << "video and key";
    EXPECT_EQ(item.mVideoStandard, 2);
    EXPECT_EQ(item.mRate, 60);
    EXPECT_EQ(item.mValueD, 0) << "720 lines: freeze 0";
    EXPECT_EQ(item.mValueE, 1) << "the bus's selected source is shaped";
    EXPECT_EQ(item.mG[0], 7);
    EXPECT_EQ(item.mG[1], 1);
    EXPECT_EQ(item.mG[2], 7);
    CImageStoreInputRecord record(2);
    input->fillInputRecord(record);
    EXPECT_EQ(record.mCaptureMode, 1u);
    EXPECT_EQ(record.mOrientation, 1u);
    EXPECT_EQ(record.mComponents, 2u);
    EXPECT_EQ(record.mSuite, 0);
    EXPECT_EQ(record.mImageNumber, item.mItemNumber);
    EXPECT_EQ(record.mAge, 0);
    EXPECT_EQ(record.mFieldIndex, 1u);
    EXPECT_EQ(record.mArea[2], 720) << "fence 0: the whole picture";
    input->requestClearAndRecord();
    field();
    input->fillInputRecord(record);
    EXPECT_EQ(record.mCaptureMode, 2u);
}

// The capture window's position stays within the fence's window of the
// standard; fences 0 and 4 hold it at the centre.
TEST_F(InputTest, PositionsClampedByFenceAndStandard) {
    struct Case {
        int16_t fence;
        int32_t standard;
        uint16_t pid;
        float value;
        float expected;
    };
    const uint16_t v = kPIDStillStorePosnVert, h = kPIDStillStorePosnHoriz;
    const Case cases[] = {
        {2, 3, h, 20.0f, 13.0f},  {2, 3, h, -20.0f, -12.8f}, {2, 0, h, 20.0f, 3.5f},  {2, 1, h, -3.3f, -3.2f},
        {1, 0, v, 5.0f, 2.0f},    {1, 2, v, -9.0f, -6.0f},   {1, 1, h, -5.0f, -2.625f}, {1, 3, h, 11.0f, 10.5f},
        {3, 2, v, -9.0f, -4.5f},  {3, 0, h, 2.1f, 2.1f},     {3, 3, h, -9.0f, -8.0f}, {2, 2, v, 7.0f, 7.0f},
        {0, 3, h, 5.0f, 0.0f},    {0, 0, v, -1.0f, 0.0f},    {4, 3, h, 5.0f, 0.0f},   {4, 1, v, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fence) + " in standard " + std::to_string(c.standard) + " at " +
                     std::to_string(c.value));
        links.current.standard = c.standard;
        set(kPIDStillStoreFenceSize, uint32_t(c.fence));
        EXPECT_EQ(setFloat(c.pid, c.value), uint32_t(kIOCSuccess));
        const float got = c.pid == v ? input->getPosnVertParam().get() : input->getPosnHorizParam().get();
        EXPECT_FLOAT_EQ(got, c.expected);
    }
    // A smaller fence brings the position in again.
    links.current.standard = 3;
    set(kPIDStillStoreFenceSize, 2);
    setFloat(h, 12.0f);
    set(kPIDStillStoreFenceSize, 3);
    EXPECT_FLOAT_EQ(input->getPosnHorizParam().get(), 8.0f);
}

// Video is always captured and audio never; the key follows onto the bus
// and into the item and its cached image; while a clip is grabbed the
// capture settings, fence and orientation are left alone.
TEST_F(InputTest, CaptureSetsAndTheirFenceDuringAGrab) {
    EXPECT_EQ(set(kPIDStillStoreCaptureVideo, 0), uint32_t(kIOCSuccess));
    EXPECT_TRUE(input->isCapturingVideo());
    set(kPIDStillStoreCaptureAudio, 1);
    EXPECT_FALSE(input->getCaptureAudioParam().get());
    set(kPIDStillStoreCaptureAudio, 1, kSetCmdRel);
    EXPECT_FALSE(input->getCaptureAudioParam().get());

    assign(0);
    event(CFrFeatureImageStoreInput::kEventMonitor);
    field();
    const uint32_t monitored = item.mItemNumber;
    set(kPIDStillStoreCaptureKey, 1);
    EXPECT_TRUE(input->isCapturingKey());
    EXPECT_TRUE(bus->isVideoKey()) << "the bus follows the key setting";
    field();
    EXPECT_EQ(item.mValueB, 2);
    CListItemImage cached;
    ASSERT_TRUE(cache->copyImage(monitored, cached));
    EXPECT_EQ(cached.mValueB, 2) << "the cached image follows";

    set(kPIDStillStoreClipLength, 40);
    event(CFrFeatureImageStoreInput::kEventGrab);
    field();
    ASSERT_EQ(status(), 3u);
    set(kPIDStillStoreCaptureKey, 0);
    set(kPIDStillStoreFenceSize, 2);
    set(kPIDStillStoreSourceOrientation, 1);
    EXPECT_TRUE(input->isCapturingKey());
    EXPECT_EQ(input->getFenceSizeParam().get(), 0);
    EXPECT_EQ(input->getSourceOrientation(), 0u);
    set(kPIDStillStoreClipLength, 30);
    EXPECT_EQ(input->getClipLengthParam().get(), 30) << "the clip length is not a capture setting";
    set(kPIDStillStoreClipLength, 5, kSetCmdRel);
    EXPECT_EQ(input->getClipLengthParam().get(), 30) << "no relative clip length";
}

// Event 1254 stores the capture under N (the item's own number without
// one), with the name read within the event's data; 0 and numbers above
// 9999 do nothing.
TEST_F(InputTest, StoreAsNumberAndName) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool stores;
        const char* stored;
        std::vector<uint8_t> earlier;
    };
    const Case cases[] = {
        {"no data", {}, true, "", {}},
        {"two bytes", {0x00, 0x0C}, true, "", {}},
        {"number and name", storeAs(12, std::string("Take1\0junk", 10)), true, "Take1", {}},
        {"a name without its end", storeAs(13, "Abc"), true, "Abc", storeAs(13, std::string("AbcDEFGH\0", 9))},
        {"number 0", storeAs(0, "X"), false, "", {}},
        {"number 10000", storeAs(10000), false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        assign(0);
        set(kPIDStillStoreClipLength, 40);
        event(CFrFeatureImageStoreInput::kEventGrab);
        field(3);
        ASSERT_EQ(status(), 3u);
        const uint32_t own = item.mItemNumber;
        const uint32_t key = item.getKey();
        event(CFrFeatureImageStoreInput::kEventStoreAs, c.data, c.earlier);
        field();
        if (!c.stores) {
            EXPECT_EQ(status(), 3u);
            EXPECT_EQ(item.mItemNumber, own);
            EXPECT_EQ(input->getCountdown(), 0u);
            continue;
        }
        EXPECT_EQ(status(), 0u) << "stopped";
        EXPECT_EQ(input->getCaptureRequest(), 0u);
        EXPECT_EQ(item.mItemNumber, 0u) << "ready for the next grab";
        EXPECT_EQ(input->getCountdown(), CFrFeatureImageStoreInput::kStoreCountdown - 1);
        CListItemImage stored;
        ASSERT_TRUE(cache->copyImageByKey(key, stored));
        EXPECT_EQ(stored.getName(), c.stored);
        EXPECT_EQ(stored.mG[0], 2) << "the recorded length";
        EXPECT_EQ(stored.mG[2], 2);
        EXPECT_EQ(stored.mG[3], 1);
        field(10);
        EXPECT_EQ(input->getCountdown(), 0u);
    }
}

// The key check looks at the bus's selected source or, swapped, its key
// source, and marks the bus keyless when that source has no key type.
TEST_F(InputTest, BusKeyCheckByOrientation) {
    const uint32_t serviced = bus->getServiceCount();
    links.keyedSource = bus->getVideoSource();
    field();
    EXPECT_FALSE(bus->isKeyless());
    EXPECT_EQ(bus->getServiceCount(), serviced + 1) << "the bus's field hook";
    links.keyedSource = 999;
    field();
    EXPECT_TRUE(bus->isKeyless());
    set(kPIDStillStoreSourceOrientation, 1);
    links.keyedSource = bus->getKeySource();
    field();
    EXPECT_FALSE(bus->isKeyless());
}

// Messages: the change question, the NV lists of the bus, suite
// assignment, release and the start-up notice, and the refusals.
TEST_F(InputTest, MessagesChangeQuestionNVListsAndSuites) {
    auto changed = [&] {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 10;
        EXPECT_EQ(input->processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);
        return msg.mArg[0] != 0;
    };
    auto nv = [&](uint32_t opType, CNVXmlNodeRef& root) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mXmlElement = &root;
        msg.mHandlerStatus = 7;
        EXPECT_EQ(input->processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(msg.mHandlerStatus, 0);
    };
    EXPECT_FALSE(changed());
    bus->markChanged();
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed()) << "asked once";

    CNVXmlDoc::instance().newDocument("SS_InSrcMem");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    ASSERT_TRUE(bus->setFrontFill(3, 7));
    bus->markChanged();
    nv(kIOCOpTypeNVSave, root);
    EXPECT_FALSE(changed()) << "a save clears the change";
    std::ostringstream text;
    root.node().print(text);
    EXPECT_NE(text.str().find("<ImageStoreInput ID=\"42000011\" nType=\"obj\""), std::string::npos) << text.str();
    bus->setFrontFill(3, 3);
    nv(kIOCOpTypeNVLoad, root);
    EXPECT_EQ(bus->getFrontFill(3), 7);
    EXPECT_FALSE(changed());
    bus->setFrontFill(3, 3);
    nv(kIOCOpTypeUserFileLoad, root);
    EXPECT_EQ(bus->getFrontFill(3), 7);
    EXPECT_TRUE(changed()) << "a user file's load is a change to save";
    CNVXmlDoc::instance().close();

    // Suites: the bus is assigned with the input and keeps its lists.
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    ready.mArg[1] = 1;
    ready.mArg[2] = 1;
    EXPECT_EQ(input->processMsg(ready), uint32_t(kIOCSuccess));
    EXPECT_EQ(input->getAssignedSuite(), 1);
    EXPECT_FALSE(input->isUnassigned());
    EXPECT_EQ(bus->getAssignedSuite(), 1);
    EXPECT_EQ(bus->getFrontFill(3), 7);
    assign(0);
    EXPECT_EQ(input->getAssignedSuite(), 0);
    EXPECT_EQ(bus->getAssignedSuite(), 0);
    EXPECT_EQ(bus->getFrontFill(3), 7);
    {
        StdoutCapture out;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mArg[0] = 2;
        EXPECT_EQ(input->processMsg(msg), uint32_t(kIOCFail));
        EXPECT_NE(out.text().find("bad suite 2"), std::string::npos);
        EXPECT_EQ(input->getAssignedSuite(), 0);
    }
    ready.mArg[1] = 0;
    input->processMsg(ready);
    EXPECT_TRUE(input->isUnassigned());

    // Custom action 26 answers 1, others 0; unknown op types 7 with the text.
    CFrameMsg action;
    action.mOpType = kIOCOpTypeOpActionCustom;
    action.mCustomAction = 26;
    EXPECT_EQ(input->processMsg(action), 1u);
    action.mCustomAction = 27;
    EXPECT_EQ(input->processMsg(action), 0u);
    StdoutCapture out;
    CFrameMsg other;
    other.mOpType = 99;
    EXPECT_EQ(input->processMsg(other), uint32_t(kIOCOpTypeNotSupported));
    other.mTargetFID = CFrameID(input->getFrameID(), 1);
    other.mOpType = kIOCOpTypeRegister;
    EXPECT_EQ(input->deliver(other), uint32_t(kIOCTargetTIDOutOfBounds)) << "no children";
    EXPECT_NE(out.text().find("ERROR: ImageStoreInput::processMsg() called with un-supported optype."),
              std::string::npos);
}

// A save of the bus's lists while another thread holds the bus past its
// entry wait waits for it, and writes what that thread left, not what it
// found beside the change.
TEST_F(InputTest, ASaveOfTheListsWaitsForTheBusAnotherThreadHolds) {
    CNVXmlDoc::instance().newDocument("SS_InSrcMem");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    std::atomic<int> phase{0};
    std::thread holder([&] {
        bus->entryLock().enter();
        bus->setFrontFill(3, 7);
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        bus->setFrontFill(3, 9);
        bus->entryLock().leave();
    });
    while (phase.load() != 1) std::this_thread::yield();
    std::atomic<bool> saved{false};
    std::thread saver([&] {
        EXPECT_EQ(nv(kIOCOpTypeNVSave, root), uint32_t(kIOCSuccess));
        saved = true;
    });
    // Far past the 50 ms a refused entry waits: a save that went on beside
    // the holder would be done.
    EXPECT_FALSE(testsupport::waitUntil([&] { return saved.load(); }, 2000));
    phase = 2;
    holder.join();
    saver.join();
    EXPECT_TRUE(saved.load());
    bus->setFrontFill(3, 3);
    EXPECT_EQ(nv(kIOCOpTypeNVLoad, root), uint32_t(kIOCSuccess));
    EXPECT_EQ(bus->getFrontFill(3), 9);
    CNVXmlDoc::instance().close();
}

// A load of the bus's lists while another thread holds the bus past its
// entry wait waits for it (its thread sleeps, and has not loaded far past
// the wait), then loads what was stored over what that thread left as it
// let go.
TEST_F(InputTest, ALoadOfTheListsWaitsForTheBusAnotherThreadHolds) {
    CNVXmlDoc::instance().newDocument("SS_InSrcMem");
    CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
    ASSERT_TRUE(bus->setFrontFill(3, 7));
    ASSERT_TRUE(bus->setBackFill(4, 8));
    ASSERT_EQ(nv(kIOCOpTypeNVSave, root), uint32_t(kIOCSuccess));
    std::atomic<bool> loaded{false};
    {
        // The holder's change ends with its hold: a load that went on beside
        // it is overwritten by it.
        bustest::EntryHeldElsewhere holder(bus->entryLock(), [&] {
            bus->setFrontFill(3, 9);
            bus->setBackFill(5, 6);
        });
        std::atomic<int> loaderThread{0};
        std::thread loader([&] {
            loaderThread = testsupport::currentThreadId();
            EXPECT_EQ(nv(kIOCOpTypeNVLoad, root), uint32_t(kIOCSuccess));
            loaded = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const int id = loaderThread.load();
            return loaded.load() || (id != 0 && testsupport::waitUntilBlocked(id, 0));
        }));
        // Far past the 50 ms a refused entry waits: a load that went on
        // beside the holder would be done.
        EXPECT_FALSE(testsupport::waitUntil([&] { return loaded.load(); }, 2000))
            << "loaded while another thread held the bus";
        EXPECT_TRUE(testsupport::waitUntilBlocked(loaderThread.load(), 1000)) << "the load waits for the bus";
        holder.letGo();
        loader.join();
    }
    EXPECT_TRUE(loaded.load());
    // What was stored, the rest identity: not what the holder left.
    EXPECT_EQ(bus->getFrontFill(3), 7);
    EXPECT_EQ(bus->getBackFill(4), 8);
    EXPECT_EQ(bus->getBackFill(5), 5);
    EXPECT_EQ(bus->getFrontFill(4), 4);
    EXPECT_EQ(bus->getBackFill(3), 3);
    CNVXmlDoc::instance().close();
}

// Panels set, grab and store while the field steps: the field task alone
// writes the shared item, so the two threads meet only in the request and
// the parameters (the thread sanitizer's build checks it).
TEST_F(InputTest, PanelsAndTheFieldMeetOnlyInTheRequestAndTheParameters) {
    assign(0);
    set(kPIDStillStoreClipLength, 3);
    std::atomic<bool> done{false};
    std::thread fields([&] {
        CImageStoreInputRecord record(3);
        while (!done.load()) {
            input->fieldStep();
            input->fillInputRecord(record);
            uint32_t number = 0, length = 0;
            input->takePendingItem(number, length);
            std::this_thread::yield();
        }
    });
    for (uint32_t n = 1; n <= 200; ++n) {
        event(CFrFeatureImageStoreInput::kEventGrab);
        set(kPIDStillStoreCaptureKey, n % 2);
        set(kPIDStillStoreFenceSize, n % 4);
        setFloat(kPIDStillStorePosnHoriz, float(n % 30) - 15.0f);
        if (n % 20 == 0) event(CFrFeatureImageStoreInput::kEventStoreAs, storeAs(n, "P" + std::to_string(n)));
    }
    event(CFrFeatureImageStoreInput::kEventStop);
    EXPECT_TRUE(testsupport::waitUntil([&] { return status() == 0 && input->getCountdown() == 0; }));
    done.store(true);
    fields.join();
    EXPECT_LE(input->getRecordStatus(), 3u);
}

// A field of a running monitor or grab allocates nothing.
TEST_F(InputTest, FieldsOfAMonitorOrAGrabAllocateNothing) {
    assign(0);
    set(kPIDStillStoreClipLength, 500);
    CImageStoreInputRecord record(3);
    for (uint16_t request : {CFrFeatureImageStoreInput::kEventMonitor, CFrFeatureImageStoreInput::kEventGrab}) {
        event(request);
        field(2);
        ASSERT_NE(status(), 0u);
        const uint64_t before = testsupport::allocations();
        for (int f = 0; f < 100; ++f) {
            input->fieldStep();
            input->fillInputRecord(record);
        }
        EXPECT_EQ(testsupport::allocations(), before) << request;
    }
    EXPECT_EQ(status(), 3u);
}

// A save of the input's file killed at any moment leaves it old or new,
// whole, written as the file task writes it.
TEST_F(InputTest, KilledSavesOfItsFileNeverTearIt) {
    testsupport::TempDrive drive;
    ASSERT_TRUE(CreateDirectoryA("C:\\NV", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\NV\\srcmem", nullptr));
    const testsupport::StoredFileKind kind{"still-store input source memory", {"NV/srcmem/SrcMmIS1.nva"},
                                           [&](int version) {
                                               for (int s = 1; s <= 250; ++s)
                                                   bus->setFrontFill(s, uint16_t(version == 0 ? 251 - s : 1 + s % 7));
                                               CNVFile file{11};
                                               CNVXmlNodeRef root = file.getRoot();
                                               CFrameMsg msg;
                                               msg.mOpType = kIOCOpTypeNVSave;
                                               msg.mXmlElement = &root;
                                               return input->processMsg(msg) == kIOCSuccess &&
                                                      nvSaveXmlDocument("C:\\NV\\srcmem\\SrcMmIS1.nva");
                                           }};
    testsupport::expectKillsLeaveOldOrNew(drive, kind, {20, 60, 4, 227});
}

TEST_F(InputTest, RegistersItsTenParametersAndItsEvents) {
    const uint16_t pids[] = {kPIDStillStoreRecordStatus,  kPIDStillStoreSourceOrientation, kPIDStillStoreClipLength,
                             kPIDStillStoreCaptureVideo,  kPIDStillStoreCaptureKey,        kPIDStillStoreCaptureAudio,
                             kPIDStillStoreFenceSize,     kPIDStillStorePosnVert,          kPIDStillStorePosnHoriz,
                             kPIDStillStoreRecordedClipLength};
    for (uint16_t pid : pids)
        EXPECT_NE(registry.getAppParamObject(pid, input->getDID().getIDValue(), uint32_t(-1)), nullptr) << pid;
    EXPECT_EQ(registry.findEventObj(input->getDID().getIDValue()), input.get());
    EXPECT_EQ(input->getDID().getIDValue(), 0x42000011u);
    input.reset();
    EXPECT_EQ(registry.findEventObj(CDeviceID::makeStillStoreInputID(kPair, 1).getIDValue()), nullptr);
}

}  // namespace
