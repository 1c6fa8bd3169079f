#include "api/cpi/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

template <typename T>
std::string format(const char* pattern, T value)
{
    char text[16];
    int n = std::snprintf(text, sizeof text, pattern, value);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

using Traits = std::char_traits<char>;

// A stream the short paths may serve: classic locale (decimal point '.',
// no grouping, the C blanks) and no exception mask.
// What a stream's word at kLocaleWord knows of its locale: the locale is
// compared once per stream (a copy/swap text asks for every value), and
// the stream's callback forgets the answer when a locale is imbued or the
// format is copied into it.
enum : long { kUnseen = 0, kClassic = 1, kOther = 2, kAsk = 3 };
const int kLocaleWord = std::ios_base::xalloc();

void forgetLocale(std::ios_base::event event, std::ios_base& stream, int index)
{
    if (event != std::ios_base::erase_event) {
        stream.iword(index) = kAsk;
    }
}

bool isPlain(std::ios& stream)
{
    if (stream.exceptions() != std::ios::goodbit) {
        return false;
    }
    long& known = stream.iword(kLocaleWord);
    if (known == kClassic || known == kOther) {
        return known == kClassic;
    }
    if (known == kUnseen) {
        stream.register_callback(forgetLocale, kLocaleWord);
    }
    known = stream.getloc() == std::locale::classic() ? kClassic : kOther;
    return known == kClassic;
}

bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The input sentry of a plain stream (its blanks are the classic ones):
// a stream that is not good fails; the tied stream is flushed; with skipws
// the blanks are skipped, and the end of the stream fails.
bool enter(std::istream& in, bool skip)
{
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (in.tie() != nullptr) {
        in.tie()->flush();
    }
    if (!skip || !(in.flags() & std::ios::skipws)) {
        return true;
    }
    std::streambuf* const buffer = in.rdbuf();
    int c = buffer->sgetc();
    while (!Traits::eq_int_type(c, Traits::eof()) && isBlank(c)) {
        c = buffer->snextc();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    return true;
}

// The characters the number extraction collects: a number's text is short,
// a longer run (many digits) goes on in a string.
class NumberChars {
public:
    void push(char c)
    {
        if (mLength < sizeof mShort) {
            mShort[mLength++] = c;
            return;
        }
        if (mLong.empty()) mLong.assign(mShort, mLength);
        mLong.push_back(c);
    }
    const char* begin() const { return mLong.empty() ? mShort : mLong.data(); }
    size_t size() const { return mLong.empty() ? mLength : mLong.size(); }

private:
    char mShort[40];
    size_t mLength = 0;
    std::string mLong;
};

// The operator's reading of the collected text: 0 and failbit for no
// number, the greatest finite value and failbit beyond it.
std::ios::iostate convert(const NumberChars& chars, double& value)
{
    const char* first = chars.begin();
    const char* const last = first + chars.size();
    if (first == last) {
        value = 0.0;
        return std::ios::failbit;
    }
    // from_chars takes no plus sign (the collected text has one sign at
    // most).
    const char* const digits = *first == '+' ? first + 1 : first;
    double parsed = 0.0;
    const std::from_chars_result r = std::from_chars(digits, last, parsed);
    if (r.ec == std::errc() && r.ptr == last) {
        value = parsed;
        return std::ios::goodbit;
    }
    // A text from_chars does not take whole (no number, a partial one, out
    // of range): the operator's own conversion of the same characters.
    std::istringstream again(std::string(first, last));
    again.imbue(std::locale::classic());
    again >> value;
    return again.fail() ? std::ios::failbit : std::ios::goodbit;
}

}  // namespace

std::string toHexString(uint32_t value)
{
    // Without the formatter: every identifier text of a stored file is one.
    char text[8];
    size_t at = sizeof text;
    do {
        text[--at] = "0123456789abcdef"[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    return std::string(text + at, sizeof text - at);
}

std::string toString(uint32_t value)
{
    return format("%u", static_cast<unsigned>(value));
}

std::string toString(uint16_t value)
{
    return format("%u", static_cast<unsigned>(value));
}

std::string toDecimalString(int32_t value)
{
    return format("%d", static_cast<int>(value));
}

namespace numbertext {

void putFloat(std::ostream& out, double value)
{
    constexpr std::ios::fmtflags kFormat =
        std::ios::floatfield | std::ios::showpos | std::ios::showpoint | std::ios::uppercase;
    if ((out.flags() & kFormat) != 0 || out.precision() != 6 || out.width() != 0 || !std::isfinite(value) ||
        !isPlain(out)) {
        out << value;
        return;
    }
    // The general format of the given precision is printf's "%.6g", the
    // operator's format for these flags.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.write(text, r.ptr - text);
}

void getDouble(std::istream& in, double& value)
{
    if (!isPlain(in)) {
        in >> value;
        return;
    }
    if (!enter(in, true)) {
        return;
    }
    // The classic locale's number characters, as the number facet collects
    // them: sign, leading zeros as one, digits with one point, an exponent
    // (with its sign) only after a digit.
    std::streambuf* const buffer = in.rdbuf();
    NumberChars chars;
    int c = buffer->sgetc();
    bool end = Traits::eq_int_type(c, Traits::eof());
    if (!end && (c == '+' || c == '-')) {
        chars.push(static_cast<char>(c));
        c = buffer->snextc();
        end = Traits::eq_int_type(c, Traits::eof());
    }
    bool mantissa = false;
    while (!end && c == '0') {
        if (!mantissa) {
            chars.push('0');
            mantissa = true;
        }
        c = buffer->snextc();
        end = Traits::eq_int_type(c, Traits::eof());
    }
    bool point = false;
    bool exponent = false;
    while (!end) {
        if (c >= '0' && c <= '9') {
            chars.push(static_cast<char>(c));
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            chars.push('.');
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            chars.push('e');
            exponent = true;
            c = buffer->snextc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                end = true;
                break;
            }
            if (c == '+' || c == '-') {
                chars.push(static_cast<char>(c));
            } else {
                continue;
            }
        } else {
            break;
        }
        c = buffer->snextc();
        end = Traits::eq_int_type(c, Traits::eof());
    }
    std::ios::iostate state = convert(chars, value);
    if (end) {
        state |= std::ios::eofbit;
    }
    if (state != std::ios::goodbit) {
        in.setstate(state);
    }
}

void getBool(std::istream& in, bool& value)
{
    in.setf(std::ios::boolalpha);
    if (!isPlain(in)) {
        in >> value;
        return;
    }
    if (!enter(in, true)) {
        return;
    }
    // The number facet's match of both names at once, character by
    // character, as far as one of them still fits.
    static constexpr char kFalse[] = "false";
    static constexpr char kTrue[] = "true";
    constexpr size_t kFalseSize = sizeof kFalse - 1;
    constexpr size_t kTrueSize = sizeof kTrue - 1;
    std::streambuf* const buffer = in.rdbuf();
    bool testFalse = true;
    bool testTrue = true;
    bool doneFalse = false;
    bool doneTrue = false;
    bool end = false;
    size_t n = 0;
    while (!doneFalse || !doneTrue) {
        const int c = buffer->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            end = true;
            break;
        }
        if (!doneFalse) testFalse = c == kFalse[n];
        if (!testFalse && doneTrue) break;
        if (!doneTrue) testTrue = c == kTrue[n];
        if (!testTrue && doneFalse) break;
        if (!testTrue && !testFalse) break;
        ++n;
        buffer->sbumpc();
        doneFalse = !testFalse || n >= kFalseSize;
        doneTrue = !testTrue || n >= kTrueSize;
    }
    std::ios::iostate state = std::ios::goodbit;
    if (testFalse && n == kFalseSize) {
        value = false;
    } else if (testTrue && n == kTrueSize) {
        value = true;
    } else {
        value = false;
        state = std::ios::failbit;
    }
    if (end) {
        state |= std::ios::eofbit;
    }
    if (state != std::ios::goodbit) {
        in.setstate(state);
    }
}

int peek(std::istream& in)
{
    if (!enter(in, false)) {
        return Traits::eof();
    }
    const int c = in.rdbuf()->sgetc();
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit);
    }
    return c;
}

void skipBlanks(std::istream& in)
{
    if (!isPlain(in)) {
        in >> std::ws;
        return;
    }
    if (!enter(in, false)) {
        return;
    }
    std::streambuf* const buffer = in.rdbuf();
    int c = buffer->sgetc();
    while (!Traits::eq_int_type(c, Traits::eof()) && isBlank(c)) {
        c = buffer->snextc();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit);
    }
}

}  // namespace numbertext
