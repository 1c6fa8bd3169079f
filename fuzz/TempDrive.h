// For fuzz targets that read files from drive C: a fresh host folder of
// their own as the drive, with its FPGA folder, and the console's lines
// (printf and streams alike) dropped. Call once per process; the folder.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/settings.h"

inline std::string makeTempDrive(const std::string& name) {
    std::string root = "/tmp/fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(&root[0])) std::abort();
    platform::settings::set("drive_c", root);
    if (mkdir((root + "/FPGA").c_str(), 0700) != 0) std::abort();
    std::freopen("/dev/null", "w", stdout);
    return root;
}
