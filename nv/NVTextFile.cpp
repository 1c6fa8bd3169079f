#include "nv/NVTextFile.h"

#include <algorithm>
#include <iostream>

#include "nv/NVFile.h"

namespace {

constexpr const char* kProduct = "SOLVANE";

// The blanks of the classic locale.
bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Moves the characters for which keep holds from the stream's buffer into
// text (or drops them, with no text); true when another character follows,
// false (eofbit set) at the end of the stream. The section texts are read
// piece by piece, and std::ws and the string extraction look the locale's
// facet up on every call.
template <class Keep, class Text = std::string>
bool takeWhile(std::istream& in, Keep keep, Text* text)
{
    std::streambuf* const buffer = in.rdbuf();
    for (;;) {
        const int c = buffer->sgetc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        if (!keep(c)) {
            return true;
        }
        if (text != nullptr) {
            text->push_back(static_cast<char>(c));
        }
        buffer->sbumpc();
    }
}

// std::ws: the blanks of the classic locale skipped, the end of the text
// sets eofbit, a stream that is not good fails (as std::ws's sentry does).
void skipBlanks(std::istream& in)
{
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return;
    }
    takeWhile(in, isBlank, static_cast<std::string*>(nullptr));
}

// The run of characters '!' to '}' after leading blanks; the character that
// ends it is consumed. An empty run at the end of the stream fails.
// Stands for the text of a word the reader only compares (the frame's
// keywords): the characters are checked as they come, nothing is kept.
class Expected {
public:
    explicit Expected(const char* word) : mWord(word), mSize(std::char_traits<char>::length(word)) {}
    void push_back(char c)
    {
        mSame = mSame && mLength < mSize && mWord[mLength] == c;
        ++mLength;
    }
    void clear()
    {
        mLength = 0;
        mSame = true;
    }
    bool empty() const { return mLength == 0; }
    bool matches() const { return mSame && mLength == mSize; }

private:
    const char* mWord;
    size_t mSize;
    size_t mLength = 0;
    bool mSame = true;
};

template <class Text>
void readToken(std::istream& in, Text& token)
{
    token.clear();
    skipBlanks(in);
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return;
    }
    if (takeWhile(in, [](int c) { return c >= '!' && c <= '}'; }, &token)) {
        in.rdbuf()->sbumpc();
    } else if (token.empty()) {
        in.setstate(std::ios::failbit);
    }
}

// in >> word: blanks skipped, the run of other characters up to the next
// blank (left in the stream); nothing read fails.
template <class Text>
void readWord(std::istream& in, Text& word)
{
    word.clear();
    skipBlanks(in);
    if (in.good()) {
        takeWhile(in, [](int c) { return !isBlank(c); }, &word);
    }
    if (word.empty()) {
        in.setstate(std::ios::failbit);
    }
}

// Consumes one line (through its line feed) and tells whether it holds the
// needle. Lines are read in pieces of at most kTextLineMax characters; the
// tail of a piece is carried into the next, so a needle across two pieces
// is found as well.
bool lineContains(std::istream& in, const std::string& needle)
{
    char buffer[kTextLineMax + 1];
    std::string piece;
    bool found = false;
    for (;;) {
        in.getline(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        // A good stream extracted the line feed as well.
        const std::streamsize stored = in.good() && n > 0 ? n - 1 : n;
        piece.append(buffer, static_cast<size_t>(stored));
        found = found || piece.find(needle) != std::string::npos;
        // A full buffer without a line feed: the line goes on.
        const bool tooLong = in.fail() && !in.eof() && static_cast<size_t>(n) == kTextLineMax;
        if (!tooLong) {
            return found;
        }
        in.clear();
        const size_t keep = needle.empty() ? 0 : needle.size() - 1;
        if (piece.size() > keep) {
            piece.erase(0, piece.size() - keep);
        }
    }
}

void report(uint16_t code, std::streamoff position, const std::string& message)
{
    std::cout << "FileOps Error: " << getFileOpsResultText(code) << std::endl;
    std::cout << ", Bytes read " << position << ", error Message: " << message << std::endl;
}

std::streamoff positionOf(std::istream& in) { return in.fail() ? -1 : static_cast<std::streamoff>(in.tellg()); }
std::streamoff positionOf(std::ostream& out) { return out.fail() ? -1 : static_cast<std::streamoff>(out.tellp()); }

void setValues(const CopySwapItem& item)
{
    item.iface->mValueA = item.valueA;
    item.iface->mValueB = item.valueB;
    item.iface->mValueC = item.valueC;
    item.iface->mValueD = item.valueD;
}

bool hasIdentity(const CopySwapItem& item) { return item.iface != nullptr && item.iface->mSection != nullptr; }

}  // namespace

