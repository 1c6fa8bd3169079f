// The system configuration on its own: its routing to children, its set
// handling and change count, the NV change query against a router that
// answers as told, the panel-address lookup and the name tables.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/ListItemsSources.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The configuration's place: tier 49 under the root.
CFrameID configFID() { return CFrameID(CFrameID(), 49); }

// A child under the configuration that registers as `did` (unless told to
// refuse) and answers every other message with 1, keeping what it got.
class CTestChild : public CFrFeatureBase {
public:
    CTestChild(const CDeviceID& did, uint16_t tier) : CFrFeatureBase(did, CFrameID(configFID(), tier)) {}
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == kIOCOpTypeRegister) return refuse ? kIOCFail : processRegister(msg);
        received.push_back(msg.mOpType);
        lastFID = msg.mTargetFID;
        return kIOCSuccess;
    }
    bool refuse = false;
    std::vector<uint32_t> received;
    CFrameID lastFID;
};

// What the resource manager answers: a type-10 query with `changed` (or a
// failed delivery), a 4502 with `switched` as its second value.
class CTestRouter : public CMsgDeliveryIface {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        messages.push_back(msg);
        if (fail) return kIOCTargetNotResolved;
        if (msg.mOpType == kIOCOpTypeNVDirtyQuery) {
            msg.mArg[0] = changed;
            msg.mArgType = kMsgArgTypeBool;
        }
        if (msg.mOpType == kIOCOpTypeOpActionCustom) msg.mArg[1] = switched;
        return kIOCSuccess;
    }
    bool fail = false;
    bool changed = false;
    bool switched = false;
    std::vector<CFrameMsg> messages;
};

CFrameMsg toTier(uint32_t opType, uint16_t tier, const CDeviceID& did = CSystemConfig::deviceID()) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetFID = CFrameID(configFID(), tier);
    msg.mTargetDID = did;
    return msg;
}

class SystemConfig : public ::testing::Test {
protected:
    SystemConfig() {
        StdoutCapture quiet;
        config.reset(new CSystemConfig(CSystemConfig::deviceID(), configFID()));
        config->setRouter(&router);
    }
    // A panel set (message PID 0) through processMsg.
    uint32_t set(uint16_t pid, const CDeviceID& did, uint32_t command, uint32_t value, std::string* out = nullptr) {
        CPISetData data(pid, did.getIDValue(), command, true);
        data.setUInt16(uint16_t(value));
        CFrameMsg msg = toTier(kIOCOpTypeSetParam, 0, did);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        StdoutCapture capture;
        const uint32_t result = config->processMsg(msg);
        if (out) *out = capture.text();
        return result;
    }
    uint32_t query(CFrameMsg& msg) {
        msg = toTier(kIOCOpTypeNVDirtyQuery, 0);
        msg.mArg[0] = msg.mArg[1] = 77;  // what the message held before
        return config->processMsg(msg);
    }
    CTestRouter router;
    std::unique_ptr<CSystemConfig> config;
};

