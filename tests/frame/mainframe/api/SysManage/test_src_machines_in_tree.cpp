// The source machine configurations in the whole tree: sets through the
// system configuration keep protocol, interface, port and address
// consistent and tell the logical machine; loads and saves; the external
// device enable asks the panel manager; the serial channel table moves a
// channel away from a machine.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/DerozudIF.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "platform/fileapi.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/TestSupport.h"

namespace {

// The machine number sits in the bits above the low four: n = 1 gives 0x40000000 | 0x10 | 8 =
// 0x40000018, and n = 38 gives 0x40000268.
constexpr uint32_t machineDID(uint32_t n) { return (64u << 24) | (n << 4) | 8u; }

// Each test gets its own tree. Sets go in through the configuration, and the effects are read in
// three places that must agree: the machine's configuration, its logical machine and the serial
// channel table.
class SrcMachinesInTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
        ASSERT_NE(mRoot->getSrcMachinePool(), nullptr);
    }
    void TearDown() override {
        // The load mode is a global that outlives the tree, so it goes back to 0 here, even when a
        // test leaves early, and cannot leak into the next test.
        gNVLoadMode = 0;
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    CSrcMachineConfig& machine(int n) {
        // n is the machine number, counted from 1. The cast result is dereferenced at once, so n
        // must name a source machine configuration.
        return *dynamic_cast<CSrcMachineConfig*>(mConfig->getPeripheralSetup().getSrcMachine(n));
    }
    // The pool's machine of the same number. Its last action, last value and action count show
    // what the configuration told it.
    CLogicalSrcMachine& logical(int n) { return *mRoot->getSrcMachinePool()->getMachine(uint16_t(n)); }
    // A panel's absolute set through the configuration's registry.
    template <class Fill>
    void set(int n, uint16_t pid, Fill fill, uint16_t surface = 1) {
        // The message only points at the set data, so both must live until processMsg returns. The
        // result is dropped; callers check the state that the set leaves behind.
        CPISetData data(pid, machineDID(uint32_t(n)), kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = surface;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(machineDID(uint32_t(n)));
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        testsupport::StdoutCapture quiet;
        mConfig->processMsg(msg);
    }
    void setInt(int n, uint16_t pid, int16_t v) {
        set(n, pid, [v](CPISetData& d) { d.setInt16(v); });
    }
    void setName(int n, const std::string& name) {
        set(n, kPIDDeviceName, [&](CPISetData& d) { d.setString(name); });
    }
    void setAddress(int n, uint32_t a) {
        set(n, kPIDDerozudDeviceIPAddress, [a](CPISetData& d) { d.setUInt32(a); });
    }
    int32_t channelOf(int n) {
        // Asks the table, not the machine, and gives -1 when no channel is assigned. Comparing it
        // with getSerialPortNum shows whether the two still agree.
        return mRoot->getSerialChannelAssignments()->findInterfaceChannel(CDeviceID(machineDID(uint32_t(n))));
    }

    // Declared before the tree so that the temporary drive is there when SetUp builds it and still
    // there when it is destroyed.
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
};

TEST_F(SrcMachinesInTree, BuiltInThePeripheralSetUp) {
    for (int n : {1, 38}) {
        CSrcMachineConfig& m = machine(n);
        EXPECT_EQ(m.getDID().getIDValue(), machineDID(uint32_t(n)));
        EXPECT_EQ(m.getMachineNumber(), n);
        EXPECT_EQ(m.getIDText(), std::to_string(n));
        EXPECT_EQ(m.getSerialPortNum(), -1);
        EXPECT_EQ(m.getTimecodeMode(), 4);
        EXPECT_TRUE(m.isExtDevEnabled());
        EXPECT_TRUE(mConfig->isExtDevEnabled(uint16_t(n)));
        EXPECT_TRUE(m.getSerialPortParams().getBaudrateParam().isReadOnly() != 0);
    }
    // The loop compares with machineDID itself, so the literals pin the helper's own arithmetic:
    // 38 << 4 is 0x260, plus 8 is 0x268.
    EXPECT_EQ(machine(1).getDID().getIDValue(), 0x40000018u);
    EXPECT_EQ(machine(38).getDID().getIDValue(), 0x40000268u);
}

// Each protocol from a machine on port 3 or none, with an address or none.
TEST_F(SrcMachinesInTree, TheProtocolKeepsInterfacePortAndAddressConsistent) {
    // kSame leaves interface, port and address alone. kNet moves to interface 1 and gives up the
    // port, and kSer moves to interface 0 and clears the address.
    enum Iface { kSame, kNet, kSer };
    // Indexed by protocol: 0 and 3 change nothing, 1, 6 and 7 are network protocols, and 2, 4 and
    // 5 are serial ones.
    const Iface rule[8] = {kSame, kNet, kSer, kSame, kSer, kSer, kNet, kNet};
    // Eight protocols, two ports and two addresses make 32 rounds, all on machine 5, so each round
    // has to undo its own state before the next starts.
    for (int p = 0; p <= 7; ++p)
        for (int16_t port : {int16_t(-1), int16_t(3)})
            for (uint32_t address : {0u, 0x0A000001u}) {
                SCOPED_TRACE("protocol " + std::to_string(p) + " port " + std::to_string(port) + " address " +
                             std::to_string(address));
                const int n = 5;
                // A defined serial machine first, holding port 3 when asked.
                setInt(n, kPIDVtrIfProtocol, 2);
                // The name comes before the port, so the machine is already a named serial one
                // when it claims the channel.
                setName(n, "VTR");
                setInt(n, kPIDSerialPortNum, port);
                ASSERT_EQ(machine(n).getSerialPortNum(), port);
                ASSERT_EQ(channelOf(n), port);
                // Zero needs no set, because the empty name at the end of the previous round has
                // already cleared the address.
                if (address) setAddress(n, address);
                ASSERT_EQ(machine(n).getNetworkAddress(), address);
                // Taken after the address set, so the kSame protocols are compared with the
                // interface as it stands just before the change.
                const int16_t iface = machine(n).getPhysicalIf();
                // Counted from here, so the actions caused by preparing the machine do not enter
                // the check below.
                const uint32_t before = logical(n).getActionCount();
                setInt(n, kPIDVtrIfProtocol, int16_t(p));
                CSrcMachineConfig& m = machine(n);
                EXPECT_EQ(m.getProtocol(), p);
                // Only a real loss counts: a network protocol chosen with port -1 has nothing to
                // release. For protocol 1 from port 3, port and channel both end at -1 and the
                // address stays.
                const bool clearsPort = rule[p] == kNet && port != -1;
                // The mirror case: protocol 4 from port 3 with address 0x0A000001 keeps port and
                // channel 3, while the address becomes 0 and the machine is told once.
                const bool clearsAddress = rule[p] == kSer && address != 0;
                EXPECT_EQ(m.getPhysicalIf(), rule[p] == kSame ? iface : rule[p] == kNet ? 1 : 0);
                EXPECT_EQ(m.getSerialPortNum(), rule[p] == kNet ? -1 : port);
                EXPECT_EQ(channelOf(n), clearsPort || port == -1 ? -1 : port);
                EXPECT_EQ(m.getNetworkAddress(), clearsAddress ? 0u : address);
                // A released channel also brings the table's give-up notice.
                EXPECT_EQ(logical(n).getActionCount() - before, clearsPort ? 2u : clearsAddress ? 1u : 0u);
                // The action tells the machine whether it still exists: 1 when it is still defined
                // after the loss, 0 when it is not. Protocol 1 without an address, for instance,
                // ends undefined.
                if (clearsPort || clearsAddress) { EXPECT_EQ(logical(n).getLastAction(), m.isMachineDefined() ? 1 : 0); }
                // Back to an undefined machine without a channel.
                setName(n, "");
                // An assertion rather than an expectation: a channel left over here would make the
                // following rounds start from the wrong state.
                ASSERT_EQ(channelOf(n), -1);
            }
}

// The cases fix what makes a machine defined, beyond a name that is not empty. Protocols 1 and 6
// need an address, 2 and 4 need a port, and 0, 3 and 7 need mode 5. One condition does not replace
// another: protocol 1 in mode 5 without an address is undefined, and so is protocol 7 with address
// 9 in mode 0.
TEST_F(SrcMachinesInTree, WhenAMachineIsDefined) {
    struct Case {
        int16_t protocol;
        const char* name;
        uint32_t address;
        int16_t port;
        int16_t mode;
        bool defined;
    } const cases[] = {
        {1, "A", 7, -1, 0, true},  {1, "", 7, -1, 0, false}, {1, "A", 0, -1, 5, false}, {6, "A", 7, -1, 0, true},
        {2, "A", 0, 3, 0, true},   {2, "A", 0, -1, 5, false}, {4, "A", 0, 4, 0, true},  {5, "", 0, 4, 0, false},
        {0, "A", 0, -1, 5, true},  {3, "A", 0, -1, 5, true},  {3, "A", 0, -1, 4, false}, {7, "A", 0, -1, 5, true},
        {7, "A", 9, -1, 0, false}, {0, "", 0, -1, 5, false},
    };
    int n = 1;
    // Each case takes a fresh machine, 1 to 14, so nothing carries over. The check stays inside
    // the loop because the seventh and eighth cases both name port 4, and a later claim can move a
    // channel away from an earlier machine.
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CSrcMachineConfig& m = machine(n);
        // The protocol goes first, since changing it later could clear the address or port that
        // the case has just set.
        setInt(n, kPIDVtrIfProtocol, c.protocol);
        setName(n, c.name);
        setInt(n, kPIDMachineControl, c.mode);
        // Address 0 and port -1 stand for "leave at the default" and are not sent.
        if (c.address) setAddress(n, c.address);
        if (c.port != -1) setInt(n, kPIDSerialPortNum, c.port);
        EXPECT_EQ(m.isMachineDefined(), c.defined);
        ++n;
    }
}

