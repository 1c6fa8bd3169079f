// The HTML writer, the error page, query forms and the small text helpers.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "frame/HtmlWriter.h"
#include "frame/WebPages.h"

namespace {

// Runs body on a fresh document and answers the text written after the
// document's "<HTML><HEAD>".
template <typename F>
std::string written(F body) {
    // EXPECT instead of ASSERT, because the function returns a value and ASSERT macros need a void
    // function. A failed begin therefore still runs body.
    EXPECT_NE(htmlBegin(0, 0), nullptr);
    body();
    // htmlTake hands over the text without the closing tags that htmlEnd adds, so the expected
    // strings need no "</BODY></HTML>". The text goes back with std::free, after the copy into s
    // is made.
    char* text = htmlTake();
    // Building a std::string from a null pointer is undefined, so a null answer turns into a
    // readable marker that then fails the prefix check.
    std::string s = text ? text : "(null)";
    std::free(text);
    EXPECT_EQ(s.compare(0, 12, "<HTML><HEAD>"), 0) << s;
    // The 12 is the length of "<HTML><HEAD>", 6 + 6. The size test guards substr, which throws
    // when the start lies past the end: "(null)" has 6 characters and comes back whole.
    return s.size() >= 12 ? s.substr(12) : s;
}

// The documents are written while the array is initialised, one after the other, since the writer
// works on one current document at a time. By the time the loop runs, the cases hold plain
// strings. The attribute lists passed to htmlOpenTag are variadic and end with nullptr.
TEST(HtmlWriter, WritesTagsTextAndAttributes) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"escape", written([] { htmlText("a<b & \"c\" > d"); }), "a&lt;b &amp; &quot;c&quot; &gt; d"},
        {"raw", written([] { htmlPrintf("<B>%d</B>", 5); }), "<B>5</B>"},
        {"close TD", written([] { htmlCloseTag("<TD>"); }), "</TD>"},
        {"close HEAD newline", written([] { htmlCloseTag("<HEAD>\n"); }), "</HEAD>\n"},
        {"element", written([] { htmlElement("<TITLE>", "%s", "A&B"); }), "<TITLE>A&amp;B</TITLE>"},
        {"tag text", written([] { htmlTagText("<H2>", "x>%d", 1); }), "<H2>x&gt;1"},
        {"table attributes",
         written([] { htmlOpenTag("<TABLE>\n", kAttrCols, 3, kAttrBorder, 3, kAttrAlign, "center", nullptr); }),
         "<TABLE COLS=3 BORDER=3 ALIGN=center>\n"},
        {"colours and quoted",
         written([] { htmlOpenTag("<BODY>", kAttrBgColor, 0xFFFFFF, kAttrBackground, "m.gif", nullptr); }),
         "<BODY BGCOLOR=#FFFFFF BACKGROUND=\"m.gif\">"},
        {"quoted value escaped", written([] { htmlOpenTag("<INPUT>", kAttrValue, "a\"><x", nullptr); }),
         "<INPUT VALUE=\"a&quot;&gt;&lt;x\">"},
        {"no cache trailer", written([] { writeNoCacheTrailer(); }),
         "<HEAD><META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"><META HTTP-EQUIV=\"Expires\" "
         "CONTENT=\"-1\"></HEAD></HTML>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(HtmlWriter, GrowsAndEndsDocuments) {
    // Starts from 16 and 16 where the helper above passes zeros, so that the 10000 characters
    // below must make the document grow.
    ASSERT_NE(htmlBegin(16, 16), nullptr);
    std::string big(10000, 'x');
    htmlWrite(big.data(), big.size());
    // htmlPrintf keeps 2047 of the 3000 characters, while htmlWrite above passes its 10000 through
    // uncut. Long data therefore belongs in htmlWrite.
    htmlPrintf("%s", std::string(3000, 'y').c_str());  // cut at 2047
    // htmlEnd closes the document with "</BODY></HTML>" and hands the text to the caller, who
    // frees it. After this there is no current document, which the checks below rely on.
    char* text = htmlEnd();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "<HTML><HEAD>" + big + std::string(2047, 'y') + "</BODY></HTML>");
    std::free(text);
    // Without a document nothing is written and nothing is answered.
    EXPECT_EQ(htmlCurrent(), nullptr);
    htmlText("ignored");
    EXPECT_EQ(htmlEnd(), nullptr);
}

TEST(HtmlWriter, EscapesIntoBuffersWithoutSplittingEntities) {
    char out[8];
    // "ab" takes 2 characters, "&lt;" 4 and "c" 1, which makes 7 and leaves the eighth byte for
    // the terminator. The "d" is dropped, and the result counts what was written without the
    // terminator.
    EXPECT_EQ(htmlEscapeTo("ab<cd", out, sizeof out), 7u);
    EXPECT_STREQ(out, "ab&lt;c");
    // After "abcd" 3 characters are free but "&amp;" needs 5, so nothing of the entity is written,
    // not even its "&".
    EXPECT_EQ(htmlEscapeTo("abcd&", out, sizeof out), 4u);
    EXPECT_STREQ(out, "abcd");
}

