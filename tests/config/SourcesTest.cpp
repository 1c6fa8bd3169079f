// The sources of the system configuration on their own: what an input-type
// change sends and keeps, the machine assignment, the name, input and key
// sets through the registry, the custom actions and the stored elements.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RouterDestinationQuery.h"
#include "config/SystemConfig.h"
#include "nv/ListItemsSources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "api/cpi/ObjMap.h"
#include "suite/SourceAliases.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Everything the sources send, answered 1.
class CRecordingRouter : public CMsgDeliveryIface {
public:
    // Stores a copy in order of arrival, so the helpers below can be read long after the sender's
    // own message object is gone.
    uint32_t deliver(CFrameMsg& msg) override {
        messages.push_back(msg);
        return kIOCSuccess;
    }
    // {machine, source} of each message to the source machine pool.
    std::vector<std::pair<uint32_t, uint32_t>> poolActions() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // A message counts when three things match: the custom-action op type, action 0 and the
        // pool's device ID. Order is kept, so callers compare whole sequences. A source of 0 in
        // the pair is a release: {12, 5} gives machine 12 to source 5, {12, 0} takes it back.
        for (const CFrameMsg& m : messages)
            if (m.mOpType == kIOCOpTypeOpActionCustom && m.mCustomAction == 0 &&
                m.mTargetDID.getIDValue() == CDeviceID(kDIDSystem, 9, 0, 0).getIDValue())
                out.push_back({m.mArg[0], m.mArg[1]});
        return out;
    }
    // {device value, assignability} of each op 21.
    std::vector<std::pair<uint32_t, uint32_t>> assignability() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // The target is not checked here, so an op 21 counts wherever it was addressed. The second
        // value is 1 when the source becomes a router source and 2 when it stops being one.
        for (const CFrameMsg& m : messages)
            if (m.mOpType == 21) out.push_back({m.mArg[0], m.mArg[1]});
        return out;
    }
    // Grows until a test clears it. Tests that act in several steps clear it between them so that
    // an expectation covers just the last step.
    std::vector<CFrameMsg> messages;
};

class CRecordingRouterControl : public CRouterDestinationQuery {
public:
    void queryDestination(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
};

// At namespace scope because the configuration is handed a plain function, which has no access to
// the fixture. TearDown puts it back to false, so a test that needs a ready IOC must set it
// itself.
bool gIOCReady = false;
bool iocReady() { return gIOCReady; }

// SetUp builds a configuration and wires it to the recorders. Tests then change it either through
// set(), the route a panel takes, or directly on the parameters to prepare a starting state, and
// read the effects from the recorders, the parameters and the engineering list.
class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        StdoutCapture quiet;
        // When SetUp is called a second time, the new configuration is built before reset()
        // destroys the old one, so both exist for a moment. The wiring below has to follow, since
        // it must reach the new object.
        config.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
        config->setRouter(&router);
        config->setIOCReadyQuery(&iocReady);
        // This pointer is static and outlives the fixture, unlike the recorder it points to.
        // TearDown has to clear it, or later tests would reach a destroyed object.
        CRouterType::setLogicalRouter(&routerControl);
    }
    void TearDown() override {
        CRouterType::setLogicalRouter(nullptr);
        gIOCReady = false;
    }
    // A panel set through the configuration's registry.
    template <class Value>
    void set(uint16_t source, uint16_t pid, Value value, uint32_t command = kSetCmdAbs) {
        // The type of the argument picks the setter: a string literal decays to const char* and
        // goes as a string, int16_t goes as Int16, and anything else, a bare int included, is
        // narrowed to UInt16. State settings such as the input type therefore need the int16_t
        // cast at the call.
        CPISetData data(pid, CDeviceID(kDIDSource, source).getIDValue(), command, true);
        if constexpr (std::is_same<Value, const char*>::value)
            data.setString(value);
        else if constexpr (std::is_same<Value, int16_t>::value)
            data.setInt16(value);
        else
            data.setUInt16(uint16_t(value));
        config->getObjMap().processSetMessage(&data);
    }
    CSourceInputType& inputType(uint16_t n) { return config->getSource(n)->getSourceInputType(); }
    CMachineControlType& machineControl(uint16_t n) { return inputType(n).getMachineControlType(); }
    uint16_t itemKind(uint16_t n) {
        // Sources count from 1 and list items from 0, so source 5 is item 4. The guard is held
        // until the value has been copied into the return value.
        CKeyedListObj& list = config->getEngSourceList();
        CListGuard guard(list);
        return dynamic_cast<CListItemEngSource*>(list.itemAt(uint16_t(n - 1)))->mValueA;
    }

    CRecordingRouter router;
    CRecordingRouterControl routerControl;
    // The first suite's table, which takes the sources' flags.
    ObjMap aliasMap;
    // Must stay below aliasMap, which its constructor takes: members are built in order of
    // declaration.
    CSourceAliases aliases{CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0)), 0, CFrameID(), aliasMap};
    // Declared last so that it is destroyed first, while the router it sends to still exists.
    std::unique_ptr<CSystemConfig> config;
};

