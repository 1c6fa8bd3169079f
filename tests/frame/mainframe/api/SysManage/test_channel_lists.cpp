// A machine's channel lists in the application: the play list of events
// with its presets and off-air advance, the clip and folder lists its
// machine reports, the cursors panels move through them, and the stored
// play list. Loads end as events on the suite's queue; positions reach the
// logical machine as notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The map sits in a base class because CLogicalChannelControl is handed its address during
// construction. Bases are built in the order they are listed, so OwnRegistry, listed first, has a
// live map by then, and it is destroyed after the channel. As an ordinary member of ListSpy the
// map would be built too late.
struct OwnRegistry {
    ObjMap mMap;
};

// Machine 33's channel beside the tree's own, keeping the notifications it
// sends: "14:p/l" for a list position, "8:'text'" for a text.
class ListSpy : private OwnRegistry, public CLogicalChannelControl {
public:
    ListSpy() : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, 33, 0), CFrameID(), nullptr, &mMap, 33, nullptr) {}
    uint32_t notify(int16_t action, uint32_t value1, uint32_t value2, const std::string* text) override {
        // The hook runs first and outside mMutex, so a test can block a notification here without
        // also blocking notices() or another thread's notification.
        if (beforeNotice) beforeNotice(action);
        std::string n = std::to_string(action);
        if (action == kNotifyListPosition) n += ":" + std::to_string(value1) + "/" + std::to_string(value2);
        if (action == kNotifyEventListActive) n += ":" + std::to_string(value1);
        if (text) n += ":'" + *text + "'";
        {
            // The lock covers the append alone and is released before the base class is called, so
            // nothing the base does runs under it.
            std::lock_guard<std::mutex> lock(mMutex);
            mNotices += (mNotices.empty() ? "" : " ") + n;
        }
        return CLogicalChannelControl::notify(action, value1, value2, text);
    }
    std::string notices() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string all;
        // Swapping empties the record, so each call returns just the notices sent since the
        // previous one. Tests also call it for that effect alone, to drop notices they do not
        // check.
        all.swap(mNotices);
        return all;
    }
    std::string preset() { return mPresetClipName.get(); }
    uint16_t loadedEvent() { return mLoadedClipIndexInEventList.get(); }
    bool listActive() { return mEventListActive.get(); }
    void setReady() { updateDeviceStatus(3, 8); }
    std::string events() {
        std::string all;
        std::string name;
        uint32_t in = 0;
        // A mark-in of zero is left out of the text, so an event without one reads "B" and one
        // with a mark-in reads "A@1". The loop ends at the first number getEvent refuses.
        for (uint16_t n = 1; getEvent(n, name, in); ++n)
            all += (all.empty() ? "" : " ") + name + (in ? "@" + std::to_string(in) : "");
        return all;
    }

    // This runs on whichever thread sends the notice and is not guarded by a lock, so it has to be
    // set before other threads start and cleared after they are joined.
    std::function<void(int16_t)> beforeNotice;

private:
    std::mutex mMutex;
    std::string mNotices;
};

// An NV document of its own whose root holds the given elements.
CNVXmlNodeRef document(const std::string& body) {
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    // The document is a single shared instance that every call starts anew, so finish with one
    // root before calling this again.
    doc.newDocument("Machine");
    CNVXmlNodeRef root = doc.getRoot();
    // append_buffer parses the text as children of the root, which lets a test pass several
    // elements, or something other than a list, without a wrapper.
    if (!body.empty()) root.node().append_buffer(body.data(), body.size());
    return root;
}

std::string item(int id, const char* name, const char* markIn) {
    // Name and mark-in are inserted without escaping, so they must not contain XML markup
    // characters. The mark-in is text rather than a number so that cases can store values such as
    // "abc".
    return "<Item ID=\"" + std::to_string(id) + "\"><clipName>" + name + "</clipName><markInPoint>" + markIn +
           "</markInPoint></Item>";
}

std::string eventList(const char* count, const std::string& items) {
    // The count is given apart from the items so that the two can disagree, and a null count
    // leaves the attribute out altogether.
    return std::string("<List Name=\"ExtDeviceEventList\"") + (count ? std::string(" Count=\"") + count + "\"" : "") +
           ">" + items + "</List>";
}

