#include "frame/mainframe/api/SysManage/CommsMgrTask.h"

#include <new>

namespace {

CCommsMgrTask* sCommsMgr = nullptr;

}  // namespace

CCommsMgrTask* CCommsMgrTask::createInstance(CSysResourceMgr*) {
    if (!sCommsMgr) sCommsMgr = new (std::nothrow) CCommsMgrTask();
    return sCommsMgr;
}

CCommsMgrTask* CCommsMgrTask::instance() { return sCommsMgr; }

void CCommsMgrTask::destroyInstance() {
    delete sCommsMgr;
    sCommsMgr = nullptr;
}

void CCommsMgrTask::setSuiteComm(int suite, CSuiteComm* hub) {
    if (suite == 0 || suite == 1) mHubs[suite] = hub;
}
