// Request parsing of the HTTP server without sockets: URIs, dates, POSTed
// forms and the report layout.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "frame/HttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

// Maps a null pointer to "(none)", which keeps a missing part apart from an empty one: "/f?" has
// the query "", while "/a/b" has none. It also avoids building a std::string from null.
std::string text(const char* s) { return s ? s : "(none)"; }

// Slashes typed in the path become backslashes before the escapes are decoded, so "/a%2Fb%5c"
// gives "\\a/b\\" with its decoded slash intact. A path without a leading slash gets one.
// Parameters are decoded as well, but the raw URI and the query keep their escapes.
TEST(RequestUri, SplitsAndDecodes) {
    struct Case {
        const char* uri;
        const char* raw;
        const char* path;
        size_t pathLength;
        const char* parameters;
        const char* query;
    } cases[] = {
        {"/a/b HTTP/1.0", "/a/b", "\\a\\b", 4, nullptr, nullptr},
        {" \t/%41", "/%41", "\\A", 2, nullptr, nullptr},
        {"/x;p=1?q=%41", "/x;p=1?q=%41", "\\x", 2, "p=1", "q=%41"},
        {"x", "x", "\\x", 2, nullptr, nullptr},
        {"\\y", "\\y", "\\y", 2, nullptr, nullptr},
        {"/a;b/%2f;c?d", "/a;b/%2f;c?d", "\\a", 2, "b//;c", "d"},
        {"/a?b?c;d/e", "/a?b?c;d/e", "\\a", 2, nullptr, "b?c;d/e"},
        {"/a%2Fb%5c", "/a%2Fb%5c", "\\a/b\\", 5, nullptr, nullptr},
        {"/%00x", "/%00x", "\\", 3, nullptr, nullptr},
        {"/f?", "/f?", "\\f", 2, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        HTTP_REQUEST q{};
        HTTP_RESPONSE r{};
        ASSERT_TRUE(parseRequestUri(c.uri, &q, &r));
        EXPECT_EQ(text(q.mRawUri), c.raw);
        EXPECT_EQ(text(q.mPath), c.path);
        // The length counts decoded characters, including a NUL: "/%00x" gives a backslash, a NUL
        // and "x", so 3, though the path read as a C string ends after the first character.
        EXPECT_EQ(q.mPathLength, c.pathLength);
        EXPECT_EQ(text(q.mParameters), text(c.parameters));
        EXPECT_EQ(text(q.mQuery), text(c.query));
        // The request holds the strings of this one case, so it is released before the next pass
        // declares a new one.
        releaseRequest(&q);
    }
}

TEST(RequestUri, BadEscapesAndEmptyUrisAre400) {
    struct Case {
        const char* uri;
        const char* entity;
    } cases[] = {
        {"/a%4", "Invalid hex escape sequence in URI"},
        {"/a%zz", "Invalid hex escape sequence in URI"},
        {"/a;%g1", "Invalid hex escape sequence in URI"},
        {"/%", "Invalid hex escape sequence in URI"},
        {"", "Empty URI in HTTP request"},
        {" \t ", "Empty URI in HTTP request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        HTTP_REQUEST q{};
        HTTP_RESPONSE r{};
        // A refused URI is reported on standard output as well as in the response, so the capture
        // has to be in place before the call.
        testsupport::StdoutCapture out;
        EXPECT_FALSE(parseRequestUri(c.uri, &q, &r));
        EXPECT_NE(out.text().find(std::string("Non-fatal HTTP error:\n   ") + c.entity + "\n"), std::string::npos);
        EXPECT_STREQ(r.mStatus, "400 Bad Request");
        ASSERT_NE(r.mEntityBody, nullptr);
        EXPECT_EQ(std::string(r.mEntityBody), std::string("<HTML>\n<BODY>\n") + c.entity + "\n</BODY>\n</HTML>\n");
        // A failed parse leaves no raw URI and no path behind, even when the fault comes late in
        // the string. That is why this loop releases the response but not the request.
        EXPECT_EQ(q.mRawUri, nullptr);
        EXPECT_EQ(q.mPath, nullptr);
        releaseResponseEntity(&r);
    }
}

// The result 0 stands for a fault, so the epoch itself cannot be told from one. A "; length="
// suffix is accepted, other trailing text is not. Month names are matched with their case and
// hours need two digits. In the form with a two-digit year, 00 is read as 2000 and 69 as 2069,
// which is refused as a future date.
TEST(HttpDates, ThreeFormsAndTheirFaults) {
    const time_t kSunday = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        const char* value;
        time_t result;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kSunday},
        {"Sun, 06 Nov 1994 08:49:37 GMT; length=1234", kSunday},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kSunday},
        {"Sun Nov  6 08:49:37 1994", kSunday},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Sun, 06 Nov 1994 08:49:37 UTC", 0},
        {"Sun, 06 nov 1994 08:49:37 GMT", 0},
        {"Sun, 32 Nov 1994 08:49:37 GMT", 0},
        {"Sun, 06 Nov 1969 08:49:37 GMT", 0},
        {"Sun, 06 Nov 1994 24:00:00 GMT", 0},
        {"Sun, 06 Nov 1994 8:49:37 GMT", 0},
        {"Sun, 06 Nov 1994 08:49:37", 0},
        {"Sunday, 06-Nov-69 08:49:37 GMT", 0},  // 2069: the future
        {"Saturday, 01-Jan-00 00:00:00 GMT", 946684800},
        {"Sun Nov 6 08:49:37", 0},
        {"Sun, 06 Nov 1994 08:49:37 GMT extra", 0},
        {"Sun, 06 Nov 1994 08:49:37 GMTGMTGMTGMTGMTGMTGMT", 0},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 0},  // the future
        {"garbage", 0},
        {"", 0},
    };
    for (auto& c : cases) EXPECT_EQ(parseHttpDate(c.value), c.result) << c.value;
}

