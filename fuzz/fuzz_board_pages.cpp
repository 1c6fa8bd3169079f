// Console lines of any bytes on the board memory pages (word peek and poke,
// block display, the 20-bit pages and the dump to a file) and the CPU
// board's "XptMap" and "I2C" pages on the simulated bus: the first byte
// picks the page, the rest are the session's lines, the first of them the
// arguments of the page's own line. Each page ends at its exit key or at
// the end of input, and the menu then reads every line left. The I2C page's
// clock and temperature keys busy the session for seconds as they should:
// lines that would pick them there are given a leading "z".
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "frame/CpuBoardMenu.h"
#include "frame/api/HardwareSupport/BoardMemoryPages.h"
#include "frame/api/HardwareSupport/FPGA.h"
#include "frame/api/HardwareSupport/XptMapImage.h"
#include "frame/runtime/MenuTree.h"
#include "fuzz/TempDrive.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kBase = 0xA0821000;
constexpr uint32_t kLongBase = 0xA0841000;

class WindowFPGA : public CFPGA {
public:
    explicit WindowFPGA(uint32_t base) { setAccess(base, 2); }
    void unconfigure() override {}
};

bool xptMapItem(CConsoleIO* io, intptr_t) { return cpuboardpages::xptMap(io); }
bool i2cItem(CConsoleIO* io, intptr_t) { return cpuboardpages::i2c(io); }

bool readLine(const char* prompt, char* buffer, size_t size, uintptr_t context) {
    auto& s = *reinterpret_cast<testsupport::ConsoleScript*>(context);
    if (std::strcmp(prompt, "I2C") == 0 && s.next < s.lines.size()) {
        std::string& line = s.lines[s.next];
        if (!line.empty() && (line[0] == '1' || line[0] == '2')) line.insert(0, "z");
    }
    return testsupport::ConsoleScript::read(prompt, buffer, size, context);
}

std::string run(const std::vector<std::string>& lines, size_t* left = nullptr) {
    testsupport::ConsoleScript s;
    s.lines = lines;
    CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, readLine, readLine, s.context());
    if (left) *left = s.linesLeft();
    return s.out;
}

std::string itemOf(const std::string& listing, const char* name) {
    std::smatch m;
    if (!std::regex_search(listing, m, std::regex("\\[ *([0-9A-Z]+)\\] " + std::string(name) + "( |\n|$)")))
        std::abort();
    return m[1];
}

struct Fixture {
    std::string drive;
    std::vector<std::vector<std::string>> pages;
    Fixture() {
        auto* hw = new sim::FrameHardware();  // lives for the process
        hw->install();
        drive = makeTempDrive("board-pages");
        // The dump page's comment comes from standard input: it ends at once.
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0) std::abort();
        CXptMapImage::createXptImage();
        CXptMapImage::instance().initialise();
        static WindowFPGA fpga(kLongBase);
        static CMenuCallback items[8];
        CMenuTree& tree = CMenuTree::instance();
        const uint32_t branch = tree.addSubMenu(0, "", "Pages");
        const intptr_t f = reinterpret_cast<intptr_t>(static_cast<CFPGA*>(&fpga));
        tree.addMenuItem(branch, "", "Peek", &items[0], boardpages::peekAtBase, kBase);
        tree.addMenuItem(branch, "", "Poke", &items[1], boardpages::pokeAtBase, kBase);
        tree.addMenuItem(branch, "", "BlockPeek", &items[2], boardpages::blockPeekAtBase, kBase);
        tree.addMenuItem(branch, "", "Long Peek", &items[3], boardpages::longPeek, f);
        tree.addMenuItem(branch, "", "Long Poke", &items[4], boardpages::longPoke, f);
        tree.addMenuItem(branch, "", "Long BlockPeek", &items[5], boardpages::longBlockPeek, f);
        tree.addMenuItem(branch, "", "XptMap", &items[6], xptMapItem, 0);
        tree.addMenuItem(branch, "", "I2C", &items[7], i2cItem, 0);
        const std::string into = itemOf(run({}), "Pages");
        const std::string listing = run({into});
        for (const char* name :
             {"Peek", "Poke", "BlockPeek", "Long Peek", "Long Poke", "Long BlockPeek", "XptMap", "I2C"})
            pages.push_back({into, itemOf(listing, name)});
    }
    // What the dump page wrote goes, so that the files stay small.
    void clearDrive() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(drive, ignored))
            if (entry.path().filename() != "FPGA") std::filesystem::remove_all(entry.path(), ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    if (size == 0) return 0;
    const size_t page = data[0] % fixture->pages.size();
    std::vector<std::string> lines = fixture->pages[page];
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
    cpuboardpages::resetSelections();
    run(lines, &left);
    fixture->clearDrive();
    if (left != 0) std::abort();
    return 0;
}
