// The frame's status pages over real HTTP with curl.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "frame/HttpServer.h"
#include "frame/network/IPConfig.h"
#include "frame/runtime/ReportLogTask.h"
#include "frame/StatusPages.h"
#include "frame/WebPages.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "platform/sockets.h"
#include "platform/win32.h"
#include "sim/FrameHardware.h"
#include "tests/frame/Browser.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/FanBoardSteps.h"
#include "tests/support/TestSupport.h"

namespace {

using testbrowser::Browser;
using testbrowser::envSet;

// Added to the standard port 80 for the listener. The same number goes into the port_offset
// setting, so the server, curl and the browser agree on one port: an offset of 1000 would give
// 1080.
const int kOffset = testsupport::uniquePortOffset();
const std::string kUrl = "http://127.0.0.1:" + std::to_string(80 + kOffset) + "/";

// The page text goes into a single-quoted shell word, so an & in a query needs no escaping but a
// single quote must not occur. -g keeps curl from expanding braces and brackets. With -s a failed
// transfer prints nothing, so the result is empty and a check that a text is present fails.
std::string curl(const std::string& page) {
    std::string cmd = "curl -s -g --max-time 60 '" + kUrl + page + "' 2>&1";
    return testsupport::commandOutput(cmd);
}

// The result is in network byte order, the form of sin_addr.s_addr and of the values CIPConfig
// stores, so the tests compare without converting.
uint32_t addr(const char* dotted) { return ws::inet_addr(dotted); }

// Each test gets its own drive, settings, simulated hardware and freshly started server, and
// begins with no application attached. A test that attaches one, or hands the pages a log task,
// has to detach it before that object goes out of scope, because the server runs until TearDown.
class StatusPages : public ::testing::Test {
protected:
    testsupport::TempDrive drive;
    testsupport::SettingsGuard settings;
    sim::FrameHardware hw;

