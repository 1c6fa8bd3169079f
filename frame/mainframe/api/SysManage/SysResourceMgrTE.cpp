// The field routine's transform-engine calls of the resource manager.
#include "features/me/FrFeatureME.h"
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

void CSysResourceMgr::fieldPass(int action) {
    if (!mTEManager) return;
    mTEManager->pollEnginePresence();
    allMEFieldCalc(action);
}

void CSysResourceMgr::allMEFieldCalc(int action) {
    for (CFrFeatureME* me : mME) {
        if (me) me->TEFeatureFieldCalc(action);
    }
}

void CSysResourceMgr::stepAllMEParts() {
    for (CFrFeatureME* me : mME) {
        if (me) me->stepPartRefresh();
    }
}

void CSysResourceMgr::teFieldUpdate() {
    if (mTEManager) mTEManager->fieldUpdate();
}

bool CSysResourceMgr::requestTE(CConnectCodeRecord& record) { return mTEManager && mTEManager->requestTE(record); }

void CSysResourceMgr::requestEngine(uint32_t engine, CDeviceID controller, uint32_t value) {
    if (mTEManager) mTEManager->requestEngine(engine, controller, value);
}

void CSysResourceMgr::queueRelease(CDeviceID controller, uint32_t value) {
    if (mTEManager) mTEManager->queueRelease(controller, value);
}
