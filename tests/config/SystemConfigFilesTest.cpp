// The system configuration's element in its NV files: the exact bytes of a
// fresh configuration and of the nodes file, a save that loads into a fresh
// tree and saves the same bytes, what each load option leaves alone and which
// messages go, the full and partial load rules and the router-source list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "config/SystemConfig.h"
#include "nv/ListItemsSources.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "config/DerozudIF.h"
#include "config/MidiDevice.h"
#include "tests/config/MappedOutputGolden.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Both the expected texts and the loaded inputs start with these bytes. The root's name is not
// part of them: file() puts it between this line and kRootAttr.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";
// Follows the root's name directly, so it starts with a blank and also closes the start tag and
// ends the line.
const char kRootAttr[] = " xmlns=\"urn:nv.example.org:SOLVANE:nv:V1.5.3\">\n";

// What reached the tally manager, the resource manager and the root's
// custom actions. The two file parts write a marker of their own, so that
// the bytes show where they were asked.
struct SentMsg {
    uint32_t opType;
    uint32_t target;
    // went() compares this as well, so a custom action is asked for by its number, as with 15 for
    // the release, while the load messages match on the default 0.
    int16_t action;
    uint32_t options;
};

// Stands in for the message delivery of a configuration: it keeps a copy of each message's key
// fields and answers at once. makeConfig() hands it over by address, so the tests declare the
// router before the configuration, which makes it the later one to be destroyed.
class CFileRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        // Recorded before anything is answered, so a message that gets an error result is in the
        // list too. Values are copied because the message is only a reference to the sender's
        // object.
        sent.push_back({msg.mOpType, msg.mTargetDID.getIDValue(), msg.mCustomAction, msg.mArg[0]});
        // Only a save message that carries an element gets a marker. It is written straight into
        // that element, so its place in the saved text shows at which point of the save the
        // message was sent.
        if (msg.mOpType == kIOCOpTypeNVSave && msg.mXmlElement) {
            // Any save target other than the tally manager counts as the resources part, so a save
            // message to a third target would add another ResourcesPart and break the byte
            // comparison.
            const bool tally = msg.mTargetDID.getIDValue() == CDeviceID(kDIDTallyCalc, 0, 0).getIDValue();
            SimpleStringXML marker{tally ? "TallyPart" : "ResourcesPart", "1", false};
            CNVXmlDoc::instance().writeSimpleString(*msg.mXmlElement, marker);
        }
        // Only custom actions take the settable result. A test can thus refuse the release while
        // the save and load messages still succeed.
        return msg.mOpType == kIOCOpTypeOpActionCustom ? releaseResult : kIOCSuccess;
    }
    // A message matches when operation, target and action agree; its options are not looked at.
    // The search covers all messages since the router was made, so a test that asks about one load
    // needs a router of its own.
    bool went(uint32_t opType, const CDeviceID& target, int16_t action = 0) const {
        for (const SentMsg& m : sent)
            if (m.opType == opType && m.target == target.getIDValue() && m.action == action) return true;
        return false;
    }
    // To be set before the load whose release is to be refused; until then custom actions succeed.
    uint32_t releaseResult = kIOCSuccess;
    std::vector<SentMsg> sent;
};

// A cache-back configuration that keeps one text, to show its place and
// its ID texts.
class CTestCacheBack : public CCacheBackConfigBase {
public:
    // The name given here is the element name in the saved file, where the two configurations
    // appear as TovelBack with the IDs 0 and 1 around the Mode text.
    CTestCacheBack(const CDeviceID& did, const CFrameID& fid) : CCacheBackConfigBase(did, fid, "TovelBack", "") {}
    void writeXml(CNVXmlNodeRef element) override {
        SimpleStringXML text{"Mode", "on", false};
        CNVXmlDoc::instance().writeSimpleString(element, text);
    }
    // Takes nothing from the element and only counts. A test can tell by the count that the part
    // was loaded exactly once, or skipped when it is still 0.
    void readXml(CNVXmlNodeRef) override { ++loads; }
    int loads = 0;
};

// Has the signature the factory hook expects. The object map is left unnamed because this kind
// needs nothing from it, and the caller becomes the owner of the new object.
std::unique_ptr<CCacheBackConfigBase> makeTestCacheBack(const CDeviceID& did, const CFrameID& fid, ObjMap&) {
    return std::unique_ptr<CCacheBackConfigBase>(new CTestCacheBack(did, fid));
}

// went() compares bare ID values, so this has to be built from the same three numbers that
// deliver() uses to recognise the tally manager.
const CDeviceID kTally(kDIDTallyCalc, 0, 0);
// Two different messages are looked up under this target: the resource manager's load and the
// custom action 15. The operation type and the action tell them apart.
const CDeviceID kRoot(kDIDSystem, 7, 0, 0);

// Runs saves and loads the way the program asks for them, as messages through processMsg(), with a
// real file in between. Code under test sees that file as C:\NV\cfg.nv, while the tests read and
// write it through the drive object as NV/cfg.nv.
class SystemConfigFiles : public ::testing::Test {
protected:
    // save() writes into this directory, so it has to be there first. The drive is a member and
    // therefore already exists when this runs.
    void SetUp() override { CreateDirectoryA("C:\\NV", nullptr); }
    // The load mode is a global that outlives a test. load() puts it back itself; this covers a
    // load that ends early, for instance by an exception, so that the next test does not run in
    // mode 1.
    void TearDown() override { gNVLoadMode = 0; }

