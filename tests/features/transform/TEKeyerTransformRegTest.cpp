// The keyer transform in E-MEM: the visiting orders of its register
// operations, the guard and the value gates of the interpolation, the
// working-buffer modes, the recursion bookkeeping, its register XML and its
// copy/swap state text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamTemplates.h"
#include "emem/EMemXml.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "nv/NVTextFile.h"
#include "tests/features/transform/TERegTestSupport.h"

namespace {

const CDeviceID kKeyerDID(0x08000012u);  // M/E 2, keyer 1

class Keyer : public CKeyerPartitionIface {
public:
    bool usesInternalTransform() const override { return mInternal; }
    int16_t getLevelAssign() const override { return 0; }
    bool mInternal = true;
};

// The parameters that no register operation, register XML or state text
// visits.
const uint16_t kNonMembers[] = {kPIDTEOption1,           kPIDTEOption2,           kPIDTEKeyBlur,
                                kPIDTEPageTurnRollLayer, kPIDTEDepthEnhanceMode,  kPIDTEDepthEnhancePercent,
                                kPIDTEDepthEnhanceSoftness, kPIDTEDepthEnhanceStartDepth, kPIDTECombMixPriority,
                                kPIDTECombMode,          kPIDTECombVarFromMode,   kPIDTECombVarToMode,
                                kPIDTECombDepthSoftness, kPIDTECombDepthSShaping};

struct Fixture {
    Fixture()
        : te(std::make_unique<CFrFeatureTEKeyerTransform>(CDeviceID(0x90000012u), kKeyerDID,
                                                          CFrameID(CFrameID(), 11), nullptr, registry, nullptr,
                                                          nullptr, &keyer, nullptr))
    {
    }
    template <class T>
    CRegParamBaseTemplate<T>& p(uint16_t pid)
    {
        auto* param = dynamic_cast<CRegParamBaseTemplate<T>*>(te->findParam(pid));
        EXPECT_NE(param, nullptr) << pid;
        return *param;
    }
    CRegOpsIface* ops(uint16_t pid) { return dynamic_cast<CRegOpsIface*>(te->findParam(pid)); }
    CRegOpsIface* path(int pathIndex)
    {
        static const int kIndexes[] = {3, 4, 5, 6, 7, 8, 9, 15, 16, 17};
        const int slot = int(std::find(std::begin(kIndexes), std::end(kIndexes), pathIndex) - std::begin(kIndexes));
        return &te->getKeyerPathGroup(slot);
    }
    ObjMap registry;
    Keyer keyer;
    std::unique_ptr<CFrFeatureTEKeyerTransform> te;
};

CEMemRecallRequest jumpTo(uint16_t reg)
{
    CEMemRecallRequest request;
    request.mSource = CEMemReg(reg, 0);
    request.mTarget = CEMemReg(reg, 0);
    return request;
}

size_t indexOf(const std::vector<CRegOpsIface*>& order, CRegOpsIface* member)
{
    return size_t(std::find(order.begin(), order.end(), member) - order.begin());
}

// Each order holds the same 193 members once each, and no non-member; the
// places where the orders differ are checked one by one below.
TEST(TEKeyerTransformReg, MemberOrders)
{
    Fixture f;
    using TE = CFrFeatureTEKeyerTransform;
    const auto learn = f.te->regOrder(TE::kLearnOrder);
    const std::set<CRegOpsIface*> members(learn.begin(), learn.end());
    EXPECT_EQ(members.size(), TE::kNumRegMembers);
    EXPECT_EQ(members.count(nullptr), 0u);
    for (uint16_t pid : kNonMembers) EXPECT_EQ(members.count(f.ops(pid)), 0u) << pid;
    for (TE::eRegOrder o : {TE::kLearnOrder, TE::kRecallOrder, TE::kCopyOrder, TE::kWorkingBufferOrder}) {
        const auto order = f.te->regOrder(o);
        ASSERT_EQ(order.size(), TE::kNumRegMembers) << o;
        EXPECT_EQ(std::set<CRegOpsIface*>(order.begin(), order.end()), members) << o;
        EXPECT_EQ(order.back(), f.path(17)) << o;
    }
    // Learn: path groups 3-16, geometry from skew X, lighting then recursion.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(learn[i], f.path(std::vector<int>{3, 4, 5, 6, 7, 8, 9, 15, 16}[i]));
    EXPECT_EQ(learn[9], f.ops(kPIDTESkewX));
    EXPECT_EQ(learn[indexOf(learn, &f.te->getMatte()) - 1], f.ops(kPIDTELightShadIntensity));
    EXPECT_EQ(learn[indexOf(learn, &f.te->getLight(3)) + 1], f.ops(kPIDTEOutputRecursiveMode));
    // Recall: defocus, path group 15, glow, path group 6, drop shadow.
    const auto recall = f.te->regOrder(TE::kRecallOrder);
    const size_t glow = indexOf(recall, f.ops(kPIDTEGlowMode));
    EXPECT_EQ(recall[glow - 1], f.path(15));
    EXPECT_EQ(recall[glow - 2], f.ops(kPIDTEDefocusMaskInvert));
    EXPECT_EQ(recall[glow + 8], f.path(6));
    EXPECT_EQ(recall[glow + 9], f.ops(kPIDTEShadowOn));
    // Copy and the swaps: the drop shadow right after the geometry.
    const auto copy = f.te->regOrder(TE::kCopyOrder);
    EXPECT_EQ(copy[indexOf(copy, f.ops(kPIDTEEasyCubeOn)) + 1], f.ops(kPIDTEShadowOn));
    // Working buffer: the transform subset right after path group 16.
    const auto sync = f.te->regOrder(TE::kWorkingBufferOrder);
    const uint16_t subset[] = {kPIDTESkewX,          kPIDTESkewY,         kPIDTEFrontHorizRevOn, kPIDTEFrontVertRevOn,
                               kPIDTEBackHorizRevOn, kPIDTEBackVertRevOn, kPIDTEEasyCubeOn,      kPIDTEGlobalAssignOn};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sync[9 + i], f.ops(subset[i])) << i;
}

