// The chassis's console pages on the simulated frame, as an operator opens
// them in the program's menu tree.
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/MsgControl.h"
#include "hal/MainHal.h"
#include "platform/threadtime.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// Opens the chassis's console pages through the real menu tree with scripted input and checks the
// printed text and the effects on the simulated hardware. A test first sets the hardware state,
// then makes or starts the chassis, and then calls page(), which finds each menu entry by name and
// returns only what the last page printed. Pages that write to standard output instead of the
// console are captured separately. Message switches, page links, the step wait, the thread clock
// hook and the HAL are shared by the whole program, so the tests and TearDown() put them back.
struct ChassisPages : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<CCorvantaChassis> chassis;

    void SetUp() override { hw.install(); }
    void TearDown() override {
        // Comes first so that the loader cannot outlive the chassis, destroyed below, or the
        // temporary drive, which goes after this method returns.
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        testsupport::StdoutCapture quiet;
        // A test's hook may point at that test's local data, which is gone by now, so it must not
        // remain installed.
        chassispages::setStepWait(nullptr);
        CMainHal::resetInstance();
        chassis.reset();
    }
    void makeChassis() {
        testsupport::StdoutCapture quiet;
        chassis.reset(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
    }
    // The chassis started with M/E boards in the slots.
    void startWithBoards(std::initializer_list<uint16_t> slots) {
        // Boards are plugged and their image files written before the chassis is made and started,
        // so both are there when the start looks for them.
        for (uint16_t slot : slots) hw.boards.plug(slot, 0x31, 0);
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        makeChassis();
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(chassis->startControlProcessor());
        // The supply set is a single shared instance, so it must look again to see the supplies
        // this test has set up.
        CPowerSupplySet::instance().detectUnits();
    }
    // Each call starts at the root menu, feeds the lines in order and returns everything printed
    // until the input runs out. With no lines it returns just the root listing.
    static std::string run(const std::vector<std::string>& lines) {
        testsupport::ConsoleScript s;
        s.lines = lines;
        CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                                           testsupport::ConsoleScript::read, s.context());
        return s.out;
    }
    // What the page at the path of names prints for the answers; the page's
    // own line may carry an argument.
    static std::string page(const std::vector<std::string>& path, const std::vector<std::string>& answers,
                            const std::string& argument = "") {
        std::vector<std::string> lines;
        std::string before = run(lines);
        size_t seen = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            std::smatch m;
            // Only the newest menu is searched. For Debug then GPI, the second search skips the
            // root listing, whose length is in seen. This relies on the same lines printing text
            // of the same length on each replay.
            const std::string listing = before.substr(seen);
            // The bracket before the name keeps "Peek" from matching "BlockPeek", and the word
            // boundary after it keeps a name from matching the start of a longer word. The name is
            // used as part of a regular expression, so special characters in it would need
            // escaping.
            EXPECT_TRUE(std::regex_search(listing, m, std::regex("\\[ *([0-9A-Z]+)\\] " + path[i] + "\\b")))
                << path[i] << "\n" << listing;
            seen = before.size();
            // The argument goes on the same line as the key, separated by a blank, and only for
            // the last element of the path.
            lines.push_back(std::string(m[1]) + (i + 1 == path.size() && !argument.empty() ? " " + argument : ""));
            if (i + 1 < path.size()) before = run(lines);
        }
        lines.insert(lines.end(), answers.begin(), answers.end());
        // Cuts off the listings of all menus passed on the way, so a check cannot be satisfied by
        // text from a parent menu.
        return run(lines).substr(seen);
    }
};

