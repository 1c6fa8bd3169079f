// Panel sets of the TE transform and the per-field conversions between the
// source, target and internal views of position, axis and rotation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/Matrix.h"
#include "nv/PISetData.h"
#include "tests/features/transform/TETestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The same ID appears twice in the error texts checked further down: printed in hex it is 3000010
// without the leading zero, in decimal 50331664.
const CDeviceID kPartitionDID(0x03000010u);
constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The feature as the field task sees it, with the engine's part played by
// the test: it takes the rotation and leaves matrices in the state record.
class TESetTest : public testing::Test {
protected:
    // Builds the set message for the one partition under test. The payload is a float even for
    // detents and factory defaults, where the expected results show that the value plays no part.
    CPISetData data(uint16_t pid, float value, uint32_t command = kSetCmdAbs)
    {
        CPISetData d(pid, kPartitionDID.getIDValue(), command, true);
        d.setFloat(value);
        return d;
    }
    // Expects a return of 0 also for sets that the feature drops, such as a NaN angle, so a pass
    // here doesn't show that anything changed. The tests look at the state for that.
    void abs(uint16_t pid, float value)
    {
        CPISetData d = data(pid, value);
        EXPECT_EQ(te.setAbs(&d), 0);
    }
    void rel(uint16_t pid, float value)
    {
        CPISetData d = data(pid, value, kSetCmdRel);
        EXPECT_EQ(te.setRel(&d), 0);
    }
    // Goes through the registry and not through te, so a read also proves that the parameter is
    // registered under this PID and device and holds a float.
    CParamBaseTemplate<float>& display(uint16_t pid)
    {
        auto* p = dynamic_cast<CParamBaseTemplate<float>*>(
            registry.getAppParamObject(pid, kPartitionDID.getIDValue(), 0));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Relies on the X, Y and Z PIDs of a group being consecutive numbers, so it has to be given
    // the X PID.
    CVector3 view(uint16_t first)
    {
        return CVector3(display(first).get(), display(first + 1).get(), display(first + 2).get());
    }
    // Index 0 starts the axis point and index 3 the locate point. Their z runs opposite to the z
    // of the matrices and of mLocate: an internal z of 3 gives mLocate.z = -3.
    CVector3 internal(int first)
    {
        return CVector3(te.getInternalLocate(first).get(), te.getInternalLocate(first + 1).get(),
                        te.getInternalLocate(first + 2).get());
    }
    // Writes the parameters directly, past the set calls, so nothing becomes pending. The source
    // and target views learn of it at the next updateSourceTargetParams.
    void setInternal(int first, const CVector3& v)
    {
        for (int i = 0; i < 3; ++i) te.getInternalLocate(first + i).set(v.get(i));
    }
    // One field: fill, the engine's rotation matrix rebuilt when the
    // rotation changed (with an angle-update request), the update.
    void field()
    {
        // The order matters: the fill turns pending angles into mRotation, the matrix is rebuilt
        // from that, and the update then reads the matrix to derive the angles. Updating first
        // would show the angles of the field before.
        te.fillTransformValues();
        CTETransformValues& v = *te.getTransformValues();
        if (v.mRotationChanged != 0) {
            CTETransformState& s = *te.getTransformState();
            s.mRotationDisplay = rotationOf(v.mRotation);
            s.mAngleUpdateRequest = 1;
            // Acknowledged here, as nothing else in the test does it. Left set, it would make each
            // later field request new angles without a change.
            v.mRotationChanged = 0;
        }
        te.updateSourceTargetParams();
    }
    static CMatrix3 rotationOf(const CVector4& q)
    {
        CQuatMatrix m;
        m.setRotation(q.x, q.y, q.z, q.w);
        return upperLeft(m);
    }
    static CMatrix3 upperLeft(const CMatrix4& m)
    {
        CMatrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.set(i, j, float(m.get(i, j)));
        return r;
    }
    // Ry(b)·Rx(a)·Rz(c), in turns.
    static CMatrix3 euler(double a, double b, double c)
    {
        // In the panel's terms b is the X angle, -a the Y angle and -c the Z angle. So a panel Z
        // of 0.25 corresponds to euler(0, 0, -0.25).
        CMatrix4 m;
        m.setEulerTurns(a, b, c);
        return upperLeft(m);
    }
    static void expectNear(const CVector3& v, const CVector3& expected, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(v.x, expected.x, tolerance);
        EXPECT_NEAR(v.y, expected.y, tolerance);
        EXPECT_NEAR(v.z, expected.z, tolerance);
    }
    static void expectNear(const CMatrix3& m, const CMatrix3& expected, float tolerance)
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.get(i, j), expected.get(i, j), tolerance) << i << "," << j;
    }
    // Compares signs too: q and -q are the same rotation but don't both pass, which pins down the
    // convention that w is stored non-negative.
    static void expectQuaternion(const CVector4& q, double x, double y, double z, double w)
    {
        EXPECT_NEAR(q.x, x, 1e-6);
        EXPECT_NEAR(q.y, y, 1e-6);
        EXPECT_NEAR(q.z, z, 1e-6);
        EXPECT_NEAR(q.w, w, 1e-6);
    }

    // Members are built in the order declared and destroyed in reverse. The registry has to come
    // before the sublevel and the feature, which both take it, and te comes last because it also
    // points to me and to the sublevel's lookup.
    ObjMap registry;
    CFrFeatureME me{CDeviceID(0x02000000u), CFrameID()};
    CEMemSublevelKfsByMap ownerSublevel{kPartitionDID, CFrameID(), registry, nullptr};
    CFrFeatureTETransform te{CDeviceID(), kPartitionDID, CFrameID(), nullptr, registry, &me,
                             &ownerSublevel.getLookup()};
};