// Modes 3, 4, 6, 7 and above 9 change nothing, the TE transform's part
// included; 8 only what moves the picture; the others everything.
TEST(TEKeyerTransformReg, WorkingBufferModes)
{
    const struct {
        int mode;
        bool transform, rest;
    } rows[] = {{2, true, true},   {3, false, false}, {4, false, false}, {5, true, true},
                {6, false, false}, {7, false, false}, {8, true, false},  {9, true, true},
                {10, false, false}, {-1, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        Fixture f;
        f.p<float>(kPIDTESkewX).set(0.5f);
        f.p<bool>(kPIDTEEasyCubeOn).set(true);
        f.p<float>(kPIDTECropLeftPos).set(-1.0f);
        f.p<bool>(kPIDTEShadowOn).set(true);
        f.te->getKeyerPathGroup(9).getPathHold()->set(true);  // path group 17
        f.te->getKeyerPathGroup(8).getPathHold()->set(true);  // path group 16
        f.te->getSize().set(2.0f);
        f.p<float>(kPIDTEKeyBlur).set(0.5f);
        f.te->workingBuffer(row.mode);
        EXPECT_EQ(f.p<float>(kPIDTESkewX).get() == 0.5f, !row.transform);
        EXPECT_EQ(f.p<bool>(kPIDTEEasyCubeOn).get(), !row.transform);
        EXPECT_EQ(f.te->getKeyerPathGroup(8).getPathHold()->get(), !row.transform);
        EXPECT_EQ(f.te->getSize().get() == 2.0f, !row.transform);
        EXPECT_EQ(f.p<float>(kPIDTECropLeftPos).get() == -1.0f, !row.rest);
        EXPECT_EQ(f.p<bool>(kPIDTEShadowOn).get(), !row.rest);
        EXPECT_EQ(f.te->getKeyerPathGroup(9).getPathHold()->get(), !row.rest);
        EXPECT_EQ(f.p<float>(kPIDTEKeyBlur).get(), 0.5f);
    }
}

// What an interpolation to register 6 moves, by the guard and by the
// enabling values register 6 holds.
TEST(TEKeyerTransformReg, GuardAndGates)
{
    const struct {
        bool guard, shadow;
        int16_t warp;
        bool splits;
    } rows[] = {{true, true, 3, true},   {true, false, 1, false}, {true, true, 0, true}, {true, true, 6, false},
                {true, false, 5, true},  {false, true, 3, true},  {false, false, 1, true}};
    const CEMemReg r6(6, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.guard) + " " + std::to_string(row.shadow) + " " + std::to_string(row.warp) +
                     " " + std::to_string(row.splits));
        Fixture f;
        f.keyer.mInternal = row.guard;
        f.p<bool>(kPIDTEShadowOn).setRegisterValue(r6, row.shadow);
        f.p<int16_t>(kPIDTEWarpMode).setRegisterValue(r6, row.warp);
        f.p<bool>(kPIDTESplitsMode).setRegisterValue(r6, row.splits);
        const uint16_t floats[] = {kPIDTESkewX,         kPIDTEShadowOpacity, kPIDTEGlowWidth,
                                   kPIDTEPageRadius,    kPIDTEModAngle,      kPIDTERippleModAmp,
                                   kPIDTESlitsModFreq,  kPIDTESphereSize,    kPIDTESplitsAllSeparation,
                                   kPIDTEDefocusVideoAmount, kPIDTEKeyBlur};
        for (uint16_t pid : floats) f.p<float>(pid).setRegisterValue(r6, 0.375f);
        f.te->getSize().setRegisterValue(r6, 2.0f);
        auto moved = [&f](uint16_t pid) { return f.p<float>(pid).get() == 0.375f; };

        f.te->recallFromRequest(jumpTo(6));
        EXPECT_EQ(moved(kPIDTESkewX), row.guard);
        EXPECT_EQ(f.te->getSize().get() == 2.0f, row.guard);
        EXPECT_EQ(f.p<bool>(kPIDTEShadowOn).get(), row.shadow);
        EXPECT_EQ(moved(kPIDTEShadowOpacity), row.shadow);
        EXPECT_TRUE(moved(kPIDTEGlowWidth));
        EXPECT_EQ(f.p<int16_t>(kPIDTEWarpMode).get(), row.guard ? row.warp : 0);
        const uint16_t warpGroups[] = {kPIDTEPageRadius, kPIDTEModAngle, kPIDTERippleModAmp, kPIDTESlitsModFreq,
                                       kPIDTESphereSize};
        for (int w = 1; w <= 5; ++w) EXPECT_EQ(moved(warpGroups[w - 1]), row.guard && row.warp == w) << w;
        EXPECT_EQ(f.p<bool>(kPIDTESplitsMode).get(), row.guard && row.splits);
        EXPECT_EQ(moved(kPIDTESplitsAllSeparation), row.guard && row.splits);
        EXPECT_EQ(moved(kPIDTEDefocusVideoAmount), row.guard);
        EXPECT_FALSE(moved(kPIDTEKeyBlur));
        EXPECT_EQ(f.te->getOneShotFlags()[2], row.guard ? 1 : 0);
        EXPECT_EQ(f.te->getLastStartKeyframeFlag(), row.guard ? 0 : 255);
    }
}