    // Gives a fresh configuration that is joined to the router. Cache-back configurations are left
    // out unless asked for, which keeps their elements out of the saved text.
    std::unique_ptr<CSystemConfig> makeConfig(CFileRouter& router, bool cacheBacks = false) {
        // Keeps what construction prints out of the test's output; the capture ends with this
        // function, so load() can start its own.
        StdoutCapture quiet;
        // Must come before the constructor: the factory is taken away again right after it, so the
        // cache backs have to be made during construction.
        if (cacheBacks) CSystemConfig::installCacheBackFactory(&makeTestCacheBack);
        std::unique_ptr<CSystemConfig> config(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
        // The factory is static and shared by all configurations. Left in place, it would give
        // cache backs to the next configuration made without them.
        CSystemConfig::installCacheBackFactory(nullptr);
        // Set only after construction, so nothing the constructor sends is in the router's list
        // and the tests see just the messages of their own saves and loads.
        config->setRouter(&router);
        return config;
    }
    // The file a save message with these options writes (kind 0, or 8
    // for the nodes file).
    std::string save(CSystemConfig& config, uint16_t options) {
        {
            CNVFile file(options == CSystemConfig::kNodesFileOptions ? 8 : 0);
            // The message holds a pointer to this reference, so it has to be a local that lives
            // until processMsg() has returned.
            CNVXmlNodeRef root = file.getRoot();
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVSave;
            msg.mArg[0] = options;
            msg.mXmlElement = &root;
            // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot be used in
            // a function that returns a string.
            EXPECT_EQ(config.processMsg(msg), uint32_t(kIOCSuccess));
            // The call names only the target path and not the document, so it belongs inside the
            // block, while the file object that holds the document is still alive.
            EXPECT_TRUE(nvSaveXmlDocument("C:\\NV\\cfg.nv"));
        }
        // Read after the block, when the file object is gone, so the text is what really ended up
        // on the drive.
        return drive.read("NV/cfg.nv");
    }
    // Loads these bytes with the options in that load mode; answers the
    // console output.
    std::string load(CSystemConfig& config, const std::string& bytes, uint16_t options, int mode,
                     uint32_t opType = kIOCOpTypeNVLoad) {
        // Uses the same file name as save(), so each load replaces what an earlier save left
        // there.
        drive.write("NV/cfg.nv", bytes);
        StdoutCapture capture;
        // Set before the file is opened, so that opening and processing both run in the requested
        // mode.
        gNVLoadMode = mode;
        {
            CNVFile file("C:\\NV\\cfg.nv");
            CNVXmlNodeRef root = file.getRoot();
            // Tells broken test input from a missing section: text that gives no root fails here
            // instead of looking like a load that found nothing.
            EXPECT_FALSE(root.isNull());
            CFrameMsg msg;
            msg.mOpType = opType;
            msg.mArg[0] = options;
            msg.mXmlElement = &root;
            EXPECT_EQ(config.processMsg(msg), uint32_t(kIOCSuccess));
        }
        gNVLoadMode = 0;
        // Only the output of this load, since the capture began after the bytes were written.
        // Tests can therefore ask whether a line is the very first one.
        return capture.text();
    }
    // Wraps content in the root and the system element, for expected texts as well as for inputs.
    // Content brings its own line ends; with empty content the system element's end tag directly
    // follows its start line. The nodes file has another root name when saved, yet the tests also
    // load nodes under the default one.
    static std::string file(const std::string& content, const char* root = "SystemConfig") {
        return std::string(kHead) + "<" + root + kRootAttr + "<SystemCfg ID=\"62000000\" nType=\"obj\">\n" + content +
               "</SystemCfg>\n</" + root + ">\n";
    }
    static void addItem(CSystemConfig& config, uint16_t device, uint16_t type, const char* name) {
        CListItemRtrSrcAndExtDev item;
        item.mDeviceID = device;
        item.mDeviceType = type;
        item.setRouterSrcName(name);
        CListGuard guard(config.getRouterSourceList());
        // The 0 does not put the item at the front: a test adds device 3 and then 65535 and
        // expects them back in that order.
        config.getRouterSourceList().insert(0, &item);
    }
    // Flattens the list to text, so that one comparison checks number, order and values. Device 4
    // of type 2 named VTR gives "4/2/VTR;", and an empty list gives the empty text.
    static std::string items(CSystemConfig& config) {
        std::string out;
        CKeyedListObj& list = config.getRouterSourceList();
        // Held for the whole walk, because each step asks the list for the successor of the
        // current item and a change in between would upset that.
        CListGuard guard(list);
        for (CListItem* item = list.first(); item; item = list.next(item)) {
            auto* entry = dynamic_cast<CListItemRtrSrcAndExtDev*>(item);
            out += std::to_string(entry->mDeviceID) + "/" + std::to_string(entry->mDeviceType) + "/" +
                   entry->getRouterSrcName() + ";";
        }
        return out;
    }
    // Sets the text by way of an absolute set command that carries the parameter's own PID, so the
    // value takes the same path as a set from outside.
    static void setText(CParamString& param, const char* text) {
        CPISetData set(param.getPID(), 0, kSetCmdAbs, true);
        set.setString(text);
        param.setAbs(&set);
    }

    testsupport::TempDrive drive;
};

// The scalers of a fresh file: the centre cut (and a SetDef scaler's 16:9
// flag) always, the crops of range 2, which differ from range 1's defaults;
// a match-definition scaler's auto-detection is on, which its PID's default
// text says is off.
std::string freshScalers(const std::string& kind, int count) {
    // The two kinds differ in the element name, SetDefScaler against MatchDefSrc, and in one line
    // each: the auto-detection comes first for a match definition, the 16:9 flag follows the
    // centre cut for a set definition.
    const bool setDef = kind == "SetDef";
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "<" + kind + (setDef ? "Scaler" : "Src") + " ID=\"" + std::to_string(i) + "\" nType=\"obj\">\n";
        if (!setDef) text += "<param name=\"MatchDefAutoEnable\" datatype=\"Bool\">true</param>\n";
        text += "<centerCut>0</centerCut>\n";
        if (setDef) text += "<input16x9>true</input16x9>\n";
        // Each piece begins in the middle of the name attribute and ends with the value. With kind
        // SetDef the first one becomes a param named SetDefCropLeft of datatype ScreenUnit with
        // the value -16.
        for (const char* crop : {"Left\" datatype=\"ScreenUnit\">-16", "Right\" datatype=\"ScreenUnit\">16",
                                 "Top\" datatype=\"ScreenUnit\">9", "Bottom\" datatype=\"ScreenUnit\">-9"})
            text += "<param name=\"" + kind + "Crop" + crop + "</param>\n";
        text += "</" + kind + (setDef ? "Scaler" : "Src") + ">\n";
    }
    return text;
}

