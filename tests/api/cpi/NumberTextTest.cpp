// The number text's short paths against the stream operators they stand in
// for: the same characters written, the same value (numbers and bools),
// stream state and position after a read, over tables of values and texts, random floats and
// random number-like texts, and streams the short paths must hand over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/NumberText.h"

namespace {

// A decimal comma: a stream imbued with it is no plain stream.
struct Comma : std::numpunct<char> {
    // Only the decimal point differs from the default facet; grouping stays off, so 2.5 becomes
    // "2,5" and nothing else changes.
    char do_decimal_point() const override { return ','; }
};

// Hands its text over one character at a time, so that a read crosses the
// buffer's end at every character.
class Trickle : public std::streambuf {
public:
    explicit Trickle(std::string text) : mText(std::move(text)) {}

protected:
    // Called whenever the one-character buffer is used up. For "12" the first call offers '1', the
    // second '2' and the third reports the end, as does each call after it because mNext stays
    // put.
    int_type underflow() override
    {
        if (mNext == mText.size()) return traits_type::eof();
        mChar = mText[mNext++];
        setg(&mChar, &mChar, &mChar + 1);
        return traits_type::to_int_type(mChar);
    }

private:
    std::string mText;
    size_t mNext = 0;
    // The get area points at this member, so it has to live as long as the buffer object and
    // cannot be a local of underflow.
    char mChar = 0;
};

// The ways a stream can stand before a write or a read.
enum class Setup { Plain, Fixed, Precision3, Showpos, Uppercase, Width, NoSkip, Comma, Failed, AtEnd, Throwing };
// The comparisons loop over this table and not over the enum, so a new Setup value is tested only
// once it is listed here too.
const Setup kSetups[] = {Setup::Plain, Setup::Fixed,  Setup::Precision3, Setup::Showpos, Setup::Uppercase, Setup::Width,
                         Setup::NoSkip, Setup::Comma, Setup::Failed,     Setup::AtEnd,   Setup::Throwing};

// Brings a stream into one of the states above. It takes std::ios, the common base, so the same
// setups serve for writing and reading.
void prepare(std::ios& s, Setup setup)
{
    // Set for every setup, so that a bool is read as the word true or false and not as a digit.
    s.setf(std::ios::boolalpha);
    switch (setup) {
        case Setup::Plain: break;
        case Setup::Fixed: s.setf(std::ios::fixed, std::ios::floatfield); break;
        case Setup::Precision3: s.precision(3); break;
        case Setup::Showpos: s.setf(std::ios::showpos | std::ios::showpoint); break;
        case Setup::Uppercase: s.setf(std::ios::uppercase | std::ios::scientific); break;
        case Setup::Width:
            s.width(12);
            s.fill('*');
            break;
        case Setup::NoSkip: s.unsetf(std::ios::skipws); break;
        // The locale takes ownership of the facet and deletes it with its last copy, so nothing
        // has to free it here.
        case Setup::Comma: s.imbue(std::locale(std::locale::classic(), new Comma)); break;
        // A stream that has already failed must be left alone: no characters are written or taken
        // and the state stays failed.
        case Setup::Failed: s.setstate(std::ios::failbit); break;
        case Setup::AtEnd: s.setstate(std::ios::eofbit); break;
        // Only badbit throws. A text that is no number sets failbit, so the read still returns
        // normally and its outcome can be compared.
        case Setup::Throwing: s.exceptions(std::ios::badbit); break;
    }
}

// Writes the value by the short path or by the operator into equally prepared streams. The state
// is appended to the text, so one string comparison covers both.
std::string written(double value, Setup setup, bool shortPath)
{
    std::ostringstream out;
    prepare(out, setup);
    out << "x";
    if (shortPath) {
        numbertext::putFloat(out, value);
    } else {
        out << value;
    }
    out << '|' << out.rdstate() << '|' << out.width();
    return out.str();
}

// Value (bit for bit; 42 when nothing was stored), state and the rest of
// the stream after one read.
struct Read {
    // Kept as bytes because a comparison of doubles would call 0.0 and -0.0 equal and a NaN
    // different from itself.
    unsigned char bits[sizeof(double)];
    std::ios::iostate state;
    std::string rest;
    bool operator==(const Read& o) const
    {
        return std::memcmp(bits, o.bits, sizeof bits) == 0 && state == o.state && rest == o.rest;
    }
};

// Runs one read operation on a freshly prepared stream and records everything it can affect, so
// that two operations can be compared on the same text.
template <class Op>
Read readWith(const std::string& text, Setup setup, bool trickle, Op op)
{
    Trickle slow(text);
    std::istringstream fast(text);
    // Both buffers are built and the stream uses one of them: the trickling one, or a string
    // buffer that has the whole text at hand. They are declared first because the stream refers to
    // its buffer until it is destroyed.
    std::istream in(trickle ? static_cast<std::streambuf*>(&slow) : fast.rdbuf());
    prepare(in, setup);
    // Stays in place when the operation stores nothing, which tells an untouched value apart from
    // a stored 0.
    double value = 42.0;
    op(in, value);
    Read r{};
    std::memcpy(r.bits, &value, sizeof value);
    // Has to be taken before the clear below wipes it.
    r.state = in.rdstate();
    in.clear();
    std::ostringstream rest;
    // Takes what is left straight from the buffer, past the stream's flags and whitespace
    // skipping, so the exact stopping place shows. After reading 12 from "  12 34" the rest is "
    // 34".
    for (int c = in.rdbuf()->sbumpc(); c != std::char_traits<char>::eof(); c = in.rdbuf()->sbumpc()) {
        rest.put(static_cast<char>(c));
    }
    r.rest = rest.str();
    return r;
}

// Compares the number, bool, blank-skipping and peek functions with their standard counterparts
// for one text, in every setup and with both kinds of buffer. The standard result is the
// expectation, so a text can be added without working out what it should give.
void expectSameRead(const std::string& text)
{
    for (Setup setup : kSetups) {
        for (bool trickle : {false, true}) {
            const Read ours =
                readWith(text, setup, trickle, [](std::istream& in, double& v) { numbertext::getDouble(in, v); });
            const Read theirs = readWith(text, setup, trickle, [](std::istream& in, double& v) { in >> v; });
            ASSERT_TRUE(ours == theirs) << "text \"" << text << "\" setup " << int(setup) << " trickle " << trickle
                                        << ": state " << ours.state << " / " << theirs.state << ", rest \""
                                        << ours.rest << "\" / \"" << theirs.rest << "\"";
            // A bool read over the same text, once with each value before it.
            for (bool before : {false, true}) {
                // Builds the bool read for either side. Starting once from false and once from
                // true shows whether a failed read stored something or left the variable as it
                // was.
                const auto boolRead = [before](bool ours) {
                    return [before, ours](std::istream& in, double& v) {
                        bool b = before;
                        if (ours) {
                            numbertext::getBool(in, b);
                        } else {
                            in >> std::boolalpha >> b;
                        }
                        v = b ? 1.0 : 0.0;
                        // Packs the flag into the compared value: a short path that switched
                        // boolalpha off would give -1 and not 0 or 1.
                        if (!(in.flags() & std::ios::boolalpha)) v = -1.0;
                    };
                };
                const Read oursBool = readWith(text, setup, trickle, boolRead(true));
                const Read theirsBool = readWith(text, setup, trickle, boolRead(false));
                ASSERT_TRUE(oursBool == theirsBool) << "bool from \"" << text << "\" setup " << int(setup);
            }
            // The value is not touched and stays 42 on both sides, so only the state and the
            // stopping place are compared here.
            const Read blanks = readWith(text, setup, trickle, [](std::istream& in, double&) {
                numbertext::skipBlanks(in);
            });
            const Read ws = readWith(text, setup, trickle, [](std::istream& in, double&) { in >> std::ws; });
            ASSERT_TRUE(blanks == ws) << "blanks of \"" << text << "\" setup " << int(setup);
            // The peeked character, or the end marker, is returned through the value. The rest
            // then shows that the character was not consumed.
            const Read peeked = readWith(text, setup, trickle, [](std::istream& in, double& v) {
                v = numbertext::peek(in);
            });
            const Read streamPeeked = readWith(text, setup, trickle, [](std::istream& in, double& v) {
                v = in.peek();
            });
            ASSERT_TRUE(peeked == streamPeeked) << "peek at \"" << text << "\" setup " << int(setup);
        }
    }
}

// The writing counterpart of expectSameRead, comparing the text for one value in every setup.
void expectSameText(double value)
{
    for (Setup setup : kSetups) {
        ASSERT_EQ(written(value, setup, true), written(value, setup, false)) << "setup " << int(setup);
    }
}

}  // namespace

