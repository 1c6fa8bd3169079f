// Termination wake-up for the layer's blocking calls outside win32.cpp.
#pragma once

namespace platform {
namespace detail {
// An fd of the calling thread that becomes readable once the thread has
// been terminated; -1 for threads that cannot be terminated.
int cancelFd();
}  // namespace detail
}  // namespace platform