std::ostream& writeTextHeader(std::ostream& out, const TextHeader& header)
{
    if (out.good()) {
        out << "HEADER\t" << kProduct << '\t' << header.name << '\n' << header.version << '\n';
    }
    return out;
}

std::istream& readTextHeader(std::istream& in, TextHeader& header)
{
    if (in.fail()) {
        return in;
    }
    std::string scratch;
    std::string version;
    readWord(in, scratch);
    readWord(in, header.product);
    // A kind without a default file name (the macros) writes an empty name:
    // the name is the header line's own third word, never the version line.
    header.name.clear();
    if (in.good() && takeWhile(in, [](int c) { return c == ' ' || c == '\t'; }, static_cast<std::string*>(nullptr)) &&
        in.rdbuf()->sgetc() != '\n' && in.rdbuf()->sgetc() != '\r') {
        readWord(in, header.name);
    }
    readWord(in, version);
    if (in.fail()) {
        return in;
    }
    uint32_t value = 0;
    bool valid = !version.empty() && version.size() <= 5;
    for (char c : version) {
        valid = valid && c >= '0' && c <= '9';
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!valid || value > 0xFFFF) {
        in.setstate(std::ios::failbit);
        return in;
    }
    header.version = static_cast<uint16_t>(value);
    return in;
}

std::ostream& writeTextSectionBegin(std::ostream& out, const TextSection& section)
{
    if (!out.good()) {
        return out;
    }
    // A whole M/E writes some thousands of frames: a frame that fits goes
    // out in one write (the same characters as the pieces below).
    static constexpr char kStart[] = "SECTION\t";
    static constexpr char kEnd[] = "\"\n1\n<BEGIN>\n";
    char line[192];
    const size_t length = sizeof kStart - 1 + section.tag.size() + 2 + section.description.size() + sizeof kEnd - 1;
    if (out.width() == 0 && length <= sizeof line) {
        char* p = std::copy(kStart, kStart + sizeof kStart - 1, line);
        p = std::copy(section.tag.begin(), section.tag.end(), p);
        *p++ = '\t';
        *p++ = '"';
        p = std::replace_copy(section.description.begin(), section.description.end(), p, '"', '\'');
        std::copy(kEnd, kEnd + sizeof kEnd - 1, p);
        out.write(line, static_cast<std::streamsize>(length));
        return out;
    }
    out << "SECTION\t" << section.tag << '\t';
    writeQuotedText(out, section.description);
    out << "\n1\n<BEGIN>\n";
    return out;
}

