// The channel machines of a still-store pair on their own, with a cache of
// suite 1 reached by the cache requests: the machine slots against the
// pair's real output and input, the input's record state, browsing and
// cueing (a cursor whose image goes meanwhile), the output's clip texts,
// and the messages to the source-machine pool and machine control.
#include "stillstore/ImageStoreMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreLink.h"
#include "tests/stillstore/StillStorePairFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Output = CFrFeatureImageStoreOutput;
using Input = CFrFeatureImageStoreInput;
using Machine = CImageStoreMachine;

class MachineTest : public stillstoretest::PairFixture {
protected:
    Output& out() { return pair->getOutput(1); }
    Input& input() { return pair->getInput(); }
    Machine& a() { return pair->getMachine(1); }
    Machine& b() { return pair->getMachine(2); }
    // An image of 20 fields, marks at 3 and 18.
    void cacheImage(uint32_t number, const char* name = "") {
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mG[0] = 20;
        image.mG[1] = 3;
        image.mG[2] = 18;
        image.setName(name);
        ASSERT_TRUE(cache->addImage(&image));
    }
    void removeImage(uint32_t number) { stillstoretest::removeCachedImage(*cache, number); }
    uint32_t keyOf(uint32_t number) {
        CListItemImage copy;
        return cache->copyImage(number, copy) ? copy.getKey() : 0;
    }
    // A panel's set of the display image, as the pair hands it over.
    void show(uint32_t number) {
        CPISetData data(kPIDStillStoreDisplayImageID, out().getDID().getIDValue(), kSetCmdAbs, true);
        data.setUInt32(number);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = out().getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        ASSERT_EQ(out().processMsg(msg), uint32_t(kIOCSuccess));
    }
    uint32_t suiteMessage(uint32_t opType, std::vector<uint32_t> args) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mTargetDID = pair->getDID();
        msg.mTargetFID = pair->getFrameID();
        for (size_t i = 0; i < args.size(); ++i) msg.mArg[i] = args[i];
        StdoutCapture quiet;
        return pair->deliver(msg);
    }};

// Each slot on an output showing image 12 (stopped at mark begin 3), with
// the transport available (mode 2) and not (mode 0): what reaches the
// output and the input, and what the slot answers.
TEST_F(MachineTest, TheSlotsDriveTheOutputAndInputOnlyWhileTheTransportIsAvailable) {
    struct Case {
        const char* slot;
        std::function<int32_t(Machine&)> call;
        uint16_t code;     // the output's raw transport code after it
        int16_t speed;
        float position;
        uint32_t request;  // the input's capture request
        uint16_t clipLength;
        int16_t loopPasses;
        bool gated;
    };
    const uint16_t stopped = Output::kModeStop;
    const uint16_t clip = 0;  // the input's own length: unchanged
    const Case cases[] = {
        {"variable speed", [](Machine& m) { return m.varPlay(50.0f); }, 0x1001, 50, 3, 0, clip, 0, true},
        {"play", [](Machine& m) { return m.play(); }, 1, 100, 3, 0, clip, 0, true},
        {"shuttle", [](Machine& m) { return m.shuttle(-30.0f); }, 0xA001, -30, 3, 0, clip, 0, true},
        {"stop", [](Machine& m) { return m.stop(); }, stopped, 0, 3, 0, clip, 0, true},
        {"rewind", [](Machine& m) { return m.rewind(); }, 0x9001, -1000, 3, 0, clip, 0, true},
        {"fast forward", [](Machine& m) { return m.fastForward(); }, 0x1001, 1000, 3, 0, clip, 0, true},
        {"step back", [](Machine& m) { return m.jogReverse(); }, stopped, 0, 2, 0, clip, 0, true},
        {"step forward", [](Machine& m) { return m.jogForward(); }, stopped, 0, 4, 0, clip, 0, true},
        {"record", [](Machine& m) { return m.record(); }, stopped, 0, 3, Input::kRequestGrab, clip, 0, true},
        // Frames are two fields each; the length is set whether or not the
        // grab that follows may run.
        {"record length", [](Machine& m) { return m.setRecordDuration(5); }, stopped, 0, 3, Input::kRequestGrab, 10,
         0, true},
        {"clip length", [](Machine& m) { return m.presetRecordDuration(7); }, stopped, 0, 3, 0, 14, 0, false},
        {"loop", [](Machine& m) { return m.setLoopMode(true); }, stopped, 0, 3, 0, clip, -1, false},
        {"eject", [](Machine& m) { return m.eject(); }, stopped, 0, 3, 0, clip, 0, false},
        {"cue to time", [](Machine& m) { return m.cue(100) + m.cueToMarkIn(100) + m.loadClipToTime("0012", 1); },
         stopped, 0, 3, 0, clip, 0, false},
        {"folder and out point", [](Machine& m) { return m.setFolder("x") + m.setOutPoint(1) + m.reserved(1); },
         stopped, 0, 3, 0, clip, 0, false},
    };
    for (int mode : {2, 0}) {
        for (const Case& c : cases) {
            SetUp();
            cacheImage(12, "Name");
            ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
            show(12);
            ASSERT_EQ(out().getPosition().get(), 3.0f);
            EXPECT_EQ(a().open(), 1);
            out().getTransportMode().set(int16_t(mode));
            const uint16_t before = input().getClipLengthParam().get();
            const bool runs = mode != 0 || !c.gated;
            EXPECT_EQ(c.call(a()), 0) << c.slot;
            EXPECT_EQ(out().getRawTransportCode(), runs ? c.code : stopped) << c.slot << " mode " << mode;
            EXPECT_EQ(out().getSpeed().get(), runs ? c.speed : 0) << c.slot << " mode " << mode;
            EXPECT_EQ(out().getPosition().get(), runs ? c.position : 3.0f) << c.slot << " mode " << mode;
            EXPECT_EQ(input().getCaptureRequest(), runs ? c.request : 0u) << c.slot << " mode " << mode;
            // The record length's clip length is not gated.
            const uint16_t length = c.clipLength == clip || (mode == 0 && c.gated && c.clipLength != 10)
                                        ? before
                                        : c.clipLength;
            EXPECT_EQ(input().getClipLengthParam().get(), length) << c.slot << " mode " << mode;
            EXPECT_EQ(out().getLoopPassCount(), runs ? c.loopPasses : 0) << c.slot << " mode " << mode;
        }
    }
}

