// Console lines of any bytes on the chassis's pages: the first byte picks
// the page, the rest are the session's lines. Each page ends at its exit
// key or at the end of input, and the menu then reads every line left.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/runtime/MenuTree.h"
#include "fuzz/TempDrive.h"
#include "platform/threadtime.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

struct Links : CChassisPageLinks {
    uint32_t flags = 0;
    bool featureTests(CConsoleIO*) override { return true; }
    bool dumpConnections(CConsoleIO*) override { return true; }
    bool getRouterTraceFlags(uint32_t& f) override {
        f = flags;
        return true;
    }
    void setRouterTraceFlags(uint32_t f) override { flags = f; }
};

std::string run(const std::vector<std::string>& lines, size_t* left = nullptr) {
    testsupport::ConsoleScript s;
    s.lines = lines;
    CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                                       testsupport::ConsoleScript::read, s.context());
    if (left) *left = s.linesLeft();
    return s.out;
}

// The lines that open the entry from the top of the menu.
std::vector<std::string> pathTo(const std::vector<const char*>& names) {
    std::vector<std::string> lines;
    for (const char* name : names) {
        const std::string listing = run(lines);
        std::smatch m;
        if (!std::regex_search(listing, m, std::regex("\\[ *([0-9A-Z]+)\\] " + std::string(name)))) std::abort();
        lines.push_back(m[1]);
    }
    return lines;
}

struct Fixture {
    std::vector<std::vector<std::string>> pages;
    Fixture() {
        auto* hw = new sim::FrameHardware();  // lives for the process
        hw->install();
        makeTempDrive("chassis-pages");
        if (!CCorvantaChassis::createInstance()) std::abort();
        static Links links;
        chassispages::installLinks(&links);
        chassispages::setStepWait([](uint32_t) {});
        platform::setThreadClockHook([](DWORD id, ULONGLONG& us) {
            us = id * 10;
            return true;
        });
        pages.push_back(pathTo({"Status"}));
        pages.push_back(pathTo({"Power Supply"}));
        pages.push_back(pathTo({"Boot Sw Help"}));
        for (const char* item : {"GPI", "Tally", "MessageControl", "TimeThreads", "Router Control", "DumpRDP/CPLInfo",
                                 "Show image info", "Show DMA info", "Feature Tests", "Switch Image DMA"})
            pages.push_back(pathTo({"Debug", item}));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    if (size == 0) return 0;
    std::vector<std::string> lines = fixture->pages[data[0] % fixture->pages.size()];
    // The input's lines; the first is the argument of the page's own line.
    std::vector<std::string> input(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            input.emplace_back();
        else if (data[i] != '\0')
            input.back() += static_cast<char>(data[i]);
    }
    if (!input[0].empty()) lines.back() += " " + input[0];
    lines.insert(lines.end(), input.begin() + 1, input.end());
    size_t left = 0;
    run(lines, &left);
    if (left != 0) std::abort();
    return 0;
}