TEST_F(SystemConfig, RoutesByTierAndReachesRegisteredChildrenByDeviceAlone) {
    EXPECT_EQ(config->getTypeName(), "SystemCfg");
    EXPECT_EQ(config->getIDText(), "62000000");
    CTestChild child(CDeviceID(kDIDSource, 5), 5);
    config->setTierChild(5, &child);
    config->setTierChild(236, nullptr);
    const std::string target = "DID = kDIDSystemConfig";
    struct Case {
        const char* what;
        uint16_t tier;
        uint32_t opType;
        uint32_t result;
        const char* line;  // the start of the one line printed; null: silent
    } const cases[] = {
        {"own tier", 0, kIOCOpTypeGetParamObject, kIOCFail, nullptr},
        {"filled", 5, kIOCOpTypeOpActionCustom, kIOCSuccess, nullptr},
        {"aux bus 0's own", 147, kIOCOpTypeOpActionCustom, kIOCFail,
         "ERROR: CAuxBus::processMsg() called with un-supported optype.\n"},
        {"match-definition scaler 7's own", 220, kIOCOpTypeOpActionCustom, kIOCOpTypeNotSupported,
         "ERROR: CMatchDefSrc::processMsg() called with un-supported optype.\n"},
        {"SetDef scaler 0's own", 229, kIOCOpTypeEvent, kIOCOpTypeNotSupported,
         "ERROR: CSetDefScaler::processMsg() called with un-supported optype.\n"},
        {"emptied", 236, kIOCOpTypeEvent, kIOCTargetPointerNULL,
         "ERROR: Message target pointer NULL CSystemConfig::deliver()\n"},
        {"beyond", 237, kIOCOpTypeOpActionCustom, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCSystemConfig::deliver()\n"},
        {"register beyond", 237, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, nullptr},
        {"register emptied", 236, kIOCOpTypeRegister, kIOCTargetPointerNULL, nullptr},
        {"register itself", 0, kIOCOpTypeRegister, kIOCSuccess, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameMsg msg = toTier(c.opType, c.tier);
        StdoutCapture capture;
        EXPECT_EQ(config->deliver(msg), c.result);
        const std::string out = capture.text();
        if (!c.line) {
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
        if (std::strncmp(c.line, "ERROR: Message", 14) == 0) {
            EXPECT_NE(out.find(target, std::strlen(c.line)), std::string::npos) << out;
        }
    }
    EXPECT_EQ(child.received.size(), 1u);

    // A register through the child is answered 5; afterwards a custom
    // action for its identifier alone (at the configuration's own tier)
    // reaches it with the registered frame identifier.
    CFrameMsg reg = toTier(kIOCOpTypeRegister, 5, CDeviceID());
    EXPECT_EQ(config->deliver(reg), kIOCDeliverOpNotSupported);
    CFrameMsg action = toTier(kIOCOpTypeOpActionCustom, 0, CDeviceID(kDIDSource, 5));
    EXPECT_EQ(config->deliver(action), kIOCSuccess);
    ASSERT_EQ(child.received.size(), 2u);
    EXPECT_EQ(child.lastFID.mTier[2], 5);
    // A refused register is not recorded: its identifier stays unknown.
    CTestChild refusing(CDeviceID(kDIDSource, 9), 9);
    refusing.refuse = true;
    config->setTierChild(9, &refusing);
    CFrameMsg refused = toTier(kIOCOpTypeRegister, 9, CDeviceID(kDIDSource, 9));
    EXPECT_EQ(config->deliver(refused), kIOCDeliverOpNotSupported);
    for (uint32_t opType : {uint32_t(kIOCOpTypeOpActionCustom), uint32_t(kIOCOpTypeEvent), uint32_t(kIOCOpTypeIOCReadySet), 33u}) {
        CFrameMsg unknown = toTier(opType, 0, CDeviceID(kDIDSource, 9));
        StdoutCapture capture;
        EXPECT_EQ(config->deliver(unknown), kIOCOpTypeNotSupported) << opType;
        EXPECT_EQ(capture.text(), "") << opType;
    }
    EXPECT_TRUE(refusing.received.empty());

    // Deeper than the tree: reported, handled by the object itself.
    CFrameID deep = configFID();
    deep.mDepth = 6;
    CSystemConfig deepConfig(CSystemConfig::deviceID(), deep);
    CFrameMsg lookup = toTier(kIOCOpTypeGetParamObject, 5);
    lookup.mPID = kPIDFrameName;
    StdoutCapture capture;
    EXPECT_EQ(deepConfig.deliver(lookup), kIOCSuccess);
    EXPECT_EQ(capture.text(), "ERROR: tier depth is out of bounds\n");
    EXPECT_EQ(lookup.mResultParam, &deepConfig.getFrameNameParam());
}

TEST_F(SystemConfig, SetCommandsReachTheNodeAndRaiseTheCount) {
    const CDeviceID node(kDIDSystemNode, 3);
    CParamUInt16& surface = config->getSuiteDefinition(3)->getCtrlSurfaceNumberParam();
    const std::string invalid = "Error: invalid msgToken CmdType in CSystemConfig::setParamValue\n";
    struct Case {
        uint32_t command;
        uint16_t before, value, after;
        const char* line;
    } const cases[] = {
        {0, 0, 2, 2, ""},      {1, 1, 1, 2, ""},      {2, 1, 3, 1, ""},      {3, 1, 3, 1, invalid.c_str()},
        {4, 3, 0, 0, ""},      {5, 1, 3, 1, invalid.c_str()}, {6, 1, 3, 1, invalid.c_str()},
        {7, 1, 3, 1, invalid.c_str()}, {8, 1, 3, 1, ""}, {9, 1, 3, 1, invalid.c_str()}, {10, 2, 0, 0, ""},
    };
    uint16_t count = config->getSuiteDefinitionChangeCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        surface.set(c.before);
        std::string out;
        EXPECT_EQ(set(kPIDCtrlSurfaceNumber, node, c.command, c.value, &out), kIOCSuccess);
        EXPECT_EQ(surface.get(), c.after);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(config->getSuiteDefinitionChangeCount(), ++count);
    }
    // Nothing registered: 8, still counted; no set data: 0 and its line.
    EXPECT_EQ(set(kPIDCtrlSurfaceNumber, CDeviceID(kDIDSystemNode, 16), 0, 1), kIOCParamPIDNotInFeature);
    CFrameMsg empty = toTier(kIOCOpTypeSetParam, 0);
    StdoutCapture capture;
    EXPECT_EQ(config->processMsg(empty), kIOCFail);
    EXPECT_EQ(capture.text(), "ERROR: Unexpected null data ptr in CSystemConfig::setParamValue\n");
    // The count wraps; a frame-name change by message PID is not counted.
    config->getSuiteDefinitionChangeCountParam().set(65535);
    EXPECT_EQ(set(kPIDSuiteNumber, CDeviceID(kDIDSystemNode, 0), 0, 0), kIOCSuccess);
    EXPECT_EQ(config->getSuiteDefinitionChangeCount(), 0);
    CFrameMsg rename = toTier(kIOCOpTypeSetParam, 0);
    rename.mPID = kPIDFrameName;
    rename.mText = "Gallery";
    rename.mTextType = kMsgTextPayload;
    EXPECT_EQ(config->processMsg(rename), kIOCSuccess);
    EXPECT_EQ(config->getFrameNameParam().get(), "Gallery");
    EXPECT_EQ(config->getSystemNameParam().get(), "Gallery");
    EXPECT_EQ(config->getSuiteDefinitionChangeCount(), 0);
    // A node refuses another PID, a detent and a toggle.
    CPISetData other(kPIDFrameName, node.getIDValue(), 0, true);
    CSuiteDefinition& definition = *config->getSuiteDefinition(3);
    EXPECT_EQ(definition.setAbs(&other), 3);
    EXPECT_EQ(definition.setDetent(&other), 3);
    EXPECT_EQ(definition.setToggle(&other), 3);
}

TEST_F(SystemConfig, FrameNameComesFromTheTextOrTheSetData) {
    CPISetData data(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    data.setString("From set data, cut at sixteen");
    CFrameMsg msg = toTier(kIOCOpTypeSetParam, 0);
    msg.mPID = kPIDFrameName;
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    StdoutCapture quiet;
    EXPECT_EQ(config->processMsg(msg), kIOCSuccess);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(config->getFrameNameParam().get(), "From set data, c");
    CFrameMsg none = toTier(kIOCOpTypeSetParam, 0);
    none.mPID = kPIDFrameName;
    StdoutCapture capture;
    EXPECT_EQ(config->processMsg(none), kIOCFail);
    EXPECT_EQ(capture.text(), "ERROR: CSystemConfig::processMsg frame name change without a name\n");
    EXPECT_EQ(config->getFrameNameParam().get(), "From set data, c");
}

// The multi-suite switch tells the resource manager; a change it reports
// raises the configuration-changed flag under the mutex the set already
// holds.
TEST_F(SystemConfig, MultiSuiteSetTellsTheResourceManager) {
    CFrameMsg msg;
    router.switched = true;
    ASSERT_EQ(query(msg), kIOCSuccess);  // clears the flags
    EXPECT_EQ(set(kPIDSuiteMultisuitesOn, CSystemConfig::deviceID(), 0, 0), kIOCSuccess);
    EXPECT_FALSE(config->getMultiSuitesParam().get());
    ASSERT_EQ(router.messages.size(), 2u);
    const CFrameMsg& told = router.messages.back();
    EXPECT_EQ(told.mOpType, kIOCOpTypeOpActionCustom);
    EXPECT_EQ(told.mCustomAction, 4502);
    EXPECT_EQ(told.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 7, 0, 0).getIDValue());
    EXPECT_EQ(told.mRouteLocal, 1);
    EXPECT_EQ(told.mArg[0], 0u);
    EXPECT_TRUE(config->isConfigChanged());
    // Not delivered: reported, no flag.
    ASSERT_EQ(query(msg), kIOCSuccess);
    router.fail = true;
    std::string out;
    EXPECT_EQ(set(kPIDSuiteMultisuitesOn, CSystemConfig::deviceID(), 0, 1, &out), kIOCSuccess);
    EXPECT_EQ(out, "ERROR CSystemConfig::setAbs in updating ResourceMgr with change to mbIsMultisuites\n");
    EXPECT_TRUE(config->getMultiSuitesParam().get());
    EXPECT_FALSE(config->isConfigChanged());
}

TEST_F(SystemConfig, NVQueryCombinesTheRootsAnswerWithItsOwnFlags) {
    struct Case {
        const char* root;  // "true", "false" or "failed"
        bool configChanged, nodesChanged;
    } const cases[] = {
        {"true", false, false}, {"true", true, true},  {"false", false, false}, {"false", true, false},
        {"false", false, true}, {"failed", true, true}, {"failed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + (c.configChanged ? " config" : "") + (c.nodesChanged ? " nodes" : ""));
        CFrameMsg msg;
        router.fail = false;
        router.changed = false;
        ASSERT_EQ(query(msg), kIOCSuccess);
        if (c.configChanged) config->getChangeListener().changed();
        if (c.nodesChanged) {
            EXPECT_EQ(set(kPIDSuiteNumber, CDeviceID(kDIDSystemNode, 0), 0, 0), kIOCSuccess);
        }
        router.fail = std::string(c.root) == "failed";
        router.changed = std::string(c.root) == "true";
        EXPECT_EQ(query(msg), kIOCSuccess);
        if (router.fail) {
            EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);
            EXPECT_EQ(msg.mArg[0], 0u);
            EXPECT_EQ(msg.mArg[1], 0u);
            EXPECT_EQ(config->isConfigChanged(), c.configChanged);
            EXPECT_EQ(config->isNodesChanged(), c.nodesChanged);
            continue;
        }
        EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);
        EXPECT_EQ(msg.mArg[0], uint32_t(router.changed || c.configChanged));
        EXPECT_EQ(msg.mArg[1], uint32_t(c.nodesChanged));
        // A second query right after: nothing of the configuration's own.
        router.changed = false;
        EXPECT_EQ(query(msg), kIOCSuccess);
        EXPECT_EQ(msg.mArg[0], 0u);
        EXPECT_EQ(msg.mArg[1], 0u);
    }
    const CFrameMsg& asked = router.messages.front();
    EXPECT_EQ(asked.mOpType, kIOCOpTypeNVDirtyQuery);
    EXPECT_EQ(asked.mRouteLocal, 1);
    EXPECT_EQ(asked.mTargetDID.getIDValue(), CDeviceID(kDIDSystem, 7, 0, 0).getIDValue());
}

TEST_F(SystemConfig, SuiteConnectInfoFollowsTheNodes) {
    const uint32_t local = 0x7F000001u, other = 0x7F000002u, panel = 0x0A000005u;
    // A fresh configuration knows its own address only.
    EXPECT_TRUE(config->isNodesChanged());
    EXPECT_EQ(config->getSuiteDefinition(0)->getIPAddressParam().get(), CSystemConfig::kDefaultNodeAddress);
    EXPECT_EQ(config->getSuiteConnectInfo(local), 2u);
    EXPECT_EQ(config->getSuiteConnectInfo(other), 0u);
    // 10.0.0.5 as a panel stores it.
    CSuiteDefinition& node = *config->getSuiteDefinition(4);
    node.getIPAddressParam().set(0x0500000Au);
    struct Case {
        uint16_t suite, surface;
        uint32_t designator;
        const char* line;
    } const cases[] = {
        {0, 0, 2, ""},
        {0, 1, 3, ""},
        {1, 0, 4, ""},
        {1, 1, 5, ""},
        {0, 2, 0, "ERROR CSystemConfig::getSuiteConnectInfo Control Surface doesn't match Suite1\n"},
        {1, 3, 0, "ERROR CSystemConfig::getSuiteConnectInfo Control Surface doesn't match Suite2\n"},
        {2, 0, 0, "ERROR CSystemConfig::getSuiteConnectInfo SuiteID out of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.suite) + "/" + std::to_string(c.surface));
        // Raw: a stored node may hold what the ranges would not let a set.
        node.getSuiteNumberParam().setRaw(c.suite);
        node.getCtrlSurfaceNumberParam().setRaw(c.surface);
        StdoutCapture capture;
        EXPECT_EQ(config->getSuiteConnectInfo(panel), c.designator);
        EXPECT_EQ(capture.text(), c.line);
    }
    // Two nodes with one address: the lower decides.
    node.getSuiteNumberParam().set(1);
    node.getCtrlSurfaceNumberParam().set(1);
    CSuiteDefinition& later = *config->getSuiteDefinition(9);
    later.getIPAddressParam().set(0x0500000Au);
    EXPECT_EQ(config->getSuiteConnectInfo(panel), 5u);
    // Off: every address is suite 1 surface A.
    config->getMultiSuitesParam().set(false);
    for (uint32_t address : {local, other, panel, 0u}) EXPECT_EQ(config->getSuiteConnectInfo(address), 2u);
}

// The name functions against a golden table: every range's first and last
// number and the numbers around them.
TEST_F(SystemConfig, SourceNameTables) {
    struct Row {
        uint32_t source;
        const char* longName;
        const char* shortName;
        const char* defaultName;
        uint16_t input;
    } const rows[] = {
        {0, "Unused 0", "Undf0", "Unused 0", 99},
        {1, "Source 1", "Src1", "1", 1},
        {96, "Source 96", "Src96", "96", 96},
        {97, "M/E 1 A", "M1 A", "M1 A", 109},
        {101, "M/E 1 PvwA", "M1pA", "M1 pA", 113},
        {102, "M/E 1 Pvw2", "M1p2", "M1 p2", 114},
        {103, "M/E 2 A", "M2 A", "M2 A", 115},
        {114, "M/E 3 Pvw2", "M3p2", "M3 p2", 126},
        {120, "M/E 4 Pvw2", "M4p2", "M4 p2", 132},
        {121, "M/E 50 A", "M50 A", "M50 A", 133},
        {125, "M/E 50 PvwA", "M50pA", "M50 pA", 137},
        {126, "M/E 50 Pvw2", "M50p2", "M50 p2", 139},
        {127, "eDPM A", "eDA", "eDPM A", 140},
        {128, "eDPM Ak", "eDAk", "eDPM Ak", 141},
        {134, "eDPM Dk", "eDDk", "eDPM Dk", 147},
        {135, "Test", "Test", "Test", 102},
        {136, "Black", "Blk", "Black", 99},
        {137, "White", "Wht", "White", 100},
        {138, "Bkgd 1", "Bg 1", "Bg 1", 97},
        {139, "Bkgd 2", "Bg 2", "Bg 2", 98},
        {140, "   ", "   ", "   ", 99},
        {141, "iStore 1", "IS 1", "IS 1", 103},
        {146, "iStore 6", "IS 6", "IS 6", 108},
        {147, "iStore 7", "IS 7", "IS 7", 99},
        {148, "iStore 8", "IS 8", "IS 8", 99},
        {149, "Pgm A", "Pgm A", "Pgm A", 99},
        {152, "Pvw B", "Pvw B", "Pvw B", 99},
        {153, "Unused 153", "Undf153", "Unused 153", 99},
        {200, "Unused 200", "Undf200", "Unused 200", 99},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        char longName[25], shortName[20], defaultName[25];
        std::memset(longName, 'x', sizeof longName);
        CSystemConfig::makeSourceNames(r.source, longName, shortName);
        CSystemConfig::makeDefaultSourceName(r.source, defaultName);
        EXPECT_STREQ(longName, r.longName);
        EXPECT_STREQ(shortName, r.shortName);
        EXPECT_STREQ(defaultName, r.defaultName);
        EXPECT_EQ(CSystemConfig::getDefaultInputNumber(uint16_t(r.source)), r.input);
    }
    // Every number in between is named within its buffers.
    for (uint32_t source = 0; source <= 153; ++source) {
        char longName[25], shortName[20];
        CSystemConfig::makeSourceNames(source, longName, shortName);
        EXPECT_GT(std::strlen(longName), 0u) << source;
        EXPECT_GT(std::strlen(shortName), 0u) << source;
    }
    // The match-definition inputs only: scaler 0 is named after the source
    // that uses input 21 (source 21, which has no name text).
    EXPECT_EQ(config->getMatchDefSourceName(0), "in 21");
    EXPECT_EQ(config->getMatchDefSourceName(15), "in 96");
    config->makeInputName(25, 5);
    config->makeInputName(21, 5);
    EXPECT_EQ(config->getMatchDefSourceName(0), "in 5");
    for (int i = 1; i < CSystemConfig::kNumMatchDefs; ++i) EXPECT_NE(config->getMatchDefSourceName(i), "in 5");
}

TEST_F(SystemConfig, GettersRefuseWhatIsOutOfRange) {
    EXPECT_EQ(config->getSource(0), config->getSource(136));
    EXPECT_EQ(config->getSource(147), config->getSource(136));
    EXPECT_EQ(config->getMappedOutput(0), config->getMappedOutput(1));
    EXPECT_EQ(config->getMappedOutput(55), config->getMappedOutput(1));
    EXPECT_EQ(config->getSetDefScaler(8), nullptr);
    EXPECT_EQ(config->getSetDefScaler(-1), nullptr);
    EXPECT_EQ(config->getMatchDefSrc(16), nullptr);
    EXPECT_EQ(config->getSuiteDefinition(16), nullptr);
    EXPECT_EQ(config->getPBus2SerialPort(8), 0xFFFF);
    EXPECT_EQ(config->getPBus2DeviceAddress(8), 0);
    EXPECT_EQ(config->getSuiteNameParam(0).get(), "Suite1");
    EXPECT_EQ(config->getSuiteNameParam(1).getParamName(), "SuiteName_2");
    EXPECT_EQ(config->getEngSourceList().count(), 146);
    // The router-source lookup: exact names only.
    CListItemRtrSrcAndExtDev item;
    item.mDeviceID = 7;
    item.mDeviceType = 3;
    item.setRouterSrcName("VTR 1");
    config->getRouterSourceList().insert(0, &item);
    uint16_t device = 1, type = 1;
    EXPECT_FALSE(config->findRouterSourceDevice("vtr 1", device, type));
    EXPECT_EQ(device, 0);
    EXPECT_TRUE(config->findRouterSourceDevice("VTR 1", device, type));
    EXPECT_EQ(device, 7);
    EXPECT_EQ(type, 3);
    config->setRouterSourceName(12, "VTR 1");
    auto* source = dynamic_cast<CListItemEngSource*>(config->getEngSourceList().itemAt(11));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getText2(), "VTR 1");
}

}  // namespace
