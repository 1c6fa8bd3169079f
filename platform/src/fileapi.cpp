/*
 * Serves Win32-style file calls from Linux system calls on a folder that stands in for drive C. A
 * path goes through `resolvePath` first; the calls then use `host` where a final link should be
 * followed and `entry` where the name itself is changed. Open files and searches live in `KFile`
 * and `KFind` objects behind handles, and `lookupAs` turns a handle back into its object. Failures
 * end in the thread's last error, with errno translated by `errnoToWin`. The `faultfile` part at
 * the end needs `prepare` to run beforehand, since its other functions work from the stored host
 * path without allocating.
 */
#include "platform/fileapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/faultfile.h"
#include "platform/settings.h"
#include "platform/src/drivemap.h"
#include "platform/src/kobject.h"

using platform::detail::KObject;
using platform::detail::KType;
using platform::detail::Resolved;
using platform::detail::errnoToWin;
using platform::detail::missingError;
using platform::detail::resolvePath;
using platform::detail::setLastError;

namespace {

// Owns the descriptor, which is closed when the last reference goes. A call still holding the
// object from `lookupAs` therefore keeps the descriptor open even if the handle is removed
// meanwhile.
struct KFile : KObject {
    KFile() : KObject(KType::File) {}
    ~KFile() override {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    // The access asked for at open time. `ReadFile` and `WriteFile` test these flags and not the
    // descriptor's mode, because a file opened with neither right still has an O_RDONLY
    // descriptor.
    bool canRead = false;
    bool canWrite = false;
};

// A search holds the matching entries taken when it started.
struct KFind : KObject {
    KFind() : KObject(KType::FindSearch) {}
    std::vector<WIN32_FIND_DATAA> entries;
    // Index of the entry `FindNextFileA` hands out next, guarded by the object's mutex. It starts
    // effectively at 1, as `FindFirstFileA` returns entry 0 itself.
    size_t next = 0;
};

// Finds the object behind a handle and checks its kind, which is what makes the static cast at the
// end valid. On null the last error is already set, so callers just return their failure value.
template <typename T>
std::shared_ptr<T> lookupAs(HANDLE h, KType type) {
    if (h == INVALID_HANDLE_VALUE || !h) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<KObject> obj = platform::detail::lookup(h);
    if (!obj || obj->type != type) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

BOOL failWith(DWORD e) {
    setLastError(e);
    return FALSE;
}

// The error is preset so that the last error has a value even if the resolver fails without
// filling one in.
bool resolveOrFail(LPCSTR path, Resolved* r) {
    DWORD err = ERROR_PATH_NOT_FOUND;
    if (resolvePath(path, r, &err)) return true;
    setLastError(err);
    return false;
}

// Uses stat, so a link to a folder counts as a folder; a path that cannot be examined counts as
// none.
bool isDirectory(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Read-only is judged by the owner's write bit alone, whoever runs the process: 0644 gives NORMAL,
// 0444 gives READONLY, and a folder with 0555 gives DIRECTORY and READONLY together. NORMAL is
// only used when no other attribute is set.
DWORD attributesOf(const struct stat& st) {
    bool writable = (st.st_mode & S_IWUSR) != 0;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (writable ? 0 : FILE_ATTRIBUTE_READONLY);
    return writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// Counts 100 ns steps since 1601. Unix time 0 becomes 116444736000000000, split into high
// 0x019DB1DE and low 0xD53E8000; 1500 ns add 15 steps.
FILETIME fileTime(const struct timespec& ts) {
    constexpr uint64_t kEpochDiff = 11644473600ull;  // seconds from 1601 to 1970
    uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + kEpochDiff) * 10000000ull +
                 static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The zero fill matters: it ends a name cut to fit `cFileName` with a NUL and leaves the size of a
// folder at 0. The creation time is filled from the modification time, since `struct stat` carries
// no birth time here.
WIN32_FIND_DATAA findData(const std::string& name, const struct stat& st) {
    WIN32_FIND_DATAA d;
    std::memset(&d, 0, sizeof d);
    d.dwFileAttributes = attributesOf(st);
    d.ftCreationTime = fileTime(st.st_mtim);
    d.ftLastAccessTime = fileTime(st.st_atim);
    d.ftLastWriteTime = fileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        d.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(d.cFileName, name.c_str(), std::min(name.size(), sizeof d.cFileName - 1));
    return d;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// * and ? over the whole name, ASCII case ignored.
bool glob(const char* p, const char* n) {
    // Only the latest '*' is remembered. On a mismatch it takes one more character and matching
    // resumes after it: "a*c" on "abcc" first lets '*' take "b", reaches the pattern's end too
    // early, then lets it take "bc" and succeeds.
    const char* star = nullptr;
    const char* retry = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            retry = n;
        } else if (*p && (*p == '?' || lower(*p) == lower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++retry;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

// Tries the pattern as written, then the two dot forms for names without a dot. "*.*" fails on
// "readme" in `glob`, but cutting ".*" leaves "*", which matches; "*." likewise finds "readme" but
// not "a.txt".
bool matches(const std::string& pattern, const std::string& name) {
    if (glob(pattern.c_str(), name.c_str())) return true;
    // As in the original's searches, "x.*" also finds "x" and "x." finds
    // only names without a dot.
    size_t n = pattern.size();
    if (name.find('.') != std::string::npos || n < 2) return false;
    size_t cut = pattern.compare(n - 2, 2, ".*") == 0 ? 2 : pattern[n - 1] == '.' ? 1 : 0;
    return cut && glob(pattern.substr(0, n - cut).c_str(), name.c_str());
}

// A strict order for std::sort: "." first, ".." second, then names without regard to case. The
// final strcmp separates names such as "A" and "a", which a case-sensitive host folder can hold
// side by side.
bool findOrder(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    auto rank = [](const char* n) { return std::strcmp(n, ".") == 0 ? 0 : std::strcmp(n, "..") == 0 ? 1 : 2; };
    int ra = rank(a.cFileName), rb = rank(b.cFileName);
    if (ra != rb) return ra < rb;
    int c = ::strcasecmp(a.cFileName, b.cFileName);
    return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
}

// The open(2) flags for one creation disposition. `CreateFileA` adds the access mode and the fixed
// flags.
struct Disposition {
    DWORD value;
    int flags;
};
const Disposition kDispositions[] = {
    {CREATE_NEW, O_CREAT | O_EXCL},  {CREATE_ALWAYS, O_CREAT | O_TRUNC}, {OPEN_EXISTING, 0},
    {OPEN_ALWAYS, O_CREAT},          {TRUNCATE_EXISTING, O_TRUNC},
};

// Cluster geometries for a configured free space, largest first; the first
// that divides the number gives it exactly.
struct Geometry {
    DWORD clusterBytes;
    DWORD sectorsPerCluster;
    DWORD bytesPerSector;
};
// Each row keeps clusterBytes equal to sectorsPerCluster * bytesPerSector. The last row divides
// every number, so the search always ends with a match: 1048576 gives 256 clusters of 4096, 10240
// gives 20 of 512, and 1000000 ends at single bytes.
const Geometry kGeometries[] = {{4096, 8, 512}, {512, 1, 512}, {1, 1, 1}};

// Saturates, because a plain cast would turn a huge count such as 0x100000001 into 1.
DWORD clamp32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v); }

void put(LPDWORD p, DWORD v) {
    if (p) *p = v;
}

}  // namespace

// ---- Searches ----------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) {
        setLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Splits off the last name, the only part that may hold wildcards: "C:\logs\*.txt" gives
    // "C:\logs\" and "*.txt", "C:*.txt" gives "C:" and "*.txt", and a bare pattern searches the
    // current folder.
    std::string p = pattern;
    size_t sep = p.find_last_of("\\/");
    std::string dir, name;
    if (sep != std::string::npos) {
        dir = p.substr(0, sep + 1);
        name = p.substr(sep + 1);
    } else if (p.size() >= 2 && p[1] == ':') {
        dir = p.substr(0, 2);
        name = p.substr(2);
    } else {
        dir = ".";
        name = p;
    }
    Resolved r;
    if (!resolveOrFail(dir.c_str(), &r)) return INVALID_HANDLE_VALUE;
    // The folder is judged before the name, so a missing folder is reported as such even when the
    // pattern is also bad.
    if (!r.exists || !isDirectory(r.host)) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (name.empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!platform::detail::validName(name, true)) {
        setLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    DIR* d = ::opendir(r.host.c_str());
    if (!d) {
        setLastError(errnoToWin(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<KFind>();
    struct stat st;
    // The drive's root lists no "." or "..". Elsewhere they must pass the pattern like other
    // names, so "*.txt" leaves them out.
    if (!r.isRoot) {
        if (matches(name, ".") && ::stat(r.host.c_str(), &st) == 0) search->entries.push_back(findData(".", st));
        if (matches(name, "..") && ::stat((r.host + "/..").c_str(), &st) == 0)
            search->entries.push_back(findData("..", st));
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The dot entries were handled above; taking them here would list them twice and show them
        // in the root. The length test that follows leaves room for the NUL: under "C:\logs" (7
        // characters) a name of 251 is shown and one of 252 is not.
        if (n == "." || n == ".." || !matches(name, n)) continue;
        // Entries that no Windows path can name, or that lead outside the
        // drive, are not shown.
        if (!platform::detail::validName(n, false) || n.back() == '.' || n.back() == ' ' ||
            r.windows.size() + 1 + n.size() >= MAX_PATH)
            continue;
        std::string full = r.host + "/" + n;
        // An entry can vanish between readdir and lstat; it is skipped and the search goes on.
        if (::lstat(full.c_str(), &st) != 0) continue;
        // A link is resolved through its Windows path, so the resolver's rules decide whether it
        // may be followed. `st` is then overwritten with the target's data, and the link is listed
        // with the target's size and attributes.
        if (S_ISLNK(st.st_mode)) {
            Resolved link;
            std::string winName = r.windows + (r.isRoot ? "" : "\\") + n;
            if (!resolvePath(winName.c_str(), &link, nullptr) || ::stat(link.host.c_str(), &st) != 0) continue;
        }
        search->entries.push_back(findData(n, st));
    }
    ::closedir(d);
    // An empty result is an error and creates no handle, so each search object behind a handle has
    // at least one entry.
    if (search->entries.empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // readdir promises no order, so sorting makes the sequence repeatable.
    std::sort(search->entries.begin(), search->entries.end(), findOrder);
    *data = search->entries[0];
    search->next = 1;
    HANDLE h = platform::detail::addHandle(search);
    setLastError(ERROR_SUCCESS);
    return h;
}

// The lock covers both the test and the step of `next`, so two threads sharing a search do not
// receive the same entry.
BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
    auto search = lookupAs<KFind>(h, KType::FindSearch);
    if (!search) return FALSE;
    if (!data) return failWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> g(search->m);
    if (search->next >= search->entries.size()) return failWith(ERROR_NO_MORE_FILES);
    *data = search->entries[search->next++];
    return TRUE;
}

// The kind is checked before removal, so a file's handle passed here is refused and stays open.
// Removal can still fail if another thread closed the search in between.
BOOL FindClose(HANDLE h) {
    if (!lookupAs<KFind>(h, KType::FindSearch)) return FALSE;
    return platform::detail::removeHandle(h) ? TRUE : failWith(ERROR_INVALID_HANDLE);
}

// ---- Directories and names ---------------------------------------------------

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    Resolved r;
    if (!resolveOrFail(path, &r)) return FALSE;
    // Uses `entry`, so a link already occupying the name counts as existing whatever it points to.
    if (r.exists) return failWith(ERROR_ALREADY_EXISTS);
    if (!r.parentExists) return failWith(ERROR_PATH_NOT_FOUND);
    if (::mkdir(r.entry.c_str(), 0777) != 0) return failWith(errnoToWin(errno));
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    Resolved r;
    if (!resolveOrFail(path, &r)) return FALSE;
    if (r.isRoot) return failWith(ERROR_ACCESS_DENIED);
    if (!r.exists) return failWith(missingError(r));
    // POSIX lets rmdir report a folder with contents as EEXIST or ENOTEMPTY; the first is mapped
    // here because it would otherwise read as "already exists".
    if (::rmdir(r.entry.c_str()) != 0) return failWith(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : errnoToWin(errno));
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    Resolved r;
    if (!resolveOrFail(path, &r)) return FALSE;
    if (r.isRoot) return failWith(ERROR_ACCESS_DENIED);
    if (!r.exists) return failWith(missingError(r));
    struct stat st;
    // lstat and unlink both work on the entry, so deleting a link removes the link and leaves its
    // target alone.
    if (::lstat(r.entry.c_str(), &st) != 0) return failWith(errnoToWin(errno));
    if (S_ISDIR(st.st_mode)) return failWith(ERROR_ACCESS_DENIED);
    if (r.trailingSeparator) return failWith(ERROR_INVALID_NAME);
    // A read-only file is not deleted, even by a process that may unlink it.
    if (S_ISREG(st.st_mode) && (attributesOf(st) & FILE_ATTRIBUTE_READONLY)) return failWith(ERROR_ACCESS_DENIED);
    if (::unlink(r.entry.c_str()) != 0) return failWith(errnoToWin(errno));
    return TRUE;
}

// Does not replace another entry. The one case where the target may exist is a change of spelling:
// moving "Readme.txt" to "README.TXT" resolves both to the same entry, and the new path is its
// folder plus `lastName`.
BOOL MoveFileA(LPCSTR existing, LPCSTR newName) {
    Resolved from, to;
    if (!resolveOrFail(existing, &from) || !resolveOrFail(newName, &to)) return FALSE;
    if (!from.exists) return failWith(missingError(from));
    if (from.isRoot || to.isRoot) return failWith(ERROR_ACCESS_DENIED);
    std::string target = to.entry;
    if (to.exists) {
        if (to.entry != from.entry) return failWith(ERROR_ALREADY_EXISTS);
        // The same entry: only the spelling of its name changes.
        target = to.entry.substr(0, to.entry.rfind('/') + 1) + to.lastName;
        if (target == from.entry) return TRUE;
        if (::rename(from.entry.c_str(), target.c_str()) != 0) return failWith(errnoToWin(errno));
        return TRUE;
    }
    if (!to.parentExists) return failWith(ERROR_PATH_NOT_FOUND);
    // RENAME_NOREPLACE makes the kernel refuse a target that appeared after the paths were
    // resolved; a plain rename would silently replace it.
    int rc = ::renameat2(AT_FDCWD, from.entry.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // File systems without support for the flag answer EINVAL, so the target is looked up here
    // before a plain rename. lstat also notices a dangling link. Moving a folder into itself gives
    // EINVAL too, and then fails again in rename.
    if (rc != 0 && errno == EINVAL) {
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) return failWith(ERROR_ALREADY_EXISTS);
        rc = ::rename(from.entry.c_str(), target.c_str());
    }
    if (rc != 0) return failWith(errnoToWin(errno));
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
    // Flags other than these two are refused before anything is touched.
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    Resolved from, to;
    if (!resolveOrFail(existing, &from) || !resolveOrFail(newName, &to)) return FALSE;
    if (!from.exists) return failWith(missingError(from));
    if (from.isRoot || to.isRoot) return failWith(ERROR_ACCESS_DENIED);
    // Without a different entry to replace, `MoveFileA` does the work, including the "already
    // exists" error when replacing was not requested.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || !to.exists || to.entry == from.entry) {
        if (!MoveFileA(existing, newName)) return FALSE;
    } else {
        struct stat st;
        if (::lstat(to.entry.c_str(), &st) != 0) return failWith(errnoToWin(errno));
        // Replacement is for files only: neither side may be a folder, and a source link that
        // leads to a folder counts as one.
        if (S_ISDIR(st.st_mode) || isDirectory(from.entry)) return failWith(ERROR_ACCESS_DENIED);
        // rename(2) swaps the entry atomically, so the name never goes missing.
        if (::rename(from.entry.c_str(), to.entry.c_str()) != 0) return failWith(errnoToWin(errno));
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        // The rename is part of the folder: sync the folder that now holds the name.
        Resolved after;
        // The target is resolved again because its entry may have been created or respelled by the
        // move. A failure from here on returns FALSE although the new name is already in place.
        DWORD err = ERROR_PATH_NOT_FOUND;
        if (!resolvePath(newName, &after, &err)) return failWith(err);
        // Keeps the slash: "/c/logs/a.txt" gives "/c/logs/", and an entry directly under "/" still
        // gives "/" and not an empty string.
        const std::string folder = after.entry.substr(0, after.entry.rfind('/') + 1);
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failWith(errnoToWin(errno, ERROR_WRITE_FAULT));
        const int rc = ::fsync(fd);
        // close may change errno, so the result of fsync is kept first.
        const int saved = errno;
        ::close(fd);
        if (rc != 0) return failWith(errnoToWin(saved, ERROR_WRITE_FAULT));
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
    Resolved from, to;
    if (!resolveOrFail(existing, &from) || !resolveOrFail(newName, &to)) return FALSE;
    if (!from.exists) return failWith(missingError(from));
    struct stat src, dst;
    // Copying goes through `host` on both sides, so links are followed: the content of the
    // source's target is copied into the destination's target.
    if (::stat(from.host.c_str(), &src) != 0) return failWith(errnoToWin(errno));
    if (S_ISDIR(src.st_mode) || to.isRoot) return failWith(ERROR_ACCESS_DENIED);
    if (to.exists) {
        if (failIfExists) return failWith(ERROR_FILE_EXISTS);
        if (::stat(to.host.c_str(), &dst) != 0) return failWith(errnoToWin(errno));
        // Copying a file onto itself would empty it.
        if (S_ISDIR(dst.st_mode) || (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino))
            return failWith(ERROR_ACCESS_DENIED);
    } else if (!to.parentExists) {
        return failWith(ERROR_PATH_NOT_FOUND);
    }
    // `host` already has its final link followed, so O_NOFOLLOW only bites when a link has taken
    // the place of the file since then; the open fails instead of following it.
    int in = ::open(from.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return failWith(errnoToWin(errno));
    // O_EXCL repeats the `failIfExists` test inside the kernel, for a file created since the check
    // above. A new file receives the source's permission bits, less the umask.
    int out = ::open(to.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | (failIfExists ? O_EXCL : 0),
                     src.st_mode & 0777);
    if (out < 0) {
        DWORD e = errno == EEXIST ? ERROR_FILE_EXISTS : errnoToWin(errno);
        ::close(in);
        return failWith(e);
    }
    char buf[65536];
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errnoToWin(errno, ERROR_READ_FAULT);
            break;
        }
        if (n == 0) break;
        // write may take only part of the buffer: if 40000 of 65536 bytes go out, the next round
        // offers the remaining 25536.
        for (ssize_t done = 0; done < n && error == ERROR_SUCCESS;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) error = errnoToWin(errno, ERROR_WRITE_FAULT);
            else done += w;
        }
        if (error != ERROR_SUCCESS) break;
    }
    if (error == ERROR_SUCCESS) {
        // Has to follow the last write, which would otherwise set the modification time to now.
        struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(out, times);
    }
    // Some file systems report a failed write only at close, so its result decides too, unless an
    // earlier error is already recorded.
    if (::close(out) != 0 && error == ERROR_SUCCESS) error = errnoToWin(errno, ERROR_WRITE_FAULT);
    ::close(in);
    if (error != ERROR_SUCCESS) {
        ::unlink(to.host.c_str());  // a partial copy is no copy
        return failWith(error);
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
    Resolved r;
    if (!resolveOrFail(path, &r)) return INVALID_FILE_ATTRIBUTES;
    if (!r.exists) {
        setLastError(missingError(r));
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    // Follows a final link, so the attributes are those of the target.
    if (::stat(r.host.c_str(), &st) != 0) {
        setLastError(errnoToWin(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string cwd = platform::drive::currentDirectory();
    // The two results differ by the NUL: for "C:\logs" a buffer of 7 is too small and yields 8,
    // the size needed, while a buffer of 8 is filled and yields 7, the length.
    if (!buffer || size <= cwd.size()) return static_cast<DWORD>(cwd.size() + 1);
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return static_cast<DWORD>(cwd.size());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    // The preset error is what a null path reports, as the drive call is then skipped.
    DWORD err = ERROR_PATH_NOT_FOUND;
    if (!path || !platform::drive::setCurrentDirectory(path, &err)) return failWith(err);
    return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
    Resolved r;
    // A null root means the current folder. Any folder will do, not just a root.
    if (!resolveOrFail(root ? root : ".", &r)) return FALSE;
    if (!r.exists || !isDirectory(r.host)) return failWith(ERROR_PATH_NOT_FOUND);
    struct statvfs vfs;
    bool host = ::statvfs(r.host.c_str(), &vfs) == 0;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in where that is zero.
    uint64_t frsize = host ? (vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize) : 0;
    // A negative setting means that the host's real numbers are reported; zero or more replaces
    // the free space.
    long configured = platform::settings::getInt("disk_free_bytes");
    if (configured < 0) {
        if (!host || frsize == 0) return failWith(errnoToWin(errno, ERROR_ACCESS_DENIED));
        // A 4096-byte block is shown as 8 sectors of 512. A block that 512 does not divide becomes
        // a single sector of its own size, so the product stays right.
        bool sectors = frsize % 512 == 0;
        put(sectorsPerCluster, clamp32(sectors ? frsize / 512 : 1));
        put(bytesPerSector, clamp32(sectors ? 512 : frsize));
        put(freeClusters, clamp32(vfs.f_bavail));
        put(totalClusters, clamp32(vfs.f_blocks));
        return TRUE;
    }
    uint64_t bytes = static_cast<uint64_t>(configured);
    const Geometry* g = &kGeometries[0];
    for (const Geometry& c : kGeometries)
        if (bytes % c.clusterBytes == 0) {
            g = &c;
            break;
        }
    uint64_t freeC = bytes / g->clusterBytes;
    // The total never falls below the free count: a host of 1000 blocks of 4096 with 8192000 bytes
    // configured as free gives 2000 for both.
    uint64_t totalC = host ? std::max<uint64_t>(frsize * vfs.f_blocks / g->clusterBytes, freeC) : freeC;
    put(sectorsPerCluster, g->sectorsPerCluster);
    put(bytesPerSector, g->bytesPerSector);
    put(freeClusters, clamp32(freeC));
    put(totalClusters, clamp32(totalC));
    return TRUE;
}

// ---- Files -------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
    const Disposition* disp = nullptr;
    for (const Disposition& d : kDispositions)
        if (d.value == disposition) disp = &d;
    // Only the two generic rights are looked at. With neither, the file is still opened, and the
    // handle serves calls such as `GetFileSize` but not reading or writing.
    bool rd = (access & GENERIC_READ) != 0, wr = (access & GENERIC_WRITE) != 0;
    if (!disp || (disposition == TRUNCATE_EXISTING && !wr)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Resolved r;
    if (!resolveOrFail(path, &r)) return INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    // The order decides which error wins: a folder is refused first, then a missing parent, and a
    // trailing separator only matters when neither applies.
    if (r.isRoot || (r.exists && isDirectory(r.host)))
        error = ERROR_ACCESS_DENIED;
    else if (!r.exists && !r.parentExists)
        error = ERROR_PATH_NOT_FOUND;
    else if (r.trailingSeparator)
        error = ERROR_INVALID_NAME;
    if (error != ERROR_SUCCESS) {
        setLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // The path is the resolved one, so a link met at its end is refused. For an absent file, only
    // dispositions carrying O_CREAT get past open.
    int oflags = O_CLOEXEC | O_NOFOLLOW | disp->flags | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
    if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
    int fd = ::open(r.host.c_str(), oflags, 0666);
    if (fd < 0) {
        // ENOENT is told apart by `parentExists`, which gives either "file not found" or "path not
        // found".
        setLastError(errno == EEXIST ? ERROR_FILE_EXISTS : errno == ENOENT ? missingError(r) : errnoToWin(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Looks at what was really opened, since the name could have changed after the folder test
    // above.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        setLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<KFile>();
    // From here the object owns the descriptor, and no explicit close is needed.
    file->fd = fd;
    file->canRead = rd;
    file->canWrite = wr;
    HANDLE h = platform::detail::addHandle(file);
    // For these two dispositions success also tells whether the file was there before, through the
    // last error. `r.exists` dates from before the open, which may have created the file.
    bool reported = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    setLastError(reported && r.exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    // Cleared before any check, so that a refused call reports 0 bytes.
    put(read, 0);
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return FALSE;
    if (overlapped || (!buffer && toRead)) return failWith(ERROR_INVALID_PARAMETER);
    if (!file->canRead) return failWith(ERROR_ACCESS_DENIED);
    // Held over the whole loop because the file position is shared: a second thread's read or seek
    // cannot fall between two parts of one request.
    std::lock_guard<std::mutex> g(file->m);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            put(read, done);
            return failWith(errnoToWin(errno, ERROR_READ_FAULT));
        }
        // End of file is success with a short count: asking for 100 with 30 left gives 30, and the
        // next call gives 0, both TRUE.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    put(read, done);
    return TRUE;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    put(written, 0);
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return FALSE;
    if (overlapped || (!buffer && toWrite)) return failWith(ERROR_INVALID_PARAMETER);
    if (!file->canWrite) return failWith(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> g(file->m);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a fault, as retrying could loop forever. The bytes already
        // written are reported along with the failure.
        if (n <= 0) {
            put(written, done);
            return failWith(n < 0 ? errnoToWin(errno, ERROR_WRITE_FAULT) : ERROR_WRITE_FAULT);
        }
        done += static_cast<DWORD>(n);
    }
    put(written, done);
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LPLONG distanceHigh, DWORD method) {
    // Indexed by the move method, FILE_BEGIN, FILE_CURRENT and FILE_END being 0, 1 and 2; the
    // range test below must come before its use.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return INVALID_SET_FILE_POINTER;
    if (method > FILE_END) {
        setLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the two halves form one signed 64-bit distance: high -1 and low 0xFFFFFFF6
    // mean -10. The unsigned casts keep a low half with its top bit set from spreading into the
    // high half. Without a high part, `distance` alone is signed.
    int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                       static_cast<uint32_t>(distance))
                                : static_cast<int64_t>(distance);
    std::lock_guard<std::mutex> g(file->m);
    off_t old = ::lseek(file->fd, 0, SEEK_CUR);
    off_t pos = ::lseek(file->fd, static_cast<off_t>(move), kWhence[method]);
    if (pos < 0) {
        setLastError(errnoToWin(errno, ERROR_INVALID_PARAMETER));
        return INVALID_SET_FILE_POINTER;
    }
    // With no place for the high half, positions from 0xFFFFFFFF up cannot be returned, that value
    // itself being the error mark. The seek is undone, so the failed call leaves the position as
    // it was.
    if (!distanceHigh && static_cast<uint64_t>(pos) >= INVALID_SET_FILE_POINTER) {
        ::lseek(file->fd, old, SEEK_SET);  // the answer could not say where
        setLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    // With a high part, a low half of 0xFFFFFFFF can be a real position; the cleared last error is
    // how a caller tells it from a failure.
    setLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

BOOL SetEndOfFile(HANDLE h) {
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return FALSE;
    if (!file->canWrite) return failWith(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> g(file->m);
    // The current position becomes the length. A position beyond the end extends the file with
    // zero bytes, and the position itself does not move.
    off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file->fd, pos) != 0) return failWith(errnoToWin(errno, ERROR_WRITE_FAULT));
    return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        setLastError(errnoToWin(errno));
        return INVALID_FILE_SIZE;
    }
    // 5 GiB comes back as high 1 and low 0x40000000. As with `SetFilePointer`, a low half of
    // 0xFFFFFFFF is an error only if the last error says so.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    put(sizeHigh, static_cast<DWORD>(size >> 32));
    setLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE h) {
    auto file = lookupAs<KFile>(h, KType::File);
    if (!file) return FALSE;
    if (!file->canWrite) return failWith(ERROR_ACCESS_DENIED);
    // Needs no lock, since the file position plays no part. fdatasync writes the data and the
    // metadata needed to read it back, such as a changed length.
    if (::fdatasync(file->fd) != 0) return failWith(errnoToWin(errno, ERROR_WRITE_FAULT));
    return TRUE;
}

// ---- the fault handler's file calls --------------------------------------
// Plain system calls on paths resolved before the fault; no string, no
// handle object, no directory stream (each of them allocates).
namespace platform {
namespace faultfile {
namespace {

// Must run before another system call can change errno. It returns false so that callers can
// return its result directly.
bool failErrno(DWORD fallback = ERROR_ACCESS_DENIED) {
    setLastError(errnoToWin(errno, fallback));
    return false;
}

// A name shorter than the prefix stops at its NUL, which differs from the prefix character, so
// nothing past its end is read. An empty prefix matches every name.
bool startsWithNoCase(const char* name, const char* prefix) {
    for (; *prefix; ++name, ++prefix) {
        char a = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        char b = *prefix >= 'A' && *prefix <= 'Z' ? static_cast<char>(*prefix - 'A' + 'a') : *prefix;
        if (a != b) return false;
    }
    return true;
}

// The head of a record as getdents64 lays it out. `name` is really a NUL-terminated string running
// past the struct, and `reclen` gives the distance to the next record.
struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// The first entry of the open folder whose name starts with prefix, copied
// into out: 1 found, 0 none, -1 the folder could not be read.
int firstMatch(int dir, const char* prefix, char* out, size_t size) {
    // Records begin with 64-bit fields, hence the alignment. The buffer sits on the stack because
    // nothing may be allocated here.
    alignas(8) char buffer[8192];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n < 0) return -1;
        if (n == 0) return 0;
        for (long at = 0; at < n;) {
            const LinuxDirent64* e = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            // Advanced before the test, so that skipping an entry still moves on to the next.
            at += e->reclen;
            if (e->type == DT_DIR || !startsWithNoCase(e->name, prefix)) continue;
            std::snprintf(out, size, "%s", e->name);
            return 1;
        }
    }
}

}  // namespace

// Does the allocating work, resolving the path and reading the setting, in advance. The folder
// need not exist yet. An empty `host` marks a failed preparation, which the later functions test
// for.
bool prepare(const char* winPath, Folder* folder) {
    folder->host[0] = '\0';
    // Read before the path is resolved, so `freeBytes` can answer from the setting even if the
    // path turns out unusable.
    folder->configuredFreeBytes = platform::settings::getInt("disk_free_bytes");
    Resolved r;
    if (!resolveOrFail(winPath, &r)) return false;
    if (r.host.size() >= sizeof folder->host) {
        setLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::memcpy(folder->host, r.host.c_str(), r.host.size() + 1);
    return true;
}

DWORD attributes(const Folder& folder) {
    struct stat st;
    if (!folder.host[0]) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (::stat(folder.host, &st) != 0) {
        failErrno(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

bool makeFolder(const Folder& folder) {
    if (!folder.host[0]) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return ::mkdir(folder.host, 0777) == 0 || failErrno(ERROR_PATH_NOT_FOUND);
}

// Each round opens the folder afresh, removes the first match and starts over, so no listing is
// continued across a deletion. It ends with true when nothing matches. A file that cannot be
// removed ends it too, as it would be found again each time; its name goes into `failedName`.
bool removeFilesStartingWith(const Folder& folder, const char* prefix, char* failedName, size_t size) {
    if (size > 0) failedName[0] = '\0';
    for (;;) {
        int dir = ::open(folder.host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return failErrno(ERROR_PATH_NOT_FOUND);
        char name[NAME_MAX + 1];
        int found = firstMatch(dir, prefix, name, sizeof name);
        if (found == 1 && ::unlinkat(dir, name, 0) != 0) {
            // Records the error before close, which could change errno.
            failErrno();
            ::close(dir);
            std::snprintf(failedName, size, "%s", name);
            return false;
        }
        if (found < 0) failErrno();
        ::close(dir);
        if (found <= 0) return found == 0;
    }
}

int create(const Folder& folder, const char* name) {
    // Room for the longest host path, a slash, a name of NAME_MAX bytes and the NUL.
    char path[sizeof folder.host + NAME_MAX + 2];
    if (!folder.host[0]) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    std::snprintf(path, sizeof path, "%s/%s", folder.host, name);
    // An existing file is emptied and reused. The caller owns the descriptor returned.
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) failErrno();
    return fd;
}

// Repeats after partial writes and interrupts until everything is out; a length of 0 succeeds
// without a system call.
bool writeAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failErrno(ERROR_WRITE_FAULT);
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void close(int fd) {
    // The leading "::" picks the system call; without it the function would call itself. Accepting
    // -1 lets the result of a failed `create` be passed on unchecked.
    if (fd >= 0) ::close(fd);
}

bool freeBytes(const Folder& folder, uint64_t* bytes) {
    // A configured amount wins and needs neither a usable path nor a system call.
    if (folder.configuredFreeBytes >= 0) {
        *bytes = static_cast<uint64_t>(folder.configuredFreeBytes);
        return true;
    }
    struct statvfs vfs;
    if (!folder.host[0] || ::statvfs(folder.host, &vfs) != 0) return failErrno();
    // The block count is capped at 32 bits, as in `GetDiskFreeSpaceA`, so both lead to the same
    // number of free bytes.
    uint64_t frsize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    *bytes = frsize * clamp32(vfs.f_bavail);
    return true;
}

}  // namespace faultfile
}  // namespace platform
