/*
 * Calls a stored frame method through a process-wide pointer that starts null; until it is set,
 * monitor callbacks do nothing and menu items return false.
 */
#include "frame/runtime/MonitorCallback.h"

std::atomic<CMonitorCallback::FrameCall> CMonitorCallback::sFrameCall{nullptr};
std::atomic<CMenuCallback::FrameCall> CMenuCallback::sFrameCall{nullptr};

void CMonitorCallback::invoke() {
    FrameCall call = sFrameCall.load(std::memory_order_relaxed);
    if (mObject && mMethod && call) call(mObject, mMethod);
}

bool CMenuCallback::invoke(CConsoleIO* context) {
    // A plain function takes precedence and its own result is returned.
    if (mFunction) return mFunction(context, mArgument);
    FrameCall call = sFrameCall.load(std::memory_order_relaxed);
    if (mObject && mMethod && call) {
        call(mObject, mMethod, mArgument);
        return true;
    }
    return false;
}
