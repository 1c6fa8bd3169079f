/*
 * Parameters with two ranges, one for each aspect ratio, are followed here from plain sets through
 * register storage and text to interpolation. The selected aspect decides which default, minimum
 * and maximum apply, and which of the two working buffer tables a register write reaches. Other
 * registers keep one value. Text for the working buffer therefore holds two numbers, each checked
 * against its own range, while text for another register or the live value holds one.
 */
#include "emem/DRegParam.h"

#include <gtest/gtest.h>

#include <sstream>

#include "api/cpi/PIDDictionary.h"
#include "tests/support/TestSupport.h"

namespace {

CEMemReg reg(uint16_t r, uint16_t page = 0) { return CEMemReg{r, page}; }

// Returns what the parameter holds after the set, so a caller sees the clamped value and not the
// one it passed.
float setAbs(CParam& p, float value)
{
    CPISetData data;
    data.setFloat(value);
    p.setAbs(&data);
    CPISetData out;
    p.getValue(&out);
    return out.getFloat();
}

TEST(DualRange, SetsFollowTheSelectedTriple)
{
    // The numbers are default, minimum and maximum for the first range, then the same three for
    // the second.
    CParamDualRangeTemplate<float> h(kPIDWipePositionerHoriz, false, 0.0f, -4.0f, 4.0f, 0.0f, -16.0f, 16.0f);
    EXPECT_EQ(h.getParamName(), "WipePositionerHoriz");
    EXPECT_EQ(setAbs(h, 10.0f), 4.0f);
    // The same 10 that was cut to 4 now passes, since the second range reaches from -16 to 16.
    h.selectAspect(kAspectRatio16X9);
    EXPECT_TRUE(h.selectedRange());
    EXPECT_EQ(setAbs(h, 10.0f), 10.0f);
    EXPECT_EQ(setAbs(h, -20.0f), -16.0f);
    h.selectAspect(kAspectRatio4X3);
    h.set(9.0f);
    EXPECT_EQ(h.get(), 4.0f);
}

TEST(DualRange, SetDefaultClampsOnlyInTheClampingForms)
{
    CParamDualValue<float> bare;
    bare.setTriple(false, 0.0f, -4.0f, 4.0f);
    bare.setTriple(true, 1.0f, -16.0f, 16.0f);
    // The first range is selected, so 5 is cut to its maximum of 4 and the second default stays 1.
    bare.setDefault(5.0f);
    EXPECT_EQ(bare.getTriple(false).mDefault, 4.0f);
    EXPECT_EQ(bare.getTriple(true).mDefault, 1.0f);

    CParamDualRangeTemplate<float> plain(kPIDWipePositionerHoriz, false, 0.0f, -4.0f, 4.0f, 0.0f, -16.0f, 16.0f);
    // This class stores the default as given, so 5 stands although the range ends at 4.
    plain.setDefault(5.0f);
    EXPECT_EQ(plain.getTriple(false).mDefault, 5.0f);
    EXPECT_EQ(plain.getFactoryDefault(), 5.0f);
}

// Both defaults sit at the upper edge of their range, so falling back to the default differs from
// clamping at the lower edge.
class Crop : public CDRegIntrpParamTemplate<float> {
public:
    Crop() : CDRegIntrpParamTemplate<float>(kPIDBoxGenHorzPositioner, false, 4.0f, -4.0f, 4.0f, 16.0f, -16.0f, 16.0f)
    {
        mValueType = kParamTypeFloat;
    }
};

class DualReg : public ::testing::Test {
protected:
    void SetUp() override { crop.attach(holder); }
    void TearDown() override { gRegisterTarget = CRegisterTarget(); }

    std::string write(uint16_t r)
    {
        CRegisterTarget t;
        t.set(r, 0, 0);
        std::ostringstream out;
        crop.writeRegisterValue(out, t);
        return out.str();
    }
    // Gives the parameter's own verdict on whether the text was accepted.
    bool read(uint16_t r, const char* text)
    {
        CRegisterTarget t;
        t.set(r, 0, 0);
        std::istringstream in(text);
        return crop.readRegisterValue(in, t);
    }
    float table(bool b) { return crop.tableRecord(gEMemRegWorkingBuffer, b).mValue; }

