// The remote aux panel slots of the peripheral set-up: panel sets of the
// configured flag and the control surface against the resource manager's
// answers, files under the load options, the button maps and the lookups.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/PanelColourNames.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "suite/RemAuxButtonToBusPrefs.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Drives the remote aux slots of a CPeripheralSetup through panel sets, messages and files, with a
// fake resource manager on the far side. The fixture installs its own sender on each slot, so an
// assignment a slot sends ends in answer(), which records it in sent and replies as mode and
// replySurface say. A test therefore chooses the reply and clears sent before it triggers the
// slot, then compares the slot's state with the recorded messages. Files pass through a temporary
// drive, and the load options and gNVLoadMode are in force only while a load runs.
const char kFailLine[] = "CRemAuxDevice::assignRemoteAuxInstance() failed to deliver msg.\n";

// What the resource manager answers to an assignment.
enum class Answer { kAccept, kRefuse, kUndelivered };

struct Sent {
    uint32_t surface;
    uint32_t panel;
};

// options and registry are declared ahead of setup because setup is handed both when it is built,
// and members are built in declaration order. The senders are installed in the constructor body,
// when mode and sent exist as well.
class RemAuxSlots : public ::testing::Test {
protected:
    RemAuxSlots() : setup(CSystemConfig::deviceID(), CFrameID(CFrameID(CFrameID(), 49), 196), &options, registry) {
        for (int i = 0; i < CPeripheralSetup::kNumRemAux; ++i) slot(i)->setSender([this](CFrameMsg& m) {
            return answer(m);
        });
    }
    ~RemAuxSlots() override { gNVLoadMode = 0; }

    CRemAuxDevice* slot(int i) { return dynamic_cast<CRemAuxDevice*>(setup.getRemAuxDeviceAt(i)); }

    // Reports on two levels: the return value tells whether the message was delivered,
    // mHandlerStatus whether the receiver agreed. A refusal is thus a successful delivery with
    // status 1, while an undelivered message returns kIOCTargetNotResolved and leaves the status
    // alone.
    uint32_t answer(CFrameMsg& m) {
        EXPECT_EQ(m.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(m.mCustomAction, 4504);
        EXPECT_EQ(m.mTargetDID.getIDValue(), 0x01000007u);
        EXPECT_EQ(m.mRouteLocal, 1);
        sent.push_back({m.mArg[0], m.mArg[1]});
        switch (mode) {
            case Answer::kAccept:
                // With replySurface 0 a request for surface 1 is accepted but answered with 0,
                // which shows whether the slot takes the reply or its own request.
                if (replySurface >= 0) m.mArg[0] = uint32_t(replySurface);
                m.mHandlerStatus = 0;
                return kIOCSuccess;
            case Answer::kRefuse:
                m.mHandlerStatus = 1;
                return kIOCSuccess;
            default:
                return kIOCTargetNotResolved;
        }
    }

    // Sends one absolute set through the registry, as bool for the configured flag and as int16
    // for any other PID, so just one of boolValue and value counts. The registry is expected to
    // answer 0 even where the slot clamps the value or the resource manager refuses it.
    void panelSet(uint16_t pid, uint32_t did, bool boolValue, int16_t value = 0) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        if (pid == kPIDRemAuxConfigured)
            data.setBool(boolValue);
        else
            data.setInt16(value);
        EXPECT_EQ(registry.processSetMessage(&data), 0);
    }

    std::string save() {
        CreateDirectoryA("C:\\NV", nullptr);
        {
            CNVFile file(0);
            xmlBeginObject(file.getRoot(), setup);
            EXPECT_TRUE(nvSaveXmlDocument("C:\\NV\\p.nv"));
        }
        return drive.read("NV/p.nv");
    }
    // setup reads the options through the pointer it got at construction, so the options and
    // gNVLoadMode must both be in place before xmlFindObject. They go back to 0 afterwards, so
    // that sets and saves between loads run without them.
    void load(const std::string& document, uint16_t w, int nvMode) {
        drive.write("p.nv", document);
        CNVFile file("C:\\p.nv");
        options = w;
        gNVLoadMode = nvMode;
        xmlFindObject(file.getRoot(), setup);
        gNVLoadMode = 0;
        options = 0;
    }

