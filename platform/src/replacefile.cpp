#include "platform/replacefile.h"

#include <algorithm>

#include "platform/fileapi.h"

namespace platform {

bool CReplacingFile::open(const std::string& winPath, bool keepContents, const std::string& temporary) {
    abandon();
    if (winPath.empty()) return false;
    mTarget = winPath;
    mTemporary = temporary.empty() ? winPath + kTemporarySuffix : temporary;
    mFailed = false;
    if (keepContents && GetFileAttributesA(winPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!CopyFileA(winPath.c_str(), mTemporary.c_str(), FALSE)) return false;
        mFile = CreateFileA(mTemporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mFile != INVALID_HANDLE_VALUE) SetFilePointer(mFile, 0, nullptr, FILE_END);
    } else {
        mFile = CreateFileA(mTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (mFile != INVALID_HANDLE_VALUE) return true;
    DeleteFileA(mTemporary.c_str());
    return false;
}

bool CReplacingFile::write(const void* data, size_t size) {
    if (!isOpen() || mFailed) return false;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        DWORD written = 0;
        const size_t chunk = std::min<size_t>(size - done, 1u << 20);
        if (!WriteFile(mFile, bytes + done, static_cast<DWORD>(chunk), &written, nullptr) || written == 0) {
            mFailed = true;
            return false;
        }
        done += written;
    }
    return true;
}

bool CReplacingFile::commit() {
    if (!isOpen()) return false;
    bool ok = !mFailed && FlushFileBuffers(mFile);
    ok = CloseHandle(mFile) && ok;
    mFile = INVALID_HANDLE_VALUE;
    ok = ok && MoveFileExA(mTemporary.c_str(), mTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(mTemporary.c_str());
    return ok;
}

void CReplacingFile::abandon() {
    if (!isOpen()) return;
    CloseHandle(mFile);
    mFile = INVALID_HANDLE_VALUE;
    DeleteFileA(mTemporary.c_str());
}

}  // namespace platform
