// The files that many owners share, walked by the file operations manager:
// the keyer source memories of the M/Es a surface reaches (with the aux
// buses' and a still-store input's), the background source memories, the
// remote aux panels' assignments and the partitions' user transitions. Each
// owner streams its own part into or out of the element it is handed.
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVFile.h"
#include "platform/fileapi.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FileKinds.h"

using namespace filekind;

namespace {

constexpr uint16_t kAuxSourceMemorySlot = 4051;
constexpr uint16_t kStillStoreInputSlot = 4057;
constexpr uint16_t kUserTransitionsSlot = 4061;
constexpr uint32_t kMEs = 5;
constexpr uint32_t kKeyers = 6;
constexpr uint32_t kBackgrounds = 4;
constexpr uint32_t kPartitions = 2;
constexpr uint32_t kRemAuxPanels = 40;
constexpr int16_t kRemAuxSurface = 6;
// 10 s, the display time of a per-device text in microseconds.
constexpr uint32_t kDeviceTextLow = 10000000u;
// updateNVFlags asks the partitions on every 29th poll.
constexpr uint16_t kUserTransitionPolls = 29;

// A remote aux panel's button assignments, as the mapping pool names them.
CDeviceID remAuxPanel(uint32_t panel) { return CDeviceID((uint32_t(kDIDRemAuxPnl) << 24) | (panel << 4)); }

std::string hexText(uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// "M/E2 Key3", or "Pgm/Pst Key3" for the fifth M/E.
std::string deviceText(const char* verb, uint32_t me, const char* part, uint32_t number) {
    std::string text = verb;
    text += me >= kMEs - 1 ? std::string(" Pgm/Pst ") : " M/E" + std::to_string(me + 1) + " ";
    return text + part + std::to_string(number);
}

// One kind of element below an M/E element: the keyers or the backgrounds.
struct MEPart {
    const char* name;
    eDIDType kind;
    uint32_t count;
    const char* shortName;
    const char* what;
};

const MEPart kMEParts[] = {
    {"Keyer", kDIDMEKeyer, kKeyers, "Key", "keyer"},
    {"Background", kDIDMEBkgd, kBackgrounds, "Bkgd", "bkgd"},
};

}  // namespace

bool CFileOpsOwner::resolveForSurface(const CDeviceID& logical, int16_t surface, CDeviceID& resolved) const {
    const ResourceMgr* resources = ResourceMgr::instance();
    return resources != nullptr && resources->resolveLogicalDID(logical, surface, resolved);
}

int CFileOpsManager::meIndexOfIdText(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    if ((text[0] == '0') && (text[1] == 'x' || text[1] == 'X')) text += 2;
    const size_t digits = std::strlen(text);
    if (digits > 8) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[i];
        value = value << 4 | nvHexDigitValue(c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c);
    }
    return int(value & 0xFu);
}

bool CFileOpsManager::isWalkedKind() const {
    switch (mCurrentJob.mFileKind) {
    case kKindKeyerSrcMem: case kKindBkgdSrcMem:
        return mCurrentJob.getFileId() == 0;
    case kKindUserTransitions: case kKindRemAuxAssign:
        return true;
    default:
        return false;
    }
}

bool CFileOpsManager::walkFile(bool save) {
    switch (mCurrentJob.mFileKind) {
    case kKindKeyerSrcMem:
        return save ? processKeyerSourceMemUserSave() : processKeyerSourceMemUserLoad();
    case kKindBkgdSrcMem:
        return save ? processBkgdSourceMemUserSave() : processBkgdSourceMemUserLoad();
    case kKindUserTransitions:
        return save ? saveUserTransitions() : loadUserTransitions();
    default:
        return save ? streamDataForSaveForRemAux() : streamDataForLoadForRemAux();
    }
}