// The fixture builds a two-suite tree with a connected panel and gives machine 33 to an owner.
// Tests use either the tree's own channel for that machine or a ListSpy standing beside it, whose
// events land in the first suite's queue.
class ChannelLists : public ::testing::Test {
protected:
    void SetUp() override {
        {
            StdoutCapture build;
            mRoot.reset(new CSysResourceMgr());
            mRoot->getSysDirectory()->setMultiSuites(true);
        }
        mCPID = localpanel::connectAsEIC(*mRoot);
        mRoot->addAllAcquisitionItems();
        StdoutCapture out;
        // The machine is released first so that the acquire below starts from a free resource.
        // Only the acquire is asserted, since that is the state the tests rely on.
        mRoot->releaseResource(2, m33.getIDValue());
        ASSERT_TRUE(mRoot->acquireResource(2, m33, CDeviceID(kDIDNoneValue)));
    }
    void TearDown() override {
        StdoutCapture teardown;
        // The spy goes before the tree, because it is a channel that puts its events on a queue
        // the tree owns.
        mSpy.reset();
        mRoot.reset();
    }
    CLogicalSrcMachine& machine() { return *mRoot->getSrcMachinePool()->getMachine(33); }
    // The first suite's queue, oldest first, emptied: "6:name" for loads and
    // folders, "17@t" for cues to a mark-in.
    std::string drain() {
        // This reads the queue directly and so suits tests that leave the event task stopped; a
        // running task would take events from the same queue.
        std::string kinds;
        CMachineCtrlEventQueue& queue = *mRoot->getMachineCtrlEventQueue(0);
        while (!queue.isEmpty()) {
            // The reference points into the queue, so the text has to be built before popFront
            // removes the event.
            const MachineEvent& e = queue.front();
            std::string k = std::to_string(e.kind);
            if (e.kind == MachineEvent::kLoadClip || e.kind == MachineEvent::kSetFolder ||
                e.kind == MachineEvent::kRefreshAll)
                k += ":" + std::string(e.text);
            if (e.kind == MachineEvent::kCueToMarkIn) k += "@" + std::to_string(e.value1);
            kinds += (kinds.empty() ? "" : " ") + k;
            queue.popFront();
        }
        return kinds;
    }
    ListSpy& spy() {
        // Each call replaces the previous spy, so a reference returned earlier dangles from here
        // on. The fixture's mDevice is not owned by the spy; it is declared before mSpy and
        // therefore outlives it.
        mSpy.reset(new ListSpy());
        mSpy->attachDevice(unownedDevice(&mDevice));
        mSpy->setReady();
        // Attaching and becoming ready may already have queued events and sent notices. Both
        // records are emptied so that a test sees only what its own steps cause.
        drain();
        mSpy->notices();
        return *mSpy;
    }
    static CpiEventData panelEvent(uint16_t id, std::vector<uint8_t> data) {
        CpiEventData event(id, CDeviceID(kDIDMachine, 2, 33, 0));
        // An event without parameters gets no data at all, which also avoids passing on the
        // pointer of an empty vector.
        if (!data.empty()) event.setData(data.data(), data.size());
        return event;
    }

    // A drive of its own: files another test left on the shared one change what the tree loads.
    testsupport::TempDrive mDrive;
    const CDeviceID m33{kDIDMachine, 2, 33, 0};
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mCPID = -1;
    CRecordingMachine mDevice;
    std::unique_ptr<ListSpy> mSpy;
};

