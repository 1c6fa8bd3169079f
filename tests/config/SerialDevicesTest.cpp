// The serial line settings of each kind of owner, the system configuration's
// P-Bus II port settings as panels and files reach them, and the peripheral
// set-up's groups: their loads under the load options, lookups and events.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/EditorDevice.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

class CCountingPort : public CSerialPortNotify {
public:
    void settingsChanged() override { ++changes; }
    int changes = 0;
};

CFrameID configFID() { return CFrameID(CFrameID(), 49); }
// The type sits in the lowest four bits with the number above it: ext(2, 1) is 0x40000012, which
// addresses the second editor.
constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }
// The index is the channel less 2, so channel 5 is pbusPort(3), 0x7C000003.
constexpr uint32_t pbusPort(uint32_t i) { return (124u << 24) | i; }

// Builds the settings with each kind of owner's values and reads them back through the
// CSerialPortSettings interface. Timeouts are compared as unsigned numbers, so a timeout of -1 is
// expected as 0xFFFFFFFF.
TEST(SerialPortParams, EachOwnersSettings) {
    struct Row {
        const char* owner;
        int32_t send, recv, txRx, duplex;
        int16_t baud, parity;
        bool readOnly;
    };
    const Row rows[] = {
        {"editor", -1, 0, 0, 1, 4, 0, false},       {"contact tally", 750, 750, 1, 1, 7, 2, false},
        {"DVE and MIDI", -1, -1, 1, 1, 4, 0, true}, {"source machine", -1, 0, 1, 1, 4, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.owner);
        CSerialPortParams params(CDeviceID(ext(2, 0)), CFrameID(), row.send, row.recv, row.txRx, row.duplex, nullptr,
                                 row.baud, row.parity, false, row.readOnly);
        const CSerialPortSettings& s = params;
        EXPECT_EQ(s.getSendTimeout(), uint32_t(row.send));
        EXPECT_EQ(s.getRecvTimeout(), uint32_t(row.recv));
        EXPECT_EQ(s.getTxRxCtrlMode(), row.txRx);
        EXPECT_EQ(s.getDuplexMode(), row.duplex);
        EXPECT_EQ(s.getBaudrate(), uint16_t(row.baud));
        EXPECT_EQ(s.getParity(), uint16_t(row.parity));
        EXPECT_EQ(s.getDatabits(), 3);
        EXPECT_EQ(s.getStopbits(), 0);
        EXPECT_EQ(s.getDirection(), 0);
        EXPECT_FALSE(s.getLoopback());
        EXPECT_FALSE(s.getSwFlowControl());
        EXPECT_EQ(s.getQuery16(), -1);
        EXPECT_EQ(params.getBaudrateParam().isReadOnly() != 0, row.readOnly);
        // A panel's set of a read-only setting is refused.
        if (row.readOnly) {
            StdoutCapture quiet;
            // Identifier 0 will do because the parameter is called directly, without a registry to
            // find it. The value 1 differs from the parity 0 of the read-only rows, so a set that
            // slipped through would show.
            CPISetData set(kPIDSerialPortParity, 0, kSetCmdAbs, true);
            set.setInt16(1);
            EXPECT_EQ(params.getParityParam().setAbs(&set), 2);
            EXPECT_EQ(s.getParity(), uint16_t(row.parity));
        }
    }
    // Anything but a register is reported and answered 0.
    CSerialPortParams params(CDeviceID(ext(2, 0)), CFrameID(), -1, 0, 0, 1, nullptr, 4, 0, false, false);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    StdoutCapture out;
    EXPECT_EQ(params.processMsg(msg), uint32_t(kIOCFail));
    EXPECT_EQ(out.text(), "ERROR: CSerialPortParams::processMsg() called with un-supported optype.\n");
}