uint32_t CFileOpsManager::askOwner(CFrameMsg& msg, uint32_t opType, const CDeviceID& target, CNVXmlNodeRef* element,
                                   int16_t surface, bool physical) {
    msg = CFrameMsg();
    msg.mOpType = opType;
    msg.mTargetDID = target;
    msg.mSenderDID = mDID;
    msg.mLogicalSenderDID = CDeviceID();
    msg.mCPID = surface;
    msg.mXmlElement = element;
    msg.mArgType = kMsgArgTypeRequest;
    // A physical owner is placed by its identifier; a logical one through
    // the surface's own map, which answers 2 where it cannot reach it.
    msg.mResolveTarget = physical ? 1 : 0;
    if (surface < 0) msg.mRouteLocal = 1;
    return mResourceMgr ? mResourceMgr->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

bool CFileOpsManager::writeWalkedDocument() {
    if (!nvSaveXmlDocument(mCurrentJob.getText().c_str())) return false;
    const uint32_t fileId = mCurrentJob.getFileId();
    if (fileId != 0 && fileId <= kLastFileId && !mFileSlots[fileId].tempName.empty())
        DeleteFileA(mFileSlots[fileId].tempName.c_str());
    return true;
}

// ---- keyer source memories ----

bool CFileOpsManager::processKeyerSourceMemUserSave() {
    if (!mHasJob) return false;
    CNVFile file{int(kKindKeyerSrcMem)};
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "CFileOpsManager::processKeyerSourceMemUserSave could not create XML document" << std::endl;
        return false;
    }
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    CFrameMsg msg;
    const CDeviceID aux(mFileSlots[kAuxSourceMemorySlot].owner);
    const uint32_t result = askOwner(msg, kIOCOpTypeUserFileSave, aux, &root, surface, false);
    if (result != kIOCSuccess) {
        std::cout << "ERROR saving aux src memory, IOC error = '" << result << "', DeviceID = " << aux << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        std::cout << "ERROR saving aux bus src memory, data streaming error. DeviceID = " << aux << std::endl;
        return false;
    }
    // The input's part is the input's to judge.
    askOwner(msg, kIOCOpTypeUserFileSave, CDeviceID(mFileSlots[kStillStoreInputSlot].owner), &root, surface, false);
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (uint32_t i = 0; i < kMEs; ++i) {
        CDeviceID me;
        if (!mResourceMgr || !mResourceMgr->resolveForSurface(CDeviceID(kDIDME, i, 0, 0, 0), surface, me)) continue;
        SectionXML meNode{"MixEffects", hexText(me.getIDValue()), "obj", {}};
        if (!doc.writeSection(root, meNode)) {
            std::cout << "CFileOpsManager::processKeyerSourceMemUserSave cannot create M/E node " << i << "'."
                      << std::endl;
            continue;
        }
        for (const MEPart& part : kMEParts) {
            for (uint32_t n = 1; n <= part.count; ++n) {
                SectionXML node{part.name, std::to_string(n), "obj", {}};
                doc.writeSection(meNode.node, node);
                const CDeviceID target(part.kind, i, n - 1, 0);
                sendDeviceStatusText(target, deviceText("Saving", i, part.shortName, n), kDeviceTextLow, 0);
                const uint32_t answer = askOwner(msg, kIOCOpTypeUserFileSave, target, &node.node, surface, false);
                if (answer == kIOCTargetNotResolved) {
                    std::cout << "ERROR saving " << part.what << " src memory, cannot resolve target M/E '" << i
                              << "'." << std::endl;
                    continue;
                }
                if (answer != kIOCSuccess) {
                    std::cout << "ERROR saving " << part.what << " src memory, IOC error = '" << answer
                              << "', DeviceID = " << target << std::endl;
                    return false;
                }
                if (msg.mHandlerStatus != 0) {
                    std::cout << "ERROR saving " << part.what << " src memory, data streaming error. DeviceID = "
                              << target << std::endl;
                    return false;
                }
            }
        }
    }
    sendProgressText(surface, "Writing Source Memory File to Disk", kDeviceTextLow, 0);
    return writeWalkedDocument();
}

bool CFileOpsManager::processKeyerSourceMemUserLoad() {
    if (!mHasJob) return false;
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    const std::string& path = mCurrentJob.getText();
    sendProgressText(surface, "Validating Source Memory File", kDeviceTextLow, 0);
    CNVFile file(path.c_str());
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "ERROR CFileOpsManager::processKeyerSourceMemUserLoad() failed to open file " << path
                  << std::endl;
        return false;
    }
    CFrameMsg msg;
    const CDeviceID aux(mFileSlots[kAuxSourceMemorySlot].owner);
    const uint32_t result = askOwner(msg, kIOCOpTypeUserFileLoad, aux, &root, surface, false);
    if (result != kIOCSuccess) {
        std::cout << "ERROR loading aux src memory, IOC error = '" << result << "', DeviceID = " << aux << std::endl;
        return false;
    }
    if (msg.mHandlerStatus != 0) {
        std::cout << "ERROR loading aux src memory, data streaming error. DeviceID = " << aux << std::endl;
        return false;
    }
    const CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (pugi::xml_node element = root.node().child("MixEffects"); element;
         element = element.next_sibling("MixEffects")) {
        const int index = meIndexOfIdText(element.attribute("ID").value());
        if (index < 0) continue;
        const uint32_t i = uint32_t(index);
        CDeviceID me;
        if (!mResourceMgr || !mResourceMgr->resolveForSurface(CDeviceID(kDIDME, i, 0, 0, 0), surface, me)) continue;
        for (const MEPart& part : kMEParts) {
            for (uint32_t n = 1; n <= part.count; ++n) {
                SectionXML node{part.name, std::to_string(n), "obj", {}};
                doc.readSection(CNVXmlNodeRef(element), node);
                const CDeviceID target(part.kind, i, n - 1, 0);
                sendDeviceStatusText(target, deviceText("Loading", i, part.shortName, n), kDeviceTextLow, 0);
                // The owner's streaming error is its own to report.
                const uint32_t answer = askOwner(msg, kIOCOpTypeUserFileLoad, target, &node.node, surface, false);
                if (answer == kIOCTargetNotResolved) {
                    std::cout << "ERROR loading " << part.what << " src memory, cannot resolve target M/E '" << i
                              << "'" << std::endl;
                    continue;
                }
                if (answer != kIOCSuccess) {
                    std::cout << "ERROR loading " << part.what << " src memory, IOC error = '" << answer
                              << "', DeviceID = " << target << std::endl;
                    return false;
                }
            }
        }
    }
    return true;
}

