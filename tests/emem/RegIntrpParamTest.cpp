/*
 * Checks a float parameter whose keyframes each keep a value with an in and an out tangent in a
 * page store. The tests attach a store, write keyframe values, have tangents derived from the
 * neighbouring keyframes, then evaluate a segment into a buffer register or recall it into the
 * current value. Tangents come from the curve of a path group; the parameter built without a group
 * gets flat ones. A recall request selects the cubic weights, a dissolve, a cut or leaving the
 * value alone.
 */
#include "emem/RegIntrpParam.h"

#include <gtest/gtest.h>

#include "tests/api/cpi/TestCurve.h"
#include "tests/emem/EMemPageSupport.h"

#include <sstream>
#include <vector>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamXml.h"

namespace {

class RegIntrp : public CRegIntrpParamTemplate<float> {
public:
    explicit RegIntrp(float def = 0.5f) : CRegIntrpParamTemplate<float>(kPIDPathTension, false, def, -100.0f, 100.0f)
    {
        mValueType = kParamTypeFloat;
    }
    // Handing the group to the base enters the parameter in the group's list, which is how its
    // curve is asked for tangents.
    RegIntrp(CKfPathGroup& group) : CRegIntrpParamTemplate<float>(kPIDPathTension, false, 0.5f, -100.0f, 100.0f, group)
    {
        mValueType = kParamTypeFloat;
    }
};

CEMemReg kf(uint16_t page) { return CEMemReg{5, page}; }

class Intrp : public ::testing::Test {
protected:
    void SetUp() override { p.attach(holder); }
    // Stores the values in pages 0, 1, 2 and so on of register 5. It derives no tangents, so a
    // test that needs them calls updateKeyframes() afterwards.
    void keyframes(std::initializer_list<float> values)
    {
        uint16_t page = 0;
        givePages(holder, 5, static_cast<uint16_t>(values.size()));
        for (float v : values) {
            p.setRegisterValue(kf(page++), v);
        }
    }

