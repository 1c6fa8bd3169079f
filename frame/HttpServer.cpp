#include "platform/sockets.h"

#include "frame/HttpServer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/HtmlWriter.h"
#include "platform/rtos.h"
#include "platform/settings.h"
#include "platform/win32.h"

const char kHttpStatusOk[] = "200 OK";
const char kHttpStatusNotModified[] = "304 Not Modified";
const char kHttpStatusBadRequest[] = "400 Bad Request";
const char kHttpStatusNotFound[] = "404 Not Found";
const char kHttpStatusServerError[] = "500 Internal Server Error";
const char kHttpStatusNotImplemented[] = "501 Not Implemented";

namespace {

constexpr unsigned kThreadStack = 16384;
constexpr int kListenerPriority = -13;
constexpr DWORD kStopWaitMs = 120000;
constexpr size_t kHeaderBufferSize = 512;
constexpr size_t kErrorTextSize = 1024;
constexpr int kDrainLimit = 5000;
constexpr int kReportWidth = 80;
// Header lines of one request, in bytes; keeps a client from growing the
// line list without end.
constexpr size_t kMaxRequestBytes = 32768;

const char kOutOfMemory[] = "Server error, unable to allocate memory";

struct HTTP_CONNECTION {
    ws::sockaddr_in mClientAddress;
    ws::SOCKET mSocket;
    time_t mAcceptTime;
    time_t mResponseTime;
    char mReceiveBuffer[kHttpReceiveBufferSize];
    char* mReceiveEnd;
    // The last line ended with a CR that was the last byte received: a LF
    // arriving next belongs to that line end.
    bool mSkipLf;
    REQUEST_LINE* mFirstLine;
    REQUEST_LINE* mLastLine;
    size_t mLineBytes;
};

struct ServerLocks {
    CRITICAL_SECTION stop;
    CRITICAL_SECTION accessLog;
    ServerLocks() {
        InitializeCriticalSection(&stop);
        InitializeCriticalSection(&accessLog);
    }
};

ServerLocks& locks() {
    static ServerLocks l;
    return l;
}

std::atomic<bool> gRunning{false};
HANDLE gTerminateEvent = nullptr;
HANDLE gTerminatedEvent = nullptr;
std::atomic<int> gConnections{0};

thread_local const HTTP_CONNECTION* tConnection = nullptr;

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

time_t now() { return std::time(nullptr); }

long setting(const char* key, long minimum) {
    long v = platform::settings::getInt(key);
    return v < minimum ? minimum : v;
}

// ---- Calendar (proleptic Gregorian, UTC) ------------------------------------
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Broken {
    int64_t year;  // full year
    int month;     // 0..11
    int day;       // 1..31
    int weekday;   // 0 = Sunday
    int hour, minute, second;
};

Broken breakDown(int64_t t) {
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t rest = t - days * 86400;
    Broken b;
    b.hour = static_cast<int>(rest / 3600);
    b.minute = static_cast<int>(rest / 60 % 60);
    b.second = static_cast<int>(rest % 60);
    b.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    b.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    b.month = static_cast<int>(m) - 1;
    b.year = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    return b;
}

// Local time minus UTC, in seconds, as the frame's clock shows it.
int64_t localOffset() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        time_t before = now();
        SYSTEMTIME st;
        GetLocalTime(&st);
        if (now() != before) continue;
        int64_t local = daysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 +
                        st.wSecond;
        return local - static_cast<int64_t>(before);
    }
    return 0;
}

