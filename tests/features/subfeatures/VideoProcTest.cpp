// The video processing: construction and registration, the chroma-gain
// coupling, the set rules, the effect tests, the listeners, the register
// operations, register XML and text, the source-memory record under the
// mutex, and its owners' uncalibrated flags.
#include "features/subfeatures/FrFeatureVideoProc.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemPage.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TERegTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Shows up in three spellings below: 0x08000021 here, 134217761 in the error lines, and 8000021
// without its leading zero in the mutex name and the section header.
const CDeviceID kKeyer(0x08000021u);

// Records the order in which listeners are told.
struct Listener : CChangeListener {
    Listener(std::string& log, char name) : mLog(log), mName(name) {}
    void changed() override { mLog += mName; }
    std::string& mLog;
    char mName;
};

// Video processing with its own registry and register pages, plus one listener that adds an L to
// the log each time it is told. Tests read the log to count notifications.
struct Fixture {
    explicit Fixture(const CDeviceID& did = kKeyer) : vp(did, nullptr, registry)
    {
        vp.attachRegisters(pages);
        vp.addListener(&listener);
    }
    // Member order matters here. The registry is built before vp, which registers its settings
    // while it is constructed, and is destroyed after vp, which takes them out again.
    ObjMap registry;
    CEMemPageStore pages;
    CFrFeatureVideoProc vp;
    std::string log;
    Listener listener{log, 'L'};

    // Writes the three gains straight into their parameters. That bypasses the feature's set
    // methods, so no coupling runs and no listener is told, and a test can start from gains whose
    // chroma value is off their mean.
    void gains(float cb, float cr, float chroma)
    {
        vp.cbGain().set(cb);
        vp.crGain().set(cr);
        vp.chromaGain().set(chroma);
    }
};

// Calls the feature's setAbs or setRel directly, without going through the registry. This is the
// road on which the coupling, the limits and the notification happen. The result is 0 even for a
// PID the feature refuses, so it says nothing about success.
uint16_t send(CFrFeatureVideoProc& vp, uint16_t pid, bool relative, float value, const CDeviceID& did = kKeyer)
{
    CPISetData set(pid, did.getIDValue(), relative ? kSetCmdRel : kSetCmdAbs, true);
    set.setFloat(value);
    return relative ? vp.setRel(&set) : vp.setAbs(&set);
}

// GoogleTest builds a new fixture object for each test, so captured output and the temporary drive
// don't carry over from one test to the next.
class VideoProcTest : public ::testing::Test {
protected:
    testsupport::TempDrive mDrive;
    testsupport::StdoutCapture mOut;
};

// The 29 settings the feature registers, chroma gain included.
// DestructionTakesTheSettingsOutOfTheRegistry counts the same 29, so a new setting has to be added
// here and in that sum.
constexpr uint16_t kAllPIDs[] = {
    kPIDVideoProcEnable, kPIDVideoProcChromaGain, kPIDVideoProcLumaGain, kPIDVideoProcLumaOffset,
    kPIDVideoProcCbGain, kPIDVideoProcCbOffset, kPIDVideoProcCrGain, kPIDVideoProcCrOffset,
    kPIDVideoProcHueRotateAngle, kPIDPseudoColorMode, kPIDBlackHue, kPIDBlackSaturation, kPIDBlackLuma,
    kPIDWhiteHue, kPIDWhiteSaturation, kPIDWhiteLuma, kPIDColorModGain, kPIDColorModClip, kPIDPixelatorEnable,
    kPIDPixelatorSize, kPIDPixelatorAspect, kPIDPosterizeEnable, kPIDPosterizeLevels, kPIDSolarizeEnable,
    kPIDSolarizeLevels, kPIDHueOffset, kPIDHueModInvert, kPIDChromaIntensity, kPIDPseudoColorEnable,
};

