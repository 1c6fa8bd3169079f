// An engine's per-field calculation: hand-computed matrices, a plain
// general-product model over random inputs, degenerate and hostile values
// from panel bytes, the write-back to the state records and the on-screen
// tally.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/TEManager.h"
#include "nv/PISetData.h"
#include "nv/TEImageCalc.h"
#include "tests/features/transform/TEBusyFrame.h"
#include "tests/features/transform/TECalcReference.h"
#include "tests/features/transform/TETestSupport.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestSupport.h"


namespace {

using testsupport::StdoutCapture;

// Drives CTECalc through connect codes whose slots point at local records, runs fields, and reads
// back the engine's matrices, its channel record and the state records. Rig wires the records by
// hand, while FeatureRig lets the transform feature fill the values and then judge visibility from
// what the engine wrote. Expected results come from hand-worked elements and from
// tereference::compose, which keeps no state, so anything the engine wrongly carries from one
// field to the next shows as a difference. Record changes take effect at the next run.
constexpr float kMax = std::numeric_limits<float>::max();
const double kP = 0.06f;  // the 4:3 default perspective as the values hold it
// A quarter turn's quaternion holds the sine and cosine of half its angle, hence 45 degrees. Both
// are rounded to float, as the values store them.
const float kSin45 = float(std::sin(3.14159265358979323846 / 4));
const float kCos45 = float(std::cos(3.14159265358979323846 / 4));

// Replaces the whole record first, so nothing set earlier lingers. The raised change flag makes
// the engine take the quaternion at its next run; without it the engine would go on with the
// rotation it already has.
void setNeutral(CTETransformValues& v)
{
    v = CTETransformValues();
    v.mPerspective = CVector3(0.0f, 0.0f, 0.06f);
    v.mAspect = CVector3(1.0f, 1.0f, 1.0f);
    v.mPost = CVector3(0.0f, 0.0f, 1.0f);
    v.mRotation = CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    v.mRotationChanged = 1;
}

bool finite(const CMatrix4& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m.get(i, j))) return false;
    return true;
}

bool finite(const CMatrix3& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m.get(i, j))) return false;
    return true;
}

// Each element within tolerance times the largest of its row (rows carry
// very different scales: the perspective row against the translations).
::testing::AssertionResult near(const CMatrix4& a, const CMatrix4& b, double tolerance, bool relative)
{
    for (int i = 0; i < 4; ++i) {
        double rowMax = 0.0;
        for (int j = 0; j < 4; ++j) rowMax = std::max(rowMax, std::max(std::fabs(a.get(i, j)), std::fabs(b.get(i, j))));
        // An absolute tolerance of 0 asks for equal elements. The comparison below is written as a
        // negated "within limit" so that a NaN, which compares false with everything, is reported
        // as a failure and does not slip through.
        const double limit = relative ? tolerance * rowMax : tolerance;
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.get(i, j) - b.get(i, j)) <= limit))
                return ::testing::AssertionFailure()
                       << "element (" << i << ", " << j << "): " << a.get(i, j) << " against " << b.get(i, j);
    }
    return ::testing::AssertionSuccess();
}

// The upper-left 3x3 of m, each element rounded to single precision.
CMatrix3 rounded(const CMatrix4& m)
{
    // The products are formed in double and rounded once at the end. The exact comparisons with
    // the state records depend on that order, as rounding each factor first could change the last
    // bit.
    CMatrix3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.set(i, j, float(m.get(i, j)));
    return out;
}

::testing::AssertionResult same(const CMatrix3& a, const CMatrix3& b)
{
    // Exact on purpose: the state records must hold the very floats computed here. A NaN differs
    // even from itself, so it fails too, while 0 and -0 count as equal.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.get(i, j) != b.get(i, j))
                return ::testing::AssertionFailure()
                       << "element (" << i << ", " << j << "): " << a.get(i, j) << " against " << b.get(i, j);
    return ::testing::AssertionSuccess();
}

// One keyer with its engine and the two partitions of its M/E.
struct Rig {
    // The connect code points into this same object, so a Rig has to stay where it was built: a
    // copy's code would still lead to the original's records. Slots 1 and 2 carry partition 0 with
    // its state, slots 3 and 4 partition 1, and slots 5 to 7 the keyer's values, warp and state.
    Rig()
    {
        setNeutral(values);
        for (CTETransformValues& p : partition) setNeutral(p);
        code.mSlot1 = &partition[0];
        code.mSlot2 = &partitionState[0];
        code.mSlot3 = &partition[1];
        code.mSlot4 = &partitionState[1];
        code.mSlot5 = &values;
        code.mSlot6 = &warp;
        code.mSlot7 = &state;
        engine.AssignTEtoController(&code);
    }
    // Hands back a reference to the engine's matrix, not a snapshot, so a caller who needs the old
    // elements after another run must copy them.
    const CMatrix4& run()
    {
        engine.calculate(0);
        return engine.getVideoMatrix();
    }
    CTETransformValues values;
    CTETransformState state;
    CWarpRecord warp;
    CTETransformValues partition[2];
    CTETransformState partitionState[2];
    CTEConnectCode code;
    CTECalc engine;
};

// The neutral result: the identity with z flattened by the perspective.
CMatrix4 neutralResult(double p)
{
    // Starts from the identity. Row 3 then gives w = 1 - p·z, so a point at z = -3 with p = 0.06
    // has w = 1.18 and shrinks on the screen. Row 2 is all zero because depth is dropped.
    CMatrix4 m;
    m.set(2, 2, 0.0);
    m.set(3, 2, -p);
    return m;
}

struct Element {
    int i, j;
    double value;
};