// old x new x external x mode x IOC ready: the TD assignability of the
// router source (0x61000050 is source 5's), the machine released, the
// destination query, the engineering item and the changed flag.
TEST_F(Sources, InputTypeChangesTellTheRootThePoolAndTheRouter) {
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // The fields from "from" to "ready" set the scene, the rest are expected results. In the rows,
    // assignability is told when type 0 is entered or left and the IOC is ready, while the query
    // on entering 0 does not wait for readiness. A machine is released even when the type is set
    // to the value it already has, as in 1 to 1 with mode 2 and machine 5, which gives {5, 0}.
    struct Case {
        const char* what;
        int16_t from, to;
        bool external;
        int16_t mode;
        uint16_t machine;
        bool ready;
        Pairs assignability;
        Pairs pool;
        bool queried;
        uint16_t stored;
    } const cases[] = {
        {"router source leaves", 0, 3, false, 2, 0, true, {{0x61000050u, 2}}, {}, false, 3},
        {"router source comes", 3, 0, false, 2, 0, true, {{0x61000050u, 1}}, {}, true, 0},
        {"before IOC ready", 3, 0, false, 2, 0, false, {}, {}, true, 0},
        {"machine-controlled again", 1, 1, false, 2, 5, true, {}, {{5, 0}}, false, 1},
        {"mode 5 has no machine", 1, 1, false, 5, 5, true, {}, {}, false, 1},
        {"external router source", 0, 0, true, 3, 7, true, {}, {{7, 0}}, false, 0},
        {"plain router source", 0, 3, false, 2, 5, true, {{0x61000050u, 2}}, {}, false, 3},
        {"9 wraps to 0", 3, 9, false, 2, 0, true, {{0x61000050u, 1}}, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh configuration. The framework has already run SetUp once before the
        // first row and will run TearDown after the last, so the pair is called in this order.
        TearDown();
        SetUp();
        // The recorders belong to the fixture and survive the rebuild, so anything recorded for an
        // earlier row has to be dropped by hand.
        router.messages.clear();
        routerControl.names.clear();
        CSourceInputType& type = inputType(5);
        // The starting state goes straight into the parameters. Nothing is cleared after this, so
        // the expectations also rely on the preparation sending no pool action and making no
        // query.
        type.getInputTypeParam().set(c.from);
        type.getRouterType().setExternalDevice(c.external);
        type.getRouterType().getDestinationNameParam().setValueLocked("Dest 5");
        machineControl(5).getMachineControlParam().set(c.mode);
        machineControl(5).getMachineIDParam().set(c.machine);
        // Has to follow TearDown, which resets it, and precede the set whose messages depend on
        // it.
        gIOCReady = c.ready;
        // Takes a flag that may already be up, so that the check below speaks for this set alone.
        aliases.takeSourceChanged(5);
        set(5, kPIDSourceInputType, int16_t(c.to));
        EXPECT_EQ(router.assignability(), c.assignability);
        EXPECT_EQ(router.poolActions(), c.pool);
        EXPECT_EQ(routerControl.names, c.queried ? std::vector<std::string>{"Dest 5"} : std::vector<std::string>{});
        EXPECT_EQ(type.getInputType(), int16_t(c.stored));
        // The engineering item must follow the value as stored, not as sent: in the last row 9 is
        // sent and both places hold 0.
        EXPECT_EQ(itemKind(5), c.stored);
        EXPECT_TRUE(aliases.isSourceChanged(5));
        EXPECT_FALSE(aliases.isSourceChanged(6));
    }
}

// The router source name of a source found in the router-source list moves
// the machine assignment; a name not found takes it away. The panel's
// machine number and mode do the same.
TEST_F(Sources, MachinesFollowTheRouterSourceNameAndTheMachineSettings) {
    // The item's device ID and type come back below as the source's machine number and control
    // mode, 12 and 2.
    CListItemRtrSrcAndExtDev item;
    item.mDeviceID = 12;
    item.mDeviceType = 2;
    item.setRouterSrcName("VTR A");
    {
        // The block ends the guard before the name lookups that follow.
        CListGuard guard(config->getRouterSourceList());
        config->getRouterSourceList().insert(0, &item);
    }
    inputType(5).getInputTypeParam().set(1);
    config->setRouterSourceName(5, "VTR A");
    EXPECT_EQ(router.poolActions(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 5}}));
    EXPECT_EQ(machineControl(5).getMachineIDParam().get(), 12);
    EXPECT_EQ(machineControl(5).getMachineControlParam().get(), 2);
    EXPECT_TRUE(inputType(5).getRouterType().isExternalDevice());
    EXPECT_EQ(config->getSourceMachineNumber(5), 12);
    EXPECT_EQ(config->findSourceOfMachine(12), 5);
    // Without this the assignment {12, 5} would still stand ahead of the release checked next.
    router.messages.clear();
    config->setRouterSourceName(5, "Camera");
    EXPECT_EQ(router.poolActions(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 0}}));
    EXPECT_EQ(machineControl(5).getMachineIDParam().get(), 0);
    EXPECT_EQ(machineControl(5).getMachineControlParam().get(), 0);
    EXPECT_FALSE(inputType(5).getRouterType().isExternalDevice());

    // A panel's machine 12, then mode 0; machine 0 sends nothing.
    router.messages.clear();
    set(6, kPIDOstrelaID, 12);
    set(6, kPIDMachineControl, int16_t(0));
    set(6, kPIDOstrelaID, 0);
    // Three sets give two messages: machine 12 is assigned, mode 0 releases it, and the later
    // machine 0 finds nothing left to release.
    EXPECT_EQ(router.poolActions(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 6}, {12, 0}}));
    set(6, kPIDOstrelaID, 99);
    EXPECT_EQ(machineControl(6).getMachineIDParam().get(), 38) << "held to 0 to 38";

    // The image-store inputs start machine-controlled by machines 33 to 38.
    for (uint16_t n = 141; n <= 146; ++n) {
        EXPECT_EQ(inputType(n).getInputType(), 1) << n;
        EXPECT_EQ(machineControl(n).getMachineControlParam().get(), 5) << n;
        // The offset ties source to machine: 141 - 108 = 33 and 146 - 108 = 38, the top of the
        // machine range.
        EXPECT_EQ(machineControl(n).getMachineIDParam().get(), n - 108) << n;
    }
    EXPECT_EQ(inputType(97).getInputType(), 2);
    EXPECT_EQ(inputType(127).getInputType(), 6);
    EXPECT_EQ(inputType(140).getInputType(), 3);
}

