/*
 * Runs the register operations (learn, recall, swap, copy, working buffer, text) over several
 * parameter types, so that one test body states what they share and where they differ. Small trait
 * types supply a parameter and two sample values, and the fixtures attach it to its page store
 * where needed before a register is touched. set() changes the current value and raises the set
 * count, learning moves that value into a register, and recalling brings it back, clearing the
 * count except for the scratch register. The second half repeats this for two storage models,
 * driving the parameters by numeric operation codes.
 */
#include "emem/RegParamTemplates.h"

#include <gtest/gtest.h>

#include "tests/emem/EMemPageSupport.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamLeaves.h"
#include "emem/MemoryCheck.h"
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
    // Declared before the parameter so that it is built first and destroyed last; an attached
    // parameter never outlives its store.
    CEMemPageStore holder;
    P param;
    Family()
    {
        // if constexpr drops the call for types that are not page-stored, so they need no attach()
        // for this template to compile.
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
// With just two values to choose from, b() equals the default true of RegBool. Only a() is sure to
// differ from the default in every family.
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
    // Has to follow f, because members are initialized in declaration order and this reference
    // binds into f.
    typename F::Param& p = f.param;
};

using Families = ::testing::Types<ShortFamily, U16Family, BoolFamily, FloatFamily>;
TYPED_TEST_SUITE(RegOps, Families);

TYPED_TEST(RegOps, EveryRegisterStartsAtTheDefaultAndNoneIsHarmless)
{
    // The base class depends on the type parameter, so its members are found only through this->.
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    for (uint16_t r = 0; r < kRegCount; ++r) {
        ASSERT_EQ(p.registerValue(reg(r)), def) << r;
    }
    // Writes to the none register are dropped and reads of it give the default, so callers need no
    // check of their own. 0xFFFF, a number past the registers, reads the default too.
    p.setRegisterValue(reg(kRegNone), TypeParam::a());
    p.storeCurrent(reg(kRegNone));
    p.copyRegister(reg(kRegNone), reg(kRegNone));
    EXPECT_EQ(p.registerValue(reg(kRegNone)), def);
    EXPECT_EQ(p.registerValue(reg(0xFFFF)), def);
    // Writing one register leaves the others (and the default page) alone.
    p.setRegisterValue(reg(5), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(5)), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(6)), def);
    // The register writes above never touched the current value, so it is still the default after
    // this recall of nothing.
    p.recallRegister(reg(kRegNone));
    EXPECT_EQ(p.get(), def);
}

TYPED_TEST(RegOps, LearnAndRecall)
{
    auto& p = this->p;
    p.set(TypeParam::a());
    // The second argument picks the source: false stores the current value, true, as used further
    // down, stores the working buffer. Learning also takes the set count from 1 back to 0.
    p.learnRegister(CEMemLearnRequest::learn(reg(7), false));
    EXPECT_EQ(p.registerValue(reg(7)), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);

    p.set(TypeParam::b());
    // Recalling counts as neither a set nor a change, so a later store that depends on the set
    // count does not mistake it for an edit.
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
    // The current value is b at this point, so finding a in register 8 proves that the working
    // buffer was the source.
    p.learnRegister(CEMemLearnRequest::learn(reg(8), true));
    EXPECT_EQ(p.registerValue(reg(8)), TypeParam::a());
}

