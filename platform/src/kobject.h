// Kernel objects behind HANDLE values, shared by the layer's sources only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32.h"

namespace platform {
namespace detail {

enum class KType { Event, Mutex, Semaphore, Thread, File, FindSearch };

// Every kernel object has its own lock and condition; waits block on them.
struct KObject : std::enable_shared_from_this<KObject> {
    explicit KObject(KType t) : type(t) {}
    virtual ~KObject() = default;
    const KType type;
    std::string name;  // empty when unnamed
    std::string debugName;  // shown to diagnostics only; never shared by it
    int handleCount = 0;  // open handles; guarded by the handle table's lock
    std::mutex m;
    std::condition_variable cv;
};

// A new handle for the object (null only when a million handles are open).
HANDLE addHandle(std::shared_ptr<KObject> obj);
// The object behind a handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KObject> lookup(HANDLE h);
// Drops the handle; false when it was not open. The object goes once no
// thread is still using it through the handle.
bool removeHandle(HANDLE h);

void setLastError(DWORD e);

}  // namespace detail
}  // namespace platform
