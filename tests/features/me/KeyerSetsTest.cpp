// The keyer's own set operations in the resource manager's tree: the clip
// quartet, the bus source rule against the field clock, the key and fill
// source memories, key-mode states, the exclusive show-key flags, refused
// sets, and saving and loading all memories.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVXmlDoc.h"
#include "tests/features/me/BusTestSupport.h"
#include "tests/features/me/KeyerTestSupport.h"

namespace {

using namespace bustest;
using testsupport::StdoutCapture;

// Sends absolute, relative and factory sets to keyers and checks what they change: the clips, gain
// and offset that are derived from each other, the bus sources, and the memories kept for each
// source and key mode. The values here name the keyer's entry point that apply() calls with a
// prepared message. Two further fixtures build on the same helpers, one with a root that records
// messages and one with an XML document for saving and loading. Where a starting state is needed
// without side effects, the tests write the parameters directly and then send the one set under
// test.
enum Op { kAbs, kRel, kFactory };

// The helpers address keyer 0 of M/E 0 unless another keyer is passed. They build the message with
// the target's own device ID, so message and receiver agree.
class KeyerSetsTest : public BusFixture {
protected:
    CFrFeatureME& me(int index = 0) { return *mRoot->getME(int16_t(index)); }
    CFrFeatureKeyer& keyer(int meIndex = 0, int k = 0) { return *me(meIndex).getKeyer(k); }
    template <typename T>
    CParamBaseTemplate<T>& param(CFrFeatureKeyer& k, uint16_t pid) {
        return keyertest::param<T>(k, pid);
    }
    float value(uint16_t pid) { return param<float>(keyer(), pid).get(); }
    // The entry point's answer is dropped; tests that need it call the keyer themselves.
    static void apply(CFrFeatureKeyer& k, Op op, CPISetData& data) {
        if (op == kAbs) k.setAbs(&data);
        if (op == kRel) k.setRel(&data);
        if (op == kFactory) k.setToFactoryDefault(&data);
    }
    // A factory default goes out as an absolute message with a value in it, because the entry
    // point and not the command selects the operation. A null k means keyer 0 of M/E 0.
    void setFloat(Op op, uint16_t pid, float v, CFrFeatureKeyer* k = nullptr) {
        CFrFeatureKeyer& target = k ? *k : keyer();
        CPISetData data(pid, target.getDID().getIDValue(), op == kRel ? kSetCmdRel : kSetCmdAbs, true);
        data.setFloat(v);
        apply(target, op, data);
    }
    void setSource(uint16_t pid, uint16_t source, Op op = kAbs, CFrFeatureKeyer* k = nullptr) {
        CFrFeatureKeyer& target = k ? *k : keyer();
        CPISetData data = sourceSet(pid, target.getDID(), source);
        apply(target, op, data);
    }
    // Goes through setAbs(), so show-key and hold flags trigger their exchange with other keyers.
    // The surface number is written to the message's control point.
    void setFlag(CFrFeatureKeyer& k, uint16_t pid, bool on, int16_t surface = 3) {
        CPISetData data = boolSet(pid, k.getDID(), on);
        data.mControlPoint = uint16_t(surface);
        k.setAbs(&data);
    }
    CRegIntrpParamPercent& redGain(CFrFeatureKeyer& k) { return k.getColorCorrector().getParams().gain(0); }
};

// ---- the clip quartet ----

TEST_F(KeyerSetsTest, ClipQuartetTable) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A row gives the starting clips, one set, and the four values expected. Gain is hi minus lo
    // and offset their midpoint, within limits: a high clip of 9.0 stops at 3.0, and the gain then
    // stops at 2.0 although the difference is 3.0. A new gain spreads the clips around the offset:
    // 0.5 around 0.5 gives 0.25 and 0.75.
    const struct Row {
        Op op;
        uint16_t pid;
        bool invert;
        float value;
        float startLo, startHi;
        float lo, hi, gain, offset;
    } rows[] = {
        {kAbs, kPIDKeyerClipLo, false, 0.3f, 0.0f, 1.0f, 0.3f, 1.0f, 0.7f, 0.65f},
        // At or above the high clip: just below it; the high clip stays.
        {kAbs, kPIDKeyerClipLo, false, 1.5f, 0.0f, 1.0f, 0.9975f, 1.0f, 0.0025f, 0.99875f},
        {kAbs, kPIDKeyerClipLo, false, 1.0f, 0.0f, 1.0f, 0.9975f, 1.0f, 0.0025f, 0.99875f},
        {kAbs, kPIDKeyerClipHi, false, 0.0f, 0.2f, 1.0f, 0.2f, 0.2025f, 0.0025f, 0.20125f},
        {kAbs, kPIDKeyerClipHi, false, 9.0f, 0.0f, 1.0f, 0.0f, 3.0f, 2.0f, 1.5f},
        {kRel, kPIDKeyerClipLo, false, 0.5f, 0.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.75f},
        // Too close: the high clip is pushed up first, then the low one
        // follows below it.
        {kRel, kPIDKeyerClipLo, false, 1.5f, 0.0f, 1.0f, 1.5f, 1.5025f, 0.0025f, 1.50125f},
        // The high clip held at its limit: the low clip ends at its own.
        {kRel, kPIDKeyerClipLo, false, 2.999f, 0.0f, 3.0f, 1.99875f, 3.0f, 1.00125f, 2.0f},
        {kRel, kPIDKeyerClipHi, false, -0.9f, 0.2f, 1.0f, 0.0975f, 0.1f, 0.0025f, 0.09875f},
        // Inverted: lo, hi and offset step the other way, gain does not.
        {kRel, kPIDKeyerClipLo, true, 0.2f, 0.5f, 1.0f, 0.3f, 1.0f, 0.7f, 0.65f},
        {kRel, kPIDKeyerClipHi, true, 0.2f, 0.0f, 1.0f, 0.0f, 0.8f, 0.8f, 0.4f},
        {kRel, kPIDKeyerOffset, true, 0.1f, 0.0f, 1.0f, -0.1f, 0.9f, 1.0f, 0.4f},
        {kRel, kPIDKeyerGain, true, 0.2f, 0.0f, 1.0f, -0.1f, 1.1f, 1.2f, 0.5f},
        {kRel, kPIDKeyerGain, false, -0.5f, 0.0f, 1.0f, 0.25f, 0.75f, 0.5f, 0.5f},
        {kAbs, kPIDKeyerGain, false, 0.5f, 0.0f, 1.0f, 0.25f, 0.75f, 0.5f, 0.5f},
        {kAbs, kPIDKeyerOffset, false, 0.2f, 0.0f, 1.0f, -0.3f, 0.7f, 1.0f, 0.2f},
        {kFactory, kPIDKeyerClipLo, false, 0.0f, 0.3f, 0.9f, 0.0f, 0.9f, 0.9f, 0.45f},
        {kFactory, kPIDKeyerClipHi, false, 0.0f, 0.3f, 0.9f, 0.3f, 1.0f, 0.7f, 0.65f},
        {kFactory, kPIDKeyerGain, false, 0.0f, 0.3f, 0.5f, -0.1f, 0.9f, 1.0f, 0.4f},
        // Not a number, or not finite: nothing changes, nothing derives.
        {kAbs, kPIDKeyerClipLo, false, kNaN, 0.3f, 0.9f, 0.3f, 0.9f, 0.6f, 0.6f},
        {kAbs, kPIDKeyerClipHi, false, kInf, 0.3f, 0.9f, 0.3f, 0.9f, 0.6f, 0.6f},
        {kRel, kPIDKeyerClipLo, false, -kInf, 0.3f, 0.9f, 0.3f, 0.9f, 0.6f, 0.6f},
        {kAbs, kPIDKeyerGain, false, kNaN, 0.3f, 0.9f, 0.3f, 0.9f, 0.6f, 0.6f},
    };
    // The clips keep at least 0.0025 between them. An absolute low clip of 1.5 under a high clip
    // of 1.0 ends at 0.9975, while a relative one moves the high clip to 1.5025.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "op " << r.op << " PID " << r.pid << " invert " << r.invert << " value "
                                        << r.value);
        param<float>(keyer(), kPIDKeyerClipLo).set(r.startLo);
        param<float>(keyer(), kPIDKeyerClipHi).set(r.startHi);
        // Gain and offset are written to match the starting clips, since these direct writes are
        // meant to set up the quartet and not to test its derivation.
        param<float>(keyer(), kPIDKeyerGain).set(r.startHi - r.startLo);
        param<float>(keyer(), kPIDKeyerOffset).set((r.startHi + r.startLo) * 0.5f);
        param<bool>(keyer(), kPIDKeyerInvertOn).set(r.invert);
        setFloat(r.op, r.pid, r.value);
        // The tolerance absorbs float rounding and is far below the 0.0025 gap. A NaN that got
        // through would fail here too, because a comparison with NaN is never true.
        EXPECT_NEAR(value(kPIDKeyerClipLo), r.lo, 1e-5);
        EXPECT_NEAR(value(kPIDKeyerClipHi), r.hi, 1e-5);
        EXPECT_NEAR(value(kPIDKeyerGain), r.gain, 1e-5);
        EXPECT_NEAR(value(kPIDKeyerOffset), r.offset, 1e-5);
    }
}

