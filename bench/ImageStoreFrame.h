// The simulated frame of the image-store benchmarks, made once for the
// program: the store's board bound, its mailbox not recording.
#pragma once

#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "sim/FrameHardware.h"

namespace bench {

inline sim::FrameHardware& imageStoreFrame() {
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();  // lives for the program
        h->install();
        h->mailbox.setRecording(false);
        CFiImageStoreIO::createImages();
        CFiImageStoreIO::instance()->init(sim::ImageStoreMailbox::kBase);
        CFiImageStoreIO::instance()->enableTransfer(true);
        return h;
    }();
    return *hw;
}

}  // namespace bench
