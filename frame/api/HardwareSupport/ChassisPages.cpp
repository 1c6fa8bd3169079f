/*
 * Supplies the frame's console pages and hangs them in the menu tree. addPages creates or finds
 * the branches and adds items that point to callback records, through which the menu runs a page
 * with a console and its row's argument. Pages read the hardware through the service classes and,
 * where a link object is installed, reach the router and other services through it. Link object,
 * step wait and sort mode are file-level atomics shared by all consoles. Where a page checks what
 * a print or prompt returns, false makes it stop early.
 */
#include "frame/api/HardwareSupport/ChassisPages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/Board.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "frame/api/HardwareSupport/FanBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/GpiServices.h"
#include "frame/api/HardwareSupport/I2CDevices.h"
#include "frame/api/HardwareSupport/PowerSupplySet.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/MsgControl.h"
#include "hal/HalLinks.h"
#include "platform/crt.h"
#include "platform/hwio.h"
#include "platform/rtos.h"
#include "platform/threadtime.h"
#include "platform/win32.h"

namespace {

// Null until installLinks. A page loads the pointer once and uses it until it ends, so an
// installed object has to outlive the pages that run with it.
std::atomic<CChassisPageLinks*> gLinks{nullptr};
// Gives Sleep the plain signature that StepWait asks for.
void realWait(uint32_t ms) { Sleep(ms); }
// Never null, because setStepWait puts realWait in place of a null; stepWait therefore calls it
// without a test.
std::atomic<chassispages::StepWait> gStepWait{realWait};
// 0 is no sort, 1 by time used, 2 by priority. It is kept between runs of the TimeThreads page.
std::atomic<int> gSortMode{0};

void stepWait(uint32_t ms) { gStepWait.load()(ms); }

bool largeFrame() { return (hw::read16(cpuboard::kBootSwitches) & cpuboard::kLargeFrame) != 0; }
// The live switches, not the latched start-up byte; the large-frame bit is tested in the same
// register.
uint8_t bootSwitchByte() { return static_cast<uint8_t>(hw::read16(cpuboard::kBootSwitches) & 0xFF); }

// The format has to take an int and then a text, in that order.
void say(const char* format, int n, const char* text) {
    std::printf(format, n, text);
    std::fflush(stdout);
}

// ---- "Status" ----

void printSupplyLines(CConsoleIO* io, uint16_t positions) {
    CChassisInfoServices info;
    CPowerSupplySet& set = CPowerSupplySet::instance();
    for (uint16_t u = 0; u < positions; ++u) {
        CPowerSupplyStatus status;
        // The result can be ignored: a refused unit leaves a cleared record, which prints as not
        // present.
        info.getPowerSupplyStatus(u, status);
        if (!status.mPresent) {
            io->printFormat("PSU %d: not present\n", u + 1);
            continue;
        }
        // Status item 4 is the unit's temperature, as in the Temp column of the Power Supply page.
        io->printFormat("PSU %d: %-6.6s    %6.2f V, %6.2f A, %6.2f C\n", u + 1, status.mGood ? "ok    " : "failed",
                        set.getVoltageReading(u, 0).mValue, set.getCurrentReading(u, 0).mValue,
                        set.getStatusItem(u, 4).mValue);
    }
}

bool statusPage(CConsoleIO* io, intptr_t) {
    // Chassis slot numbers, counted from 1, in the order of printing, with the controller between
    // the other slots. These are not the indexes from 0 that CChassisInfoServices takes.
    static const uint16_t kLargeOrder[] = {2, 3, CCorvantaChassis::kControllerSlot, 4, 5, 6};
    static const uint16_t kSmallOrder[] = {2, CCorvantaChassis::kControllerSlot, 3};
    const bool large = largeFrame();
    const uint16_t* order = large ? kLargeOrder : kSmallOrder;
    const size_t slots = large ? sizeof kLargeOrder / sizeof kLargeOrder[0] : sizeof kSmallOrder / sizeof kSmallOrder[0];
    for (size_t i = 0; i < slots; ++i) {
        std::string line;
        // A slot without a status line still gets its letter, so the list has the same number of
        // entries each time.
        if (CVirtualChassis::slotStatusLine(order[i], line))
            io->print(line.c_str());
        else
            io->printFormat(" %c\n", slotLetter(order[i]));
    }
    printSupplyLines(io, large ? 3 : 2);

    const unsigned xpt = CXptMapImage::instance().getTemperatureCode();
    float nearXpt = 0.0f, middle = 0.0f;
    // A failed reading gets its own line and is set back to 0, so the summary below prints 0 and
    // not a partly read value.
    if (!controllerTempSensor(0).readTemperature(nearXpt)) {
        io->print("Current temperature near crosspoint(0x98) not read\n");
        nearXpt = 0.0f;
    }
    if (!controllerTempSensor(1).readTemperature(middle)) {
        io->print("Current temperature near middle(0x9a) not read\n");
        middle = 0.0f;
    }
    CTemperatureStatus temperature;
    // This call also sets the fan speed for the level and may print the alarm banner on the local
    // console.
    CChassisInfoServices().getChassisTemperature(temperature);
    io->printFormat("Temp: %s   xpt: 0x%04x, I2C xpt: %f, I2C center: %f\n",
                    temperature.mText ? temperature.mText : "", xpt, nearXpt, middle);
    // A failed print means the console is gone, so the remaining lines are skipped.
    for (const std::string& line : CCorvantaFanBoard::getInstance().statusLines())
        if (!io->print(line.c_str())) return true;
    io->printFormat("Boot switch value: %d\n", bootSwitchByte());
    return true;
}

// ---- "Power Supply" ----

bool powerSupplyPage(CConsoleIO* io, intptr_t) {
    // The units stand side by side but the console takes whole lines, so four rows are built up
    // unit by unit and printed at the end.
    const bool large = largeFrame();
    io->print(large ? "Left                     Center                   Right\n" : "Left                     Right\n");
    // One gap per row, chosen so that each column is 25 characters wide: 15 + 10, 6 + 19, and
    // twice 23 + 2. The texts for an absent unit have the same widths, which keeps the next unit
    // under its heading.
    static const char* const kSeparators[4] = {"          ", "                   ", "  ", "  "};
    const char* const kBlank23 = "                       ";
    CChassisInfoServices info;
    CPowerSupplySet& set = CPowerSupplySet::instance();
    std::string rows[4];
    const uint16_t positions = large ? 3 : 2;
    for (uint16_t u = 0; u < positions; ++u) {
        if (u > 0)
            for (int r = 0; r < 4; ++r) rows[r] += kSeparators[r];
        CPowerSupplyStatus status;
        // As in printSupplyLines, only mPresent is looked at, and a cleared record means absent.
        info.getPowerSupplyStatus(u, status);
        char text[80];
        if (!status.mPresent) {
            rows[0] += "not present    ";
            rows[1] += "      ";
            rows[2] += kBlank23;
            rows[3] += kBlank23;
            continue;
        }
        std::snprintf(text, sizeof text, "% 4.1fV @ % 4.1fA", set.getVoltageReading(u, 0).mValue,
                      set.getCurrentReading(u, 0).mValue);
        rows[0] += text;
        std::snprintf(text, sizeof text, "% 4.1fC", set.getStatusItem(u, 4).mValue);
        rows[1] += text;
        rows[2] += "Power Temp F1 F2 F3 Gen";
        // Status items 1 to 3 are the three fans; one that is not good prints St.
        auto fan = [&](uint32_t item) { return set.getStatusItem(u, item).mGood ? "Ok" : "St"; };
        // Item 0 is the power state, alarm 1 the overheating under Temp, and alarm 0 the fault
        // under Gen. The texts are padded to the widths of the headings in the row above.
        std::snprintf(text, sizeof text, "%s %s %s %s %s %s", set.getStatusItem(u, 0).mGood ? " Ok  " : "Bad  ",
                      set.getAlarm(u, 1).mActive ? "Hot " : " Ok ", fan(1), fan(2), fan(3),
                      set.getAlarm(u, 0).mActive ? "Flt" : "Ok ");
        rows[3] += text;
    }
    for (std::string& row : rows) {
        row += "\n";
        if (!io->print(row.c_str())) return true;
    }
    // Each present unit's identity texts, under its position's heading.
    static const char* const kLargeNames[3] = {"Left", "Center", "Right"};
    static const char* const kSmallNames[2] = {"Left", "Right"};
    for (uint16_t u = 0; u < positions; ++u) {
        if (!set.isUnitPresent(u)) continue;
        if (!io->printFormat("%s PSU:\n", large ? kLargeNames[u] : kSmallNames[u])) return true;
        for (uint32_t i = 0; i < set.getIdentityCount(u); ++i) {
            const CPowerSupplyIdentity id = set.getIdentity(u, i);
            // An invalid text is skipped and the loop goes on; the print is tried, and can end the
            // page, only for a valid one.
            if (id.mValid && !io->printFormat("  %-22s %s\n", id.mName, id.printableText().c_str())) return true;
        }
    }
    return true;
}

// ---- "Boot Sw Help" ----

// S8 down to S1: the line when on, the line when off.
const char* const kBootSwitchLines[8][2] = {
    {"  | | | | | | | +- S8(on)  - boot testrig.exe, if S1 is off\n",
     "  | | | | | | | +- S8(off) - boot renova.exe or main.exe, see S1\n"},
    {"  | | | | | | +--- S7(on)  - verbose boot messages\n", "  | | | | | | +--- S7(off) - normal boot messages\n"},
    {"  | | | | | +----- S6(on)  - boot into WAIT HOST mode\n",
     "  | | | | | +----- S6(off) - boot into NO WAIT HOST mode (i.e. boot normally)\n"},
    {"  | | | | +------- S5(on)  - activate crash dump (when all other switches off)\n",
     "  | | | | +------- S5(off) - do not activate crash dump\n"},
    {"  | | | +--------- S4(on)  - boot into diagnostics mode\n",
     "  | | | +--------- S4(off) - boot into non-diagnostics mode\n"},
    {"  | | +----------- S3(on)  - S3 unused\n", "  | | +----------- S3(off) - S3 unused\n"},
    {"  | +------------- S2(on)  - boot using factory default IP address information\n",
     "  | +------------- S2(off) - boot using normal IP address information\n"},
    {"  +--------------- S1(on)  - boot renova.exe\n", "  +--------------- S1(off) - boot main.exe, if S8 is off\n"},
};

bool bootSwitchHelpPage(CConsoleIO* io, intptr_t) {
    // Read once, so the eight lines describe the same moment even if a switch is moved meanwhile.
    const uint8_t switches = bootSwitchByte();
    io->print("Current boot switch setting:\n");
    io->print("  1 2 3 4 5 6 7 8\n");
    io->print("  | | | | | | | |\n");
    for (int i = 0; i < 8; ++i) {
        // The rows run from S8 down, so row 0 is bit 7 and row 7 is bit 0.
        const int bit = 7 - i;
        // Column 0 is the text for on, column 1 for off. With 0x20, row 2 looks at bit 5 and
        // prints that S6 is on, and the other rows print off.
        if (!io->print(kBootSwitchLines[i][(switches >> bit) & 1 ? 0 : 1])) break;
    }
    return true;
}

// ---- "GPI" and "Tally": on the local console ----

const char* gpiState(int n) { return isGpiInputActive(n) ? "closed" : "open"; }

// Output n and input n share a number: the input is reported after the output is set and again
// after it is cleared. The lines go to stdout and not to the console that asked. Each output takes
// two waits of 250 ms, half a second in all, and the test runs to its end without asking.
bool gpiTestPage(CConsoleIO*, intptr_t) {
    CGpiOutputServices gpi;
    for (int n = 1; n <= gpi.getOutputCount(); ++n) {
        gpi.setOutput(n);
        // The wait stands between the switching and the reading, so the input has had time to
        // follow.
        stepWait(250);
        say("GPI %d is %s\n", n, gpiState(n));
        gpi.clearOutput(n);
        stepWait(250);
        say("GPI %d is %s\n", n, gpiState(n));
    }
    return true;
}

// The relays of the test: the frame's first 88.
constexpr int kTallyTestRelays = 88;

// Three passes: all relays off, one relay at a time from 1 to 88, then pairs. With the real waits
// they take about 1.8, 8.8 and 4.4 seconds, 15 in all, and nothing is printed.
bool tallyTestPage(CConsoleIO*, intptr_t) {
    CTallyRelayServices& tally = CTallyRelayServices::instance();
    for (int n = 1; n <= kTallyTestRelays; ++n) {
        // Starts from all relays off, so that a relay left on earlier does not mix with the
        // pattern.
        tally.clearRelay(n);
        stepWait(20);
    }
    for (int n = 1; n <= kTallyTestRelays; ++n) {
        tally.setRelay(n);
        stepWait(50);
        tally.clearRelay(n);
        stepWait(50);
    }
    // Pairs move from the middle outwards: k = 1 switches 44 and 45, k = 44 switches 1 and 88. The
    // 45 and 44 belong to a count of 88 and have to change with kTallyTestRelays.
    for (int k = 1; k <= kTallyTestRelays / 2; ++k) {
        tally.setRelay(45 - k);
        tally.setRelay(44 + k);
        stepWait(50);
        tally.clearRelay(45 - k);
        tally.clearRelay(44 + k);
        stepWait(50);
    }
    return true;
}

// ---- "MessageControl" and "Router Control" ----

const char* onOff(bool on) { return on ? "ON " : "OFF"; }

// Shows the list, toggles one switch and shows the list again, until x is entered or the console
// is gone. The switches belong to the program and not to this console, so a change stays after the
// page ends.
bool messageControlPage(CConsoleIO* io, intptr_t) {
    for (;;) {
        io->print("\nCurrent CPL Information to display:\n");
        for (const CMsgControlSwitch& s : kMsgControlSwitches)
            io->printFormat(" %c - %s - %s\n", s.key, onOff(isSwitchOn(*s.reportSwitch)), s.label);
        io->print("Enter character to toggle reporting or x to Exit\n");
        char line[33] = "";
        do {
            // An empty line asks again without repeating the list.
            if (!io->getString("Msg Control", line, sizeof line)) return true;
        } while (line[0] == '\0');
        // Input is turned to lower case, so a letter key in kMsgControlSwitches has to be lower
        // case to be found, and x cannot be one. The cast matters because tolower is undefined for
        // a negative char.
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if (key == 'x') return true;
        const CMsgControlSwitch* chosen = nullptr;
        for (const CMsgControlSwitch& s : kMsgControlSwitches)
            if (s.key == key) chosen = &s;
        if (chosen)
            setSwitch(*chosen->reportSwitch, !isSwitchOn(*chosen->reportSwitch));
        else
            io->print("Selection unknown: try again\n");
    }
}

bool routerControlPage(CConsoleIO* io, intptr_t) {
    // Loaded once, so the whole page works with the same link object even if another is installed
    // meanwhile.
    CChassisPageLinks* links = gLinks.load();
    for (;;) {
        uint32_t flags = 0;
        // The flags are read again in each round, so the list shows the state after the last
        // toggle and any change made elsewhere. The page ends as soon as they cannot be read.
        if (!links || !links->getRouterTraceFlags(flags)) {
            io->print(links ? links->routerUnavailableText() : "Router controller unavailable\n");
            return true;
        }
        io->print("\nCurrent Router settings:\n");
        // Keys 1 to 3 stand for bits 0 to 2 of the flags.
        io->printFormat(" 1 - %s - Message Trace\n", onOff(flags & 1));
        io->printFormat(" 2 - %s - Verbose Socket Error Messages\n", onOff(flags & 2));
        io->printFormat(" 3 - %s - Router Connect State Trace\n", onOff(flags & 4));
        io->print("Enter character to toggle setting or x to Exit\n");
        char line[33] = "";
        if (!io->getString("Router Ctrl", line, sizeof line)) return true;
        const char key = line[0];
        // Unlike the message page, an empty line shows the settings again.
        if (key == '\0') continue;
        if (key == 'x' || key == 'X') return true;
        // Only the chosen bit is flipped and the others are written back as read: flags 5 with key
        // 2 give 5 ^ 2 = 7.
        if (key >= '1' && key <= '3')
            links->setRouterTraceFlags(flags ^ (1u << (key - '1')));
        else
            io->print("Selection unknown: try again\n");
    }
}

bool featureTestsPage(CConsoleIO* io, intptr_t) {
    CChassisPageLinks* links = gLinks.load();
    // Without a link object the page does nothing and reports success.
    return links ? links->featureTests(io) : true;
}

bool dumpConnectionsPage(CConsoleIO* io, intptr_t) {
    CChassisPageLinks* links = gLinks.load();
    return links ? links->dumpConnections(io) : true;
}

// ---- "Show image info", "Show DMA info", "Switch Image DMA" ----

constexpr int kLinesPerPage = 21;

// Serves two menu items: argument 0 lists the images, 1 lists the DMA entries with the transfer
// timings before them.
bool listingPage(CConsoleIO* io, intptr_t dma) {
    char line[512];
    CChassisPageLinks* links = gLinks.load();
    // The timings are left out only when a link object is installed and declines them.
    if (dma && (!links || links->transferTimings())) {
        // The loop has no count of its own: it relies on transferTimingLine to move the index on
        // and to make it negative after the last line.
        for (int index = 0; index >= 0;) {
            line[0] = '\0';
            hallinks::transferTimingLine(index, line, sizeof line);
            if (!io->print(line)) return true;
        }
        io->print("\n");
    }
    char filter[33] = "";
    if (!io->getString("Enter image filter string: ", filter, sizeof filter)) return true;
    // The filter and a copy of each line are put in upper case, so the match ignores case while
    // the line prints as it came.
    for (char* c = filter; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // For DMA entries, lines receives the height of the current entry; image entries do not use it
    // and count as 1.
    int lines = 1, shown = 0;
    bool headerShown = false;
    bool more = dma ? CFPGA_IOServices::firstDMALine(line, sizeof line, lines)
                    : CFPGA_IOServices::firstImageLine(line, sizeof line);
    while (more) {
        std::string upper(line);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (filter[0] == '\0' || upper.find(filter) != std::string::npos) {
            // The header waits for the first match, so a filter that matches nothing prints no
            // header.
            if (!headerShown) {
                char header[128];
                if (dma)
                    CFPGA_IOServices::dmaListHeader(header, sizeof header);
                else
                    CFPGA_IOServices::imageListHeader(header, sizeof header);
                io->print(header);
                headerShown = true;
            }
            if (!io->print(line)) return true;
            // Counted in screen lines and not in entries: DMA entries of 3 lines each pause after
            // the seventh, at 21.
            shown += dma ? lines : 1;
            if (shown >= kLinesPerPage) {
                shown = 0;
                char answer[2] = "";
                // Only X leaves the list; any other key goes on with a new page.
                if (!io->getChar("[X] Exit", answer, sizeof answer)) return true;
                if (answer[0] == 'X' || answer[0] == 'x') {
                    io->print("\n");
                    return true;
                }
            }
        }
        // Reached for filtered-out lines too, so the walk moves on whether or not the entry was
        // shown.
        more = dma ? CFPGA_IOServices::nextDMALine(line, sizeof line, lines)
                   : CFPGA_IOServices::nextImageLine(line, sizeof line);
    }
    return true;
}

// The front half of "enabled" or "disabled"; the messages supply "abled".
const char* abled(bool on) { return on ? "en" : "dis"; }

bool switchImageDmaPage(CConsoleIO* io, intptr_t) {
    if (!CFPGA_IOServices::getDMAControl()) {
        io->print("No DMA Control interface object defined.\n");
        return true;
    }
    // The state found here picks the question, the one word accepted and the value to set, so the
    // page always offers the opposite state.
    const bool on = CFPGA_IOServices::isDMAEnabled(kAfterVerticalBlanking);
    io->print(on ? "Image Transfer DMA is currently enabled.\n" : "Image Transfer DMA is currently disabled.\n");
    char answer[81] = "";
    if (!io->getString(on ? "Enter \"disable\" to switch to program transfer of images: "
                          : "Enter \"enable\" to enable DMA transfer of images: ",
                       answer, sizeof answer))
        return true;
    // The word has to match exactly, in lower case. An empty line or anything else changes
    // nothing.
    if (std::strcmp(answer, on ? "disable" : "enable") != 0) {
        io->printFormat("Image Transfer DMA enable not changed, still %sabled\n", abled(on));
        return true;
    }
    if (!CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, !on))
        io->print("Image Transfer DMA enable could not be changed\n");
    // Read back and not assumed, so after a failed change the line still tells the state in force.
    io->printFormat("Image Transfer DMA is now %sabled.\n", abled(CFPGA_IOServices::isDMAEnabled(kAfterVerticalBlanking)));
    return true;
}

// ---- "TimeThreads" ----

constexpr size_t kMaxThreadRecords = 140;
constexpr int kRecordsPerPage = 22;

struct ThreadRecord {
    int32_t priority;
    // Holds 19 characters and a terminator; the page prints 18 of them.
    char name[20];
    uint64_t count;
};

// seen counts every thread reported, while records and total cover only those kept. The shares are
// therefore parts of the kept threads' time.
struct ThreadTable {
    std::vector<ThreadRecord> records;
    uint64_t total = 0;
    int seen = 0;
};

// Called once per thread by the enumeration, with the ThreadTable as context.
void countThread(DWORD id, LPCSTR name, ULONGLONG count, void* context) {
    ThreadTable& t = *static_cast<ThreadTable*>(context);
    ++t.seen;
    // Beyond the limit a thread is only counted: 150 threads leave 140 records, and the page
    // reports 10 as lost.
    if (t.records.size() >= kMaxThreadRecords) return;
    ThreadRecord r{};
    ETS_THREAD_INFO info;
    // 99 stands for a priority that could not be read; the sort by priority treats it as a real
    // 99.
    r.priority = EtsReadThreadInternalInfoId(id, &info) ? info.priority : 99;
    std::snprintf(r.name, sizeof r.name, "%s", name && *name ? name : "None");
    r.count = count;
    t.records.push_back(r);
    t.total += count;
}

const char* sortName(int mode) { return mode == 2 ? "priority\n" : mode == 1 ? "time utilization\n" : "none\n"; }

// True when the page goes on to time.
bool threadTimingArgument(CConsoleIO* io) {
    std::vector<std::string> words = CMenuTree::tokenizeArguments(io->getArgumentString());
    // Without an argument the page times at once, with the sort mode of the last choice.
    if (words.size() < 2 || words[1].empty()) return true;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(words[1][0])));
    // The question mark only prints the choices and the current mode; false ends the page before
    // any timing.
    if (c == '?') {
        io->print("P => sort by thread priority\n");
        io->print("U => sort by thread time utilization\n");
        io->print("N => no sort\n");
        io->print("Currently selected sort: ");
        io->print(sortName(gSortMode.load()));
        return false;
    }
    // Only the first letter counts, in either case. An unknown letter leaves the mode as it was,
    // and the page still goes on to time.
    if (c == 'P' || c == 'U' || c == 'N') {
        gSortMode.store(c == 'P' ? 2 : c == 'U' ? 1 : 0);
        io->print("Currently selected sort: ");
        io->print(sortName(gSortMode.load()));
    }
    return true;
}

