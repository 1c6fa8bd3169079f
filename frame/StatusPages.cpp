// The frame's status pages: frameset, banner, links, software versions,
// frame status, message log, network addresses, date and time, and the
// frame description. Their forms arrive as GET query strings: outside
// input, every field checked before it changes anything.
#include "frame/StatusPages.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/HtmlWriter.h"
#include "frame/network/IPConfig.h"
#include "frame/IPConfigMenu.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/WebPages.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "platform/crt.h"
#include "platform/sockets.h"
#include "platform/win32.h"

namespace {

constexpr int kBlue = 0x0000FF;
constexpr int kRed = 0xCC0000;
constexpr int kDarkRed = 0xDD0000;
constexpr int kWhite = 0xFFFFFF;

// ---- common pieces ----

std::atomic<CStatusPageData*> gPageData{nullptr};

std::string frameName() {
    CStatusPageData* data = gPageData.load();
    std::string text = data ? data->frameName() : "";
    return text.empty() ? "Solvane System" : text;
}

void colored(int color, const char* text) {
    htmlOpenTag("<FONT>", kAttrFace, "arial", kAttrColor, color, nullptr);
    htmlText("%s", text);
    htmlCloseTag("<FONT>");
}
void blue(const char* text) { colored(kBlue, text); }
void red(const char* text) { colored(kRed, text); }

// The head of a content page with live data or a form, through the rule.
void contentHead(const char* title, const char* rule = "<HR>\n") {
    htmlOpenTag("<META>\n", kAttrHttpEquiv, "Pragma", kAttrContent, "no-cache", nullptr);
    htmlOpenTag("<META>\n", kAttrHttpEquiv, "Expires", kAttrContent, "-1", nullptr);
    htmlElement("<TITLE>", "%s", title);
    htmlText("\n");
    htmlCloseTag("<HEAD>\n");
    htmlOpenTag("<BODY>\n", kAttrBgColor, kWhite, nullptr);
    htmlElement("<H2>", "%s", title);
    htmlPrintf("%s", rule);
}

int contentEnd(HTTP_RESPONSE* response) {
    htmlCloseTag("<BODY>\n");
    writeNoCacheTrailer();
    return htmlToResponse(response);
}

void openTable() {
    htmlOpenTag("<TABLE>\n", kAttrCols, 3, kAttrBorder, 3, kAttrCellSpacing, 3, kAttrCellPadding, 5, kAttrAlign,
                "center", nullptr);
}

void headerCell(const char* text, int width) {
    htmlOpenTag("<TH>", kAttrWidth, width, nullptr);
    htmlText("%s", text);
    htmlCloseTag("<TH>\n");
}

std::string dotted(uint32_t networkOrder) {
    ws::in_addr a;
    a.s_addr = networkOrder;
    return ws::inet_ntoa(a);
}

// A whole decimal number within [lo, hi], and nothing else.
bool parseNumber(const char* text, long lo, long hi, long* out) {
    if (!*text) return false;
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    if (std::strlen(text) > 6) return false;
    long v = std::strtol(text, nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// ---- form records ----

struct LogForm {
    char name[20];
    char action[20];
};
const QUERY_FIELD kLogFields[] = {
    {"name", "%s", 0, offsetof(LogForm, name), sizeof(LogForm::name)},
    {"action", "%s", 0, offsetof(LogForm, action), sizeof(LogForm::action)},
    {nullptr, nullptr, 0, 0, 0},
};

struct NetworkForm {
    char fields[6][32];
};
const QUERY_FIELD kNetworkFields[] = {
    {"FrameIP", "%s", 0, 0, 32},         {"FrameSubnet", "%s", 0, 32, 32},
    {"FrameGateway", "%s", 0, 64, 32},   {"StillstoreIP", "%s", 0, 96, 32},
    {"StillstoreSubnet", "%s", 0, 128, 32}, {"StillstoreGateway", "%s", 0, 160, 32},
    {nullptr, nullptr, 0, 0, 0},
};

struct DateForm {
    char year[10];
    char month[6];
    char day[6];
    char hour[6];
    char min[6];
    char sec[6];
    char action[32];
};
const QUERY_FIELD kDateFields[] = {
    {"year", "%s", 0, offsetof(DateForm, year), sizeof(DateForm::year)},
    {"month", "%s", 0, offsetof(DateForm, month), sizeof(DateForm::month)},
    {"day", "%s", 0, offsetof(DateForm, day), sizeof(DateForm::day)},
    {"hour", "%s", 0, offsetof(DateForm, hour), sizeof(DateForm::hour)},
    {"min", "%s", 0, offsetof(DateForm, min), sizeof(DateForm::min)},
    {"sec", "%s", 0, offsetof(DateForm, sec), sizeof(DateForm::sec)},
    {"action", "%s", 0, offsetof(DateForm, action), sizeof(DateForm::action)},
    {nullptr, nullptr, 0, 0, 0},
};

struct DescriptionForm {
    char name[16];
    char assetTag[32];
    char location[32];
};
const QUERY_FIELD kDescriptionFields[] = {
    {"FrameName", "%s", 0, offsetof(DescriptionForm, name), sizeof(DescriptionForm::name)},
    {"AssetTag", "%s", 0, offsetof(DescriptionForm, assetTag), sizeof(DescriptionForm::assetTag)},
    {"Location", "%s", 0, offsetof(DescriptionForm, location), sizeof(DescriptionForm::location)},
    {nullptr, nullptr, 0, 0, 0},
};

// Parses a non-empty query into the cleared record; false after writing the
// page's error line.
template <typename Record>
bool parseQuery(const HTTP_REQUEST* request, const QUERY_FIELD* table, Record* record, const char* errorFormat,
                bool* parsed) {
    std::memset(record, 0, sizeof *record);
    *parsed = false;
    if (!request->mQuery || !*request->mQuery) return true;
    char error[kFormErrorSize] = {};
    if (parseFormFields(table, record, request->mQuery, error) != 0) {
        htmlText(errorFormat, error);
        return false;
    }
    *parsed = true;
    return true;
}

}  // namespace

// ---- frameset, banner, links ----

void setStatusPageData(CStatusPageData* data) { gPageData.store(data); }

int writeFramesetPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlElement("<TITLE>", "%s", frameName().c_str());
    htmlCloseTag("<HEAD>\n");
    htmlOpenTag("<FRAMESET>\n", kAttrRows, "100,*", kAttrFrameBorder, "no", nullptr);
    htmlOpenTag("<FRAME>\n", kAttrSrc, "banner.htm", kAttrScrolling, "no", nullptr);
    htmlOpenTag("<FRAMESET>\n", kAttrColsList, "180,*", nullptr);
    htmlOpenTag("<FRAME>\n", kAttrSrc, "links.htm", nullptr);
    htmlOpenTag("<FRAME>\n", kAttrSrc, "versions.htm", kAttrName, "root", nullptr);
    htmlCloseTag("<FRAMESET>\n");
    htmlCloseTag("<FRAMESET>\n");
    return endPage(response);
}

int writeBannerPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlElement("<TITLE>", "%s", frameName().c_str());
    htmlCloseTag("<HEAD>\n");
    htmlOpenTag("<BODY>\n", kAttrBgColor, kWhite, kAttrBackground, "mlog.gif", nullptr);
    return endPage(response);
}

int writeLinksPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlElement("<TITLE>", "%s", frameName().c_str());
    htmlCloseTag("<HEAD>\n");
    htmlOpenTag("<BODY>\n", kAttrBgColor, kWhite, kAttrBackground, "mback.gif", nullptr);
    htmlOpenTag("<TABLE>\n", kAttrCellSpacing, 0, kAttrCellPadding, 0, kAttrWidth, 160, kAttrBorder, 0, nullptr);
    htmlPrintf("<TR><TD><BR></TD></TR>\n<TR>");
    htmlOpenTag("<TD>", kAttrWidth, 40, nullptr);
    htmlPrintf("</TD><TD>\n");
    auto link = [](const char* href, const char* target, const char* text) {
        htmlPrintf("<H4>");
        htmlOpenTag("<A>", kAttrHref, href, kAttrTarget, target, nullptr);
        htmlText("%s", text);
        htmlPrintf("</A></H4>\n");
    };
    for (const URI_TABLE_ENTRY* row = kFrameUriTable; row->mUri || row->mHandler; ++row)
        if (row->mTitle) link(row->mUri, "root", row->mTitle);
    uint32_t imageStore = 0, facility = 0;
    CIPConfig(1).getIPAddress(&imageStore);
    CIPConfig(0).getIPAddress(&facility);
    std::string href = "http://" + dotted(imageStore) + "?frame=http://" + dotted(facility);
    link(href.c_str(), "_top", "ImageStore");
    if (CStatusPageData* data = gPageData.load()) {
        data->forEachPanel([&](const std::string& name, uint32_t address) {
            if (name != "RT Panel" && name != "Aux Panel") return;
            std::string panel = "http://" + dotted(address);
            link(panel.c_str(), "_top", name.c_str());
        });
    }
    htmlPrintf("</TD></TR>\n");
    htmlCloseTag("<TABLE>\n");
    return endPage(response);
}

