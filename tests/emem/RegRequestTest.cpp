// Register requests across the kinds and storage forms, and the
// interpolation record that recalls hand to the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegIntrpParam.h"
#include "emem/RegParamLeaves.h"
#include "tests/api/cpi/TestCurve.h"
#include "tests/emem/EMemPageSupport.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

class PagedFloat : public CRegRangeParamTemplate<float> {
public:
    PagedFloat() : CRegRangeParamTemplate<float>(kPIDPathTension, false, 1.0f, 0.0f, 100.0f) {}
};

class IntrpFloat : public CRegIntrpParamTemplate<float> {
public:
    explicit IntrpFloat(float minimum = 0.0f, float maximum = 100.0f, bool wrap = false)
        : CRegIntrpParamTemplate<float>(kPIDPathTension, false, 1.0f, minimum, maximum)
    {
        mValueType = kParamTypeFloat;
        mWrap = wrap ? 1 : 0;
    }
};

class LevelFloat : public CRegParamLevelTemplate<float> {
public:
    LevelFloat() : CRegParamLevelTemplate<float>(kPIDPathTension, false, 1.0f, 0.0f, 100.0f) {}
};

class Collector : public CEMemLearnRequest::CCopyTarget {
public:
    void addHook(CRegParamHook& hook) override { mHooks.push_back(&hook); }
    std::vector<CRegParamHook*> mHooks;
};

// One parameter of each form on a store whose register 5 holds three
// keyframe pages of 10, 20 and 30.
struct Kinds {
    Kinds()
    {
        paged.attach(store);
        intrp.attach(store);
        givePages(store, 5, 3);
        for (uint16_t p = 0; p < 3; ++p) {
            paged.setRegisterValue(reg(5, p), 10.0f * (p + 1));
            intrp.setRegisterValue(reg(5, p), 10.0f * (p + 1));
        }
        // One value per register: page 0's.
        level.setRegisterValue(reg(5), 10.0f);
        all = {&paged, &intrp, &level};
    }
    CEMemPageStore store;
    PagedFloat paged;
    IntrpFloat intrp;
    LevelFloat level;
    std::vector<CRegParamBaseTemplate<float>*> all;
};

CEMemLearnRequest request(uint32_t code, const CEMemReg& r, const CEMemReg& target = gEMemRegNone)
{
    return CEMemLearnRequest(code, r, false, target);
}

// Per request: what each of paged, interpolated and level forms stores in
// register 5 (pages 0 to 2) and 1000, after current 20 latched and then
// set to 25.
struct RequestCase {
    const char* name;
    uint32_t code;
    uint16_t page;
    uint8_t undo;
    uint8_t allKeyframes;
    uint8_t absolute;
    uint8_t levelSettings;
    std::vector<float> paged;
    std::vector<float> intrp;
    std::vector<float> level;
    // The set counter left by each form.
    bool marksCleared;
    // Set to 25 after the latch; otherwise current stays the latched 20.
    bool setSinceLatch = true;
};

