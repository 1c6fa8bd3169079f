/*
 * Checks a rotation parameter held as a quaternion, from setting and latching the current value to
 * texts, blends, copies and learns on stored registers. The fixture attaches a new parameter to a
 * new page store before each of its tests, so no rotation carries over from one to the next.
 * Components run x, y, z, w, with 0 0 0 1 as no turn. A turn holds the sine and cosine of half its
 * angle, so 90 degrees about z is (0, 0, h, h) with h the root of one half.
 */
#include "emem/RotationParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "api/cpi/PIDDictionary.h"
#include "tests/support/TestSupport.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

// Compares component by component, so a quaternion and its negation count as different although
// both describe the same rotation.
void expectNear(const CVector4& v, float x, float y, float z, float w, const char* what = "")
{
    EXPECT_NEAR(v.x, x, 1e-6f) << what;
    EXPECT_NEAR(v.y, y, 1e-6f) << what;
    EXPECT_NEAR(v.z, z, 1e-6f) << what;
    EXPECT_NEAR(v.w, w, 1e-6f) << what;
}

class Spin : public CRegIntrpParamTemplate<CVector4> {
public:
    Spin() : CRegIntrpParamTemplate<CVector4>(kPIDWipeRotationAngle, false, CVector4()) {}
};

class Rotation : public ::testing::Test {
protected:
    void SetUp() override { p.attach(holder); }
    // Declared before the parameter so that it is destroyed after it.
    CEMemPageStore holder;
    Spin p;
};

// A rotation counts once in the E-MEM memory statistics, in its own
// family and no other.
TEST(RotationCounting, CountsOnceInItsFamily)
{
    // The counters are shared by the whole process, so the test compares differences around the
    // construction instead of absolute counts.
    uint32_t before[CMemoryCheck::kCounterCount];
    for (int f = 0; f < CMemoryCheck::kCounterCount; ++f)
        before[f] = CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects;
    Spin spin;
    for (int f = 0; f < CMemoryCheck::kCounterCount; ++f) {
        EXPECT_EQ(CMemoryCheck::get(CMemoryCheck::eCounter(f)).mObjects,
                  before[f] + (f == CMemoryCheck::kRotation ? 1u : 0u))
            << CMemoryCheck::name(CMemoryCheck::eCounter(f));
    }
}

TEST_F(Rotation, PanelsNeitherSetNorIssue)
{
    CPISetData data;
    data.setFloat(3.0f);
    EXPECT_EQ(p.setAbs(&data), 0);
    EXPECT_EQ(p.setToFactoryDefault(&data), 0);
    EXPECT_EQ(p.getDataSize(), 20);
    expectNear(p.get(), 0, 0, 0, 1);
}

TEST_F(Rotation, NormalisesOnlyWhatTheProgramSets)
{
    p.set(CVector4(0, 0, 0, 2));
    expectNear(p.get(), 0, 0, 0, 1);
    // The length is off by only 2e-6, and set keeps such a value bit for bit, hence the exact
    // comparison. A length of 2 is scaled to 1, unless it arrives through setRaw.
    const CVector4 almost(0, 0, 0, 1.000002f);
    p.set(almost);
    EXPECT_EQ(p.get().w, 1.000002f);
    p.setRaw(CVector4(0, 0, 0, 2));
    EXPECT_EQ(p.get().w, 2.0f);
}

TEST_F(Rotation, DeltaIsTheProductWithTheLatchedConjugate)
{
    const float h = std::sqrt(0.5f);
    // 90 degrees about z, then 180 degrees about z.
    p.latch(CVector4(0, 0, h, h));
    // The delta is current times latched conjugate: (0, 0, 1, 0) * (0, 0, -h, h) gives z = h and w
    // = h, the 90 degrees still missing from the latched turn. Passing true asks for the current
    // rotation itself.
    p.set(CVector4(0, 0, 1, 0));
    expectNear(p.valueOrDelta(false), 0, 0, h, h);
    expectNear(p.valueOrDelta(true), 0, 0, 1, 0);
    // i x j = k; the scalar part takes the dot product.
    expectNear(CVector4(1, 0, 0, 0) * CVector4(0, 1, 0, 0), 0, 0, 1, 0);
    // Swapped operands would flip the cross product and give 32, 32, 56, so this also fixes the
    // order of multiplication.
    expectNear(CVector4(1, 2, 3, 4) * CVector4(5, 6, 7, 8), 24, 48, 48, -6);
}

struct TextCase {
    const char* text;
    bool live;
    CVector4 expected;
};

TEST_F(Rotation, ValueTexts)
{
    // A live target goes through the current value and is normalised; a register keeps the numbers
    // as read. Components absent from the text come from 0 0 0 1.
    const TextCase cases[] = {
        {"0\t0\t0\t2", true, CVector4(0, 0, 0, 1)},
        {"0\t0\t0\t2", false, CVector4(0, 0, 0, 2)},
        {"0.5 0.25", false, CVector4(0.5f, 0.25f, 0, 1)},
    };
    for (const TextCase& c : cases) {
        CRegisterTarget t;
        t.set(7, 0, 0);
        t.mLive = c.live ? 1 : 0;
        std::istringstream in(c.text);
        ASSERT_TRUE(p.readRegisterValue(in, t)) << c.text;
        expectNear(c.live ? p.get() : p.registerValue(reg(7)), c.expected.x, c.expected.y, c.expected.z,
                   c.expected.w, c.text);
        std::ostringstream out;
        p.writeRegisterValue(out, t);
        std::ostringstream want;
        want << c.expected.x << '\t' << c.expected.y << '\t' << c.expected.z << '\t' << c.expected.w;
        EXPECT_EQ(out.str(), want.str()) << c.text;
    }
    // Text that doesn't start with a number is refused.
    std::istringstream garbage("abc");
    CRegisterTarget t;
    t.set(7, 0, 0);
    EXPECT_FALSE(p.readRegisterValue(garbage, t));
}