// Every GPI output stores the directory's entry for it, none without a
// resource manager: access map 0, logical identifier -1.
std::string freshGpiOutputElements() {
    std::string out;
    // IDs run from 0 to 31. All 32 elements appear even in a fresh file, because these two values
    // are stored although nobody set them.
    for (int i = 0; i < 32; ++i)
        out += "<SysConfigGpiOutputs ID=\"" + std::to_string(i) +
               "\" nType=\"obj\">\n<param name=\"Access_Map\" datatype=\"dAdt\">0</param>\n"
               "<param name=\"LogicalDID\" datatype=\"dAdt\">-1</param>\n</SysConfigGpiOutputs>\n";
    return out;
}

// Works in three steps: a fresh tree against literal bytes, a tree with changed values against
// selected pieces of text, and a reload of that text which has to save the same bytes again. The
// last step finds values that are written but not read back.
TEST_F(SystemConfigFiles, FreshFilesByteForByteAndASaveReloadsToTheSameBytes) {
    // One router serves all configurations here, since this test looks only at its markers in the
    // text and not at its list of messages.
    CFileRouter router;
    // Made with cache backs so that their place, between the two kinds of scalers, is part of the
    // expected bytes.
    auto fresh = makeConfig(router, true);
    // Defaults write no "param" (the editors' names compare with the empty
    // text); the empty nodes are dropped. The outputs' factory mapping is
    // not their parameters' defaults: it is stored.
    EXPECT_EQ(save(*fresh, 0), file("<PeriSetup ID=\"1\" nType=\"obj\">\n"
                                    "<EditorIF ID=\"0\" nType=\"obj\">\n"
                                    "<param name=\"DeviceName\" datatype=\"String\">Editor 1</param>\n</EditorIF>\n"
                                    "<EditorIF ID=\"1\" nType=\"obj\">\n"
                                    "<param name=\"DeviceName\" datatype=\"String\">Editor 2</param>\n</EditorIF>\n"
                                    "</PeriSetup>\n" + freshGpiOutputElements() +
                                    golden::freshMappedOutputElements() + freshScalers("SetDef", 8) +
                                    "<TovelBack ID=\"0\" nType=\"obj\">\n<Mode>on</Mode>\n</TovelBack>\n"
                                    "<TovelBack ID=\"1\" nType=\"obj\">\n<Mode>on</Mode>\n</TovelBack>\n" +
                                    freshScalers("MatchDef", 16) +
                                    "<TallyPart>1</TallyPart>\n"
                                    "<List Name=\"RouterSourceAndExtDeviceList\" />\n"
                                    "<ResourcesPart>1</ResourcesPart>\n"));
    // Of all nodes only the first holds something other than defaults, so it alone survives the
    // dropping of empty elements. Its ID is 1 although its index is 0.
    EXPECT_EQ(save(*fresh, CSystemConfig::kNodesFileOptions),
              file("<Nodes ID=\"1\" nType=\"obj\">\n<Node ID=\"1\" nType=\"obj\">\n"
                   "<param name=\"NodeIPAddress\" datatype=\"UInt32\">16777343</param>\n</Node>\n</Nodes>\n",
                   "PersistentNodes"));

    // Everything stored set away from its default.
    auto config = makeConfig(router);
    setText(config->getStillStoreNameParam(), "Store 9");
    setText(config->getSuiteNameParam(0), "North");
    setText(config->getSuiteNameParam(1), "South");
    config->getEICLoginRestrictedParam().set(true);
    addItem(*config, 3, 7, "VTR 1");
    // The largest 16-bit device number and a character that XML has to escape; both must come back
    // unchanged after the reload.
    addItem(*config, 65535, 0, "CAM & 2");
    // With all bits set this shows how the file treats the sign: the text says -1 although the
    // datatype is UInt32, and reading it has to give 0xFFFFFFFF again.
    config->getSuiteDefinition(4)->getIPAddressParam().set(0xFFFFFFFFu);
    config->getSuiteDefinition(4)->getSuiteNumberParam().set(1);
    config->getSuiteDefinition(4)->getCtrlSurfaceNumberParam().set(1);
    config->getEmergencyBypass().getEnabledParam().set(true);
    config->getEmergencyBypass().getKey1MixRateParam().set(30.0f);
    setText(config->getEmergencyBypass().getBkgdDestNameParam(), "BKGD");
    // These outputs are stored under their index, so index 3 appears as ID 3, unlike the nodes,
    // where index 4 appears as ID 5.
    config->getGpiOutputsConfig(3)->getDurationParam().set(9u);
    setText(config->getGpiOutputsConfig(3)->getTriggerNameParam(), "Tally");
    CPeripheralSetup& setup = config->getPeripheralSetup();
    // The members of the peripheral setup follow different ID rules: MIDI index 2 is stored as ID
    // 2, Derozud index 11 as ID 12, and the system entry 0 as OMNI_1.
    auto& midi = *dynamic_cast<CMidiDevice*>(setup.getMember(CPeripheralSetup::kMidi, 2));
    midi.getChannelParam().set(9);
    setText(midi.getNameParam(), "Keys");
    auto& machine12 = *dynamic_cast<CDerozudIF*>(setup.getMember(CPeripheralSetup::kDerozud, 11));
    setText(machine12.getChannelNameParam(), "Chan 12");
    machine12.getControlDelayParam().set(7);
    dynamic_cast<CDerozudIF*>(setup.getMember(CPeripheralSetup::kDerozudSystem, 0))
        ->getDeviceIPAddressParam()
        .set(0x0A000001u);
    const std::string main = save(*config, 0);
    const std::string nodes = save(*config, CSystemConfig::kNodesFileOptions);
    // One search text across several lines, so it also checks that these parameters stand in this
    // order with nothing in between.
    EXPECT_NE(main.find("<param name=\"StillStoreName\" datatype=\"String\">Store 9</param>\n"
                        "<param name=\"SuiteName_1\" datatype=\"String\">North</param>\n"
                        "<param name=\"SuiteName_2\" datatype=\"String\">South</param>\n"
                        "<param name=\"EICLoginRestrictedAccessOn\" datatype=\"Bool\">true</param>\n"
                        "<PeriSetup ID=\"1\" nType=\"obj\">\n"),
              std::string::npos)
        << main;
    EXPECT_NE(main.find("</PeriSetup>\n<SysConfigGpiOutputs ID=\"0\" nType=\"obj\">\n"), std::string::npos) << main;
    EXPECT_NE(main.find("</SysConfigGpiOutputs>\n<MappedOutput ID=\"0\" nType=\"obj\">\n"), std::string::npos) << main;
    // Most of these pieces include the end tag and so prove that nothing else is stored for the
    // object. The GPI output's piece stops early, because its access map and logical identifier
    // follow.
    for (const char* element :
         {"<MidiIF ID=\"2\" nType=\"obj\">\n<param name=\"MidiIfChannelNum\" datatype=\"UInt16\">9</param>\n"
          "<param name=\"MidiIfName\" datatype=\"String\">Keys</param>\n</MidiIF>\n",
          "<DerozudIF ID=\"12\" nType=\"obj\">\n<param name=\"DerozudDeviceChannelName\" datatype=\"String\">Chan "
          "12</param>\n<param name=\"DveControlDelay\" datatype=\"UInt16\">7</param>\n</DerozudIF>\n",
          "<DerozudIF ID=\"OMNI_1\" nType=\"obj\">\n<param name=\"DerozudDeviceIPAddress\" "
          "datatype=\"UInt32\">167772161</param>\n</DerozudIF>\n",
          "<SysConfigGpiOutputs ID=\"3\" nType=\"obj\">\n<param name=\"GpiOutTriggerName\" "
          "datatype=\"String\">Tally</param>\n<param name=\"GpiOutDuration\" datatype=\"UInt32\">9</param>\n",
          "<EmrgBypass ID=\"1\" nType=\"obj\">\n<param name=\"EbsRouterBkgdDestName\" "
          "datatype=\"String\">BKGD</param>\n<param name=\"EbsKey1MixRate\" datatype=\"Clock\">30</param>\n"
          "<param name=\"EbsEnabled\" datatype=\"Bool\">true</param>\n</EmrgBypass>\n"})
        EXPECT_NE(main.find(element), std::string::npos) << element << main;
    // Count is written only when there are items; the fresh file above has the bare list element
    // without it.
    EXPECT_NE(main.find("<TallyPart>1</TallyPart>\n"
                        "<List Name=\"RouterSourceAndExtDeviceList\" Count=\"2\">\n<Item ID=\"1\">\n"),
              std::string::npos)
        << main;
    EXPECT_NE(nodes.find("<Node ID=\"5\" nType=\"obj\">\n<param name=\"NodeIPAddress\" datatype=\"UInt32\">-1</param>"),
              std::string::npos)
        << nodes;

    // A main load with options 0 does not read nodes, so the tree needs both files. It is made
    // without cache backs, like the one that was saved, or its text would hold two more elements.
    auto again = makeConfig(router);
    load(*again, main, 0, 0);
    load(*again, nodes, CSystemConfig::kNodesFileOptions, 0);
    // Checked directly as well, because a value that is misread but written back alike would not
    // show in the comparison of the texts.
    EXPECT_EQ(again->getSuiteDefinition(4)->getIPAddressParam().get(), 0xFFFFFFFFu);
    EXPECT_EQ(items(*again), "3/7/VTR 1;65535/0/CAM & 2;");
    EXPECT_EQ(save(*again, 0), main);
    EXPECT_EQ(save(*again, CSystemConfig::kNodesFileOptions), nodes);
}

