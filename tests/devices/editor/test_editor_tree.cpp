// The edit controller in the running application: the channel table's take
// starts the link on the editor interface's port, the test plays the
// controller on the UART's far end, the queries read the suite's master
// E-MEM and disk statuses through the hub, and a recall that waits for the
// master holds neither the line nor a teardown.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SerialBusDevice.h"
#include "config/SystemConfig.h"
#include "devices/serial/SerialChannels.h"
#include "devices/editor/EditorInterpreter.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/ProjectedTimeline.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "hal/InterruptCtrl.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "nv/TEImageCalc.h"
#include "sim/FrameHardware.h"
#include "sim/UartFarEnds.h"
#include "suite/ExtDeviceSrcMaps.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

sim::Uart16550::FarEnd& far(int channel) { return sim::installFrameHardware().uarts.uart(channel - 2).farEnd(); }
Bytes replyOf(int channel, size_t n) { return far(channel).waitForBytes(n, std::chrono::seconds(30)); }

// Holds the master's command mutex on a thread of its own until let go.
class MutexHolder {
public:
    explicit MutexHolder(CMutex& m)
        : mThread([this, &m] {
              CSyncGuard guard(m, INFINITE);
              std::unique_lock<std::mutex> lk(mLock);
              mHeld = true;
              mCv.notify_all();
              mCv.wait(lk, [&] { return mRelease; });
          }) {
        std::unique_lock<std::mutex> lk(mLock);
        mCv.wait(lk, [&] { return mHeld; });
    }
    ~MutexHolder() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> g(mLock);
            mRelease = true;
        }
        mCv.notify_all();
        if (mThread.joinable()) mThread.join();
    }

private:
    std::mutex mLock;
    std::condition_variable mCv;
    bool mHeld = false, mRelease = false;
    std::thread mThread;
};

// Waits for the master's command mutex as a recall's first step does (the
// level's own wait needs the field task, which this process does not run),
// recording the kernel thread it runs on.
class MasterWaiter : public CEditorScheduledCmd {
public:
    MasterWaiter(CEditorInterpreter& o, std::atomic<int>& id) : CEditorScheduledCmd(o), mId(id) {}
    bool execute() override {
        mId = testsupport::currentThreadId();
        CSyncGuard guard(mOwner.getMasterEMem()->getCmdMutex(), INFINITE);
        return true;
    }
    std::atomic<int>& mId;
};

// The serial channels on the program's simulated UARTs, as the frame's
// start configures them, once for the process.
void configureChannels() {
    static bool done = [] {
        sim::installFrameHardware();
        testsupport::StdoutCapture quiet;
        auto* ctrl = new CInterruptCtrl();  // lives for the program, as the frame's
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl, 0xA08F0080, 0xA08E0414, 0);
        for (int c = 2; c <= 9; ++c)
            if (getSerialPort(c)) far(c).waitForBytes(1, std::chrono::seconds(30));
        return true;
    }();
    (void)done;
}

class EditorInTree : public ::testing::Test {
protected:
    void SetUp() override {
        configureChannels();
        testsupport::StdoutCapture start;
        mStartup = CStartupObject::create(0, nullptr);
        ASSERT_NE(mStartup, nullptr);
        mStartup->startApplication();
        mRoot = mStartup->getResourceMgr();
        ASSERT_TRUE(mRoot->isIOCReady());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        delete mStartup;
        CTEHardwareIface::resetInstance();
    }
    CSerialBusDevice& editorDevice(int suite) {
        return *static_cast<CSerialBusDevice*>(
            mRoot->getSystemConfig()->getPeripheralSetup().getMember(CPeripheralSetup::kEditor, suite));
    }
    void selectOn(int channel) {
        far(channel).read();
        far(channel).sendBreak();
        far(channel).write({'0'});
        ASSERT_EQ(replyOf(channel, 1), Bytes{0x84});
    }

    testsupport::TempDrive mDrive;
    CStartupObject* mStartup = nullptr;
    CSysResourceMgr* mRoot = nullptr;
};