// expected lists just the elements that differ from neutralResult, so an empty list claims the
// neutral matrix. setup edits a fresh Rig before its first run.
struct HandCase {
    const char* name;
    std::function<void(Rig&)> setup;
    std::vector<Element> expected;  // over the neutral result
    bool backFacing;
};

TEST(TECalcMatrices, HandComputedResultsAndTheirRecords)
{
    // Worked from the rounded sine and cosine, not from the ideal 0 and -1: r00 comes out near
    // 3e-8, far more than the 1e-12 tolerance would forgive.
    const double r01 = -2.0 * double(kSin45) * kCos45;
    const double r00 = 1.0 - 2.0 * double(kSin45) * kSin45;
    const HandCase cases[] = {
        {"neutral", [](Rig&) {}, {}, false},
        {"size half", [](Rig& r) { r.values.mSize = CVector3(0.5f, 0.5f, 0.5f); },
         {{0, 0, 0.5}, {1, 1, 0.5}, {3, 2, -kP / 2}}, false},
        {"size half flat", [](Rig& r) { r.values.mSize = CVector3(0.5f, 0.5f, 1.0f); }, {{0, 0, 0.5}, {1, 1, 0.5}},
         false},
        {"locate", [](Rig& r) { r.values.mLocate = CVector3(1.0f, 2.0f, -3.0f); },
         {{0, 3, 1.0}, {1, 3, 2.0}, {3, 3, 1.0 + 3.0 * kP}}, false},
        {"quarter turn",
         [](Rig& r) { r.values.mRotation = CVector4(0.0f, 0.0f, kSin45, kCos45); },
         {{0, 0, r00}, {0, 1, r01}, {1, 0, -r01}, {1, 1, r00}}, false},
        {"spin target half", [](Rig& r) { r.values.mSpinTarget = CVector3(0.5f, 0.0f, 0.0f); },
         {{0, 0, -1.0}, {3, 2, kP}}, true},
        {"spin target half, back reversed",
         [](Rig& r) {
             // The half turn makes element (0, 0) -1 and the back reversal negates column 0 again,
             // giving +1. Element (3, 2) lies in column 2 and keeps the sign the turn gave it,
             // +kP.
             r.values.mSpinTarget = CVector3(0.5f, 0.0f, 0.0f);
             r.warp.mBackHorizRev = 1;
             r.warp.mFrontVertRev = 1;  // not the side that shows
         },
         {{0, 0, 1.0}, {3, 2, kP}}, true},
        {"front reversed", [](Rig& r) { r.warp.mFrontHorizRev = r.warp.mFrontVertRev = 1; },
         {{0, 0, -1.0}, {1, 1, -1.0}}, false},
        {"aspect and post", [](Rig& r) {
             // x scales by 2 · 1.5 · 2 = 6 and y by 0.5 · 1.5 · 2 = 1.5. The post locate
             // multiplies row 3 into rows 0 and 1, so the -kP in column 2 turns up there as 0.25 ·
             // -kP and -0.5 · -kP.
             r.values.mAspect = CVector3(2.0f, 0.5f, 1.5f);
             r.values.mPost = CVector3(0.25f, -0.5f, 2.0f);
         },
         // The post locate acts after the perspective: it picks up its z row.
         {{0, 0, 6.0}, {1, 1, 1.5}, {0, 3, 0.25}, {1, 3, -0.5}, {0, 2, -0.25 * kP}, {1, 2, 0.5 * kP}}, false},
        {"skew", [](Rig& r) { r.warp.mSkew = CVector3(0.25f, -0.5f, 0.0f); }, {{0, 1, 0.25}, {1, 0, -0.5}}, false},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case: a rotation or an inverse kept from the case before could
        // otherwise hide a value that was not computed.
        Rig rig;
        c.setup(rig);
        const CMatrix4& video = rig.run();
        CMatrix4 expected = neutralResult(kP);
        for (const Element& e : c.expected) expected.set(e.i, e.j, e.value);
        EXPECT_TRUE(near(video, expected, 1e-12, false));
        // Without the shadow its matrix is the picture's.
        EXPECT_TRUE(near(rig.engine.getShadowMatrix(), video, 0.0, false));
        const CTEChannelRecord& record = rig.engine.getChannelRecord();
        EXPECT_TRUE(near(record.mVideoMatrix, video, 0.0, false));
        EXPECT_TRUE(near(record.mShadowMatrix, video, 0.0, false));
        // Exact, since without a global partition the keyer's perspective is not multiplied by
        // anything.
        EXPECT_EQ(record.mPerspective, kP);
        EXPECT_EQ(rig.engine.isFrontFacing(), !c.backFacing);
        EXPECT_EQ(rig.state.mBackFacing, c.backFacing ? 1 : 0);
        EXPECT_EQ(rig.state.mOnScreen, 1);
        // The state records: R = spin target · rotation · spin source, R ·
        // scale and its inverse, in single precision.
        CMatrix4 turn = tereference::spin(rig.values.mSpinTarget)
                            .product(tereference::rotation(rig.values.mRotation))
                            .product(tereference::spin(rig.values.mSpinSource));
        EXPECT_TRUE(same(rig.state.mAxisMatrix, rounded(turn)));
        const CVector3& a = rig.values.mAspect;
        const double post = rig.values.mPost.z;
        // Neither the skew nor the reversals enter here, though the cases that set them pass
        // through these same checks: the state records describe turn and scale alone.
        const CMatrix4 linear = turn.product(tereference::diagonal(double(a.x) * rig.values.mSize.x * a.z * post,
                                                                   double(a.y) * rig.values.mSize.y * a.z * post,
                                                                   rig.values.mSize.z));
        EXPECT_TRUE(same(rig.state.mSourceToTarget, rounded(linear)));
        // The inverse is taken from the matrix already rounded to float, in the order the record's
        // exact match requires. Inverting in double and rounding afterwards could differ in the
        // last bit.
        CMatrix3 inverse;
        inverse.inverse(rounded(linear));
        EXPECT_TRUE(same(rig.state.mTargetToSource, inverse));
        EXPECT_FALSE(rig.state.mTargetToSource.isSingular());
        EXPECT_TRUE(same(rig.state.mRotationDisplay, rounded(tereference::rotation(rig.values.mRotation))));
        // The partitions' records only with the global transform.
        EXPECT_EQ(rig.partitionState[0].mAngleUpdateRequest, 0);
        EXPECT_EQ(rig.partitionState[1].mAngleUpdateRequest, 0);
    }
}