// A panel's event bytes through the suite's hub browse and load machine 33's
// clip list and play list; the machine carries the loads out in the next
// field and the positions reach the logical machine.
TEST_F(ChannelLists, APanelBrowsesAndLoadsTheMachinesListsThroughTheHub) {
    CRecordingMachine physical;
    CFrameMsg attach;
    attach.mOpType = kIOCOpTypeOpActionCustom;
    attach.mCustomAction = 1;
    attach.mArg[0] = 5;
    attach.mArg[3] = 1;
    attach.mCustomData = &physical;
    attach.mCustomDataType = 11;
    attach.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    attach.mResolveTarget = 1;
    attach.mRouteLocal = 1;
    ASSERT_EQ(mRoot->deliver(attach), kIOCSuccess);
    // The configuration answers the still store's settings in the tree: the
    // machine opens through it, with a refresh.
    EXPECT_EQ(physical.log(), std::vector<std::string>({"33 refreshStatus", "33 refresh"}));
    // The log is cleared once and then grows for the rest of the test, so the counts passed to
    // field() below are running totals: 1, 3, 4 and 6.
    physical.clearLog();
    ASSERT_TRUE(mRoot->getMachineCtrlEventTask()->startAndWait());
    CLogicalChannelControl& channel = *machine().getChannel();

    // The event is streamed out and read back before it is applied, so the byte form is exercised
    // along with the handling. The control point is set on the received copy to name the connected
    // panel. A failed ASSERT in here leaves the lambda, not the test.
    const auto send = [&](uint16_t id, std::vector<uint8_t> data) {
        CpiEventData event = panelEvent(id, std::move(data));
        uint8_t stream[64];
        const uint32_t length = event.streamOut(stream, sizeof stream);
        CpiEventData received;
        ASSERT_EQ(received.streamIn(stream, length), length);
        received.mControlPoint = uint16_t(mCPID);
        StdoutCapture out;
        EXPECT_TRUE(received.applyTo(mRoot->getSuiteComm(0))) << out.text();
    };
    // One signal starts a machine control pass on the task's thread, so the result has to be
    // waited for. The wait ends once the log holds at least the given total and returns false if
    // it never does.
    const auto field = [&](size_t entries) {
        mRoot->signalMachineControl();
        return testsupport::waitUntil([&] { return physical.log().size() >= entries; });
    };
    // The position code arrives in the upper 16 bits and the loaded code in the lower 16, so
    // position 2 with nothing loaded reads as 2 << 16.
    const auto lastPosition = [&] {
        EXPECT_EQ(machine().getLastNotice(), CLogicalChannelControl::kNotifyListPosition);
        return machine().getLastNoticeValues();
    };

    // The machine is ready and reports its clips.
    physical.reportConnectionState(3);
    physical.reportClipList({"F1/Clip_1", "F1/Clip_2", "F1/Clip_3"});
    ASSERT_EQ(channel.getClipCount(), 3u);
    // With no clip selected yet, the first event 73 moves the cursor to clip 1 and the second to
    // clip 2.
    send(73, {});
    send(73, {});
    EXPECT_EQ(channel.getClipCursor(), 2);
    EXPECT_EQ(lastPosition(), (2u << 16) | 0u) << "in the middle, nothing loaded";
    // The index is sent low byte first, so 03 00 is clip 3. No play list is active yet, so event
    // 123 picks from the clip list.
    send(123, {0x03, 0x00});
    ASSERT_TRUE(field(1));
    EXPECT_EQ(physical.log().back(), "33 loadClip F1/Clip_3");
    EXPECT_EQ(lastPosition(), (3u << 16) | 2u) << "at the end, loaded at the cursor";
    // The machine's report of the bare name finds the listed one.
    physical.reportCurrentClipName("Clip_3");
    std::string loaded;
    channel.getLoadedClipName(loaded);
    EXPECT_EQ(loaded, "F1/Clip_3");

    // A stored play list: event 1 loads, cues to its own mark-in and makes
    // event 2 the preset; going off air advances to it.
    {
        StdoutCapture out;
        channel.readXml(document(eventList("2", item(1, "A/Open", "120") + item(2, "B/Close", "0"))));
    }
    // The same event 123 now picks from the play list, because reading a stored list made it
    // active: index 1 is A/Open, not F1/Clip_1. The mark-in of 120 adds a cue, so the total rises
    // by two, from 1 to 3.
    send(123, {0x01, 0x00});
    ASSERT_TRUE(field(3));
    EXPECT_EQ(physical.log(), std::vector<std::string>({"33 loadClip F1/Clip_3", "33 loadClip A/Open",
                                                        "33 cueToMarkIn"}));
    // The advance status is switched on before the channel goes off air, since it is what lets
    // that change load the preset.
    CPISetData offAir(kPIDOffAirAdvanceStatus, m33.getIDValue(), kSetCmdAbs, true);
    offAir.setBool(true);
    channel.setAbs(&offAir);
    channel.setOnAir(false);
    // B/Close has a mark-in of 0, so its load is not followed by a cue and the log grows by one
    // entry.
    ASSERT_TRUE(field(4));
    EXPECT_EQ(physical.log().back(), "33 loadClip B/Close");
    // After its position the advance publishes the new event's mark-in
    // status (none: B/Close has no mark-in).
    EXPECT_EQ(machine().getLastNotice(), 9);
    EXPECT_EQ(machine().getLastNoticeValues(), 0u);
    EXPECT_EQ(channel.getEventCursor(), 2);

    // A folder change through the tree: set folder, then refresh.
    CPISetData folder(kPIDCurrentFolder, m33.getIDValue(), kSetCmdAbs, true);
    folder.setString("Day2");
    CFrameMsg change;
    change.mOpType = kIOCOpTypeOpActionCustom;
    change.mCustomAction = 52;
    change.mDataType = kMsgDataSetData;
    change.mSetData = &folder;
    change.mTargetDID = m33;
    change.mResolveTarget = 1;
    change.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(change), kIOCSuccess);
    // "Day2" differs from the current folder, so the change adds two entries, at indexes 4 and 5
    // of the log.
    ASSERT_TRUE(field(6));
    EXPECT_EQ(physical.log()[4], "33 setFolder");
    EXPECT_EQ(physical.log()[5], "33 refresh");
    EXPECT_EQ(change.mArg[1], 0u);
}

