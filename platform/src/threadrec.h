// Per-thread record of the layer: identifier, name, priority, termination.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/src/kobject.h"

namespace platform {
namespace detail {

struct ThreadRec {
    DWORD id = 0;                 // small sequential identifier
    bool layerThread = false;     // started by the layer: may be terminated
    std::atomic<bool> terminate{false};
    DWORD terminateCode = 0;
    int cancelFd = -1;            // eventfd readable once terminate is set
    int watchFd = -1;             // eventfd of the thread's event watches, made on first use
    std::mutex m;                 // guards waitingOn and name
    std::shared_ptr<KObject> waitingOn;
    std::string name;
    std::atomic<int> priority{0};     // set by any thread through its handle
    int console = 0;
    std::atomic<unsigned long> pthreadId{0};  // stored by the thread itself, read by others
    // The thread's CPU clock, stored by the thread itself (the clock of an
    // ended thread reads as an error, never as another's).
    std::atomic<int> cpuClock{0};
    std::atomic<bool> hasCpuClock{false};
    // The stack, stored by the thread itself as it starts and read by others
    // (the record is visible before then): lowest address and size.
    std::atomic<uintptr_t> stackBase{0};
    std::atomic<size_t> stackSize{0};
    DWORD lastError = 0;
    uintptr_t faultStackPointer = 0;  // set while a fatal-exception handler runs
    ~ThreadRec();
};

// The calling thread's record (made on first use for threads not started by
// the layer, such as the main thread).
ThreadRec& currentThread();
std::shared_ptr<ThreadRec> currentThreadShared();
// Records of all live threads, in identifier order.
// The identifiers above `after` of live threads, in order, at most capacity
// of them; allocates nothing (the fault handler enumerates the threads).
size_t liveThreadIds(DWORD after, DWORD* out, size_t capacity);
std::shared_ptr<ThreadRec> threadById(DWORD id);
// The record of the thread behind a thread handle (or the pseudo handle).
std::shared_ptr<ThreadRec> threadRecOfHandle(HANDLE h);
// An alternate signal stack for the calling thread, so that a stack
// overflow can still run the exception handler.
void installAltStack();

}  // namespace detail
}  // namespace platform
