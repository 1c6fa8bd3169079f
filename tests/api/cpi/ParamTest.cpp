/*
 * Runs the parameter classes through message sets, the program's own writes, latching, printed
 * traces and the building of service records. The largest test is a table: each row names a
 * factory, an operation and set data, and the run compares the stored value, the answer and two
 * counters. Parameters of different kinds are handled through CParam and read back through
 * getValue. The message switches are shared state, so a fixture resets them around each test that
 * uses it. The last two tests write from other threads while a reader checks what it sees.
 */
#include "api/cpi/ParamTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/NumberText.h"
#include "frame/runtime/MsgControl.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint16_t kPID = 4000;  // kPIDBorderlineSize
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Puts the message switches back to their start-up states.
class Switches : public ::testing::Test {
protected:
    // The switches outlive a test. Resetting on both sides keeps a test from inheriting a setting
    // and from leaving one behind.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        setSwitch(gCpiErrors, true);
        setSwitch(gCplSetMessages, false);
        setSwitch(gNonCplParamSets, false);
    }
};

// The current value of any numeric or bool parameter, read through getValue.
double valueOf(CParam& param)
{
    // getValue records in mValueType which kind it stored, and that decides which getter may read
    // it back.
    CPISetData data;
    param.getValue(&data);
    switch (data.mValueType) {
    // The 16-bit and 32-bit getters return unsigned numbers, so signed kinds are cast back: 0xFFFF
    // becomes -1 and not 65535.
    case kParamTypeInt16: return static_cast<int16_t>(data.getUInt16());
    case kParamTypeUInt16: return data.getUInt16();
    case kParamTypeInt32: return static_cast<int32_t>(data.getUInt32());
    case kParamTypeUInt32: return data.getUInt32();
    case kParamTypeInt64: return static_cast<double>(data.getInt64());
    case kParamTypeBool: return data.getBool() ? 1 : 0;
    case kParamTypeFloat: return data.getFloat();
    // Texts and unknown kinds have no number. NaN makes the table test fail on them instead of
    // comparing a made-up value.
    default: return kNaN;
    }
}

// A parameter under test with its set counter.
struct Probe {
    std::unique_ptr<CParam> param;
    // The counter is read through the concrete parameter type, while param holds the base class.
    std::function<uint32_t()> setCount;
};

// Returns a factory and not a parameter: the arguments are copied into it, and each call builds a
// new object, so no table row sees the state left by another. A setup function, if given, runs
// before the parameter is handed out.
template <class P, typename... A>
std::function<Probe()> make(std::function<void(P&)> setup, A... args)
{
    return [=]() {
        auto param = std::make_unique<P>(args...);
        if (setup) {
            setup(*param);
        }
        // The plain pointer is taken before the move. Moving a unique_ptr leaves the object where
        // it is, so the pointer stays valid for as long as the Probe holds the parameter.
        P* raw = param.get();
        return Probe{std::move(param), [raw] { return raw->getSetCount(); }};
    };
}

template <class P, typename... A>
std::function<Probe()> make(A... args)
{
    // An empty function stands for no setup, and the test of setup in the other overload skips it.
    return make<P>(std::function<void(P&)>(), args...);
}

template <class P>
std::function<void(P&)> wrapping()
{
    return [](P& p) { p.setWrap(true); };
}

std::function<void(CParamFloat&)> stepped(float step)
{
    // The step is captured by value because this function runs later, when the factory is called.
    return [step](CParamFloat& p) { p.setDetentStep(step); };
}

// Takes a double so that the tables can pass NaN, infinity and plain literals; the value is
// narrowed to float here.
CPISetData setF(double v, bool negate = false)
{
    CPISetData d;
    d.setFloat(static_cast<float>(v));
    d.setNegate(negate);
    return d;
}
CPISetData setI16(int16_t v)
{
    CPISetData d;
    d.setInt16(v);
    return d;
}
CPISetData setU16(uint16_t v)
{
    CPISetData d;
    d.setUInt16(v);
    return d;
}
CPISetData setU32(uint32_t v)
{
    CPISetData d;
    d.setUInt32(v);
    return d;
}
CPISetData setI64(int64_t v)
{
    CPISetData d;
    d.setInt64(v);
    return d;
}
CPISetData setB(bool v)
{
    CPISetData d;
    d.setBool(v);
    return d;
}

enum class Op { Abs, Rel, Detent, Default, Toggle };

uint16_t apply(CParam& p, Op op, CPISetData& data)
{
    switch (op) {
    case Op::Abs: return p.setAbs(&data);
    case Op::Rel: return p.setRel(&data);
    case Op::Detent: return p.setDetent(&data);
    case Op::Default: return p.setToFactoryDefault(&data);
    case Op::Toggle: return p.setToggle(&data);
    }
    // Each operation returns above, so 99 would come from a value outside the enumeration. No
    // table row expects it.
    return 99;
}

struct SetCase {
    const char* what;
    std::function<Probe()> make;
    Op op;
    CPISetData data;
    // One double column serves all kinds. A float is widened before the comparison, so rows with
    // values such as 0.9 write 0.9f: the double 0.9 is a different number.
    double stored;
    // In the table, 1 goes with a clamped value or a refused NaN and 2 with a read-only parameter.
    // 0 is the plain case, and also the answer of toggles, detents and relative sets of a bool.
    uint16_t result;
    uint32_t sets;     // set counter after the operation
    // Counted apart from the sets: setting the same value moves the set counter alone. A detent
    // that rounds and a set of CParamBool also leave this counter at 0, although the value moved.
    uint16_t changes;  // change counter after the operation
};

class ParamSets : public Switches {};

