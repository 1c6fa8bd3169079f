// The file operations manager's files: register file names, file ids, the
// two stored copies of an NV file, the owners' change questions that mark
// them for saving, the NV drain, the reject folder and the folders of drive
// C.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "emem/MEGroup.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVFile.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FileKinds.h"

using namespace filekind;

namespace {

constexpr uint32_t kWorkingBuffer = 1001;
// A separator or dot this far into a path is beyond any name the system
// makes.
constexpr size_t kNameLimit = 256;

// "%0*u" without the formatter: a range of a thousand registers names a
// thousand files. Written into out, which has room for digits and ten more;
// answers the characters written.
size_t writePadded(char* out, uint32_t number, int digits) {
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    size_t written = 0;
    for (int i = count; i < digits; ++i) out[written++] = '0';
    while (count > 0) out[written++] = reversed[--count];
    return written;
}

std::string padded(uint32_t number, int digits) {
    char text[24];
    return std::string(text, writePadded(text, number, std::min(digits, 12)));
}

// "\<prefix><number><extension>" on the path in one append: a range names
// each of its files this way.
void appendRegisterName(std::string& path, const char* prefix, uint32_t number, int digits,
                        const std::string& extension) {
    char name[48];
    size_t length = 0;
    while (prefix[length] != '\0' && length < 16) {
        name[length] = prefix[length];
        ++length;
    }
    length += writePadded(name + length, number, std::min(digits, 4));
    if (extension.size() > sizeof(name) - length) {
        path.append(name, length);
        path.append(extension);
        return;
    }
    extension.copy(name + length, extension.size());
    path.append(name, length + extension.size());
}

bool findEntry(const std::string& path, WIN32_FIND_DATAA& data) {
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

uint64_t lastWriteTime(const std::string& path) {
    WIN32_FIND_DATAA data;
    if (!findEntry(path, data)) return 0;
    return uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

void deleteIfExists(const std::string& path) {
    if (!path.empty() && CFileOpsManager::fileExists(path)) DeleteFileA(path.c_str());
}

// Enters a folder, creating it when it is missing.
bool createDirectory(const std::string& path) {
    if (SetCurrentDirectoryA(path.c_str())) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return true;
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    std::cout << "Save Emem error #" << GetLastError() << " creating directory" << " : Path : " << path << std::endl;
    return false;
}

bool createDirectoryPath(const std::string& path) {
    // A folder that is there already needs no walk: every folder above it
    // is there too.
    if (SetCurrentDirectoryA(path.c_str())) return true;
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        if (at == 0) continue;
        if (!createDirectory(path.substr(0, std::min<size_t>(at, 511)))) return false;
    }
    return createDirectory(path);
}

}  // namespace

// ---- names ----

void CFileOpsManager::makeEMemFileName(uint32_t reg, std::string& path, const std::string& extension) {
    if (reg != kWorkingBuffer) {
        appendRegisterName(path, "\\EMEM", reg, 3, extension);
        return;
    }
    // The working buffer's path names the file itself.
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot < kNameLimit + 1) path.erase(dot);
    path += ".zvd";
}

void CFileOpsManager::makeMacroFileName(int16_t macro, std::string& path, const std::string& extension) {
    if (macro < 0 || macro > 998) return;
    const std::string number = padded(uint32_t(macro) + 1, 3);
    if (!path.empty() && path.back() == '\\') path += "macro" + number + extension;
    else path += "\\macro" + number + extension;
}

void CFileOpsManager::makeEdpmFileName(uint32_t number, std::string& path, const std::string& extension) {
    appendRegisterName(path, "\\EDPM", number, 3, extension);
}

void CFileOpsManager::makeRMemFileName(uint32_t number, std::string& path, const std::string& extension) {
    appendRegisterName(path, "\\RMEM", number, 2, extension);
}

void CFileOpsManager::makeCueFileName(uint32_t number, std::string& path, const std::string& extension) {
    appendRegisterName(path, "\\CMEM", number, 3, extension);
}

std::string CFileOpsManager::getDirectoryOfPath(const std::string& path) {
    size_t at = path.rfind('\\');
    if (at == std::string::npos || at >= kNameLimit) at = path.rfind('/');
    if (at == std::string::npos || at >= kNameLimit) return "C:";
    return path.substr(0, at);
}

