/*
 * Checks how path settings shape the values between keyframes, and how a rotation parameter uses
 * them. Most tests drive one path group: they store a path type or curve values for a register,
 * ask the group for tangents, and interpolate between records. Two kinds of value run through
 * them, the working value reached by set and get and the value stored per register; learning and
 * recalling move data between the two. The last tests leave the group out and attach a rotation
 * parameter to a page store, with a default or a recording path behind it.
 */
#include "emem/CurvePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamLeaves.h"
#include "emem/RotationParam.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/emem/EMemPageSupport.h"
#include "tests/emem/MemoryFamilies.h"
#include "tests/support/TestSupport.h"

namespace {

// Keyframes are pages of register 5. The fixture hands out four pages, so 0 to 3 are the ones the
// group tests can use.
CEMemReg kf(uint16_t page) { return CEMemReg{5, page}; }

// Builds the unit quaternion with w last. It holds half the angle, hence 360 and not 180 in the
// divisor: 80 degrees gives z = sin 40 and w = cos 40.
CVector4 aboutZ(double degrees)
{
    const double h = degrees * M_PI / 360.0;
    return CVector4(0.0f, 0.0f, float(std::sin(h)), float(std::cos(h)));
}

// Fills the value alone. The tangents keep their defaults, so a record meant for the curve path
// must go through makeVectorTangents first.
CRotationRecord recordOf(const CVector4& v)
{
    CRotationRecord r;
    r.mValue[0] = v.x;
    r.mValue[1] = v.y;
    r.mValue[2] = v.z;
    r.mValue[3] = v.w;
    return r;
}

// Equal up to the sign of the quaternion.
void expectSameRotation(const CVector4& a, const CVector4& b, const char* what = "")
{
    // The dot product of two unit quaternions is the cosine of half the angle between them, and a
    // quaternion and its negative are the same rotation, hence fabs. The tolerance of 1e-5 lets
    // rotations up to about half a degree apart pass.
    EXPECT_NEAR(std::fabs(a.dot(b)), 1.0, 1e-5) << what;
}

void expectUnit(const CVector4& v, const char* what = "")
{
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w)) << what;
    EXPECT_NEAR(v.dot(v), 1.0, 1e-5) << what;
}

// Member order matters: the group is built with a reference to the registry and attached to the
// store, so both are declared before it and are destroyed after it.
class PathGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        group.attach(store);
        givePages(store, 5, 4);
    }
    // Writes the stored values of one register and leaves the working values alone. The two adjust
    // values default to 1, which leaves the tangents unscaled; 0 flattens them.
    void setCurve(const CEMemReg& r, float t, float c, float b, float in = 1.0f, float out = 1.0f)
    {
        CCurvePath& curve = group.getCurve();
        curve.tension().setRegisterValue(r, t);
        curve.continuity().setRegisterValue(r, c);
        curve.bias().setRegisterValue(r, b);
        curve.incomingAdjust().setRegisterValue(r, in);
        curve.outgoingAdjust().setRegisterValue(r, out);
    }
    float tensionOf(const CEMemReg& r) { return group.getCurve().tension().registerValue(r); }

    ObjMap registry;
    CEMemPageStore store;
    CKfPathGroup group{CDeviceID(0x1234), nullptr, registry, 0, -32768, 32767};
};

