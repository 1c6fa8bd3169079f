#include "nv/NVTextFile.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/TestSupport.h"

namespace {

TEST(NVTextFile, SectionAndHeaderRoundTrip)
{
    std::ostringstream out;
    writeTextHeader(out, TextHeader{"ignored", "Macro1", 7});
    writeTextSectionBegin(out, TextSection{"Keyer", "two words", 0});
    out << "body\n";
    writeTextSectionEnd(out);
    EXPECT_EQ(out.str(), "HEADER\tSOLVANE\tMacro1\n7\nSECTION\tKeyer\t\"two words\"\n1\n<BEGIN>\nbody\n<END>\n");

    std::istringstream in(out.str());
    TextHeader header;
    readTextHeader(in, header);
    EXPECT_EQ(header.product, "SOLVANE");
    EXPECT_EQ(header.name, "Macro1");
    EXPECT_EQ(header.version, 7);

    TextSection peek{"old", "old", 1};
    const std::streampos at = in.tellg();
    readTextSectionBegin(in, peek);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.tellg(), at);
    EXPECT_EQ(peek.tag, "Keyer");
    EXPECT_EQ(peek.description, "two words");

    TextSection section;
    readTextSectionBegin(in, section);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "body");
    readTextSectionEnd(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(section.description, "two words");

    // A quote inside a description would end it early: written as an apostrophe.
    std::ostringstream quoted;
    writeQuotedText(quoted, "say \"hi\"");
    EXPECT_EQ(quoted.str(), "\"say 'hi'\"");
}

// A frame is the same characters whether it goes out in one write or in
// pieces (a long tag or description, a width left on the stream).
TEST(NVTextFile, SectionFramesOfAnyLength)
{
    const std::string longText(300, 'd');
    const std::pair<std::string, std::string> rows[] = {
        {"", ""}, {"Keyer", "a \"quoted\" name"}, {"KF_PathGrp", ""}, {longText, "x"}, {"T", longText},
        {std::string(80, 't'), std::string(90, 'e')}, {std::string(80, 't'), std::string(91, 'e')}};
    for (const auto& row : rows) {
        std::string description = row.second;
        for (char& c : description) {
            if (c == '"') c = '\'';
        }
        const std::string expected = "SECTION\t" + row.first + "\t\"" + description + "\"\n1\n<BEGIN>\n";
        std::ostringstream out;
        writeTextSectionBegin(out, TextSection{row.first, row.second, 0});
        EXPECT_EQ(out.str(), expected) << row.first.size() << " " << row.second.size();
        std::ostringstream wide;
        wide.width(3);
        writeTextSectionBegin(wide, TextSection{row.first, row.second, 0});
        std::ostringstream piecewise;
        piecewise.width(3);
        piecewise << "SECTION\t" << row.first << '\t';
        writeQuotedText(piecewise, row.second);
        piecewise << "\n1\n<BEGIN>\n";
        EXPECT_EQ(wide.str(), piecewise.str());
    }
}

// A quoted text reads as peek, get and getline up to the closing quote
// read it: the same text, stream state and rest of the stream.
TEST(NVTextFile, QuotedTextsReadAsTheStreamReadsThem)
{
    const auto byStream = [](std::istream& in, std::string& text) {
        text.clear();
        in >> std::ws;
        if (in.peek() != '"') {
            in.setstate(std::ios::failbit);
            return;
        }
        in.get();
        std::getline(in, text, '"');
        if (in.eof()) {
            text.clear();
            in.setstate(std::ios::failbit);
        }
    };
    const char* const rows[] = {"\"abc\"x", "  \"a b\" rest", "\"", "\"\"", "x\"a\"", "", "   ", "\"abc", "\"a\"b\"", "\t\n\"q\"\n"};
    for (const char* row : rows) {
        std::istringstream ours(row);
        std::istringstream theirs(row);
        std::string a = "old";
        std::string b = "old";
        readQuotedText(ours, a);
        byStream(theirs, b);
        EXPECT_EQ(a, b) << row;
        EXPECT_EQ(ours.rdstate(), theirs.rdstate()) << row;
        ours.clear();
        theirs.clear();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ours), {}),
                  std::string(std::istreambuf_iterator<char>(theirs), {}))
            << row;
    }
}