TEST(RegRequests, CodesAcrossKindsAndForms)
{
    const std::vector<RequestCase> cases = {
        // Learn into page 1, with undo.
        {"learn", 3, 1, 1, 0, 0, 1, {10, 25, 30, 20}, {10, 25, 30, 20}, {25, 20, 30, 10}, true},
        // The level form without level settings only clears the marks.
        {"learn no level", 3, 1, 0, 0, 0, 0, {10, 25, 30, 1}, {10, 25, 30, 1}, {10, 20, 30, 1}, true},
        // Update of the changed value into the register's page.
        {"update", 4, 1, 0, 0, 0, 0, {10, 25, 30, 1}, {10, 25, 30, 1}, {25, 20, 30, 1}, false},
        // Not set since the latch: the register stays.
        {"update unchanged", 4, 1, 0, 0, 0, 0, {10, 20, 30, 1}, {10, 20, 30, 1}, {10, 20, 30, 1}, false, false},
        // Update of every keyframe: plain kinds take the value; the
        // interpolated float moves the others by the change since the
        // latch (5); the level form (no keyframes) does nothing.
        {"all relative", 4, 1, 0, 1, 0, 0, {25, 25, 25, 1}, {15, 20, 35, 1}, {10, 20, 30, 1}, true},
        {"all absolute", 4, 1, 0, 1, 1, 0, {25, 25, 25, 1}, {25, 25, 25, 1}, {10, 20, 30, 1}, true},
        // Clipboard: the level form copies into the target register (7).
        {"clipboard", 5, 0, 1, 0, 0, 0, {10, 20, 30, 10}, {10, 20, 30, 10}, {10, 20, 30, 10}, false},
        {"mark learned", 6, 0, 0, 0, 0, 0, {10, 20, 30, 1}, {10, 20, 30, 1}, {10, 20, 30, 1}, true},
        {"list tangents", 7, 0, 0, 0, 0, 0, {10, 20, 30, 1}, {10, 20, 30, 1}, {10, 20, 30, 1}, false},
        {"mark loaded", 8, 0, 0, 0, 0, 0, {10, 20, 30, 1}, {10, 20, 30, 1}, {10, 20, 30, 1}, true},
        {"unknown", 9, 0, 0, 0, 0, 0, {10, 20, 30, 1}, {10, 20, 30, 1}, {10, 20, 30, 1}, false},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Kinds k;
        Collector collector;
        std::vector<std::vector<float>> expected = {c.paged, c.intrp, c.level};
        for (size_t i = 0; i < k.all.size(); ++i) {
            CRegParamBaseTemplate<float>& p = *k.all[i];
            p.set(20.0f);
            p.latch(20.0f);
            if (c.setSinceLatch) {
                p.set(25.0f);
            }
            CEMemLearnRequest op = request(c.code, reg(5, c.page), reg(7));
            op.mKeepUndo = c.undo;
            op.mAltUpdate = c.allKeyframes;
            op.mAbsolute = c.absolute;
            op.mLevelSettings = c.levelSettings;
            op.mCopyTarget = &collector;
            p.learnRegister(op);
            // The level form keeps one value per register: page 0 is register 5.
            const bool own = i == 2;
            std::vector<float> stored;
            if (own) {
                stored = {p.registerValue(reg(5)), expected[i][1], expected[i][2],
                          p.registerValue(gEMemRegUserDefault)};
            } else {
                for (uint16_t page = 0; page < 3; ++page) {
                    stored.push_back(p.registerValue(reg(5, page)));
                }
                stored.push_back(p.registerValue(gEMemRegUserDefault));
            }
            EXPECT_EQ(stored, expected[i]) << "form " << i;
            // The level form has no keyframes to update: it leaves its marks.
            if (c.marksCleared && !(own && c.allKeyframes != 0)) {
                EXPECT_EQ(p.getSetCount(), 0u) << "form " << i;
                EXPECT_FALSE(p.isChanged()) << "form " << i;
            }
            if (c.code == 5 && own) {
                EXPECT_EQ(p.registerValue(reg(7)), 10.0f);
            }
        }
        // Code 5: the paged forms hand their hook to the collector.
        EXPECT_EQ(collector.mHooks.size(), c.code == 5 ? 2u : 0u);
        // Nothing reached the default page.
        EXPECT_EQ(k.store.readMember<float>(reg(600, 4), k.paged.getMemberIndex()), 1.0f);
        EXPECT_EQ(k.store.readMember<CKeyframeRecord>(reg(600, 4), k.intrp.getMemberIndex()).mValue, 1.0f);
    }
}

TEST(RegRequests, RegisterNoneIsHarmlessInEveryCode)
{
    Kinds k;
    Collector collector;
    for (CRegParamBaseTemplate<float>* p : k.all) {
        for (uint32_t code = 1; code <= 9; ++code) {
            CEMemLearnRequest op = request(code, gEMemRegNone, gEMemRegNone);
            op.mKeepUndo = 1;
            op.mAltUpdate = code == 4 ? 1 : 0;
            op.mAdjustValid = 1;
            op.mCopyTarget = &collector;
            op.mPrev2 = op.mPrev = op.mRegister2 = op.mNext2 = gEMemRegNone;
            p->set(50.0f);
            p->learnRegister(op);
        }
        p->recallRegister(gEMemRegNone);
        p->copyRegister(gEMemRegNone, reg(5));
        p->copyRegister(reg(5), gEMemRegNone);
        p->swapWithUserDefault(gEMemRegNone);
        EXPECT_EQ(p->get(), 50.0f);
        EXPECT_EQ(p->registerValue(gEMemRegNone), 1.0f);
        EXPECT_EQ(p->registerValue(gEMemRegUserDefault), 1.0f);
        EXPECT_EQ(p->registerValue(reg(5, 2)), p == &k.level ? 10.0f : 30.0f);
    }
    EXPECT_EQ(k.store.getDefaultPage().mFloats[0][k.paged.getMemberIndex()], 1.0f);
}