TEST(TECalcMatrices, RotationWrittenBackOncePerChange)
{
    Rig rig;
    rig.values.mRotation = CVector4(0.0f, 0.0f, kSin45, kCos45);
    rig.run();
    // The engine clears the flag once it has taken the quaternion, and raises mAngleUpdateRequest
    // to announce the matrix it wrote back.
    EXPECT_EQ(rig.values.mRotationChanged, 0);
    EXPECT_EQ(rig.state.mAngleUpdateRequest, 1);
    EXPECT_EQ(rig.state.mRotationDisplay.get(0, 1), float(-2.0 * double(kSin45) * kCos45));
    EXPECT_FALSE(rig.engine.getRotationMatrix().isRebuilt());

    // The feature takes it; while the quaternion stays nothing is written
    // again, even if the quaternion moved without the flag.
    rig.state.mAngleUpdateRequest = 0;
    rig.state.mRotationDisplay = CMatrix3();
    rig.values.mRotation = CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // The display matrix was reset to the identity, so a stray write of the quarter turn would
    // show as -1 in element (0, 1). The video matrix still holds that -1, which proves the engine
    // runs on the rotation it kept and not on the new quaternion.
    for (int i = 0; i < 3; ++i) rig.run();
    EXPECT_EQ(rig.state.mAngleUpdateRequest, 0);
    EXPECT_EQ(rig.state.mRotationDisplay.get(0, 1), 0.0f);
    EXPECT_NEAR(rig.engine.getVideoMatrix().get(0, 1), -1.0, 1e-7);

    // Without a state record the rebuilt rotation waits for the next
    // write-back that runs.
    rig.values.mRotationChanged = 1;
    rig.engine.detach();
    // Copies the code and drops slot 7 alone, so the engine has values to compute from but nowhere
    // to write the result.
    CTEConnectCode noState = rig.code;
    noState.mSlot7 = nullptr;
    rig.engine.AssignTEtoController(&noState);
    rig.run();
    EXPECT_TRUE(rig.engine.getRotationMatrix().isRebuilt());
    rig.engine.AssignTEtoController(&rig.code);
    // With the flag down, a write-back in the next run can come only from the rebuild still
    // pending. The 5 planted in element (0, 0) is the proof that it happened: element (0, 1) was 0
    // already and would look right either way.
    rig.values.mRotationChanged = 0;
    rig.state.mRotationDisplay.set(0, 0, 5.0f);
    rig.run();
    EXPECT_EQ(rig.state.mAngleUpdateRequest, 1);
    EXPECT_EQ(rig.state.mRotationDisplay.get(0, 1), 0.0f);
    EXPECT_EQ(rig.state.mRotationDisplay.get(0, 0), 1.0f);
}

TEST(TECalcMatrices, ShadowMovesOnTheScreenAfterThePerspective)
{
    Rig rig;
    rig.values.mSize = CVector3(0.5f, 0.5f, 0.5f);
    rig.values.mLocate = CVector3(1.0f, 0.5f, -2.0f);
    rig.values.mSpinTarget = CVector3(0.1f, 0.05f, 0.0f);
    rig.values.mPost = CVector3(0.5f, 0.0f, 1.0f);
    rig.warp.mShadowOn = 1;
    rig.warp.mShadow = CVector3(0.2f, -0.1f, 1.0f);
    const CMatrix4& video = rig.run();
    // With a shadow scale of 1 the two matrices differ by a screen shift alone, so a translation
    // from the left is the whole expected difference. Inside the perspective the same offset would
    // shrink with depth.
    const CMatrix4 expected = tereference::translation(0.2f, -0.1f, 0.0).product(video);
    EXPECT_TRUE(near(rig.engine.getShadowMatrix(), expected, 1e-12, false));
    EXPECT_TRUE(near(rig.engine.getChannelRecord().mShadowMatrix, rig.engine.getShadowMatrix(), 0.0, false));

    // A shadow scale scales the picture's own axes, under the transform.
    rig.warp.mShadow = CVector3(0.0f, 0.0f, 0.5f);
    rig.run();
    // The offset is now 0, so the centres coincide, while column 0, the picture's x axis, is
    // halved. The picture's own values did not change between the two runs.
    EXPECT_NEAR(rig.engine.getShadowMatrix().get(0, 3), video.get(0, 3), 1e-12);
    EXPECT_NEAR(rig.engine.getShadowMatrix().get(0, 0), video.get(0, 0) / 2, 1e-12);
}

