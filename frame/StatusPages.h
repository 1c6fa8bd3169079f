// The page writers of the frame's URI table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// What the pages show of the program's application; the program installs
// it. Without it the frame has no name of its own, the versions are
// unknown, no panel is linked and a rename is refused.
class CStatusPageData {
public:
    virtual ~CStatusPageData() = default;
    // The frame name the application holds ("" when none).
    virtual std::string frameName() = 0;
    // The version, date and time of a processor of the versions page; false
    // when it is not known.
    virtual bool versionOf(int processor, std::string* version, std::string* date, std::string* time) = 0;
    // The links page's panels: each active connection's name and address
    // (network order).
    virtual void forEachPanel(const std::function<void(const std::string& name, uint32_t address)>& visit) = 0;
    // A frame-name set through the application; false, with the reason, when
    // nothing changed.
    virtual bool renameFrame(const char* name, std::string* why) = 0;
    // Whether the versions page lists a processor whose version is not known
    // (its cells ".") or leaves its row out.
    virtual bool listsUnknownVersions() = 0;
    // Whether the frame status page holds the chassis's sections (power
    // supplies and temperature, fan board, video sync, disk space) before its
    // board table.
    virtual bool showsChassisSections() = 0;
};
void setStatusPageData(CStatusPageData* data);
