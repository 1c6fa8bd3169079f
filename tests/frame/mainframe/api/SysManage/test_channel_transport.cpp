// A machine's channel in the application: transport requests pass its gate
// and end as events on its suite's queue, its parameter sets act on the
// transport, its machine's reports reach its parameters and notifications,
// and a panel's event bytes reach the channel and its machine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/ReferenceStatus.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/timecode/Timecode.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The map sits in a base class, listed before the channel class, because bases are built in the
// order they are declared. A plain member of the spy would not exist yet when the channel's
// constructor receives its address, and would be destroyed before the channel is.
struct OwnRegistry {
    ObjMap mMap;
};

// A channel of machine 33's identifier beside the tree's own, that keeps
// what it hands to the gang and the notifications it sends.
class SpyChannel : private OwnRegistry, public CLogicalChannelControl {
public:
    // The spy uses its own map, so its parameters are looked up apart from those of the tree's
    // channel, even though both carry the same machine number.
    SpyChannel(uint16_t machine, CLogicalSrcMachine* owner)
        : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID(), nullptr, &mMap, machine, owner) {}
    // Recorded here and not passed on to the base. A zero value1 is left out, so a cue to 0 reads
    // "16" while a cue to 0xFFFFFFFF reads "16@4294967295".
    void sendGangCommand(uint32_t kind, uint32_t value1, uint32_t, uint8_t) override {
        mGang += (mGang.empty() ? "" : " ") + std::to_string(kind) + (value1 ? "@" + std::to_string(value1) : "");
    }
    // Recorded first and then forwarded, so the report still takes its normal way to the owning
    // machine. The text is kept only when there is one, so mTexts can be shorter than the list of
    // actions.
    uint32_t notify(int16_t action, uint32_t value1, uint32_t value2, const std::string* text) override {
        mNotices += (mNotices.empty() ? "" : " ") + std::to_string(action);
        if (text) mTexts.push_back(*text);
        return CLogicalChannelControl::notify(action, value1, value2, text);
    }
    template <class P>
    P& param(uint16_t pid) {
        // P has to be the class registered under pid, since the cast gives null for any other.
        return *dynamic_cast<P*>(mMap.getAppParamObject(pid, getDID().getIDValue(), 0));
    }
    // Only kSetCmdRel takes the relative path. Other tokens, such as the toggle or 2, go to
    // setAbs, which is how the refused sets below are provoked. The result is checked in here, 0
    // being the answer to an accepted set.
    void set(uint16_t pid, uint32_t token, const std::function<void(CPISetData&)>& value, uint16_t expect = 0) {
        CPISetData data(pid, getDID().getIDValue(), token, true);
        value(data);
        EXPECT_EQ(token == kSetCmdRel ? setRel(&data) : setAbs(&data), expect) << pid;
    }

    std::string mGang;
    std::string mNotices;
    std::vector<std::string> mTexts;
};

class ChannelInTheFrame : public ::testing::Test {
protected:
    // The tree is built anew for each test, so configuration changes made in one test do not reach
    // the next. Multiple suites are switched on before the panel connects and before resources are
    // acquired.
    void SetUp() override {
        {
            StdoutCapture build;
            mRoot.reset(new CSysResourceMgr());
            mRoot->getSysDirectory()->setMultiSuites(true);
        }
        mCPID = localpanel::connectAsEIC(*mRoot);
        mRoot->addAllAcquisitionItems();
        // Surface 1A's control point holds machine 33: its events queue on
        // the first suite.
        StdoutCapture out;
        mRoot->releaseResource(2, m33.getIDValue());
        // These are fatal assertions because later steps dereference the panel manager and expect
        // the machine's events on queue 0.
        ASSERT_TRUE(mRoot->acquireResource(2, m33, CDeviceID(kDIDNoneValue)));
        ASSERT_NE(machine().getPanelManager(), nullptr);
    }
    // The tree goes here, while mDrive still exists. Channels made by a test are locals of its
    // body, so they are already gone and never outlive the machine they point to.
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    CLogicalSrcMachine& machine() { return *mRoot->getSrcMachinePool()->getMachine(33); }
    // This is the configuration the tree itself uses, so a change made through it also affects
    // spies that carry machine number 33.
    CSrcMachineConfig& config() {
        return *dynamic_cast<CSrcMachineConfig*>(mRoot->getSystemConfig()->getPeripheralSetup().getSrcMachine(33));
    }
    // The kinds waiting on the first suite's queue, oldest first; emptied.
    std::string drain() {
        std::string kinds;
        CMachineCtrlEventQueue& queue = *mRoot->getMachineCtrlEventQueue(0);
        while (!queue.isEmpty()) {
            kinds += (kinds.empty() ? "" : " ") + std::to_string(queue.front().kind);
            // The copy is taken before popFront, which ends the life of the front element.
            // Draining an empty queue leaves mLast as it was, so a test can still look at an
            // earlier event.
            mLast = queue.front();
            queue.popFront();
        }
        return kinds;
    }
    // A null device gives a channel with nothing attached. The caller keeps ownership of the
    // device and declares it before the channel, so that it is destroyed later. The drain removes
    // whatever building and attaching queued.
    std::unique_ptr<SpyChannel> spy(CSourceMachineBase* device) {
        std::unique_ptr<SpyChannel> channel(new SpyChannel(33, &machine()));
        if (device) channel->attachDevice(unownedDevice(device));
        drain();
        return channel;
    }