// One stored file holding every part; each option leaves its part as it was.
TEST_F(SystemConfigFiles, LoadOptionsSkipTheirPartsAndTheirMessages) {
    // Each part differs from what the tree holds before the load: Stored against Before, device 4
    // against device 9, and a suite number for the node with ID 2. A skipped part is thus visible
    // by its old value.
    const std::string stored = file(
        "<param name=\"StillStoreName\" datatype=\"String\">Stored</param>\n"
        "<TovelBack ID=\"0\" nType=\"obj\">\n<Mode>on</Mode>\n</TovelBack>\n"
        "<List Name=\"RouterSourceAndExtDeviceList\" Count=\"1\">\n<Item ID=\"1\">\n<deviceID>4</deviceID>\n"
        "<deviceType>2</deviceType>\n<routerSrcName>VTR</routerSrcName>\n</Item>\n</List>\n"
        "<Nodes ID=\"1\" nType=\"obj\">\n<Node ID=\"2\" nType=\"obj\">\n"
        "<param name=\"SuiteNumber\" datatype=\"UInt16\">1</param>\n</Node>\n</Nodes>\n");
    // The first row is the plain load and most others change one condition. By the results, 0x0080
    // leaves out the tally message, 0x0100 the list, 0x0400 the cache backs and 0x0800 the
    // resources message, while 0x8000 reads the nodes and nothing else.
    const struct Row {
        uint16_t options;
        int mode;
        bool multiSuites;
        // What is expected to be loaded or sent. The release goes out in one row only: mode 1,
        // several suites, and no 0x0010 bit. The rows around it take away one of these conditions
        // at a time.
        bool names, list, node, cacheBack, tally, resources, release;
    } rows[] = {
        {0x0000, 0, true, true, true, false, true, true, true, false},
        {0x0000, 1, true, true, true, false, true, true, true, true},
        {0x0000, 1, false, true, true, false, true, true, true, false},
        {0x0010, 1, true, true, true, false, true, true, true, false},
        {0x0001, 0, true, true, true, false, true, true, true, false},
        {0x0080, 0, true, true, true, false, true, false, true, false},
        {0x0100, 0, true, true, false, false, true, true, true, false},
        {0x0110, 1, true, true, false, false, true, true, true, false},
        {0x0400, 0, true, true, true, false, false, true, true, false},
        {0x0800, 0, true, true, true, false, true, true, false, false},
        {0x8000, 1, true, false, false, true, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "options " << std::hex << row.options << " mode " << row.mode);
        // New for each row, because the router's list and the cache backs' load counts add up and
        // an earlier row's messages would otherwise be found again.
        CFileRouter router;
        auto config = makeConfig(router, true);
        config->getMultiSuitesParam().set(row.multiSuites);
        setText(config->getStillStoreNameParam(), "Before");
        addItem(*config, 9, 9, "Old");
        // Taken after the setup and directly before the load, so that only the load itself can
        // move it.
        const uint16_t count = config->getSuiteDefinitionChangeCount();
        // Sent as a user file load, which has to follow the same options; the parts still get the
        // ordinary load operation, as the checks on the router show.
        const std::string out = load(*config, stored, row.options, row.mode, kIOCOpTypeUserFileLoad);
        EXPECT_EQ(config->getStillStoreNameParam().get() == "Stored", row.names);
        EXPECT_EQ(config->getSuiteDefinitionChangeCount() != count, row.names) << "counted per main load";
        EXPECT_EQ(items(*config) == "4/2/VTR;", row.list) << items(*config);
        // Index 1 is the node stored with ID 2.
        EXPECT_EQ(config->getSuiteDefinition(1)->getSuiteNumberParam().get() == 1, row.node);
        // Only the element with ID 0 is in the stored text, so cache back 0 is the one to ask. The
        // cast relies on the test factory having made the object.
        auto* cacheBack = static_cast<CTestCacheBack*>(config->getCacheBackConfig(0));
        EXPECT_EQ(cacheBack->loads == 1, row.cacheBack);
        EXPECT_EQ(router.went(kIOCOpTypeNVLoad, kTally), row.tally) << "op 13 also for a user file";
        EXPECT_EQ(router.went(kIOCOpTypeNVLoad, kRoot), row.resources);
        EXPECT_EQ(router.went(kIOCOpTypeOpActionCustom, kRoot, 15), row.release);
        EXPECT_FALSE(router.went(kIOCOpTypeUserFileLoad, kTally));
        EXPECT_EQ(config->getLoadOptions(), row.options);
        // The start line has to be the very first output and the end line has to follow somewhere;
        // a load of the nodes alone must not give this pair.
        EXPECT_EQ(out.find("System configuration load started \n") == 0 &&
                      out.find("System configuration load ended\n") != std::string::npos,
                  row.names)
            << out;
    }
    // A refused release is said; the load goes on.
    CFileRouter router;
    router.releaseResult = kIOCTargetNotResolved;
    auto config = makeConfig(router);
    // Options 0 and mode 1 are the combination that sends the release. Nothing sets the
    // several-suites option here, so this also relies on it being on in a fresh configuration.
    const std::string out = load(*config, stored, 0, 1);
    EXPECT_NE(out.find("CSystemConfig::doLoad() deliver() failed with result " +
                       std::to_string(kIOCTargetNotResolved) + "\n"),
              std::string::npos)
        << out;
    // The list still comes from the file, which shows that the refused release did not stop the
    // load.
    EXPECT_EQ(items(*config), "4/2/VTR;");
}

