// The HTTP server over real sockets on 127.0.0.1, with raw requests and
// with curl.
#include "platform/sockets.h"

#include <dirent.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/HtmlWriter.h"
#include "frame/HttpServer.h"
#include "frame/WebPages.h"
#include "platform/win32.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps this process's server off the ports of other test processes. It goes into the port_offset
// setting and into the port that curl uses.
const int kOffset = testsupport::uniquePortOffset();
// For curl, which opens its own sockets and so must be given the real port. The Client class keeps
// asking for 80.
const int kHostPort = 80 + kOffset;
const time_t kFileTime = 1000000000;  // Sun, 09 Sep 2001 01:46:40 GMT
// The same moment as kFileTime in the header's form. The two have to change together, or the
// If-Modified-Since and Last-Modified checks compare different times.
const char kFileDate[] = "Sun, 09 Sep 2001 01:46:40 GMT";
const char kHello[] = "Hello from drive C\n";

template <typename F>
bool waitFor(F done, int ms = 30000) {
    // A steady clock, so a change of the system time neither shortens nor stretches the wait. The
    // deadline is looked at after done has failed, so done runs at least once even with ms at 0.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A client socket to the server's documented port 80 (the layer adds the
// offset on loopback).
class Client {
public:
    // Connects at once and keeps the outcome in mConnected, because a constructor has no result. A
    // test that is about connecting has to ask connected() itself.
    Client() : mS(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0)) {
        ws::sockaddr_in a{};
        a.sin_family = ws::AF_INET;
        a.sin_port = ws::htons(80);
        a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
        mConnected = ws::connect(mS, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) == 0;
        DWORD ms = 60000;  // the bound of a failing test: the server always closes
        // Bounds readAll: a recv that times out returns an error, which ends the loop there just
        // as the server's close does. The caller then gets what arrived until that moment.
        ws::setsockopt(mS, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    ~Client() { ws::closesocket(mS); }
    bool connected() const { return mConnected; }
    void send(const std::string& s) { ws::send(mS, s.data(), static_cast<int>(s.size()), 0); }
    // Everything until the server closes.
    std::string readAll() {
        std::string out;
        char buf[4096];
        // Zero means the server closed and a negative value means an error or the timeout. Both
        // end the loop.
        int n;
        while ((n = ws::recv(mS, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    ws::SOCKET mS;
    bool mConnected = false;
};

// One connection per request: the server closes after its answer, and that close ends readAll. A
// failed connection is recorded as a test failure, but the function still returns.
std::string exchange(const std::string& request) {
    Client c;
    EXPECT_TRUE(c.connected());
    c.send(request);
    return c.readAll();
}

// The result of parse. For an answer without a status line just body and all are filled, and the
// other members stay empty.
struct Reply {
    std::string statusLine;
    std::vector<std::string> headerNames;
    std::string headers;  // the header block
    std::string body;
    std::string all;
};

Reply parse(const std::string& all) {
    Reply r;
    r.all = all;
    size_t end = all.find("\r\n\r\n");
    // Answers to requests without a version have no header block, so the whole text counts as
    // body. The same happens to a header block that has no blank line at its end.
    if (all.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) {
        r.body = all;
        return r;
    }
    // The 2 keeps the line end of the last header, so that the loop below and header() find a CRLF
    // after each header line. The body starts behind both line ends, at end + 4.
    r.headers = all.substr(0, end + 2);
    r.body = all.substr(end + 4);
    size_t eol = all.find("\r\n");
    r.statusLine = all.substr(0, eol);
    // Starts behind the status line. With "HTTP/1.0 200 OK\r\nA: b\r\n\r\nx", eol is 15 and end is
    // 21: p starts at 17, finds the line end at 21, moves to 23 and stops, since 23 is end + 2.
    for (size_t p = eol + 2; p < end + 2;) {
        size_t e = all.find("\r\n", p);
        std::string line = all.substr(p, e - p);
        // Names are kept in the order received, because the request table compares the order and
        // not just the presence of the headers.
        r.headerNames.push_back(line.substr(0, line.find(':')));
        p = e + 2;
    }
    return r;
}

// Content-Length is taken from the body, so a case built here has a correct length. The cases with
// wrong or missing lengths spell out their request themselves.
std::string post(const std::string& type, const std::string& body) {
    return "POST /x HTTP/1.0\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string header(const Reply& r, const std::string& name) {
    // The line end in front anchors the name at the start of a line, so a longer name that ends in
    // it does not match. It works for the first header too, which follows the status line. Letter
    // case counts here.
    size_t p = r.headers.find("\r\n" + name + ": ");
    if (p == std::string::npos) return "(none)";
    // Skips the CRLF in front and the ": " behind the name, 2 + 2. For "Server" that is 6 + 4 = 10
    // characters.
    p += name.size() + 4;
    return r.headers.substr(p, r.headers.find("\r\n", p) - p);
}

// ---- Pages of the test's URI table ----------------------------------------
std::atomic<int> gInside{0};
// The highest number of slowPage calls seen running together. It keeps growing across calls, so a
// test sets it back to 0 before it measures.
std::atomic<int> gMostInside{0};

// The brackets in the title show whether page text is escaped. The query is printed as the handler
// received it, with a null query shown as empty.
int testPage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlElement("<TITLE>", "Test <page>");
    htmlCloseTag("<HEAD>\n");
    htmlText("query=%s", request->mQuery ? request->mQuery : "");
    return endPage(response);
}

int subPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlPrintf("sub page");
    return endPage(response);
}

// Raises gInside for the length of the sleep and records the peak in gMostInside. If two handlers
// ran at the same time, the second would read 2 and leave that in the peak.
int slowPage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    int now = ++gInside;
    int seen = gMostInside.load();
    // On failure compare_exchange_weak loads the current value into seen, so the loop tries again
    // with fresh data and ends once the stored peak is at least now. The empty body is intended.
    while (now > seen && !gMostInside.compare_exchange_weak(seen, now)) {
    }
    // Holds the handler long enough for the other clients' requests to arrive, so that a missing
    // lock would show as an overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --gInside;
    return testPage(request, response);
}

// The table for names below "sub/". It has no entry for the folder itself, so "/sub/" is answered
// from the file html/sub/index.htm.
const URI_TABLE_ENTRY kSubTable[] = {
    {"page.htm", subPage, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// The entry with the empty name answers "/". The entry "sub/" has no handler and passes the rest
// of the path on to its own table. As in kSubTable, a row of nulls ends the list.
const URI_TABLE_ENTRY kTestTable[] = {
    {"", testPage, nullptr, nullptr},
    {"index.htm", testPage, nullptr, nullptr},
    {"slow.htm", slowPage, "Slow", nullptr},
    {"sub/", nullptr, nullptr, kSubTable},
    {nullptr, nullptr, nullptr, nullptr},
};

// Gives each test a running server on a fresh temporary drive. Settings a test changes later are
// meant for the server that is already running, which picks them up without a restart.
class HttpServer : public ::testing::Test {
protected:
    testsupport::TempDrive drive;
    testsupport::SettingsGuard settings;

    static void SetUpTestSuite() { installWebPages(); }

    void SetUp() override {
        // Set before the first socket is used, as the port offset decides where the server listens
        // and where Client connects.
        settings.set("port_offset", std::to_string(kOffset));
        settings.set("http_timeout", "5");
        ws::WSADATA d;
        ASSERT_EQ(ws::WSAStartup(ws::MAKEWORD(1, 1), &d), 0);
        drive.write("html/hello.txt", kHello);
        drive.write("html/logo.gif", "GIF89a-logo");
        drive.write("html/docs/index.htm", "<HTML>docs</HTML>");
        drive.write("html/plain", "no extension");
        // Lies beside html and not below it. The traversal cases try to reach this file and look
        // for its text in the answers.
        drive.write("logs/secret.txt", "SECRET-LOG");
        drive.write("html/sub/index.htm", "sub index");
        // Two files get a fixed time so that Last-Modified and If-Modified-Since have known
        // values. The other files keep the time at which they were written.
        for (const char* f : {"html/hello.txt", "html/logo.gif"}) {
            utimbuf t{kFileTime, kFileTime};
            ASSERT_EQ(utime(drive.host(f).c_str(), &t), 0);
        }
        // The test's pages replace the table before the server starts, so the first request
        // already sees them.
        gUriTable = kTestTable;
        StopWebServer(1);  // a frame test of this process may have started one
        start();
    }
    void TearDown() override {
        StopWebServer(1);
        // Connections can outlive the stop of the listener. They must be gone before the page
        // table is switched back and the socket layer is shut down, since they may still be using
        // both.
        EXPECT_TRUE(waitFor([] { return activeWebConnections() == 0; }, 30000));
        gUriTable = kFrameUriTable;
        ws::WSACleanup();
    }
    void start() {
        testsupport::StdoutCapture quiet;
        // The result 1 means that the start was accepted, not that the port is open: the bind
        // happens later and can still fail, as the port test below shows. Hence the probe that
        // follows.
        ASSERT_EQ(StartWebServer(0), 1);
        // A probe answered in full has been accepted: no connection of the
        // start is left over to count against a test's cap.
        ASSERT_TRUE(waitFor([] {
            Client c;
            if (!c.connected()) return false;
            c.send("GET / HTTP/1.0\r\n\r\n");
            return !c.readAll().empty();
        }));
        ASSERT_TRUE(waitFor([] { return activeWebConnections() == 0; }));
    }
};

TEST_F(HttpServer, RequestTable) {
    const std::string hello = kHello;
    const std::string helloLength = std::to_string(hello.size());
    const std::string plainPost = post("text/plain", "abc");
    // The exact order in which the headers of a file answer are expected, for GET and HEAD alike.
    const std::vector<std::string> fileHeaders = {"Date",           "MIME-Version",  "Server",
                                                  "Content-Type",   "Content-Length", "Last-Modified"};
    // The request line decides the form of the answer. Without a version, or with HTTP/0.9, even
    // errors come back as a bare body. With HTTP/1.0 there is a status line and a header block.
    // Line ends may be CRLF, a lone LF or a lone CR, and method names are matched with their case.
    struct Case {
        const char* name;
        std::string request;
        const char* status;  // "" for a bare answer
        std::string body;    // expected exactly, or contained when contains is set
        bool contains;
    } cases[] = {
        {"get", "GET /hello.txt HTTP/1.0\r\nUser-Agent: t\r\n\r\n", "HTTP/1.0 200 OK", hello, false},
        {"head", "HEAD /hello.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "", false},
        {"no version", "GET /hello.txt\r\n", "", hello, false},
        {"version 0.9", "GET /hello.txt HTTP/0.9\r\n", "", hello, false},
        {"lf only", "GET /hello.txt HTTP/1.0\n\n", "HTTP/1.0 200 OK", hello, false},
        {"cr only", "GET /hello.txt HTTP/1.0\r\r", "HTTP/1.0 200 OK", hello, false},
        {"folder index", "GET /docs/ HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "<HTML>docs</HTML>", false},
        {"put", "PUT / HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented", "Unrecognized method: PUT / HTTP/1.0",
         true},
        {"lower-case get", "get /hello.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented",
         "Unrecognized method: get /hello.txt HTTP/1.0", true},
        {"method escaped", "PUT /<b>&x HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented",
         "Unrecognized method: PUT /&lt;b&gt;&amp;x HTTP/1.0", true},
        {"missing", "GET /nope.htm HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "Requested URI /nope.htm not found",
         true},
        {"short escape", "GET /a%4 HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "Invalid hex escape sequence in URI",
         true},
        {"bad escape", "GET /%zz HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "Invalid hex escape sequence in URI",
         true},
        {"empty uri", "GET \r\n", "", "<HTML>\n<BODY>\nEmpty URI in HTTP request\n</BODY>\n</HTML>\n", false},
        {"overflow", std::string(1024, 'A'), "",
         "<HTML>\n<BODY>\nHTTP request overflowed server's receive buffer\n</BODY>\n</HTML>\n", false},
        {"header overflow", "GET / HTTP/1.0\r\nX: " + std::string(1100, 'x') + "\r\n\r\n",
         "HTTP/1.0 500 Internal Server Error", "HTTP request overflowed server's receive buffer", true},
        {"post", plainPost, "HTTP/1.0 501 Not Implemented", "Error: Server has not implemented the POST method\n",
         true},
        {"post form", "POST /f?a HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 3\r\n\r\nb=1",
         "HTTP/1.0 501 Not Implemented", "Server has not implemented the POST method", true},
        {"negative length", "POST /x HTTP/1.0\r\nContent-Length: -5\r\n\r\n", "HTTP/1.0 501 Not Implemented",
         "Server has not implemented the POST method", true},
        {"length not a number", "POST /x HTTP/1.0\r\nContent-Length: abc\r\n\r\n", "HTTP/1.0 501 Not Implemented",
         "Server has not implemented the POST method", true},
        {"huge length", "POST /x HTTP/1.0\r\nContent-Length: 99999999999999\r\n\r\nabc",
         "HTTP/1.0 500 Internal Server Error", "Server error, unable to allocate memory", true},
        {"length above the limit", "POST /x HTTP/1.0\r\nContent-Length: 2000000\r\n\r\nabc",
         "HTTP/1.0 500 Internal Server Error", "Server error, unable to allocate memory", true},
        {"multipart without boundary",
         "POST /x HTTP/1.0\r\nContent-Type: multipart/form-data; x=1\r\nContent-Length: 4\r\n\r\n--a\r",
         "HTTP/1.0 500 Internal Server Error", "Server error, could not interpret the form", true},
        {"multipart two files",
         post("multipart/form-data; boundary=B",
              "--B\r\nContent-Disposition: form-data; name=\"a\"; filename=\"x\"\r\n\r\n1\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"b\"; filename=\"y\"\r\n\r\n2\r\n--B--\r\n"),
         "HTTP/1.0 500 Internal Server Error", "Server error, cannot process forms containing more than one file",
         true},
        {"multipart reaches the handler",
         post("multipart/form-data; boundary=B",
              "--B\r\nContent-Disposition: form-data; name=\"a\"; filename=\"x\"\r\n\r\n1\r\n--B--\r\n"),
         "HTTP/1.0 501 Not Implemented", "Server has not implemented the POST method", true},
        {"too many headers", "GET / HTTP/1.0\r\n" + [] {
             // Each line is 10 + 90 + 2 = 102 bytes, so 330 of them make 33660 bytes. No single
             // line is too long, so it is the total that gets refused, with 400. The one long line
             // in "header overflow" gives 500 instead.
             std::string h;
             for (int i = 0; i < 330; ++i) h += "X-Filler: " + std::string(90, 'f') + "\r\n";
             return h;
         }() + "\r\n",
         "HTTP/1.0 400 Bad Request", "HTTP request headers too large", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = parse(exchange(c.request));
        EXPECT_EQ(r.statusLine, c.status) << r.all;
        if (c.contains)
            EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body;
        else
            EXPECT_EQ(r.body, c.body);
        // A bare answer has no headers that the checks below could look at.
        if (!*c.status) continue;
        EXPECT_EQ(header(r, "Server"), "Quenlark/1.0");
        EXPECT_EQ(header(r, "MIME-Version"), "1.0");
        // A HEAD answer carries the length the file would have, 19 bytes for kHello, although its
        // body is empty. For the other methods the header must equal the bytes received.
        EXPECT_EQ(header(r, "Content-Length"), c.request.compare(0, 4, "HEAD") == 0 ? helloLength
                                                                                    : std::to_string(r.body.size()));
    }
    // Asks for the same file both ways: the two answers may differ in the body but not in the list
    // of headers.
    Reply head = parse(exchange("HEAD /hello.txt HTTP/1.0\r\n\r\n"));
    Reply get = parse(exchange("GET /hello.txt HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(get.headerNames, fileHeaders);
    EXPECT_EQ(head.headerNames, fileHeaders);
    EXPECT_EQ(header(get, "Content-Type"), "text/plain");
    EXPECT_EQ(header(get, "Last-Modified"), kFileDate);
    // The POST handler answers on the response as the server cleared it.
    EXPECT_EQ(header(parse(exchange(plainPost)), "Content-Type"), "(none)");
}

// File names are found without regard to case, but content types are not: "/LOGO.GIF" is served
// without a type. "/docs" without its final slash is not found, while the request table gets the
// folder's index for "/docs/". A null body marks the paths that must be refused.
TEST_F(HttpServer, FilesAndTraversal) {
    struct Case {
        const char* uri;
        const char* status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/logo.gif", "HTTP/1.0 200 OK", "image/gif", "GIF89a-logo"},
        {"/LOGO.GIF", "HTTP/1.0 200 OK", "(none)", "GIF89a-logo"},
        {"/plain", "HTTP/1.0 200 OK", "(none)", "no extension"},
        {"/docs", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/../logs/secret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/%2e%2e/logs/secret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/%2E%2E%5clogs%5csecret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/docs/..%5c..%5clogs/secret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/docs/.../logs/secret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/c:%5clogs%5csecret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"//server/share/secret.txt", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/%5c%5cserver%5cshare", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/hello.txt%00.gif", "HTTP/1.0 404 Not Found", "text/html", nullptr},
        {"/hello.txt::$DATA", "HTTP/1.0 404 Not Found", "text/html", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        Reply r = parse(exchange(std::string("GET ") + c.uri + " HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(r.statusLine, c.status);
        EXPECT_EQ(header(r, "Content-Type"), c.type);
        if (c.body) {
            EXPECT_EQ(r.body, c.body);
        } else {
            // The status alone would not show a leak, so the error page is also searched for the
            // text of the log file.
            EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
            EXPECT_NE(r.body.find("Requested URI "), std::string::npos) << r.body;
        }
    }
    // The request is longer than usual but stays below the 1024 bytes that overflow the buffer in
    // the request table. It has to fail as a missing file, not as an overflow.
    std::string longPath = "/" + std::string(600, 'a');
    EXPECT_EQ(parse(exchange("GET " + longPath + " HTTP/1.0\r\n\r\n")).statusLine, "HTTP/1.0 404 Not Found");
}

// A date equal to or later than the file's gives 304, and one second earlier gives the file. A
// length that differs from the file's 19 bytes overrides a matching date. Dates that cannot be
// read, or that lie in the future, are ignored, so the year 2100 gives 200 while 2005 gives 304.
TEST_F(HttpServer, IfModifiedSince) {
    const std::string size = std::to_string(std::strlen(kHello));
    struct Case {
        std::string value;
        const char* status;
    } cases[] = {
        {kFileDate, "HTTP/1.0 304 Not Modified"},
        {"Sunday, 09-Sep-01 01:46:40 GMT", "HTTP/1.0 304 Not Modified"},
        {"Sun Sep  9 01:46:40 2001", "HTTP/1.0 304 Not Modified"},
        {"Sat, 01 Jan 2005 00:00:00 GMT", "HTTP/1.0 304 Not Modified"},
        {std::string(kFileDate) + "; length=" + size, "HTTP/1.0 304 Not Modified"},
        {std::string(kFileDate) + "; length=999", "HTTP/1.0 200 OK"},
        {"Sun, 09 Sep 2001 01:46:39 GMT", "HTTP/1.0 200 OK"},
        {"Fri, 01 Jan 2100 00:00:00 GMT", "HTTP/1.0 200 OK"},
        {"yesterday", "HTTP/1.0 200 OK"},
        {"", "HTTP/1.0 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The header name is in lower case with a blank before the colon and a tab behind it, so
        // each case also checks that such spelling is accepted.
        Reply r = parse(exchange("GET /hello.txt HTTP/1.0\r\nif-modified-since :\t" + c.value + "\r\n\r\n"));
        EXPECT_EQ(r.statusLine, c.status);
        bool notModified = std::strstr(c.status, "304") != nullptr;
        // A 304 says length 0 and leaves out Last-Modified. A client has to keep the date it
        // already holds.
        EXPECT_EQ(header(r, "Content-Length"), notModified ? "0" : size);
        EXPECT_EQ(header(r, "Last-Modified"), notModified ? "(none)" : kFileDate);
        EXPECT_EQ(r.body, notModified ? "" : kHello);
    }
}

// Page names are matched without regard to case, and the query reaches the handler undecoded, as
// "a=%41". A name that no table holds falls through to the files, which serves "/sub/". A page
// takes no further path behind its name, so "/index.htm/x" is not found.
TEST_F(HttpServer, PageTableDispatchUnderThePageLock) {
    struct Case {
        const char* uri;
        const char* status;
        const char* body;
    } cases[] = {
        {"/", "HTTP/1.0 200 OK", "<TITLE>Test &lt;page&gt;</TITLE>"},
        {"/INDEX.HTM?a=%41", "HTTP/1.0 200 OK", "query=a=%41"},
        {"/sub/page.htm", "HTTP/1.0 200 OK", "sub page"},
        {"/sub/", "HTTP/1.0 200 OK", "sub index"},
        {"/index.htm/x", "HTTP/1.0 404 Not Found", "Error: Requested URI /index.htm/x not found\n"},
        {"/sub/other.htm", "HTTP/1.0 404 Not Found", "Requested URI /sub/other.htm not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        Reply r = parse(exchange(std::string("GET ") + c.uri + " HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(r.statusLine, c.status);
        EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body;
    }
    // Back to 0 so that the peak covers the four clients below and nothing that ran earlier.
    gMostInside = 0;
    std::vector<std::thread> clients;
    // The client threads count into this together, so it has to be atomic.
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            if (parse(exchange("GET /slow.htm HTTP/1.0\r\n\r\n")).statusLine == "HTTP/1.0 200 OK") ++ok;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(ok.load(), 4);
    // Four requests overlap in time and each handler sleeps 50 ms, yet the peak must be 1: page
    // handlers run one after the other. The HTML writer, with its one current document, is used
    // from these handlers.
    EXPECT_EQ(gMostInside.load(), 1);
}

TEST_F(HttpServer, SlowAndSilentClientsTimeOut) {
    // Shortens the limit on the running server, so the cases below take about a second and not the
    // fixture's 5.
    settings.set("http_timeout", "1");
    // The answer depends on how far the request got. With nothing received there is no version, so
    // the message comes bare. Once the request line with HTTP/1.0 is in, the answer has a status
    // line.
    struct Case {
        const char* name;
        std::string sent;
        const char* expected;
    } cases[] = {
        {"silent", "", "<HTML>\n<BODY>\nServer timed out waiting for complete request\n</BODY>\n</HTML>\n"},
        {"headers unfinished", "GET / HTTP/1.0\r\nX: y\r\n", "HTTP/1.0 400 Bad Request\r\n"},
        {"body unfinished", "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc",
         "Server timed out waiting for POSTed entity-body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        client.send(c.sent);
        // Taken after the request is sent, so the measure covers the server's waiting and not the
        // connecting.
        auto t0 = Clock::now();
        std::string reply = client.readAll();
        EXPECT_NE(reply.find(c.expected), std::string::npos) << reply;
        // The set second, not the default minute (a loaded machine may add
        // seconds to it).
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
    }
    // A CR that ends the data received so far and a LF sent later are one line end.
    Client split;
    split.send("GET /hello.txt HTTP/1.0\r");
    // Gives the CR time to be received on its own, but stays well below the timeout of 1 second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    split.send("\nIf-Modified-Since: " + std::string(kFileDate) + "\r\n\r\n");
    // If the LF counted as a second line end, it would be the blank line that closes the headers.
    // The date would be lost and the answer would be 200, so 304 proves the two were joined.
    EXPECT_EQ(parse(split.readAll()).statusLine, "HTTP/1.0 304 Not Modified");
}

TEST_F(HttpServer, ClientsThatNeverReadDoNotHoldTheServer) {
    settings.set("http_timeout", "1");
    // 32 << 20 is 33554432 bytes, meant to be more than the socket buffers take in, so that the
    // server's send stalls on a client that does not read.
    drive.write("html/big.zip", std::string(32 << 20, 'z'));
    {
        Client stuck;
        stuck.send("GET /big.zip HTTP/1.0\r\n\r\n");
        // Waits until the stalled connection is counted. Without this the next request could be
        // served before the big one has begun.
        ASSERT_TRUE(waitFor([] { return activeWebConnections() == 1; }));
        // A second client gets its file while the first one still blocks its own connection.
        EXPECT_EQ(parse(exchange("GET /hello.txt HTTP/1.0\r\n\r\n")).body, kHello);
        testsupport::StdoutCapture out;
        // The stuck client stays open until the end of this block, so the count can fall to 0 only
        // if the server gives up by itself.
        EXPECT_TRUE(waitFor([] { return activeWebConnections() == 0; }));
        EXPECT_NE(out.text().find("Timeout before complete HTTP response sent"), std::string::npos);
    }
}

TEST_F(HttpServer, ConnectionCapAndFlood) {
    settings.set("http_max_connections", "2");
    {
        // Two silent connections fill the cap of 2. They must be counted before the third
        // connects, or that one could take a free place.
        Client a, b;
        ASSERT_TRUE(waitFor([] { return activeWebConnections() == 2; }));
        Client refused;
        // A connection above the cap still succeeds as a connect and is then closed without a
        // single byte, so the refusal shows in the empty answer and not here.
        EXPECT_TRUE(refused.connected());
        auto t0 = Clock::now();
        EXPECT_EQ(refused.readAll(), "");
        // Three seconds lie below the fixture's timeout of 5, so the close must come from the cap
        // and not from waiting for a request.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
    }
    // a and b are closed by now, but the server notices that a little later. Their places must be
    // free before the flood starts.
    ASSERT_TRUE(waitFor([] { return activeWebConnections() == 0; }));
    settings.set("http_max_connections", "8");
    std::vector<std::thread> flood;
    std::atomic<int> answered{0}, closed{0};
    for (int i = 0; i < 40; ++i)
        flood.emplace_back([&] {
            std::string r = exchange("GET /hello.txt HTTP/1.0\r\n\r\n");
            // A client gets either the complete file or nothing. A partial or different answer
            // raises neither counter, and the sum below then misses 40.
            if (r.empty())
                ++closed;
            else if (parse(r).body == kHello)
                ++answered;
        });
    for (auto& t : flood) t.join();
    EXPECT_EQ(answered + closed, 40);
    EXPECT_GT(answered.load(), 0);
    // No connection of the flood may stay counted, since a leaked one would use up a place under
    // the cap for good.
    ASSERT_TRUE(waitFor([] { return activeWebConnections() == 0; }));
    EXPECT_EQ(parse(exchange("GET /hello.txt HTTP/1.0\r\n\r\n")).body, kHello);
}

TEST_F(HttpServer, PortInUseShutsDownAndALaterStartSucceeds) {
    {
        testsupport::StdoutCapture out;
        // A second start answers 0 with a non-fatal report, so the running server is not shut down
        // by it.
        EXPECT_EQ(StartWebServer(0), 0);
        EXPECT_NE(out.text().find("Non-fatal HTTP error:\n   StartWebServer called when HTTP server is already "
                                  "running\n"),
                  std::string::npos);
    }
    StopWebServer(1);
    // Takes the server's port through the same socket layer, so the 80 is mapped in the same way
    // for both.
    ws::SOCKET blocker = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_port = ws::htons(80);
    ASSERT_EQ(ws::bind(blocker, reinterpret_cast<ws::sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(ws::listen(blocker, 1), 0);
    {
        testsupport::StdoutCapture out;
        // The answer is 1 although the port is taken, because the bind fails only afterwards. A
        // caller learns of it through isWebServerRunning, so the test waits for that to turn false
        // before it reads the report.
        EXPECT_EQ(StartWebServer(0), 1);
        EXPECT_TRUE(waitFor([] { return !isWebServerRunning(); }));
        std::string text = out.text();
        EXPECT_NE(text.find("Fatal HTTP error:\n   Error 10048 bind()ing to HTTP port 80\n\nERROR:  HTTP server has "
                            "shut down\n"),
                  std::string::npos)
            << text;
        // The report also carries the time, once in GMT and once as local time. The values vary,
        // so just the line ends are looked for.
        EXPECT_NE(text.find(" GMT\n"), std::string::npos);
        EXPECT_NE(text.find(" Local Time\n"), std::string::npos);
    }
    // Frees the port first. The start that follows shows that a fatal bind error leaves nothing
    // behind that prevents a new start.
    ws::closesocket(blocker);
    start();
    EXPECT_EQ(parse(exchange("GET /hello.txt HTTP/1.0\r\n\r\n")).body, kHello);
}

// curl as the real client.
std::string curl(const std::string& args) {
    // -s hides the progress meter, and 2>&1 puts other messages of curl into the text, where a
    // failing case shows them. --max-time bounds a server that does not answer.
    std::string cmd = "curl -s --max-time 60 " + args + " 2>&1";
    return testsupport::commandOutput(cmd);
}

TEST_F(HttpServer, Curl) {
    const std::string url = "http://127.0.0.1:" + std::to_string(kHostPort);
    // Makes curl print the status, the content type and the number of body bytes after the body,
    // with bars between them. An answer without a type shows as two bars in a row, as in "|501||".
    const std::string w = " -w '|%{http_code}|%{content_type}|%{size_download}'";
    struct Case {
        std::string args;
        const char* expected;
    } cases[] = {
        {"-o - " + url + "/logo.gif" + w, "GIF89a-logo|200|image/gif|11"},
        {"-o - " + url + "/docs/" + w, "<HTML>docs</HTML>|200|text/html|17"},
        {"-I " + url + "/hello.txt", "HTTP/1.0 200 OK\r\n"},
        {"-o /dev/null -d a=1 " + url + "/form" + w, "|501||"},
        {"-o /dev/null " + url + "/missing.gif" + w, "|404|text/html|"},
        {"-o /dev/null -H 'If-Modified-Since: " + std::string(kFileDate) + "' " + url + "/hello.txt" + w, "|304||0"},
    };
    for (const Case& c : cases) {
        std::string out = curl(c.args);
        // The expected text is searched for and not compared whole, so cases can leave out parts
        // such as the size of an error page.
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << "\n" << out;
    }
    std::string head = curl("-I " + url + "/hello.txt");
    EXPECT_NE(head.find("Content-Length: " + std::to_string(std::strlen(kHello)) + "\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Server: Quenlark/1.0\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Last-Modified: " + std::string(kFileDate) + "\r\n"), std::string::npos) << head;
}

// The listener's kernel thread id in this process, or 0.
int listenerThreadId() {
    // On Linux each thread of the process has a directory here, named after its id, whose comm
    // file holds the thread's name.
    DIR* tasks = opendir("/proc/self/task");
    int found = 0;
    // A failed opendir gives null, which ends the loop before its first pass and leaves the result
    // at 0.
    while (dirent* d = tasks ? readdir(tasks) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + d->d_name + "/comm");
        std::string name;
        // Linux keeps 15 characters of a thread name, so the name is compared in its cut form. A
        // longer string here would not match.
        if (std::getline(comm, name) && name == "HTTP Server Thr") found = std::atoi(d->d_name);
    }
    if (tasks) closedir(tasks);
    return found;
}

long voluntarySwitches(int threadId) {
    std::ifstream status("/proc/self/task/" + std::to_string(threadId) + "/status");
    // The name must stand at the start of the line, as "nonvoluntary_ctxt_switches:" contains the
    // same text further on. The prefix has 24 characters, and atol skips the white space before
    // the number.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    // Reached when the file cannot be opened, as for a thread that has ended, or when it has no
    // such line.
    return -1;
}

// At rest the listener sleeps until a connection comes or the stop: in
// half a second it wakes not once (a 10 ms poll would wake it 50 times),
// it still serves the next client, and the stop ends it.
TEST_F(HttpServer, ListenerSleepsUntilAConnectionOrTheStop) {
    const int listener = listenerThreadId();
    ASSERT_NE(listener, 0);
    // The listener may still be settling after the probe of the fixture. Counting begins once it
    // is blocked, so those switches stay out of the measure.
    ASSERT_TRUE(testsupport::waitUntilBlocked(listener));
    const long before = voluntarySwitches(listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the measure's interval, not a wait
    // One switch is tolerated. Polling at intervals, even at a slow 100 ms, would give about five
    // in this time and fail.
    EXPECT_LE(voluntarySwitches(listener) - before, 1) << before;
    EXPECT_EQ(parse(exchange("GET /hello.txt HTTP/1.0\r\n\r\n")).body, kHello);
    StopWebServer(1);
    // Checked without waiting, so the stop with argument 1 must have taken effect when it returns.
    // The thread itself may take a moment longer to vanish from the system, hence the wait below.
    EXPECT_FALSE(isWebServerRunning());
    EXPECT_TRUE(waitFor([] { return listenerThreadId() == 0; }));
}

}  // namespace
