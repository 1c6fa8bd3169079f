// Wake-ups for the layer's blocking calls outside win32.cpp: the thread's
// termination and the events a call watches.
#pragma once

#include <memory>

#include "platform/win32.h"

namespace platform {
namespace detail {

struct KObject;

// An fd of the calling thread that becomes readable once the thread has
// been terminated; -1 for threads that cannot be terminated.
int cancelFd();

// Watches an event for a blocking call of the calling thread: while the
// watch lives, a SetEvent or PulseEvent of it makes fd() readable. The
// event's state is only looked at, never changed. The descriptor is the
// thread's own, read empty again when the watch ends.
class EventWatch {
public:
    explicit EventWatch(HANDLE event);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;
    // False for a handle that is no event (or when no descriptor could be made).
    bool ok() const { return mSignalled || mFd >= 0; }
    // The event was already set when the watch began: fd() is -1, nothing to wait for.
    bool signalled() const { return mSignalled; }
    int fd() const { return mFd; }

private:
    std::shared_ptr<KObject> mEvent;
    int mFd = -1;
    bool mSignalled = false;
};

}  // namespace detail
}  // namespace platform