// A level flag of 1 selects partition 0 and a flag of 0 partition 1. Both get the same quarter
// turn but only partition 0 is halved, so element (0, 1) tells which one was used: -0.5 or -1.
TEST(TECalcMatrices, GlobalPartitionFollowsTheLevelFlag)
{
    Rig rig;
    rig.warp.mGlobalAssign = 1;
    rig.warp.mLevelFlag = 1;
    for (CTETransformValues& p : rig.partition) p.mRotation = CVector4(0.0f, 0.0f, kSin45, kCos45);
    rig.partition[0].mSize = CVector3(0.5f, 0.5f, 0.5f);
    rig.run();
    EXPECT_EQ(rig.engine.getGlobalValues(), &rig.partition[0]);
    // Both at the default: the combined perspective is the default.
    EXPECT_EQ(rig.engine.getPerspective(), kP * CTECalc::kEyeDistance43 * kP);
    // The exact check before this one fixes the order of the multiplication as well. This one
    // shows that 0.06 · eye distance · 0.06 comes back to 0.06 but for rounding.
    EXPECT_NEAR(rig.engine.getPerspective(), kP, 1e-8);
    EXPECT_NEAR(rig.engine.getVideoMatrix().get(0, 1), -0.5, 1e-7);
    EXPECT_EQ(rig.partitionState[0].mAngleUpdateRequest, 1);
    EXPECT_NEAR(rig.partitionState[0].mSourceToTarget.get(1, 0), 0.5f, 1e-7);
    EXPECT_EQ(rig.partitionState[1].mAngleUpdateRequest, 0);
    // The keyer's own rotation is written back apart from the partition's.
    EXPECT_EQ(rig.state.mRotationDisplay.get(0, 1), 0.0f);

    // Clearing the request first makes a second write visible. An unchanged partition must not ask
    // for another angle update each field.
    rig.partitionState[0].mAngleUpdateRequest = 0;
    rig.run();
    EXPECT_EQ(rig.partitionState[0].mAngleUpdateRequest, 0);
    EXPECT_FALSE(rig.engine.isGlobalChanged());

    // The other partition, with the same quaternion, is rebuilt at once.
    rig.warp.mLevelFlag = 0;
    rig.run();
    EXPECT_EQ(rig.engine.getGlobalValues(), &rig.partition[1]);
    EXPECT_TRUE(rig.engine.isGlobalChanged());
    EXPECT_EQ(rig.partitionState[1].mAngleUpdateRequest, 1);
    EXPECT_EQ(rig.partitionState[0].mAngleUpdateRequest, 0);
    EXPECT_NEAR(rig.engine.getVideoMatrix().get(0, 1), -1.0, 1e-7);

    // Global off: the partitions' records are left alone.
    rig.warp.mGlobalAssign = 0;
    // A blank state and a new quaternion together would expose any write-back: the engine still
    // reports the global as changed, but with the transform off it must leave the record alone.
    rig.partitionState[1] = CTETransformState();
    rig.partition[1].mRotation = CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    rig.run();
    EXPECT_TRUE(rig.engine.isGlobalChanged());
    EXPECT_EQ(rig.partitionState[1].mAngleUpdateRequest, 0);
    EXPECT_TRUE(near(rig.engine.getVideoMatrix(), neutralResult(kP), 1e-12, false));
    // Without a warp record there is no global transform at all.
    CTEConnectCode noWarp = rig.code;
    // Once slot 6 is null the engine no longer sees rig.warp, so raising mGlobalAssign there
    // afterwards has no effect.
    noWarp.mSlot6 = nullptr;
    rig.engine.AssignTEtoController(&noWarp);
    rig.warp.mGlobalAssign = 1;
    rig.run();
    EXPECT_FALSE(rig.engine.isGlobalOn());
}

TEST(TECalcMatrices, EasyCubeMirrorsTheTranslations)
{
    struct Case {
        float locateZ;
        uint8_t easyCube;
        bool flipped;
        double w;  // element (3, 3): 1 − p·z of the picture's centre
    } const cases[] = {
        {-20.0f, 1, true, 1.0 - 20.0 * kP},
        {-20.0f, 0, false, 1.0 + 20.0 * kP},
        {0.0f, 1, false, 1.0},
        {-2.0f, 1, false, 1.0 - 2.0 * kP},
    };
    // The eye is at about z = 16.7 and the half turn points the picture away from it. Mirroring z
    // = -20 to 20 puts the picture behind the eye, where its front is seen: flipped, w = 1 - 1.2 =
    // -0.2. Mirroring -2 to 2 leaves it in front of the eye and still turned away: not flipped,
    // yet the mirrored translation stays and w is 0.88. At 0 there is nothing to mirror.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locateZ << " easy cube " << int(c.easyCube));
        Rig rig;
        rig.values.mSpinTarget = CVector3(0.5f, 0.0f, 0.0f);
        rig.values.mLocate = CVector3(0.0f, 0.0f, c.locateZ);
        rig.warp.mEasyCube = c.easyCube;
        rig.warp.mShadowOn = 1;
        rig.warp.mShadow = CVector3(0.0f, 0.0f, 1.0f);
        rig.run();
        EXPECT_FALSE(rig.engine.isFrontFacing());
        EXPECT_EQ(rig.state.mBackFacing, 1);
        EXPECT_EQ(rig.engine.isCubeFlipped(), c.flipped);
        EXPECT_EQ(rig.engine.getChannelRecord().mCubeFlipped, c.flipped ? 1 : 0);
        EXPECT_NEAR(rig.engine.getVideoMatrix().get(3, 3), c.w, 1e-12);
        EXPECT_NEAR(rig.engine.getShadowMatrix().get(3, 3), c.w, 1e-12);
    }
}