// A row passes when value, answer and both counters agree, so a change of the clamping rules can
// fail a row even if the stored value is right.
TEST_F(ParamSets, EveryFamilyAndOperation)
{
    // As deltas these show that a sum does not run over: 100 + 32767 ends at the range's top of
    // 100 and not at a negative number.
    const int16_t i16max = std::numeric_limits<int16_t>::max();
    const int64_t i64max = std::numeric_limits<int64_t>::max();
    // The first number after the read-only flag is both the start value and the factory default.
    // Some rows worked out: 0x1FFFF read as int16 keeps the low bits 0xFFFF, which is -1. An
    // unsigned delta of 65535 means one step down, so 5 becomes 4. 350 + 20 = 370 wraps to 10.
    // With a step of 0.25, 0.6 is 2.4 steps, rounds to 2 and gives 0.5, while 0.9 would round to
    // 1.0, outside its range, and stays.
    const SetCase cases[] = {
        // 16-bit: clamp, counters.
        {"int16 clamps above", make<CParamInt16>(kPID, false, int16_t(0), int16_t(0), int16_t(63)), Op::Abs,
         setI16(70), 63, 1, 1, 1},
        {"int16 clamps below", make<CParamInt16>(kPID, false, int16_t(5), int16_t(0), int16_t(63)), Op::Abs,
         setI16(-1), 0, 1, 1, 1},
        {"int16 in range", make<CParamInt16>(kPID, false, int16_t(0), int16_t(0), int16_t(63)), Op::Abs,
         setI16(40), 40, 0, 1, 1},
        {"same value counts the set only", make<CParamInt16>(kPID, false, int16_t(40), int16_t(0), int16_t(63)),
         Op::Abs, setI16(40), 40, 0, 1, 0},
        {"set data of another type read as the kind",
         make<CParamInt16>(kPID, false, int16_t(0), int16_t(-10), int16_t(10)), Op::Abs, setU32(0x1FFFF), -1, 0,
         1, 1},
        {"relative sum beyond int16 stops at the range",
         make<CParamInt16>(kPID, false, int16_t(100), int16_t(-100), int16_t(100)), Op::Rel, setI16(i16max), 100,
         1, 1, 0},
        {"full-range int16 step up at the top",
         make<CParamInt16>(kPID, false, i16max, std::numeric_limits<int16_t>::min(), i16max), Op::Rel, setI16(1),
         i16max, 0, 1, 0},
        {"default outside the range clamps on reset",
         make<CParamInt16>(kPID, false, int16_t(70), int16_t(0), int16_t(63)), Op::Default, CPISetData(), 63, 1,
         1, 1},
        {"state wraps up", make<CParamState>(kPID, false, int16_t(3), int16_t(0), int16_t(3)), Op::Rel, setI16(1),
         0, 0, 1, 1},
        {"state wraps down", make<CParamState>(kPID, false, int16_t(0), int16_t(0), int16_t(3)), Op::Rel,
         setI16(-1), 3, 0, 1, 1},
        {"state setAbs clamps", make<CParamState>(kPID, false, int16_t(0), int16_t(0), int16_t(3)), Op::Abs,
         setI16(4), 3, 1, 1, 1},
        {"uint16 delta 65535 is -1", make<CParamUInt16>(kPID, false, uint16_t(5), uint16_t(0), uint16_t(65535)),
         Op::Rel, setU16(65535), 4, 0, 1, 1},
        {"uint16 wrap steps down from the minimum",
         make<CParamUInt16>(wrapping<CParamUInt16>(), kPID, false, uint16_t(0), uint16_t(0), uint16_t(3)), Op::Rel,
         setU16(65535), 3, 0, 1, 1},
        {"uint16 wrap below a non-zero minimum",
         make<CParamUInt16>(wrapping<CParamUInt16>(), kPID, false, uint16_t(2), uint16_t(2), uint16_t(5)), Op::Rel,
         setU16(65535), 5, 0, 1, 1},
        // 32 and 64 bits.
        {"int32 clamps", make<CParamInt32>(kPID, false, 0, -1000, 1000), Op::Abs, setU32(uint32_t(-5000)), -1000,
         1, 1, 1},
        {"uint32 wrap steps down",
         make<CParamUInt32>(wrapping<CParamUInt32>(), kPID, false, 0u, 0u, 9u), Op::Rel, setU32(0xFFFFFFFFu), 9, 0,
         1, 1},
        {"bit mask clamps", make<CParamBitMask>(kPID, false, 0u, 0u, 0xFFu), Op::Abs, setU32(0x100), 0xFF, 1, 1, 1},
        {"int64 clamps", make<CParamInt64>(kPID, false, int64_t(0), int64_t(0), int64_t(1000)), Op::Abs,
         setI64(i64max), 1000, 1, 1, 1},
        {"int64 relative overflow stops at the range",
         make<CParamInt64>(kPID, false, int64_t(1000), int64_t(0), int64_t(1000)), Op::Rel, setI64(i64max), 1000,
         1, 1, 0},
        // Floats.
        {"degree setAbs never wraps",
         make<CParamDegree>(wrapping<CParamDegree>(), kPID, false, 0.0f, 0.0f, 360.0f), Op::Abs, setF(370), 360,
         1, 1, 1},
        {"degree setRel wraps", make<CParamDegree>(wrapping<CParamDegree>(), kPID, false, 350.0f, 0.0f, 360.0f),
         Op::Rel, setF(20), 10, 0, 1, 1},
        {"negated float", make<CParamPercent>(kPID, false, 0.0f, -1.0f, 1.0f), Op::Abs, setF(0.25, true), -0.25, 0,
         1, 1},
        {"NaN refused", make<CParamPercent>(kPID, false, 0.5f, 0.0f, 1.0f), Op::Abs, setF(kNaN), 0.5, 1, 1, 0},
        {"NaN delta refused", make<CParamPercent>(kPID, false, 0.5f, 0.0f, 1.0f), Op::Rel, setF(kNaN), 0.5, 1, 1, 0},
        {"+Inf delta on a wrapping range clamps",
         make<CParamDegree>(wrapping<CParamDegree>(), kPID, false, 10.0f, 0.0f, 360.0f), Op::Rel, setF(kInf), 360,
         1, 1, 1},
        {"-Inf clamps", make<CParamDegree>(wrapping<CParamDegree>(), kPID, false, 10.0f, 0.0f, 360.0f), Op::Abs,
         setF(-kInf), 0, 1, 1, 1},
        {"huge float sum clamps", make<CParamSPercent>(kPID, false, 3e38f, -3e38f, 3e38f), Op::Rel, setF(3e38),
         3e38f, 1, 1, 0},
        {"detent rounds down", make<CParamFloat>(stepped(0.25f), kPID, false, 0.6f, -1.0f, 1.0f), Op::Detent,
         CPISetData(), 0.5, 0, 1, 0},
        {"detent rounds negatives toward zero's side",
         make<CParamFloat>(stepped(0.25f), kPID, false, -0.6f, -1.0f, 1.0f), Op::Detent, CPISetData(), -0.5, 0, 1,
         0},
        {"detent halfway goes away from zero", make<CParamFloat>(stepped(0.25f), kPID, false, 0.125f, -1.0f, 1.0f),
         Op::Detent, CPISetData(), 0.25, 0, 1, 0},
        {"detent beyond 32-bit step counts", make<CParamFloat>(stepped(0.25f), kPID, false, 1e10f, 0.0f, 1e12f),
         Op::Detent, CPISetData(), 1e10f, 0, 1, 0},
        {"detent outside the range leaves the value",
         make<CParamFloat>(stepped(0.25f), kPID, false, 0.9f, 0.0f, 0.9f), Op::Detent, CPISetData(), 0.9f, 0, 1, 0},
        {"no detent step resets to the factory default",
         make<CParamPercent>(std::function<void(CParamPercent&)>([](CParamPercent& p) { p.setRaw(50.0f); }), kPID,
                             false, 5.0f, 0.0f, 100.0f),
         Op::Detent, CPISetData(), 5, 0, 2, 1},
        {"no detent step answers 0 even when the reset clamps",
         make<CParamPercent>(kPID, false, 150.0f, 0.0f, 100.0f), Op::Detent, CPISetData(), 100, 0, 1, 1},
        {"toggle changes nothing", make<CParamPercent>(kPID, false, 5.0f, 0.0f, 100.0f), Op::Toggle, setF(1), 5, 0,
         0, 0},
        // Read-only: 2 for the value sets, 0 for the others, nothing changes.
        {"read-only setAbs", make<CParamInt16>(kPID, true, int16_t(1), int16_t(0), int16_t(63)), Op::Abs,
         setI16(5), 1, 2, 0, 0},
        {"read-only setRel", make<CParamFloat>(kPID, true, 1.0f, 0.0f, 2.0f), Op::Rel, setF(0.5), 1, 2, 0, 0},
        {"read-only reset", make<CParamUInt16>(kPID, true, uint16_t(1), uint16_t(0), uint16_t(9)), Op::Default,
         CPISetData(), 1, 2, 0, 0},
        {"read-only detent", make<CParamFloat>(stepped(0.5f), kPID, true, 0.7f, 0.0f, 2.0f), Op::Detent,
         CPISetData(), 0.7f, 0, 0, 0},
        {"read-only toggle", make<CParamInt16>(kPID, true, int16_t(1), int16_t(0), int16_t(63)), Op::Toggle,
         setI16(5), 1, 0, 0, 0},
        // Bools.
        {"bool leaf set", make<CParamBool>(kPID, false, false), Op::Abs, setB(true), 1, 0, 1, 0},
        {"bool template set counts the change", make<CParamBaseTemplate<bool>>(kPID, false, false), Op::Abs,
         setB(true), 1, 0, 1, 1},
        {"bool setRel refused", make<CParamBool>(kPID, false, true), Op::Rel, setB(false), 1, 0, 0, 0},
        {"bool detent resets", make<CParamBool2>(kPID, false, true, ""), Op::Detent, CPISetData(), 1, 0, 1, 0},
        {"bool template reset is false", make<CParamBool>(kPID, false, true), Op::Default, CPISetData(), 0, 0, 1,
         0},
        {"read-only bool setAbs", make<CParamBool>(kPID, true, false), Op::Abs, setB(true), 0, 2, 0, 0},
        {"read-only bool setRel", make<CParamBool>(kPID, true, false), Op::Rel, setB(true), 0, 0, 0, 0},
        {"read-only bool detent", make<CParamBool>(kPID, true, true), Op::Detent, CPISetData(), 1, 0, 0, 0},
    };
    // Keeps the lines printed for refused sets out of the test output; their text is checked in
    // other tests.
    StdoutCapture quiet;
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        Probe probe = c.make();
        CPISetData data = c.data;
        // Without this line the negated row would store 0.25 in place of -0.25.
        data.setNegate(c.data.isNegate());  // a copy never carries a pending negation
        EXPECT_EQ(apply(*probe.param, c.op, data), c.result);
        const double stored = valueOf(*probe.param);
        // Checked first because it covers two things: a NaN that got into the parameter and a kind
        // that valueOf cannot read.
        EXPECT_FALSE(std::isnan(stored));
        EXPECT_DOUBLE_EQ(stored, c.stored);
        EXPECT_EQ(probe.setCount(), c.sets);
        EXPECT_EQ(probe.param->getChangeCount(), c.changes);
    }
}