    testsupport::TempDrive drive;
    uint16_t options = 0;
    ObjMap registry;
    CPeripheralSetup setup;
    Answer mode = Answer::kAccept;
    int replySurface = -1;  // -1 echoes the request
    std::vector<Sent> sent;
};

// A slot resets its panel fields only when it goes from configured to not configured, but it sends
// one assignment and drops the online flag on every configured set, changed or not. The second row
// shows the difference: true to false sends surface 0, the refusal leaves the surface at 1, and
// the panel fields are reset all the same.
TEST_F(RemAuxSlots, ConfiguredSetsAgainstTheResourceManagersAnswer) {
    struct Case {
        bool before, after;
        Answer answer;
        uint16_t surface;  // afterwards
        bool reset;
    };
    // The surface starts at 1 and an accepting answer returns 0.
    const Case cases[] = {
        {true, false, Answer::kAccept, 0, true},        {true, false, Answer::kRefuse, 1, true},
        {true, false, Answer::kUndelivered, 1, true},   {false, false, Answer::kAccept, 0, false},
        {false, true, Answer::kRefuse, 1, false},       {true, true, Answer::kUndelivered, 1, false},
        {false, true, Answer::kAccept, 0, false},       {false, false, Answer::kUndelivered, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after) + " answer " +
                     std::to_string(int(c.answer)));
        CRemAuxDevice& s = *slot(3);
        s.getCtrlSurfaceParam().set(1);
        s.getConfiguredParam().set(c.before);
        s.getPanelTypeParam().set(0);
        s.getPanelNameParam().setValueLocked("Studio");
        s.getPanelIDParam().set(5);
        s.getIPAddrParam().setValueLocked("10.1.1.9");
        s.getDestinationTypeParam().set(1);
        s.setPanelOnline(true);
        sent.clear();
        mode = c.answer;
        replySurface = 0;
        StdoutCapture out;
        // Slot 3 appears as 3 shifted left by four bits, here with low digit 7 and in the panel
        // identifier 0x69000030 with low digit 0.
        panelSet(kPIDRemAuxConfigured, 0x40000037, c.after);
        EXPECT_EQ(testsupport::occurrences(out.text(), kFailLine), c.answer == Answer::kUndelivered ? 1u : 0u);
        EXPECT_FALSE(s.isPanelOnline());
        EXPECT_EQ(s.isRemAuxConfigured(), c.after);
        EXPECT_EQ(s.getCtrlSurface(), c.surface);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].surface, c.reset ? 0u : 1u);
        EXPECT_EQ(sent[0].panel, 0x69000030u);
        EXPECT_EQ(s.getRemAuxPanelType(), c.reset ? 1 : 0);
        EXPECT_EQ(s.getPanelNameParam().get(), c.reset ? "" : "Studio");
        EXPECT_EQ(s.getRemAuxPanelID(), c.reset ? -1 : 5);
        EXPECT_EQ(s.getIPAddress(), c.reset ? "" : "10.1.1.9");
        EXPECT_EQ(s.getDestinationTypeParam().get(), c.reset ? 0 : 1);
    }
}

