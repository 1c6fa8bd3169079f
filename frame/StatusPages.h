// The page writers of the frame's URI table.
#pragma once

#include "frame/HttpServer.h"

int writeFramesetPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeBannerPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeLinksPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeVersionsPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeFrameStatusPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeMessageLogPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeNetworkAddressPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeDateTimePage(HTTP_REQUEST* request, HTTP_RESPONSE* response);
int writeFrameDescriptionPage(HTTP_REQUEST* request, HTTP_RESPONSE* response);

class CReportLogTask;
// The log the message log page shows (null: the program's log task).
void setStatusPagesLogTask(CReportLogTask* task);
