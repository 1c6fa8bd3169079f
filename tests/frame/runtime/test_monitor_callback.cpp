// Callbacks that name a method of the frame reach it only once the frame has
// installed its call; before that they do nothing and a menu item says so.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/runtime/MonitorCallback.h"

namespace {

struct Stand {
    void tick() {}
    void item(intptr_t) {}
};

CVirtualFrame* const kFrame = reinterpret_cast<CVirtualFrame*>(uintptr_t(0x1000));
int gTicks = 0;
intptr_t gArgument = 0;

TEST(MonitorCallback, FrameMethodsWaitForTheFramesCall) {
    const auto tick = reinterpret_cast<CMonitorCallback::Method>(&Stand::tick);
    const auto item = reinterpret_cast<CMenuCallback::Method>(&Stand::item);
    CMonitorCallback monitor(100, kFrame, tick);
    CMenuCallback menu(kFrame, item, 7);
    CMonitorCallback::sFrameCall.store(nullptr);
    CMenuCallback::sFrameCall.store(nullptr);
    monitor.invoke();
    EXPECT_FALSE(menu.invoke(nullptr));

    CMonitorCallback::sFrameCall.store([](CVirtualFrame* object, CMonitorCallback::Method) {
        if (object == kFrame) ++gTicks;
    });
    CMenuCallback::sFrameCall.store([](CVirtualFrame*, CMenuCallback::Method, intptr_t argument) {
        gArgument = argument;
    });
    monitor.invoke();
    EXPECT_TRUE(menu.invoke(nullptr));
    EXPECT_EQ(gTicks, 1);
    EXPECT_EQ(gArgument, 7);
    CMonitorCallback::sFrameCall.store(nullptr);
    CMenuCallback::sFrameCall.store(nullptr);
}

TEST(MonitorCallback, PlainFunctionsNeedNoFrame) {
    CMenuCallback::sFrameCall.store(nullptr);
    CMenuCallback menu([](CConsoleIO*, intptr_t argument) { return argument == 3; }, 3);
    EXPECT_TRUE(menu.invoke(nullptr));
}

}  // namespace
