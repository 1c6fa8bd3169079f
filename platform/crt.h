// The C runtime's file calls of the original, on drive C (platform/drive.h).
//
// crt::fopen takes the original's modes: "r", "w" or "a", then any of "+",
// "t" (text) and "b" (binary); text is the default. A text stream writes
// "\n" as "\r\n" and reads "\r\n" as "\n"; ftell answers, and fseek takes,
// positions in the file's bytes. Text streams are unbuffered unless the
// caller sets a buffer (setvbuf), which makes ftell and fseek on them
// approximate.
// The stream is then used with the standard stdio calls (fprintf, fgets,
// fread, fseek, fclose ...).
//
// Failures answer null or -1 and set errno (ENOENT for a missing file or
// folder or another drive, EINVAL for a bad name or mode, EACCES for a
// folder or a refused path, EEXIST) and the thread's last error.
#pragma once

#include <cstdint>
#include <cstdio>

namespace crt {

std::FILE* fopen(const char* winPath, const char* mode);

struct FileStat {
    uint64_t size;     // bytes (0 for a folder)
    bool isDirectory;
    int64_t mtime;     // last change, seconds since 1970 (UTC)
};
// 0, or -1 with errno.
int stat(const char* winPath, FileStat* out);

int remove(const char* winPath);                     // files only
int rename(const char* oldWinPath, const char* newWinPath);  // the new name must not exist
int mkdir(const char* winPath);
int rmdir(const char* winPath);

}  // namespace crt
