// The machine places of a panel manager: selections served in order by the
// manager's "DeviceSelection" task, the device-filtered displays and status
// texts, the panel events that become the manager's commands, the E-MEM
// sublevel a mapper carries, and the lock order between a selection and a
// panel event whose command reports back.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "machinecontrol/Cue.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Written from the selection task and read by the test.
class SharedLog {
public:
    // The string is taken by value and moved in, so the lock covers just the append and not the
    // building of the text.
    void add(std::string s) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.push_back(std::move(s));
    }
    // Swaps the entries out under the lock, which leaves the log empty: a later take returns just
    // what was added since this one.
    Log take() {
        std::lock_guard<std::mutex> lock(mMutex);
        Log out;
        out.swap(mLog);
        return out;
    }

private:
    std::mutex mMutex;
    Log mLog;
};

// A base instead of a member, because bases are built in the order they are listed: the map must
// exist before CLogicalChannelControl receives its address, and it is destroyed after it.
struct OwnRegistry {
    ObjMap mMap;
};

// A channel that records what it is asked; the test decides what its
// machine reports when a surface takes it and when it stops.
class RecordingChannel : private OwnRegistry, public CLogicalChannelControl {
public:
    // The machine number goes both into the device ID and to the base class as its own argument.
    // The log is borrowed and has to outlive the channel.
    RecordingChannel(uint16_t machine, CLogicalSrcMachine* owner, SharedLog* log)
        : CLogicalChannelControl(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID(), nullptr, &mMap, machine, owner),
          mLog(log) {}
    // Logs before the hook runs, so the entry is there even if the hook goes on into the manager
    // and its locks.
    void stop() override {
        mLog->add("stop");
        if (mOnStop) mOnStop();
    }
    // Recorded as "taken" because the manager's selectDevice() leads here when a surface takes the
    // machine. The hook runs inside that call, on the selecting thread.
    bool refreshMachineState() override {
        mLog->add("taken");
        if (mOnTaken) mOnTaken();
        return true;
    }
    void play(bool start) override { mLog->add(std::string("play ") + (start ? "1" : "0")); }
    // The speed is cut to a whole number and the second argument is dropped: 2.0 gives "varPlay
    // 2", while 0.5 would give "varPlay 0".
    void varPlay(float speed, bool) override { mLog->add("varPlay " + std::to_string(int(speed))); }
    void rewind() override { mLog->add("rewind"); }
    void fastForward() override { mLog->add("fastForward"); }
    void jogForward() override { mLog->add("jogForward"); }
    void jogReverse() override { mLog->add("jogReverse"); }
    void markIn() override { mLog->add("markIn"); }
    void loadSelected() override { mLog->add("loadSelected"); }
    void selectNext() override { mLog->add("next"); }
    void selectPrevious() override { mLog->add("previous"); }
    // Printed as an unsigned number, so a time of all one bits reads as 4294967295 and not as -1.
    void cue(uint32_t time) override { mLog->add("cue " + std::to_string(time)); }
    void loadClip(const std::string& name) override { mLog->add("loadClip " + name); }
    void loadClipToTime(const std::string& name, uint32_t time) override {
        mLog->add("loadClipToTime " + name + " " + std::to_string(time));
    }
    void setLoopMode(bool on) override { mLog->add(std::string("loop ") + (on ? "1" : "0")); }
    // A fixed answer that the tests look for again in the mapper's result and in the sublevel's
    // timecode.
    uint32_t getCurrentTimecode() override { return 1234; }
    void getLoadedClipName(std::string& out) override { out = "loaded"; }

    SharedLog* mLog;
    // Both hooks start empty and are skipped while empty, so a test sets just the one it needs.
    std::function<void()> mOnStop;
    std::function<void()> mOnTaken;
};

// A source machine that is complete without a manager: it has its own recording channel, an open
// recording device behind it and a known timecode mode.
class RecordingLogicalMachine : public CLogicalSrcMachine {
public:
    // The channel is made in the body, once the base exists, because it receives this machine as
    // its owner. The device is opened before it becomes the physical one, and mode 4 is what
    // getMachineTimecodeMode() later answers.
    RecordingLogicalMachine(uint16_t n, SharedLog* log) : CLogicalSrcMachine(CDeviceID(kDIDMachine, 2, n, 0), CFrameID()) {
        mChannel.reset(new RecordingChannel(n, this, log));
        mDevice.open();
        replacePhysical(&mDevice, false);
        mActiveChannel.store(mChannel.get());
        timecodeModeChanged(4);
    }
    // The static cast holds because the constructor above puts a RecordingChannel into mChannel.
    // It would stop holding if a test replaced that channel with another type.
    RecordingChannel& channel() { return *static_cast<RecordingChannel*>(mChannel.get()); }
    CRecordingMachine mDevice;
};