// Recall only behind the guard; learn, copy and the swaps whatever it
// says. The fourteen non-members keep their values throughout.
TEST(TEKeyerTransformReg, RecallBehindTheGuardAndNonMembersKept)
{
    Fixture f;
    const CEMemReg r5(5, 0), r7(7, 0);
    f.p<float>(kPIDTESkewY).setRegisterValue(r5, 0.25f);
    f.te->getSize().setRegisterValue(r5, 3.0f);
    f.p<float>(kPIDTEKeyBlur).set(0.5f);
    f.p<int16_t>(kPIDTECombMode).set(2);
    f.keyer.mInternal = false;
    f.te->copyRegister(r5, r7);
    EXPECT_EQ(f.p<float>(kPIDTESkewY).registerValue(r7), 0.25f);
    EXPECT_EQ(f.te->getSize().registerValue(r7), 3.0f);

    f.te->recallRegister(r7);
    EXPECT_EQ(f.p<float>(kPIDTESkewY).get(), 0.0f);
    EXPECT_EQ(f.te->getSize().get(), 1.0f);
    f.keyer.mInternal = true;
    f.te->recallRegister(r7);
    EXPECT_EQ(f.p<float>(kPIDTESkewY).get(), 0.25f);
    EXPECT_EQ(f.te->getSize().get(), 3.0f);
    EXPECT_EQ(f.p<float>(kPIDTEKeyBlur).get(), 0.5f);
    EXPECT_EQ(f.p<int16_t>(kPIDTECombMode).get(), 2);
}