TEST_F(EditorInTree, TheEditorPortStartsTheLinkAndTheQueriesReadTheSuite) {
    constexpr int kChannel = 3;
    CEditorInterpreter& editor = *mRoot->getEditorInterpreter(0);
    ASSERT_TRUE(editor.isStarted());
    editorDevice(0).getSerialPortNumParam().setValueNotify(kChannel);
    ASSERT_TRUE(editor.getLink().isOpen());
    EXPECT_EQ(editor.getLink().getChannel(), kChannel);
    selectOn(kChannel);

    // DeviceStatus as a panel reads it through the hub.
    CSuiteComm& hub = *mRoot->getSuiteComm(0);
    CParam* status = hub.getAppParamObject(kPIDDeviceStatus, CDeviceID(kDIDProtocol, 2, 0).getIDValue(), 2);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        CPISetData v(kPIDDeviceStatus, 0, kSetCmdAbs, true);
        status->getValue(&v);
        return v.getUInt16() == 2;
    }));

    mRoot->getMasterEMem(0)->getMasterTimeline().setTimeCursor(2.5f);
    far(kChannel).write({0x02, 0x00, 0x4E});
    EXPECT_EQ(replyOf(kChannel, 7), (Bytes{0x06, 0x0B, 0xCE, 0x00, 0x96, 0x00, 0x00}));

    // The suite's E-MEM disk status: what the hub answers the editor's
    // surface for the suite's state object.
    CPISetData disk(kPIDEMemDiskStatus, CDeviceID(kDIDSystem, 2, 0, 0).getIDValue(), kSetCmdAbs, true);
    disk.mControlPoint = 2;
    const uint16_t s = hub.processGetMessage(&disk) == 0 ? disk.getUInt16() : 0xFFFF;
    far(kChannel).write({0x02, 0x00, 0x6D});
    EXPECT_EQ(replyOf(kChannel, 5), (Bytes{0x04, 0x00, 0xED, uint8_t(s >> 8), uint8_t(s)}));

    far(kChannel).write({0x02, 0x00, 0x6C});
    EXPECT_EQ(replyOf(kChannel, 10), (Bytes{0x09, 0x00, 0xEC, 0x08, '0', '1', '0', '5', '0', '3'}));

    // A command waiting for the master: later packets are still answered
    // and their commands queue behind it.
    {
        MutexHolder held(mRoot->getMasterEMem(0)->getCmdMutex());
        std::atomic<int> cmdThread{0};
        editor.schedule(new MasterWaiter(editor, cmdThread), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return cmdThread != 0; }));
        far(kChannel).write({0x03, 0x00, 0xC1, 0x05});
        EXPECT_EQ(replyOf(kChannel, 2), (Bytes{0x01, 0x80}));
        editor.scheduleData(std::make_unique<CPISetData>(0, 0u, kSetCmdAbs, true), 0);
        EXPECT_EQ(editor.getScheduledCount(), 2u);
        far(kChannel).write({0x02, 0x00, 0x4E});
        EXPECT_EQ(replyOf(kChannel, 7).size(), 7u);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return editor.getScheduledCount() == 0; }, 60000));

    // The port taken away: the link stops and lets the channel go.
    editorDevice(0).getSerialPortNumParam().setValueNotify(-1);
    EXPECT_FALSE(editor.getLink().isOpen());
    EXPECT_FALSE(editor.getLink().isRunning());
    EXPECT_TRUE(far(kChannel).read().empty());
}

