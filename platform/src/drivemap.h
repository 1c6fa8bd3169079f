// Path resolution of drive C, shared by the layer's file sources only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform {
namespace detail {

struct Resolved {
    std::string root;                // host folder of drive C
    std::string host;                // the object; a final link inside the drive is followed
    std::string entry;               // its directory entry (a final link not followed)
    std::string windows;             // full Windows form ("C:\logs\x")
    std::vector<std::string> names;  // the names after "C:\" as in `windows`
    std::string lastName;            // the caller's spelling of the last name
    bool isRoot = false;
    bool exists = false;             // the entry exists
    bool parentExists = false;       // the folder that holds the entry exists
    bool trailingSeparator = false;  // the path ended with "\" or "/" after a name
};

// Resolves a Windows path of n bytes (NUL inside is a bad name).
bool resolvePath(const char* path, size_t n, Resolved* out, DWORD* error);
inline bool resolvePath(const char* path, Resolved* out, DWORD* error) {
    return resolvePath(path, path ? std::char_traits<char>::length(path) : 0, out, error);
}

// The error for a missing object: its folder exists or not.
inline DWORD missingError(const Resolved& r) {
    return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A host errno as a Win32 error (fallback for ones without a counterpart).
DWORD errnoToWin(int e, DWORD fallback = ERROR_ACCESS_DENIED);
// A Win32 error as the C runtime's errno.
int winToErrno(DWORD e);

// A name of a directory entry as the original file system accepts it; with
// wildcards, '*' and '?' are allowed too.
bool validName(const std::string& name, bool wildcards);

// ASCII case-insensitive equality.
bool equalNoCase(const std::string& a, const std::string& b);

}  // namespace detail
}  // namespace platform