TEST_F(VideoProcTest, ConstructionRegistersTheSettingsUnderTheOwnersIdentifier)
{
    {
        Fixture f;
        for (uint16_t pid : kAllPIDs) {
            // Feature objects: the registry hands the sets to the feature.
            EXPECT_EQ(f.registry.find(pid, kKeyer.getIDValue(), 0), &f.vp) << pid;
            EXPECT_NE(f.vp.findParam(pid), nullptr) << pid;
        }
        // Settings that might be expected here but don't belong to this feature: neither the
        // feature nor the registry may know them under the keyer's identifier.
        for (uint16_t pid : {uint16_t(kPIDHueModRange), uint16_t(4972), uint16_t(kPIDMatteLimiterMatteGenLimit)}) {
            EXPECT_EQ(f.vp.findParam(pid), nullptr) << pid;
            EXPECT_EQ(f.registry.find(pid, kKeyer.getIDValue(), 0), nullptr) << pid;
        }
        // Defaults: no effect, chroma gain 1, the path held (one set).
        EXPECT_FALSE(f.vp.isAnyEffectOn());
        EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), 1.0f);
        EXPECT_FLOAT_EQ(f.vp.whiteLuma().get(), 1.0f);
        EXPECT_FLOAT_EQ(f.vp.colorModClip().get(), 0.5f);
        EXPECT_FLOAT_EQ(f.vp.posterizeLevels().get(), 10.0f);
        EXPECT_FLOAT_EQ(f.vp.hueRotateAngle().getMax(), 359.5f);
        EXPECT_FLOAT_EQ(f.vp.colorModClip().getMin(), -1.0f);
        EXPECT_EQ(f.vp.pseudoColorMode().getMax(), 2);
        CKfPathGroup& group = *f.vp.getPathGroup();
        EXPECT_TRUE(group.getPathHold()->get());
        // A count of 1 shows that the hold was really set during construction and isn't just the
        // parameter's initial value.
        EXPECT_EQ(group.getPathHold()->getSetCount(), 1u);
        EXPECT_EQ(group.getDID().getIDValue(), CDeviceID::makeVideoProcPathID(kKeyer, 0).getIDValue());
        EXPECT_EQ(group.getParams().size(), 21u);
        EXPECT_EQ(f.vp.mMemSource, 136);
        EXPECT_FALSE(f.vp.mMemChanged);
        EXPECT_TRUE(f.vp.mMemEnabled);
        EXPECT_EQ(CFrFeatureVideoProc::mutexName(kKeyer), "VidProcMutex8000021");
        EXPECT_EQ(std::string(f.vp.getName()), "CFrFeatureVideoProc");
        // No routing target: the base's answer.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeRegister;
        EXPECT_EQ(f.vp.deliver(msg), uint32_t(kIOCDeliverOpNotSupported));
    }
    // The path group of an aux bus or a still-store input bus is the
    // owner's own identifier; a background's is its video-processing path.
    const CDeviceID aux(kDIDAuxVVK, 3, 0, 0);
    // pathGroupID chooses by the owner's type: an aux bus gets its own identifier back, while the
    // keyer above and the background below get a path identifier built for them.
    EXPECT_EQ(CFrFeatureVideoProc::pathGroupID(aux).getIDValue(), aux.getIDValue());
    const CDeviceID bkgd(kDIDMEBkgd, 1, 2, 0);
    // M/E 1, path 9 (background 2).
    EXPECT_EQ(CFrFeatureVideoProc::pathGroupID(bkgd).getIDValue(), (uint32_t(kDIDMEVideoProcPath) << 24) | 0x91u);
}

TEST_F(VideoProcTest, DestructionTakesTheSettingsOutOfTheRegistry)
{
    ObjMap registry;
    const size_t before = registry.objectCount();
    {
        // No pages are attached here, so the count shows that the constructor alone registers the
        // settings. With 29 of its own and 5 from the path group, 34 objects come and must go
        // again with the inner block.
        CFrFeatureVideoProc vp(kKeyer, nullptr, registry);
        EXPECT_EQ(registry.objectCount(), before + 29 + 5);  // the path group: 2 settings, 3 of its curve
    }
    EXPECT_EQ(registry.objectCount(), before);
}

// One set applied to known gains: the three starting values, the setting with its kind and value,
// and the three gains expected afterwards. For a relative set, value is the amount to add.
struct CouplingRow {
    float cb, cr, chroma;
    uint16_t pid;
    bool relative;
    float value;
    float expCb, expCr, expChroma;
};

TEST_F(VideoProcTest, ChromaGainCoupling)
{
    // For the pinned rows, take 1.8 and 1.0 with the chroma gain going from 1.4 to 1.7. Both
    // should rise by 0.3, but 2.1 is cut to 2.0, so the other becomes 2 * 1.7 - 2.0 = 1.4. At the
    // lower end, 0.1 and 0.5 going to a mean of 0.1 give 0.0 and 0.2 in the same way.
    const CouplingRow rows[] = {
        {1.0f, 1.0f, 1.0f, kPIDVideoProcCbGain, false, 1.6f, 1.6f, 1.0f, 1.3f},
        {1.0f, 1.0f, 1.0f, kPIDVideoProcCrGain, true, 0.5f, 1.0f, 1.5f, 1.25f},
        {1.0f, 1.0f, 1.0f, kPIDVideoProcChromaGain, false, 1.5f, 1.5f, 1.5f, 1.5f},
        {1.0f, 1.0f, 1.0f, kPIDVideoProcChromaGain, true, -0.25f, 0.75f, 0.75f, 0.75f},
        // A gain that meets its bound is pinned; the other keeps the mean.
        {1.8f, 1.0f, 1.4f, kPIDVideoProcChromaGain, false, 1.7f, 2.0f, 1.4f, 1.7f},
        {1.0f, 1.9f, 1.45f, kPIDVideoProcChromaGain, false, 1.6f, 1.2f, 2.0f, 1.6f},
        {0.1f, 0.5f, 0.3f, kPIDVideoProcChromaGain, false, 0.1f, 0.0f, 0.2f, 0.1f},
        {0.5f, 0.1f, 0.3f, kPIDVideoProcChromaGain, true, -0.2f, 0.2f, 0.0f, 0.1f},
        // The chroma gain's own clamp comes first.
        {1.0f, 1.0f, 1.0f, kPIDVideoProcChromaGain, false, 2.5f, 2.0f, 2.0f, 2.0f},
        {1.2f, 0.8f, 1.0f, kPIDVideoProcChromaGain, false, 1.0f, 1.2f, 0.8f, 1.0f},
    };
    for (const CouplingRow& r : rows) {
        Fixture f;
        f.gains(r.cb, r.cr, r.chroma);
        EXPECT_EQ(send(f.vp, r.pid, r.relative, r.value), 0);
        EXPECT_NEAR(f.vp.cbGain().get(), r.expCb, 1e-5f) << r.pid << " " << r.value;
        EXPECT_NEAR(f.vp.crGain().get(), r.expCr, 1e-5f) << r.pid << " " << r.value;
        EXPECT_NEAR(f.vp.chromaGain().get(), r.expChroma, 1e-5f) << r.pid << " " << r.value;
        // One set tells the listener once, even when it changed three gains. It also shows that
        // the direct writes in gains() told nobody.
        EXPECT_EQ(f.log, "L");
    }
}

