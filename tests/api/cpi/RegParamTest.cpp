#include "api/cpi/RegParamTemplates.h"

#include <gtest/gtest.h>

#include <sstream>

#include "api/cpi/PIDDictionary.h"
#include "tests/api/cpi/TestRegParams.h"
#include "tests/support/TestSupport.h"

namespace {

using testreg::RegBool;
using testreg::RegFloat;
using testreg::RegShort;
using testreg::RegU16;

// One family under test: the parameter, attached where it is page-stored,
// and two values other than the default.
template <class P, bool Paged>
struct Family {
    using Param = P;
    CEMemPageHolder holder;
    P param;
    Family()
    {
        if constexpr (Paged) {
            param.attach(holder);
        }
    }
};

struct ShortFamily : Family<RegShort, false> {
    static int16_t a() { return 42; }
    static int16_t b() { return -7; }
};
struct U16Family : Family<RegU16, true> {
    static uint16_t a() { return 400; }
    static uint16_t b() { return 9; }
};
struct BoolFamily : Family<RegBool, true> {
    static bool a() { return false; }
    static bool b() { return true; }
};
struct FloatFamily : Family<RegFloat, true> {
    static float a() { return 2.25f; }
    static float b() { return 7.5f; }
};

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

template <class F>
class RegOps : public ::testing::Test {
protected:
    F f;
    typename F::Param& p = f.param;
};

using Families = ::testing::Types<ShortFamily, U16Family, BoolFamily, FloatFamily>;
TYPED_TEST_SUITE(RegOps, Families);

TYPED_TEST(RegOps, EveryRegisterStartsAtTheDefaultAndNoneIsHarmless)
{
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    for (uint16_t r = 0; r < kRegCount; ++r) {
        ASSERT_EQ(p.registerValue(reg(r)), def) << r;
    }
    p.setRegisterValue(reg(kRegNone), TypeParam::a());
    p.storeCurrent(reg(kRegNone));
    p.copyRegister(reg(kRegNone), reg(kRegNone));
    EXPECT_EQ(p.registerValue(reg(kRegNone)), def);
    EXPECT_EQ(p.registerValue(reg(0xFFFF)), def);
    // Writing one register leaves the others (and the default page) alone.
    p.setRegisterValue(reg(5), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(5)), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(6)), def);
    p.recallRegister(reg(kRegNone));
    EXPECT_EQ(p.get(), def);
}

TYPED_TEST(RegOps, LearnAndRecall)
{
    auto& p = this->p;
    p.set(TypeParam::a());
    p.learnRegister(CEMemLearnRequest::learn(reg(7), false));
    EXPECT_EQ(p.registerValue(reg(7)), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);

    p.set(TypeParam::b());
    p.recallRegister(reg(7));
    EXPECT_EQ(p.get(), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);
    EXPECT_FALSE(p.isChanged());

    // The scratch register's recall counts as a set.
    p.setRegisterValue(reg(kRegScratch), TypeParam::b());
    p.recallRegister(reg(kRegScratch));
    EXPECT_EQ(p.get(), TypeParam::b());
    EXPECT_EQ(p.getSetCount(), 1u);

    // Learning from the working buffer.
    p.setRegisterValue(reg(kRegWorkingBuffer), TypeParam::a());
    p.learnRegister(CEMemLearnRequest::learn(reg(8), true));
    EXPECT_EQ(p.registerValue(reg(8)), TypeParam::a());
}

TYPED_TEST(RegOps, WorkingBufferModes)
{
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    p.set(TypeParam::a());
    p.workingBuffer(0);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    p.recallRegister(reg(kRegWorkingBuffer));
    EXPECT_EQ(p.get(), def);

    p.set(TypeParam::a());
    p.workingBuffer(1);
    p.set(TypeParam::b());
    p.recallRegister(reg(kRegWorkingBuffer));
    EXPECT_EQ(p.get(), TypeParam::a());

    // Any other mode makes the working buffer current again, as a set.
    p.set(TypeParam::b());
    p.latch(p.get());
    p.workingBuffer(2);
    EXPECT_EQ(p.get(), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::b());
    EXPECT_EQ(p.getSetCount(), 1u);
}

