// The TE manager: connect codes and their rows, the fields' order of work
// against a recording hardware interface and the real allocation table,
// releases, and the engines' channel-record fill.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/TEManager.h"
#include "nv/TEImageCalc.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Packs a device ID: kind from bit 24 up, sub from bit 4, me in the low four bits. Sub 2 and me 10
// give a low byte of 0x2A. Nothing is masked, so me has to stay below 16.
uint32_t idOf(uint32_t kind, uint32_t me, uint32_t sub) { return (kind << 24) | (sub << 4) | me; }

// Logs the order of the hardware calls and then passes each to the base class, which must still
// see them for lastRecord() to answer.
class RecordingHardware : public CTEHardwareIface {
public:
    void setVideoFormat(uint32_t s, uint32_t scan, uint32_t rate) override {
        log.push_back("format");
        CTEHardwareIface::setVideoFormat(s, scan, rate);
    }
    void writeChannel(const CTEChannelRecord& record, uint32_t engine) override {
        log.push_back("write " + std::to_string(engine));
        CTEHardwareIface::writeChannel(record, engine);
    }
    std::vector<std::string> log;
};

// The resource manager's part: attach and detach go to the manager.
class Links : public CTEAllocationLinks {
public:
    // Builds entries such as "keyer 0/0 off 3": me, keyer, direction, engine. The release test
    // compares against this exact form.
    void notifyKeyerTE(bool active, uint32_t me, uint32_t k, uint32_t e, uint32_t) override {
        log.push_back("keyer " + std::to_string(me) + "/" + std::to_string(k) + (active ? " on " : " off ") +
                      std::to_string(e));
    }
    void notifyBkgdTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    // The manager is null until the fixture's constructor body has run, hence the check before
    // forwarding.
    void attachTE(CDeviceID c, uint32_t e, uint32_t s) override {
        if (manager) manager->attachTE(c, e, s);
    }
    void detachTE(CDeviceID c, uint32_t e, uint32_t s) override {
        if (manager) manager->detachTE(c, e, s);
    }
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
    TEManager* manager = nullptr;
    std::vector<std::string> log;
};

// The three blocks a keyer connects. Connect codes carry plain pointers to them, so a Keyer must
// outlive each manager or engine use of its code.
struct Keyer {
    CTETransformValues values;
    CTETransformState state;
    CWarpRecord warp;
};

// The request works on the caller's code, not on a copy: the keyer test reads the slots filled in
// by the manager from its own variable afterwards. That is why the parameter is a non-const
// reference.
bool send(TEManager& manager, CTEConnectCode& code) {
    CConnectCodeRecord record;
    record.setConnectCode(code);
    return manager.requestTE(record);
}

CTEConnectCode partitionCode(uint32_t me, uint32_t p, CTETransformValues* v, CTETransformState* s) {
    CTEConnectCode code;
    code.mController = CDeviceID(idOf(kDIDMEPartition, me, p));
    code.mSlot1 = v;
    code.mSlot2 = s;
    return code;
}

// Fills slots 5 to 7 only. Slots 1 to 4 belong to the partitions and are completed by the manager;
// a null keyer gives a code with a controller and no blocks.
CTEConnectCode keyerCode(uint32_t me, uint32_t k, Keyer* keyer) {
    CTEConnectCode code;
    code.mController = CDeviceID(idOf(kDIDMEKeyer, me, k));
    if (keyer) {
        code.mSlot5 = &keyer->values;
        code.mSlot6 = &keyer->warp;
        code.mSlot7 = &keyer->state;
    }
    return code;
}

class TEManagerTest : public ::testing::Test {
protected:
    // All 20 engines for suite 0.
    TEManagerTest() : table(&links, &pool), manager(&hardware, &table) {
        // The objects form a ring: the table needs the links, the manager needs the table, and the
        // links need the manager. The last pointer can therefore be set only once all of them
        // exist.
        links.manager = &manager;
        pool.setCapacity(20);
        pool.allot(0, 20);
    }
    Links links;
    CTEPool pool;
    CResourceAllocator table;
    RecordingHardware hardware;
    TEManager manager;
};