TEST_F(VideoProcTest, SetRulesAndRefusedSets)
{
    Fixture f;
    // An absolute set below the range stops at 0 and does not wrap round to the top.
    send(f.vp, kPIDVideoProcHueRotateAngle, false, -1.0f);
    EXPECT_FLOAT_EQ(f.vp.hueRotateAngle().get(), 0.0f);
    f.vp.hueRotateAngle().set(359.0f);
    // A relative set wraps instead. 359 + 1 = 360 is 0.5 past the maximum of 359.5, so the angle
    // ends at 0.5.
    send(f.vp, kPIDVideoProcHueRotateAngle, true, 1.0f);
    EXPECT_FLOAT_EQ(f.vp.hueRotateAngle().get(), 0.5f);
    f.vp.lumaOffset().set(0.8f);
    // Offsets don't wrap: 0.8 + 0.5 stops at the limit of 1.0.
    send(f.vp, kPIDVideoProcLumaOffset, true, 0.5f);
    EXPECT_FLOAT_EQ(f.vp.lumaOffset().get(), 1.0f);

    // Another PID: its line, nothing changed, the listeners still told.
    f.log.clear();
    EXPECT_EQ(send(f.vp, kPIDHueModRange, false, 0.5f), 0);
    EXPECT_EQ(send(f.vp, kPIDHueModRange, true, 0.5f), 0);
    EXPECT_EQ(f.log, "LL");
    // The two messages differ in capitals and punctuation, and both are compared literally. 4969
    // is kPIDHueModRange, and 134217761 is the keyer's identifier in decimal.
    const std::string out = mOut.text();
    EXPECT_NE(out.find("ERROR: unsupported VideoProc.setAbs call with device 134217761 PID=4969\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR: unsupported Videoproc.setRel call with device=134217761, PID=4969\n"),
              std::string::npos)
        << out;
}

TEST_F(VideoProcTest, DetentDefaultAndToggleThroughTheRegistryChangeNothing)
{
    Fixture f;
    // Both values are moved off their defaults first. A toggle that worked would give false, and a
    // return to the default would give false and 1.0, so either would be seen below.
    f.vp.pixelatorEnable().set(true);
    f.vp.lumaGain().set(1.5f);
    for (uint32_t command : {uint32_t(kSetCmdToggle), uint32_t(kSetCmdDetent), uint32_t(kSetCmdFactoryDefault)}) {
        for (uint16_t pid : {kPIDPixelatorEnable, kPIDVideoProcLumaGain}) {
            CPISetData set(pid, kKeyer.getIDValue(), command, true);
            f.registry.processSetMessage(&set);
        }
    }
    EXPECT_TRUE(f.vp.pixelatorEnable().get());
    EXPECT_FLOAT_EQ(f.vp.lumaGain().get(), 1.5f);
    const std::string out = mOut.text();
    EXPECT_NE(out.find("setToggle called"), std::string::npos) << out;
    EXPECT_NE(out.find("setDetent called"), std::string::npos) << out;
    EXPECT_NE(out.find("setToFactoryDefault called"), std::string::npos) << out;
    // An absolute set through the same road reaches the coupling.
    CPISetData set(kPIDVideoProcCbGain, kKeyer.getIDValue(), kSetCmdAbs, true);
    set.setFloat(0.5f);
    // Cb goes to 0.5 while Cr is still 1.0, so the chroma gain of 0.75 shows that the registry
    // handed the set to the feature and did not write the parameter itself.
    EXPECT_EQ(f.registry.processSetMessage(&set), 0);
    EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), 0.75f);
}

// The setup writes parameters directly, and the five flags give the expected answer for each
// effect in the order of the on array built in the test.
struct EffectRow {
    const char* what;
    std::function<void(CFrFeatureVideoProc&)> setup;
    // Video processing, pseudo colour, pixelator, posterize, solarize.
    bool on[5];
};