// A name longer than 30 is cut and names the scalers fed by the source's
// video and key inputs; inputs clamp to the external range; an internal
// name is settable but a stored one never replaces it.
TEST_F(Sources, NamesAndInputs) {
    set(21, kPIDSourceKeyInput, 22);
    const std::string longName = "A name of thirty-one characters";
    // Guards the test's own premise: with 31 characters exactly one, the final "s", is lost in the
    // cut.
    ASSERT_EQ(longName.size(), 31u);
    set(21, kPIDSourcesSourceName, longName.c_str());
    EXPECT_EQ(config->getSource(21)->getSourceNameParam().get(), longName.substr(0, 30));
    // Both indexes must give the name as cut, not as sent. The key input was moved to 22 before
    // the name was set, so the name has to arrive through two different inputs.
    EXPECT_EQ(config->getMatchDefSourceName(0), longName.substr(0, 30));
    EXPECT_EQ(config->getMatchDefSourceName(1), longName.substr(0, 30));
    EXPECT_TRUE(aliases.isSourceChanged(21));

    set(5, kPIDSourceKeyInput, 97);
    set(5, kPIDSourceVideoInput, 0);
    // 97 is pulled down to 96 and 0 up to 1, the two ends of the external range.
    EXPECT_EQ(config->getSource(5)->getKeyInput(config.get()), 96);
    EXPECT_EQ(config->getSource(5)->getVideoInput(config.get()), 1);
    // Internal inputs and the EBS name are read-only to panels.
    set(100, kPIDSourceKeyInput, 20);
    set(100, kPIDEbsRouterSrcName, "Router 9");
    EXPECT_EQ(config->getSource(100)->getKeyInput(config.get()), 112);
    EXPECT_EQ(config->getSource(100)->getEbsRouterNameParam().get(), "");

    set(100, kPIDSourcesSourceName, "Re-entry");
    EXPECT_EQ(config->getSourceNameParam(100).get(), "Re-entry");
    // Must exist before the directory is made: the code's C:\NV and the test's NV/ name the same
    // place on this drive.
    testsupport::TempDrive drive;
    CreateDirectoryA("C:\\NV", nullptr);
    // The ID has to equal the text given to xmlFindObject below, or the element would not be
    // found.
    drive.write("NV/src.nv", "<?xml version=\"1.0\"?>\n<Root><Source ID=\"64\" nType=\"obj\">"
                             "<param name=\"SourcesSourceName\" datatype=\"String\">Stored</param>"
                             "<SourceKey ID=\"1\" nType=\"obj\">"
                             "<param name=\"SourceKeyInput\" datatype=\"UInt16\">140</param></SourceKey>"
                             "</Source></Root>\n");
    {
        CNVFile file("C:\\NV\\src.nv");
        StdoutCapture quiet;
        xmlFindObject(file.getRoot(), *config->getSource(100), "Source", "64");
    }
    // Loading brings back the built-in name, the same one a fresh configuration shows, so neither
    // the panel's "Re-entry" nor the file's "Stored" remains.
    EXPECT_EQ(config->getSourceNameParam(100).get(), "M1 D");
    // The file may change an internal key input where a panel may not: the panel's 20 was ignored
    // above, yet 140 is taken here.
    EXPECT_EQ(config->getSource(100)->getKeyInput(config.get()), 140) << "loaded through the range rule";
}