TYPED_TEST(RegOps, WorkingBufferModes)
{
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    p.set(TypeParam::a());
    // Mode 0 first keeps the current value in the user default register and then resets the
    // working buffer, which is why the recall below yields the default.
    p.workingBuffer(0);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    p.recallRegister(reg(kRegWorkingBuffer));
    EXPECT_EQ(p.get(), def);

    p.set(TypeParam::a());
    // Mode 1 copies the current value into the working buffer. The later set to b does not reach
    // that copy, so the recall returns a.
    p.workingBuffer(1);
    p.set(TypeParam::b());
    p.recallRegister(reg(kRegWorkingBuffer));
    EXPECT_EQ(p.get(), TypeParam::a());

    // Any other mode makes the working buffer current again, as a set.
    p.set(TypeParam::b());
    // Latching settles the set made just above, so the count of 1 checked below comes from the
    // mode 2 call alone.
    p.latch(p.get());
    // The old current value b is kept in the user default register before the buffer's a replaces
    // it.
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
    // A true exchange of two registers: 3 holds a and the user default holds b, one call crosses
    // them and a second call restores both.
    p.swapWithUserDefault(reg(3));
    EXPECT_EQ(p.registerValue(reg(3)), TypeParam::b());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    p.swapWithUserDefault(reg(3));
    EXPECT_EQ(p.registerValue(reg(3)), TypeParam::a());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::b());

    p.set(TypeParam::a());
    // The set to a raised the count to 1; the swap clears it again, so the swapped-in value does
    // not look like an edit.
    p.swapCurrentWithUserDefault();
    EXPECT_EQ(p.get(), TypeParam::b());
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);

    p.copyRegister(reg(3), reg(9));
    EXPECT_EQ(p.registerValue(reg(9)), TypeParam::a());
    // The argument order is the reverse of copyRegister(): the destination comes first here, the
    // source second. Swapping the two calls carelessly would overwrite register 3.
    p.copyRegisterValue(reg(10), reg(3));
    EXPECT_EQ(p.registerValue(reg(10)), TypeParam::a());
    CEMemRecallRequest request;
    request.mSource = reg(3);
    // Takes only the destination as a register; the source is read from the request's mSource.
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

    // Outside a transition the value comes from mSource, register 1, and mTarget is ignored.
    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::a());

    // In a transition without a cut the value stays, the set counter clears.
    request.mTransition = true;
    p.set(TypeParam::a());
    // Register 2 holds b, so a result of a shows that neither end of the transition was loaded
    // anew.
    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::a());
    EXPECT_EQ(p.getSetCount(), 0u);
    // With the cut flag set during a transition the value jumps to the target, register 2, which
    // holds b.
    request.mCut1 = true;
    p.recallFromRequest(request);
    EXPECT_EQ(p.get(), TypeParam::b());

    // Only the signed 16-bit family ignores the leave flag.
    request = CEMemRecallRequest();
    request.mSource = reg(1);
    request.mLeave = true;
    p.set(TypeParam::b());
    p.recallFromRequest(request);
    // The current value is b and the source holds a: families that obey the flag stay at b,
    // ShortFamily loads a.
    const bool ignoresLeave = std::is_same<TypeParam, ShortFamily>::value;
    EXPECT_EQ(p.get(), ignoresLeave ? TypeParam::a() : TypeParam::b());
}

// Register 4 and the user default were never written, so both calls load the value already
// present. Each still adds one: the count follows operations, not differences.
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
    // Register 4 gets three pages, 0 to 2. Page 1 is never written, so its default 0.5 has to
    // arrive in the copy just like the 1.0 and 3.0 around it.
    givePages(f.holder, 4, 3);
    f.param.setRegisterValue(reg(4, 0), 1.0f);
    f.param.setRegisterValue(reg(4, 2), 3.0f);
    // The destination's pages come first (as a register copy makes them).
    f.holder.mirrorPages(reg(4), reg(20));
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
    // Indexes are handed out per value kind: the floats a and b get 0 and 1, while the 16-bit c
    // starts again at 0. Code that finds a stored value therefore needs the kind as well as the
    // index.
    CEMemPageStore holder;
    RegFloat a, b;
    RegU16 c;
    a.attach(holder);
    b.attach(holder);
    c.attach(holder);
    // A second attach to the same store keeps index 0 instead of claiming a new one.
    a.attach(holder);  // once only
    EXPECT_EQ(a.getMemberIndex(), 0u);
    EXPECT_EQ(b.getMemberIndex(), 1u);
    EXPECT_EQ(c.getMemberIndex(), 0u);
    a.setRegisterValue(reg(1), 9.0f);
    EXPECT_EQ(b.registerValue(reg(1)), 0.5f);
    // Unattached: defaults only.
    RegFloat loose;
    // With no store to hold it the write is lost without an error, and the read that follows gives
    // the default.
    loose.setRegisterValue(reg(1), 9.0f);
    EXPECT_EQ(loose.registerValue(reg(1)), 0.5f);
}

