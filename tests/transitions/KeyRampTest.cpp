#include "transitions/KeyRamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/MenuTree.h"
#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

const CDeviceID kDID(0x0A000000u);

struct Ramp {
    explicit Ramp(uint32_t meIndex = 0) : ramp(kDID, nullptr, registry, meIndex, 0) {}
    ~Ramp() { gReferenceRate.store(60); }
    bool inProcess() { return ramp.getKeyMix().getShared().getTransInProcess().get(); }
    ObjMap registry;
    CKeyRamp ramp;
};

struct MixCase {
    uint32_t fieldsPerSecond;
    float seconds;
    bool fromOn;
    int fields;
};

class KeyRampMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(KeyRampMix, RunsTheRateInFieldsAndTogglesTheKeyAtTheEnd)
{
    const MixCase c = GetParam();
    gReferenceRate.store(c.fieldsPerSecond);
    Ramp r;
    r.ramp.setKeyOn(c.fromOn);
    r.ramp.getRateParam().set(c.seconds);
    EXPECT_FALSE(r.ramp.doTrans());
    EXPECT_EQ(r.ramp.getValue(), c.fromOn ? 1.0f : 0.0f);
    r.ramp.keyMixPressed();
    int field = 0;
    bool ended = false;
    while (!ended && field < 1000) {
        ++field;
        ended = r.ramp.doTrans();
        if (!ended) {
            EXPECT_TRUE(r.inProcess()) << field;
            const float share = float(field) / float(c.fields);
            EXPECT_NEAR(r.ramp.getValue(), c.fromOn ? 1.0f - share : share, 1e-5f) << field;
            EXPECT_EQ(r.ramp.isKeyOn(), c.fromOn);
        }
    }
    EXPECT_EQ(field, c.fields);
    EXPECT_EQ(r.ramp.getValue(), c.fromOn ? 0.0f : 1.0f);
    EXPECT_EQ(r.ramp.isKeyOn(), !c.fromOn);
    EXPECT_EQ(r.ramp.getKeyCutState(), !c.fromOn);
    r.ramp.getKeyMix().done();
    EXPECT_FALSE(r.ramp.doTrans());
    EXPECT_EQ(r.ramp.getValue(), c.fromOn ? 0.0f : 1.0f);
}

INSTANTIATE_TEST_SUITE_P(RatesAndDirections, KeyRampMix,
                         ::testing::Values(MixCase{60, 0.25f, false, 15}, MixCase{50, 0.25f, false, 13},
                                           MixCase{60, 0.25f, true, 15}, MixCase{60, 1.0f, false, 60},
                                           MixCase{60, 0.0f, false, 1}));

TEST(KeyRamp, CutEndsInOneFieldWithoutTransInProcess)
{
    Ramp r;
    r.ramp.keyCutPressed(2);
    EXPECT_FALSE(r.inProcess());
    EXPECT_TRUE(r.ramp.doTrans());
    EXPECT_FALSE(r.inProcess());
    EXPECT_EQ(r.ramp.getValue(), 1.0f);
    EXPECT_TRUE(r.ramp.isKeyOn());
}

TEST(KeyRamp, CutModesActOnlyAgainstTheKeyState)
{
    struct Case {
        int mode;
        bool on;
        bool acts;
    };
    for (const Case c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}, Case{1, false, true},
                         Case{2, true, true}, Case{2, false, true}, Case{-3, false, true}}) {
        SCOPED_TRACE(c.mode * 10 + c.on);
        Ramp r;
        r.ramp.setKeyOn(c.on);
        r.ramp.keyCutPressed(c.mode);
        EXPECT_EQ(r.ramp.doTrans(), c.acts);
        EXPECT_EQ(r.ramp.isKeyOn(), c.acts ? !c.on : c.on);
    }
}

