#include "platform/drive.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/crt.h"
#include "platform/settings.h"
#include "platform/src/drivemap.h"
#include "platform/src/kobject.h"

namespace platform {
namespace detail {

namespace {

constexpr size_t kMaxName = 255;

struct ErrnoMap {
    int err;
    DWORD win;
};

// Host errors and their Win32 counterparts, both directions use this table.
const ErrnoMap kErrnoMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},     {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},      {EISDIR, ERROR_ACCESS_DENIED},
    {ELOOP, ERROR_ACCESS_DENIED},      {EBUSY, ERROR_ACCESS_DENIED},
    {ETXTBSY, ERROR_ACCESS_DENIED},    {EXDEV, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_ALREADY_EXISTS},    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSPC, ERROR_DISK_FULL},         {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},          {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENAMETOOLONG, ERROR_INVALID_NAME}, {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
};

// Win32 errors that the table above does not give back as wanted.
const ErrnoMap kWinToErrno[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND}, {EINVAL, ERROR_INVALID_NAME}, {EEXIST, ERROR_FILE_EXISTS},
};

bool isSep(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir that a name finds: the exact spelling first, then any
// ASCII case variant (the smallest, so that the choice is stable). "" if none.
std::string findEntry(const std::string& dir, const std::string& name) {
    struct stat st;
    if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return "";
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (equalNoCase(n, name) && (best.empty() || n < best)) best = n;
    }
    ::closedir(d);
    return best;
}

// Lexical clean-up of an absolute host path ("." and ".." removed).
std::string normalizeHost(const std::string& p) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string t = p.substr(i, j - i);
        if (t == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!t.empty() && t != ".") {
            parts.push_back(t);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& t : parts) out += "/" + t;
    return out.empty() ? "/" : out;
}

std::string absoluteHost(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char buf[PATH_MAX];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    return cwd + "/" + p;
}

// The current directory: its names, and the drive folder they belong to (a
// new drive folder starts again at the root).
// Like the root below, never destroyed: tasks still running while the
// process exits may resolve a path.
std::mutex gCwdLock;
std::vector<std::string>& gCwd = *new std::vector<std::string>();
std::string& gCwdRoot = *new std::string();

std::vector<std::string> cwdNames(const std::string& root) {
    std::lock_guard<std::mutex> g(gCwdLock);
    if (gCwdRoot != root) {
        gCwdRoot = root;
        gCwd.clear();
    }
    return gCwd;
}

std::string windowsForm(const std::vector<std::string>& names) {
    std::string w = "C:\\";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) w += '\\';
        w += names[i];
    }
    return w;
}

void fail(DWORD* error, DWORD e) {
    if (error) *error = e;
}

}  // namespace

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool validName(const std::string& name, bool wildcards) {
    if (name.empty() || name.size() > kMaxName) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || std::strchr("<>:\"|\\/", c)) return false;
        if ((c == '*' || c == '?') && !wildcards) return false;
    }
    return true;
}

DWORD errnoToWin(int e, DWORD fallback) {
    for (const ErrnoMap& m : kErrnoMap)
        if (m.err == e) return m.win;
    return fallback;
}

int winToErrno(DWORD e) {
    for (const ErrnoMap& m : kWinToErrno)
        if (m.win == e) return m.err;
    for (const ErrnoMap& m : kErrnoMap)
        if (m.win == e) return m.err;
    return EINVAL;
}

