// The delayed panel-set queue drained by the field task.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestSupport.h"

namespace {

// The drain runs every field: it hands the queued sets, texts and byte
// arrays included, to delivery without copying them.
TEST(DelayedCplQueue, DrainAllocatesNothing) {
    ASSERT_EQ(ResourceMgr::instance(), nullptr);  // sets fail without delivery
    CDelayedCplQueue queue;
    CPISetData set(4321, 0x62000000u, kSetCmdAbs, true);
    set.setString(std::string(200, 'x'));
    const uint8_t bytes[64] = {1, 2, 3};
    set.setByteArray(bytes, sizeof bytes);
    testsupport::StdoutCapture out;
    uint64_t drained = 0;
    for (int field = 0; field < 3; ++field) {
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(queue.push(set));
        const uint64_t before = testsupport::allocations();
        queue.process();
        drained += testsupport::allocations() - before;
        EXPECT_EQ(queue.size(), 0u);
    }
    EXPECT_EQ(drained, 0u);
    const std::string text = out.text();
    EXPECT_EQ(text.rfind("Delayed CPL Set of 62000000, 4321, 0 failed: ", 0), 0u) << text;
}

}  // namespace