TEST(RegParam, LiveTargetActsOnTheCurrentValue)
{
    ShortFamily f;
    CRegisterTarget target;
    target.set(12, 0, 0);
    // Live turns the text functions towards the current value, and the register number in the
    // target is then not used: register 12 keeps its default 5.
    target.mLive = 1;
    f.param.set(17);
    // Taken after set(17), so the comparison below shows that reading text into the current value
    // is not counted as a set.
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
    givePages(fl.holder, 12, 2);
    CRegisterTarget target;
    target.set(12, 1, 0);
    // The parameter has one value per register, so page 1 and keyframe 2 make no difference to it
    // and it writes the default 5.
    target.mKeyframe = 2;
    {
        // Every keyframe of the named register.
        std::ostringstream out;
        EXPECT_TRUE(s.param.writeRegisterValue(out, target));
        EXPECT_EQ(out.str(), "5");
    }
    // In mode 2 the self-stored parameter declines with false, writes no text and leaves the
    // register alone. The page-stored float still takes part and puts 9 into page 1.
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
    // Overrides only the two register accessors, so learnRegister() resolves to the base
    // template's version.
    class Bare : public CRegParamBaseTemplate<int16_t> {
    public:
        Bare() : CRegParamBaseTemplate<int16_t>(kPIDBorderlineSize, false, 0, 0, 10) {}
        int16_t registerValue(const CEMemReg&) const override { return mStored; }
        void setRegisterValue(const CEMemReg&, int16_t value) override { mStored = value; }
        int16_t mStored = 0;
    } bare;
    bare.set(4);
    testsupport::StdoutCapture capture;
    // The base version prints its message and stores nothing: the current value is 4, yet mStored
    // stays 0. A type that forgets its own override shows up by this text.
    bare.learnRegister(CEMemLearnRequest::learn(reg(1), false));
    EXPECT_EQ(capture.text(), "Error: reached CRegParamBaseTemplate<>::learnRegister()!\n");
    EXPECT_EQ(bare.mStored, 0);
}

}  // namespace

namespace {

// A register-capable feature passing each operation to its parameters.
class ChromaKeyer : public CRegFeatureIface {
public:
    // The base class holds the identifier and the name and returns them through getRegDID() and
    // getRegName().
    explicit ChromaKeyer(const CDeviceID& did) : CRegFeatureIface(did, "ChromaKeyer") {}
    void recallFromRequest(const CEMemRecallRequest& r) override { mLevel.recallFromRequest(r); }
    void learnRegister(const CEMemLearnRequest& r) override { mLevel.learnRegister(r); }
    void recallRegister(const CEMemReg& r) override { mLevel.recallRegister(r); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mLevel.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& r) override { mLevel.swapWithUserDefault(r); }
    void swapCurrentWithUserDefault() override { mLevel.swapCurrentWithUserDefault(); }
    void workingBuffer(int mode) override { mLevel.workingBuffer(mode); }
    // Both XML functions are empty, so a save or load through this class has no effect.
    void writeRegisterXml(CNVXmlNodeRef) override {}
    void readRegisterXml(CNVXmlNodeRef) override {}
    // Holds its register values itself, so the feature needs no page store and no attach step.
    RegShort mLevel;
};

TEST(RegFeatureIface, CarriesNameAndIdentifier)
{
    const CDeviceID did(kDIDMEKeyer, 1, 2, 0);
    std::unique_ptr<CRegOpsIface> ops = std::make_unique<ChromaKeyer>(did);
    // A cast to a reference throws std::bad_cast on a wrong type, so no null check follows.
    auto& keyer = dynamic_cast<ChromaKeyer&>(*ops);
    EXPECT_EQ(keyer.getRegName(), "ChromaKeyer");
    EXPECT_EQ(keyer.getRegDID(), did);
    EXPECT_EQ(keyer.getSecondText(), "");
    keyer.mLevel.set(30);
    // Runs through the interface pointer and so through the virtual forwarding: 30 goes into
    // register 2, the current value drops to 0, and the recall brings 30 back.
    ops->learnRegister(CEMemLearnRequest::learn(reg(2), false));
    keyer.mLevel.set(0);
    ops->recallRegister(reg(2));
    EXPECT_EQ(keyer.mLevel.get(), 30);
}

}  // namespace

