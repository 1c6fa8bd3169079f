// The file operations manager and the owners of registers it does not keep:
// user macro files streamed through the suite's macro manager, and the
// register questions and clears that the owners (the master E-MEM, the
// macro manager) answer on the asking task, under their own locks.
#include <fstream>
#include <iostream>
#include <sstream>

#include "nv/NVFile.h"
#include "nv/NVTextFile.h"
#include "platform/drive.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FileKinds.h"

using namespace filekind;

namespace {

// What the owners of registers are sent as the data type of every request.
constexpr uint32_t kRegisterDataType = 2;
constexpr uint16_t kMacroFileVersion = 1;

enum : uint32_t {
    kOpClearEmem = 34,
    kOpClearEdpm = 35,
    kOpEmemEmpty = 36,
    kOpEdpmEmpty = 37,
};

CFrameMsg ownerRequest(uint32_t opType, uint32_t target, const CDeviceID& sender) {
    CFrameMsg msg;
    msg.mOpType = opType;
    msg.mTargetDID = CDeviceID(target);
    msg.mSenderDID = sender;
    // The owner is known by its device identifier only.
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mDataType = kRegisterDataType;
    return msg;
}

// The macro manager's "empty" answer: a byte in word 0, marked as one. A
// handler that leaves the request's word (the macro number) is no answer.
bool answeredEmpty(const CFrameMsg& msg) { return msg.mArgType == kMsgDataByte && (msg.mArg[0] & 0xFF) != 0; }

// A file that can be written: its folder is there and it is no folder.
bool canCreateFile(const std::string& path) {
    std::string folder = CFileOpsManager::getDirectoryOfPath(path);
    if (folder == "C:") folder = "C:\\";
    const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// ---- macro files ----

bool CFileOpsManager::processMacroSave() {
    if (!mHasJob) return false;
    const std::string path = mCurrentJob.getText();
    const uint32_t target = mCurrentJob.getTarget();
    if (!canCreateFile(path)) {
        std::cout << "CFileOpsManager::processMacroSave could not open file to save " << path << std::endl;
        return false;
    }
    // Written whole once the manager has streamed: a failed save leaves the
    // old file as it was.
    std::ostringstream out;
    writeTextHeader(out, TextHeader{"", nvFileKindDefaultName(uint16_t(mCurrentJob.mFileKind)), kMacroFileVersion});
    CFrameMsg msg = ownerRequest(mCurrentJob.getFileId() != 0 ? kIOCOpTypeNVSave : kIOCOpTypeUserFileSave, target, mDID);
    msg.mArg[0] = mCurrentJob.getNumber();
    msg.mDataType = kMsgDataTextStream;
    msg.mCustomData = static_cast<std::ostream*>(&out);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess) {
        std::cout << "Error CFileOpsManager::processMacroSave IOC error = " << result << "; targetDID = " << target
                  << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        if (answeredEmpty(msg)) {
            // An empty macro leaves no file to load back.
            if (fileExists(path)) DeleteFileA(path.c_str());
            return true;
        }
        std::cout << "Error CFileOpsManager::processMacroSave data streaming error, DeviceID = " << std::hex << target
                  << std::dec << std::endl;
        return false;
    }
    if (!nvxml::writeFileReplacing(path.c_str(), out.str())) {
        std::cout << "CFileOpsManager::processMacroSave could not open file to save " << path << std::endl;
        return false;
    }
    return true;
}

bool CFileOpsManager::processMacroLoad() {
    if (!mHasJob) return false;
    const std::string path = mCurrentJob.getText();
    std::string host;
    std::ifstream in;
    if (platform::drive::toHost(path, &host)) in.open(host, std::ios::binary);
    if (!in.is_open()) {
        std::cout << "Error CFileOpsManager::processMacroLoad could not open file, path = " << path << std::endl;
        return false;
    }
    TextHeader header;
    readTextHeader(in, header);
    if (in.fail()) {
        std::cout << "Error: File Load failed, Invalid File type, at path =" << path << std::endl;
        return false;
    }
    CFrameMsg msg = ownerRequest(kIOCOpTypeUserFileLoad, mCurrentJob.getTarget(), mDID);
    msg.mArg[0] = mCurrentJob.getNumber();
    msg.mDataType = kMsgDataTextStream;
    msg.mCustomData = static_cast<std::istream*>(&in);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result != kIOCSuccess) {
        std::cout << "Error CFileOpsManager::processMacroLoad IOC error = " << result << "; path = " << path
                  << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        std::cout << "Error CFileOpsManager::processMacroLoad data streaming error, path = " << path << std::endl;
        return false;
    }
    return true;
}

// ---- register questions and clears ----

bool CFileOpsManager::askRegisterOwner(CFrameMsg& msg, const char* operation) {
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    if (result == kIOCSuccess) return true;
    std::cout << "Error CFileOpsManager::" << operation << " IOC error = " << result
              << "; targetDID = " << msg.mTargetDID.getIDValue() << std::endl;
    return false;
}

bool CFileOpsManager::isRegisterEmpty(uint16_t fileId, uint32_t reg) {
    const FileSlot& slot = getSlot(fileId);
    return isOwnerRegisterEmpty(slot.owner, slot.fileKind, reg);
}

bool CFileOpsManager::isOwnerRegisterEmpty(uint32_t owner, uint32_t kind, uint32_t reg) {
    CFrameMsg msg = ownerRequest(kind == kKindEdpm ? kOpEdpmEmpty : kOpEmemEmpty, owner, mDID);
    msg.mArg[0] = reg;
    if (!askRegisterOwner(msg, "isRegisterEmpty")) return false;
    return (msg.mArg[1] & 0xFF) != 0;
}

bool CFileOpsManager::isMacroRegisterEmpty(uint32_t macroMgr, uint32_t macro) {
    CFrameMsg msg = ownerRequest(kIOCOpTypeIsMacroEmpty, macroMgr, mDID);
    msg.mArg[0] = macro;
    return askRegisterOwner(msg, "isMacroRegisterEmpty") && answeredEmpty(msg);
}

bool CFileOpsManager::clearRegister(uint16_t fileId, uint32_t first, uint32_t last) {
    const FileSlot& slot = getSlot(fileId);
    CFrameMsg msg = ownerRequest(slot.fileKind == kKindEdpm ? kOpClearEdpm : kOpClearEmem, slot.owner, mDID);
    // The master clears from word 1 to word 0, wrapping past 999 when the
    // second is the smaller.
    msg.mArg[1] = first;
    msg.mArg[0] = last;
    const bool cleared = askRegisterOwner(msg, "clearRegister");
    // The stored copies go whatever the owner said: they would load back
    // what the operator is replacing.
    for (const std::string* copy : {&slot.firstCopy, &slot.secondCopy})
        if (!copy->empty() && fileExists(*copy)) DeleteFileA(copy->c_str());
    return cleared;
}

bool CFileOpsManager::clearMacroRegister(uint32_t macroMgr, uint32_t macro) {
    CFrameMsg msg = ownerRequest(kIOCOpTypeClearMacro, macroMgr, mDID);
    msg.mArg[0] = macro;
    return askRegisterOwner(msg, "clearMacroRegister");
}
