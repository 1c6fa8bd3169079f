// The frame's side of the HTTP server: the request handlers, the URI table
// of page writers and the serving of plain files from "c:\html".
#pragma once

#include "frame/HttpServer.h"
#include "platform/win32.h"

// A page writer: fills the response and answers 1 when a body was
// produced, else 0.
typedef int (*HTTP_PAGE_HANDLER)(HTTP_REQUEST* request, HTTP_RESPONSE* response);

// A row of a URI table; the table ends with a row whose members are all
// null. The empty URI names the root "/". A row whose URI ends in "/" may
// lead to a sub-table instead of a handler.
struct URI_TABLE_ENTRY {
    const char* mUri;
    HTTP_PAGE_HANDLER mHandler;
    const char* mTitle;
    const URI_TABLE_ENTRY* mSubTable;
};

// The frame's page table, and the table the GET handler looks in (the
// frame's unless a test points it elsewhere).
extern const URI_TABLE_ENTRY kFrameUriTable[];
extern const URI_TABLE_ENTRY* gUriTable;

// Page writers run one at a time under it; the frame's network start-up
// initialises it before the server starts.
extern CRITICAL_SECTION gPageHandlerLock;
// Initialises the page-handler lock; later calls (a frame started again)
// keep the lock there is.
void initPageHandlerLock();
// The frame's pages for the server: the lock initialised and the GET and
// POST handlers below handed over. Before the server starts.
void installWebPages();

int handleGetRequest(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int handlePostRequest(HTTP_REQUEST* request, HTTP_RESPONSE* response);

// The matching row, or null with a 404 (or 500) error page in the response.
const URI_TABLE_ENTRY* findUri(const URI_TABLE_ENTRY* table, const HTTP_REQUEST* request, HTTP_RESPONSE* response);
// Serves the file of the request's path under "c:\html".
void GetURI(HTTP_REQUEST* request, HTTP_RESPONSE* response);

void initResponse(HTTP_RESPONSE* response);
void sendErrorPage(HTTP_RESPONSE* response, const char* status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Start and finish a page writer's document; 0 with a 500 error page when
// the document could not be made.
int beginPage(HTTP_RESPONSE* response);
int endPage(HTTP_RESPONSE* response);
int htmlToResponse(HTTP_RESPONSE* response);

// The content type of a file path by its extension ("" when not listed).
const char* contentTypeOf(const char* path);
