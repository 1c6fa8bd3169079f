#include "frame/runtime/MonitorCallback.h"

#include "frame/VirtualFrame.h"

void CMonitorCallback::invoke() {
    if (mObject && mMethod) (mObject->*mMethod)();
}

bool CMenuCallback::invoke(CConsoleIO* context) {
    if (mFunction) return mFunction(context, mArgument);
    if (mObject && mMethod) {
        (mObject->*mMethod)(mArgument);
        return true;
    }
    return false;
}