TEST(HttpDates, Formatting) {
    struct Case {
        time_t t;
        const char* text;
    } cases[] = {
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
        {253402300800, "Sat, 01 Jan 1900 00:00:00 GMT"},  // year 10000 is forced to 0
    };
    for (auto& c : cases) {
        char out[kHttpDateSize];
        formatHttpDate(c.t, out, 1);
        EXPECT_STREQ(out, c.text);
        // The conditional binds weaker than the || chain, so the expected value is 0 for a future
        // time, for the epoch and for the year 10000 case, and c.t otherwise. 951782400 must come
        // back unchanged, while the last second of 9999 comes back as 0.
        EXPECT_EQ(parseHttpDate(out), c.t > std::time(nullptr) || c.t == 0 || c.t == 253402300800 ? 0 : c.t) << out;
    }
    char local[kHttpDateSize];
    // The last argument 0 selects local time. The test checks just the suffix, because the digits
    // depend on the time zone of the machine.
    formatHttpDate(784111777, local, 0);
    EXPECT_NE(std::strstr(local, " Local Time"), nullptr) << local;
}

// A request holding a POSTed body.
struct Posted {
    // The request owns its strings and body through malloc and strdup, and the destructor passes
    // them to releaseRequest. A Posted must not be copied, since the copy would hold the same
    // pointers and release them a second time.
    HTTP_REQUEST q{};
    Posted(const char* query, const std::string& body, const char* contentType = nullptr) {
        if (query) q.mQuery = strdup(query);
        // An empty body leaves the pointer null and the length 0, like a request that brought no
        // body at all.
        if (!body.empty()) {
            // No room for a terminator: the body is raw bytes that end at mContentLength, and
            // body() below reads it the same way.
            q.mEntityBody = static_cast<char*>(std::malloc(body.size()));
            std::memcpy(q.mEntityBody, body.data(), body.size());
            q.mContentLength = static_cast<int32_t>(body.size());
        }
        if (contentType) q.mContentType = strdup(contentType);
    }
    ~Posted() { releaseRequest(&q); }
    std::string body() const { return q.mEntityBody ? std::string(q.mEntityBody, q.mContentLength) : ""; }
};

// A last pair without "=" gets one before the body is joined, so "a" and "b=1" give "a=&b=1". Just
// the last pair is completed: "x&a" becomes "x&a=". A query that already ends in "&" gets no
// second one, and no query with no body gives an empty string, not null.
TEST(PostedForms, UrlEncodedBodyJoinsTheQuery) {
    struct Case {
        const char* query;
        const char* body;
        const char* result;
    } cases[] = {
        {nullptr, "b=1", "b=1"}, {"a", "b=1", "a=&b=1"}, {"a=1", "b=1", "a=1&b=1"}, {"a=1&", "b=1", "a=1&b=1"},
        {"x&a", "b=1", "x&a=&b=1"}, {nullptr, "", ""},   {"a", "", "a="},         {"a=1", "", "a=1"},
    };
    for (auto& c : cases) {
        Posted p(c.query, c.body);
        EXPECT_EQ(mergeUrlEncodedBody(&p.q), 0);
        EXPECT_EQ(text(p.q.mQuery), c.result) << text(c.query) << " + " << c.body;
        // The body has moved into the query, so the request must not keep it as an entity as well.
        EXPECT_EQ(p.q.mEntityBody, nullptr);
        EXPECT_EQ(p.q.mContentLength, 0);
    }
}

// Writes the delimiter line and the header up to the field name. The closing quote has to come
// with rest, which lets a fault case leave it out.
std::string part(const std::string& disposition, const std::string& rest) {
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + disposition + rest;
}