// An enable alone is often not enough. Pseudo colour and the pixelator also need a tested value
// away from its default. Posterize and solarize look at their level instead: level 2 counts as no
// effect, while 1 does count, and so does posterize at its default of 10.
TEST_F(VideoProcTest, EffectTable)
{
    const EffectRow rows[] = {
        {"new", [](CFrFeatureVideoProc&) {}, {false, false, false, false, false}},
        {"posterize at 10", [](CFrFeatureVideoProc& v) { v.posterizeEnable().set(true); },
         {false, false, false, true, false}},
        {"posterize at 2",
         [](CFrFeatureVideoProc& v) {
             v.posterizeEnable().set(true);
             v.posterizeLevels().set(2.0f);
         },
         {false, false, false, false, false}},
        {"posterize at 1",
         [](CFrFeatureVideoProc& v) {
             v.posterizeEnable().set(true);
             v.posterizeLevels().set(1.0f);
         },
         {false, false, false, true, false}},
        {"solarize at 2",
         [](CFrFeatureVideoProc& v) {
             v.solarizeEnable().set(true);
             v.solarizeLevels().set(2.0f);
         },
         {false, false, false, false, false}},
        {"solarize at 1",
         [](CFrFeatureVideoProc& v) {
             v.solarizeEnable().set(true);
             v.solarizeLevels().set(1.0f);
         },
         {false, false, false, false, true}},
        {"pseudo colour at its defaults", [](CFrFeatureVideoProc& v) { v.pseudoColorEnable().set(true); },
         {false, false, false, false, false}},
        {"pseudo colour, white luma 0.9",
         [](CFrFeatureVideoProc& v) {
             v.pseudoColorEnable().set(true);
             v.whiteLuma().set(0.9f);
         },
         {false, true, false, false, false}},
        {"pseudo colour, invert",
         [](CFrFeatureVideoProc& v) {
             v.pseudoColorEnable().set(true);
             v.hueModInvert().set(true);
         },
         {false, true, false, false, false}},
        {"white luma 0.9 without its enable", [](CFrFeatureVideoProc& v) { v.whiteLuma().set(0.9f); },
         {false, false, false, false, false}},
        {"hue rotation under the video-processing enable",
         [](CFrFeatureVideoProc& v) {
             v.videoProcEnable().set(true);
             v.hueRotateAngle().set(90.0f);
         },
         {false, false, false, false, false}},
        {"chroma gain and mode are tested by none",
         [](CFrFeatureVideoProc& v) {
             v.videoProcEnable().set(true);
             v.pseudoColorEnable().set(true);
             v.chromaGain().set(1.5f);
             v.pseudoColorMode().set(2);
         },
         {false, false, false, false, false}},
        {"Cr offset",
         [](CFrFeatureVideoProc& v) {
             v.videoProcEnable().set(true);
             v.crOffset().set(-0.1f);
         },
         {true, false, false, false, false}},
        {"pixelator aspect",
         [](CFrFeatureVideoProc& v) {
             v.pixelatorEnable().set(true);
             v.pixelatorAspect().set(0.25f);
         },
         {false, false, true, false, false}},
        {"pixelator at its defaults", [](CFrFeatureVideoProc& v) { v.pixelatorEnable().set(true); },
         {false, false, false, false, false}},
    };
    for (const EffectRow& r : rows) {
        Fixture f;
        r.setup(f.vp);
        const bool on[5] = {f.vp.isVideoProcOn(), f.vp.isPseudoColorOn(), f.vp.isPixelatorOn(),
                            f.vp.isPosterizeOn(), f.vp.isSolarizeOn()};
        // Worked out from the expected column and not from the answers of the five methods, so a
        // mistake in one of them can't also hide a mistake in isAnyEffectOn.
        bool any = false;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(on[i], r.on[i]) << r.what << " effect " << i;
            any = any || r.on[i];
        }
        EXPECT_EQ(f.vp.isAnyEffectOn(), any) << r.what;
    }
}

TEST_F(VideoProcTest, ListenersAreToldInTheirOrderOncePerAdd)
{
    ObjMap registry;
    CFrFeatureVideoProc vp(kKeyer, nullptr, registry);
    std::string log;
    Listener a(log, 'A'), b(log, 'B');
    vp.addListener(&a);
    vp.addListener(&b);
    // Adding the same listener again is not filtered out: A holds two places in the list and is
    // told twice per set, which gives ABA. After clearListeners the log stays as it was.
    vp.addListener(&a);
    send(vp, kPIDSolarizeLevels, false, 3.0f);
    EXPECT_EQ(log, "ABA");
    vp.clearListeners();
    send(vp, kPIDSolarizeLevels, false, 4.0f);
    EXPECT_EQ(log, "ABA");
}

// ---- E-MEM ----

TEST_F(VideoProcTest, RegisterMembersPathGroupFirstAndNoChromaGain)
{
    // The table has the path group at 0 and then 28 settings, the 29 registered ones without the
    // chroma gain. The positions matter: the mode stands before the hue rotation here, while the
    // XML writes them the other way round.
    Fixture f;
    const auto& m = f.vp.regMembers();
    EXPECT_EQ(m[0], static_cast<CRegOpsIface*>(f.vp.getPathGroup()));
    EXPECT_EQ(m[1], static_cast<CRegOpsIface*>(&f.vp.videoProcEnable()));
    EXPECT_EQ(m[7], static_cast<CRegOpsIface*>(&f.vp.crOffset()));
    EXPECT_EQ(m[8], static_cast<CRegOpsIface*>(&f.vp.pseudoColorMode()));
    EXPECT_EQ(m[9], static_cast<CRegOpsIface*>(&f.vp.hueRotateAngle()));
    EXPECT_EQ(m[16], static_cast<CRegOpsIface*>(&f.vp.colorModGain()));
    EXPECT_EQ(m[17], static_cast<CRegOpsIface*>(&f.vp.colorModClip()));
    EXPECT_EQ(m[28], static_cast<CRegOpsIface*>(&f.vp.pseudoColorEnable()));
}

