// File work for the fatal-exception handler, which runs inside a signal
// handler: there nothing may allocate, and the file calls of fileapi.h
// resolve every name into strings. A folder of drive C is therefore
// resolved to its host path beforehand, while the program runs as usual,
// and the calls below work in it with plain system calls and fixed buffers.
// Failures answer false (or -1) and set the thread's last error as the file
// calls do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace platform {
namespace faultfile {

struct Folder {
    char host[4096] = {};  // empty: not resolved
    // The setting disk_free_bytes when it was set at the resolution, else -1.
    long configuredFreeBytes = -1;
};

// Resolves a folder path of drive C, which need not exist yet, and reads the
// free-space setting. Allocates: not for a handler.
bool prepare(const char* winPath, Folder* folder);

// The folder's attributes as GetFileAttributesA answers them
// (INVALID_FILE_ATTRIBUTES when missing or not resolved).
DWORD attributes(const Folder& folder);
bool makeFolder(const Folder& folder);

// Removes the files of the folder whose names start with prefix (ASCII case
// ignored), one at a time, each search starting afresh. On a failure, false
// with the name it could not remove copied into failedName.
bool removeFilesStartingWith(const Folder& folder, const char* prefix, char* failedName, size_t size);

// Creates or empties a file of the folder for writing: its descriptor, or -1.
int create(const Folder& folder, const char* name);
bool writeAll(int fd, const void* data, size_t length);
void close(int fd);

// The bytes free for the drive, as GetDiskFreeSpaceA counts them (the
// setting read by prepare, when it was set).
bool freeBytes(const Folder& folder, uint64_t* bytes);

}  // namespace faultfile
}  // namespace platform
