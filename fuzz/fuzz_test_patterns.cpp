// A half-M/E test-pattern load of any two files (the input split at its
// first byte's share): each file gives at most 24,576 words, whole pairs of
// bytes only, and every word past the whole lines both files hold is the
// padding. The parse alone: writing the 98,304 words to the board is no
// parsing and would hold the target to a few dozen inputs a second.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "fuzz/TempDrive.h"
#include "platform/settings.h"

namespace {
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The checks walk 49,152 words an input: without coverage (their
// comparisons guide nothing) they cost a fraction.
__attribute__((no_sanitize("coverage"))) bool holdsBytes(const uint16_t* words, uint32_t count, const uint8_t* bytes) {
    for (uint32_t i = 0; i < count; ++i)
        if (words[i] != static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8)) return false;
    return true;
}

__attribute__((no_sanitize("coverage"))) bool paddedFrom(const uint16_t* luma, const uint16_t* chroma, uint32_t first) {
    for (uint32_t i = first; i < CFiHalfMeIO::kPatternWords; ++i)
        if (luma[i] != CFiHalfMeIO::kPatternPadding || chroma[i] != CFiHalfMeIO::kPatternPadding) return false;
    return true;
}

__attribute__((no_sanitize("coverage"))) void clear(std::vector<uint16_t>& words) {
    std::fill(words.begin(), words.end(), uint16_t{0});
}

uint32_t expectedWords(size_t bytes) {
    return static_cast<uint32_t>(std::min<size_t>(bytes / 2, CFiHalfMeIO::kPatternWords));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = makeTempDrive("patterns") + "/";
    const size_t split = size ? std::min<size_t>(size - 1, size_t{data[0]} * 256) : 0;
    const uint8_t* rest = size ? data + 1 : data;
    const size_t lumaBytes = split, chromaBytes = size ? size - 1 - split : 0;
    writeFile(folder + "720yPat.bin", rest, lumaBytes);
    writeFile(folder + "720cPat.bin", rest + split, chromaBytes);

    static std::vector<uint16_t> luma(CFiHalfMeIO::kPatternWords), chroma(CFiHalfMeIO::kPatternWords);
    clear(luma);
    clear(chroma);
    const uint32_t lumaCount = CFiHalfMeIO::readPatternFile("C:\\720yPat.bin", luma.data());
    const uint32_t chromaCount = CFiHalfMeIO::readPatternFile("C:\\720cPat.bin", chroma.data());
    if (lumaCount != expectedWords(lumaBytes) || chromaCount != expectedWords(chromaBytes)) std::abort();
    if (!holdsBytes(luma.data(), lumaCount, rest) || !holdsBytes(chroma.data(), chromaCount, rest + split))
        std::abort();

    const bool whole = CFiHalfMeIO::preparePatterns(luma.data(), lumaCount, chroma.data(), chromaCount);
    if (whole != (lumaCount == CFiHalfMeIO::kPatternWords && chromaCount == CFiHalfMeIO::kPatternWords))
        std::abort();
    const uint32_t kept = std::min(lumaCount, chromaCount) / CFiHalfMeIO::kPatternLineWords *
                          CFiHalfMeIO::kPatternLineWords;
    if (!paddedFrom(luma.data(), chroma.data(), kept)) std::abort();
    return 0;
}
