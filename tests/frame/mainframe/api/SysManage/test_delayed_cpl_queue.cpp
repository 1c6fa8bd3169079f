// The delayed panel-set queue drained by the field task.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Allocations of the thread that counts, seen through the sanitizer's hooks.
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

#if defined(__SANITIZE_ADDRESS__)
void onMalloc(const volatile void*, size_t) {
    if (tCounting) ++gAllocations;
}
void onFree(const volatile void*) {}
#endif

// The drain runs every field: it hands the queued sets, texts and byte
// arrays included, to delivery without copying them.
TEST(DelayedCplQueue, DrainAllocatesNothing) {
#if !defined(__SANITIZE_ADDRESS__)
    FAIL() << "counts allocations through the address sanitizer's hooks: build with FRAME_SANITIZE=ON";
#else
    ASSERT_EQ(ResourceMgr::instance(), nullptr);  // sets fail without delivery
    CDelayedCplQueue queue;
    CPISetData set(4321, 0x62000000u, kSetCmdAbs, true);
    set.setString(std::string(200, 'x'));
    const uint8_t bytes[64] = {1, 2, 3};
    set.setByteArray(bytes, sizeof bytes);
    testsupport::StdoutCapture out;
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    for (int field = 0; field < 3; ++field) {
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(queue.push(set));
        tCounting = true;
        queue.process();
        tCounting = false;
        EXPECT_EQ(queue.size(), 0u);
    }
    EXPECT_EQ(gAllocations.load(), 0);
    const std::string text = out.text();
    EXPECT_EQ(text.rfind("Delayed CPL Set of 62000000, 4321, 0 failed: ", 0), 0u) << text;
#endif
}

}  // namespace