TEST_F(TESetTest, AbsoluteRotateSetsWrapIntoHalfATurn)
{
    // The result is the distance to the nearest whole turn, with exact halves measured from the
    // even one and then pulled in to 0.49998. So 0.5 - 0 gives 0.49998, while 1.5 - 2 gives
    // -0.49998; -3.75 - (-4) gives 0.25.
    const struct {
        float value, pending;
    } cases[] = {
        {0.7f, -0.3f}, {1.0f, 0.0f}, {0.5f, 0.49998f}, {1.5f, -0.49998f}, {-0.7f, 0.3f}, {0.25f, 0.25f},
        {-0.5f, -0.49998f}, {2.25f, 0.25f}, {-3.75f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(CFrFeatureTETransform::wrapRevolution(c.value), c.pending);
        abs(kPIDTERotateXSource, c.value);
        EXPECT_NEAR(te.getPendingAngle(0), c.pending, 1e-7);
        EXPECT_TRUE(te.isRotationPending());
    }
    // Beyond 2^31 the fraction is still taken in floating point.
    for (float huge : {3e38f, -3e38f, 3e9f, -2147483904.0f}) {
        const float w = CFrFeatureTETransform::wrapRevolution(huge);
        EXPECT_TRUE(std::isfinite(w)) << huge;
        EXPECT_LE(std::fabs(w), 0.49998f) << huge;
    }
    // Floats of this size lie 256 apart, so they are all whole numbers of turns and nothing is
    // left after wrapping.
    EXPECT_EQ(CFrFeatureTETransform::wrapRevolution(3e9f + 256.0f), 0.0f);

    // Source and target of one axis write one pending angle; the others stay.
    abs(kPIDTERotateYTarget, 0.125f);
    EXPECT_EQ(te.getPendingAngle(1), 0.125f);
    abs(kPIDTERotateYSource, -0.2f);
    EXPECT_EQ(te.getPendingAngle(1), -0.2f);
    abs(kPIDTERotateZTarget, 0.1f);
    EXPECT_EQ(te.getPendingAngle(1), -0.2f);
    EXPECT_EQ(te.getPendingAngle(0), 0.25f);
    // The displays follow only when the engine has taken the rotation.
    EXPECT_EQ(display(kPIDTERotateXSource).get(), 0.0f);

    // The factory default: that axis's pending angle 0, a rotation pending.
    field();
    CPISetData d = data(kPIDTERotateZSource, 0.3f, kSetCmdFactoryDefault);
    EXPECT_EQ(te.setToFactoryDefault(&d), 0);
    EXPECT_EQ(te.getPendingAngle(2), 0.0f);
    EXPECT_NEAR(te.getPendingAngle(1), -0.2f, 1e-5);
    EXPECT_TRUE(te.isRotationPending());
}

// NaN is how wrapRevolution reports an angle it can't wrap. Both the absolute and the relative
// path have to drop such a set before it reaches the pending angles or the quaternion, where one
// NaN would spread to every matrix element.
TEST_F(TESetTest, NonFiniteRotateSetsChangeNothing)
{
    for (float bad : {kNaN, kInf, -kInf}) {
        EXPECT_TRUE(std::isnan(CFrFeatureTETransform::wrapRevolution(bad)));
    }
    abs(kPIDTERotateXSource, 0.1f);
    field();
    const CVector4 before = te.getRotate().get();
    // The set count also catches a rewrite of the same value, which comparing the values alone
    // would miss.
    const uint32_t sets = te.getRotate().getSetCount();
    for (float bad : {kNaN, kInf, -kInf}) {
        for (uint16_t pid : {kPIDTERotateXSource, kPIDTERotateYTarget}) {
            abs(pid, bad);
            rel(pid, bad);
            EXPECT_FALSE(te.isRotationPending());
        }
    }
    EXPECT_NEAR(te.getPendingAngle(0), 0.1f, 1e-6);
    EXPECT_EQ(te.getRotate().getSetCount(), sets);
    field();
    const CVector4 after = te.getRotate().get();
    // Compares the bits, so even a change from 0 to -0 counts. It depends on x, y, z and w lying
    // next to each other as four floats.
    EXPECT_EQ(std::memcmp(&before.x, &after.x, 4 * sizeof(float)), 0);
    for (int i = 0; i < 3; ++i) {
        const CTETransformState& s = *te.getTransformState();
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(s.mRotationDisplay.get(i, j)));
    }
}