// The manager's handlers as the selection task and the mappers call them.
class RecordingManager : public CMachineControlPanelManager {
public:
    RecordingManager() : CMachineControlPanelManager(CDeviceID(kDIDMachineControl, 0, 1), CFrameID(), nullptr) {}
    // Logs before the base decides, so a selection that finds no machine is recorded too, such as
    // "select 40 6". The device comes first, then the mapper.
    bool selectDevice(uint16_t id, uint16_t mapper) override {
        mLog.add("select " + std::to_string(id) + " " + std::to_string(mapper));
        return CMachineControlPanelManager::selectDevice(id, mapper);
    }
    bool deselectDevice(uint16_t mapper) override {
        mLog.add("release " + std::to_string(mapper));
        return CMachineControlPanelManager::deselectDevice(mapper);
    }
    // The order is event, device, mapper: event 3 on mapper 5 while it holds machine 5 reads
    // "event 3 5 5".
    bool mapperEvent(uint16_t eventId, uint16_t id, uint16_t mapper) override {
        mLog.add("event " + std::to_string(eventId) + " " + std::to_string(id) + " " + std::to_string(mapper));
        return CMachineControlPanelManager::mapperEvent(eventId, id, mapper);
    }
    SharedLog mLog;
};

// Its log has no mutex, so it suits tests that drive the mapper from their own thread, as those
// using it here do.
class FakeSublevel : public CMapperSublevel {
public:
    void setMachine(CMachineControlMapper* mapper) override { mLog.push_back(mapper ? "machine" : "none"); }
    void setCurrentSourceMachine(uint16_t device) override { mLog.push_back("source " + std::to_string(device)); }
    void setCurrentFolder(const std::string& folder) override { mLog.push_back("folder " + folder); }
    Log mLog;
};