TEST_F(VideoProcTest, RegisterOperationsKeepTheChromaGainTheMeanButLearnAndCopy)
{
    // The current gains go into register 5 and from there to register 6. Recalling 6 later
    // therefore checks the copy as well as the recall.
    const CEMemReg reg5{5, 0}, reg6{6, 0};
    Fixture f;
    f.vp.cbGain().set(0.4f);
    f.vp.crGain().set(1.2f);
    f.vp.getPathGroup()->getPathHold()->set(false);
    // Learn and copy leave a chroma gain off the mean as it is.
    f.vp.chromaGain().set(0.33f);
    f.vp.learnRegister(CEMemLearnRequest::learn(reg5, false));
    f.vp.copyRegister(reg5, reg6);
    EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), 0.33f);
    EXPECT_EQ(f.log, "");

    // Moves the gains and the path hold away from what was stored, so that what the recall brings
    // back can be seen.
    f.gains(1.0f, 1.0f, 1.0f);
    f.vp.getPathGroup()->getPathHold()->set(true);
    f.vp.recallRegister(reg6);
    EXPECT_FLOAT_EQ(f.vp.cbGain().get(), 0.4f);
    EXPECT_FLOAT_EQ(f.vp.crGain().get(), 1.2f);
    // (0.4 + 1.2) / 2 = 0.8. The 0.33 that was current during the learn doesn't return, because
    // the chroma gain isn't a register member and is worked out again after a recall.
    EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), 0.8f);
    EXPECT_FALSE(f.vp.getPathGroup()->getPathHold()->get());
    EXPECT_EQ(f.log, "L");

    // Each of the others derives it again.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"recall from an effect",
         [&] {
             CEMemRecallRequest request;
             request.mSource = reg5;
             f.vp.recallFromRequest(request);
         }},
        {"swap with the user default", [&] { f.vp.swapWithUserDefault(reg5); }},
        {"swap current with the user default", [&] { f.vp.swapCurrentWithUserDefault(); }},
        {"working buffer 2", [&] { f.vp.workingBuffer(2); }},
        {"working buffer 0", [&] { f.vp.workingBuffer(0); }},
    };
    // The operations run in turn on the same feature and may leave different gains behind. Each
    // check therefore takes the mean of whatever is current instead of a fixed number.
    for (const auto& op : ops) {
        // A value well off the mean, so an operation that forgot to derive the chroma gain would
        // be caught.
        f.vp.chromaGain().set(0.01f);
        op.second();
        EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), (f.vp.cbGain().get() + f.vp.crGain().get()) * 0.5f) << op.first;
    }
}

using teregtest::childNames;

TEST_F(VideoProcTest, RegisterXmlOrderRoundTripAndDerivedChromaGain)
{
    const CEMemReg reg5{5, 0};
    Fixture a;
    a.vp.videoProcEnable().set(true);
    a.vp.cbGain().set(0.5f);
    a.vp.crGain().set(1.5f);
    a.vp.pseudoColorMode().set(1);
    a.vp.hueRotateAngle().set(45.0f);
    a.vp.colorModGain().set(1.5f);
    a.vp.colorModClip().set(0.25f);
    a.vp.pixelatorEnable().set(true);
    a.vp.pseudoColorEnable().set(true);
    // Off the mean of 1.0 on purpose: the value must not appear in the XML or come back in the
    // second fixture.
    a.vp.chromaGain().set(1.75f);
    // Without this learn, register 5 would not hold the values set above. The XML is written for
    // the register that target names, not from the current settings.
    a.vp.learnRegister(CEMemLearnRequest::learn(reg5, false));
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    // In the list of children below, switches and the mode come out as RegParam and the values
    // that can be interpolated as RegIntrp. The string ends in a space because each name is
    // followed by one.
    a.vp.writeRegisterXml(doc.element());
    // Defaults are skipped; the hue rotation before the mode; no chroma
    // gain; the path group last.
    EXPECT_EQ(childNames(doc.element()),
              "RegParam:VideoProcEnable RegIntrp:VideoProcCbGain RegIntrp:VideoProcCrGain "
              "RegIntrp:VideoProcHueRotateAngle RegParam:PseudoColorMode RegIntrp:ColorModGain "
              "RegIntrp:ColorModClip RegParam:PixelatorEnable RegParam:PseudoColorEnable KF_PathGrp ");

    Fixture b;
    // Loading changes only the register, so b's current Cb and Cr gains are still 1.0 and their
    // mean replaces this 0.25. The 1.0 after the recall has another source: (0.5 + 1.5) / 2.
    b.vp.chromaGain().set(0.25f);
    b.vp.readRegisterXml(doc.element());
    // Loaded into register 5; the current chroma gain is the mean again.
    EXPECT_FLOAT_EQ(b.vp.chromaGain().get(), 1.0f);
    // The load itself tells the listener once, before any recall.
    EXPECT_EQ(b.log, "L");
    b.vp.recallRegister(reg5);
    EXPECT_TRUE(b.vp.videoProcEnable().get());
    EXPECT_FLOAT_EQ(b.vp.cbGain().get(), 0.5f);
    EXPECT_FLOAT_EQ(b.vp.crGain().get(), 1.5f);
    EXPECT_EQ(b.vp.pseudoColorMode().get(), 1);
    EXPECT_FLOAT_EQ(b.vp.hueRotateAngle().get(), 45.0f);
    EXPECT_FLOAT_EQ(b.vp.colorModClip().get(), 0.25f);
    EXPECT_TRUE(b.vp.pseudoColorEnable().get());
    EXPECT_FLOAT_EQ(b.vp.chromaGain().get(), 1.0f);
}

