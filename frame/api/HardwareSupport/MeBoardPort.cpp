// The boards as the HAL's M/E register-block sets reach them: windows
// through IO-services handles, status reads through the board IO objects,
// and the video standard through a video-standard table of their own.
#include <new>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "hal/MeRegisterBlock.h"
#include "hal/VideoStandardSource.h"

namespace {

// Maps the zero-based board indexes of the register blocks onto the ids of the board IO objects. A
// board whose IO object does not exist reads as 0 or false, and a write to it is dropped, so
// callers get no error from the status and mode methods and cannot tell such a board from one that
// reports zero.
class CMeBoardPort : public IMeBoardPort {
public:
    // The returned handle is the open services object itself. It belongs to the caller, who must
    // give it back through closeWindow. Both outputs are cleared first, so a failure leaves a null
    // pointer and a count of 0.
    void* openWindow(int service, uint16_t key, uint16_t*& words, uint16_t& count) override
    {
        words = nullptr;
        count = 0;
        auto* handle = new (std::nothrow) CFPGA_IOServices();
        if (!handle) return nullptr;
        uint8_t* window = nullptr;
        uint16_t size = 0;
        handle->openImagePtr(service, key, window, size);
        if (!window) {
            delete handle;
            return nullptr;
        }
        words = reinterpret_cast<uint16_t*>(window);
        // The services report the size in bytes while callers index words: 512 bytes become 256
        // words, and an odd last byte is left out.
        count = static_cast<uint16_t>(size / 2);
        return handle;
    }

    // Accepts just a handle that openWindow returned, since the cast from void* checks nothing.
    // The words pointer obtained with the handle must not be used afterwards.
    void closeWindow(void* handle) override
    {
        auto* h = static_cast<CFPGA_IOServices*>(handle);
        h->close();
        delete h;
    }

    // Every open and close takes the services' registry lock: a run takes it
    // once.
    void beginWindowRun() override { CFPGA_IOServices::beginRegistryHold(); }
    // Must follow each beginWindowRun, or the registry hold stays in place.
    void endWindowRun() override { CFPGA_IOServices::endRegistryHold(); }

    uint16_t readStatus(EStatusObject object, int board, int n) override
    {
        // IO object ids start two above the board index: board 0 has id 2, board 3 has id 5. The
        // image-store and half-M/E cases below do not use it.
        const uint16_t id = static_cast<uint16_t>(board + 2);
        switch (object) {
        case kAuto0:
        case kAuto1:
            if (const CFiMeAutoIO* io = CFiMeAutoIO::instance(id, object == kAuto0 ? 0 : 1)) return io->readStatus(n);
            return 0;
        case kMixer:
            if (const CFiMeMixerIO* io = CFiMeMixerIO::instance(id)) return io->readStatus(n);
            return 0;
        case kAux:
            if (const CFiMeAuxIO* io = CFiMeAuxIO::instance(id, 0)) return io->readStatus(n);
            return 0;
        case kSetDef:
            if (const CFiMeSetDefIO* io = CFiMeSetDefIO::instance(id)) return io->readStatus(n);
            return 0;
        case kImageStoreInput:
            if (const CFiImageStoreInputIO* io = CFiImageStoreInputIO::instance()) return io->readStatus(n);
            return 0;
        case kHalfMe0:
        case kHalfMe1:
            // Half-M/E status numbers count from 1 here and from 0 in the IO object: 1 to 8 become
            // 0 to 7, and others read as 0. The other cases pass n on unchanged.
            if (n < 1 || n > 8) return 0;
            if (const CFiHalfMeIO* io = CFiHalfMeIO::instance(object == kHalfMe0 ? 0 : 1)) return io->readStatus(n - 1);
            return 0;
        }
        return 0;
    }

    // False means either a clear bit or a missing scaler object.
    bool readScalerStatusBit(int board, int channel) override
    {
        const CFiMeScalerIO* io = CFiMeScalerIO::instance(static_cast<uint16_t>(board + 2));
        return io && io->readStatusBit(channel);
    }
    uint16_t readScalerStatusValue(int board, int channel) override
    {
        const CFiMeScalerIO* io = CFiMeScalerIO::instance(static_cast<uint16_t>(board + 2));
        return io ? io->readStatusValue(channel) : 0;
    }
    uint16_t readSetDefLineStatus(int board, int channel) override
    {
        const CFiMeSetDefIO* io = CFiMeSetDefIO::instance(static_cast<uint16_t>(board + 2));
        return io ? io->readLineStatus(channel) : 0;
    }
    void setScalerMode(int board, int format) override
    {
        if (CFiMeScalerIO* io = CFiMeScalerIO::instance(static_cast<uint16_t>(board + 2))) io->setMode(format);
    }
    void setSetDefMode(int board, int standard) override
    {
        if (CFiMeSetDefIO* io = CFiMeSetDefIO::instance(static_cast<uint16_t>(board + 2))) io->setMode(standard);
    }
    void setSetDefPair(int board, uint16_t a, uint16_t b) override
    {
        if (CFiMeSetDefIO* io = CFiMeSetDefIO::instance(static_cast<uint16_t>(board + 2))) io->setPair(a, b);
    }
};

// Asked on the field task only.
class CBlockVideoStandard : public IVideoStandardSource {
public:
    uint32_t getStandard() override { return mTable.getStandard(); }
    bool isFieldBitSet() override { return mTable.isFieldBitSet(); }
    uint32_t getFrameRate() override { return mTable.getFrameRate(); }

private:
    CVideoStandardTable mTable;
};

}  // namespace

// Both objects are function statics made on the first call and never deleted, so the pointers
// handed out stay valid until the program ends. A second call installs the same two objects again.
void installMeBoardPort()
{
    static CMeBoardPort* port = new CMeBoardPort();
    CMeRegisterBlock::setBoardPort(port);
    static CBlockVideoStandard* standard = new CBlockVideoStandard();
    IVideoStandardSource::install(standard);
}