// For me 0, 3 and 4 the row is me * 2 + p, so 3/1 gives 7 and 4/0 gives 8. The others break that
// pattern: me 10 takes rows 10 and 11, and me 7 lands in row 4.
TEST_F(TEManagerTest, PartitionRowsAndRefusedCodes) {
    CTETransformValues v;
    CTETransformState s;
    struct Case {
        uint32_t me, p, row;
    } const cases[] = {{0, 0, 0}, {0, 1, 1}, {3, 1, 7}, {4, 0, 8}, {10, 0, 10}, {10, 1, 11}, {7, 0, 4}};
    for (const Case& c : cases) {
        CTEConnectCode code = partitionCode(c.me, c.p, &v, &s);
        EXPECT_TRUE(send(manager, code)) << c.me << "/" << c.p;
        EXPECT_EQ(manager.getPartitionSlot1(c.row), &v) << c.row;
        EXPECT_EQ(manager.getPartitionSlot2(c.row), &s) << c.row;
    }
    // Rows past the table and other kinds are refused and change nothing.
    StdoutCapture out;
    CTEConnectCode me11 = partitionCode(11, 0, nullptr, nullptr);
    CTEConnectCode part2 = partitionCode(0, 2, nullptr, nullptr);
    CTEConnectCode keyer11 = keyerCode(11, 0, nullptr);
    CTEConnectCode bkgd;
    bkgd.mController = CDeviceID(idOf(kDIDMEBkgd, 0, 0));
    EXPECT_FALSE(send(manager, me11));
    EXPECT_FALSE(send(manager, part2));
    EXPECT_FALSE(send(manager, keyer11));
    EXPECT_FALSE(send(manager, bkgd));
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += "ERROR in requestTE IBC connect code\n";
    EXPECT_EQ(out.text(), expected);
    // Accepted partition codes go to the rows alone, and refused keyer codes go nowhere, so the
    // first connection record still has controller ID 0.
    EXPECT_EQ(manager.getConnectionRecord(0).mController.getIDValue(), 0u);
    for (uint32_t row = 0; row < TEManager::kNumRows; ++row)
        if (row == 2 || row == 3 || row == 5 || row == 6 || row == 9) {
            // No case names these rows. Since the cases all store the same two pointers, this
            // check is what exposes a write to a row outside the list.
            EXPECT_EQ(manager.getPartitionSlot1(row), nullptr);
        }
}

TEST_F(TEManagerTest, KeyerCodeCompletedStoredReusedAndExhausted) {
    CTETransformValues v0, v1;
    CTETransformState s0, s1;
    // Both partitions of me 10 are connected first, because the keyer code sent later takes its
    // slots 1 to 4 from their rows.
    CTEConnectCode p0 = partitionCode(10, 0, &v0, &s0);
    CTEConnectCode p1 = partitionCode(10, 1, &v1, &s1);
    ASSERT_TRUE(send(manager, p0));
    ASSERT_TRUE(send(manager, p1));
    Keyer keyer;
    CTEConnectCode code = keyerCode(10, 2, &keyer);
    EXPECT_TRUE(send(manager, code));
    EXPECT_EQ(code.mSlot1, &v0);
    EXPECT_EQ(code.mSlot2, &s0);
    EXPECT_EQ(code.mSlot3, &v1);
    EXPECT_EQ(code.mSlot4, &s1);
    const CTEConnectCode& stored = manager.getConnectionRecord(0);
    EXPECT_EQ(stored.mController.getIDValue(), idOf(kDIDMEKeyer, 10, 2));
    EXPECT_EQ(stored.mSlot3, &v1);
    EXPECT_EQ(stored.mSlot6, &keyer.warp);

    // A second code of the same keyer reuses its record.
    Keyer other;
    CTEConnectCode again = keyerCode(10, 2, &other);
    EXPECT_TRUE(send(manager, again));
    EXPECT_EQ(manager.getConnectionRecord(0).mSlot5, &other.values);
    EXPECT_EQ(manager.getConnectionRecord(1).mController.getIDValue(), 0u);

    // 43 more keyers fill the records; the 45th is answered but not stored.
    for (uint32_t i = 1; i < TEManager::kNumRecords; ++i) {
        CTEConnectCode k = keyerCode(i % 5, i / 5 % 6, nullptr);
        // The pair (i % 5, i / 5 % 6) repeats after 30 values, and a repeated controller would
        // reuse its record instead of filling a new one. Adding i from bit 8 keeps the IDs
        // distinct.
        k.mController = CDeviceID(idOf(kDIDMEKeyer, i % 5, i / 5 % 6) | (i << 8));
        EXPECT_TRUE(send(manager, k));
    }
    // i = 29 also had me 4 and sub 5, but its extra bits from i << 8 make it another controller.
    // This ID is therefore new, finds no free record, and must still be answered with true.
    CTEConnectCode last = keyerCode(4, 5, &keyer);
    EXPECT_TRUE(send(manager, last));
    for (uint32_t i = 0; i < TEManager::kNumRecords; ++i)
        EXPECT_NE(manager.getConnectionRecord(i).mController.getIDValue(), idOf(kDIDMEKeyer, 4, 5)) << i;
}