// The register leaves by model and value type: level templates (one value
// per register of their own) and page-stored families.
namespace {

template <class P, bool Level>
struct Leaf {
    using Param = P;
    static constexpr bool kLevel = Level;
};

// Only declared here: a value type without its own specialization fails to compile instead of
// running with meaningless samples.
template <typename T>
struct Values;
template <>
struct Values<bool> {
    static bool a() { return false; }
    static bool b() { return true; }
};
template <>
struct Values<uint16_t> {
    static uint16_t a() { return 400; }
    static uint16_t b() { return 9; }
};
template <>
struct Values<uint32_t> {
    // More than 16 bits can hold, so storage that cut the value down would return 70000 - 65536 =
    // 4464 and fail.
    static uint32_t a() { return 70000; }
    static uint32_t b() { return 12; }
};
template <>
struct Values<float> {
    static float a() { return 2.25f; }
    static float b() { return 7.5f; }
};
template <>
struct Values<std::string> {
    static std::string a() { return "Opener"; }
    static std::string b() { return "Closer with spaces"; }
};

// The flag chooses the storage model: true builds a level template, false a page-stored type. The
// return types differ, hence auto here and decltype in the fixture.
template <typename T, bool Level>
struct Make;
template <>
struct Make<bool, true> {
    static auto make() { return std::make_unique<CRegParamLevelTemplate<bool>>(kPIDPathHoldOn, false, true); }
};
template <>
struct Make<uint16_t, true> {
    static auto make()
    {
        return std::make_unique<CRegParamLevelTemplate<uint16_t>>(kPIDBorderlineKeyBorderType, false, 3, 0, 500);
    }
};
template <>
struct Make<uint32_t, true> {
    static auto make()
    {
        // The range has to contain the 70000 from Values<uint32_t>, because the tests expect set()
        // to keep it unchanged.
        return std::make_unique<CRegParamLevelTemplate<uint32_t>>(kPIDBorderlineKeyBorderType, false, 3, 0, 100000);
    }
};
template <>
struct Make<float, true> {
    static auto make()
    {
        return std::make_unique<CRegParamLevelTemplate<float>>(kPIDBorderlineOpacity, false, 0.5f, 0.0f, 10.0f);
    }
};
template <>
struct Make<std::string, true> {
    static auto make()
    {
        return std::make_unique<CRegParamLevelTemplate<std::string>>(0, false, std::string("Default"), "RegName");
    }
};
template <>
struct Make<bool, false> {
    static auto make() { return std::make_unique<RegBool>(); }
};
template <>
struct Make<uint16_t, false> {
    static auto make() { return std::make_unique<RegU16>(); }
};
template <>
struct Make<uint32_t, false> {
    static auto make()
    {
        return std::make_unique<CRegParamLinkedTemplate<uint32_t>>(kPIDBorderlineKeyBorderType, false, 3, 0, 100000);
    }
};
template <>
struct Make<float, false> {
    static auto make() { return std::make_unique<RegFloat>(); }
};
template <>
struct Make<std::string, false> {
    static auto make()
    {
        return std::make_unique<CRegParamLinkedTemplate<std::string>>(0, false, std::string("Default"), "Clip");
    }
};

template <typename T, bool Level>
struct LeafCase : Values<T> {
    using Type = T;
    static constexpr bool kLevel = Level;
    // True for bool and std::string, the types whose recalls raise the change count; the recall
    // test turns it into a factor of 1 or 0.
    static constexpr bool kCountsChanges = std::is_same<T, bool>::value || std::is_same<T, std::string>::value;
};

class Collector : public CEMemLearnRequest::CCopyTarget {
public:
    // Keeps plain pointers without owning them, so the parameters must outlive the collector.
    void addHook(CRegParamHook& hook) override { mHooks.push_back(&hook); }
    std::vector<CRegParamHook*> mHooks;
};

template <class C>
class RegLeaves : public ::testing::Test {
protected:
    using T = typename C::Type;
    RegLeaves() : param(Make<T, C::kLevel>::make()), p(*param)
    {
        // Attached through code 1, as a sublevel attaches its parameters.
        CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
        // The store travels inside the request and must be filled in before the call, since
        // learnRegister() is what performs the attach.
        attach.mStoreArg.mStore = &store;
        p.learnRegister(attach);
    }
    // Builds a request from a bare code, without the extra flags that CEMemLearnRequest::learn()
    // may set. That difference is what separates the two uses of code 3 below.
    static CEMemLearnRequest op(uint32_t code, uint16_t r, uint16_t r2 = kRegNone)
    {
        return CEMemLearnRequest(code, reg(r), false, reg(r2));
    }
    // The order of these three members matters: the store outlives the parameter attached to it,
    // and p can bind only once param exists.
    CEMemPageStore store;
    decltype(Make<T, C::kLevel>::make()) param;
    CRegParamBaseTemplate<T>& p;
};

using LeafCases = ::testing::Types<LeafCase<bool, true>, LeafCase<uint16_t, true>, LeafCase<uint32_t, true>,
                                   LeafCase<float, true>, LeafCase<std::string, true>, LeafCase<bool, false>,
                                   LeafCase<uint16_t, false>, LeafCase<uint32_t, false>, LeafCase<float, false>,
                                   LeafCase<std::string, false>>;
TYPED_TEST_SUITE(RegLeaves, LeafCases);

TYPED_TEST(RegLeaves, AttachJoinsTheStoreByModel)
{
    using T = typename TypeParam::Type;
    // The two models join differently: a level template is listed as a hook, while a page-stored
    // one leaves the hook list empty and is counted as a member of its value kind.
    const auto& hooks = this->store.getHooks(kMemberKindOf<T>);
    if (TypeParam::kLevel) {
        ASSERT_EQ(hooks.size(), 1u);
        // The list holds CRegParamHook pointers, so the parameter is converted to that base before
        // the addresses are compared.
        EXPECT_EQ(hooks[0], static_cast<CRegParamHook*>(&this->p));
    } else {
        EXPECT_TRUE(hooks.empty());
        EXPECT_EQ(this->store.getMemberCount(kMemberKindOf<T> == kMemberU16 ? kMemberU16 : kMemberKindOf<T>), 1u);
    }
    for (uint16_t r : {0, 999, 1000, 1003}) {
        EXPECT_EQ(this->p.registerValue(reg(r)), this->p.getFactoryDefault()) << r;
    }
}

TYPED_TEST(RegLeaves, OperationsByCode)
{
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    const auto a = TypeParam::a(), b = TypeParam::b();

    // 3 without the was-empty flag: the level templates only clear.
    p.set(a);
    // The page-stored types store a at once, the level templates leave the default in register 5.
    // Both clear the set count.
    p.learnRegister(this->op(3, 5));
    EXPECT_EQ(p.registerValue(reg(5)), TypeParam::kLevel ? def : a);
    EXPECT_EQ(p.getSetCount(), 0u);
    // 3 as a learn, with the undo copy.
    p.setRegisterValue(reg(5), b);
    CEMemLearnRequest learn = CEMemLearnRequest::learn(reg(5), false);
    // Before a overwrites register 5, its old value b is saved in the user default register, from
    // where it can be brought back.
    learn.mKeepUndo = 1;
    p.learnRegister(learn);
    EXPECT_EQ(p.registerValue(reg(5)), a);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), b);

    // 4: stores only when sets happened since the last latch.
    p.setRegisterValue(reg(6), b);
    // The learn above left the set count at 0, so code 4 has nothing to store and register 6 keeps
    // b.
    p.learnRegister(this->op(4, 6));
    EXPECT_EQ(p.registerValue(reg(6)), b);
    p.set(a);
    p.learnRegister(this->op(4, 6));
    EXPECT_EQ(p.registerValue(reg(6)), a);
    // The latched value is b, which register 6 held before the store, and not the a just written.
    EXPECT_EQ(p.getLatched(), b);

    // 4 with the type's own variant: every page (linked); nothing (level).
    givePages(this->store, 7, 3);
    p.set(b);
    CEMemLearnRequest every = this->op(4, 7);
    // The page-stored types now write b into all three pages of register 7 and clear the count.
    // The level templates skip the request, so their count stays at 1 from the set above.
    every.mAltUpdate = 1;
    p.learnRegister(every);
    for (uint16_t page = 0; page < 3; ++page) {
        EXPECT_EQ(p.registerValue(reg(7, page)), TypeParam::kLevel ? def : b) << page;
    }
    EXPECT_EQ(p.getSetCount(), TypeParam::kLevel ? 1u : 0u);

    // 5: the level templates copy into the second register (none takes
    // nothing); the linked ones hand their hook to the copy target.
    Collector collector;
    // For a level template a moves from register 5 to 8 at once. A page-stored type only passes on
    // its hook and leaves the copying to the target, so register 8 still reads the default here.
    CEMemLearnRequest copy = this->op(5, 5, 8);
    copy.mCopyTarget = &collector;
    p.learnRegister(copy);
    EXPECT_EQ(p.registerValue(reg(8)), TypeParam::kLevel ? a : def);
    EXPECT_EQ(collector.mHooks.size(), TypeParam::kLevel ? 0u : 1u);
    p.learnRegister(this->op(5, 5, kRegNone));
    EXPECT_EQ(p.registerValue(reg(kRegNone)), def);

    // 6 and 8 clear the counters; 7 and codes outside 1-8 change nothing.
    for (uint32_t code : {6u, 8u}) {
        // Set again on each round, so the count is 1 before the call and a zero afterwards is the
        // work of that code.
        p.set(a);
        p.learnRegister(this->op(code, 5));
        EXPECT_EQ(p.getSetCount(), 0u) << code;
    }
    // The count goes from 0 to 1 and must stay there through all four codes. Register 5 holds a
    // while the current value is b, so an unwanted store would show.
    p.set(b);
    for (uint32_t code : {0u, 7u, 9u, 1000u}) {
        p.learnRegister(this->op(code, 5));
        EXPECT_EQ(p.getSetCount(), 1u) << code;
        EXPECT_EQ(p.registerValue(reg(5)), a) << code;
    }

    // 2 resets the working buffer.
    p.setRegisterValue(reg(kRegWorkingBuffer), a);
    // No register needs naming: the code acts on the working buffer.
    p.learnRegister(this->op(2, kRegNone));
    EXPECT_EQ(p.registerValue(reg(kRegWorkingBuffer)), def);
}

