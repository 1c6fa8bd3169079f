// The field routine's transform-engine calls of the resource manager.
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

void CSysResourceMgr::fieldPass(int) {
    if (mTEManager) mTEManager->pollEnginePresence();
}

void CSysResourceMgr::teFieldUpdate() {
    if (mTEManager) mTEManager->fieldUpdate();
}