// ---- refused and plain sets ----

TEST_F(KeyerSetsTest, RefusedSetsPrintTheirLineAndChangeNothing) {
    const uint32_t did = keyer().getDID().getIDValue();
    const std::string device = std::to_string(did);
    // The expected PID is formatted as a signed 16-bit number, so one above 32767 would appear
    // negative: 65535 as -1.
    auto pidText = [](uint16_t pid) { return std::to_string(int16_t(pid)); };
    const struct {
        Op op;
        uint16_t pid;
        std::string text;
    } rows[] = {
        {kAbs, kPIDKeyerInvertOn,
         "ERROR:Keyer.setAbs call with device " + device + " PID=" + pidText(kPIDKeyerInvertOn) + "\n"},
        {kRel, kPIDKeyerMode,
         "ERROR:Unsupported Keyer.setRel call with device=" + device + ", PID=" + pidText(kPIDKeyerMode) + "\n"},
        {kRel, kPIDIsBusHeld, "ERROR:Unsupported Keyer.setRel call with device=" + device + ", PID=" +
                                  pidText(kPIDIsBusHeld) + "\n"},
        {kFactory, kPIDKeyerOpacity, "ERROR:Unsupported Keyer.setToFactoryDefault call. Device=" + device +
                                         ", PID=" + pidText(kPIDKeyerOpacity) + "\n"},
        {kFactory, kPIDInternaDPMLockOn, "ERROR:Unsupported Keyer.setToFactoryDefault call. Device=" + device +
                                             ", PID=" + pidText(kPIDInternaDPMLockOn) + "\n"},
    };
    // Moved off its default of 1.0, so that a factory default wrongly carried out would be
    // noticed.
    param<float>(keyer(), kPIDKeyerOpacity).set(0.5f);
    for (const auto& row : rows) {
        CPISetData data(row.pid, did, kSetCmdAbs, true);
        // The same value 1 is sent for each row. It differs from the state checked after the loop,
        // so an accepted set could not go unnoticed.
        data.setUInt16(1);
        StdoutCapture out;
        const uint16_t answer = row.op == kAbs   ? keyer().setAbs(&data)
                                : row.op == kRel ? keyer().setRel(&data)
                                                 : keyer().setToFactoryDefault(&data);
        EXPECT_EQ(out.text(), row.text);
        // Zero is also the answer to an accepted set, so it does not tell a refusal from a
        // success. The printed line and the unchanged parameters do.
        EXPECT_EQ(answer, 0);
    }
    EXPECT_FALSE(param<bool>(keyer(), kPIDKeyerInvertOn).get());
    EXPECT_EQ(param<int16_t>(keyer(), kPIDKeyerMode).get(), 0);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.5f);
    // One clip parameter and one bus source, because the two calls are refused whatever the PID.
    // The messages are compared letter for letter, in the order of the calls.
    for (uint16_t pid : {kPIDKeyerGain, kPIDBusSourceFillFront}) {
        CPISetData data(pid, did, kSetCmdDetent, true);
        StdoutCapture out;
        EXPECT_EQ(keyer().setDetent(&data), 0);
        EXPECT_EQ(keyer().setToggle(&data), 0);
        EXPECT_EQ(out.text(), "Error: Call to CFrFeatureKeyer::setDetente() not suppported\n"
                              "Error: Call to CFrFeatureKeyer::setToggle() not suppported\n");
    }
    EXPECT_EQ(value(kPIDKeyerGain), 1.0f);
}