    const CDeviceID m33{kDIDMachine, 2, 33, 0};
    // A drive of its own: files another test left on the shared one change what the tree loads.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    // Filled in SetUp; the panel test stamps it on its events as the sending control point.
    int16_t mCPID = -1;
    MachineEvent mLast;
};

// Each operation in each state of the gate: the kinds queued for the suite,
// and what went to the gang.
TEST_F(ChannelInTheFrame, TheGateByState) {
    // The values index Op::golden, so the order here must match the five columns of the table, and
    // kPlain must stay last as the loop's upper bound.
    enum State { kLocked, kRecordEnabled, kNoDevice, kGanged, kPlain };
    // An empty golden means that neither the suite's queue nor the gang got anything. In the
    // record-enabled column, "6 3" for play means that event 6 goes ahead of the play event 3.
    // Without a device most operations queue 18 instead, while the two mark operations stay
    // silent.
    struct Op {
        const char* name;
        void (*run)(SpyChannel&);
        const char* golden[5];  // by state; "g..." is the gang's part
    } const ops[] = {
        {"play", [](SpyChannel& c) { c.play(false); }, {"", "6 3", "18", "g3", "3"}},
        {"play stopping record", [](SpyChannel& c) { c.play(true); }, {"6 7", "6 3", "18", "g3", "3"}},
        {"varPlay", [](SpyChannel& c) { c.varPlay(2.0f, false); }, {"", "6 4", "18", "g4", "4"}},
        {"varPlay stopping record", [](SpyChannel& c) { c.varPlay(2.0f, true); }, {"7 6", "6 4", "18", "g4", "4"}},
        {"shuttle stopping record", [](SpyChannel& c) { c.shuttle(2.0f, true); }, {"7 6", "6 5", "18", "g5", "5"}},
        {"rewind", [](SpyChannel& c) { c.rewind(); }, {"", "6 10", "18", "g10", "10"}},
        {"fastForward", [](SpyChannel& c) { c.fastForward(); }, {"", "6 9", "18", "g9", "9"}},
        {"jogForward", [](SpyChannel& c) { c.jogForward(); }, {"", "6 11", "18", "g11", "11"}},
        {"jogReverse", [](SpyChannel& c) { c.jogReverse(); }, {"", "6 12", "18", "g12", "12"}},
        {"markIn", [](SpyChannel& c) { c.markIn(); }, {"", "6", "", "g13", ""}},
        {"markOut", [](SpyChannel& c) { c.markOut(); }, {"", "6", "", "g14", ""}},
        {"stop", [](SpyChannel& c) { c.stop(); }, {"7", "7", "18", "g7", "7"}},
        {"loop", [](SpyChannel& c) { c.setLoopMode(true); }, {"26", "26", "18", "g26", "26"}},
        {"cue to the start", [](SpyChannel& c) { c.cue(0); }, {"16", "16", "18", "g16", "16"}},
        {"cue to the end", [](SpyChannel& c) { c.cue(0xFFFFFFFFu); }, {"16", "16", "18", "g16@4294967295", "16"}},
        {"cue to a time", [](SpyChannel& c) { c.cue(5000); }, {"16", "16", "18", "16", "16"}},
        {"cue to mark-in", [](SpyChannel& c) { c.cueToMarkIn(40); }, {"17", "17", "18", "g17", "17"}},
        {"out point", [](SpyChannel& c) { c.presetOutPoint(40); }, {"15", "15", "18", "15", "15"}},
    };
    for (const Op& op : ops) {
        for (int state = kLocked; state <= kPlain; ++state) {
            SCOPED_TRACE(std::string(op.name) + " in state " + std::to_string(state));
            // Every combination gets a new device and channel, so a lock, a record enable or a
            // gang setting cannot leak into the next one.
            CRecordingMachine device;
            std::unique_ptr<SpyChannel> channel = spy(state == kNoDevice ? nullptr : &device);
            // The locked state is the record-enabled state plus a device that reports recording.
            // Capability is set first, because a channel without it refuses record enable, as the
            // end of the next test shows.
            if (state == kLocked || state == kRecordEnabled) {
                channel->setRecordCapable(true);
                channel->changeRecordEnable(true);
            }
            if (state == kLocked) channel->setDeviceTransportMode(0x20);
            if (state == kGanged) {
                // Both the primary gang device and the enable parameter are set up here; the
                // enable goes through the normal parameter set, which must answer 0.
                channel->getCueData()->setPrimaryGangDevice(0xFFFF);
                channel->set(kPIDExtDevGangEnable, kSetCmdAbs, [](CPISetData& d) { d.setBool(true); });
            }
            // Reaching the state may itself queue events, so they are dropped here and the
            // comparison sees just the operation's own. mGang is not cleared, so setup that
            // reached the gang would fail the check below.
            drain();
            op.run(*channel);
            const std::string golden = op.golden[state];
            // A golden such as "g3" demands an empty queue and "3" at the gang. "16" for a ganged
            // cue to a time demands the reverse: the event on the suite's queue and nothing at the
            // gang.
            const bool gang = !golden.empty() && golden[0] == 'g';
            EXPECT_EQ(drain(), gang ? "" : golden);
            EXPECT_EQ(channel->mGang, gang ? golden.substr(1) : "");
        }
    }

    // What the events carry: the machine, the speed's bits, the time.
    CRecordingMachine device;
    std::unique_ptr<SpyChannel> channel = spy(&device);
    channel->varPlay(-2.5f, false);
    drain();
    EXPECT_EQ(mLast.machine, 33);
    EXPECT_FLOAT_EQ(mLast.speed(), -2.5f);
    channel->varPlay(80.0f, false);
    drain();
    EXPECT_FLOAT_EQ(mLast.speed(), 50.0f) << "clamped";
    channel->presetOutPoint(40);
    drain();
    // The event carries one more than the mark that was passed in: 40 goes in and 41 is queued.
    EXPECT_EQ(mLast.value1, 41u);
    channel->loadClipToTime("News", 300);
    EXPECT_EQ(drain(), "24");
    EXPECT_STREQ(mLast.text, "News");
    // Loading to a time also touches the cue data at once, before any machine has handled the
    // event.
    EXPECT_EQ(channel->getCueData()->getMarkInStatus(), 1);
    channel->queueNoDeviceEvent();
    drain();
    EXPECT_EQ(mLast.machine, 0) << "the no-device event names no machine";

    // The configuration's enable is part of the device being there.
    {
        StdoutCapture out;
        // The device stays attached; only the configuration is switched off, and play then answers
        // with 18 just as it does with no device at all.
        config().setExtDevEnable(false, 0);
    }
    channel->play(false);
    EXPECT_EQ(drain(), "18");
}