TEST_F(VideoProcTest, CopySwapTextLineAndPathGroupSection)
{
    Fixture f;
    std::string text;
    {
        teregtest::LiveStream live;
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{&f.vp});
        text = out.str();
    }
    const std::string head = "SECTION\tVidProc\t\"8000021\"\n1\n<BEGIN>\n";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The 28 values in the order of the register members, with the chroma gain left out. The 0.5
    // in seventeenth place is the default of the colour-mod clip. Adding or moving a member shifts
    // this line and what older text means when it is read.
    const std::string line =
        "false\t1\t0\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t1\t1\t0.5\tfalse\t0\t0\tfalse\t10\tfalse\t10\t0\t1\tfalse\tfalse\n";
    EXPECT_EQ(text.compare(head.size(), line.size(), line), 0) << text;
    // The path group's section is nested straight after the line of values. 19 is the length of
    // the text compared, both tabs included.
    EXPECT_EQ(text.compare(head.size() + line.size(), 19, "SECTION\tKF_PathGrp\t"), 0) << text;

    f.vp.solarizeEnable().set(true);
    f.vp.cbGain().set(0.5f);
    f.vp.crGain().set(0.5f);
    f.vp.pseudoColorMode().set(2);
    f.vp.whiteHue().set(12.5f);
    // The hold is on by default, so reading false in the second fixture proves that the nested
    // path group section was loaded too.
    f.vp.getPathGroup()->getPathHold()->set(false);
    {
        teregtest::LiveStream live;
        std::ostringstream out;
        copySwapSave(out, CopySwapItem{&f.vp});
        text = out.str();
    }
    Fixture g;
    // The gains read from the text are both 0.5, so deriving the chroma gain would turn this 1.25
    // into 0.5. Unlike a register load, the text load doesn't do that.
    g.vp.chromaGain().set(1.25f);
    {
        teregtest::LiveStream live;
        std::istringstream in(text);
        copySwapLoad(in, CopySwapItem{&g.vp});
        EXPECT_FALSE(in.fail());
    }
    EXPECT_TRUE(g.vp.solarizeEnable().get());
    EXPECT_FLOAT_EQ(g.vp.cbGain().get(), 0.5f);
    EXPECT_FLOAT_EQ(g.vp.crGain().get(), 0.5f);
    EXPECT_EQ(g.vp.pseudoColorMode().get(), 2);
    EXPECT_FLOAT_EQ(g.vp.whiteHue().get(), 12.5f);
    EXPECT_FALSE(g.vp.getPathGroup()->getPathHold()->get());
    // A text read leaves the chroma gain.
    EXPECT_FLOAT_EQ(g.vp.chromaGain().get(), 1.25f);

    // A line cut short answers false.
    Fixture h;
    teregtest::LiveStream live;
    // Three values where the line needs 28.
    std::istringstream cut("true\t1.5\t0\n");
    EXPECT_FALSE(h.vp.readText(cut));
}

// ---- source memories ----