TYPED_TEST(RegOps, SwapsAndCopies)
{
    auto& p = this->p;
    p.setRegisterValue(reg(3), TypeParam::a());
    p.setRegisterValue(reg(kRegUserDefault), TypeParam::b());
    p.swapWithUserDefault(reg(3));
    EXPECT_EQ(p.registerValue(reg(3)), TypeParam::b());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    p.swapWithUserDefault(reg(3));
    EXPECT_EQ(p.registerValue(reg(3)), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::b());

    p.set(TypeParam::a());
    p.swapCurrentWithUserDefault();
    EXPECT_EQ(p.get(), TypeParam::b());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);

    p.copyRegister(reg(3), reg(9));
    EXPECT_EQ(p.registerValue(reg(9)), TypeParam::a());
    p.copyRegisterValue(reg(10), reg(3));
    EXPECT_EQ(p.registerValue(reg(10)), TypeParam::a());
    CEMemRecallRequest request;
    request.mSource = reg(3);
    p.copyFromRequestSource(reg(11), request);
    EXPECT_EQ(p.registerValue(reg(11)), TypeParam::a());
}

TYPED_TEST(RegOps, RecallRequests)
{
    auto& p = this->p;
    p.setRegisterValue(reg(1), TypeParam::a());
    p.setRegisterValue(reg(2), TypeParam::b());
    CEMemRecallRequest request;
    request.mSource = reg(1);
    request.mTarget = reg(2);

    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::a());

    // In a transition without a cut the value stays, the set counter clears.
    request.mTransition = true;
    p.set(TypeParam::a());
    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);
    request.mCut1 = true;
    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::b());

    // Only the signed 16-bit family ignores the leave flag.
    request = CEMemRecallRequest();
    request.mSource = reg(1);
    request.mLeave = true;
    p.set(TypeParam::b());
    p.recallFromRequest(request);
    const bool ignoresLeave = std::is_same<TypeParam, ShortFamily>::value;
    EXPECT_EQ(p.get(), ignoresLeave ? TypeParam::a() : TypeParam::b());
}

TEST(RegParam, BoolRecallsCountChanges)
{
    BoolFamily f;
    const uint16_t before = f.param.getChangeCount();
    f.param.recallRegister(reg(4));
    f.param.swapCurrentWithUserDefault();
    EXPECT_EQ(f.param.getChangeCount(), before + 2);
}

TEST(RegParam, PageStoredCopyTakesEveryPage)
{
    FloatFamily f;
    f.holder.setPageCount(4, 3);
    f.param.setRegisterValue(reg(4, 0), 1.0f);
    f.param.setRegisterValue(reg(4, 2), 3.0f);
    f.param.copyRegister(reg(4), reg(20));
    EXPECT_EQ(f.holder.getPageCount(20), 3u);
    EXPECT_EQ(f.param.registerValue(reg(20, 0)), 1.0f);
    EXPECT_EQ(f.param.registerValue(reg(20, 1)), 0.5f);
    EXPECT_EQ(f.param.registerValue(reg(20, 2)), 3.0f);
    // A page beyond the register's pages reads the default page.
    EXPECT_EQ(f.param.registerValue(reg(4, 7)), 0.5f);
}

TEST(RegParam, MembersOfOneKindNumberInAttachOrder)
{
    CEMemPageHolder holder;
    RegFloat a, b;
    RegU16 c;
    a.attach(holder);
    b.attach(holder);
    c.attach(holder);
    a.attach(holder);  // once only
    EXPECT_EQ(a.getMemberIndex(), 0u);
    EXPECT_EQ(b.getMemberIndex(), 1u);
    EXPECT_EQ(c.getMemberIndex(), 0u);
    a.setRegisterValue(reg(1), 9.0f);
    EXPECT_EQ(b.registerValue(reg(1)), 0.5f);
    // Unattached: defaults only.
    RegFloat loose;
    loose.setRegisterValue(reg(1), 9.0f);
    EXPECT_EQ(loose.registerValue(reg(1)), 0.5f);
}