TEST_F(ChannelInTheFrame, RecordingAndParameterEffects) {
    CRecordingMachine device;
    std::unique_ptr<SpyChannel> channel = spy(&device);
    channel->setRecordCapable(true);

    // A timed record: eject, record data with the new name, the duration,
    // refresh; the duration went to the device at once.
    channel->set(kPIDRecordDuration, kSetCmdAbs, [](CPISetData& d) { d.setUInt32(750); });
    // The call reaches the device without passing through the queue. The log's machine number is 0
    // here, unlike the 33 seen when the device is attached through the tree.
    EXPECT_EQ(device.log(), std::vector<std::string>({"0 presetRecordDuration 750"}));
    channel->set(kPIDTimedRecordEnable, kSetCmdAbs, [](CPISetData& d) { d.setBool(true); });
    // The set itself answers 0 even though the value does not stick, so the parameter has to be
    // read back to see the refusal.
    EXPECT_FALSE(channel->param<CParamBool>(kPIDTimedRecordEnable).get()) << "not while record is off";
    channel->changeRecordEnable(true);
    channel->set(kPIDTimedRecordEnable, kSetCmdAbs, [](CPISetData& d) { d.setBool(true); });
    drain();
    channel->startRecord();
    // The events are collected whole because drain keeps only the last one, and here the text and
    // value of the middle ones matter.
    std::vector<MachineEvent> events;
    for (CMachineCtrlEventQueue& q = *mRoot->getMachineCtrlEventQueue(0); !q.isEmpty(); q.popFront())
        events.push_back(q.front());
    // Fatal, because the lines below index four elements.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, 8u);
    EXPECT_EQ(events[1].kind, 25u);
    EXPECT_STREQ(events[1].text, "Clip_1");
    EXPECT_EQ(events[2].kind, 20u);
    EXPECT_EQ(events[2].value1, 750u);
    EXPECT_EQ(events[3].kind, 28u);
    // A clip list that holds Clip_1 gives the next name.
    channel->updateClipListFromMachine({"Clip_1"});
    // A second start needs no stop in between: the first one merely queued events, and the device
    // has not reported recording.
    channel->startRecord();
    events.clear();
    for (CMachineCtrlEventQueue& q = *mRoot->getMachineCtrlEventQueue(0); !q.isEmpty(); q.popFront())
        events.push_back(q.front());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_STREQ(events[1].text, "Clip_2");
    channel->setDeviceTransportMode(0x20);
    channel->startRecord();
    EXPECT_EQ(drain(), "") << "not while recording";
    channel->setDeviceTransportMode(2);
    EXPECT_FALSE(channel->isTransportLocked());

    // The parameter sets, in order on one channel: result, kinds queued.
    using Value = std::function<void(CPISetData&)>;
    // These wrap a typed value as the setter that set() expects. The type has to suit the
    // parameter, for example a 16-bit mode or a float speed.
    const auto u16 = [](uint16_t v) { return Value([v](CPISetData& d) { d.setUInt16(v); }); };
    const auto f = [](float v) { return Value([v](CPISetData& d) { d.setFloat(v); }); };
    const auto b = [](bool v) { return Value([v](CPISetData& d) { d.setBool(v); }); };
    // The steps share one channel, so their order is part of the test. Shuttle mode is entered
    // before a shuttle speed of 3 queues event 4, and the speed of 2 set outside variable play
    // queues nothing until the later step of 0.5 in that mode. Refused sets answer 3 and queue
    // nothing.
    struct Step {
        const char* name;
        uint16_t pid;
        uint32_t token;
        Value value;
        uint16_t result;
        const char* kinds;
    } const steps[] = {
        {"mode by a detent", kPIDMachineControlMode, 2, u16(0x2000), 3, ""},
        {"to shuttle stops", kPIDMachineControlMode, kSetCmdAbs, u16(0x2000), 0, "7"},
        {"shuttle again does not", kPIDMachineControlMode, kSetCmdAbs, u16(0x2000), 0, ""},
        {"a shuttle speed plays it as variable play", kPIDShuttlePlaySpeed, kSetCmdAbs, f(3.0f), 0, "4"},
        {"speed by a toggle", kPIDShuttlePlaySpeed, kSetCmdToggle, f(3.0f), 3, ""},
        {"variable speed outside variable play", kPIDVariablePlaySpeed, kSetCmdAbs, f(2.0f), 0, ""},
        {"to variable play", kPIDMachineControlMode, kSetCmdAbs, u16(0x1000), 0, ""},
        {"a variable speed step re-plays", kPIDVariablePlaySpeed, kSetCmdRel, f(0.5f), 0, "4"},
        {"record on while stopped", kPIDRecordEnable, kSetCmdAbs, b(true), 0, ""},
        {"record off reloads the clip", kPIDRecordEnable, kSetCmdAbs, b(false), 0, "6"},
        {"record by a detent", kPIDRecordEnable, 2, b(true), 3, ""},
    };
    // The timed record above left record enabled. It is switched off and a clip name is stored, so
    // that the step that turns record off later has a clip to reload.
    channel->changeRecordEnable(false);
    channel->getCueData()->setLoadedClipName("Promo");
    drain();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        channel->set(s.pid, s.token, s.value, s.result);
        EXPECT_EQ(drain(), s.kinds);
    }
    // The last step was refused and queued nothing, so mLast still holds event 6 from the step
    // before it.
    EXPECT_STREQ(mLast.text, "Promo") << "the reload names the loaded clip";
    // The steps had set the speed to 2 and then moved it by 0.5, so 1 can only come from the
    // reload.
    EXPECT_FLOAT_EQ(channel->param<CParamFloat>(kPIDVariablePlaySpeed).get(), 1.0f) << "a load plays at 1 again";
    CMachineControlPanelManager& manager = *machine().getPanelManager();
    EXPECT_EQ(manager.getLastStatusPID(), kPIDRecordEnable);
    EXPECT_EQ(manager.getLastStatusMachine(), 33);

    // Without record capability record enable falls back to false.
    channel->setRecordCapable(false);
    // Unlike the timed record enable above, this refusal shows in the result as well as in the
    // value.
    channel->set(kPIDRecordEnable, kSetCmdAbs, b(true), 3);
    EXPECT_FALSE(channel->param<CParamBool>(kPIDRecordEnable).get());
}