// ---- software versions ----

namespace {
struct VersionRow {
    int processor;
    const char* label;
};
const VersionRow kVersionRows[] = {
    {0, "Frame"}, {2, "RT Panel"}, {3, "Menu Panel"}, {4, "Aux Panel"}, {5, "Image Store"},
};
std::string shown(const std::string& text) { return text.empty() || text == " " ? "." : text; }
}  // namespace

int writeVersionsPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    contentHead("Current Software Versions");
    openTable();
    htmlPrintf("<TR>");
    for (const char* h : {"Processor", "Version", "Date"}) headerCell(h, 150);
    htmlPrintf("</TR>\n");
    CStatusPageData* data = gPageData.load();
    for (const VersionRow& r : kVersionRows) {
        std::string version, date, time;
        const bool known = data && data->versionOf(r.processor, &version, &date, &time);
        if (!known && data && !data->listsUnknownVersions()) continue;
        htmlPrintf("<TR><TH>");
        htmlText("%s", r.label);
        htmlPrintf("</TH><TD>");
        blue(shown(version).c_str());
        htmlPrintf("</TD><TD>");
        blue((shown(date) + " " + shown(time)).c_str());
        htmlPrintf("</TD></TR>\n");
    }
    htmlCloseTag("<TABLE>\n");
    return contentEnd(response);
}

// ---- frame status ----

namespace {

// Frame rates as the page shows them. A rate with a fractional form asks
// the table whether the reference runs at the whole number instead.
void writeFrameRate(CVideoStandardTable& table, uint32_t rate, uint32_t standard) {
    char text[32];
    struct Fractional {
        uint32_t rate;
        double shown;
    };
    static const Fractional kFractional[] = {{24, 23.97}, {30, 29.97}, {48, 47.95}};
    if (rate == 25 || rate == 50) {
        std::snprintf(text, sizeof text, "%uHz", rate);
    } else if (rate == 60) {
        bool ntsc = standard == 0 || standard == 2 || standard == 3;
        if (!ntsc) std::snprintf(text, sizeof text, "60Hz");
        else if (standard != 0 && table.isWholeNumberRate()) std::snprintf(text, sizeof text, "%uHz", rate);
        else std::snprintf(text, sizeof text, "%5.2fHz", 59.94);
    } else {
        std::snprintf(text, sizeof text, "0Hz");
        for (const Fractional& f : kFractional) {
            if (f.rate != rate) continue;
            if (table.isWholeNumberRate()) std::snprintf(text, sizeof text, "%uHz", rate);
            else std::snprintf(text, sizeof text, "%5.2fHz", f.shown);
        }
    }
    blue(text);
}

const char* const kScanTexts[] = {"Progressive", "Interlaced", "Segmented Frame"};
const int kResolutions[] = {525, 625, 720, 1080};

}  // namespace