TEST(RegParam, LiveTargetActsOnTheCurrentValue)
{
    ShortFamily f;
    CRegisterTarget target;
    target.set(12, 0, 0);
    target.mLive = 1;
    f.param.set(17);
    const uint32_t sets = f.param.getSetCount();
    std::ostringstream out;
    EXPECT_TRUE(f.param.writeRegisterValue(out, target));
    EXPECT_EQ(out.str(), "17");
    std::istringstream in("-3");
    EXPECT_TRUE(f.param.readRegisterValue(in, target));
    EXPECT_EQ(f.param.get(), -3);
    EXPECT_EQ(f.param.getSetCount(), sets);
    EXPECT_EQ(f.param.registerValue(reg(12)), 5);
}

TEST(RegParam, SelfStoredTakesPartInModeOneOnly)
{
    ShortFamily s;
    FloatFamily fl;
    CRegisterTarget target;
    target.set(12, 1, 0);
    target.mKeyframe = 2;
    {
        // Every keyframe of the named register.
        std::ostringstream out;
        EXPECT_TRUE(s.param.writeRegisterValue(out, target));
        EXPECT_EQ(out.str(), "5");
    }
    target.mMode = 2;
    std::ostringstream out;
    EXPECT_FALSE(s.param.writeRegisterValue(out, target));
    std::istringstream in("9");
    EXPECT_FALSE(s.param.readRegisterValue(in, target));
    EXPECT_EQ(s.param.registerValue(reg(12)), 5);
    std::istringstream inFloat("9");
    EXPECT_TRUE(fl.param.readRegisterValue(inFloat, target));
    EXPECT_EQ(fl.param.registerValue(reg(12, 1)), 9.0f);
}

TEST(RegParam, BaseLearnReportsItself)
{
    class Bare : public CRegParamBaseTemplate<int16_t> {
    public:
        Bare() : CRegParamBaseTemplate<int16_t>(kPIDBorderlineSize, false, 0, 0, 10) {}
        int16_t registerValue(const CEMemReg&) const override { return mStored; }
        void setRegisterValue(const CEMemReg&, int16_t value) override { mStored = value; }
        int16_t mStored = 0;
    } bare;
    bare.set(4);
    testsupport::StdoutCapture capture;
    bare.learnRegister(CEMemLearnRequest::learn(reg(1), false));
    EXPECT_EQ(capture.text(), "Error: reached CRegParamBaseTemplate<>::learnRegister()!\n");
    EXPECT_EQ(bare.mStored, 0);
}

}  // namespace

namespace {

// A register-capable feature passing each operation to its parameters.
class ChromaKeyer : public CRegFeatureIface {
public:
    explicit ChromaKeyer(const CDeviceID& did) : CRegFeatureIface(did, "ChromaKeyer") {}
    void recallFromRequest(const CEMemRecallRequest& r) override { mLevel.recallFromRequest(r); }
    void learnRegister(const CEMemLearnRequest& r) override { mLevel.learnRegister(r); }
    void recallRegister(const CEMemReg& r) override { mLevel.recallRegister(r); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mLevel.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& r) override { mLevel.swapWithUserDefault(r); }
    void swapCurrentWithUserDefault() override { mLevel.swapCurrentWithUserDefault(); }
    void workingBuffer(int mode) override { mLevel.workingBuffer(mode); }
    void writeRegisterXml(CNVXmlNodeRef) override {}
    void readRegisterXml(CNVXmlNodeRef) override {}
    RegShort mLevel;
};

TEST(RegFeatureIface, CarriesNameAndIdentifier)
{
    const CDeviceID did(kDIDMEKeyer, 1, 2, 0);
    std::unique_ptr<CRegOpsIface> ops = std::make_unique<ChromaKeyer>(did);
    auto& keyer = dynamic_cast<ChromaKeyer&>(*ops);
    EXPECT_EQ(keyer.getRegName(), "ChromaKeyer");
    EXPECT_EQ(keyer.getRegDID(), did);
    EXPECT_EQ(keyer.getSecondText(), "");
    keyer.mLevel.set(30);
    ops->learnRegister(CEMemLearnRequest::learn(reg(2), false));
    keyer.mLevel.set(0);
    ops->recallRegister(reg(2));
    EXPECT_EQ(keyer.mLevel.get(), 30);
}

}  // namespace