// Custom actions 0 to 5 answer 1 and act; 9 answers 7 silently; the key
// report is one line.
TEST_F(Sources, CustomActions) {
    CSources& source = *config->getSource(5);
    struct Case {
        int16_t action;
        uint32_t argType, first, second;
        uint32_t result;
    } const cases[] = {
        {0, kMsgArgTypeRequest, 40, 1, kIOCSuccess}, {1, kMsgArgTypeBool, 1, 0, kIOCSuccess},
        {2, 0, 0, 0, kIOCSuccess},                   {3, 0, 0, 0, kIOCSuccess},
        {4, 0, 0, 0, kIOCSuccess},                   {5, 0, 0, 0, kIOCSuccess},
        {9, 0, 0, 0, kIOCOpTypeNotSupported},
    };
    // Both start away from the values expected at the end, 3 and 0, so the checks prove that the
    // actions changed them.
    source.getSourceInputType().getInputTypeParam().set(1);
    source.getGangSelectParam().set(2);
    std::vector<std::string> printed;
    // The rows share one source and depend on their order: action 0 stores key input 40 and the
    // key type, which action 2 then reads back and action 5 prints, 40 appearing as 0x28.
    for (const Case& c : cases) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = c.action;
        // Extends the frame ID the configuration was built with, index 49, by the source number,
        // which is how deliver() finds source 5.
        msg.mTargetFID = CFrameID(CFrameID(CFrameID(), 49), 5);
        msg.mArgType = c.argType;
        msg.mArg[0] = c.first;
        msg.mArg[1] = c.second;
        // One capture per row keeps the texts apart, so printed[5] belongs to action 5.
        StdoutCapture out;
        EXPECT_EQ(config->deliver(msg), c.result) << c.action;
        printed.push_back(out.text());
        if (c.action == 2) { EXPECT_EQ(msg.mArg[0] & 0xFFu, 1u) << "key type kSourceLum after action 0"; }
    }
    EXPECT_EQ(source.getKeyInput(config.get()), 40);
    EXPECT_EQ(source.getKeyType(), kSourceLum);
    EXPECT_TRUE(source.getShapedParam().get());
    EXPECT_EQ(source.getSourceInputType().getInputType(), 3) << "released";
    EXPECT_EQ(source.getGangSelectParam().get(), 0);
    EXPECT_EQ(printed[5], "mKeyInput = 0x00000028, mKeyType = kSourceLum(2).\n");
    for (size_t i = 0; i < printed.size(); ++i)
        if (i != 5) { EXPECT_EQ(printed[i], "") << i; }
}