// An empty name resets every own parameter and tells the machine it is
// gone; blanks around a name are kept.
TEST_F(SrcMachinesInTree, NamesAndTheirReset) {
    setName(2, "  VTR 2 ");
    EXPECT_EQ(machine(2).getDeviceName(), "  VTR 2 ");
    // The values differ from the defaults, so the reset can be seen: timecode mode 6 against 4,
    // delay 40 against 0. Protocol 6 also moves the interface to 1.
    setInt(2, kPIDSerialPortTimecodeMode, 6);
    setInt(2, kPIDDveControlDelay, 40);
    setInt(2, kPIDVtrIfProtocol, 6);
    setAddress(2, 0x0A000002u);
    // Name, protocol 6 and address together define the machine, so it has been told 1 and holds a
    // pointer to this very configuration object.
    EXPECT_EQ(logical(2).getLastAction(), 1);
    EXPECT_EQ(logical(2).getConfiguration(), &machine(2));
    setName(2, "");
    CSrcMachineConfig& m = machine(2);
    EXPECT_EQ(m.getTimecodeMode(), 4);
    EXPECT_EQ(m.getControlDelay(), 0);
    EXPECT_EQ(m.getProtocol(), 0);
    EXPECT_EQ(m.getPhysicalIf(), 0);
    EXPECT_EQ(m.getNetworkAddress(), 0u);
    EXPECT_TRUE(m.isExtDevEnabled());
    // Action 0 with value false is the notice that the machine is gone.
    EXPECT_EQ(logical(2).getLastAction(), 0);
    EXPECT_FALSE(logical(2).getLastValue());
}