// The recursion bookkeeping over a sequence of interpolations and learns.
TEST(TEKeyerTransformReg, RecursionBookkeeping)
{
    Fixture f;
    // Registers 6 and 7 run the recursion with strobe type 2 and the
    // keyframe reset on; register 9 holds the defaults.
    for (uint16_t reg : {6, 7}) {
        f.p<int16_t>(kPIDTEOutputRecursiveStrobeType).setRegisterValue(CEMemReg(reg, 0), 2);
        f.p<bool>(kPIDTEOutputRecursiveKeyframeResetOn).setRegisterValue(CEMemReg(reg, 0), true);
        f.p<int16_t>(kPIDTEOutputRecursiveMode).setRegisterValue(CEMemReg(reg, 0), 1);
    }
    // A position in the segment that starts at the register's keyframe.
    auto at = [](uint16_t reg, float fraction) {
        CEMemRecallRequest request = jumpTo(reg);
        request.mValid = true;
        request.mFraction = fraction;
        return request;
    };
    using Flags = std::array<uint8_t, 4>;  // restart, reset, interpolated, at keyframe
    const struct {
        CEMemRecallRequest request;
        Flags flags;
    } steps[] = {
        {at(6, 0.5f), {1, 1, 1, 0}},   // the first segment
        {at(6, 0.75f), {0, 0, 1, 0}},  // the same segment
        {at(6, 0.0f), {0, 1, 1, 1}},   // back at its keyframe
        {at(7, 0.25f), {1, 1, 1, 0}},  // a jump to another register
        {jumpTo(9), {0, 0, 1, 1}},     // a cut: at the keyframe, register 9 resets nothing
        {at(6, 0.5f), {1, 1, 1, 0}},
    };
    for (const auto& step : steps) {
        f.te->recallFromRequest(step.request);
        EXPECT_EQ(f.te->getOneShotFlags(), step.flags) << step.request.mSource.mRegister << " " << step.request.mFraction;
    }
    EXPECT_EQ(f.te->getLastStartKeyframe().mRegister, 6);

    // A learn while the recursion runs with strobe type 2 asks for a
    // restart; the field calculation takes it, an interpolation in the same
    // segment drops it.
    f.te->syncInternalTransformOptions();
    f.te->fillWarpRecord();
    ASSERT_EQ(f.te->getRecursionModeInEffect(), 1);
    EXPECT_EQ(f.te->getOneShotFlags()[0], 0);
    // Through the keyframe sublevel, as E-MEM learns: a skipped learn is no
    // store.
    f.te->getSublevel()->learnInto(CEMemReg(8, 0), true);
    EXPECT_EQ(f.te->getOneShotFlags()[0], 0);
    f.te->getSublevel()->learnInto(CEMemReg(8, 0), false);
    EXPECT_EQ(f.te->getOneShotFlags()[0], 1);
    f.te->recallFromRequest(at(6, 0.6f));
    EXPECT_EQ(f.te->getOneShotFlags()[0], 0);

    // With no recursion in effect a learn asks for nothing.
    Fixture g;
    g.p<int16_t>(kPIDTEOutputRecursiveStrobeType).set(2);
    g.te->learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), true));
    EXPECT_EQ(g.te->getOneShotFlags()[0], 0);
}