    void SetUp() override {
        hw.install();
        testsupport::freshChassisMemory(hw);
        // Has to be set before the server starts, since the listener takes its port from it.
        settings.set("port_offset", std::to_string(kOffset));
        settings.set("http_timeout", "5");
        // The pages then work as they do with no application running, which several tests rely on
        // for their default title and messages.
        ResourceMgr::attach(nullptr);
        ws::WSADATA d;
        ASSERT_EQ(ws::WSAStartup(ws::MAKEWORD(1, 1), &d), 0);
        installWebPages();
        gUriTable = kFrameUriTable;
        // Stopped first so that the start below, which must return 1, does not meet a server that
        // is already running.
        StopWebServer(1);
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(StartWebServer(0), 1);
        // The listener binds on its own thread.
        ASSERT_TRUE(testsupport::waitForTcpListener(80 + kOffset));
    }
    void TearDown() override {
        // The server stops while the sockets, settings and simulated hardware its pages use still
        // exist. The fixture's members are destroyed only after this method.
        StopWebServer(1);
        ws::WSACleanup();
        // The configuration storage outlives a test, so it is dropped here to keep one test's
        // names and addresses out of the next.
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    // A plain search that respects case. Pages fetched with curl have the upper-case tags the
    // server writes; the browser hands back its own rendering with lower-case tags, so the two
    // need different texts.
    static bool has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }
};

TEST_F(StatusPages, FramesetAndLinksWithoutAnApplication) {
    EXPECT_TRUE(has(curl(""), "<TITLE>Solvane System</TITLE>"));
    EXPECT_TRUE(has(curl("banner.htm"), "BACKGROUND=\"mlog.gif\""));
    // Interface 0 is the frame's and 1 the image store's. The ImageStore link checked below is
    // built from both addresses.
    CIPConfig(0).saveIPAddress(addr("10.1.0.7"));
    CIPConfig(1).saveIPAddress(addr("192.168.5.2"));
    // Only the RT and aux panels get a link of their own.
    auto panel = [](const char* name, const char* address, int port) {
        // The peer address given here is the one a panel's link must point to. The two connections
        // use different ports so that both can run at once.
        CCPLConnection* c = CCPLConnection::createConnection(nullptr, nullptr, 20, name);
        ws::sockaddr_in peer{};
        peer.sin_family = ws::AF_INET;
        peer.sin_addr.s_addr = addr(address);
        peer.sin_port = ws::htons(5000);
        EXPECT_TRUE(c->startConnection(&peer, static_cast<uint16_t>(port)));
        return c;
    };
    CCPLConnection* rt = panel("RT Panel", "10.1.0.20", kOffset + 24);
    CCPLConnection* menu = panel("Menu Panel", "10.1.0.21", kOffset + 26);
    // Fetched while both panels are connected. The connections are then ended before any check, so
    // an ASSERT that leaves the test early leaves none running.
    std::string links = curl("links.htm");
    for (CCPLConnection* c : {rt, menu}) {
        c->tearDownConnection();
        // Ending a connection and its thread's finish are separate steps, so the test waits for
        // the second one.
        testsupport::waitUntil([&] { return !c->isRunning(); });
    }
    EXPECT_TRUE(has(links, "HREF=\"http://10.1.0.20\" TARGET=_top>RT Panel"));
    EXPECT_FALSE(has(links, "10.1.0.21"));
    const char* titled[] = {"versions.htm", "frstatus.htm", "currentLogFile.htm", "frnetadr.htm", "date.htm",
                            "frdesc.htm"};
    size_t at = 0;
    for (const char* uri : titled) {
        size_t next = links.find(std::string("HREF=\"") + uri + "\" TARGET=root");
        // Must be an ASSERT: npos is the largest size_t, so a missing link would pass the order
        // check on the next line.
        ASSERT_NE(next, std::string::npos) << uri;
        EXPECT_GT(next, at);
        // Each link has to come after the one before it, which checks the order of the list and
        // not only its entries.
        at = next;
    }
    EXPECT_GT(links.find("HREF=\"http://192.168.5.2?frame=http://10.1.0.7\" TARGET=_top>ImageStore"), at);
    std::string versions = curl("versions.htm");
    EXPECT_TRUE(has(versions, "Image Store")) << versions;
}

TEST_F(StatusPages, FrameStatusRatesAndWarnings) {
    // The page shows the exact rate of a standard, not the rounded field rate: code 2, which the
    // status monitor posts as 60Hz, reads 59.94Hz with 720 lines here.
    struct Case {
        uint8_t code;
        const char* rate;
        const char* lines;
    } cases[] = {
        {0, "59.94Hz", "525"}, {1, "50Hz", "625"},    {2, "59.94Hz", "720"}, {5, "29.97Hz", "1080"},
        {7, "25Hz", "1080"},   {8, "47.95Hz", "1080"}, {9, "23.97Hz", "1080"},
    };
    for (const Case& c : cases) {
        hw.genlock.setReference(true, true, c.code);
        std::string page = curl("frstatus.htm");
        EXPECT_TRUE(has(page, std::string("Video Frame Rate    : <FONT face=\"arial\" COLOR=#0000FF>") + c.rate))
            << int(c.code) << page;
        EXPECT_TRUE(has(page, std::string("Vertical Resolution : <FONT face=\"arial\" COLOR=#0000FF>") + c.lines));
    }
    // Nothing has created the chassis or run the fan board yet, so the page must render without
    // them and must not warn.
    std::string page = curl("frstatus.htm");
    EXPECT_TRUE(has(page, "Fan Board status not available, system starting"));
    EXPECT_TRUE(has(page, "Power Supply 3 Status : "));
    EXPECT_FALSE(has(page, "Warning!"));
    // The temperature is the chassis's once it exists, the code of the
    // controller's crosspoint block once its map is initialised.
    std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
    ASSERT_TRUE(chassis);
    {
        testsupport::StdoutCapture quiet;
        CXptMapImage::instance().initialise();  // as the controller's start does
    }
    // Warm is a raised level that still gives no warning; the same page must warn once the code is
    // 7.
    hw.xpt.setTemperatureCode(5);  // Warm
    EXPECT_FALSE(has(curl("frstatus.htm"), "Warning!"));
    hw.xpt.setTemperatureCode(7);  // Too Hot
    page = curl("frstatus.htm");
    EXPECT_TRUE(has(page, "Warning! The Frame is running Too Hot!"));
    EXPECT_TRUE(has(page, "!!! Frame shutdown recommended !!!"));
    // Supplies count from 0 here and from 1 on the page, so index 1 is Power Supply 2.
    hw.cpuStatus.setPowerSupplyAbsent(1, true);
    // The fan board up and running, its first fan at 70 counts (2100 RPM),
    // the other two standing still.
    hw.i2c.fanController[0]->setTach(0, 70);
    hw.i2c.fanController[0]->setTach(1, 0);
    hw.i2c.fanController[0]->setTach(2, 0);
    {
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(testsupport::runFanBoardUp());
    }
    page = curl("frstatus.htm");
    EXPECT_TRUE(has(page, "Power Supply 2 Status : <FONT face=\"arial\" COLOR=#CC0000>Not Present"));
    EXPECT_TRUE(has(page, "Fan Board present"));
    EXPECT_TRUE(has(page, "2100 RPM"));
    // Fans are also numbered from 1 on the page: tach 2, standing still, is fan 3. This frame has
    // three fans, so there must be no row for a fourth.
    EXPECT_TRUE(has(page, " 3</TH><TD><FONT face=\"arial\" COLOR=#0000FF>Failed"));
    EXPECT_FALSE(has(page, " 4</TH>"));
}

TEST_F(StatusPages, FormsCheckTheirFields) {
    // The rows cover an unknown field, a name of 17 characters, a month outside 1 to 12, and 30
    // February, which passes the range check of each field but is no date. The Studio row has its
    // name refused while its other two fields are still stored.
    struct Case {
        const char* page;
        const char* shown;
    } cases[] = {
        {"frdesc.htm?Color=red", "Error parsing frame description: Unknown field -- Color"},
        {"frdesc.htm?FrameName=ABCDEFGHIJKLMNOPQ", "Error parsing frame description: "},
        {"frdesc.htm?FrameName=Studio&AssetTag=Rack7&Location=Hall+B",
         "Frame name not changed: no application is running"},
        {"date.htm?year=2031&month=13&day=1&hour=0&min=0&sec=0&action=Save", "a field is missing or out of range"},
        {"date.htm?year=2031&month=2&day=30&hour=0&min=0&sec=0&action=Save", "not a valid date"},
        {"frnetadr.htm?Gateway=1.2.3.4", "Error parsing network settings: Unknown field -- Gateway"},
    };
    for (const Case& c : cases) EXPECT_TRUE(has(curl(c.page), c.shown)) << c.page;
    // Reads back what the Studio row saved: the tag and location do not depend on an application,
    // and the + in Hall+B arrives as a space.
    CChassisInfoServices chassis;
    char text[CChassisInfoServices::kTextBufferSize];
    EXPECT_TRUE(chassis.getAssetTag(text, sizeof text));
    EXPECT_STREQ(text, "Rack7");
    EXPECT_TRUE(chassis.getLocation(text, sizeof text));
    EXPECT_STREQ(text, "Hall B");

    CIPConfig frame(0);
    // Gives the mask a known value, so that the request with the invalid mask x can be seen to
    // leave it alone.
    frame.saveSubnetMask(addr("255.255.0.0"));
    // One request with a good address and two bad fields: each field is judged by itself, so the
    // address is saved although the others are not.
    std::string page = curl("frnetadr.htm?FrameIP=10.1.2.3&FrameSubnet=x&FrameGateway=10.1.2.256");
    uint32_t ip = 0, mask = 0, gateway = 0;
    frame.getIPAddress(&ip);
    frame.getSubnetMask(&mask);
    frame.getGateway(&gateway);
    EXPECT_EQ(ip, addr("10.1.2.3"));
    EXPECT_EQ(mask, addr("255.255.0.0"));
    // 256 does not fit a byte and would wrap to 0, which would store 10.1.2.0.
    EXPECT_NE(gateway, addr("10.1.2.0"));
    EXPECT_TRUE(has(page, "NAME=\"FrameIP\" VALUE=\"10.1.2.3\""));
}

// The address form refuses what the console refuses: a refused field keeps
// its stored value and the page names it.
TEST_F(StatusPages, AddressFormRefusesTheBroadcastAddress) {
    struct Case {
        const char* query;
        uint16_t interfaceNumber;
        void (CIPConfig::*get)(uint32_t*);
        const char* stored;  // after the request
        const char* shown;
    } cases[] = {
        {"FrameIP=255.255.255.255", 0, &CIPConfig::getIPAddress, "10.0.0.5",
         "FrameIP not changed: 255.255.255.255 is the broadcast address, not an IP address"},
        {"StillstoreGateway=255.255.255.255", 1, &CIPConfig::getGateway, "10.0.0.1",
         "StillstoreGateway not changed: 255.255.255.255 is the broadcast address, not a Gateway IP address"},
        {"FrameSubnet=255.255.255.255", 0, &CIPConfig::getSubnetMask, "255.255.255.255", nullptr},
        {"FrameIP=10.0.0.300", 0, &CIPConfig::getIPAddress, "10.0.0.5", "FrameIP not changed: Invalid IP address"},
        {"FrameIP=10.0.0.7", 0, &CIPConfig::getIPAddress, "10.0.0.7", nullptr},
    };
    for (const Case& c : cases) {
        // Both interfaces go back to the same values before each request, so a value accepted in
        // one row cannot pass for the result of the next.
        for (uint16_t n : {0, 1}) {
            CIPConfig config(n);
            config.saveIPAddress(addr("10.0.0.5"));
            config.saveGateway(addr("10.0.0.1"));
            config.saveSubnetMask(addr("255.255.255.0"));
        }
        std::string page = curl(std::string("frnetadr.htm?") + c.query);
        CIPConfig config(c.interfaceNumber);
        uint32_t value = 0;
        (config.*c.get)(&value);
        EXPECT_EQ(value, addr(c.stored)) << c.query;
        if (c.shown) EXPECT_TRUE(has(page, c.shown)) << c.query << page;
        else EXPECT_FALSE(has(page, "not changed")) << c.query << page;
    }
}

// With the application a new name is a set for the system configuration,
// and the pages' titles follow it.
TEST_F(StatusPages, RenameThroughTheApplication) {
    // Must outlive its attachment: the pages reach the application through ResourceMgr, so it is
    // detached at the end of the test before root is destroyed.
    CSysResourceMgr root;
    ResourceMgr::attach(root.getResourceRoot());
    std::string page = curl("frdesc.htm?FrameName=Studio+C&AssetTag=&Location=");
    EXPECT_FALSE(has(page, "Frame name not changed")) << page;
    EXPECT_EQ(ResourceMgr::instance()->getFrameNameParam()->get(), "Studio C");
    EXPECT_TRUE(has(curl("index.htm"), "<TITLE>Studio C</TITLE>"));
    EXPECT_TRUE(has(curl("versions.htm"), "Frame</TH><TD><FONT face=\"arial\" COLOR=#0000FF>"));
    ResourceMgr::attach(nullptr);
}

// The system configuration keeps the name in the identity EEPROM's 16
// bytes: both name parameters hold what was stored, and a restart reads it
// back.
TEST_F(StatusPages, RenameIsStoredInTheChassisAndReadBackAtRestart) {
    // 15 characters, which with the closing zero fill the 16 bytes exactly.
    const std::string stored = "Studio C Main 3";
    {
        // The inner scope ends this application before the restart below, so the second one starts
        // alone.
        CSysResourceMgr root;
        ResourceMgr::attach(root.getResourceRoot());
        std::string page = curl("frdesc.htm?FrameName=Studio+C+Main+3&AssetTag=&Location=");
        EXPECT_FALSE(has(page, "Frame name not changed")) << page;
        EXPECT_EQ(root.getSystemConfig()->getFrameNameParam().get(), stored);
        EXPECT_EQ(root.getSystemConfig()->getSystemNameParam().get(), stored);
        ResourceMgr::attach(nullptr);
    }
    uint8_t bytes[16] = {};
    // Reads the memory chip directly, past the configuration classes, to prove that the name was
    // written there.
    ASSERT_TRUE(testsupport::chassisParts(hw, CEepromCacheSet::kOptions)->read(194, bytes, sizeof bytes));
    // The string is built with an explicit length so that the closing zero takes part in the
    // comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), stored + '\0');
    // Drops what the process remembers while the simulated chip keeps its contents, as a restart
    // would, so the name has to be read from the chip.
    CCorvantaNVConfigurationStorage::forgetForRestart();
    CSysResourceMgr restarted;
    EXPECT_EQ(restarted.getSystemConfig()->getFrameNameParam().get(), stored);
    EXPECT_EQ(restarted.getSystemConfig()->getSystemNameParam().get(), stored);
}

TEST_F(StatusPages, DateRefreshAndSave) {
    SYSTEMTIME before;
    // Kept for the end of the test, which puts the clock back. The checks in between are EXPECTs,
    // so a failure still reaches that line.
    GetLocalTime(&before);
    std::string page = curl("date.htm?action=Refresh");
    EXPECT_TRUE(has(page, "NAME=\"year\" VALUE=\"" + std::to_string(before.wYear) + "\""));
    page = curl("date.htm?year=2031&month=7&day=4&hour=12&min=30&sec=0&action=Save+New+Settings");
    EXPECT_TRUE(has(page, "NAME=\"year\" VALUE=\"2031\"")) << page;
    EXPECT_TRUE(has(page, "NAME=\"month\" VALUE=\"7\""));
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2031);
    SetLocalTime(&before);
}