// A source at its defaults writes its members' empty elements; source 100
// writes no input type; set values appear in their order.
TEST_F(Sources, StoredElements) {
    testsupport::TempDrive drive;
    CreateDirectoryA("C:\\NV", nullptr);
    const auto element = [&](uint16_t n) {
        {
            // The save call is given just a path, so this file must still be open when it runs.
            // The block closes it before the bytes are read back.
            CNVFile file(0);
            xmlBeginObject(file.getRoot(), *config->getSource(n), "Source", std::to_string(n));
            EXPECT_TRUE(nvSaveXmlDocument("C:\\NV\\src.nv"));
        }
        const std::string bytes = drive.read("NV/src.nv");
        // The space after the tag name keeps a tag such as "<SourceKey" from matching. The 9 added
        // below is the length of "</Source>", so the closing tag is included, and a document
        // without the element gives an empty string.
        const size_t from = bytes.find("<Source ");
        return from == std::string::npos ? std::string() : bytes.substr(from, bytes.rfind("</Source>") + 9 - from);
    };
    set(1, kPIDSourcesSourceName, "Cam 1");
    set(1, kPIDSourceInputType, int16_t(0));
    set(1, kPIDRouterTypeRouterDestinationName, "Dst 1");
    config->getSource(1)->getVideoAspectParam().set(2);
    // Members that were not touched, such as the key settings and the machine control, leave no
    // element in the text.
    EXPECT_EQ(element(1), "<Source ID=\"1\" nType=\"obj\">\n"
                          "<param name=\"SourcesSourceName\" datatype=\"String\">Cam 1</param>\n"
                          "<SrcInputType ID=\"1\" nType=\"obj\">\n"
                          "<param name=\"SourceInputType\" datatype=\"State\">0</param>\n"
                          "<RouterCtrl ID=\"1\" nType=\"obj\">\n"
                          "<param name=\"RouterTypeRouterDestinationName\" datatype=\"String\">Dst 1</param>\n"
                          "</RouterCtrl>\n"
                          "</SrcInputType>\n"
                          "<param name=\"VideoAspect\" datatype=\"State\">2</param>\n"
                          "</Source>");
    config->getSource(100)->setShaped(true);
    EXPECT_EQ(element(100), "<Source ID=\"100\" nType=\"obj\">\n"
                            "<param name=\"SourcesShaped\" datatype=\"Bool\">true</param>\n"
                            "</Source>");
}

