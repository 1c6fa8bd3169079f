// The keyer transform's structure: its parameter table against the built
// object and the registry, the identifiers it derives, ranges, wraps and
// detents, the aspect-ratio change of its eight duals, and the memory
// statistics of one construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamLeaves.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using Row = CTEKeyerParamRow;
// M/E 2, keyer 1.
const CDeviceID kKeyerDID(0x08000012u);

// The registry is taken by reference and the built object takes its entries out again when it is
// destroyed, so a test declares the registry before the transform and lets it live longer. The
// keyer identifier can be replaced because the part identifiers and the registry keys derive from
// it; the transform's own identifier stays fixed.
std::unique_ptr<CFrFeatureTEKeyerTransform> build(ObjMap& registry, const CDeviceID& keyer = kKeyerDID)
{
    return std::make_unique<CFrFeatureTEKeyerTransform>(CDeviceID(0x90000012u), keyer, CFrameID(CFrameID(), 11),
                                                        nullptr, registry, nullptr, nullptr, nullptr, nullptr);
}

// Compares one built parameter with its table row. T has to be the value type the parameter was
// built with, since the cast yields null for another one. The row keeps its numbers as floats, so
// the typed values are converted before comparing. A failed ASSERT leaves this helper only, not
// the test that called it.
template <class T>
void checkRange(CParam* param, const Row& row, float value)
{
    auto* typed = dynamic_cast<CParamBaseTemplate<T>*>(param);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(float(typed->get()), value);
    EXPECT_EQ(typed->isWrap(), row.mWrap);
    // Limits of a bool are not compared. A dual has two pairs of limits, and a fresh object has
    // the 16:9 pair selected, so that is the pair read here.
    if (row.mType != kParamTypeBool) {
        EXPECT_EQ(float(typed->getMin()), row.mKind == Row::kDual ? row.mMin169 : row.mMin);
        EXPECT_EQ(float(typed->getMax()), row.mKind == Row::kDual ? row.mMax169 : row.mMax);
    }
}

TEST(TEKeyerTransform, ParameterTableAgainstTheObjectAndTheRegistry)
{
    ObjMap registry;
    // Later counts are taken as differences from this one, so they hold whatever the registry
    // contains at the start.
    const size_t before = registry.objectCount();
    auto te = build(registry);
    const Row* rows = CFrFeatureTEKeyerTransform::paramRows();
    size_t params = 0, features = 0, none = 0;
    // Indexed by the row's path index, whose highest value is 17, hence 18 slots. Slot 0 collects
    // the float parameters that belong to no path group.
    size_t perPath[18] = {};
    for (size_t i = 0; i < CFrFeatureTEKeyerTransform::kNumParams; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " PID " + std::to_string(row.mPID));
        CParam* param = te->getParam(i);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getPID(), row.mPID);
        EXPECT_EQ(param->getDataType(), uint32_t(row.mType));
        // Duals stand at their 16:9 defaults after construction.
        const float value = row.mKind == Row::kDual ? row.mDefault169 : row.mDefault;
        // State and Int16 share int16_t storage. The default branch takes the remaining types,
        // which are held as float; only these are counted per path, because only interpolated
        // values are members of a path group.
        switch (row.mType) {
        case kParamTypeBool:
            checkRange<bool>(param, row, value);
            break;
        case kParamTypeState:
        case kParamTypeInt16:
            checkRange<int16_t>(param, row, value);
            break;
        case kParamTypeUInt16:
            checkRange<uint16_t>(param, row, value);
            break;
        default:
            checkRange<float>(param, row, value);
            EXPECT_EQ(dynamic_cast<CParamBaseTemplate<float>*>(param)->getDetentStep(), row.mDetent);
            ++perPath[row.mPathIndex];
        }
        // The lookup uses the keyer's identifier, not the transform's own 0x90000012. Depending on
        // the row it yields the parameter itself, the transform as a whole, or nothing.
        CAppObj* entry = registry.find(row.mPID, kKeyerDID.getIDValue(), 0);
        switch (row.mEntry) {
        case Row::kParamEntry:
            EXPECT_EQ(entry, param);
            ++params;
            break;
        case Row::kFeatureEntry:
            EXPECT_EQ(entry, te.get());
            ++features;
            break;
        case Row::kNoEntry:
            EXPECT_EQ(entry, nullptr);
            ++none;
        }
    }
    // The three counts add up to 192 rows. The 188 and the 2 that are entered give the 190 own
    // entries used in the registry total below.
    EXPECT_EQ(params, 188u);
    EXPECT_EQ(features, 2u);
    EXPECT_EQ(none, 2u);
    // Each family's interpolated parameters (duals included) are its path
    // group's members; the two without a group join none.
    const int indexes[] = {3, 4, 5, 6, 7, 8, 9, 15, 16, 17};
    // The loop counts slots while the table holds path indexes, and the two part ways after slot
    // 6: slot 7 is path index 15 and slot 9 is path index 17.
    for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumKeyerPathGroups; ++i) {
        SCOPED_TRACE(indexes[i]);
        EXPECT_EQ(te->getKeyerPathGroup(i).getParams().size(), perPath[indexes[i]]);
    }
    EXPECT_EQ(perPath[0], 2u);
    // 190 own entries; the base's 34, its twelve path groups' five (two
    // settings, the curve's three) and its sublevel's flag; ten path groups'
    // five each, the matte colour (4 and its group's 5), four lights (13 and
    // 5, two colours of 4 and 5 each).
    EXPECT_EQ(registry.objectCount() - before,
              190u + (34u + 12u * 5u + 1u) + 10u * 5u + 9u + 4u * (18u + 18u));
    // Destruction has to take out the entries of the nested parts too, or the registry would keep
    // pointers to dead objects.
    te.reset();
    EXPECT_EQ(registry.objectCount(), before);
}

