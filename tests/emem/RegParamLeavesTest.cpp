/*
 * Checks concrete parameter types one at a time: how they treat an out-of-range value, where a
 * detent puts them, how their register values are kept and which memory counter they are counted
 * under. Each test builds its own parameters, and those that keep register values in a page store
 * are attached to it before their registers are written. set() works on the current value, while
 * registerValue() and setRegisterValue() work on one stored register. The last tests cover a
 * default outside its own range and the key lookup of a row table.
 */
#include "emem/RegParamLeaves.h"

#include <gtest/gtest.h>

#include <sstream>

#include "api/cpi/KeyedRowTable.h"
#include "api/cpi/ParamTemplates.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

TEST(RegLeaves, StateWrapsWhereTheLinkedShortClamps)
{
    CEMemPageStore holder;
    // Default 2 and range 0 to 2 are the same for both parameters, so 3, one step past the top,
    // tells them apart: mode goes round to 0, plain stops at 2.
    CRegRangeParamTemplate<int16_t> mode(kPIDPathTension, 2, 0, 2);
    CRegParamLinkedTemplate<int16_t> plain(kPIDPathTension, false, 2, 0, 2);
    mode.attach(holder);
    plain.attach(holder);
    EXPECT_EQ(mode.getDataType(), static_cast<uint32_t>(kParamTypeState));
    mode.set(3);
    plain.set(3);
    EXPECT_EQ(mode.get(), 0);
    EXPECT_EQ(plain.get(), 2);
    // Both in the owner's 16-bit values, one index each.
    EXPECT_EQ(holder.getMemberCount(kMemberU16), 2);
    // A register write is not limited to the range: -7 lies outside 0 to 2 and comes back
    // unchanged, sign included. Register 4 of mode still reads its default 2, so the two indexes
    // do not overlap.
    plain.setRegisterValue(reg(4), -7);
    EXPECT_EQ(plain.registerValue(reg(4)), -7);
    EXPECT_EQ(mode.registerValue(reg(4)), 2);
    CRegisterTarget t;
    t.set(4, 0, 0);
    std::ostringstream out;
    plain.writeRegisterValue(out, t);
    EXPECT_EQ(out.str(), "-7");
}

TEST(RegLeaves, BoolFamilies)
{
    CEMemPageStore holder;
    CRegParamTemplate<bool> coring(kPIDPathHoldOn, false, true);
    coring.attach(holder);
    EXPECT_TRUE(coring.get());
    // The third constructor argument sets only the starting value here; the factory default is
    // false and setDefault(true) does not move it.
    EXPECT_FALSE(coring.getFactoryDefault());
    coring.setDefault(true);
    EXPECT_FALSE(coring.getFactoryDefault());

    // Never attached to a store, yet register 6 keeps its value below: this type holds its
    // register values itself.
    CRegParamTemplateB<bool> self(kPIDPathHoldOn, false, false);
    EXPECT_FALSE(self.registerValue(reg(1003)));
    CRegisterTarget t;
    t.set(6, 0, 0);
    t.mKeyframe = 3;  // any keyframe
    std::istringstream in("true");
    EXPECT_TRUE(self.readRegisterValue(in, t));
    EXPECT_TRUE(self.registerValue(reg(6)));
    std::ostringstream out;
    out << std::boolalpha;
    EXPECT_TRUE(self.writeRegisterValue(out, t));
    EXPECT_EQ(out.str(), "true");
}

TEST(RegLeaves, InterpolatedLeavesTypesStepsAndStatistics)
{
    CKfPathGroup group;
    // The counters are shared by the whole program, so the test compares a before and an after
    // reading instead of expecting fixed totals.
    const CMemoryCheck::CStat before = CMemoryCheck::get(CMemoryCheck::kFloat124A);
    CRegIntrpParamFloat size(group, kPIDPathTension, 1.0f, 0.0f, 10.0f, 0.25f);
    CRegIntrpParamPercent percent(group, kPIDPathTension, 50.0f, 0.0f, 100.0f);
    CRegIntrpParamDegree angle(group, kPIDPathTension, 0.0f, -180.0f, 180.0f);
    const CMemoryCheck::CStat after = CMemoryCheck::get(CMemoryCheck::kFloat124A);
    EXPECT_EQ(after.mObjects, before.mObjects + 1);
    EXPECT_EQ(after.mBytes, before.mBytes + sizeof size);
    EXPECT_STREQ(CMemoryCheck::name(CMemoryCheck::kFloat120D), "Float120D");
    EXPECT_EQ(group.getParams().size(), 3u);

    EXPECT_EQ(size.getDataType(), static_cast<uint32_t>(kParamTypeFloat));
    EXPECT_EQ(percent.getDataType(), static_cast<uint32_t>(kParamTypePercent));
    EXPECT_EQ(size.getDetentStep(), 0.25f);
    // With a step of 0.25 the detent picks the nearest multiple: 2.4 / 0.25 = 9.6, rounded to 10
    // steps, gives 2.5.
    size.set(2.4f);
    size.setDetent(nullptr);
    EXPECT_EQ(size.get(), 2.5f);
    percent.set(12.0f);
    percent.setDetent(nullptr);  // no step: the factory default
    EXPECT_EQ(percent.get(), 50.0f);
    // The angle wraps over its span of 360: 190 - 360 = -170.
    angle.set(190.0f);
    EXPECT_FLOAT_EQ(angle.get(), -170.0f);
}