TEST(KeyRamp, MixDuringAMixIsIgnoredAndCancelEndsIt)
{
    Ramp r;
    r.ramp.keyMixPressed();
    r.ramp.doTrans();
    r.ramp.doTrans();
    const float at = r.ramp.getValue();
    r.ramp.keyMixPressed();
    r.ramp.doTrans();
    EXPECT_GT(r.ramp.getValue(), at) << "not reversed or restarted";
    r.ramp.getAltKeyOnParam().set(true);
    r.ramp.cancelKey();
    EXPECT_FALSE(r.inProcess());
    EXPECT_FALSE(r.ramp.isKeyOn());
    EXPECT_FALSE(r.ramp.getAltKeyOnParam().get());
    EXPECT_FALSE(r.ramp.doTrans());
    EXPECT_EQ(r.ramp.getValue(), 0.0f);
}

TEST(KeyRamp, ExternalChannelIsAlwaysOn)
{
    Ramp r(10);
    EXPECT_TRUE(r.ramp.isKeyOn());
    for (int mode : {0, 1, 2}) {
        r.ramp.keyCutPressed(mode);
        EXPECT_FALSE(r.ramp.doTrans());
        EXPECT_EQ(r.ramp.getValue(), 1.0f);
    }
    r.ramp.cancelKey();
    EXPECT_TRUE(r.ramp.isKeyOn());
    r.ramp.recallRegister(CEMemReg(5, 0));
    EXPECT_TRUE(r.ramp.getKeyOnParam().get());
    r.ramp.setKeyOn(false);
    EXPECT_TRUE(r.ramp.getKeyOnParam().get());
}

TEST(KeyRamp, ActivityAndCursorHoldTheKeyAtFull)
{
    Ramp r;
    r.ramp.getActivity().forceState(CKeyActivityShared::kActive);
    r.ramp.doTrans();
    EXPECT_EQ(r.ramp.getValue(), 1.0f);
    // Key mix takes the key over from the background transition.
    r.ramp.keyMixPressed();
    EXPECT_EQ(r.ramp.getKeyActivity(), CKeyActivityShared::kBusy);
    r.ramp.doTrans();
    EXPECT_LT(r.ramp.getValue(), 1.0f);
    EXPECT_GT(r.ramp.getValue(), 0.0f);

    Ramp c;
    c.ramp.keyMixPressed();
    c.ramp.doTrans();
    const float at = c.ramp.getValue();
    c.ramp.setChromaCursor(true);
    c.ramp.doTrans();
    EXPECT_EQ(c.ramp.getValue(), 1.0f);
    EXPECT_TRUE(c.inProcess()) << "the mix waits";
    (void)at;
}

TEST(KeyRamp, LevelReadsFullWhileHeldAndAirStateFollowsThePosition)
{
    Ramp r;
    EXPECT_EQ(r.ramp.getRampLevel(), 0.0f);
    r.ramp.setPreviewHold(true);
    EXPECT_EQ(r.ramp.getRampLevel(), 1.0f);
    r.ramp.setPreviewHold(false);
    r.ramp.setShowKeyOn(true);
    EXPECT_EQ(r.ramp.getRampLevel(), 1.0f);
    EXPECT_EQ(r.ramp.getRampInfo(), 1);
    r.ramp.updateKeyAirState(2);
    EXPECT_EQ(r.ramp.getAirState(), 0u) << "position 0";
    r.ramp.setValue(0.5f);
    r.ramp.updateKeyAirState(2);
    EXPECT_EQ(r.ramp.getAirState(), 2u);
    r.ramp.updateKeyAirState(7);
    EXPECT_EQ(r.ramp.getAirState(), 2u);
    r.ramp.updateKeyAirState(0);
    EXPECT_EQ(r.ramp.getAirState(), 0u);
}