TEST_F(Rotation, InterpolatesBetweenKeyframesAndCopiesWholeRecords)
{
    const float h = std::sqrt(0.5f);
    p.setRegisterValue(reg(1), CVector4(0, 0, 0, 1));
    p.setRegisterValue(reg(2), CVector4(0, 0, h, h));
    CEMemRecallRequest r;
    r.mSource = reg(1);
    r.mTarget = reg(2);
    // Averaging the components alone would give a length of about 0.92, so the blend has to
    // restore unit length.
    r.mFraction = 0.5f;  // eased: still half-way
    p.copyFromRequestSource(reg(3), r);
    // Half-way (45 degrees about z), unit length.
    expectNear(p.registerValue(reg(3)), 0, 0, std::sin(float(M_PI) / 8), std::cos(float(M_PI) / 8));

    r.mFraction = 1.0f;
    p.copyFromRequestSource(reg(4), r);
    expectNear(p.registerValue(reg(4)), 0, 0, h, h);

    // Written straight into the stored record, because a copy of the rotation alone would still
    // pass the value check on register 9.
    holder.writableMember<CRotationRecord>(reg(2), 0)->mInTangent[2] = 0.5f;
    p.copyRegister(reg(2), reg(9));
    EXPECT_EQ(p.record(reg(9)).mInTangent[2], 0.5f);
    expectNear(p.registerValue(reg(9)), 0, 0, h, h);

    p.recallRegister(reg(9));
    expectNear(p.get(), 0, 0, h, h);
    // Register 9 receives what the user default held before, the untouched 0 0 0 1.
    p.swapWithUserDefault(reg(9));
    expectNear(p.registerValue(gEMemRegUserDefault), 0, 0, h, h);
    expectNear(p.registerValue(reg(9)), 0, 0, 0, 1);
}

// A learn of every keyframe (code 4, second variant) carries the change
// since the latch to each keyframe of the register; absolute, each takes
// the current rotation. Unchanged since the latch, nothing moves.
TEST_F(Rotation, EveryKeyframeLearnReachesEveryPage)
{
    const float h = std::sqrt(0.5f);
    const CVector4 quarter(0.0f, 0.0f, h, h);  // 90 degrees about z
    const CVector4 aboutX(h, 0.0f, 0.0f, h);   // 90 degrees about x
    const struct {
        const char* name;
        bool absolute;
        bool setSinceLatch;
    } cases[] = {{"relative", false, true}, {"absolute", true, true}, {"unchanged", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEMemPageStore store;
        Spin spin;
        spin.attach(store);
        for (uint16_t page = 0; page < 3; ++page) ASSERT_EQ(store.holder(5).addBlankPage(reg(5, page)), 0);
        spin.setRegisterValue(reg(5, 0), CVector4());
        spin.setRegisterValue(reg(5, 1), aboutX);
        spin.setRegisterValue(reg(5, 2), quarter);
        spin.set(CVector4());
        // Latching the value just set leaves no change pending, so the later set alone decides
        // whether the learn has anything to carry.
        spin.latch(CVector4());
        if (c.setSinceLatch) spin.set(quarter);
        CEMemLearnRequest op(CEMemLearnRequest::kStoreIfSet, reg(5, 0), false, gEMemRegNone);
        op.mAltUpdate = 1;
        op.mAbsolute = c.absolute ? 1 : 0;
        spin.learnRegister(op);
        if (!c.setSinceLatch) {
            expectNear(spin.registerValue(reg(5, 1)), h, 0, 0, h, "page 1");
            expectNear(spin.registerValue(reg(5, 2)), 0, 0, h, h, "page 2");
            continue;
        }
        if (c.absolute) {
            for (uint16_t page = 0; page < 3; ++page) expectNear(spin.registerValue(reg(5, page)), 0, 0, h, h);
        } else {
            // The register's own page keeps its rotation; the others turn
            // by the quarter turn about z.
            expectNear(spin.registerValue(reg(5, 0)), 0, 0, 0, 1, "page 0");
            // The change multiplies from the left: quarter * aboutX is 0.5 in all four components,
            // while the other order would make y -0.5. On page 2 two quarter turns add up to 180
            // degrees, (0, 0, 1, 0).
            const CVector4 turnedX = quarter * aboutX;
            expectNear(spin.registerValue(reg(5, 1)), turnedX.x, turnedX.y, turnedX.z, turnedX.w, "page 1");
            expectNear(spin.registerValue(reg(5, 2)), 0, 0, 1, 0, "page 2");
        }
        // A learn that stored the change also uses it up.
        EXPECT_EQ(spin.getSetCount(), 0u);
        EXPECT_FALSE(spin.isChanged());
    }
}

}  // namespace