// Each path type: the scalar tangents of 1, 3, 7, the rotation at both
// ends and at a quarter; types outside 0-3 are the ease path.
TEST_F(PathGroup, PathTypesSelectTheirPaths)
{
    const CRotationRecord a = recordOf(aboutZ(0));
    const CRotationRecord b = recordOf(aboutZ(80));
    // The ease curve 3t^2 - 2t^3 at t = 0.25 is 2.5 * 0.0625 = 0.15625, so on the 80 degree arc
    // the rotation stands at 12.5 degrees, where the linear type has reached 20.
    const float quarterEase = (3.0f - 2.0f * 0.25f) * 0.25f * 0.25f;
    struct Case {
        int16_t type;
        float in, out;
        float quarter;  // the fraction of the arc at t = 0.25; -1 the hold
    };
    // Linear tangents are the plain differences to the neighbours, 3 - 1 = 2 and 7 - 3 = 4. For
    // the hold the expected 9 is the value put in beforehand: it leaves the output untouched. Type
    // 3 is not in the table, as its result depends on the curve values.
    const Case cases[] = {
        {0, 9.0f, 9.0f, -1.0f},      {1, 2.0f, 4.0f, 0.25f},        {2, 0.0f, 0.0f, quarterEase},
        {4, 0.0f, 0.0f, quarterEase}, {-1, 0.0f, 0.0f, quarterEase}, {7, 0.0f, 0.0f, quarterEase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        group.getPathType()->setRegisterValue(kf(1), c.type);
        float out[2] = {9.0f, 9.0f};
        group.makeScalarTangents(out, kf(1), 1.0f, 3.0f, 7.0f);
        EXPECT_EQ(out[0], c.in);
        EXPECT_EQ(out[1], c.out);
        CVector4 v;
        expectSameRotation(group.interpolateVector(v, kf(1), a, b, 0.0f), aboutZ(0), "t = 0");
        // The hold does not jump at the end of the segment: at t = 1 it still gives the first
        // rotation, and reaching the second is left to the next segment.
        expectSameRotation(group.interpolateVector(v, kf(1), a, b, 1.0f), c.quarter < 0 ? aboutZ(0) : aboutZ(80),
                           "t = 1");
        expectSameRotation(group.interpolateVector(v, kf(1), a, b, 0.25f),
                           aboutZ(c.quarter < 0 ? 0.0 : 80.0 * c.quarter), "t = 0.25");
    }
}

TEST_F(PathGroup, CurveTangents)
{
    float out[2];
    // T = C = B = 0, adjust 1: central differences.
    setCurve(kf(1), 0, 0, 0);
    // The average of the two differences, (2 + 4) / 2 = 3, which is the same as (7 - 1) / 2. Both
    // sides get it, so the curve passes through the keyframe without a kink.
    group.makeScalarTangents(out, kf(1), 1.0f, 3.0f, 7.0f);
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    // Adjust never set: flat.
    setCurve(kf(1), 0, 0, 0, 0, 0);
    group.makeScalarTangents(out, kf(1), 1.0f, 3.0f, 7.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // T = 1: flat, and the vector tangents are the keyframe itself.
    setCurve(kf(1), 1, 0, 0);
    group.makeScalarTangents(out, kf(1), 1.0f, 3.0f, 7.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    CRotationRecord key = recordOf(aboutZ(40));
    // Tangents of a rotation are rotations themselves, used as control points. A flat one is
    // therefore the keyframe's own 40 degrees and not a zero vector, although the neighbours at 10
    // and 100 lie unevenly.
    group.makeVectorTangents(key, kf(1), aboutZ(10), aboutZ(40), aboutZ(100));
    expectSameRotation(CVector4(key.mInTangent[0], key.mInTangent[1], key.mInTangent[2], key.mInTangent[3]),
                       aboutZ(40));
    expectSameRotation(CVector4(key.mOutTangent[0], key.mOutTangent[1], key.mOutTangent[2], key.mOutTangent[3]),
                       aboutZ(40));
    // The Bezier ends on its keyframes; over an evenly turning path it
    // stays in the plane of the turn.
    setCurve(kf(1), 0, 0.3f, -0.2f);
    CRotationRecord a = recordOf(aboutZ(0));
    CRotationRecord b = recordOf(aboutZ(60));
    // Both keyframes see neighbours 60 degrees away on either side, so the turn is even. Both
    // records need their tangents, because the segment uses one side of each.
    group.makeVectorTangents(a, kf(1), aboutZ(-60), aboutZ(0), aboutZ(60));
    group.makeVectorTangents(b, kf(1), aboutZ(0), aboutZ(60), aboutZ(120));
    CVector4 v;
    expectSameRotation(group.interpolateVector(v, kf(1), a, b, 0.0f), aboutZ(0));
    expectSameRotation(group.interpolateVector(v, kf(1), a, b, 1.0f), aboutZ(60));
    // Continuity and bias shift the midpoint along the arc, so no angle is expected here; what
    // must hold is unit length and no part on the X or Y axis.
    group.interpolateVector(v, kf(1), a, b, 0.5f);
    expectUnit(v);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
}

// The reflected previous rotation and the next one cancel: the bisector
// has no direction and the keyframe itself stands in (no NaN, nothing off
// the keyframe's axis).
TEST_F(PathGroup, OppositeNeighboursKeepTheKeyframe)
{
    setCurve(kf(1), 0, 0, 0);
    const CVector4 cur = aboutZ(50);
    const CVector4 prev = aboutZ(20);
    const CVector4 d = CQuaternion::splineDouble(prev, cur);
    // Reflecting 20 degrees about 50 gives 80. Negating all four parts keeps that rotation but
    // makes the sum of the two quaternions exactly zero, so normalizing it would divide by zero.
    const CVector4 next(-d.x, -d.y, -d.z, -d.w);
    CRotationRecord key = recordOf(cur);
    group.makeVectorTangents(key, kf(1), prev, cur, next);
    const CVector4 out(key.mOutTangent[0], key.mOutTangent[1], key.mOutTangent[2], key.mOutTangent[3]);
    const CVector4 in(key.mInTangent[0], key.mInTangent[1], key.mInTangent[2], key.mInTangent[3]);
    expectUnit(out, "out");
    expectUnit(in, "in");
    expectSameRotation(out, cur, "out");

    // Slerp stays finite and unit for equal, nearly equal and opposite rotations.
    const CVector4 nearly(0.0f, 0.0f, std::sin(1e-4f), std::cos(1e-4f));
    const CVector4 opposite(0.0f, 0.0f, 0.0f, -1.0f);
    // For these three the sine of the angle between the quaternions is zero or nearly so. A slerp
    // that divided by it without a special case would return NaN or lose its length.
    for (const CVector4& b : {CVector4(), nearly, opposite}) {
        expectUnit(CQuaternion::slerp(CVector4(), b, 0.3f, 0));
    }
}

TEST_F(PathGroup, ShorterArcPastNinetyDegrees)
{
    // 200 degrees apart one way is 160 the other way: the blend goes the
    // short way, through 80 degrees the other side.
    const CRotationRecord a = recordOf(aboutZ(0));
    // At 200 degrees w is cos 100, about -0.17, so the dot product with the start is negative.
    // That sign tells the blend to go the other way round.
    const CRotationRecord b = recordOf(aboutZ(200));
    group.getPathType()->setRegisterValue(kf(0), 1);
    CVector4 v;
    group.interpolateVector(v, kf(0), a, b, 0.5f);
    expectSameRotation(v, aboutZ(-80));
}

// Builds a store request with its neighbours in time order; the next one goes through the
// constructor and the other three are set afterwards. In the calls below, mode 3 means no
// neighbours, 2 earlier ones only, 1 later ones only, and 0 a keyframe between two others.
CEMemLearnRequest store3(const CEMemReg& reg, uint32_t mode, const CEMemReg& prev2, const CEMemReg& prev,
                         const CEMemReg& next, const CEMemReg& next2)
{
    CEMemLearnRequest op(CEMemLearnRequest::kStore, reg, false, next);
    op.mMode = mode;
    op.mPrev2 = prev2;
    op.mPrev = prev;
    op.mNext2 = next2;
    return op;
}

TEST_F(PathGroup, CurveLearnRules)
{
    CCurvePath& curve = group.getCurve();
    const CEMemReg none = gEMemRegNone;
    // First keyframe: 1, 0, 0 whatever the working values.
    curve.tension().set(0.5f);
    curve.bias().set(0.2f);
    group.learnRegister(store3(kf(0), 3, none, none, none, none));
    EXPECT_EQ(tensionOf(kf(0)), 1.0f);
    EXPECT_EQ(curve.bias().registerValue(kf(0)), 0.0f);
    // A second after it: the first keeps tension 1 (nothing before it).
    group.learnRegister(store3(kf(1), 2, none, kf(0), none, none));
    EXPECT_EQ(tensionOf(kf(1)), 1.0f);
    EXPECT_EQ(tensionOf(kf(0)), 1.0f);
    // A third: the second, now in the middle, passes through.
    group.learnRegister(store3(kf(2), 2, kf(0), kf(1), none, none));
    EXPECT_EQ(tensionOf(kf(2)), 1.0f);
    EXPECT_EQ(tensionOf(kf(1)), 0.0f);
    // A new first keyframe before two: the old first becomes inner.
    setCurve(kf(0), 1, 0, 0);
    group.learnRegister(store3(kf(3), 1, none, none, kf(0), kf(1)));
    EXPECT_EQ(tensionOf(kf(0)), 0.0f);
    // Between two with working values 1, 0, 0: 0, 0, 0.
    curve.tension().set(1.0f);
    curve.continuity().set(0.0f);
    curve.bias().set(0.0f);
    const uint32_t setsBefore = curve.tension().getSetCount();
    group.learnRegister(store3(kf(2), 0, kf(0), kf(1), kf(3), none));
    EXPECT_EQ(tensionOf(kf(2)), 0.0f);
    // The working value changes along with the stored one, so what a panel would read agrees with
    // what was learned.
    EXPECT_EQ(curve.tension().get(), 0.0f);
    (void)setsBefore;
    // Other working values are never altered.
    curve.tension().set(0.5f);
    group.learnRegister(store3(kf(2), 0, kf(0), kf(1), kf(3), none));
    EXPECT_EQ(tensionOf(kf(2)), 0.5f);
    // Code 6 with an end mode takes 0, 0, 0 back to tension 1; other
    // settings or modes stay.
    setCurve(kf(1), 0, 0, 0);
    setCurve(kf(2), 0.5f, 0, 0);
    for (uint32_t mode : {0u, 1u}) {
        for (uint16_t page : {1, 2}) {
            CEMemLearnRequest clear(CEMemLearnRequest::kClear, kf(page), false, none);
            clear.mMode = mode;
            group.learnRegister(clear);
        }
    }
    EXPECT_EQ(tensionOf(kf(1)), 1.0f);
    // Page 2 holds 0.5, 0, 0, which is not the plain inner setting 0, 0, 0, so the clear leaves a
    // deliberately chosen tension alone.
    EXPECT_EQ(tensionOf(kf(2)), 0.5f);

    // The adjust values come with a learn that carries them; a recall, a
    // recall step and the working buffer leave the current ones.
    CEMemLearnRequest adjust = store3(kf(1), 0, none, kf(0), kf(2), none);
    adjust.mAdjustValid = 1;
    // Three pairs for three keyframes: the mPrev pair goes to the one before, page 0, the mReg
    // pair to the learned one, page 1, and the mReg2 pair to the next, page 2.
    adjust.mPrevIn = 0.5f;
    adjust.mPrevOut = 1.5f;
    adjust.mRegIn = 0.75f;
    adjust.mRegOut = 1.25f;
    adjust.mReg2In = 2.0f;
    adjust.mReg2Out = 0.25f;
    group.learnRegister(adjust);
    EXPECT_EQ(curve.incomingAdjust().registerValue(kf(0)), 0.5f);
    EXPECT_EQ(curve.outgoingAdjust().registerValue(kf(1)), 1.25f);
    EXPECT_EQ(curve.incomingAdjust().registerValue(kf(2)), 2.0f);
    // 7 matches none of the stored adjust values, so if one of the three calls below loaded them,
    // the check would see it. The tension, in contrast, does follow the working buffer.
    curve.incomingAdjust().set(7.0f);
    group.recallRegister(kf(0));
    CEMemRecallRequest step;
    step.setKeyframes(kf(0), kf(1));
    group.recallFromRequest(step);
    group.workingBuffer(2);
    EXPECT_EQ(curve.incomingAdjust().get(), 7.0f);
    EXPECT_EQ(curve.tension().get(), tensionOf(CEMemReg{1001, 0}));
    // A copy carries them along.
    group.copyRegister(CEMemReg{5, 0}, CEMemReg{9, 0});
    EXPECT_EQ(curve.incomingAdjust().registerValue(CEMemReg{9, 0}), 0.5f);
}

TEST_F(PathGroup, RegistryXmlAndText)
{
    // The stream context is global and would carry over into other tests. The checks up to the
    // restore are EXPECTs, which continue after a failure; an ASSERT would return early and skip
    // the restore.
    const CRegisterTarget savedStream = gRegStreamContext;
    gRegStreamContext = CRegisterTarget{};
    gRegStreamContext.mLive = 1;
    for (uint16_t pid : {kPIDPathHoldOn, kPIDPathType, kPIDPathTension, kPIDPathContinuity, kPIDPathBias}) {
        EXPECT_NE(registry.find(pid, 0x1234, 0), nullptr) << pid;
    }
    CCurvePath& curve = group.getCurve();
    group.getPathHold()->set(true);
    group.getPathType()->set(1);
    curve.tension().set(0.25f);
    curve.continuity().set(-0.5f);
    curve.bias().set(9.5f);
    std::ostringstream out;
    group.writeText(out);
    EXPECT_EQ(out.str().substr(0, 7), "true\n1\n");
    EXPECT_NE(out.str().find("0.25\n-0.5\n9.5\n"), std::string::npos) << out.str();

    // Every value is moved away from what was written, so the checks after the read can pass only
    // through the text.
    group.getPathHold()->set(false);
    group.getPathType()->set(3);
    curve.tension().set(0.0f);
    curve.continuity().set(0.0f);
    curve.bias().set(0.0f);
    std::istringstream in(out.str());
    EXPECT_TRUE(group.readText(in));
    EXPECT_TRUE(group.getPathHold()->get());
    EXPECT_EQ(group.getPathType()->get(), 1);
    EXPECT_EQ(curve.tension().get(), 0.25f);
    EXPECT_EQ(curve.bias().get(), 9.5f);

    // Values outside the range read as the defaults.
    curve.tension().set(0.5f);
    curve.continuity().set(0.5f);
    // Tension 20 and continuity -1e30 are out of range. The read still succeeds and puts 0 over
    // the 0.5 set just before; it neither clamps to the nearest limit nor keeps the old value.
    std::istringstream wide("false\n3\nSECTION\tCurvePath\t\"\"\n1\n<BEGIN>\n20\n-1e30\n0\n<END>\n");
    EXPECT_TRUE(group.readText(wide));
    EXPECT_EQ(curve.tension().get(), 0.0f);
    EXPECT_EQ(curve.continuity().get(), 0.0f);

    std::istringstream garbled("true\nx\n");
    EXPECT_FALSE(group.readText(garbled));
    gRegStreamContext = savedStream;
}

// A feature's group counts its hold and path type, its curve the five
// curve values, each in its family.
TEST(PathGroupCounting, HoldTypeAndCurveCountInTheirFamilies)
{
    using memoryfamilies::Gains;
    // Created outside the measured lambda, so that the gains hold what the group allocates and not
    // the registry itself. The five FloatRanged are tension, continuity, bias and the two adjust
    // values.
    ObjMap registry;
    const Gains gains =
        memoryfamilies::gainsOf([&] { CKfPathGroup group(CDeviceID(0x1234), nullptr, registry, 0, -32768, 32767); });
    EXPECT_EQ(gains, (Gains{{"Bool96", 1}, {"Short104B", 1}, {"FloatRanged", 5}}));
}

// Group and curve answer as parameter containers on the owner's registry:
// a panel set reaches the curve's tension, lookups find the registered
// parameters, a custom action fails silently, other types are refused
// with the line.
TEST_F(PathGroup, MessagesWorkOnTheOwnersRegistry)
{
    CPISetData set;
    set.mPID = kPIDPathTension;
    set.mDeviceID = CDeviceID(0x1234);
    set.mSetCommand = kSetCmdAbs;
    set.setFloat(0.5f);
    struct Case {
        const char* name;
        uint32_t op;
        uint16_t pid;
        bool withSet;
        uint32_t answer;
        bool line;
    };
    // Two kinds of refusal are kept apart: a supported type that cannot be carried out answers
    // kIOCFail and prints nothing, while an unsupported type answers kIOCOpTypeNotSupported and
    // prints the line.
    const Case cases[] = {
        {"register", kIOCOpTypeRegister, 0, false, kIOCSuccess, false},
        {"set", kIOCOpTypeSetParam, 0, true, kIOCSuccess, false},
        {"set without data", kIOCOpTypeSetParam, 0, false, kIOCFail, false},
        {"list without data", kIOCOpTypeSetList, 0, false, kIOCFail, false},
        {"param object", kIOCOpTypeGetParamObject, kPIDPathType, false, kIOCSuccess, false},
        {"unknown param", kIOCOpTypeGetParamObject, kPIDPathBias + 100, false, kIOCFail, false},
        {"event without data", kIOCOpTypeGetListObject, 0, false, kIOCFail, false},
        {"event object", kIOCOpTypeGetEventObject, 0, false, kIOCFail, false},
        {"custom action", kIOCOpTypeOpActionCustom, 0, false, kIOCFail, false},
        {"value", kIOCOpTypeGetParamValue, 0, false, kIOCOpTypeNotSupported, true},
        {"event", kIOCOpTypeEvent, 0, false, kIOCOpTypeNotSupported, true},
    };
    struct Target {
        const char* name;
        std::function<uint32_t(CFrameMsg&)> process;
    };
    const Target targets[] = {{"CKfPathGroup", [&](CFrameMsg& m) { return group.processMsg(m); }},
                              {"CCurvePath", [&](CFrameMsg& m) { return group.getCurve().processMsg(m); }}};
    for (const Target& t : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + c.name);
            // The one set message is reused for both targets, so the tension goes back to 0 first;
            // otherwise the 0.5 from the group's run would hide a curve that ignores the message.
            group.getCurve().tension().set(0.0f);
            CFrameMsg msg;
            msg.mOpType = c.op;
            msg.mPID = c.pid;
            // A register message starts with device id 0, so the 0x1234 checked afterwards must
            // have been filled in by the handler.
            msg.mTargetDID = CDeviceID(c.op == kIOCOpTypeRegister ? 0 : 0x1234);
            if (c.withSet) {
                msg.mDataType = kMsgDataSetData;
                msg.mSetData = &set;
            }
            testsupport::StdoutCapture out;
            EXPECT_EQ(t.process(msg), c.answer);
            const std::string line = "ERROR: " + std::string(t.name) +
                                     "::processMsg() called with un-supported optype.";
            EXPECT_EQ(out.text(), c.line ? line + "\n" : std::string());
            if (c.op == kIOCOpTypeRegister) {
                EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x1234u);
            }
            if (c.withSet) {
                EXPECT_EQ(group.getCurve().tension().get(), 0.5f);
            }
            // This holds for the curve as a target too, although the path type belongs to the
            // group: the lookup goes through the shared registry and not through the target's own
            // members.
            if (c.answer == kIOCSuccess && c.op == kIOCOpTypeGetParamObject) {
                EXPECT_EQ(msg.mResultParam, group.getPathType());
            }
        }
    }
}