TEST_F(ChassisPages, EntriesInTheirOrder) {
    makeChassis();
    const std::string root = run({});
    size_t at = 0;
    for (const char* entry : {"Status", "CPU", "ME", "SS", "Debug", "Fan Board", "[P] Power Supply",
                              "[H] Boot Sw Help", "[D] DisableAllUpdates"}) {
        // The search resumes at the last match, so an entry listed too early is not found and the
        // order is checked along with the presence.
        at = root.find(entry, at);
        ASSERT_NE(at, std::string::npos) << entry << "\n" << root;
    }
    const std::string me = page({"ME"}, {});
    for (const char* slot : {"[A] PgmPst", "[B] ME 1", "[C] ME 2", "[D] ME 3", "[O] Opt"})
        EXPECT_NE(me.find(slot), std::string::npos) << slot << "\n" << me;
    const std::string debug = page({"Debug"}, {});
    at = 0;
    for (const char* item : {"GPI", "Tally", "MessageControl", "TimeThreads", "Router Control", "DumpRDP/CPLInfo",
                             "Show image info", "Show DMA info", "Feature Tests", "Switch Image DMA"}) {
        at = debug.find(item, at);
        ASSERT_NE(at, std::string::npos) << item << "\n" << debug;
    }
    // A second chassis of the program adds nothing again.
    testsupport::StdoutCapture out;
    std::unique_ptr<CCorvantaChassis> second(CCorvantaChassis::createInstance());
    EXPECT_EQ(out.text().find("already exists"), std::string::npos);
}

// A large frame: slots 2, 3, the controller, 4, 5, 6; the third supply
// pulled; the sensor near the middle silent.
TEST_F(ChassisPages, StatusOfALargeFrame) {
    // The sensors, supplies and switches are set before the chassis starts, so that detection and
    // the page see the same frame.
    hw.cpuStatus.setLargeFrame(true);
    hw.cpuStatus.setPowerSupplyAbsent(2, true);
    hw.i2c.psuSensor[0]->setCelsius(31.5f);
    hw.i2c.controllerSensor[0]->setCelsius(40.0f);
    hw.i2c.controllerSensor[1]->setAbsent(true);
    testsupport::SettingsGuard switches{{"boot_switches", "S2, S7"}};
    startWithBoards({2, 4});
    const std::string out = page({"Status"}, {});
    std::string expected;
    // The controller, slot 1, is shown between slots 3 and 4 as it sits in the frame. A slot
    // without a board contributes only a blank and its letter. The lines are searched for as one
    // block, which also proves that nothing stands between them.
    for (uint16_t slot : {2, 3, 1, 4, 5, 6}) {
        CVirtualBoard* board = chassis->getSlotAssignment(slot);
        expected += board ? board->statusLine() : std::string(" ") + slotLetter(slot) + "\n";
    }
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find(" B\n"), std::string::npos);
    CPowerSupplySet& set = CPowerSupplySet::instance();
    char supplies[256];
    // Only the 31.50 C is fixed, from the sensor set above. The other numbers are read from the
    // same supply set, so this checks their format, order and columns rather than their size.
    std::snprintf(supplies, sizeof supplies,
                  "PSU 1: ok        %6.2f V, %6.2f A,  31.50 C\nPSU 2: ok        %6.2f V, %6.2f A, %6.2f C\n"
                  "PSU 3: not present\n",
                  set.getVoltageReading(0, 0).mValue, set.getCurrentReading(0, 0).mValue,
                  set.getVoltageReading(1, 0).mValue, set.getCurrentReading(1, 0).mValue,
                  set.getStatusItem(1, 4).mValue);
    EXPECT_NE(out.find(supplies), std::string::npos) << out;
    EXPECT_EQ(out.find("near crosspoint(0x98) not read"), std::string::npos);
    // The silent sensor is reported as not read and its value shown as 0.000000, while the other
    // still shows its 40 degrees. The crosspoint code is matched only as four hex digits.
    EXPECT_TRUE(std::regex_search(out, std::regex("Current temperature near middle\\(0x9a\\) not read\n"
                                                  "Temp: [A-Za-z ]+   xpt: 0x[0-9a-f]{4}, I2C xpt: 40\\.000000, "
                                                  "I2C center: 0\\.000000\n")))
        << out;
    EXPECT_NE(out.find("Fan Board state: "), std::string::npos);
    // S2 is bit 1 and S7 bit 6, so the decimal value is 2 + 64 = 66.
    EXPECT_NE(out.find("Boot switch value: 66\n"), std::string::npos) << out;
}

