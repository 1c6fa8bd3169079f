#include "stillstore/ImageStoreLink.h"

#include <cstring>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/network/IPConfig.h"

namespace imagestore {

namespace {
const uint32_t kLines[kStandards] = {243, 288, 720, 540};
const uint32_t kPixels[kStandards] = {720, 720, 1280, 1920};
}  // namespace

uint32_t fieldLines(int64_t standard) { return standard >= 0 && standard < kStandards ? kLines[standard] : 0; }
uint32_t fieldPixels(int64_t standard) { return standard >= 0 && standard < kStandards ? kPixels[standard] : 0; }

}  // namespace imagestore

CImageStoreInputRecord::CImageStoreInputRecord(int32_t standard)
    : mStandard(standard),
      mArea{0, 0, static_cast<int32_t>(imagestore::fieldLines(standard)),
            static_cast<int32_t>(imagestore::fieldPixels(standard))} {}

CImageStoreLayerRecord::CImageStoreLayerRecord(int32_t standard) : mStandard(standard) {}

CImageStoreLinkState::CImageStoreLinkState()
    : mInputs(kInputs, CImageStoreInputRecord(2)), mLayers(kLayers, CImageStoreLayerRecord(2)), mSuites(kSuites) {
    mReply.reserve(4096);
}

void CImageStoreLinkState::readNetworkIdentity() {
    CIPConfig config(1);
    uint32_t ip = 0, gateway = 0, mask = 0;
    config.getMACAddress(mHardwareAddress);
    config.getIPAddress(&ip);
    config.getGateway(&gateway);
    config.getSubnetMask(&mask);
    for (int i = 0; i < 4; ++i) {
        mIPAddress[i] = (ip >> (8 * i)) & 255;
        mGateway[i] = (gateway >> (8 * i)) & 255;
        mSubnetMask[i] = (mask >> (8 * i)) & 255;
    }
}

void CImageStoreLinkState::readReplies(CFiImageStoreIO* io) {
    if (!io) return;
    mReply.clear();
    io->readReply(mReply);
    if (!mReply.empty()) parseReply(mReply.data(), mReply.size());
}

// ---- the link ----

namespace {

// The link reaches the mailbox word by word through the IO object and never
// writes the board's "ImageStore" image; carried over the mailbox each field,
// that image would overwrite the request word and the store's reply.
void keepTheImageOffTheMailbox() { CFPGA_IOServices::setTransferImageSize("ImageStore", 0); }

}  // namespace

CImageStoreLink& CImageStoreLink::instance() {
    static CImageStoreLink* link = [] {
        auto* made = new CImageStoreLink();  // lives for the program
        installImageStoreLinkHook([](uint8_t*, uint16_t) {
            keepTheImageOffTheMailbox();
            CImageStoreLink::instance().setUp(0);
        });
        // The board was bound before anyone asked for the link.
        if (CFiImageStoreIO::instance()->window()) {
            keepTheImageOffTheMailbox();
            made->setUp(0);
        }
        return made;
    }();
    return *link;
}

void CImageStoreLink::setUp(uint32_t) {
    mReady.store(false, std::memory_order_release);
    mState.readNetworkIdentity();
    mReady.store(true, std::memory_order_release);
}

void CImageStoreLink::writeField() {
    if (isReady()) mState.writeCommands(CFiImageStoreIO::instance());
}

void CImageStoreLink::readField() {
    if (isReady()) mState.readReplies(CFiImageStoreIO::instance());
}