namespace {

// An identity text of the chassis (its default when it cannot be read).
std::string chassisText(const CChassisInfoServices& chassis, bool (CChassisInfoServices::*get)(char*, size_t) const) {
    char text[CChassisInfoServices::kTextBufferSize];
    (chassis.*get)(text, sizeof text);
    return text;
}

}  // namespace

namespace {

// The sections of the frame status page before its board table.
void writeChassisSections(CChassisInfoServices* chassis) {
    static CVideoStandardTable* table = new CVideoStandardTable();
    htmlElement("<H4>", "Power Supply and Chassis Status");
    htmlText("\n");
    htmlPrintf("<PRE>");
    CPowerSupplyStatus supply;
    for (uint16_t n = 1; chassis->getPowerSupplyStatus(static_cast<uint16_t>(n - 1), supply); ++n) {
        htmlText("Power Supply %d Status : ", n);
        if (supply.mPresent) {
            blue("Present ");
            if (supply.mGood) blue("OK");
            else red("Failed");
        } else {
            red("Not Present");
        }
        htmlText("\n");
        CPowerSupplySet& set = CPowerSupplySet::instance();
        for (uint32_t i = 0; supply.mPresent && i < set.getIdentityCount(n - 1u); ++i) {
            const CPowerSupplyIdentity id = set.getIdentity(n - 1u, i);
            if (id.mValid) htmlText("    %-22s: %s\n", id.mName, id.printableText().c_str());
        }
    }
    CTemperatureStatus temperature;
    chassis->getChassisTemperature(temperature);
    htmlText("Chassis Temperature   : ");
    blue(temperature.mText);
    if (temperature.mLevel >= 3) {
        htmlOpenTag("<FONT>", kAttrFace, "arial", kAttrColor, kRed, nullptr);
        htmlPrintf("<H4>");
        htmlText("\nWarning! The Frame is running %s!\n", temperature.mText);
        if (temperature.mLevel == 4) htmlText("\n!!! Frame shutdown recommended !!!\n\n");
        htmlText("Check that the Frame door is closed, the Fan Board is working and air flow is unobstructed");
        htmlPrintf("</H4>");
        htmlCloseTag("<FONT>");
    }
    htmlCloseTag("<PRE>\n");

    htmlText("\n");
    htmlElement("<H4>", "Fan Board Status");
    htmlText("\n");
    uint16_t state = CCorvantaFanBoard::instance().getState();
    if (state == 0) {
        htmlPrintf("<PRE>");
        htmlText("Fan Board status not available, system starting\n");
        htmlCloseTag("<PRE>\n");
    } else if (state == 1) {
        htmlPrintf("<PRE>");
        htmlText("Fan Board not present\n");
        htmlCloseTag("<PRE>\n");
    } else {
        htmlPrintf("<PRE>");
        htmlText("Fan Board present\n");
        htmlCloseTag("<PRE>\n");
        htmlPrintf("<P>\n");
        openTable();
        htmlPrintf("<TR>");
        headerCell("Fan", 50);
        headerCell("State", 100);
        headerCell("Speed", 80);
        htmlPrintf("</TR>\n");
        uint16_t fans = CCorvantaFanBoard::instance().getNumFans();
        for (uint16_t f = 0; f < fans; ++f) {
            htmlPrintf("<TR><TH>");
            htmlText("%2d", f + 1);
            htmlPrintf("</TH><TD>");
            CFanStatus fan;
            if (!chassis->getFanStatus(f, fan)) {
                blue("unknown");
                htmlPrintf("</TD><TD>");
                blue("unknown");
            } else {
                blue(!fan.mPresent ? "Missing" : fan.mRunning ? "OK" : "Failed");
                htmlPrintf("</TD><TD>");
                char speed[32];
                std::snprintf(speed, sizeof speed, "%d RPM\n", fan.mSpeed);
                blue(speed);
            }
            htmlPrintf("</TD></TR>\n");
        }
        htmlCloseTag("<TABLE>\n");
    }

    htmlText("\n");
    htmlElement("<H4>", "Video Sync Status");
    htmlText("\n");
    htmlPrintf("<PRE>");
    bool present = table->isReferencePresent();
    bool locked = table->isReferenceLocked();
    uint32_t standard = table->getStandard();
    htmlText("Reference Signal    : ");
    if (present) blue("Present");
    else red("Not Present");
    htmlText("\nReference Lock      : ");
    if (locked) blue("Locked");
    else red("Not Locked");
    htmlText("\nVideo Frame Rate    : ");
    writeFrameRate(*table, table->getFrameRate(), standard);
    htmlText("\nVertical Resolution : ");
    char resolution[16];
    std::snprintf(resolution, sizeof resolution, "%d", standard < 4 ? kResolutions[standard] : 0);
    blue(resolution);
    htmlText("\nScan Type           : ");
    uint32_t scan = table->getScan();
    blue(scan < 3 ? kScanTexts[scan] : "Unknown");
    htmlText("\n");
    htmlCloseTag("<PRE>\n");

    htmlText("\n");
    htmlElement("<H4>", "Disk Space Status");
    htmlText("\n");
    htmlPrintf("<PRE>");
    std::string total, free;
    getDiskSpaceText("C:\\", &total, &free);
    htmlText("Available : ");
    blue(free.c_str());
    htmlText("\nCapacity  : ");
    blue(total.c_str());
    htmlText("\n");
    htmlCloseTag("<PRE>\n");
    htmlPrintf("<P><P>");
}

// The board table: a row per slot of the chassis, present or not.
void writeBoardTable(CChassisInfoServices* chassis) {
    htmlElement("<H4>", "Frame Board Status");
    htmlText("\n");
    htmlPrintf("<P>\n");
    openTable();
    htmlPrintf("<TR>");
    struct Column {
        const char* text;
        int width;
    };
    static const Column kColumns[] = {{"Slot", 50}, {"Board", 150}, {"Present", 50}, {"ID", 50},
                                      {"Rev.", 50}, {"Power", 50},  {"State", 150}};
    for (const Column& c : kColumns) headerCell(c.text, c.width);
    htmlPrintf("</TR>\n");
    CSlotInfo slot;
    for (uint16_t s = 0; s < 6 && chassis->getSlotInfo(s, slot); ++s) {
        htmlPrintf("<TR><TH>");
        htmlText("%c", chassis->getSlotLetter(s));
        htmlPrintf("</TH><TD>");
        blue(slot.mSlotName);
        htmlPrintf("</TD><TD>");
        if (slot.mPresent) {
            char id[16], rev[16];
            std::snprintf(id, sizeof id, "%X", slot.mBoardID);
            std::snprintf(rev, sizeof rev, "%2X", slot.mRevision);
            blue("Yes");
            htmlPrintf("</TD><TD>");
            blue(id);
            htmlPrintf("</TD><TD>");
            blue(rev);
            htmlPrintf("</TD><TD>");
            if (slot.mPowerOK) blue("OK");
            else red("BAD");
            htmlPrintf("</TD><TD>");
            blue(slot.mStateText);
        } else {
            colored(kDarkRed, "No");
            for (int i = 0; i < 4; ++i) htmlPrintf("</TD><TD>n/a");
        }
        htmlPrintf("</TD></TR>\n");
    }
    htmlCloseTag("<TABLE>\n");
}

}  // namespace