// The steps share one keyer and build on each other: the avatar decides which modes are taken, and
// the mode decides whether the video key can be switched on.
TEST_F(KeyerSetsTest, ModeVideoKeyAndAssignments) {
    CFrFeatureKeyer& k = keyer();
    // A simple keyer takes modes 0 to 2 only.
    k.setKeyerAvatar(CFrFeatureKeyer::kSimpleKeyer);
    CPISetData mode(kPIDKeyerMode, k.getDID().getIDValue(), kSetCmdAbs, true);
    mode.setUInt16(4);
    // The answer is 0 here and also below, where the full keyer accepts mode 4, so the mode itself
    // has to be read back.
    EXPECT_EQ(k.setAbs(&mode), 0);
    EXPECT_EQ(k.getKeyMode(), 0);
    k.setKeyerAvatar(CFrFeatureKeyer::kFullKeyer);
    EXPECT_EQ(k.setAbs(&mode), 0);
    EXPECT_EQ(k.getKeyMode(), 4);
    // Mode 4 keeps the video key.
    CPISetData videoKey = boolSet(kPIDKeyerVideoKey, k.getDID(), true);
    k.setAbs(&videoKey);
    EXPECT_FALSE(k.isVideoKeyOn());
    // The message still carries 4, but a factory default ignores it and returns to mode 0, where
    // the video key can be set.
    k.setToFactoryDefault(&mode);
    EXPECT_EQ(k.getKeyMode(), 0);
    k.setAbs(&videoKey);
    EXPECT_TRUE(k.isVideoKeyOn());
    // Accepted, nothing changes.
    CPISetData internal = boolSet(kPIDKeyerInternalTransform, k.getDID(), true);
    {
        StdoutCapture out;
        k.setAbs(&internal);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_FALSE(k.usesInternalTransform());
    // The level assignment takes the split assignment along.
    CPISetData level(kPIDMELevelAssign, k.getDID().getIDValue(), kSetCmdAbs, true);
    level.setUInt16(1);
    k.setAbs(&level);
    EXPECT_EQ(k.getLevelAssign(), 1);
    EXPECT_EQ(k.getSplitAssign(), 1);
    CPISetData split(kPIDMESplitAssign, k.getDID().getIDValue(), kSetCmdRel, true);
    split.setUInt16(1);
    k.setRel(&split);
    EXPECT_EQ(k.getSplitAssign(), 2) << "current 1 plus 1";
    k.setToFactoryDefault(&split);
    EXPECT_EQ(k.getSplitAssign(), 2) << "the default 0 is neither 2 nor the level assignment";
    // An external DPM channel's effects send returns to on.
    CPISetData send = boolSet(kPIDInternalEfxSendOn, k.getDID(), false);
    k.setKeyerAvatar(CFrFeatureKeyer::kEDPMChannel);
    k.setAbs(&send);
    EXPECT_FALSE(k.isInternalEfxSendOn());
    // The message carries false, yet the send goes on: for this avatar the default is on, whatever
    // value comes with the request.
    k.setToFactoryDefault(&send);
    EXPECT_TRUE(k.isInternalEfxSendOn());
}

// ---- the bus source rule and the memories ----

TEST_F(KeyerSetsTest, ABusSetOutsideASwitchingFieldWaitsForTheDrain) {
    startSystem();
    CFrFeatureKeyer& k = keyer();
    const uint16_t first = k.getLastKeySource();
    // Marks the adjustments of the source now shown, to see later into which memory they go.
    param<float>(k, kPIDKeyerOpacity).set(0.3f);
    // Outside a switching field the source set is queued, and until the drain the bus, the key
    // source and the live opacity must all stay as they are.
    nextFieldSwitching(false);
    setSource(kPIDBusSourceCutFront, 12);
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(k.getBusGrp().getCutFront(), first);
    EXPECT_EQ(k.getLastKeySource(), first);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.3f);

    nextFieldSwitching(true);
    // The queued set is carried out here, with its full effect: the live 0.3 is stored for the old
    // source before source 12's values are loaded. In the reverse order the 0.3 would be lost.
    mRoot->runDelayedCplQueue();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(k.getBusGrp().getCutFront(), 12);
    EXPECT_EQ(k.getLastKeySource(), 12);
    EXPECT_EQ(k.getSourceMemory(first).mOpacity, 0.3f) << "the old source's memory took the adjustments";
    EXPECT_EQ(value(kPIDKeyerOpacity), 1.0f) << "source 12's memory came back";

    // Inside a switching field at once; override and hold check the field
    // as well.
    setSource(kPIDBusSourceCutFront, 20);
    EXPECT_EQ(k.getLastKeySource(), 20);
    nextFieldSwitching(false);
    setFlag(k, kPIDIsXptOverride, true);
    EXPECT_EQ(queued(), 1u);
    // The override set waits in the queue like a source set, so the flag has not changed yet.
    EXPECT_FALSE(k.getBusGrp().getXptOverrideParam().get());
}

