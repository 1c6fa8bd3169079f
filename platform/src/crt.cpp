#include "platform/crt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/sanitizers.h"
#ifdef FRAME_ASAN_BUILD
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/fileapi.h"
#include "platform/src/drivemap.h"
#include "platform/src/kobject.h"

using platform::detail::Resolved;

namespace {

struct OpenMode {
    char kind;
    bool plus;
    int flags;
    const char* stdioMode;
};
const OpenMode kModes[] = {
    {'r', false, O_RDONLY, "r"},
    {'r', true, O_RDWR, "r+"},
    {'w', false, O_WRONLY | O_CREAT | O_TRUNC, "w"},
    {'w', true, O_RDWR | O_CREAT | O_TRUNC, "w+"},
    {'a', false, O_WRONLY | O_CREAT | O_APPEND, "a"},
    {'a', true, O_RDWR | O_CREAT | O_APPEND, "a+"},
};

// Parses the original runtime's mode; null for a bad one.
const OpenMode* parseMode(const char* mode, bool* text) {
    if (!mode || !*mode) return nullptr;
    bool plus = false, t = false, b = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') plus = true;
        else if (*p == 't') t = true;
        else if (*p == 'b') b = true;
        else return nullptr;
    }
    if (t && b) return nullptr;
    *text = !b;
    for (const OpenMode& m : kModes)
        if (m.kind == mode[0] && m.plus == plus) return &m;
    return nullptr;
}

int fail(int err, DWORD win) {
    errno = err;
    platform::detail::setLastError(win);
    return -1;
}

// The errno of the original runtime for a failed Win32 call.
int failFromLastError() {
    DWORD e = GetLastError();
    return fail(platform::detail::winToErrno(e), e);
}

// A text-mode stream over a host file: "\n" is "\r\n" on disk. The stream
// reads ahead in its own buffer and knows the file position of every byte
// it hands out, so that ftell and fseek work in file bytes.
struct TextFile {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    char buf[4096];
    size_t pos = 0;     // next unread byte of buf
    size_t len = 0;     // bytes in buf
    off64_t start = 0;  // file position of buf[0], while len > 0
};

// Keeps the unread bytes, reads more after them: the read's result.
ssize_t fill(TextFile* t) {
    if (t->len == 0) {
        t->start = ::lseek64(t->fd, 0, SEEK_CUR);
    } else if (t->pos > 0) {
        std::memmove(t->buf, t->buf + t->pos, t->len - t->pos);
        t->start += static_cast<off64_t>(t->pos);
        t->len -= t->pos;
        t->pos = 0;
    }
    ssize_t n;
    do n = ::read(t->fd, t->buf + t->len, sizeof t->buf - t->len);
    while (n < 0 && errno == EINTR);
    if (n > 0) t->len += static_cast<size_t>(n);
    return n;
}

// Gives the read-ahead back to the file position.
bool dropReadAhead(TextFile* t) {
    bool ok = true;
    if (t->len > 0 && t->pos < t->len) ok = ::lseek64(t->fd, t->start + static_cast<off64_t>(t->pos), SEEK_SET) >= 0;
    t->pos = t->len = 0;
    return ok;
}

ssize_t textRead(void* cookie, char* out, size_t size) {
    TextFile* t = static_cast<TextFile*>(cookie);
    if (!t->canRead) {
        errno = EBADF;
        return -1;
    }
    size_t n = 0;
    while (n < size) {
        if (t->pos == t->len) {
            if (t->len > 0) {
                t->start += static_cast<off64_t>(t->len);
                t->pos = t->len = 0;
            }
            ssize_t r = fill(t);
            if (r == 0) break;
            if (r < 0) return n > 0 ? static_cast<ssize_t>(n) : -1;
        }
        char c = t->buf[t->pos];
        if (c == '\r' && t->pos + 1 == t->len) {
            ssize_t r = fill(t);  // the byte after the CR decides
            if (r < 0) return n > 0 ? static_cast<ssize_t>(n) : -1;
        }
        if (c == '\r' && t->pos + 1 < t->len && t->buf[t->pos + 1] == '\n') {
            out[n++] = '\n';
            t->pos += 2;
        } else {
            out[n++] = c;
            t->pos += 1;
        }
    }
    return static_cast<ssize_t>(n);
}

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

ssize_t textWrite(void* cookie, const char* data, size_t size) {
    TextFile* t = static_cast<TextFile*>(cookie);
    if (!t->canWrite) {
        errno = EBADF;
        return -1;
    }
    if (!dropReadAhead(t)) return -1;
    char out[8192];
    size_t used = 0, done = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') out[used++] = '\r';
        out[used++] = data[i];
        if (used >= sizeof out - 1 || i + 1 == size) {
            if (!writeAll(t->fd, out, used)) return done > 0 ? static_cast<ssize_t>(done) : -1;
            used = 0;
            done = i + 1;
        }
    }
    return static_cast<ssize_t>(size);
}