TEST_F(VideoProcTest, CaptureAndApplyUnderTheMutex)
{
    Fixture f;
    send(f.vp, kPIDVideoProcEnable, false, 0);
    f.vp.videoProcEnable().set(true);
    f.vp.lumaGain().set(1.5f);
    f.vp.crGain().set(0.5f);
    f.vp.pseudoColorMode().set(2);
    f.vp.posterizeLevels().set(3.0f);
    // The mean of the gains would be (1.0 + 0.5) / 2 = 0.75. The record has to carry 0.7, the
    // value as it stands.
    f.vp.chromaGain().set(0.7f);
    VidProcState state;
    EXPECT_TRUE(f.vp.captureState(state));
    EXPECT_TRUE(state.mVideoProcEnable);
    EXPECT_FLOAT_EQ(state.mLumaGain, 1.5f);
    EXPECT_FLOAT_EQ(state.mCrGain, 0.5f);
    EXPECT_EQ(state.mColorMode, 2);
    EXPECT_FLOAT_EQ(state.mPosterizeLevels, 3.0f);
    EXPECT_FLOAT_EQ(state.mChromaGain, 0.7f);
    EXPECT_TRUE(f.vp.mMemChanged);

    // The same record back: values unchanged, each counted once.
    const uint32_t counts[] = {f.vp.videoProcEnable().getSetCount(), f.vp.lumaGain().getSetCount(),
                               f.vp.pseudoColorMode().getSetCount(), f.vp.chromaGain().getSetCount(),
                               f.vp.solarizeLevels().getSetCount()};
    // Cleared so that the log shows the apply alone.
    f.log.clear();
    EXPECT_TRUE(f.vp.applyState(state));
    EXPECT_FLOAT_EQ(f.vp.lumaGain().get(), 1.5f);
    // The values are the same before and after, so the set counts are the evidence that the record
    // was written. Exactly one more for the chroma gain also means that applying Cb and Cr did not
    // run the coupling.
    EXPECT_EQ(f.vp.videoProcEnable().getSetCount(), counts[0] + 1);
    EXPECT_EQ(f.vp.lumaGain().getSetCount(), counts[1] + 1);
    EXPECT_EQ(f.vp.pseudoColorMode().getSetCount(), counts[2] + 1);
    EXPECT_EQ(f.vp.chromaGain().getSetCount(), counts[3] + 1);
    EXPECT_EQ(f.vp.solarizeLevels().getSetCount(), counts[4] + 1);
    EXPECT_TRUE(f.vp.mMemChanged);
    // The owners' flags follow an apply.
    EXPECT_EQ(f.log, "L");

    // The record's chroma gain is applied as it stands; values are limited.
    VidProcState odd;
    odd.mCbGain = 0.5f;
    odd.mCrGain = 0.5f;
    odd.mChromaGain = 1.7f;
    odd.mLumaGain = 5.0f;
    odd.mHueOffset = 370.0f;
    odd.mColorMode = 7;
    // Limits hold for records as well: luma gain 5.0 becomes 2.0 and mode 7 becomes 2. The hue
    // offset wraps like the relative hue rotation, 370 - 359.5 = 10.5. The chroma gain stays at
    // 1.7 although the mean is 0.5.
    f.vp.applyState(odd);
    EXPECT_FLOAT_EQ(f.vp.chromaGain().get(), 1.7f);
    EXPECT_FLOAT_EQ(f.vp.lumaGain().get(), 2.0f);
    EXPECT_FLOAT_EQ(f.vp.hueOffset().get(), 10.5f);
    EXPECT_EQ(f.vp.pseudoColorMode().get(), 2);

    // Switched off, neither moves anything; both still answer true.
    Fixture off;
    off.vp.mMemEnabled = false;
    VidProcState kept;
    // Differs from the feature's luma gain of 1.0, so a copy in either direction would show up.
    kept.mLumaGain = 0.25f;
    EXPECT_TRUE(off.vp.captureState(kept));
    EXPECT_FLOAT_EQ(kept.mLumaGain, 0.25f);
    EXPECT_FALSE(off.vp.mMemChanged);
    EXPECT_TRUE(off.vp.applyState(kept));
    EXPECT_FLOAT_EQ(off.vp.lumaGain().get(), 1.0f);
    EXPECT_EQ(off.log, "");
    // The mutex was given back each time.
    EXPECT_TRUE(off.vp.getMutex().wait(0));
    off.vp.getMutex().unlock();
}

TEST_F(VideoProcTest, SwapParamsExchangesEveryValueAndTellsBothOwners)
{
    // Two features with separate registries and different identifiers. As the mutex name is made
    // from the identifier, they also have separate mutexes.
    Fixture a, b(CDeviceID(0x08000031u));
    a.vp.lumaGain().set(1.5f);
    a.vp.hueModInvert().set(true);
    b.vp.pseudoColorMode().set(1);
    b.vp.chromaGain().set(0.2f);
    a.vp.swapParams(b.vp);
    EXPECT_FLOAT_EQ(a.vp.lumaGain().get(), 1.0f);
    EXPECT_FLOAT_EQ(b.vp.lumaGain().get(), 1.5f);
    EXPECT_FALSE(a.vp.hueModInvert().get());
    EXPECT_TRUE(b.vp.hueModInvert().get());
    EXPECT_EQ(a.vp.pseudoColorMode().get(), 1);
    EXPECT_EQ(b.vp.pseudoColorMode().get(), 0);
    // The chroma gain is exchanged as a plain value and not derived: a ends with 0.2 although both
    // its gains are 1.0.
    EXPECT_FLOAT_EQ(a.vp.chromaGain().get(), 0.2f);
    EXPECT_FLOAT_EQ(b.vp.chromaGain().get(), 1.0f);
    EXPECT_EQ(a.log, "L");
    EXPECT_EQ(b.log, "L");
}

// One thread applies two records in turn while the other captures. Several fields differ between
// the records, so a capture that mixed halves of two applies would match none of the patterns
// checked at the end.
TEST(VideoProcThreads, CaptureAndApplyOnTwoThreadsMoveWholeRecords)
{
    Fixture f;
    VidProcState x, y;
    // The posterize level of 0.5 is below its range and is raised to 1.0 when applied, so the
    // check for this record expects 1.0.
    x.mLumaGain = x.mCbGain = x.mWhiteLuma = x.mPosterizeLevels = 0.5f;
    x.mColorMode = 1;
    y.mLumaGain = y.mCbGain = y.mWhiteLuma = y.mPosterizeLevels = 1.5f;
    y.mColorMode = 2;
    // Replaces the 1.5 of the line above with a value that is compared as it stands.
    y.mWhiteLuma = 1.0f;
    y.mPosterizeLevels = 2.5f;
    // Sized before the threads start, so the capturer writes into existing elements and the vector
    // isn't reallocated meanwhile.
    std::vector<VidProcState> seen(400);
    std::thread applier([&] {
        for (int i = 0; i < 400; ++i) f.vp.applyState(i % 2 ? x : y);
    });
    std::thread capturer([&] {
        for (VidProcState& s : seen) f.vp.captureState(s);
    });
    // Both threads must have ended before seen is read, since nothing else orders those reads
    // after the writes.
    applier.join();
    capturer.join();
    // A capture can run before the first apply, and then it returns the feature's initial values,
    // which this default record describes.
    const VidProcState fresh;
    for (const VidProcState& s : seen) {
        // Exact comparison is sound here because 0.5, 1.0, 1.5 and 2.5 are held exactly in a float
        // and pass through unchanged.
        const bool isX = s.mLumaGain == 0.5f && s.mCbGain == 0.5f && s.mWhiteLuma == 0.5f &&
                         s.mPosterizeLevels == 1.0f && s.mColorMode == 1;
        const bool isY = s.mLumaGain == 1.5f && s.mCbGain == 1.5f && s.mWhiteLuma == 1.0f &&
                         s.mPosterizeLevels == 2.5f && s.mColorMode == 2;
        const bool isNew = s.mLumaGain == fresh.mLumaGain && s.mColorMode == fresh.mColorMode &&
                           s.mPosterizeLevels == fresh.mPosterizeLevels;
        EXPECT_TRUE(isX || isY || isNew) << s.mLumaGain << " " << s.mCbGain << " " << s.mColorMode;
    }
}

