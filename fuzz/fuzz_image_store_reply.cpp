// The store's half of the mailbox, any bytes: readReply gives whole words,
// at most the 4088-byte message area, and the acknowledgement word ends
// cleared; the link's parse of that reply changes the two suite records
// only, and ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "sim/FrameHardware.h"
#include "stillstore/ImageStoreLink.h"

namespace {

// What of the state the reply must leave alone.
struct Untouched {
    uint32_t counter;
    uint8_t hardware[6];
    uint32_t ip[4];
    int32_t inputArea[4];
    int32_t layerPosition[4];
    explicit Untouched(const CImageStoreLinkState& s) : counter(s.mFieldCounter) {
        std::memcpy(hardware, s.mHardwareAddress, sizeof hardware);
        std::memcpy(ip, s.mIPAddress, sizeof ip);
        std::memcpy(inputArea, s.mInputs[2].mArea, sizeof inputArea);
        std::memcpy(layerPosition, s.mLayers[5].mPosition, sizeof layerPosition);
    }
    bool operator==(const Untouched& o) const {
        return counter == o.counter && std::memcmp(hardware, o.hardware, sizeof hardware) == 0 &&
               std::memcmp(ip, o.ip, sizeof ip) == 0 && std::memcmp(inputArea, o.inputArea, sizeof inputArea) == 0 &&
               std::memcmp(layerPosition, o.layerPosition, sizeof layerPosition) == 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();
        h->install();
        std::freopen("/dev/null", "w", stdout);
        CFiImageStoreIO::createImages();
        CFiImageStoreIO::instance()->init(sim::ImageStoreMailbox::kBase);
        CFiImageStoreIO::instance()->enableTransfer(true);
        return h;
    }();
    static CImageStoreLinkState* state = new CImageStoreLinkState();
    // The input is the store's half of the mailbox, from its length word on.
    const uint32_t kFrom = CFiImageStoreIO::kReplyLength;
    const size_t n = std::min<size_t>(size, sim::ImageStoreMailbox::kSize - kFrom);
    for (uint32_t at = 0; at < sim::ImageStoreMailbox::kSize - kFrom; at += 4) {
        uint32_t w = 0;
        for (uint32_t k = 0; k < 4; ++k)
            if (at + k < n) w |= static_cast<uint32_t>(data[at + k]) << (8 * k);
        hw->mailbox.setWord(kFrom + at, w);
    }
    hw->mailbox.setWord(4, 0xFFFFFFFF);
    std::string reply;
    CFiImageStoreIO::instance()->readReply(reply);
    const uint32_t length = std::min<uint32_t>(hw->mailbox.word(kFrom) & 0xFFFF, CFiImageStoreIO::kTextArea);
    if (reply.size() % 4 != 0 || reply.size() > CFiImageStoreIO::kTextArea || reply.size() < length ||
        reply.size() >= length + 4)
        std::abort();
    if (hw->mailbox.word(4) != 0) std::abort();

    const Untouched before(*state);
    state->readReplies(CFiImageStoreIO::instance());
    if (!(Untouched(*state) == before)) std::abort();
    for (const CImageStoreSuiteRecord& s : state->mSuites)
        if (s.mJob.getDescription().size() > 511) std::abort();
    return 0;
}