class ConfigPorts : public ::testing::Test {
protected:
    ConfigPorts() {
        StdoutCapture quiet;
        CreateDirectoryA("C:\\NV", nullptr);
        config.reset(new CSystemConfig(CSystemConfig::deviceID(), configFID()));
    }
    ~ConfigPorts() override { gNVLoadMode = 0; }
    // Asks the configuration to write itself below the root, then writes the document out. The
    // file object is gone before the text is read back, and root is a named local because the
    // message carries just its address.
    std::string save() {
        {
            CNVFile file(0);
            CNVXmlNodeRef root = file.getRoot();
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVSave;
            msg.mXmlElement = &root;
            StdoutCapture quiet;
            EXPECT_EQ(config->processMsg(msg), uint32_t(kIOCSuccess));
            EXPECT_TRUE(nvSaveXmlDocument("C:\\NV\\cfg.nv"));
        }
        return drive.read("NV/cfg.nv");
    }
    // The options travel in argument 0 of the message, unlike in Peripherals, where the set-up
    // reads them through a pointer.
    void load(const std::string& bytes, uint16_t options = 0) {
        drive.write("NV/cfg.nv", bytes);
        CNVFile file("C:\\NV\\cfg.nv");
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mArg[0] = options;
        msg.mXmlElement = &root;
        StdoutCapture quiet;
        EXPECT_EQ(config->processMsg(msg), uint32_t(kIOCSuccess));
    }
    // A panel's set through the configuration's set message.
    void panelSet(uint16_t pid, uint32_t did, uint32_t command, int16_t value) {
        // The identifier goes both into the set data and into the message's target, and mDataType
        // has to say what mSetData points to. Success is expected for a clamped value as well.
        CPISetData data(pid, did, command, true);
        data.setInt16(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(did);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        StdoutCapture quiet;
        EXPECT_EQ(config->processMsg(msg), uint32_t(kIOCSuccess));
    }
    testsupport::TempDrive drive;
    std::unique_ptr<CSystemConfig> config;
};

TEST_F(ConfigPorts, PBus2PortSettingsOfEachChannel) {
    // P-Bus II ports exist for channels 2 to 9; the neighbours on both sides get null.
    for (int channel : {1, 10}) EXPECT_EQ(config->getPBus2PortParams(channel), nullptr);
    for (int channel = 2; channel <= 9; ++channel) {
        CSerialPortParams* p = config->getPBus2PortParams(channel);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getDID().getIDValue(), pbusPort(uint32_t(channel - 2)));
        // Eight places in a row from 205: channel 2 has 205, channel 9 has 212.
        EXPECT_EQ(p->getFrameID(), CFrameID(configFID(), uint16_t(205 + channel - 2)));
    }
    const CSerialPortSettings& s = *config->getPBus2PortParams(5);
    const uint32_t slots[] = {s.getSendTimeout(), s.getRecvTimeout(), uint32_t(s.getTxRxCtrlMode()),
                              uint32_t(s.getDuplexMode()), s.getBaudrate(), s.getParity(), s.getDatabits(),
                              s.getStopbits()};
    const uint32_t expected[] = {750, 750, 1, 1, 4, 0, 3, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
    EXPECT_EQ(s.getQuery16(), -1);
    EXPECT_EQ(config->getPBus2PortParams(5)->getBaudrateParam().isReadOnly(), 0u);
}

// Counts the notifications step by step: one for each set that changes a value, none for a
// repeated value, a load or a reset. The running total goes 1, 2, 3, 4 and must still be 4 at the
// end, after the client was detached.
TEST_F(ConfigPorts, APanelSetTellsTheChannelOnceAndFilesTellItNothing) {
    CSerialPortParams& p = *config->getPBus2PortParams(5);
    CCountingPort port;
    p.attachClient(&port);
    panelSet(kPIDSerialPortBaudrate, pbusPort(3), kSetCmdAbs, 6);
    EXPECT_EQ(p.getBaudrate(), 6);
    EXPECT_EQ(port.changes, 1);
    // The same value again: nothing to re-apply.
    panelSet(kPIDSerialPortBaudrate, pbusPort(3), kSetCmdAbs, 6);
    EXPECT_EQ(port.changes, 1);
    // A panel's value above the range stops at its top.
    panelSet(kPIDSerialPortStopbits, pbusPort(3), kSetCmdAbs, 4);
    EXPECT_EQ(p.getStopbits(), 2);
    EXPECT_EQ(port.changes, 2);
    panelSet(kPIDSerialPortDirection, pbusPort(3), kSetCmdAbs, 1);
    EXPECT_EQ(port.changes, 3);
    // Puts the stop bits back to their default, so the baud rate is the only setting left that the
    // file check below should find.
    panelSet(kPIDSerialPortStopbits, pbusPort(3), kSetCmdAbs, 0);
    EXPECT_EQ(port.changes, 4);

    // One element, the baud rate's, under its index (beside the editors'
    // names); never the direction.
    const std::string saved = save();
    EXPECT_EQ(testsupport::occurrences(saved, "<param name=\"SerialPort"), 1u) << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "<param name=\"DeviceName\""), 2u) << saved;
    // ID 3 is the port's index, not its channel number 5.
    EXPECT_NE(saved.find("<SerialPrtParams ID=\"3\" nType=\"obj\">\n"
                         "<param name=\"SerialPortBaudrate\" datatype=\"State\">6</param>\n</SerialPrtParams>\n"),
              std::string::npos)
        << saved;

    EXPECT_EQ(saved.find("Direction"), std::string::npos) << saved;
    {
        // After a restart the direction is the default again.
        std::unique_ptr<CSystemConfig> running = std::move(config);
        {
            StdoutCapture quiet;
            // The first configuration is set aside rather than destroyed, because p refers into it
            // and is used again below. load() works on config, so the new one has to sit there
            // meanwhile.
            config.reset(new CSystemConfig(CSystemConfig::deviceID(), configFID()));
        }
        load(saved);
        EXPECT_EQ(config->getPBus2PortParams(5)->getDirection(), 0);
        EXPECT_EQ(config->getPBus2PortParams(5)->getBaudrate(), 6);
        config = std::move(running);
    }
    EXPECT_EQ(p.getDirection(), 1);
    // A load and a reset change the settings without a word to the channel.
    p.resetToDefaults();
    EXPECT_EQ(p.getBaudrate(), 4);
    EXPECT_EQ(p.getDirection(), 0);
    load(saved);
    EXPECT_EQ(p.getBaudrate(), 6);
    EXPECT_EQ(port.changes, 4);
    // The P-Bus II option leaves them as they are.
    p.resetToDefaults();
    load(saved, CSystemConfig::kSkipPeripherals);
    // 4 from the reset, not the stored 6: the option kept the load away from the ports.
    EXPECT_EQ(p.getBaudrate(), 4);
    // Detached: a change waits for the next attach.
    p.detachClient();
    panelSet(kPIDSerialPortParity, pbusPort(3), kSetCmdAbs, 1);
    EXPECT_EQ(port.changes, 4);
    EXPECT_EQ(p.getParity(), 1);
}