TEST_F(TESetTest, PendingAnglesBecomeTheRotation)
{
    const double h = std::sin(kPi / 4), c = std::cos(kPi / 4);
    // A quarter turn is 90 degrees and a quaternion holds half the angle, hence sin and cos of
    // pi/4. The panel's X angle turns about the vertical y axis, so the sine lands in y.
    abs(kPIDTERotateXSource, 0.25f);
    te.fillTransformValues();
    EXPECT_FALSE(te.isRotationPending());
    expectQuaternion(te.getRotate().get(), 0, h, 0, c);
    expectQuaternion(te.getTransformValues()->mRotation, 0, h, 0, c);
    EXPECT_EQ(te.getTransformValues()->mRotationChanged, 1);

    // X must be set back explicitly: the pending angles outlive the fill, and the rotation is
    // built from all three of them, not from the one set last. Without this line the result would
    // combine both quarter turns.
    abs(kPIDTERotateXSource, 0.0f);
    abs(kPIDTERotateYSource, 0.25f);
    te.fillTransformValues();
    expectQuaternion(te.getRotate().get(), -h, 0, 0, c);
}

TEST_F(TESetTest, RelativeRotateSetsComposeSourceRightAndTargetLeft)
{
    // Relative sets multiply straight into the stored quaternion. That is why the result can be
    // read without a fill and why no rotation is pending afterwards.
    rel(kPIDTERotateZSource, 0.25f);
    expectQuaternion(te.getRotate().get(), 0, 0, std::sin(-kPi / 4), std::cos(-kPi / 4));
    EXPECT_FALSE(te.isRotationPending());

    // From a quarter turn about the vertical axis (X 0.25), a Z turn of the
    // picture's own axis (q × r) and one of the screen's (r × q) differ;
    // rotating a point shows which is which.
    const CMatrix3 ry = euler(0, 0.25, 0), rz = euler(0, 0, -0.25);
    // Three different non-zero components, so that a swapped axis or a wrong sign can't give the
    // same point by chance.
    const CVector3 p(1.0f, 0.5f, 0.25f);
    const struct {
        uint16_t pid;
        CVector3 expected;
    } cases[] = {
        {kPIDTERotateZSource, ry * (rz * p)},
        {kPIDTERotateZTarget, rz * (ry * p)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        // Each case starts again from the quarter turn, otherwise the second would build on the
        // result of the first.
        te.getRotate().set(CVector4(0.0f, float(std::sin(kPi / 4)), 0.0f, float(std::cos(kPi / 4))));
        rel(c.pid, 0.25f);
        expectNear(rotationOf(te.getRotate().get()) * p, c.expected);
    }

    // A result with negative w is stored negated: three quarter turns about
    // the vertical axis from the identity.
    te.getRotate().set(CVector4());
    // Half of three quarter turns is 0.75 pi, with sine 0.7071 and cosine -0.7071. Negating gives
    // (0, -0.7071, 0, 0.7071), which is the same turn written as a quarter turn the other way.
    rel(kPIDTERotateXTarget, 0.75f);
    expectQuaternion(te.getRotate().get(), 0, -std::sin(0.75 * kPi), 0, -std::cos(0.75 * kPi));
    // A Y turn about the horizontal axis by −d.
    te.getRotate().set(CVector4());
    rel(kPIDTERotateYSource, 0.25f);
    expectQuaternion(te.getRotate().get(), std::sin(-kPi / 4), 0, 0, std::cos(-kPi / 4));
}

TEST_F(TESetTest, EngineRotationShowsAsSixAngles)
{
    CTETransformState& s = *te.getTransformState();
    // Written without any set, as if the engine had turned the picture by itself. The pending
    // angles must follow as well as the six displays, because a later absolute set of one axis
    // reuses the other two.
    s.mRotationDisplay = euler(0, 0.3, 0);
    s.mAngleUpdateRequest = 1;
    te.updateSourceTargetParams();
    EXPECT_EQ(s.mAngleUpdateRequest, 0);
    const uint16_t pids[6] = {kPIDTERotateXSource, kPIDTERotateYSource, kPIDTERotateZSource,
                              kPIDTERotateXTarget, kPIDTERotateYTarget, kPIDTERotateZTarget};
    const float expected[3] = {0.3f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(display(pids[i]).get(), expected[i % 3], 1e-6) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(te.getPendingAngle(i), expected[i], 1e-6);

    // No request: the angles stay as they are.
    s.mRotationDisplay = euler(0, 0.1, 0);
    te.updateSourceTargetParams();
    EXPECT_NEAR(display(kPIDTERotateXTarget).get(), 0.3f, 1e-6);
}

// The axis straight up or down: the angles shown must rebuild the rotation
// that the engine shows, as everywhere else.
TEST_F(TESetTest, AnglesOfAnUprightAxisRebuildTheRotation)
{
    CTETransformState& s = *te.getTransformState();
    for (double x : {0.5, -0.5}) {
        for (double gamma : {0.0, 0.1, -0.35}) {
            SCOPED_TRACE(testing::Message() << "x turn " << x << " z angle " << gamma);
            // With Y at a quarter turn the X and Z angles turn about the same line, so the matrix
            // fixes just their combination. The convention checked here is X = 0 with the whole
            // turn in Z.
            CMatrix3 m = euler(x / 2, 0, gamma);
            // Exactly ±1, as a matrix built in single precision holds it.
            m.set(1, 2, x > 0 ? -1.0f : 1.0f);
            // The cosine of a computed quarter turn is a tiny number rather than 0. Clearing the
            // elements that carry it makes the matrix hit the exact upright case instead of one
            // close to it.
            m.set(1, 0, 0.0f);
            m.set(1, 1, 0.0f);
            m.set(0, 2, 0.0f);
            m.set(2, 2, 0.0f);
            s.mRotationDisplay = m;
            s.mAngleUpdateRequest = 1;
            te.updateSourceTargetParams();
            EXPECT_EQ(te.getPendingAngle(0), 0.0f);
            EXPECT_EQ(te.getPendingAngle(1), x > 0 ? -0.25f : 0.25f);
            // Worked through for gamma 0.1: m(0,0) is cos 36° and -m(0,1) is sin 36°, so atan2
            // gives 0.1 turn and the Z angle is -0.1.
            EXPECT_NEAR(te.getPendingAngle(2), -std::atan2(-m.get(0, 1), m.get(0, 0)) / (2 * kPi), 1e-7);
            // Sets X to the value it already has. The purpose is the pending flag, which makes the
            // next fill rebuild the quaternion from all three shown angles.
            abs(kPIDTERotateXSource, te.getPendingAngle(0));
            te.fillTransformValues();
            expectNear(rotationOf(te.getRotate().get()), m, 1e-5f);
        }
    }
}

TEST_F(TESetTest, AngleGridSurvivesTheRoundTrip)
{
    int compared = 0;
    // The limit of 0.46 leaves room for the rounding that adds up over the steps, so that 0.45 is
    // still visited. Seven values per axis give 343 triples.
    for (double x = -0.45; x < 0.46; x += 0.15) {
        for (double y : {-0.25, -0.2, -0.1, 0.0, 0.1, 0.2, 0.25}) {
            for (double z = -0.45; z < 0.46; z += 0.15) {
                SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
                // Source and target PIDs are mixed on purpose: both write the same pending angle,
                // so the choice must not matter.
                abs(kPIDTERotateXSource, float(x));
                abs(kPIDTERotateYTarget, float(y));
                abs(kPIDTERotateZSource, float(z));
                field();
                const CMatrix3 shown = te.getTransformState()->mRotationDisplay;
                const float angles[3] = {te.getPendingAngle(0), te.getPendingAngle(1), te.getPendingAngle(2)};
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(display(kPIDTERotateXSource + i).get(), angles[i]);
                    EXPECT_EQ(display(kPIDTERotateXTarget + i).get(), angles[i]);
                }
                const bool upright = std::fabs(y) == 0.25;
                // The smaller of the two triples is shown: the set one while
                // its sum stays below three quarters of a turn.
                if (!upright && std::fabs(x) + std::fabs(y) + std::fabs(z) < 0.74) {
                    EXPECT_NEAR(angles[0], x, 1e-5);
                    EXPECT_NEAR(angles[1], y, 1e-5);
                    EXPECT_NEAR(angles[2], z, 1e-5);
                    ++compared;
                }
                // Whatever is shown turns the picture as the set did.
                const CVector4 q = te.getRotate().get();
                EXPECT_NEAR(q.dot(q), 1.0, 1e-6);
                abs(kPIDTERotateXSource, angles[0]);
                abs(kPIDTERotateYSource, angles[1]);
                abs(kPIDTERotateZTarget, angles[2]);
                te.fillTransformValues();
                // A shown half turn is set as 0.49998.
                const bool half = std::fabs(angles[0]) > 0.49998f || std::fabs(angles[1]) > 0.49998f ||
                                  std::fabs(angles[2]) > 0.49998f;
                // The 0.00002 turn lost on a half turn is about 1.26e-4 radians, too much for the
                // usual 1e-5 but within 2e-4.
                expectNear(rotationOf(te.getRotate().get()), shown, half ? 2e-4f : 1e-5f);
            }
        }
    }
    // Guards against a condition that quietly skips the comparison. 161 of the triples qualify: 37
    // with y at 0, 74 with 0.1 either way and 50 with 0.2 either way.
    EXPECT_GT(compared, 100);
}

TEST_F(TESetTest, LocateTargetAndSourceWithIdentityMatrices)
{
    setInternal(0, CVector3(0.5f, -1.0f, 2.0f));
    abs(kPIDTELocateXTarget, 1.0f);
    abs(kPIDTELocateYTarget, 2.0f);
    abs(kPIDTELocateZTarget, 3.0f);
    EXPECT_TRUE(te.isLocatePending());
    te.fillTransformValues();
    EXPECT_FALSE(te.isLocatePending());
    // The target view is T = L + A - M4·A, where L is the locate point, A the axis and M4 the axis
    // matrix. With M4 the identity the axis cancels and L equals the value set.
    expectNear(internal(3), CVector3(1, 2, 3));
    expectNear(internal(0), CVector3(0.5f, -1.0f, 2.0f));
    EXPECT_EQ(te.getTransformValues()->mLocate.z, -3.0f);
    te.updateSourceTargetParams();
    expectNear(view(kPIDTELocateXSource), CVector3(1, 2, 3));
    expectNear(view(kPIDTELocateXTarget), CVector3(1, 2, 3));
    // The axis target view is L + A: 1 + 0.5, 2 - 1 and 3 + 2.
    expectNear(view(kPIDTELocateAxisXTarget), CVector3(1.5f, 1.0f, 5.0f));
    expectNear(view(kPIDTELocateAxisXSource), CVector3(0.5f, -1.0f, 2.0f));

    // Both pending in one field: the target wins, both flags clear.
    abs(kPIDTELocateXTarget, -4.0f);
    abs(kPIDTELocateXSource, 9.0f);
    te.fillTransformValues();
    EXPECT_FALSE(te.isLocatePending());
    EXPECT_EQ(internal(3).x, -4.0f);

    // A source set: L = M2·S + M4·A − A, here with M2 a half-size scale.
    te.updateSourceTargetParams();
    // The 9 that lost against the target set is gone from the source view too, since the update
    // recomputes the view from the internal point.
    expectNear(view(kPIDTELocateXSource), CVector3(-4, 2, 3));
    CTETransformState& s = *te.getTransformState();
    CMatrix3 half;
    for (int i = 0; i < 3; ++i) half.set(i, i, 0.5f);
    s.mSourceToTarget = half;
    // The inverse has to be renewed together with the matrix: the source views are derived through
    // it, and a stale one would show the source at the wrong scale.
    s.mTargetToSource.inverse(half);
    rel(kPIDTELocateYSource, 2.0f);
    // Unlike a rotate set, a locate set changes its display at once (2 + 2), before any fill. The
    // fill then takes the whole source triple (-4, 4, 3) and halves it.
    EXPECT_EQ(display(kPIDTELocateYSource).get(), 4.0f);
    te.fillTransformValues();
    expectNear(internal(3), CVector3(-2, 2, 1.5f));
    te.updateSourceTargetParams();
    expectNear(view(kPIDTELocateXSource), CVector3(-4, 4, 3));
    expectNear(view(kPIDTELocateXTarget), CVector3(-2, 2, 1.5f));
}

TEST_F(TESetTest, SingularTargetToSourceDropsSourceSets)
{
    setInternal(3, CVector3(1, 2, 3));
    te.updateSourceTargetParams();
    CMatrix3 flat;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) flat.set(i, j, 0.0f);
    CTETransformState& s = *te.getTransformState();
    s.mTargetToSource.inverse(flat);
    // Without a singular inverse the rest of the test would pass through the normal path and prove
    // nothing, so it stops here.
    ASSERT_TRUE(s.mTargetToSource.isSingular());
    abs(kPIDTELocateXSource, 7.0f);
    abs(kPIDTELocateAxisZSource, 5.0f);
    // The sets are dropped, yet their pending flags are cleared. Otherwise they would be applied
    // later, as soon as the matrix can be inverted again.
    te.fillTransformValues();
    EXPECT_FALSE(te.isLocatePending());
    expectNear(internal(3), CVector3(1, 2, 3));
    // With no usable inverse a source position can't be computed from the internal point, so the
    // source displays are left alone, while the target views need no inverse of this matrix.
    te.updateSourceTargetParams();
    // The source views keep the set value; the target views follow.
    EXPECT_EQ(display(kPIDTELocateXSource).get(), 7.0f);
    EXPECT_EQ(display(kPIDTELocateAxisZSource).get(), 5.0f);
    expectNear(view(kPIDTELocateXTarget), CVector3(1, 2, 3));
}