// An absolute set of the current device, addressed to the mapper's own ID as the panel would send
// it. Device 0 asks for a release.
CPISetData deviceSet(const CMachineControlMapper& m, uint16_t device) {
    CPISetData set(kPIDMachineControlPanelCurrentDevice, m.getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt16(device);
    return set;
}

// The pid has to be registered for this mapper with exactly the parameter type P. A failed lookup
// or cast gives a null pointer, which is dereferenced here without a check.
template <class P>
P& param(CMachineControlMapper& m, uint16_t pid) {
    return *dynamic_cast<P*>(m.getObjMap().getAppParamObject(pid, m.getDID().getIDValue(), 0));
}

uint16_t u16(CMachineControlMapper& m, uint16_t pid) { return param<CParamUInt16>(m, pid).get(); }
bool flag(CMachineControlMapper& m, uint16_t pid) { return param<CParamBool>(m, pid).get(); }

// The member order matters: the log comes first because both machines keep its address, and the
// manager comes last so that it is destroyed while the machines in its table still exist.
class Mappers : public ::testing::Test {
protected:
    // Machines 3 and 5 are entered in the manager's table; a request for another number, such as
    // 40, finds none.
    Mappers() : m3(3, &mChannelLog), m5(5, &mChannelLog) {
        mManager.setLogicalSrcAcquired(3, &m3);
        mManager.setLogicalSrcAcquired(5, &m5);
    }
    // Stops the task before the members go, since a running task could still call into the manager
    // and the logs. Tests that never start it, or have stopped it themselves, pass through here as
    // well.
    ~Mappers() override { mManager.stopDeviceSelection(); }
    CMachineControlMapper& mapper(uint16_t n) { return *mManager.getMapper(n); }
    CDeviceSelectionTask& task() { return mManager.getDeviceSelectionTask(); }
    // Goes through the mapper's setAbs(), which queues the selection. The returned 0 therefore
    // says nothing about whether the machine was taken; that shows after serve().
    uint16_t set(uint16_t n, uint16_t device) {
        CPISetData s = deviceSet(mapper(n), device);
        return mapper(n).setAbs(&s);
    }
    // Everything queued so far served by the running task.
    void serve() {
        // Started on the first call only; a later serve() in the same test goes on with the
        // running task.
        if (!task().isRunning()) mManager.startDeviceSelection();
        // Read before the marker is queued. With an already empty queue isEmpty() alone would be
        // true at once, so the higher count is what shows that the task has worked since.
        const uint32_t target = task().getServedCount();
        // A marker request proves the queue was passed up to here.
        task().queueRequest({9, 0, 0});
        // Queueing does not wake the task by itself here; the signal is a separate call.
        task().signalRequest();
        // A failed ASSERT in a helper leaves just the helper, so the test body runs on after a
        // timeout and may report further failures.
        ASSERT_TRUE(testsupport::waitUntil([&] { return task().getServedCount() > target && task().isEmpty(); }));
    }

    SharedLog mChannelLog;
    RecordingLogicalMachine m3;
    RecordingLogicalMachine m5;
    RecordingManager mManager;
};

// ---- selection ----

TEST_F(Mappers, SelectionsAreServedInArrivalOrderByTheTask) {
    // Both names end in 1, the last part of the manager's ID, and this holds even when the mutex
    // is reached through mapper 4.
    EXPECT_STREQ(task().getQueueMutexName(), "DeviceSelectionQMutex1");
    EXPECT_STREQ(mapper(4).getSelectionMutex().getName(), "MCCurrentDevSelectionMutex1");
    // Queued before the task runs: the sets answer 0 and change nothing.
    EXPECT_EQ(set(1, 3), 0);
    // The device number changes when the task serves the request and not in the set, so the mapper
    // still holds nothing.
    EXPECT_EQ(mapper(1).getCurrentDevice(), 0);
    EXPECT_EQ(set(7, 5), 0);
    // Placed between good requests to show that an entry whose first field the task does not know
    // is dropped without holding up those behind it.
    task().queueRequest({7, 3, 2});
    task().signalRequest();
    EXPECT_EQ(set(2, 3), 0);
    // Device 0 arrives at the manager as "release 1" and not as a selection of device 0.
    EXPECT_EQ(set(1, 0), 0);
    EXPECT_EQ(set(4, 3), 0);
    // A second request for the same mapper does not replace the first in the queue: both are
    // served, machine 3 and then machine 5, and the later one stays.
    EXPECT_EQ(set(4, 5), 0);
    EXPECT_EQ(set(6, 40), 0) << "no machine 40: queued all the same";
    // The handlers have not been called at all yet, because the task is not running.
    EXPECT_EQ(mManager.mLog.take(), Log());
    serve();
    EXPECT_EQ(mManager.mLog.take(),
              Log({"select 3 1", "select 5 7", "select 3 2", "release 1", "select 3 4", "select 5 4", "select 40 6"}))
        << "{7, 3, 2} and the marker removed unserved";
    // The state after the whole queue: mapper 1 took 3 and released it, mapper 4 ended on 5, and
    // mapper 6 holds nothing as there is no machine 40. Mappers 4 and 7 both hold machine 5, so
    // holding is not exclusive.
    const struct {
        uint16_t mapper;
        uint16_t device;
    } held[] = {{1, 0}, {2, 3}, {3, 0}, {4, 5}, {5, 0}, {6, 0}, {7, 5}};
    for (const auto& h : held) {
        EXPECT_EQ(mapper(h.mapper).getCurrentDevice(), h.device) << h.mapper;
        // The machine pointer has to agree with the device number: the machine's address for 3 and
        // 5, null for 0.
        EXPECT_EQ(mapper(h.mapper).getCurrentMachine(), h.device == 3 ? &m3 : h.device == 5 ? &m5 : nullptr);
    }
    // Of the requests above, the one for machine 40 is the one that found no machine.
    EXPECT_TRUE(mManager.isNotAcquiredShown());

    // A wake with nothing queued serves nothing.
    task().signalRequest();
    serve();
    EXPECT_EQ(mManager.mLog.take(), Log());

    // The task ends on its stop and is joined within the handshake.
    EXPECT_TRUE(mManager.stopDeviceSelection());
    // The fixture's destructor will stop the task once more, so a second stop has to be harmless.
    EXPECT_FALSE(task().isRunning());
}

// A selected machine shows at once: "NO MEDIA" over its copied state,
// before it reports anything itself.
TEST_F(Mappers, ASelectionTakesTheMachineAndShowsItsState) {
    FakeSublevel sublevel;
    CFrameMsg attach;
    attach.mOpType = kIOCOpTypeOpActionCustom;
    attach.mCustomAction = CMachineControlMapper::kActionAttachSublevel;
    // Stored as a pointer to the interface, the type the fixture further down passes too. The data
    // type set beside it tells the mapper how to read it.
    attach.mCustomData = static_cast<CMapperSublevel*>(&sublevel);
    attach.mCustomDataType = CMachineControlMapper::kDataTypeObjectPointer;
    EXPECT_EQ(mapper(7).processMsg(attach), kIOCSuccess);
    // Attaching reports the present state at once. The two blanks in "folder  " are the separator
    // and the folder name itself, which is a single blank when none is set.
    EXPECT_EQ(sublevel.mLog, Log({"machine", "source 0", "folder  "}));
    sublevel.mLog.clear();

    // Set on the channel before any mapper holds it, so the values seen on the mapper afterwards
    // can only have been copied by the selection.
    m3.channel().setDeviceTransportMode(2);
    m3.channel().setLoopFlag(true);
    // Calls the manager directly instead of queueing, so the result is in place on return and no
    // task is needed.
    mManager.selectDevice(3, 7);
    EXPECT_EQ(mChannelLog.take(), Log({"taken"}));
    EXPECT_EQ(mapper(7).getClipNameDisplay(), "NO MEDIA");
    EXPECT_EQ(u16(mapper(7), kPIDDeviceTransportMode), 2);
    EXPECT_TRUE(flag(mapper(7), kPIDExtDevLoop));
    // A change of machine sends the source and the folder again but no second "machine", which
    // belongs to attaching.
    EXPECT_EQ(sublevel.mLog, Log({"source 3", "folder  "}));
    sublevel.mLog.clear();

    // Detached by any other data type: the old sublevel's machine is 0.
    attach.mCustomDataType = 0;
    // The message still carries the old sublevel's pointer; the changed data type alone turns it
    // into a detach.
    EXPECT_EQ(mapper(7).processMsg(attach), kIOCSuccess);
    EXPECT_EQ(sublevel.mLog, Log({"source 0"}));
    EXPECT_EQ(mapper(7).getSublevel(), nullptr);
}

// ---- the cue's machine sublevel ----

// The cue's reach outside, answered without a tree.
class QuietCueLinks : public CCueLinks {
public:
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
    int surfaceMapID(int16_t) override { return 2; }
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
};

// Adds a real cue whose machine sublevel can be attached to mapper 7. The links come before the
// cue that uses them, and the cue before the reference into it.
class CueMachineSublevel : public Mappers {
protected:
    // Link is on while cue register 12 is learned and is put off again afterwards, so a link that
    // later turns on proves that register 12 was recalled.
    CueMachineSublevel() : mCue(CDeviceID(kDIDCue, 0, 0, 0), CFrameID(), &mLinks), mSub(mCue.sublevel()) {
        // Cue register 12 holds link on.
        panelSet(mCue, kPIDCueLinkEnable, true);
        mCue.learnCue(12);
        panelSet(mCue, kPIDCueLinkEnable, false);
    }
    // Sends the set to whatever object the owner's map has for this pid, under the cue's ID. A
    // text wins over the number; two pids carry a signed 16-bit value and the rest a bool.
    template <class Owner>
    uint16_t panelSet(Owner& owner, uint16_t pid, int value, const char* text = nullptr) {
        CPISetData set(pid, mCue.getDID().getIDValue(), kSetCmdAbs, true);
        if (text) {
            set.setString(text);
        } else if (pid == kPIDExtDevShuttleRate || pid == kPIDCurrentEMemCueRegNum) {
            set.setInt16(int16_t(value));
        } else {
            set.setBool(value != 0);
        }
        CAppObj* target = owner.getObjMap().find(pid, mCue.getDID().getIDValue(), 0);
        EXPECT_NE(target, nullptr) << pid;
        // Without a target the failure is already recorded and 0 is returned, which is also what
        // an accepted set answers.
        return target ? target->setAbs(&set) : 0;
    }
    uint32_t attach(CMapperSublevel* sublevel) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = CMachineControlMapper::kActionAttachSublevel;
        msg.mCustomData = sublevel;
        msg.mCustomDataType = CMachineControlMapper::kDataTypeObjectPointer;
        return mapper(7).processMsg(msg);
    }
    // Register 6: cue register 12 with it, and a clip at normal play.
    void learnSix() {
        mSub.getCueRegNum().apply(12);
        mSub.getCueRegEnable().apply(true);
        mSub.clipName().setValue("clipA");
        mSub.shuttleRate().apply(100);
        // Stores the current settings in register 6. The two resets that follow clear the live
        // values, so what a recall shows later comes from the register.
        mSub.learnRegister(CEMemLearnRequest::learn(CEMemReg(6, 0), false));
        mSub.resetParams();
        mSub.setCurrentRegister(0);
    }

    QuietCueLinks mLinks;
    CCue mCue;
    CCurrentMachineEMemSubLevel& mSub;
};

