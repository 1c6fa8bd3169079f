// readReply of any mailbox contents: the reply is whole words, at most the
// 4088-byte message area, and the acknowledgement word ends cleared.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "sim/FrameHardware.h"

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
    return 0;
}
