// A DSP group's load of any boot image file (read as configure reads it,
// sent to both DSPs in boot mode): both simulated FIFOs receive the image
// as whole words, high byte first, the odd last byte padded, and the load
// reads no byte past the file (ASan).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame/api/HardwareSupport/DSPDevice.h"
#include "fuzz/TempDrive.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"

namespace {
constexpr uint32_t kBase = 0xA0820000;
constexpr uint16_t kSlot = 3;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();
        h->install();
        makeTempDrive("dsp-boot");
        return h;
    }();
    static CDSPGroup* group = [] {
        const CBoardLocation board{kBase, kSlot};
        auto* g = static_cast<CDSPGroup*>(mefpga::createSharcGroup(&board));
        mefpga::createSharc1(&board);
        mefpga::createSharc2(&board);
        g->setConfigurationFileName("c:\\FPGA\\qxsharca.ldr");
        g->select();  // boot mode, once: its resets wait
        return g;
    }();
    std::string path = platform::settings::get("drive_c") + "/FPGA/qxsharca.ldr";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Each image a new boot: a reset pulse empties the received words.
    for (int d = 0; d < 2; ++d) {
        hw->dsp[kSlot - 2][d].write(sim::DspHostPort::kReset, 16, 1);
        hw->dsp[kSlot - 2][d].write(sim::DspHostPort::kReset, 16, 0);
    }
    uint8_t* buffer = nullptr;
    uint32_t read = 0;
    const int32_t status = group->readImage(buffer, read);
    // An empty file is no image; anything else loads.
    if (size == 0) {
        group->releaseImage();
        if (status != CFPGA::kNoData) std::abort();
        return 0;
    }
    if (status != CFPGA::kNoError || read != size) std::abort();
    const int32_t loaded = group->loadData(buffer, read);
    group->releaseImage();
    if (loaded != CFPGA::kNoError) std::abort();
    for (int d = 0; d < 2; ++d) {
        const std::vector<uint16_t> words = hw->dsp[kSlot - 2][d].bootWords();
        if (words.size() != (size + 1) / 2) std::abort();
        for (size_t i = 0; i < words.size(); ++i) {
            const uint16_t high = 2 * i + 1 < size ? data[2 * i + 1] : 0;
            if (words[i] != static_cast<uint16_t>(data[2 * i] << 8 | high)) std::abort();
        }
    }
    return 0;
}
