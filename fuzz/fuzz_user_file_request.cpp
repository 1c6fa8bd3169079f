// Any payload as a panel's file request, read as the scheduler reads it,
// then turned into jobs by the file operations manager on a drive of its
// own against owners that answer every question. The first byte picks
// save or load, the next two the requesting surface. No request makes more
// jobs than it names registers.
#include <cstdint>
#include <string>

#include "fuzz/TempDrive.h"
#include "nv/ListItemsJobs.h"
#include "nv/PIFileData.h"
#include "stillstore/FileOpsManager.h"

namespace {

class FuzzOwner : public CFileOpsOwner {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        // Registers alternate between empty and not.
        msg.mArg[1] = (++asked & 1u);
        return kIOCSuccess;
    }
    bool resolveForSurface(const CDeviceID& logical, int16_t surface, CDeviceID& resolved) const override {
        resolved = logical;
        return surface % 2 == 0;
    }
    void releaseConnectionSemaphore() override {}
    void postStatusMessage(int, const std::string&, int16_t, int) override {}
    bool isIOCReady() const override { return true; }
    uint32_t asked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzOwner* owner = new FuzzOwner;
    static CFileOpsManager* manager = [] {
        makeTempDrive("user-file-request");
        return new CFileOpsManager(CDeviceID(kDIDSystem, 5), CFrameID(), owner);
    }();
    if (size < 3) return 0;
    CPIFileData request(data[0] & 1 ? 7 : 2);
    request.mControlPoint = uint16_t(data[1] | (data[2] << 8));
    request.streamDataIn(data + 3, uint32_t(size - 3));
    request.mRequestFlag = (data[0] & 2) != 0;
    manager->getUserRequest() = request;
    manager->addUserFileJobs();
    const int32_t jobs = manager->getJobs().count();
    if (jobs > 1000) __builtin_trap();
    manager->getJobs().clear();
    return 0;
}
