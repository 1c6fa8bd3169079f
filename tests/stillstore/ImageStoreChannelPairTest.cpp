// A still-store channel pair on its own, with a cache of suite 1 and fakes
// of the video, the sources and their key settings: routing by tier and by
// the identifiers registered through its children, suite messages, the
// pair's events, and the field update's coupling of input and outputs (E2E,
// video-key mode, the key-source link).
#include "stillstore/FrFeatureImageStoreChannelPair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/cpi/PIDs.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreLink.h"
#include "stillstore/ImageStoreTovelBack.h"
#include "tests/stillstore/StillStorePairFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Pair = CFrFeatureImageStoreChannelPair;
using Output = CFrFeatureImageStoreOutput;
using Input = CFrFeatureImageStoreInput;

using stillstoretest::FakePairLinks;

class PairTest : public stillstoretest::PairFixture {
protected:
    Output& out(int n) { return pair->getOutput(n); }
    Input& input() { return pair->getInput(); }
    void cacheImage(uint32_t number, int32_t components) {
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mValueB = components;
        image.mG[0] = 10;
        image.mG[2] = 10;
        ASSERT_TRUE(cache->addImage(&image));
    }
    // A message to the pair's own place, the target named by identifier.
    uint32_t send(uint32_t opType, const CDeviceID& target, std::vector<uint32_t> args = {}) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mTargetDID = target;
        msg.mTargetFID = pair->getFrameID();
        for (size_t i = 0; i < args.size(); ++i) msg.mArg[i] = args[i];
        return pair->deliver(msg);
    }
    uint32_t suiteMessage(uint32_t opType, std::vector<uint32_t> args = {}) {
        StdoutCapture quiet;
        return send(opType, pair->getDID(), std::move(args));
    }
    // The start-up's notice: assigned to suite 1 (index 0).
    void ready() { EXPECT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess)); }
    void pairEvent(uint16_t id, std::vector<uint8_t> bytes = {}) {
        CpiEventData event(id, pair->getDID());
        if (!bytes.empty()) event.setData(bytes.data(), bytes.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mTargetDID = pair->getDID();
        msg.mTargetFID = pair->getFrameID();
        msg.mEventData = &event;
        msg.mDataType = kMsgDataEventData;
        EXPECT_EQ(pair->deliver(msg), uint32_t(kIOCSuccess));
    }
    void field(int n = 1) {
        for (int i = 0; i < n; ++i) pair->fieldUpdate(inputRecord, layerA, layerB);
    }

    CImageStoreInputRecord inputRecord;
    CImageStoreLayerRecord layerA;
    CImageStoreLayerRecord layerB;
};

TEST_F(PairTest, IdentityAndChildrenFollowTheStoreNumber) {
    EXPECT_EQ(pair->getName(), std::string("CFrFeatureImageStoreChannelPair"));
    EXPECT_EQ(pair->getTypeName(), "IMAGESTORE_CHANNELPAIR");
    EXPECT_EQ(pair->getIDText(), "7d000001");
    ASSERT_NE(pair->getInputBus(), nullptr);
    EXPECT_EQ(pair->getInputBus()->getDID().getIDValue(), 0x8C0032E1u);
    EXPECT_EQ(input().getDID().getIDValue(), 0x42000011u);
    EXPECT_EQ(out(1).getDID().getIDValue(), 0x43000011u);
    EXPECT_EQ(out(2).getDID().getIDValue(), 0x43000021u);
    EXPECT_EQ(pair->getRegistry().findEventObj(pair->getDID().getIDValue()), pair.get());
}