TEST(TECalcMatrices, DegenerateValuesGiveDefinedResults)
{
    // A zero size, aspect or post scale: no inverse, the last one kept.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Rig rig;
        // Size 2 leaves an inverse of 0.5, a value that neither a reset to the identity nor one to
        // zero could imitate. The copy in before is needed because the record itself is written
        // again by the next run.
        rig.values.mSize = CVector3(2.0f, 2.0f, 2.0f);
        rig.run();
        const CMatrix3 before = rig.state.mTargetToSource;
        EXPECT_EQ(before.get(0, 0), 0.5f);
        if (which == 0) rig.values.mSize = CVector3(0.0f, 0.0f, 0.0f);
        // One zero axis is enough to make the determinant 0. The singular mark is then set while
        // the elements keep the last good inverse, so a reader has to look at the mark before
        // using them.
        if (which == 1) rig.values.mAspect.x = 0.0f;
        if (which == 2) rig.values.mPost.z = 0.0f;
        rig.run();
        EXPECT_TRUE(rig.state.mTargetToSource.isSingular());
        EXPECT_TRUE(same(rig.state.mTargetToSource, before));
        EXPECT_TRUE(finite(rig.engine.getVideoMatrix()));
        EXPECT_TRUE(finite(rig.state.mSourceToTarget));
    }
    // The extreme perspectives and vanishing points stay finite.
    for (float p : {1e-20f, 100.0f}) {
        for (float vanish : {kMax, -kMax, 0.0f}) {
            SCOPED_TRACE(testing::Message() << p << " " << vanish);
            Rig rig;
            rig.values.mPerspective = CVector3(vanish, -vanish, p);
            rig.values.mSpinTarget = CVector3(0.1f, 0.2f, 0.3f);
            rig.values.mLocate = CVector3(1.0f, 2.0f, 3.0f);
            rig.warp.mShadowOn = 1;
            rig.warp.mShadow = CVector3(0.1f, 0.1f, 1.0f);
            rig.warp.mGlobalAssign = 1;
            // In x the two vanishing points add up to twice the largest float, which overflows
            // single precision but is finite in double. In y they cancel.
            rig.partition[1].mPerspective = CVector3(vanish, vanish, 100.0f);
            rig.run();
            EXPECT_TRUE(finite(rig.engine.getVideoMatrix()));
            EXPECT_TRUE(finite(rig.engine.getShadowMatrix()));
            EXPECT_TRUE(std::isfinite(rig.engine.getChannelRecord().mVanishX));
            EXPECT_TRUE(finite(rig.state.mTargetToSource));
        }
    }
    // A perspective of 0 keeps the last perspective matrix.
    Rig rig;
    // This field has to run before the perspective becomes 0: it builds the matrix that must then
    // be kept.
    rig.run();
    rig.values.mPerspective.z = 0.0f;
    rig.run();
    EXPECT_EQ(rig.engine.getPerspectiveMatrix().get(3, 2), -kP);
    EXPECT_TRUE(finite(rig.engine.getVideoMatrix()));
}

TEST(TECalcMatrices, AnyAspectWordButZeroIsTheWideScreen)
{
    // Two choices hang on the word. Of the three cases only word 1 brings the 16:9 eye distance,
    // while 1 and 7 both bring the wide crop and screen, so a picture at x = 16 is seen with
    // either and lost with 0.
    struct Case {
        uint16_t word;
        double eye;
        bool onScreen;
        float cropRight;
    } const cases[] = {{0, CTECalc::kEyeDistance43, false, 4.0f},
                       {1, CTECalc::kEyeDistance169, true, 16.0f},
                       {7, CTECalc::kEyeDistance43, true, 16.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Rig rig;
        rig.warp.mAspectWord = c.word;
        rig.values.mLocate = CVector3(16.0f, 0.0f, 0.0f);
        rig.run();
        EXPECT_EQ(rig.engine.getEyeDistance(), c.eye);
        EXPECT_EQ(rig.engine.getChannelRecord().mCropRight, c.cropRight);
        EXPECT_EQ(rig.state.mOnScreen, c.onScreen ? 1 : 0);
    }
}

// Random values within the parameter ranges, zeros and extremes included.
class RandomValues {
public:
    // A fixed seed repeats the same draws on one build. The distributions and the order in which a
    // constructor's arguments are evaluated are left to the implementation, so a failing round's
    // number may mean other values elsewhere.
    explicit RandomValues(uint32_t seed) : mRandom(seed) {}

    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(mRandom); }
    bool chance(double p) { return std::bernoulli_distribution(p)(mRandom); }
    float scale()
    {
        // One draw in ten is 0, which makes the transform singular, and one in ten is 100.
        const int pick = std::uniform_int_distribution<int>(0, 9)(mRandom);
        return pick == 0 ? 0.0f : (pick == 1 ? 100.0f : uniform(0.01f, 4.0f));
    }
    float perspective()
    {
        const float picks[] = {1e-20f, 100.0f, 0.06f, 0.0164f};
        // Half the draws, 0 to 3, take a fixed value from the table and the other half a uniform
        // one. A perspective of 0 is not drawn, because the engine then keeps its last matrix and
        // the reference has no last matrix to keep.
        const int pick = std::uniform_int_distribution<int>(0, 7)(mRandom);
        return pick < 4 ? picks[pick] : uniform(0.001f, 1.0f);
    }
    float vanishing()
    {
        const int pick = std::uniform_int_distribution<int>(0, 9)(mRandom);
        return pick == 0 ? kMax : (pick == 1 ? -kMax : uniform(-10.0f, 10.0f));
    }
    CVector3 vector(float range) { return CVector3(uniform(-range, range), uniform(-range, range), uniform(-range, range)); }
    void values(CTETransformValues& v)
    {
        v.mAxis = vector(20.0f);
        v.mLocate = vector(20.0f);
        v.mPerspective = CVector3(vanishing(), vanishing(), perspective());
        const float size = scale();
        v.mSize = chance(0.5) ? CVector3(size, size, size) : CVector3(scale(), scale(), scale());
        v.mPost = CVector3(uniform(-10.0f, 10.0f), uniform(-10.0f, 10.0f), scale());
        v.mAspect = CVector3(scale(), scale(), scale());
        v.mSpinSource = vector(1.0f);
        v.mSpinTarget = vector(1.0f);
        // Not normalised: the length can be anything up to 2, so the agreement covers quaternions
        // that are not unit length.
        v.mRotation = CVector4(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f));
        // Needed on each draw. Without the flag the engine would keep the last round's rotation
        // while the reference uses the new one.
        v.mRotationChanged = 1;
    }
    void warp(CWarpRecord& w)
    {
        w.mSkew = CVector3(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), 0.0f);
        w.mGlobalAssign = chance(0.5);
        w.mLevelFlag = chance(0.5);
        w.mEasyCube = chance(0.5);
        w.mFrontHorizRev = chance(0.5);
        w.mFrontVertRev = chance(0.5);
        w.mBackHorizRev = chance(0.5);
        w.mBackVertRev = chance(0.5);
        w.mAspectWord = chance(0.5);
        w.mShadowOn = chance(0.5);
        w.mShadow = CVector3(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f), chance(0.1) ? 0.0f : uniform(0.0f, 2.0f));
    }