TEST_F(TEManagerTest, FirstFieldAssignsSecondCalculatesAndWrites) {
    // Polling turns all 20 engines to free. The tests that need engines do this before their first
    // field.
    manager.pollEnginePresence();
    for (uint32_t e = 0; e < 20; ++e) EXPECT_EQ(table.getEngine(e).state, kTEStateFree) << e;
    Keyer k00, k13;
    k00.warp.mCropOn = 1;
    k00.warp.mCropTop = 1.5f;
    // The codes are sent ahead of the first field so that the default assignment finds the keyers'
    // blocks.
    CTEConnectCode c00 = keyerCode(0, 0, &k00);
    CTEConnectCode c13 = keyerCode(1, 3, &k13);
    ASSERT_TRUE(send(manager, c00));
    ASSERT_TRUE(send(manager, c13));

    manager.fieldUpdate();
    // The first field only assigns: keyer 0/0 gets engine 0 and keyer 1/3 gets engine 7, the
    // rotation flag is raised for the new owner, and nothing goes to the hardware yet.
    EXPECT_TRUE(hardware.log.empty());
    EXPECT_TRUE(manager.getEngine(0).isAttached());
    EXPECT_TRUE(manager.getEngine(7).isAttached());
    EXPECT_EQ(k00.values.mRotationChanged, 1);
    for (uint32_t e = 16; e < 20; ++e) EXPECT_EQ(table.getEngine(e).state, kTEStateReserved) << e;

    manager.fieldUpdate();
    // The video format goes out once, ahead of the channel records, and attached engines follow in
    // ascending order.
    EXPECT_EQ(hardware.log, (std::vector<std::string>{"format", "write 0", "write 7"}));
    // Comparing addresses shows that the engine's own record is passed to the hardware, not a
    // copy.
    EXPECT_EQ(hardware.lastRecord(0), &manager.getEngine(0).getChannelRecord());
    EXPECT_EQ(manager.getEngine(0).getChannelRecord().mCropTop, 1.5f);

    // Detached engines are not written; engine 20 is ignored.
    manager.detachTE(CDeviceID(), 20, 0);
    // Engines are numbered 0 to 19, so 20 is the first number past the end. Neither call may
    // disturb engine 0, which is still written below.
    manager.attachTE(c00.mController, 20, 0);
    manager.detachTE(CDeviceID(), 7, 0);
    hardware.log.clear();
    manager.fieldUpdate();
    EXPECT_EQ(hardware.log, (std::vector<std::string>{"format", "write 0"}));
}

TEST_F(TEManagerTest, ReleasesOncePerControllerAndOverflowReported) {
    manager.pollEnginePresence();
    // The first field makes the default assignments, so this one is run to get them out of the way
    // before engine 3 is given to keyer 0/0 by hand.
    manager.fieldUpdate();
    const CDeviceID k00(idOf(kDIDMEKeyer, 0, 0));
    ASSERT_EQ(table.assignEngine(3, k00, 0), 0u);
    // Drops the notifications of the set-up, so that front() and back() below refer to the coming
    // field only.
    links.log.clear();
    // A request made before the releases still comes after them.
    manager.requestEngine(20, CDeviceID(idOf(kDIDMEKeyer, 0, 1)), 0);
    // The second release of the same controller merges with the first, which leaves a count of 1.
    manager.queueRelease(k00, 0);
    manager.queueRelease(k00, 0);
    EXPECT_EQ(manager.getReleaseCount(), 1u);
    for (uint32_t i = 1; i < TEManager::kReleaseQueueSize; ++i) manager.queueRelease(CDeviceID(0x7F000000u + i), 0);
    EXPECT_EQ(manager.getReleaseCount(), TEManager::kReleaseQueueSize);
    {
        StdoutCapture out;
        // This ID must not be among those the loop queued, or it would merge as a duplicate
        // instead of overflowing. That holds while kReleaseQueueSize is at most 255.
        manager.queueRelease(CDeviceID(0x7F0000FFu), 0);
        EXPECT_NE(out.text().find("queue full"), std::string::npos);
    }
    manager.fieldUpdate();
    EXPECT_EQ(manager.getReleaseCount(), 0u);
    // The release first; the request then takes an engine (a reserved one,
    // whose keeper is told first).
    ASSERT_GE(links.log.size(), 2u);
    EXPECT_EQ(links.log.front(), "keyer 0/0 off 3");
    // A search with rfind from position 0 is a prefix test. The engine number is left open,
    // because the request passed 20 and so named no particular engine.
    EXPECT_EQ(links.log.back().rfind("keyer 0/1 on ", 0), 0u) << links.log.back();
    // The released engine goes to the reserved state, not to free.
    EXPECT_EQ(table.getEngine(3).state, kTEStateReserved);
}