TEST_F(ParamSets, Texts)
{
    CParamString text(kPID, false, "N/A");
    CPISetData data;
    data.setString("Studio A");
    EXPECT_EQ(text.setAbs(&data), 0);
    EXPECT_EQ(text.get(), "Studio A");
    EXPECT_EQ(text.getChangeCount(), 1);
    // The same text again is a set but no change.
    EXPECT_EQ(text.setAbs(&data), 0);
    EXPECT_EQ(text.getChangeCount(), 1);
    EXPECT_EQ(text.getSetCount(), 2u);
    // Long enough to show that a text is not cut to some fixed length.
    const std::string longText(100000, 'x');
    data.setString(longText);
    text.setAbs(&data);
    EXPECT_EQ(text.get(), longText);

    StdoutCapture out;
    // A relative set has no meaning for a text. It prints a line and answers 0, not an error code.
    EXPECT_EQ(text.setRel(&data), 0);
    // A text has no steps, so a detent puts the factory default back, without printing anything.
    EXPECT_EQ(text.setDetent(&data), 0);
    EXPECT_EQ(text.get(), "N/A");
    EXPECT_EQ(text.setToggle(&data), 0);
    EXPECT_EQ(out.text(), "setRel inappropriate for simple CParam classes (bool, string)\n"
                          "setToggle not implemented\n");

    CPISetData value;
    text.getValue(&value);
    EXPECT_EQ(value.getString(), "N/A");
    EXPECT_EQ(value.mValueType, kParamTypeString);

    CParamString readOnly(kPID, true, "fixed");
    StdoutCapture refusals;
    // A refused set prints a line, which the capture above swallows; here the answer 2 and the
    // kept text matter.
    EXPECT_EQ(readOnly.setAbs(&data), 2);
    EXPECT_EQ(readOnly.setToFactoryDefault(&data), 2);
    EXPECT_EQ(readOnly.get(), "fixed");
}

