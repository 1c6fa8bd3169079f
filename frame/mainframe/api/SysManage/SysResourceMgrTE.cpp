// The field routine's transform-engine calls of the resource manager.
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFEffectsSend.h"
#include "features/transform/TEManager.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

// Without a transform-engine manager the whole pass is skipped, the M/E calculation included,
// although allMEFieldCalc itself uses no manager.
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

// Asks for the engine on behalf of the M/E's backgrounds whose effects send is on and set to that
// engine's bus while their connection holds a different one. mAsked remembers the request, so
// repeated reports do not queue it again.
void CSysResourceMgr::efxSendRequest(uint32_t kind, uint32_t engine, uint32_t meId, bool active) {
    if (kind != 1 || !active || !mTEManager || !mTEAllocator || engine >= CResourceAllocator::kNumEngines) return;
    // M/E 10 uses row 5 of mAsked: 3 gives 3, 10 gives 5, and 7 gives -1, which ends the call.
    const int index = meId <= 4 ? int(meId) : meId == 10 ? 5 : -1;
    CFrFeatureME* me = index >= 0 ? getME(int16_t(meId)) : nullptr;
    if (!me) return;
    for (int b = 0; b < 4; ++b) {
        CFrFeatureBkgd* bkgd = me->getBkgd(b);
        if (!bkgd) continue;
        CFrFEffectsSend& send = bkgd->getEffectsSend();
        uint8_t& asked = mEfxSendRequests.mAsked[index][b];
        // Forgetting the request here lets the send ask again once it is switched back on.
        if (!send.isOn()) {
            asked = 0;
            continue;
        }
        // Internal buses count from 1, so engine 0 matches bus 1.
        if (send.getInternalBus() != int16_t(engine + 1)) continue;
        const uint32_t c = mTEAllocator->findConnection(send.getDID());
        if (c == CResourceAllocator::kNoConnection) continue;
        if (mTEAllocator->getConnection(c).engine == engine) {
            asked = 0;
            continue;
        }
        // Stored as engine + 1, since 0 stands for nothing asked: engine 3 is remembered as 4.
        if (asked == engine + 1) continue;
        asked = uint8_t(engine + 1);
        mTEManager->requestEngine(engine, send.getDID(), 0);
    }
}
