// The frame's I2C EEPROMs as byte arrays, erased (0xFF) at start. The
// program backs each with a file of its own, so that the chassis keeps its
// memory across restarts, as the hardware does; tests may leave a part in
// memory only, or make it fail every access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// What a backing file holds: the part's bytes, then the CRC-32 of those
// bytes (platform/crc32.h), little-endian.
enum class EepromFileState { Good, Short, Corrupt };
EepromFileState checkEepromFile(const std::string& contents, size_t partSize);

class Eeprom {
public:
    // name: the device's file name in the backing folder.
    Eeprom(size_t size, const char* name);
    size_t size() const { return mBytes.size(); }
    // False (and nothing copied) when the range leaves the part or the part
    // fails. A write to a backed part reaches the part only once its file
    // holds it (written whole to a temporary file, then renamed).
    bool read(size_t offset, uint8_t* out, size_t count) const;
    bool write(size_t offset, const uint8_t* data, size_t count);
    // Every byte back to 0xFF (and so is the file of a backed part); the
    // part works again.
    void erase();
    void setFailing(bool failing);

    // Backs the part with its file in the folder (made when missing; the
    // owner's alone either way) and loads it: a missing file reads as
    // erased; a short, corrupt or unreadable one is reported by path and
    // reads as erased, and the file is left as it is until the next change,
    // which first keeps a short or corrupt file's bytes as <file>.bad.
    // Folder "" leaves the part in memory only (and erased).
    void attach(const std::string& folder);
    // The backing file's path ("" when in memory only).
    std::string path() const;

private:
    bool persistLocked(const std::vector<uint8_t>& bytes);
    bool keepAsideLocked();

    mutable std::mutex mLock;
    std::vector<uint8_t> mBytes;
    bool mFailing = false;
    std::string mName;
    std::string mPath;
    bool mKeepAside = false;  // the file read as bad and is not kept yet
};

}  // namespace sim