// The play list step by step: each step's queued events, then the loaded
// event, the cursor, the preset and the list mode.
TEST_F(ChannelLists, ThePlayListStepByStep) {
    ListSpy& c = spy();
    c.resetEventList();
    // A reset list is not empty: it holds the unload marker as its one event. The marker does not
    // count as a preset, hence index 0 below.
    EXPECT_EQ(c.events(), "#UNLOAD LIST#");
    EXPECT_EQ(c.getPresetEventIndex(), 0);
    {
        StdoutCapture out;
        c.readXml(document(eventList(
            "3", item(1, "A/Clip1", "500") + item(2, "B/Clip2", "0") + item(3, "#UNLOAD LIST#", "0"))));
    }
    // The steps run in order on one spy, each starting from the state the previous one left, so a
    // step cannot be moved or removed without revisiting the expectations after it. A preset of "
    // " means there is none.
    struct Step {
        const char* name;
        std::function<void(ListSpy&)> run;
        const char* queued;
        uint16_t loaded, cursor;
        const char* preset;
        bool active;
    } const steps[] = {
        {"after the load", [](ListSpy&) {}, "", 0, 0, "A/Clip1", true},
        {"event 1 cues to its mark-in", [](ListSpy& s) { s.loadEvent(1, false); }, "6:A/Clip1 17@500", 1, 1,
         "B/Clip2", true},
        {"the last normal event leaves no preset", [](ListSpy& s) { s.loadEvent(2, false); }, "6:B/Clip2", 2, 2,
         " ", true},
        {"71 on the marker changes nothing",
         [](ListSpy& s) {
             // The bytes 3, 0 give event 3, which is the marker. Picking it by number is ignored;
             // moving the cursor onto it and loading, as a later step does, ends the list.
             const CpiEventData e = panelEvent(71, {3, 0});
             s.handlePanelEvent(&e);
         },
         "", 2, 2, " ", true},
        {"123 on the marker changes nothing",
         [](ListSpy& s) {
             const CpiEventData e = panelEvent(123, {3, 0});
             s.handlePanelEvent(&e);
         },
         "", 2, 2, " ", true},
        {"no preset: no advance", [](ListSpy& s) { s.advanceToPreset(); }, "", 2, 2, " ", true},
        {"122 makes event 1 the preset",
         [](ListSpy& s) {
             // Only the preset changes here: event 2 stays loaded and the cursor stays on it until
             // the advance.
             const CpiEventData e = panelEvent(122, {1, 0});
             s.handlePanelEvent(&e);
         },
         "", 2, 2, "A/Clip1", true},
        {"the advance loads the preset", [](ListSpy& s) { s.advanceToPreset(); }, "6:A/Clip1 17@500", 1, 1,
         "B/Clip2", true},
        {"action 45 loads by name in the list",
         [](ListSpy& s) {
             CFrameMsg load;
             load.mOpType = kIOCOpTypeOpActionCustom;
             load.mCustomAction = 45;
             // The name is given without its folder. The search finds B/Clip2, and the queued load
             // carries the full listed name.
             load.mText = "Clip2";
             EXPECT_EQ(s.processMsg(load), kIOCSuccess);
         },
         "6:B/Clip2", 2, 2, " ", true},
        {"the cursor on the marker ends the list",
         [](ListSpy& s) {
             // The cursor moves from event 2 to the marker at 3. Loading that queues nothing for
             // the machine; it clears the loaded event, the cursor and the preset and makes the
             // list inactive.
             s.selectNext();
             s.loadSelected();
         },
         "", 0, 0, " ", false},
        {"inactive: preset and loaded clip change places",
         [](ListSpy& s) {
             CPISetData preset(kPIDPresetClipName, s.getDID().getIDValue(), kSetCmdAbs, true);
             preset.setString("Next");
             s.findParam(kPIDPresetClipName)->setAbs(&preset);
             // This gives the channel a loaded clip, so the advance has something to put in the
             // preset's place: "Next" is loaded and "Live" becomes the preset.
             s.updateCurrentClip("Live");
             s.advanceToPreset();
         },
         "6:Next", 0, 0, "Live", false},
    };
    for (const Step& s : steps) {
        s.run(c);
        // Draining after each step keeps its events from showing up in the next step's
        // expectation.
        EXPECT_EQ(drain(), s.queued) << s.name;
        EXPECT_EQ(c.loadedEvent(), s.loaded) << s.name;
        EXPECT_EQ(c.getEventCursor(), s.cursor) << s.name;
        EXPECT_EQ(c.preset(), s.preset) << s.name;
        EXPECT_EQ(c.listActive(), s.active) << s.name;
    }
    EXPECT_EQ(c.events(), "#UNLOAD LIST#") << "the marker's load resets the list";

    // The folder rule: a bare report finds a listed name with its folder,
    // another folder does not.
    {
        StdoutCapture out;
        c.readXml(document(eventList("1", item(1, "A/Clip1", "0"))));
    }
    // The searched name is both input and output. A match replaces it with the listed name, so
    // "Clip1" becomes "A/Clip1", and a miss leaves it alone. "Clip" fails because part of a name
    // is not a match.
    struct Find {
        const char* searched;
        bool found;
        const char* becomes;
    } const finds[] = {{"Clip1", true, "A/Clip1"}, {"A/Clip1", true, "A/Clip1"}, {"B/Clip1", false, "B/Clip1"},
                       {"Clip", false, "Clip"}};
    for (const Find& f : finds) {
        std::string name = f.searched;
        uint16_t index = 0;
        EXPECT_EQ(c.findEvent(name, index), f.found) << f.searched;
        EXPECT_EQ(name, f.becomes) << f.searched;
        EXPECT_EQ(index, f.found ? 1 : 0) << f.searched;
    }
    // Index 0 names no event, so the first check has to search the list and writes 1 back. The
    // second starts from that 1 and still fails, because B/Clip1 is in another folder than
    // A/Clip1.
    uint16_t index = 0;
    EXPECT_TRUE(c.verifyEvent("Clip1", "A/Clip1", index, " "));
    EXPECT_EQ(index, 1) << "found again when the index held neither name";
    EXPECT_FALSE(c.verifyEvent("B/Clip1", "A/Clip1", index, " "));
}

