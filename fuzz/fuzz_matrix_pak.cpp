// loadMatrix of any matrix.pak: at most 64 pages go to the matrix window,
// each of at most 512 words, and the page register ends at 0.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "fuzz/TempDrive.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"

namespace {
constexpr uint32_t kBase = 0xA0800000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The simulated hardware is installed before io is initialised below, and the temporary drive
    // is made before drive_c is looked up.
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();
        h->install();
        makeTempDrive("matrix");
        return h;
    }();
    static CFiMeVideoProcIO* io = [] {
        CFiMeVideoProcIO* p = CFiMeVideoProcIO::instance(2, 0);
        p->init(kBase);
        return p;
    }();
    std::string path = platform::settings::get("drive_c") + "/FPGA/matrix.pak";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Both objects outlive the input, so the log is emptied to count this load's accesses alone.
    hw->bus.clearLog();
    hw->bus.setLogging(true);
    if (!io->loadMatrix()) std::abort();
    hw->bus.setLogging(false);
    size_t pages = 0, words = 0;
    // Starts nonzero, so a load that never writes the page register fails the final test.
    uint32_t lastPage = 1;
    for (const sim::Access& a : hw->bus.log()) {
        if (!a.isWrite) continue;
        // Tested before the window, so a page write is never counted as a word.
        if (a.address == kBase + CFiMeVideoProcIO::kMatrixPageRegister) {
            ++pages;
            lastPage = a.value;
            if (a.value > 63) std::abort();
        } else if (a.address >= kBase + CFiMeVideoProcIO::kMatrixWindow) {
            ++words;
        }
    }
    // 65 page writes allow 64 pages and the closing 0. Words are whole byte pairs up to 32768: a
    // 5-byte file gives 2, a 70000-byte file 32768.
    if (lastPage != 0 || pages > 65 || words > 64u * 512u || words != std::min<size_t>(size / 2, 64u * 512u))
        std::abort();
    return 0;
}