TEST_F(TESetTest, MovingTheAxisKeepsThePictureInPlace)
{
    CTETransformState& s = *te.getTransformState();
    // A quarter turn about the vertical axis, the axis 1 right of the
    // locate point.
    s.mAxisMatrix = euler(0, 0.25, 0);
    // Given an extra tilt so that it differs from the axis matrix. If both were equal, using one
    // in place of the other would go unnoticed.
    s.mSourceToTarget = euler(0.1, 0.25, 0);
    s.mTargetToSource.inverse(s.mSourceToTarget);
    setInternal(0, CVector3(1, 0, 0));
    setInternal(3, CVector3(2, 1, -1));
    // Relative sets add to the displayed value, so the views must first match the points written
    // directly above.
    te.updateSourceTargetParams();
    // Where the picture stands, L + A - M4·A, with z negated to match the matrices. For this to
    // stay put when the axis moves by d, the fill has to add M4·d - d to the locate point.
    auto onScreen = [&] {
        const CMatrix3& m4 = s.mAxisMatrix;
        const CVector3 l(internal(3).x, internal(3).y, -internal(3).z), a(internal(0).x, internal(0).y, -internal(0).z);
        return l.add(a).subtract(m4 * a);
    };
    const CVector3 picture = onScreen();
    const CVector3 shown = view(kPIDTELocateXTarget);

    const struct {
        uint16_t pid;
        float delta;
    } moves[] = {
        {kPIDTELocateAxisXTarget, 1.0f}, {kPIDTELocateAxisZTarget, -2.5f}, {kPIDTELocateAxisYSource, 0.75f},
        {kPIDTELocateAxisXSource, -3.0f},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.pid);
        const CVector3 before = internal(0);
        rel(m.pid, m.delta);
        te.fillTransformValues();
        EXPECT_FALSE(te.isLocatePending());
        // Sums the movement over all three components, because the axis matrix is a quarter turn:
        // a target set along X moves the internal axis along Z. It shows that the axis did move,
        // so the unchanged picture is not just a set that was ignored.
        EXPECT_GT(std::fabs(internal(0).x - before.x) + std::fabs(internal(0).y - before.y) +
                      std::fabs(internal(0).z - before.z),
                  0.1f);
        expectNear(onScreen(), picture, 2e-5f);
        te.updateSourceTargetParams();
        expectNear(view(kPIDTELocateXTarget), shown, 2e-5f);
    }
    // The axis target set lands where it was asked: L + A.
    abs(kPIDTELocateAxisXTarget, 6.0f);
    te.fillTransformValues();
    // The locate point is corrected while the axis moves, so neither value alone is 6; their sum
    // is.
    EXPECT_NEAR(internal(3).x + internal(0).x, 6.0f, 1e-5);
}

