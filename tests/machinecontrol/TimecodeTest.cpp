#include "machinecontrol/timecode/Timecode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

std::string text(const CTimecode& tc) {
    char buffer[CTimecode::kTextSize];
    return tc.format(buffer, sizeof buffer);
}

struct Day {
    uint32_t rate, drop;
    int32_t fields;
};
const Day kDays[] = {{24, 0, 4147200}, {25, 0, 4320000}, {30, 0, 5184000}, {30, 1, 5178816}};

TEST(Timecode, EveryCountOfADayConvertsBothWaysToItself) {
    for (const Day& d : kDays) {
        int32_t mismatches = 0, first = -1;
        for (int32_t f = 0; f < d.fields; ++f) {
            const CTimecode::Components c = CTimecode::componentsFromFields(f, d.rate, d.drop);
            if (c.hours > 23 || CTimecode::fieldsFromComponents(c.hours, c.minutes, c.seconds, c.frames, c.field,
                                                                d.rate, d.drop) != f) {
                if (first < 0) first = f;
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << "rate " << d.rate << " drop " << d.drop << " first " << first;
        EXPECT_EQ(CTimecode::wrapToDay(d.fields, d.rate, d.drop), 0);
        EXPECT_EQ(CTimecode(d.fields - 1, d.rate, d.drop).mFieldCount, d.fields - 1);
    }
}

TEST(Timecode, TextTable) {
    struct Case {
        int32_t fields;
        uint32_t rate, drop;
        const char* text;
    } const cases[] = {
        {0, 30, 0, " 00:00:00.00"},       {1, 30, 0, " 00:00:00:00"},       {-1, 30, 0, "-00:00:00:00"},
        {3600, 30, 1, " 00:01:00,02"},    {35964, 30, 1, " 00:10:00,00"},   {215784, 30, 1, " 01:00:00,00"},
        {5178815, 30, 1, " 23:59:59;29"}, {5178816, 30, 1, " 00:00:00,00"}, {4147200, 24, 0, " 00:00:00.00"},
        {4147199, 24, 0, " 23:59:59:23"}, {-5, 25, 0, "-00:00:00:02"},
        // Frames 00 and 01 never show at a minute not divisible by ten.
        {3596, 30, 1, " 00:00:59,28"},    {3597, 30, 1, " 00:00:59;28"},    {3598, 30, 1, " 00:00:59,29"},
        {3599, 30, 1, " 00:00:59;29"},    {3601, 30, 1, " 00:01:00;02"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(CTimecode(c.fields, c.rate, c.drop)), c.text) << c.fields;
    EXPECT_EQ(CTimecode(-5, 25, 0).mFieldCount, -5);
}

TEST(Timecode, SetRulesAndBcd) {
    EXPECT_EQ(CTimecode(0, 25, 1).mDropFrame, 0u);
    EXPECT_EQ(CTimecode(0, 30, 1).mDropFrame, 1u);
    EXPECT_EQ(CTimecode::fromBCD(0x1A), 20);
    EXPECT_EQ(CTimecode::fromBCD(0x59), 59);
    EXPECT_EQ(CTimecode::toBCD(120), 0x99);
    EXPECT_EQ(CTimecode::toBCD(47), 0x47);

    // 99 hours stay beyond a day.
    CTimecode tc(0, 30, 0);
    tc.setBCD(0x99, 0x10, 0x20, 0x15, 0x01);
    EXPECT_EQ(text(tc), " 99:10:20:15");
    uint8_t h, m, s, f, field;
    tc.getBCD(h, m, s, f, field);
    EXPECT_EQ((std::vector<int>{h, m, s, f, field}), (std::vector<int>{0x99, 0x10, 0x20, 0x15, 0x01}));

    // A negative count gives its magnitude's digits.
    CTimecode negative(-2 * (30 * 61 + 3), 30, 0);
    negative.getBCD(h, m, s, f, field);
    EXPECT_EQ((std::vector<int>{h, m, s, f, field}), (std::vector<int>{0x00, 0x01, 0x01, 0x03, 0x00}));
    uint16_t ch, cm, cs, cf, cfield;
    uint8_t sign;
    negative.getComponents(ch, cm, cs, cf, cfield, sign);
    EXPECT_EQ(sign, 1);

    // A flag written directly at rate 25 counts without drop frame but
    // prints the drop-frame separators.
    CTimecode direct(50, 25, 0);
    direct.mDropFrame = 1;
    EXPECT_EQ(text(direct), " 00:00:01,00");
}

TEST(Timecode, TextBeyondADayStaysWithinTheCallersSize) {
    CTimecode big(0, 30, 0);
    big.setBCD(0xFF, 0, 0, 0, 0);  // 165 hours
    EXPECT_EQ(text(big), " 165:00:00.00");
    // The constructor reduces to a day; the open member does not.
    CTimecode lowest(0, 24, 0);
    lowest.mFieldCount = INT32_MIN;
    EXPECT_EQ(text(lowest), "-12427:34:02.16");
    lowest.set(0, 30, 1);
    lowest.mFieldCount = INT32_MIN;
    EXPECT_EQ(text(lowest), "-9952:00:21,10");

    // Into 13 characters the text is cut and ended; nothing beyond is written.
    char buffer[20];
    std::memset(buffer, '#', sizeof buffer);
    big.format(buffer, 13);
    EXPECT_EQ(std::string(buffer), " 165:00:00.0");
    for (size_t i = 13; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
}

}  // namespace