private:
    std::mt19937 mRandom;
};

TEST(TECalcMatrices, AgreesWithThePlainCompositionOverRandomInputs)
{
    RandomValues random(20261227u);
    // One rig serves all the rounds, so whatever the engine caches has to be renewed correctly
    // when values, partition, side or aspect change.
    Rig rig;
    int flipped = 0, back = 0, global = 0;
    for (int round = 0; round < 10000; ++round) {
        SCOPED_TRACE(round);
        random.values(rig.values);
        random.values(rig.partition[0]);
        random.values(rig.partition[1]);
        random.warp(rig.warp);
        rig.run();
        // Mirrors the engine's choice: flag set means partition 0. The eye distance passed on
        // below is the engine's own, so this test does not check it.
        const CTETransformValues* g = rig.warp.mGlobalAssign ? &rig.partition[rig.warp.mLevelFlag ? 0 : 1] : nullptr;
        const tereference::Result expected =
            tereference::compose(rig.values, rig.warp, g, rig.engine.getEyeDistance());
        ASSERT_TRUE(near(rig.engine.getVideoMatrix(), expected.video, 1e-9, true));
        ASSERT_TRUE(near(rig.engine.getShadowMatrix(), expected.shadow, 1e-9, true));
        ASSERT_EQ(rig.engine.isFrontFacing(), expected.frontFacing);
        ASSERT_EQ(rig.engine.isCubeFlipped(), expected.cubeFlipped);
        const CTEChannelRecord& r = rig.engine.getChannelRecord();
        ASSERT_TRUE(finite(r.mVideoMatrix) && finite(r.mShadowMatrix));
        ASSERT_TRUE(std::isfinite(r.mVanishX) && std::isfinite(r.mVanishY) && std::isfinite(r.mPerspective));
        // The partition that was not selected is checked as well: its record must hold finite
        // numbers whether or not it was written this round.
        for (const CTETransformState* s : {&rig.state, &rig.partitionState[0], &rig.partitionState[1]}) {
            ASSERT_TRUE(finite(s->mRotationDisplay) && finite(s->mAxisMatrix) && finite(s->mSourceToTarget) &&
                        finite(s->mTargetToSource));
        }
        flipped += expected.cubeFlipped;
        back += !expected.frontFacing;
        global += g != nullptr;
    }
    // The draw reaches every branch.
    EXPECT_GT(flipped, 100);
    EXPECT_GT(back, 1000);
    EXPECT_GT(global, 1000);
}

TEST(TECalcMatrices, TwentyEnginesAllocateNothingPerField)
{
    auto frame = std::make_unique<tetest::BusyFrame>();
    // The constructor's field only assigned the engines. This one is the first to compute, so
    // whatever is set up on first use falls before the count starts.
    frame->manager.fieldUpdate();
    const uint64_t before = testsupport::allocations();
    for (int field = 0; field < 100; ++field) {
        // New rotations each field keep the rebuild path inside the measurement. Without them the
        // later fields would mostly run on kept matrices.
        frame->turn();
        frame->manager.fieldUpdate();
    }
    EXPECT_EQ(testsupport::allocations() - before, 0u);
    const CTEHardwareIface* hardware = CTEHardwareIface::getTEHardware();
    for (uint32_t e = 0; e < tetest::BusyFrame::kEngines; ++e) {
        const CTECalc& engine = frame->manager.getEngine(e);
        // Compares addresses: the hardware was given the engine's own record and not a copy of it.
        EXPECT_EQ(hardware->lastRecord(e), &engine.getChannelRecord()) << e;
        EXPECT_FALSE(engine.isFrontFacing()) << e;
        EXPECT_TRUE(engine.isCubeFlipped()) << e;
        EXPECT_EQ(engine.getGlobalValues(), &frame->partitions[1]) << e;
        EXPECT_EQ(frame->keyers[e].state.mAngleUpdateRequest, 1) << e;
    }
    EXPECT_EQ(frame->partitionStates[1].mAngleUpdateRequest, 1);
}

// ---- through the feature: panel bytes in, visibility out ----

const CDeviceID kKeyerDID(0x03000010u);