// Each row: text at the stream's start, the operation, whether the stream
// fails, and what is read next (the next word after the operation).
struct TextCase {
    const char* what;
    const char* text;
    char op;  // B section begin, E section end, H header, S skip, F find "Keyer" (description below)
    const char* description;
    bool fails;
    const char* next;  // the next word after the operation ("" when none is checked)
};

const TextCase kTextCases[] = {
    {"begin without <BEGIN>", "SECTION\tKeyer\t\"d\"\n1\nbody\n", 'B', "", true, ""},
    {"begin with another keyword", "SECTIONS\tKeyer\t\"d\"\n1\n<BEGIN>\n", 'B', "", true, ""},
    {"begin with a keyword short of SECTION", "SECTIO\tKeyer\t\"d\"\n1\n<BEGIN>\n", 'B', "", true, ""},
    {"begin with a word short of <BEGIN>", "SECTION\tKeyer\t\"d\"\n1\n<BEGI\n", 'B', "", true, ""},
    {"end short of <END>", "<END\nnext\n", 'E', "", true, ""},
    {"unquoted description", "SECTION\tKeyer\td\n1\n<BEGIN>\n", 'B', "", true, ""},
    {"unclosed description", "SECTION\tKeyer\t\"d\n1\n<BEGIN>\n", 'B', "", true, ""},
    {"empty text", "", 'B', "", true, ""},
    {"text ends before <BEGIN>", "SECTION\tKeyer\t\"d\"\n1\n", 'B', "", true, ""},
    {"another keyword at the very end", "SECTIONX\tKeyer\t\"d\"\n1\n<BEGIN>", 'B', "", true, ""},
    {"begin at the very end", "SECTION\tKeyer\t\"d\"\n1\n<BEGIN>", 'B', "", false, ""},
    {"end glued to a character", "<END>x\n", 'E', "", true, ""},
    {"end then more", "<END>\nnext\n", 'E', "", false, "next"},
    {"end missing", "body\n", 'E', "", true, ""},
    {"header with a bad version", "HEADER\tSOLVANE\tName\n-1\n", 'H', "", true, ""},
    {"header with a too large version", "HEADER\tSOLVANE\tName\n65536\n", 'H', "", true, ""},
    {"header of another product", "HEADER\tOTHER\tName\n3\nafter\n", 'H', "", false, "after"},
    {"header without a name", "HEADER\tSOLVANE\t\n1\nSECTION\n", 'H', "", false, "SECTION"},
    {"header without a name, CR LF", "HEADER\tSOLVANE \r\n1\r\nSECTION\r\n", 'H', "", false, "SECTION"},
    {"header that ends after its product", "HEADER\tSOLVANE", 'H', "", true, ""},
    {"skip over two nested sections",
     "SECTION\tOuter\t\"o\"\n1\n<BEGIN>\nSECTION\tA\t\"a\"\n1\n<BEGIN>\nx\n<END>\n"
     "SECTION\tB\t\"b\"\n1\n<BEGIN>\n<END>\n<END>\nafter\n",
     'S', "", false, "after"},
    {"skip a section that never closes", "SECTION\tOuter\t\"o\"\n1\n<BEGIN>\nx\n", 'S', "", true, ""},
    {"find by tag prefix", "SECTION\tME\t\"m\"\n1\n<BEGIN>\nSECTION\tKeyers\t\"k\"\n1\n<BEGIN>\n", 'F', "", false,
     "SECTION"},
    {"find by tag and description",
     "SECTION\tME\t\"m\"\n1\n<BEGIN>\nSECTION\tKeyer\t\"one\"\n1\n<BEGIN>\n<END>\nSECTION\tKeyer\t\"two\"\n1\n<BEGIN>\n",
     'F', "two", false, "SECTION"},
    {"find nothing", "SECTION\tME\t\"m\"\n1\n<BEGIN>\nbody\n", 'F', "", true, ""},
};

class TextCaseTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCaseTest, Applies)
{
    const TextCase& c = GetParam();
    std::istringstream in(c.text);
    TextSection section;
    TextHeader header;
    switch (c.op) {
    case 'B': readTextSectionBegin(in, section); break;
    case 'E': readTextSectionEnd(in); break;
    case 'H': readTextHeader(in, header); break;
    case 'S': skipTextSection(in); break;
    default: findTextSection(in, TextSection{"Keyer", c.description, 0}); break;
    }
    EXPECT_EQ(in.fail(), c.fails);
    if (*c.next != 0) {
        std::string word;
        in >> word;
        EXPECT_EQ(word, c.next);
        if (c.op == 'F') {
            std::string tag;
            std::string description;
            in >> tag >> description;
            EXPECT_EQ(tag.rfind("Keyer", 0), 0u);
            if (*c.description != 0) {
                EXPECT_EQ(description, "\"" + std::string(c.description) + "\"");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(NV, TextCaseTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(NVTextFile, FindTextLineKeepsThePositionAndSearchesLongLines)
{
    const std::string longLine = std::string(1000, 'x') + "NEEDLE" + std::string(600, 'y');
    std::istringstream in("first NEEDLE\n" + longLine + "\nlast\n");
    EXPECT_EQ(findTextLine(in, "NEEDLE"), std::streampos(0));  // the first line is a position too
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(findTextLine(in, "NEEDLE"), std::streampos(13));  // across the 511-character pieces
    EXPECT_EQ(in.tellg(), std::streampos(13));
    EXPECT_EQ(findTextLine(in, "absent"), std::streampos(-1));
    EXPECT_TRUE(in.good());
    EXPECT_EQ(findTextLine(in, "last"), std::streampos(13 + static_cast<long>(longLine.size()) + 1));
}

class CState : public CTextStateIface {
public:
    void writeText(std::ostream& out) override { out << "value " << mValue << "\n"; }
    bool readText(std::istream& in) override
    {
        std::string word;
        in >> word >> mValue;
        return !in.fail() && word == "value";
    }
    int mValue = 0;
};

TEST(NVTextFile, CopySwapFramesTheStateAndReportsFailures)
{
    const TextSection identity{"Keyer", "Key 1", 0};
    CState state;
    state.mSection = &identity;
    state.mValue = 42;
    const CopySwapItem item{&state, 1, 2, 3, 4};
    std::stringstream io;
    copySwapSave(io, item);
    EXPECT_EQ(io.str(), "SECTION\tKeyer\t\"Key 1\"\n1\n<BEGIN>\nvalue 42\n<END>\n");
    EXPECT_EQ(state.mValueB, 2u);
    EXPECT_EQ(state.mValueD, 4);

    CState loaded;
    loaded.mSection = &identity;
    copySwapLoad(io, CopySwapItem{&loaded, 0, 0, 0, 0});
    EXPECT_FALSE(io.fail());
    EXPECT_EQ(loaded.mValue, 42);

    struct Failure {
        const char* text;
        bool identity;
        bool paramsOnly;
        const char* report;
    };
    const Failure failures[] = {
        {"SECTION\tKeyer\t\"Key 1\"\n1\n<BEGIN>\nwrong 1\n<END>\n", true, false,
         "FileOps Error: Load Failed\n, Bytes read 39, error Message: Error in copy Swap Keyer\n"},
        {"SECTION\tKeyer\tKey\n1\n<BEGIN>\nvalue 1\n<END>\n", true, false,
         "FileOps Error: Load Failed\n, Bytes read -1, error Message: Error in copy Swap Keyer\n"},
        {"value 1\n", false, false,
         "FileOps Error: Load Failed\n, Bytes read -1, error Message: Copy Swap FileOps feature never set\n"},
        {"wrong\n", true, true, "FileOps Error: Load Failed\n, Bytes read -1, error Message: Error in copy "
                                "CopySwapParamsOnly \n"},
    };
    for (const Failure& f : failures) {
        std::istringstream in(f.text);
        CState target;
        target.mSection = f.identity ? &identity : nullptr;
        testsupport::StdoutCapture capture;
        if (f.paramsOnly) {
            copySwapParamsOnly(in, CopySwapItem{&target, 0, 0, 0, 0});
        } else {
            copySwapLoad(in, CopySwapItem{&target, 0, 0, 0, 0});
        }
        EXPECT_EQ(capture.text(), f.report) << f.text;
    }

    CState unset;
    std::ostringstream out;
    testsupport::StdoutCapture capture;
    copySwapSave(out, CopySwapItem{&unset, 0, 0, 0, 0});
    EXPECT_EQ(capture.text(),
              "FileOps Error: Save Failed\n, Bytes read 0, error Message: Copy Swap FileOps feature never set\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