// The stored play list: a round trip, missing, repeated and out-of-order
// items, bad mark-ins, no list, and a count far beyond its items.
TEST_F(ChannelLists, TheStoredPlayList) {
    ListSpy& c = spy();
    {
        StdoutCapture out;
        // The count is 3 but the item with ID 2 is absent. The gap is closed up, so C/Clip3
        // becomes event 2.
        c.readXml(document(eventList("3", item(1, "A/Clip1", "500") + item(3, "C/Clip3", "7"))));
    }
    EXPECT_EQ(c.events(), "A/Clip1@500 C/Clip3@7") << "item 2 missing";
    EXPECT_TRUE(c.listActive());
    EXPECT_EQ(c.preset(), "A/Clip1");
    // Reading the list sends one notice, that the event list is active, and no list position.
    EXPECT_EQ(c.notices(), "12:1");

    {
        StdoutCapture out;
        CNVXmlNodeRef root = document("");
        c.writeXml(root);
        pugi::xml_node list = root.node().child("List");
        EXPECT_STREQ(list.attribute("Name").value(), "ExtDeviceEventList");
        // What is written describes the list as held, not as it was read: the count is 2 rather
        // than 3, and C/Clip3, read under ID 3, is stored under ID 2.
        EXPECT_STREQ(list.attribute("Count").value(), "2");
        EXPECT_TRUE(list.attribute("ID").empty());
        EXPECT_STREQ(list.find_child_by_attribute("Item", "ID", "2").child("clipName").text().get(), "C/Clip3");
        // The copy has no device attached, so reading a stored list does not depend on one.
        ListSpy copy;
        copy.readXml(root);
        EXPECT_EQ(copy.events(), "A/Clip1@500 C/Clip3@7");
    }

    // All cases are read by the same spy, so each also checks that nothing of the previous list
    // remains. Of two items with ID 1 the first counts, giving A@1 and not X@9. A missing count
    // gives a list that is active but has no events, and with a count of 1 the item with ID 2 is
    // passed over, as are "01" and an item without an ID.
    struct Case {
        const char* name;
        std::string body;
        const char* events;
        bool active;
    } const cases[] = {
        {"no list", "<Other/>", "#UNLOAD LIST#", false},
        {"out of order, repeated", eventList("2", item(2, "B", "2") + item(1, "A", "1") + item(1, "X", "9")),
         "A@1 B@2", true},
        {"bad mark-ins read as none",
         eventList("3", item(1, "A", "-5") + item(2, "B", "abc") + "<Item ID=\"3\"><clipName>C</clipName></Item>"),
         "A B C", true},
        {"no count", eventList(nullptr, item(1, "A", "1")), "", true},
        {"items beyond the count, odd IDs",
         eventList("1", item(1, "A", "1") + item(2, "B", "2") +
                            "<Item ID=\"01\"><clipName>Z</clipName></Item><Item><clipName>Y</clipName></Item>"),
         "A@1", true},
    };
    for (const Case& k : cases) {
        StdoutCapture out;
        c.readXml(document(k.body));
        EXPECT_EQ(c.events(), k.events) << k.name;
        EXPECT_EQ(c.listActive(), k.active) << k.name;
        EXPECT_EQ(c.loadedEvent(), 0) << k.name;
    }

    // Four thousand million announced, two present: the load ends with them.
    std::atomic<bool> done{false};
    // 4000000000 still fits an unsigned 32-bit number, so it is a readable count. The load has to
    // stop when the items run out instead of stepping through every announced number.
    const std::string huge = eventList("4000000000", item(1, "A", "1") + item(2, "B", "2"));
    // The load runs on its own thread so that the test can notice one that does not end.
    std::thread fileOps([&] {
        c.readXml(document(huge));
        done = true;
    });
    if (!testsupport::waitUntil([&] { return done.load(); })) {
        std::fprintf(stderr, "the play list load did not end\n");
        // A thread that is still running can be neither joined nor destroyed, as destroying a
        // joinable std::thread terminates the program. The whole test program is therefore ended
        // here, after the message.
        std::_Exit(1);
    }
    fileOps.join();
    EXPECT_EQ(c.events(), "A@1 B@2");
}