// ---- Texts ------------------------------------------------------------------
char* dupText(const char* text, size_t n) {
    char* d = static_cast<char*>(std::malloc(n + 1));
    if (!d) return nullptr;
    std::memcpy(d, text, n);
    d[n] = '\0';
    return d;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(const char* text, size_t n, const char* prefix) {
    size_t k = std::strlen(prefix);
    if (n < k) return false;
    for (size_t i = 0; i < k; ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
    return true;
}

bool startsWith(const char* text, size_t n, const char* prefix, size_t k) {
    return n >= k && std::memcmp(text, prefix, k) == 0;
}

// The first place of needle in [text, text + n), or null; NUL bytes count.
const char* findBytes(const char* text, size_t n, const char* needle, size_t k) {
    if (k == 0 || n < k) return nullptr;
    for (size_t i = 0; i + k <= n; ++i)
        if (text[i] == needle[0] && std::memcmp(text + i, needle, k) == 0) return text + i;
    return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes before the first NUL, at most n.
size_t textLength(const char* text, size_t n) {
    const void* nul = std::memchr(text, '\0', n);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : n;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A signed decimal number at the start of the text, held within int32.
int32_t parseDecimal(const char* text) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) {
            v = INT32_MAX;
            break;
        }
        ++p;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

const char* clientText(const HTTP_CONNECTION* c) {
    if (!c) return nullptr;
    return ws::inet_ntoa(c->mClientAddress.sin_addr);
}

// ---- Error reports ----------------------------------------------------------
void printHttpError(bool fatal, const char* message) {
    std::string out = fatal ? "Fatal HTTP error" : "Non-fatal HTTP error";
    const char* client = clientText(tConnection);
    if (client) {
        out += " while servicing request from ";
        out += client;
        out += ":\n";
    } else {
        out += ":\n";
    }
    std::string line = "   ";
    bool hasWord = false;
    size_t blanks = 0;
    for (const char* p = message;;) {
        if (*p == '\0' || *p == '\n') {
            out += line + "\n";
            if (*p == '\0') break;
            ++p;
            line = "   ";
            hasWord = false;
            blanks = 0;
            if (*p == '\0') break;
            continue;
        }
        if (*p == ' ') {
            ++blanks;
            ++p;
            continue;
        }
        const char* w = p;
        while (*p && *p != ' ' && *p != '\n') ++p;
        size_t wordLen = static_cast<size_t>(p - w);
        if (hasWord && line.size() + blanks + wordLen > static_cast<size_t>(kReportWidth)) {
            out += line + "\n";
            line = "   ";
        } else {
            line.append(blanks, ' ');
        }
        blanks = 0;
        line.append(w, wordLen);
        hasWord = true;
    }
    if (fatal) out += "\nERROR:  HTTP server has shut down\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// ---- Response helpers -------------------------------------------------------
void setStatus(HTTP_RESPONSE* response, const char* status) { setResponseText(response->mStatus, status); }

std::atomic<HTTP_REQUEST_HANDLER> gGetHandler{nullptr};
std::atomic<HTTP_REQUEST_HANDLER> gPostHandler{nullptr};

void runHandler(HTTP_REQUEST_HANDLER handler, HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (handler) handler(request, response);
    else setStatus(response, kHttpStatusNotFound);
}

void failRequest(HTTP_RESPONSE* response, const char* status, const char* entity) {
    setStatus(response, status);
    setErrorEntity(response, "%s", entity);
}

// ---- Sockets ----------------------------------------------------------------
long timeoutSeconds() { return setting("http_timeout", 1); }

// Waits until the socket is readable (or writable) or the deadline passes;
// answers select's result.
int waitSocket(ws::SOCKET s, bool forWrite, long milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    ws::fd_set set;
    ws::FD_ZERO(&set);
    ws::FD_SET(s, &set);
    ws::timeval tv{static_cast<int32_t>(milliseconds / 1000), static_cast<int32_t>(milliseconds % 1000 * 1000)};
    return ws::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
}

// Short waits for a would-block receive; the caller's time limit bounds the
// total.
void waitReadable(const HTTP_CONNECTION* c) { waitSocket(c->mSocket, false, 200); }

bool sendBytes(HTTP_CONNECTION* c, const char* data, size_t n) {
    const long limitMs = timeoutSeconds() * 1000;
    while (n > 0) {
        int ready = waitSocket(c->mSocket, true, limitMs);
        if (ready == 0) {
            reportHttpError(false, "Timeout before complete HTTP response sent");
            return false;
        }
        if (ready < 0) {
            reportHttpError(false, "Error %d from select() waiting to send response", ws::WSAGetLastError());
            return false;
        }
        int chunk = n > 65536 ? 65536 : static_cast<int>(n);
        int sent = ws::send(c->mSocket, data, chunk, 0);
        if (sent < 0) {
            int err = ws::WSAGetLastError();
            if (err == ws::WSAEWOULDBLOCK) continue;
            reportHttpError(false, "Error %d send()ing HTTP response", err);
            return false;
        }
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

void drainConnection(HTTP_CONNECTION* c) {
    char discard[1024];
    int total = 0;
    while (total < kDrainLimit) {
        int n = ws::recv(c->mSocket, discard, sizeof discard, 0);
        if (n <= 0) break;
        total += n;
    }
}

// ---- Reading ----------------------------------------------------------------
enum class Read { kDone, kRespond, kSilent };

Read readRequestLine(HTTP_CONNECTION* c, HTTP_RESPONSE* response, REQUEST_LINE** lineOut) {
    *lineOut = nullptr;
    const time_t limit = timeoutSeconds();
    for (;;) {
        size_t have = static_cast<size_t>(c->mReceiveEnd - c->mReceiveBuffer);
        if (c->mSkipLf && have > 0) {
            c->mSkipLf = false;
            if (c->mReceiveBuffer[0] == '\n') {
                std::memmove(c->mReceiveBuffer, c->mReceiveBuffer + 1, have - 1);
                --c->mReceiveEnd;
                continue;
            }
        }
        size_t i = 0;
        while (i < have && c->mReceiveBuffer[i] != '\r' && c->mReceiveBuffer[i] != '\n') ++i;
        if (i < have) {
            if (c->mLineBytes + i > kMaxRequestBytes) {
                reportHttpError(false, "HTTP request headers exceed %u bytes", static_cast<unsigned>(kMaxRequestBytes));
                failRequest(response, kHttpStatusBadRequest, "HTTP request headers too large");
                return Read::kRespond;
            }
            REQUEST_LINE* line = static_cast<REQUEST_LINE*>(std::malloc(sizeof(REQUEST_LINE) + i + 1));
            if (!line) {
                reportHttpError(false, "Can't malloc() memory for REQUEST_LINE struct");
                failRequest(response, kHttpStatusServerError, kOutOfMemory);
                return Read::kRespond;
            }
            line->mNext = nullptr;
            line->mText = reinterpret_cast<char*>(line + 1);
            std::memcpy(line->mText, c->mReceiveBuffer, i);
            line->mText[i] = '\0';
            if (c->mLastLine)
                c->mLastLine->mNext = line;
            else
                c->mFirstLine = line;
            c->mLastLine = line;
            c->mLineBytes += i + 1;

            size_t used = i + 1;
            if (c->mReceiveBuffer[i] == '\r') {
                if (used < have) {
                    if (c->mReceiveBuffer[used] == '\n') ++used;
                } else {
                    c->mSkipLf = true;
                }
            }
            std::memmove(c->mReceiveBuffer, c->mReceiveBuffer + used, have - used);
            c->mReceiveEnd -= used;
            *lineOut = line;
            return Read::kDone;
        }
        if (have >= kHttpReceiveBufferSize) {
            reportHttpError(false, "HTTP request overflowed receive buffer");
            failRequest(response, kHttpStatusServerError, "HTTP request overflowed server's receive buffer");
            return Read::kRespond;
        }
        if (now() - c->mAcceptTime > limit) {
            reportHttpError(false, "Timed out before complete HTTP request received");
            failRequest(response, kHttpStatusBadRequest, "Server timed out waiting for complete request");
            return Read::kRespond;
        }
        int n = ws::recv(c->mSocket, c->mReceiveEnd, static_cast<int>(kHttpReceiveBufferSize - have), 0);
        if (n > 0) {
            c->mReceiveEnd += n;
            continue;
        }
        if (n == 0) {
            reportHttpError(false, "HTTP client closed connection before sending complete request");
            return Read::kSilent;
        }
        int err = ws::WSAGetLastError();
        if (err != ws::WSAEWOULDBLOCK) {
            reportHttpError(false, "Error %d recv()ing HTTP request", err);
            return Read::kSilent;
        }
        waitReadable(c);
    }
}

Read readEntityBody(HTTP_CONNECTION* c, HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    const size_t want = static_cast<size_t>(request->mContentLength);
    size_t have = static_cast<size_t>(c->mReceiveEnd - c->mReceiveBuffer);
    if (c->mSkipLf && have > 0) {
        // The header block ended with a CR alone: a LF next is its end.
        c->mSkipLf = false;
        if (c->mReceiveBuffer[0] == '\n') {
            std::memmove(c->mReceiveBuffer, c->mReceiveBuffer + 1, have - 1);
            --c->mReceiveEnd;
            --have;
        }
    }
    size_t got = have < want ? have : want;
    std::memcpy(request->mEntityBody, c->mReceiveBuffer, got);
    std::memmove(c->mReceiveBuffer, c->mReceiveBuffer + got, have - got);
    c->mReceiveEnd -= got;
    const time_t limit = timeoutSeconds();
    while (got < want) {
        if (now() - c->mAcceptTime > limit) {
            reportHttpError(false, "Timed out before complete POSTed entity-body received");
            failRequest(response, kHttpStatusBadRequest, "Server timed out waiting for POSTed entity-body");
            return Read::kRespond;
        }
        size_t room = want - got;
        int n = ws::recv(c->mSocket, request->mEntityBody + got, room > 65536 ? 65536 : static_cast<int>(room), 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            reportHttpError(false, "HTTP client closed connection before sending complete POSTed entity-body");
            return Read::kSilent;
        }
        int err = ws::WSAGetLastError();
        if (err != ws::WSAEWOULDBLOCK) {
            reportHttpError(false, "Error %d recv()ing POSTed entity-body", err);
            return Read::kSilent;
        }
        waitReadable(c);
    }
    return Read::kDone;
}

// ---- Headers ----------------------------------------------------------------
// The value of a header line named name (any case, blanks around the
// colon), or null.
const char* headerValue(const char* line, const char* name) {
    size_t n = std::strlen(name);
    if (!startsWithNoCase(line, std::strlen(line), name)) return nullptr;
    const char* p = line + n;
    while (isBlank(*p)) ++p;
    if (*p != ':') return nullptr;
    ++p;
    while (isBlank(*p)) ++p;
    return p;
}

bool storeText(char** field, const char* value, HTTP_RESPONSE* response) {
    std::free(*field);
    *field = dupText(value, std::strlen(value));
    if (*field) return true;
    reportHttpError(false, "Can't malloc() memory for HTTP header");
    failRequest(response, kHttpStatusServerError, kOutOfMemory);
    return false;
}

bool takeHeader(const char* line, HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (const char* v = headerValue(line, "If-Modified-Since")) {
        request->mIfModifiedSince = parseHttpDate(v);
        request->mIfModifiedLength = 0;
        if (const char* semi = std::strchr(v, ';')) {
            const char* p = semi + 1;
            while (isBlank(*p)) ++p;
            if (startsWithNoCase(p, std::strlen(p), "length=")) request->mIfModifiedLength = parseDecimal(p + 7);
        }
        return true;
    }
    if (const char* v = headerValue(line, "Content-Encoding"))
        return storeText(&request->mContentEncoding, v, response);
    if (const char* v = headerValue(line, "Content-Type")) return storeText(&request->mContentType, v, response);
    if (const char* v = headerValue(line, "Content-Length")) {
        request->mContentLength = parseDecimal(v);
        return true;
    }
    if (const char* v = headerValue(line, "From")) return storeText(&request->mFrom, v, response);
    return true;
}

// ---- Request ----------------------------------------------------------------
enum class Method { kGet, kHead, kPost };

struct MethodName {
    const char* text;
    Method method;
};
const MethodName kMethods[] = {{"GET ", Method::kGet}, {"HEAD ", Method::kHead}, {"POST ", Method::kPost}};

void reportPostError(int result, HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    struct PostError {
        int result;
        const char* report;
        const char* entity;
    };
    static const PostError kErrors[] = {
        {-3, "The form sent contains more than one file",
         "Server error, cannot process forms containing more than one file"},
        {-2, "Could not malloc memory while processing POST", "Server error, unable to allocate memory"},
        {-1, "Syntax error, unable to parse the form", "Server error, could not interpret the form"},
        {0, "Undexpected error while processing the POST", "Server error, unexpected error occurred"},
    };
    const PostError* e = &kErrors[3];
    for (const PostError& k : kErrors)
        if (k.result == result) e = &k;
    reportHttpError(false, "%s", e->report);
    failRequest(response, kHttpStatusServerError, e->entity);
    releaseRequestTexts(request);
}

bool startsWithText(const char* text, const char* prefix) {
    return text && startsWithNoCase(text, std::strlen(text), prefix);
}

// Steps up to the finished response; false: close without answering.
bool processRequest(HTTP_CONNECTION* c, HTTP_REQUEST* request, HTTP_RESPONSE* response, bool* full) {
    REQUEST_LINE* line;
    Read r = readRequestLine(c, response, &line);
    if (r != Read::kDone) return r == Read::kRespond;
    const char* text = line->mText;

    // The version decides the response form, also for a refused method.
    const char* version = std::strstr(text, "HTTP/");
    *full = version && version[5] > '0';

    const MethodName* method = nullptr;
    for (const MethodName& m : kMethods)
        if (std::strncmp(text, m.text, std::strlen(m.text)) == 0) method = &m;
    if (!method) {
        char escaped[kErrorTextSize];
        htmlEscapeTo(text, escaped, sizeof escaped);
        setStatus(response, kHttpStatusNotImplemented);
        setErrorEntity(response, "Unrecognized method: %s", escaped);
        return true;
    }
    request->mHeadOnly = method->method == Method::kHead;

    if (*full) {
        for (;;) {
            REQUEST_LINE* header;
            r = readRequestLine(c, response, &header);
            if (r != Read::kDone) return r == Read::kRespond;
            if (header->mText[0] == '\0') break;
            if (!takeHeader(header->mText, request, response)) return true;
        }
    }

    if (method->method == Method::kPost && request->mContentLength > 0) {
        long limit = setting("http_max_body", 0);
        if (request->mContentLength > limit) {
            reportHttpError(false, "POSTed entity-body of %d bytes is above the limit of %ld bytes",
                            static_cast<int>(request->mContentLength), limit);
            failRequest(response, kHttpStatusServerError, kOutOfMemory);
            return true;
        }
        request->mEntityBody = static_cast<char*>(std::malloc(static_cast<size_t>(request->mContentLength)));
        if (!request->mEntityBody) {
            reportHttpError(false, "Can't malloc memory for POSTed entity-body");
            failRequest(response, kHttpStatusServerError, kOutOfMemory);
            return true;
        }
        r = readEntityBody(c, request, response);
        if (r != Read::kDone) return r == Read::kRespond;
    }

    if (!parseRequestUri(text + std::strlen(method->text), request, response)) return true;

    ws::sockaddr_in local;
    int len = sizeof local;
    request->mLocalAddress = ws::getsockname(c->mSocket, reinterpret_cast<ws::sockaddr*>(&local), &len) == 0
                                 ? local.sin_addr.s_addr
                                 : 0xFFFFFFFFu;

    if (method->method == Method::kPost) {
        int result = 0;
        if (startsWithText(request->mContentType, "application/x-www-form-urlencoded")) {
            result = mergeUrlEncodedBody(request);
        } else if (startsWithText(request->mContentType, "multipart/form-data;")) {
            FORM_DATA form{};
            result = parseMultipartForm(request, &form);
            if (result == 0) result = mergeFormIntoQuery(request, &form);
            releaseForm(&form);
        }
        if (result != 0) {
            reportPostError(result, request, response);
            return true;
        }
        runHandler(gPostHandler.load(), request, response);
    } else {
        runHandler(gGetHandler.load(), request, response);
    }
    releaseRequestTexts(request);

    time_t t = now();
    if (response->mLastModified > t) response->mLastModified = t;
    if (response->mStatus[0] == '\0') setStatus(response, kHttpStatusOk);
    if (method->method == Method::kGet && response->mEntityBody && request->mIfModifiedSince != 0 &&
        response->mLastModified <= request->mIfModifiedSince &&
        (request->mIfModifiedLength == 0 || request->mIfModifiedLength == response->mEntityLength)) {
        releaseResponseEntity(response);
        response->mContentType[0] = '\0';
        response->mContentEncoding[0] = '\0';
        setStatus(response, kHttpStatusNotModified);
    }
    if (request->mHeadOnly) {
        int32_t length = response->mEntityLength;
        releaseResponseEntity(response);
        response->mEntityLength = length;
    }
    return true;
}

// ---- Sending ----------------------------------------------------------------
struct HeaderBlock {
    HTTP_CONNECTION* c;
    char text[kHeaderBufferSize];
    size_t length = 0;
    bool ok = true;

    bool flush() {
        if (ok && length > 0) ok = sendBytes(c, text, length);
        length = 0;
        return ok;
    }
    void add(const char* fixed, const char* value, const char* tail) {
        if (!ok) return;
        const char* parts[3] = {fixed, value, tail};
        size_t need = 0;
        for (const char* p : parts) need += std::strlen(p);
        if (length + need > sizeof text && !flush()) return;
        for (const char* p : parts) {
            size_t n = std::strlen(p);
            if (length + n > sizeof text && !flush()) return;
            if (n > sizeof text) {
                ok = sendBytes(c, p, n);
                continue;
            }
            std::memcpy(text + length, p, n);
            length += n;
        }
    }
};

bool sendResponse(HTTP_CONNECTION* c, const HTTP_RESPONSE* response, bool full) {
    c->mResponseTime = now();
    const char* status = response->mStatus[0] ? response->mStatus : kHttpStatusOk;
    if (full) {
        HeaderBlock h;
        h.c = c;
        char date[kHttpDateSize];
        h.add("HTTP/1.0 ", status, "\r\n");
        formatHttpDate(c->mResponseTime, date, 1);
        h.add("Date: ", date, "\r\n");
        h.add("MIME-Version: 1.0\r\n", "", "");
        h.add("Server: Quenlark/1.0\r\n", "", "");
        if (response->mContentType[0]) h.add("Content-Type: ", response->mContentType, "\r\n");
        if (response->mContentEncoding[0]) h.add("Content-Encoding: ", response->mContentEncoding, "\r\n");
        char length[16];
        std::snprintf(length, sizeof length, "%d\r\n", static_cast<int>(response->mEntityLength));
        h.add("Content-Length: ", length, "");
        if (response->mEntityLength > 0) {
            if (response->mLastModified != 0) {
                formatHttpDate(response->mLastModified, date, 1);
                h.add("Last-Modified: ", date, "\r\n");
            }
            if (response->mExpires != 0) {
                formatHttpDate(response->mExpires, date, 1);
                h.add("Expires: ", date, "\r\n");
            }
        }
        if (response->mExtraHeaders[0]) h.add(response->mExtraHeaders, "", "");
        h.add("\r\n", "", "");
        if (!h.flush()) return false;
    } else if (!response->mEntityBody) {
        char page[128];
        int n = std::snprintf(page, sizeof page, "<HTML>\n<BODY>\n%s\n</BODY>\n</HTML>\n", status);
        return sendBytes(c, page, static_cast<size_t>(n));
    }
    if (response->mEntityBody && response->mEntityLength > 0)
        return sendBytes(c, response->mEntityBody, static_cast<size_t>(response->mEntityLength));
    return true;
}

// ---- Access record ----------------------------------------------------------
// Receives each finished request's access record; this frame keeps none.
void httpAccessLogHook(const std::string& record) { (void)record; }

void logAccess(const HTTP_CONNECTION* c, const HTTP_RESPONSE* response) {
    std::string record;
    const char* address = clientText(c);
    record += address ? address : "unknown";
    record += " ";
    ws::hostent* host = ws::gethostbyaddr(reinterpret_cast<const char*>(&c->mClientAddress.sin_addr), 4, ws::AF_INET);
    record += host && host->h_name ? std::string(host->h_name).substr(0, 128) : "unknown";
    char date[kHttpDateSize];
    formatHttpDate(c->mAcceptTime, date, 1);
    record += " ";
    record += date;
    record += " ";
    record += std::string(response->mStatus).substr(0, 128);
    record += "\n";
    for (const REQUEST_LINE* l = c->mFirstLine; l; l = l->mNext) {
        record += "         ";
        record += l->mText;
        record += "\n";
    }
    httpAccessLogHook(record);
}

// ---- Threads ----------------------------------------------------------------
void serviceConnection(void* arg) {
    HTTP_CONNECTION* c = static_cast<HTTP_CONNECTION*>(arg);
    tConnection = c;
    char name[64];
    const char* address = clientText(c);
    if (address)
        std::snprintf(name, sizeof name, "HTTP Connection to %s", address);
    else
        std::snprintf(name, sizeof name, "HTTP Servicing Request");
    EtsSetDebugName(name);

    HTTP_REQUEST request{};
    HTTP_RESPONSE response{};
    bool full = false;
    bool completed = false;
    if (processRequest(c, &request, &response, &full)) completed = sendResponse(c, &response, full);

    drainConnection(c);
    ws::closesocket(c->mSocket);
    if (completed) {
        EnterCriticalSection(&locks().accessLog);
        logAccess(c, &response);
        LeaveCriticalSection(&locks().accessLog);
    }
    releaseResponseEntity(&response);
    releaseRequest(&request);
    for (REQUEST_LINE* l = c->mFirstLine; l;) {
        REQUEST_LINE* next = l->mNext;
        std::free(l);
        l = next;
    }
    tConnection = nullptr;
    std::free(c);
    gConnections.fetch_sub(1);
}

// The record of an accepted connection, counted as active (null, with the
// socket closed, when there is no memory for it).
HTTP_CONNECTION* newConnection(ws::SOCKET cs, const ws::sockaddr_in& client) {
    HTTP_CONNECTION* c = static_cast<HTTP_CONNECTION*>(std::calloc(1, sizeof(HTTP_CONNECTION)));
    if (!c) {
        reportHttpError(false, "Can't malloc() memory for thread connect struct");
        ws::closesocket(cs);
        return nullptr;
    }
    ws::u_long nonBlocking = 1;
    ws::ioctlsocket(cs, ws::FIONBIO, &nonBlocking);
    c->mSocket = cs;
    c->mClientAddress = client;
    c->mReceiveEnd = c->mReceiveBuffer;
    c->mAcceptTime = now();
    gConnections.fetch_add(1);
    return c;
}

// The listener's own stop after a fatal error. Only the server that
// started this listener is stopped: a stop and a new start from elsewhere
// in the meantime have made other events.
void listenerFailed(HANDLE terminated, const char* format, int error, ws::SOCKET s, int port = -1) {
    if (port >= 0)
        reportHttpError(true, format, error, port);
    else
        reportHttpError(true, format, error);
    if (s != ws::INVALID_SOCKET) ws::closesocket(s);
    EnterCriticalSection(&locks().stop);
    if (gTerminatedEvent == terminated) {
        SetEvent(terminated);
        StopWebServer(0);
    }
    LeaveCriticalSection(&locks().stop);
}

// Until a connection is pending on the listening socket or terminate is
// set; false when the wait itself failed.
bool awaitConnection(ws::SOCKET s, HANDLE terminate) {
    ws::fd_set pending;
    ws::FD_ZERO(&pending);
    ws::FD_SET(s, &pending);
    return ws::selectOrEvent(&pending, nullptr, nullptr, nullptr, terminate) != ws::SOCKET_ERROR;
}

void listenerThread(void* arg) {
    uint16_t port = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(arg));
    SetThreadPriority(GetCurrentThread(), kListenerPriority);
    EtsSetDebugName("HTTP Server Thread");
    const HANDLE terminate = gTerminateEvent;
    const HANDLE terminated = gTerminatedEvent;

    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (s == ws::INVALID_SOCKET)
        return listenerFailed(terminated, "Error %d creating socket() to listen for connections",
                              ws::WSAGetLastError(), s);
    ws::u_long nonBlocking = 1;
    if (ws::ioctlsocket(s, ws::FIONBIO, &nonBlocking) != 0)
        return listenerFailed(terminated, "Error %d from ioctlsocket() to make listening socket non-blocking",
                              ws::WSAGetLastError(), s);
    if (port == 0) {
        ws::servent* service = ws::getservbyname("http", "tcp");
        port = service ? ws::ntohs(static_cast<ws::u_short>(service->s_port)) : 80;
    }
    ws::sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(port);
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    if (ws::bind(s, reinterpret_cast<ws::sockaddr*>(&address), sizeof address) != 0)
        return listenerFailed(terminated, "Error %d bind()ing to HTTP port %d", ws::WSAGetLastError(), s, port);
    if (ws::listen(s, 5) != 0)
        return listenerFailed(terminated, "Error %d listen()ing on HTTP port", ws::WSAGetLastError(), s);

    while (WaitForSingleObject(terminate, 0) == WAIT_TIMEOUT) {
        ws::sockaddr_in client;
        int len = sizeof client;
        ws::SOCKET cs = ws::accept(s, reinterpret_cast<ws::sockaddr*>(&client), &len);
        if (cs == ws::INVALID_SOCKET) {
            int err = ws::WSAGetLastError();
            if (err == ws::WSAEWOULDBLOCK) {
                // Nothing pending: sleep until a connection is or the stop is asked for.
                if (awaitConnection(s, terminate)) continue;
            } else {
                reportHttpError(false, "Error %d accept()ing connection", err);
            }
            Sleep(10);  // a failing accept or wait is tried again, not spun on
            continue;
        }
        if (gConnections.load() >= setting("http_max_connections", 1)) {
            ws::closesocket(cs);
            continue;
        }
        HTTP_CONNECTION* c = newConnection(cs, client);
        if (!c) continue;
        if (_beginthread(serviceConnection, kThreadStack, c) == static_cast<uintptr_t>(-1)) {
            reportHttpError(false, "Unable to create thread to service connection");
            gConnections.fetch_sub(1);
            ws::closesocket(cs);
            std::free(c);
        }
    }
    // The port is free before the stop is confirmed, so that a new start can
    // bind it at once.
    ws::closesocket(s);
    SetEvent(terminated);
}

// ---- Multipart forms --------------------------------------------------------
// Letters, digits and the blank stay; every other byte becomes %XX.
char* percentEncode(const char* bytes, size_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    char* out = static_cast<char*>(std::malloc(n * 3 + 1));
    if (!out) return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == ' ') {
            out[k++] = static_cast<char>(b);
        } else {
            out[k++] = '%';
            out[k++] = kHex[b >> 4];
            out[k++] = kHex[b & 15];
        }
    }
    out[k] = '\0';
    return out;
}

void freeField(FORM_FIELD* f) {
    std::free(f->mName);
    std::free(f->mValue);
    std::free(f->mFileContentType);
    std::free(f->mFileData);
    std::free(f);
}

// The query text that comes before appended pairs: the old query with the
// "=" and "&" rules, or empty.
std::string queryPrefix(const char* query, bool pairsFollow) {
    if (!query) return "";
    std::string q = query;
    bool endsAmp = !q.empty() && q.back() == '&';
    size_t amp = q.rfind('&');
    std::string last = amp == std::string::npos ? q : q.substr(amp + 1);
    if (last.find('=') == std::string::npos && !endsAmp) q += "=";
    if (pairsFollow && !endsAmp) q += "&";
    return q;
}

bool replaceQuery(HTTP_REQUEST* request, const std::string& text) {
    char* q = dupText(text.data(), text.size());
    if (!q) return false;
    std::free(request->mQuery);
    request->mQuery = q;
    return true;
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------
void serveWebConnection(uint32_t socket, const void* clientAddress) {
    if (HTTP_CONNECTION* c = newConnection(socket, *static_cast<const ws::sockaddr_in*>(clientAddress)))
        serviceConnection(c);
}

void setResponseText(char* field, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(field, size, "%s", text ? text : "");
}

void releaseResponseEntity(HTTP_RESPONSE* response) {
    std::free(response->mEntityBody);
    response->mEntityBody = nullptr;
    response->mEntityLength = 0;
}

void setResponseEntity(HTTP_RESPONSE* response, char* body, int32_t length) {
    if (body != response->mEntityBody) std::free(response->mEntityBody);
    response->mEntityBody = body;
    response->mEntityLength = body ? length : 0;
}

void setErrorEntity(HTTP_RESPONSE* response, const char* format, ...) {
    char message[kErrorTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    static const char kHead[] = "<HTML>\n<BODY>\n";
    static const char kTail[] = "\n</BODY>\n</HTML>\n";
    size_t n = std::strlen(kHead) + std::strlen(message) + std::strlen(kTail);
    char* body = static_cast<char*>(std::malloc(n + 1));
    if (!body) {
        releaseResponseEntity(response);
    } else {
        std::snprintf(body, n + 1, "%s%s%s", kHead, message, kTail);
        setResponseEntity(response, body, static_cast<int32_t>(n));
    }
    setResponseText(response->mContentType, "text/html");
    response->mLastModified = now();
}

void reportHttpError(bool fatal, const char* format, ...) {
    char message[kErrorTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    printHttpError(fatal, message);
}

void releaseRequestTexts(HTTP_REQUEST* request) {
    char** texts[] = {&request->mRawUri, &request->mPath, &request->mParameters, &request->mQuery,
                      &request->mEntityBody};
    for (char** t : texts) {
        std::free(*t);
        *t = nullptr;
    }
    request->mPathLength = 0;
    request->mContentLength = 0;
}

void releaseRequest(HTTP_REQUEST* request) {
    releaseRequestTexts(request);
    char** texts[] = {&request->mFrom, &request->mContentType, &request->mContentEncoding};
    for (char** t : texts) {
        std::free(*t);
        *t = nullptr;
    }
}

// ---- Dates ------------------------------------------------------------------
void formatHttpDate(time_t t, char* out, int gmt) {
    // Beyond a few million years the calendar arithmetic is not trusted.
    const int64_t kLimit = int64_t(1) << 47;
    int64_t value = static_cast<int64_t>(t);
    if (!gmt) value += localOffset();
    if (value > kLimit || value < -kLimit) {
        std::snprintf(out, kHttpDateSize, "Thu, 01 Jan 1970 00:00:01 GMT");
        return;
    }
    Broken b = breakDown(value);
    int64_t yearSince1900 = b.year - 1900;
    if (b.weekday > 6 || b.weekday < 0) b.weekday = 0;
    if (b.day < 1 || b.day > 31) b.day = 1;
    if (b.month > 11 || b.month < 0) b.month = 0;
    if (yearSince1900 > 8099 || yearSince1900 < 0) yearSince1900 = 0;
    if (b.hour > 23 || b.hour < 0) b.hour = 0;
    if (b.minute > 59 || b.minute < 0) b.minute = 0;
    if (b.second > 59 || b.second < 0) b.second = 0;
    // Every field is in range here: the longest text, "Thu, 01 Jan 9999
    // 23:59:59 Local Time", has 36 characters.
    std::snprintf(out, kHttpDateSize, "%s, %02u %s %4u %02u:%02u:%02u %s", kDayNames[b.weekday],
                  static_cast<unsigned>(b.day) % 100u, kMonthNames[b.month],
                  static_cast<unsigned>(yearSince1900 + 1900) % 10000u, static_cast<unsigned>(b.hour) % 100u,
                  static_cast<unsigned>(b.minute) % 100u, static_cast<unsigned>(b.second) % 100u,
                  gmt ? "GMT" : "Local Time");
}

namespace {

int monthOf(const char* token) {
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(token, kMonthNames[i]) == 0) return i;
    return -1;
}

bool digits(const char* s, size_t minCount, size_t maxCount, int* value) {
    size_t n = std::strlen(s);
    if (n < minCount || n > maxCount) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

bool clockOf(const char* s, int* h, int* m, int* sec) {
    if (std::strlen(s) != 8 || s[2] != ':' || s[5] != ':') return false;
    char parts[3][3] = {{s[0], s[1], 0}, {s[3], s[4], 0}, {s[6], s[7], 0}};
    return digits(parts[0], 2, 2, h) && digits(parts[1], 2, 2, m) && digits(parts[2], 2, 2, sec) && *h < 24 &&
           *m < 60 && *sec < 60;
}

}  // namespace

time_t parseHttpDate(const char* value) {
    if (!value) return 0;
    constexpr size_t kTokenSize = 20;  // 19 characters
    constexpr int kMaxTokens = 6;
    size_t n = std::strcspn(value, ";");
    const char* comma = static_cast<const char*>(std::memchr(value, ',', n));
    const char* p = static_cast<const char*>(std::memchr(value, ' ', n));
    if (!p) return 0;
    const char* end = value + n;
    char tokens[kMaxTokens][kTokenSize];
    int count = 0;
    while (p < end) {
        while (p < end && isBlank(*p)) ++p;
        if (p >= end) break;
        const char* t = p;
        while (p < end && !isBlank(*p)) ++p;
        size_t len = static_cast<size_t>(p - t);
        if (len >= kTokenSize || count == kMaxTokens) return 0;
        std::memcpy(tokens[count], t, len);
        tokens[count][len] = '\0';
        ++count;
    }
    int day = 0, month = -1, year = 0, h = 0, m = 0, s = 0;
    bool ok;
    if (comma && comma - value == 3) {
        ok = count == 5 && digits(tokens[0], 2, 2, &day) && (month = monthOf(tokens[1])) >= 0 &&
             digits(tokens[2], 4, 4, &year) && clockOf(tokens[3], &h, &m, &s) && std::strcmp(tokens[4], "GMT") == 0;
    } else if (comma) {
        const char* d = tokens[0];
        char dayText[3] = {0}, monthText[4] = {0}, yearText[3] = {0};
        ok = count == 3 && std::strlen(d) == 9 && d[2] == '-' && d[6] == '-';
        if (ok) {
            std::memcpy(dayText, d, 2);
            std::memcpy(monthText, d + 3, 3);
            std::memcpy(yearText, d + 7, 2);
            ok = digits(dayText, 2, 2, &day) && (month = monthOf(monthText)) >= 0 && digits(yearText, 2, 2, &year) &&
                 clockOf(tokens[1], &h, &m, &s) && std::strcmp(tokens[2], "GMT") == 0;
            // Two-digit years below 70 would be before 1970: they name 2000 to 2069.
            year += year < 70 ? 2000 : 1900;
        }
    } else {
        ok = count == 4 && (month = monthOf(tokens[0])) >= 0 && digits(tokens[1], 1, 2, &day) &&
             clockOf(tokens[2], &h, &m, &s) && digits(tokens[3], 4, 4, &year);
    }
    if (!ok || day < 1 || day > 31 || year < 1970) return 0;
    int64_t t = daysFromCivil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day)) * 86400 +
                h * 3600 + m * 60 + s;
    if (t > static_cast<int64_t>(now())) return 0;
    return static_cast<time_t>(t);
}

// ---- URI --------------------------------------------------------------------
bool parseRequestUri(const char* text, HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    while (isBlank(*text)) ++text;
    size_t n = 0;
    while (text[n] && !isBlank(text[n])) ++n;
    if (n == 0) {
        reportHttpError(false, "Empty URI in HTTP request");
        failRequest(response, kHttpStatusBadRequest, "Empty URI in HTTP request");
        return false;
    }
    char* raw = dupText(text, n);
    char* path = static_cast<char*>(std::malloc(n + 2));
    char* params = nullptr;
    char* query = nullptr;
    auto fail = [&](const char* report, const char* status, const char* entity) {
        std::free(raw);
        std::free(path);
        std::free(params);
        std::free(query);
        reportHttpError(false, "%s", report);
        failRequest(response, status, entity);
        return false;
    };
    const char kNoMemory[] = "Server error, can't allocate memory";
    if (!raw || !path) return fail("Can't malloc() memory for parsing URI", kHttpStatusServerError, kNoMemory);

    enum { kPath, kParams, kQuery } part = kPath;
    size_t pathLen = 0, paramsLen = 0, queryLen = 0;
    if (text[0] != '/' && text[0] != '\\') path[pathLen++] = '\\';
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (part != kQuery && c == '?') {
            query = static_cast<char*>(std::malloc(n - i));
            if (!query) return fail("Can't malloc() memory for query in URI", kHttpStatusServerError, kNoMemory);
            part = kQuery;
            continue;
        }
        if (part == kPath && c == ';') {
            params = static_cast<char*>(std::malloc(n - i));
            if (!params)
                return fail("Can't malloc() memory for parameters in URI", kHttpStatusServerError, kNoMemory);
            part = kParams;
            continue;
        }
        if (part != kQuery && c == '%') {
            int hi = i + 1 < n ? hexValue(text[i + 1]) : -1;
            int lo = i + 2 < n ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return fail("Invalid hex escape sequence in URI", kHttpStatusBadRequest,
                            "Invalid hex escape sequence in URI");
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (part == kPath && c == '/') {
            c = '\\';
        }
        if (part == kPath)
            path[pathLen++] = c;
        else if (part == kParams)
            params[paramsLen++] = c;
        else
            query[queryLen++] = c;
    }
    path[pathLen] = '\0';
    if (params) params[paramsLen] = '\0';
    if (query) query[queryLen] = '\0';
    request->mRawUri = raw;
    request->mPath = path;
    request->mPathLength = pathLen;
    request->mParameters = params;
    request->mQuery = query;
    return true;
}

// ---- POSTed forms -----------------------------------------------------------
int mergeUrlEncodedBody(HTTP_REQUEST* request) {
    size_t bodyLen = request->mEntityBody && request->mContentLength > 0 ? static_cast<size_t>(request->mContentLength)
                                                                         : 0;
    std::string body = bodyLen ? std::string(request->mEntityBody, textLength(request->mEntityBody, bodyLen)) : "";
    std::string q = request->mQuery ? queryPrefix(request->mQuery, bodyLen > 0) + body : body;
    if (!replaceQuery(request, q)) return -2;
    std::free(request->mEntityBody);
    request->mEntityBody = nullptr;
    request->mContentLength = 0;
    return 0;
}

int parseMultipartForm(const HTTP_REQUEST* request, FORM_DATA* form) {
    *form = FORM_DATA{};
    const char* type = request->mContentType ? request->mContentType : "";
    const char* b = std::strstr(type, "boundary=");
    const char* body = request->mEntityBody;
    if (!b || !body || request->mContentLength <= 0) return -1;
    std::string delimiter = std::string("--") + (b + 9);
    const char* d = delimiter.data();
    const size_t dn = delimiter.size();
    const char* end = body + request->mContentLength;
    const char* p = body;
    bool haveFile = false;
    int result = -1;
    auto left = [&](const char* at) { return static_cast<size_t>(end - at); };
    // The data run up to the next delimiter, which must follow "\r\n".
    auto runToDelimiter = [&](const char* from, const char** stop) -> bool {
        const char* at = findBytes(from, left(from), d, dn);
        if (!at || at - from < 2 || at[-2] != '\r' || at[-1] != '\n') return false;
        *stop = at;
        return true;
    };
    for (;;) {
        if (!startsWith(p, left(p), d, dn)) break;
        p += dn;
        if (startsWithNoCase(p, left(p), "--")) {
            result = 0;
            break;
        }
        static const char kDisposition[] = "\r\nContent-Disposition: form-data; name=\"";
        if (!startsWithNoCase(p, left(p), kDisposition)) break;
        p += std::strlen(kDisposition);
        const char* nameEnd = static_cast<const char*>(std::memchr(p, '"', left(p)));
        if (!nameEnd) break;
        FORM_FIELD* field = static_cast<FORM_FIELD*>(std::calloc(1, sizeof(FORM_FIELD)));
        if (!field) {
            result = -2;
            break;
        }
        field->mName = percentEncode(p, static_cast<size_t>(nameEnd - p));
        p = nameEnd + 1;
        const char* valueStart = nullptr;
        const char* valueEnd = nullptr;
        bool isFile = startsWith(p, left(p), "; ", 2);
        bool good = field->mName != nullptr;
        if (good && !isFile) {
            good = startsWith(p, left(p), "\r\n\r\n", 4);
            if (good) {
                valueStart = p + 4;
                good = runToDelimiter(valueStart, &valueEnd);
            }
            if (good) {
                field->mValue = percentEncode(valueStart, static_cast<size_t>(valueEnd - valueStart - 2));
                p = valueEnd;
            }
        } else if (good) {
            if (haveFile) {
                freeField(field);
                result = -3;
                break;
            }
            haveFile = true;
            p += 2;
            good = startsWithNoCase(p, left(p), "FILENAME=\"");
            const char* fileName = p + 10;
            const char* quote = nullptr;
            if (good) {
                for (const char* q = fileName; q < end; ++q)
                    if (*q == '"' && startsWith(q + 1, left(q + 1), "\r\n", 2)) {
                        quote = q;
                        break;
                    }
                good = quote != nullptr;
            }
            if (good) {
                field->mValue = percentEncode(fileName, static_cast<size_t>(quote - fileName));
                p = quote + 3;
                if (startsWithNoCase(p, left(p), "Content-Type: ")) {
                    const char* typeStart = p + 14;
                    const char* typeEnd = findBytes(typeStart, left(typeStart), "\r\n\r\n", 4);
                    good = typeEnd != nullptr;
                    if (good) {
                        field->mFileContentType = dupText(typeStart, static_cast<size_t>(typeEnd - typeStart));
                        good = field->mFileContentType != nullptr;
                        p = typeEnd + 4;
                    }
                } else if (startsWith(p, left(p), "\r\n", 2)) {
                    p += 2;
                } else {
                    good = false;
                }
            }
            if (good) {
                if (startsWith(p, left(p), "\r\n", 2) && startsWith(p + 2, left(p + 2), d, dn)) {
                    p += 2;  // an empty file
                } else {
                    good = runToDelimiter(p, &valueEnd);
                    if (good) {
                        size_t len = static_cast<size_t>(valueEnd - p - 2);
                        field->mFileData = static_cast<char*>(std::malloc(len ? len : 1));
                        if (field->mFileData) {
                            std::memcpy(field->mFileData, p, len);
                            field->mFileDataLength = static_cast<int32_t>(len);
                        } else {
                            good = false;
                        }
                        p = valueEnd;
                    }
                }
            }
        }
        if (!good || !field->mValue) {
            bool memory = !field->mName || (good && !field->mValue);
            freeField(field);
            result = memory ? -2 : -1;
            break;
        }
        form->mTotalSize += std::strlen(field->mName) + 1 + std::strlen(field->mValue) + 1;
        if (form->mLast)
            form->mLast->mNext = field;
        else
            form->mFirst = field;
        form->mLast = field;
    }
    if (result != 0) releaseForm(form);
    return result;
}

int mergeFormIntoQuery(HTTP_REQUEST* request, FORM_DATA* form) {
    std::string q = queryPrefix(request->mQuery, form->mFirst != nullptr);
    q.reserve(q.size() + form->mTotalSize);
    const FORM_FIELD* file = nullptr;
    for (const FORM_FIELD* f = form->mFirst; f; f = f->mNext) {
        if (f != form->mFirst) q += "&";
        q += f->mName;
        q += "=";
        q += f->mValue;
        if (f->mFileData || f->mFileContentType) file = f;
    }
    if (!replaceQuery(request, q)) return -2;
    std::free(request->mEntityBody);
    request->mEntityBody = nullptr;
    request->mContentLength = 0;
    if (file && file->mFileDataLength > 0) {
        char* data = static_cast<char*>(std::malloc(static_cast<size_t>(file->mFileDataLength)));
        if (!data) return -2;
        std::memcpy(data, file->mFileData, static_cast<size_t>(file->mFileDataLength));
        request->mEntityBody = data;
        request->mContentLength = file->mFileDataLength;
    }
    return 0;
}

void releaseForm(FORM_DATA* form) {
    for (FORM_FIELD* f = form->mFirst; f;) {
        FORM_FIELD* next = f->mNext;
        freeField(f);
        f = next;
    }
    *form = FORM_DATA{};
}

// ---- Start and stop ---------------------------------------------------------
void setHttpRequestHandlers(HTTP_REQUEST_HANDLER get, HTTP_REQUEST_HANDLER post) {
    gGetHandler.store(get);
    gPostHandler.store(post);
}

int StartWebServer(uint16_t port) {
    ServerLocks& l = locks();
    EnterCriticalSection(&l.stop);
    int result = 0;
    do {
        if (gRunning.load()) {
            reportHttpError(false, "StartWebServer called when HTTP server is already running");
            break;
        }
        ws::WSADATA data;
        int err = ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
        if (err != 0) {
            reportHttpError(true, "WSAStartup() returned error %d", err);
            break;
        }
        if (data.wVersion != ws::MAKEWORD(1, 1)) {
            reportHttpError(true, "WinSock 1.1 not supported");
            ws::WSACleanup();
            break;
        }
        gTerminateEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        gTerminatedEvent = gTerminateEvent ? CreateEventA(nullptr, FALSE, FALSE, nullptr) : nullptr;
        if (!gTerminatedEvent) {
            reportHttpError(true, "CreateEvent() for termination event returned error %d",
                            static_cast<int>(GetLastError()));
            if (gTerminateEvent) CloseHandle(gTerminateEvent);
            gTerminateEvent = nullptr;
            ws::WSACleanup();
            break;
        }
        EtsSetObjectDebugName(gTerminateEvent, "HTTP Server Terminate Event");
        EtsSetObjectDebugName(gTerminatedEvent, "HTTP Server Terminated Event");
        char date[kHttpDateSize];
        time_t t = now();
        formatHttpDate(t, date, 1);
        std::printf("%s\n", date);
        formatHttpDate(t, date, 0);
        std::printf("%s\n", date);
        std::fflush(stdout);
        // Running before the listener exists: its own stop after a failed
        // bind waits for this lock and then finds the server running.
        gRunning.store(true);
        if (_beginthread(listenerThread, kThreadStack, reinterpret_cast<void*>(static_cast<uintptr_t>(port))) ==
            static_cast<uintptr_t>(-1)) {
            gRunning.store(false);
            reportHttpError(true, "Can't create HTTP server thread");
            CloseHandle(gTerminateEvent);
            CloseHandle(gTerminatedEvent);
            gTerminateEvent = gTerminatedEvent = nullptr;
            ws::WSACleanup();
            break;
        }
        result = 1;
    } while (false);
    LeaveCriticalSection(&l.stop);
    return result;
}

void StopWebServer(int signal) {
    ServerLocks& l = locks();
    EnterCriticalSection(&l.stop);
    if (gRunning.load()) {
        if (signal) SetEvent(gTerminateEvent);
        WaitForSingleObject(gTerminatedEvent, kStopWaitMs);
        CloseHandle(gTerminateEvent);
        CloseHandle(gTerminatedEvent);
        gTerminateEvent = gTerminatedEvent = nullptr;
        ws::WSACleanup();
        gRunning.store(false);
    }
    LeaveCriticalSection(&l.stop);
}

bool isWebServerRunning() { return gRunning.load(); }

int activeWebConnections() { return gConnections.load(); }