TEST(NumberText, FloatsAreWrittenAsTheOperatorWritesThem)
{
    using L = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    // Chosen around the points where the default six digits change the form: 999999 is still
    // written in full, while 999999.5 needs a seventh digit and rounds up to 1e+06. 1234565 and
    // 1234575 lie exactly halfway between two six-digit results. The limits, infinities, NaNs and
    // both zeros complete the range.
    const double table[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            0.1f,
                            1.0 / 3.0,
                            -2.0 / 3.0,
                            1e-4,
                            9.99999e-5,
                            9.999995e-5,
                            0.0001f,
                            123456.0,
                            999999.0,
                            999999.5,
                            9999995.0,
                            1e6,
                            1234565.0,
                            1234575.0,
                            0.1234565,
                            2.5e-7,
                            100.0,
                            1e15,
                            1e16,
                            12345678.0,
                            65535.0,
                            -32768.0,
                            4294967295.0,
                            F::min(),
                            F::denorm_min(),
                            F::max(),
                            F::lowest(),
                            F::epsilon(),
                            L::min(),
                            L::denorm_min(),
                            L::max(),
                            L::lowest(),
                            L::infinity(),
                            -L::infinity(),
                            L::quiet_NaN(),
                            -L::quiet_NaN()};
    for (double v : table) {
        SCOPED_TRACE(v);
        expectSameText(v);
    }
    // Random floats (the register values are floats) and doubles, and the
    // floats beside the decimal steps where the rounding and the exponent
    // form change.
    std::mt19937 random(104);
    // Random bit patterns, not random values, so that very large and very small exponents,
    // denormals and NaNs come up as well. Only the plain setup is tried, which keeps the many
    // rounds cheap.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const uint64_t wide = (uint64_t(random()) << 32) | random();
        double d;
        std::memcpy(&d, &wide, sizeof d);
        ASSERT_EQ(written(f, Setup::Plain, true), written(f, Setup::Plain, false)) << f;
        ASSERT_EQ(written(d, Setup::Plain, true), written(d, Setup::Plain, false)) << d;
    }
    for (int e = -12; e <= 12; ++e) {
        for (double m : {1.0, 9.99999, 9.999995, 5.0, 1.000005, 2.5}) {
            float f = static_cast<float>(m * std::pow(10.0, e));
            // Tries the float nearest the step and the three above it. With 9.999995 and exponent
            // 5 that starts at about 999999.5, where six digits round over to 1e+06. The negative
            // of each must differ by its sign alone.
            for (int step = 0; step < 4; ++step, f = std::nextafter(f, F::infinity())) {
                ASSERT_EQ(written(f, Setup::Plain, true), written(f, Setup::Plain, false)) << f;
                ASSERT_EQ(written(-f, Setup::Plain, true), written(-f, Setup::Plain, false)) << -f;
            }
        }
    }
}