// The surface follows the reply, not the set. The refusal has to come first, because once an
// accepted set has left the surface at 1 a refused one could not be told from it.
TEST_F(RemAuxSlots, ControlSurfaceOnlyThroughTheResourceManager) {
    CRemAuxDevice& s = *slot(39);
    EXPECT_EQ(s.getDID().getIDValue(), 0x40000277u);
    for (Answer a : {Answer::kRefuse, Answer::kAccept}) {
        mode = a;
        sent.clear();
        panelSet(kPIDCtrlSurfaceNumber, 0x40000277, false, 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].surface, 1u);
        EXPECT_EQ(sent[0].panel, 0x69000270u);
        EXPECT_EQ(s.isCtrlSurface1(), a == Answer::kAccept);
    }
    // The value query: the surface for its PID, status 1 for any other.
    for (uint16_t pid : {uint16_t(kPIDCtrlSurfaceNumber), uint16_t(kPIDRemAuxPanelID)}) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamValue;
        msg.mPID = pid;
        msg.mArg[0] = 77;
        EXPECT_EQ(s.processMsg(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(msg.mHandlerStatus, pid == kPIDCtrlSurfaceNumber ? 0 : 1);
        if (pid == kPIDCtrlSurfaceNumber) {
            EXPECT_EQ(msg.mArg[0], 1u);
        }
    }
    // The panel address clamps; other set commands on a feature entry
    // reach the base and change nothing.
    for (auto [given, kept] : {std::pair<int16_t, int16_t>{40, 31}, {-5, -1}, {12, 12}}) {
        // The limits are -1 and 31: 40 becomes 31, -5 becomes -1 and 12 stays.
        panelSet(kPIDRemAuxPanelID, 0x40000277, false, given);
        EXPECT_EQ(s.getRemAuxPanelID(), kept);
    }
    sent.clear();
    // This slot was never configured, so a toggle that took effect would turn the flag on and send
    // an assignment; neither may happen.
    CPISetData toggle(kPIDRemAuxConfigured, 0x40000277, kSetCmdToggle, true);
    StdoutCapture quiet;
    registry.processSetMessage(&toggle);
    EXPECT_FALSE(s.isRemAuxConfigured());
    EXPECT_TRUE(sent.empty());
}

TEST_F(RemAuxSlots, FilesUnderTheLoadOptions) {
    // Fresh slots hold only defaults: nothing is written (an empty object
    // is not kept); with a host address, that one value inside its object.
    EXPECT_EQ(save().find("RemAuxIF"), std::string::npos);
    slot(0)->getHostParams().getHostIpAddressLocalParam().set(2);
    const std::string hostOnly = save();
    const size_t at = hostOnly.find("<RemAuxIF ID=\"0\"");
    ASSERT_NE(at, std::string::npos) << hostOnly;
    const std::string first = hostOnly.substr(at, hostOnly.find("</RemAuxIF>", at) - at);
    EXPECT_EQ(testsupport::occurrences(first, "<param"), 1u) << first;
    // Position stands for nesting here: the HostParams tag has to open before the value appears. A
    // missing tag gives npos, the largest size_t, and fails the comparison.
    EXPECT_LT(first.find("<HostParams ID=\"1\" nType=\"obj\""), first.find("HostIpAddressLocal")) << first;
    // Back to the default, so slot 0 is absent from the document stored below and slot 7 is the
    // only one in it.
    slot(0)->getHostParams().getHostIpAddressLocalParam().set(1);

    CRemAuxDevice& s = *slot(7);
    s.getConfiguredParam().set(true);
    s.getCtrlSurfaceParam().set(1);
    s.getPanelTypeParam().set(0);
    s.getPanelNameParam().setValueLocked("Truck");
    s.getPanelIDParam().set(9);
    s.getIPAddrParam().setValueLocked("10.0.0.7");
    s.getDestinationTypeParam().set(1);
    s.getHostParams().getHostIpAddressLocalParam().set(0x0A000001u);
    s.setPanelOnline(true);
    const std::string stored = save();
    EXPECT_EQ(stored.find("RemAuxPanelOnline"), std::string::npos);
    EXPECT_EQ(stored.find("ShiftBusPrefsOn"), std::string::npos);

    // Puts slot 7 into a state unlike the stored one before each load. Host address 5 is neither
    // the stored value nor the default 1, so a kept value, a loaded one and a default can be told
    // apart.
    auto reset = [&] {
        StdoutCapture quiet;
        s.resetPanel();
        s.getHostParams().getHostIpAddressLocalParam().set(5);
        s.setPanelOnline(true);
        sent.clear();
    };
    for (int nvMode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(nvMode));
        reset();
        load(stored, CRemAuxDevice::kLoadKeepRemAux, nvMode);
        EXPECT_TRUE(sent.empty());
        EXPECT_FALSE(s.isRemAuxConfigured());
        EXPECT_EQ(s.getHostParams().getHostIpAddressLocal(), 5u);

        reset();
        load(stored, 0, nvMode);
        EXPECT_TRUE(s.isRemAuxConfigured());
        EXPECT_TRUE(s.isCtrlSurface1());
        EXPECT_EQ(s.getRemAuxPanelType(), 0);
        EXPECT_EQ(s.getPanelNameParam().get(), "Truck");
        EXPECT_EQ(s.getRemAuxPanelID(), 9);
        EXPECT_EQ(s.getIPAddress(), "10.0.0.7");
        EXPECT_EQ(s.getDestinationTypeParam().get(), 1);
        EXPECT_EQ(s.getHostParams().getHostIpAddressLocal(), 0x0A000001u);
        EXPECT_TRUE(s.isPanelOnline());  // a load leaves it
        // Each slot loaded tells the resource manager its surface: mode 1
        // loads all, mode 0 those in the document.
        ASSERT_EQ(sent.size(), nvMode == 1 ? size_t(CPeripheralSetup::kNumRemAux) : 1u);
        // In mode 1 the slots report in index order, so slot 7 is the eighth entry; in mode 0 it
        // is the only one.
        const Sent& own = sent[nvMode == 1 ? 7 : 0];
        EXPECT_EQ(own.surface, 1u);
        EXPECT_EQ(own.panel, 0x69000070u);
    }
    // A stored host address 0 loads as 1; missing elements default.
    std::string zero = stored;
    const size_t host = zero.find("167772161");
    ASSERT_NE(host, std::string::npos) << stored;
    zero.replace(host, 9, "0");
    const size_t name = zero.find("Truck");
    ASSERT_NE(name, std::string::npos);
    // Cuts the whole line that holds the name, from the last param tag before it through its
    // newline. The slot still has Truck from the previous load, so the empty name below proves
    // that a missing element is set to its default rather than skipped.
    zero.replace(zero.rfind("<param", name), zero.find('\n', name) + 1 - zero.rfind("<param", name), "");
    load(zero, 0, 0);
    EXPECT_EQ(s.getHostParams().getHostIpAddressLocal(), 1u);
    EXPECT_EQ(s.getPanelNameParam().get(), "");
    EXPECT_TRUE(s.isRemAuxConfigured());
}

