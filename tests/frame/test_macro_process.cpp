// Macros in the running program: a panel records a set into a macro and
// runs it again; the played set shows in the frame name of the status page.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <string>

#include <gtest/gtest.h>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

using mainchild::MainChild;

// Fetches the status page afresh on each call and returns the text between the upper-case TITLE
// tags. It returns an empty string when either tag is missing, so a failed fetch matches no
// expected name and the polls below simply try again.
std::string title() {
    const std::string url = "http://127.0.0.1:" + std::to_string(80 + testsupport::uniquePortOffset()) + "/";
    const std::string page = testsupport::curlPage(url);
    const size_t begin = page.find("<TITLE>");
    const size_t end = page.find("</TITLE>");
    // 7 is the length of "<TITLE>": with the tag at 20 and the end tag at 33, the title is the 6
    // characters from 27.
    return begin == std::string::npos || end == std::string::npos ? "" : page.substr(begin + 7, end - begin - 7);
}

TEST(MacroProcess, APanelRecordsASetAndPlaysItBack) {
    using namespace rdptest;
    Winsock winsock;
    MainChild child;
    child.start(false);
    ASSERT_TRUE(child.waitFor("Start connection monitors", 90000)) << child.out;
    // Not waited for: both lines must already be in the output collected by the wait above.
    EXPECT_NE(child.out.find("playMacroTask started for suite 1\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("playMacroTask started for suite 2\n"), std::string::npos) << child.out;
    const uint16_t connectPort = static_cast<uint16_t>(testsupport::panelConnectPort(0));
    // Suite 1's panel on the node a fresh frame knows, logged in as EIC for
    // the frame name set.
    RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    panel.frameSaid = child.said();
    ASSERT_NE(panel.connectWhenOpen(connectPort, "P1"), 0) << child.printed();
    ASSERT_EQ(panel.loginAsEIC().size(), 16u) << child.printed();

    const CDeviceID manager(kDIDMacroMgr, 0, 0, 0);
    // The first byte counts macros from zero: 5 selects macro 6, stored as macro006.nva with the
    // line M006.
    const uint8_t macro6[] = {5, 0};
    CpiEventData learn(kEIDLearn, manager);
    learn.setData(macro6, sizeof macro6);
    learn.mReturnID = 1;
    ASSERT_EQ(panel.call(learn).size(), 16u) << child.printed();
    CPISetData name(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    name.setString("Played");
    name.mReturnID = 2;
    ASSERT_EQ(panel.call(name).size(), 16u) << child.printed();
    // The same learn event sent a second time ends the recording, so only the name set between the
    // two is recorded.
    learn.mReturnID = 3;
    ASSERT_EQ(panel.call(learn).size(), 16u) << child.printed();
    const std::string file = child.drive.read("NV/suite1/macros/macro006.nva");
    // rfind from position 0 compares the start of the file only; what follows the "3 " is left
    // open.
    EXPECT_EQ(file.rfind("#MACRO:V1\nM006\n3 ", 0), 0u) << file;

    // Recording also applied "Played" to the frame, so the name is changed and seen on the page
    // first; otherwise the last check would pass without any playback.
    name.setString("Before");
    name.mReturnID = 4;
    ASSERT_EQ(panel.call(name).size(), 16u) << child.printed();
    ASSERT_TRUE(testsupport::waitUntil([] { return title() == "Before"; }, 60000)) << title() << child.printed();
    CpiEventData run(kEIDRun, manager);
    run.setData(macro6, sizeof macro6);
    run.mReturnID = 5;
    ASSERT_EQ(panel.call(run).size(), 16u) << child.printed();
    // EXPECT, not ASSERT, so that the child is still stopped in order when playback fails.
    EXPECT_TRUE(testsupport::waitUntil([] { return title() == "Played"; }, 60000)) << title() << child.printed();

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
