// The system options and the reference offsets over the simulated genlock:
// what the offsets write to the phase registers, what the option sets send
// to the M/Es and suites, and what the options' element stores and loads.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "config/ReferenceOffsets.h"
#include "config/SystemConfig.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint8_t kFormat525 = 0, kFormat1080i60 = 4;
constexpr uint32_t kHorizontalPhase = 0x10, kVerticalPhase = 0x12, kMode = 0x00;

struct Genlocked : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
        hw.genlock.setReference(true, true, kFormat1080i60);
        hw.genlock.clearWrites();
    }
    void TearDown() override {
        gNVLoadMode = 0;
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    // The last value written to a register of block A; -1 none.
    int last(uint32_t offset) const {
        int value = -1;
        for (const sim::Genlock::Write& w : hw.genlock.writesA())
            if (w.first == offset) value = w.second;
        return value;
    }
    int count(uint32_t offset) const {
        int n = 0;
        for (const sim::Genlock::Write& w : hw.genlock.writesA()) n += w.first == offset;
        return n;
    }
    static float period() { return CVideoStandardTable().getSamplePeriod(); }
};

template <class P>
uint16_t setOn(P& param, uint32_t command, float value) {
    CPISetData set(param.getPID(), 0, command, false);
    if (param.getDataType() == kParamTypeFloat)
        set.setFloat(value);
    else
        set.setInt16(int16_t(value));
    switch (command) {
    case kSetCmdAbs: return param.setAbs(&set);
    case kSetCmdRel: return param.setRel(&set);
    case kSetCmdDetent: return param.setDetent(&set);
    case kSetCmdFactoryDefault: return param.setToFactoryDefault(&set);
    default: return param.setToggle(&set);
    }
}

struct CountingListener : CChangeListener {
    void changed() override { ++count; }
    int count = 0;
};

// A pair as every owner builds it.
struct Pair {
    CParamRefVOffset vertical{kPIDReferenceVerticalOffset, 0, -1124, 1124};
    CParamRefHOffset horizontal{&vertical, kPIDReferenceHorizontalOffset, 0.0f, -2749.0f, 2749.0f};
};

// 1080-line 60 Hz: the horizontal offset becomes whole samples inside the
// line (L = 2198) and its register; the vertical one follows its sign.
TEST_F(Genlocked, HorizontalOffsetIsQuantisedToTheLine) {
    Pair pair;
    EXPECT_EQ(last(kHorizontalPhase), -1) << "the vertical is written at construction, not the horizontal";
    EXPECT_EQ(last(kVerticalPhase), 0);
    const float p = period();
    const struct {
        float samples;
        int reg;
        int32_t kept;
    } rows[] = {
        {1, 2198, 1},       {2, 2198, 2}, {3, 2197, 3},     {-5, 5, -5},  {0, 0, 0},
        {30000, 2, 2198},   {0.4f, 0, 0}, {-0.6f, 1, -1},   {-30000, 2198, -2198},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.samples);
        setOn(pair.horizontal, kSetCmdAbs, row.samples * p);
        EXPECT_EQ(last(kHorizontalPhase), row.reg);
        EXPECT_EQ(pair.horizontal.getValue(), float(row.kept) * p);
        EXPECT_EQ(pair.vertical.getHorizontalOffset(), pair.horizontal.getValue());
        // Vertical 0: register 0 unless the horizontal offset is positive.
        EXPECT_EQ(last(kVerticalPhase), row.kept > 0 ? 1124 : 0);
    }
    // The quantised value is stored without counting a change.
    const uint32_t changes = pair.horizontal.getChangeCount();
    pair.horizontal.set(0.4f * p);
    pair.horizontal.applyToGenlock();
    EXPECT_EQ(pair.horizontal.getValue(), 0.0f);
    EXPECT_EQ(pair.horizontal.getChangeCount(), changes + 1);
}