namespace {

// The last resolved drive folder. Every path resolves the root, and the full
// resolution (realpath, folders made when missing) costs several system calls,
// so the answer is kept for the setting's value and the working directory it
// was resolved from. One stat revalidates it: the folder it named must still
// be the same directory, else (removed, replaced, a setting changed) the full
// resolution runs again and makes the folder anew. Tasks resolve paths at
// once: the entry is immutable and shared under gRootLock.
struct RootEntry {
    std::string configured;  // the setting's value
    std::string cwd;         // the working directory, for a relative value
    std::string abs;         // the value made absolute
    std::string root;        // what realpath gave
    dev_t dev;
    ino_t ino;
};

std::mutex gRootLock;
std::shared_ptr<const RootEntry>& gRoot = *new std::shared_ptr<const RootEntry>();

std::string fullRoot(const std::string& abs) {
    char buf[PATH_MAX];
    if (::realpath(abs.c_str(), buf)) return buf;
    // A missing drive folder is made, as a formatted empty drive.
    for (size_t i = 1; i <= abs.size(); ++i)
        if (i == abs.size() || abs[i] == '/') ::mkdir(abs.substr(0, i).c_str(), 0777);
    if (::realpath(abs.c_str(), buf)) return buf;
    return "";
}

// The root, and in *isDirectory whether it was seen to be a directory (what
// the path walk would otherwise stat again).
std::string checkedRoot(bool* isDirectory) {
    std::string configured = settings::get("drive_c");
    if (configured.empty()) configured = "var/c";
    std::string cwd;
    if (configured[0] != '/') {
        char buf[PATH_MAX];
        cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    }
    std::shared_ptr<const RootEntry> cached;
    {
        std::lock_guard<std::mutex> g(gRootLock);
        cached = gRoot;
    }
    struct stat st;
    if (cached && cached->configured == configured && cached->cwd == cwd &&
        ::stat(cached->abs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == cached->dev &&
        st.st_ino == cached->ino) {
        *isDirectory = true;
        return cached->root;
    }

    std::string abs = normalizeHost(cwd.empty() ? configured : cwd + "/" + configured);
    std::string root = fullRoot(abs);
    *isDirectory = false;
    if (root.empty()) return abs;
    if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *isDirectory = true;
        auto entry = std::make_shared<const RootEntry>(RootEntry{configured, cwd, abs, root, st.st_dev, st.st_ino});
        std::lock_guard<std::mutex> g(gRootLock);
        gRoot = std::move(entry);
    }
    return root;
}

}  // namespace

bool resolvePath(const char* path, size_t n, Resolved* out, DWORD* error) {
    *out = Resolved();
    if (!path || n == 0) return fail(error, ERROR_PATH_NOT_FOUND), false;
    if (std::memchr(path, '\0', n)) return fail(error, ERROR_INVALID_NAME), false;
    size_t i = 0;
    if (n >= 2 && path[1] == ':') {
        char d = lower(path[0]);
        if (d < 'a' || d > 'z') return fail(error, ERROR_INVALID_NAME), false;
        if (d != 'c') return fail(error, ERROR_PATH_NOT_FOUND), false;
        i = 2;
    } else if (n >= 2 && isSep(path[0]) && isSep(path[1])) {
        return fail(error, ERROR_PATH_NOT_FOUND), false;  // network names
    }
    bool rootIsDir;
    out->root = checkedRoot(&rootIsDir);
    std::vector<std::string> names;
    if (i < n && isSep(path[i]))
        ++i;
    else
        names = cwdNames(out->root);

    while (i < n) {
        size_t j = i;
        while (j < n && !isSep(path[j])) ++j;
        std::string t(path + i, j - i);
        if (t == "..") {
            if (!names.empty()) names.pop_back();
        } else if (t != ".") {
            while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
            if (!t.empty()) {
                if (!validName(t, false)) return fail(error, ERROR_INVALID_NAME), false;
                names.push_back(t);
            }
        }
        i = j < n ? j + 1 : j;
    }
    out->trailingSeparator = !names.empty() && isSep(path[n - 1]);
    if (!names.empty()) out->lastName = names.back();
    if (windowsForm(names).size() >= drive::kMaxPath) return fail(error, ERROR_INVALID_NAME), false;

    // Walk the host folder: existing names in their stored spelling, links
    // followed only while they stay inside the drive.
    std::string dir = out->root;
    bool dirOk = rootIsDir;
    out->isRoot = names.empty();
    out->host = out->entry = dir;
    out->exists = dirOk;
    out->parentExists = dirOk;
    for (size_t k = 0; k < names.size(); ++k) {
        bool last = k + 1 == names.size();
        std::string found = dirOk ? findEntry(dir, names[k]) : "";
        if (found.empty()) {
            std::string rest = dir;
            for (size_t r = k; r < names.size(); ++r) {
                rest += "/" + names[r];
                out->names.push_back(names[r]);
            }
            out->host = out->entry = rest;
            out->exists = false;
            out->parentExists = dirOk && last;
            break;
        }
        std::string p = dir + "/" + found;
        std::string target = p;
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char buf[PATH_MAX];
            if (!::realpath(p.c_str(), buf) || !inside(buf, out->root))
                return fail(error, ERROR_ACCESS_DENIED), false;
            target = buf;
        }
        out->names.push_back(found);
        if (last) {
            out->entry = p;
            out->host = target;
            out->exists = true;
            out->parentExists = true;
        } else {
            dir = target;
            dirOk = isDir(dir);
        }
    }
    out->windows = windowsForm(out->names);
    return true;
}

}  // namespace detail

