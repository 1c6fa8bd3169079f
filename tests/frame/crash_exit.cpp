// A fault in this test program runs the frame's exception handler, which
// ends the process through EtsExitProcess; a test program must not read as
// passed then, so here no exit through the platform ends it with 0.
#include <unistd.h>

#include <cstdio>

#include "platform/rtos.h"

namespace {
const bool kFaultsFail = [] {
    platform::setExitProcessHook([](int code) {
        std::fflush(stdout);
        _exit(code == 0 ? platform::kExitFault : code);
    });
    return true;
}();
}  // namespace