TEST_F(TESetTest, FactoryDefaultsAndDetents)
{
    setInternal(0, CVector3(1, 2, 3));
    setInternal(3, CVector3(4, 5, 6));
    const struct {
        uint16_t pid;
        int internalIndex;
    } resets[] = {{kPIDTELocateXTarget, 3}, {kPIDTELocateZSource, 5}, {kPIDTELocateAxisYSource, 1},
                  {kPIDTELocateAxisZTarget, 2}};
    for (const auto& r : resets) {
        CPISetData d = data(r.pid, 9.0f, kSetCmdFactoryDefault);
        // The count must rise by exactly one: the default is written straight into the internal
        // parameter and needs no fill, which is also why nothing is pending afterwards.
        const uint32_t sets = te.getInternalLocate(r.internalIndex).getSetCount();
        EXPECT_EQ(te.setToFactoryDefault(&d), 0);
        EXPECT_EQ(te.getInternalLocate(r.internalIndex).get(), 0.0f) << r.pid;
        EXPECT_EQ(te.getInternalLocate(r.internalIndex).getSetCount(), sets + 1);
        EXPECT_FALSE(te.isLocatePending());
    }
    EXPECT_EQ(internal(0).x, 1.0f);
    EXPECT_EQ(internal(3).y, 5.0f);

    // A locate detent rounds the display and marks it pending.
    abs(kPIDTELocateZSource, 37.0f);
    // Uses up the pending flag of the absolute set, so that the one seen after the detent comes
    // from the detent itself.
    te.fillTransformValues();
    display(kPIDTELocateZSource).set(37.0f);
    CPISetData d = data(kPIDTELocateZSource, 0, kSetCmdDetent);
    EXPECT_EQ(te.setDetent(&d), 0);
    EXPECT_EQ(display(kPIDTELocateZSource).get(), 25.0f);
    EXPECT_TRUE(te.isLocatePending());
    te.fillTransformValues();
    EXPECT_EQ(internal(3).z, 25.0f);

    // A rotate detent moves the rotation to the rounded angle and stays.
    abs(kPIDTERotateXSource, 0.3f);
    abs(kPIDTERotateYSource, 0.1f);
    // The detent rounds what is displayed, and a rotate display follows only after a field, so
    // this has to run before the detent can see 0.3.
    field();
    d = data(kPIDTERotateXTarget, 0, kSetCmdDetent);
    EXPECT_EQ(te.setDetent(&d), 0);
    EXPECT_EQ(display(kPIDTERotateXTarget).get(), 0.25f);
    EXPECT_TRUE(te.isRotationPending());
    field();
    // The second field has nothing pending and would reveal an angle that jumps back to 0.3 or
    // drifts.
    field();
    EXPECT_NEAR(display(kPIDTERotateXTarget).get(), 0.25f, 1e-5);
    EXPECT_NEAR(display(kPIDTERotateXSource).get(), 0.25f, 1e-5);
    EXPECT_NEAR(display(kPIDTERotateYSource).get(), 0.1f, 1e-5);
}