// The clip list as the machine reports it, and the loaded clip found in it:
// the two update forms and the three verification paths.
TEST_F(ChannelLists, TheLoadedClipFollowsTheMachinesReports) {
    const std::vector<std::string> listed = {"F1/Clip_1", "F1/Clip_2"};
    // "before" sets up what the channel believes is loaded, and "report" is the name the machine
    // then gives. With nothing loaded, an unlisted name leaves the loaded name blank; with a clip
    // loaded, the unlisted name is taken over as it stands and the position drops to 0.
    struct Case {
        const char* name;
        std::function<void(ListSpy&)> before;
        const char* report;
        uint16_t position;
        const char* cueName;
    } const cases[] = {
        {"none loaded, found bare", [](ListSpy&) {}, "Clip_2", 2, "F1/Clip_2"},
        {"none loaded, not found", [](ListSpy&) {}, "Zed", 0, " "},
        {"loaded, as expected", [](ListSpy& s) { s.syncCurrentClip("Clip_2"); }, "Clip_2", 2, "F1/Clip_2"},
        {"loaded, the last load's name",
         [](ListSpy& s) {
             s.syncCurrentClip("Clip_2");
             // The load leaves F1/Clip_1 as the last requested name while Clip_2 still counts as
             // loaded. The report matches the request, so the position moves from 2 to 1.
             s.loadClip("F1/Clip_1");
         },
         "Clip_1", 1, "F1/Clip_1"},
        {"loaded, neither name", [](ListSpy& s) { s.syncCurrentClip("Clip_2"); }, "Other", 0, "Other"},
        {"ejected: nothing",
         [](ListSpy& s) {
             s.syncCurrentClip("Clip_2");
             // In this mode the report is not acted on: the position stays at 2 although Clip_1
             // was reported, and the loaded name reads as blank.
             s.setDeviceTransportMode(0x10);
         },
         "Clip_1", 2, " "},
    };
    for (const Case& k : cases) {
        // A new spy for each case keeps the loaded clip and the last requested name of one case
        // out of the next.
        ListSpy& c = spy();
        c.updateClipListFromMachine(listed);
        k.before(c);
        c.syncCurrentClip(k.report);
        EXPECT_EQ(c.getLoadedClipIndex(), k.position) << k.name;
        EXPECT_EQ(c.getClipCursor(), k.position) << k.name;
        std::string name;
        c.getLoadedClipName(name);
        EXPECT_EQ(name, k.cueName) << k.name;
    }

    ListSpy& c = spy();
    c.updateClipListFromMachine(listed);
    c.syncCurrentClip("Clip_2");
    c.notices();
    // The new list has a single clip and not the loaded one. This form of update then leaves
    // position 2 as it was and sends no notice.
    c.updateClipList({"F2/Other"});
    EXPECT_EQ(c.getLoadedClipIndex(), 2) << "the disk recorder's list keeps the positions";
    EXPECT_EQ(c.notices(), "");
    // Here the loaded clip is listed again, at 3, so the position follows it and one notice goes
    // out: cursor at the end, on the loaded clip.
    c.updateClipList({"X", "Y", "F1/Clip_2"});
    EXPECT_EQ(c.getLoadedClipIndex(), 3);
    EXPECT_EQ(c.notices(), "14:3/2");
    // The other form of update drops the position to 0 when the loaded clip is not listed. The
    // name is still remembered, which is how the next list finds it again as F9/Clip_2.
    c.updateClipListFromMachine({"F1/Clip_9"});
    EXPECT_EQ(c.getLoadedClipIndex(), 0) << "a protocol machine's list starts again";
    c.updateClipListFromMachine({"Q", "F9/Clip_2"});
    EXPECT_EQ(c.getLoadedClipIndex(), 2) << "found without the folder";

    // New record names; a machine listing every number still gets one.
    c.updateClipListFromMachine(listed);
    // The listed names carry the folder F1, yet Clip_1 and Clip_2 count as taken, so the folder
    // plays no part in the comparison and 3 is the first free number.
    EXPECT_EQ(c.makeUniqueClipName("Clip"), "Clip_3");
    std::vector<std::string> every;
    // 65535 is the largest 16-bit number, so the list takes up every number the search can try.
    // The search must end there rather than wrap round to 0 and go on for ever.
    for (int n = 1; n <= 65535; ++n) every.push_back("Clip_" + std::to_string(n));
    c.updateClipListFromMachine(every);
    EXPECT_EQ(c.makeUniqueClipName("Clip"), "Clip_65535");
}