TEST(KeyRamp, ParametersAnswerThroughTheRegistry)
{
    Ramp r;
    const uint32_t did = kDID.getIDValue();
    for (uint16_t pid : {kPIDMainRamp, kPIDEffectiveAutoTransRate, kPIDKeyAirState, kPIDKeyCutState,
                         kPIDAutoTransitionRate, kPIDTransInProcess, kPIDKeyActiveState})
        EXPECT_NE(r.registry.getAppParamObject(pid, did, 0), nullptr) << pid;
    EXPECT_EQ(r.registry.getAppParamObject(kPIDKeyRamp, did, 0), nullptr);
    EXPECT_EQ(r.registry.getAppParamObject(kPIDMainRamp, did, 0), &r.ramp.getPositionParam());

    // A panel's rate set (high byte first: PID, type + 1, command, device, float).
    const float seconds = 0.5f;
    uint32_t bits;
    std::memcpy(&bits, &seconds, 4);
    const uint8_t bytes[12] = {uint8_t(kPIDAutoTransitionRate >> 8), uint8_t(kPIDAutoTransitionRate & 0xFF),
                               uint8_t(kParamTypeFloat + 1), kSetCmdAbs, uint8_t(did >> 24), uint8_t(did >> 16),
                               uint8_t(did >> 8), uint8_t(did), uint8_t(bits >> 24), uint8_t(bits >> 16),
                               uint8_t(bits >> 8), uint8_t(bits)};
    CPISetData set;
    set.streamDataIn(bytes, sizeof bytes);
    EXPECT_EQ(r.registry.processSetMessage(&set), 0);
    EXPECT_EQ(r.ramp.getRateParam().get(), 0.5f);
    // The next field's step carries it into the effective rate.
    r.ramp.doTrans();
    EXPECT_EQ(r.ramp.getEffectiveRateParam().getLatchedRate(), 0.5f);
    r.ramp.keyMixPressed();
    int fields = 1;
    while (!r.ramp.doTrans() && fields < 100) ++fields;
    EXPECT_EQ(fields, 30) << "the mix runs at the panel's rate";
}

TEST(KeyRamp, RecallDissolveTurnsTheKeyOnAtTheSegmentEnd)
{
    Ramp r;
    r.ramp.getKeyOnParam().setRegisterValue(CEMemReg(7, 0), true);
    CEMemRecallRequest request;
    request.reset(CEMemReg(7, 0));
    request.mCut1 = false;
    request.dissolveStep(0.5f);
    r.ramp.recallFromRequest(request);
    EXPECT_FALSE(r.ramp.isKeyOn());
    EXPECT_TRUE(r.ramp.isKeyChangePending());
    request.mCut2 = true;
    r.ramp.recallFromRequest(request);
    EXPECT_TRUE(r.ramp.isKeyOn());
    EXPECT_FALSE(r.ramp.isKeyChangePending());
}

TEST(KeyRamp, RegisterXmlRoundTrips)
{
    gRegisterTarget.set(3, 0, 0);
    gRegisterTarget.mKeyframe = 1;
    CNVXmlDoc::instance().newDocument("EMem");
    CNVXmlNodeRef element(CNVXmlDoc::instance().getRoot().node().append_child("obj"));
    Ramp r;
    const CEMemReg three(3, 0);
    r.ramp.getKeyOnParam().setRegisterValue(three, true);
    r.ramp.getRateParam().setRegisterValue(three, 2.0f);
    r.ramp.writeRegisterXml(element);
    std::ostringstream xml;
    element.node().print(xml, "", pugi::format_raw);
    EXPECT_NE(xml.str().find("name=\"Key_On\""), std::string::npos) << xml.str();
    EXPECT_LT(xml.str().find("Key_On"), xml.str().find("AutoTransitionRate")) << xml.str();
    EXPECT_EQ(xml.str().find("Alt_Key_On"), std::string::npos) << "defaults are not written";

    ObjMap other;
    CKeyRamp loaded(CDeviceID(0x0A000001u), nullptr, other, 0, 1);
    loaded.readRegisterXml(element);
    EXPECT_TRUE(loaded.getKeyOnParam().registerValue(three));
    EXPECT_EQ(loaded.getRateParam().registerValue(three), 2.0f);
    gRegisterTarget = CRegisterTarget();
}