TEST_F(CueMachineSublevel, WithoutAMapperOnlyTheCueRegisterIsRecalled) {
    EXPECT_STREQ(mSub.getName(), "CCurrentMachineEMemSubLevel");
    // This 12 is the sublevel's type; it has nothing to do with cue register 12, which the fixture
    // learned.
    EXPECT_EQ(mSub.getSublevelType(), 12);
    EXPECT_EQ(mSub.getMachineNumber(), 0);
    std::string label;
    mSub.getLabel(label);
    EXPECT_EQ(label, "Cue");
    EXPECT_EQ(mSub.getCurrentRegister(), 1023);

    // Refused with 3, and the folder stays a blank; with a mapper attached the same set answers 0.
    EXPECT_EQ(panelSet(mCue, kPIDCurrentFolder, 0, "Day"), 3);
    EXPECT_EQ(mSub.getCurrentFolder(), " ");
    // Load needs a machine to name its clip, so without one it falls back to off.
    panelSet(mCue, kPIDExtDevLoad, true);
    EXPECT_FALSE(mSub.load().get());
    learnSix();
    ASSERT_FALSE(mCue.getLink());
    mSub.recallRegister(CEMemReg(6, 0));
    EXPECT_TRUE(mCue.getLink()) << "cue register 12 recalled";
    // The register shown is the cue register that was recalled with it, 12, and not the recalled
    // register 6.
    EXPECT_EQ(mSub.getCurrentRegister(), 12);
    EXPECT_FALSE(mSub.getCueRegEnable().get()) << "then all reset";
    EXPECT_EQ(mSub.clipName().get(), " ");
    EXPECT_EQ(mChannelLog.take(), Log());
}