int writeFrameStatusPage(HTTP_REQUEST*, HTTP_RESPONSE* response) {
    static CChassisInfoServices* chassis = new CChassisInfoServices();
    if (!beginPage(response)) return 0;
    contentHead("Current Frame Status", "<HR>");
    CStatusPageData* data = gPageData.load();
    if (!data || data->showsChassisSections()) writeChassisSections(chassis);
    writeBoardTable(chassis);
    return contentEnd(response);
}

// ---- message log ----

namespace {

bool equalsNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

// The log file a query's name field stands for: only "c:\logs\log<n>.txt"
// with n from 1 to 20, rebuilt from the number; "" for anything else.
std::string logFileOfField(const char* field) {
    static const char kPrefix[] = "c:\\logs\\log";
    size_t prefix = sizeof kPrefix - 1;
    if (!equalsNoCase(field, kPrefix, prefix)) return "";
    const char* p = field + prefix;
    long n = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 3) {
        n = n * 10 + (*p++ - '0');
        ++digits;
    }
    if (digits == 0 || !equalsNoCase(p, ".txt", 5) || n < 1 || n > CReportLogTask::kNumberOfFiles) return "";
    char name[32];
    std::snprintf(name, sizeof name, "c:\\logs\\log%ld.txt", n);
    return name;
}