// Defaults write only the TE transform's children and the fifteen
// sub-feature elements; values of a register and the crop pairs of the
// user default register go out and come back.
TEST(TEKeyerTransformReg, RegisterXml)
{
    Fixture f;
    // At 4:3 a register's crop positions hold the selected defaults (the
    // landed duals compare a register's 4:3 value with the selected default).
    f.te->changeAspectRatio(0, 2);
    std::string baseNames, names;
    {
        teregtest::Document doc;
        teregtest::TargetRegister target(5);
        f.te->CFrFeatureTETransform::writeRegisterXml(doc.element());
        baseNames = teregtest::childNames(doc.element());
    }
    {
        teregtest::Document doc;
        teregtest::TargetRegister target(5);
        f.te->writeRegisterXml(doc.element());
        names = teregtest::childNames(doc.element());
    }
    ASSERT_EQ(names.substr(0, baseNames.size()), baseNames);
    std::string subs;
    for (int i = 0; i < 10; ++i) subs += "KF_PathGrp ";
    subs += "MatteColor TE_Light TE_Light TE_Light TE_Light ";
    EXPECT_EQ(names.substr(baseNames.size()), subs);

    const CEMemReg r5(5, 0);
    f.p<float>(kPIDTEPageAngle).setRegisterValue(r5, 0.1234567f);
    f.p<bool>(kPIDTESplitsMirrorTop).setRegisterValue(r5, true);
    f.p<int16_t>(kPIDTEGlowMode).setRegisterValue(r5, 2);
    f.p<uint16_t>(kPIDTEOutputRecursivePeriod).setRegisterValue(r5, 7);
    f.p<float>(kPIDTECropLeftPos).setRegisterValue(r5, -2.5f);
    f.te->getKeyerPathGroup(9).getPathHold()->setRegisterValue(r5, true);  // path group 17
    f.te->getLight(2).getFloat(0).setRegisterValue(r5, 1.5f);
    teregtest::Document doc;
    teregtest::TargetRegister target(5);
    f.te->writeRegisterXml(doc.element());
    const std::string text = doc.text();
    EXPECT_NE(text.find("<RegIntrp name=\"TEPageAngle\" datatype=\"Float\">0.123457</RegIntrp>"), std::string::npos);
    EXPECT_NE(text.find("<RegParam name=\"TESplitsMirrorTop\" datatype=\"Bool\">true</RegParam>"), std::string::npos);
    EXPECT_NE(text.find("<RegParam name=\"TEGlowMode\" datatype=\"State\">2</RegParam>"), std::string::npos);
    EXPECT_NE(text.find("<DRegIntrp name=\"TECropLeftPos\" datatype=\"ScreenUnit\">-2.5</DRegIntrp>"),
              std::string::npos);
    // Row 16's last member before the sub-features, row 17 after them.
    EXPECT_LT(text.find("MatteColor"), text.find("TEOutputRecursivePeriod"));

    Fixture g;
    g.p<float>(kPIDTEShadowOpacity).setRegisterValue(r5, 0.5f);  // missing: back to the default
    g.te->readRegisterXml(doc.element());
    EXPECT_FLOAT_EQ(g.p<float>(kPIDTEPageAngle).registerValue(r5), 0.123457f);
    EXPECT_TRUE(g.p<bool>(kPIDTESplitsMirrorTop).registerValue(r5));
    EXPECT_EQ(g.p<int16_t>(kPIDTEGlowMode).registerValue(r5), 2);
    EXPECT_EQ(g.p<uint16_t>(kPIDTEOutputRecursivePeriod).registerValue(r5), 7);
    EXPECT_EQ(g.p<float>(kPIDTECropLeftPos).registerValue(r5), -2.5f);
    EXPECT_EQ(g.p<float>(kPIDTEShadowOpacity).registerValue(r5), g.p<float>(kPIDTEShadowOpacity).getFactoryDefault());
    EXPECT_EQ(g.te->getLight(2).getFloat(0).registerValue(r5), 1.5f);
    // Each path group from its own element.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(g.te->getKeyerPathGroup(i).getPathHold()->registerValue(r5), i == 9) << i;

    // Register 1001 carries both forms of a crop position.
    Fixture h;
    h.p<float>(kPIDTECropRightPos).setRegisterValue(gEMemRegWorkingBuffer, 1.5f);
    teregtest::Document ud;
    teregtest::TargetRegister udTarget(kRegWorkingBuffer);
    h.te->writeRegisterXml(ud.element());
    const std::string udText = ud.text();
    const size_t at = udText.find("name=\"TECropRightPos\"");
    ASSERT_NE(at, std::string::npos);
    const std::string value = udText.substr(udText.find('>', at) + 1, udText.find('<', at) - udText.find('>', at) - 1);
    EXPECT_NE(value.find('\t'), std::string::npos) << value;
}

