// A file replaced whole: written under a temporary name beside its target,
// flushed, and renamed over the target only by commit. Abandoned (or
// destroyed) without a commit, the temporary goes and the target is left as
// it was, so a writer killed or cut off at any byte leaves the old file or
// the new one, never a part.
#pragma once

#include <cstddef>
#include <string>

#include "platform/fileapi.h"

namespace platform {

class CReplacingFile {
public:
    // The temporary's name is the target's with this appended.
    static constexpr const char* kTemporarySuffix = ".~nv";

    CReplacingFile() = default;
    ~CReplacingFile() { abandon(); }
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Starts the temporary of a drive-C path; with keepContents it begins
    // with the target's bytes (an append). A temporary path given replaces
    // the default name beside the target (it must be on the same folder's
    // file system). False when it cannot be made.
    bool open(const std::string& winPath, bool keepContents = false, const std::string& temporary = std::string());
    bool write(const void* data, size_t size);
    // Flushes, closes and renames over the target; false (and the target
    // untouched) when any step, or an earlier write, failed.
    bool commit();
    void abandon();
    bool isOpen() const { return mFile != INVALID_HANDLE_VALUE; }

private:
    std::string mTarget;
    std::string mTemporary;
    HANDLE mFile = INVALID_HANDLE_VALUE;
    bool mFailed = false;
};

}  // namespace platform