TEST(KeyRamp, TextStateRoundTripsAndFeatureTwoKeepsTheOnState)
{
    Ramp r;
    gRegStreamContext = CRegisterTarget{};
    gRegStreamContext.mLive = 1;
    std::ostringstream out;
    r.ramp.writeText(out);
    EXPECT_EQ(out.str(), "false\tfalse\t0.25\n");

    r.ramp.getKeyOnParam().set(true);
    std::istringstream in("false\ttrue\t1.5\n");
    EXPECT_TRUE(r.ramp.readText(in));
    EXPECT_FALSE(r.ramp.getKeyOnParam().get());
    EXPECT_TRUE(r.ramp.getAltKeyOnParam().get());
    EXPECT_EQ(r.ramp.getRateParam().get(), 1.5f);

    // Feature 2 into register 9: the on state stays the current one.
    r.ramp.getKeyOnParam().set(true);
    gRegStreamContext.mLive = 0;
    gRegStreamContext.set(9, 0, 2);
    std::istringstream two("false\tfalse\t2\n");
    EXPECT_TRUE(r.ramp.readText(two));
    EXPECT_TRUE(r.ramp.getKeyOnParam().registerValue(CEMemReg(9, 0)));
    EXPECT_EQ(r.ramp.getRateParam().registerValue(CEMemReg(9, 0)), 2.0f);

    // Garbled text stores nothing after the failing value.
    gRegStreamContext.mLive = 1;
    gRegStreamContext.mThird = 0;
    std::istringstream bad("true\tmaybe\t3\n");
    EXPECT_FALSE(r.ramp.readText(bad));
    EXPECT_EQ(r.ramp.getRateParam().get(), 1.5f);
    gRegStreamContext = CRegisterTarget{};
}

TEST(KeyRamp, TracesWhileMonitored)
{
    gFieldCount.store(42);
    Ramp r;
    r.ramp.setMonitor(true);
    r.ramp.getKeyMix().setMonitor(false);
    r.ramp.setMonitor(true);
    r.ramp.keyMixPressed();
    testing::internal::CaptureStdout();
    r.ramp.doTrans();
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_NE(first.find("   Field Cnt:42 phyME1 KeyRamp1 to 0.0666667, doTrans-Mix\n"), std::string::npos) << first;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 14; ++i) r.ramp.doTrans();
    const std::string rest = testing::internal::GetCapturedStdout();
    EXPECT_NE(rest.find("   Field Cnt:42 phyME1 KeyIsOn1 to on, doTrans-EOTMix, Not Active\n"), std::string::npos)
        << rest;

    Ramp e(10);
    e.ramp.setMonitor(true);
    e.ramp.getPositionParam().set(0.0f);
    testing::internal::CaptureStdout();
    e.ramp.doTrans();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" phyME11 KeyRamp1 to 1, doTrans-NoMix"), std::string::npos);
    gFieldCount.store(0);
}

struct Script {
    std::vector<std::string> answers;
    std::string printed;
    size_t next = 0;
};

bool scriptPrint(const char* text, uintptr_t context)
{
    reinterpret_cast<Script*>(context)->printed += text;
    return true;
}

bool scriptRead(const char*, char* buffer, size_t size, uintptr_t context)
{
    Script& s = *reinterpret_cast<Script*>(context);
    if (s.next >= s.answers.size()) return false;
    snprintf(buffer, size, "%s", s.answers[s.next++].c_str());
    return true;
}

TEST(KeyRamp, ConsolePageTogglesTheMonitorAndEndsWithTheConsole)
{
    CMenuTree tree;
    Ramp r;
    for (const bool consoleGoes : {false, true}) {
        Script s;
        s.answers = consoleGoes ? std::vector<std::string>{"1"} : std::vector<std::string>{"1", "7", "x"};
        CConsoleIO console(scriptPrint, scriptRead, scriptRead, uintptr_t(&s), 1, &tree);
        r.ramp.setMonitor(false);
        EXPECT_TRUE(r.ramp.runFeatureTests(console));
        EXPECT_TRUE(r.ramp.isMonitor());
        const std::string off = "KeyRamp phyME1 Key1 Feature Tests Monitoring is \nOff\n [ 1] Set Debug Monitor On\n [ x] Exit\n";
        EXPECT_EQ(s.printed.substr(0, off.size()), off);
        EXPECT_NE(s.printed.find("Monitoring is \nOn\n [ 1] Set Debug Monitor Off\n"), std::string::npos);
    }
}

}  // namespace
