// For fuzz targets that read files from drive C: a fresh host folder of
// their own as the drive, with its FPGA folder, and the console's lines
// (printf and streams alike) dropped. Call once per process; the folder.
// In memory where the host has it: each input is written to the drive, and
// a disk's write-back would cost more than the parse.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/crt.h"
#include "platform/settings.h"

inline std::string makeTempDrive(const std::string& name) {
    struct stat shm;
    const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    std::string root = std::string(inMemory ? "/dev/shm" : "/tmp") + "/fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(&root[0])) std::abort();
    platform::settings::set("drive_c", root);
    if (mkdir((root + "/FPGA").c_str(), 0700) != 0) std::abort();
    // Gone at the end of the run: in memory it would stay until a reboot.
    static std::string made;
    made = root;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    std::freopen("/dev/null", "w", stdout);
    return root;
}

// A drive-C path's bytes, as the targets hand them to a loader and read
// back what it saved.
inline void writeDriveFile(const char* path, const void* data, size_t size) {
    std::FILE* f = crt::fopen(path, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline std::string readDriveFile(const char* path) {
    std::string bytes;
    std::FILE* f = crt::fopen(path, "rb");
    if (f == nullptr) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}