TEST(NumberText, NumbersAreReadAsTheOperatorReadsThem)
{
    // Besides ordinary numbers there are exponents cut short, second signs and points, values too
    // large or too small for a double, long digit strings, and the words true and false whole,
    // shortened and run together.
    const char* const table[] = {"", " ", "\t\n\v\f\r ", "0", "-0", "+0", "00012", "000", "0.5", ".5", "5.", "-.5",
                                 "+.5e3", "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "1e-", "1ee5", "1e5e5", "e5",
                                 ".", "-", "+", "+-1", "--1", ". 5", "1.2.3", "1,5", "0x10", "inf", "-inf", "nan",
                                 "abc", "  12 34", "12\t", "3.40282e+38", "3.5e38", "1e308", "1.8e308", "1e400",
                                 "-1e400", "1e-320", "4.9e-324", "1e-400", "-1e-400", "2.4703282292062327e-324",
                                 "0.000000000000000000000000000000000000000000000000001",
                                 "123456789012345678901234567890123456789012345678901234567890",
                                 "1.00000000000000011102230246251565404236316680908203125", "1e0000000000000000005",
                                 "00000000000000000000000000000000000000000000000000001.5", "-0.0e-0", "7e-\n",
                                 "0.1f", "12 \n", "true", "false", "tru", "fals", "t", "f", "truex", "falsey",
                                 " \ttrue", "TRUE", "1", "falsetrue", "tr ue", "true\tfalse"};
    for (const char* text : table) {
        expectSameRead(text);
    }
    // Random texts of number characters and a few others.
    const char alphabet[] = "0123456789000+-..eE \tx";
    // The seed is fixed, so a text that fails comes up again in the next run.
    std::mt19937 random(105);
    for (int i = 0; i < 4000; ++i) {
        // Lengths run from 0 to 13, so the empty text is among them.
        std::string text(random() % 14, ' ');
        // The subtraction leaves out the terminating null, which sizeof counts. Zero and the point
        // are listed several times so that they are drawn more often.
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        expectSameRead(text);
    }
    // The letters of true and false with a space and an x, so that near misses and words cut off
    // early are common.
    const char names[] = "truefals x";
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 8, ' ');
        for (char& c : text) c = names[random() % (sizeof names - 1)];
        expectSameRead(text);
    }
    // What the writer gives, read back.
    for (int i = 0; i < 2000; ++i) {
        const uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        std::ostringstream out;
        // The tab ends the number before the stream does, and both reads have to leave it behind.
        out << f << '\t';
        expectSameRead(out.str());
    }
}