// The enable changes only when machine control confirms the machine; the
// panel's events reach it through the configuration's event object.
TEST_F(SrcMachinesInTree, TheExternalDeviceEnableAsksThePanelManager) {
    CMachineControlPanelManager* manager = mRoot->getSuiteComm(0)->getPanelManager(0);
    ASSERT_NE(manager, nullptr);
    // The event object is obtained by message. It is asserted not null because the lambda below
    // dereferences it for each event.
    CFrameMsg get;
    get.mOpType = kIOCOpTypeGetEventObject;
    get.mTargetDID = CSystemConfig::deviceID();
    ASSERT_EQ(mConfig->processMsg(get), kIOCSuccess);
    ASSERT_NE(get.mResultEvent, nullptr);
    // The bytes are taken by value, so the data pointer handed to the event stays valid for the
    // whole call.
    auto event = [&](uint16_t id, std::vector<uint8_t> bytes) {
        CpiEventData e(id, CSystemConfig::deviceID());
        e.mControlPoint = 1;
        e.setData(bytes.data(), bytes.size());
        get.mResultEvent->enjoyEvent(&e);
    };
    // Event 160 carries the machine number and the new state: {7, 0} asks to switch machine 7 off.
    // The manager does not hold machine 7 yet, so nothing changes.
    event(160, {7, 0});
    EXPECT_TRUE(machine(7).isExtDevEnabled()) << "not held: unchanged";
    // From here the manager holds machine 7 and can confirm it, so the same event now takes
    // effect.
    manager->setLogicalSrcAcquired(7, &logical(7));
    const uint32_t before = logical(7).getActionCount();
    event(160, {7, 0});
    EXPECT_FALSE(machine(7).isExtDevEnabled());
    EXPECT_FALSE(mConfig->isExtDevEnabled(7));
    // Action 2 hands the new enable state to the logical machine as its value, here false, and
    // exactly once.
    EXPECT_EQ(logical(7).getLastAction(), 2);
    EXPECT_FALSE(logical(7).getLastValue());
    EXPECT_EQ(logical(7).getActionCount(), before + 1);
    // A set of the parameter takes the same road and is answered 0.
    set(7, kPIDExtDevEnable, [](CPISetData& d) { d.setBool(true); });
    EXPECT_TRUE(machine(7).isExtDevEnabled());
    manager->setLogicalSrcAcquired(8, &logical(8));
    // Event 117 has no machine number and applies to the machines the manager holds. Machine 7 was
    // switched on again above, so both 7 and 8 visibly go off while the other 36 stay on.
    event(117, {0});
    for (int n = 1; n <= 38; ++n) EXPECT_EQ(machine(n).isExtDevEnabled(), n != 7 && n != 8) << n;
}

