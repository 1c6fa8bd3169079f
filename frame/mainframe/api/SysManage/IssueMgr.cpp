#include "frame/mainframe/api/SysManage/IssueMgr.h"

#include <string>

CIssueMgr::CIssueMgr(int suite)
    : mListMutex(false, ("SubcriptionListMutexSuite" + std::to_string(suite + 1)).c_str()) {}

CIssueMgrTask::CIssueMgrTask(CIssueMgr* manager, int suite)
    : CTask(("IssueMgrTask" + std::to_string(suite + 1)).c_str(), -6, 0, kThreadStackSize, 50, 5000, 5000),
      mManager(manager) {}

CIssueMgrTask::~CIssueMgrTask() {
    if (isRunning()) stopAndWait();
}

void CIssueMgrTask::run() {
    confirmStart();
    // The wake event is signalled only by a stop request.
    while (!mWakeEvent.wait(getRunWait())) mCycleDone = true;
    confirmStop();
}