TEST_F(Genlocked, VerticalOffsetFollowsTheHorizontalSignAndTheFrame) {
    Pair pair;
    const float p = period();
    const struct {
        float horizontalSamples;
        int16_t lines;
        int reg;
    } rows[] = {{0, 0, 0}, {-3, 0, 0}, {2, 0, 1124}, {2, 1124, 1}, {0, 1124, 1}, {0, -1124, 1124}, {0, -7, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.horizontalSamples << " " << row.lines);
        setOn(pair.horizontal, kSetCmdAbs, row.horizontalSamples * p);
        setOn(pair.vertical, kSetCmdAbs, row.lines);
        EXPECT_EQ(last(kVerticalPhase), row.reg);
    }
    // 525 lines (L = 856): 2749 microseconds is cut to 856 samples,
    // register 2; a stored 1124 lines is cut to 524 when applied.
    hw.genlock.setReference(true, true, kFormat525);
    setOn(pair.horizontal, kSetCmdAbs, 2749.0f);
    EXPECT_EQ(last(kHorizontalPhase), 2);
    EXPECT_EQ(pair.horizontal.getValue(), 856.0f * period());
    setOn(pair.vertical, kSetCmdAbs, 1124);
    EXPECT_EQ(pair.vertical.getValue(), 524);
    EXPECT_EQ(last(kVerticalPhase), 1);
}

// Absolute, relative and default sets tell each listener once per add;
// detent and toggle write the phases and tell nobody; a horizontal change
// is not told to the vertical offset's listeners.
TEST_F(Genlocked, ListenersAreToldOfEverySetButDetentAndToggle) {
    Pair pair;
    CountingListener h, v;
    pair.horizontal.addListener(&h);
    pair.horizontal.addListener(&h);
    pair.vertical.addListener(&v);
    const struct {
        bool horizontal;
        uint32_t command;
        int toldH, toldV;
    } rows[] = {
        {true, kSetCmdAbs, 2, 0},     {true, kSetCmdAbs, 2, 0},        {true, kSetCmdRel, 2, 0},
        {true, kSetCmdFactoryDefault, 2, 0}, {true, kSetCmdDetent, 0, 0}, {true, kSetCmdToggle, 0, 0},
        {false, kSetCmdAbs, 0, 1},    {false, kSetCmdDetent, 0, 0},    {false, kSetCmdToggle, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.horizontal << " command " << row.command);
        h.count = v.count = 0;
        hw.genlock.clearWrites();
        if (row.horizontal)
            setOn(pair.horizontal, row.command, 1.0f);
        else
            setOn(pair.vertical, row.command, 3);
        EXPECT_EQ(h.count, row.toldH);
        EXPECT_EQ(v.count, row.toldV);
        EXPECT_EQ(count(kHorizontalPhase), row.horizontal ? 1 : 0);
        EXPECT_EQ(count(kVerticalPhase), 1);
    }
}

// ---- the options ----

// Records what the options send and answers each delivery.
struct RecordingRouter : CMsgDeliveryIface {
    struct Sent {
        uint32_t opType, did, arg0, arg1;
        uint8_t resolve;
    };
    uint32_t deliver(CFrameMsg& msg) override {
        sent.push_back({msg.mOpType, msg.mTargetDID.getIDValue(), msg.mArg[0], msg.mArg[1], msg.mResolveTarget});
        return kIOCSuccess;
    }
    size_t of(uint32_t opType) const {
        size_t n = 0;
        for (const Sent& s : sent) n += s.opType == opType;
        return n;
    }
    std::vector<Sent> sent;
};