// Installed from the main thread, read by the page threads.
std::atomic<CReportLogTask*> gLogTask{nullptr};

void writeLogForm(const char* file) {
    htmlOpenTag("<FORM>\n", kAttrMethod, "GET", kAttrAction, "currentLogFile.htm", nullptr);
    htmlOpenTag("<INPUT>\n", kAttrType, "HIDDEN", kAttrName, "name", kAttrValue, file, nullptr);
    for (const char* action : {"Previous", "Current", "Next"})
        htmlOpenTag("<INPUT>\n", kAttrType, "submit", kAttrName, "action", kAttrValue, action, nullptr);
}

}  // namespace

void setStatusPagesLogTask(CReportLogTask* task) { gLogTask = task; }

int writeMessageLogPage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    htmlOpenTag("<META>\n", kAttrHttpEquiv, "Pragma", kAttrContent, "no-cache", nullptr);
    htmlOpenTag("<META>\n", kAttrHttpEquiv, "Expires", kAttrContent, "-1", nullptr);
    htmlElement("<TITLE>", "%s", "Current Error Log File");
    htmlCloseTag("<HEAD>\n");
    htmlOpenTag("<BODY>\n", kAttrBgColor, kWhite, nullptr);

    CReportLogTask* log = gLogTask.load();
    if (!log) log = CReportLogTask::getExistingInstance();
    // Only log files are shown, whatever the index file or the query name.
    char file[CReportLogTask::kMaxName + 1] = {};
    std::snprintf(file, sizeof file, "%s", log ? logFileOfField(log->getCurrentLogName().c_str()).c_str() : "");
    LogForm form;
    bool parsed = false;
    if (!parseQuery(request, kLogFields, &form, "Error parsing query string: %s\n", &parsed)) return endPage(response);
    if (parsed && log) {
        bool previous = std::strcmp(form.action, "Previous") == 0;
        bool next = std::strcmp(form.action, "Next") == 0;
        std::string named = logFileOfField(form.name);
        if ((previous || next) && !named.empty()) {
            std::snprintf(file, sizeof file, "%s", named.c_str());
            if (previous) log->getPreviousLogFile(file, sizeof file);
            else log->getNextLogFile(file, sizeof file);
        }
    }
    htmlElement("<H2>", "Solvane Frame Message Log: %s", file);
    writeLogForm(file);
    htmlPrintf("<HR>\n");
    std::FILE* f = file[0] ? crt::fopen(file, "r") : nullptr;
    if (!f) {
        htmlText("Error opening file: %s\n", file);
        return endPage(response);
    }
    htmlPrintf("<PRE>");
    char line[256];
    bool lineStart = true;
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        if (lineStart) htmlPrintf("<BR>");
        htmlEscape(line, n);
        lineStart = n > 0 && line[n - 1] == '\n';
    }
    htmlCloseTag("<PRE>");
    htmlPrintf("<BR>");
    std::fclose(f);
    htmlPrintf("<HR>\n");
    writeLogForm(file);
    htmlCloseTag("<FORM>\n");
    return contentEnd(response);
}

// ---- network addresses ----

