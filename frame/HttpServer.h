// The frame's embedded HTTP/1.0 server: one listener thread and one thread
// per accepted connection, each connection carrying exactly one request.
// GET and HEAD go to the get handler, POST (after its form data have been
// merged into the query) to the post handler that the pages hand over.
//
// Texts of the request records are malloc'd and owned by the record; the
// response's entity body is owned by the response and released by the
// server after sending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Room for any text of formatHttpDate, terminator included.
constexpr size_t kHttpDateSize = 40;
// The receive buffer of a connection; a request or header line must be
// shorter.
constexpr size_t kHttpReceiveBufferSize = 1024;

extern const char kHttpStatusOk[];               // "200 OK"
extern const char kHttpStatusNotModified[];      // "304 Not Modified"
extern const char kHttpStatusBadRequest[];       // "400 Bad Request"
extern const char kHttpStatusNotFound[];         // "404 Not Found"
extern const char kHttpStatusServerError[];      // "500 Internal Server Error"
extern const char kHttpStatusNotImplemented[];   // "501 Not Implemented"

// One line of the request (the request line first, then each header line);
// one allocation holds the node and its text.
struct REQUEST_LINE {
    REQUEST_LINE* mNext;
    char* mText;  // NUL-terminated, directly after the node
};

struct HTTP_REQUEST {
    char* mRawUri;         // as received, up to the first blank or tab
    char* mPath;           // decoded, backslash-separated, starts with "\"
    size_t mPathLength;    // decoded bytes; more than strlen(mPath) when the URI held %00
    char* mParameters;     // after the first ";" of the path part, or null
    char* mQuery;          // after the first "?" (not decoded), or null
    char* mFrom;
    int32_t mContentLength;  // also the length of mEntityBody
    char* mEntityBody;
    char* mContentType;
    char* mContentEncoding;
    uint32_t mLocalAddress;  // network order; all ones when unknown
    bool mHeadOnly;
    time_t mIfModifiedSince;   // 0: no condition
    int32_t mIfModifiedLength;  // 0: any length
};

struct HTTP_RESPONSE {
    time_t mLastModified;  // 0: none
    int32_t mEntityLength;
    char* mEntityBody;     // malloc'd, owned by the response
    time_t mExpires;       // 0: none
    char mContentType[64];
    char mContentEncoding[64];  // empty: none
    char mStatus[64];           // empty: "200 OK"
    char mExtraHeaders[256];    // appended verbatim to the headers
};

// One part of a multipart/form-data body.
struct FORM_FIELD {
    char* mName;   // percent-encoded
    char* mValue;  // percent-encoded; a file part's file name
    FORM_FIELD* mNext;
    char* mFileContentType;
    char* mFileData;
    int32_t mFileDataLength;
};

struct FORM_DATA {
    size_t mTotalSize;  // sum of encoded name + 1 and encoded value + 1
    FORM_FIELD* mFirst;
    FORM_FIELD* mLast;
};

// What the server hands each parsed request to: GET and HEAD to the get
// handler, POST to the post handler. The frame's pages hand theirs over
// before the server starts (installWebPages, frame/WebPages.h); a request
// without a handler is answered "404 Not Found".
typedef int (*HTTP_REQUEST_HANDLER)(HTTP_REQUEST* request, HTTP_RESPONSE* response);
void setHttpRequestHandlers(HTTP_REQUEST_HANDLER get, HTTP_REQUEST_HANDLER post);

// 1 when the server runs, 0 on any failure. Port 0: the service "http"
// over "tcp", else 80.
int StartWebServer(uint16_t port);
// Stops a running server: sets the terminate event when signal is non-zero
// and waits (at most 120 s) for the listener to end.
void StopWebServer(int signal);
bool isWebServerRunning();
// Connection threads that have not ended yet.
int activeWebConnections();

// Serves one accepted connection (a ws::SOCKET, the client's
// ws::sockaddr_in) on the calling thread and closes it, as a connection
// thread of the server does.
void serveWebConnection(uint32_t socket, const void* clientAddress);

// "Sun, 06 Nov 1994 08:49:37 GMT" (gmt) or "... Local Time"; out holds at
// least kHttpDateSize bytes.
void formatHttpDate(time_t t, char* out, int gmt);
// The three HTTP date forms (the value ends at a ";"); 0 for a bad date or
// one later than now.
time_t parseHttpDate(const char* value);

// Fills the URI members of the request from the text after the method.
// false: status and error entity are set in the response.
bool parseRequestUri(const char* text, HTTP_REQUEST* request, HTTP_RESPONSE* response);
// Releases the URI texts, the query and the body (length 0).
void releaseRequestTexts(HTTP_REQUEST* request);
// Releases every text of the request.
void releaseRequest(HTTP_REQUEST* request);

// POSTed form data into the query; 0, or -2 when memory is exhausted.
int mergeUrlEncodedBody(HTTP_REQUEST* request);
// 0, -1 (cannot be interpreted), -2 (memory) or -3 (more than one file).
int parseMultipartForm(const HTTP_REQUEST* request, FORM_DATA* form);
int mergeFormIntoQuery(HTTP_REQUEST* request, FORM_DATA* form);
void releaseForm(FORM_DATA* form);

// Response helpers. Texts longer than their field are cut.
void setResponseText(char* field, size_t size, const char* text);
template <size_t N>
inline void setResponseText(char (&field)[N], const char* text) {
    setResponseText(field, N, text);
}
// Takes ownership of body (malloc'd) and releases the previous one.
void setResponseEntity(HTTP_RESPONSE* response, char* body, int32_t length);
void releaseResponseEntity(HTTP_RESPONSE* response);
// A small HTML entity with the formatted message (at most 1023 characters).
void setErrorEntity(HTTP_RESPONSE* response, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A console report, re-flowed to 80 columns; a fatal one adds the shut-down
// line.
void reportHttpError(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