// ---- the rotation parameter ----

class RecordingPath : public CKfPathIface {
public:
    bool isHoldOn() const override { return false; }
    void makeVectorTangents(CRotationRecord&, const CEMemReg&, const CVector4& p, const CVector4& c,
                            const CVector4& n) const override
    {
        mPrev = p;
        mCur = c;
        mNext = n;
    }
    void makeScalarTangents(float (&)[2], const CEMemReg&, float, float, float) const override {}
    CVector4& interpolateVector(CVector4& out, const CEMemReg&, const CRotationRecord& a, const CRotationRecord&,
                                float) const override
    {
        out = CVector4(a.mValue[0], a.mValue[1], a.mValue[2], a.mValue[3]);
        return out;
    }
    mutable CVector4 mPrev, mCur, mNext;
};

class Spin : public CRegIntrpParamTemplate<CVector4> {
public:
    explicit Spin(const CKfPathIface& path) : CRegIntrpParamTemplate<CVector4>(kPIDPathTension, false, CVector4(), path)
    {
    }
};

TEST(RotationPath, SegmentStepsFollowTheEasedProgressAndEndOnTarget)
{
    CEMemPageStore store;
    Spin p(CDefaultKfPath::forFamily(2));
    p.attach(store);
    const CVector4 a = aboutZ(0);
    const CVector4 b = aboutZ(120);
    p.setRegisterValue(CEMemReg{1, 0}, a);
    p.setRegisterValue(CEMemReg{2, 0}, b);
    // One run starts on the source, the other 40 degrees off it. The steps in between are compared
    // for the first run alone; both must end on the target.
    for (const CVector4& start : {a, aboutZ(-40)}) {
        p.set(start);
        CEMemRecallRequest r;
        r.mSource = CEMemReg{1, 0};
        r.mTarget = CEMemReg{2, 0};
        r.mTransition = true;
        r.mWeights[0] = 1.0f;
        r.mWeights[2] = 0.0f;
        for (int i = 0; i <= 10; ++i) {
            const float t = i / 10.0f;
            r.dissolveStep(t);
            // Marks the first step of the segment. The steps then run in rising t, as each recall
            // carries on from the state the one before left.
            r.mCut1 = i == 0;
            p.recallFromRequest(r);
            if (start.w == a.w && start.z == a.z) {
                // The same ease as above: t = 0.3 gives 2.4 * 0.09 = 0.216, about 26 of the 120
                // degrees.
                const float h01 = (3.0f - 2.0f * t) * t * t;
                EXPECT_NEAR(p.getStepFraction(), h01, 1e-5f) << t;
                expectSameRotation(p.get(), CQuaternion::slerp(a, b, h01, 0));
            }
        }
        // Exactly on target at the segment's end, wherever it started.
        EXPECT_NEAR(p.getStepFraction(), 1.0f, 1e-6f);
        expectSameRotation(p.get(), b);
    }
    // The end flag jumps to the target.
    p.set(a);
    CEMemRecallRequest end;
    end.mTarget = CEMemReg{2, 0};
    end.mTransition = true;
    end.mCut2 = true;
    p.recallFromRequest(end);
    // Compared exactly and with the sign: the jump takes over the stored quaternion itself, with
    // no interpolation that could round it.
    EXPECT_EQ(p.get().z, b.z);
    EXPECT_EQ(p.get().w, b.w);
}