TEST_F(KeyerSetsTest, MemoriesBringBackEachSourcesKeyAndFill) {
    CFrFeatureKeyer& k = keyer();
    // A fill front set brings its cut along (the pair of a fill is itself).
    setSource(kPIDBusSourceFillFront, 12);
    ASSERT_EQ(k.getLastKeySource(), 12);
    ASSERT_EQ(k.getLastFillSource(), 12);
    // Source 12 gets values that differ from the defaults in both memories: opacity and invert
    // belong to the key, the red gain to the fill.
    param<float>(k, kPIDKeyerOpacity).set(0.4f);
    param<bool>(k, kPIDKeyerInvertOn).set(true);
    redGain(k).set(1.5f);

    setSource(kPIDBusSourceFillFront, 20);
    EXPECT_EQ(value(kPIDKeyerOpacity), 1.0f);
    EXPECT_FALSE(param<bool>(k, kPIDKeyerInvertOn).get());
    EXPECT_EQ(redGain(k).get(), 1.0f);
    // The colour corrector's state is chosen by the fill source, so its index has to follow the
    // fill to 20.
    EXPECT_EQ(k.getColorCorrector().mStateIndex, 20);
    param<float>(k, kPIDKeyerOpacity).set(0.7f);

    setSource(kPIDBusSourceFillFront, 12);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.4f);
    EXPECT_TRUE(param<bool>(k, kPIDKeyerInvertOn).get());
    EXPECT_EQ(redGain(k).get(), 1.5f);
    EXPECT_EQ(k.getSourceMemory(20).mOpacity, 0.7f);

    // Re-selecting the shown source: setAbs stores, setRel restores.
    param<float>(k, kPIDKeyerOpacity).set(0.6f);
    // The source does not change, but an absolute set still stores: source 12's memory goes from
    // the earlier 0.4 to 0.6.
    setSource(kPIDBusSourceCutFront, 12);
    EXPECT_EQ(k.getSourceMemory(12).mOpacity, 0.6f);
    param<float>(k, kPIDKeyerOpacity).set(0.1f);
    redGain(k).set(1.2f);
    // A relative step of 0 stays on source 12 and works the other way: the memory overwrites the
    // live values, 0.1 going back to 0.6 and 1.2 to 1.5.
    setSource(kPIDBusSourceCutFront, 0, kRel);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.6f);
    EXPECT_EQ(redGain(k).get(), 1.5f);
    // A factory default changes no source, only restores the memories.
    param<float>(k, kPIDKeyerOpacity).set(0.1f);
    setSource(kPIDBusSourceFillFront, 0, kFactory);
    EXPECT_EQ(k.getBusGrp().getFillFront(), 12);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.6f);

    // Memories off: the key adjustments stay, the fill still swaps.
    k.setSrcMemOn(false);
    param<float>(k, kPIDKeyerOpacity).set(0.9f);
    setSource(kPIDBusSourceFillFront, 20);
    EXPECT_EQ(k.getLastKeySource(), 20);
    EXPECT_EQ(value(kPIDKeyerOpacity), 0.9f);
    // With the memories off, the live 0.9 is neither stored for source 12 nor replaced by source
    // 20's value. The fill memory keeps working, as the two red gain checks show.
    EXPECT_EQ(k.getSourceMemory(12).mOpacity, 0.6f) << "nothing stored";
    EXPECT_EQ(redGain(k).get(), 1.0f) << "source 20's fill";
    EXPECT_EQ(k.getSourceMemory(12).mColorCorrect.mRedGain, 1.5f);
}