// The neutral fill (a keyer not using its transform) folds a locate or
// axis set of any kind that came between two fields, and only once.
TEST_F(TESetTest, NeutralFillFoldsEverySetBetweenFields)
{
    const struct {
        const char* name;
        std::function<void()> set;
        int internalIndex;
        float expected;
    } cases[] = {
        {"absolute target", [this] { abs(kPIDTELocateXTarget, 2.0f); }, 3, 2.0f},
        {"relative source", [this] { rel(kPIDTELocateYSource, 1.5f); }, 4, 1.5f},
        {"axis target", [this] { abs(kPIDTELocateAxisXTarget, 3.0f); }, 0, 3.0f},
        {"detent",
         [this] {
             display(kPIDTELocateZSource).set(37.0f);
             CPISetData d = data(kPIDTELocateZSource, 0, kSetCmdDetent);
             EXPECT_EQ(te.setDetent(&d), 0);
         },
         5, 25.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setInternal(0, CVector3());
        setInternal(3, CVector3());
        te.updateSourceTargetParams();
        // An empty neutral fill first, so that each set really falls between two of them and
        // nothing from the case before is left to fold.
        te.fillNeutralTransformValues();
        c.set();
        EXPECT_TRUE(te.isLocatePending());
        te.fillNeutralTransformValues();
        EXPECT_FALSE(te.isLocatePending());
        EXPECT_NEAR(te.getInternalLocate(c.internalIndex).get(), c.expected, 1e-5f);
        // Folded once: a later move of the internal point stays.
        te.getInternalLocate(c.internalIndex).set(-7.0f);
        te.fillNeutralTransformValues();
        EXPECT_EQ(te.getInternalLocate(c.internalIndex).get(), -7.0f);
    }
}

TEST_F(TESetTest, SpinSizeAndPostGoToTheirParameters)
{
    const struct {
        uint16_t pid;
        // A null entry means that the parameter is fetched from the registry; the size is checked
        // on the feature's own object instead.
        CParamBaseTemplate<float>* param;
        float def;
    } rows[] = {{kPIDTESpinXSource, nullptr, 0}, {kPIDTESpinZTarget, nullptr, 0}, {kPIDTESize, &te.getSize(), 1},
                {kPIDTEPostLocateY, nullptr, 0}, {kPIDTEPostScale, nullptr, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pid);
        CParamBaseTemplate<float>& p = r.param != nullptr ? *r.param : display(r.pid);
        abs(r.pid, 0.3f);
        EXPECT_EQ(p.get(), 0.3f);
        rel(r.pid, 0.5f);
        EXPECT_FLOAT_EQ(p.get(), 0.8f);
        CPISetData d = data(r.pid, 0, kSetCmdDetent);
        EXPECT_EQ(te.setDetent(&d), 0);
        EXPECT_NE(p.get(), 0.8f);
        d = data(r.pid, 0, kSetCmdFactoryDefault);
        // Moves the value away from anything the detent may have left, so that reaching the
        // default can't be a leftover from the step before.
        p.set(0.4f);
        EXPECT_EQ(te.setToFactoryDefault(&d), 0);
        EXPECT_EQ(p.get(), r.def);
        // These parameters take their value immediately and have no part in the folding of locate
        // and rotation, so no flag may be raised.
        EXPECT_FALSE(te.isLocatePending());
        EXPECT_FALSE(te.isRotationPending());
    }
}

TEST_F(TESetTest, UnhandledPIDsArePrinted)
{
    const std::string hex = "3000010", dec = "50331664";
    using Op = std::function<uint16_t(CPISetData*)>;
    // Wraps the handlers that return nothing so that they fit the same table; the 0 is made up
    // here and says nothing about them.
    auto none = [this](void (CFrFeatureTETransform::*op)(CPISetData*)) {
        return Op([this, op](CPISetData* d) {
            (te.*op)(d);
            return uint16_t(0);
        });
    };
    const struct {
        const char* name;
        Op op;
        uint16_t pid;
        std::string id;
    } cases[] = {
        {"setAbs", [this](CPISetData* d) { return te.setAbs(d); }, kPIDTEAspectX, hex},
        {"setRel", [this](CPISetData* d) { return te.setRel(d); }, kPIDTEAspectX, dec},
        {"setDetent", [this](CPISetData* d) { return te.setDetent(d); }, 5512, dec},
        {"setFactoryDefault", [this](CPISetData* d) { return te.setToFactoryDefault(d); }, 40000, dec},
        {"setToggle", [this](CPISetData* d) { return te.setToggle(d); }, kPIDTELocateXSource, dec},
        {"setAbsQ", none(&CFrFeatureTETransform::setAbsQ), kPIDTELocateXSource, hex},
        {"setAbsLocateSource", none(&CFrFeatureTETransform::setAbsLocateSource), kPIDTERotateXSource, hex},
        {"setRelLocateSource", none(&CFrFeatureTETransform::setRelLocateSource), kPIDTESize, dec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPISetData d = data(c.pid, 1.0f);
        testsupport::StdoutCapture capture;
        EXPECT_EQ(c.op(&d), 0);
        // The PID is printed as a signed 16-bit number, so 40000 is expected as -25536.
        EXPECT_EQ(capture.text(), std::string("ERROR:CFrFeatureTETransform.") + c.name + " call with device " + c.id +
                                      " PID=" + std::to_string(int16_t(c.pid)) + "\n");
    }
    // Nothing changed but the rotation flag that setAbsQ sets all the same.
    EXPECT_FALSE(te.isLocatePending());
    EXPECT_TRUE(te.isRotationPending());
    EXPECT_EQ(te.getPendingAngle(0), 0.0f);
    EXPECT_EQ(display(kPIDTERotateXSource).get(), 0.0f);
}

int16_t panelSet(ObjMap& registry, uint16_t pid, uint8_t command, float value, bool negate = false)
{
    return tetest::panelSet(registry, kPartitionDID.getIDValue(), pid, command, value, negate);
}

TEST_F(TESetTest, PanelBytesReachTheFeature)
{
    // Starts from the registry alone, without touching te, and so covers the way from the panel's
    // bytes to the feature. The negate flag turns 2.0 into -2.0.
    EXPECT_EQ(panelSet(registry, kPIDTELocateXTarget, kSetCmdAbs, 2.0f, true), 0);
    EXPECT_EQ(display(kPIDTELocateXTarget).get(), -2.0f);
    EXPECT_EQ(panelSet(registry, kPIDTERotateZSource, kSetCmdRel, 0.25f), 0);
    EXPECT_EQ(panelSet(registry, kPIDTESpinYTarget, kSetCmdAbs, 0.5f), 0);
    EXPECT_EQ(display(kPIDTESpinYTarget).get(), 0.5f);
    field();
    EXPECT_EQ(internal(3).x, -2.0f);
    EXPECT_NEAR(display(kPIDTERotateZTarget).get(), 0.25f, 1e-5);
}

// Two panel threads set while the field thread fills and updates; the
// rotation stays a unit quaternion and the views settle consistent.
TEST_F(TESetTest, PanelsAndFieldTogether)
{
    CTETransformState& s = *te.getTransformState();
    std::atomic<bool> stop{false};
    std::atomic<int> panelsDone{0};
    auto panel = [&](int seed) {
        const uint16_t pids[] = {kPIDTERotateXSource, kPIDTERotateYTarget, kPIDTERotateZSource,
                                 kPIDTELocateXTarget, kPIDTELocateYSource, kPIDTELocateAxisZTarget,
                                 kPIDTELocateAxisXSource, kPIDTESpinXSource};
        const uint8_t commands[] = {kSetCmdAbs, kSetCmdRel, kSetCmdDetent, kSetCmdFactoryDefault};
        uint32_t state = 0x9E3779B9u * uint32_t(seed + 1);
        for (int i = 0; i < 3000; ++i) {
            // A plain pseudo-random step on unsigned arithmetic, which wraps by definition. Each
            // thread has its own start value, so the values it sends are the same on every run and
            // just the interleaving varies.
            state = state * 1664525u + 1013904223u;
            const uint16_t pid = pids[(state >> 8) % 8];
            const uint8_t command = commands[(state >> 16) % 4];
            // Ranges from about -1.32 to 1.31, so rotate sets beyond half a turn and beyond a full
            // turn occur too. The negate bit below simply alternates, since the multiplier and the
            // increment are both odd.
            const float value = float(int(state >> 24) - 128) / 97.0f;
            EXPECT_EQ(panelSet(registry, pid, command, value, (state & 1) != 0), 0);
        }
        ++panelsDone;
    };
    std::thread fieldTask([&] {
        int fields = 0;
        // At least ten fields run even when the panels finish early. The loop ends through the
        // count of finished panels below, so the 2 there has to match the number of panel threads.
        while (!stop.load() || fields < 10) {
            field();
            // The engine's axis and source-to-target matrices follow the
            // rotation.
            s.mAxisMatrix = s.mRotationDisplay;
            s.mSourceToTarget = s.mRotationDisplay;
            s.mTargetToSource.inverse(s.mSourceToTarget);
            ++fields;
            if (panelsDone.load() == 2) stop = true;
        }
    });
    std::thread panelA(panel, 1), panelB(panel, 2);
    panelA.join();
    panelB.join();
    // Joined before the checks, so that the state record and the views can be read here without a
    // race.
    fieldTask.join();

    // Settled: two quiet fields and the views agree with the inside.
    field();
    field();
    EXPECT_FALSE(te.isLocatePending());
    EXPECT_FALSE(te.isRotationPending());
    const CVector4 q = te.getRotate().get();
    EXPECT_NEAR(q.dot(q), 1.0, 1e-5);
    const CMatrix3& m4 = s.mAxisMatrix;
    const CVector3 l(internal(3).x, internal(3).y, -internal(3).z), a(internal(0).x, internal(0).y, -internal(0).z);
    // The same relation as in the axis test, T = L + A - M4·A. The tolerance is wider because
    // rounding adds up over thousands of mixed sets.
    const CVector3 t = l.add(a).subtract(m4 * a);
    const CVector3 shown = view(kPIDTELocateXTarget);
    expectNear(CVector3(shown.x, shown.y, -shown.z), t, 1e-3f);
    expectNear(view(kPIDTELocateAxisXTarget), CVector3(internal(3).x + internal(0).x, internal(3).y + internal(0).y,
                                                        internal(3).z + internal(0).z), 1e-3f);
    // A set that leaves the rotation as it was (a detent of 0.5 against the
    // 0.49998 it wraps to, or a zero of another rounding) asks for no new
    // angles, so a view may keep its own spelling of the same turn.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(te.getPendingAngle(i)));
        EXPECT_NEAR(display(kPIDTERotateXSource + i).get(), te.getPendingAngle(i), 1e-4f);
    }
    // The matrix was last rebuilt from the stored quaternion, so a rotation change that was never
    // announced through mRotationChanged would show up as a difference here.
    expectNear(rotationOf(q), s.mRotationDisplay, 1e-6f);
}

}  // namespace