// The rules of the program's own writes and of stored values.
TEST_F(ParamSets, ConstrainAndValidate)
{
    CParamDegree degree(kPID, false, 0.0f, 0.0f, 360.0f);
    degree.setWrap(true);
    // 370 - 360 = 10 and -10 + 360 = 350. 360 is still in range and stays, while 720 goes round to
    // 0. Infinity cannot be wrapped and is clamped.
    const std::pair<float, float> degrees[] = {{370, 10}, {-10, 350}, {360, 360}, {720, 0}, {kInf, 360}};
    for (auto [in, out] : degrees) {
        EXPECT_FLOAT_EQ(degree.constrain(in), out) << in;
    }
    // NaN comes back as 0, here both the current value and the minimum.
    EXPECT_FLOAT_EQ(degree.constrain(std::nanf("")), 0.0f);

    struct IntCase {
        int16_t current;
        uint16_t candidate;
        uint16_t max;
        uint16_t result;
    };
    // The candidate counts as the number 65535 and not as a step of -1. With the minimum 0 the
    // results match the remainder by the number of values: 65535 leaves 3 when divided by 4, and 0
    // when divided by 5. Read as -1, the last case would give 4.
    const IntCase unsignedCases[] = {{0, 65535, 3, 3}, {1, 65535, 3, 3}, {1, 65535, 4, 0}};
    for (const IntCase& c : unsignedCases) {
        CParamUInt16 p(kPID, false, uint16_t(c.current), 0, c.max);
        p.setWrap(true);
        EXPECT_EQ(p.constrain(c.candidate), c.result) << c.current << " " << c.candidate;
    }

    // A state wraps without a call to setWrap: 4 is one past the top and gives 0, and -1 gives 3.
    CParamState state(kPID, false, 3, 0, 3);
    EXPECT_EQ(state.constrain(4), 0);
    state.setRaw(0);
    EXPECT_EQ(state.constrain(-1), 3);

    // Empty and inverted ranges give the minimum rather than a division by
    // zero.
    CParamFloat flat(kPID, false, 1.0f, 1.0f, 1.0f);
    flat.setWrap(true);
    EXPECT_FLOAT_EQ(flat.constrain(5.0f), 1.0f);
    // A range from 5 to 4 has 4 - 5 + 1 = 0 values, and a remainder by 0 has no result. The answer
    // here is 4.
    CParamInt32 inverted(kPID, false, 5, 5, 4);
    inverted.setWrap(true);
    EXPECT_EQ(inverted.constrain(10), 4);

    CParamInt16 clipped(kPID, false, 10, 0, 63);
    StdoutCapture out;
    EXPECT_EQ(clipped.constrain(70), 63);
    // constrain moves 70 to the nearest allowed value without a word. validate rejects it, keeps
    // the current 10 and prints the line checked below.
    EXPECT_EQ(clipped.validate(70), 10);
    EXPECT_EQ(clipped.validate(10), 10);
    EXPECT_EQ(out.text(), "PID 4000 Outranger 70->10\n");
}