class SystemOptions : public Genlocked {
protected:
    void SetUp() override {
        Genlocked::SetUp();
        CreateDirectoryA("C:\\NV", nullptr);
        StdoutCapture quiet;
        mConfig.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
        options().setRouter(&router);
    }
    void TearDown() override {
        mConfig.reset();
        Genlocked::TearDown();
    }
    CSystemOptions& options() { return mConfig->getSystemOptions(); }
    // A panel's set through the configuration's registry.
    void set(uint16_t pid, uint32_t command, int16_t value) {
        CPISetData data(pid, CSystemConfig::deviceID().getIDValue(), command, false);
        data.setInt16(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mPID = pid;
        msg.mTargetDID = CSystemConfig::deviceID();
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &data;
        mConfig->processMsg(msg);
    }
    std::string save() {
        {
            CNVFile file(0);
            CNVXmlNodeRef root = file.getRoot();
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVSave;
            msg.mXmlElement = &root;
            mConfig->processMsg(msg);
            EXPECT_TRUE(nvSaveXmlDocument("C:\\NV\\cfg.nv"));
        }
        const std::string bytes = drive.read("NV/cfg.nv");
        const size_t from = bytes.find("<SysOptions"), to = bytes.find("</SysOptions>");
        return from == std::string::npos || to == std::string::npos ? "" : bytes.substr(from, to + 13 - from);
    }
    // Loads the configuration element holding `options` with these load
    // options in that load mode.
    void load(const std::string& optionsElement, uint16_t loadOptions, int mode) {
        drive.write("NV/cfg.nv", std::string("<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n"
                                             "<SystemCfg ID=\"62000000\" nType=\"obj\">\n") +
                                     optionsElement + "</SystemCfg>\n</SystemConfig>\n");
        StdoutCapture quiet;
        gNVLoadMode = mode;
        CNVFile file("C:\\NV\\cfg.nv");
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mArg[0] = loadOptions;
        msg.mXmlElement = &root;
        mConfig->processMsg(msg);
        gNVLoadMode = 0;
    }
    static std::string param(const char* name, const char* type, const char* value) {
        return std::string("<param name=\"") + name + "\" datatype=\"" + type + "\">" + value + "</param>\n";
    }

    testsupport::TempDrive drive;
    RecordingRouter router;
    std::unique_ptr<CSystemConfig> mConfig;
};

const uint32_t kAspectTargets[] = {
    CDeviceID(kDIDME, 0, 0, 0, 0).getIDValue(),  CDeviceID(kDIDME, 1, 0, 0, 0).getIDValue(),
    CDeviceID(kDIDME, 2, 0, 0, 0).getIDValue(),  CDeviceID(kDIDME, 3, 0, 0, 0).getIDValue(),
    CDeviceID(kDIDME, 4, 0, 0, 0).getIDValue(),  CDeviceID(kDIDME, 10, 0, 0, 0).getIDValue(),
    CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0).getIDValue(), CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0).getIDValue(),
};

