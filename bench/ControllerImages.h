// The controller's six transfer images at the addresses its FPGAs give
// them, enabled, for benchmarks that run transfers without a started frame.
#pragma once

#include <cstdint>

#include "frame/api/HardwareSupport/FPGAIOServices.h"

namespace bench {

inline void enableControllerImages() {
    const struct {
        const char* name;
        uint32_t address;
    } controller[] = {{"XptImage", 0xA08A2000},           {"HalfMEImage", 0xA08C0002},
                      {"BackgroundGenImage0", 0xA08C1000}, {"BackgroundGenImage1", 0xA08D1000},
                      {"ImageStoreInput", 0xA08A3002},     {"ImageStore", 0xC0800000}};
    for (const auto& c : controller) CFPGA_IOServices::setTransferImageAttributes(c.name, c.address, true);
}

}  // namespace bench