// The members are constructed in the order they are declared, and te is handed registry, me and
// ownerSublevel, so these must stay above it. Slots 1 to 4 are not set, so no partition takes
// part.
struct FeatureRig {
    FeatureRig()
    {
        code.mSlot5 = te.getTransformValues();
        code.mSlot6 = &warp;
        code.mSlot7 = te.getTransformState();
        engine.AssignTEtoController(&code);
    }
    // One field: the feature's values, the engine, the feature's update.
    const CTEChannelRecord& field()
    {
        // The order follows the data: the feature fills the values, the engine turns them into
        // matrices and state, and the feature then reads that state. Updating before the
        // calculation would judge visibility by the previous field.
        te.fillTransformValues();
        engine.calculate(0);
        te.updateSourceTargetParams();
        return engine.getChannelRecord();
    }
    int16_t set(uint16_t pid, float value)
    {
        return tetest::panelSet(registry, kKeyerDID.getIDValue(), pid, kSetCmdAbs, value);
    }
    ObjMap registry;
    CFrFeatureME me{CDeviceID(0x02000000u), CFrameID()};
    CEMemSublevelKfsByMap ownerSublevel{kKeyerDID, CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), kKeyerDID, CFrameID(), nullptr, registry, &me, &ownerSublevel.getLookup()};
    CWarpRecord warp;
    CTEConnectCode code;
    CTECalc engine;
};

