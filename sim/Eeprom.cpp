/*
 * Simulates an EEPROM part as bytes in memory that read 0xFF when erased, optionally backed by a
 * file. attach() picks the file and loads it if its length and checksum fit; from then on a write
 * goes to the file first and reaches memory after that succeeds. A file that could not be used is
 * marked by mKeepAside, and persistLocked() has it copied aside before replacing it. The methods
 * ending in Locked need mLock held and a path set.
 */
#include "sim/Eeprom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/crc32.h"

namespace sim {

namespace {

// The format must take exactly two strings, the path and then the detail.
void report(const char* format, const std::string& path, const char* detail) {
    std::printf(format, path.c_str(), detail);
    std::fflush(stdout);
}

// The whole file; false (errno set) when it cannot be opened or read.
bool readWhole(const std::string& path, std::string* contents) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) contents->append(buf, static_cast<size_t>(n));
    // close() may change errno, and callers tell a missing file from an unreadable one by it.
    int err = errno;
    ::close(fd);
    errno = err;
    return n == 0;
}

// write() may take fewer bytes than asked, so the loop goes on with the rest. A return of 0 counts
// as failure, as the loop might otherwise never end.
bool writeWhole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The file is the part's bytes followed by their CRC-32, low byte first. For a part of 256 bytes,
// 260 is the right length: 259 is Short, while 261 is Corrupt without a look at the checksum.
EepromFileState checkEepromFile(const std::string& contents, size_t partSize) {
    if (contents.size() < partSize + 4) return EepromFileState::Short;
    if (contents.size() > partSize + 4) return EepromFileState::Corrupt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(contents.data());
    uint32_t stored = static_cast<uint32_t>(bytes[partSize]) | static_cast<uint32_t>(bytes[partSize + 1]) << 8 |
                      static_cast<uint32_t>(bytes[partSize + 2]) << 16 |
                      static_cast<uint32_t>(bytes[partSize + 3]) << 24;
    return platform::crc32(bytes, partSize) == stored ? EepromFileState::Good : EepromFileState::Corrupt;
}

Eeprom::Eeprom(size_t size, const char* name) : mBytes(size, 0xFF), mName(name ? name : "") {}

bool Eeprom::read(size_t offset, uint8_t* out, size_t count) const {
    std::lock_guard<std::mutex> g(mLock);
    // Compares count with the space left rather than adding it to offset, which could wrap around.
    // With 256 bytes and offset 250, 6 bytes pass and 7 are refused; offset 256 passes with count
    // 0.
    if (mFailing || !out || offset > mBytes.size() || count > mBytes.size() - offset) return false;
    if (count) std::memcpy(out, mBytes.data() + offset, count);
    return true;
}

bool Eeprom::write(size_t offset, const uint8_t* data, size_t count) {
    std::lock_guard<std::mutex> g(mLock);
    if (mFailing || !data || offset > mBytes.size() || count > mBytes.size() - offset) return false;
    // An empty write succeeds without rewriting the file.
    if (count == 0) return true;
    if (mPath.empty()) {
        std::memcpy(mBytes.data() + offset, data, count);
        return true;
    }
    // The change is made on a copy, so a failed save leaves memory and file both at the old
    // contents.
    std::vector<uint8_t> next = mBytes;
    std::memcpy(next.data() + offset, data, count);
    if (!persistLocked(next)) return false;
    mBytes.swap(next);
    return true;
}

// Works on a part set to fail as well, and ends that state.
void Eeprom::erase() {
    std::lock_guard<std::mutex> g(mLock);
    std::vector<uint8_t> erased(mBytes.size(), 0xFF);
    if (!mPath.empty()) persistLocked(erased);
    mBytes.swap(erased);
    mFailing = false;
}

void Eeprom::setFailing(bool failing) {
    std::lock_guard<std::mutex> g(mLock);
    mFailing = failing;
}

std::string Eeprom::path() const {
    std::lock_guard<std::mutex> g(mLock);
    return mPath;
}