// The channel attaches and detaches on its own thread while a panel's
// sets come on the scheduler's.
TEST_F(ConfigPorts, AttachAndSetsOnTwoThreads) {
    CSerialPortParams& p = *config->getPBus2PortParams(9);
    CCountingPort port;
    std::atomic<bool> done{false};
    std::thread panel([&] {
        CPISetData set(kPIDSerialPortBaudrate, pbusPort(7), kSetCmdAbs, true);
        for (int i = 0; i < 2000; ++i) {
            // Alternates 2 and 3, so each of the 2000 sets is a real change and has a reason to
            // notify a client attached at that moment.
            set.setInt16(int16_t(2 + i % 2));
            p.getBaudrateParam().setAbs(&set);
        }
        done = true;
    });
    // Attaches and detaches without a pause until the other thread is done. Each pass ends
    // detached, so no client is left when the loop ends.
    while (!done) {
        p.attachClient(&port);
        p.detachClient();
    }
    panel.join();
    p.attachClient(&port);
    // Taken after the attach, so that a call made by the attach itself would not be counted.
    const int before = port.changes;
    CPISetData set(kPIDSerialPortBaudrate, pbusPort(7), kSetCmdAbs, true);
    // Picks a value that differs from the present one. The last pass, i = 1999, left 2 + 1 = 3, so
    // 7 is sent here; a repeated value would notify nobody.
    set.setInt16(int16_t(p.getBaudrate() == 7 ? 6 : 7));
    p.getBaudrateParam().setAbs(&set);
    EXPECT_EQ(port.changes, before + 1);
}