TEST_F(MachineTest, ConnectAttachesToTheOutputAndTheInputsSlotOfItsChannel) {
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    EXPECT_FALSE(a().isOpen());
    EXPECT_EQ(a().open(), 1);
    EXPECT_EQ(b().open(), 1);
    EXPECT_TRUE(a().isOpen());
    EXPECT_EQ(out().getAttachedMachine(), static_cast<CImageStoreOutputMachine*>(&a()));
    EXPECT_EQ(pair->getOutput(2).getAttachedMachine(), static_cast<CImageStoreOutputMachine*>(&b()));

    // The input's monitoring (its own field step) reaches both machines: each output shows the
    // record code, kept as its raw code, stop as its mode.
    input().requestMonitor();
    input().fieldStep();
    ASSERT_EQ(input().getRecordStatus(), Input::kStatusMonitoring);
    for (int n : {1, 2}) {
        EXPECT_EQ(pair->getOutput(n).getRawTransportCode(), Output::kModeRecord) << n;
        EXPECT_EQ(pair->getOutput(n).getTransportMode().get(), Output::kModeStop) << n;
    }
    // Back to idle: a recording output stops; one that plays meanwhile goes on.
    pair->getOutput(2).machinePlay(100.0f);
    input().cancelMonitor();
    input().fieldStep();
    ASSERT_EQ(input().getRecordStatus(), Input::kStatusIdle);
    EXPECT_EQ(out().getRawTransportCode(), Output::kModeStop);
    EXPECT_EQ(pair->getOutput(2).getRawTransportCode(), Output::kModePlay);

    EXPECT_EQ(a().close(), 0);
    EXPECT_FALSE(a().isOpen());
    EXPECT_EQ(out().getAttachedMachine(), nullptr);
    input().requestMonitor();
    input().fieldStep();
    EXPECT_EQ(out().getRawTransportCode(), Output::kModeStop) << "a closed machine hears no record state";
}