// Starts from an erased part each time, whatever it held before. An empty folder name detaches the
// file and leaves the part in memory only.
void Eeprom::attach(const std::string& folder) {
    std::lock_guard<std::mutex> g(mLock);
    std::fill(mBytes.begin(), mBytes.end(), 0xFF);
    mPath.clear();
    mKeepAside = false;
    if (folder.empty()) return;
    std::error_code ec;
    // Made absolute so that a later change of the working directory does not move the file.
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec) dir = folder;
    // Parts that share a folder need different names, or they would share one file. The path stays
    // set even if the folder cannot be made, so writes then fail instead of staying in memory
    // unsaved.
    mPath = (dir / (mName + ".eeprom")).string();
    // The identity part holds the EIC password: the folder is the owner's,
    // whether it is made now or was there.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        // Called without ec, which still holds the reason create_directories() gave for the
        // message below.
        if (!std::filesystem::is_directory(dir)) {
            report("EEPROM folder of %s cannot be made (%s); the part reads as erased\n", mPath,
                   ec ? ec.message().c_str() : "not a folder");
            return;
        }
    }
    // Drops the rights of group and others and adds none for the owner: 0755 becomes 0700. A
    // failure is reported, but the file is still used.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
        report("EEPROM folder of %s cannot be made the owner's alone (%s)\n", mPath, std::strerror(errno));
    std::string contents;
    if (!readWhole(mPath, &contents)) {
        // A missing file is simply a new part: nothing is reported, and the first write creates
        // it.
        if (errno != ENOENT) {
            report("EEPROM file %s cannot be read (%s); the part reads as erased\n", mPath, std::strerror(errno));
            mKeepAside = true;
        }
        return;
    }
    switch (checkEepromFile(contents, mBytes.size())) {
        case EepromFileState::Good:
            // The checksum at the end of the file is not part of the contents and is left out.
            std::memcpy(mBytes.data(), contents.data(), mBytes.size());
            return;
        case EepromFileState::Short:
            report("EEPROM file %s is short (%s); the part reads as erased until its next change\n", mPath,
                   (std::to_string(contents.size()) + " of " + std::to_string(mBytes.size() + 4) + " bytes").c_str());
            mKeepAside = true;
            return;
        case EepromFileState::Corrupt:
            report("EEPROM file %s is corrupt (%s); the part reads as erased until its next change\n", mPath,
                   contents.size() == mBytes.size() + 4 ? "checksum" : "too long");
            mKeepAside = true;
            return;
    }
}

// The bad file's bytes go to <file>.bad (copied to a temporary beside it,
// then renamed over an older copy; a copy, not a link, so that nothing
// written to the one file reaches the other), so that the next change loses
// nothing of them.
bool Eeprom::keepAsideLocked() {
    const std::string bad = mPath + ".bad";
    // The process number keeps two processes from writing the same temporary.
    const std::string temp = bad + ".tmp" + std::to_string(::getpid());
    std::string contents;
    if (!readWhole(mPath, &contents)) {
        if (errno == ENOENT) {
            mKeepAside = false;  // gone since: nothing left to keep
            return true;
        }
        report("EEPROM file %s cannot be kept aside (%s); it is not rewritten\n", mPath, std::strerror(errno));
        return false;
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Synced before the rename, so that the final name does not come to stand for data not yet on
    // the disk.
    bool ok = fd >= 0 && writeWhole(fd, reinterpret_cast<const uint8_t*>(contents.data()), contents.size()) &&
              ::fsync(fd) == 0;
    int err = errno;
    // A write error may show up only at close(), so its failure counts too. The first error is the
    // one kept for the report.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), bad.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        report("EEPROM file %s cannot be kept aside (%s); it is not rewritten\n", mPath, std::strerror(err));
        return false;
    }
    report("EEPROM file %s as it was is kept as %s\n", mPath, bad.c_str());
    mKeepAside = false;
    return true;
}

// Written whole beside the file and renamed over it, so that the file is
// always either the old contents or the new ones.
bool Eeprom::persistLocked(const std::vector<uint8_t>& bytes) {
    if (mKeepAside && !keepAsideLocked()) return false;
    std::string temp = mPath + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        uint32_t c = platform::crc32(bytes.data(), bytes.size());
        // Low byte first, the order in which checkEepromFile() puts it together again.
        const uint8_t tail[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                 static_cast<uint8_t>(c >> 24)};
        ok = writeWhole(fd, bytes.data(), bytes.size()) && writeWhole(fd, tail, sizeof tail) && ::fsync(fd) == 0;
        int err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        // Puts back the error from before close() for the report below; a failing rename() sets
        // its own.
        errno = err;
    }
    if (ok && ::rename(temp.c_str(), mPath.c_str()) != 0) ok = false;
    if (!ok) {
        // Saved because unlink() may change errno before the report uses it.
        int err = errno;
        ::unlink(temp.c_str());
        report("EEPROM file %s cannot be written (%s); the part keeps its contents\n", mPath, std::strerror(err));
    }
    return ok;
}

}  // namespace sim