// Mode 1 returns a missing element to its defaults and flags the
// configuration as changed; mode 0 keeps what a missing element would
// have held. A missing "param" is its own default in both.
TEST_F(SystemConfigFiles, LoadModeDecidesWhatAMissingElementMeans) {
    // Present or missing means the system element as a whole. In the present rows the suite name
    // has no param, so North turns into Suite1 in both modes; in the missing rows mode 0 keeps
    // North and mode 1 does not.
    const struct Row {
        int mode;
        bool present;
        const char* stillStore;
        const char* suite1;
        // The two flags are separate: a present element in mode 0 counts as a suite definition
        // change without marking the configuration as changed.
        bool counted, changed;
    } rows[] = {
        {0, true, "Stored", "Suite1", true, false},
        {1, true, "Stored", "Suite1", true, true},
        {0, false, "Before", "North", false, false},
        {1, false, "ImageStore", "Suite1", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << (row.present ? " present" : " missing"));
        CFileRouter router;
        auto config = makeConfig(router);
        setText(config->getStillStoreNameParam(), "Before");
        setText(config->getSuiteNameParam(0), "North");
        // The largest 16-bit value, so a single count gives exactly 0. Counting twice would give 1
        // and fail as well.
        config->getSuiteDefinitionChangeCountParam().set(65535);
        // The missing variant still has a root with an unrelated element in it, since load()
        // expects a root and only the system element is to be absent.
        const std::string bytes =
            row.present ? file("<param name=\"StillStoreName\" datatype=\"String\">Stored</param>\n")
                        : std::string(kHead) + "<SystemConfig" + kRootAttr + "<Other ID=\"1\" nType=\"obj\"/>\n"
                                                                             "</SystemConfig>\n";
        load(*config, bytes, 0, row.mode);
        EXPECT_EQ(config->getStillStoreNameParam().get(), row.stillStore);
        EXPECT_EQ(config->getSuiteNameParam(0).get(), row.suite1);
        EXPECT_EQ(config->getSuiteDefinitionChangeCount(), row.counted ? 0 : 65535) << "wraps to 0";
        EXPECT_EQ(config->isConfigChanged(), row.changed);
    }
}