class CMapSet : public CRemAuxMapSet {
public:
    // Gives button b the bus 100 + b, so that an answer names the map it came from and cannot be
    // confused with the 0 that stands for no map.
    CMapSet() {
        for (int b = 0; b < CRemAuxDevice::kButtons; ++b) {
            buses[b].reset(new CRemAuxButtonToBusPrefs(CDeviceID(0x6A000000u | uint32_t(b)), nullptr, nullptr, uint16_t(b)));
            buses[b]->setAuxBusID(uint16_t(100 + b));
        }
    }
    CRemAuxButtonToSourceMappingPrefs* getButtonToSourceMap() const override { return toSource; }
    CRemAuxJsoToSourceMappingPrefs* getJsoToSourceMap() const override { return jso; }
    CRemAuxButtonToBusPrefs* getButtonBusMap(int b) const override {
        return b >= 0 && b < CRemAuxDevice::kButtons ? buses[b].get() : nullptr;
    }
    std::unique_ptr<CRemAuxButtonToBusPrefs> buses[CRemAuxDevice::kButtons];
    CRemAuxButtonToSourceMappingPrefs* toSource = nullptr;
    CRemAuxJsoToSourceMappingPrefs* jso = nullptr;
};

uint32_t connect(CRemAuxDevice& s, CRemAuxMapSet* set, uint32_t type = CRemAuxDevice::kTypeMapSet,
                 int16_t action = 0) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mCustomData = set;
    msg.mCustomDataType = type;
    return s.processMsg(msg);
}