TEST_F(ParamSets, HolderOperations)
{
    // The constructor stores the default as given, even though 70 lies above the maximum of 63.
    CParamInt16 p(kPID, false, 70, 0, 63);
    EXPECT_EQ(p.get(), 70);
    EXPECT_EQ(p.getFactoryDefault(), 70);
    // setRaw bypasses the limits; set, two lines down, applies them.
    p.setRaw(100);
    EXPECT_EQ(p.get(), 100);
    p.set(100);
    EXPECT_EQ(p.get(), 63);
    // After the set, latch marks the parameter as changed and restarts the set counter at 0. A
    // second latch with nothing set in between clears the mark.
    p.latch(p.get());
    EXPECT_TRUE(p.isChanged());
    EXPECT_EQ(p.getSetCount(), 0u);
    EXPECT_EQ(p.getLatched(), 63);
    p.latch(p.get());
    EXPECT_FALSE(p.isChanged());
    // apply stores the value without counting a set.
    p.apply(5);
    EXPECT_EQ(p.get(), 5);
    EXPECT_EQ(p.getSetCount(), 0u);

    CParamBaseTemplate<int16_t> unranged(kPID, false, 7);
    EXPECT_EQ(unranged.get(), 7);
    unranged.setRange(0, 10);
    // The range is given first, so the default of 20 is limited to 10.
    unranged.setDefault(20);
    EXPECT_EQ(unranged.getFactoryDefault(), 10);
    // No name was given, so the answer is the dictionary name of PID 4000.
    EXPECT_EQ(unranged.getParamName(), "BorderlineSize");
    EXPECT_EQ(unranged.getDataType(), kParamTypeUndefined);
    EXPECT_STREQ(unranged.getName(), "");

    CParamFloat f(kPID, false, 0.0f, 0.0f, 1.0f);
    CParamValue<float>& holder = f;
    // Assigning a plain number through the base reference acts as a set: it is limited to 1.0, is
    // counted, and returns the holder.
    EXPECT_EQ(&(holder = 2.0f), &holder);
    EXPECT_FLOAT_EQ(f.get(), 1.0f);
    EXPECT_EQ(f.getSetCount(), 1u);

    CParamBaseTemplate<bool> plain(kPID, false, true);
    CParamBool2 settable(kPID, false, true);
    EXPECT_TRUE(plain.get());
    // The plain bool template keeps the initial value but has false as its factory default.
    // CParamBool2 remembers the true it was built with.
    EXPECT_FALSE(plain.getFactoryDefault());
    EXPECT_TRUE(settable.getFactoryDefault());
}

// setDefault limits by kind: texts lexicographically (bytes, then length),
// 32-bit values as signed or unsigned numbers; a string parameter stores
// its default as given. Only the float kinds have a value as float.
TEST_F(ParamSets, DefaultsAreLimitedByKind)
{
    CParamBaseTemplate<std::string> text(kPID, false, "");
    text.setRange("b", "d");
    const struct {
        const char* given;
        const char* stored;
    } texts[] = {{"a", "b"}, {"b", "b"}, {"bb", "bb"}, {"c", "c"}, {"d", "d"}, {"da", "d"}, {"e", "d"}, {"", "b"},
                 {"\xe9", "d"}};
    // "da" begins like the limit "d" but is longer, so it counts as greater and is cut back to
    // "d". The byte 0xE9 counts as 233; as a signed char it would be negative and end at "b".
    for (const auto& t : texts) {
        text.setDefault(t.given);
        EXPECT_EQ(text.getFactoryDefault(), t.stored) << t.given;
    }
    CParamString name(kPID, false, "x");
    name.setDefault("zzz");
    EXPECT_EQ(name.getFactoryDefault(), "zzz");

    CParamBaseTemplate<uint32_t> unsignedWord(kPID, false, 0);
    unsignedWord.setRange(10, 0xFFFFFFF0u);
    // Compared as a signed number, 0xFFFFFFFF would be -1 and end at the lower limit of 10.
    unsignedWord.setDefault(0xFFFFFFFFu);
    EXPECT_EQ(unsignedWord.getFactoryDefault(), 0xFFFFFFF0u);
    unsignedWord.setDefault(5);
    EXPECT_EQ(unsignedWord.getFactoryDefault(), 10u);
    CParamBaseTemplate<int32_t> signedWord(kPID, false, 0);
    signedWord.setRange(-5, 5);
    signedWord.setDefault(-7);
    EXPECT_EQ(signedWord.getFactoryDefault(), -5);
    signedWord.setDefault(7);
    EXPECT_EQ(signedWord.getFactoryDefault(), 5);

    CParamUInt32 u(kPID, false, 7, 0, 100);
    CParamInt32 i(kPID, false, -7, -100, 100);
    CParamFloat f(kPID, false, 0.25f, 0.0f, 1.0f);
    EXPECT_EQ(u.valueAsFloat(), 0.0f);
    EXPECT_EQ(i.valueAsFloat(), 0.0f);
    EXPECT_EQ(f.valueAsFloat(), 0.25f);
}

TEST_F(ParamSets, AssignmentCopiesIdentity)
{
    CParamInt16 source(4001, true, 3, 0, 9, "Source");
    // set is the program's own write and is not stopped by the read-only flag, as the 7 read back
    // below shows.
    source.set(7);
    CParamInt16 target(kPID, false, 0, 0, 1, "Target");
    // The range comes along with the value. Under the target's former maximum of 1, the 7 would
    // not fit.
    target.assign(source);
    EXPECT_EQ(target.getPID(), 4001);
    EXPECT_EQ(target.getParamName(), "Source");
    EXPECT_EQ(target.isReadOnly(), 1u);
    EXPECT_EQ(target.get(), 7);
    EXPECT_EQ(target.getMax(), 9);
    EXPECT_EQ(target.getChangeCount(), source.getChangeCount());
    EXPECT_TRUE(target == source);

    CParamBool boolSource(4001, false, true, "Source");
    CParamBool boolTarget(kPID, false, false, "Target");
    // Assigning a bool parameter takes the PID and the value but leaves the target its own name. A
    // text parameter, further down, takes the name as well, and a copy-constructed bool starts
    // with an empty one.
    boolTarget = boolSource;
    EXPECT_EQ(boolTarget.getPID(), 4001);
    EXPECT_EQ(boolTarget.getParamName(), "Target");
    EXPECT_TRUE(boolTarget.get());
    CParamBool copy(boolSource);
    EXPECT_EQ(copy.getParamName(), "");
    EXPECT_EQ(copy.getDataType(), kParamTypeBool);

    CParamString textSource(4001, false, "abc", "Source");
    CParamString textTarget(kPID, false, "", "Target");
    textTarget = textSource;
    EXPECT_EQ(textTarget.getParamName(), "Source");
    EXPECT_EQ(textTarget.get(), "abc");
}