TEST_F(KeyerSetsTest, ModeZeroTakesTheKeySourcesFixedClips) {
    CFrFeatureKeyer& k = keyer();
    // The keyer's bus number has to be translated to a system source before the configuration is
    // asked; 12 on the bus need not be 12 there.
    CSourceKey& key = mRoot->getSystemConfig()->getSource(k.getBusGrp().toSystemSource(12))->getSourceKey();
    key.getClipHiParam().set(0.8f);
    key.getClipLoParam().set(0.2f);
    setSource(kPIDBusSourceCutFront, 12);
    EXPECT_NEAR(value(kPIDKeyerClipHi), 0.8f, 1e-6);
    EXPECT_NEAR(value(kPIDKeyerClipLo), 0.2f, 1e-6);
    // Derived from the fixed clips: 0.8 minus 0.2 gives a gain of 0.6, and their midpoint is an
    // offset of 0.5.
    EXPECT_NEAR(value(kPIDKeyerGain), 0.6f, 1e-6);
    EXPECT_NEAR(value(kPIDKeyerOffset), 0.5f, 1e-6);

    // Another mode takes the record's gain and offset; modes 0 and 1 share
    // one record.
    CPISetData mode(kPIDKeyerMode, k.getDID().getIDValue(), kSetCmdAbs, true);
    mode.setUInt16(2);
    k.setAbs(&mode);
    // Goes into the record of mode 2. With the offset at 0.5, a gain of 0.4 puts the high clip at
    // 0.7, which is what the last check of this part finds after the detour through mode 1.
    setFloat(kAbs, kPIDKeyerGain, 0.4f);
    mode.setUInt16(1);
    k.setAbs(&mode);
    EXPECT_NEAR(value(kPIDKeyerGain), 0.6f, 1e-6) << "mode 1 restores what mode 0 stored";
    mode.setUInt16(2);
    k.setAbs(&mode);
    EXPECT_NEAR(value(kPIDKeyerGain), 0.4f, 1e-6);
    EXPECT_NEAR(value(kPIDKeyerClipHi), 0.7f, 1e-6);

    // The facade: source 0 has no key configuration.
    float hi = 5.0f, lo = 5.0f;
    EXPECT_FALSE(ResourceMgr::instance()->getSourceKeyClips(0, hi, lo));
    EXPECT_EQ(hi, 5.0f);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_TRUE(ResourceMgr::instance()->getSourceKeyClips(7, hi, lo));
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(lo, 0.0f);
}