TEST_F(CueMachineSublevel, TheMapperThatAttachedLastIsTheMachine) {
    ASSERT_EQ(attach(&mSub), kIOCSuccess);
    EXPECT_EQ(mSub.getMapper(), &mapper(7));
    // The mapper passes its new machine straight on to the attached sublevel, with no attach
    // message needed.
    mapper(7).acquireMachine(3, &m3);
    EXPECT_EQ(mSub.currentSourceMachine().get(), 3);
    mChannelLog.take();

    // Enabling the cue register clears Play, its rate and Stop.
    panelSet(mCue, kPIDExtDevPlay, true);
    // Play was pressed with a rate of 0, which sets the normal rate of 100.
    EXPECT_EQ(mSub.shuttleRate().get(), 100);
    panelSet(mCue, kPIDCueRegEMemEnable, true);
    EXPECT_FALSE(mSub.playing().get());
    EXPECT_EQ(mSub.shuttleRate().get(), 0);
    panelSet(mCue, kPIDExtDevStop, true);
    // Setting the enable to true a second time clears Stop; it does not have to be set to off in
    // between.
    panelSet(mCue, kPIDCueRegEMemEnable, true);
    EXPECT_FALSE(mSub.stopped().get());

    // The machine's clip through the mapper; a recall works on machine 3.
    panelSet(mCue, kPIDExtDevLoad, true);
    EXPECT_EQ(mSub.clipName().get(), "loaded");
    learnSix();
    mSub.recallRegister(CEMemReg(6, 0));
    // The clip is loaded before it is played, and rate 100 is sent as plain play instead of
    // varPlay.
    EXPECT_EQ(mChannelLog.take(), Log({"loadClip clipA", "play 1"}));
    EXPECT_EQ(mSub.getCurrentRegister(), 12);
    EXPECT_TRUE(mCue.getLink());
    EXPECT_EQ(panelSet(mCue, kPIDCurrentFolder, 0, "Day"), 0) << "the mapper's folder set";

    // A cue taken in VITC while machine 3 now runs in Tape Time: the
    // warning names machine 0, and the cue goes out all the same.
    panelSet(mCue, kPIDExtDevCue, true);
    EXPECT_EQ(mSub.timecode().get(), 1234u);
    // Forces the stored mode to 2 although the machine runs in mode 4, which makes the mismatch.
    // Register 9 also takes over clipA and rate 100, still current from the recall of register 6.
    mSub.cueTimecodeMode().apply(2);
    mSub.learnRegister(CEMemLearnRequest::learn(CEMemReg(9, 0), false));
    {
        testsupport::StdoutCapture out;
        mSub.recallRegister(CEMemReg(9, 0));
        EXPECT_NE(out.text().find("Warning: Src Machine 0 E-Mem Cue Timecode Mode Mismatch (VITC)"), std::string::npos)
            << out.text();
    }
    // A clip together with a cue point goes out as one command, loadClipToTime, in place of a load
    // followed by a cue.
    EXPECT_EQ(mChannelLog.take(), Log({"loadClipToTime clipA 1234", "play 1"}));

    // The mapper lets go: the machine number is 0, the mapper stays the
    // machine; another attach takes over.
    FakeSublevel other;
    // Mapper 7 now serves another sublevel and tells the old one that its source is 0, yet the old
    // one keeps its pointer to the mapper. Its recalls still go there, so the mapper has to
    // outlive it.
    attach(&other);
    EXPECT_EQ(mSub.currentSourceMachine().get(), 0);
    EXPECT_EQ(mSub.getMapper(), &mapper(7));
    mapper(7).releaseMachine();
    mSub.recallRegister(CEMemReg(6, 0));
    EXPECT_EQ(mChannelLog.take(), Log()) << "the mapper holds no machine";
}

// ---- displays ----

TEST_F(Mappers, UpdatesShowOnlyTheHeldDevice) {
    mapper(1).acquireMachine(3, &m3);
    const struct {
        // The matching pair has to stay last: mapper 1 keeps what it has shown, and the cases
        // before it expect zeros.
        uint16_t mapper;
        uint16_t device;
        bool shown;
    } cases[] = {{2, 3, false}, {1, 5, false}, {1, 0, false}, {1, 3, true}};
    // Raised each round so a left-over value cannot pass for a new one. In the fourth case it is
    // 4: the positions are 4 and 5, and the mark-out point is 1004.
    uint16_t value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mapper) + "/" + std::to_string(c.device));
        CMachineControlMapper& m = mapper(c.mapper);
        const std::string before = m.getClipNameDisplay();
        ++value;
        m.updateMarkInStatus(c.device, 1);
        m.updateClipPositions(c.device, value, uint16_t(value + 1));
        m.updateMarkOutPoint(c.device, 1000u + value);
        m.updateRecordCapable(c.device, true);
        m.updateClipName(c.device, "clip" + std::to_string(value));
        // Called after the clip name update, so its text is the one left standing when the device
        // matches.
        m.showOtherUser(c.device);
        EXPECT_EQ(u16(m, kPIDMarkInStatus), c.shown ? 1 : 0);
        EXPECT_EQ(u16(m, kPIDDisplayedClipPosition), c.shown ? value : 0);
        EXPECT_EQ(u16(m, kPIDLoadedClipPosition), c.shown ? value + 1 : 0);
        EXPECT_EQ(param<CParamUInt32>(m, kPIDMarkOutPoint).get(), c.shown ? 1000u + value : 0u);
        EXPECT_EQ(flag(m, kPIDRecordCapable), c.shown);
        EXPECT_EQ(m.getClipNameDisplay(), c.shown ? "*OTHER USER*" : before);
    }
    // The range step holds: a position above 30 is 30.
    mapper(1).updateClipPositions(3, 99, 31);
    EXPECT_EQ(u16(mapper(1), kPIDDisplayedClipPosition), 30);
}