TEST(TEKeyerTransform, ConstructionState)
{
    // The capture starts before the build, so that the last check of this test sees whatever the
    // constructor prints.
    testsupport::StdoutCapture out;
    ObjMap registry;
    auto te = build(registry);
    EXPECT_STREQ(te->getName(), "CFrFeatureTEKeyerTransform");
    EXPECT_EQ(te->getWarpRecord()->mAspectWord, 1);
    const float limits[8] = {3, -3, -4, 4, 9, -9, -16, 16};
    EXPECT_TRUE(std::equal(std::begin(limits), std::end(limits), std::begin(te->getWarpRecord()->mScreenLimits)));
    // Start state of the recursion bookkeeping. The flag stays at 255 until an interpolation
    // behind the keyer's guard sets it to 0, which tells "no segment seen yet" apart from a real
    // start at register 0.
    EXPECT_EQ(te->getLastStartKeyframe().mRegister, 0);
    EXPECT_EQ(te->getLastStartKeyframeFlag(), 255);
    EXPECT_EQ(te->getOneShotFlags(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // A selected range of true means 16:9, in step with the aspect word of 1 above. The
    // working-buffer table is a separate switch and has to agree with it.
    for (int d = 0; d < CFrFeatureTEKeyerTransform::kNumDuals; ++d) {
        EXPECT_TRUE(te->getDual(d)->selectedRange());
        EXPECT_TRUE(te->getDual(d)->workingBufferTable());
    }
    // The path-group table: the base's groups 2 to 12, the keyer's 3 to 16,
    // the lights', the keyer's 17.
    EXPECT_EQ(te->getPathTable(0), &te->getPathGroup(2));
    EXPECT_EQ(te->getPathTable(10), &te->getPathGroup(12));
    EXPECT_EQ(te->getPathTable(11), &te->getKeyerPathGroup(0));
    EXPECT_EQ(te->getPathTable(19), &te->getKeyerPathGroup(8));
    EXPECT_EQ(te->getPathTable(20), &te->getLight(0).getPathGroup());
    EXPECT_EQ(te->getPathTable(23), &te->getLight(3).getPathGroup());
    EXPECT_EQ(te->getPathTable(24), &te->getKeyerPathGroup(9));
    EXPECT_EQ(te->getChild(0), nullptr);
    EXPECT_EQ(te->getChild(1), &te->getMatte());
    EXPECT_EQ(te->getChild(5), &te->getLight(3));
    EXPECT_EQ(te->getChild(6), te->getSublevel());
    // Nothing was reported while building.
    EXPECT_EQ(out.text(), "");
}

TEST(TEKeyerTransform, DerivedIdentifiers)
{
    ObjMap registry;
    auto te = build(registry);
    // A part's identifier swaps the top byte of the keyer's and keeps the low byte, so 0x08000012
    // gives 0x7B000012 for the matte. The lights add their number in the second-lowest byte: light
    // 3 is 0x79000312.
    EXPECT_EQ(te->getMatte().getDID().getIDValue(), 0x7B000012u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(te->getLight(k).getDID().getIDValue(), 0x79000012u + 0x100u * k);
    // The second-lowest byte carries the path index, not the slot: slot 7 has index 15, or 0x0F,
    // and so 0x4D000F12.
    const uint32_t paths[] = {0x4D000312u, 0x4D000412u, 0x4D000512u, 0x4D000612u, 0x4D000712u,
                              0x4D000812u, 0x4D000912u, 0x4D000F12u, 0x4D001012u, 0x4D001112u};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(te->getKeyerPathGroup(i).getDID().getIDValue(), paths[i]);
    EXPECT_EQ(te->getKeyerIndex(), 1);

    // A matte of 0 stands for a keyer identifier from which no part identifier can be derived.
    struct IdCase {
        uint32_t keyer;
        uint32_t matte;
        int index;
    };
    const IdCase cases[] = {
        {0x08000012u, 0x7B000012u, 1},
        {0x08000070u, 0x7B000070u, 6},
        {0x09000012u, 0u, 1},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.keyer);
        EXPECT_EQ(CFrFeatureTEKeyerTransform::partID(CDeviceID(c.keyer), kDIDTEMatte, 0).getIDValue(), c.matte);
        // A registry for each case keeps the entries of the differently identified transforms
        // apart. It is declared before the object that registers in it, so it is destroyed after
        // it.
        ObjMap other;
        auto built = build(other, CDeviceID(c.keyer));
        EXPECT_EQ(built->getKeyerIndex(), c.index);
        EXPECT_EQ(built->getMatte().getDID().getIDValue(), c.matte);
        // The failed derivation is not limited to the matte: the path groups get 0 as well, while
        // the keyer index is still worked out.
        if (c.matte == 0) {
            EXPECT_EQ(built->getKeyerPathGroup(9).getDID().getIDValue(), 0u);
        }
    }
}

// Precondition: the transform has a parameter with this PID and T is its value type, because the
// result of the cast is dereferenced unchecked. The reference lasts only as long as the transform.
template <class T>
CParamBaseTemplate<T>& typed(CFrFeatureTEKeyerTransform& te, uint16_t pid)
{
    return *dynamic_cast<CParamBaseTemplate<T>*>(te.findParam(pid));
}

TEST(TEKeyerTransform, RangesWrapsAndDetents)
{
    ObjMap registry;
    auto te = build(registry);
    // The 16-bit wrap: past the maximum from inside the range comes round
    // to the minimum; from the minimum itself it stops at the maximum.
    struct ShortCase {
        uint16_t pid;
        int16_t from, set, expect;
    };
    for (const ShortCase& c : {ShortCase{kPIDTEWarpMode, 3, 8, 0}, ShortCase{kPIDTEWarpMode, 0, 8, 7},
                               ShortCase{kPIDTEShadowCropState, 2, 3, 1}, ShortCase{kPIDTEShadowCropState, 1, 3, 2},
                               ShortCase{kPIDTEStrobeCycleTime, 5, 16001, 0},
                               ShortCase{kPIDTEStrobeCycleTime, 0, 16001, 16000}}) {
        CParamBaseTemplate<int16_t>& param = typed<int16_t>(*te, c.pid);
        // The starting value is set first because the outcome depends on it. Warp mode ends at 7:
        // setting 8 gives 0 when coming from 3, but 7 when coming from 0. The crop state starts at
        // 1, so 3 gives 1 from 2, and 2 from 1.
        param.set(c.from);
        param.set(c.set);
        EXPECT_EQ(param.get(), c.expect) << c.pid << " from " << c.from;
    }
    auto& period = typed<uint16_t>(*te, kPIDTEOutputRecursivePeriod);
    period.set(601);
    EXPECT_EQ(period.get(), 600);
    period.set(0);
    EXPECT_EQ(period.get(), 1);
    struct FloatCase {
        uint16_t pid;
        float set, expect;
    };
    // The hue speed wraps by a full turn, 190 - 360 = -170; the others stop at the nearer limit.
    // Crop left accepts -20 and stops at -32 because the 16:9 range is selected.
    for (const FloatCase& c : {FloatCase{kPIDTEOutputRecursiveMatteHueSpeed, 190, -170},
                               FloatCase{kPIDTEShadowCropLeftSoftness, -0.01f, -0.005f},
                               FloatCase{kPIDTEModHorCycleCount, 0, 1}, FloatCase{kPIDTEModHorCycleCount, 200, 128},
                               FloatCase{kPIDTERippleModFreq, 20, 14.76f}, FloatCase{kPIDTECropLeftPos, -20, -20},
                               FloatCase{kPIDTECropLeftPos, -40, -32}}) {
        typed<float>(*te, c.pid).set(c.set);
        EXPECT_FLOAT_EQ(typed<float>(*te, c.pid).get(), c.expect) << c.pid;
    }
    // Type 0 switches the range without touching the stored value, so the new limit shows only at
    // the next set: -20, accepted in 16:9, now stops at -32 / 4 = -8.
    te->changeAspectRatio(0, 0);
    typed<float>(*te, kPIDTECropLeftPos).set(-20);
    EXPECT_EQ(typed<float>(*te, kPIDTECropLeftPos).get(), -8.0f);

    // The value is set first because setDetent works on the one held. Skew goes from 0.3 to 0.25;
    // opacity goes from 0.2 up to 0.5, although 0 is closer.
    auto& skew = typed<float>(*te, kPIDTESkewX);
    skew.set(0.3f);
    skew.setDetent(nullptr);
    EXPECT_EQ(skew.get(), 0.25f);
    auto& opacity = typed<float>(*te, kPIDTEShadowOpacity);
    opacity.set(0.2f);
    opacity.setDetent(nullptr);
    EXPECT_EQ(opacity.get(), 0.5f);
}

TEST(TEKeyerTransform, AspectRatioChangeOfTheDuals)
{
    ObjMap registry;
    auto te = build(registry);
    // The duals come in two blocks of four. Within a block the first two scale by 4 between the
    // aspects (4 and 16) and the last two by 3 (3 and 9). The start values are in 4:3 terms.
    const float defaults43[8] = {-4, 4, 3, -3, -4, 4, 3, -3};
    const float defaults169[8] = {-16, 16, 9, -9, -16, 16, 9, -9};
    const float start[8] = {-2, 2, 1.5f, -1.5f, -1, 1, 0.75f, -0.75f};
    for (int format : {0, 1}) {
        for (int type : {0, 1, 2, 5}) {
            SCOPED_TRACE("format " + std::to_string(format) + " type " + std::to_string(type));
            // From the other aspect with known values.
            te->changeAspectRatio(1 - format, 0);
            for (int d = 0; d < 8; ++d) te->getDual(d)->set(start[d] * (format == 0 ? 4.0f : 1.0f));
            // Started after the preparing call, so only output of the change under test is
            // examined.
            testsupport::StdoutCapture out;
            te->changeAspectRatio(format, type);
            const std::string text = out.text();
            EXPECT_EQ(te->getWarpRecord()->mAspectWord, format);
            // The base's change ran: its perspective took the same aspect.
            EXPECT_EQ(te->getPerspective().selectedRange(), format == 1);
            for (int d = 0; d < 8; ++d) {
                SCOPED_TRACE(d);
                CDRegIntrpParamTemplateB<float>& dual = *te->getDual(d);
                EXPECT_EQ(dual.selectedRange(), format == 1);
                EXPECT_EQ(dual.workingBufferTable(), format == 1);
                const float was = start[d] * (format == 0 ? 4.0f : 1.0f);
                // To 16:9, dual 0 goes from -2 to -8 and dual 2 from 1.5 to 4.5. To 4:3, dual 0
                // goes from -8 to -2 and dual 2 from 6 to 2.
                const float factor = d % 4 < 2 ? (format == 1 ? 4.0f : 0.25f) : (format == 1 ? 3.0f : 1.0f / 3.0f);
                float expect = was;
                if (type == 1) expect = was * factor;
                if (type == 2) expect = format == 1 ? defaults169[d] : defaults43[d];
                if (type == 0 || type == 5) {
                    // The value stays (limited by the new range only when set).
                    EXPECT_EQ(dual.get(), was);
                } else {
                    EXPECT_FLOAT_EQ(dual.get(), expect);
                }
            }
            // An illegal type is reported once by this class and once by its base, yet the aspect
            // word and the ranges have switched all the same; only the values are left alone.
            const bool illegal = type == 5;
            EXPECT_EQ(text.find("CFrFeatureTEKeyerTransform::changeAspectRatio(): illegal aspect ratio change type "
                                "'5'!") != std::string::npos,
                      illegal);
            EXPECT_EQ(text.find("CFrFeatureTETransform::changeAspectRatio(): illegal") != std::string::npos, illegal);
        }
    }
    // (1, 1) turns a crop left of -2 into -8 and (0, 1) back.
    te->changeAspectRatio(0, 0);
    te->getDual(0)->set(-2.0f);
    te->changeAspectRatio(1, 1);
    EXPECT_EQ(te->getDual(0)->get(), -8.0f);
    te->changeAspectRatio(0, 1);
    EXPECT_EQ(te->getDual(0)->get(), -2.0f);
}

TEST(TEKeyerTransform, MemoryStatisticsOfOneConstruction)
{
    struct Counted {
        CMemoryCheck::eCounter counter;
        uint32_t objects;
    };
    const Row* rows = CFrFeatureTEKeyerTransform::paramRows();
    // Expected numbers come from the parameter table, so a row added there moves the expectation
    // with it.
    auto rowsOf = [&](uint8_t type, Row::eKind kind) {
        return uint32_t(std::count_if(rows, rows + CFrFeatureTEKeyerTransform::kNumParams,
                                      [&](const Row& r) { return r.mType == type && r.mKind == kind; }));
    };
    // The screen-unit, revolution, UInt16 and bool leaves are the keyer
    // transform's alone, beside the path groups' holds (bool) and curves
    // (five ranged floats each); the duals are not counted.
    const uint32_t beforeRanged = CMemoryCheck::get(CMemoryCheck::kFloatRanged).mObjects;
    const uint32_t beforeBool = CMemoryCheck::get(CMemoryCheck::kBool96).mObjects;
    const Counted counted[] = {
        {CMemoryCheck::kFloat124B, rowsOf(kParamTypeScreenUnit, Row::kInterp)},
        {CMemoryCheck::kFloat124C, 1},
        {CMemoryCheck::kUShortStep, 1},
    };
    uint32_t before[3];
    for (int i = 0; i < 3; ++i) before[i] = CMemoryCheck::get(counted[i].counter).mObjects;
    ObjMap registry;
    auto te = build(registry);
    // Five ranged floats make one curve, and each path group with a curve also has one hold. A
    // fifth of this count is thus the number of extra bools expected below; the two assertions
    // keep that division meaningful.
    const uint32_t ranged = CMemoryCheck::get(CMemoryCheck::kFloatRanged).mObjects - beforeRanged;
    ASSERT_GT(ranged, 0u);
    ASSERT_EQ(ranged % 5, 0u);
    EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::kBool96).mObjects - beforeBool,
              rowsOf(kParamTypeBool, Row::kStep) + ranged / 5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(CMemoryCheck::name(counted[i].counter));
        EXPECT_EQ(CMemoryCheck::get(counted[i].counter).mObjects - before[i], counted[i].objects);
    }
    // These eight rows share the screen-unit type with the interpolated ones and are kept out of
    // the count above by their kind alone.
    EXPECT_EQ(rowsOf(kParamTypeScreenUnit, Row::kDual), 8u);
}