// The cursor and the position codes of both lists.
TEST_F(ChannelLists, CursorsAndPositionCodes) {
    ListSpy& c = spy();
    c.selectNext();
    EXPECT_EQ(c.notices(), "21 14:3/0") << "an empty clip list";
    c.updateClipListFromMachine({"A", "B", "C"});
    // In "14:p/l", p is 1 at the start of the list, 2 in the middle and 3 at the end; l is 0 with
    // nothing loaded, 2 with the cursor on the loaded clip and 3 when the cursor has moved past
    // it. A cursor already at either end stays there and sends its position without a clip name.
    struct Step {
        void (CLogicalChannelControl::*op)();
        const char* notices;
        const char* queued;
    } const steps[] = {
        {&CLogicalChannelControl::selectNext, "8:'A' 14:1/0", ""},
        {&CLogicalChannelControl::selectPrevious, "14:1/0", ""},
        {&CLogicalChannelControl::selectNext, "8:'B' 14:2/0", ""},
        {&CLogicalChannelControl::loadSelected, "14:2/2", "6:B"},
        {&CLogicalChannelControl::loadSelected, "", "16"},
        {&CLogicalChannelControl::selectNext, "8:'C' 14:3/3", ""},
        {&CLogicalChannelControl::selectNext, "14:3/3", ""},
    };
    for (const Step& s : steps) {
        (c.*s.op)();
        EXPECT_EQ(c.notices(), s.notices);
        EXPECT_EQ(drain(), s.queued);
    }
    // Index 9 is beyond the three listed clips. The request is still queued, with an empty text.
    const CpiEventData load = panelEvent(123, {9, 0});
    c.handlePanelEvent(&load);
    EXPECT_EQ(drain(), "6:") << "a clip that is not there loads an empty name";
    EXPECT_EQ(c.notices(), "14:3/2");

    {
        StdoutCapture out;
        // Reading the play list makes it active, so the same selectNext now moves through events
        // instead of clips, beginning before event 1.
        c.readXml(document(eventList("2", item(1, "E1", "0") + item(2, "E2", "0"))));
    }
    c.notices();
    c.selectNext();
    c.selectNext();
    c.selectNext();
    // With two events there is no middle position: event 1 gives code 1 and event 2 gives code 3
    // at once. The third call does not move, so it sends a position but no name.
    EXPECT_EQ(c.notices(), "8:'E1' 14:1/0 8:'E2' 14:3/0 14:3/0") << "the last event stays";
    c.loadEvent(1, false);
    EXPECT_EQ(c.notices(), "14:1/2");
}