// The controller at the line's far end selects a source for the fourth
// M/E's background: the suite's background bus takes the mapped source on
// both sides, through the hub from the editor's surface; then it switches a
// transition element off and on.
TEST_F(EditorInTree, ControllerPacketsSetTheSuitesBackgroundAndElements) {
    // Not channel 6: the serial tally stream sends there by default.
    constexpr int kChannel = 5;
    CEditorInterpreter& editor = *mRoot->getEditorInterpreter(0);
    CSuiteComm& hub = *mRoot->getSuiteComm(0);
    const uint32_t background = CDeviceID(kDIDMEBkgd, 3, 0, 0).getIDValue();
    const auto shown = [&](uint16_t pid) {
        CPISetData v(pid, background, kSetCmdAbs, true);
        v.mControlPoint = 2;
        return hub.processGetMessage(&v) == 0 ? int(v.getUInt16()) : -1;
    };
    const int before = shown(kPIDBusSourceFront);
    ASSERT_GE(before, 0);
    const uint16_t source = before == 7 ? 8 : 7;
    CEditorSrcMappingPrefs& map = *editor.getMappingPrefs();
    map.getEntryParam(5)->set(source);
    map.getEditorIfOn().set(true);
    editorDevice(0).getSerialPortNumParam().setValueNotify(kChannel);
    ASSERT_TRUE(editor.getLink().isOpen());
    selectOn(kChannel);

    far(kChannel).write({0x03, 0x00, 0xC1, 0x05});
    EXPECT_EQ(replyOf(kChannel, 2), (Bytes{0x01, 0x80}));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return shown(kPIDBusSourceFront) == source && shown(kPIDBusSourceBack) == source; }))
        << shown(kPIDBusSourceFront) << " " << shown(kPIDBusSourceBack);

    // An element switch reads the partition's elements through the hub
    // first: the first M/E's primary partition gains the key element.
    const uint32_t partition = CDeviceID(kDIDMEPartition, 0, 0, 0).getIDValue();
    const auto elements = [&] {
        CPISetData v(kPIDTransitionElements, partition, kSetCmdAbs, true);
        v.mControlPoint = 2;
        return hub.processGetMessage(&v) == 0 ? int(v.getUInt16()) : -1;
    };
    const int had = elements();
    ASSERT_GE(had, 0);
    far(kChannel).write({0x04, 0x01, 0xC7, 0x02, 0x11});
    EXPECT_EQ(replyOf(kChannel, 2), (Bytes{0x01, 0x80}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return elements() == (had & ~0x08); })) << had << " " << elements();
    far(kChannel).write({0x04, 0x01, 0xC6, 0x02, 0x11});
    EXPECT_EQ(replyOf(kChannel, 2), (Bytes{0x01, 0x80}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return elements() == (had | 0x08); })) << had << " " << elements();
    map.getEditorIfOn().set(false);
    editorDevice(0).getSerialPortNumParam().setValueNotify(-1);
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A person at a telnet far end of the editor's channel: a break, the select
// byte and a packet, answered over the connection.
TEST_F(EditorInTree, ATelnetPeerBreaksInAndSendsAPacket) {
    constexpr int kChannel = 4;
    // Below the 20 to 80 that services take of this process's slot.
    const int port = testsupport::uniquePortOffset() + 17;
    sim::UartFarEnds bridges(sim::installFrameHardware().uarts);
    sim::FarEndEntry entry;
    entry.channel = kChannel;
    entry.kind = sim::FarEndEntry::kTelnet;
    entry.port = port;
    bridges.start({entry});
    ASSERT_TRUE(testsupport::waitForTcpListener(port));
    editorDevice(0).getSerialPortNumParam().setValueNotify(kChannel);
    ASSERT_TRUE(mRoot->getEditorInterpreter(0)->getLink().isOpen());
    int fd = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (fd = connectTo(port)) >= 0; }));
    std::string got;
    const auto receive = [&](const std::string& want) {
        return testsupport::waitUntil([&] {
            char c[64];
            const ssize_t n = recv(fd, c, sizeof c, MSG_DONTWAIT);
            if (n > 0) got.append(c, static_cast<size_t>(n));
            return got.find(want) != std::string::npos;
        });
    };
    const uint8_t brk[3] = {0xFF, 0xF3, '0'};
    ASSERT_EQ(::write(fd, brk, 3), 3);
    EXPECT_TRUE(receive("\x84")) << got.size();
    const uint8_t packet[4] = {0x03, 0x00, 0xC1, 0x05};
    ASSERT_EQ(::write(fd, packet, 4), 4);
    EXPECT_TRUE(receive("\x84\x01\x80")) << got.size();
    close(fd);
    bridges.stop();
    editorDevice(0).getSerialPortNumParam().setValueNotify(-1);
}

// The application destroyed while an editor's link waits in a read and its
// command thread waits for the master's command mutex: the destruction
// waits for both and frees nothing under them.
TEST_F(EditorInTree, TeardownWhileTheLinkReadsAndARecallWaits) {
    constexpr int kChannel = 9;
    CEditorInterpreter& editor = *mRoot->getEditorInterpreter(1);
    editorDevice(1).getSerialPortNumParam().setValueNotify(kChannel);
    ASSERT_TRUE(editor.getLink().isOpen());
    selectOn(kChannel);

    std::atomic<bool> gone{false};
    std::atomic<int> cmdThread{0};
    std::thread destroyer;
    {
        MutexHolder held(mRoot->getMasterEMem(1)->getCmdMutex());
        editor.schedule(new MasterWaiter(editor, cmdThread), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return cmdThread != 0; }));
        ASSERT_TRUE(testsupport::waitUntilBlocked(cmdThread));
        CStartupObject* startup = mStartup;
        mStartup = nullptr;
        destroyer = std::thread([&gone, startup] {
            testsupport::StdoutCapture out;
            delete startup;
            gone = true;
        });
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return gone.load(); }, 120000));
    destroyer.join();
}

}  // namespace
