// svfPlayFile of any bytes: an SVF file on drive C that FTP can replace,
// played through a recording pin writer with a simulated TAP behind it.
// Counts and lengths past five digits would only spend the run clocking, and
// bit strings are refused past 64 KB, as a real allocation would fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame/api/HardwareSupport/SvfPlayer.h"
#include "sim/JtagTap.h"

namespace {

struct Pins {
    sim::JtagTap tap;
    int lastTck = 0;
    uint64_t edges = 0;
};

void writePins(int, int tck, int tms, int tdi, void* context) {
    auto* p = static_cast<Pins*>(context);
    if (tck && !p->lastTck) {
        ++p->edges;
        p->tap.clock(tms != 0, tdi != 0);
    }
    p->lastTck = tck;
}

void* bounded(size_t bytes) { return bytes == kSvfBlockSize || bytes <= 65536 ? std::calloc(1, bytes) : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int digits = 0;
    for (size_t i = 0; i < size; ++i) {
        digits = data[i] >= '0' && data[i] <= '9' ? digits + 1 : 0;
        if (digits > 5) return -1;  // not kept in the corpus
    }
    svfSetAllocator(bounded);
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    Pins pins;
    SvfConfig config{writePins, nullptr, &pins, 2};
    if (svfPlayFile(f, &config) != 0) std::abort();  // every file is played to its end
    std::fclose(f);
    if (pins.tap.state() != sim::JtagTap::kRunTestIdle) std::abort();  // the closing clocks end idle
    return 0;
}