// Images 11 "Eleven", 12 "Name" and 13 in list order; machine A browses
// from an empty output, B from one showing 12.
TEST_F(MachineTest, BrowsingStepsWithinTheCacheAndKeepsTheCursorAtEitherEnd) {
    EXPECT_EQ(a().nextClipName(), Machine::kNoStill) << "empty cache";
    EXPECT_EQ(a().previousClipName(), Machine::kNoStill);
    EXPECT_EQ(a().clipCount(), 0);
    cacheImage(11, "Eleven");
    cacheImage(12, "Name");
    cacheImage(13);
    EXPECT_EQ(a().clipCount(), 3);
    EXPECT_EQ(a().previousClipName(), Machine::kNoStill) << "empty output";
    EXPECT_EQ(a().getCursorKey(), 0u);

    struct Step {
        bool next;
        const char* name;
        uint16_t index;
        uint32_t cursor;
    };
    const Step steps[] = {
        {true, "0013", 1, 13},          // from none: the last image
        {true, "0011 Eleven", 2, 11},   // wraps to the first
        {true, "0012 Name", 3, 12},
        {true, "0012 Name", 3, 12},     // at the count: the starting name, cursor kept
        {false, "0011 Eleven", 2, 11},
        {false, "0013", 1, 13},
        {false, "0013", 1, 13},         // at 1 likewise
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.next ? a().nextClipName() : a().previousClipName(), s.name) << s.name;
        EXPECT_EQ(a().getBrowseIndex(), s.index) << s.name;
        EXPECT_EQ(a().getCursorKey(), keyOf(s.cursor)) << s.name;
        EXPECT_EQ(a().getLoadedStillPosition(), s.index);
    }

    // Output 2 shows 12: browsing starts at its place in the cache.
    CPISetData data(kPIDStillStoreDisplayImageID, pair->getOutput(2).getDID().getIDValue(), kSetCmdAbs, true);
    data.setUInt32(12);
    pair->getOutput(2).setAbs(&data);
    ASSERT_EQ(pair->getOutput(2).getDisplayImage().get(), 12u);
    EXPECT_EQ(b().getLoadedStillName(), "0013");
    EXPECT_EQ(b().getBrowseIndex(), 3);
    EXPECT_EQ(b().getStillCount(), 3);
}

TEST_F(MachineTest, CueByNameComparesFourCharactersWithTheCursorsImage) {
    cacheImage(11, "Eleven");
    cacheImage(12, "Name");
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    EXPECT_EQ(a().loadClip("0012"), 0);
    EXPECT_EQ(out().getDisplayImage().get(), 0u) << "no cursor";
    ASSERT_EQ(a().nextClipName(), "0012 Name");
    for (const char* other : {"0011 Eleven", "001", "", "12"}) {
        EXPECT_EQ(a().loadClip(other), 0);
        EXPECT_EQ(out().getDisplayImage().get(), 0u) << other;
    }
    EXPECT_EQ(a().loadClip(nullptr), 0);
    EXPECT_EQ(a().loadClip("0012 whatever follows"), 0);
    EXPECT_EQ(out().getDisplayImage().get(), 12u);
}

// The cursor's image removed (as a clear or a clip edit does on another
// thread) counts as no cursor: nothing is cued and browsing starts anew.
TEST_F(MachineTest, ACursorWhoseImageWentCountsAsNone) {
    cacheImage(11, "Eleven");
    cacheImage(12, "Name");
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    ASSERT_EQ(a().nextClipName(), "0012 Name");
    ASSERT_EQ(a().getCursorKey(), keyOf(12));
    removeImage(12);
    cacheImage(12, "Another");  // the same number, a new list item
    EXPECT_EQ(a().loadClip("0012"), 0);
    EXPECT_EQ(out().getDisplayImage().get(), 0u);
    EXPECT_EQ(a().getCursorKey(), 0u);
    // From none at index 1 of 2: the last image.
    EXPECT_EQ(a().nextClipName(), "0012 Another");
    EXPECT_EQ(a().getBrowseIndex(), 2);
    ASSERT_TRUE(cache->clearImages());
    EXPECT_EQ(a().previousClipName(), Machine::kNoStill);
    EXPECT_EQ(a().getCursorKey(), 0u);
}

// The cursor's image removed and a new image of another number and name
// made, which the allocator may build in the removed one's freed memory:
// the cursor neither cues nor names the newcomer, and browsing from none
// reaches it as the last image.
TEST_F(MachineTest, ACursorWhoseImageWentNeitherCuesNorNamesANewcomer) {
    cacheImage(11, "Eleven");
    cacheImage(12, "Name");
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    ASSERT_EQ(a().nextClipName(), "0012 Name");
    removeImage(12);
    cacheImage(30, "Thirty");
    EXPECT_EQ(a().loadClip("0030"), 0);
    EXPECT_EQ(out().getDisplayImage().get(), 0u);
    // From none at index 1 of 2: the last image, which then cues.
    EXPECT_EQ(a().nextClipName(), "0030 Thirty");
    EXPECT_EQ(a().loadClip("0030"), 0);
    EXPECT_EQ(out().getDisplayImage().get(), 30u);
}