// The state text: rows of current values (178 values, 161 tabs, 17 line
// feeds besides the nested parts), read back whatever the white space; a
// value that does not read stops the read and keeps later members.
TEST(TEKeyerTransformReg, StateText)
{
    Fixture f;
    teregtest::LiveStream live;
    f.p<float>(kPIDTESkewX).set(0.5f);
    f.p<bool>(kPIDTEGlobalAssignOn).set(true);
    f.p<int16_t>(kPIDTEOutputRecursiveStrobeMode).set(1);
    f.p<float>(kPIDTEOutputRecursiveWindSpeed).set(0.25f);
    std::ostringstream base, paths, subs, full;
    f.te->CFrFeatureTETransform::writeText(base);
    for (int i = 0; i < 10; ++i) copySwapSave(paths, CopySwapItem{&f.te->getKeyerPathGroup(i)});
    copySwapSave(subs, CopySwapItem{&f.te->getMatte()});
    for (int k = 0; k < 4; ++k) copySwapSave(subs, CopySwapItem{&f.te->getLight(k)});
    f.te->writeText(full);
    const std::string text = full.str(), head = base.str() + paths.str();
    ASSERT_EQ(text.substr(0, head.size()), head);
    const size_t subsAt = text.find(subs.str(), head.size());
    ASSERT_NE(subsAt, std::string::npos);
    const std::string rows = text.substr(head.size(), subsAt - head.size());
    const std::string last = text.substr(subsAt + subs.str().size());
    const std::string values = rows + last;
    EXPECT_EQ(std::count(values.begin(), values.end(), '\t'), 161);
    EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), 17);
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1);
    EXPECT_EQ(rows.substr(0, 16), "0.5\t0\ttrue\tfalse");

    // Blanks for every separator of the rows.
    std::string blanks = rows, blankLast = last;
    std::replace(blanks.begin(), blanks.end(), '\t', ' ');
    std::replace(blanks.begin(), blanks.end(), '\n', ' ');
    std::replace(blankLast.begin(), blankLast.end(), '\t', ' ');
    Fixture g;
    g.p<float>(kPIDTEKeyBlur).set(0.5f);
    std::istringstream in(head + blanks + subs.str() + blankLast);
    EXPECT_TRUE(g.te->readText(in));
    EXPECT_EQ(g.p<float>(kPIDTESkewX).get(), 0.5f);
    EXPECT_TRUE(g.p<bool>(kPIDTEGlobalAssignOn).get());
    EXPECT_EQ(g.p<int16_t>(kPIDTEOutputRecursiveStrobeMode).get(), 1);
    EXPECT_EQ(g.p<float>(kPIDTEOutputRecursiveWindSpeed).get(), 0.25f);
    EXPECT_EQ(g.p<float>(kPIDTEKeyBlur).get(), 0.5f);

    // A Bool written as a digit.
    std::string digit = rows;
    digit.replace(digit.find("true"), 4, "1");
    Fixture h;
    h.p<float>(kPIDTECropLeftPos).set(2.0f);
    h.p<float>(kPIDTEOutputRecursiveWindSpeed).set(0.75f);
    std::istringstream bad(head + digit + subs.str() + last);
    EXPECT_FALSE(h.te->readText(bad));
    EXPECT_EQ(h.p<float>(kPIDTESkewX).get(), 0.5f);
    EXPECT_EQ(h.p<float>(kPIDTECropLeftPos).get(), 2.0f);
    EXPECT_EQ(h.p<float>(kPIDTEOutputRecursiveWindSpeed).get(), 0.75f);
}

}  // namespace