// In the running M/E each keyer builds its transform: a panel set under the
// keyer's identifier reaches its parameters through the M/E's registry, and
// the unentered ones are not found.
TEST(TEKeyerTransform, KeyersOfTheMEHaveThem)
{
    testsupport::StdoutCapture out;
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    CFrFeatureKeyer& keyer = *me->getKeyer(2);
    CFrFeatureTEKeyerTransform& te = keyer.getTEChannel();
    const uint32_t did = keyer.getDID().getIDValue();
    // Addressed to the keyer's identifier, as the transform's parameters are entered under that
    // one.
    CPISetData set(kPIDTEVideoBlur, did, kSetCmdAbs, true);
    set.setFloat(0.25f);
    me->getObjMap().processSetMessage(&set);
    EXPECT_EQ(typed<float>(te, kPIDTEVideoBlur).get(), 0.25f);
    // Key blur has no registry entry, though findParam on the transform reaches it. Glow softness
    // is entered as the transform itself, so the lookup returns the feature and not a parameter.
    EXPECT_EQ(me->getObjMap().find(kPIDTEKeyBlur, did, 0), nullptr);
    EXPECT_EQ(me->getObjMap().find(kPIDTEGlowSoftness, did, 0), &te);
    // The 16:9 default of the crop top, so the transform built inside the M/E starts in the same
    // aspect as one built alone.
    EXPECT_EQ(typed<float>(te, kPIDTECropTopPos).get(), 9.0f);
}

}  // namespace