TEST_F(ConfigPorts, StoredValuesWrapIntoTheirRanges) {
    // A file's values wrap round where a panel's are clamped. Baud rate 9 in a range of eight
    // values, 0 to 7, becomes 1; parity -1 in a range of three becomes 2, the top. ID 0 is the
    // port of channel 2.
    load("<?xml version=\"1.0\"?>\n<SystemConfig>\n<SystemCfg ID=\"62000000\" nType=\"obj\">\n"
         "<SerialPrtParams ID=\"0\" nType=\"obj\">\n<param name=\"SerialPortBaudrate\" datatype=\"State\">9</param>\n"
         "<param name=\"SerialPortParity\" datatype=\"State\">-1</param>\n</SerialPrtParams>\n</SystemCfg>\n"
         "</SystemConfig>\n");
    EXPECT_EQ(config->getPBus2PortParams(2)->getBaudrate(), 1);
    EXPECT_EQ(config->getPBus2PortParams(2)->getParity(), 2);
}

// The set-up shares the configuration's identifier: once registered, what
// the configuration does not take itself reaches it, and the start-up's
// notice is answered without a word.
TEST_F(ConfigPorts, TheSetUpTakesTheConfigurationsOtherMessages) {
    CFrameMsg reg;
    reg.mOpType = kIOCOpTypeRegister;
    reg.mTargetFID = CFrameID(configFID(), 196);
    {
        StdoutCapture quiet;
        // This code does not mean that the registration failed: the outcome is the identifier
        // written into mTargetDID, checked below.
        EXPECT_EQ(config->deliver(reg), uint32_t(kIOCDeliverOpNotSupported));
    }
    EXPECT_EQ(reg.mTargetDID.getIDValue(), CSystemConfig::deviceID().getIDValue());
    struct Case {
        uint32_t opType;
        const char* out;
    };
    // Both messages get the same result code, so the output is what separates them: nothing for
    // the ready notice, and the set-up's own error line for the custom action, which proves that
    // the message got past the configuration.
    const Case cases[] = {{kIOCOpTypeIOCReadySet, ""},
                          {kIOCOpTypeOpActionCustom, "ERROR: CPeripheralSetup::processMsg() called with un-supported optype.\n"}};
    for (const Case& c : cases) {
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mTargetDID = CSystemConfig::deviceID();
        StdoutCapture out;
        EXPECT_EQ(config->processMsg(msg), uint32_t(kIOCOpTypeNotSupported));
        EXPECT_EQ(out.text(), c.out);
    }
}

// A device object standing in for a group's class: counts its loads and
// stores one text.
class CStubDevice : public CSerialBusDevice {
public:
    CStubDevice(const char* name, uint32_t did)
        : CSerialBusDevice(CDeviceID(did), CFrameID(), name, -1, 0, 1, 1, nullptr, -1, 4, 0, false, false) {}
    // Writes one text so that the element is not empty; an object without content is not kept in
    // the document, and the save test looks for these elements.
    void writeXml(CNVXmlNodeRef element) override {
        SimpleStringXML text{"Mark", "1", false};
        CNVXmlDoc::instance().writeSimpleString(element, text);
    }
    void readXml(CNVXmlNodeRef) override { ++loads; }
    int loads = 0;
};

class CStubMachine : public CSrcMachineConfigBase {
public:
    explicit CStubMachine(uint32_t did)
        : CSrcMachineConfigBase(CDeviceID(did), CFrameID(), "SrcMachineIF", -1, 0, 1, 1, nullptr, -1, 4, 0, false,
                                true) {}
    // Keeps the last call's arguments and a running count, so a test can tell which machine was
    // switched, how, and whether others were touched.
    void setExtDevEnable(bool enable, uint16_t surface) override {
        enabled = enable;
        lastSurface = surface;
        ++calls;
    }
    void writeXml(CNVXmlNodeRef) override {}
    void readXml(CNVXmlNodeRef) override { ++loads; }
    int loads = 0;
    int calls = 0;
    // Starts as true, so that an event that disables the machine leaves a visible change.
    bool enabled = true;
    uint16_t lastSurface = 0;
};