// Connection reports by control kind: what is published, and only once.
TEST_F(ChannelInTheFrame, DeviceStatusReports) {
    struct Case {
        const char* name;
        int16_t configured;  // the configuration's kind; -1 no configuration
        uint32_t protocol;
        bool ejected;
        const char* first;   // after going off line, the next ready report
        uint32_t kind;
    } const cases[] = {
        {"kind 3", 3, 8, false, "13 16 15 27 14", 3},
        {"kind 3 over protocol 2", 3, 2, false, "13 16 15 14 14", 3},
        {"kind 1", 1, 8, false, "13 16 15 14", 1},
        {"kind 3 while ejected", 3, 8, true, "", 3},
        {"no kind", 0, 8, false, "", 0},
        {"no configuration", -1, 8, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The control kind comes from the machine's configuration, so it is written there before
        // the channel is built.
        CPISetData kind(kPIDMachineControl, config().getDID().getIDValue(), kSetCmdAbs, true);
        kind.setInt16(c.configured < 0 ? 0 : c.configured);
        config().setAbs(&kind);
        CRecordingMachine device;
        // Number 39 stands for a machine without configuration. The owner is still machine 33, and
        // the kind must come out as 0.
        SpyChannel channel(c.configured < 0 ? 39 : 33, &machine());
        channel.attachDevice(unownedDevice(&device));
        EXPECT_EQ(channel.getControlKind(), c.kind);
        // One known clip keeps the resync complete; the end of this test shows what an empty list
        // changes.
        channel.updateClipListFromMachine({"Clip_1"});
        // Done before mNotices is cleared, since an ejected report can publish a notice of its
        // own.
        if (c.ejected) channel.setDeviceTransportMode(0x10);
        channel.mNotices.clear();
        channel.updateDeviceStatus(3, c.protocol);
        EXPECT_EQ(channel.mNotices, "") << "nothing pending";
        // State 0 publishes 18 and arms the resync. State 3 is the ready report that carries it
        // out, which is why the ready report before this one was silent.
        channel.updateDeviceStatus(0, c.protocol);
        EXPECT_EQ(channel.mNotices, "18");
        EXPECT_TRUE(channel.isPendingResync());
        channel.mNotices.clear();
        channel.updateDeviceStatus(3, c.protocol);
        // Protocol 2 gives 14 in the place where protocol 8 gives 27, and kind 1 has neither of
        // the two.
        EXPECT_EQ(channel.mNotices, c.first);
        // A resync that could publish nothing stays pending, as with the ejected device, kind 0 or
        // no configuration.
        EXPECT_EQ(channel.isPendingResync(), std::string(c.first).empty());
        channel.mNotices.clear();
        channel.updateDeviceStatus(3, c.protocol);
        channel.updateDeviceStatus(9, c.protocol);
        EXPECT_EQ(channel.mNotices, "") << "once; an unknown state publishes nothing";
    }
    // The other connection states, and an empty clip list on resync.
    CRecordingMachine device;
    CPISetData kind(kPIDMachineControl, config().getDID().getIDValue(), kSetCmdAbs, true);
    kind.setInt16(3);
    config().setAbs(&kind);
    SpyChannel channel(33, &machine());
    channel.attachDevice(unownedDevice(&device));
    channel.updateDeviceStatus(1, 8);
    channel.updateDeviceStatus(2, 8);
    channel.updateDeviceStatus(3, 8);
    // States 1 and 2 give 19 and 20, and the rest is the resync for kind 3. The 21 before the
    // closing 14 appears because no clip list was delivered.
    EXPECT_EQ(channel.mNotices, "19 20 13 16 15 27 21 14");
    EXPECT_TRUE(channel.isPendingResync()) << "no clips clears the loaded state again";
    // The notices reach the logical machine through the tree: the clip
    // position last.
    EXPECT_EQ(machine().getLastNotice(), CLogicalChannelControl::kNotifyListPosition);
}

TEST_F(ChannelInTheFrame, PositionAndTransportReports) {
    // The rate is a global that the channel picks up while it is set up, so it must be set before
    // spy() is called.
    gReferenceRate = 60;
    CRecordingMachine device;
    CPISetData kind(kPIDMachineControl, config().getDID().getIDValue(), kSetCmdAbs, true);
    kind.setInt16(1);
    config().setAbs(&kind);
    std::unique_ptr<SpyChannel> channel = spy(&device);
    auto& type = channel->param<CParamInt16>(kPIDTimeCodeType);
    EXPECT_EQ(type.get(), 30) << "a 60-field frame";
    channel->updateDeviceStatus(3, 8);

    // 50001 fields are frame 25000; at the mark-in the status is 4.
    channel->getCueData()->setMarkInPoint(700);
    // The position for this comparison is asked from the device, not taken from the timecode
    // report: 700 equals the mark-in and gives 4, while 701 with the same report gives 2.
    device.mPosition = 700;
    channel->mTexts.clear();
    // Two fields make a frame and the odd one is dropped: 50001 / 2 = 25000. At 30 frames a second
    // that is 833 seconds and 10 frames, shown as 00:13:53:10.
    channel->updateTimecode(50001, 8);
    EXPECT_EQ(channel->param<CParamUInt32>(kPIDCurrTimeCode).get(), 25000u);
    EXPECT_EQ(channel->param<CParamUInt16>(kPIDLoadCueStatus).get(), 4);
    device.mPosition = 701;
    channel->updateTimecode(50001, 8);
    EXPECT_EQ(channel->param<CParamUInt16>(kPIDLoadCueStatus).get(), 2);
    // Two reports of the same time give two texts, so an unchanged position is still shown again.
    ASSERT_EQ(channel->mTexts.size(), 2u) << "control kind 1 shows the position";
    EXPECT_EQ(channel->mTexts[0], " 00:13:53:10");

    // The display text by timecode type.
    struct Text {
        int16_t type;
        const char* text;
    } const texts[] = {{30, " 00:13:53:10"}, {25, " 00:16:40:00"}, {286, " 00:13:54;04"}, {24, " 00:13:53:10"}};
    for (const Text& t : texts) {
        type.set(t.type);
        char buffer[16];
        EXPECT_STREQ(channel->formatTimecode(buffer, sizeof buffer), t.text) << t.type;
    }
    // The value's own text form.
    struct Tc {
        int32_t fields;
        uint8_t drop;
        const char* text;
    } const values[] = {{0, 0, " 00:00:00.00"},      {1, 0, " 00:00:00:00"},      {-1, 0, "-00:00:00:00"},
                        {3600, 1, " 00:01:00,02"},   {35964, 1, " 00:10:00,00"},  {215784, 1, " 01:00:00,00"},
                        {5178815, 1, " 23:59:59;29"}, {3599, 1, " 00:00:59;29"}};
    for (const Tc& v : values) {
        char buffer[16];
        EXPECT_STREQ(CTimecode(v.fields, 30, v.drop).format(buffer, sizeof buffer), v.text) << v.fields;
    }

    // Recording locks the transport; the next change unlocks; ejected
    // unloads the channel.
    channel->mNotices.clear();
    channel->setDeviceTransportMode(0x20);
    EXPECT_TRUE(channel->isTransportLocked());
    channel->setDeviceTransportMode(1);
    EXPECT_FALSE(channel->isTransportLocked());
    channel->setDeviceTransportMode(0x10);
    // Neither the recording report nor the one that unlocked it published a notice; the 22 belongs
    // to the ejection.
    EXPECT_EQ(channel->mNotices, "22");
    // Clip names, once the machine has a clip again: leading blanks go and
    // the name is shown; blanks alone unload.
    channel->setDeviceTransportMode(2);
    channel->updateCurrentClip("  Clip_9");
    std::string name;
    channel->getLoadedClipName(name);
    EXPECT_EQ(name, "Clip_9");
    channel->updateCurrentClip("   ");
    // The list has grown since the ejection: 22 from that, 8 for the name shown, and 22 again for
    // the blank name.
    EXPECT_EQ(channel->mNotices, "22 8 22");
    channel->updateCurrentFolder("Day");
    EXPECT_EQ(channel->getCueData()->getCurrentFolder(), "Day");
    EXPECT_EQ(machine().getPanelManager()->getLastStatusPID(), kPIDCurrentFolder);

    // A 50-field frame gives 25 frames a second.
    gReferenceRate = 50;
    SpyChannel fifty(33, &machine());
    fifty.attachDevice(unownedDevice(&device));
    // The rate goes back to 60 before the parameter is read, so the 25 shows that the channel
    // fixed its type during setup. It also leaves the global as the rest of the test had it.
    gReferenceRate = 60;
    EXPECT_EQ(fifty.param<CParamInt16>(kPIDTimeCodeType).get(), 25);
}

// A panel's event bytes through the suite's hub reach machine 33's channel,
// and the machine plays when the field comes.
TEST_F(ChannelInTheFrame, APanelEventPlaysTheMachineInTheNextField) {
    CRecordingMachine physical;
    // The device is attached by a message delivered to the tree's root, so this test runs the
    // tree's own channel and not a spy.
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
    // Cleared so that the waits below can count entries from zero.
    physical.clearLog();
    // From here on the task empties the queue, so this test watches the device's log instead of
    // calling drain.
    ASSERT_TRUE(mRoot->getMachineCtrlEventTask()->startAndWait());
    CLogicalChannelControl& channel = *machine().getChannel();

    // The event is written to bytes and read back, so what is applied comes from the stream. The
    // control point is set on the received copy afterwards. A failed ASSERT in here leaves the
    // lambda only, not the test.
    const auto send = [&](uint16_t id, std::vector<uint8_t> data) {
        CpiEventData event(id, m33);
        if (!data.empty()) event.setData(data.data(), data.size());
        uint8_t stream[64];
        const uint32_t length = event.streamOut(stream, sizeof stream);
        CpiEventData received;
        ASSERT_EQ(received.streamIn(stream, length), length);
        received.mControlPoint = uint16_t(mCPID);
        StdoutCapture out;
        EXPECT_TRUE(received.applyTo(mRoot->getSuiteComm(0))) << out.text();
    };
    send(2, {});
    mRoot->signalMachineControl();
    // The task does its work outside this thread after the signal, so the log is polled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return physical.log().size() == 1; }));
    EXPECT_EQ(physical.log(), std::vector<std::string>({"33 play"}));

    // The list index is read low byte first: event 2 of the list.
    {
        StdoutCapture xml;
        CNVXmlDoc::instance().newDocument("Machine");
        const std::string list =
            "<List Name=\"ExtDeviceEventList\" Count=\"2\"><Item ID=\"1\"><clipName>One</clipName></Item>"
            "<Item ID=\"2\"><clipName>Two</clipName></Item></List>";
        // The list is parsed in as a child of the document's root, and the channel then loads its
        // event list from there.
        CNVXmlDoc::instance().getRoot().node().append_buffer(list.data(), list.size());
        channel.readXml(CNVXmlDoc::instance().getRoot());
    }
    // The bytes 02 00 make index 2, the item named Two. Read high byte first they would make 512,
    // which the list does not have.
    send(71, {0x02, 0x00});
    // Sent before the signal, so that an event wrongly queued by it would be handled along with
    // the load.
    send(123, {0x05});
    mRoot->signalMachineControl();
    EXPECT_TRUE(testsupport::waitUntil([&] { return physical.log().size() == 2; }));
    EXPECT_EQ(physical.log().back(), "33 loadClip Two") << "one byte is no index";
    // Handed straight to the channel, whose false result is the sign that it has no handling for
    // this event.
    CpiEventData unknown(9, m33);
    EXPECT_FALSE(channel.handlePanelEvent(&unknown));
}

}  // namespace