TEST(ErrorPage, IsAnEscapedHtmlDocument) {
    HTTP_RESPONSE r{};
    // The markup characters arrive through the argument for %s, so the escaping has to cover the
    // formatted result and not just the format.
    sendErrorPage(&r, kHttpStatusNotFound, "Requested URI %s not found", "/<x>");
    EXPECT_STREQ(r.mStatus, "404 Not Found");
    ASSERT_NE(r.mEntityBody, nullptr);
    // The body is read by mEntityLength, so a length that is too short or too long fails here
    // along with a wrong text.
    EXPECT_EQ(std::string(r.mEntityBody, static_cast<size_t>(r.mEntityLength)),
              "<HTML><HEAD><TITLE>Error</TITLE>\n</HEAD>\n<BODY>\nError: Requested URI /&lt;x&gt; not found\n"
              "</BODY></HTML>");
    releaseResponseEntity(&r);
}

// Lower groups are padded to three digits, as in "1,000,001". The leading group is not split
// further: 1234567890123 gives "1234,567,890,123", with three commas at most among these cases.
TEST(ByteCount, GroupsOfThousands) {
    struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {999, "999 Bytes"},
        {1000, "1,000 Bytes"},
        {1000001, "1,000,001 Bytes"},
        {5000000000ull, "5,000,000,000 Bytes"},
        {1234567890123ull, "1234,567,890,123 Bytes"},
    };
    for (auto& c : cases) EXPECT_EQ(formatByteCount(c.count), c.text) << c.count;
}

TEST(ContentTypes, ByExactExtension) {
    struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"c:\\html\\a.avi", "video/avi"},         {"x.doc", "application/msword"}, {"logo.gif", "image/gif"},
        {"x.htm", "text/html"},                   {"x.html", "text/html"},         {"x.jpg", "image/jpeg"},
        {"x.ps", "application/postscript"},       {"x.rtf", "application/rtf"},    {"x.tif", "image/tiff"},
        {"x.txt", "text/plain"},                  {"x.wav", "audio/wav"},          {"x.zip", "application/zip"},
        {"LOGO.GIF", ""},                         {"noext", ""},                   {"a.tar.gz", ""},
    };
    // An unknown type is an empty string and not a null pointer, which EXPECT_STREQ tells apart.
    // Letter case counts, so "LOGO.GIF" has no type although "logo.gif" has one.
    for (auto& c : cases) EXPECT_STREQ(contentTypeOf(c.path), c.type) << c.path;
}

// Target of the field table below, which reaches the members through offsetof and sizeof. It has
// to stay a standard-layout struct. A name holds 19 characters and its terminator, so the 20
// digits in the last query case do not fit.
struct Record {
    char name[20];
    char action[20];
    uint32_t mode;
    char option[8];
    int number;
};

// A row gives the field name, the format, a fixed value, and the place and size in Record. The row
// "mode=fast" has no format: when the pair matches, the fixed 7 is stored. The row of nulls ends
// the table, as no count is passed to the parser.
const QUERY_FIELD kFields[] = {
    {"name", "%s", 0, offsetof(Record, name), sizeof(Record::name)},
    {"action", "%s", 0, offsetof(Record, action), sizeof(Record::action)},
    {"mode=fast", nullptr, 7, offsetof(Record, mode), sizeof(Record::mode)},
    {"*opt", "%s", 0, offsetof(Record, option), sizeof(Record::option)},
    {"n", "%d", 0, offsetof(Record, number), sizeof(Record::number)},
    {nullptr, nullptr, 0, 0, 0},
};

// A trailing "&" and a pair without a name are accepted, but a leading or doubled "&" spoils the
// form. An unknown field does not stop the parsing: "Color=red&name=x" answers 1 and still stores
// "x" in name.
TEST(QueryForms, FieldTable) {
    struct Case {
        const char* query;
        int result;
        const char* error;
        const char* name;  // expected record contents on success
        const char* action;
        uint32_t mode;
        int number;
    } cases[] = {
        {"name=log3&action=Next", 0, "", "log3", "Next", 0, 0},
        {"NAME=a+b%21&", 0, "", "a b!", "", 0, 0},
        {"mode=FAST&n=12&=ignored", 0, "", "", "", 7, 12},
        {"opt=&name=x", 0, "", "x", "", 0, 0},
        {"", 1, "The form received was empty.", nullptr, nullptr, 0, 0},
        {nullptr, 1, "The form received was empty.", nullptr, nullptr, 0, 0},
        {"a=1&&b=2", 1, "Could not process form.", nullptr, nullptr, 0, 0},
        {"&name=x", 1, "Could not process form.", nullptr, nullptr, 0, 0},
        {"name", 1, "Could not process form.", nullptr, nullptr, 0, 0},
        {"x=%4", 1, "Could not process form.", nullptr, nullptr, 0, 0},
        {"Color=red&name=x", 1, "Unknown field -- Color", "x", "", 0, 0},
        {"mode=slow", 1, "Unknown field -- mode", nullptr, nullptr, 0, 0},
        {"n=12x", 1, "Invalid data for field n -- 12x", nullptr, nullptr, 0, 0},
        {"name=12345678901234567890", 1, "Invalid data for field name -- 12345678901234567890", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query ? c.query : "(null)");
        // Zeroed first, so that a field the query does not mention reads as "" or 0 in the checks
        // below.
        Record r{};
        char error[kFormErrorSize];
        EXPECT_EQ(parseFormFields(kFields, &r, c.query, error), c.result);
        // The buffer is not initialised here, so the parser has to write it on success too, where
        // the text must be empty.
        EXPECT_STREQ(error, c.error);
        // A null name marks the cases whose record contents are left unchecked.
        if (!c.name) continue;
        EXPECT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.action, c.action);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.number, c.number);
        EXPECT_STREQ(r.option, "");
    }
}

}  // namespace