namespace drive {

using detail::Resolved;

std::string hostRoot() {
    bool isDirectory;
    return detail::checkedRoot(&isDirectory);
}

bool toHost(const char* winPath, std::string* hostPath, DWORD* error) {
    Resolved r;
    if (!detail::resolvePath(winPath, &r, error)) return false;
    if (hostPath) *hostPath = r.host;
    return true;
}

bool toHost(const std::string& winPath, std::string* hostPath, DWORD* error) {
    Resolved r;
    if (!detail::resolvePath(winPath.data(), winPath.size(), &r, error)) return false;
    if (hostPath) *hostPath = r.host;
    return true;
}

bool fullPath(const std::string& winPath, std::string* fullWinPath, DWORD* error) {
    Resolved r;
    if (!detail::resolvePath(winPath.data(), winPath.size(), &r, error)) return false;
    if (fullWinPath) *fullWinPath = r.windows;
    return true;
}

bool toWindows(const std::string& hostPath, std::string* winPath) {
    std::string root = hostRoot();
    std::string abs = detail::absoluteHost(hostPath);
    char buf[PATH_MAX];
    std::string p = ::realpath(abs.c_str(), buf) ? std::string(buf) : detail::normalizeHost(abs);
    if (!detail::inside(p, root)) return false;
    std::string rest = p.substr(root == "/" ? 1 : root.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    for (char& c : rest)
        if (c == '/') c = '\\';
    if (winPath) *winPath = "C:\\" + rest;
    return true;
}

std::string currentDirectory() { return detail::windowsForm(detail::cwdNames(hostRoot())); }

bool setCurrentDirectory(const std::string& winPath, DWORD* error) {
    Resolved r;
    if (!detail::resolvePath(winPath.data(), winPath.size(), &r, error)) return false;
    if (!r.exists) return detail::fail(error, detail::missingError(r)), false;
    if (!detail::isDir(r.host)) return detail::fail(error, ERROR_PATH_NOT_FOUND), false;
    std::lock_guard<std::mutex> g(detail::gCwdLock);
    detail::gCwdRoot = r.root;
    detail::gCwd = r.names;
    return true;
}

pugi::xml_parse_result loadXml(pugi::xml_document& doc, const char* winPath, unsigned int options,
                               pugi::xml_encoding encoding) {
    std::string host;
    DWORD err = 0;
    if (!toHost(winPath, &host, &err)) {
        detail::setLastError(err);
        doc.reset();
        pugi::xml_parse_result r;
        r.status = pugi::status_file_not_found;
        return r;
    }
    return doc.load_file(host.c_str(), options, encoding);
}

bool saveXml(const pugi::xml_document& doc, const char* winPath, const char* indent, unsigned int flags,
             pugi::xml_encoding encoding) {
    FILE* f = crt::fopen(winPath, (flags & pugi::format_save_file_text) ? "wt" : "wb");
    if (!f) return false;
    pugi::xml_writer_file writer(f);
    doc.save(writer, indent, flags, encoding);
    bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace drive
}  // namespace platform
