/*
 * Answers GET and POST requests with pages built by handler functions or with files from disk. A
 * GET first goes through findUri, which walks the current URI table; a matching row's handler runs
 * under gPageHandlerLock and its result goes back to the server. When no row matches, the response
 * is reset and GetURI checks the path, resolves it and reads the file into a buffer that the
 * response takes over. Failures on the way end in sendErrorPage. installWebPages has to run first,
 * as it readies the lock and registers both request functions.
 */
#include "frame/WebPages.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "frame/HtmlWriter.h"
#include "frame/StatusPages.h"
#include "platform/crt.h"
#include "platform/drive.h"

// The titled rows are the links page's, in this order.
const URI_TABLE_ENTRY kFrameUriTable[] = {
    {"", writeFramesetPage, nullptr, nullptr},
    {"index.htm", writeFramesetPage, nullptr, nullptr},
    {"index.html", writeFramesetPage, nullptr, nullptr},
    {"banner.htm", writeBannerPage, nullptr, nullptr},
    {"versions.htm", writeVersionsPage, "Software Versions", nullptr},
    {"frstatus.htm", writeFrameStatusPage, "Frame Status", nullptr},
    {"currentLogFile.htm", writeMessageLogPage, "Frame Message Log", nullptr},
    {"frnetadr.htm", writeNetworkAddressPage, "Frame Network Addresses", nullptr},
    {"date.htm", writeDateTimePage, "Frame Date and Time", nullptr},
    {"links.htm", writeLinksPage, nullptr, nullptr},
    {"frdesc.htm", writeFrameDescriptionPage, "Frame Description", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const URI_TABLE_ENTRY* gUriTable = kFrameUriTable;

CRITICAL_SECTION gPageHandlerLock;

void initPageHandlerLock() {
    // The flag outlives the call, so a second start never initialises a critical section that a
    // thread may already hold.
    static std::once_flag once;
    std::call_once(once, [] { InitializeCriticalSection(&gPageHandlerLock); });
}

void installWebPages() {
    initPageHandlerLock();
    setHttpRequestHandlers(handleGetRequest, handlePostRequest);
}

namespace {

const char kHtmlFolder[] = "c:\\html";
constexpr size_t kMaxUriPath = 512;  // decoded paths must be shorter

struct FileType {
    const char* extension;
    const char* contentType;
};
// contentTypeOf compares these by exact case: ".htm" gives "text/html", while ".HTM" matches
// nothing and gives an empty type.
const FileType kFileTypes[] = {
    {".avi", "video/avi"},        {".doc", "application/msword"}, {".gif", "image/gif"},
    {".htm", "text/html"},        {".html", "text/html"},         {".jpg", "image/jpeg"},
    {".ps", "application/postscript"}, {".rtf", "application/rtf"}, {".tif", "image/tiff"},
    {".txt", "text/plain"},       {".wav", "audio/wav"},          {".zip", "application/zip"},
};

// Folds only A to Z, whatever the locale. Both buffers must hold n characters; findUri compares
// the lengths first.
bool equalNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The request's decoded path may only name something below "c:\html": no
// NUL, drive or stream colon, network prefix or parent segment. Segments of
// dots only are refused too, as the drive drops trailing dots.
bool isServablePath(const HTTP_REQUEST* request) {
    const char* path = request->mPath;
    // A decoded NUL makes strlen stop short of mPathLength, and the checks below would then see
    // less than the client sent.
    if (!path || std::strlen(path) != request->mPathLength) return false;
    if (std::strchr(path, ':')) return false;
    if (isSeparator(path[0]) && isSeparator(path[1])) return false;
    const char* p = path;
    while (*p) {
        while (isSeparator(*p)) ++p;
        const char* start = p;
        bool dotsOnly = true;
        while (*p && !isSeparator(*p)) {
            // Spaces count like dots here, so "..", "..." and ". ." are refused, while a single
            // "." passes because the limit is two characters.
            if (*p != '.' && *p != ' ') dotsOnly = false;
            ++p;
        }
        size_t n = static_cast<size_t>(p - start);
        if (dotsOnly && n >= 2) return false;
    }
    return true;
}

// The resolved file (links followed) must lie inside the html folder.
bool liesInHtmlFolder(const std::string& winPath) {
    std::string root, host;
    if (!platform::drive::toHost(kHtmlFolder, &root) || !platform::drive::toHost(winPath, &host)) return false;
    // The slash after the root keeps out a sibling whose name merely starts alike: with root
    // "/r/html", "/r/html/a.htm" passes and "/r/html2/a.htm" fails on the '2'. The root itself
    // fails on its length.
    return host.size() > root.size() + 1 && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/';
}

// The status is set before the page is built, so if htmlBegin fails the response still carries it,
// only without a body. A message longer than 1023 characters is cut.
void vsendErrorPage(HTTP_RESPONSE* response, const char* status, const char* format, va_list args) {
    setResponseText(response->mStatus, status);
    releaseResponseEntity(response);
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    if (!htmlBegin(0, 0)) return;
    htmlElement("<TITLE>", "Error");
    htmlText("\n");
    htmlCloseTag("<HEAD>\n");
    htmlPrintf("<BODY>\n");
    htmlText("Error: %s\n", message);
    char* text = htmlEnd();
    if (text) setResponseEntity(response, text, static_cast<int32_t>(std::strlen(text)));
}

// Shared end of endPage and htmlToResponse: a null text becomes the 500 page and a result of 0;
// any other text is handed to the response and not freed here.
int documentToResponse(HTTP_RESPONSE* response, char* text) {
    if (!text) {
        sendErrorPage(response, kHttpStatusServerError, "Internal Server Error");
        return 0;
    }
    setResponseEntity(response, text, static_cast<int32_t>(std::strlen(text)));
    return 1;
}

}  // namespace

// May run on a response that is already filled, as handleGetRequest does after a missed lookup;
// the old entity is released before the fields go back to their defaults.
void initResponse(HTTP_RESPONSE* response) {
    releaseResponseEntity(response);
    response->mLastModified = std::time(nullptr);
    response->mExpires = 0;
    setResponseText(response->mContentType, "text/html");
    response->mContentEncoding[0] = '\0';
    response->mStatus[0] = '\0';
    response->mExtraHeaders[0] = '\0';
}

void sendErrorPage(HTTP_RESPONSE* response, const char* status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsendErrorPage(response, status, format, args);
    va_end(args);
}

int beginPage(HTTP_RESPONSE* response) {
    if (htmlBegin(0, 0)) return 1;
    sendErrorPage(response, kHttpStatusServerError, "Internal Server Error");
    return 0;
}

int endPage(HTTP_RESPONSE* response) { return documentToResponse(response, htmlEnd()); }

int htmlToResponse(HTTP_RESPONSE* response) { return documentToResponse(response, htmlTake()); }

const char* contentTypeOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return "";
    for (const FileType& t : kFileTypes)
        if (std::strcmp(dot, t.extension) == 0) return t.contentType;
    return "";
}

// Matches one path segment per table, with the segment's closing slash counted in: "/a/b.htm"
// looks for "a/" in the first table and for "b.htm" in that row's sub-table. A sole "/" or an
// empty path leaves an empty segment, which the "" row matches.
const URI_TABLE_ENTRY* findUri(const URI_TABLE_ENTRY* table, const HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    const char* raw = request->mRawUri ? request->mRawUri : "";
    const char* path = request->mPath ? request->mPath : "";
    size_t n = std::strlen(path);
    if (n >= kMaxUriPath) {
        sendErrorPage(response, kHttpStatusServerError, "Internal server error");
        return nullptr;
    }
    char copy[kMaxUriPath];
    std::memcpy(copy, path, n + 1);
    // Table rows are written with slashes, so only the copy is changed; GetURI still needs the
    // request's own backslashes.
    for (char* c = copy; *c; ++c)
        if (*c == '\\') *c = '/';
    const char* p = copy[0] == '/' ? copy + 1 : copy;
    // A path cut short by a decoded NUL names no page.
    if (n != request->mPathLength) table = nullptr;
    while (table) {
        const char* slash = std::strchr(p, '/');
        size_t segment = slash ? static_cast<size_t>(slash - p) + 1 : std::strlen(p);
        const URI_TABLE_ENTRY* row = table;
        // Only a row with all four members null ends the table; a row with just a title is passed
        // over.
        for (; row->mUri || row->mHandler || row->mTitle || row->mSubTable; ++row)
            if (row->mUri && std::strlen(row->mUri) == segment && equalNoCase(row->mUri, p, segment)) break;
        if (!row->mUri) break;
        // A sub-table row named on its own is no page.
        if (p[segment] == '\0') {
            if (row->mHandler) return row;
            break;
        }
        table = row->mSubTable;
        p += segment;
    }
    sendErrorPage(response, kHttpStatusNotFound, "The URI %s was not found\n", raw);
    return nullptr;
}

void GetURI(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    const char* raw = request->mRawUri ? request->mRawUri : "";
    if (!isServablePath(request)) {
        sendErrorPage(response, kHttpStatusNotFound, "Requested URI %s not found", raw);
        return;
    }
    size_t n = std::strlen(request->mPath);
    bool folder = n > 0 && request->mPath[n - 1] == '\\';
    // sizeof counts the terminator: for "\docs\" this is 8 + 6 + 9 = 23 bytes, enough for the 22
    // characters of "c:\html\docs\index.htm" and the NUL.
    size_t size = sizeof kHtmlFolder + n + (folder ? 9 : 0);
    char* path = static_cast<char*>(std::malloc(size));
    if (!path) {
        std::printf("Can't malloc memory for path in GetURI\n");
        std::fflush(stdout);
        sendErrorPage(response, kHttpStatusServerError, "Server error, can't allocate memory");
        return;
    }
    std::snprintf(path, size, "%s%s%s", kHtmlFolder, request->mPath, folder ? "index.htm" : "");

    crt::FileStat st;
    // liesInHtmlFolder follows links, which the earlier test of the path's text cannot do, so both
    // tests are needed.
    if (!liesInHtmlFolder(path) || crt::stat(path, &st) != 0 || st.isDirectory) {
        std::free(path);
        sendErrorPage(response, kHttpStatusNotFound, "Requested URI %s not found", raw);
        return;
    }
    if (st.size > static_cast<uint64_t>(INT32_MAX)) {
        std::printf("Can't malloc memory for file %s\n", path);
        std::fflush(stdout);
        std::free(path);
        sendErrorPage(response, kHttpStatusServerError, "Server error, can't allocate memory");
        return;
    }
    releaseResponseEntity(response);
    response->mLastModified = static_cast<time_t>(st.mtime);
    response->mEntityLength = static_cast<int32_t>(st.size);
    setResponseText(response->mContentType, contentTypeOf(path));
    response->mContentEncoding[0] = '\0';
    response->mExtraHeaders[0] = '\0';
    response->mExpires = 0;
    // A head-only request gets the file's length and type without the content being read.
    if (request->mHeadOnly) {
        std::free(path);
        return;
    }

    std::FILE* f = crt::fopen(path, "rb");
    if (!f) {
        std::free(path);
        sendErrorPage(response, kHttpStatusNotFound, "Requested URI %s not found", raw);
        return;
    }
    size_t length = static_cast<size_t>(st.size);
    // malloc(0) may return null, which would make an empty file look like a failed allocation.
    char* data = static_cast<char*>(std::malloc(length ? length : 1));
    if (!data) {
        std::printf("Can't malloc memory for file %s\n", path);
        std::fflush(stdout);
        std::fclose(f);
        std::free(path);
        sendErrorPage(response, kHttpStatusServerError, "Server error, can't allocate memory");
        return;
    }
    size_t got = std::fread(data, 1, length, f);
    // A short read at end of file is accepted, as for a file that shrank after the stat; the
    // entity then gets the length really read.
    if (got < length && !std::feof(f)) {
        std::printf("Error reading data from file %s\n", path);
        std::fflush(stdout);
        std::fclose(f);
        std::free(data);
        std::free(path);
        response->mEntityLength = 0;
        sendErrorPage(response, kHttpStatusNotFound, "Server error reading file for URI %s", raw);
        return;
    }
    std::fclose(f);
    std::free(path);
    // The response owns the buffer from here on, so it is not freed in this function.
    setResponseEntity(response, data, static_cast<int32_t>(got));
}

int handleGetRequest(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    initResponse(response);
    if (const URI_TABLE_ENTRY* row = findUri(gUriTable, request, response)) {
        // Only handlers are serialised; table lookups and file reads run outside the lock.
        EnterCriticalSection(&gPageHandlerLock);
        int result = row->mHandler(request, response);
        LeaveCriticalSection(&gPageHandlerLock);
        return result;
    }
    // findUri has left an error page in the response, which must go before the file gets its turn.
    initResponse(response);
    GetURI(request, response);
    return 1;
}

int handlePostRequest(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    (void)request;
    sendErrorPage(response, kHttpStatusNotImplemented, "Server has not implemented the POST method");
    return 1;
}