// Runs the manager's queueing, request, attach and detach calls on one thread while another runs
// fields without pause. The keyers are declared before the thread because the field loop works
// through pointers to them.
TEST_F(TEManagerTest, PanelThreadAgainstFieldLoop) {
    manager.pollEnginePresence();
    Keyer keyers[4];
    for (uint32_t k = 0; k < 4; ++k) {
        CTEConnectCode c = keyerCode(0, k, &keyers[k]);
        ASSERT_TRUE(send(manager, c));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> fields{0};
    // The thread captures locals by reference and must be joined before they go. An ASSERT between
    // here and join() could return early and destroy a joinable thread, which ends the program.
    std::thread field([&] {
        while (!stop.load()) {
            manager.fieldUpdate();
            fields.fetch_add(1);
        }
    });
    // The program's first field only assigns the default engines: the
    // panel side starts once it is over, and goes on until fields have
    // run beside it, so that every later field carries releases out.
    while (fields.load() < 1) std::this_thread::yield();
    const int first = fields.load();
    // The loop ends only when both conditions are met: at least 2000 rounds, and 20 fields run
    // since it began. On a fast panel side the field count decides, on a slow one the rounds.
    for (int i = 0; i < 2000 || fields.load() < first + 20; ++i) {
        const CDeviceID k(idOf(kDIDMEKeyer, 0, i % 4));
        manager.queueRelease(k, 0);
        manager.requestEngine(20, k, 0);
        manager.detachTE(k, i % 4, 0);
        manager.attachTE(k, i % 4, 0);
    }
    stop.store(true);
    field.join();
    // Releases queued after the thread's last field are still waiting, so one more field is needed
    // before the count can be expected to be 0.
    manager.fieldUpdate();
    EXPECT_EQ(manager.getReleaseCount(), 0u);
}

TEST(TECalc, NullAssignmentReportsAndStillFlagsRotation) {
    CTECalc engine;
    EXPECT_EQ(engine.getEyeDistance(), 16.666666666666668);
    EXPECT_TRUE(engine.isFrontFacing());
    EXPECT_TRUE(engine.isGlobalOn());
    EXPECT_TRUE(engine.isGlobalChanged());
    EXPECT_EQ(engine.getLastGlobalRotation().w, 1.0f);
    EXPECT_EQ(engine.getChannelRecord().mCropLeft, -4.0f);
    Keyer keyer;
    CTEConnectCode code = keyerCode(0, 0, &keyer);
    engine.AssignTEtoController(&code);
    // Clears the flag raised by the first assignment, so that the null call has to raise it again.
    // The keyer's blocks stay connected, which is how the flag can still be reached.
    keyer.values.mRotationChanged = 0;
    StdoutCapture out;
    engine.AssignTEtoController(nullptr);
    EXPECT_EQ(out.text(), "ERROR: CTECalc::AssignTEtoController() called with NULL ptr\n");
    EXPECT_EQ(engine.getValues(), &keyer.values);
    EXPECT_EQ(keyer.values.mRotationChanged, 1);
}

class TEChannelRecordTest : public ::testing::Test {
protected:
    TEChannelRecordTest() {
        code = keyerCode(0, 0, &keyer);
        engine.AssignTEtoController(&code);
    }
    // Returns a reference to the engine's one record, so a later fill() also changes what an
    // earlier reference shows. Each call advances the engine by a field, which matters for values
    // that build up.
    const CTEChannelRecord& fill(uint32_t scan = 0) {
        engine.calculate(scan);
        return engine.getChannelRecord();
    }
    Keyer keyer;
    CTEConnectCode code;
    CTECalc engine;
};

// The blocks are changed after the assignment in the fixture. The engine keeps pointers to them
// and reads the new values at the next calculate().
TEST_F(TEChannelRecordTest, CropShadowSplitsAndLights) {
    CWarpRecord& w = keyer.warp;
    w.mAspectWord = 1;
    w.mShadowOn = 1;
    w.mShadowCropState = 1;
    w.mShadowCropSoftTop = w.mShadowCropSoftBottom = w.mShadowCropSoftLeft = w.mShadowCropSoftRight = 0.1f;
    w.mShadowHue = 360.0f;
    w.mSplitsMode = 1;
    w.mSplitsSeparation[0] = 0.1f;
    w.mSplitsSeparation[1] = 0.2f;
    w.mSplitsSeparation[3] = 0.3f;
    w.mLights[0].mType = 0;
    w.mLights[0].mRotX = 0.25f;
    const CTEChannelRecord& r = fill();
    // No crop is set here, so with this aspect word the edges come out at the full 9 by 16 half
    // extents.
    EXPECT_EQ(r.mCropTop, 9.0f);
    EXPECT_EQ(r.mCropBottom, -9.0f);
    EXPECT_EQ(r.mCropLeft, -16.0f);
    EXPECT_EQ(r.mCropRight, 16.0f);
    EXPECT_EQ(r.mCropSoftTop, 0.0f);
    EXPECT_FLOAT_EQ(r.mShadowCropSoftLeft, 0.1f);
    // With the shadow on, a hue of 360 wraps to 0; the last check of the test shows it passing
    // through as 360 when the shadow is off.
    EXPECT_EQ(r.mShadowHue, 0.0f);
    // The left split is the sum of separations 0, 1 and 3: 0.1 + 0.2 + 0.3 = 0.6.
    EXPECT_FLOAT_EQ(r.mSplitsLeft, 0.6f);
    // A rotation of 0.25 is a quarter turn, which swings the light's direction fully onto the x
    // axis.
    EXPECT_EQ(r.mLights[0].mDirX, 1.0f);
    EXPECT_EQ(r.mLights[0].mDirY, 0.0f);
    EXPECT_EQ(r.mLights[0].mDirZ, 0.0f);
    w.mShadowOn = 0;
    EXPECT_EQ(fill().mShadowHue, 360.0f);
}

TEST_F(TEChannelRecordTest, StrobeSequenceAndRecursionHue) {
    CWarpRecord& w = keyer.warp;
    w.mStrobeOn = 1;
    w.mStrobeCycleTime = 10;
    w.mStrobeFreezeOnPercent = 0.5f;
    struct Case {
        uint32_t scan, frozen;
    } const cases[] = {{0, 4}, {1, 3}};
    for (const Case& c : cases) {
        // The position within the strobe cycle is kept in the engine, so each scan type starts
        // from a new one.
        CTECalc fresh;
        fresh.AssignTEtoController(&code);
        std::string seen;
        for (int field = 0; field < 20; ++field) {
            fresh.calculate(c.scan);
            seen += fresh.getChannelRecord().mFreezeFlag1 ? 'F' : '.';
        }
        // Frozen fields open the cycle of 10: four for scan 0, three for scan 1. Running 20 fields
        // shows the pattern repeating without a slip at the wrap.
        const std::string cycle = std::string(c.frozen, 'F') + std::string(10 - c.frozen, '.');
        EXPECT_EQ(seen, cycle + cycle) << "scan " << c.scan;
    }
    w.mStrobeOn = 0;
    w.mRecursionMatteMode = 2;
    w.mRecursionMatteHueSpeed = 130.0f;
    std::vector<float> hues;
    // The hue grows by the speed on each calculate() and wraps at 360: 130, 260, 390 - 360 = 30,
    // 160. The fixture's engine has not calculated before this point, so the sum starts from 0.
    for (int i = 0; i < 4; ++i) hues.push_back(fill().mRecursionMatteHue);
    EXPECT_EQ(hues, (std::vector<float>{130.0f, 260.0f, 30.0f, 160.0f}));
}

TEST_F(TEChannelRecordTest, WarpBlockTakenOverByAssignment) {
    for (int i = 0; i < 6; ++i) keyer.warp.mWarp.mPageRadius = 1.0f + float(i);
    keyer.warp.mWarp.mWarpCode = 7;
    keyer.warp.mWarp.mSlitsCycleCount = 11;
    keyer.warp.mWarp.mSpherePosVert = -2.5f;
    const CTEChannelRecord& r = fill();
    EXPECT_EQ(r.mWarp.mWarpCode, 7);
    EXPECT_EQ(r.mWarp.mSlitsCycleCount, 11);
    EXPECT_EQ(r.mWarp.mSpherePosVert, -2.5f);
    // The loop above overwrites the same field six times, so the value left for the engine is 1 +
    // 5 = 6.
    EXPECT_EQ(r.mWarp.mPageRadius, 6.0f);
    EXPECT_EQ(r.mWarpPresent, 1);
}

}  // namespace