// The stream's locale is looked at once and again after every imbue or
// format copy: a stream that turns to a decimal comma between two values
// writes and reads the second with it, as the operators do.
TEST(NumberText, ALocaleChangedAfterUseIsHonoured)
{
    const std::locale comma(std::locale::classic(), new Comma);
    // Streams without a buffer that only carry formatting, as the source for copyfmt. That call
    // copies the locale and flags but neither the state nor the buffer, so the target keeps
    // working.
    std::ios commaFormat(nullptr);
    commaFormat.imbue(comma);
    std::ios classicFormat(nullptr);
    // Sends five values through one stream and changes the locale between them, twice by imbue and
    // twice by copyfmt. The value before each change is needed: without it, nothing remembered
    // from the earlier locale could be out of date.
    const auto writeAll = [&](bool shortPath) {
        std::ostringstream out;
        const auto put = [&](double v) {
            if (shortPath) {
                numbertext::putFloat(out, v);
            } else {
                out << v;
            }
            out << ' ';
        };
        put(1.5);
        out.imbue(comma);
        put(2.5);
        out.imbue(std::locale::classic());
        put(3.5);
        out.copyfmt(commaFormat);
        put(4.5);
        out.copyfmt(classicFormat);
        put(5.5);
        return out.str();
    };
    EXPECT_EQ(writeAll(true), writeAll(false));
    // The comparison above shows only that both paths agree. The literal text shows that the comma
    // really took effect for the second and fourth value.
    EXPECT_EQ(writeAll(true), "1.5 2,5 3.5 4,5 5.5 ");

    // The reading counterpart, with one stream read across the same four changes.
    const auto readAll = [&](bool shortPath) {
        std::istringstream in("1.5 2,5 3.5 4,5 5.5");
        std::vector<double> values;
        const auto get = [&] {
            double v = 0.0;
            if (shortPath) {
                numbertext::getDouble(in, v);
            } else {
                in >> v;
            }
            values.push_back(v);
        };
        get();
        // Must come between the two reads. Under the classic locale the next read would stop at
        // the comma, giving 2 and leaving ",5" behind.
        in.imbue(comma);
        get();
        in.imbue(std::locale::classic());
        get();
        in.copyfmt(commaFormat);
        get();
        in.copyfmt(classicFormat);
        get();
        return values;
    };
    EXPECT_EQ(readAll(true), readAll(false));
    EXPECT_EQ(readAll(true), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5}));
}