// ---- background source memories ----

bool CFileOpsManager::processBkgdSourceMemUserSave() {
    if (!mHasJob) return false;
    CNVFile file{int(kKindBkgdSrcMem)};
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "CFileOpsManager::processBkgdSourceMemUserSave could not create XML document" << std::endl;
        return false;
    }
    CFrameMsg msg;
    for (uint32_t m = 0; m < kMEs; ++m) {
        for (uint32_t b = 0; b < kBackgrounds; ++b) {
            const CDeviceID target(kDIDMEBkgd, m, b, 0);
            sendDeviceStatusText(target, "Saving M/E" + std::to_string(m + 1) + " Bkgd" + std::to_string(b + 1),
                                 kDeviceTextLow, 0);
            const uint32_t result = askOwner(msg, kIOCOpTypeUserFileSave, target, &root, -1, true);
            if (result != kIOCSuccess) {
                std::cout << "Error CFileOpsManager::processBkgdSourceMemUserSave, IOC error =" << result
                          << " DeviceID = " << std::hex << target.getIDValue() << std::dec << std::endl;
                return false;
            }
            if (msg.mHandlerStatus != 0) {
                std::cout << "Error CFileOpsManager::processBkgdSourceMemUserSave, data streaming error. DeviceID = "
                          << std::hex << target.getIDValue() << std::dec << std::endl;
                return false;
            }
        }
    }
    return writeWalkedDocument();
}

bool CFileOpsManager::processBkgdSourceMemUserLoad() {
    if (!mHasJob) return false;
    const std::string& path = mCurrentJob.getText();
    CNVFile file(path.c_str());
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "ERROR CFileOpsManager::processBkgdSourceMemUserLoad() failed to open file " << path
                  << std::endl;
        return false;
    }
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    CFrameMsg msg;
    for (uint32_t m = 0; m < kMEs; ++m) {
        for (uint32_t b = 0; b < kBackgrounds; ++b) {
            const CDeviceID target(kDIDMEBkgd, m, b, 0);
            sendDeviceStatusText(target, "Loading M/E" + std::to_string(m + 1) + " Bkgd" + std::to_string(b + 1),
                                 kDeviceTextLow, 0);
            const uint32_t result = askOwner(msg, kIOCOpTypeUserFileLoad, target, &root, surface, true);
            if (result != kIOCSuccess || msg.mHandlerStatus != 0) {
                std::cout << "Error CFileOpsManager::processBkgdSourceMemUserLoad, IOC error =" << result
                          << ", streaming error = " << msg.mHandlerStatus << " DeviceID = " << std::hex
                          << target.getIDValue() << std::dec << std::endl;
                return false;
            }
        }
    }
    return true;
}

// ---- remote aux assignments ----

bool CFileOpsManager::streamDataForSaveForRemAux() {
    if (!mHasJob) return false;
    CNVFile file(int(mCurrentJob.mFileKind));
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) return false;
    const bool nv = mCurrentJob.getFileId() != 0;
    CFrameMsg msg;
    for (uint32_t panel = 0; panel < kRemAuxPanels; ++panel) {
        const CDeviceID target = remAuxPanel(panel);
        const uint32_t result =
            askOwner(msg, nv ? kIOCOpTypeNVSave : kIOCOpTypeUserFileSave, target, &root, kRemAuxSurface, true);
        // A panel that is not there has nothing to save.
        if (result == kIOCSuccess && msg.mHandlerStatus != 0) {
            std::cout << "Error CFileOpsManager::streamDataForSaveForRemAux data streaming error, DeviceID = "
                      << std::hex << target.getIDValue() << std::dec << " path: " << mCurrentJob.getText()
                      << std::endl;
            return false;
        }
    }
    return writeWalkedDocument();
}