// A folder change queues set folder, and a refresh when the folder differs.
TEST_F(ChannelLists, FolderChanges) {
    ListSpy& c = spy();
    // This sets the folder the change is compared with: asking for F1 again queues one event,
    // while F2 also queues the refresh.
    c.updateCurrentFolder("F1");
    c.changeFolder("F1");
    EXPECT_EQ(drain(), "23:F1");
    c.changeFolder("F2");
    EXPECT_EQ(drain(), "23:F2 27:F2");
    // Without a device the change queues neither the folder nor the refresh, but two events of
    // another kind that carry no folder name.
    c.detachDevice();
    c.changeFolder("F3");
    EXPECT_EQ(drain(), "18 18");
}

// A machine's clip report on its thread while a selection task, holding its
// manager's lock, asks the same list: the report's notice waits for that
// lock, so it must not hold the list meanwhile.
TEST_F(ChannelLists, AClipReportBesideASelectionTask) {
    ListSpy& c = spy();
    // With Clip_2 known as loaded, the report below finds it in the new list and sends a list
    // position, which is the notice the hook waits in.
    c.syncCurrentClip("Clip_2");
    std::mutex manager;
    std::atomic<bool> inNotice{false};
    std::atomic<int> finished{0};
    std::thread::id reporter;
    std::mutex idMutex;
    c.beforeNotice = [&](int16_t action) {
        bool fromReport;
        {
            // The reporter's id is written on the report thread and read on whichever thread sends
            // a notice, so both sides take idMutex.
            std::lock_guard<std::mutex> lock(idMutex);
            fromReport = std::this_thread::get_id() == reporter;
        }
        // The selection thread's own notice has to pass straight through. That thread already
        // holds manager, and a std::mutex must not be locked twice by the same thread.
        if (!fromReport || action != CLogicalChannelControl::kNotifyListPosition) return;
        // The flag is raised before the lock below blocks, because the selection thread waits for
        // it while holding that very lock.
        inNotice = true;
        std::lock_guard<std::mutex> lock(manager);
    };
    std::atomic<bool> holding{false};
    std::thread selection([&] {
        std::lock_guard<std::mutex> lock(manager);
        holding = true;
        // The list is touched once the report is known to be inside its notice. If the report
        // still held the list's lock there, getClipCount would wait for the report and the report
        // for manager, and neither would finish.
        testsupport::waitUntil([&] { return inNotice.load(); });
        c.getClipCount();
        c.selectNext();
        ++finished;
    });
    std::thread report([&] {
        {
            std::lock_guard<std::mutex> lock(idMutex);
            reporter = std::this_thread::get_id();
        }
        // The report waits until manager is taken; otherwise its notice could get through the lock
        // before the selection thread held it, and the two would never overlap.
        testsupport::waitUntil([&] { return holding.load(); });
        c.updateClipListFromMachine({"Clip_1", "Clip_2", "Clip_3"});
        ++finished;
    });
    if (!testsupport::waitUntil([&] { return finished.load() == 2; })) {
        std::fprintf(stderr, "the clip report and the selection task deadlocked\n");
        // Deadlocked threads cannot be joined, so the program ends here instead of hanging.
        std::_Exit(1);
    }
    report.join();
    selection.join();
    // The hook refers to local variables of this test, while the spy lives on until TearDown, so
    // it is removed before they go out of scope.
    c.beforeNotice = nullptr;
    // This confirms that the report really reached the blocking notice, without which the test
    // would pass without any overlap.
    EXPECT_TRUE(inNotice.load());
    // The report puts the cursor on the loaded Clip_2 at 2, and the selection then moves it on to
    // 3.
    EXPECT_EQ(c.getClipCursor(), 3);
}

// A panel's load and the machine's clip report run on their own threads and
// share the name of the last load.
TEST_F(ChannelLists, APanelLoadBesideTheMachinesClipReport) {
    ListSpy& c = spy();
    c.updateClipListFromMachine({"F1/Clip_1", "F1/Clip_2"});
    c.syncCurrentClip("Clip_2");
    std::thread panel([&] {
        // How the two loops interleave is open, so nothing is asserted while they run. Both
        // alternate between the two listed clips, so the shared name keeps changing under the
        // other thread.
        for (int i = 0; i < 500; ++i) c.loadClip(i % 2 ? "F1/Clip_1" : "F1/Clip_2");
    });
    for (int i = 0; i < 500; ++i) c.syncCurrentClip(i % 2 ? "Clip_1" : "Clip_2");
    panel.join();
    // After the join one more report settles the state: whichever name was requested last, Clip_1
    // is listed at position 1.
    c.syncCurrentClip("Clip_1");
    EXPECT_EQ(c.getLoadedClipIndex(), 1);
}

}  // namespace
