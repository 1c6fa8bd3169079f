// Any bytes as a keyer source-memory user file (as one edited over FTP may
// be), loaded by the file operations manager into fake owners: the aux
// buses, and the keyers and backgrounds of the M/Es the surface reaches
// (M/E 1 to 3). No owner of an M/E the surface cannot reach is asked, and a
// walk asks each reachable M/E's ten owners at most once per M/E element.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/TempDrive.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/FileOpsManager.h"

namespace {

constexpr int16_t kSurface = 9;
constexpr uint32_t kReachable = 3;

class FuzzOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint32_t kind = msg.mTargetDID.getKind();
        if (kind == kDIDMEKeyer || kind == kDIDMEBkgd) {
            if ((msg.mTargetDID.getIDValue() & 0xFu) >= kReachable) __builtin_trap();
            ++asked;
            // An owner reads whatever element it is handed.
            if (msg.mXmlElement != nullptr)
                for (pugi::xml_node n : msg.mXmlElement->node().children()) (void)n.name();
        }
        return kIOCSuccess;
    }
    bool resolveForSurface(const CDeviceID& logical, int16_t surface, CDeviceID& resolved) const override {
        const uint32_t me = logical.getIDValue() & 0xFu;
        if (surface != kSurface || me >= kReachable) return false;
        resolved = CDeviceID(kDIDME, me, 0, 0, 0);
        return true;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    bool isIOCReady() const override { return true; }
    size_t asked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzOwner* owner = new FuzzOwner;
    static CFileOpsManager* manager = [] {
        makeTempDrive("source-memory-file");
        return new CFileOpsManager(CDeviceID(kDIDSystem, 5), CFrameID(), owner);
    }();
    static const char kPath[] = "C:\\SrcMem.zvm";
    writeDriveFile(kPath, data, size);
    CFileOpsJob job;
    job.mFileKind = 4;
    job.mAction = kFileActionLoad;
    job.setFileId(0);
    job.setSurface(uint16_t(kSurface));
    job.setText(kPath);
    manager->setCurrentJob(job);
    owner->asked = 0;
    manager->processFileLoad();
    // Ten owners per M/E element at most, and an element takes at least
    // its tag's bytes.
    if (owner->asked > 10 * (size / 12 + 1)) __builtin_trap();
    return 0;
}