// The nodes file: a stored one is what is stored, so the nodes are no
// longer to be written; without the section a partial load keeps them.
TEST_F(SystemConfigFiles, ALoadedNodesFileClearsTheNodesFlag) {
    CFileRouter router;
    auto config = makeConfig(router);
    // A precondition: if the flag were not set at the start, finding it clear at the end would
    // prove nothing.
    ASSERT_TRUE(config->isNodesChanged()) << "the first-run node is to be written";
    // The system element is there but holds no nodes section, so nothing was read and the nodes
    // still have to be written.
    load(*config, file(""), CSystemConfig::kNodesFileOptions, 0);
    EXPECT_TRUE(config->isNodesChanged());
    EXPECT_EQ(config->getSuiteDefinition(0)->getIPAddressParam().get(), CSystemConfig::kDefaultNodeAddress);
    // An empty section is enough to clear the flag. The first node has no element in it and, in
    // mode 0, keeps its address.
    load(*config, file("<Nodes ID=\"1\" nType=\"obj\"/>\n"), CSystemConfig::kNodesFileOptions, 0);
    EXPECT_FALSE(config->isNodesChanged());
    EXPECT_EQ(config->getSuiteDefinition(0)->getIPAddressParam().get(), CSystemConfig::kDefaultNodeAddress);
}

TEST_F(SystemConfigFiles, RouterSourceListReadsTheNumberedItemsOnce) {
    // Takes all values as text, so that rows can hold what no save would write, such as the ID
    // "01" or the device number 65536.
    auto item = [](const char* id, const char* device, const char* type, const char* name) {
        return std::string("<Item ID=\"") + id + "\">\n<deviceID>" + device + "</deviceID>\n<deviceType>" + type +
               "</deviceType>\n<routerSrcName>" + name + "</routerSrcName>\n</Item>\n";
    };
    // The start tag is left open, so that each row can add its own Count or close the element at
    // once.
    const std::string list = "<List Name=\"RouterSourceAndExtDeviceList\"";
    const struct Row {
        const char* name;
        std::string content;
        // What items() must give after the load. Apart from the missing list each row drops the
        // old item, even when Count is unreadable and nothing is read. An unusable number costs
        // only that field: device 65536 does not fit 16 bits and becomes 0, while the item and its
        // name stay.
        const char* items;
        // True only for the row without a list element. There the error is printed, the old item
        // stays and the list's change count does not move.
        bool reported;
    } rows[] = {
        {"empty, no Count", list + " />\n", "", false},
        {"three", list + " Count=\"3\">\n" + item("1", "1", "2", "A") + item("2", "3", "4", "B") +
                      item("3", "5", "6", "C") + "</List>\n",
         "1/2/A;3/4/B;5/6/C;", false},
        {"missing", "", "9/9/Old;", true},
        {"Count above the items, in ID order",
         list + " Count=\"5\">\n" + item("4", "4", "0", "D") + item("1", "1", "0", "A") + "</List>\n",
         "1/0/A;4/0/D;", false},
        {"Count of all ones", list + " Count=\"4294967295\">\n" + item("7", "7", "0", "G") +
                                  item("3", "3", "0", "C") + "</List>\n",
         "3/0/C;7/0/G;", false},
        {"Count below the items", list + " Count=\"1\">\n" + item("1", "1", "0", "A") + item("2", "2", "0", "B") +
                                      "</List>\n",
         "1/0/A;", false},
        {"duplicate IDs count once", list + " Count=\"2\">\n" + item("1", "1", "0", "A") +
                                         item("1", "8", "0", "X") + item("2", "2", "0", "B") + "</List>\n",
         "1/0/A;2/0/B;", false},
        {"non-numeric Count", list + " Count=\"two\">\n" + item("1", "1", "0", "A") + "</List>\n", "", false},
        {"IDs as written only", list + " Count=\"3\">\n" + item("01", "1", "0", "A") + item("+2", "2", "0", "B") +
                                    item("3", "3", "0", "C") + "</List>\n",
         "3/0/C;", false},
        {"bad numbers stay 0", list + " Count=\"2\">\n" + item("1", "65536", "x", "A") + item("2", "-1", "65535", "B") +
                                   "</List>\n",
         "0/0/A;0/65535/B;", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFileRouter router;
        auto config = makeConfig(router);
        addItem(*config, 9, 9, "Old");
        // Read after the old item is in, so the difference belongs to the load. Three items read
        // must still count as one change, not as three.
        const uint32_t before = config->getRouterSourceList().getChangeCount();
        const std::string out = load(*config, file(row.content), 0, 0);
        EXPECT_EQ(items(*config), row.items);
        EXPECT_EQ(config->getRouterSourceList().getChangeCount() - before, row.reported ? 0u : 1u) << "one change";
        EXPECT_EQ(out.find("FileOps Error: Missing expected list\n error Message:  List RouterSourceAndExtDeviceList\n") !=
                      std::string::npos,
                  row.reported)
            << out;
    }
}


// An aux bus stores its DVE routing and, nested, each suite's name and pair
// flag. A suite's element that is missing keeps its values in a partial
// load and takes the defaults in a full one; a missing routing element
// keeps its value in both.
TEST_F(SystemConfigFiles, AuxBusesStoreTheirSuitesAndAMissingSuiteFollowsTheLoadMode) {
    CFileRouter router;
    auto config = makeConfig(router);
    // Buses are stored under their own number, so this one is ID 4, while its suites with index 0
    // and 1 are stored as 1 and 2.
    CAuxBus& bus = *config->getAuxBus(4);
    bus.getOutputTypeParam().set(1);
    bus.getPerSuite(0)->getNameParam().setValueLocked("North 5");
    bus.getPerSuite(1)->getNameParam().setValueLocked("South 5");
    // Only the second suite gets the pair flag. The first keeps its default, which is why its
    // element holds nothing but the name.
    bus.getPerSuite(1)->getIsPairParam().set(true);
    const std::string saved = save(*config, 0);
    // Kept apart from the whole bus element, because exactly this piece is cut out of the saved
    // text further down.
    const std::string suite2 = "<AuxPerSuite ID=\"2\" nType=\"obj\">\n"
                               "<param name=\"AuxBusIsPair\" datatype=\"Bool\">true</param>\n"
                               "<param name=\"AuxVVKName\" datatype=\"String\">South 5</param>\n"
                               "</AuxPerSuite>\n";
    const std::string element = "<AuxBus ID=\"4\" nType=\"obj\">\n"
                                "<param name=\"AuxOutputType\" datatype=\"State\">1</param>\n"
                                "<AuxPerSuite ID=\"1\" nType=\"obj\">\n"
                                "<param name=\"AuxVVKName\" datatype=\"String\">North 5</param>\n"
                                "</AuxPerSuite>\n" +
                                suite2 + "</AuxBus>\n";
    // Has to stop the test on failure: the erase below uses the position of suite 2's text and
    // would throw if that text were not there.
    ASSERT_NE(saved.find(element), std::string::npos) << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "<AuxBus "), 1u) << "the untouched buses are dropped";

    std::string withoutSuite2 = saved;
    withoutSuite2.erase(withoutSuite2.find(suite2), suite2.size());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto again = makeConfig(router);
        CAuxBus& loaded = *again->getAuxBus(4);
        // Neither value is in the text to be loaded, so they show what becomes of something the
        // file does not mention: the name depends on the load mode, the channel does not.
        loaded.getPerSuite(1)->getNameParam().setValueLocked("Kept");
        loaded.getChannelParam().set(3);
        load(*again, withoutSuite2, 0, mode);
        EXPECT_EQ(loaded.getAuxBusName(0), "North 5");
        EXPECT_EQ(loaded.getAuxBusName(1), mode == 0 ? "Kept" : "");
        // Start at -1, a value neither check accepts, so the call has to fill in both for the test
        // to pass.
        int32_t dve = -1, channel = -1;
        EXPECT_TRUE(loaded.getDveChannel(dve, channel));
        EXPECT_EQ(channel, 3) << "no element: the value stays";
        EXPECT_EQ(dve, 0);
    }
}