TEST(RegRequests, UndoSwapsAndTheScratchRegister)
{
    Kinds k;
    for (CRegParamBaseTemplate<float>* p : k.all) {
        // Learn with undo, then swap twice.
        p->set(40.0f);
        CEMemLearnRequest learn = request(3, reg(5));
        learn.mKeepUndo = 1;
        learn.mLevelSettings = 1;
        p->learnRegister(learn);
        p->swapWithUserDefault(reg(5));
        EXPECT_EQ(p->registerValue(reg(5)), 10.0f);
        p->swapWithUserDefault(reg(5));
        EXPECT_EQ(p->registerValue(reg(5)), 40.0f);

        // A clear of the working buffer in a recall mode, then the swap back.
        p->setRegisterValue(gEMemRegWorkingBuffer, 3.0f);
        p->set(60.0f);
        p->workingBuffer(2);
        EXPECT_EQ(p->get(), 3.0f);
        EXPECT_NE(p->getSetCount(), 0u);
        p->swapCurrentWithUserDefault();
        EXPECT_EQ(p->get(), 60.0f);

        // Recalling 1003 leaves a pending change; any other register none.
        p->recallRegister(gEMemRegScratch);
        EXPECT_NE(p->getSetCount(), 0u);
        p->recallRegister(reg(5));
        EXPECT_EQ(p->getSetCount(), 0u);
    }
}

class GroupFloat : public CRegIntrpParamTemplate<float> {
public:
    explicit GroupFloat(CKfPathGroup& group)
        : CRegIntrpParamTemplate<float>(kPIDPathTension, false, 1.0f, 0.0f, 100.0f, group)
    {
        mValueType = kParamTypeFloat;
    }
};

// Tangents after a learn, by code: around the keyframe with the neighbour
// flag (codes 3 to 6), over the list for code 7 and for code 4 with the
// list flag; a missing neighbour mirrored.
TEST(RegRequests, TangentsFollowTheRequest)
{
    struct Case {
        uint32_t code;
        uint8_t neighbours;
        uint8_t list;
        std::vector<uint16_t> calls;
    };
    const std::vector<Case> cases = {
        {3, 1, 0, {1, 0, 2}}, {3, 0, 0, {}},        {4, 1, 0, {1, 0, 2}}, {4, 1, 1, {0, 1, 2}},
        {5, 1, 0, {1, 0, 2}}, {6, 1, 0, {1, 0, 2}}, {7, 0, 0, {0, 1, 2}}, {8, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " neighbours " << int(c.neighbours) << " list "
                                        << int(c.list));
        TestCurve curve;
        CKfPathGroup group(curve);
        CEMemPageStore store;
        GroupFloat p(group);
        p.attach(store);
        givePages(store, 5, 3);
        p.setRegisterValue(reg(5, 0), 10.0f);
        p.setRegisterValue(reg(5, 1), 50.0f);
        p.setRegisterValue(reg(5, 2), 30.0f);
        CEMemLearnRequest op = request(c.code, reg(5, 1));
        op.mPrev2 = gEMemRegNone;
        op.mPrev = reg(5, 0);
        op.mRegister2 = reg(5, 2);
        op.mNext2 = gEMemRegNone;
        op.mAdjustValid = c.neighbours;
        op.mListTangents = c.list;
        op.mParams = {reg(5, 0), reg(5, 1), reg(5, 2)};
        p.set(50.0f);
        p.learnRegister(op);
        EXPECT_EQ(curve.mCalls, c.calls);
        if (!c.calls.empty()) {
            // First: previous mirrored, 2 x 10 - 50; last: next mirrored.
            EXPECT_FLOAT_EQ(p.record(reg(5, 0)).mOutTangent, (50.0f - -30.0f) / 2.0f);
            EXPECT_FLOAT_EQ(p.record(reg(5, 1)).mOutTangent, (30.0f - 10.0f) / 2.0f);
            EXPECT_FLOAT_EQ(p.record(reg(5, 2)).mInTangent, (10.0f - 50.0f) / 2.0f);
        }
    }
}

TEST(RegRequests, LevelDeviceSettingIsNeverRecalled)
{
    CRegParamLevelDeviceTemplate p(kPIDPathTension, false, 2, 0, 10, CDeviceID());
    p.setRegisterValue(reg(4), 7);
    p.set(3);
    p.recallRegister(reg(4));
    CEMemRecallRequest cut;
    cut.reset(reg(4));
    p.recallFromRequest(cut);
    p.workingBuffer(2);
    p.swapCurrentWithUserDefault();
    EXPECT_EQ(p.get(), 3);
    CEMemLearnRequest learn = request(3, reg(6));
    learn.mLevelSettings = 1;
    p.learnRegister(learn);
    EXPECT_EQ(p.registerValue(reg(6)), 3);
}

// ---- the interpolation record ----