TEST(TECalcFeature, LocateParametersReachTheMatrixAndVisibility)
{
    FeatureRig rig;
    rig.te.changeAspectRatio(0, 2);  // 4:3 with its default perspective
    rig.field();
    EXPECT_TRUE(rig.te.isVisible());
    rig.te.getInternalLocate(3).set(1.0f);
    rig.te.getInternalLocate(4).set(2.0f);
    rig.te.getInternalLocate(5).set(3.0f);
    rig.field();
    const CMatrix4& m = rig.engine.getVideoMatrix();
    EXPECT_NEAR(m.get(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(m.get(1, 3), 2.0, 1e-12);
    // The feature turns the sign of z on the way: a panel value of 3 arrives as -3, and w = 1 -
    // p·z becomes 1 + 0.18.
    EXPECT_NEAR(m.get(3, 3), 1.0 + 3.0 * kP, 1e-12);
    EXPECT_TRUE(rig.te.isVisible());

    // Moved off the screen, then an empty crop: not visible.
    rig.te.getInternalLocate(3).set(-40.0f);
    rig.field();
    EXPECT_FALSE(rig.te.isVisible());
    rig.te.getInternalLocate(3).set(0.0f);
    rig.field();
    EXPECT_TRUE(rig.te.isVisible());
    rig.warp.mCropOn = 1;
    // Top equal to bottom leaves the crop without height, so nothing shows although the picture is
    // back at the centre.
    rig.warp.mCropTop = rig.warp.mCropBottom = 1.0f;
    rig.warp.mCropRight = 1.0f;
    rig.field();
    EXPECT_FALSE(rig.te.isVisible());
    // Switched off again so that the next loss of visibility can only come from the zero size.
    rig.warp.mCropOn = 0;
    // A zero size: singular, and not visible.
    EXPECT_EQ(rig.set(kPIDTESize, 0.0f), 0);
    rig.field();
    EXPECT_TRUE(rig.te.getTransformState()->mTargetToSource.isSingular());
    EXPECT_FALSE(rig.te.isVisible());
    EXPECT_TRUE(finite(rig.engine.getVideoMatrix()));
}

TEST(TECalcFeature, NonFinitePanelBytesLeaveTheRecordDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const uint16_t pids[] = {kPIDTESize,         kPIDTEAspectX,         kPIDTEAspectY,
                             kPIDTEAspectRatio,  kPIDTEPerspective,     kPIDTEVanishingPointX,
                             kPIDTEVanishingPointY, kPIDTEPostLocateX,  kPIDTEPostLocateY,
                             kPIDTEPostScale};
    for (uint16_t pid : pids) {
        SCOPED_TRACE(pid);
        FeatureRig rig;
        rig.warp.mShadowOn = 1;
        rig.warp.mShadow = CVector3(0.1f, -0.1f, 0.9f);
        EXPECT_EQ(rig.set(kPIDTESize, 0.75f), 0);
        rig.field();
        // The second field lets whatever happens only once, such as taking a changed rotation,
        // settle, so that the bytes saved next are those of a steady field.
        rig.field();
        std::vector<unsigned char> before(sizeof(CTEChannelRecord));
        std::memcpy(before.data(), &rig.engine.getChannelRecord(), before.size());
        const CTETransformState stateBefore = *rig.te.getTransformState();

        // The set call accepts the NaN and returns 0, yet the next field's record must match the
        // saved one byte for byte. Comparing bytes also catches a NaN or a changed sign of zero
        // that comparing values could miss or misjudge.
        EXPECT_EQ(rig.set(pid, nan), 0);
        const CTEChannelRecord& r = rig.field();
        EXPECT_EQ(std::memcmp(before.data(), &r, before.size()), 0);
        EXPECT_TRUE(same(rig.te.getTransformState()->mSourceToTarget, stateBefore.mSourceToTarget));

        for (float bad : {inf, -inf}) {
            EXPECT_EQ(rig.set(pid, bad), 0);
            // r refers to the engine's live record, so the checks below see this field's values.
            // An infinity may change the picture, unlike a NaN; the rule here is only that every
            // result stays finite.
            rig.field();
            EXPECT_TRUE(finite(r.mVideoMatrix));
            EXPECT_TRUE(finite(r.mShadowMatrix));
            EXPECT_TRUE(std::isfinite(r.mVanishX) && std::isfinite(r.mVanishY) && std::isfinite(r.mPerspective));
            EXPECT_TRUE(finite(rig.te.getTransformState()->mSourceToTarget));
        }
    }
}

// ---- the on-screen tally ----

TEST(TECalcTally, PicturesAgainstTheScreen)
{
    // The 4:3 border lies at about 4.07 in x and 3.04 in y. Five times the size pushes the
    // picture's edges past it, so that case counts because the picture covers the screen. The
    // overlapping picture has its centre outside in both directions and only a corner within.
    struct Case {
        const char* name;
        uint16_t aspect;
        CVector3 locate;
        float size;
        bool onScreen;
    } const cases[] = {
        {"untransformed", 0, {0.0f, 0.0f, 0.0f}, 1.0f, true},
        {"far left", 0, {-20.0f, 0.0f, 0.0f}, 1.0f, false},
        {"far above", 0, {0.0f, 10.0f, 0.0f}, 1.0f, false},
        {"scaled up five times", 0, {0.0f, 0.0f, 0.0f}, 5.0f, true},
        {"right by 16 in 16:9", 1, {16.0f, 0.0f, 0.0f}, 1.0f, true},
        {"right by 16 in 4:3", 0, {16.0f, 0.0f, 0.0f}, 1.0f, false},
        {"corner overlapping", 0, {7.0f, 5.0f, 0.0f}, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.warp.mAspectWord = c.aspect;
        rig.values.mLocate = c.locate;
        rig.values.mSize = CVector3(c.size, c.size, c.size);
        rig.run();
        EXPECT_EQ(rig.engine.calcOnScreenTally(), c.onScreen);
        EXPECT_EQ(rig.state.mOnScreen, c.onScreen ? 1 : 0);
    }
}

TEST(TECalcTally, SegmentsAndQuadrilaterals)
{
    // Divided in float and then widened, because the border test below needs the very value the
    // engine compares with: the exact quotient could land just outside.
    const double X = 240.0f / 59.0f, Y = 243.0f / 80.0f;
    EXPECT_EQ(CTECalc::outcode(0.0, 0.0, 0), 0u);
    EXPECT_EQ(CTECalc::outcode(X, -Y, 0), 0u);  // the border is inside
    // Each side out of bounds has its own bit. 17 to the right gives 2, so the 10 for right and
    // above leaves 8 for above, and left and below share the 5.
    EXPECT_EQ(CTECalc::outcode(-5.0, -4.0, 0), 5u);
    EXPECT_EQ(CTECalc::outcode(5.0, 4.0, 0), 10u);
    EXPECT_EQ(CTECalc::outcode(5.0, 4.0, 1), 0u);
    EXPECT_EQ(CTECalc::outcode(17.0, 0.0, 3), 2u);
    struct Segment {
        const char* name;
        double x1, y1, x2, y2;
        bool meets;
    } const segments[] = {
        {"an end inside", 0.0, 0.0, 100.0, 100.0, true},
        {"vertical across", 0.0, -10.0, 0.0, 10.0, true},
        {"across the left edge", -5.0, 0.0, 0.0, 5.0, true},
        {"across the right edge", 5.0, 0.0, 0.0, 5.0, true},
        {"across the bottom edge", -1.0, -10.0, 4.0, 10.0, true},
        {"across the top edge", -1.0, 10.0, 4.0, -10.0, true},
        {"both left", -10.0, -10.0, -5.0, 10.0, false},
        {"both below", -10.0, -5.0, 10.0, -4.0, false},
        {"past the corner", -6.0, 2.0, -2.0, 8.0, false},
        {"vertical both above", 0.0, 5.0, 0.0, 10.0, false},
    };
    // The segment past the corner is the hard one: its ends lie out on different sides, so no
    // shared side rules it out. It rises 1.5 per unit and reaches x = -4.07 at y = 4.9, above the
    // 3.04 border, and so misses.
    for (const Segment& s : segments) EXPECT_EQ(CTECalc::segmentMeetsScreen(s.x1, s.y1, s.x2, s.y2, 0), s.meets) << s.name;
    const double a[2] = {-1.0, 1.0}, b[2] = {-1.0, -1.0}, c[2] = {1.0, -1.0}, d[2] = {1.0, 1.0};
    const double e[2] = {2.0, 1.0}, f[2] = {2.0, -1.0}, g[2] = {3.0, 1.0}, h[2] = {3.0, -1.0};
    const double o[2] = {0.0, 0.0};
    EXPECT_TRUE(CTECalc::quadContainsOrigin(a, b, c, d));
    // The same square walked the other way round: the answer must not depend on the winding, since
    // a turned or reversed picture changes it.
    EXPECT_TRUE(CTECalc::quadContainsOrigin(d, c, b, a));
    EXPECT_FALSE(CTECalc::quadContainsOrigin(e, f, h, g));
    EXPECT_FALSE(CTECalc::quadContainsOrigin(a, b, o, d));  // on an edge
    // All corners in one point enclose no area, so this cannot contain the origin.
    EXPECT_FALSE(CTECalc::quadContainsOrigin(a, a, a, a));
}

TEST(TECalcTally, DivisionByZeroReportedNineTimes)
{
    Rig rig;
    // The picture in the eye's plane: every corner at w = 0.
    rig.values.mPerspective.z = 0.0625f;
    // w = 1 - 0.0625 · 16 is exactly 0 because both factors are powers of two. With 0.06 rounding
    // would leave a tiny remainder and the division would go ahead.
    rig.values.mLocate = CVector3(0.0f, 0.0f, 16.0f);
    StdoutCapture out;
    // Twelve fields run past the limit of nine messages, so the last ones show that the report
    // stops while the picture still counts as on screen.
    for (int field = 0; field < 12; ++field) {
        rig.run();
        EXPECT_EQ(rig.engine.getVideoMatrix().get(3, 3), 0.0);
        EXPECT_EQ(rig.state.mOnScreen, 1);
    }
    std::string expected;
    for (int i = 0; i < 9; ++i) expected += "ERROR:CTECalc::calcOnScreenTally() Divide by zero..Intercepted.\n";
    EXPECT_EQ(out.text(), expected);
}

}  // namespace