TYPED_TEST(RegLeaves, RecallWorkingBufferAndSwap)
{
    auto& p = this->p;
    const auto def = p.getFactoryDefault();
    const auto a = TypeParam::a(), b = TypeParam::b();
    const unsigned perChange = TypeParam::kCountsChanges ? 1 : 0;

    p.setRegisterValue(reg(kRegScratch), a);
    p.setRegisterValue(reg(5), b);
    // Read after the direct register writes, so only the two recalls below can add to it: 2 for
    // bool and std::string, 0 for the rest.
    const uint16_t changes = p.getChangeCount();
    p.recallRegister(reg(kRegScratch));
    EXPECT_EQ(p.get(), a);
    EXPECT_EQ(p.getSetCount(), 1u);
    p.recallRegister(reg(5));
    EXPECT_EQ(p.get(), b);
    EXPECT_EQ(p.getSetCount(), 0u);
    EXPECT_FALSE(p.isChanged());
    EXPECT_EQ(p.getChangeCount(), changes + 2 * perChange);

    // Working buffer: 0 default, 1 current, 2 back to current.
    p.workingBuffer(0);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), b);
    EXPECT_EQ(p.registerValue(reg(kRegWorkingBuffer)), def);
    p.workingBuffer(1);
    EXPECT_EQ(p.registerValue(reg(kRegWorkingBuffer)), b);
    // Moves the current value off b, so getting b back after mode 2 can only come from the working
    // buffer.
    p.set(a);
    p.latch(p.get());
    p.workingBuffer(2);
    EXPECT_EQ(p.get(), b);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), a);
    // Latching cleared the count before the call, so this is what mode 2 adds by itself: nothing
    // for std::string, one for the other types.
    EXPECT_EQ(p.getSetCount(), (std::is_same<typename TypeParam::Type, std::string>::value ? 0u : 1u));

    // Swapping twice restores both registers.
    p.setRegisterValue(reg(9), a);
    p.setRegisterValue(reg(kRegUserDefault), b);
    p.swapWithUserDefault(reg(9));
    EXPECT_EQ(p.registerValue(reg(9)), b);
    p.swapWithUserDefault(reg(9));
    EXPECT_EQ(p.registerValue(reg(9)), a);
    EXPECT_EQ(p.registerValue(reg(kRegUserDefault)), b);

    // A recall step without keyframes: the level templates take the source.
    CEMemRecallRequest step;
    step.mSource = reg(9);
    // The level templates load the source even with the leave flag set; the page-stored types keep
    // b. The set count is cleared either way.
    step.mLeave = true;
    p.set(b);
    p.recallFromRequest(step);
    EXPECT_EQ(p.get(), TypeParam::kLevel ? a : b);
    EXPECT_EQ(p.getSetCount(), 0u);
}