// Sources 1 to 96 travel in the configuration's file: a fresh
// configuration loads what was saved, re-sends the TD assignability and
// keeps the engineering item; load option 0x0001 leaves the sources alone.
TEST_F(Sources, TheFileCarriesSourcesOneToNinetySix) {
    testsupport::TempDrive drive;
    CreateDirectoryA("C:\\NV", nullptr);
    set(5, kPIDSourcesSourceName, "Cam 5");
    set(5, kPIDSourceInputType, int16_t(0));
    set(96, kPIDSourceKeyInput, 12);
    set(100, kPIDSourcesSourceName, "Not stored");
    // The root is taken by value and the message holds the address of that copy, which is valid
    // because processMsg finishes before the lambda returns. Options travel in the first argument
    // for both save and load.
    const auto message = [](CSystemConfig& c, uint32_t opType, uint16_t options, CNVXmlNodeRef root) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mArg[0] = options;
        msg.mXmlElement = &root;
        StdoutCapture quiet;
        EXPECT_EQ(c.processMsg(msg), uint32_t(kIOCSuccess));
    };
    {
        CNVFile file(0);
        message(*config, kIOCOpTypeNVSave, 0, file.getRoot());
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\cfg.nv"));
    }
    for (uint16_t options : {uint16_t(0), uint16_t(CSystemConfig::kSkipSources)}) {
        SCOPED_TRACE(options);
        // Declared before the configuration so that it is destroyed after it.
        CRecordingRouter freshRouter;
        std::unique_ptr<CSystemConfig> fresh;
        {
            StdoutCapture quiet;
            fresh.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
        }
        fresh->setRouter(&freshRouter);
        fresh->setIOCReadyQuery(&iocReady);
        // Must be true before the load, or the assignability expected at the end would not be
        // sent.
        gIOCReady = true;
        {
            CNVFile file("C:\\NV\\cfg.nv");
            message(*fresh, kIOCOpTypeNVLoad, options, file.getRoot());
        }
        const bool loaded = options == 0;
        // The alternatives are the values of an untouched configuration: no name, type 3, and key
        // input 96 for source 96.
        EXPECT_EQ(fresh->getSourceNameParam(5).get(), loaded ? "Cam 5" : "");
        EXPECT_EQ(fresh->getSourceInputType(5), loaded ? 0 : 3);
        EXPECT_EQ(fresh->getSource(96)->getKeyInput(fresh.get()), loaded ? 12 : 96);
        // Holds for both options: "Not stored" was set on source 100, which lies outside the saved
        // range.
        EXPECT_EQ(fresh->getSourceNameParam(100).get(), "M1 D");
        CKeyedListObj& list = fresh->getEngSourceList();
        CListGuard guard(list);
        EXPECT_EQ(dynamic_cast<CListItemEngSource*>(list.itemAt(4))->mValueA, loaded ? 0 : 3);
        // A loaded input type tells its router source's assignability
        // (the others wrote no element).
        using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
        // Compares the whole list, so a second message from another source would fail the full
        // load, and any message at all would fail the skipped one.
        EXPECT_EQ(freshRouter.assignability(), (loaded ? Pairs{{0x61000050u, 1}} : Pairs{}));
    }
}

}  // namespace