// The aspect ratio and the definition through the registry: a change of
// the aspect ratio is sent once to each target with the 4:3 flag and
// change type 1; what changes nothing sends nothing.
TEST_F(SystemOptions, AspectAndDefinitionSetsSendTheAspectOnAChange) {
    const struct {
        const char* what;
        uint16_t pid;
        uint32_t command;
        int16_t value;
        int16_t aspect;  // after
        bool sent;
    } rows[] = {
        {"aspect 2 wraps to 4:3", kPIDVideoAspect, kSetCmdAbs, 2, 0, true},
        {"the same aspect", kPIDVideoAspect, kSetCmdAbs, 0, 0, false},
        {"definition 0 keeps the aspect", kPIDDefinition, kSetCmdAbs, 0, 0, false},
        {"definition 1 forces 16:9", kPIDDefinition, kSetCmdAbs, 1, 1, true},
        {"definition 1 again", kPIDDefinition, kSetCmdAbs, 1, 1, false},
        {"aspect relative", kPIDVideoAspect, kSetCmdRel, 1, 1, false},
        {"aspect default", kPIDVideoAspect, kSetCmdFactoryDefault, 0, 1, false},
        {"aspect detent", kPIDVideoAspect, kSetCmdDetent, 0, 1, false},
        {"aspect toggle", kPIDVideoAspect, kSetCmdToggle, 0, 1, false},
        {"definition toggle", kPIDDefinition, kSetCmdToggle, 0, 1, false},
        {"aspect to 4:3", kPIDVideoAspect, kSetCmdAbs, 0, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        router.sent.clear();
        std::string said;
        {
            StdoutCapture out;
            set(row.pid, row.command, row.value);
            said = out.text();
        }
        EXPECT_EQ(options().getVideoAspect(), row.aspect);
        if (!row.sent) {
            EXPECT_TRUE(router.sent.empty());
            continue;
        }
        ASSERT_EQ(router.sent.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(router.sent[i].opType, uint32_t(kIOCOpTypeAspectRatioChange));
            EXPECT_EQ(router.sent[i].did, kAspectTargets[i]) << i;
            EXPECT_EQ(router.sent[i].arg0, row.aspect == 0 ? 1u : 0u);
            EXPECT_EQ(router.sent[i].arg1, 1u);
            EXPECT_EQ(router.sent[i].resolve, 1);
        }
        EXPECT_EQ(said, "");
    }
    // Only a direct write reaches a value outside 0 and 1: said, not sent.
    options().getVideoAspectParam().setRange(0, 5);
    options().getVideoAspectParam().set(5);
    router.sent.clear();
    StdoutCapture out;
    options().notifyAspectRatioChange(2);
    EXPECT_EQ(out.text(), "ERROR: CSuiteProfile::notifyAspectRatioChange: invalid aspect ratio value '5'!\n");
    EXPECT_TRUE(router.sent.empty());
}

// A definition set marks the configuration changed; an aspect set does
// not.
TEST_F(SystemOptions, ADefinitionSetMarksTheConfigurationChanged) {
    EXPECT_FALSE(mConfig->isConfigChanged());
    set(kPIDVideoAspect, kSetCmdAbs, 0);
    EXPECT_FALSE(mConfig->isConfigChanged());
    set(kPIDDefinition, kSetCmdAbs, 0);
    EXPECT_TRUE(mConfig->isConfigChanged());
}

// A reference input set reaches the genlock's mode register after every
// set; the options' offsets are the genlock's too.
TEST_F(SystemOptions, ReferenceInputAndOffsetsReachTheGenlock) {
    set(kPIDReferenceInput, kSetCmdAbs, 2);
    EXPECT_EQ(last(kMode), 2);
    set(kPIDReferenceInput, kSetCmdRel, 1);
    EXPECT_EQ(last(kMode), 3);
    set(kPIDReferenceVerticalOffset, kSetCmdAbs, -9);
    EXPECT_EQ(last(kVerticalPhase), 9);
}

// Every stored parameter set away from its default, in the stored order;
// the system clock is never written, and a load leaves it as it is.
TEST_F(SystemOptions, GoldenSaveAndItsLoad) {
    EXPECT_EQ(save(), "") << "defaults only: no element content";
    options().setTestPatternSignals(3, 7);
    set(kPIDDefinition, kSetCmdAbs, 0);
    set(kPIDReferenceInput, kSetCmdAbs, 1);
    options().getReferenceHorizontalOffsetParam().set(0.0f);
    options().getReferenceVerticalOffsetParam().set(-4);
    options().setReferenceInputNumber(12);
    options().setAnalyzerSourceInputNumber(96);
    options().getSystemClockParam().set(12.0f);
    set(kPIDForcedVideoScan, kSetCmdAbs, 2);
    set(kPIDVideoAspect, kSetCmdAbs, 0);
    set(kPIDVideoSettingsSelectAncDataOn, kSetCmdAbs, 0);
    options().setVideoMatteGenLimiter(4);
    options().setFieldDominance(3);
    options().getProductionCropParam(kPIDTEProductionCropTopPos)->set(1.5f);
    options().getProductionCropParam(kPIDTEProductionCropBottomPos16by9)->set(-2.25f);
    const std::string stored = save();
    EXPECT_EQ(stored, "<SysOptions ID=\"1\" nType=\"obj\">\n" + param("TestPatternTopSignal", "State", "3") +
                          param("TestPatternBottomSignal", "State", "7") + param("Definition", "State", "0") +
                          param("ReferenceInput", "State", "1") + param("ReferenceVerticalOffset", "Int16", "-4") +
                          param("ReferenceInputNumber", "UInt16", "12") +
                          param("AnalyzerSourceInputNumber", "UInt16", "96") +
                          param("ForcedVideoScan", "State", "2") + param("VideoAspect", "State", "0") +
                          param("VideoSettingsSelectAncDataOn", "Bool", "false") +
                          param("VideoMatteGenLimiter", "State", "4") + param("VideoFieldDominance", "State", "3") +
                          param("TEProductionCropTopPos", "Float", "1.5") +
                          param("TEProductionCropBottomPos16by9", "Float", "-2.25") + "</SysOptions>");

    // Back into a fresh configuration from an operator's file (mode 1,
    // which reads the definition); the clock stays as it is.
    mConfig.reset();
    {
        StdoutCapture quiet;
        mConfig.reset(new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49)));
    }
    options().setRouter(&router);
    options().getSystemClockParam().set(5.0f);
    load(stored, 0, 1);
    EXPECT_EQ(options().getSystemClockParam().get(), 5.0f);
    options().getSystemClockParam().set(12.0f);
    EXPECT_EQ(save(), stored);
}