bool CFileOpsManager::streamDataForLoadForRemAux() {
    if (!mHasJob) return false;
    const std::string& path = mCurrentJob.getText();
    CNVFile file(path.c_str());
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "ERROR CFileOpsManager::streamDataForLoadForRemAux() failed to open file " << path << std::endl;
        return false;
    }
    if (file.getKind() != kKindRemAuxAssign) {
        std::cout << "ERROR CFileOpsManager::streamDataForLoadForRemAux() file not kFiletypeRemoteAuxAssign. filename "
                  << path << std::endl;
        return false;
    }
    const bool nv = mCurrentJob.getFileId() != 0;
    CFrameMsg msg;
    for (uint32_t panel = 0; panel < kRemAuxPanels; ++panel) {
        const uint32_t result = askOwner(msg, nv ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad, remAuxPanel(panel),
                                         &root, kRemAuxSurface, true);
        if (result == kIOCSuccess && msg.mHandlerStatus != 0)
            std::cout << "Error CFileOpsManager::streamDataForLoadForRemAux data streaming error, path = " << path
                      << std::endl;
    }
    return true;
}

// ---- user transitions ----

bool CFileOpsManager::saveUserTransitions() {
    if (!mHasJob) return false;
    CNVFile file{int(kKindUserTransitions)};
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) return false;
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    const uint32_t opType = mCurrentJob.getFileId() != 0 ? kIOCOpTypeNVSave : kIOCOpTypeUserFileSave;
    CFrameMsg msg;
    for (uint32_t me = 0; me < kMEs; ++me) {
        for (uint32_t p = 0; p < kPartitions; ++p) {
            const CDeviceID target(kDIDMEPartition, me, p, 0);
            const uint32_t result = askOwner(msg, opType, target, &root, surface, true);
            // A partition that does not answer leaves its part out.
            if (result == kIOCSuccess && msg.mHandlerStatus != 0) {
                std::cout << "ERROR CFileOpsManager::saveUserTransitions() failed operation DID = " << std::hex
                          << target.getIDValue() << std::dec << std::endl;
                return false;
            }
        }
    }
    if (!writeWalkedDocument()) return false;
    std::cout << "User Transitions save ended" << std::endl;
    return true;
}

bool CFileOpsManager::loadUserTransitions() {
    if (!mHasJob) return false;
    std::cout << "User Transitions load started" << std::endl;
    const std::string& path = mCurrentJob.getText();
    CNVFile file(path.c_str());
    CNVXmlNodeRef root = file.getRoot();
    if (root.isNull()) {
        std::cout << "ERROR CFileOpsManager::loadUserTransitions() failed to open file " << path << std::endl;
        return false;
    }
    if (file.getKind() != kKindUserTransitions) {
        std::cout << "ERROR CFileOpsManager::loadUserTransitions() file not kFiletypeUserTransitions. filename "
                  << path << std::endl;
        return false;
    }
    const int16_t surface = int16_t(mCurrentJob.getSurface());
    // An NV copy as an NV load: the partitions take an operator's file as a
    // change to be saved, the copy they were saved to as none.
    const uint32_t opType = mCurrentJob.getFileId() != 0 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad;
    CFrameMsg msg;
    for (uint32_t me = 0; me < kMEs; ++me) {
        for (uint32_t p = 0; p < kPartitions; ++p) {
            const uint32_t result =
                askOwner(msg, opType, CDeviceID(kDIDMEPartition, me, p, 0), &root, surface, true);
            if (result == kIOCSuccess && msg.mHandlerStatus != 0)
                std::cout << "ERROR CFileOpsManager::loadUserTransitions() failed path = " << path << std::endl;
        }
    }
    return true;
}

bool CFileOpsManager::checkUserTransitionsChanged() {
    uint32_t result = kIOCFail;
    CFrameMsg msg;
    for (uint32_t me = 0; me < kMEs; ++me) {
        for (uint32_t p = 0; p < kPartitions; ++p) {
            result = askOwner(msg, kIOCOpTypeNVDirtyQuery, CDeviceID(kDIDMEPartition, me, p, 0), nullptr, -1, true);
            if (result == kIOCSuccess && msg.mArg[0] != 0) setDirtyFile(kUserTransitionsSlot);
        }
    }
    return result == kIOCSuccess;
}

bool CFileOpsManager::pollUserTransitions(bool now) {
    // The counter had passed 27: the 29th poll since the last question.
    if (now || mUserTransitionCycles + 2 > kUserTransitionPolls) {
        mUserTransitionCycles = 0;
        checkUserTransitionsChanged();
    } else {
        ++mUserTransitionCycles;
    }
    return mFileSlots[kUserTransitionsSlot].dirty.load();
}