std::string CFileOpsManager::getRegisterDirectory(uint32_t reg, const std::string& path) {
    return reg == kWorkingBuffer ? getDirectoryOfPath(path) : path;
}

bool CFileOpsManager::canOpenFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool CFileOpsManager::fileExists(const std::string& path) {
    // One look-up of the name, not a search that reads its whole folder:
    // the start-up asks this for every file of the NV set.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CFileOpsManager::moveToRejectFolder(const std::string& path) {
    const size_t at = path.rfind('\\');
    if (at == std::string::npos || at + 1 >= path.size()) {
        // No name to keep: the file stays where it is.
        std::cout << "Error CFileOpsManager::moveToRejectFolder no file name in " << path << std::endl;
        return false;
    }
    const std::string folder = nvDirectoryName(17);
    findOrCreateDirectory(folder);
    const std::string target = folder + path.substr(at);
    if (MoveFileExA(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(path.c_str());
    return false;
}

// ---- file ids ----

uint16_t CFileOpsManager::getFileId(uint32_t kind, bool suite2, uint32_t number) {
    // A number beyond its kind's range has no slot: it would name another
    // suite's or kind's file.
    switch (kind) {
    case kKindEmem:
        if (number == kWorkingBuffer) return suite2 ? 4054 : 4052;
        return number < 1000 ? uint16_t(number + (suite2 ? 1001 : 1)) : 0;
    case kKindEdpm:
        if (number == kWorkingBuffer) return suite2 ? 4055 : 4053;
        return number < 1000 ? uint16_t(number + (suite2 ? 3001 : 2001)) : 0;
    case kKindRmem:
        return number < 100 ? uint16_t(number + (suite2 ? 4163 : 4063)) : 0;
    case kKindCueMem:
        return number < 1000 ? uint16_t(number + (suite2 ? 5263 : 4263)) : 0;
    case kKindMacro:
        return 0;
    default:
        std::cout << "Unsupported file type\n" << std::flush;
        return 0;
    }
}

bool CFileOpsManager::getFileIdRegister(uint16_t id, bool& suite2, uint32_t& number) const {
    struct Range {
        uint32_t kind;
        uint16_t first1, last1, first2, last2;
        uint16_t workingBuffer1, workingBuffer2;
    };
    static const Range kRanges[] = {
        {kKindEmem, 1, 1000, 1001, 2000, 4052, 4054},
        {kKindEdpm, 2001, 3000, 3001, 4000, 4053, 4055},
        {kKindRmem, 4063, 4162, 4163, 4262, 0, 0},
        {kKindCueMem, 4263, 5262, 5263, 6262, 0, 0},
    };
    const uint32_t kind = id < kFileSlotCount ? mFileSlots[id].fileKind : kNVFileKindNone;
    for (const Range& r : kRanges) {
        if (r.kind != kind) continue;
        suite2 = false;
        number = 0;
        if (id >= r.first1 && id <= r.last1) {
            number = id - r.first1;
        } else if (id >= r.first2 && id <= r.last2) {
            suite2 = true;
            number = id - r.first2;
        } else if (r.workingBuffer1 != 0 && (id == r.workingBuffer1 || id == r.workingBuffer2)) {
            suite2 = id == r.workingBuffer2;
            number = kWorkingBuffer;
        }
        return true;
    }
    return false;
}

// ---- stored copies ----

int CFileOpsManager::findCopies(const std::string& first, const std::string& second) {
    if (fileExists(second)) return 3;
    return fileExists(first) ? 1 : 0;
}

int CFileOpsManager::compareCopyAges(const std::string& first, const std::string& second) {
    return lastWriteTime(first) > lastWriteTime(second) ? 1 : 2;
}

std::string CFileOpsManager::selectLoadCopy(uint16_t id) {
    const FileSlot& slot = getSlot(id);
    if (!slot.hasCopies) return std::string();
    switch (findCopies(slot.firstCopy, slot.secondCopy)) {
    case 0:
        return std::string();
    case 1:
        return slot.firstCopy;
    default:
        return compareCopyAges(slot.firstCopy, slot.secondCopy) == 1 ? slot.firstCopy : slot.secondCopy;
    }
}

std::string CFileOpsManager::selectSaveCopy(uint16_t id) {
    const FileSlot& slot = getSlot(id);
    if (!slot.hasCopies) return slot.firstCopy;
    switch (findCopies(slot.firstCopy, slot.secondCopy)) {
    case 0:
        return slot.firstCopy;
    case 1:
        return slot.secondCopy;
    default: {
        // The older copy is kept aside while its place is written; a stale
        // temporary name leaves it in place to be overwritten.
        const bool firstNewer = compareCopyAges(slot.firstCopy, slot.secondCopy) == 1;
        const std::string& older = firstNewer ? slot.secondCopy : slot.firstCopy;
        MoveFileA(older.c_str(), slot.tempName.c_str());
        return older;
    }
    }
}

// ---- the NV drain ----

void CFileOpsManager::requestNVDrain(uint16_t groups) {
    mDrainDone.store(false);
    mDrainGroups.store(groups);
    mDrainRequested.store(true);
    // Carried out on the file task's next step, not its next round.
    if (CFileOpsTask* task = getFileOpsTask()) task->wake();
}

void CFileOpsManager::getFileGroupRange(uint16_t bit, uint16_t& first, uint16_t& last) {
    struct Group {
        uint16_t bit, first, last;
    };
    static const Group kGroups[] = {
        {1, 4060, 4062},  {2, 6269, 6272},   {4, 6263, 6268},    {8, 4001, 4059},
        {16, 1, 2000},    {32, 2001, 4000},  {64, 4263, 6262},   {128, 4063, 4262},
        {256, 6280, 6280}, {512, 6273, 6274}, {1024, 6275, 6276},
    };
    first = last = 6280;
    for (const Group& g : kGroups) {
        if (g.bit == bit) {
            first = g.first;
            last = g.last;
        }
    }
}

void CFileOpsManager::deleteDrainGroups() {
    const uint16_t mask = mDrainGroups.load();
    mDrainMacros = false;
    for (uint16_t bit = 1; bit <= 1024; bit = uint16_t(bit << 1)) {
        if ((mask & bit) == 0) continue;
        if (bit == 256) mDrainMacros = true;
        uint16_t first = 0;
        uint16_t last = 0;
        getFileGroupRange(bit, first, last);
        for (uint32_t id = first; id <= last; ++id) {
            // The temporary name is left alone.
            deleteIfExists(mFileSlots[id].firstCopy);
            deleteIfExists(mFileSlots[id].secondCopy);
        }
    }
    if (mDrainMacros) drainMacroNVFiles();
}

void CFileOpsManager::drainFileGroups() {
    mDrainDone.store(false);
    deleteDrainGroups();
    mDrainDone.store(true);
}

void CFileOpsManager::drainMacroNVFiles() {
    for (int16_t macro = 0; macro <= 998; ++macro) {
        for (uint16_t folder : {uint16_t(12), uint16_t(13)}) {
            std::string path = nvDirectoryName(folder);
            makeMacroFileName(macro, path, ".nva");
            deleteIfExists(path);
        }
    }
}

// ---- folders ----

bool CFileOpsManager::setFrameDirectoryToRoot() {
    if (SetCurrentDirectoryA("C:\\")) return true;
    std::cout << "ERROR: CFileOpsManager::setFrameDirectoryToRoot did not set frame to root." << std::endl;
    return false;
}

bool CFileOpsManager::findOrCreateDirectory(const std::string& path) {
    const bool made = createDirectoryPath(path);
    setFrameDirectoryToRoot();
    return made;
}

bool CFileOpsManager::enterDirectory(const std::string& path) {
    const bool entered = SetCurrentDirectoryA(path.c_str()) != 0;
    setFrameDirectoryToRoot();
    return entered;
}

void CFileOpsManager::loadDirectory(const std::string& path) {
    if (!SetCurrentDirectoryA(path.c_str())) {
        setFrameDirectoryToRoot();
        return;
    }
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("*", &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // By its full name: the current folder is the whole process's.
            DeleteFileA((path + "\\" + data.cFileName).c_str());
        } while (FindNextFileA(search, &data));
        if (!FindClose(search))
            std::cout << "ERROR:" << GetLastError()
                      << " Failed to close file handle in CFileOpsManager::loadDirectory())" << std::endl;
    }
    setFrameDirectoryToRoot();
}

uint64_t CFileOpsManager::getFreeDiskSpace() {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (!GetDiskFreeSpaceA("C:\\", &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
    return uint64_t(sectorsPerCluster) * bytesPerSector * freeClusters;
}

// ---- the NV file set ----

// The slots of every NV file; the folders are made by the start-up load.
void CFileOpsManager::buildNVFileSet() {
    // The frame's file system: drive C must be there and a folder.
    const DWORD root = GetFileAttributesA("C:\\");
    if (root == INVALID_FILE_ATTRIBUTES || (root & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        std::cout << "ERROR: SYSTEM ERROR!: main frame file system not accessible" << std::endl;
        return;
    }
    if (!findOrCreateDirectory(nvDirectoryName(1)))
        std::cout << "Error: Failed to find or create User directory on disk" << std::endl;
    if (!findOrCreateDirectory(nvDirectoryName(0))) {
        std::cout << "Error: Failed to find or create NV directory on disk" << std::endl;
    } else {
        static const uint16_t kFolders[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 16};
        for (uint16_t folder : kFolders) findOrCreateDirectory(nvDirectoryName(folder));
        // The macro working folder starts empty.
        loadDirectory(nvDirectoryName(18));
    }
    fillNVFileSet();
}

void CFileOpsManager::fillNVFileSet() {
    struct Row {
        uint16_t firstId, count;
        uint32_t kind;
        uint16_t folder;
        uint32_t suite;
        void (*name)(uint32_t, std::string&, const std::string&);
        uint32_t owner;
    };
    const uint32_t master1 = CDeviceID(kDIDMasterEMemLevel, 1, 0).getIDValue();
    const uint32_t master2 = CDeviceID(kDIDMasterEMemLevel, 1, 1).getIDValue();
    const Row registers[] = {
        {1, 1000, kKindEmem, 4, 0, &makeEMemFileName, master1},
        {2001, 1000, kKindEdpm, 6, 0, &makeEdpmFileName, master1},
        {1001, 1000, kKindEmem, 5, 1, &makeEMemFileName, master2},
        {3001, 1000, kKindEdpm, 7, 1, &makeEdpmFileName, master2},
        {4063, 100, kKindRmem, 10, 0, &makeRMemFileName, CDeviceID(kDIDRouterSuite, 0, 0, 0).getIDValue()},
        {4163, 100, kKindRmem, 11, 1, &makeRMemFileName, CDeviceID(kDIDRouterSuite, 0, 1, 0).getIDValue()},
        {4263, 1000, kKindCueMem, 8, 0, &makeCueFileName, CDeviceID(kDIDCue, 0, 0, 0).getIDValue()},
        {5263, 1000, kKindCueMem, 9, 1, &makeCueFileName, CDeviceID(kDIDCue, 0, 1, 0).getIDValue()},
    };
    for (const Row& row : registers) {
        for (uint32_t n = 0; n < row.count; ++n) {
            FileSlot& slot = mFileSlots[row.firstId + n];
            std::string base = nvDirectoryName(row.folder);
            row.name(n, base, ".nv");
            slot.setNames(base, true);
            slot.fileKind = row.kind;
            slot.suite = row.suite;
            slot.number = n;
            slot.setOwner(row.owner);
        }
    }
    struct Single {
        uint16_t id;
        const char* name;
        uint16_t folder;
        uint32_t kind;
        uint32_t suite;
        uint32_t number;
        uint32_t owner;
    };
    const uint32_t config = CDeviceID(kDIDSystemConfig, 0, 0).getIDValue();
    // The record input of store n, as its channel pair names it.
    const auto stillStoreInput = [](uint32_t n) {
        return CDeviceID::makeStillStoreInputID(CDeviceID(kDIDStillStore, n), 1).getIDValue();
    };
    const Single singles[] = {
        {4052, "EMemCwb.nv", 14, kKindEmem, 0, kWorkingBuffer, master1},
        {4053, "EdpmCwb.nv", 14, kKindEdpm, 0, kWorkingBuffer, master1},
        {4054, "EMemCwb.nv", 15, kKindEmem, 1, kWorkingBuffer, master2},
        {4055, "EdpmCwb.nv", 15, kKindEdpm, 1, kWorkingBuffer, master2},
        {4060, "SysConfg.nv", 0, kKindSystemConfig, 0, 0, config},
        {6281, "Nodes.nv", 0, kKindPersistentNodes, 0, 0, config},
        {6269, "PanelPrf.nv", 0, kKindPanelProfile, 0, 0, CDeviceID(kDIDSurface, 0).getIDValue()},
        {6270, "Panl2Prf.nv", 0, kKindPanelProfile, 0, 0, CDeviceID(kDIDSurface, 1).getIDValue()},
        {6271, "Panl3Prf.nv", 0, kKindPanelProfile, 1, 0, CDeviceID(kDIDSurface, 2).getIDValue()},
        {6272, "Panl4Prf.nv", 0, kKindPanelProfile, 1, 0, CDeviceID(kDIDSurface, 3).getIDValue()},
        {6277, "UserPrf.nv", 0, kKindUserProfile, 0, 0, CDeviceID(kDIDSurface, 0).getIDValue()},
        {6278, "User2Prf.nv", 0, kKindUserProfile, 0, 0, CDeviceID(kDIDSurface, 1).getIDValue()},
        {6279, "User3Prf.nv", 0, kKindUserProfile, 1, 0, CDeviceID(kDIDSurface, 2).getIDValue()},
        {6280, "User4Prf.nv", 0, kKindUserProfile, 1, 0, CDeviceID(kDIDSurface, 3).getIDValue()},
        {4061, "UserTrns.nv", 0, kKindUserTransitions, 0, 0, 0},
        {6263, "SuitePrf.nv", 0, kKindSuiteProfile, 0, 0, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0).getIDValue()},
        {6264, "Suit2Prf.nv", 0, kKindSuiteProfile, 1, 0, CDeviceID(kDIDSuiteSurfaceCtlPoint, 1, 0, 0).getIDValue()},
        {6273, "SrcRls.nv", 0, kKindSourceRules, 0, 0, CDeviceID(kDIDSourceRules, 0, 0).getIDValue()},
        {6274, "SrcRls2.nv", 0, kKindSourceRules, 1, 0, CDeviceID(kDIDSourceRules, 0, 0).getIDValue()},
        {6275, "CacheS1.nv", 0, kKindCacheMgr, 0, 0, CDeviceID(kDIDCacheManager, 0, 0).getIDValue()},
        {6276, "CacheS2.nv", 0, kKindCacheMgr, 1, 0, CDeviceID(kDIDCacheManager, 0, 1).getIDValue()},
        {4051, "SrcMmAux.nv", 14, kKindKeyerSrcMem, 0, 0, CDeviceID(kDIDAuxBusSuiteGroup, 0, 0).getIDValue()},
        {4056, "SrcMmAux.nv", 15, kKindKeyerSrcMem, 1, 0, CDeviceID(kDIDAuxBusSuiteGroup, 0, 1).getIDValue()},
        {4057, "SrcMmIS1.nv", 16, kKindSSInSrcMem, 0, 0, stillStoreInput(1)},
        {4058, "SrcMmIS2.nv", 16, kKindSSInSrcMem, 0, 0, stillStoreInput(2)},
        {4059, "SrcMmIS3.nv", 16, kKindSSInSrcMem, 0, 0, stillStoreInput(3)},
        {4062, "RemAux.nv", 0, kKindRemAuxAssign, 0, 0, config},
    };
    for (const Single& s : singles) {
        FileSlot& slot = mFileSlots[s.id];
        slot.setNames(std::string(nvDirectoryName(s.folder)) + "\\" + s.name, true);
        slot.fileKind = s.kind;
        slot.suite = s.suite;
        slot.number = s.number;
        slot.setOwner(s.owner);
    }
    mFileSlots[6281].messageQualifier = 32768;
    // The keyer and background source memories, M/E outer.
    for (uint32_t me = 0; me < 5; ++me) {
        for (uint32_t k = 0; k < 6; ++k) {
            const uint16_t id = uint16_t(4001 + 6 * me + k);
            FileSlot& slot = mFileSlots[id];
            slot.setNames(std::string(nvDirectoryName(16)) + "\\SrcM" + std::to_string(id) + ".nv", true);
            slot.fileKind = kKindKeyerSrcMem;
            slot.surface = 2;
            slot.setOwner(CDeviceID(kDIDMEKeyer, me, k, 0).getIDValue());
        }
        for (uint32_t b = 0; b < 4; ++b) {
            const uint16_t id = uint16_t(4031 + 4 * me + b);
            FileSlot& slot = mFileSlots[id];
            slot.setNames(std::string(nvDirectoryName(16)) + "\\BgSM" + std::to_string(id) + ".nv", true);
            slot.fileKind = kKindBkgdSrcMem;
            slot.surface = 2;
            slot.setOwner(CDeviceID(kDIDMEBkgd, me, b, 0).getIDValue());
        }
    }
}