std::istream& readTextSectionBegin(std::istream& in, TextSection& section)
{
    if (in.fail()) {
        return in;
    }
    const bool peek = section.peek == 1;
    const std::streampos start = peek ? in.tellg() : std::streampos(-1);
    if (peek) {
        section.tag.clear();
        section.description.clear();
    }
    Expected keyword("SECTION");
    // The frame's count is read over, not checked.
    Expected number("1");
    readToken(in, keyword);
    readToken(in, section.tag);
    readQuotedText(in, section.description);
    skipBlanks(in);
    readToken(in, number);
    skipBlanks(in);
    // At the end of the text the word is missing, which fails as well.
    if (!in.fail()) {
        Expected word("<BEGIN>");
        readWord(in, word);
        if (!word.matches()) {
            in.setstate(std::ios::failbit);
        }
    }
    if (peek) {
        if (!in.fail()) {
            in.seekg(start);
        }
        in.clear();
    } else if (!in.fail() && !keyword.matches()) {
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::ostream& writeTextSectionEnd(std::ostream& out)
{
    if (out.good()) {
        out << "<END>\n";
    }
    return out;
}

std::istream& readTextSectionEnd(std::istream& in)
{
    if (in.fail()) {
        return in;
    }
    Expected word("<END>");
    readWord(in, word);
    skipBlanks(in);
    if (!word.matches()) {
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::ostream& writeQuotedText(std::ostream& out, const std::string& text)
{
    std::string safe = text;
    for (char& c : safe) {
        if (c == '"') {
            c = '\'';
        }
    }
    out << '"' << safe << '"';
    return out;
}

std::istream& readQuotedText(std::istream& in, std::string& text)
{
    text.clear();
    skipBlanks(in);
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return in;
    }
    std::streambuf* const buffer = in.rdbuf();
    const int first = buffer->sgetc();
    if (first != '"') {
        in.setstate(first == std::char_traits<char>::eof() ? std::ios::eofbit | std::ios::failbit
                                                            : std::ios::failbit);
        return in;
    }
    buffer->sbumpc();
    if (takeWhile(in, [](int c) { return c != '"'; }, &text)) {
        buffer->sbumpc();
    } else {
        // No closing quote (takeWhile has set eofbit).
        text.clear();
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::streampos findTextLine(std::istream& in, const std::string& needle)
{
    const std::streampos none(-1);
    if (in.fail()) {
        return none;
    }
    in.clear();
    const std::streampos start = in.tellg();
    std::streampos found = none;
    while (in.good() && in.peek() != std::char_traits<char>::eof()) {
        const std::streampos line = in.tellg();
        if (lineContains(in, needle)) {
            found = line;
            break;
        }
    }
    in.clear();
    in.seekg(start);
    return found;
}

std::istream& findTextSection(std::istream& in, const TextSection& identity)
{
    if (in.fail()) {
        return in;
    }
    const std::streampos start = in.tellg();
    TextSection enclosing;
    readTextSectionBegin(in, enclosing);
    if (in.fail()) {
        in.clear();
        in.seekg(start);
    }
    in.clear(in.rdstate() & ~std::ios::eofbit);
    const std::streampos afterHeader = in.tellg();
    for (;;) {
        const std::streampos line = findTextLine(in, identity.tag);
        if (line == std::streampos(-1) || in.fail()) {
            in.clear();
            in.seekg(afterHeader);
            in.setstate(std::ios::failbit);
            return in;
        }
        in.seekg(line);
        const bool withDescription = identity.description.empty() || lineContains(in, identity.description);
        if (withDescription) {
            in.clear();
            in.seekg(line);
            return in;
        }
        // The search goes on from the line after it.
        in.clear(in.rdstate() & ~std::ios::eofbit);
    }
}

std::istream& skipTextSection(std::istream& in)
{
    std::streampos start = in.tellg();
    in.clear();
    if (start == std::streampos(-1)) {
        start = in.tellg();
    }
    TextSection header;
    readTextSectionBegin(in, header);
    if (in.fail()) {
        in.clear();
        in.seekg(start);
        in.clear();
    }
    int depth = 1;
    while (depth > 0 && in.good()) {
        const std::streampos section = findTextLine(in, "SECTION");
        const std::streampos end = findTextLine(in, "<END>");
        if (section != std::streampos(-1) && (end == std::streampos(-1) || section < end)) {
            ++depth;
            in.seekg(section);
            TextSection nested;
            readTextSectionBegin(in, nested);
        } else if (end != std::streampos(-1)) {
            --depth;
            in.seekg(end);
            readTextSectionEnd(in);
        } else {
            break;
        }
    }
    if (depth > 0) {
        // The section never closes.
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::ostream& copySwapSave(std::ostream& out, const CopySwapItem& item)
{
    if (!hasIdentity(item)) {
        report(1016, positionOf(out), "Copy Swap FileOps feature never set");
        return out;
    }
    writeTextSectionBegin(out, *item.iface->mSection);
    setValues(item);
    item.iface->writeText(out);
    writeTextSectionEnd(out);
    return out;
}

std::istream& copySwapLoad(std::istream& in, const CopySwapItem& item)
{
    TextSection section;
    readTextSectionBegin(in, section);
    if (!hasIdentity(item)) {
        report(1014, positionOf(in), "Copy Swap FileOps feature never set");
        return in;
    }
    setValues(item);
    if (!item.iface->readText(in)) {
        report(1014, positionOf(in), "Error in copy Swap " + item.iface->mSection->tag);
        return in;
    }
    readTextSectionEnd(in);
    return in;
}

std::ostream& copySwapParamsOnlySave(std::ostream& out, const CopySwapItem& item)
{
    if (item.iface != nullptr) {
        item.iface->writeText(out);
    }
    return out;
}

std::istream& copySwapParamsOnly(std::istream& in, const CopySwapItem& item)
{
    if (item.iface == nullptr || !item.iface->readText(in)) {
        report(1014, positionOf(in), "Error in copy CopySwapParamsOnly ");
    }
    return in;
}
