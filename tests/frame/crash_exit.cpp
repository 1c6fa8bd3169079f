// A fault in this test program runs the frame's exception handler, which
// ends the process with code 0 as the frame does; a test program must not
// read as passed then, so here the handler's exit ends it with a failure.
#include <unistd.h>

#include <cstdio>

#include "platform/rtos.h"

namespace {
const bool kFaultsFail = [] {
    platform::setExitProcessHook([](int code) {
        std::fflush(stdout);
        _exit(code == 0 ? 70 : code);
    });
    return true;
}();
}  // namespace