// The order matters: reset the counts, enable counting, wait for the operator, disable counting,
// and only then read the table, so that the figures stand still while they are listed and printing
// is not timed.
bool timeThreadsPage(CConsoleIO* io, intptr_t) {
    if (!threadTimingArgument(io)) return true;
    char answer[81] = "";
    if (!io->getString("Press Enter to start timing...", answer, sizeof answer)) return true;
    // The counts are cleared before counting starts, so an earlier run does not add to this one.
    if (!EtsResetThreadTimeCounts()) {
        io->print("ERROR: cannot reset counts.\n");
        return true;
    }
    LARGE_INTEGER start, stop;
    if (!QueryPerformanceCounter(&start)) {
        io->print("ERROR: cannot get high-res count.\n");
        return true;
    }
    if (!EtsEnableThreadTimeCounting()) {
        io->print("ERROR: cannot enable counting.\n");
        return true;
    }
    // Counting ends even when the console has gone.
    const bool stopRead = io->getString("Hit enter to STOP timing...", answer, sizeof answer);
    if (!EtsDisableThreadTimeCounting()) {
        io->print("ERROR: cannot disable counting.\n");
        return true;
    }
    if (!stopRead) return true;
    if (!QueryPerformanceCounter(&stop)) {
        io->print("ERROR: cannot get high-res count.\n");
        return true;
    }
    char name[81] = "";
    if (!io->getString("Timing captured.  Enter file name to save or none to print: ", name, sizeof name)) return true;
    std::FILE* file = nullptr;
    // An empty name leaves file null, and from here on a null file means the console.
    if (name[0]) {
        // The file goes to the root of drive C; the process's current
        // directory, which other services share, stays as it is.
        if (!EtsSelectFileSystem(ETS_FILESYS_DISK)) {
            io->print("Could not setTargetFileSystem to root dir\n");
        } else {
            file = crt::fopen(("c:\\" + std::string(name)).c_str(), "wb");
            // A file that cannot be opened does not lose the measurement: the report goes to the
            // console.
            if (!file) io->printFormat("Error in opening target file %s, printing\n", name);
        }
    }
    ThreadTable table;
    // Room for the most records countThread keeps, so the vector does not allocate again while the
    // threads are being enumerated.
    table.records.reserve(kMaxThreadRecords);
    // After a failed enumeration the page goes on and reports the records that had arrived.
    if (EtsEnumerateThreadTimeCounts(countThread, &table) < 0) io->print("ERROR: cannot enumerate threads");
    const int mode = gSortMode.load();
    // Both sorts put the largest first and are stable, so equal threads keep the order in which
    // they were reported. Any other mode leaves that order untouched.
    if (mode == 1)
        std::stable_sort(table.records.begin(), table.records.end(),
                         [](const ThreadRecord& a, const ThreadRecord& b) { return a.count > b.count; });
    else if (mode == 2)
        std::stable_sort(table.records.begin(), table.records.end(),
                         [](const ThreadRecord& a, const ThreadRecord& b) { return a.priority > b.priority; });
    const char* end = file ? "   " : "\n";
    char text[160];
    // One result for both targets: false from a failed file write or from a console that has gone
    // stops the report in the same way.
    auto emit = [&](const char* t) {
        if (file) return std::fputs(t, file) >= 0;
        return io->print(t);
    };
    std::snprintf(text, sizeof text, "threads: %d    total time: %llu uSec\n", static_cast<int>(table.records.size()),
                  static_cast<unsigned long long>(table.total));
    bool going = emit(text) && emit("\n");
    std::snprintf(text, sizeof text, " %3.3s %-18.18s %-8.8s %-4.4s%s", "Pri", "Name", "Count", "Util", end);
    going = going && emit(text);
    int onPage = 0;
    for (size_t i = 0; going && i < table.records.size(); ++i) {
        const ThreadRecord& r = table.records[i];
        // No thread ran while counting: every share is 0.
        const double share = table.total ? static_cast<double>(r.count) * 100.0 / static_cast<double>(table.total) : 0.0;
        // The share is a percentage of the kept threads' total: a count of 250 out of 1000 prints
        // 25.0.
        std::snprintf(text, sizeof text, "%4d %-18.18s %8llu %4.1f%s", r.priority, r.name,
                      static_cast<unsigned long long>(r.count), share, end);
        going = emit(text);
        // Only the console is paged: the test of file comes before the increment, so a report to a
        // file never stops to ask.
        if (going && !file && ++onPage >= kRecordsPerPage) {
            onPage = 0;
            char key[2] = "";
            if (!io->getChar("[X] exit", key, sizeof key) || key[0] == 'X' || key[0] == 'x') going = false;
        }
    }
    if (table.seen > static_cast<int>(table.records.size())) {
        std::snprintf(text, sizeof text, "Lost info for %d thread(s)\n.", table.seen - static_cast<int>(table.records.size()));
        emit(text);
    }
    // No return stands between the opening and this line, so an early stop of the report closes
    // the file as well.
    if (file) std::fclose(file);
    return true;
}

