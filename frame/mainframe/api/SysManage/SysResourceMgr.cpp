#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "config/SystemConfig.h"
#include "frame/Thread.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"

namespace {

CFrameID childFID(uint16_t tier) { return CFrameID(CFrameID(), tier); }

}  // namespace

CSysResourceMgr::CSysResourceMgr(CTaskHandshake* readyHandshake)
    : CFrFeatureBase(CDeviceID(kDIDSystem, 7, 0, 0), CFrameID()), mReadyHandshake(readyHandshake) {
    mName = "CSysResourceMgr";
    ResourceMgr::create(this);
    mSysState = new (std::nothrow) CFrFeatureSysState(CDeviceID(kDIDSystem, 1, 0, 0), childFID(52), this);
    addChild(mSysState);
    mSystemConfig = new (std::nothrow) CSystemConfig(childFID(49));
    if (!mSystemConfig) std::cout << "ERROR: sysConfig failed to init" << std::endl;
    addChild(mSystemConfig);
    for (int s = 0; s < 2; ++s) {
        mSuiteState[s] = new (std::nothrow)
            CFrFeatureSuiteState(CDeviceID(kDIDSystem, 2, uint32_t(s), 0), childFID(uint16_t(53 + s)));
        addChild(mSuiteState[s]);
    }
    // Nothing is stored to load yet: the system may run at once.
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeOpActionCustom;
    ready.mCustomAction = 125;
    deliver(ready);
}

CSysResourceMgr::~CSysResourceMgr() {
    delete mSysState;
    delete mSystemConfig;
    for (CFrFeatureSuiteState*& state : mSuiteState) delete state;
    ResourceMgr::destroy(this);
}

void CSysResourceMgr::startSystem() { mIOCReady = true; }

void CSysResourceMgr::addChild(CFrFeatureBase* child) {
    if (!child) return;
    const uint16_t tier = child->getFrameID().mTier[1];
    mChildren[tier] = child;
    mChildObjects[tier] = child;
}

uint32_t CSysResourceMgr::deliver(CFrameMsg& msg) {
    if (msg.mResolveTarget) {
        for (CFrFeatureBase* child : mChildObjects) {
            if (child && child->getDID() == msg.mTargetDID) {
                msg.mTargetFID = child->getFrameID();
                break;
            }
        }
    }
    return routeFrameMsg<CIOCMailBox>(msg, 1, getName(), mChildren, kNumTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSysResourceMgr::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 125) {
        if (mReadyHandshake) {
            mReadyHandshake->mDone = true;
            mReadyHandshake->mEvent.set();
        }
        return kIOCSuccess;
    }
    return kIOCTargetNotResolved;
}

CFrFeatureSuiteState* CSysResourceMgr::getSuiteState(int suite) {
    return suite == 0 || suite == 1 ? mSuiteState[suite] : nullptr;
}

CVersionInformation* CSysResourceMgr::getVersionInformation(int index) {
    return mSysState ? mSysState->getVersionInformation(index) : nullptr;
}

void CSysResourceMgr::setSlotTable(const CSlotStatus* slots) {
    if (mSysState) mSysState->setSlotTable(slots, mChassisInfo.getNumSlots());
}

void CSysResourceMgr::setPowerSupplyStatus(uint16_t status) {
    if (mSysState) mSysState->setPowerSupplyStatus(status);
}

void CSysResourceMgr::setEnvironmentWords(uint16_t first, uint16_t second) {
    if (mSysState) mSysState->setEnvironmentWords(first, second);
}

void CSysResourceMgr::setReferenceStatus(CReferenceStatus status) {
    if (mSysState) mSysState->setReferenceStatus(status);
}

int CSysResourceMgr::setStatusMessage(int target, std::string& text, int64_t seconds, int mode) {
    if (mode == 1) text.insert(0, "! ");
    else if (mode == 2) text.insert(0, "* ");
    for (int s = 0; s < 2; ++s) {
        if ((target == s || target == 2) && mSuiteState[s]) mSuiteState[s]->setStatusMessageForAll(text, seconds);
    }
    return target;
}

// The hubs do not time their panel messages yet.
void CSysResourceMgr::showMessageTiming() {}