TEST(KeyerWithoutResourceManager, ModeZeroGivesTheDefaultClips) {
    ResourceMgr* router = ResourceMgr::instance();
    // The case depends on there being no system configuration to ask. If an earlier test left one
    // behind, the result would mean nothing, so the test stops here.
    ASSERT_TRUE(router == nullptr || router->getSystemConfig() == nullptr);
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& k = *me.getKeyer(0);
    // There is no fixture, so the parameters are looked up in the M/E's own object map by PID and
    // device ID.
    auto* hi = dynamic_cast<CParamBaseTemplate<float>*>(
        me.getObjMap().getAppParamObject(kPIDKeyerClipHi, k.getDID().getIDValue(), 0));
    auto* gain = dynamic_cast<CParamBaseTemplate<float>*>(
        me.getObjMap().getAppParamObject(kPIDKeyerGain, k.getDID().getIDValue(), 0));
    // Both values are moved away from 1.0, so the two checks can hold only if the restore wrote
    // the default clips and derived the gain from them.
    hi->set(0.7f);
    gain->set(0.3f);
    k.restoreCurrentKeyModeState(k.getLastKeySource());
    EXPECT_EQ(hi->get(), 1.0f);
    EXPECT_EQ(gain->get(), 1.0f);
}

// ---- show key and preview hold ----