TEST_F(SrcMachinesInTree, TheAutomationSetUpLetsTheModeExchangeChangeTheMode) {
    // The wanted mode goes in through mArg[1] with its value tag, and the mode in force after the
    // call comes back in mArg[0]. A refused change therefore shows as the old mode.
    auto exchange = [&](uint32_t value, uint32_t tag) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamValue;
        msg.mPID = kPIDMachineControl;
        msg.mArg[1] = value;
        msg.mArgType = tag;
        EXPECT_EQ(machine(9).processMsg(msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        return msg.mArg[0];
    };
    EXPECT_EQ(exchange(4, 0), 0u) << "before the set-up the exchange only reads";
    // Custom action 3 carries the name in mText, the address in mArg[1] and the delay in mArg[3].
    // It also selects protocol 1, interface 1 and mode 3, which leaves the machine defined.
    CFrameMsg setup;
    setup.mOpType = kIOCOpTypeOpActionCustom;
    setup.mCustomAction = 3;
    setup.mText = "Server A";
    setup.mArg[1] = 0x0A000009u;
    setup.mArg[3] = 12;
    EXPECT_EQ(machine(9).processMsg(setup), kIOCSuccess);
    CSrcMachineConfig& m = machine(9);
    EXPECT_EQ(m.getDeviceName(), "Server A");
    EXPECT_EQ(m.getControlDelay(), 12);
    EXPECT_EQ(m.getNetworkAddress(), 0x0A000009u);
    EXPECT_EQ(m.getPhysicalIf(), 1);
    EXPECT_EQ(m.getProtocol(), 1);
    EXPECT_EQ(m.getMachineControlMode(), 3);
    EXPECT_EQ(logical(9).getLastAction(), 1);
    EXPECT_EQ(exchange(4, 1), 3u) << "another value tag leaves the mode";
    EXPECT_EQ(exchange(4, 0), 4u);
    EXPECT_EQ(m.getMachineControlMode(), 4);
    // Another PID: status 1; other actions and types refused.
    CFrameMsg other;
    other.mOpType = kIOCOpTypeGetParamValue;
    other.mPID = kPIDVtrIfProtocol;
    // The result is success even for a PID that is not handled; only the handler status of 1 tells
    // the caller so.
    EXPECT_EQ(m.processMsg(other), kIOCSuccess);
    EXPECT_EQ(other.mHandlerStatus, 1);
    CFrameMsg five;
    five.mOpType = kIOCOpTypeOpActionCustom;
    five.mCustomAction = 5;
    {
        // An unlisted custom action is refused silently, while the unlisted operation type below
        // gets the same result and prints an error line.
        testsupport::StdoutCapture out;
        EXPECT_EQ(m.processMsg(five), kIOCOpTypeNotSupported);
        EXPECT_EQ(out.text(), "");
    }
    CFrameMsg six;
    six.mOpType = 6;
    testsupport::StdoutCapture out;
    EXPECT_EQ(m.processMsg(six), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "ERROR: CSrcMachineConfig::processMsg() called with un-supported optype.\n");
    // A set-up without text: an empty name, undefined.
    CFrameMsg empty;
    empty.mOpType = kIOCOpTypeOpActionCustom;
    empty.mCustomAction = 3;
    // The address does not make up for the missing name: the machine still ends undefined and is
    // told 0.
    empty.mArg[1] = 5;
    m.processMsg(empty);
    EXPECT_EQ(m.getDeviceName(), "");
    EXPECT_EQ(logical(9).getLastAction(), 0);
}

// Save and load of one machine, the address with all bits set among them.
TEST_F(SrcMachinesInTree, SaveAndLoad) {
    // The save below writes into this directory, so it is made first on the temporary drive.
    CreateDirectoryA("C:\\NV", nullptr);
    setAddress(4, 0xFFFFFFFFu);
    {
        CNVFile file(0);
        xmlBeginObject(file.getRoot(), machine(4));
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\m.nv"));
    }
    const std::string text = mDrive.read("NV/m.nv");
    // Only the address differs from its default, and only that one parameter is written.
    EXPECT_EQ(testsupport::occurrences(text, "<param"), 1u) << text;
    // The unsigned address is written as a signed 32-bit number, so 0xFFFFFFFF appears as -1. The
    // load below reads it back the same way.
    EXPECT_NE(text.find(">-1<"), std::string::npos) << text;

    // A defined serial machine from a file, partial (mode 0) and full
    // (mode 1); wrapped values from the file.
    const std::string body =
        "<SrcMachineIF ID=\"4\" nType=\"obj\">\n"
        "<param name=\"DeviceName\" datatype=\"String\">VTR</param>\n"
        "<param name=\"VtrIfProtocol\" datatype=\"State\">2</param>\n"
        "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n"
        "<param name=\"SerialPortTimecodeMode\" datatype=\"State\">8</param>\n"
        "<param name=\"DerozudDeviceIPAddress\" datatype=\"UInt32\">-1</param>\n"
        "</SrcMachineIF>\n";
    // The second pass starts from what the first left, with machine 4 already on port 4, and must
    // end in the same state.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        mDrive.write("l.nv", "<?xml version=\"1.0\"?>\n<R>\n" + body + "</R>\n");
        CNVFile file("C:\\l.nv");
        // Set around the load alone and put back to 0 before the checks, so nothing later runs in
        // the wrong mode.
        gNVLoadMode = mode;
        {
            testsupport::StdoutCapture quiet;
            xmlFindObject(file.getRoot(), machine(4));
        }
        gNVLoadMode = 0;
        CSrcMachineConfig& m = machine(4);
        EXPECT_EQ(m.getDeviceName(), "VTR");
        EXPECT_EQ(m.getProtocol(), 2);
        EXPECT_EQ(m.getSerialPortNum(), 4);
        EXPECT_EQ(channelOf(4), 4);
        EXPECT_EQ(m.getNetworkAddress(), 0xFFFFFFFFu);
        EXPECT_TRUE(m.getTimecodeMode() == 1 || m.getTimecodeMode() == 7) << "wrapped: " << m.getTimecodeMode();
        EXPECT_EQ(logical(4).getLastAction(), 1);
        // The value passed with the action is the one difference between the modes: true after a
        // partial load, false after a full one.
        EXPECT_EQ(logical(4).getLastValue(), mode == 0);
        EXPECT_FALSE(CSrcMachineConfig::isPartialLoadInProgress());
    }
    // An undefined machine (Louth, mode 4) loads as factory defaults and
    // leaves its channel.
    mDrive.write("u.nv",
                 "<?xml version=\"1.0\"?>\n<R>\n<SrcMachineIF ID=\"4\" nType=\"obj\">\n"
                 "<param name=\"DeviceName\" datatype=\"String\">L</param>\n"
                 "<param name=\"VtrIfProtocol\" datatype=\"State\">3</param>\n"
                 "<param name=\"MachineControl\" datatype=\"State\">4</param>\n"
                 "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n"
                 "</SrcMachineIF>\n</R>\n");
    // Machine 4 still holds channel 4 from the loop. Protocol 3 in mode 4 is undefined despite the
    // name, so the load must drop the name and port from the file and release the channel held
    // before.
    CNVFile file("C:\\u.nv");
    {
        testsupport::StdoutCapture quiet;
        xmlFindObject(file.getRoot(), machine(4));
    }
    EXPECT_EQ(machine(4).getDeviceName(), "");
    EXPECT_EQ(machine(4).getProtocol(), 0);
    EXPECT_EQ(machine(4).getSerialPortNum(), -1);
    EXPECT_EQ(channelOf(4), -1);
    EXPECT_EQ(logical(4).getLastAction(), 0);
}