// ---- the entries ----

enum Page {
    // The values index both kPages and the callback records, so a new page needs its row at the
    // same position. kNumPages stays last because it gives the size of both.
    kStatus, kPowerSupply, kBootSwitchHelp, kGpi, kTally, kMessageControl, kTimeThreads, kRouterControl,
    kDumpConnections, kImageInfo, kDmaInfo, kFeatureTests, kSwitchImageDma, kNumPages
};

// The argument is handed to the page on each call, which lets one function stand behind several
// items.
struct PageRow {
    const char* key;
    const char* name;
    CMenuCallback::Function page;
    intptr_t argument;
};
// The size is fixed by kNumPages, so a forgotten row at the end would compile as null pointers.
const PageRow kPages[kNumPages] = {
    {"", "Status", statusPage, 0},
    {"P", "Power Supply", powerSupplyPage, 0},
    {"H", "Boot Sw Help", bootSwitchHelpPage, 0},
    {"", "GPI", gpiTestPage, 0},
    {"", "Tally", tallyTestPage, 0},
    {"", "MessageControl", messageControlPage, 0},
    {"", "TimeThreads", timeThreadsPage, 0},
    {"", "Router Control", routerControlPage, 0},
    {"", "DumpRDP/CPLInfo", dumpConnectionsPage, 0},
    {"", "Show image info", listingPage, 0},
    {"", "Show DMA info", listingPage, 1},
    {"", "Feature Tests", featureTestsPage, 0},
    {"", "Switch Image DMA", switchImageDmaPage, 0},
};
// The Debug items in their order.
const Page kDebugPages[] = {kGpi,         kTally,      kMessageControl, kTimeThreads,  kRouterControl,
                            kDumpConnections, kImageInfo, kDmaInfo,    kFeatureTests, kSwitchImageDma};