// A small frame: slot 2, the controller, slot 3; two supply columns.
TEST_F(ChassisPages, StatusAndSupplyTableOfASmallFrame) {
    hw.cpuStatus.setLargeFrame(false);
    hw.cpuStatus.setPowerSupplyAbsent(1, true);
    startWithBoards({3});
    std::string out = page({"Status"}, {});
    const std::string controller = chassis->getSlotAssignment(1)->statusLine();
    // Slot 2 is empty and shows only its letter. The supplies follow slot 3 directly, which proves
    // that a small frame lists no slots 4 to 6.
    EXPECT_NE(out.find(" A\n" + controller + chassis->getSlotAssignment(3)->statusLine() + "PSU 1: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PSU 2: not present\n"), std::string::npos);
    EXPECT_EQ(out.find("PSU 3"), std::string::npos);

    out = page({"Power Supply"}, {});
    CPowerSupplySet& set = CPowerSupplySet::instance();
    char rows[512];
    // The present supply stands on the left with its readings, and the absent one keeps its column
    // but shows blanks below "not present". A large frame's middle column must not appear, which
    // the last check covers.
    std::snprintf(rows, sizeof rows,
                  "Left                     Right\n"
                  "% 4.1fV @ % 4.1fA          not present    \n"
                  "% 4.1fC" "                   " "      \n"
                  "Power Temp F1 F2 F3 Gen  " "                       \n"
                  " Ok    Ok  Ok Ok Ok Ok   " "                       \n",
                  set.getVoltageReading(0, 0).mValue, set.getCurrentReading(0, 0).mValue,
                  set.getStatusItem(0, 4).mValue);
    EXPECT_NE(out.find(rows), std::string::npos) << out;
    EXPECT_EQ(out.find("Center"), std::string::npos);
}