// ---- the owners ----

class RegistryME : public CFrFeatureME {
public:
    RegistryME() : CFrFeatureME(CDeviceID(0x02000000u), CFrameID()) {}
    ObjMap& registry() { return mObjMap; }
};

// Reads a switch from the registry by PID and device. The set record serves as a container here:
// getValue fills it and getBool reads it. A missing parameter is reported as a failure and then
// answers false, so the null pointer isn't used.
bool flag(ObjMap& registry, uint16_t pid, const CDeviceID& did)
{
    CParam* param = registry.getAppParamObject(pid, did.getIDValue(), 0);
    EXPECT_NE(param, nullptr);
    if (param == nullptr) return false;
    CPISetData query(pid, did.getIDValue(), kSetCmdAbs, true);
    param->getValue(&query);
    return query.getBool();
}

// The uncalibrated flag belongs to the keyer or the background, not to the video processing. It
// has to follow an effect going on or off whichever way the values were changed, so the same steps
// run for both kinds of owner.
TEST_F(VideoProcTest, OwnersUncalibratedFlagsFollowSetsAndEveryOtherChange)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(1);
    CFrFeatureBkgd& bkgd = *me.getBkgd(2);
    for (const CDeviceID& did : {keyer.getDID(), bkgd.getDID()}) {
        CFrFeatureVideoProc& vp = did.getIDValue() == keyer.getDID().getIDValue() ? keyer.getVideoProc()
                                                                                   : bkgd.getVideoProc();
        auto uncalibrated = [&] { return flag(me.registry(), kPIDIsBusUncalibrated, did); };
        // A panel set through the M/E's registry.
        for (uint16_t pid : {kPIDSolarizeEnable, kPIDSolarizeLevels}) {
            // Solarize is enabled first and then given level 4. Level 2 would count as no effect,
            // and the flag would not be expected.
            CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
            if (pid == kPIDSolarizeEnable) {
                set.setBool(true);
            } else {
                set.setFloat(4.0f);
            }
            EXPECT_EQ(me.registry().processSetMessage(&set), 0);
        }
        EXPECT_TRUE(vp.isSolarizeOn());
        EXPECT_TRUE(uncalibrated());
        // A source memory applied, a register recalled, a working buffer
        // cleared: each brings the flag with it.
        VidProcState calibrated;
        // A default record has no effect on, so applying it must clear the flag that the solarize
        // sets raised.
        vp.applyState(calibrated);
        EXPECT_FALSE(uncalibrated());
        VidProcState effect;
        effect.mPixelatorEnable = true;
        // The enable alone would leave the pixelator at its defaults, which counts as no effect.
        // The size makes it one.
        effect.mPixelatorSize = 10.0f;
        vp.applyState(effect);
        EXPECT_TRUE(uncalibrated());
        // The flag is looked at after both steps: the buffer is cleared first, and recalling it
        // then makes those values current.
        vp.workingBuffer(0);
        vp.recallRegister(gEMemRegWorkingBuffer);
        EXPECT_FALSE(uncalibrated());
    }
}

TEST_F(VideoProcTest, KeyerStoresItsVideoProcessingInItsRegisters)
{
    RegistryME me;
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    CFrFeatureVideoProc& vp = keyer.getVideoProc();
    const CEMemReg reg9{9, 0};
    vp.posterizeEnable().set(true);
    vp.cbGain().set(0.5f);
    // Learns through the keyer's own part and not through vp, so the checks below prove that the
    // keyer passes register operations on to its video processing.
    keyer.getEMemPart().learnRegister(CEMemLearnRequest::learn(reg9, false));
    // registerValue reads what is stored in register 9 without changing the current value, so the
    // learn is checked before any recall.
    EXPECT_TRUE(vp.posterizeEnable().registerValue(reg9));
    EXPECT_FLOAT_EQ(vp.cbGain().registerValue(reg9), 0.5f);
    // Both current values are changed after the learn, so the recall has something to restore.
    vp.posterizeEnable().set(false);
    vp.cbGain().set(1.0f);
    keyer.getEMemPart().recallRegister(reg9);
    EXPECT_TRUE(vp.posterizeEnable().get());
    // (0.5 + 1.0) / 2, with Cr at its default. The chroma gain is derived even when the recall
    // comes from the keyer.
    EXPECT_FLOAT_EQ(vp.chromaGain().get(), 0.75f);
}

}  // namespace