// Bound once; they live for the program, as the tree's items that name them.
CMenuCallback* callbacks() {
    // The initialisation of a local static runs once even if two threads arrive together. The menu
    // items hold addresses into this array, so it must not be moved or freed.
    static CMenuCallback* records = [] {
        auto* r = new CMenuCallback[kNumPages];
        for (int p = 0; p < kNumPages; ++p) r[p] = CMenuCallback(kPages[p].page, kPages[p].argument);
        return r;
    }();
    return records;
}

void addPage(CMenuTree& tree, uint32_t branch, Page p) {
    tree.addMenu(branch, CMenuItem(kPages[p].key, kPages[p].name, &callbacks()[p]));
}

uint32_t subMenu(CMenuTree& tree, uint32_t branch, const char* key, const char* name) {
    // A root branch the tree already has (a test's tree) is filled.
    if (branch == 0)
        if (uint32_t found = tree.findSubMenu(name)) return found;
    return tree.addSubMenu(branch, key, name);
}

}  // namespace

namespace chassispages {

void installLinks(CChassisPageLinks* links) { gLinks.store(links); }
CChassisPageLinks* links() { return gLinks.load(); }

// A null puts the real wait back.
void setStepWait(StepWait wait) { gStepWait.store(wait ? wait : realWait); }

int threadSortMode() { return gSortMode.load(); }
// Taken without a check: any value other than 1 and 2 acts as no sort and is named so.
void setThreadSortMode(int mode) { gSortMode.store(mode); }

void addPages(CMenuTree& tree) {
    addPage(tree, 0, kStatus);
    subMenu(tree, 0, "", "CPU");
    // Asked before subMenu makes the branch; afterwards the name would be found every time and the
    // slot entries below would never be added.
    const bool meExisted = tree.findSubMenu("ME") != 0;
    const uint32_t me = subMenu(tree, 0, "", "ME");
    if (me != 0 && !meExisted) {
        // The five board slots by letter; the controller has no letter and no entry here.
        static const char* const kSlots[][2] = {{"A", "PgmPst"}, {"B", "ME 1"}, {"C", "ME 2"}, {"D", "ME 3"}, {"O", "Opt"}};
        for (const auto& s : kSlots) tree.addSubMenu(me, s[0], s[1]);
    }
    subMenu(tree, 0, "", "SS");
    // 0 is the root branch, so without this test a failure to make the Debug branch would put its
    // items at the top of the menu.
    if (const uint32_t debug = subMenu(tree, 0, "", "Debug"))
        for (Page p : kDebugPages) addPage(tree, debug, p);
    subMenu(tree, 0, "", "Fan Board");
    addPage(tree, 0, kPowerSupply);
    addPage(tree, 0, kBootSwitchHelp);
}

}  // namespace chassispages