TEST_F(StatusPages, MessageLogPagesOnlyThroughLogFiles) {
    // The task starts its own first file; the pages' files are written after.
    CReportLogTask task("PagesLog", 0, false);
    // Log 2 is left out on purpose: from log 3, Previous has to skip the gap and show log 1.
    for (int n : {1, 3, 4}) drive.write("logs/log" + std::to_string(n) + ".txt", "entry of log " + std::to_string(n) + "\n");
    // Names log 3 as the current one, which makes it the page shown without a query and the
    // fallback for a name that is not an existing log.
    drive.write("logs/current.log", "c:\\logs\\log3.txt");
    // Lies outside the logs folder. Its text must not appear for any query, including those that
    // climb out of the folder with two dots.
    drive.write("sec.txt", "SECRET");
    setStatusPagesLogTask(&task);
    struct Case {
        const char* query;
        const char* shown;
    } cases[] = {
        {"", "entry of log 3"},
        {"?name=c:%5Clogs%5Clog3.txt&action=Next", "entry of log 4"},
        {"?name=c:%5Clogs%5Clog3.txt&action=Previous", "entry of log 1"},
        {"?name=c:%5Clogs%5Clog4.txt&action=Current", "entry of log 3"},
        {"?name=c:%5Csecret.txt&action=Next", "entry of log 3"},
        {"?name=c:%5Clogs%5C..%5Csec.txt&action=Previous", "entry of log 3"},
        {"?name=c:%5Clogs%5C..%5Csecret.txt&action=Next", "Error parsing query string: Invalid data for field name"},
        {"?name=c:%5Clogs%5Clog99.txt&action=Next", "entry of log 3"},
        {"?size=1", "Error parsing query string: Unknown field -- size"},
    };
    for (const Case& c : cases) {
        std::string page = curl(std::string("currentLogFile.htm") + c.query);
        EXPECT_TRUE(has(page, c.shown)) << c.query << "\n" << page;
        EXPECT_FALSE(has(page, "SECRET")) << c.query;
    }
    // The task is a local object, so the pages must let go of it before it is destroyed.
    setStatusPagesLogTask(nullptr);
}