    // Declared before p so that it is destroyed after p, which stays attached to it.
    CEMemPageStore holder;
    RegIntrp p;
};

// The cubic Hermite basis at t: the weights an ease from S to T uses.
CEMemRecallRequest easeAt(float t, CEMemReg source, CEMemReg target)
{
    CEMemRecallRequest r;
    const float t2 = t * t, t3 = t2 * t;
    // The weights apply in the order source value, source out tangent, target value, target in
    // tangent. At t = 0.5 they are 0.5, 0.125, 0.5 and -0.125.
    r.mWeights[0] = 2 * t3 - 3 * t2 + 1;
    r.mWeights[1] = t3 - 2 * t2 + t;
    r.mWeights[2] = -2 * t3 + 3 * t2;
    r.mWeights[3] = t3 - t2;
    r.mSource = source;
    r.mTarget = target;
    return r;
}

TEST_F(Intrp, DefaultCurveEasesWithoutOvershoot)
{
    keyframes({2.0f, 6.0f});
    p.updateKeyframes({kf(0), kf(1)});
    EXPECT_EQ(p.record(kf(0)).mOutTangent, 0.0f);
    EXPECT_EQ(p.record(kf(1)).mInTangent, 0.0f);
    // Carries the previous sample, so the loop proves the ease never falls back; at i = 10 the
    // weights are 0, 0, 1, 0 and it ends on the target.
    float last = 2.0f;
    for (int i = 0; i <= 10; ++i) {
        p.copyFromRequestSource(gEMemRegWorkingBuffer, easeAt(i / 10.0f, kf(0), kf(1)));
        const float v = p.registerValue(gEMemRegWorkingBuffer);
        EXPECT_GE(v, last) << i;
        EXPECT_LE(v, 6.0f) << i;
        last = v;
    }
    EXPECT_FLOAT_EQ(last, 6.0f);
    p.copyFromRequestSource(gEMemRegWorkingBuffer, easeAt(0.5f, kf(0), kf(1)));
    // With flat tangents only the values count: 2 * 0.5 + 6 * 0.5 = 4.
    EXPECT_FLOAT_EQ(p.registerValue(gEMemRegWorkingBuffer), 4.0f);
}

TEST(IntrpGroup, CurvesOfTheGroupHoldAndSetTangents)
{
    TestCurve curve;
    CKfPathGroup group(curve);
    CEMemPageStore holder;
    RegIntrp p(group);
    p.attach(holder);
    ASSERT_EQ(group.getParams().size(), 1u);
    EXPECT_EQ(group.getParams()[0], static_cast<CKfTangentIface*>(&p));

    givePages(holder, 5, 4);
    const float values[] = {1.0f, 3.0f, 7.0f, 8.0f};
    for (uint16_t i = 0; i < 4; ++i) {
        p.setRegisterValue(kf(i), values[i]);
    }
    // Keyframe 1 changed: windows (0,1,2), then (none,0,1), then (1,2,3).
    p.computeTangents(gEMemRegNone, kf(0), kf(1), kf(2), kf(3));
    // The curve logs the page of each window's middle keyframe, so this also fixes the order: the
    // changed one, the one before, the one after.
    EXPECT_EQ(curve.mCalls, (std::vector<uint16_t>{1, 0, 2}));
    EXPECT_FLOAT_EQ(p.record(kf(1)).mOutTangent, 3.0f);   // (7 - 1) / 2
    // Keyframe 0 has no predecessor, so one is mirrored: 1 - (3 - 1) = -1, and (3 - -1) / 2 = 2.
    EXPECT_FLOAT_EQ(p.record(kf(0)).mOutTangent, 2.0f);   // previous mirrored: -1
    EXPECT_FLOAT_EQ(p.record(kf(2)).mInTangent, 2.5f);    // (8 - 3) / 2
    EXPECT_FLOAT_EQ(p.record(kf(3)).mInTangent, 0.0f);    // not asked for
    // Next missing: mirrored from the previous one; both missing: flat.
    p.computeKeyframeTangents(kf(2), kf(3), gEMemRegNone);
    // The mirrored next value is 8 + (8 - 7) = 9, giving (9 - 7) / 2 = 1.
    EXPECT_FLOAT_EQ(p.record(kf(3)).mInTangent, 1.0f);
    p.computeKeyframeTangents(gEMemRegNone, kf(3), gEMemRegNone);
    EXPECT_FLOAT_EQ(p.record(kf(3)).mInTangent, 0.0f);
    curve.mCalls.clear();
    // Without a middle keyframe there is nothing to store a tangent in, so the curve is not asked
    // even though both neighbours exist.
    p.computeKeyframeTangents(kf(0), gEMemRegNone, kf(1));
    EXPECT_TRUE(curve.mCalls.empty());

    // The curve's tangents shape the segment: S.value w0 + S.out w1 + T.value w2 + T.in w3.
    CEMemRecallRequest r = easeAt(0.5f, kf(1), kf(2));
    p.copyFromRequestSource(gEMemRegScratch, r);
    EXPECT_FLOAT_EQ(p.registerValue(gEMemRegScratch), 3 * 0.5f + 3 * 0.125f + 7 * 0.5f - 2.5f * 0.125f);

    curve.mHold = true;
    p.copyFromRequestSource(gEMemRegScratch, r);
    // A holding curve overrides the weights: the same request that gave 5.0625 now yields the
    // source value.
    EXPECT_EQ(p.registerValue(gEMemRegScratch), 3.0f);
}

TEST_F(Intrp, UpdateKeyframesWalksTheList)
{
    TestCurve curve;
    CKfPathGroup group(curve);
    CEMemPageStore h;
    // The fixture's p has no group, so a second parameter with its own store is needed to see
    // curve calls.
    RegIntrp q(group);
    q.attach(h);
    givePages(h, 5, 3);
    q.setRegisterValue(kf(0), 0.0f);
    q.setRegisterValue(kf(1), 4.0f);
    q.setRegisterValue(kf(2), 6.0f);
    q.updateKeyframes({kf(0), kf(1), kf(2)});
    EXPECT_EQ(curve.mCalls, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(q.record(kf(0)).mOutTangent, 4.0f);  // (4 - -4) / 2
    EXPECT_FLOAT_EQ(q.record(kf(1)).mOutTangent, 3.0f);
    EXPECT_FLOAT_EQ(q.record(kf(2)).mInTangent, 2.0f);   // (8 - 4) / 2
}

TEST_F(Intrp, CopiesKeepOrTakeTangents)
{
    // The record's fields are in tangent, out tangent, value, in that order.
    CKeyframeRecord* from = p.writableRecord(kf(0));
    *from = CKeyframeRecord{1.0f, 2.0f, 3.0f};
    CKeyframeRecord* to = p.writableRecord(CEMemReg{9, 0});
    *to = CKeyframeRecord{-1.0f, -2.0f, -3.0f};
    // The destination comes first here, while copyRegister() below takes the source first. Only
    // the value 3 moves; the destination's tangents stay.
    p.copyRegisterValue(CEMemReg{9, 0}, kf(0));
    const CKeyframeRecord copied = p.record(CEMemReg{9, 0});
    EXPECT_EQ(copied.mValue, 3.0f);
    EXPECT_EQ(copied.mInTangent, -1.0f);
    EXPECT_EQ(copied.mOutTangent, -2.0f);
    // Whole records, every page.
    p.copyRegister(CEMemReg{5, 0}, CEMemReg{10, 0});
    EXPECT_EQ(p.record(CEMemReg{10, 0}).mOutTangent, 2.0f);
    p.set(9.0f);
    p.storeCurrent(CEMemReg{10, 0});
    EXPECT_EQ(p.record(CEMemReg{10, 0}).mValue, 9.0f);
    // Storing the current value replaces the value alone; the in tangent is still the one copied
    // from register 5.
    EXPECT_EQ(p.record(CEMemReg{10, 0}).mInTangent, 1.0f);
    // None is harmless.
    p.copyFromRequestSource(gEMemRegNone, easeAt(0.5f, kf(0), kf(0)));
    p.computeTangents(gEMemRegNone, gEMemRegNone, gEMemRegNone, gEMemRegNone, gEMemRegNone);
    // Reading the none register answers the parameter's default.
    EXPECT_EQ(p.registerValue(gEMemRegNone), 0.5f);
}

TEST_F(Intrp, RecallFollowsTheEffect)
{
    keyframes({2.0f, 6.0f});
    CEMemRecallRequest r;
    r.mSource = kf(0);
    r.mTarget = kf(1);
    p.set(10.0f);
    p.recallFromRequest(r);
    EXPECT_EQ(p.get(), 2.0f);
    // The set count reads zero after a recall, although set() ran just before it.
    EXPECT_EQ(p.getSetCount(), 0u);

    r.mTransition = true;
    r.mFraction = 0.0f;
    // Moves half of the way from 2 to 6, hence 4 below.
    r.dissolveStep(0.5f);
    p.recallFromRequest(r);
    EXPECT_EQ(p.get(), 4.0f);
    // The cut wins over the dissolve: the same request now lands on the target instead of
    // blending.
    r.mCut2 = true;
    p.recallFromRequest(r);
    EXPECT_EQ(p.get(), 6.0f);
    r.mLeave = true;
    r.mTransition = false;
    p.set(1.0f);
    p.recallFromRequest(r);
    EXPECT_EQ(p.get(), 1.0f);
    EXPECT_EQ(p.getSetCount(), 0u);
}

TEST_F(Intrp, DeltaAfterLatch)
{
    p.set(3.0f);
    // Latching 3 makes it the reference: valueOrDelta(false) answers the distance from it,
    // valueOrDelta(true) the value itself.
    p.latch(p.get());
    EXPECT_EQ(p.valueOrDelta(false), 0.0f);
    EXPECT_EQ(p.valueOrDelta(true), 3.0f);
    p.set(4.5f);
    EXPECT_EQ(p.valueOrDelta(false), 1.5f);
}

TEST_F(Intrp, SavedAsValueOnly)
{
    *p.writableRecord(CEMemReg{3, 0}) = CKeyframeRecord{1.0f, 2.0f, 2.5f};
    // Saving and loading go to the register chosen by this global, so it must be reset at the end
    // or later tests would inherit it.
    gRegisterTarget.set(3, 0, 0);
    pugi::xml_document doc;
    CNVXmlDoc::instance().newDocument("EMem");
    CNVXmlNodeRef element(CNVXmlDoc::instance().getRoot().node().append_child("Path"));
    saveRegParam<CRegIntrpTag>(element, p);
    std::ostringstream out;
    element.node().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<Path><RegIntrp name=\"PathTension\" datatype=\"Float\">2.5</RegIntrp></Path>");

    *p.writableRecord(CEMemReg{3, 0}) = CKeyframeRecord{1.0f, 2.0f, 0.0f};
    // The stored value was zeroed above, so 2.5 can only come from the element; the out tangent is
    // not in the XML and stays at 2.
    loadRegParam<CRegIntrpTag>(element, p);
    EXPECT_EQ(p.record(CEMemReg{3, 0}).mValue, 2.5f);
    EXPECT_EQ(p.record(CEMemReg{3, 0}).mOutTangent, 2.0f);
    // The same element is not found under another tag.
    loadRegParam<CRegParamTag>(element, p);
    // When no element matches the tag, loading puts the default in the register rather than
    // keeping 2.5.
    EXPECT_EQ(p.registerValue(CEMemReg{3, 0}), 0.5f);
    gRegisterTarget = CRegisterTarget();
}

}  // namespace