// Another device takes the machine's channel: the machine hears it has
// lost it and gives up its port.
TEST_F(SrcMachinesInTree, AnotherDeviceTakesTheMachinesChannel) {
    // Both machines are made named serial ones first, so either could hold the channel and only
    // the order of the claims decides.
    for (int n : {3, 4}) {
        setInt(n, kPIDVtrIfProtocol, 2);
        setName(n, "VTR " + std::to_string(n));
    }
    setInt(3, kPIDSerialPortNum, 3);
    ASSERT_EQ(channelOf(3), 3);
    EXPECT_EQ(logical(3).getLastAction(), 1);
    setInt(4, kPIDSerialPortNum, 3);
    EXPECT_EQ(channelOf(4), 3);
    // No set was sent to machine 3 here: its port falls to -1 because the table moved channel 3 to
    // machine 4.
    EXPECT_EQ(machine(3).getSerialPortNum(), -1);
    EXPECT_EQ(channelOf(3), -1);
}

// The automation settings are registered under the logical machines'
// identifiers, which the tree routes to machine control: a panel's sets of
// them reach the configuration's object of that machine alone, and a panel
// subscribed to one is issued the value it set.
TEST_F(SrcMachinesInTree, APanelsAutomationSettingsReachTheConfigurationAndAreIssued) {
    // The identifier of the connected panel is used for both the sets and the subscription below.
    // Unlike the fixture's set, these go through the suite hub.
    const int16_t cpid = localpanel::connectAsEIC(*mRoot);
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    const auto derozud = [&](int n) {
        // Members are counted from 0 and machines from 1, so machine 12 is member 11.
        return dynamic_cast<CDerozudIF*>(mConfig->getPeripheralSetup().getMember(CPeripheralSetup::kDerozud, n - 1));
    };
    ASSERT_NE(derozud(12), nullptr);
    const uint32_t machine12 = CDeviceID(kDIDMachine, 2, 12, 0).getIDValue();
    const auto panelSet = [&](uint16_t pid, const std::function<void(CPISetData&)>& fill) {
        CPISetData data(pid, machine12, kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = uint16_t(cpid);
        testsupport::StdoutCapture quiet;
        return hub->processSetMessage(&data);
    };

    issuetest::FakeConn panel;
    issuetest::subscribeParameter(*hub, panel, uint16_t(cpid), kPIDDerozudDeviceChannelName, machine12);
    const auto issuedText = [&] {
        testsupport::StdoutCapture quiet;
        return issuetest::issuedText(*hub, panel);
    };
    // Runs one round of issues before the sets, so what the subscription itself causes goes out
    // first. The name is still empty at this point.
    issuedText();

    EXPECT_EQ(panelSet(kPIDDerozudDeviceChannelName, [](CPISetData& d) { d.setString("Server B 2"); }), kIOCSuccess);
    // A delay out of range is not refused: 75 is answered with success and stored as 60.
    EXPECT_EQ(panelSet(kPIDDveControlDelay, [](CPISetData& d) { d.setUInt16(75); }), kIOCSuccess);
    EXPECT_EQ(panelSet(kPIDExtDevEnable, [](CPISetData& d) { d.setBool(false); }), kIOCSuccess);
    EXPECT_EQ(derozud(12)->getChannelNameParam().get(), "Server B 2");
    EXPECT_EQ(derozud(12)->getControlDelayParam().get(), 60) << "clamped";
    EXPECT_FALSE(derozud(12)->getExtDevEnableParam().get());
    // The neighbour keeps its defaults, which would catch a set landing one index off.
    EXPECT_EQ(derozud(11)->getChannelNameParam().get(), "");
    EXPECT_TRUE(derozud(11)->getExtDevEnableParam().get());
    EXPECT_NE(issuedText().find("Server B 2"), std::string::npos);
}

}  // namespace