// Under the table each present supply shows its identity texts as its
// EEPROM holds them, a byte the console cannot show as a dot.
TEST_F(ChassisPages, TheSupplyTableShowsEachPresentSupplysIdentity) {
    hw.cpuStatus.setLargeFrame(false);
    hw.cpuStatus.setPowerSupplyAbsent(1, true);
    std::string bytes;
    // The identity is six texts of 16 bytes in a row. "QX-PSU text 0" has 13 characters, and the
    // four blanks make it 17 before the cut, so each field ends in three blanks.
    for (int t = 0; t < 6; ++t) bytes += ("QX-PSU text " + std::to_string(t) + "    ").substr(0, 16);
    // Offset 19 is the fourth character of the second text, its P. The page must show it as a dot
    // and keep the column width, giving "QX-.SU text 1".
    bytes[16 + 3] = '\x07';
    hw.i2c.psuStorage[0].write(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    startWithBoards({3});
    const std::string out = page({"Power Supply"}, {});
    EXPECT_NE(out.find("Left PSU:\n"
                       "  Model Number           QX-PSU text 0   \n"
                       "  Mfg Part Number        QX-.SU text 1   \n"
                       "  Serial number          QX-PSU text 2   \n"
                       "  Mod level              QX-PSU text 3   \n"
                       "  Manufacturer           QX-PSU text 4   \n"
                       "  Country Of Manufacture QX-PSU text 5   \n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Right PSU:"), std::string::npos) << out;
}

TEST_F(ChassisPages, BootSwitchHelp) {
    testsupport::SettingsGuard switches{{"boot_switches", "S2, S7"}};
    makeChassis();
    const std::string out = page({"Boot Sw Help"}, {});
    // The drawing is read from the right: S8, the last column, has the first line and S1 the last.
    // The wording after each state depends on the setting, so both the state and its meaning are
    // checked for S2 and S7, which are on, and for the six that are off.
    const std::string expected =
        "Current boot switch setting:\n  1 2 3 4 5 6 7 8\n  | | | | | | | |\n"
        "  | | | | | | | +- S8(off) - boot renova.exe or main.exe, see S1\n"
        "  | | | | | | +--- S7(on)  - verbose boot messages\n"
        "  | | | | | +----- S6(off) - boot into NO WAIT HOST mode (i.e. boot normally)\n"
        "  | | | | +------- S5(off) - do not activate crash dump\n"
        "  | | | +--------- S4(off) - boot into non-diagnostics mode\n"
        "  | | +----------- S3(off) - S3 unused\n"
        "  | +------------- S2(on)  - boot using factory default IP address information\n"
        "  +--------------- S1(off) - boot main.exe, if S8 is off\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// Output 1 looped back to input 1: closed while set, open once cleared.
// Each step's wait carries the outputs to the boards.
TEST_F(ChassisPages, GpiTestReadsTheLoopedInputs) {
    startWithBoards({2, 3, 4, 5});
    // With DMA off, transferImages() writes the images over the bus itself, so the outputs have
    // reached the boards when the wait hook returns and the next input reading sees them.
    ASSERT_TRUE(CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, false));
    hw.slots.setGpiLoopback(true);
    // The hook is a lambda without captures, so its counter has to be static. It is set to zero
    // separately because a static keeps its value if the test is repeated in the same process.
    static int waits;
    waits = 0;
    chassispages::setStepWait([](uint32_t ms) {
        if (ms == 250) ++waits;
        CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    });
    testsupport::StdoutCapture out;
    // The returned console text is not used: the test's result lines go to standard output, which
    // the capture above collects.
    page({"Debug", "GPI"}, {});
    const std::string printed = out.text();
    EXPECT_NE(printed.find("GPI 1 is closed\nGPI 1 is open\nGPI 2 is closed\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("GPI 32 is open\n"), std::string::npos);
    // Each of the 32 outputs has one wait after being set and one after being cleared, 64 in all.
    EXPECT_EQ(waits, 64);
}

// Every relay is driven and left off; the pairs run from the middle out.
TEST_F(ChassisPages, TallyTestDrivesRelaysAndLeavesThemOff) {
    startWithBoards({2, 3, 4, 5});
    static std::vector<uint32_t>* steps;
    std::vector<uint32_t> seen;
    // The hook cannot capture the local vector, so it reaches it through a static pointer that is
    // valid only during this test.
    steps = &seen;
    // Records the requested time and returns at once, so the test runs through all steps without
    // really waiting.
    chassispages::setStepWait([](uint32_t ms) { steps->push_back(ms); });
    page({"Debug", "Tally"}, {});
    // The sum is 88 + 176 + 88 = 352 waits. Of the lengths, only the first and the last are
    // checked.
    EXPECT_EQ(seen.size(), 88u + 2 * 88 + 2 * 44);
    EXPECT_EQ(seen.front(), 20u);
    EXPECT_EQ(seen.back(), 50u);
    for (int n = 1; n <= 96; ++n) EXPECT_FALSE(CTallyRelayServices::instance().isRelaySet(n)) << n;
}

TEST_F(ChassisPages, MessageControlSwitches) {
    makeChassis();
    // The x leaves the page after its first listing, so this shows the state before anything is
    // toggled.
    std::string out = page({"Debug", "MessageControl"}, {"x"});
    EXPECT_NE(out.find("\nCurrent CPL Information to display:\n"
                       " 1 - OFF - Receiving CPL Set Messages\n 2 - OFF - CPL Set Messages\n"
                       " 3 - OFF - Non-CPL parameter sets\n 4 - ON  - CPI Errors\n 5 - OFF - CPL Issue Messages\n"
                       " 6 - ON  - CPL Issue Errors\n 7 - OFF - CPL Events\n 8 - ON  - CPL Event Errors\n"
                       " 9 - OFF - Frame Listener\n a - OFF - E-MEM Messages\n t - OFF - Test Messages\n"
                       "Enter character to toggle reporting or x to Exit\n"),
              std::string::npos)
        << out;
    // Upper case works like lower case, for the toggle and for the exit. An empty line and "0"
    // both select nothing, but only "0" is reported, hence the single message counted below.
    out = page({"Debug", "MessageControl"}, {"", "A", "0", "5", "X"});
    EXPECT_TRUE(isSwitchOn(gEMemMessagesOn));
    EXPECT_TRUE(isSwitchOn(gIssueMgrReporting));
    EXPECT_NE(out.find(" a - ON  - E-MEM Messages\n"), std::string::npos);
    EXPECT_EQ(testsupport::occurrences(out, "Selection unknown: try again\n"), 1u);
    // The end of input ends the page.
    page({"Debug", "MessageControl"}, {"a"});
    EXPECT_FALSE(isSwitchOn(gEMemMessagesOn));
    setSwitch(gIssueMgrReporting, false);
}

// Stands in for the application behind the pages: it counts the calls and holds the trace flags
// where the test can see them.
struct RouterLinks : CChassisPageLinks {
    bool present = false;
    uint32_t flags = 0;
    int features = 0, dumps = 0;
    bool featureTests(CConsoleIO*) override { return ++features, true; }
    bool dumpConnections(CConsoleIO*) override { return ++dumps, true; }
    // The return value alone says whether there is a router controller. The flags are filled in
    // either way.
    bool getRouterTraceFlags(uint32_t& f) override {
        f = flags;
        return present;
    }
    void setRouterTraceFlags(uint32_t f) override { flags = f; }
};

TEST_F(ChassisPages, RouterControlAndTheApplicationsPages) {
    makeChassis();
    RouterLinks links;
    // The pages work with this local object from here on, so it must be uninstalled before the
    // test ends.
    chassispages::installLinks(&links);
    EXPECT_NE(page({"Debug", "Router Control"}, {}).find("Router controller unavailable\n"), std::string::npos);
    links.present = true;
    // Entry 3 toggles the third flag, 1 << 2 = 4. The empty line is passed over, "q" is reported
    // once as unknown, and "x" leaves.
    const std::string out = page({"Debug", "Router Control"}, {"", "3", "q", "x"});
    EXPECT_EQ(links.flags, 4u);
    EXPECT_NE(out.find("\nCurrent Router settings:\n 1 - OFF - Message Trace\n"
                       " 2 - OFF - Verbose Socket Error Messages\n 3 - ON  - Router Connect State Trace\n"
                       "Enter character to toggle setting or x to Exit\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(testsupport::occurrences(out, "Selection unknown: try again\n"), 1u);
    page({"Debug", "Feature Tests"}, {});
    page({"Debug", "DumpRDP/CPLInfo"}, {});
    EXPECT_EQ(links.features, 1);
    EXPECT_EQ(links.dumps, 1);
    chassispages::installLinks(nullptr);
    // Without links the page can still be opened but calls nothing, so the counter stays at 1.
    page({"Debug", "Feature Tests"}, {});
    EXPECT_EQ(links.features, 1);
}

TEST_F(ChassisPages, ImageAndDmaListings) {
    makeChassis();
    std::string out = page({"Debug", "Show image info"}, {"aux"});
    std::vector<std::string> shown;
    // Splits the output into lines and keeps those beginning with an address. A last piece without
    // a line end is not looked at.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = out.substr(at, nl - at);
        if (line.rfind("0x", 0) == 0) shown.push_back(line);
    }
    ASSERT_FALSE(shown.empty()) << out;
    for (std::string line : shown) {
        // The filter was typed in lower case and must match names in either case, so the line is
        // raised to upper case before the comparison. The cast to unsigned char is needed because
        // toupper() is undefined for negative values.
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(line.find("AUX"), std::string::npos) << line;
    }
    EXPECT_NE(out.find("ram addr   hw addr"), std::string::npos);
    // Without a filter the walk stops at the first page's question.
    out = page({"Debug", "Show image info"}, {"", "x"});
    // The 21 address lines are one full page of the listing. The "x" then answers the question
    // that follows and ends the walk.
    EXPECT_EQ(testsupport::occurrences(out, "\n0x"), 21u) << out;

    out = page({"Debug", "Show DMA info"}, {"edpm"});
    // The two positions are equal only if the first mention of the transfer is this line. They
    // would also be equal if both were missing, which the next check rules out.
    EXPECT_EQ(out.find("Image Transfer: timings not gathered\n\n"), out.find("Image Transfer"));
    EXPECT_NE(out.find("Image Transfer: timings not gathered\n\nsource        dest"), std::string::npos) << out;
    // A filter that matches nothing shows no header.
    out = page({"Debug", "Show DMA info"}, {"no such image at all"});
    EXPECT_EQ(out.find("source        dest"), std::string::npos);
}

TEST_F(ChassisPages, SwitchImageDma) {
    makeChassis();
    {
        testsupport::StdoutCapture quiet;
        // The PCI devices must be ready before transferImages() can run a DMA chain on the
        // simulated bridge.
        ASSERT_TRUE(chassis->initPCIDevices());
    }
    constexpr uint32_t kBoardAddress = 0xA0800208;
    // An image of its own at a known address lets the test recognise this transfer in the bus log.
    ASSERT_TRUE(CFPGA_IOServices::createTransferImage("PageImage", 12, kBoardAddress, kAfterVerticalBlanking));
    ASSERT_TRUE(CFPGA_IOServices::setTransferImageAttributes("PageImage", kBoardAddress, true));
    // DMA is already on, so asking for it again must change nothing and say so. The capital letter
    // shows that case does not matter.
    std::string out = page({"Debug", "Switch Image DMA"}, {"Enable"});
    EXPECT_NE(out.find("Image Transfer DMA is currently enabled.\nImage Transfer DMA enable not changed, still enabled\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(CFPGA_IOServices::isDMAEnabled(kAfterVerticalBlanking));
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    // The chain runs apart from the caller, so its completion is awaited. The count of 1 is the
    // base for the check after DMA is disabled.
    ASSERT_TRUE(hw.plx.waitForChains(1, 5000));

    out = page({"Debug", "Switch Image DMA"}, {"disable"});
    EXPECT_NE(out.find("Image Transfer DMA is now disabled.\n"), std::string::npos) << out;
    hw.bus.setLogging(true);
    // Logging is on for this one call only, so a write found in the log must come from it.
    CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
    hw.bus.setLogging(false);
    // The count has not moved, so the data did not go by DMA. The write found at the board's
    // address below shows that the image was still delivered, directly over the bus.
    EXPECT_EQ(hw.plx.chainsRun(), 1);
    bool written = false;
    for (const sim::Access& a : hw.bus.log(kBoardAddress)) written = written || a.isWrite;
    EXPECT_TRUE(written);

    out = page({"Debug", "Switch Image DMA"}, {"enable"});
    EXPECT_NE(out.find("Image Transfer DMA is currently disabled.\nImage Transfer DMA is now enabled.\n"),
              std::string::npos)
        << out;
}

// Thread timing with every thread's clock standing still: a total of 0.
TEST_F(ChassisPages, TimeThreads) {
    makeChassis();
    // The argument "?" prints the help and the current sort and ends there, so no table may
    // appear.
    std::string out = page({"Debug", "TimeThreads"}, {}, "?");
    EXPECT_NE(out.find("P => sort by thread priority\nU => sort by thread time utilization\nN => no sort\n"
                       "Currently selected sort: none\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("threads:"), std::string::npos);

    // Each reading of a thread's clock gives the same 5000, so the time used between two readings
    // is 0 and so is the total.
    platform::setThreadClockHook([](DWORD, ULONGLONG& us) {
        us = 5000;
        return true;
    });
    out = page({"Debug", "TimeThreads"}, {"", "", ""}, "p");
    platform::setThreadClockHook(nullptr);
    // The lower case "p" on the page's own line selected the sort by priority, which is kept as
    // mode 2.
    EXPECT_EQ(chassispages::threadSortMode(), 2);
    EXPECT_NE(out.find("Currently selected sort: priority\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(out, std::regex("threads: [1-9][0-9]*    total time: 0 uSec\n\n"
                                                  " Pri Name               Count    Util\n")))
        << out;
    // Utilization is a share of the total, here 0 of 0. It must be shown as 0.0, and the check
    // below makes sure that no "nan" is printed.
    EXPECT_NE(out.find("       0  0.0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);

    // Clocks that move: the table goes to a file on drive C, each line
    // ended by three blanks, the heading lines by line ends.
    static ULONGLONG clock;
    clock = 0;
    platform::setThreadClockHook([](DWORD, ULONGLONG& us) {
        // Each reading moves the shared clock on by 10, so two readings of the same thread always
        // differ and the total cannot be 0.
        us = (clock += 10);
        return true;
    });
    chassispages::setThreadSortMode(1);
    // The third answer is the file name. It was empty in the run above, and there the table went
    // to the console.
    out = page({"Debug", "TimeThreads"}, {"", "", "times.bin"});
    platform::setThreadClockHook(nullptr);
    EXPECT_EQ(out.find("Pri Name"), std::string::npos) << out;
    const std::string file = drive.read("times.bin");
    EXPECT_EQ(file.rfind("threads: ", 0), 0u) << file;
    // Both line ends belong to the heading, one after the totals and one for the blank line. The
    // rows themselves contain none.
    EXPECT_EQ(testsupport::occurrences(file, "\n"), 2u) << file;
    EXPECT_NE(file.find("\n\n Pri Name               Count    Util   "), std::string::npos) << file;
    // After the heading the rest of the file must consist of whole rows: priority, a name in an 18
    // character column, count, utilization with one decimal, and three blanks.
    EXPECT_TRUE(std::regex_search(file, std::regex("Util   ( *[0-9]+ [^ ].{17} +[0-9]+ +[0-9]+\\.[0-9]   )+$"))) << file;
    EXPECT_EQ(file.find("total time: 0 uSec"), std::string::npos) << file;
}

}  // namespace

// An M/E board's branch: its memory items on its base, a submenu per FPGA
// with registers (the transform-engine FPGAs' with the 20-bit pages in
// place of their toggle), and the board's update toggle.
TEST_F(ChassisPages, BoardBranchesCarryTheMemoryPages) {
    // Slot 3 is the one the menu calls ME 1, and with its board configured the branch below can be
    // opened.
    startWithBoards({3});
    const std::string branch = page({"ME", "ME 1"}, {});
    size_t at = 0;
    // The closing bracket ties each search to the start of an item, so "] Peek" is not satisfied
    // by "BlockPeek". The items must also come in this order.
    for (const char* item : {"] Peek", "] Poke", "] BlockPeek", "] LoadFPGAs", "] Mixer", "] FilterDefocus_1",
                             "[D] DisableBoardUpdates"}) {
        at = branch.find(item, at);
        ASSERT_NE(at, std::string::npos) << item << "\n" << branch;
    }
    EXPECT_EQ(branch.find("Group"), std::string::npos) << "groups have no registers\n" << branch;
    const std::string mixer = page({"ME", "ME 1", "Mixer"}, {});
    for (const char* item : {"] Peek", "] Poke", "] BlockPeek", "] LoadFPGA", "] Stack"})
        EXPECT_NE(mixer.find(item), std::string::npos) << item << "\n" << mixer;
    const std::string transform = page({"ME", "ME 1", "FilterDefocus_1"}, {});
    for (const char* item : {"] Long Peek", "] Long Poke", "] Long BlockPeek", "] LoadFPGA"})
        EXPECT_NE(transform.find(item), std::string::npos) << item << "\n" << transform;
    // These FPGAs have no update toggle of their own, so the text must be missing from their
    // submenu altogether.
    EXPECT_EQ(transform.find("FPGAUpdates"), std::string::npos) << transform;
    // The base address shown is that of the board in slot 3. The "0" answers the first question
    // and "X" leaves the page.
    EXPECT_NE(page({"ME", "ME 1", "Peek"}, {"0", "X"}).find("Base Address: 0xA0820000\n"), std::string::npos);
}