class CStubRemAux : public CRemAuxDeviceBase {
public:
    explicit CStubRemAux(uint32_t did) : CRemAuxDeviceBase(CDeviceID(did), CFrameID(), "RemAuxIF", "") {}
    bool isRemAuxConfigured() const override { return configured; }
    int16_t getRemAuxPanelType() const override { return type; }
    int16_t getRemAuxPanelID() const override { return id; }
    std::string getRemAuxIPAddr() const override { return ip; }
    void readXml(CNVXmlNodeRef) override { ++loads; }
    bool configured = false;
    int16_t type = 0;
    int16_t id = -1;
    std::string ip;
    int loads = 0;
};

class CStubXml : public CFrFeatureXmlBase {
public:
    CStubXml(const char* name, uint32_t did) : CFrFeatureXmlBase(CDeviceID(did), name, "") {}
    void readXml(CNVXmlNodeRef) override { ++loads; }
    int loads = 0;
};

// A set-up with one stand-in in every place; loads counted per group.
class Peripherals : public ::testing::Test {
protected:
    Peripherals() : setup(CSystemConfig::deviceID(), CFrameID(configFID(), 196), &options, registry) {
        using P = CPeripheralSetup;
        for (int g = 0; g < P::kNumGroups; ++g)
            for (int i = 0; i < P::groupSize(P::eGroup(g)); ++i) {
                std::unique_ptr<CFrFeatureXmlBase> object;
                const uint32_t did = ext(uint32_t(g), uint32_t(i));
                switch (g) {
                    case P::kRouter: object.reset(new CStubXml("RouterIF", did)); break;
                    case P::kRemAux: object.reset(new CStubRemAux(did)); break;
                    case P::kMidi: object.reset(new CStubDevice("MidiIF", did)); break;
                    case P::kDve: object.reset(new CStubDevice("DveIF", did)); break;
                    case P::kEditor: object.reset(new CStubDevice("EditorIF", did)); break;
                    case P::kDerozud:
                    case P::kDerozudSystem: object.reset(new CStubXml("DerozudIF", did)); break;
                    case P::kSrcMachine: object.reset(new CStubMachine(did)); break;
                    case P::kRemAuxSerial: object.reset(new CStubDevice("RemAuxSerialIF", did)); break;
                    default: object.reset(new CStubDevice("ConTallyIF", did)); break;
                }
                EXPECT_TRUE(setup.install(P::eGroup(g), i, std::move(object)));
            }
    }
    ~Peripherals() override { gNVLoadMode = 0; }
    int loads(CPeripheralSetup::eGroup group, int position) {
        CFrFeatureXmlBase* m = setup.getMember(group, position);
        if (auto* d = dynamic_cast<CStubDevice*>(m)) return d->loads;
        if (auto* d = dynamic_cast<CStubMachine*>(m)) return d->loads;
        if (auto* d = dynamic_cast<CStubRemAux*>(m)) return d->loads;
        return dynamic_cast<CStubXml*>(m)->loads;
    }
    // How many objects of each group loaded, in save order.
    std::vector<int> loadedPerGroup() {
        std::vector<int> counts;
        for (int g = 0; g < CPeripheralSetup::kNumGroups; ++g) {
            int n = 0;
            for (int i = 0; i < CPeripheralSetup::groupSize(CPeripheralSetup::eGroup(g)); ++i)
                n += loads(CPeripheralSetup::eGroup(g), i);
            counts.push_back(n);
        }
        return counts;
    }
    // Loads the set-up from a document holding these elements.
    void loadFrom(const std::string& content, uint16_t w, int mode) {
        drive.write("p.nv", "<?xml version=\"1.0\"?>\n<R>\n<PeriSetup ID=\"1\" nType=\"obj\">\n" + content +
                                "</PeriSetup>\n</R>\n");
        CNVFile file("C:\\p.nv");
        // Set anew by each call and, unlike gNVLoadMode, left in place afterwards.
        options = w;
        gNVLoadMode = mode;
        xmlFindObject(file.getRoot(), setup);
        gNVLoadMode = 0;
    }
    testsupport::TempDrive drive;
    uint16_t options = 0;
    ObjMap registry;
    CPeripheralSetup setup;
};

