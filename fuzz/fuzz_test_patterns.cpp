// A half-M/E test-pattern load of any two files (the input split at its
// first byte's share): both windows take exactly 12 pages of 2048 words,
// and every word past the whole lines kept is the padding.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"

namespace {
// The check reads 98,304 words an input: without coverage (its comparisons
// guide nothing) it costs a fraction.
__attribute__((no_sanitize("coverage"))) bool paddedPast(const sim::HalfMeBlock& block, uint32_t first) {
    for (uint32_t i = first; i < CFiHalfMeIO::kPatternWords; ++i)
        if (block.lumaWord(i) != CFiHalfMeIO::kPatternPadding || block.chromaWord(i) != CFiHalfMeIO::kPatternPadding)
            return false;
    return true;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();
        h->install();
        char root[] = "/tmp/fuzz-patterns-XXXXXX";
        if (!mkdtemp(root)) std::abort();
        platform::settings::set("drive_c", root);
        std::string folder = std::string(root) + "/FPGA";
        if (mkdir(folder.c_str(), 0700) != 0) std::abort();
        std::freopen("/dev/null", "w", stdout);
        CFiHalfMeIO::createImages(0);
        CFiHalfMeIO::createImages(1);
        CFiHalfMeIO::instance(1)->init(sim::HalfMeBlock::kBase1);
        return h;
    }();
    const size_t split = size ? std::min<size_t>(size - 1, size_t{data[0]} * 256) : 0;
    const uint8_t* rest = size ? data + 1 : data;
    const std::string folder = platform::settings::get("drive_c") + "/FPGA/";
    writeFile(folder + "720yPat.bin", rest, split);
    writeFile(folder + "720cPat.bin", rest + split, size ? size - 1 - split : 0);

    const uint32_t before = hw->halfMe[1].patternWrites();
    CFiHalfMeIO* io = CFiHalfMeIO::instance(1);
    io->requestTestPattern();
    CReferenceStatus standard;
    standard.mStandard = 2;
    io->setVideoStandard(standard);
    if (hw->halfMe[1].patternWrites() - before != 2 * CFiHalfMeIO::kPatternWords) std::abort();
    const uint32_t lines = static_cast<uint32_t>(std::min(split, size ? size - 1 - split : 0) / 2 /
                                                 CFiHalfMeIO::kPatternLineWords);
    if (!paddedPast(hw->halfMe[1], std::min(lines, CFiHalfMeIO::kPatternLines) * CFiHalfMeIO::kPatternLineWords))
        std::abort();
    return 0;
}