// Outputs 1 to 48 come back from their file; a reload notifies nothing
// it does not hold, and the image-store outputs are not in it.
TEST_F(SystemConfigFiles, MappedOutputsReloadAndTheImageStoreOutputsAreNotStored) {
    CFileRouter router;
    auto config = makeConfig(router);
    // Outputs are asked for by a number that starts at 1 but stored from 0, so output 13 is the
    // element with ID 12.
    config->getMappedOutput(13)->setOutputSource(7);
    config->getMappedOutput(13)->getNameParam().setValueLocked("Cam 7");
    const std::string saved = save(*config, 0);
    EXPECT_NE(saved.find("<MappedOutput ID=\"12\" nType=\"obj\">\n"
                         "<param name=\"OutputSource\" datatype=\"UInt16\">7</param>\n"
                         "<param name=\"OutputName\" datatype=\"String\">Cam 7</param>\n</MappedOutput>\n"),
              std::string::npos)
        << saved;
    // ID 48 would be output 49, the first one after the 48 that are stored.
    EXPECT_EQ(saved.find("<MappedOutput ID=\"48\""), std::string::npos);
    auto again = makeConfig(router);
    load(*again, saved, 0, 0);
    EXPECT_EQ(again->getMappedOutput(13)->getOriginValue(), 7);
    EXPECT_EQ(again->getMappedOutput(13)->getOutputName(), "Cam 7");
    // The skip bit leaves the outputs alone.
    auto skipped = makeConfig(router);
    load(*skipped, saved, CSystemConfig::kSkipMappedOutputs, 0);
    // 201 is what a fresh configuration has for output 13. The 7 of the file must not replace it.
    EXPECT_EQ(skipped->getMappedOutput(13)->getOriginValue(), 201);
}