TEST_F(Mappers, StatusTextsClearWhatTheirRuleSays) {
    using Show = void (CMachineControlMapper::*)(uint16_t);
    // The two columns say what a text clears: numbers stands for the transport mode and clip
    // position, flags for the off-air advance and auto start states.
    const struct {
        Show show;
        const char* text;
        bool numbers;
        bool flags;
    } cases[] = {
        {&CMachineControlMapper::showNoResponse, "* NO RESP  *", true, false},
        {&CMachineControlMapper::showOffLine, "* OFF LINE *", true, true},
        {&CMachineControlMapper::showOtherUser, "*OTHER USER*", false, false},
        {&CMachineControlMapper::showBadList, "* BAD LIST *", true, true},
        {&CMachineControlMapper::showNoMedia, "* NO MEDIA *", true, true},
    };
    CMachineControlMapper& m = mapper(2);
    m.acquireMachine(5, &m5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uint16_t mode = 2;
        const bool on = true;
        // Everything is filled again in each round because the case before may have cleared it.
        // Fields 3 and 1 take a 16-bit number, 6 and 7 a bool; the pointer has to lead to the
        // right type for its index.
        m.setDisplayField(&mode, 3);
        m.setDisplayField(&mode, 1);
        m.setDisplayField(&on, 6);
        m.setDisplayField(&on, 7);
        (m.*c.show)(3);
        EXPECT_EQ(u16(m, kPIDDeviceTransportMode), 2) << "another device";
        (m.*c.show)(5);
        EXPECT_EQ(m.getClipNameDisplay(), c.text);
        EXPECT_EQ(u16(m, kPIDDeviceTransportMode), c.numbers ? 0 : 2);
        EXPECT_EQ(u16(m, kPIDDisplayedClipPosition), c.numbers ? 0 : 2);
        EXPECT_EQ(flag(m, kPIDOffAirAdvanceStatus), !c.flags);
        EXPECT_EQ(flag(m, kPIDAutoStartStatus), !c.flags);
    }
    // The two clears differ: clearDisplay() leaves a single blank, clearStatus() an empty text.
    m.clearDisplay();
    EXPECT_EQ(m.getClipNameDisplay(), " ");
    m.clearStatus();
    EXPECT_EQ(m.getClipNameDisplay(), "");
    // Out of range or null: nothing.
    const uint16_t seven = 7;
    m.setDisplayField(&seven, 8);
    m.setDisplayField(nullptr, 3);
    // Still 0 from the last status text and the clears, so neither the index 8 nor the null
    // pointer for field 3 changed it.
    EXPECT_EQ(u16(m, kPIDDeviceTransportMode), 0);
}

TEST_F(Mappers, ClipNamesLongerThanTenShowAfterTheirLastSlash) {
    // A name is cut when it has more than ten characters and a slash. "abc/defghi" has exactly ten
    // and stays whole, "ABCDEFGHIJK" has eleven but no slash, and "longfolder/" leaves an empty
    // text.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},          {"ABCDEFGHIJK", "ABCDEFGHIJK"},
        {"srv/folder/clip", "clip"},           {"abc/defghi", "abc/defghi"},
        {"a/long clip name here", "long clip name here"}, {"longfolder/", ""},
    };
    CMachineControlMapper& m = mapper(3);
    m.acquireMachine(3, &m3);
    for (const auto& c : cases) {
        m.updateClipName(3, c.name);
        EXPECT_EQ(m.getClipNameDisplay(), c.shown) << c.name;
    }
    // selectClip() shortens by the same rule but takes no device number to compare.
    m.selectClip("x/abcdefghijk");
    EXPECT_EQ(m.getClipNameDisplay(), "abcdefghijk");
}

// ---- events, sets and messages ----