namespace {

TEST(IntrpStep, DissolveEndsExactlyOnTheTarget)
{
    CEMemPageStore holder;
    TestCurve curve;
    CKfPathGroup group(curve);
    RegIntrp p(group);
    p.attach(holder);
    givePages(holder, 5, 2);
    p.setRegisterValue(kf(0), 0.0f);
    p.setRegisterValue(kf(1), 10.0f);
    p.set(0.0f);

    CEMemRecallRequest r;
    r.mSource = kf(0);
    r.mTarget = kf(1);
    r.mTransition = true;
    r.mFraction = 0.0f;
    r.dissolveStep(0.5f);
    p.recallFromRequest(r);
    EXPECT_FLOAT_EQ(p.get(), 5.0f);
    r.dissolveStep(1.0f);
    p.recallFromRequest(r);
    // An exact comparison on purpose: the last step must reach the target without a rounding
    // remainder.
    EXPECT_EQ(p.get(), 10.0f);
    EXPECT_EQ(p.getSetCount(), 0u);

    // Between keyframes: the cubic, or the source while the path holds.
    CEMemRecallRequest between = easeAt(0.5f, kf(0), kf(1));
    // No tangents were derived here, so the cubic gives 0 * 0.5 + 10 * 0.5 = 5.
    p.recallFromRequest(between);
    EXPECT_FLOAT_EQ(p.get(), 5.0f);
    curve.mHold = true;
    p.recallFromRequest(between);
    EXPECT_EQ(p.get(), 0.0f);

    // No keyframes: nothing changes but the counters.
    between.mLeave = true;
    p.set(3.0f);
    p.recallFromRequest(between);
    EXPECT_EQ(p.get(), 3.0f);
    EXPECT_EQ(p.getSetCount(), 0u);
}

}  // namespace