TEST_F(ParamSets, Traces)
{
    // The capture lasts for one action, so each check sees that action's lines and nothing from
    // the steps before.
    auto traced = [](const std::function<void()>& action) {
        StdoutCapture out;
        action();
        return out.text();
    };
    CParamInt16 p(kPID, false, 40, 0, 63);
    CParamDegree degree(kPID, false, 350.0f, 0.0f, 360.0f);
    degree.setWrap(true);
    CPISetData seventy = setI16(70);
    CPISetData forty = setI16(40);
    CPISetData twenty = setF(20);
    CParamInt16 readOnly(kPID, true, 0, 0, 1);

    // Everything at its start-up state: only the error switch is on.
    EXPECT_EQ(traced([&] { p.setAbs(&seventy); }), "");
    EXPECT_EQ(traced([&] { readOnly.setAbs(&forty); }), "tried to setAbs to non writable parameter\n");
    setSwitch(gCpiErrors, false);
    EXPECT_EQ(traced([&] { readOnly.setAbs(&forty); }), "");

    setSwitch(gCplSetMessages, true);
    EXPECT_EQ(traced([&] { p.setAbs(&forty); }), "PID 4000->40\n");
    // [MAX] marks a value limited at the top. Repeating the set adds [Same], because 63 is already
    // stored.
    EXPECT_EQ(traced([&] { p.setAbs(&seventy); }), "[MAX] PID 4000->63\n");
    EXPECT_EQ(traced([&] { p.setAbs(&seventy); }), "[MAX] [Same] PID 4000->63\n");
    // 350 + 20 = 370, which wraps to 10, the value the later check starts from.
    EXPECT_EQ(traced([&] { degree.setRel(&twenty); }), "[wrap]PID 4000->10\n");
    CParamBool leaf(kPID, false, false);
    CParamBaseTemplate<bool> plain(kPID, false, false);
    CParamString text(kPID, false, "");
    CPISetData yes = setB(true);
    CPISetData name;
    name.setString("Cam 1");
    EXPECT_EQ(traced([&] { leaf.setAbs(&yes); }), "PID 4000->T\n");
    EXPECT_EQ(traced([&] { plain.setAbs(&yes); }), "PID 4000 set\n");
    EXPECT_EQ(traced([&] { text.setAbs(&name); }), "PID 4000->'Cam 1'\n");
    setSwitch(gCplSetMessages, false);

    setSwitch(gNonCplParamSets, true);
    // The program's own writes print the old and the new value: 380 wraps to 20, and 10 was left
    // by the relative set.
    EXPECT_EQ(traced([&] { degree.set(380.0f); }), " =wrap=\nPID 4000 10=>20\n");
    EXPECT_EQ(traced([&] { p.set(5); }), "PID 4000 63=>5\n");
    // The value is already 5, and a write that changes nothing prints nothing.
    EXPECT_EQ(traced([&] { p.set(5); }), "");
}

// Lines are written even when the console stream was left in hex.
TEST_F(ParamSets, TracesAreDecimalWhateverTheStream)
{
    setSwitch(gCplSetMessages, true);
    CParamInt16 p(kPID, false, 0, 0, 63);
    CPISetData data = setI16(17);
    StdoutCapture out;
    // Hex mode stays on the stream until it is switched back. A trace that relied on the stream's
    // state would print 17 as 11.
    std::cout << std::hex;
    p.setAbs(&data);
    std::cout << std::dec;
    EXPECT_EQ(out.text(), "PID 4000->17\n");
}

struct IssueCase {
    const char* what;
    std::function<Probe()> make;
    uint32_t dataType;
    // The 12-byte header plus the value: 1 byte for a bool, 2, 4 or 8 for numbers, and the length
    // of the text without its closing zero byte.
    uint16_t bytes;
};

TEST_F(ParamSets, IssueTest)
{
    const IssueCase cases[] = {
        {"int16", make<CParamInt16>(kPID, false, int16_t(1), int16_t(0), int16_t(63)), kParamTypeInt16, 14},
        {"state", make<CParamState>(kPID, false, int16_t(1), int16_t(0), int16_t(3)), kParamTypeState, 14},
        {"uint32", make<CParamUInt32>(kPID, false, 1u, 0u, 63u), kParamTypeUInt32, 16},
        {"percent", make<CParamPercent>(kPID, false, 1.0f, 0.0f, 63.0f), kParamTypePercent, 16},
        {"bool", make<CParamBool>(kPID, false, true), kParamTypeBool, 13},
        {"int64", make<CParamInt64>(kPID, false, int64_t(1), int64_t(0), int64_t(63)), kParamTypeInt64, 20},
        {"text", make<CParamString>(kPID, false, std::string("abc")), kParamTypeString, 15},
    };
    uint8_t buffer[64];
    for (const IssueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Probe probe = c.make();
        CParam& p = *probe.param;
        // A new request for each kind, because the request remembers what it issued last and a
        // used one would change the first answer.
        CParamServiceRqst rqst;
        rqst.setBuffer(buffer, sizeof buffer);
        // The remembered item starts at 0: a fresh value of 1 (or a text whose
        // counter is 0) decides the first answer.
        const bool counted = c.dataType == kParamTypeInt64 || c.dataType == kParamTypeString;
        EXPECT_EQ(p.buildServiceRqst(rqst, false), counted ? 0 : c.bytes);
        EXPECT_EQ(p.buildServiceRqst(rqst, false), 0);
        // The second argument forces a record even though nothing changed.
        EXPECT_EQ(p.buildServiceRqst(rqst, true), c.bytes);
        EXPECT_EQ(rqst.mDataType, c.dataType);
        // Byte 11 is the low byte of the type code, and each code in the table fits in it.
        EXPECT_EQ(buffer[11], c.dataType);

        CPISetData change;
        if (c.dataType == kParamTypeString) {
            change.setString("abd");
        } else if (c.dataType == kParamTypeBool) {
            change.setBool(false);
        } else if (c.dataType == kParamTypePercent) {
            change.setFloat(2.0f);
        } else {
            // The integer kinds each read the 64-bit 2 as their own type. It differs from the
            // start value 1 and lies in each range, including 0 to 3 of the state.
            change.setInt64(2);
        }
        p.setAbs(&change);
        EXPECT_EQ(p.buildServiceRqst(rqst, false), c.bytes);
        EXPECT_EQ(p.buildServiceRqst(rqst, false), 0);
    }
}