TEST_F(Mappers, EventsBecomeTheManagersCommandsWhileAMachineIsHeld) {
    CMachineControlMapper& m = mapper(5);
    // Empties both logs, sends one event and joins what followed: the manager's entry first, then
    // the channel's operations. So front() is the handler call and back() the last machine
    // command.
    const auto event = [&](uint16_t id) {
        mManager.mLog.take();
        mChannelLog.take();
        CpiEventData e(id, m.getDID());
        m.enjoyEvent(&e);
        Log seen = mManager.mLog.take();
        for (const std::string& s : mChannelLog.take()) seen.push_back(s);
        return seen;
    };
    // Without a machine nothing happens, and the mutex is let go again.
    EXPECT_EQ(event(2), Log());
    bool free = false;
    // Tried from a second thread, since a mutex that its owner may lock again would hide a lock
    // left behind. The join below makes the result readable.
    std::thread other([&] {
        free = m.getSelectionMutex().wait(0);
        if (free) m.getSelectionMutex().unlock();
    });
    other.join();
    EXPECT_TRUE(free);

    mManager.selectDevice(5, 5);
    const struct {
        uint16_t id;
        const char* command;
    } cases[] = {
        {2, "play 1"}, {132, "play 1"}, {3, "stop"}, {4, "rewind"}, {12, "fastForward"}, {71, "loadSelected"},
        {72, "markIn"}, {73, "next"}, {74, "previous"}, {76, "previous"}, {79, "jogReverse"}, {80, "jogForward"},
        {121, "varPlay 1"}, {128, ""}, {129, "varPlay -1"}, {130, ""}, {133, ""}, {137, "cue 0"},
        {138, "cue 4294967295"},
    };
    for (const auto& c : cases) {
        const Log seen = event(c.id);
        ASSERT_FALSE(seen.empty()) << c.id;
        EXPECT_EQ(seen.front(), "event " + std::to_string(c.id) + " 5 5");
        // The last channel operation recorded; "" for the commands the
        // channel carries out itself.
        if (*c.command) {
            EXPECT_EQ(seen.back(), c.command) << c.id;
        }
    }
    // These IDs do not even reach the manager although a machine is held, as its log stays empty
    // too.
    for (uint16_t id : {0, 5, 77, 131, 200}) EXPECT_EQ(event(id), Log()) << id;
}

TEST_F(Mappers, MachineOperationsOfTheSublevelActOnlyWithAMachine) {
    CMachineControlMapper& m = mapper(7);
    std::string name;
    uint32_t timecode = 0;
    EXPECT_FALSE(m.hasMachine());
    EXPECT_FALSE(m.getMachineClipName(name));
    EXPECT_FALSE(m.getMachineTimecode(timecode));
    EXPECT_EQ(m.getMachineTimecodeMode(), 0u);
    m.loadClip("a");
    m.stop();
    EXPECT_EQ(mChannelLog.take(), Log());

    m.acquireMachine(3, &m3);
    EXPECT_TRUE(m.hasMachine());
    EXPECT_TRUE(m.getMachineClipName(name));
    EXPECT_EQ(name, "loaded");
    EXPECT_TRUE(m.getMachineTimecode(timecode));
    EXPECT_EQ(timecode, 1234u);
    EXPECT_EQ(m.getMachineTimecodeMode(), 4u);
    m.loadClip("a");
    m.cueClip("b", 7);
    m.cueToTimecode(9);
    m.setLoop(true);
    m.play(true);
    m.variablePlay(2.0f, false);
    m.stop();
    // There is no "taken" in front: acquireMachine() alone does not refresh the machine's state,
    // whereas a selection through the manager does.
    EXPECT_EQ(mChannelLog.take(),
              Log({"loadClip a", "loadClipToTime b 7", "cue 9", "loop 1", "play 1", "varPlay 2", "stop"}));
    m.releaseMachine();
    EXPECT_EQ(m.getCurrentDevice(), 0);
    EXPECT_FALSE(m.hasMachine());
}

TEST_F(Mappers, BadSetsAndMessagesAreRefused) {
    CMachineControlMapper& m = mapper(1);
    const uint32_t did = m.getDID().getIDValue();
    testsupport::StdoutCapture out;
    // Read-only, and the sets a mapper does not take.
    CAppObj* capable = m.getObjMap().find(kPIDRecordCapable, did, 0);
    CPISetData on(kPIDRecordCapable, did, kSetCmdAbs, true);
    on.setBool(true);
    // Set on the parameter object itself, which the panel can read but not change.
    capable->setAbs(&on);
    EXPECT_FALSE(flag(m, kPIDRecordCapable));
    CAppObj* mode = m.getObjMap().find(kPIDMachineControlMode, did, 0);
    // For a delegated parameter the map answers with the mapper, so the sets below run through the
    // mapper's own methods.
    EXPECT_EQ(mode, &m) << "delegated";
    CPISetData toggle(kPIDMachineControlMode, did, kSetCmdToggle, true);
    EXPECT_EQ(mode->setToggle(&toggle), 0);
    EXPECT_EQ(mode->setDetent(&toggle), 0);
    EXPECT_EQ(mode->setToFactoryDefault(&toggle), 0);
    CPISetData loop(kPIDExtDevLoop, did, kSetCmdAbs, true);
    loop.setBool(true);
    // The answer 0 does not mean that the value was taken: the loop flag is still off afterwards.
    EXPECT_EQ(m.setAbs(&loop), 0);
    EXPECT_FALSE(flag(m, kPIDExtDevLoop));
    // Without a machine the manager refuses the machine's own settings.
    CPISetData speed(kPIDShuttlePlaySpeed, did, kSetCmdAbs, true);
    speed.setFloat(80.0f);
    EXPECT_EQ(m.setAbs(&speed), 3);

    CFrameMsg msg;
    // Result 7 marks a message the mapper does not support. A custom action and an unknown type
    // print different errors, and both texts are looked for after the loop.
    const struct {
        uint32_t opType;
        int16_t action;
        uint32_t result;
    } cases[] = {{kIOCOpTypeSuiteAssignment, 0, kIOCSuccess},   {kIOCOpTypeIOCReadySet, 0, kIOCSuccess},
                 {kIOCOpTypeLogicalDIDAssigned, 0, 7},         {kIOCOpTypeOpActionCustom, 6, 7},
                 {kIOCOpTypeEvent, 0, 7}};
    for (const auto& c : cases) {
        msg.mOpType = c.opType;
        msg.mCustomAction = c.action;
        EXPECT_EQ(m.processMsg(msg), c.result) << c.opType << "/" << c.action;
    }
    EXPECT_NE(out.text().find("ERROR: CMachineControlMapper::processMsg() called with un-supported custom opaction."),
              std::string::npos);
    EXPECT_NE(out.text().find("ERROR: CMachineControlMapper::processMsg() called with un-supported optype."),
              std::string::npos);
}