// A root that records the key-preview messages and delivers them.
class RecordingRoot : public MachineControlSpyRoot {
public:
    // Messages of type 27 leave the low four bits of their target ID in mCancels. Each message
    // then goes on to the base class, whose result is returned, so recording does not change what
    // the tree does.
    uint32_t deliver(CFrameMsg& msg) override {
        if (msg.mOpType == 27) mCancels.push_back(msg.mTargetDID.getIDValue() & 0xFu);
        return MachineControlSpyRoot::deliver(msg);
    }
    // Kept in order of delivery, duplicates included. It grows until a test clears it, so a test
    // clears it before the step it wants to observe.
    std::vector<uint32_t> mCancels;
};

class KeyerPreviewTest : public KeyerSetsTest {
protected:
    // The base fixture has already made a root; it is swapped for the recording one before the
    // test body runs, and the start-up output is caught.
    KeyerPreviewTest() {
        StdoutCapture out;
        // The old root is destroyed before the new one is constructed. Passing the new one
        // directly to reset() would have both alive for a moment.
        mRoot.reset();
        mRecording = new RecordingRoot();
        mRoot.reset(mRecording);
        mRoot->startSystem();
    }
    // Does not own the root: mRoot does, so the pointer is good as long as mRoot is not reset. It
    // gives access to mCancels, which the base type does not have.
    RecordingRoot* mRecording = nullptr;
};

// The first flag on an M/E claims the preview and sends five cancels. The claim clears the flags
// on another M/E, while further keyers of the same M/E can join it.
TEST_F(KeyerPreviewTest, OneMEHoldsTheShownKeys) {
    CFrFeatureKeyer& second = keyer(1, 2);
    CFrFeatureKeyer& first = keyer(0, 0);
    // The arguments are M/E first and keyer second, so this is the third keyer of the second M/E.
    setFlag(second, kPIDPreviewHoldToPreviewOn, true);
    EXPECT_EQ(mRecording->mCancels, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(me(1).isKeyPreviewActive());
    EXPECT_TRUE(second.isPreviewHoldOn());

    mRecording->mCancels.clear();
    setFlag(first, kPIDNonKeyframableStateShowKeyOn, true);
    EXPECT_EQ(mRecording->mCancels, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(second.isPreviewHoldOn()) << "the other M/E's flags are cleared";
    EXPECT_FALSE(me(1).isKeyPreviewActive());
    EXPECT_TRUE(first.isShowKeyOn());
    EXPECT_TRUE(me(0).isKeyPreviewActive());

    // Again on: nothing sent. Another keyer of the same M/E joins without
    // a claim of its own; the preview ends with the last flag.
    mRecording->mCancels.clear();
    setFlag(first, kPIDNonKeyframableStateShowKeyOn, true);
    EXPECT_TRUE(mRecording->mCancels.empty());
    setFlag(keyer(0, 3), kPIDPreviewHoldToPreviewOn, true);
    EXPECT_TRUE(first.isShowKeyOn());
    setFlag(first, kPIDNonKeyframableStateShowKeyOn, false);
    // Either flag of any keyer keeps the preview alive: the first keyer's show-key flag is off,
    // but the other keyer's hold flag is on. Clearing that one ends it.
    EXPECT_TRUE(me(0).isKeyPreviewActive()) << "keyer 4 still holds it";
    setFlag(keyer(0, 3), kPIDPreviewHoldToPreviewOn, false);
    EXPECT_FALSE(me(0).isKeyPreviewActive());
}

// ---- save and load of all memories ----

class KeyerMemoryFileTest : public KeyerSetsTest {
protected:
    // Each test starts with an empty document, and TearDown() closes it again. The document is a
    // single shared instance, so one left open would reach into the next test.
    void SetUp() override {
        CNVXmlDoc::instance().newDocument("SourceMemories");
        mElement = CNVXmlDoc::instance().getRoot();
    }
    void TearDown() override { CNVXmlDoc::instance().close(); }
    uint32_t send(CFrFeatureKeyer& k, uint32_t opType) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mXmlElement = &mElement;
        // Preset to a value other than 0, so that the check after the call proves the keyer wrote
        // the status itself.
        msg.mHandlerStatus = 7;
        const uint32_t result = k.processMsg(msg);
        EXPECT_EQ(msg.mHandlerStatus, 0);
        return result;
    }
    // Asking has a side effect: the query resets the keyer's change mark, so a second call without
    // a new change returns false.
    bool changed(CFrFeatureKeyer& k) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        EXPECT_EQ(k.processMsg(msg), kIOCSuccess);
        // The answer comes back inside the message, as a bool in the first argument; the return
        // value just says that the query was handled.
        EXPECT_EQ(msg.mArgType, kMsgArgTypeBool);
        return msg.mArg[0] != 0;
    }
    CNVXmlNodeRef mElement;
};

