// The owner of a frame that a test started: it stops the frame as the
// program stops it (its services, the application and the tasks they left)
// and deletes it, once, when asked or when it goes. A fixture holds one and
// stops it in TearDown, before the HAL and the simulated hardware go, so that
// an assertion that gives up at any line ends only its own test.
#pragma once

#include <cstdio>
#include <string>

#include "frame/VirtualFrame.h"
#include "tests/support/TestSupport.h"

namespace testframe {

class StartedFrame {
public:
    StartedFrame() = default;
    ~StartedFrame() { stop(); }
    // Owns the frame (null: none), stopping the one held before.
    void reset(CVirtualFrame* frame) {
        stop();
        mFrame = frame;
    }
    CVirtualFrame* get() const { return mFrame; }
    // Stops and deletes the frame; false when a stop of its did not end in
    // order (each such stop prints what it waited for).
    bool stop() {
        if (!mFrame) return true;
        CVirtualFrame* frame = mFrame;
        mFrame = nullptr;
        testsupport::StdoutCapture quiet;
        const bool inOrder = frame->stopForExit();
        delete frame;
        const std::string text = quiet.text();
        if (!inOrder) std::fputs(text.c_str(), stdout);
        return inOrder;
    }

    StartedFrame(const StartedFrame&) = delete;
    StartedFrame& operator=(const StartedFrame&) = delete;

private:
    CVirtualFrame* mFrame = nullptr;
};

}  // namespace testframe