TEST_F(Peripherals, TheLoadOptionsAndTheModeNarrowTheLoad) {
    // The document has an element of every group's first object.
    const std::string all =
        "<RouterIF ID=\"1\" nType=\"obj\"/>\n<RemAuxIF ID=\"0\" nType=\"obj\"/>\n<MidiIF ID=\"0\" nType=\"obj\"/>\n"
        "<DveIF ID=\"0\" nType=\"obj\"/>\n<EditorIF ID=\"0\" nType=\"obj\"/>\n<DerozudIF ID=\"1\" nType=\"obj\"/>\n"
        "<DerozudIF ID=\"OMNI_1\" nType=\"obj\"/>\n<SrcMachineIF ID=\"1\" nType=\"obj\"/>\n"
        "<ConTallyIF ID=\"1\" nType=\"obj\"/>\n<RemAuxSerialIF ID=\"1\" nType=\"obj\"/>\n";
    // Mode 0 loads what the document names, one object per group here; mode 1 loads every place of
    // a group, such as all 40 remote aux slots. In either mode 0x010 leaves just the router and
    // remote aux, 0x100 takes out the router alone, and 0x110 does both, so remote aux remains.
    struct Case {
        uint16_t w;
        int mode;
        // router, remote aux, MIDI, DVE, editors, automation, system one,
        // machines, tally, remote aux line
        std::vector<int> loaded;
    };
    const Case cases[] = {
        {0x000, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},   {0x010, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x100, 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},   {0x110, 0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x000, 1, {1, 40, 16, 2, 2, 38, 1, 38, 1, 1}}, {0x010, 1, {1, 40, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x100, 1, {0, 40, 16, 2, 2, 38, 1, 38, 1, 1}}, {0x110, 1, {0, 40, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("W " + std::to_string(c.w) + " mode " + std::to_string(c.mode));
        // The counters are never reset, so each case compares against the totals from before its
        // load.
        const std::vector<int> before = loadedPerGroup();
        loadFrom(all, c.w, c.mode);
        std::vector<int> now = loadedPerGroup();
        for (size_t g = 0; g < now.size(); ++g) now[g] -= before[g];
        EXPECT_EQ(now, c.loaded);
    }
}

TEST_F(Peripherals, AGroupMissingFromTheDocumentKeepsItsValues) {
    // Mode 0: only the MIDI group is present, and of it only device 3.
    loadFrom("<MidiIF ID=\"3\" nType=\"obj\"/>\n", 0, 0);
    for (int i = 0; i < CPeripheralSetup::kNumMidi; ++i)
        EXPECT_EQ(loads(CPeripheralSetup::kMidi, i), i == 3 ? 1 : 0) << i;
    // In mode 0 the objects of an absent group are not loaded at all, so their values survive.
    EXPECT_EQ(loads(CPeripheralSetup::kRemAux, 0), 0);
    EXPECT_EQ(loads(CPeripheralSetup::kSrcMachine, 0), 0);
    // A document with no MIDI element leaves every MIDI device alone.
    loadFrom("<DveIF ID=\"1\" nType=\"obj\"/>\n", 0, 0);
    EXPECT_EQ(loads(CPeripheralSetup::kDve, 1), 1);
    EXPECT_EQ(loads(CPeripheralSetup::kMidi, 3), 1);
    EXPECT_EQ(loads(CPeripheralSetup::kRemAuxSerial, 0), 0) << "a file from before the remote aux line";
}

TEST_F(Peripherals, SaveOrderAndIdentifierTexts) {
    CreateDirectoryA("C:\\NV", nullptr);
    {
        CNVFile file(0);
        xmlBeginObject(file.getRoot(), setup);
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\p.nv"));
    }
    const std::string saved = drive.read("NV/p.nv");
    // Only the serial stand-ins write: MIDI, DVE, editors, tally.
    const char* const order[] = {"<MidiIF ID=\"0\"", "<MidiIF ID=\"15\"", "<DveIF ID=\"1\"", "<EditorIF ID=\"1\"",
                                 "<ConTallyIF ID=\"1\""};
    size_t at = 0;
    for (const char* item : order) {
        // Each search starts where the last hit was, so an element out of order is not found and
        // the test fails.
        const size_t found = saved.find(item, at);
        ASSERT_NE(found, std::string::npos) << item << "\n" << saved;
        at = found;
    }
    // Identifier texts differ in base: position 37 of the machines reads 38, while position 39 of
    // the remote aux slots reads 39.
    EXPECT_EQ(setup.getMember(CPeripheralSetup::kSrcMachine, 37)->getIDText(), "38");
    EXPECT_EQ(setup.getMember(CPeripheralSetup::kDerozudSystem, 0)->getIDText(), "OMNI_1");
    EXPECT_EQ(setup.getMember(CPeripheralSetup::kRemAux, 39)->getIDText(), "39");
}

TEST_F(Peripherals, RemoteAuxLookups) {
    auto slot = [&](int i) { return static_cast<CStubRemAux*>(setup.getRemAuxDeviceAt(i)); };
    slot(2)->configured = true;
    slot(2)->id = 7;
    slot(5)->configured = true;
    slot(5)->id = 7;
    // Lower than slot 2 and with the same ID, but of type 1: the lookup by ID must pass over it,
    // and the lookup by IP finds it.
    slot(1)->configured = true;
    slot(1)->type = 1;
    slot(1)->id = 7;
    slot(1)->ip = "10.0.0.12";
    slot(3)->configured = true;
    // The unsigned address 0xFFFF has the bits of -1, yet it must not match a slot whose ID is -1.
    slot(3)->id = -1;
    EXPECT_EQ(setup.getRemAuxDevice(7), slot(2));
    EXPECT_EQ(setup.getRemAuxDevice(0xFFFF), nullptr);
    EXPECT_EQ(setup.getRemAuxDevice(8), nullptr);
    EXPECT_EQ(setup.getRemAuxDeviceByIP("10.0.0.12"), slot(1));
    // A leading part of slot 1's address is no match; the whole text counts.
    EXPECT_EQ(setup.getRemAuxDeviceByIP("10.0.0.1"), nullptr);
    slot(1)->configured = false;
    EXPECT_EQ(setup.getRemAuxDeviceByIP("10.0.0.12"), nullptr);
}

TEST_F(Peripherals, ExternalDeviceEvents) {
    auto machine = [&](int n) { return static_cast<CStubMachine*>(setup.getSrcMachine(n)); };
    // Hands one event to the set-up and returns what it printed. The control point 1 set here
    // equals the surface the machines are expected to receive.
    auto event = [&](uint16_t id, std::vector<uint8_t> bytes) {
        CpiEventData e(id, CSystemConfig::deviceID());
        e.mControlPoint = 1;
        e.setData(bytes.data(), bytes.size());
        StdoutCapture out;
        setup.enjoyEvent(&e);
        return out.text();
    };
    // Event 117 with the single byte 0 switches off all 38 machines at once; event 160 carries a
    // machine number followed by 1 to enable that machine.
    EXPECT_EQ(event(117, {0}), "");
    for (int n = 1; n <= 38; ++n) {
        EXPECT_FALSE(machine(n)->enabled);
        EXPECT_EQ(machine(n)->lastSurface, 1);
    }
    EXPECT_EQ(event(160, {5, 1}), "");
    EXPECT_TRUE(machine(5)->enabled);
    // Missing or short data: nothing.
    EXPECT_EQ(event(117, {}), "");
    EXPECT_EQ(event(160, {6}), "");
    // Numbers outside the machines: reported, nobody touched.
    for (uint8_t number : {uint8_t(0), uint8_t(39), uint8_t(255)}) {
        EXPECT_EQ(testsupport::occurrences(event(160, {number, 1}), "ERROR:CPeripheralSetup::enjoyEvent() EID=160"),
                  1u);
    }
    int calls = 0;
    for (int n = 1; n <= 38; ++n) calls += machine(n)->calls;
    // 38 calls from the first event and one for machine 5. A call made for the short or
    // out-of-range events would raise the sum.
    EXPECT_EQ(calls, 39);
    EXPECT_EQ(event(118, {1}), "ERROR:CPeripheralSetup::enjoyEvent() EID=118 not supported.\n");
    // The number is printed as a signed 16-bit value, so 0xFFFF appears as -1.
    EXPECT_EQ(event(0xFFFF, {1}), "ERROR:CPeripheralSetup::enjoyEvent() EID=-1 not supported.\n");
}

// The edit-controller interfaces and the contact tally line in the
// configuration's files: what a fresh one writes, what a load without
// elements gives back.
TEST_F(ConfigPorts, EditorsAndTheTallyLineInTheFiles) {
    CPeripheralSetup& setup = config->getPeripheralSetup();
    auto& editor = *static_cast<CEditorDevice*>(setup.getMember(CPeripheralSetup::kEditor, 1));
    auto& tally = *static_cast<CSerialBusDevice*>(setup.getMember(CPeripheralSetup::kTally, 0));
    EXPECT_EQ(editor.getDeviceNameParam().get(), "Editor 2");
    EXPECT_EQ(tally.getSerialPortNum(), 6);
    EXPECT_STREQ(tally.getName(), "CSerialBusDevice");
    const CSerialPortSettings& line = tally.getSerialPortParams();
    EXPECT_EQ(line.getBaudrate(), 7);
    EXPECT_EQ(line.getParity(), 2);

    // Editor 2 writes its name and nothing else; the tally line nothing.
    const std::string fresh = save();
    // The name is written even though it is the default, while the tally line's default port 6 is
    // not.
    EXPECT_NE(fresh.find("<EditorIF ID=\"1\" nType=\"obj\">\n"
                         "<param name=\"DeviceName\" datatype=\"String\">Editor 2</param>\n</EditorIF>\n"),
              std::string::npos)
        << fresh;
    EXPECT_EQ(fresh.find("ConTallyIF"), std::string::npos) << fresh;

    // A panel's delay above the range stops at 300.
    panelSet(kPIDDveControlDelay, ext(2, 1), kSetCmdAbs, 500);
    EXPECT_EQ(editor.getControlDelayParam().get(), 300);

    const std::string head =
        "<?xml version=\"1.0\"?>\n<SystemConfig>\n<SystemCfg ID=\"62000000\" nType=\"obj\">\n"
        "<PeriSetup ID=\"1\" nType=\"obj\">\n";
    const std::string tail = "</PeriSetup>\n</SystemCfg>\n</SystemConfig>\n";
    struct Case {
        const char* what;
        std::string editorBody;
        std::string tallyBody;
        const char* name;
        int16_t editorPort, tallyPort;
    } const cases[] = {
        {"nothing stored", "", "", "Editor 2", -1, 6},
        {"an empty name, ports stored",
         "<param name=\"DeviceName\" datatype=\"String\"></param>\n"
         "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n",
         "<param name=\"SerialPortNum\" datatype=\"Int16\">-1</param>\n", "Editor 2", 4, -1},
        {"a name", "<param name=\"DeviceName\" datatype=\"String\">Cut room B</param>\n", "", "Cut room B", -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // None of these values is a default or stored in a case, so the results below must come
        // from the load: protocol 0 and port -1 where the element is absent, port 4 where the file
        // has it.
        editor.getProtocolParam().set(2);
        editor.getSerialPortNumParam().set(7);
        tally.getSerialPortNumParam().set(8);
        load(head + "<EditorIF ID=\"1\" nType=\"obj\">\n" + c.editorBody + "</EditorIF>\n" +
             "<ConTallyIF ID=\"1\" nType=\"obj\">\n" + c.tallyBody + "</ConTallyIF>\n" + tail);
        // An empty stored name counts as none and gives the default back, but a stored port of -1
        // is taken as it is and does not turn into the tally default 6.
        EXPECT_EQ(editor.getDeviceNameParam().get(), c.name);
        EXPECT_EQ(editor.getProtocolParam().get(), 0);
        // The panel set above left 300; the first load, without this element, puts 0 back.
        EXPECT_EQ(editor.getControlDelayParam().get(), 0);
        EXPECT_EQ(editor.getSerialPortNum(), c.editorPort);
        EXPECT_EQ(tally.getSerialPortNum(), c.tallyPort);
    }
}

}  // namespace