TEST_F(ParamSets, IssueTestVariants)
{
    uint8_t buffer[64];
    CParamServiceRqst rqst;
    rqst.setBuffer(buffer, sizeof buffer);

    // 64-bit values are issued when the change counter moved, not when the
    // value did.
    CParamInt64 wide(kPID, false, 0, 0, 100);
    // setRaw leaves the counters alone, so the new value goes unnoticed until set moves the change
    // counter.
    wide.setRaw(50);
    EXPECT_EQ(wide.buildServiceRqst(rqst, false), 0);
    wide.set(60);
    EXPECT_EQ(wide.buildServiceRqst(rqst, false), 20);

    CParamIssuedByChangeCount<CParamInt16> byChange(kPID, false, 5, 0, 10);
    // Assigning a new request resets the remembered item to 0. It also drops the buffer, which has
    // to be set again.
    rqst = CParamServiceRqst();
    rqst.setBuffer(buffer, sizeof buffer);
    // The value 5 differs from the remembered 0, yet nothing is issued, because this class
    // compares the change counter.
    EXPECT_EQ(byChange.buildServiceRqst(rqst, false), 0);
    byChange.setRaw(6);
    EXPECT_EQ(byChange.buildServiceRqst(rqst, false), 0);
    byChange.set(7);
    EXPECT_EQ(byChange.buildServiceRqst(rqst, false), 14);

    // Every set is issued, even of the same value.
    CParamIssuedBySetCount<CParamUInt16> bySet(kPID, false, 5, 0, 10);
    rqst = CParamServiceRqst();
    rqst.setBuffer(buffer, sizeof buffer);
    CPISetData same = setU16(5);
    EXPECT_EQ(bySet.buildServiceRqst(rqst, false), 0);
    bySet.setAbs(&same);
    EXPECT_EQ(bySet.buildServiceRqst(rqst, false), 14);
    EXPECT_EQ(bySet.buildServiceRqst(rqst, false), 0);

    // Floats compare as floats: -0 is 0.
    CParamFloat zero(kPID, false, 0.0f, -1.0f, 1.0f);
    rqst = CParamServiceRqst();
    rqst.setBuffer(buffer, sizeof buffer);
    // The bit pattern of -0 is 0x80000000, so a comparison of raw bits would take it for a change.
    zero.setRaw(-0.0f);
    EXPECT_EQ(zero.buildServiceRqst(rqst, false), 0);
}

TEST_F(ParamSets, SizesAndValueKinds)
{
    struct Kind {
        std::function<Probe()> make;
        uint16_t size;
        // getValue answers with the storage kind and not the declared type: a state comes back as
        // Int16, a percent as Float, a bit mask as UInt32.
        uint32_t answeredAs;
    };
    // The size of a text parameter is given as 16 although the text here is empty, so it does not
    // follow the length.
    const Kind kinds[] = {
        {make<CParamBool>(kPID, false, false), 1, kParamTypeBool},
        {make<CParamInt16>(kPID, false, int16_t(0), int16_t(0), int16_t(1)), 2, kParamTypeInt16},
        {make<CParamState>(kPID, false, int16_t(0), int16_t(0), int16_t(1)), 2, kParamTypeInt16},
        {make<CParamUInt16>(kPID, false, uint16_t(0), uint16_t(0), uint16_t(1)), 2, kParamTypeUInt16},
        {make<CParamInt32>(kPID, false, 0, 0, 1), 4, kParamTypeInt32},
        {make<CParamBitMask>(kPID, false, 0u, 0u, 1u), 4, kParamTypeUInt32},
        {make<CParamPercent>(kPID, false, 0.0f, 0.0f, 1.0f), 4, kParamTypeFloat},
        {make<CParamScreenUnit>(kPID, false, 0.0f, 0.0f, 1.0f), 4, kParamTypeFloat},
        {make<CParamInt64>(kPID, false, int64_t(0), int64_t(0), int64_t(1)), 8, kParamTypeInt64},
        {make<CParamString>(kPID, false, std::string()), 16, kParamTypeString},
    };
    for (const Kind& k : kinds) {
        Probe probe = k.make();
        CPISetData data;
        probe.param->getValue(&data);
        EXPECT_EQ(probe.param->getDataSize(), k.size) << probe.param->getDataType();
        EXPECT_EQ(data.mValueType, k.answeredAs) << probe.param->getDataType();
        // A single parameter answers an index with itself.
        EXPECT_EQ(probe.param->getParam(3), probe.param.get());
    }
}