TYPED_TEST(RegLeaves, RegisterTextByContext)
{
    auto& p = this->p;
    const auto a = TypeParam::a();
    p.setRegisterValue(reg(4), a);
    std::ostringstream expected;
    // The same boolalpha setting as on the streams under test, so a bool is compared as a word and
    // not as 0 or 1.
    expected << std::boolalpha << a;

    struct Case {
        const char* what;
        uint8_t live;
        uint32_t mode;
        bool takesPart;
    };
    // The live case is given mode 2 on purpose: a level template declines mode 2, yet takes part
    // when the target is live, so live outranks the mode.
    for (const Case& c : {Case{"live", 1, 2, true}, Case{"mode 1", 0, 1, true},
                          Case{"mode 2", 0, 2, !TypeParam::kLevel}}) {
        CRegisterTarget target;
        target.set(4, 0, 0);
        target.mLive = c.live;
        target.mMode = c.mode;
        p.set(a);
        std::ostringstream out;
        out << std::boolalpha;
        EXPECT_EQ(p.writeRegisterValue(out, target), c.takesPart) << c.what;
        EXPECT_EQ(out.str(), c.takesPart ? expected.str() : "") << c.what;

        // isRegisterDefault() takes no argument and reads the shared target, unlike the two text
        // functions. It is reset right after the check so that later code does not run against
        // register 4.
        gRegisterTarget = target;
        // Live: the current value against the default.
        EXPECT_EQ(p.isRegisterDefault(), !c.takesPart) << c.what;
        gRegisterTarget = CRegisterTarget();

        std::istringstream in(expected.str());
        in >> std::boolalpha;
        // Put back to the default first, so that finding a afterwards proves that the read stored
        // it.
        p.setRegisterValue(reg(4), p.getFactoryDefault());
        EXPECT_EQ(p.readRegisterValue(in, target), c.takesPart) << c.what;
        // The register receives a only when the parameter takes part and the target is not live; a
        // live read changes the current value instead.
        EXPECT_EQ(p.registerValue(reg(4)), c.takesPart && !c.live ? a : p.getFactoryDefault()) << c.what;
        p.setRegisterValue(reg(4), a);
    }
}