// The output's label on a load moves the cursor to the image shown; a
// status text or an image not cached leaves it.
TEST_F(MachineTest, TheOutputsClipTextSyncsTheCursor) {
    cacheImage(11, "Eleven");
    cacheImage(12, "Name");
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    a().open();
    show(12);
    EXPECT_EQ(a().getCurrentClipName(), "0012");
    EXPECT_EQ(a().getCursorKey(), keyOf(12));
    EXPECT_EQ(a().getBrowseIndex(), 2);
    show(0);
    EXPECT_EQ(a().getCursorKey(), keyOf(12)) << "no still: display image 0";
    struct Label {
        const char* text;
        uint16_t mode;
        int32_t position;
        uint32_t image;
        uint32_t cursor;
    };
    const Label labels[] = {
        {"0011", 0, 0, 11, 12},    // transport not available at field 0
        {"0011", 16, 0, 11, 12},
        {"0011", 0, 5, 11, 11},    // a field off 0 syncs
        {"0099", 2, 0, 99, 11},    // not cached: the cursor stays
    };
    for (const Label& l : labels) {
        CImageStoreMachineLabel label;
        label.text = l.text;
        label.transportMode = l.mode;
        label.position = l.position;
        label.displayImage = l.image;
        a().showClipText(label);
        EXPECT_EQ(a().getCursorKey(), keyOf(l.cursor)) << l.text << " " << l.mode;
    }
    EXPECT_EQ(a().getCurrentClipName(), "0099");
}

// The clip-text listener machine control attaches hears every label: the
// slot that shows the clip name sends the current item's number, and
// nothing in a status without a current item.
TEST_F(MachineTest, TheClipTextListenerHearsTheOutputsLabels) {
    struct Listener : CMachineStatusListener {
        void clipStatusReport(uint16_t machine, const char* name, bool first, bool, uint16_t mode,
                              uint16_t field) override {
            reports.push_back(std::to_string(machine) + " " + name + (first ? " item " : " status ") +
                              std::to_string(mode) + " " + std::to_string(field));
        }
        void cueStatusReport(uint32_t, uint16_t, uint8_t) override {}
        std::vector<std::string> reports;
    } listener;
    cacheImage(12, "Name");
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    a().open();
    a().setStatusListener(&listener);
    show(12);
    EXPECT_EQ(a().refreshClipList(), 0);
    out().setSlavedKey();
    a().refreshClipList();
    EXPECT_EQ(listener.reports, (std::vector<std::string>{"0 0012 item 2 3", "0 0012 item 2 3"}));
    a().setStatusListener(nullptr);
}

TEST_F(MachineTest, RegistrationAndSuiteReportsReachThePoolAndMachineControl) {
    ASSERT_EQ(suiteMessage(kIOCOpTypeIOCReadySet, {0, 1, 0}), uint32_t(kIOCSuccess));
    std::vector<CFrameMsg> toPool;
    for (const CFrameMsg& msg : outputLinks.sent)
        if (msg.mTargetDID.getKind() == kDIDSystem) toPool.push_back(msg);
    ASSERT_EQ(toPool.size(), 2u);
    for (int n : {1, 2}) {
        const CFrameMsg& msg = toPool[size_t(n - 1)];
        EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(msg.mCustomAction, 1);
        EXPECT_EQ(msg.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 9, 0, 0).getIDValue());
        EXPECT_EQ(msg.mCustomData, static_cast<CSourceMachineBase*>(&pair->getMachine(n)));
        EXPECT_EQ(msg.mCustomDataType, 11u);
        EXPECT_EQ(msg.mArg[0], 5u);
        EXPECT_EQ(msg.mArg[3], uint32_t(n)) << "channel + 1";
    }
    outputLinks.sent.clear();
    a().open();
    EXPECT_EQ(suiteMessage(kIOCOpTypeSuiteAssignment, {1}), uint32_t(kIOCSuccess));
    std::vector<int16_t> actions;
    for (const CFrameMsg& msg : outputLinks.sent)
        if (msg.mTargetDID.getKind() == kDIDMachineControl && msg.mSenderDID.getIDValue() == out().getDID().getIDValue())
            actions.push_back(msg.mCustomAction);
    EXPECT_EQ(actions, (std::vector<int16_t>{4, 3})) << "released from suite 1, assigned to suite 2";
}

}  // namespace