int textSeek(void* cookie, off64_t* offset, int whence) {
    TextFile* t = static_cast<TextFile*>(cookie);
    if (whence == SEEK_CUR && *offset == 0 && t->len > 0) {
        *offset = t->start + static_cast<off64_t>(t->pos);  // ftell keeps the read-ahead
        return 0;
    }
    off64_t here = t->len > 0 ? t->start + static_cast<off64_t>(t->pos) : ::lseek64(t->fd, 0, SEEK_CUR);
    t->pos = t->len = 0;
    off64_t r;
    if (whence == SEEK_END) {
        r = ::lseek64(t->fd, *offset, SEEK_END);
    } else {
        off64_t target = whence == SEEK_CUR ? here + *offset : *offset;
        if (here < 0 || target < 0) {
            errno = EINVAL;
            return -1;
        }
        r = ::lseek64(t->fd, target, SEEK_SET);
    }
    if (r < 0) return -1;
    *offset = r;
    return 0;
}

int textClose(void* cookie) {
    TextFile* t = static_cast<TextFile*>(cookie);
    int rc = ::close(t->fd);
    delete t;
    return rc;
}

}  // namespace

namespace crt {

std::FILE* fopen(const char* winPath, const char* mode) {
    bool text = true;
    const OpenMode* m = parseMode(mode, &text);
    if (!m) return fail(EINVAL, ERROR_INVALID_PARAMETER), nullptr;
    Resolved r;
    DWORD err = ERROR_PATH_NOT_FOUND;
    if (!platform::detail::resolvePath(winPath, &r, &err)) return fail(platform::detail::winToErrno(err), err), nullptr;
    struct stat st;
    if (r.isRoot || (r.exists && ::stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return fail(EACCES, ERROR_ACCESS_DENIED), nullptr;
    if (!r.exists && (m->kind == 'r' || !r.parentExists))
        return fail(ENOENT, platform::detail::missingError(r)), nullptr;
    if (r.trailingSeparator) return fail(EINVAL, ERROR_INVALID_NAME), nullptr;

    int fd = ::open(r.host.c_str(), m->flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        int e = errno;
        DWORD w = platform::detail::errnoToWin(e);
        return fail(e == ELOOP || e == EISDIR ? EACCES : e == ENOTDIR ? ENOENT : e, w), nullptr;
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EACCES, ERROR_ACCESS_DENIED), nullptr;
    }
    std::FILE* f = nullptr;
    if (!text) {
        f = ::fdopen(fd, m->stdioMode);
    } else {
        TextFile* t = new (std::nothrow) TextFile;
        if (t) {
            t->fd = fd;
            t->canRead = m->kind == 'r' || m->plus;
            t->canWrite = m->kind != 'r' || m->plus;
            cookie_io_functions_t io = {textRead, textWrite, textSeek, textClose};
            f = ::fopencookie(t, m->stdioMode, io);
            if (f) std::setvbuf(f, nullptr, _IONBF, 0);
            else delete t;
#ifdef FRAME_ASAN_BUILD
            // The sanitizer's fopencookie keeps the cookie where its leak
            // checker does not look, so a check while the file is open would
            // report it lost. Like the stream, it is freed at fclose.
            if (f) __lsan_ignore_object(t);
#endif
        }
    }
    if (!f) {
        ::close(fd);
        return fail(ENOMEM, ERROR_NOT_ENOUGH_MEMORY), nullptr;
    }
    platform::detail::setLastError(ERROR_SUCCESS);
    return f;
}

int stat(const char* winPath, FileStat* out) {
    Resolved r;
    DWORD err = ERROR_PATH_NOT_FOUND;
    if (!platform::detail::resolvePath(winPath, &r, &err)) return fail(platform::detail::winToErrno(err), err);
    if (!r.exists) return fail(ENOENT, platform::detail::missingError(r));
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) return fail(errno, platform::detail::errnoToWin(errno));
    if (out) {
        out->isDirectory = S_ISDIR(st.st_mode);
        out->size = out->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
        out->mtime = static_cast<int64_t>(st.st_mtime);
    }
    return 0;
}

int remove(const char* winPath) { return DeleteFileA(winPath) ? 0 : failFromLastError(); }

int rename(const char* oldWinPath, const char* newWinPath) {
    return MoveFileA(oldWinPath, newWinPath) ? 0 : failFromLastError();
}

int mkdir(const char* winPath) { return CreateDirectoryA(winPath, nullptr) ? 0 : failFromLastError(); }

int rmdir(const char* winPath) { return RemoveDirectoryA(winPath) ? 0 : failFromLastError(); }

}  // namespace crt