// What a load reads by the load options and the load mode: 0x200 the test
// patterns only; the NV copy (mode 0) takes the definition from the
// chassis's stored format, and high definition forces 16:9; no element
// gives the defaults. Every load that passes the test patterns sends the
// eight crops to M/E 0 to 4 and the aspect message only on a change.
TEST_F(SystemOptions, LoadsByOptionsModeAndStoredFormat) {
    const std::string element = "<SysOptions ID=\"1\" nType=\"obj\">\n" + param("TestPatternTopSignal", "State", "5") +
                                param("Definition", "State", "0") + param("ReferenceInput", "State", "3") +
                                param("VideoAspect", "State", "0") + param("VideoFieldDominance", "State", "2") +
                                param("TEProductionCropLeftPos", "Float", "-2") + "</SysOptions>\n";
    const struct {
        const char* what;
        uint16_t loadOptions;
        int mode;
        uint16_t storedFormat;
        bool present;
        int16_t definition, aspect, dominance;
        float left;
        size_t aspectSends;
    } rows[] = {
        {"test patterns only", 0x0200, 1, 0, true, 1, 1, 1, -4.0f, 0},
        {"operator's file", 0x0000, 1, 4, true, 0, 0, 2, -2.0f, 8},
        {"NV copy, stored SD", 0x0000, 0, 0, true, 0, 0, 2, -2.0f, 8},
        {"NV copy, stored HD", 0x0000, 0, 4, true, 1, 1, 2, -2.0f, 0},
        {"no element, operator's file", 0x0000, 1, 0, false, 1, 1, 1, -4.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(CChassisInfoServices().setStoredVideoFormat(row.storedFormat));
        options().setTestPatternSignals(1, 1);
        options().getVideoAspectParam().set(1);
        options().getDefinitionParam().set(1);
        options().setFieldDominance(1);
        options().getProductionCropParam(kPIDTEProductionCropLeftPos)->set(-3.0f);
        router.sent.clear();
        hw.genlock.clearWrites();
        load(row.present ? element : std::string(), row.loadOptions, row.mode);
        EXPECT_EQ(options().getTestPatternTopSignal(), row.present ? 5 : 0);
        EXPECT_EQ(options().getTestPatternBottomSignal(), 0);
        EXPECT_EQ(options().getDefinitionParam().get(), row.definition);
        EXPECT_EQ(options().getVideoAspect(), row.aspect);
        EXPECT_EQ(options().getFieldDominance(), row.dominance);
        const bool tail = row.loadOptions != 0x0200;
        EXPECT_EQ(options().getProductionCropParam(kPIDTEProductionCropLeftPos)->get(), tail ? row.left : -3.0f);
        EXPECT_EQ(router.of(kIOCOpTypeKeyerFloat), tail ? 40u : 0u);
        EXPECT_EQ(router.of(kIOCOpTypeAspectRatioChange), row.aspectSends);
        EXPECT_EQ(last(kMode), tail ? (row.present ? 3 : 0) : -1);
        EXPECT_EQ(count(kHorizontalPhase), tail ? 1 : 0);
    }
}

}  // namespace