// The scalers as the file brings them: a pair loaded in index order ends
// with the higher scaler's line rate and enable; a missing enable disables
// (and the partner follows); the stored centre cut never survives; a 16:9
// flag that is no bool, and a missing crop, are handled as read; the skip
// bit leaves them alone.
TEST_F(SystemConfigFiles, ScalersLoadInOrderAndRecompute) {
    CFileRouter router;
    auto config = makeConfig(router);
    // Scalers 2 and 3 are a pair and disagree on purpose. Scaler 4 is enabled while its partner 5
    // has no element, and its left crop of -20 is expected to come out as -16. Match definition 5
    // stores a centre cut that its mode contradicts.
    const std::string stored = file(
        "<SetDefScaler ID=\"2\" nType=\"obj\">\n"
        "<param name=\"SetDefEnable\" datatype=\"Bool\">true</param>\n"
        "<param name=\"ScalerLineRate\" datatype=\"State\">1</param>\n</SetDefScaler>\n"
        "<SetDefScaler ID=\"3\" nType=\"obj\">\n"
        "<param name=\"ScalerLineRate\" datatype=\"State\">2</param>\n"
        "<param name=\"SetDefFormat\" datatype=\"State\">3</param>\n"
        "<input16x9>maybe</input16x9>\n</SetDefScaler>\n"
        "<SetDefScaler ID=\"4\" nType=\"obj\">\n"
        "<param name=\"SetDefEnable\" datatype=\"Bool\">true</param>\n"
        "<param name=\"SetDefCropLeft\" datatype=\"ScreenUnit\">-20</param>\n</SetDefScaler>\n"
        "<MatchDefSrc ID=\"5\" nType=\"obj\">\n"
        "<param name=\"MatchDefEnable\" datatype=\"Bool\">true</param>\n"
        "<param name=\"MatchDefAutoEnable\" datatype=\"Bool\">false</param>\n"
        "<param name=\"MatchDefInputFormat\" datatype=\"State\">3</param>\n"
        "<centerCut>2</centerCut>\n"
        "<param name=\"MatchDefCropRight\" datatype=\"ScreenUnit\">2.5</param>\n</MatchDefSrc>\n");
    // Set before the load, because loading works out the scaler modes from the aspect as well as
    // from line rate and format.
    config->getSystemOptions().getVideoAspectParam().set(0);
    load(*config, stored, 0, 0);
    CSetDefScaler& two = *config->getSetDefScaler(2);
    CSetDefScaler& three = *config->getSetDefScaler(3);
    // Scaler 2 is read first with line rate 1; then scaler 3 brings 2 and passes it on to its
    // partner.
    EXPECT_EQ(two.getLineRateParam().get(), 2);
    EXPECT_EQ(three.getLineRateParam().get(), 2);
    EXPECT_FALSE(two.getEnableParam().get()) << "scaler 3 has no enable: both end disabled";
    EXPECT_FALSE(three.getEnableParam().get());
    // Format 3 at line rate 2: centre cut 1 and the flag set by the mode,
    // whatever the file's text; range 1 then.
    EXPECT_EQ(three.getCenterCut(), 1u);
    // The file says "maybe", which is no bool, so the flag can only come from the mode that was
    // worked out.
    EXPECT_TRUE(three.isInput16x9());
    EXPECT_EQ(three.getCrop(kScalerCropLeft).get(), -4.0f);
    // A present crop passes the selected range (2 here); scaler 5, its
    // partner, took its enable.
    EXPECT_EQ(config->getSetDefScaler(4)->getCrop(kScalerCropLeft).get(), -16.0f);
    // The counterpart to scalers 2 and 3: scaler 5 has no element at all, so nothing disables the
    // pair again after scaler 4 has enabled it.
    EXPECT_TRUE(config->getSetDefScaler(5)->getEnableParam().get());

    CMatchDefSrc& five = *config->getMatchDefSrc(5);
    EXPECT_TRUE(five.getEnableParam().get());
    // Auto-detection is on in a fresh scaler, so false shows that the stored value was read.
    EXPECT_FALSE(five.getAutoEnableParam().get());
    // Line rate 0 and format 3 in 4:3: mode 5 with centre cut 1, not the 2
    // of the file; range 1, where the stored 2.5 lies.
    EXPECT_EQ(five.getScalerMode(), 5u);
    EXPECT_EQ(five.getCenterCut(), 1u);
    EXPECT_FALSE(five.getCrop(kScalerCropRight).selectedRange());
    EXPECT_EQ(five.getCrop(kScalerCropRight).get(), 2.5f);
    // A crop the file does not hold takes range 1's default.
    EXPECT_EQ(five.getCrop(kScalerCropTop).get(), 3.0f);
    // A scaler the file does not hold: disabled, its defaults.
    EXPECT_FALSE(config->getMatchDefSrc(6)->getEnableParam().get());
    // An untouched scaler stays in range 2 with its default of 9, whereas scaler 5 above has moved
    // to range 1 and its default of 3.
    EXPECT_EQ(config->getMatchDefSrc(6)->getCrop(kScalerCropTop).get(), 9.0f);

    // What is saved loads back to the same scaler elements.
    const std::string saved = save(*config, 0);
    // The enable is directly followed by the format: auto-detection is now off, which is its PID's
    // default text, so no param is written for it. The centre cut is the recomputed 1.
    EXPECT_NE(saved.find("<MatchDefSrc ID=\"5\" nType=\"obj\">\n<param name=\"MatchDefEnable\" datatype=\"Bool\">true"
                         "</param>\n<param name=\"MatchDefInputFormat\" datatype=\"State\">3</param>\n<centerCut>1"
                         "</centerCut>\n"),
              std::string::npos)
        << saved;
    auto again = makeConfig(router);
    // The same aspect as in the first tree, or the modes worked out on this load could differ and
    // the comparison would fail for that reason.
    again->getSystemOptions().getVideoAspectParam().set(0);
    load(*again, saved, 0, 0);
    const std::string resaved = save(*again, 0);
    // Each element from its start to its end tag.
    auto element = [](const std::string& text, const std::string& start, const std::string& end) {
        // The end tag is searched from the start position on, so that the end of an earlier
        // element of the same kind is not taken. The piece excludes the end tag, and a start that
        // is not found gives the empty text.
        const size_t from = text.find(start);
        return from == std::string::npos ? std::string() : text.substr(from, text.find(end, from) - from);
    };
    for (const char* id : {"2", "3", "4"}) {
        const std::string before = element(saved, std::string("<SetDefScaler ID=\"") + id + "\"", "</SetDefScaler>");
        // Two missing elements would both be empty and compare as equal, so the first has to be
        // there.
        ASSERT_FALSE(before.empty()) << id;
        EXPECT_EQ(element(resaved, std::string("<SetDefScaler ID=\"") + id + "\"", "</SetDefScaler>"), before);
    }
    EXPECT_EQ(element(resaved, "<MatchDefSrc ID=\"5\"", "</MatchDefSrc>"),
              element(saved, "<MatchDefSrc ID=\"5\"", "</MatchDefSrc>"));

    // The scalers' bit leaves them as they were.
    auto skipped = makeConfig(router);
    // The same stored text with the skip bit: line rate 0 and the disabled match definition are
    // the values of a fresh tree.
    load(*skipped, stored, CSystemConfig::kSkipScalers, 0);
    EXPECT_EQ(skipped->getSetDefScaler(3)->getLineRateParam().get(), 0);
    EXPECT_FALSE(skipped->getMatchDefSrc(5)->getEnableParam().get());
}

}  // namespace