// The base's own getPID reports the misuse; the dump names the PID.
class Bare : public CParam {
public:
    // Leaves getPID to the base class, so that the call in the test below reaches the base
    // version.
    Bare() : CParam(kPID, false, "") {}
    uint16_t buildServiceRqst(CParamServiceRqst&, bool) override { return 0; }
    uint16_t getDataSize() const override { return 0; }
};

TEST_F(ParamSets, MisuseAndDump)
{
    Bare bare;
    {
        StdoutCapture out;
        // The answer is 0 although 4000 was passed to the constructor.
        EXPECT_EQ(bare.getPID(), 0);
        EXPECT_EQ(out.text(), "Warning: CParam::getPID() called!\n");
    }
    CParamInt16 p(kPID, false, 0, 0, 1);
    CParamServiceRqst rqst;
    // With a parameter attached, the dump adds that parameter's own lines in place of NULL.
    rqst.mParamObj = &p;
    StdoutCapture out;
    rqst.dump();
    EXPECT_NE(out.text().find("\n  CParam PID: 4000\n"), std::string::npos);
}

TEST(NumberText, Helpers)
{
    // Hex text is lower case, without a prefix or leading zeros.
    EXPECT_EQ(toHexString(0), "0");
    EXPECT_EQ(toHexString(255), "ff");
    EXPECT_EQ(toHexString(0x35000001u), "35000001");
    EXPECT_EQ(toHexString(0xFFFFFFFFu), "ffffffff");
    // The top bit is part of the number; read as signed, the text would begin with a minus.
    EXPECT_EQ(toString(uint32_t(0x80000000u)), "2147483648");
    EXPECT_EQ(toString(uint16_t(65535)), "65535");
    EXPECT_EQ(toDecimalString(-5), "-5");
}

// Two writers and a reader of one text parameter: every text read is one of
// those written, whole.
TEST(ParamStringThreads, NoTornText)
{
    // The two texts differ in letter and in length, so a mixture of them or a wrong length matches
    // neither.
    const std::string a(300, 'a');
    const std::string b(40, 'b');
    CParamString text(kPID, false, a);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto writer = [&](const std::string& value) {
        CPISetData data;
        data.setString(value);
        for (int i = 0; i < 2000; ++i) {
            text.setAbs(&data);
        }
    };
    std::thread reader([&] {
        // The longest record needs 12 + 300 + 1 = 313 bytes, so the forced issue has room.
        uint8_t buffer[512];
        CParamServiceRqst rqst;
        while (!stop.load()) {
            std::string seen = text.get();
            CPISetData data;
            text.getValue(&data);
            rqst.setBuffer(buffer, sizeof buffer);
            uint16_t n = text.buildServiceRqst(rqst, true);
            // n counts the header but not the closing zero byte. If nothing was issued the string
            // is empty, which matches neither text and is counted as bad.
            std::string issued(reinterpret_cast<char*>(buffer) + 12, n > 12 ? n - 12 : 0);
            const std::string* const reads[] = {&seen, &data.getString(), &issued};
            for (const std::string* s : reads) {
                if (*s != a && *s != b) {
                    ++bad;
                }
            }
        }
    });
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();
    // The reader is stopped after both writers have been joined, so it keeps reading for as long
    // as texts are written.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // Two writers with 2000 sets each: a lost increment would leave the counter below 4000.
    EXPECT_EQ(text.getSetCount(), 4000u);
}

// A panel thread sets numbers and a bool while the field reads and latches
// them each field without a lock: every read is a value written (never torn,
// never older than one read before), and the last latch holds the last set.
TEST(ParamValueThreads, FieldReadsWhatAPanelWrites)
{
    constexpr int64_t kSets = 20000;
    constexpr int64_t kHalves = 0x100000001;  // both 32-bit halves carry the count
    // The top of the range equals the last value written, so no set is clamped.
    CParamInt64 wide(kPID, false, 0, 0, kSets * kHalves);
    CParamFloat level(kPID, false, 0.0f, 0.0f, static_cast<float>(kSets));
    CParamBool flag(kPID, false, false);
    std::atomic<bool> done{false};
    std::thread panel([&] {
        CPISetData a;
        CPISetData b;
        CPISetData c;
        for (int64_t i = 1; i <= kSets; ++i) {
            a.setInt64(i * kHalves);
            b.setFloat(static_cast<float>(i));
            // The last count, 20000, is even, so the flag ends as false, as checked at the end.
            c.setBool(i % 2 != 0);
            wide.setAbs(&a);
            level.setAbs(&b);
            flag.setAbs(&c);
        }
        done = true;
    });
    int bad = 0;
    int64_t lastWide = 0;
    float lastLevel = 0.0f;
    for (bool last = false; !last;) {
        // done has to be read before the values. Read after them, it could turn true for sets that
        // this pass had not seen, and the loop would end with an older value latched.
        last = done.load();  // the panel had finished before this field began
        const int64_t w = wide.get();
        const float l = level.get();
        // A value made of halves h and l from different sets leaves a remainder of l - h modulo
        // 0x100000001, which is not 0 when they differ. The two other conditions catch a value
        // that goes backwards.
        bad += w % kHalves != 0 || w < lastWide || l < lastLevel;
        lastWide = w;
        lastLevel = l;
        wide.latch(w);
        level.latch(l);
        flag.latch(flag.get());
        // The latched value must be the w that was passed in, even if the panel has stored a newer
        // one since.
        bad += wide.getLatched() != w;
    }
    panel.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(wide.getLatched(), kSets * kHalves);
    EXPECT_EQ(level.getLatched(), static_cast<float>(kSets));
    EXPECT_FALSE(flag.getLatched());
    EXPECT_EQ(wide.getSetCount(), 0u);  // restarted by the last latch
}

}  // namespace