// ---- locks ----

// A selection on one thread while another thread's work reports the
// machine's state back to the mappers: a panel event whose command does,
// or the machine leaving the manager's table. Every path takes the
// mappers' mutex before the manager's, so none waits on another for good.
class MapperLocks : public ::testing::TestWithParam<int> {};

TEST_P(MapperLocks, SelectionBesideWorkThatReportsBack) {
    // Many rounds, because the order in which two threads meet differs from run to run and a wrong
    // lock order blocks only when they cross.
    constexpr int kRounds = 10000;
    // Left behind, not freed, should the threads hang.
    auto* log = new SharedLog;
    auto* machine = new RecordingLogicalMachine(3, log);
    auto* manager = new CMachineControlPanelManager(CDeviceID(kDIDMachineControl, 0, 2), CFrameID(), nullptr);
    manager->setLogicalSrcAcquired(3, machine);
    // The hooks call back into the manager from inside the channel's call, on the same thread and
    // with whatever locks that path holds. This is what brings the two lock orders together.
    machine->channel().mOnTaken = [=] { manager->transportModeChanged(3, 1); };
    machine->channel().mOnStop = [=] { manager->machineStateChanged(3, 2); };
    // Mapper 2 must hold the machine before the threads start, as its stop event does nothing
    // without one.
    manager->selectDevice(3, 2);
    // On the heap and captured as pointers by value, so threads that are detached after a hang do
    // not reach into a stack frame that is gone.
    auto* selected = new std::atomic<int>(0);
    auto* worked = new std::atomic<int>(0);
    const bool byEvent = GetParam() == 0;
    std::thread selecting([=] {
        // The counter rises after the call has returned, so reaching kRounds means that the last
        // selection has finished.
        for (int i = 0; i < kRounds; ++i, ++*selected) manager->selectDevice(3, 1);
    });
    std::thread working([=] {
        CpiEventData stop(3, manager->getMapper(2)->getDID());
        for (int i = 0; i < kRounds; ++i, ++*worked) {
            if (byEvent) {
                manager->getMapper(2)->enjoyEvent(&stop);
            } else {
                // Playing, then let go: the machine's stop is reported.
                machine->transportStateChanged(1);
                // Taken out of the table and put back in the same round, so the machine is always
                // in the table again once this thread has ended.
                manager->setLogicalSrcReleased(3);
                manager->setLogicalSrcAcquired(3, machine);
            }
        }
    });
    // A limited wait instead of a plain join, which would never return if the threads blocked each
    // other.
    const bool done = testsupport::waitUntil([&] { return *selected == kRounds && *worked == kRounds; }, 60000);
    // A std::thread destroyed while joinable ends the program, so both are detached before FAIL
    // leaves the function.
    if (!done) {
        selecting.detach();
        working.detach();
        FAIL() << "hung after " << *selected << " selections and " << *worked << " rounds of the other work";
    }
    // Both counters are full, but the threads may still be running out; they have to be joined
    // before what they use is deleted.
    selecting.join();
    working.join();
    delete selected;
    delete worked;
    // The last selection may have come while the machine was let go: it
    // then found none to take. Once it is held again a selection takes it.
    const uint16_t last = manager->getMapper(1)->getCurrentDevice();
    // With the stop event the machine never leaves the table, so the last selection must have
    // found it. Only the release variant may end on 0.
    EXPECT_TRUE(last == 3 || (!byEvent && last == 0)) << last;
    manager->selectDevice(3, 1);
    EXPECT_EQ(manager->getMapper(1)->getCurrentDevice(), 3);
    // The manager goes first because the machine is still in its table, and the log last because
    // the channel writes to it.
    delete manager;
    delete machine;
    delete log;
}

// 0 runs the stop event against the selection, 1 the release and return of the machine.
INSTANTIATE_TEST_SUITE_P(EventOrRelease, MapperLocks, ::testing::Values(0, 1));

}  // namespace
