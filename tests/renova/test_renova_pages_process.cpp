// The update program's status pages as the boot loader runs it: curl and a
// real browser on its HTTP port, and a frame name saved there that the frame
// program reports at its next boot.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "platform/rtos.h"
#include "sim/I2CChassis.h"
#include "tests/frame/Browser.h"
#include "tests/frame/RavelnetTool.h"
#include "tests/renova/BootLoaderRun.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

using renovatest::BootLoaderRun;

// The programs' services are bound to a loopback address of this test's own.
const std::string kAddress = mainchild::ownLoopbackAddress(83);
const std::string kUrl = "http://" + kAddress + ":" + std::to_string(80 + testsupport::uniquePortOffset()) + "/";

std::string curl(const std::string& page) {
    return testsupport::curlPage(kUrl + page);
}

bool has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

// The identity texts as the EEPROM files hold them: name, asset tag and
// location, 16 bytes each.
std::string identityBytes(const std::string& folder) {
    sim::I2CChassis chips;
    sim::Eeprom* part = testsupport::chassisParts(chips, CEepromCacheSet::kOptions);
    part->attach(folder);
    uint8_t bytes[48] = {};
    if (!part->read(194, bytes, sizeof bytes)) return "";
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
std::string field(const char* text) {
    std::string f(text);
    f.resize(16, '\0');
    return f;
}

// The rows of a page's tables, each from "<TR>" to its end.
std::vector<std::string> tableRows(const std::string& page) {
    std::vector<std::string> rows;
    for (size_t at = page.find("<TR>"); at != std::string::npos; at = page.find("<TR>", at + 1))
        rows.push_back(page.substr(at, page.find("</TR>", at) - at));
    return rows;
}

// The system name the frame program gives the network configuration tool
// (a discovery for item 17), or "" when it does not answer.
std::string discoveredName(const std::string& address) {
    ravelnettool::ToolPeer tool(address);
    if (!tool.ready()) return "";
    // The header, item 2's type and length, item 17's: then the name and its
    // NUL.
    const ravelnetbytes::Bytes reply = tool.discover({17});
    const size_t at = ravelnetbytes::header().size() + 8;
    return reply.size() > at ? std::string(reply.c_str() + at) : "";
}

// With S1: the reduced pages, the description form writing the EEPROM
// directly, the browser's rendering; then, S1 cleared, the frame program
// on the same chassis memory reports the saved name.
TEST(RenovaPagesProcess, ReducedPagesAndANameForTheNextBoot) {
    const std::string& address = kAddress;
    BootLoaderRun run;
    // Slots B, D and the option slot empty.
    run.moreSettings = "sim_boards = A=0x31:0,C=0x31:0\n";
    run.start("S1", {{"FRAME_BIND_ADDRESS", address}});
    ASSERT_TRUE(run.child.waitFor("software update program V1.5.0", 60000)) << run.child.out;
    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;
    ASSERT_TRUE(testsupport::waitUntil([] { return has(curl("links.htm"), "</HTML>"); }, 60000))
        << run.child.printed();
    const std::string eeprom = run.child.drive.host("eeprom");

    // The header row and the frame's, with this program's version.
    const std::string versions = curl("versions.htm");
    const std::vector<std::string> versionRows = tableRows(versions);
    ASSERT_EQ(versionRows.size(), 2u) << versions;
    EXPECT_TRUE(has(versionRows[0], ">Processor</TH>")) << versions;
    EXPECT_TRUE(has(versionRows[1], "<TH>Frame</TH><TD><FONT face=\"arial\" COLOR=#0000FF>V1.5.0</FONT>")) << versions;

    // Only the board table, one row per slot; an absent slot "No", then n/a.
    const std::string status = curl("frstatus.htm");
    for (const char* section : {"Power Supply", "Chassis Temperature", "Fan Board", "Video Sync", "Disk Space"})
        EXPECT_FALSE(has(status, section)) << section;
    EXPECT_TRUE(has(status, "<H2>Current Frame Status</H2><HR><H4>Frame Board Status</H4>")) << status;
    const std::vector<std::string> slots = tableRows(status);
    ASSERT_EQ(slots.size(), 7u) << status;
    EXPECT_TRUE(has(slots[0], ">Slot</TH>") && has(slots[0], ">State</TH>")) << slots[0];
    int absent = 0;
    for (size_t s = 1; s < slots.size(); ++s) {
        if (!has(slots[s], ">No</FONT>")) continue;
        ++absent;
        EXPECT_EQ(testsupport::occurrences(slots[s], "</TD><TD>n/a"), 4u) << slots[s];
    }
    EXPECT_EQ(absent, 3) << status;
    EXPECT_TRUE(has(slots[1], ">Yes</FONT>")) << slots[1];

    const std::string links = curl("links.htm");
    EXPECT_TRUE(has(links, "TARGET=_top>ImageStore</A>")) << links;
    EXPECT_FALSE(has(links, "RT Panel") || has(links, "Aux Panel")) << links;

    // The form: a new name goes to the EEPROM, bad fields change nothing.
    std::string page = curl("frdesc.htm?FrameName=Studio%204&AssetTag=A1&Location=Rack%203");
    EXPECT_FALSE(has(page, "not changed") || has(page, "Error")) << page;
    EXPECT_TRUE(has(page, "NAME=\"FrameName\" VALUE=\"Studio 4\"")) << page;
    const std::string stored = field("Studio 4") + field("A1") + field("Rack 3");
    EXPECT_EQ(identityBytes(eeprom), stored);
    struct Refused {
        const char* query;
        const char* shown;
    } refused[] = {
        {"FrameName=ABCDEFGHIJKLMNOPQ&AssetTag=B2", "Error parsing frame description: Invalid data for field FrameName"},
        {"FrameName=Studio%205&Colour=red", "Error parsing frame description: Unknown field -- Colour"},
    };
    for (const Refused& r : refused) {
        EXPECT_TRUE(has(curl(std::string("frdesc.htm?") + r.query), r.shown)) << r.query;
        EXPECT_EQ(identityBytes(eeprom), stored) << r.query;
    }
    // The titles stay the program's own whatever the name.
    for (const char* uri : {"index.htm", "banner.htm"})
        EXPECT_TRUE(has(curl(uri), "<TITLE>Solvane System</TITLE>")) << uri;

    // A real browser renders the board table; its picture is kept in the
    // build tree. Without chromium (outside CI) the rest still runs.
    testbrowser::Browser browser(kUrl);
    if (testbrowser::Browser::installed()) {
        const std::string dom = browser.dom("frstatus.htm");
        EXPECT_TRUE(has(dom, "<h4>Frame Board Status</h4>")) << dom;
        EXPECT_EQ(testsupport::occurrences(dom, "<tr>"), 7u) << dom;
        EXPECT_FALSE(has(dom, "Power Supply")) << dom;
        const std::string kept = std::string(FRAME_BINARY_DIR) + "/test-artifacts";
        std::filesystem::create_directories(kept);
        const std::string picture = kept + "/renova_frstatus.png";
        std::filesystem::remove(picture);
        browser.run("--window-size=1024,768 --screenshot=" + picture + " '" + kUrl + "frstatus.htm'");
        std::ifstream png(picture, std::ios::binary);
        std::string head(8, '\0');
        png.read(&head[0], 8);
        EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8)) << picture;
    } else if (testbrowser::envSet("CI")) {
        ADD_FAILURE() << "chromium is missing (tools/deps.sh installs it)";
    }

    kill(renova, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;

    // S1 cleared, the loader starts the frame program on the same drive C
    // and EEPROM files.
    close(run.child.outFd);
    run.child.outFd = -1;
    run.child.out.clear();
    run.child.firstStart = true;  // keeps the EEPROM files as they are
    run.start("", {{"FRAME_BIND_ADDRESS", address}});
    ASSERT_TRUE(run.child.waitFor("Switcher processing frame, frame program\n", 60000)) << run.child.out;
    ASSERT_TRUE(run.child.waitFor("FULLY OPERATIONAL", 120000)) << run.child.out;
    EXPECT_EQ(discoveredName(address), "Studio 4") << run.child.printed();
    EXPECT_TRUE(has(curl("banner.htm"), "<TITLE>Studio 4</TITLE>")) << run.child.printed();
    const pid_t main = run.waitForProgram("main");
    ASSERT_GT(main, 0);
    kill(main, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

}  // namespace