TEST(RegLeavesBuild, DefaultsAreStoredUnlimited)
{
    CRegParamLevelTemplate<uint16_t> wide(kPIDBorderlineKeyBorderType, false, 1023, 0, 65535);
    for (uint16_t r : {0, 999, 1000, 1003}) {
        EXPECT_EQ(wide.registerValue(reg(r)), 1023) << r;
    }
    // The default 5 lies below the minimum 10 and is still kept, both as the factory default and
    // in the registers: limiting is left to later sets.
    CRegParamLevelTemplate<uint16_t> narrow(kPIDBorderlineKeyBorderType, false, 5, 10, 20);
    EXPECT_EQ(narrow.getFactoryDefault(), 5);
    EXPECT_EQ(narrow.registerValue(reg(1003)), 5);
    // Without a PID the parameter carries the name it was given.
    CRegParamLevelTemplate<std::string> names(0, false, std::string("---"), "RegName");
    EXPECT_EQ(names.getParamName(), "RegName");
    names.setCurrentConstrained("Opener");
    names.storeCurrentInRegister(reg(12));
    EXPECT_EQ(names.getRegisterValue(reg(12)), "Opener");
    EXPECT_EQ(names.getSetCount(), 0u);
    // Lower bounds only, because the counters are shared and other live objects may be included.
    // The two expected here are wide and narrow.
    EXPECT_GE(CMemoryCheck::get(CMemoryCheck::kStringLevel).mObjects, 1u);
    EXPECT_GE(CMemoryCheck::get(CMemoryCheck::kUShortLevel).mObjects, 2u);
}

}  // namespace