TEST_F(RemAuxSlots, ButtonBusesBeforeAndAfterTheMapsConnect) {
    CRemAuxDevice& s = *slot(0);
    // Before any connect there is no map to read.
    EXPECT_EQ(s.getButtonBus(34), 0);
    EXPECT_EQ(s.getButtonBus(0), 0);
    EXPECT_EQ(s.getButtonToSourceMapping(), nullptr);
    CMapSet maps;
    EXPECT_EQ(connect(s, &maps), uint32_t(kIOCSuccess));
    EXPECT_EQ(s.getButtonBus(34), 134);
    EXPECT_EQ(s.getButtonBus(35), 0);
    EXPECT_EQ(s.getButtonBus(0xFFFF), 0);
    // Without a set, with another type or another action: 7, maps kept.
    CMapSet other;
    EXPECT_EQ(connect(s, nullptr), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(connect(s, &other, 3), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(connect(s, &other, CRemAuxDevice::kTypeMapSet, 1), uint32_t(kIOCOpTypeNotSupported));
    // The refused set in other still says 134 for this button, so reading 7 shows both that the
    // first set is kept and that its map is read live.
    maps.buses[34]->setAuxBusID(7);
    EXPECT_EQ(s.getButtonBus(34), 7);
    // A set missing a map answers 0 for that button.
    maps.buses[3].reset();
    EXPECT_EQ(connect(s, &maps), uint32_t(kIOCSuccess));
    EXPECT_EQ(s.getButtonBus(3), 0);
    EXPECT_EQ(s.getButtonBus(4), 104);
}

// Both lookups want a configured slot: the one by address takes panel type 0 with an equal ID, the
// one by IP takes type 1 with an equal text.
TEST_F(RemAuxSlots, LookupsTakeTheLowestMatchingConfiguredSlot) {
    auto configure = [&](int i, bool on, int16_t type, int16_t id, const std::string& ip) {
        slot(i)->getConfiguredParam().set(on);
        slot(i)->getPanelTypeParam().set(type);
        slot(i)->getPanelIDParam().set(id);
        slot(i)->getIPAddrParam().setValueLocked(ip);
    };
    configure(4, false, 0, 3, "10.0.0.5");
    configure(9, true, 1, 3, "10.0.0.5");
    configure(12, true, 0, 3, "10.0.0.50");
    configure(20, true, 0, 3, "");
    configure(30, true, 1, 3, "10.0.0.5");
    // Its ID -1 has the bit pattern 0xFFFF, but the address lookup must not find it. By IP it is
    // found, past slot 12, which has the same text but type 0.
    configure(31, true, 1, -1, "10.0.0.50");
    configure(33, true, 1, 5, "1.2.3.4");
    struct Case {
        uint16_t address;
        int serial;  // slot or -1
        std::string ip;
        int network;
    };
    const Case cases[] = {
        {3, 12, "10.0.0.5", 9}, {0xFFFF, -1, "10.0.0.50", 31}, {4, -1, "10.0.0", -1}, {3, 12, "10.0.0.5 ", -1},
        {3, 12, "", -1}, {5, -1, "1.2.3.4", 33}, {4, -1, "20.0.0.50", -1}, {4, -1, "10.0.0.51", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(setup.getRemAuxDevice(c.address), c.serial < 0 ? nullptr : slot(c.serial));
        EXPECT_EQ(setup.getRemAuxDeviceByIP(c.ip), c.network < 0 ? nullptr : slot(c.network));
    }
}

TEST(PanelColourNames, DeclarationOrderWithDuplicatesSeparate) {
    const std::vector<std::string> expected = {
        "WHITE",     "YELLOW",        "LIGHT_BLUE", "LIGHT_GREEN", "LIGHT_BLUE", "TALLY_RED",
        "GREEN",     "LIGHT_GREEN",   "YELLOW",     "LIGHT_YELLOW", "ORANGE",    "LIGHT_ORANGE",
        "MAGENTA",   "LIGHT_MAGENTA", "RED",        "LIGHT_RED",   "WHITE",      "GREEN",
        "CYAN",      "PURPLE",        "LIGHT_ORANGE", "BLUE",      "WHITE",      "INV"};
    ASSERT_EQ(std::size(panelcolour::kAll), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(panelcolour::kAll[i], expected[i]) << i;
    EXPECT_NE(static_cast<const void*>(panelcolour::kPanelGlobalColour),
              static_cast<const void*>(panelcolour::kFallbackColour));
}

}  // namespace