TEST(Interpolation, WeightsOfTheRecord)
{
    CEMemRecallRequest r;
    r.keyframeWeights(0.5f);
    EXPECT_EQ(r.mWeights[0], 0.5f);
    EXPECT_EQ(r.mWeights[1], 0.125f);
    EXPECT_EQ(r.mWeights[2], 0.5f);
    EXPECT_EQ(r.mWeights[3], -0.125f);
    EXPECT_EQ(r.mFraction, 0.5f);
    r.keyframeWeights(0.0f);
    EXPECT_EQ(r.mWeights[0], 1.0f);
    EXPECT_EQ(r.mWeights[2], 0.0f);

    // A reset asks for a cut to the target; a step at 0 keeps the value.
    r.mEnd1 = r.mEnd2 = r.mValid = r.mCut2 = true;
    r.reset(reg(8));
    EXPECT_TRUE(r.mTransition && r.mCut1);
    EXPECT_FALSE(r.mCut2 || r.mValid || r.mEnd1 || r.mEnd2);
    EXPECT_EQ(r.mTarget.mRegister, 8u);
    r.dissolveStep(0.0f);
    EXPECT_EQ(r.mWeights[0], 1.0f);
    EXPECT_EQ(r.mWeights[2], 0.0f);
    EXPECT_EQ(r.mMix[0], 1.0f);
    EXPECT_EQ(r.mMix[1], 0.0f);
    EXPECT_EQ(r.mMix[2], 0.0f);

    r.mEnd1 = true;
    r.setKeyframes(reg(3, 0), reg(3, 1));
    EXPECT_TRUE(r.mValid);
    EXPECT_FALSE(r.mTransition || r.mCut1 || r.mCut2 || r.mEnd1);
    EXPECT_EQ(r.mSource.mPage, 0u);
    EXPECT_EQ(r.mTarget.mPage, 1u);
}

TEST(Interpolation, DissolveEndsOnTheTargetAndStaysFinite)
{
    CEMemPageStore store;
    IntrpFloat p;
    p.attach(store);
    p.setRegisterValue(reg(9), 80.0f);
    p.set(20.0f);
    CEMemRecallRequest r;
    r.reset(reg(9));
    r.mCut1 = false;
    float previous = p.get();
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        r.dissolveStep(t);
        p.recallFromRequest(r);
        EXPECT_GE(p.get(), previous);
        previous = p.get();
    }
    EXPECT_EQ(p.get(), 80.0f);
    // A second step at 1 (h00 was 0): finite factors, still on B.
    r.dissolveStep(1.0f);
    EXPECT_TRUE(std::isfinite(r.mMix[0]) && std::isfinite(r.mMix[1]));
    p.recallFromRequest(r);
    EXPECT_EQ(p.get(), 80.0f);
}

TEST(Interpolation, KeyframedRecallHoldsAndRunsThroughTheValuesBetween)
{
    CEMemPageStore store;
    IntrpFloat angle(0.0f, 360.0f, true);
    angle.attach(store);
    givePages(store, 2, 2);
    angle.setRegisterValue(reg(2, 0), 10.0f);
    angle.setRegisterValue(reg(2, 1), 350.0f);
    CEMemRecallRequest r;
    r.setKeyframes(reg(2, 0), reg(2, 1));
    r.keyframeWeights(0.5f);
    angle.recallFromRequest(r);
    // Not across the wrap point.
    EXPECT_FLOAT_EQ(angle.get(), 180.0f);
    r.keyframeWeights(0.0f);
    angle.recallFromRequest(r);
    EXPECT_EQ(angle.get(), 10.0f);
    r.keyframeWeights(1.0f);
    angle.recallFromRequest(r);
    EXPECT_EQ(angle.get(), 350.0f);
    // Skip only clears the marks.
    angle.set(5.0f);
    r.mLeave = true;
    angle.recallFromRequest(r);
    EXPECT_EQ(angle.get(), 5.0f);
    EXPECT_EQ(angle.getSetCount(), 0u);
}

template <typename T>
class Holder : public CParamValue<T> {
public:
    Holder(T initial, T minimum, T maximum) : CParamValue<T>(initial)
    {
        this->mMin = minimum;
        this->mMax = maximum;
    }
};

TEST(ValueHolders, LimitsOfThe32BitHolders)
{
    Holder<uint32_t> u(15, 10, 20);
    EXPECT_EQ(u.constrain(5), 10u);
    EXPECT_EQ(u.constrain(25), 20u);
    EXPECT_EQ(u.getFactoryDefault(), 0u);
    // Signed comparison.
    Holder<int32_t> s(3, 0, 10);
    EXPECT_EQ(s.constrain(-5), 0);
    EXPECT_EQ(s.get(), 3);
    EXPECT_EQ(s.getSetCount(), 0u);
}

}  // namespace