// The leaves for value types that had none: screen units and turns with a
// detent step, a parameter on no path group, a clamping 16-bit one and the
// counted bool, each under its own counter.
TEST(RegLeaves, ScreenUnitRevolutionShortAndBoolLeaves)
{
    struct Counted {
        CMemoryCheck::eCounter counter;
        CMemoryCheck::CStat before;
    };
    Counted counted[] = {{CMemoryCheck::kFloat124B, {}}, {CMemoryCheck::kFloat124C, {}},
                         {CMemoryCheck::kShort104B, {}}, {CMemoryCheck::kBool96, {}}};
    for (Counted& c : counted) c.before = CMemoryCheck::get(c.counter);
    CKfPathGroup group;
    CRegIntrpParamScreenUnit skew(group, kPIDPathTension, 0.0f, -100.0f, 100.0f, 0.25f);
    CRegIntrpParamRevolution turns(kPIDPathTension, 0.0125f, -1.0f, 1.0f);
    CRegParamShort state(kPIDPathTension, 1, 0, 2);
    CRegParamShort cycle(kPIDPathTension, 0, 0, 16000, kParamTypeInt16);
    CRegParamBool on(kPIDPathHoldOn, false);
    for (const Counted& c : counted) {
        SCOPED_TRACE(CMemoryCheck::name(c.counter));
        // Both state and cycle are CRegParamShort objects, so that counter rises by two.
        const unsigned added = c.counter == CMemoryCheck::kShort104B ? 2u : 1u;
        EXPECT_EQ(CMemoryCheck::get(c.counter).mObjects, c.before.mObjects + added);
    }
    EXPECT_STREQ(CMemoryCheck::name(CMemoryCheck::kFloat124C), "Float124C");
    // Only the one built with the group joins it.
    EXPECT_EQ(group.getParams().size(), 1u);

    EXPECT_EQ(skew.getDataType(), static_cast<uint32_t>(kParamTypeScreenUnit));
    EXPECT_EQ(turns.getDataType(), static_cast<uint32_t>(kParamTypeRevolution));
    EXPECT_EQ(state.getDataType(), static_cast<uint32_t>(kParamTypeState));
    EXPECT_EQ(cycle.getDataType(), static_cast<uint32_t>(kParamTypeInt16));
    EXPECT_EQ(on.getDataType(), static_cast<uint32_t>(kParamTypeBool));
    // 0.3 / 0.25 = 1.2, so the nearest step is 1 and the result 0.25. The turns below have no step
    // and fall back to their default 0.0125.
    skew.set(0.3f);
    skew.setDetent(nullptr);
    EXPECT_EQ(skew.get(), 0.25f);
    turns.set(0.5f);
    turns.setDetent(nullptr);
    EXPECT_EQ(turns.get(), 0.0125f);
    turns.set(1.5f);
    EXPECT_EQ(turns.get(), 1.0f);
    state.set(3);
    EXPECT_EQ(state.get(), 2);
    cycle.set(16001);
    EXPECT_EQ(cycle.get(), 16000);
    // Wrapping can be switched on for a single object: the same 16001 that stopped at 16000 now
    // goes round to 0.
    cycle.setWrap(true);
    cycle.set(16001);
    EXPECT_EQ(cycle.get(), 0);

    CEMemPageStore holder;
    on.attach(holder);
    on.set(true);
    on.setRegisterValue(reg(3), true);
    EXPECT_TRUE(on.registerValue(reg(3)));
    EXPECT_FALSE(on.registerValue(reg(4)));
}

TEST(RegLeaves, RangedFloatKeepsAnOutOfRangeDefault)
{
    // The constructor keeps the default 2.0 although the range ends at 1.0. Only set() applies the
    // range, so writing the current value back changes it to 1.0.
    CParamTemplate<float> p(kPIDPathTension, false, 2.0f, 0.0f, 1.0f);
    EXPECT_EQ(p.get(), 2.0f);
    EXPECT_EQ(p.getFactoryDefault(), 2.0f);
    p.set(p.get());
    EXPECT_EQ(p.get(), 1.0f);
}

TEST(KeyedRowTable, KeysAddressTheSixRows)
{
    using Table = CKeyedRowTable<uint16_t, 8>;
    Table table;
    // Keys 0 and 4 map to the row of the same number and key 10 to row 5. The others tried, such
    // as 5 and 11, give -1 and a null row, so a caller must test the pointer before using it.
    const struct {
        uint16_t key;
        int row;
    } cases[] = {{0, 0}, {4, 4}, {10, 5}, {5, -1}, {9, -1}, {11, -1}, {0xFFFF, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.rowIndex(c.key), c.row) << c.key;
        EXPECT_EQ(table.row(c.key) == nullptr, c.row < 0) << c.key;
    }
    table.row(10)[7] = 42;
    EXPECT_EQ(table.row(10)[7], 42);
}

}  // namespace