TEST(PostedForms, MultipartPartsBecomePairsAndTheFileTheBody) {
    // The explicit length 16 is needed because the data contains a NUL. It also contains
    // "\r\n--Xy", the delimiter without its last letter, so a search that stops at a partial match
    // would cut the file short.
    const std::string file("GIF\0\r\n--Xy bytes", 16);
    // Three parts: a plain value, a file and an empty value. The file sits in the middle, so the
    // parser has to find its end and go on with the next part.
    const std::string body = part("x", "\"\r\n\r\nA b.c\r\n") +
                             part("up", "\"; filename=\"my pic.gif\"\r\nContent-Type: image/gif\r\n\r\n") + file +
                             "\r\n" + part("e", "\"\r\n\r\n\r\n") + "--XyZ--\r\n";
    Posted p("k", body, "multipart/form-data; boundary=XyZ");
    FORM_DATA form{};
    ASSERT_EQ(parseMultipartForm(&p.q, &form), 0);
    ASSERT_NE(form.mFirst, nullptr);
    ASSERT_NE(form.mFirst->mNext, nullptr);
    // Fields are linked in the order of the parts, so the second one is the upload.
    FORM_FIELD* up = form.mFirst->mNext;
    EXPECT_STREQ(up->mFileContentType, "image/gif");
    EXPECT_EQ(std::string(up->mFileData, up->mFileDataLength), file);
    EXPECT_EQ(mergeFormIntoQuery(&p.q, &form), 0);
    // The form is released before the body is read below, so after the merge the file bytes must
    // belong to the request and outlive the form.
    releaseForm(&form);
    // The old query "k" is completed to "k=" and the parts follow in order. The file is
    // represented by its file name. A dot in a value is written as %2E, while blanks stay as they
    // are.
    EXPECT_EQ(text(p.q.mQuery), "k=&x=A b%2Ec&up=my pic%2Egif&e=");
    EXPECT_EQ(p.body(), file);
}

// The faults in the form's syntax answer -1 and a second file answers -3. An empty file is valid,
// as the data may have no bytes between the blank line and the delimiter.
TEST(PostedForms, MultipartFaults) {
    const std::string field = part("x", "\"\r\n\r\n1\r\n");
    const std::string file = part("f", "\"; filename=\"a\"\r\n\r\ndata\r\n");
    const std::string emptyFile = part("f", "\"; filename=\"a\"\r\n\r\n\r\n");
    struct Case {
        const char* name;
        std::string body;
        const char* type;
        int result;
    } cases[] = {
        {"valid", field + "--XyZ--", "multipart/form-data; boundary=XyZ", 0},
        {"empty file", emptyFile + "--XyZ--", "multipart/form-data; boundary=XyZ", 0},
        {"no boundary", field + "--XyZ--", "multipart/form-data;", -1},
        {"two files", file + file + "--XyZ--", "multipart/form-data; boundary=XyZ", -3},
        {"no closing delimiter", field, "multipart/form-data; boundary=XyZ", -1},
        {"value without CRLF", part("x", "\"\r\n\r\n1--XyZ--"), "multipart/form-data; boundary=XyZ", -1},
        {"no name quote", part("x", "\r\n\r\n1\r\n--XyZ--"), "multipart/form-data; boundary=XyZ", -1},
        {"not form-data", "--XyZ\r\nContent-Disposition: attachment\r\n--XyZ--", "multipart/form-data; boundary=XyZ",
         -1},
        {"bad file header", part("f", "\"; filename=\"a\"\r\nX: y\r\n\r\nd\r\n--XyZ--"),
         "multipart/form-data; boundary=XyZ", -1},
        {"garbage", "hello", "multipart/form-data; boundary=XyZ", -1},
        {"no body", "", "multipart/form-data; boundary=XyZ", -1},
    };
    for (const Case& c : cases) {
        Posted p(nullptr, c.body, c.type);
        FORM_DATA form{};
        EXPECT_EQ(parseMultipartForm(&p.q, &form), c.result) << c.name;
        // After a fault the form must hold no fields, so a caller finds no half-parsed list.
        // releaseForm below runs on such an empty form too.
        if (c.result != 0) {
            EXPECT_EQ(form.mFirst, nullptr) << c.name;
        }
        releaseForm(&form);
    }
}

TEST(HttpReports, ReflowToEightyColumns) {
    std::string words;
    // The 40 words make 230 characters, and the double blanks add 80. These 310 characters cannot
    // fit in fewer than three lines of 80, which is the bound checked at the end.
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + "  ";
    testsupport::StdoutCapture out;
    // The words go through "%s" so that they are plain data and not a format.
    reportHttpError(false, "%s", words.c_str());
    reportHttpError(true, "short");
    std::string s = out.text();
    std::istringstream lines(s);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Non-fatal HTTP error:");
    int body = 0;
    // Reads the wrapped lines of the first report up to the heading of the second. An empty line
    // would fail the indent check, so the two reports must follow each other directly.
    while (std::getline(lines, line) && line != "Fatal HTTP error:") {
        ++body;
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.compare(0, 3, "   "), 0) << line;
        EXPECT_NE(line[3], ' ') << line;  // blanks before a wrapped word are dropped
    }
    EXPECT_GE(body, 3);
    EXPECT_NE(s.find("Fatal HTTP error:\n   short\n\nERROR:  HTTP server has shut down\n"), std::string::npos) << s;
}

}  // namespace