TEST_F(KeyerMemoryFileTest, SaveAllThenLoadAllIntoAnotherKeyer) {
    CFrFeatureKeyer& a = keyer(0, 0);
    CFrFeatureKeyer& b = keyer(0, 1);
    setSource(kPIDBusSourceFillFront, 12, kAbs, &a);
    setSource(kPIDBusSourceCutFront, 34, kAbs, &a);
    EXPECT_TRUE(changed(a));
    // The question takes the change: it is reported once.
    EXPECT_FALSE(changed(a));
    // The question above has used up the first change, so a new one is made before the save.
    setSource(kPIDBusSourceFillFront, 13, kAbs, &a);
    EXPECT_TRUE(changed(a));
    EXPECT_EQ(send(a, kIOCOpTypeNVSave), kIOCSuccess);
    EXPECT_FALSE(changed(a));

    // The counter takes each element and the set the distinct IDs. Expected are 250 elements with
    // IDs 1 and 250 among them; source 0 has none.
    std::set<std::string> ids;
    int count = 0;
    // Stepping by name passes over other children, such as the pair list that stands first under
    // the root.
    for (pugi::xml_node n = mElement.node().child("KeyerState"); n; n = n.next_sibling("KeyerState")) {
        ++count;
        ids.insert(n.attribute("ID").value());
        EXPECT_STREQ(n.attribute("nType").value(), "obj");
    }
    EXPECT_EQ(count, 250);
    EXPECT_EQ(ids.count("0"), 0u);
    EXPECT_EQ(ids.count("1"), 1u);
    EXPECT_EQ(ids.count("250"), 1u);
    ASSERT_TRUE(mElement.node().child("List")) << "the bus group's pair list first";
    EXPECT_STREQ(mElement.node().first_child().name(), "List");

    // The live key and fill of the loading keyer come from its memories.
    param<float>(b, kPIDKeyerOpacity).set(0.2f);
    // Live values that no memory in the file holds, so both must be replaced when the load
    // refreshes keyer b from its memories.
    redGain(b).set(1.7f);
    EXPECT_EQ(send(b, kIOCOpTypeUserFileLoad), kIOCSuccess);
    // A load counts as a change of the keyer that received it.
    EXPECT_TRUE(changed(b));
    EXPECT_EQ(param<float>(b, kPIDKeyerOpacity).get(), 1.0f);
    EXPECT_EQ(redGain(b).get(), 1.0f);
}

}  // namespace