    // Must stay ahead of crop, which is attached to it and has to be destroyed first.
    CEMemPageStore holder;
    Crop crop;
};

TEST_F(DualReg, WorkingBufferKeepsOneValuePerAspect)
{
    EXPECT_EQ(table(false), 4.0f);
    EXPECT_EQ(table(true), 16.0f);
    crop.setRegisterValue(gEMemRegWorkingBuffer, 1.5f);
    crop.selectAspect(kAspectRatio16X9);
    // The call is the same as before the aspect change but reaches the second table. The text
    // lists both tables, first range first, whatever is selected.
    crop.setRegisterValue(gEMemRegWorkingBuffer, 6.0f);
    EXPECT_EQ(write(kRegWorkingBuffer), "1.5\t6");
    EXPECT_EQ(crop.registerValue(gEMemRegWorkingBuffer), 6.0f);

    crop.setWorkingBufferToDefault();
    EXPECT_EQ(table(false), 4.0f);
    EXPECT_EQ(table(true), 16.0f);
    // The default check and the reset below take no register argument; they act on the one named
    // by this global.
    gRegisterTarget.set(kRegWorkingBuffer, 0, 0);
    EXPECT_TRUE(crop.isRegisterDefault());
    // The second table drops from 16 to 2 while the first stays at 4; one changed table already
    // makes the register non-default.
    crop.setRegisterValue(gEMemRegWorkingBuffer, 2.0f);
    EXPECT_FALSE(crop.isRegisterDefault());
    crop.setTargetRegisterToDefault();
    EXPECT_TRUE(crop.isRegisterDefault());

    // Other registers: one value, in the secondary records.
    crop.setRegisterValue(reg(5), -3.0f);
    EXPECT_EQ(write(5), "-3");
    EXPECT_EQ(holder.readMember<CKeyframeRecord>(reg(5), 0, true).mValue, -3.0f);
}

struct ReadCase {
    const char* what;
    uint16_t reg;
    const char* text;
    // True also for a number that was out of range and got replaced; false means the text was
    // rejected, and then no values are compared.
    bool ok;
    float a;  // register 5: its value
    float b;
    const char* output;
};

TEST_F(DualReg, StoredTextsAreCheckedAgainstTheirOwnTriple)
{
    // A number out of range becomes the default, not the nearest edge: -99 turns into 16, not -16.
    // In "-4 16" the 16 would be too large for the first range but is the limit of the second.
    const ReadCase cases[] = {
        {"both tables", kRegWorkingBuffer, "1.5\t6", true, 1.5f, 6.0f, ""},
        {"range edges", kRegWorkingBuffer, "-4 16", true, -4.0f, 16.0f, ""},
        {"damaged table A", kRegWorkingBuffer, "9\t6", true, 4.0f, 6.0f, "PID 4049 Outranger 9->4\n"},
        {"damaged table B", kRegWorkingBuffer, "1 -99", true, 1.0f, 16.0f, "PID 4049 Outranger -99->16\n"},
        {"one number", kRegWorkingBuffer, "1.5", false, 0, 0, ""},
        {"three numbers", kRegWorkingBuffer, "1 2 3", false, 0, 0, ""},
        {"garbage", kRegWorkingBuffer, "1.5x 6", false, 0, 0, ""},
        {"nan", kRegWorkingBuffer, "nan 6", false, 0, 0, ""},
        {"in range", 5, "-2.5", true, -2.5f, 0, ""},
        {"out of range", 5, "20", true, 4.0f, 0, "PID 4049 Outranger 20->4\n"},
        {"not a number", 5, "abc", false, 0, 0, ""},
    };
    for (const ReadCase& c : cases) {
        crop.setRegisterValue(reg(5), 0.0f);
        crop.setWorkingBufferToDefault();
        testsupport::StdoutCapture capture;
        EXPECT_EQ(read(c.reg, c.text), c.ok) << c.what;
        EXPECT_EQ(capture.text(), c.output) << c.what;
        if (c.ok && c.reg == kRegWorkingBuffer) {
            EXPECT_EQ(table(false), c.a) << c.what;
            EXPECT_EQ(table(true), c.b) << c.what;
        } else if (c.ok) {
            EXPECT_EQ(crop.registerValue(reg(5)), c.a) << c.what;
        }
    }
}

TEST_F(DualReg, LiveStreamsTheCurrentValue)
{
    CRegisterTarget live;
    // No register is named; the live flag alone directs the stream to the current value.
    live.mLive = 1;
    crop.set(-1.25f);
    std::ostringstream out;
    crop.writeRegisterValue(out, live);
    EXPECT_EQ(out.str(), "-1.25");
    std::istringstream in("3.5");
    EXPECT_TRUE(crop.readRegisterValue(in, live));
    EXPECT_EQ(crop.get(), 3.5f);
}

TEST_F(DualReg, InterpolatesThroughTheSelectedRange)
{
    // 12 and the result 6 lie outside the first range of -4 to 4, so the wide range is selected
    // before anything is stored.
    crop.selectAspect(kAspectRatio16X9);
    crop.setRegisterValue(reg(1), 0.0f);
    crop.setRegisterValue(reg(2), 12.0f);
    CEMemRecallRequest r;
    r.mSource = reg(1);
    r.mTarget = reg(2);
    r.mWeights[0] = 0.5f;
    r.mWeights[2] = 0.5f;
    // With both weights at 0.5, the values 0 and 12 mix to 6.
    crop.copyFromRequestSource(reg(3), r);
    EXPECT_EQ(crop.registerValue(reg(3)), 6.0f);
    // Copying into the working buffer fills the selected table only, so the first one keeps its
    // default 4.
    crop.copyRegister(reg(3), gEMemRegWorkingBuffer);
    EXPECT_EQ(table(true), 6.0f);
    EXPECT_EQ(table(false), 4.0f);
}

}  // namespace