namespace {

struct AddressField {
    uint16_t interfaceNumber;
    const char* label;
    const char* name;
    void (CIPConfig::*save)(uint32_t);
    void (CIPConfig::*get)(uint32_t*);
    int kind;
};
const AddressField kAddressFields[6] = {
    {0, "IP Address  :", "FrameIP", &CIPConfig::saveIPAddress, &CIPConfig::getIPAddress, kAddressIP},
    {0, "Subnet Mask :", "FrameSubnet", &CIPConfig::saveSubnetMask, &CIPConfig::getSubnetMask, kAddressMask},
    {0, "Gateway IP  :", "FrameGateway", &CIPConfig::saveGateway, &CIPConfig::getGateway, kAddressGateway},
    {1, "IP Address  :", "StillstoreIP", &CIPConfig::saveIPAddress, &CIPConfig::getIPAddress, kAddressIP},
    {1, "Subnet Mask :", "StillstoreSubnet", &CIPConfig::saveSubnetMask, &CIPConfig::getSubnetMask, kAddressMask},
    {1, "Gateway IP  :", "StillstoreGateway", &CIPConfig::saveGateway, &CIPConfig::getGateway, kAddressGateway},
};

void writeAddressLine(const AddressField& a) {
    CIPConfig config(a.interfaceNumber);
    uint32_t value = 0;
    (config.*a.get)(&value);
    htmlPrintf("<BR>");
    htmlText("%s", a.label);
    htmlOpenTag("<INPUT>", kAttrType, "text", kAttrName, a.name, kAttrValue, dotted(value).c_str(), nullptr);
}

}  // namespace

int writeNetworkAddressPage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    contentHead("Frame Network Addresses");
    htmlPrintf("<PRE>");
    NetworkForm form{};
    bool parsed = false;
    if (!parseQuery(request, kNetworkFields, &form, "Error parsing network settings: %s\n", &parsed))
        return endPage(response);
    if (parsed) {
        // The console's checks: a refused field keeps its value and the page
        // names it (the broadcast address would leave the frame unreachable).
        for (size_t i = 0; i < 6; ++i) {
            if (!form.fields[i][0]) continue;
            uint32_t value = 0;
            if (const char* refusal = addressRefusal(kAddressFields[i].kind, form.fields[i], &value)) {
                htmlText("%s not changed: %s", kAddressFields[i].name, refusal);
                continue;
            }
            CIPConfig config(kAddressFields[i].interfaceNumber);
            (config.*kAddressFields[i].save)(value);
        }
    }
    htmlOpenTag("<FORM>\n", kAttrAction, "frnetadr.htm", kAttrMethod, "GET", nullptr);
    htmlElement("<H3>", "Facility LAN");
    for (size_t i = 0; i < 3; ++i) writeAddressLine(kAddressFields[i]);
    htmlPrintf("<BR><P><BR>");
    htmlElement("<H3>", "Image Store LAN");
    for (size_t i = 3; i < 6; ++i) writeAddressLine(kAddressFields[i]);
    htmlCloseTag("<PRE>\n");
    htmlOpenTag("<INPUT>\n", kAttrType, "submit", kAttrValue, "Save New Settings", nullptr);
    htmlPrintf("<P><P>");
    htmlText("Note: After changing IP addresses, you must reboot the frame for them to take effect");
    htmlPrintf("<BR>");
    colored(kDarkRed, "Caution: ");
    htmlText("Changing a network address to an incorrect value may render the system inoperable");
    htmlCloseTag("<FORM>\n");
    return contentEnd(response);
}

// ---- date and time ----

