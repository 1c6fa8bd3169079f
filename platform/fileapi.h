// The Win32 file and directory calls of the system, on drive C only.
//
// Paths map as platform/drive.h describes. File and search handles are
// kernel objects: file handles close with CloseHandle, searches with
// FindClose. Failures answer FALSE, INVALID_HANDLE_VALUE or the call's
// invalid value and set the thread's last error.
//
// Sharing modes are accepted and not enforced: every open succeeds as it
// would with FILE_SHARE_READ | FILE_SHARE_WRITE.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// ---- Searches --------------------------------------------------------------
// The last name of the pattern may hold the wildcards * and ?, matched
// without regard to ASCII case ("*.*" also matches names without a dot).
// The folder's entries are taken when the search starts; "." and ".." are
// found in folders other than the root.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);  // ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE search);

// ---- Directories and names -------------------------------------------------
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectoryA(LPCSTR path);
// A read-only file (FILE_ATTRIBUTE_READONLY) stays: ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR path);
// Files and folders; the new name must not exist (ERROR_ALREADY_EXISTS),
// except that a name may change only its case.
BOOL MoveFileA(LPCSTR existing, LPCSTR newName);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// As MoveFileA; with MOVEFILE_REPLACE_EXISTING an existing file of the new
// name is replaced in one step (readers see the old or the new file, never
// neither), keeping the stored spelling of its name; a folder is never
// replaced (ERROR_ACCESS_DENIED). MOVEFILE_WRITE_THROUGH returns only once
// the rename is on the disk. Other flags: ERROR_INVALID_PARAMETER.
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
// FILE_ATTRIBUTE_DIRECTORY for folders, FILE_ATTRIBUTE_NORMAL for files
// (FILE_ATTRIBUTE_READONLY for files that cannot be written).
DWORD GetFileAttributesA(LPCSTR path);
// The length without the terminator when it fits, else the size needed.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
// Free and total space of the drive's host file system; the setting
// `disk_free_bytes` (when not -1) gives the free bytes instead.
BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters);

// ---- Files -----------------------------------------------------------------
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with the last
// error ERROR_ALREADY_EXISTS (else 0). A folder cannot be opened
// (ERROR_ACCESS_DENIED).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// Overlapped I/O is not supported (overlapped must be null). Reading at the
// end succeeds with 0 bytes.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// The low 32 bits of the new position; with distanceHigh, a 64-bit move
// whose high half comes back there. The last error is ERROR_SUCCESS after
// a success.
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