TEST(RotationPath, NeighboursOfAKeyframe)
{
    CEMemPageStore store;
    RecordingPath path;
    Spin p(path);
    p.attach(store);
    givePages(store, 5, 2);
    const CVector4 a = aboutZ(10);
    const CVector4 b = aboutZ(70);
    p.setRegisterValue(kf(0), a);
    p.setRegisterValue(kf(1), b);
    // One keyframe: itself three times.
    p.computeKeyframeTangents(gEMemRegNone, kf(0), gEMemRegNone);
    expectSameRotation(path.mPrev, a);
    expectSameRotation(path.mCur, a);
    expectSameRotation(path.mNext, a);
    // Two: the missing neighbour is the other one mirrored.
    p.updateKeyframes({kf(0), kf(1)});
    expectSameRotation(path.mPrev, a);
    expectSameRotation(path.mNext, aboutZ(130));
    p.computeKeyframeTangents(gEMemRegNone, kf(0), kf(1));
    expectSameRotation(path.mPrev, aboutZ(-50));
    expectSameRotation(path.mNext, b);
}

TEST(RotationPath, ZeroRotationTextIsRefused)
{
    CEMemPageStore store;
    Spin p(CDefaultKfPath::forFamily(2));
    p.attach(store);
    p.setRegisterValue(CEMemReg{7, 0}, aboutZ(30));
    CRegisterTarget t;
    t.set(7, 0, 0);
    std::istringstream zero("0\t0\t0\t0");
    EXPECT_FALSE(p.readRegisterValue(zero, t));
    // Four zeros have no direction and cannot be normalized to a rotation. The refusal does not
    // keep the old 30 degrees: the register falls back to the default rotation.
    expectSameRotation(p.registerValue(CEMemReg{7, 0}), CVector4());
}

}  // namespace