int writeDateTimePage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    contentHead("Frame Date And Time");
    htmlPrintf("<PRE>");
    DateForm form;
    bool parsed = false;
    if (!parseQuery(request, kDateFields, &form, "Error parsing date/time: %s\n", &parsed)) return endPage(response);
    if (parsed && std::strstr(form.action, "Save")) {
        struct Field {
            const char* text;
            long lo, hi;
        } fields[] = {{form.year, 1601, 9999}, {form.month, 1, 12}, {form.day, 1, 31},
                      {form.hour, 0, 23},      {form.min, 0, 59},   {form.sec, 0, 59}};
        long v[6];
        bool valid = true;
        for (int i = 0; i < 6; ++i) valid = valid && parseNumber(fields[i].text, fields[i].lo, fields[i].hi, &v[i]);
        if (valid) {
            SYSTEMTIME t{};
            t.wYear = static_cast<WORD>(v[0]);
            t.wMonth = static_cast<WORD>(v[1]);
            t.wDay = static_cast<WORD>(v[2]);
            t.wHour = static_cast<WORD>(v[3]);
            t.wMinute = static_cast<WORD>(v[4]);
            t.wSecond = static_cast<WORD>(v[5]);
            if (!SetLocalTime(&t)) htmlText("Date and time not set: not a valid date\n");
        } else {
            htmlText("Date and time not set: a field is missing or out of range\n");
        }
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    htmlOpenTag("<FORM>\n", kAttrAction, "date.htm", kAttrMethod, "GET", nullptr);
    struct Input {
        const char* heading;
        const char* label;
        const char* name;
        int value;
        int maxLength;
        const char* range;
    } inputs[] = {
        {"Date", "Day    :", "day", now.wDay, 2, " Range 1 to 31"},
        {nullptr, "Month  :", "month", now.wMonth, 2, " Range 1 to 12"},
        {nullptr, "Year   :", "year", now.wYear, 4, ""},
        {"Time", "Hour   :", "hour", now.wHour, 2, " Range 0 to 23"},
        {nullptr, "Minute :", "min", now.wMinute, 2, " Range 0 to 59"},
        {nullptr, "Second :", "sec", now.wSecond, 2, " Range 0 to 59"},
    };
    for (const Input& in : inputs) {
        if (in.heading) htmlElement("<H3>", "%s", in.heading);
        char value[16];
        std::snprintf(value, sizeof value, "%d", in.value);
        htmlPrintf("<BR>");
        htmlText("%s", in.label);
        htmlOpenTag("<INPUT>", kAttrType, "text", kAttrName, in.name, kAttrValue, value, kAttrSize, 4, kAttrMaxLength,
                    in.maxLength, nullptr);
        htmlText("%s", in.range);
    }
    htmlCloseTag("<PRE>\n");
    for (const char* action : {"Save New Settings", "Refresh"})
        htmlOpenTag("<INPUT>\n", kAttrType, "submit", kAttrName, "action", kAttrValue, action, nullptr);
    htmlCloseTag("<FORM>\n");
    return contentEnd(response);
}

// ---- frame description ----

namespace {

// A frame-name set to the system configuration; false (nothing changed)
// without an application or when it is refused.
bool renameFrame(const char* name, std::string* why) {
    CStatusPageData* data = gPageData.load();
    if (!data) {
        *why = "no application is running";
        return false;
    }
    return data->renameFrame(name, why);
}

}  // namespace

int writeFrameDescriptionPage(HTTP_REQUEST* request, HTTP_RESPONSE* response) {
    if (!beginPage(response)) return 0;
    contentHead("Frame Description");
    htmlPrintf("<PRE>");
    DescriptionForm form;
    bool parsed = false;
    if (!parseQuery(request, kDescriptionFields, &form, "Error parsing frame description: %s\n", &parsed))
        return endPage(response);
    CChassisInfoServices chassis;
    if (parsed) {
        std::string why;
        if (!renameFrame(form.name, &why)) htmlText("Frame name not changed: %s\n", why.c_str());
        chassis.setAssetTag(form.assetTag);
        chassis.setLocation(form.location);
    }
    htmlOpenTag("<FORM>\n", kAttrAction, "frdesc.htm", kAttrMethod, "GET", nullptr);
    htmlElement("<H3>", "Description");
    struct Line {
        const char* label;
        const char* name;
        std::string value;
    } lines[] = {
        {"Name      :", "FrameName", chassisText(chassis, &CChassisInfoServices::getSystemName)},
        {"Asset Tag :", "AssetTag", chassisText(chassis, &CChassisInfoServices::getAssetTag)},
        {"Location  :", "Location", chassisText(chassis, &CChassisInfoServices::getLocation)},
    };
    for (const Line& l : lines) {
        htmlPrintf("<BR>");
        htmlText("%s", l.label);
        htmlOpenTag("<INPUT>", kAttrType, "text", kAttrName, l.name, kAttrValue, l.value.c_str(), nullptr);
    }
    htmlCloseTag("<PRE>\n");
    htmlOpenTag("<INPUT>\n", kAttrType, "submit", kAttrValue, "Save New Settings", nullptr);
    htmlCloseTag("<FORM>\n");
    return contentEnd(response);
}