// The port offset that tools/run gives an ordinary user, from the script
// itself; -1 when it sets none.
int toolsRunPortOffset() {
    // A script that cannot be opened yields no lines and so ends in -1 as well.
    std::ifstream script(std::string(FRAME_SOURCE_DIR) + "/tools/run");
    const std::string key = "export FRAME_PORT_OFFSET=";
    for (std::string line; std::getline(script, line);) {
        const size_t at = line.find(key);
        // atoi stops at the first character that is not a digit and gives 0 for a value that is no
        // number. The caller asks for more than 0, which catches both that and -1.
        if (at != std::string::npos) return std::atoi(line.c_str() + at + key.size());
    }
    return -1;
}

// The pages the links page offers and the heading each renders.
const std::map<std::string, std::string> kLinkedPages = {
    {"versions.htm", "<h2>Current Software Versions</h2>"},
    {"frstatus.htm", "<h2>Current Frame Status</h2>"},
    {"currentLogFile.htm", "<h2>Solvane Frame Message Log: "},
    {"frnetadr.htm", "<h2>Frame Network Addresses</h2>"},
    {"date.htm", "<h2>Frame Date And Time</h2>"},
    {"frdesc.htm", "<h2>Frame Description</h2>"},
};

// What a person loads: the frameset and its frames, each status page the
// links page offers, and a plain file of c:\html, as the browser rendered
// them, on this process's own HTTP port (with no flag that lets the browser
// use a port it would refuse). The HTTP port that tools/run gives an ordinary
// user is one the browser loads too; it is only asked, not bound, so the test
// runs beside others and where that port is taken. Under CI a missing browser
// fails the test; FRAME_TEST_NO_BROWSER=1 skips it on a machine without one.
TEST_F(StatusPages, RealBrowser) {
    if (!Browser::installed()) {
        // Tested before CI, so the skip also holds on a CI machine that sets both.
        if (envSet("FRAME_TEST_NO_BROWSER")) GTEST_SKIP() << "FRAME_TEST_NO_BROWSER is set";
        if (envSet("CI")) FAIL() << "chromium is missing (tools/deps.sh installs it)";
        GTEST_SKIP() << "no chromium; install it with tools/deps.sh";
    }
    Browser browser(kUrl);
    const int offset = toolsRunPortOffset();
    ASSERT_GT(offset, 0) << "tools/run sets no port offset for an ordinary user";
    // 10080 is on every browser's list of refused ports: the answer is the browser's own.
    EXPECT_TRUE(browser.refusesPort(10080));
    // The refusal of 10080 just before shows that the browser can say no, which gives this answer
    // its meaning.
    EXPECT_FALSE(browser.refusesPort(80 + offset)) << "tools/run's HTTP port " << 80 + offset;
    std::string frameset = browser.dom("");
    EXPECT_TRUE(has(frameset, "<title>Solvane System</title>")) << frameset;
    for (const char* frame : {"src=\"banner.htm\"", "src=\"links.htm\"", "src=\"versions.htm\" name=\"root\""})
        EXPECT_TRUE(has(frameset, std::string("<frame ") + frame)) << frame << "\n" << frameset;
    EXPECT_TRUE(has(browser.dom("banner.htm"), "background=\"mlog.gif\""));

    std::string links = browser.dom("links.htm");
    std::set<std::string> linked;
    const std::string href = "<a href=\"";
    // Takes the text between the quotes after each href and keeps it only if the root target
    // follows directly. From <a href="date.htm" target="root" it keeps date.htm; panel and
    // ImageStore links open in _top and are passed over.
    for (size_t at = links.find(href); at != std::string::npos; at = links.find(href, at + 1)) {
        size_t end = links.find('"', at + href.size());
        std::string uri = links.substr(at + href.size(), end - at - href.size());
        const std::string root = "\" target=\"root\"";
        if (links.compare(end, root.size(), root) == 0) linked.insert(uri);
    }
    std::set<std::string> expected;
    for (const auto& page : kLinkedPages) expected.insert(page.first);
    // Comparing whole sets catches a page missing from the links as well as a new link that has no
    // heading listed above.
    EXPECT_EQ(linked, expected) << links;
    for (const std::string& uri : linked) {
        auto page = kLinkedPages.find(uri);
        // An unlisted page has already failed the comparison above; skipping it avoids reading
        // past the end of the map.
        if (page == kLinkedPages.end()) continue;
        std::string dom = browser.dom(uri);
        EXPECT_TRUE(has(dom, page->second)) << uri << "\n" << dom;
    }
    std::string status = browser.dom("frstatus.htm");
    EXPECT_TRUE(has(status, "Frame Board Status")) << status;

    drive.write("html/notice.htm", "<HTML><HEAD><TITLE>Notice</TITLE></HEAD><BODY><P>Served from drive C</P></BODY></HTML>");
    std::string file = browser.dom("notice.htm");
    EXPECT_TRUE(has(file, "<title>Notice</title>")) << file;
    EXPECT_TRUE(has(file, "<p>Served from drive C</p>")) << file;

    // The picture is written to the host path of the temporary drive, so it can be read back
    // through the drive and goes away with it.
    browser.run("--window-size=1024,1400 --screenshot=" + drive.host("frstatus.png") + " '" + browser.url() +
                "frstatus.htm'");
    std::string picture = drive.read("frstatus.png");
    // An ASSERT, since a missing or nearly empty picture leaves nothing worth checking in the next
    // line.
    ASSERT_GT(picture.size(), 1000u);
    // The eight bytes are the signature that opens every PNG file.
    EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