// The registration walk's probes at the pair's tier: the pair itself, its
// four children (recorded and answered 10) and the tiers beyond the table.
TEST_F(PairTest, RegistrationThroughAChildIsRecordedAndAnsweredSubMapOnly) {
    struct Case {
        uint16_t tier;
        uint32_t result;
        uint32_t did;
    };
    const Case cases[] = {
        {0, kIOCSuccess, 0x7D000001u},           {1, kIOCRegisterSubMapOnly, 0x8C0032E1u},
        {2, kIOCRegisterSubMapOnly, 0x42000011u}, {3, kIOCRegisterSubMapOnly, 0x43000011u},
        {4, kIOCRegisterSubMapOnly, 0x43000021u}, {5, kIOCTargetTIDOutOfBounds, 0},
        {6, kIOCTargetTIDOutOfBounds, 0},         {7, kIOCTargetTIDOutOfBounds, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeRegister;
        msg.mTargetFID = CFrameID(pair->getFrameID(), c.tier);
        StdoutCapture out;
        EXPECT_EQ(pair->deliver(msg), c.result);
        EXPECT_EQ(out.text(), "");
        if (c.did == 0) continue;
        EXPECT_EQ(msg.mTargetDID.getIDValue(), c.did);
        CFrameID fid;
        EXPECT_EQ(pair->findRoute(c.did, fid), c.tier != 0);
        if (c.tier != 0) {
            EXPECT_EQ(fid, msg.mTargetFID);
        }
    }
    // Beyond the table, other messages say so.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mTargetFID = CFrameID(pair->getFrameID(), 5);
    StdoutCapture out;
    EXPECT_EQ(pair->deliver(msg), uint32_t(kIOCTargetTIDOutOfBounds));
    EXPECT_NE(out.text().find("ERROR: Message target TID out of bounds"), std::string::npos);
}

// A message addressed by identifier only, of a type the pair does not take:
// the child it registered through takes it; without a registration the
// pair refuses it.
TEST_F(PairTest, OtherOpTypesGoToTheChildTheIdentifierRegisteredThrough) {
    pair->getInputBus()->markChanged();
    {
        StdoutCapture out;
        EXPECT_EQ(send(kIOCOpTypeOpActionCustom, input().getDID()), uint32_t(kIOCOpTypeNotSupported));
        EXPECT_EQ(out.text(), "ERROR: CFrFeatureImageStoreChannelPair::processMsg() called with un-supported '9' "
                              "optype.\n");
    }
    for (uint16_t tier = 1; tier <= 4; ++tier) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeRegister;
        msg.mTargetFID = CFrameID(pair->getFrameID(), tier);
        ASSERT_EQ(pair->deliver(msg), uint32_t(kIOCRegisterSubMapOnly));
    }
    // The file task's change query reaches the input.
    CFrameMsg query;
    query.mOpType = kIOCOpTypeOpActionCustom;
    query.mCustomAction = 10;
    query.mTargetDID = input().getDID();
    query.mTargetFID = pair->getFrameID();
    EXPECT_EQ(pair->deliver(query), uint32_t(kIOCSuccess));
    EXPECT_EQ(query.mArg[0], 1u);
    EXPECT_FALSE(pair->getInputBus()->takeChanged());
    // The profile's source-memory notice reaches the bus.
    EXPECT_EQ(send(CFrFeatureAuxVVKBus::kOpTypeFillListFollow, pair->getInputBus()->getDID(), {1}),
              uint32_t(kIOCSuccess));
    EXPECT_TRUE(pair->getInputBus()->getFillListFollow());
    // Still nothing for the pair's own identifier.
    StdoutCapture out;
    EXPECT_EQ(send(kIOCOpTypeNVDirtyQuery, pair->getDID()), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(out.text(), "ERROR: CFrFeatureImageStoreChannelPair::processMsg() called with un-supported '10' optype.\n");
}

TEST_F(PairTest, SuiteMessagesMoveOutputsAndInputTogether) {
    const auto suites = [&] {
        return std::vector<int32_t>{out(1).getSuite(), out(2).getSuite(), input().getAssignedSuite()};
    };
    // IOC ready, unassigned: the suite is kept, nothing assigned.
    EXPECT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 0, 1}), uint32_t(kIOCSuccess));
    EXPECT_TRUE(pair->isUnassigned());
    EXPECT_EQ(pair->getAssignedSuite(), 1);
    EXPECT_TRUE(out(1).isUnassigned());
    EXPECT_TRUE(input().isUnassigned());

    outputLinks.calls.clear();
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, {0}), uint32_t(kIOCSuccess));
    EXPECT_FALSE(pair->isUnassigned());
    EXPECT_EQ(pair->getAssignedSuite(), 0);
    EXPECT_EQ(suites(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_FALSE(input().isUnassigned());
    EXPECT_EQ(outputLinks.calls, (std::vector<std::string>{"assign 0 1", "assign 0 2"}));

    // The same suite again: nothing is released or assigned.
    outputLinks.calls.clear();
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, {0}), uint32_t(kIOCSuccess));
    EXPECT_TRUE(outputLinks.calls.empty());

    // Another suite: released first, outputs then input, then assigned.
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, {1}), uint32_t(kIOCSuccess));
    EXPECT_EQ(outputLinks.calls, (std::vector<std::string>{"release 1", "release 2", "assign 1 1", "assign 1 2"}));
    EXPECT_EQ(suites(), (std::vector<int32_t>{1, 1, 1}));

    // No suite 3: refused, nothing moves.
    outputLinks.calls.clear();
    {
        StdoutCapture out;
        EXPECT_EQ(send(kIOCOpTypeSuiteAssignment, pair->getDID(), {2}), uint32_t(kIOCFail));
        EXPECT_NE(out.text().find("suite assignment to bad suite 2 ignored"), std::string::npos);
    }
    EXPECT_TRUE(outputLinks.calls.empty());
    EXPECT_EQ(pair->getAssignedSuite(), 1);

    // Release, twice: the second tells no feature.
    EXPECT_EQ(suiteMessage(kIOCOpTypeLogicalDIDAssigned), uint32_t(kIOCSuccess));
    EXPECT_TRUE(pair->isUnassigned());
    EXPECT_EQ(input().getAssignedSuite(), Input::kNoSuite);
    EXPECT_TRUE(out(1).isUnassigned() && out(2).isUnassigned());
    outputLinks.calls.clear();
    EXPECT_EQ(suiteMessage(kIOCOpTypeLogicalDIDAssigned), uint32_t(kIOCSuccess));
    EXPECT_TRUE(outputLinks.calls.empty());
    EXPECT_TRUE(pair->isUnassigned());

    // IOC ready, assigned to suite 1 (index 0).
    EXPECT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    EXPECT_FALSE(pair->isUnassigned());
    EXPECT_EQ(suites(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(pair->getInputBus()->getAssignedSuite(), 0);
}

TEST_F(PairTest, VideoKeyAndKeyOffsetEventsReachBothOutputs) {
    pairEvent(Pair::kEventVideoKeyOn);
    EXPECT_TRUE(out(1).isVideoKeyMode() && out(2).isVideoKeyMode());
    EXPECT_TRUE(pair->isVideoKeyMode());
    pairEvent(Pair::kEventVideoKeyOff);
    EXPECT_FALSE(out(1).isVideoKeyMode() || out(2).isVideoKeyMode());

    pairEvent(Pair::kEventSetKeyOffset, {0x00, 0x07});
    EXPECT_EQ(out(1).getKeyOffset().get(), 7);
    EXPECT_EQ(out(2).getKeyOffset().get(), 7);
    // Another length is no offset.
    pairEvent(Pair::kEventSetKeyOffset, {0x00, 0x03, 0x00});
    pairEvent(Pair::kEventSetKeyOffset, {0x03});
    EXPECT_EQ(out(1).getKeyOffset().get(), 7);
    // Each adds to its own; a negative step is a big-endian two's
    // complement, and the sum stays within the range.
    out(2).setKeyOffset(-3);
    pairEvent(Pair::kEventAddKeyOffset, {0xFF, 0xFE});
    EXPECT_EQ(out(1).getKeyOffset().get(), 5);
    EXPECT_EQ(out(2).getKeyOffset().get(), -5);
    out(1).setKeyOffset(9990);
    pairEvent(Pair::kEventAddKeyOffset, {0x7F, 0xFF});
    EXPECT_EQ(out(1).getKeyOffset().get(), 9999);
    // Interlaced: whole frames only.
    outputLinks.scan = 1;
    pairEvent(Pair::kEventSetKeyOffset, {0x00, 0x07});
    EXPECT_EQ(out(1).getKeyOffset().get(), 6);
}

// With the input's E2E output showing the input, the other output never
// does, by orientation; the input is asked to monitor, and stops when the
// E2E output leaves.
TEST_F(PairTest, OneOutputShowsTheInputByOrientation) {
    ready();
    for (uint32_t orientation : {0u, 1u}) {
        SCOPED_TRACE(orientation);
        input().getSourceOrientationParam().set(int16_t(orientation));
        Output& e2e = out(orientation == 0 ? 1 : 2);
        Output& other = out(orientation == 0 ? 2 : 1);
        e2e.getOutputStatus().set(Output::kStatusE2E);
        other.getOutputStatus().set(Output::kStatusE2E);
        field();
        EXPECT_EQ(e2e.getOutputStatus().get(), Output::kStatusE2E);
        EXPECT_EQ(other.getOutputStatus().get(), Output::kStatusOwn);
        EXPECT_EQ(input().getRecordStatus(), Input::kStatusMonitoring);
        EXPECT_TRUE(pair->isRecording());
        EXPECT_FALSE(pair->isGrabbing());
        // The monitored image is being recorded over: the other output
        // drops it.
        const uint32_t monitored = pair->getSharedImageItem().mItemNumber;
        ASSERT_NE(monitored, 0u);
        other.loadImage(monitored);
        ASSERT_EQ(other.getDisplayImage().get(), monitored);
        field();
        EXPECT_EQ(other.getDisplayImage().get(), 0u);
        // The E2E output leaves: the input stores and is idle.
        e2e.getOutputStatus().set(Output::kStatusOwn);
        field();
        EXPECT_EQ(input().getRecordStatus(), Input::kStatusIdle);
        EXPECT_FALSE(pair->isRecording());
    }
}

// A grab while output 1 shows the input ends with output 1 showing the
// stored image at the clip's end; the input record carries the grab.
TEST_F(PairTest, AGrabOnTheE2EOutputEndsWithTheOutputShowingTheStoredImage) {
    ready();
    out(1).getOutputStatus().set(Output::kStatusE2E);
    field();
    ASSERT_EQ(input().getRecordStatus(), Input::kStatusMonitoring);
    const uint32_t number = pair->getSharedImageItem().mItemNumber;
    input().requestGrab();
    field();
    EXPECT_TRUE(pair->isGrabbing());
    EXPECT_EQ(inputRecord.mCaptureMode, 1u);
    EXPECT_EQ(inputRecord.mImageNumber, number);
    field();
    EXPECT_EQ(out(1).getOutputStatus().get(), Output::kStatusE2E);
    EXPECT_EQ(layerA.mImageNumber, number);
    field();
    EXPECT_FALSE(pair->isGrabbing());
    EXPECT_EQ(input().getRecordStatus(), Input::kStatusIdle);
    EXPECT_EQ(out(1).getOutputStatus().get(), Output::kStatusOwn);
    EXPECT_EQ(out(1).getDisplayImage().get(), number);
    EXPECT_EQ(layerA.mImageNumber, number);
    EXPECT_EQ(layerA.mAge, 0);
}

// Video-key mode: record B follows record A's timing by the key offset,
// with output 1's key part when its image has one, else output 2's image.
TEST_F(PairTest, VideoKeyModeSlavesChannelBToChannelA) {
    ready();
    cacheImage(5, 2);  // video and key
    cacheImage(6, 0);  // video only
    cacheImage(7, 0);
    out(2).loadImage(7);
    pairEvent(Pair::kEventVideoKeyOn);
    pairEvent(Pair::kEventSetKeyOffset, {0x00, 0x04});

    struct Case {
        uint32_t image1;
        int16_t status2;
        uint32_t imageB;
        uint8_t key;
    };
    for (const Case& c : {Case{5, Output::kStatusSlavedKey, 5, 1}, Case{6, Output::kStatusSlavedOwn, 7, 0}}) {
        SCOPED_TRACE(c.image1);
        out(1).loadImage(c.image1);
        out(1).getPosition().set(3.0f);
        layerB.mFieldIndex = 0;
        field();
        EXPECT_EQ(out(2).getOutputStatus().get(), c.status2);
        EXPECT_EQ(layerA.mImageNumber, c.image1);
        EXPECT_EQ(layerB.mImageNumber, c.imageB);
        EXPECT_EQ(layerB.mKey, c.key);
        EXPECT_EQ(layerB.mFieldIndex, layerA.mFieldIndex + 4u);
        EXPECT_EQ(layerB.mAge, 0);
    }
    // Off again: output 2 plays its own, record B is no key.
    pairEvent(Pair::kEventVideoKeyOff);
    field();
    EXPECT_EQ(out(2).getOutputStatus().get(), Output::kStatusOwn);
    EXPECT_EQ(layerB.mImageNumber, 7u);
    EXPECT_EQ(layerB.mKey, 0);
}

// Source 141 (channel 1) keys with source 104 (channel 2's key): type 2 in
// video-key mode, none otherwise, each written once.
TEST_F(PairTest, TheKeySourceLinkIsWrittenOnlyWhenItDiffers) {
    using Write = FakePairLinks::Write;
    field(3);
    EXPECT_EQ(pairLinks.writes, (std::vector<Write>{{141, 104, false}}));
    pairEvent(Pair::kEventVideoKeyOn);
    field(3);
    EXPECT_EQ(pairLinks.writes, (std::vector<Write>{{141, 104, false}, {141, 104, true}}));
    // Changed from elsewhere: put back once.
    pairLinks.input = 20;
    field(2);
    EXPECT_EQ(pairLinks.writes.size(), 3u);
    EXPECT_EQ(pairLinks.writes.back(), (Write{141, 104, true}));
}

// ---- the cache-back recorder, through the pair's events ----

// Backup and restore by the pair's events 1292 and 1293: the recorder's
// mode (each change counted for the panels), output 1's status and the
// input's capture request after each event; events of neither kind change
// nothing.
TEST_F(PairTest, CacheBackEventsStartAndStopBackupAndRestore) {
    using TB = CImageStoreTovelBack;
    struct Step {
        uint16_t event;
        uint16_t mode;
        int16_t status;
        uint32_t request;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const uint32_t clearAndRecord = Input::kRequestClearAndRecord, none = Input::kRequestNone;
    const Case cases[] = {
        // The second 1292 leaves output 1 showing the input; the input is
        // stopped.
        {"backup twice", {{1292, TB::kModeBackingUp, 1, clearAndRecord}, {1292, TB::kModeOff, 1, none}}},
        {"restore twice", {{1293, TB::kModeRestoring, 2, none}, {1293, TB::kModeOff, 0, none}}},
        // The restore keeps the status the backup set and gives it back.
        {"restore during a backup",
         {{1292, TB::kModeBackingUp, 1, clearAndRecord},
          {1293, TB::kModeRestoring, 2, clearAndRecord},
          {1293, TB::kModeOff, 1, clearAndRecord}}},
        {"backup during a restore",
         {{1293, TB::kModeRestoring, 2, none}, {1292, TB::kModeBackingUp, 1, clearAndRecord},
          {1292, TB::kModeOff, 1, none}}},
        {"other events", {{1291, TB::kModeOff, 0, none}, {1296, TB::kModeOff, 0, none}, {1250, TB::kModeOff, 0, none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair.reset();
        SetUp();
        ready();
        ASSERT_NE(pair->getTovelBack(), nullptr);
        TB& recorder = *pair->getTovelBack();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.event);
            const uint16_t before = recorder.getMode().getChangeCount();
            const uint16_t mode = recorder.getMode().get();
            pairEvent(step.event);
            EXPECT_EQ(recorder.getMode().get(), step.mode);
            EXPECT_EQ(recorder.getMode().getChangeCount() != before, step.mode != mode);
            EXPECT_EQ(out(1).getOutputStatus().get(), step.status);
            EXPECT_EQ(input().getCaptureRequest(), step.request);
            EXPECT_EQ(out(2).getOutputStatus().get(), Output::kStatusOwn);
        }
        EXPECT_FALSE(recorder.getBackupAuto().get() || recorder.getRestoreAuto().get());
    }
}

// 1294 and 1295 toggle the automatic flags, each change counted; the three
// parameters are in the pair's registry under its identifier and refuse a
// panel's set as read-only.
TEST_F(PairTest, CacheBackFlagsToggleAndItsParametersAreReadOnly) {
    CImageStoreTovelBack& recorder = *pair->getTovelBack();
    for (bool expected : {true, false}) {
        const uint16_t backupCount = recorder.getBackupAuto().getChangeCount();
        pairEvent(CImageStoreTovelBack::kEventBackupAuto);
        EXPECT_EQ(recorder.getBackupAuto().get(), expected);
        EXPECT_NE(recorder.getBackupAuto().getChangeCount(), backupCount);
    }
    pairEvent(CImageStoreTovelBack::kEventRestoreAuto);
    EXPECT_TRUE(recorder.getRestoreAuto().get());
    EXPECT_FALSE(recorder.getBackupAuto().get());

    for (uint16_t pid : {kPIDSSTovelBackMode, kPIDSSTovelBackBackupAuto, kPIDSSTovelBackRestoreAuto}) {
        SCOPED_TRACE(pid);
        CParam* param = pair->getRegistry().getAppParamObject(pid, pair->getDID().getIDValue(), 0);
        ASSERT_NE(param, nullptr);
        StdoutCapture quiet;
        CPISetData set(pid, pair->getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt16(pid == kPIDSSTovelBackMode ? 2 : 0);
        EXPECT_EQ(param->setAbs(&set), 2);
        // As a panel's set reaches the pair.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = pair->getDID();
        msg.mTargetFID = pair->getFrameID();
        msg.mSetData = &set;
        msg.mDataType = kMsgDataSetData;
        pair->deliver(msg);
    }
    EXPECT_EQ(recorder.getMode().get(), CImageStoreTovelBack::kModeOff);
    EXPECT_TRUE(recorder.getRestoreAuto().get());
    EXPECT_FALSE(recorder.getBackupAuto().get());
}

// Ending a backup stops the input and stores what it captured as its own
// image: the store holds the input back for its countdown, and the input
// starts a new image.
// A backup shows the input on output 1, so the pair's monitor request
// meets the backup's own on an idle input: the backup's wins, the cache
// is cleared and the clip recorded, and output 1 then shows it. The
// backup's end stops the input and stores, moving it to a new image.
TEST_F(PairTest, ABackupClearsTheCacheRecordsAndItsEndStoresTheImage) {
    cacheImage(7, 1);
    ready();
    pairEvent(CImageStoreTovelBack::kEventBackup);
    field();
    EXPECT_EQ(input().getRecordStatus(), Input::kStatusRecording);
    EXPECT_FALSE(cache->hasImage(7));
    field(3);
    EXPECT_EQ(input().getRecordStatus(), Input::kStatusIdle);
    const uint32_t number = pair->getSharedImageItem().mItemNumber;
    ASSERT_NE(number, 0u);
    EXPECT_TRUE(cache->hasImage(number));
    EXPECT_EQ(layerA.mImageNumber, number) << "output 1 shows the recorded clip";
    EXPECT_EQ(input().getCountdown(), 0u);
    pairEvent(CImageStoreTovelBack::kEventBackup);
    field();
    EXPECT_GT(input().getCountdown(), 0u);
    EXPECT_EQ(input().getCaptureRequest(), Input::kRequestNone);
    EXPECT_NE(pair->getSharedImageItem().mItemNumber, number);
    EXPECT_TRUE(cache->hasImage(number));
}

}  // namespace
